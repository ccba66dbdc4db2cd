#include "bills/PurchaseReturn.h"

#include "bills/ApprovalEffects.h"
#include "bills/BillDocument.h"
#include "bills/BillGuards.h"
#include "bills/BillTotals.h"
#include "bills/OpeningBills.h"
#include "bills/SettlementLines.h"
#include "core/Decimal.h"
#include "core/LinePricing.h"
#include "core/LoginState.h"

namespace lc::bills {

BillDescriptor purchaseGoodsKind(const QString& kind, const QString& caption)
{
    BillDescriptor d;
    d.kind = kind;
    d.caption = caption;
    d.headerTable = kind + QStringLiteral("_ZB");
    d.lineTable = kind + QStringLiteral("_MX");
    d.settlementTable = kind + QStringLiteral("_JS");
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

namespace {

BillDescriptor makePurchaseReturn()
{
    BillDescriptor d = purchaseGoodsKind(QStringLiteral("THD"), QStringLiteral("采购退货单"));
    // The collection term follows the supplier's credit days; a default
    // supplier that does not exist leaves the supplier empty.
    d.partnerTermField = QStringLiteral("SKQX");
    d.partnerTermFromCreditDays = true;
    d.partnerFallback = BillDescriptor::PartnerFallback::None;
    d.newBillDefaults = [](BillDocument& doc, const LoginState& state) {
        doc.setValue(QStringLiteral("ZDZK"), QVariant::fromValue(Decimal(100)));
        doc.setValue(QStringLiteral("CKBM"), state.defaultWarehouse);
        if (!state.defaultSettlement.isEmpty())
            doc.setValue(QStringLiteral("JSFSBM"), state.defaultSettlement);
        doc.setValue(QStringLiteral("PJLX"), QStringLiteral("0"));
        doc.lines().appendRow();
    };
    d.beforeSave = [](BillDocument& doc) {
        // SKQZ := RQ + SKQX days.
        const QDateTime date = doc.value(QStringLiteral("RQ")).toDateTime();
        if (date.isValid())
            doc.setValue(QStringLiteral("SKQZ"), date.addDays(doc.value(QStringLiteral("SKQX")).toInt()));
    };
    d.attachHooks = [](BillDocument& doc, db::Database&, const LoginState& state, Interaction&) {
        attachPurchaseLineHooks(doc, state, false);
    };
    d.lineEntry.price = LinePriceSource::StockCost;
    d.lineEntry.serials = SerialSource::Stock;
    d.lineEntry.stockJoin = true;
    d.lineEntry.offerNewGoods = false;
    d.lineEntry.purchaseAmounts = true;

    d.approvalOrder = LineOrder::LastToFirst;
    // Out of stock at the line's amount (not the row's cost): the cost of
    // the units left follows what the supplier takes back.
    d.effects = {stockPostingEffect(goodsLineMovement(QStringLiteral("JE"), StockDirection::Out)),
                 partnerBalanceEffect(standardBalanceMoves(d.kind))};
    d.unapprovalGuards = {voucherGuard(), settledAmountGuard()};

    d.printKind = d.kind;
    d.printTitle = d.caption;
    d.printExtraText = d.caption;
    d.printAmountField = QStringLiteral("YJS");
    d.voucherButton = true;
    d.settlementHistoryButton = true;

    using W = BillHotKey::When;
    d.hotKeys = purchaseHotKeys();
    d.hotKeys += {{111, W::OpenNotApproved, QStringLiteral("focusWarehouse")},
                  {182, W::OpenNotApproved, QStringLiteral("focusCollectionTerm")},
                  {191, W::OpenNotApproved, QStringLiteral("focusInvoiceKind")},
                  {192, W::OpenNotApproved, QStringLiteral("focusInvoiceNumber")},
                  {311, W::OpenNotApproved, QStringLiteral("focusReduction")},
                  {321, W::OpenNotApproved, QStringLiteral("focusPaidNow")},
                  {351, W::OpenNotApproved, QStringLiteral("focusSummary")},
                  {409, W::OpenNotApproved, QStringLiteral("billDiscount")},
                  {405, W::OpenNotApproved, QStringLiteral("inputSerial")}};
    return d;
}

} // namespace

void attachLineDefaults(BillDocument& doc)
{
    BillDocument* pdoc = &doc;
    RecordSet& lines = doc.lines();
    lines.afterInsert([pdoc](RecordSet& set, int r) {
        set.setValue(r, QStringLiteral("XH"), set.rowCount());
        const bool hasDiscount = pdoc->header().fieldIndex(QStringLiteral("ZDZK")) >= 0;
        const QVariant discount = hasDiscount ? pdoc->value(QStringLiteral("ZDZK")) : QVariant();
        set.setValue(r, QStringLiteral("ZK"), discount.isNull() ? QVariant::fromValue(Decimal(100)) : discount);
    });
    lines.beforeInsert([pdoc](RecordSet&, int) { return pdoc->isApproved() ? Verdict::refuse() : Verdict::accept(); });
    lines.beforeDelete([pdoc](RecordSet&, int) { return pdoc->isApproved() ? Verdict::refuse() : Verdict::accept(); });
}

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
                              set.setDecimal(c.row, QStringLiteral("WDSL"),
                                             row.decimal(QStringLiteral("SL")) - row.decimal(QStringLiteral("YDSL")));
                          }
                          if (!pdoc->recalcAllowed())
                              return;
                          recalcBillLine(set, c.row, orderLines && quantity ? QStringLiteral("SL_DH") : c.fieldName,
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
            const BillDocument::RecalcGuard quiet(*pdoc);
            RecordSet& set = pdoc->lines();
            for (int r = 0; r < set.rowCount(); ++r) {
                set.setValue(r, QStringLiteral("ZK"), discount);
                recalcLinePrices(set, r, PriceMode::PurchaseDiscount, false, Decimal(), Decimal(), *st);
            }
        }
        recalcBillTotals(*pdoc, ui);
    });
}

QList<BillHotKey> purchaseHotKeys()
{
    using W = BillHotKey::When;
    const auto key = [](int command, W when, const char* action) {
        return BillHotKey{command, when, QString::fromLatin1(action)};
    };
    return {key(101, W::Always, "focusNumber"),
            key(421, W::Always, "printFormatSetup"),
            key(701, W::Always, "priorBill"),
            key(702, W::Always, "nextBill"),
            key(406, W::Open, "goodsPicture"),
            key(407, W::Open, "goodsSearch"),
            key(102, W::OpenNotApproved, "focusDate"),
            key(121, W::OpenNotApproved, "focusPartner"),
            key(161, W::OpenNotApproved, "focusHandler"),
            key(341, W::OpenNotApproved, "focusSettlement"),
            key(352, W::OpenNotApproved, "focusRemark"),
            key(361, W::OpenNotApproved, "focusGoodsColumn"),
            key(401, W::OpenNotApproved, "pickPartner"),
            key(402, W::OpenNotApproved, "pickGoods"),
            key(403, W::OpenNotApproved, "pickColour"),
            key(501, W::OpenNotApproved, "approve"),
            key(502, W::Open, "unapprove"),
            key(801, W::OpenNotApproved, "deleteLine")};
}

const BillDescriptor& purchaseReturnBill()
{
    static const BillDescriptor d = makePurchaseReturn();
    return d;
}

} // namespace lc::bills
