/*
 * Describes every kind of money bill in one table and derives from it a partner ledger and the
 * definitions of three receipt and payment reports. declareKinds states, per kind, which columns
 * raise or lower which of four accounts and where the kind sorts; the selector functions pick the
 * kinds each report needs. openPartnerAnalysis runs the ledger itself: it queries each kind, folds
 * bills before the range into opening sums, sorts the rest and fills a record set with running
 * balances. The other reports run no query here and just return definitions of columns, sources
 * and formulas. A change to a kind's entry can therefore reach several reports at once.
 */
#include "reports/MoneyReports.h"

#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/db/Database.h"
#include "core/db/Dialect.h"
#include "reports/DefinitionParts.h"

#include <QDateTime>
#include <QHash>
#include <QStringView>
#include <QVariant>

#include <algorithm>
#include <array>
#include <vector>

namespace lc::reports {

namespace {

using Acc = PartnerAccount;

QString T() { return QStringLiteral("T"); }

// holds() trims the stored value before comparing, so the values listed here must be written
// without surrounding spaces.
ColumnTest is(const char* column, std::initializer_list<const char*> values)
{
    ColumnTest t;
    t.column = QLatin1String(column);
    for (const char* v : values)
        t.values << QString::fromUtf8(v);
    return t;
}

// With positive set, holds() looks just at the number being above zero and ignores the list of
// values.
ColumnTest positive(const char* column)
{
    ColumnTest t;
    t.column = QLatin1String(column);
    t.positive = true;
    return t;
}

// Works on its own copy, so one test such as advance can be used both plain and negated. A test
// without a column holds even when negated, because holds() returns before it looks at negate.
ColumnTest isNot(ColumnTest t)
{
    t.negate = true;
    return t;
}

// All tests in when must hold for the move to apply; an empty list makes it apply to each bill of
// the kind.
AccountMove up(Acc account, const char* column, QList<ColumnTest> when = {})
{
    return AccountMove{account, true, QLatin1String(column), std::move(when)};
}

// The amount is added unsigned to the account's decrease side. The balance is later formed as
// increases minus decreases, so the column must not be negated beforehand.
AccountMove down(Acc account, const char* column, QList<ColumnTest> when = {})
{
    return AccountMove{account, false, QLatin1String(column), std::move(when)};
}

// The side decides the summary column's prefix: XSD as a receipt gives SK_XSD, FKD as a payment
// gives FK_FKD, and a kind with no side gets none. A ledgerSort of 0 keeps the kind out of the
// partner ledger. An empty columns string yields an empty list, because empty parts are skipped.
MoneyKind kind(const char* code, const char* caption, MoneySide side, int summaryOrder, int analysisSort,
               int ledgerSort, const char* columns)
{
    MoneyKind k;
    k.code = QLatin1String(code);
    k.caption = QString::fromUtf8(caption);
    k.side = side;
    k.summaryOrder = summaryOrder;
    if (side != MoneySide::None)
        k.summaryColumn = (side == MoneySide::Receipt ? QStringLiteral("SK_") : QStringLiteral("FK_")) + k.code;
    k.analysisSort = analysisSort;
    k.ledgerSort = ledgerSort;
    k.ledgerColumns = QString::fromLatin1(columns).split(QLatin1Char(','), Qt::SkipEmptyParts);
    return k;
}

// Each column named by a move, a test or unsettled must also appear in the kind's column list,
// since openPartnerAnalysis reads no others; the opening kind instead uses the fixed KXLX, YJS and
// WJS of its own query.
QList<MoneyKind> declareKinds()
{
    const auto R = MoneySide::Receipt, P = MoneySide::Payment, N = MoneySide::None;
    const QString wjs = QStringLiteral("WJS");
    QList<MoneyKind> l;

    MoneyKind opening = kind("QCWLD", "期初往来单", N, -1, 0, 1, "YJS,WJS");
    opening.opening = true;
    // KXLX names one account, so at most one of these four moves applies to a row.
    opening.moves = {up(Acc::Receivable, "YJS", {is("KXLX", {"应收账款"})}),
                     up(Acc::Payable, "YJS", {is("KXLX", {"应付账款"})}),
                     up(Acc::AdvanceReceived, "YJS", {is("KXLX", {"预收账款"})}),
                     up(Acc::AdvancePaid, "YJS", {is("KXLX", {"预付账款"})})};
    opening.unsettled = wjs;
    l << opening;

    MoneyKind rkd = kind("RKD", "采购入库单", P, 8, 7, 2, "YJS,XJS,WJS");
    // What was settled at once is taken off again: YJS 1000 with XJS 300 raises the payable by
    // 1000 and lowers it by 300, leaving 700.
    rkd.moves = {up(Acc::Payable, "YJS"), down(Acc::Payable, "XJS")};
    rkd.unsettled = wjs;
    l << rkd;

    MoneyKind thd = kind("THD", "采购退货单", R, 2, 2, 3, "YJS,XJS,WJS");
    // A purchase return is booked as a receivable from the supplier, not as a smaller payable, so
    // the two accounts have to be read together for the net position.
    thd.moves = {up(Acc::Receivable, "YJS"), down(Acc::Receivable, "XJS")};
    thd.unsettled = wjs;
    l << thd;

    // What a sale settled at once (XJS, the stored value CZJE among it)
    // leaves the receivable; the stored value also leaves the advance
    // received, as the approval moves them.
    MoneyKind xsd = kind("XSD", "销售出库单", R, 1, 1, 4, "YJS,XJS,WJS,CZJE");
    // For YJS 500, XJS 200 and CZJE 150, the receivable gains 500 and loses 200, leaving 300,
    // while the advance received loses 150.
    xsd.moves = {up(Acc::Receivable, "YJS"), down(Acc::Receivable, "XJS"), down(Acc::AdvanceReceived, "CZJE")};
    xsd.unsettled = wjs;
    // The time of day is dropped on reading, so these bills sort at midnight, ahead of bills with
    // a later time on the same day.
    xsd.dayOnly = true;
    l << xsd;

    MoneyKind xtd = kind("XTD", "销售退货单", P, 9, 8, 5, "YJS,XJS,WJS,CZJE");
    // Mirrors the sale: the amount owed back becomes a payable, and stored value given back raises
    // the advance received again.
    xtd.moves = {up(Acc::Payable, "YJS"), down(Acc::Payable, "XJS"), up(Acc::AdvanceReceived, "CZJE")};
    xtd.unsettled = wjs;
    xtd.dayOnly = true;
    l << xtd;

    // A receipt or payment is an advance (BJ 'T') or settles documents: its
    // parts applied to the receivable side (YSE) and the payable side (YFE).
    ColumnTest advance = is("BJ", {"T"});
    MoneyKind skd = kind("SKD", "收款单", R, 3, 3, 6, "ZJE,TJE,WJS,BJ,YSE,YFE");
    // The first move and the other two exclude each other through BJ. A settling receipt may apply
    // both parts: YSE 80 and YFE 20 lower the receivable by 80 and the advance paid by 20.
    skd.moves = {up(Acc::AdvanceReceived, "ZJE", {advance}),
                 down(Acc::Receivable, "YSE", {isNot(advance), positive("YSE")}),
                 down(Acc::AdvancePaid, "YFE", {isNot(advance), positive("YFE")})};
    skd.unsettled = wjs;
    // WJS is shown only for advances; a receipt that settles documents leaves the unsettled column
    // blank.
    skd.unsettledWhen = advance;
    l << skd;

    MoneyKind fkd = kind("FKD", "付款单", P, 10, 9, 7, "ZJE,TJE,WJS,BJ,YFE,YSE");
    // The counterpart of the receipt, with the accounts swapped: YFE lowers the payable and YSE
    // lowers the advance received.
    fkd.moves = {up(Acc::AdvancePaid, "ZJE", {advance}),
                 down(Acc::Payable, "YFE", {isNot(advance), positive("YFE")}),
                 down(Acc::AdvanceReceived, "YSE", {isNot(advance), positive("YSE")})};
    fkd.unsettled = wjs;
    fkd.unsettledWhen = advance;
    l << fkd;

    // Write-offs by kind: 0 advance received against receivable, 1 advance
    // paid against payable, 2 receivable against payable; 3 and 4 move
    // within one account.
    MoneyKind hxd = kind("HXD", "核销单", N, -1, 0, 8, "ZJE,LX");
    // LX 2 with ZJE 80 lowers both the receivable and the payable by 80. For LX 3 or 4 no test
    // matches, so the bill is listed without account amounts.
    hxd.moves = {down(Acc::Receivable, "ZJE", {is("LX", {"0", "2"})}), down(Acc::Payable, "ZJE", {is("LX", {"1", "2"})}),
                 down(Acc::AdvanceReceived, "ZJE", {is("LX", {"0"})}), down(Acc::AdvancePaid, "ZJE", {is("LX", {"1"})})};
    l << hxd;

    MoneyKind czd = kind("CZD", "充值单", R, 5, 5, 9, "HJ");
    // Top-ups feed the same account that a sale's CZJE draws on.
    czd.moves = {up(Acc::AdvanceReceived, "HJ")};
    l << czd;

    MoneyKind srd = kind("SRD", "收入单", R, 4, 4, 10, "ZJE,XJS,WJS");
    srd.moves = {up(Acc::Receivable, "ZJE"), down(Acc::Receivable, "XJS")};
    srd.unsettled = wjs;
    // When no partner is chosen, bills with an empty DWBM are left out, as they belong to no
    // partner's account.
    srd.needsPartner = true;
    l << srd;

    MoneyKind zcd = kind("ZCD", "支出单", P, 11, 10, 11, "ZJE,XJS,WJS");
    zcd.moves = {up(Acc::Payable, "ZJE"), down(Acc::Payable, "XJS")};
    zcd.unsettled = wjs;
    zcd.needsPartner = true;
    l << zcd;

    MoneyKind wxd = kind("WXD", "维修单", R, 6, 6, 12, "YJS,XJS,WJS");
    wxd.moves = {up(Acc::Receivable, "YJS"), down(Acc::Receivable, "XJS")};
    wxd.unsettled = wjs;
    wxd.needsPartner = true;
    l << wxd;

    // Orders move the advance only when they ask for one.
    MoneyKind dhd = kind("DHD", "采购订货单", P, 7, 7, 13, "YJS,WJS");
    dhd.moves = {up(Acc::AdvancePaid, "YJS")};
    dhd.unsettled = wjs;
    // This becomes part of the query, so an order with YJS 0 is not read and gives no row at all.
    dhd.onlyWhen = positive("YJS");
    dhd.needsPartner = true;
    l << dhd;

    MoneyKind xdd = kind("XDD", "销售订货单", R, 0, 0, 13, "YJS,WJS");
    // A sales order collects its advance from the customer, hence the advance received rather than
    // the advance paid of a purchase order. Both order kinds share ledgerSort 13, so at the same
    // moment their IDs decide.
    xdd.moves = {up(Acc::AdvanceReceived, "YJS")};
    xdd.unsettled = wjs;
    xdd.onlyWhen = positive("YJS");
    xdd.needsPartner = true;
    l << xdd;

    // Ledger sort 0 and the empty column list fit together: the kind takes part in the settlement
    // reports only. Clearing partner makes moneyAnalysis leave the partner name blank.
    MoneyKind fsd = kind("FSD", "待摊费用发生单", P, 12, 11, 0, "");
    fsd.partner = false;
    l << fsd;
    return l;
}

} // namespace

// Built once on first use and not changed afterwards, so references and pointers into the list,
// such as moneyKind's result, stay valid.
const QList<MoneyKind>& moneyKinds()
{
    static const QList<MoneyKind> kinds = declareKinds();
    return kinds;
}

QList<MoneyKind> settlementKinds()
{
    QList<MoneyKind> l;
    for (const MoneyKind& k : moneyKinds())
        if (k.side != MoneySide::None)
            l << k;
    // std::sort does not keep the order of equal elements. The kinds with a side carry distinct
    // orders from 0 to 12, and a new one needs its own number for the order to stay definite.
    std::sort(l.begin(), l.end(), [](const MoneyKind& a, const MoneyKind& b) { return a.summaryOrder < b.summaryOrder; });
    return l;
}

// Kept in declaration order, not sorted by ledgerSort. LedgerRow::kind is an index into this list.
QList<MoneyKind> partnerLedgerKinds()
{
    QList<MoneyKind> l;
    for (const MoneyKind& k : moneyKinds())
        if (k.ledgerSort > 0)
            l << k;
    return l;
}

// Returns a pointer into the shared list, or nullptr for an unknown code.
const MoneyKind* moneyKind(const QString& code)
{
    for (const MoneyKind& k : moneyKinds())
        if (k.code == code)
            return &k;
    return nullptr;
}

// --- 应收应付账款分析表 ------------------------------------------------------

QList<int> hiddenPartnerKinds(const LoginState& state)
{
    QList<int> hidden;
    // A true answer hides partners: SEE_GHS hides DWLX 1, HY_SEE hides DWLX 2 and 3. The ledger
    // query excludes the listed kinds.
    if (checkOtherRight(state, QStringLiteral("SEE_GHS"), nullptr))
        hidden << 1;
    if (checkOtherRight(state, QStringLiteral("HY_SEE"), nullptr))
        hidden << 2 << 3;
    return hidden;
}

QString openingRowCaption() { return QStringLiteral("期初发生额及余额"); }
QString periodRowCaption() { return QStringLiteral("本期发生额"); }
QString cumulativeRowCaption() { return QStringLiteral("累计发生额及余额"); }

namespace {

// Decimals hold four places, matching the rounding in openPartnerAnalysis, but display two.
RecordField resultField(const QString& name, const QString& label, FieldType type, int width, bool visible = true)
{
    RecordField r;
    r.name = name;
    r.label = label;
    r.type = type;
    r.visible = visible;
    r.displayWidth = width;
    r.readOnly = true;
    r.runtime = true;
    if (type == FieldType::Decimal) {
        r.scale = 4;
        r.displayFormat = QStringLiteral("0.00");
    }
    return r;
}

// The account columns' prefixes and titles, in PartnerAccount order.
constexpr std::array<const char*, 4> kAccountPrefix = {"YS_", "YF_", "US_", "UF_"};
constexpr std::array<const char*, 4> kAccountTitle = {"应收账款", "应付账款", "预收账款", "预付账款"};

// A WHERE fragment and its values, in order.
struct Sql {
    QString text;
    db::Params params;
    // Text and values go in together, so the question marks and their parameters stay in the same
    // order.
    void add(const QString& t, const db::Params& p = {})
    {
        text += t;
        params += p;
    }
};

// A missing or null value reads as an empty string. With BJ null, the test for "T" fails and its
// negation holds, so such a receipt is treated as settling documents.
bool holds(const ColumnTest& t, const QHash<QString, QVariant>& row)
{
    if (t.column.isEmpty())
        return true;
    const QVariant v = row.value(t.column);
    const bool met = t.positive ? Decimal::fromVariant(v) > Decimal() : t.values.contains(v.toString().trimmed());
    return met != t.negate;
}

// True for an empty list, which is how moves without tests apply unconditionally.
bool holdsAll(const QList<ColumnTest>& tests, const QHash<QString, QVariant>& row)
{
    return std::all_of(tests.begin(), tests.end(), [&](const ColumnTest& t) { return holds(t, row); });
}

// A stored date-time as its wall-clock day and milliseconds, ordered as one
// number: a local QDateTime made, compared or taken apart for every bill
// costs a time-zone look-up each, which made up most of the run.
struct WallTime {
    QDate day;
    int ms = 0;
    // The milliseconds of a day stay below 86400000, so a later day always gives a larger key,
    // whatever the times.
    qint64 key() const { return day.toJulianDay() * 86400000 + ms; }
};

// Text is cut up by position; other types, and text without a valid date, go through QDateTime
// below.
WallTime wallTime(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString) {
        // SQLite's text: "yyyy-MM-dd[ HH:mm:ss[.zzz]]".
        const QString t = v.toString();
        const QStringView s(t);
        WallTime w{QDate::fromString(s.left(10), Qt::ISODate), 0};
        // Needs the full length up to the seconds; shorter text counts as midnight. For
        // "2024-03-05 14:30:15" this gives ((14 * 60 + 30) * 60 + 15) * 1000 = 52215000.
        if (s.size() >= 19)
            w.ms = ((s.mid(11, 2).toInt() * 60 + s.mid(14, 2).toInt()) * 60 + s.mid(17, 2).toInt()) * 1000;
        // The fraction is padded on the right to three digits, so ".25" counts as 250 ms and not
        // 25.
        if (s.size() >= 21 && s[19] == u'.')
            w.ms += int(s.mid(20, 3).toString().leftJustified(3, u'0').toInt());
        if (w.day.isValid())
            return w;
    }
    const QDateTime d = v.toDateTime();
    return {d.date(), d.time().msecsSinceStartOfDay()};
}

// One row read from a kind's bills.
struct LedgerRow {
    WallTime rq;
    int sort = 0;
    int kind = 0; // index into the ledger kinds
    QString id, zy;
    // Indexed by PartnerAccount, like the column prefixes and titles above.
    std::array<Decimal, 4> inc{}, dec{};
    Decimal unsettled;
};

QVariant at(const QDateTime& t) { return QVariant(t); }

} // namespace

