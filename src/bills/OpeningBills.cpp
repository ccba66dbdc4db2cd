/*
 * Builds the two descriptors that tell the bill machinery how opening bills behave, one for goods
 * on hand and one for partner balances. Each make function fills a BillDescriptor with table
 * names, field names, callbacks and hot keys, and a public accessor keeps the result in a
 * function-local static. Since one descriptor serves every document of its kind, the callbacks
 * assigned to it here capture nothing and receive the document as an argument. New bills start
 * with one row, the hooks keep line fields in step during entry, beforeSave writes the summary,
 * and approval runs the guards and effects listed here.
 */
#include "bills/OpeningBills.h"

#include "bills/ApprovalEffects.h"
#include "bills/BillDocument.h"
#include "bills/BillGuards.h"
#include "bills/GoodsKinds.h"
#include "bills/LineChecks.h"
#include "core/Decimal.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/db/Database.h"

namespace lc::bills {

namespace {

BillDescriptor makeOpeningStock()
{
    BillDescriptor d;
    d.kind = QStringLiteral("QCKCD");
    d.caption = QStringLiteral("期初商品库存单");
    d.headerTable = QStringLiteral("QCKCD_ZB");
    d.lineTable = QStringLiteral("QCKCD_MX");
    d.warehouses = WarehouseMode::One;
    d.warehouseFields = {QStringLiteral("CKBM")};
    d.money = MoneyModel::LineAmounts;
    d.numberListOrder = QStringLiteral("ID");
    d.requiredHeader = {{QStringLiteral("CKBM"), QStringLiteral("还没有填写[仓库]呢！")}};
    d.lineKeyField = QStringLiteral("SPBM");
    d.lineMissing = goodsLineMissing;
    d.noLinesMessage = QStringLiteral("还没有填写商品明细呢！");
    d.newBillDefaults = [](BillDocument& doc, const LoginState& state) {
        doc.setValue(QStringLiteral("CKBM"), state.defaultWarehouse);
        doc.lines().appendRow();
    };
    // Each save rebuilds ZY from the first line, so a typed summary is replaced; a first line
    // named A gives 期初库存[A]. Row 0 is read without a count check, so a line must exist by then.
    d.beforeSave = [](BillDocument& doc) {
        const RecordSet& lines = doc.lines();
        doc.setValue(QStringLiteral("ZY"), QString(QStringLiteral("期初库存[") + lines.row(0).text(QStringLiteral("SPMC"))
                                               + QStringLiteral("]")));
    };
    // ZSL and ZJE, the exact sums of the lines' quantities and amounts; the
    // window keeps its own footers.
    d.totals = {{QStringLiteral("SL"), QStringLiteral("ZSL"), {}, FooterFormat::None},
                {QStringLiteral("JE"), QStringLiteral("ZJE"), {}, FooterFormat::None}};
    d.attachHooks = [](BillDocument& doc, db::Database&, const LoginState&, Interaction& ui) { attachGoodsLineHooks(doc, ui); };
    d.approvalOrder = LineOrder::LastToFirst;
    // The inner lambda captures these locals by reference. That holds because the effect made by
    // stockPostingEffect is called at once with ctx and is gone before this body returns; storing
    // it for later would leave the references dangling.
    d.effects = {[](ApprovalContext& ctx) {
        // The lines' fields and the header's date read once per approval.
        const BillDocument& doc = ctx.doc;
        GoodsLineMovements lines(doc, StockDirection::In);
        const QDateTime date = doc.value(QStringLiteral("RQ")).toDateTime();
        RepeatedText supplierCode(QStringLiteral("DWBM")), supplierName(QStringLiteral("DWMC"));
        stockPostingEffect([&](const BillDocument&, int r) -> std::optional<StockMovement> {
            StockMovement m = lines(r);
            const RecordRow line = doc.lines().row(r);
            // The receipt date is the bill's own date for the whole bill, but the supplier is
            // taken from each line, so one opening bill can carry goods from several suppliers.
            m.stamps.receiptDate = date;
            m.stamps.supplierCode = supplierCode(doc.lines(), line);
            m.stamps.supplierName = supplierName(doc.lines(), line);
            return m;
        })(ctx);
    }};

    d.printTitle = d.caption;
    d.printAmountField = QStringLiteral("ZJE");
    using W = BillHotKey::When;
    // Keys that change or approve the bill need it open and not approved; the goods picture and
    // search stay available on an approved bill as long as it is open.
    d.hotKeys = {{101, W::Always, QStringLiteral("focusNumber")},   {406, W::Open, QStringLiteral("goodsPicture")},
                 {407, W::Open, QStringLiteral("goodsSearch")},     {102, W::OpenNotApproved, QStringLiteral("focusDate")},
                 {111, W::OpenNotApproved, QStringLiteral("focusWarehouse")},
                 {352, W::OpenNotApproved, QStringLiteral("focusRemark")},
                 {361, W::OpenNotApproved, QStringLiteral("focusGoodsColumn")},
                 {402, W::OpenNotApproved, QStringLiteral("pickGoods")},
                 {403, W::OpenNotApproved, QStringLiteral("pickColour")},
                 {405, W::OpenNotApproved, QStringLiteral("inputSerial")},
                 {501, W::OpenNotApproved, QStringLiteral("approve")},
                 {801, W::OpenNotApproved, QStringLiteral("deleteLine")}};
    return d;
}

BillDescriptor makeOpeningPartner()
{
    BillDescriptor d;
    d.kind = QStringLiteral("QCWLD");
    d.caption = QStringLiteral("期初往来余额单");
    d.headerTable = QStringLiteral("QCWLD_ZB");
    d.lineTable = QStringLiteral("QCWLD_MX");
    d.partnerRole = QStringLiteral("GHS"); // the picker of the lines
    d.money = MoneyModel::LineAmounts;
    d.numberListOrder = QStringLiteral("RQ,ID");
    d.lineKeyField = QStringLiteral("DWBM");
    // Returns the caption of the missing field, or an empty string when the line is complete. KXLX
    // is trimmed first, so a kind made of blanks counts as missing.
    d.lineMissing = [](const BillDocument& doc, int r) -> QString {
        return doc.lines().row(r).text(QStringLiteral("KXLX")).trimmed().isEmpty() ? QStringLiteral("款项类型")
                                                                                    : QString();
    };
    d.noLinesMessage = QStringLiteral("还没有填写往来余额明细呢！");
    d.lineNumberFields = {QStringLiteral("DJID")};
    d.newBillDefaults = [](BillDocument& doc, const LoginState&) { doc.lines().appendRow(); };
    d.beforeSave = [](BillDocument& doc) {
        doc.setValue(QStringLiteral("ZY"), QString(QStringLiteral("期初往来余额[")
                                               + doc.lines().row(0).text(QStringLiteral("DWMC")) + QStringLiteral("]")));
    };
    d.attachHooks = [](BillDocument& doc, db::Database&, const LoginState& state, Interaction&) {
        RecordSet& lines = doc.lines();
        // The hooks run long after this function returns, so they hold a pointer to the document,
        // which must outlive them. The server date is copied, so it stays the day on which the
        // hooks were attached.
        BillDocument* pdoc = &doc;
        const QDate today = state.serverToday;
        // An approved bill keeps its set of lines: inserting and deleting are both refused,
        // without a message text.
        lines.beforeInsert([pdoc](RecordSet&, int) { return pdoc->isApproved() ? Verdict::refuse() : Verdict::accept(); });
        lines.beforeDelete([pdoc](RecordSet&, int) { return pdoc->isApproved() ? Verdict::refuse() : Verdict::accept(); });
        lines.afterInsert([pdoc, today](RecordSet& set, int r) {
            // The new row is already counted here, so the first line gets 1 and the third gets 3.
            set.setValue(r, QStringLiteral("XH"), set.rowCount());
            // The duplicate guard below selects rows by this exact text; change both together, or
            // the guard no longer finds the lines.
            set.setValue(r, QStringLiteral("DJLX"), QStringLiteral("期初往来余额单"));
            set.setValue(r, QStringLiteral("DJID"), pdoc->number());
            if (today.isValid())
                set.setValue(r, QStringLiteral("DJRQ"), QDateTime(today, QTime(0, 0)));
        });
        // WJS := YJS - EJS; WJS may also be typed.
        lines.afterChange({QStringLiteral("YJS"), QStringLiteral("EJS")}, [](RecordSet& set, const FieldChange& c) {
            // With YJS 500 and EJS 120, WJS becomes 380. Typing WJS does not start this hook, but
            // a later change of YJS or EJS overwrites what was typed.
            const RecordRow row = set.row(c.row);
            set.setDecimal(c.row, QStringLiteral("WJS"),
                           row.decimal(QStringLiteral("YJS")) - row.decimal(QStringLiteral("EJS")));
        });
        // Receivables and payables are settled by a date; the other kinds have none.
        lines.afterChange({QStringLiteral("KXLX")}, [today](RecordSet& set, const FieldChange& c) {
            const QString kind = set.row(c.row).text(QStringLiteral("KXLX"));
            // The test asks whether the list text contains the kind. The empty check has to come
            // first because a string contains the empty string, and a line without a kind would
            // otherwise get a date.
            const bool dated = !kind.isEmpty() && QStringLiteral("应收账款,应付账款").contains(kind);
            // The empty QVariant clears JSQZ, so switching a line from 应收账款 to an undated kind
            // also removes the date it had received.
            set.setValue(c.row, QStringLiteral("JSQZ"),
                         dated && today.isValid() ? QVariant(QDateTime(today, QTime(0, 0))) : QVariant());
        });
    };
    d.approvalGuards = {[](db::Database& db, const LoginState&, const BillDocument& doc) -> QString {
        // By partner code: two partners of one name are two partners.
        db::Query q = db.query(QStringLiteral("select max(DWMC) as DWMC,KXLX,count(*) as SL from QCWLD_MX "
                                              "where ID=? and DJLX=? group by DWBM,KXLX having count(*)>1 "
                                              "order by min(XH)"),
                               {doc.number(), QStringLiteral("期初往来余额单")});
        if (!q.next())
            return {};
        return duplicatePartnerKindMessage(q.text(QStringLiteral("DWMC")), q.text(QStringLiteral("KXLX")),
                                           int(q.integer(QStringLiteral("SL"))));
    }};
    d.approvalOrder = LineOrder::LastToFirst;
    d.effects = {openingPartnerBalanceEffect()};
    d.printTitle = d.caption;
    using W = BillHotKey::When;
    d.hotKeys = {{101, W::Always, QStringLiteral("focusNumber")},
                 {102, W::OpenNotApproved, QStringLiteral("focusDate")},
                 {352, W::OpenNotApproved, QStringLiteral("focusRemark")},
                 {361, W::OpenNotApproved, QStringLiteral("focusPartnerColumn")},
                 {401, W::OpenNotApproved, QStringLiteral("pickPartner")},
                 {501, W::OpenNotApproved, QStringLiteral("approve")},
                 {801, W::OpenNotApproved, QStringLiteral("deleteLine")}};
    return d;
}

} // namespace

QString duplicatePartnerKindMessage(const QString& partnerName, const QString& kind, int count)
{
    // All three values go into one arg() call, which replaces the markers in a single pass, so a
    // partner name containing %2 is not expanded again. The count appears twice: as the lines
    // found and as the number of bills to split them into.
    return QStringLiteral("[%1]的[%2]在本单中有[%3]条记录!\r\r为了方便会计核算，请将它们分开，用[%3]个[期初往来余额单]分别填写。")
        .arg(partnerName, kind, QString::number(count));
}

const BillDescriptor& openingStockBill()
{
    // Initialised on the first call, once even if threads call together; the returned reference
    // stays valid until the program ends.
    static const BillDescriptor d = makeOpeningStock();
    return d;
}

const BillDescriptor& openingPartnerBill()
{
    static const BillDescriptor d = makeOpeningPartner();
    return d;
}

} // namespace lc::bills
