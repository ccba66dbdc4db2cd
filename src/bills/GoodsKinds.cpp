/*
 * Builds the common descriptor of the purchase goods kinds and attaches the line hooks that keep a
 * bill's rows consistent while they are edited. The descriptor is plain data, while the hooks are
 * closures registered on the document's record sets that run later, on insert, delete or field
 * change. Purchase lines are re-priced by the pricing engine under the document's recalculation
 * switch; the simpler goods lines only multiply quantity by price. The closures keep pointers or
 * references to the document, login state and interaction, so these must outlive the hooks.
 */
#include "bills/GoodsKinds.h"

#include "bills/BillDocument.h"
#include "bills/BillGuards.h"
#include "bills/BillTotals.h"
#include "bills/LineChecks.h"
#include "bills/SettlementLines.h"
#include "core/Decimal.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/Rounding.h"
#include "engines/LinePricing.h"

namespace lc::bills {

BillDescriptor purchaseGoodsKind(const QString& kind, const QString& caption)
{
    BillDescriptor d;
    d.kind = kind;
    d.caption = caption;
    // The three table names derive from the kind: a kind "AB" would use AB_ZB, AB_MX and AB_JS.
    d.headerTable = kind + QStringLiteral("_ZB");
    d.lineTable = kind + QStringLiteral("_MX");
    d.settlementTable = kind + QStringLiteral("_JS");
    d.summaryKind = kind; // "采购入库[goods]", "采购退货[goods]"
    d.settlementMode = SettlementLineMode::Shared;
    d.settledAmountField = QStringLiteral("XJS");
    d.partnerField = QStringLiteral("DWBM");
    d.partnerRole = QStringLiteral("GHS");
    d.partnerRequired = true;
    d.partnerBalancesNeedCostRight = true;
    d.warehouses = WarehouseMode::One;
    d.warehouseFields = {QStringLiteral("CKBM")};
    d.money = MoneyModel::AmountDue;
    d.settlementMethodTypes = {0, 1, 9};
    d.allocationMode = 0;
    d.checks = {settledAmountCheck()};
    d.requiredHeader = {{QStringLiteral("BMBM"), missingFieldMessage(QStringLiteral("部门"))},
                        {QStringLiteral("JBRBM"), missingFieldMessage(QStringLiteral("经办人"))},
                        {QStringLiteral("JSFSBM"), missingFieldMessage(QStringLiteral("结算方式"))}};
    d.lineKeyField = QStringLiteral("SPBM");
    d.lineMissing = goodsLineMissing;
    d.noLinesMessage = QStringLiteral("还没有填写商品明细呢！");
    d.totals = standardTotals();
    // What is due to the supplier follows the purchase prices.
    d.costHeaderFields = {QStringLiteral("YJS"), QStringLiteral("XJS"), QStringLiteral("EJS"), QStringLiteral("WJS")};
    d.lineDiscount = LineDiscount::Purchase;
    d.footerLabelField = QStringLiteral("SPBM");
    return d;
}

// Numbers and discounts each new line, and locks the set of lines once the bill is approved.
// Approval is read when a hook runs, not when it is attached, so the lock follows the bill's
// current state.
void attachLineDefaults(BillDocument& doc)
{
    BillDocument* pdoc = &doc;
    RecordSet& lines = doc.lines();
    lines.afterInsert([pdoc](RecordSet& set, int r) {
        // The number is the row count after the insert, so the third line gets 3.
        set.setValue(r, QStringLiteral("XH"), set.rowCount());
        const bool hasDiscount = pdoc->header().fieldIndex(QStringLiteral("ZDZK")) >= 0;
        const QVariant discount = hasDiscount ? pdoc->value(QStringLiteral("ZDZK")) : QVariant();
        // Only a missing or null bill discount falls back to 100; a stored 0 is kept and copied to
        // the line.
        set.setValue(r, QStringLiteral("ZK"), discount.isNull() ? QVariant::fromValue(Decimal(100)) : discount);
    });
    lines.beforeInsert([pdoc](RecordSet&, int) { return pdoc->isApproved() ? Verdict::refuse() : Verdict::accept(); });
    lines.beforeDelete([pdoc](RecordSet&, int) { return pdoc->isApproved() ? Verdict::refuse() : Verdict::accept(); });
}

// With orderLines set, a change of SL is handled specially: it is priced under the name SL_DH, or,
// while the switch is off, it only updates WDSL. The state is kept by address, so a temporary must
// not be passed.
void attachPurchaseLineHooks(BillDocument& doc, const LoginState& state, bool orderLines, Interaction* ui)
{
    RecordSet& lines = doc.lines();
    BillDocument* pdoc = &doc;
    const LoginState* st = &state;
    lines.afterChange({QStringLiteral("SL"), QStringLiteral("YJ"), QStringLiteral("YJ_HS"), QStringLiteral("ZK"),
                       QStringLiteral("DJ"), QStringLiteral("DJ_HS"), QStringLiteral("RT"), QStringLiteral("JE"),
                       QStringLiteral("SE"), QStringLiteral("HJ")},
                      [pdoc, st, orderLines](RecordSet& set, const FieldChange& c) {
                          const bool quantity = c.fieldName == QLatin1String("SL");
                          if (orderLines && quantity && !pdoc->isApproved() && !pdoc->recalcAllowed()) {
                              // The program fills the line: only the open quantity follows.
                              const RecordRow row = set.row(c.row);
                              // With SL 10 and YDSL 4, WDSL becomes 6.
                              set.setDecimal(c.row, QStringLiteral("WDSL"),
                                             row.decimal(QStringLiteral("SL")) - row.decimal(QStringLiteral("YDSL")));
                          }
                          // Writes made while the switch is off stop here, which keeps a bulk fill
                          // or the discount loop below from re-pricing a line on every field it
                          // sets.
                          if (!pdoc->recalcAllowed())
                              return;
                          recalcTypedLine(set, c.row, orderLines && quantity ? QStringLiteral("SL_DH") : c.fieldName,
                                          pdoc->recalcSwitch(), true, *st);
                      });
    attachLineDefaults(doc);
    // The whole-bill discount becomes every line's discount; the lines are
    // re-priced from their list price, then the totals follow.
    doc.header().afterChange({QStringLiteral("ZDZK")}, [pdoc, st, ui](RecordSet& header, const FieldChange& c) {
        if (!pdoc->isOpen() || pdoc->isApproved())
            return;
        const QVariant discount = header.row(c.row).value(QStringLiteral("ZDZK"));
        {
            // ZK is a watched field, so without this guard each write in the loop would start the
            // line hook as well. The inner block ends the guard before recalcBillTotals, which
            // returns without doing anything while the switch is off.
            const BillDocument::RecalcGuard quiet(*pdoc);
            RecordSet& set = pdoc->lines();
            for (int r = 0; r < set.rowCount(); ++r) {
                // The discount has to be on the line before the pricing call that follows, which
                // works in the purchase discount mode.
                set.setValue(r, QStringLiteral("ZK"), discount);
                recalcLinePrices(set, r, PriceMode::PurchaseDiscount, false, Decimal(), Decimal(), *st);
            }
        }
        recalcBillTotals(*pdoc, ui);
    });
}

// Unlike the purchase hooks, the amount hook here does not consult the recalculation switch, so JE
// also follows values set by the program. Writing JE does not start it again, because only SL and
// DJ are watched.
void attachGoodsLineHooks(BillDocument& doc, Interaction& ui)
{
    RecordSet& lines = doc.lines();
    BillDocument* pdoc = &doc;
    // JE := SL x DJ, rounded as money; the declared totals follow JE.
    lines.afterChange({QStringLiteral("SL"), QStringLiteral("DJ")}, [&ui](RecordSet& set, const FieldChange& c) {
        const RecordRow row = set.row(c.row);
        // SL 3 and DJ 2.50 give 7.50 before rounding; ui is handed to roundMoney along with the
        // label.
        set.setDecimal(c.row, QStringLiteral("JE"),
                       roundMoney(QStringLiteral("金额"),
                                  row.decimal(QStringLiteral("SL")) * row.decimal(QStringLiteral("DJ")), &ui));
    });
    // Only the number is set here; these lines get no default discount.
    lines.afterInsert([](RecordSet& set, int r) { set.setValue(r, QStringLiteral("XH"), set.rowCount()); });
    lines.beforeInsert([pdoc](RecordSet&, int) { return pdoc->isApproved() ? Verdict::refuse() : Verdict::accept(); });
    lines.beforeDelete([pdoc](RecordSet&, int) { return pdoc->isApproved() ? Verdict::refuse() : Verdict::accept(); });
}

// The result of checkOtherRight is negated: whatever it returns that counts as true means the
// reduction may not be changed.
bool mayChangeReduction(const LoginState& state)
{
    return !checkOtherRight(state, QStringLiteral("JETJ"), nullptr);
}

} // namespace lc::bills
