/*
 * Builds the descriptor of the supplier order and offers helpers for copied lines and for the
 * figures shown about a goods item. The descriptor's callbacks check lines, fill in new orders and
 * attach the purchase hooks. Its approval effects store the open prepayment and then move the
 * partner's balance, while its guards decide whether an approval may be undone. The goods queries
 * stand apart from all this: they take a goods code, read the database and touch no order
 * document.
 */
#include "bills/PurchaseOrder.h"

#include "bills/ApprovalEffects.h"
#include "bills/BillDocument.h"
#include "bills/BillGuards.h"
#include "bills/LineEntry.h"
#include "bills/MoneyModels.h"
#include "bills/BillHotKeyTables.h"
#include "bills/GoodsKinds.h"
#include "bills/SettlementLines.h"
#include "core/Decimal.h"
#include "core/LoginState.h"
#include "core/NumericEntry.h"
#include "core/db/Database.h"
#include "core/db/Dialect.h"
#include "core/RecordSet.h"
#include "engines/LinePricing.h"

namespace lc::bills {

namespace {

// Returns one caption at most, empty when the line is complete. The colour test comes last and
// overwrites the quantity, so a line lacking both reports 颜色 first and 数量 only after the colour is
// filled in.
QString orderLineMissing(const BillDocument& doc, int r)
{
    const RecordRow line = doc.lines().row(r);
    QString missing;
    // An empty quantity and a 0 are both missing; a negative one passes this test.
    if (line.isNull(QStringLiteral("SL")) || line.decimal(QStringLiteral("SL")).isZero())
        missing = QStringLiteral("数量");
    if (canEnterColour(line, nullptr, false) && line.text(QStringLiteral("YSBM")).isEmpty())
        missing = QStringLiteral("颜色");
    return missing;
}

// WJS := YJS when there is a prepayment, else empty; on both directions
// (the advance is open again once the order is approved again).
ApprovalEffect openPrepaymentEffect()
{
    return [](ApprovalContext& ctx) {
        const Decimal advance = ctx.doc.value(QStringLiteral("YJS")).isNull()
                                    ? Decimal()
                                    : Decimal::fromVariant(ctx.doc.value(QStringLiteral("YJS")));
        // A YJS of 500 stores 500 in WJS; 0, empty or negative stores null. The un-approval guard
        // later compares WJS with YJS to see whether part of the advance has been used.
        const QVariant open = advance > Decimal() ? QVariant::fromValue(advance) : QVariant();
        // This writes the table only; the document in memory keeps its old WJS until it is loaded
        // again or set elsewhere.
        ctx.db.exec(QStringLiteral("update DHD_ZB set WJS=? where ID=?"), {open, ctx.doc.number()});
    };
}

BillDescriptor makePurchaseOrder()
{
    BillDescriptor d;
    d.kind = QStringLiteral("DHD");
    d.caption = QStringLiteral("采购订货单");
    d.headerTable = QStringLiteral("DHD_ZB");
    d.lineTable = QStringLiteral("DHD_MX");
    d.settlementTable = QStringLiteral("DHD_JS");
    d.summaryKind = d.kind;
    d.settlementMode = SettlementLineMode::Own;
    d.money = MoneyModel::Advance;
    d.settledAmountField = QStringLiteral("YJS");
    d.settlementMethodTypes = {0, 1};
    d.checks = {advanceLimitCheck(QStringLiteral("预付")), settledAmountCheck()};
    d.partnerField = QStringLiteral("DWBM");
    d.partnerRole = QStringLiteral("GHS");
    d.partnerRequired = true;
    d.partnerBalancesNeedCostRight = true;
    d.partnerFallback = BillDescriptor::PartnerFallback::None;
    d.requiredHeader = {{QStringLiteral("BMBM"), missingFieldMessage(QStringLiteral("部门"))},
                        {QStringLiteral("JBRBM"), missingFieldMessage(QStringLiteral("经办人"))},
                        {QStringLiteral("JSFSBM"), missingFieldMessage(QStringLiteral("结算方式"))}};
    d.lineKeyField = QStringLiteral("SPBM");
    d.lineMissing = orderLineMissing;
    d.noLinesMessage = QStringLiteral("还没有填写商品明细呢！");
    d.newBillDefaults = [](BillDocument& doc, const LoginState& state) {
        if (!state.defaultSettlement.isEmpty())
            doc.setValue(QStringLiteral("JSFSBM"), state.defaultSettlement);
        doc.setValue(QStringLiteral("ZZ"), QStringLiteral("F"));
        // The delivery date counts from the server's day, not the workstation's: an order made on
        // 1 March gets 31 March at midnight. Without a valid server date JHRQ is left unset.
        if (state.serverToday.isValid())
            doc.setValue(QStringLiteral("JHRQ"), QDateTime(state.serverToday.addDays(30), QTime(0, 0)));
        doc.lines().appendRow();
    };
    d.totals = standardTotals();
    // These two have no header field as target, so their sums appear in the footer and are not
    // stored with the order.
    d.totals += {{QStringLiteral("YDSL"), {}, {}, FooterFormat::Quantity},
                 {QStringLiteral("WDSL"), {}, {}, FooterFormat::Quantity}};
    d.footerLabelField = QStringLiteral("SPBM");
    d.attachHooks = [](BillDocument& doc, db::Database&, const LoginState& state, Interaction&) {
        // The true marks the order's variant of the shared purchase hooks; the receipt passes
        // false to the same function.
        attachPurchaseLineHooks(doc, state, true);
    };
    d.lineEntry.price = LinePriceSource::PurchaseRule;
    d.lineEntry.serials = SerialSource::Input;
    d.lineEntry.stockJoin = false;

    d.approvalOrder = LineOrder::FirstToLast;
    d.effects = {openPrepaymentEffect(), partnerBalanceEffect(standardBalanceMoves(d.kind))};
    // Passing "%1" as the receipt number turns the message into a template, with the marker
    // standing where the number of the referring receipt belongs.
    d.unapprovalGuards = {voucherGuard(), settledAmountGuard(QStringLiteral("WJS"), QStringLiteral("YJS")),
                          referenceGuard(QStringLiteral("RKD_ZB"), QStringLiteral("ID_DHD"),
                                         orderReferencedMessage(QStringLiteral("%1")))};
    d.fieldWrites = {{QStringLiteral("terminate"), QStringLiteral("整单终止"), {QStringLiteral("ZZ")},
                      HeaderFieldWrite::When::Approved, {BillAction::OK, {}}}};

    d.printKind = d.kind;
    d.printTitle = d.caption;
    d.printExtraText = d.caption;
    d.printAmountField = QStringLiteral("ZHJ");
    d.voucherButton = true;
    d.settlementHistoryButton = true;

    d.hotKeys = partnerBillHotKeys();
    d.hotKeys += {{315, BillHotKey::When::OpenNotApproved, QStringLiteral("focusPrepayment")}};
    return d;
}

} // namespace

QString orderReferencedMessage(const QString& receipt)
{
    return QStringLiteral("该单已被采购入库单(") + receipt + QStringLiteral(")引用，不能取消审核！");
}

LineDerivation replenishmentLineDerivation(const LoginState& state)
{
    // The login state is held by pointer and read for each derived line, so it must outlive the
    // returned derivation.
    const LoginState* st = &state;
    return [st](BillDocument& doc, int row, const RecordRow& goods) {
        RecordSet& lines = doc.lines();
        // Holds the document's own recalculation off while the fields below are set one by one;
        // otherwise a half-filled line could be re-priced. The single recalcLinePrices call at the
        // end needs the rate, discount and price already in place.
        const BillDocument::RecalcGuard quiet(doc);
        Decimal rate = goods.decimal(QStringLiteral("RT"));
        if (rate.isZero() && st->defaultTaxRate > Decimal())
            rate = st->defaultTaxRate;
        const Decimal tracked = goods.decimal(QStringLiteral("GZJ"));
        lines.setDecimal(row, QStringLiteral("RT"), rate);
        lines.setDecimal(row, QStringLiteral("ZK"), Decimal(100));
        lines.setDecimal(row, priceRuleField(st->purchasePriceRule),
                         tracked > Decimal() ? tracked : goods.decimal(QStringLiteral("JJ")));
        recalcLinePrices(lines, row, PriceMode::Purchase, false, Decimal(), Decimal(), *st);
    };
}

void openPurchaseHistory(db::Database& db, RecordSet& history, const QString& goods)
{
    // The limit follows the sort and counts lines, not receipts: if the newest receipt has 7 lines
    // of the goods and the one before has 5, all 7 and the first 3 by XH are listed. Its text
    // comes from the dialect because databases spell it differently.
    history.open(db,
                 QStringLiteral("select Z.RQ,M.SL,M.DJ,M.JE,Z.DWMC,Z.JBRMC,Z.ID,Z.BZ,M.SE,M.HJ from RKD_ZB Z,RKD_MX M "
                                "where Z.ID=M.ID and M.SPBM=? order by Z.RQ desc,Z.ID desc,M.XH")
                     + db.dialect().limit(10),
                 {goods});
}

Decimal goodsStockTotal(db::Database& db, const QString& goods)
{
    // SQL sum() gives null, not 0, for goods without stock rows, so the result then depends on how
    // fromVariant reads a null.
    return Decimal::fromVariant(db.scalar(QStringLiteral("select sum(KCSL) from KC_KCDTB where SPBM=?"), {goods}));
}

std::optional<Decimal> goodsSoldQuantity(db::Database& db, const QString& goods, const QString& daysText,
                                         const QDate& today)
{
    if (!isFloatText(daysText.trimmed()))
        return std::nullopt;
    // Fractions are cut off, so "7.9" means 7 days; a negative number is raised to 0 below, which
    // leaves today alone.
    const int days = int(daysText.trimmed().toDouble());
    // The range includes its start and excludes midnight after today, so bills with a time of day
    // still count. With today 10 June and 7 days it runs from 3 June 00:00 up to 11 June 00:00,
    // eight calendar days.
    return Decimal::fromVariant(db.scalar(QStringLiteral("select sum(M.SL) from XSD_ZB Z,XSD_MX M where Z.ID=M.ID "
                                                         "and M.SPBM=? and Z.RQ>=? and Z.RQ<?"),
                                          {goods, QDateTime(today.addDays(-qMax(days, 0)), QTime(0, 0)),
                                           QDateTime(today.addDays(1), QTime(0, 0))}));
}

const BillDescriptor& purchaseOrderBill()
{
    static const BillDescriptor d = makePurchaseOrder();
    return d;
}

} // namespace lc::bills