// Discards the set's present state and defines the ledger's fields anew, leaving it open without
// rows. openPartnerAnalysis calls this itself when the set is closed or lacks BDWJS.
void preparePartnerAnalysis(RecordSet& set)
{
    set.close();
    set.defineField(resultField(QStringLiteral("SORT"), QString(), FieldType::Integer, 0, false));
    RecordField rq = resultField(QStringLiteral("RQ"), QStringLiteral("单据日期"), FieldType::DateTime, 10);
    rq.displayFormat = QStringLiteral("yyyy-MM-dd");
    set.defineField(rq);
    set.defineField(resultField(QStringLiteral("LX"), QStringLiteral("单据类型"), FieldType::Text, 16));
    set.defineField(resultField(QStringLiteral("ID"), QStringLiteral("单据编号"), FieldType::Text, 16));
    set.defineField(resultField(QStringLiteral("ZY"), QStringLiteral("摘要"), FieldType::Text, 16));
    // Gives each account three fields; the first becomes YS_ZJ, YS_JS and YS_YE.
    // openPartnerAnalysis builds the same names to find them again, so the suffixes must agree.
    for (size_t a = 0; a < kAccountPrefix.size(); ++a) {
        const QString p = QLatin1String(kAccountPrefix[a]), t = QString::fromUtf8(kAccountTitle[a]) + QLatin1Char('|');
        set.defineField(resultField(p + QStringLiteral("ZJ"), t + QStringLiteral("增加"), FieldType::Decimal, 10));
        set.defineField(resultField(p + QStringLiteral("JS"), t + QStringLiteral("减少"), FieldType::Decimal, 10));
        set.defineField(resultField(p + QStringLiteral("YE"), t + QStringLiteral("累计余额"), FieldType::Decimal, 10));
    }
    set.defineField(resultField(QStringLiteral("BDWJS"), QStringLiteral("本单未结算"), FieldType::Decimal, 10));
    set.openEmpty();
}

