/*
 * Defines a bill that changes selling prices instead of stock, and the operations that fill and
 * compute its lines. The descriptor starts from stockBillKind and empties its totals, effects and
 * un-approval guards. Goods enter singly or by category, both through fillFromGoods, which sets
 * old and new prices equal; applyAdjustmentPercentage then overwrites one new-price column,
 * computed from the purchase price. The price labels, adjustmentChoices and adjustmentPriceFields
 * are matched by position, so their order must agree.
 */
#include "stock/PriceAdjustment.h"

#include "bills/BillDocument.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/RecordSet.h"
#include "core/Rounding.h"
#include "core/db/Database.h"
#include "core/db/Dialect.h"
#include "stock/StockBills.h"

namespace lc::stock {

using namespace lc::bills;

namespace {

const QString kSSSJ1 = QStringLiteral("SSSJ1");
const QString kSSSJ2 = QStringLiteral("SSSJ2");

// Indexed with the same choice as adjustmentPriceFields, whose size is the only bound tested; the
// two lists need equal length and order. Used to name the price in the out-of-range message.
const char* const kPriceLabels[] = {"批发价", "零售价", "会员价", "参考售价一", "参考售价二",
                                    "参考售价三", "参考售价四", "参考售价五"};

// The goods' fields and prices into line r (old and new alike).
void fillFromGoods(RecordSet& lines, int r, const RecordRow& goods)
{
    lines.setValue(r, QStringLiteral("SPBM"), goods.value(QStringLiteral("BM")));
    lines.setValue(r, QStringLiteral("SPMC"), goods.value(QStringLiteral("MC")));
    for (const char* f : {"PZMC", "CDMC", "JLDW"})
        lines.setValue(r, QString::fromLatin1(f), goods.value(QString::fromLatin1(f)));
    lines.setDecimal(r, QStringLiteral("JJ"), goods.decimal(QStringLiteral("JJ")));
    // Each price goes into two columns, for example PFJ_OLD and PFJ, so a price nobody changes
    // afterwards stays equal to its old value.
    for (const QString& f : adjustmentPriceFields()) {
        const Decimal price = goods.decimal(f);
        lines.setDecimal(r, f + QStringLiteral("_OLD"), price);
        lines.setDecimal(r, f, price);
    }
}

// Must hold every column fillFromGoods reads, including each name in adjustmentPriceFields.
const QString kGoodsColumns = QStringLiteral("BM,MC,PZMC,CDMC,JLDW,JJ,PFJ,LSJ,HYJ,P1,P2,P3,P4,P5");

BillDescriptor makePriceAdjustment()
{
    BillDescriptor d = stockBillKind("TJD", "调价单");
    d.totals = {};
    d.lineMissing = nullptr;
    // Without effects approval posts no stock, and the guards are emptied with them, the voucher
    // guard of the shared kind included.
    d.effects = {};
    d.unapprovalGuards = {};
    d.voucherButton = false;
    d.printNeedsCompanyData = false;
    d.printAmountField.clear();
    d.lineEntry.price = LinePriceSource::None;
    d.lineEntry.stockJoin = false;
    d.lineEntry.refuseFeeGoods = false;
    d.newBillDefaults = [](BillDocument& doc, const LoginState& state) {
        doc.setValue(QStringLiteral("CKBM"), state.defaultWarehouse);
        setOperatorDefaults(doc, state);
        // The server's day is preferred; the local clock serves only when the login holds no valid
        // one.
        const QDate today = state.serverToday.isValid() ? state.serverToday : QDate::currentDate();
        // Both ends count, so the default period has 31 days: a bill made on 1 March runs to 31
        // March.
        setAdjustmentPeriod(doc, today, today.addDays(30));
        doc.lines().appendRow();
    };
    // The save comes first: a bill is stored even when the approval right is missing.
    d.approvalSequence = ApprovalSequence::SaveRightGuards;
    // Copied out first because the next assignment replaces d.beforeSave; the new function still
    // calls the shared one to build the summary.
    const auto summary = d.beforeSave;
    d.beforeSave = [summary](BillDocument& doc) {
        summary(doc);
        if (doc.text(QStringLiteral("CKBM")) == allRowCode())
            doc.setValue(QStringLiteral("CKMC"), QStringLiteral("全部"));
    };
    d.checks = {documentCheck(
        [](BillDocument& doc) {
            // An unset date is invalid and is refused with the same message. Only the days are
            // compared, and equal ones pass: 5 May to 5 May is accepted, 5 May to 4 May is not.
            const QDate from = doc.value(kSSSJ1).toDateTime().date();
            const QDate to = doc.value(kSSSJ2).toDateTime().date();
            if (!from.isValid() || !to.isValid() || to < from)
                return adjustmentPeriodMessage();
            return QString();
        },
        kSSSJ2)};
    d.attachHooks = [](BillDocument& doc, db::Database&, const LoginState&, Interaction&) {
        RecordSet& lines = doc.lines();
        BillDocument* pdoc = &doc;
        // The new row is already counted here, so the first line gets 1.
        lines.afterInsert([](RecordSet& set, int r) { set.setValue(r, QStringLiteral("XH"), set.rowCount()); });
        // The test is approval alone, with no regard to a RecalcGuard, so lines may be typed and
        // deleted until the bill is approved.
        lines.beforeInsert(
            [pdoc](RecordSet&, int) { return pdoc->isApproved() ? Verdict::refuse() : Verdict::accept(); });
        lines.beforeDelete(
            [pdoc](RecordSet&, int) { return pdoc->isApproved() ? Verdict::refuse() : Verdict::accept(); });
    };
    using W = BillHotKey::When;
    // Replaces the whole shared list: colour and serial entry have no place here, and 184 for the
    // period is added.
    d.hotKeys = {{101, W::Always, QStringLiteral("focusNumber")},
                 {406, W::Open, QStringLiteral("goodsPicture")},
                 {407, W::Open, QStringLiteral("goodsSearch")},
                 {102, W::OpenNotApproved, QStringLiteral("focusDate")},
                 {111, W::OpenNotApproved, QStringLiteral("focusWarehouse")},
                 {151, W::OpenNotApproved, QStringLiteral("focusDepartment")},
                 {161, W::OpenNotApproved, QStringLiteral("focusHandler")},
                 {184, W::OpenNotApproved, QStringLiteral("focusPeriod")},
                 {351, W::OpenNotApproved, QStringLiteral("focusSummary")},
                 {352, W::OpenNotApproved, QStringLiteral("focusRemark")},
                 {361, W::OpenNotApproved, QStringLiteral("focusGoodsColumn")},
                 {402, W::OpenNotApproved, QStringLiteral("pickGoods")},
                 {501, W::OpenNotApproved, QStringLiteral("approve")},
                 {502, W::Open, QStringLiteral("unapprove")},
                 {801, W::OpenNotApproved, QStringLiteral("deleteLine")}};
    return d;
}

} // namespace

const BillDescriptor& priceAdjustmentBill()
{
    static const BillDescriptor d = makePriceAdjustment();
    return d;
}

QString adjustmentPeriodMessage()
{
    return QStringLiteral("[生效日期]的截止日期不能早于起始日期！");
}

void setAdjustmentPeriod(BillDocument& doc, const QDate& from, const QDate& to)
{
    doc.setValue(kSSSJ1, QDateTime(from, QTime(0, 0)));
    doc.setValue(kSSSJ2, QDateTime(to, QTime(0, 0)));
}

void fillAdjustmentLine(db::Database& db, BillDocument& doc, int row)
{
    RecordSet& lines = doc.lines();
    if (row < 0 || row >= lines.rowCount())
        return;
    RecordSet goods;
    goods.open(db, QStringLiteral("select ") + kGoodsColumns + QStringLiteral(" from BM_SP where BM=?"),
               {lines.row(row).text(QStringLiteral("SPBM"))});
    // An unknown goods code leaves the line as it was.
    if (goods.rowCount() == 0)
        return;
    BillDocument::RecalcGuard quiet(doc);
    fillFromGoods(lines, row, goods.row(0));
}

int fetchAdjustmentCategory(db::Database& db, BillDocument& doc, const QString& category, Interaction& ui)
{
    // No message here; -1 also covers a missing store and a declined question, while 0 means the
    // query found no goods.
    if (!doc.isOpen() || doc.isApproved())
        return -1;
    if (doc.text(QStringLiteral("CKBM")).isEmpty()) {
        ui.message(QStringLiteral("提示："), QStringLiteral("请先填写[仓库]！"), MsgIcon::Warning);
        return -1;
    }
    if (!ui.ask(QStringLiteral("提示："), QStringLiteral("您确信要提取选中类别中的全部商品吗?"), false))
        return -1;
    QString sql = QStringLiteral("select ") + kGoodsColumns
                  + QStringLiteral(" from BM_SP where QY_FLAG=? and DZ_FLAG=?");
    db::Params params{QStringLiteral("T"), QStringLiteral("T")};
    // Matches by the start of the code: "01" takes goods of category "01" and also of "0102".
    if (!category.isEmpty() && category != allRowCode()) {
        sql += QStringLiteral(" and ") + db.dialect().likeCi(QStringLiteral("LB"));
        params << db::Dialect::likePattern(category, db::LikeMatch::StartsWith);
    }
    RecordSet goods;
    goods.open(db, sql + QStringLiteral(" order by LB,BM"), params);
    RecordSet& lines = doc.lines();
    int written = 0;
    {
        BillDocument::RecalcGuard quiet(doc);
        RecordSet::Batch batch(lines);
        for (int g = 0; g < goods.rowCount(); ++g) {
            // A blank current line, such as the one a new bill starts with, takes the first goods.
            // Since setCurrentRow below then moves to the filled line, each later goods finds it
            // occupied and is appended.
            int r = lines.currentRow();
            if (r < 0 || r >= lines.rowCount() || !lines.row(r).text(QStringLiteral("SPBM")).isEmpty())
                r = lines.appendRow();
            // No line could be added, so the rest of the goods is left out and the count stays
            // that of the filled lines.
            if (r < 0)
                break;
            fillFromGoods(lines, r, goods.row(g));
            lines.setCurrentRow(r);
            ++written;
        }
    }
    if (lines.rowCount() > 0)
        lines.setCurrentRow(0);
    return written;
}

const QStringList& adjustmentChoices()
{
    static const QStringList c = {QStringLiteral("批发价生成幅度"), QStringLiteral("零售价生成幅度"),
                                  QStringLiteral("会员价生成幅度"), QStringLiteral("售价一生成幅度"),
                                  QStringLiteral("售价二生成幅度"), QStringLiteral("售价三生成幅度"),
                                  QStringLiteral("售价四生成幅度"), QStringLiteral("售价五生成幅度")};
    return c;
}

const QStringList& adjustmentPriceFields()
{
    static const QStringList f = {QStringLiteral("PFJ"), QStringLiteral("LSJ"), QStringLiteral("HYJ"),
                                  QStringLiteral("P1"),  QStringLiteral("P2"),  QStringLiteral("P3"),
                                  QStringLiteral("P4"),  QStringLiteral("P5")};
    return f;
}

bool applyAdjustmentPercentage(BillDocument& doc, int choice, const QString& percent, int priceDecimals,
                               Interaction& ui)
{
    // The range test on choice also protects the two lookups by position further down. This
    // refusal shows no message.
    if (!doc.isOpen() || doc.isApproved() || choice < 0 || choice >= adjustmentPriceFields().size())
        return false;
    // Empty text is tested separately, so it is refused whatever tryParse makes of it.
    const std::optional<Decimal> rate = Decimal::tryParse(percent.trimmed());
    if (!rate || percent.trimmed().isEmpty()) {
        ui.message(QStringLiteral("提示："), QStringLiteral("执行失败！原因：[折扣]在转换成数值时出错。"),
                   MsgIcon::Warning);
        return false;
    }
    const QString field = adjustmentPriceFields().at(choice);
    const QString label = QString::fromUtf8(kPriceLabels[choice]);
    // The percentage is a change, not a share: "15" gives 1.15 and a JJ of 20 becomes 23; "-10"
    // gives 0.9 and 18.
    const Decimal factor = Decimal(1) + Decimal::divide(*rate, Decimal(100), 18);
    RecordSet& lines = doc.lines();
    // Every new price first: one too long to be stored refuses the whole
    // execution, and every line keeps what it had.
    QList<std::pair<int, Decimal>> prices;
    // Goes from the last line up, so of several prices that are too long the lowest line on the
    // bill is the one reported.
    for (int r = lines.rowCount() - 1; r >= 0; --r) {
        if (lines.row(r).text(QStringLiteral("SPBM")).isEmpty())
            continue;
        // Computed from JJ and not from the present price, so executing twice gives the same
        // result instead of adding up. With two decimals, 3.33 at 15 percent is 3.8295 and becomes
        // 3.83.
        const Decimal price = (lines.row(r).decimal(QStringLiteral("JJ")) * factor).rounded(priceDecimals);
        if (exceedsRange(price)) {
            lines.setCurrentRow(r);
            ui.message(QStringLiteral("提示："),
                       QStringLiteral("执行失败！原因：") + outOfRangeMessage(label, price), MsgIcon::Warning);
            return false;
        }
        prices.append({r, price});
    }
    BillDocument::RecalcGuard quiet(doc);
    RecordSet::Batch batch(lines);
    for (const auto& [r, price] : prices)
        lines.setDecimal(r, field, price);
    // Also reached when no line has goods; true then means only that nothing was refused.
    return true;
}

} // namespace lc::stock
