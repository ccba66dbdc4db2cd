/*
 * Builds, on first use, the one descriptor that drives the purchase return bill. It starts from
 * the settings shared by purchase goods bills and then overrides the partner term, line entry,
 * approval, printing and hot keys. The lambdas stored in it run later, on whichever document and
 * login are passed to them, and capture nothing.
 */
#include "bills/PurchaseReturn.h"

#include "bills/ApprovalEffects.h"
#include "bills/BillDocument.h"
#include "bills/BillGuards.h"
#include "bills/BillHotKeyTables.h"
#include "bills/GoodsKinds.h"
#include "core/Decimal.h"
#include "core/LoginState.h"

namespace lc::bills {

namespace {

// Order matters here: purchaseGoodsKind must come first, since it supplies the whole descriptor
// and would wipe out earlier assignments, and d.kind and d.caption are read further down for the
// balance moves and the printout.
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
        // Without a default settlement JSFSBM is not touched, whereas CKBM above is set even when
        // the login's warehouse is empty.
        if (!state.defaultSettlement.isEmpty())
            doc.setValue(QStringLiteral("JSFSBM"), state.defaultSettlement);
        doc.setValue(QStringLiteral("PJLX"), QStringLiteral("0"));
        doc.lines().appendRow();
    };
    // Worked out at saving, so it uses the RQ and SKQX the bill has by then: RQ on 1 March with
    // SKQX 30 gives 31 March.
    d.beforeSave = [](BillDocument& doc) {
        // SKQZ := RQ + SKQX days.
        setDueDate(doc, QStringLiteral("SKQX"), QStringLiteral("SKQZ"));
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
    d.hotKeys = partnerBillHotKeys();
    // Appended to the partner bills' common keys; a plain assignment would drop those.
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

const BillDescriptor& purchaseReturnBill()
{
    // The static is built on the first call and lives until the program ends, so callers may keep
    // the reference.
    static const BillDescriptor d = makePurchaseReturn();
    return d;
}

} // namespace lc::bills