// Returns false only when the range breaks the year rule; the set is then empty, error holds the
// message if given, and net is zero. On success the set holds three summary rows besides the
// bills, even if no bill was found.
bool openPartnerAnalysis(db::Database& db, const LoginState& state, const PartnerAnalysisFilters& filters,
                         const QDate& today, RecordSet& set, Decimal* net, QString* error)
{
    if (!set.isOpen() || set.fieldIndex(QStringLiteral("BDWJS")) < 0)
        preparePartnerAnalysis(set);
    // Cleared before the year check, so a refused range does not leave an earlier result with the
    // caller.
    if (net)
        *net = Decimal();
    const int year = filters.to.year();
    // The year rule: a year with an approved opening partner bill starts on
    // 1 January and a range may not leave it; otherwise the books count
    // from their beginning.
    QDate start(1899, 1, 1);
    const QVariant openingBills =
        db.scalar(QStringLiteral("select count(*) from QCWLD_ZB where SH=? and RQ>=? and RQ<?"),
                  {T(), at(QDateTime(QDate(year, 1, 1), QTime(0, 0))), at(QDateTime(QDate(year + 1, 1, 1), QTime(0, 0)))});
    if (openingBills.toLongLong() > 0) {
        // Only the end date picks the year. From 2023-12-01 to 2024-03-31 is refused if 2024 has
        // an approved opening bill; with none, the same range is accepted and counts from 1899.
        if (filters.from.year() != year) {
            set.replaceRows(0, {});
            if (error)
                *error = QStringLiteral("日期范围不能跨年度！");
            return false;
        }
        start = QDate(year, 1, 1);
    }
    // The queries begin at the start of the books, not at filters.from, because the bills in
    // between make up the opening row.
    const QVariant rangeStart = db.bindable(at(QDateTime(start, QTime(0, 0))));
    // An exclusive bound at the next midnight, so bills with a time of day on the last day are
    // included.
    const QVariant rangeEnd = db.bindable(at(QDateTime(filters.to.addDays(1), QTime(0, 0))));
    const QString partner = filters.partner.trimmed();
    const QList<int> hidden = reports::hiddenPartnerKinds(state);

    // The partner terms on `column` (the header's DWBM, the opening lines' DWBM).
    auto partnerTerms = [&](Sql& s, const QString& column, bool needsPartner) {
        // A chosen partner already rules out empty codes, so needsPartner matters only when none
        // is chosen.
        if (!partner.isEmpty()) {
            s.add(QStringLiteral(" and ") + column + QStringLiteral("=?"), {partner});
        } else if (needsPartner) {
            s.add(QStringLiteral(" and ") + column + QStringLiteral(" is not null and ") + column + QStringLiteral("<>''"));
        }
        if (!hidden.isEmpty()) {
            QStringList marks;
            db::Params p;
            for (int k : hidden) {
                marks << QStringLiteral("?");
                p << k;
            }
            // Phrased as "not exists" so that a bill whose partner code is empty or not in BM_WLDW
            // stays in; only partners found with a hidden DWLX drop out.
            s.add(QStringLiteral(" and not exists (select 1 from BM_WLDW W where W.BM=") + column
                      + QStringLiteral(" and W.DWLX in (") + marks.join(QLatin1Char(',')) + QStringLiteral("))"),
                  p);
        }
    };

    const QList<MoneyKind> kinds = partnerLedgerKinds();
    // The bills before the range fold into the opening sums as they are read.
    const qint64 shownKey = WallTime{filters.from, 0}.key();
    std::array<Decimal, 4> openInc{}, openDec{};
    std::vector<LedgerRow> rows;
    // One query per kind. Its rows land in the shared rows vector, or in the opening sums if dated
    // before the range.
    for (int ki = 0; ki < kinds.size(); ++ki) {
        const MoneyKind& k = kinds[ki];
        Sql s;
        QStringList columns;
        for (const QString& c : k.ledgerColumns)
            columns << db::Dialect::checkedIdentifier(c);
        QStringList read; // the names the moves and tests look up, in select order
        if (k.opening) {
            // One row per opening bill and kind of amount.
            s.add(QStringLiteral("select Z.ID,Z.RQ as RQ,M.KXLX,sum(M.YJS),sum(M.WJS) from QCWLD_ZB Z join QCWLD_MX M on M.ID=Z.ID"
                                 " where Z.SH=? and Z.RQ>=? and Z.RQ<?"),
                  {T(), rangeStart, rangeEnd});
            partnerTerms(s, QStringLiteral("M.DWBM"), false);
            s.add(QStringLiteral(" group by Z.ID,Z.RQ,M.KXLX"));
            read = {QStringLiteral("KXLX"), QStringLiteral("YJS"), QStringLiteral("WJS")};
        } else {
            const QString table = db::Dialect::checkedIdentifier(k.code + QStringLiteral("_ZB"));
            s.add(QStringLiteral("select Z.ID,Z.RQ as RQ,Z.ZY,Z.") + columns.join(QStringLiteral(",Z.")) + QStringLiteral(" from ")
                      + table + QStringLiteral(" Z where Z.SH=? and Z.RQ>=? and Z.RQ<?"),
                  {T(), rangeStart, rangeEnd});
            // Only a positive test is turned into SQL here; an onlyWhen built with is() would
            // filter nothing.
            if (k.onlyWhen.positive)
                s.add(QStringLiteral(" and Z.") + db::Dialect::checkedIdentifier(k.onlyWhen.column) + QStringLiteral(">0"));
            partnerTerms(s, QStringLiteral("Z.DWBM"), k.needsPartner);
            read = k.ledgerColumns;
        }
        // Skips ID and RQ, and also ZY for ordinary bills. From there the order of read must match
        // the select list exactly, as the values are fetched by position.
        const int first = k.opening ? 2 : 3;
        db::Query q = db.query(s.text, s.params);
        // Reused for the whole query: each row overwrites the same names, so nothing remains from
        // the row before.
        QHash<QString, QVariant> values;
        while (q.next()) {
            LedgerRow r;
            r.kind = ki;
            r.sort = k.ledgerSort;
            r.id = q.value(0).toString();
            r.rq = wallTime(q.value(1));
            if (k.dayOnly)
                r.rq.ms = 0;
            for (int i = 0; i < read.size(); ++i)
                values.insert(read[i], q.value(first + i));
            if (!k.opening && r.rq.key() >= shownKey)
                r.zy = q.value(2).toString();
            // One bill can move several accounts, or both sides of the same one; increases and
            // decreases are kept apart so that each shows in its own column.
            for (const AccountMove& m : k.moves) {
                if (!holdsAll(m.when, values))
                    continue;
                // Each amount is rounded before it is added, so the balances are exact sums of the
                // stored four-place figures.
                const Decimal v = Decimal::fromVariant(values.value(m.column)).rounded(4);
                (m.increase ? r.inc : r.dec)[size_t(m.account)] += v;
            }
            // With a range from 2024-03-01, a bill of 29 February at 23:59 goes into the opening
            // sums, while one at midnight on 1 March becomes a row.
            if (r.rq.key() < shownKey) {
                // Before the range: only its sums count, in the opening row.
                for (size_t a = 0; a < 4; ++a) {
                    openInc[a] += r.inc[a];
                    openDec[a] += r.dec[a];
                }
                continue;
            }
            // An unsettledWhen without a column always holds, so most kinds show their open amount
            // unconditionally. Bills before the range never get here, and the opening row has no
            // open amount.
            if (!k.unsettled.isEmpty() && holds(k.unsettledWhen, values))
                r.unsettled = Decimal::fromVariant(values.value(k.unsettled)).rounded(4);
            rows.push_back(std::move(r));
        }
    }
    // The order decides the running balances, not just the display, so it has to be settled before
    // the rows are filled. Moment comes first, then ledgerSort, then ID.
    std::stable_sort(rows.begin(), rows.end(), [](const LedgerRow& a, const LedgerRow& b) {
        if (a.rq.key() != b.rq.key())
            return a.rq.key() < b.rq.key();
        if (a.sort != b.sort)
            return a.sort < b.sort;
        return a.id < b.id;
    });

    // Filled while the rows are written below, so the callback depends on being called in
    // ascending index order; otherwise the balances and the two closing rows would use incomplete
    // sums.
    std::array<Decimal, 4> periodInc{}, periodDec{};
    const int shown = int(rows.size());

    auto f = [&set](const QString& name) { return set.fieldIndex(name); };
    const int fSort = f(QStringLiteral("SORT")), fRq = f(QStringLiteral("RQ")), fLx = f(QStringLiteral("LX")),
              fId = f(QStringLiteral("ID")), fZy = f(QStringLiteral("ZY")), fOpen = f(QStringLiteral("BDWJS"));
    std::array<int, 4> fInc{}, fDec{}, fBal{};
    for (size_t a = 0; a < 4; ++a) {
        const QString p = QLatin1String(kAccountPrefix[a]);
        fInc[a] = f(p + QStringLiteral("ZJ"));
        fDec[a] = f(p + QStringLiteral("JS"));
        fBal[a] = f(p + QStringLiteral("YE"));
    }
    // Leaves a zero amount unset, so the cell stays empty instead of showing 0.00.
    auto cell = [](RecordSet::RowValues& v, int field, const Decimal& d) {
        if (!d.isZero())
            v.setDecimal(field, d);
    };
    std::array<Decimal, 4> total{};
    const QDateTime todayAt(today, QTime(0, 0));
    // With three bills there are six rows: index 0 is the opening row, 1 to 3 the bills, 4 the
    // period and 5 the cumulative row.
    set.replaceRows(shown + 3, [&](int index, RecordSet::RowValues& v) {
        if (index == 0) {
            v.set(fSort, 0);
            v.set(fLx, openingRowCaption());
            for (size_t a = 0; a < 4; ++a) {
                cell(v, fInc[a], openInc[a]);
                cell(v, fDec[a], openDec[a]);
                cell(v, fBal[a], openInc[a] - openDec[a]);
            }
            return;
        }
        if (index == shown + 1 || index == shown + 2) {
            const bool cumulative = index == shown + 2;
            // Bills carry SORT 1 to 13, so 0, 88 and 99 identify the three summary rows.
            v.set(fSort, cumulative ? 99 : 88);
            v.set(fRq, todayAt);
            v.set(fLx, cumulative ? cumulativeRowCaption() : periodRowCaption());
            for (size_t a = 0; a < 4; ++a) {
                // The cumulative row adds the opening sums to the period's: opening increases of
                // 100 and period increases of 50 show 50 in the period row and 150 here. Only the
                // cumulative row gets a balance.
                const Decimal inc = periodInc[a] + (cumulative ? openInc[a] : Decimal());
                const Decimal dec = periodDec[a] + (cumulative ? openDec[a] : Decimal());
                cell(v, fInc[a], inc);
                cell(v, fDec[a], dec);
                if (cumulative) {
                    total[a] = inc - dec;
                    cell(v, fBal[a], total[a]);
                }
            }
            return;
        }
        // The opening row takes index 0, so bills are shifted by one.
        const LedgerRow& r = rows[size_t(index - 1)];
        v.set(fSort, r.sort);
        // The QDateTime is built only for rows that are shown, which keeps its cost away from the
        // bills folded into the opening sums.
        v.set(fRq, QDateTime(r.rq.day, QTime::fromMSecsSinceStartOfDay(r.rq.ms)));
        v.set(fLx, kinds[r.kind].caption);
        v.set(fId, r.id);
        if (!r.zy.isEmpty())
            v.set(fZy, r.zy);
        for (size_t a = 0; a < 4; ++a) {
            // Added before the balance is worked out, so the balance includes this bill: opening
            // 100, increase 50 and decrease 20 show 130.
            periodInc[a] += r.inc[a];
            periodDec[a] += r.dec[a];
            cell(v, fInc[a], r.inc[a]);
            cell(v, fDec[a], r.dec[a]);
            // The balance shows only in the accounts the bill touched.
            if (!r.inc[a].isZero() || !r.dec[a].isZero())
                cell(v, fBal[a], openInc[a] + periodInc[a] - openDec[a] - periodDec[a]);
        }
        cell(v, fOpen, r.unsettled);
    });
    // Receivables and advances paid count for us, payables and advances received against: 500 -
    // 200 - 100 + 50 = 250. The totals come from the cumulative row, so this must follow
    // replaceRows.
    if (net)
        *net = total[0] - total[1] - total[2] + total[3];
    set.first();
    return true;
}

