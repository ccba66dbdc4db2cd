/*
 * Builds the four partner goods bills from one parameter record and supplies the functions that
 * fill their lines. A kind record is made from two flags, supplier or dealer and protection or
 * rebate, and makePartnerGoodsBill turns it into a descriptor of tables, checks, hooks and
 * approval effects. At run time the other functions find the kind back through the document's
 * descriptor. Goods reach a line either from the source list, opened first and then copied row by
 * row, or by typing a code, colour or warehouse. Line amounts run up into the header total, and
 * from there a hook carries them to the amount due.
 */
#include "settlement/ProtectionBills.h"
#include "masterdata/GoodsLookups.h"
#include "settlement/SettlementBills.h"

#include "bills/ApprovalEffects.h"
#include "bills/BillDocument.h"
#include "bills/BillGuards.h"
#include "bills/BillTotals.h"
#include "bills/GoodsKinds.h"
#include "bills/LineChecks.h"
#include "bills/SettlementLines.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/RecordSet.h"
#include "core/Rounding.h"
#include "core/db/Database.h"
#include "core/db/Dialect.h"
#include "engines/LinePricing.h"
#include "engines/StockPosting.h"

#include <algorithm>

namespace lc::settlement {

using bills::ApprovalContext;
using bills::BillHotKey;
using Source = PartnerGoodsKind::Source;

namespace {

// ZJE, YJS and XJS are header fields; the others are line fields, and the four stock codes are
// also the key columns of KC_KCDTB.
const QString kSL = QStringLiteral("SL");
const QString kDJ = QStringLiteral("DJ");
const QString kProtectJE = QStringLiteral("JE");
const QString kYJ = QStringLiteral("YJ");
const QString kXJ = QStringLiteral("XJ");
const QString kProtectZJE = QStringLiteral("ZJE");
const QString kYJS = QStringLiteral("YJS");
const QString kProtectXJS = QStringLiteral("XJS");
const QString kSPBM = QStringLiteral("SPBM");
const QString kCKBM = QStringLiteral("CKBM");
const QString kYSBM = QStringLiteral("YSBM");
const QString kCHKH = QStringLiteral("CHKH");

// The kinds do not share one set of line fields, so optional ones are probed here before they are
// read or written; a negative index means the field is absent.
bool hasField(const RecordSet& set, const QString& field)
{
    return set.fieldIndex(field) >= 0;
}

// Trimming makes a cell holding only blanks count as empty in the callers' tests and keeps padding
// out of the stock keys.
QString lineText(const BillDocument& doc, int row, const QString& field)
{
    return doc.lines().row(row).text(field).trimmed();
}

// The line's stock row (CKBM, SPBM, YSBM, CHKH; '' for no colour or serial).
struct StockKey {
    QString warehouse, goods, colour, serial;
    QStringList parts() const { return {warehouse, goods, colour, serial}; }
    // Compares part by part, warehouse first: (01, B) sorts before (02, A), and (01, A) before
    // (01, B).
    bool operator<(const StockKey& o) const { return parts() < o.parts(); }
    // Must use the same parts as operator<, since removing duplicates relies on equal keys
    // standing next to each other after the sort.
    bool operator==(const StockKey& o) const { return parts() == o.parts(); }
};

// The order must follow StockKey's members; all four are strings, so a swap would still compile
// and would look up the wrong row.
StockKey stockKeyOf(const BillDocument& doc, int row)
{
    return {lineText(doc, row, kCKBM), lineText(doc, row, kSPBM), lineText(doc, row, kYSBM), lineText(doc, row, kCHKH)};
}

// Every line's stock row must exist: read (and on PostgreSQL locked) in key
// order before the engine posts, so a row deleted meanwhile refuses the
// whole approval instead of being created again.
void requireStockRows(ApprovalContext& ctx)
{
    QList<StockKey> keys;
    // Lines without goods are skipped here just as the posting skips them, so a blank line cannot
    // refuse the approval.
    for (int r = 0; r < ctx.doc.lines().rowCount(); ++r)
        if (!lineText(ctx.doc, r, kSPBM).isEmpty())
            keys << stockKeyOf(ctx.doc, r);
    // One fixed order means that two approvals sharing rows lock them in the same sequence, so
    // neither holds a row the other needs while waiting for a second one.
    std::sort(keys.begin(), keys.end());
    // Works only on the sorted list, because unique drops adjacent equals; three lines on one
    // stock row then cost one query.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    const QString sql = QStringLiteral("select KCSL from KC_KCDTB where CKBM=? and SPBM=? and YSBM=? and CHKH=?")
                        + ctx.db.dialect().lockClause();
    for (const StockKey& k : keys) {
        // The values are bound by position and must stay in the order of the where clause: CKBM,
        // SPBM, YSBM, CHKH.
        db::Query q = ctx.db.query(sql, {k.warehouse, k.goods, k.colour, k.serial});
        if (!q.next())
            throw PostingRefused(missingStockRowMessage());
    }
}

} // namespace

// Turns each line into an amount-only stock movement and leaves the writing to the stock engine.
// MustExist wraps that same posting in a check that runs ahead of it; CreateMissing returns the
// posting bare.
bills::ApprovalEffect protectionStockEffect(StockRows rows)
{
    const bills::ApprovalEffect post = bills::stockPostingEffect(
        bills::LineMovement([](const BillDocument& doc, int row) -> std::optional<StockMovement> {
            const StockKey k = stockKeyOf(doc, row);
            // No movement at all for a line without goods, rather than one with an empty goods
            // code.
            if (k.goods.isEmpty())
                return std::nullopt;
            StockMovement m;
            m.warehouse = k.warehouse;
            m.goodsCode = k.goods;
            m.colourCode = k.colour;
            if (hasField(doc.lines(), QStringLiteral("YSMC")))
                m.colourName = lineText(doc, row, QStringLiteral("YSMC")); // a row made here keeps the name
            m.serialNo = k.serial;
            // With direction Out, a positive JE lowers the row's value. Ten pieces worth 1000,
            // protected from 100 to 95, give JE = 10 x 5 = 50: the row keeps its 10 pieces, is
            // worth 950 and averages 95.
            m.amount = doc.lines().row(row).decimal(kProtectJE);
            m.direction = StockDirection::Out;
            m.move = StockMove::AmountOnly;
            return m;
        }));
    if (rows == StockRows::CreateMissing)
        return post;
    return [post](ApprovalContext& ctx) {
        // Has to come before the posting: the posting would create a missing row itself, and a
        // check made afterwards would always find one.
        requireStockRows(ctx);
        post(ctx);
    };
}

namespace {

// Removes every 单 in the caption, so 供货商保价单 becomes 供货商保价. The copy is needed because remove
// changes the string in place.
QString shortBillCaption(const QString& caption)
{
    QString c = caption;
    return c.remove(QStringLiteral("单"));
}

// Adds this bill family's own reactions on top of the shared goods line hooks. `prices` must be
// false for kinds whose lines have no YJ and XJ.
void attachPartnerGoodsHooks(BillDocument& doc, Interaction& ui, bool prices)
{
    bills::attachGoodsLineHooks(doc, ui);
    if (prices) {
        // The protected amount per unit follows the old and new price.
        doc.lines().afterChange({kYJ, kXJ}, [](RecordSet& set, const FieldChange& c) {
            // YJ 100 and XJ 95 give DJ 5; a new price above the old one gives a negative DJ. The
            // hook listens to YJ and XJ alone, so writing DJ does not set it off again.
            const RecordRow row = set.row(c.row);
            set.setDecimal(c.row, kDJ, row.decimal(kYJ) - row.decimal(kXJ));
        });
    }
    // The amount due is the total, while the bill is not approved.
    BillDocument* pdoc = &doc;
    // The hook holds the document by raw pointer, so the document must stay at its address for as
    // long as its header can report changes. On an approved bill YJS keeps its value, whatever
    // happens to ZJE.
    doc.header().afterChange({kProtectZJE}, [pdoc](RecordSet& h, const FieldChange&) {
        if (pdoc->isOpen() && !pdoc->isApproved())
            h.setValue(0, kYJS, h.row(0).value(kProtectZJE));
    });
}

// The lambdas below capture copies of single fields, never `k` itself, so the finished descriptor
// does not depend on the lifetime of the record it was built from.
BillDescriptor makePartnerGoodsBill(const PartnerGoodsKind& k)
{
    BillDescriptor d;
    d.kind = k.kind;
    d.caption = k.caption;
    // The kind is also the table prefix: GBD uses GBD_ZB, GBD_MX and GBD_JS. Renaming a kind would
    // therefore point the bill at other tables.
    d.headerTable = k.kind + QStringLiteral("_ZB");
    d.lineTable = k.kind + QStringLiteral("_MX");
    d.settlementTable = k.kind + QStringLiteral("_JS");
    d.settlementMode = bills::SettlementLineMode::Shared;
    d.settledAmountField = kProtectXJS;
    d.settlementMethodTypes = {0, 1, 9};
    d.settlementLinesNumberedByMethodPlace = true;
    d.allocationMode = 0;
    d.partnerField = QStringLiteral("DWBM");
    d.partnerRole = k.partnerRole;
    d.partnerRequired = true;
    d.partnerCaption = k.partnerCaption;
    // No box for the advance received, whoever the partner is.
    d.partnerBalanceFields = {QStringLiteral("YUFYE"), QStringLiteral("YINFYE"), QStringLiteral("YINSYE")};
    d.money = bills::MoneyModel::Settlement;
    d.requiredHeader = {{QStringLiteral("BMBM"), bills::missingFieldMessage(QStringLiteral("部门"))},
                        {QStringLiteral("JBRBM"), bills::missingFieldMessage(QStringLiteral("经办人"))},
                        {QStringLiteral("JSFSBM"), bills::missingFieldMessage(QStringLiteral("结算方式"))}};
    d.lineKeyField = kSPBM;
    const bool warehouse = k.stock;
    const bool detail = k.goodsDetail;
    // Returns the caption of the item still to be filled in; an empty string means the line is
    // complete.
    d.lineMissing = [warehouse, detail](const BillDocument& doc, int row) -> QString {
        if (!detail) {
            const RecordRow line = doc.lines().row(row);
            // Rebate lines are tested for the quantity alone, and only zero counts as missing, so
            // a negative quantity passes.
            return line.decimal(kSL).isZero() ? QStringLiteral("数量") : QString();
        }
        // A later item replaces an earlier one: 数量, 仓库, 串号卡号, 颜色.
        const QString missing = bills::goodsLineMissing(doc, row);
        // The warehouse outranks a missing quantity but not a missing serial or colour. With both
        // quantity and warehouse empty the clerk is told 仓库; with the colour missing too, 颜色
        // stays.
        if (warehouse && (missing.isEmpty() || missing == QStringLiteral("数量")) && lineText(doc, row, kCKBM).isEmpty())
            return QStringLiteral("仓库");
        return missing;
    };
    d.noLinesMessage = QStringLiteral("还没有填写商品明细呢！");
    // Each entry names the line field, the header field taking its sum, the label and the format.
    // Lines of 50 and 30 give ZJE 80, and the header hook then sets YJS to 80.
    d.totals = {{kSL, QStringLiteral("ZSL"), QStringLiteral("总数量"), bills::FooterFormat::Quantity},
                {kProtectJE, kProtectZJE, QStringLiteral("总金额"), bills::FooterFormat::Money}};
    d.footerLabelField = kSPBM;
    const QString term = k.termField;
    const QString dueDate = k.dueDateField;
    d.newBillDefaults = [term](BillDocument& doc, const LoginState& state) {
        doc.setValue(term, 7);
        // Without a default the settlement method stays empty, and as it is a required header
        // field the clerk has to choose one.
        if (!state.defaultSettlement.isEmpty())
            doc.setValue(QStringLiteral("JSFSBM"), state.defaultSettlement);
    };
    const QString caption = k.caption;
    d.beforeSave = [term, dueDate, caption](BillDocument& doc) {
        const QDateTime date = doc.value(QStringLiteral("RQ")).toDateTime();
        // RQ of 1 March with a term of 7 gives 8 March. A term that is not a number converts to 0,
        // making the due date RQ itself; an invalid RQ leaves the old due date in place.
        if (date.isValid())
            doc.setValue(dueDate, date.addDays(doc.value(term).toInt()));
        // As soon as there is a line, every save rewrites ZY from the short caption and the first
        // line's goods name, as in 供货商保价[name], cut to 50 characters. Later lines do not show in
        // it.
        if (doc.lines().rowCount() > 0)
            doc.setValue(QStringLiteral("ZY"),
                         QString(shortBillCaption(caption) + QLatin1Char('[')
                                 + doc.lines().row(0).text(QStringLiteral("SPMC")).trimmed() + QLatin1Char(']'))
                             .left(50));
    };
    const QString now = k.nowLabel;
    d.checks = {bills::documentCheck(
                    [now](BillDocument& doc) -> QString {
                        const RecordRow h = doc.header().row(0);
                        // Paying the whole total now is allowed: ZJE 80 with XJS 80 passes, XJS 81
                        // gives -1 and is refused. The label in the message is the kind's own,
                        // 本次现收 or 本次现付.
                        if (h.decimal(kProtectZJE) - h.decimal(kProtectXJS) < Decimal())
                            return QStringLiteral("[%1]不能大于[总合计]！").arg(now);
                        return {};
                    },
                    kProtectXJS),
                bills::settledAmountCheck()};
    const bool prices = k.prices;
    d.attachHooks = [prices](BillDocument& doc, db::Database&, const LoginState&, Interaction& ui) {
        attachPartnerGoodsHooks(doc, ui, prices);
    };
    // True for the supplier's protection only; the other three kinds move the partner's balance
    // and leave the stock rows alone.
    if (k.stock)
        d.effects << protectionStockEffect(StockRows::MustExist);
    d.effects << bills::partnerBalanceEffect(bills::standardBalanceMoves(k.kind));
    d.unapprovalGuards = {bills::voucherGuard(), bills::settledAmountGuard()};
    settlementPrintSettings(d, k.caption, kYJS, true);

    using W = BillHotKey::When;
    // The ids for the term and the amount paid now come from the kind, as they differ between
    // supplier and dealer. Editing actions need a bill not yet approved; unapprove must not carry
    // that condition, or it would be out of reach on the very bills it is for.
    d.hotKeys = {{101, W::Always, QStringLiteral("focusNumber")},
                 {102, W::OpenNotApproved, QStringLiteral("focusDate")},
                 {121, W::OpenNotApproved, QStringLiteral("focusPartner")},
                 {161, W::OpenNotApproved, QStringLiteral("focusHandler")},
                 {k.termHotKey, W::OpenNotApproved, QStringLiteral("focusTerm")},
                 {k.nowHotKey, W::OpenNotApproved, QStringLiteral("focusAmount")},
                 {341, W::OpenNotApproved, QStringLiteral("focusSettlementMethod")},
                 {351, W::OpenNotApproved, QStringLiteral("focusSummary")},
                 {352, W::OpenNotApproved, QStringLiteral("focusRemark")},
                 {361, W::OpenNotApproved, QStringLiteral("focusGoodsColumn")},
                 {401, W::OpenNotApproved, QStringLiteral("pickPartner")},
                 {402, W::OpenNotApproved, QStringLiteral("pickGoods")},
                 {406, W::Open, QStringLiteral("goodsPicture")},
                 {407, W::Open, QStringLiteral("goodsSearch")},
                 {501, W::OpenNotApproved, QStringLiteral("approve")},
                 {502, W::Open, QStringLiteral("unapprove")},
                 {801, W::OpenNotApproved, QStringLiteral("deleteLine")}};
    if (k.goodsDetail)
        d.hotKeys.append({403, W::OpenNotApproved, QStringLiteral("pickColour")});
    return d;
}

// Derives every field of a kind from the two flags, so supplier and dealer wording, field names
// and hot keys cannot get mixed. The captions go through fromUtf8 because they hold Chinese text;
// the kind is plain ASCII.
PartnerGoodsKind goodsKind(const char* kind, const char* caption, bool supplier, bool protection)
{
    PartnerGoodsKind k;
    k.kind = QString::fromLatin1(kind);
    k.caption = QString::fromUtf8(caption);
    k.partnerCaption = supplier ? QStringLiteral("供货商") : QStringLiteral("经销商");
    k.partnerRole = supplier ? QStringLiteral("GHS") : QStringLiteral("JXS");
    k.termField = supplier ? QStringLiteral("SKQX") : QStringLiteral("FKQX");
    k.dueDateField = supplier ? QStringLiteral("SKQZ") : QStringLiteral("FKQZ");
    k.nowLabel = supplier ? QStringLiteral("本次现收") : QStringLiteral("本次现付");
    k.termHotKey = supplier ? 182 : 181;
    k.nowHotKey = supplier ? 321 : 322;
    k.prices = protection;
    k.goodsDetail = protection;
    // Only goods bought from the supplier and still in stock lose value; a dealer's protection
    // concerns goods already sold.
    k.stock = protection && supplier;
    if (protection)
        k.source = supplier ? Source::SupplierStock : Source::DealerSales;
    else
        k.source = supplier ? Source::Purchases : Source::Sales;
    // Reads `source`, so it must follow the choice above. DealerSales and Sales share the last
    // caption.
    k.sourceCaption = k.source == Source::SupplierStock ? QStringLiteral("商品库存信息")
                      : k.source == Source::Purchases   ? QStringLiteral("商品购进信息")
                                                        : QStringLiteral("商品销售信息");
    return k;
}

} // namespace

QString missingStockRowMessage()
{
    return QStringLiteral("当前行商品在库存中不存在！");
}

// Built on the first call and kept until the program ends, so the reference, and the pointers
// partnerGoodsKind hands out, stay valid. The other three kinds work the same way.
const PartnerGoodsKind& supplierProtectionKind()
{
    static const PartnerGoodsKind k = goodsKind("GBD", "供货商保价单", true, true);
    return k;
}

const PartnerGoodsKind& dealerProtectionKind()
{
    static const PartnerGoodsKind k = goodsKind("KBD", "经销商保价单", false, true);
    return k;
}

const PartnerGoodsKind& supplierRebateKind()
{
    static const PartnerGoodsKind k = goodsKind("GFD", "供货商返利单", true, false);
    return k;
}

const PartnerGoodsKind& dealerRebateKind()
{
    static const PartnerGoodsKind k = goodsKind("KFD", "经销商返利单", false, false);
    return k;
}

// Exact, case-sensitive match on the kind. Any other bill gives nullptr, which callers have to
// test for.
const PartnerGoodsKind* partnerGoodsKind(const QString& kind)
{
    for (const PartnerGoodsKind* k :
         {&supplierProtectionKind(), &dealerProtectionKind(), &supplierRebateKind(), &dealerRebateKind()})
        if (k->kind == kind)
            return k;
    return nullptr;
}

// Built once from its kind on first use, like the three descriptors after it; every document of
// this kind shares the one instance.
const BillDescriptor& supplierProtectionBill()
{
    static const BillDescriptor d = makePartnerGoodsBill(supplierProtectionKind());
    return d;
}

const BillDescriptor& dealerProtectionBill()
{
    static const BillDescriptor d = makePartnerGoodsBill(dealerProtectionKind());
    return d;
}

const BillDescriptor& supplierRebateBill()
{
    static const BillDescriptor d = makePartnerGoodsBill(supplierRebateKind());
    return d;
}

const BillDescriptor& dealerRebateBill()
{
    static const BillDescriptor d = makePartnerGoodsBill(dealerRebateKind());
    return d;
}

// The return value is the message for the clerk. It is empty after the list was opened, but also
// for a bill of another kind, where `source` is not touched; addSourceLine therefore tests that
// the source is open.
QString openPartnerGoodsSource(db::Database& db, const BillDocument& doc, RecordSet& source, const QString& goods,
                               const QDate& from, const QDate& to)
{
    const PartnerGoodsKind* k = partnerGoodsKind(doc.descriptor().kind);
    if (!k)
        return {};
    const QString partner = doc.text(QStringLiteral("DWBM")).trimmed();
    if (partner.isEmpty())
        return QStringLiteral("请先填写[%1]！").arg(k->partnerCaption);
    const QString code = goods.trimmed();
    db::Params params{partner};
    QString sql;
    if (k->source == Source::SupplierStock) {
        // The columns are renamed to the line's field names because addSourceLine copies by name.
        // The stock's average cost comes out as DJ, the price that becomes YJ. The period plays no
        // part in this list.
        sql = QStringLiteral("select K.CKBM as CKBM,C.MC as CKMC,S.BM as SPBM,S.MC as SPMC,S.PZMC as PZMC,S.CDMC as CDMC,"
                             "S.SXBM as SXBM,S.SXMC as SXMC,K.YSBM as YSBM,K.YSMC as YSMC,K.CHKH as CHKH,S.JLDW as JLDW,"
                             "K.KCSL as SL,K.CBJJ as DJ,K.KCJE as JE from KC_KCDTB K,BM_SP S,BM_CK C "
                             "where K.SPBM=S.BM and K.CKBM=C.BM and K.DWBM=?");
        if (!code.isEmpty()) {
            sql += QStringLiteral(" and K.SPBM=?");
            params << code;
        }
        sql += QStringLiteral(" order by K.CKBM,K.SPBM,K.YSBM,K.CHKH");
    } else {
        const bool sales = k->source != Source::Purchases;
        const QString tables = sales ? QStringLiteral("XSD_ZB Z,XSD_MX M") : QStringLiteral("RKD_ZB Z,RKD_MX M");
        // A dealer's protection needs the single sales lines, with colour, serial and price. The
        // rebate lists sum SL and JE per goods instead and so have no DJ column.
        const bool byLine = k->source == Source::DealerSales;
        sql = byLine ? QStringLiteral("select M.SPBM as SPBM,M.SPMC as SPMC,M.PZMC as PZMC,M.CDMC as CDMC,M.SXBM as SXBM,"
                                      "M.SXMC as SXMC,M.YSBM as YSBM,M.YSMC as YSMC,M.CHKH as CHKH,M.JLDW as JLDW,"
                                      "M.SL as SL,M.DJ as DJ,M.JE as JE from ")
                     : QStringLiteral("select M.SPBM as SPBM,M.SPMC as SPMC,M.PZMC as PZMC,M.CDMC as CDMC,"
                                      "M.JLDW as JLDW,sum(M.SL) as SL,sum(M.JE) as JE from ");
        // Whole days: from the first day's start to before the day after the last.
        sql += tables + QStringLiteral(" where Z.ID=M.ID and Z.RQ>=? and Z.RQ<? and Z.SH='T' and Z.DWBM=?");
        // The parameters are replaced, not extended, because the two dates come before the partner
        // in this statement. A period of 5 May to 5 May covers 5 May 00:00 up to, but not
        // including, 6 May 00:00.
        params = {QDateTime(from, QTime(0, 0)), QDateTime(to.addDays(1), QTime(0, 0)), partner};
        if (!code.isEmpty()) {
            sql += QStringLiteral(" and M.SPBM=?");
            params << code;
        }
        // Grouping includes the name and the other descriptive columns, so goods recorded under
        // two names within the period appear as two rows.
        sql += byLine ? QStringLiteral(" order by M.SPBM,M.YSBM,M.CHKH")
                      : QStringLiteral(" group by M.SPBM,M.SPMC,M.PZMC,M.CDMC,M.JLDW order by M.SPBM");
    }
    source.open(db, sql, params);
    return {};
}

bool addSourceLine(BillDocument& doc, const RecordSet& source, int sourceRow)
{
    // All refusals that need no change come first, so a false return from here leaves the lines as
    // they were.
    if (!doc.isOpen() || doc.isApproved() || !source.isOpen() || sourceRow < 0 || sourceRow >= source.rowCount())
        return false;
    RecordSet& lines = doc.lines();
    int r = lines.currentRow();
    // Reuses the blank line the cursor stands on; if it already has goods, or there is no current
    // line, a new one is appended.
    if (r < 0 || !lineText(doc, r, kSPBM).isEmpty())
        r = lines.appendRow();
    if (r < 0)
        return false;
    lines.setCurrentRow(r);
    const RecordRow from = source.row(sourceRow);
    {
        // The guard covers the copying only and ends with the block, before the price is written.
        // SL has to be in place by then, because the line's amount is worked out from it.
        BillDocument::RecalcGuard quiet(doc);
        for (const char* f : {"CKBM", "CKMC", "SPBM", "SPMC", "PZMC", "CDMC", "SXBM", "SXMC", "YSBM", "YSMC", "CHKH",
                              "JLDW", "SL"}) {
            const QString field = QString::fromLatin1(f);
            // Fields missing on either side are skipped, so one list serves all kinds. DJ and JE
            // are left out on purpose: the source's price and value are not the protected or
            // rebated amount.
            if (hasField(lines, field) && hasField(source, field))
                lines.setValue(r, field, from.value(field));
        }
    }
    const PartnerGoodsKind* k = partnerGoodsKind(doc.descriptor().kind);
    // On protection the source's price goes into YJ and the hook derives DJ. A rebate has no such
    // hook input, so JE is worked out here from the copied quantity and the DJ the line itself
    // holds.
    if (k && k->prices)
        lines.setDecimal(r, kYJ, from.decimal(kDJ)); // prices the line: DJ, JE
    else
        lines.setDecimal(r, kProtectJE, lines.row(r).decimal(kSL) * lines.row(r).decimal(kDJ));
    // Comes after JE, so that the header sums, and YJS through its hook, include the new line.
    bills::computeTotals(doc, nullptr);
    return true;
}

// The goods are looked up before anything is written, so a false return leaves the line unchanged.
// The code is stored as BM_SP spells it, not as it was passed in.
bool fillPartnerGoods(db::Database& db, BillDocument& doc, int row, const QString& goodsCode)
{
    db::Query q = db.query(QStringLiteral("select BM,MC,PZMC,CDMC,SXBM,SXMC,JLDW from BM_SP where BM=? and QY_FLAG='T'"),
                           {goodsCode.trimmed()});
    if (!q.next())
        return false;
    RecordSet& lines = doc.lines();
    lines.setValue(row, kSPBM, q.text(QStringLiteral("BM")));
    lines.setValue(row, QStringLiteral("SPMC"), q.text(QStringLiteral("MC")));
    for (const char* f : {"PZMC", "CDMC", "SXBM", "SXMC", "JLDW"}) {
        const QString field = QString::fromLatin1(f);
        if (hasField(lines, field))
            lines.setValue(row, field, q.value(field));
    }
    // Colour and serial belonged to the goods that stood here before and would otherwise describe
    // the new ones wrongly.
    for (const QString& f : {kYSBM, QStringLiteral("YSMC"), kCHKH})
        if (hasField(lines, f))
            lines.setValue(row, f, QString());
    // Replaces any quantity already on the line, also when the same goods are entered again.
    lines.setDecimal(row, kSL, Decimal(1));
    return true;
}

// Code and name are written together from one row of BM_CK; an unknown code changes neither.
bool setLineWarehouse(db::Database& db, BillDocument& doc, int row, const QString& code)
{
    db::Query q = db.query(QStringLiteral("select BM,MC from BM_CK where BM=?"), {code.trimmed()});
    if (!q.next())
        return false;
    doc.lines().setValue(row, kCKBM, q.text(QStringLiteral("BM")));
    doc.lines().setValue(row, QStringLiteral("CKMC"), q.text(QStringLiteral("MC")));
    return true;
}

namespace {


} // namespace

bool enterPartnerGoods(const PickerContext& ctx, BillDocument& doc, int row, const QString& text, bool typed)
{
    const QString t = text.trimmed();
    // Empty input counts as accepted and leaves the goods already on the line alone.
    if (t.isEmpty())
        return true;
    RecordSet matches;
    openLookupMatches(ctx.db, matches, goodsLookup(), t, typed ? LookupBy::Typed : LookupBy::Code);
    if (matches.rowCount() == 0) {
        ctx.ui.message(kPromptCaption, QStringLiteral("无符合条件的商品！"), MsgIcon::Information);
        return false;
    }
    // pickGoodsFromMatches returns true when the clerk cancelled, so the sense is the reverse of
    // the usual one.
    if (matches.rowCount() > 1 && pickGoodsFromMatches(ctx, matches))
        return false; // the list was cancelled
    // The list leaves its choice as the current row; with a single match no list was shown, and
    // row 0 is the fallback.
    const int chosen = matches.currentRow() >= 0 ? matches.currentRow() : 0;
    return fillPartnerGoods(ctx.db, doc, row, matches.row(chosen).text(QStringLiteral("BM")));
}

bool enterPartnerGoodsColour(const PickerContext& ctx, BillDocument& doc, int row, const QString& text, bool pick,
                             const std::function<void()>& goodsFirst)
{
    RecordSet& lines = doc.lines();
    if (row < 0 || row >= lines.rowCount() || !hasField(lines, kYSBM))
        return false;
    const RecordRow line = lines.row(row);
    if (line.text(kSPBM).trimmed().isEmpty()) {
        ctx.ui.message(kPromptCaption, QStringLiteral("请先输入[商品编码]！"), MsgIcon::Warning);
        if (goodsFirst)
            goodsFirst();
        // A typed entry is let go so the cursor can move on to the goods; a pick reports false
        // because nothing was chosen.
        return !pick; // nothing stored; the goods column comes first
    }
    if (!canEnterColour(line, &ctx.ui, true))
        return !pick;
    const QString t = text.trimmed();
    QString code;
    QString name;
    if (pick) {
        if (!chooseCode(ctx, code, name, QStringLiteral("商品颜色"), QStringLiteral("BM_YS")) || code.isEmpty())
            return false;
    } else if (t.isEmpty()) {
        // Clearing the code must clear the name as well, or the line would show a colour it no
        // longer has.
        lines.setValue(row, kYSBM, QString());
        lines.setValue(row, QStringLiteral("YSMC"), QString());
        return true;
    } else {
        RecordSet colours;
        openLookupMatches(ctx.db, colours, colourLookup(), t, LookupBy::Typed);
        // Only a unique match is taken silently. No match and several matches both open the colour
        // list, so a mistyped colour can still be corrected there.
        if (colours.rowCount() == 1) {
            code = colours.row(0).text(QStringLiteral("BM"));
            name = colours.row(0).text(QStringLiteral("MC"));
        } else {
            // An empty warehouse stands both for a kind without CKBM and for a line whose
            // warehouse is not yet filled in.
            const QString warehouse = hasField(lines, kCKBM) ? line.text(kCKBM).trimmed() : QString();
            if (!chooseColour(ctx, code, name, line.text(kSPBM), warehouse, t) || code.isEmpty())
                return false;
        }
    }
    lines.setValue(row, kYSBM, code);
    lines.setValue(row, QStringLiteral("YSMC"), name);
    return true;
}

void lookupSourceGoods(const PickerContext& ctx, const QString& text, bool typed, QString& code, QString& name)
{
    // Emptied first, so each early return below leaves the caller with no goods instead of the
    // previous ones.
    code.clear();
    name.clear();
    const QString t = text.trimmed();
    if (t.isEmpty())
        return;
    // Goods of any state: a rebate or a protection may name goods no longer sold.
    CodeLookup lookup = goodsLookup();
    // Changes a local copy, so the lookup used for entering goods on a line still finds active
    // goods only.
    lookup.enabledOnly = false;
    // Adding MC lets typed text match the name too; the test keeps the column from being listed
    // twice.
    if (!lookup.initialsColumns.contains(QStringLiteral("MC")))
        lookup.initialsColumns << QStringLiteral("MC");
    RecordSet matches;
    openLookupMatches(ctx.db, matches, lookup, t, typed ? LookupBy::Typed : LookupBy::Code);
    if (matches.rowCount() == 0) {
        ctx.ui.message(kPromptCaption, QStringLiteral("无符合条件的商品！"), MsgIcon::Information);
        return;
    }
    if (matches.rowCount() > 1 && pickGoodsFromMatches(ctx, matches))
        return;
    const RecordRow r = matches.row(matches.currentRow() >= 0 ? matches.currentRow() : 0);
    code = r.text(QStringLiteral("BM"));
    name = r.text(QStringLiteral("MC"));
}

} // namespace lc::settlement
