/*
 * Builds the definitions and filter values of four groups of partner reports: the open items of
 * one balance, the unsettled bills, the purchase and sales running accounts, and the
 * price-protection and rebate accounts. A definition lists columns, keys and sources, one source
 * per kind of bill, and each source maps its own tables onto the shared columns. The filter
 * functions supply values under the names that the source conditions look up, so a definition and
 * its filters must be changed together. The database is asked here only which tables and columns
 * exist and where the open items start; the report queries themselves are not run here.
 */
#include "reports/PartnerReports.h"

#include "bills/HeaderPartner.h"
#include "core/db/Database.h"
#include "reports/DefinitionParts.h"

namespace lc::reports {

namespace {

using parts::condition;
using parts::fixed;
using parts::key;
using parts::number;
using parts::text;

// For columns that are carried along but not shown: sort numbers, line numbers, the day text and
// the intermediate WC. Totals are off because a sum of sort numbers would mean nothing.
ReportColumn hidden(const char* name, ColumnType type = ColumnType::Integer)
{
    ReportColumn c = text(name, name, 0, 4);
    c.type = type;
    c.visible = false;
    c.total = false;
    return c;
}

ReportColumn dateColumn(const char* name, const char* caption, int width = 11)
{
    ReportColumn c = text(name, caption, 0, width);
    c.type = ColumnType::Date;
    return c;
}

// Takes the column by value and returns the changed copy, so it can wrap number(...) inside a
// column list.
ReportColumn notTotalled(ReportColumn c)
{
    c.total = false;
    return c;
}

// A test against the filter value called `name` that drops out when that filter stands for all,
// such as an empty partner box. Use condition() instead where a missing value must not widen the
// list.
SourceCondition optional(const char* column, const char* op, const char* name)
{
    SourceCondition c = condition(column, op, QLatin1String(name));
    c.skipWhenAll = true;
    return c;
}

// Pass an empty `lines` for a source that reads only headers; then the header table alone decides.
bool hasBillTables(db::Database& db, const QString& header, const QString& lines)
{
    return db.tableExists(header) && (lines.isEmpty() || db.tableExists(lines));
}

// A header column, or an empty text where the kind's bills lack it (the
// repair bill's department).
KeyColumn headerKey(db::Database& db, const QString& table, const char* column)
{
    // The fixed empty text still takes the key's place, so the source's key list stays as long as
    // the definition's and in the same order.
    return db.column(table, QLatin1String(column)) ? key(QStringLiteral("Z.") + QLatin1String(column), column)
                                                   : fixed(QString(), column);
}

// Names shared between the conditions and the filter values. unsettledBills writes "partner" out
// as a literal for its optional tests, so a change of kPartner must be made there too.
const QString kPartner = QStringLiteral("partner");
const QString kFrom = QStringLiteral("from");
const QString kDueBefore = QStringLiteral("dueBefore");

// One bill kind of a balance: its table, source number and caption, where
// its amount due comes from, whether only advance bills (BJ 'T') count and
// which column holds its due date.
struct BalanceSource {
    const char* table;
    int sort;
    const char* caption;
    const char* due = "Z.YJS"; // the amount due: the header's YJS, or ZJE of money bills
    bool advance = false;      // receipts and payments: only the advance ones (BJ 'T')
    const char* dueDate = "";  // the settlement due date; none: not in the overdue list
    bool department = true;    // orders leave the department empty
};

// The entries are filled by position. SRD_ZB and ZCD_ZB stop after the amount and so keep an empty
// due date, which leaves them out of the overdue list. The two order kinds spell out the empty due
// date only to reach the last member, which switches their department off.
QList<BalanceSource> balanceSources(PartnerBalance balance)
{
    switch (balance) {
    case PartnerBalance::Receivable:
        return {{"XSD_ZB", 1, "销售出库单", "Z.YJS", false, "Z.SKQZ"},
                {"THD_ZB", 2, "采购退货单", "Z.YJS", false, "Z.SKQZ"},
                {"WXD_ZB", 3, "维修单", "Z.YJS", false, "Z.SKQZ"},
                {"SRD_ZB", 4, "收入单", "Z.ZJE"}};
    case PartnerBalance::Payable:
        return {{"RKD_ZB", 1, "采购入库单", "Z.YJS", false, "Z.FKQZ"},
                {"XTD_ZB", 2, "销售退货单", "Z.YJS", false, "Z.FKQZ"},
                {"ZCD_ZB", 3, "支出单", "Z.ZJE"}};
    case PartnerBalance::AdvanceReceived:
        return {{"SKD_ZB", 1, "收款单", "Z.ZJE", true}, {"XDD_ZB", 5, "销售订货单", "Z.YJS", false, "", false}};
    case PartnerBalance::AdvancePaid:
        return {{"FKD_ZB", 1, "付款单", "Z.ZJE", true}, {"DHD_ZB", 5, "采购订货单", "Z.YJS", false, "", false}};
    }
    return {};
}

// The header source of one bill kind with an open amount (WJS <> 0), the
// amounts into YJS, EJS, WJS; `extraKeys` are the list's keys after the
// number (department or summary, handler, remark ...), read from the header.
ReportSource balanceBillSource(const BalanceSource& b, const QList<KeyColumn>& keys)
{
    ReportSource s;
    s.header = QLatin1String(b.table);
    s.noWarehouse = true;
    s.keys = keys;
    // Sums and targets pair up by position. The first one lands in YJS whatever its source column:
    // for SRD_ZB it is Z.ZJE, for XSD_ZB it is Z.YJS.
    s.sums = {QLatin1String(b.due), QStringLiteral("Z.EJS"), QStringLiteral("Z.WJS")};
    s.targets = {QStringLiteral("YJS"), QStringLiteral("EJS"), QStringLiteral("WJS")};
    // Tests for unequal and not for greater, so a bill with a negative remainder stays in the
    // list. The empty name means that the literal 0 is compared, not a filter value.
    s.conditions << condition("Z.WJS", "<>", {}, 0);
    // Without this test the receipts and payments that are not marked as advances would count
    // towards the advance balance.
    if (b.advance)
        s.conditions << condition("Z.BJ", "=", {}, QStringLiteral("T"));
    return s;
}

} // namespace

// More than a caption: openItems and unsettledBills compare this text with KXLX of the opening
// lines. Changing the wording here would make those lines disappear from both reports.
QString balanceKindText(PartnerBalance balance)
{
    switch (balance) {
    case PartnerBalance::Receivable: return QStringLiteral("应收账款");
    case PartnerBalance::Payable: return QStringLiteral("应付账款");
    case PartnerBalance::AdvanceReceived: return QStringLiteral("预收账款");
    case PartnerBalance::AdvancePaid: return QStringLiteral("预付账款");
    }
    return {};
}

QString openItemsCaption(PartnerBalance balance)
{
    return balanceKindText(balance) + QStringLiteral("分析");
}

// --- the open items of one balance ------------------------------------------------------

ReportDefinition openItems(db::Database& db, PartnerBalance balance)
{
    // Only the advances received know top-ups and card spending, so only they get the extra
    // columns and sources below.
    const bool card = balance == PartnerBalance::AdvanceReceived;
    ReportDefinition d;
    // The window class follows from the enum's number: value 0 gives TFormJS301. Reordering
    // PartnerBalance would swap the classes.
    d.windowClass = QStringLiteral("TFormJS30%1").arg(int(balance) + 1);
    d.caption = openItemsCaption(balance);
    d.columns = {hidden("SORT"),
                 dateColumn("RQ", "单据日期"),
                 text("LX", "单据类型", 16, 12),
                 text("ID", "单据编号", 16, 14),
                 notTotalled(number("YJS", "应结算")),
                 notTotalled(number("EJS", "已结算")),
                 number("WJS", "未结算")};
    // Each row fills just the amounts of its own kind. An order with WJS 100 gives JYE 100, a
    // top-up of 200 gives 200, a card sale of 50 gives -50 and a card return of 30, stored as XFE
    // -30, gives 30; together they make a balance of 280.
    if (card) {
        // JYE = WJS + CZE - XFE, the row's own contribution: through WC = WJS + CZE.
        d.columns << number("CZE", "充值") << number("XFE", "消费") << number("JYE", "余额")
                  << hidden("WC", ColumnType::Decimal);
        // WC has to be worked out first, as the second formula reads it.
        d.formulas = {Formula{QStringLiteral("WC"), QStringLiteral("WJS"), '+', QStringLiteral("CZE")},
                      Formula{QStringLiteral("JYE"), QStringLiteral("WC"), '-', QStringLiteral("XFE")}};
    }
    d.columns << text("BMMC", "部门", 20, 10) << text("JBRMC", "经办人", 10, 8) << text("BZ", "备注", 50, 20);
    // Placeholders that only name the output columns and fix their order. The expressions come
    // from the sources, each of which must list its keys in this same order.
    for (const char* k : {"SORT", "RQ", "LX", "ID", "BMMC", "JBRMC", "BZ"})
        d.keys << fixed(QString(), k);
    parts::documentList(d);
    // The general date filter is switched off because each source tests its own date against
    // `from`. There is no end date, so later bills are included as well.
    d.filters.date.clear();

    if (hasBillTables(db, QStringLiteral("QCWLD_ZB"), QStringLiteral("QCWLD_MX"))) {
        ReportSource s = parts::openingPartnerLines(
            {fixed(QStringLiteral("0"), "SORT"), key(QStringLiteral("Z.RQ"), "RQ"), fixed(QStringLiteral("期初往来余额单"), "LX"),
             key(QStringLiteral("Z.ID"), "ID"), key(QStringLiteral("M.BMMC"), "BMMC"), key(QStringLiteral("M.JBRMC"), "JBRMC"),
             key(QStringLiteral("M.BZ"), "BZ")});
        // Date and number come from the opening bill's header, but partner, remainder and balance
        // kind are tested on its lines, since each line names its own partner.
        s.conditions << condition("Z.RQ", ">=", kFrom) << condition("M.WJS", "<>", {}, 0)
                     << condition("M.KXLX", "=", {}, balanceKindText(balance))
                     << condition("M.DWBM", "=", kPartner);
        d.sources << s;
    }
    // The source numbers: the advance bills first, the orders last (5);
    // the top-up and the card lines between them.
    for (const BalanceSource& b : balanceSources(balance)) {
        if (!hasBillTables(db, QLatin1String(b.table), {}))
            continue;
        const QString table = QLatin1String(b.table);
        QList<KeyColumn> keys{fixed(QString::number(b.sort), "SORT"), key(QStringLiteral("Z.RQ"), "RQ"),
                              fixed(QString::fromUtf8(b.caption), "LX"), key(QStringLiteral("Z.ID"), "ID"),
                              b.department ? headerKey(db, table, "BMMC") : fixed(QString(), "BMMC"),
                              headerKey(db, table, "JBRMC"), headerKey(db, table, "BZ")};
        // The partner test added below is a plain condition, not an optional one: this report
        // always belongs to one partner, while unsettledBills can list them all.
        ReportSource s = balanceBillSource(b, keys);
        s.conditions << condition("Z.DWBM", "=", kPartner) << condition("Z.RQ", ">=", kFrom);
        d.sources << s;
        // Hung on the entry with sort 1 so that the sources are appended in the order of their
        // sort numbers: 1, then 2 to 4 here, then the orders with 5.
        if (card && b.sort == 1) {
            // The top-ups (all of them, settled or not), then the card lines of sales and returns.
            if (hasBillTables(db, QStringLiteral("CZD_ZB"), {})) {
                ReportSource t;
                t.header = QStringLiteral("CZD_ZB");
                t.noWarehouse = true;
                t.keys = {fixed(QStringLiteral("2"), "SORT"), key(QStringLiteral("Z.RQ"), "RQ"),
                          fixed(QStringLiteral("充值单"), "LX"), key(QStringLiteral("Z.ID"), "ID"),
                          headerKey(db, QStringLiteral("CZD_ZB"), "BMMC"), headerKey(db, QStringLiteral("CZD_ZB"), "JBRMC"),
                          headerKey(db, QStringLiteral("CZD_ZB"), "BZ")};
                // The whole amount of the top-up goes to CZE and no WJS test is made, because a
                // top-up adds to the card balance in full.
                t.sums = {QStringLiteral("Z.HJ")};
                t.targets = {QStringLiteral("CZE")};
                t.conditions << condition("Z.DWBM", "=", kPartner) << condition("Z.RQ", ">=", kFrom);
                d.sources << t;
            }
            // The minus in "-XFE" turns the value round on its way into the column. A return of 30
            // to the card counts as spending of -30 and so raises JYE by 30.
            const struct {
                const char* kind;
                const char* sort;
                const char* caption;
                const char* target;
            } cards[] = {{"XSD", "3", "销售出库单", "XFE"}, {"XTD", "4", "销售退货单", "-XFE"}};
            for (const auto& c : cards) {
                const QString header = QLatin1String(c.kind) + QStringLiteral("_ZB");
                const QString lines = QLatin1String(c.kind) + QStringLiteral("_JS");
                if (!hasBillTables(db, header, lines))
                    continue;
                // Each card line is a row of its own: a bill paid by card twice gives two.
                ReportSource t;
                t.header = header;
                t.lines = lines;
                // The lines are settlement lines from the _JS table, which hold amounts and no
                // goods, so there is nothing to join.
                t.joinGoods = false;
                t.noWarehouse = true;
                t.keys = {fixed(QLatin1String(c.sort), "SORT"), key(QStringLiteral("Z.RQ"), "RQ"),
                          fixed(QString::fromUtf8(c.caption), "LX"), key(QStringLiteral("Z.ID"), "ID"),
                          key(QStringLiteral("Z.BMMC"), "BMMC"), key(QStringLiteral("Z.JBRMC"), "JBRMC"),
                          key(QStringLiteral("Z.BZ"), "BZ")};
                t.sums = {QStringLiteral("JSJE")};
                t.targets = {QLatin1String(c.target)};
                // LX 2 picks the card lines out of all settlement lines of the bill. The bill's
                // own WJS is not tested, as card money is spent whether or not the rest of the
                // bill is settled.
                t.conditions << condition("M.LX", "=", {}, 2) << condition("Z.DWBM", "=", kPartner)
                             << condition("Z.RQ", ">=", kFrom);
                d.sources << t;
            }
        }
    }
    return d;
}

// Goes with openItems. The start depends on the year of `today` and is set to midnight, so bills
// from any hour of the first day pass the >= test.
ReportFilters openItemFilters(db::Database& db, const QString& partner, const QDate& today)
{
    ReportFilters f;
    f.values.insert(kPartner, partner);
    f.values.insert(kFrom, QDateTime(bills::openItemsStart(db, today.year()), QTime(0, 0)));
    return f;
}

// --- the unsettled bills ------------------------------------------------------------------

QStringList unsettledKindCaptions()
{
    // Three of these captions are written with 帐 where balanceKindText has 账, so they cannot be
    // used as KXLX values. The order is receivable, payable, advance received, advance paid.
    return {QStringLiteral("应收账款"), QStringLiteral("应付帐款"), QStringLiteral("预收帐款"), QStringLiteral("预付帐款")};
}

// One definition serves both the full list and the overdue list. For the overdue list the opening
// lines are compared by M.JSQZ and the bills by the due date column of their kind, both against
// dueBefore. A row whose due date is null fails the comparison in SQL and is not listed as
// overdue.
ReportDefinition unsettledBills(db::Database& db, PartnerBalance balance, bool overdueOnly)
{
    // Advances have no due date: nothing is overdue there.
    overdueOnly = overdueOnly && (balance == PartnerBalance::Receivable || balance == PartnerBalance::Payable);
    ReportDefinition d;
    d.windowClass = QStringLiteral("TFormJS108");
    d.caption = QStringLiteral("未结清业务单据清册");
    d.columns = {hidden("SORT"),
                 dateColumn("RQ", "单据日期"),
                 text("LX", "单据类型", 16, 12),
                 text("ID", "单据编号", 16, 14),
                 text("ZY", "摘要", 50, 16),
                 notTotalled(number("YJS", "应结算")),
                 notTotalled(number("EJS", "已结算")),
                 number("WJS", "未结算"),
                 text("DWMC", "往来单位", 50, 20),
                 text("JBRMC", "经办人", 10, 8),
                 text("BZ", "备注", 200, 50)};
    for (const char* k : {"SORT", "RQ", "LX", "ID", "ZY", "DWMC", "JBRMC", "BZ"})
        d.keys << fixed(QString(), k);
    parts::documentList(d);
    // The user enters only the cut-off date; unsettledFilters works out the start. Unlike
    // openItems, this report leaves the general date filter as documentList sets it.
    d.singleDate = true;
    d.dateLabel = QStringLiteral("截止日期：");
    d.periodLabel.clear();

    if (hasBillTables(db, QStringLiteral("QCWLD_ZB"), QStringLiteral("QCWLD_MX"))) {
        // An opening line stands for the bill it was carried from.
        KeyColumn summary = key(QStringLiteral("M.ZY"), "ZY");
        // An empty summary becomes 期初往来余额, and a summary "A" becomes 期初往来余额-A, so a carried line
        // can be told from a bill of the current books.
        summary.decode = [](const QVariant& v) -> QVariant {
            const QString own = v.toString();
            return own.isEmpty() ? QStringLiteral("期初往来余额") : QString(QStringLiteral("期初往来余额-") + own);
        };
        // Date, type and number are read from the line (DJRQ, DJLX, DJID), where openItems shows
        // those of the opening bill itself.
        ReportSource s = parts::openingPartnerLines(
            {fixed(QStringLiteral("0"), "SORT"), key(QStringLiteral("M.DJRQ"), "RQ"), key(QStringLiteral("M.DJLX"), "LX"),
             key(QStringLiteral("M.DJID"), "ID"), summary, key(QStringLiteral("M.DWMC"), "DWMC"),
             key(QStringLiteral("M.JBRMC"), "JBRMC"), key(QStringLiteral("M.BZ"), "BZ")});
        s.conditions << condition("M.KXLX", "=", {}, balanceKindText(balance)) << condition("M.WJS", "<>", {}, 0)
                     << optional("M.DWBM", "=", "partner");
        if (overdueOnly)
            s.conditions << condition("M.JSQZ", "<", kDueBefore);
        d.sources << s;
    }
    const bool advance = balance == PartnerBalance::AdvanceReceived || balance == PartnerBalance::AdvancePaid;
    for (const BalanceSource& b : balanceSources(balance)) {
        // An empty dueDate marks a kind without a due date; the expression looks at the string's
        // first character.
        if (overdueOnly && !*b.dueDate)
            continue; // income and expense bills have no due date
        if (!hasBillTables(db, QLatin1String(b.table), {}))
            continue;
        // The orders are listed under source 1 with the advances.
        const QString table = QLatin1String(b.table);
        // Receipts with sort 1 and orders with sort 5 both get 1 here, while receivable and
        // payable bills keep their own numbers.
        const QList<KeyColumn> keys{fixed(QString::number(advance ? 1 : b.sort), "SORT"), key(QStringLiteral("Z.RQ"), "RQ"),
                                    fixed(QString::fromUtf8(b.caption), "LX"), key(QStringLiteral("Z.ID"), "ID"),
                                    headerKey(db, table, "ZY"), headerKey(db, table, "DWMC"),
                                    headerKey(db, table, "JBRMC"), headerKey(db, table, "BZ")};
        ReportSource s = balanceBillSource(b, keys);
        s.conditions << optional("Z.DWBM", "=", "partner");
        // The due date column differs by kind, SKQZ for money to come in and FKQZ for money to
        // pay, so its name comes from the table of sources.
        if (overdueOnly)
            s.conditions << condition(b.dueDate, "<", kDueBefore);
        d.sources << s;
    }
    return d;
}

// The start follows the year of the cut-off date, but the overdue limit is taken from `today`, so
// an earlier cut-off does not change what counts as overdue. The limit is set in every case and is
// read only by the overdue definition. Trimming makes a partner box with nothing but spaces mean
// all partners.
ReportFilters unsettledFilters(db::Database& db, const QString& partner, const QDate& cutOff, const QDate& today)
{
    ReportFilters f;
    f.from = bills::openItemsStart(db, cutOff.year());
    f.to = cutOff;
    f.values.insert(kPartner, partner.trimmed());
    f.values.insert(kDueBefore, bills::overdueBefore(today));
    return f;
}

// --- the purchase and sales running accounts -----------------------------------------------

namespace {

struct RunningColumn {
    const char* name;
    const char* caption;
    const char* expr; // the forward source's column; "" for none
    int size;
    int width;
};

bool isSales(RunningAccount kind)
{
    return kind == RunningAccount::Sales;
}

} // namespace

// These are exactly the columns that runningAccount marks as totalled; keep the two in step when a
// value column is added.
QStringList runningAccountSums(RunningAccount kind)
{
    QStringList l{QStringLiteral("SL"), QStringLiteral("JE"), QStringLiteral("SE"), QStringLiteral("HJ"), QStringLiteral("ZKJE")};
    if (isSales(kind))
        l << QStringLiteral("XSCB") << QStringLiteral("XSML");
    return l;
}

// Two sources feed one list: the deliveries as they are, and the returns with quantities and
// amounts turned negative, so that the footer sums give net figures. `sales` chooses the bill
// kinds, captions and extra columns; columns, keys and sums are built from shared lists so that
// both sources keep the same layout.
ReportDefinition runningAccount(RunningAccount kind)
{
    const bool sales = isSales(kind);
    ReportDefinition d;
    d.windowClass = sales ? QStringLiteral("TFormCX_LSZ_XS") : QStringLiteral("TFormCX_LSZ_CG");
    d.caption = sales ? QStringLiteral("商品销售流水帐") : QStringLiteral("商品采购流水帐");
    d.reportKey = sales ? QStringLiteral("LSZ_XS") : QStringLiteral("LSZ_CG");
    d.conditionKey = d.reportKey;
    d.columnSetup = true;
    d.dateLabel = QStringLiteral("开单日期：");
    d.periodLabel = QStringLiteral("开单日期:");

    // The grid's columns in order; the value columns are the line's.
    ReportColumn rq = dateColumn("RQ", "单据日期", sales ? 18 : 11);
    d.columns << rq << text("DJLX", "单据类型", 10, 10) << text("DJID", "单据编号", 16, 14) << text("SPBM", "商品编码", 30, 10)
              << text("SPMC", "商品名称", 50, 16) << text("PZMC", "配置", 50, 8) << text("CDMC", "产地", 50, 6)
              << text("YSMC", "颜色", 50, 6) << text("CHKH", "串号卡号", 30, 16) << text("JLDW", "单位", 10, 4);
    const bool hidePrices = !sales; // purchase prices and amounts are costs
    struct Value {
        const char* name;
        const char* caption;
        bool negated;
        bool totalled;
        bool shown;
        bool cost;
    };
    // The flags run negated, totalled, shown, cost. Quantities and amounts are negated for returns
    // and summed; prices and rates belong to one unit and are neither. A sale of 3 at 100 and a
    // return of 1 give SL 3 and -1, JE 300 and -100, while DJ stays 100 in both rows, so the
    // footer shows 2 and 200.
    QList<Value> values{{"SL", "数量", true, true, true, false},
                        {"YJ", "原价", false, false, sales, hidePrices},
                        {"ZK", "折扣(%)", false, false, sales, false},
                        {"DJ", "单价", false, false, true, hidePrices},
                        {"JE", "金额", true, true, true, hidePrices},
                        {"RT", "税率(%)", false, false, false, false},
                        {"SE", "税额", true, true, false, hidePrices},
                        {"HJ", "价税合计", true, true, false, hidePrices},
                        {"ZKJE", "折扣额", true, true, sales, false}};
    // Cost price, cost and margin carry the cost flag even in sales, where the selling prices do
    // not.
    if (sales)
        values << Value{"CBJJ", "成本均价", false, false, false, true} << Value{"XSCB", "销售成本", true, true, false, true}
               << Value{"XSML", "销售毛利", true, true, false, true};
    // Filled together in one pass, since a value and its target are matched by position.
    // `backward` differs from `forward` only by the minus before the negated names.
    QStringList sums, forward, backward;
    for (const Value& v : values) {
        ReportColumn c = number(v.name, v.caption, 9, v.cost);
        c.total = v.totalled;
        c.visible = v.shown;
        d.columns << c;
        sums << QLatin1String(v.name);
        forward << QLatin1String(v.name);
        backward << (v.negated ? QStringLiteral("-") : QString()) + QLatin1String(v.name);
    }
    ReportColumn category = text("SPLB", "商品类别", 50, 10);
    category.visible = false;
    d.columns << category;
    if (sales)
        d.columns << text("SJHM", "手机号码", 20, 11) << text("TCMC", "套餐名称", 50, 10);
    d.columns << text("DWMC", sales ? "客户" : "供货商", 60, 16) << text("CKMC", "仓库", 50, 8) << text("JBRMC", "经办人", 10, 6)
              << text("ZDR", "制单人", 10, 6) << text("SHR", "审核人", 10, 6);
    if (sales)
        d.columns << text("BZ", "备注", 250, 16);
    // These three exist for sortBy; the grid does not show them.
    d.columns << hidden("Sort") << hidden("XH") << hidden("RQDAY", ColumnType::Text);

    // Keys: everything that is not a value, in one order for both sources.
    const QStringList lineKeys{QStringLiteral("SPBM"), QStringLiteral("SPMC"), QStringLiteral("PZMC"), QStringLiteral("CDMC"),
                               QStringLiteral("YSMC"), QStringLiteral("CHKH"), QStringLiteral("JLDW")};
    // This list alone fixes the key order. It fills d.keys and is walked again for each source,
    // and runningAccountFields relies on equal positions in both, so a new key belongs here and
    // not in one of the loops.
    QStringList keyNames{QStringLiteral("Sort"), QStringLiteral("RQ"), QStringLiteral("DJLX"), QStringLiteral("DJID"), QStringLiteral("XH")};
    keyNames << lineKeys << QStringLiteral("SPLB");
    if (sales)
        keyNames << QStringLiteral("SJHM") << QStringLiteral("TCMC");
    keyNames << QStringLiteral("DWMC") << QStringLiteral("CKMC") << QStringLiteral("JBRMC") << QStringLiteral("ZDR") << QStringLiteral("SHR");
    if (sales)
        keyNames << QStringLiteral("BZ");
    keyNames << QStringLiteral("RQDAY");
    for (const QString& k : keyNames)
        d.keys << fixed(QString(), k.toLatin1().constData());
    d.list = true;
    d.totals = false; // the grid's footer sums
    // By day, the deliveries (Sort 1) before the returns (Sort 2) of a day
    // whatever their hours, then by time, bill and line.
    d.sortBy = {QStringLiteral("RQDAY"), QStringLiteral("Sort"), QStringLiteral("RQ"), QStringLiteral("DJID"), QStringLiteral("XH")};
    d.filters.warehouse = QStringLiteral("Z.CKBM");
    d.filters.brand = QStringLiteral("S.PPBM");
    // The bill type is read from the row's DJLX, because the list mixes two kinds; the fixed
    // captions of the sources therefore also decide which bill is opened.
    d.drill = DrillDown{DrillKind::Bill, QStringLiteral("DJLX"), QString(), QStringLiteral("DJID")};

    const struct {
        const char* kind;
        const char* sort;
        const char* caption;
        bool back;
    } bills[] = {{sales ? "XSD" : "RKD", "1", sales ? "销售出库单" : "采购入库单", false},
                 {sales ? "XTD" : "THD", "2", sales ? "销售退货单" : "采购退货单", true}};
    for (const auto& b : bills) {
        ReportSource s = parts::source(b.kind, sums, b.back ? backward : forward);
        // A line stays whatever its goods' category: the category only names it.
        s.joins << TableJoin{QStringLiteral("BM_SPLB"), QStringLiteral("L"), QStringLiteral("S.LB=L.BM"), true};
        // Chooses the table each key is read from: M for the goods line, Z for the header, L for
        // the category. The order of the tests matters: the case for returns must come before the
        // general ones, or a return would be asked for SJHM, TCMC and BZ. A name that no test
        // catches is read from the header.
        for (const QString& k : keyNames) {
            const QByteArray name = k.toLatin1();
            if (k == QLatin1String("Sort"))
                s.keys << fixed(QLatin1String(b.sort), "Sort");
            else if (k == QLatin1String("RQ"))
                s.keys << key(QStringLiteral("Z.RQ"), "RQ");
            else if (k == QLatin1String("RQDAY")) {
                // Cuts the time off, so a return at 09:00 and a sale at 17:00 of one day share the
                // same RQDAY and Sort can put the sale first.
                KeyColumn day = key(QStringLiteral("Z.RQ"), "RQDAY");
                day.kind = GroupKind::Date; // the day's text, yyyy-mm-dd
                s.keys << day;
            } else if (k == QLatin1String("DJLX"))
                s.keys << fixed(QString::fromUtf8(b.caption), "DJLX");
            else if (k == QLatin1String("DJID"))
                s.keys << key(QStringLiteral("Z.ID"), "DJID");
            else if (k == QLatin1String("SPLB"))
                s.keys << key(QStringLiteral("L.MC"), "SPLB");
            else if (b.back && (k == QLatin1String("SJHM") || k == QLatin1String("TCMC") || k == QLatin1String("BZ")))
                s.keys << fixed(QString(), name.constData()); // a return has no phone, package or remark
            else if (lineKeys.contains(k) || k == QLatin1String("XH") || k == QLatin1String("SJHM") || k == QLatin1String("TCMC"))
                s.keys << key(QStringLiteral("M.") + k, name.constData());
            else
                s.keys << key(QStringLiteral("Z.") + k, name.constData());
        }
        // The partner boxes: the bill's customer (sales) or supplier
        // (purchase); in sales also the line's supplier, where the unit came from.
        s.conditions << optional("Z.DWBM", "=", sales ? "customer" : "supplier");
        // A second, separate test: with both boxes filled, a sales line must match the customer of
        // its bill and its own supplier.
        if (sales)
            s.conditions << optional("M.DWBM", "=", "supplier");
        // The filter value is the 0 that WJS is compared with, so its mere presence switches the
        // test on and its absence leaves it out.
        SourceCondition open = optional("Z.WJS", ">", "unsettled");
        SourceCondition settled = optional("Z.WJS", "=", "settled");
        // A bill whose WJS was never filled counts as settled; a plain "= 0" would drop it in SQL.
        settled.orNull = true;
        s.conditions << open << settled;
        d.sources << s;
    }
    return d;
}

// The customer is passed on only for sales, as the purchase sources have no test that reads it.
// Trimmed boxes that end up empty mean all.
ReportFilters runningAccountFilters(RunningAccount kind, const RunningAccountChoice& choice)
{
    ReportFilters f;
    f.from = choice.from;
    f.to = choice.to;
    f.warehouse = choice.warehouse;
    f.brand = choice.brand;
    if (isSales(kind))
        f.values.insert(QStringLiteral("customer"), choice.customer.trimmed());
    f.values.insert(QStringLiteral("supplier"), choice.supplier.trimmed());
    // Both boxes ticked: open and settled at once, so nothing.
    if (choice.unsettled)
        f.values.insert(QStringLiteral("unsettled"), 0);
    if (choice.settled)
        f.values.insert(QStringLiteral("settled"), 0);
    f.condition = choice.condition;
    return f;
}

// Pairs of SQL expression and caption for the fields a condition can use. They are taken from a
// freshly built definition, so they follow its columns. Only the first source, the deliveries, is
// read: its expressions are the plain ones, without the blanks that stand in on returns.
QList<QPair<QString, QString>> runningAccountFields(RunningAccount kind)
{
    QList<QPair<QString, QString>> fields;
    const ReportDefinition d = runningAccount(kind);
    const ReportSource& forward = d.sources.first();
    // Walks the definition's keys and the source's keys side by side, which works because both
    // were built from one list of names.
    for (int i = 0; i < d.keys.size(); ++i) {
        const ReportColumn* c = d.column(d.keys[i].column);
        const KeyColumn& k = forward.keys[i];
        // Leaves out keys without a visible column, keys with no expression to compare, and the
        // unit.
        if (!c || !c->visible || k.expr.isEmpty() || c->caption == QStringLiteral("单位"))
            continue;
        fields << qMakePair(k.expr, c->caption);
    }
    // Value columns are offered even when the grid hides them, such as SE and HJ; visibility is
    // not tested here.
    for (const QString& v : forward.sums)
        if (const ReportColumn* c = d.column(v))
            fields << qMakePair(QStringLiteral("M.") + v, c->caption);
    // The partner: the bill's, by code.
    fields << qMakePair(QStringLiteral("Z.DWBM"), d.column(QStringLiteral("DWMC"))->caption);
    return fields;
}

// --- the price-protection and rebate running accounts ----------------------------------------

ReportDefinition priceAccount(PriceAccount kind)
{
    // The four kinds are two choices combined: supplier or dealer, and protection or rebate.
    // Protection brings the colour, serial number and old and new price columns; the partner side
    // sets the caption.
    const bool supplier = kind == PriceAccount::SupplierProtection || kind == PriceAccount::SupplierRebate;
    const bool protection = kind == PriceAccount::SupplierProtection || kind == PriceAccount::DealerProtection;
    // The five tables are indexed by the enum's number, so PriceAccount must count from 0 in the
    // order supplier protection, supplier rebate, dealer protection, dealer rebate. Number 2 gives
    // KBD, its dealer window and the caption 经销商保价流水帐.
    static const char* const bills[] = {"GBD", "GFD", "KBD", "KFD"};
    static const char* const windows[] = {"TFormCX_LSZ_GHS_BJ", "TFormCX_LSZ_GHS_FL", "TFormCX_LSZ_JXS_BJ", "TFormCX_LSZ_JXS_FL"};
    static const char* const captions[] = {"供货商保价流水帐", "供货商返利流水帐", "经销商保价流水帐", "经销商返利流水帐"};
    static const char* const keys[] = {"LSZ_GHSBJ", "LSZ_GHSFL", "LSZ_JXSBJ", "LSZ_JXSFL"};
    static const char* const types[] = {"供货商保价单", "供货商返利单", "经销商保价单", "经销商返利单"};
    const int i = int(kind);
    ReportDefinition d;
    d.windowClass = QLatin1String(windows[i]);
    d.caption = QString::fromUtf8(captions[i]);
    d.reportKey = QLatin1String(keys[i]);
    d.columnSetup = true;
    d.dateLabel = QStringLiteral("开单日期：");
    d.periodLabel = QStringLiteral("开单日期:");
    d.columns << dateColumn("RQ", "单据日期") << text("ID", "单据编号", 16, 14) << text("SPBM", "商品编码", 30, 10)
              << text("SPMC", "商品名称", 50, 16) << text("PZMC", "配置", 50, 8) << text("CDMC", "产地", 50, 6);
    // Grows along with the columns below, because each name in it later becomes a key read from
    // the line.
    QStringList lineKeys{QStringLiteral("SPBM"), QStringLiteral("SPMC"), QStringLiteral("PZMC"), QStringLiteral("CDMC")};
    if (protection) {
        d.columns << text("YSMC", "颜色", 50, 6) << text("CHKH", "串号卡号", 30, 16);
        lineKeys << QStringLiteral("YSMC") << QStringLiteral("CHKH");
    }
    d.columns << text("JLDW", "单位", 10, 4);
    lineKeys << QStringLiteral("JLDW");
    QStringList sums{QStringLiteral("SL")};
    d.columns << number("SL", "数量", 9);
    if (protection) {
        // Old and new price join `sums` to be read as values, yet stay out of the footer, as
        // adding up unit prices gives no useful figure.
        d.columns << notTotalled(number("YJ", "原价", 9)) << notTotalled(number("XJ", "现价", 9));
        sums << QStringLiteral("YJ") << QStringLiteral("XJ");
    }
    d.columns << notTotalled(number("DJ", protection ? "保价单价" : "返利单价", 9)) << number("JE", protection ? "保价金额" : "返利金额", 10);
    sums << QStringLiteral("DJ") << QStringLiteral("JE");
    d.columns << text("DWMC", supplier ? "供货商" : "经销商", 60, 16);
    // Only the supplier protection lines are read for a warehouse name; the column here and the
    // key further down depend on this same flag.
    const bool lineWarehouse = kind == PriceAccount::SupplierProtection;
    if (lineWarehouse)
        d.columns << text("CKMC", "仓库", 50, 8);
    d.columns << text("JBRMC", "经办人", 10, 6) << text("ZDR", "制单人", 10, 6) << text("SHR", "审核人", 10, 6) << hidden("XH");

    ReportSource s;
    s.header = QLatin1String(bills[i]) + QStringLiteral("_ZB");
    s.lines = QLatin1String(bills[i]) + QStringLiteral("_MX");
    // Code, name and the other goods texts are read from the bill line itself, so no join to the
    // goods table is needed.
    s.joinGoods = false;
    s.noWarehouse = true;
    s.sums = sums;
    // Each value goes to the column of its own name with no sign change, since these accounts have
    // no return bills.
    s.targets = sums;
    // With a single source the real expressions stand in the definition's own keys, and the source
    // gets no list of its own.
    d.keys << key(QStringLiteral("Z.RQ"), "RQ") << key(QStringLiteral("Z.ID"), "ID") << key(QStringLiteral("M.XH"), "XH");
    for (const QString& k : lineKeys)
        d.keys << key(QStringLiteral("M.") + k, k.toLatin1().constData());
    d.keys << key(QStringLiteral("Z.DWMC"), "DWMC");
    if (lineWarehouse)
        d.keys << key(QStringLiteral("M.CKMC"), "CKMC");
    d.keys << key(QStringLiteral("Z.JBRMC"), "JBRMC") << key(QStringLiteral("Z.ZDR"), "ZDR") << key(QStringLiteral("Z.SHR"), "SHR");
    d.sources << s;
    d.list = true;
    d.totals = false; // the grid's footer sums
    // One kind of bill needs no day text or source number: time, bill and line already give the
    // order.
    d.sortBy = {QStringLiteral("RQ"), QStringLiteral("ID"), QStringLiteral("XH")};
    // The same filter serves suppliers and dealers, because the header keeps either one in DWBM.
    d.filters.partner = QStringLiteral("Z.DWBM");
    // All rows are of one kind, so the bill type is given as a fixed text and not read from a
    // column as in runningAccount.
    d.drill = DrillDown{DrillKind::Bill, QString(), QString::fromUtf8(types[i]), QStringLiteral("ID")};
    return d;
}

} // namespace lc::reports