// --- 收款付款情况汇总表, 明细表, 分析表 ------------------------------------

void addMoneyPersons(ReportFilters& f, const MoneyPersons& persons)
{
    // The three names must match those in moneySource's conditions, which look the values up by
    // name. The method condition of moneyAnalysis is not filled here.
    f.values.insert(QStringLiteral("handler"), persons.handler);
    f.values.insert(QStringLiteral("maker"), persons.maker);
    f.values.insert(QStringLiteral("approver"), persons.approver);
}

namespace {

using parts::number;
using parts::text;

// Sets no operator and no constant, so those keep the defaults of SourceCondition. It also serves
// for the settlement method, not just for persons.
SourceCondition personCondition(const char* column, const char* name)
{
    SourceCondition c;
    c.column = QLatin1String(column);
    c.name = QLatin1String(name);
    c.skipWhenAll = true;
    return c;
}

// A kind's settlement lines (M) under its header (Z), summed into `target`.
ReportSource moneySource(const MoneyKind& k, const QString& target)
{
    // Reads the _JS settlement lines and not the _MX goods lines, so the amounts are those settled
    // by each method, and no goods join is wanted.
    ReportSource s;
    s.header = k.code + QStringLiteral("_ZB");
    s.lines = k.code + QStringLiteral("_JS");
    s.joinGoods = false;
    s.sums = {QStringLiteral("JSJE")};
    s.targets = {target};
    s.conditions = {personCondition("Z.JBRBM", "handler"), personCondition("Z.ZDR", "maker"),
                    personCondition("Z.SHR", "approver")};
    return s;
}

// The amount columns shared by the summary and the detail by method, one
// source per kind, and the row totals.
void moneyColumns(ReportDefinition& d)
{
    // Receipts come first, then payments, each group closed by its own total column.
    for (MoneySide side : {MoneySide::Receipt, MoneySide::Payment}) {
        const QString total = side == MoneySide::Receipt ? QStringLiteral("SK_HJ") : QStringLiteral("FK_HJ");
        const QString word = side == MoneySide::Receipt ? QStringLiteral("收款|") : QStringLiteral("付款|");
        for (const MoneyKind& k : settlementKinds()) {
            if (k.side != side)
                continue;
            ReportColumn c;
            c.name = k.summaryColumn;
            c.caption = word + k.caption;
            c.width = k.code == QLatin1String("FSD") ? 14 : 10;
            d.columns << c;
            // The total is built up one kind at a time: SK_HJ = SK_HJ + SK_XDD, then SK_HJ +
            // SK_XSD, and so on. A kind added to settlementKinds joins its total without further
            // changes.
            d.formulas << Formula{total, total, '+', k.summaryColumn};
        }
        ReportColumn t;
        t.name = total;
        t.caption = word + QStringLiteral("合计");
        d.columns << t;
    }
    d.columns << number("SFKJE", "余额");
    // Listed after the formulas that build both totals, because it reads them.
    d.formulas << Formula{QStringLiteral("SFKJE"), QStringLiteral("SK_HJ"), '-', QStringLiteral("FK_HJ")};
    // Each kind fills only its own column, so bills of different kinds in the same group share one
    // row.
    for (const MoneyKind& k : settlementKinds())
        d.sources << moneySource(k, k.summaryColumn);
    d.totalsLabel = QStringLiteral("合  计");
}

Grouping grouping(const char* caption, GroupKind kind, const char* code, const char* name)
{
    Grouping g;
    g.caption = QString::fromUtf8(caption);
    g.kind = kind;
    g.codeExpr = QLatin1String(code);
    g.nameExpr = QLatin1String(name);
    return g;
}

} // namespace

// Built on the first call and kept, since callers receive a reference to it.
const ReportDefinition& moneySummary()
{
    static const ReportDefinition d = [] {
        ReportDefinition d;
        d.windowClass = QStringLiteral("TFormJS101");
        d.caption = QStringLiteral("收款付款情况汇总表");
        d.reportKey = QStringLiteral("JS101");
        d.columns << text("BM", "编码", 10, 10) << text("MC", "名称", 10, 10);
        d.groupings = {grouping("部门", GroupKind::Column, "Z.BMBM", "Z.BMMC"),
                       grouping("日期", GroupKind::Date, "Z.RQ", "Z.RQ"),
                       grouping("年月", GroupKind::YearMonth, "Z.RQ", "Z.RQ"),
                       grouping("经办人", GroupKind::Column, "Z.JBRBM", "Z.JBRMC"),
                       grouping("制单人", GroupKind::Column, "Z.ZDR", "Z.ZDR"),
                       grouping("审核人", GroupKind::Column, "Z.SHR", "Z.SHR")};
        // Must equal the caption of one of the groupings above.
        d.preselected = QStringLiteral("经办人");
        // Appends its columns, so the code and name columns have to be in place before this call.
        moneyColumns(d);
        d.titleWithGrouping = true;
        return d;
    }();
    return d;
}

const ReportDefinition& moneyByMethod()
{
    static const ReportDefinition d = [] {
        ReportDefinition d;
        d.windowClass = QStringLiteral("TFormJS102");
        d.caption = QStringLiteral("收款付款情况明细表");
        d.reportKey = QStringLiteral("JS102");
        d.columns << text("BM", "结算方式|编码", 6, 6) << text("MC", "结算方式|名称", 20, 10);
        // Keys on the settlement line, so a bill settled by two methods contributes to two rows.
        d.keys = {parts::key("M.BM", "BM"), parts::key("M.MC", "MC")};
        moneyColumns(d);
        d.totalsColumn = QStringLiteral("MC");
        d.gridHint = QStringLiteral("双击 －收款付款情况分析");
        return d;
    }();
    return d;
}

namespace {

// The analysis's kind choice, in its order.
const QStringList& analysisKindCodes()
{
    // The display order of the choice, separate from summaryOrder. Each code must exist in
    // moneyKinds, as moneyAnalysisKindItems uses the lookup result directly.
    static const QStringList codes = {QStringLiteral("DHD"), QStringLiteral("RKD"), QStringLiteral("THD"),
                                      QStringLiteral("XDD"), QStringLiteral("XSD"), QStringLiteral("XTD"),
                                      QStringLiteral("CZD"), QStringLiteral("WXD"), QStringLiteral("SKD"),
                                      QStringLiteral("FKD"), QStringLiteral("SRD"), QStringLiteral("ZCD"),
                                      QStringLiteral("FSD")};
    return codes;
}

// Leaves expr empty, so the column takes the given text and not a value from the query.
KeyColumn fixedKey(const QString& value, const char* column)
{
    KeyColumn k;
    k.column = QLatin1String(column);
    k.text = value;
    return k;
}

} // namespace

QStringList moneyAnalysisKindItems()
{
    QStringList l{QStringLiteral("全部")};
    for (const QString& code : analysisKindCodes())
        l << moneyKind(code)->caption;
    return l;
}

// The first match wins. The entry "全部" matches no caption and gives an empty code, which
// moneyAnalysis takes as every settlement kind.
QString moneyKindCode(const QString& caption)
{
    for (const MoneyKind& k : moneyKinds())
        if (k.caption == caption)
            return k.code;
    return {};
}

// Returned by value, as the sources depend on kindCode. A code without a side, such as HXD, or an
// unknown one gives a definition with no sources.
ReportDefinition moneyAnalysis(const QString& kindCode)
{
    ReportDefinition d;
    d.windowClass = QStringLiteral("TFormJS107");
    d.caption = QStringLiteral("收款付款情况分析表");
    d.reportKey = QStringLiteral("JS107");
    ReportColumn sort;
    sort.name = QStringLiteral("Sort");
    sort.caption = QStringLiteral("Sort");
    sort.type = ColumnType::Integer;
    sort.visible = false;
    ReportColumn order = sort;
    order.name = QStringLiteral("PX");
    order.caption = QStringLiteral("PX");
    ReportColumn date = text("RQ", "单据日期", 0, 10);
    date.type = ColumnType::Date;
    d.columns << sort << order << date << text("LX", "单据类型", 16, 10) << text("ID", "单据编号", 16, 16)
              << text("ZY", "摘要", 50, 16) << number("ZJ", "金额|增加") << number("JS", "金额|减少")
              << text("DWMC", "往来单位", 50, 30) << text("JBRMC", "经办人", 10, 10) << text("BZ", "备注", 200, 50);
    d.list = true;
    d.listSummed = true;
    // Positions matter: the loop below overwrites entries 0 (PX), 2 (LX) and 5 (DWMC) by index, so
    // a key inserted earlier would shift them.
    d.keys = {fixedKey({}, "PX"), parts::key("Z.RQ", "RQ"), fixedKey({}, "LX"), parts::key("Z.ID", "ID"),
              parts::key("Z.ZY", "ZY"), parts::key("Z.DWMC", "DWMC"), parts::key("Z.JBRMC", "JBRMC"),
              parts::key("Z.BZ", "BZ")};
    for (const MoneyKind& k : settlementKinds()) {
        if (!kindCode.isEmpty() && k.code != kindCode)
            continue;
        // The side picks the amount column, so receipts appear as increases and payments as
        // decreases.
        ReportSource s = moneySource(k, k.side == MoneySide::Receipt ? QStringLiteral("ZJ") : QStringLiteral("JS"));
        SourceCondition method = personCondition("M.BM", "method");
        s.conditions.prepend(method);
        s.keys = d.keys;
        // Gives each source its own PX and LX text; d.keys itself keeps the empty placeholders.
        s.keys[0].text = QString::number(k.analysisSort);
        s.keys[2].text = k.caption;
        // This kind has no partner to read from its header, so a blank fixed value takes the place
        // of Z.DWMC.
        if (!k.partner)
            s.keys[5] = fixedKey({}, "DWMC");
        d.sources << s;
    }
    // PX holds the kind's analysisSort, so on the same date bills group by kind before their ID
    // decides.
    d.sortBy = {QStringLiteral("RQ"), QStringLiteral("PX"), QStringLiteral("ID")};
    d.totalsLast = true;
    d.totalsLabel = QStringLiteral("合 计");
    d.totalsColumn = QStringLiteral("LX");
    d.drill = {DrillKind::Bill, QStringLiteral("LX"), {}, QStringLiteral("ID")};
    d.periodLabel.clear();
    d.landscape = true;
    d.paperSize = 8;
    return d;
}

} // namespace lc::reports
