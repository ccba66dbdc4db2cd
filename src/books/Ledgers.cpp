/*
 * Computes the account ledger, the balance table, the trial balance, the income statement and the
 * balance sheet from audited vouchers and approved opening bills. Each report joins two sources:
 * chartWithOpenings supplies the accounts with their year-start amounts (the ledger queries the
 * opening bills itself), and statements built on voucherRange supply the movements. The amounts
 * are matched by account code in memory and turned into rows. Nothing is kept between calls but
 * the database, so a report reads its data anew each time. The layouts of the two statements come
 * from tables that the save methods update.
 */
#include "books/Ledgers.h"

#include "core/Lookups.h"
#include "core/db/Dialect.h"
#include "core/db/Transaction.h"

#include <QMap>
#include <QSet>

#include <algorithm>
#include <functional>

namespace lc::books {

namespace {

// Compared with the side stored on the account (FX); an account with another text there is handled
// as a credit account.
const QString kDebit = QStringLiteral("借");
const QString kEven = QStringLiteral("平");
const QString kCarryForward = QStringLiteral("JZ");

// Day bounds are bound as midnight timestamps, because the voucher date column is compared as a
// date with time.
QVariant ledgerDayStart(const QDate& d)
{
    return QDateTime(d, QTime(0, 0));
}

// The voucher headers that count: audited, dated in [from, to] (days).
QString voucherRange(db::Params& p, const QDate& from, const QDate& to, bool withCarryForward)
{
    QString s = QStringLiteral(" from JZPZ_ZB Z join JZPZ_MX M on Z.ID=M.ID where Z.SH=? and Z.RQ>=? and Z.RQ<?");
    // The parameters must follow the order of the question marks. The end is exclusive at midnight
    // of the day after `to`, so vouchers with a time on the last day are included. A caller that
    // puts placeholders before or after this text has to add its values on the same side of p.
    p << QStringLiteral("T") << ledgerDayStart(from) << ledgerDayStart(to.addDays(1));
    if (!withCarryForward) {
        // A voucher without a source kind is no carry-forward voucher.
        s += QStringLiteral(" and (Z.DJLX is null or Z.DJLX<>?)");
        p << kCarryForward;
    }
    return s;
}

// The audited vouchers' movements from 1 January of `from`'s year to `to`,
// in one pass split at `from`: each row of the statement holds the sums of
// one group of `groupColumns` (fixed text) before the range (SPLIT 0) or in
// it (SPLIT 1).
void yearMovements(db::Database& db, const QDate& from, const QDate& to, const QString& groupColumns,
                   const std::function<void(const db::Query&, bool inRange, const Movement&)>& row)
{
    // This value belongs to the CASE in the select list, which stands before the WHERE clause, so
    // it has to be the first parameter; voucherRange appends the others.
    db::Params p{ledgerDayStart(from)};
    const QString sql = QStringLiteral("select ") + groupColumns
        + QStringLiteral(",case when Z.RQ<? then 0 else 1 end as SPLIT,sum(M.JFJE) as JFJE,sum(M.DFJE) as DFJE")
        + voucherRange(p, QDate(from.year(), 1, 1), to, true) + QStringLiteral(" group by ") + groupColumns
        + QStringLiteral(",SPLIT");
    db::Query q = db.query(sql, p);
    // A group comes back up to twice, once per SPLIT. For a range of 1 to 31 March, January and
    // February arrive with inRange false and March with true, so a callback has to keep the two
    // apart.
    while (q.next())
        row(q, q.integer(QStringLiteral("SPLIT")) != 0,
            Movement{q.decimal(QStringLiteral("JFJE"), 4), q.decimal(QStringLiteral("DFJE"), 4)});
}

// A row of the balance table: the account's year-start amounts, the
// movements before the range and in it.
BalanceRow balanceRow(const SubjectRow& a, const Movement& b, const Movement& m)
{
    BalanceRow r;
    r.code = a.code;
    r.name = a.name;
    r.side = a.direction;
    r.level = a.level;
    // The turnover before the range is the opening bill's year amounts plus the vouchers from 1
    // January to the day before `from`.
    const Decimal qfJ = a.yearDebit + b.debit, qfD = a.yearCredit + b.credit;
    r.yearStartDebit = shown(a.openingDebit);
    r.yearStartCredit = shown(a.openingCredit);
    r.beforeDebit = shown(qfJ);
    r.beforeCredit = shown(qfD);
    r.periodDebit = shown(m.debit);
    r.periodCredit = shown(m.credit);
    // The opening takes both sides of the year-start amount, so that the
    // table, the ledgers and the trial balance agree.
    if (a.direction == kDebit) {
        // With a year-start debit of 100, 50 debit and 30 credit before the range, the opening is
        // 120; a period of 40 debit and 10 credit closes at 150. Only the columns of the account's
        // own side are filled, so a balance on the other side shows as a negative amount here.
        const Decimal open = a.openingDebit - a.openingCredit + qfJ - qfD;
        r.openingDebit = shown(open);
        r.closingDebit = shown(open + m.debit - m.credit);
    } else {
        const Decimal open = a.openingCredit - a.openingDebit + qfD - qfJ;
        r.openingCredit = shown(open);
        r.closingCredit = shown(open + m.credit - m.debit);
    }
    r.yearDebit = shown(qfJ + m.debit);
    r.yearCredit = shown(qfD + m.credit);
    return r;
}

Account readAccount(const db::Query& q)
{
    Account a;
    a.path = q.text(QStringLiteral("ID"));
    a.code = q.text(QStringLiteral("BM"));
    a.name = q.text(QStringLiteral("MC"));
    a.fullName = q.text(QStringLiteral("QC"));
    a.side = q.text(QStringLiteral("FX"));
    a.level = int(q.integer(QStringLiteral("CC")));
    const QString t = QStringLiteral("T");
    a.flagPartner = q.text(QStringLiteral("FZ_DW")) == t;
    a.flagWarehouse = q.text(QStringLiteral("FZ_CK")) == t;
    a.flagDepartment = q.text(QStringLiteral("FZ_BM")) == t;
    a.flagEmployee = q.text(QStringLiteral("FZ_YG")) == t;
    return a;
}

// The accounts in use with the approved opening bills of `year` merged in.
QList<SubjectRow> chartWithOpenings(db::Database& db, int year, bool indent, bool activeOnly)
{
    // The categories directly under the root (FL "*") are excluded. With activeOnly false,
    // accounts no longer enabled stay in, so that their amounts still reach the two statements.
    QList<SubjectRow> chart;
    QString sql = QStringLiteral("select ID,BM,MC,CC,FX,FL from BM_KM where FL<>?");
    db::Params p{QStringLiteral("*")};
    if (activeOnly) {
        sql += QStringLiteral(" and QY_FLAG=?");
        p << QStringLiteral("T");
    }
    db::Query q = db.query(sql + QStringLiteral(" order by BM"), p);
    while (q.next()) {
        SubjectRow r;
        r.id = q.text(QStringLiteral("ID"));
        r.code = q.text(QStringLiteral("BM"));
        r.name = q.text(QStringLiteral("MC"));
        r.level = int(q.integer(QStringLiteral("CC")));
        r.direction = q.text(QStringLiteral("FX"));
        r.parent = q.text(QStringLiteral("FL"));
        chart << r;
    }
    // Rows from this index on were added by the merge; the accounts read above keep the level
    // stored with them.
    const int known = int(chart.size());
    chart = mergeSubjectOpeningBalances(db, chart, indent, year);
    // Lines of auxiliary items have no account of their own: one level below
    // the account they are kept under.
    for (int i = known; i < chart.size(); ++i)
        chart[i].level = int(chart[i].id.count(QLatin1Char(',')));
    return chart;
}

// The balance on the account's side and the side shown with it.
void setBalance(LedgerRow& row, bool debitSide, const QString& side, const Decimal& debit, const Decimal& credit)
{
    // A balance against the account's side stays on that side with a minus: 30 debit and 50 credit
    // on a debit account give -20 under 借. Only an exact zero is marked 平.
    const Decimal b = debitSide ? debit - credit : credit - debit;
    row.side = b.isZero() ? kEven : side;
    row.balance = shown(b);
}

// Splits the account list of a balance sheet line; spaces and empty parts are ignored, so "1001,
// 1002,," gives two codes.
QStringList codeList(const QString& text)
{
    QStringList out;
    for (const QString& c : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString t = c.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

// 1 for the left side (assets, costs), 2 for the right side (liabilities,
// equity), 0 for codes of no side (profit and loss).
int sideOf(const QString& code)
{
    if (code.isEmpty())
        return 0;
    // The first digit alone decides: 1002 and 4001 belong left, 2202 and 3001 right, and a code
    // starting with 5 or 6 is passed over by the balance sheet.
    switch (code.at(0).unicode()) {
    case '1':
    case '4': return 1;
    case '2':
    case '3': return 2;
    default: return 0;
    }
}


// Lets a blank amount take part in sums as zero.
Decimal value(const Amount& a)
{
    return a.value_or(Decimal());
}

} // namespace

bool Account::debit() const
{
    return side == kDebit;
}

// The opening balances belong to one year, so a range over two years would have no single starting
// point. Invalid dates get the same refusal. The order of the two dates is not checked here.
void Ledgers::checkRange(const QDate& from, const QDate& to)
{
    if (!from.isValid() || !to.isValid() || from.year() != to.year())
        throw BooksError(QStringLiteral("日期范围不能跨年度！"));
}

// Looks for the exact code; nullopt when there is none, which ledger turns into its refusal.
std::optional<Account> Ledgers::account(const QString& code)
{
    db::Query q = m_db.query(QStringLiteral("select ID,BM,MC,QC,FX,CC,FZ_DW,FZ_CK,FZ_BM,FZ_YG from BM_KM where BM=?"),
                             {code});
    if (!q.next())
        return std::nullopt;
    return readAccount(q);
}

// An account can carry several flags but is analysed by one kind; the order of the tests is the
// priority, so an account flagged for both employee and partner counts as Employee.
AuxItem::Kind Ledgers::auxKind(const Account& a)
{
    if (a.flagEmployee)
        return AuxItem::Kind::Employee;
    if (a.flagDepartment)
        return AuxItem::Kind::Department;
    if (a.flagWarehouse)
        return AuxItem::Kind::Warehouse;
    if (a.flagPartner)
        return AuxItem::Kind::Partner;
    return AuxItem::Kind::None;
}

// Sums the movements per code on each level, so a parent includes its sub-accounts. Adding up all
// the values of the result would therefore count the same line several times. An inverted range
// gives an empty result.
QHash<QString, Movement> Ledgers::movements(const QDate& from, const QDate& to, bool withCarryForward)
{
    QHash<QString, Movement> out;
    if (from > to)
        return out;
    db::Params p;
    const QString sql = QStringLiteral("select M.KM1BM,M.KM2BM,M.KM3BM,M.KMBM,sum(M.JFJE) as JFJE,sum(M.DFJE) as DFJE")
        + voucherRange(p, from, to, withCarryForward) + QStringLiteral(" group by M.KM1BM,M.KM2BM,M.KM3BM,M.KMBM");
    db::Query q = m_db.query(sql, p);
    while (q.next()) {
        const Movement m{q.decimal(QStringLiteral("JFJE"), 4), q.decimal(QStringLiteral("DFJE"), 4)};
        QStringList codes;
        for (const char* c : {"KM1BM", "KM2BM", "KM3BM", "KMBM"}) {
            const QString code = q.text(QString::fromLatin1(c)).trimmed();
            // An account often stands both in its level column and in KMBM. With 1002, 100201,
            // empty, 100201 the line goes once to 1002 and once to 100201; without this test the
            // second would get it twice.
            if (!code.isEmpty() && !codes.contains(code))
                codes << code;
        }
        for (const QString& code : codes)
            out[code] += m;
    }
    return out;
}

// Builds the opening row, the rows of the range, and then the period and cumulative totals. The
// rows first hold plain sums; a later pass over them works out the running balance and converts
// the amounts for display.
Ledger Ledgers::ledger(const LedgerRequest& r)
{
    const std::optional<Account> acc = r.account.isEmpty() ? std::nullopt : account(r.account);
    // Besides an unknown code this refuses a category, whose path is just the first character of
    // its code, and accounts with no path or a negative level, since they have no level column to
    // filter on.
    if (!acc || acc->path == acc->code.left(1) || acc->path.isEmpty() || acc->level < 0)
        throw BooksError(QStringLiteral("请选择科目！"));
    checkRange(r.from, r.to);

    static const char* const levelColumn[] = {"M.KM1BM", "M.KM2BM", "M.KM3BM"};
    // The account is matched in the column of its own level: level 0 looks in KM1BM and so brings
    // in the lines of its sub-accounts, level 1 looks in KM2BM. The clamp keeps the index inside
    // the array.
    QString filter = QStringLiteral(" and ") + QLatin1String(levelColumn[std::clamp(acc->level, 0, 2)])
        + QStringLiteral("=?");
    // Values for `filter`, kept apart because the filter text follows voucherRange in each
    // statement; they are appended as p + fp, and the other order would bind them to the wrong
    // placeholders.
    db::Params fp{acc->code};
    QString openingCode = acc->code;
    Ledger out;
    out.accountName = acc->fullName.isEmpty() ? acc->name : acc->fullName;
    if (r.item.kind != AuxItem::Kind::None && !r.item.code.isEmpty()) {
        static const QHash<AuxItem::Kind, QString> itemColumn{{AuxItem::Kind::Partner, QStringLiteral("M.DWBM")},
                                                              {AuxItem::Kind::Warehouse, QStringLiteral("M.CKBM")},
                                                              {AuxItem::Kind::Department, QStringLiteral("M.BMBM")},
                                                              {AuxItem::Kind::Employee, QStringLiteral("M.YGBM")}};
        filter += QStringLiteral(" and ") + itemColumn.value(r.item.kind) + QStringLiteral("=?");
        fp << r.item.code;
        // The opening bill keeps an auxiliary item under the account code and item code joined
        // without a separator: account 1122 with item 0001 is looked up as 11220001.
        openingCode += r.item.code;
        out.accountName += QStringLiteral(" - ") + r.item.name;
    }

    const QDate y0(r.from.year(), 1, 1);
    Decimal openDebit, openCredit;
    {
        db::Query q = m_db.query(QStringLiteral("select sum(M.NC_JF) as NC_JF,sum(M.NC_DF) as NC_DF,sum(M.LJ_JF) as LJ_JF,"
                                                "sum(M.LJ_DF) as LJ_DF from QCKMD_ZB Z join QCKMD_MX M on Z.ID=M.ID where ")
                                     + m_db.dialect().datePart(db::DatePart::Year, QStringLiteral("Z.RQ"))
                                     + QStringLiteral("=? and Z.SH=? and M.KMBM=?"),
                                 {r.from.year(), QStringLiteral("T"), openingCode});
        if (q.next()) {
            openDebit = q.decimal(QStringLiteral("NC_JF"), 4) + q.decimal(QStringLiteral("LJ_JF"), 4);
            openCredit = q.decimal(QStringLiteral("NC_DF"), 4) + q.decimal(QStringLiteral("LJ_DF"), 4);
        }
    }
    // When the range starts on 1 January nothing precedes it, and the day before would lie in the
    // previous year. Otherwise the vouchers up to that day are added to the opening, carry-forward
    // vouchers included.
    if (r.from > y0) {
        db::Params p;
        const QString sql = QStringLiteral("select sum(M.JFJE) as JFJE,sum(M.DFJE) as DFJE")
            + voucherRange(p, y0, r.from.addDays(-1), true) + filter;
        db::Query q = m_db.query(sql, p + fp);
        if (q.next()) {
            openDebit += q.decimal(QStringLiteral("JFJE"), 4);
            openCredit += q.decimal(QStringLiteral("DFJE"), 4);
        }
    }
    LedgerRow opening;
    opening.summary = QStringLiteral("期初余额");
    opening.debit = Amount(openDebit);
    opening.credit = Amount(openCredit);
    out.rows << opening;

    db::Params p;
    QString sql;
    // Both forms return RQ, JFJE and DFJE under the same names, so one loop reads them; the
    // voucher columns exist only in the detailed form and are read only there.
    if (r.detail)
        sql = QStringLiteral("select Z.ID,Z.RQ,Z.DJMC,Z.DJID,M.ZY,M.JFJE,M.DFJE") + voucherRange(p, r.from, r.to, true)
            + filter + QStringLiteral(" order by Z.RQ,Z.ID,M.XH");
    else
        sql = QStringLiteral("select Z.RQ,sum(M.JFJE) as JFJE,sum(M.DFJE) as DFJE") + voucherRange(p, r.from, r.to, true)
            + filter + QStringLiteral(" group by Z.RQ order by Z.RQ");
    Decimal pd, pc;
    db::Query q = m_db.query(sql, p + fp);
    while (q.next()) {
        LedgerRow row;
        row.date = q.dateTime(QStringLiteral("RQ")).date();
        if (r.detail) {
            row.voucher = q.text(QStringLiteral("ID"));
            row.summary = q.text(QStringLiteral("ZY"));
            row.sourceName = q.text(QStringLiteral("DJMC"));
            row.sourceBill = q.text(QStringLiteral("DJID"));
        } else {
            row.summary = QStringLiteral("汇总");
        }
        row.debit = Amount(q.decimal(QStringLiteral("JFJE"), 4));
        row.credit = Amount(q.decimal(QStringLiteral("DFJE"), 4));
        pd += *row.debit;
        pc += *row.credit;
        out.rows << row;
    }

    const bool debitSide = acc->debit();
    Decimal sd, sc;
    // The opening row is the first of out.rows, so the sums start from it. On a debit account with
    // an opening of 100 debit, then 50 debit and 30 credit, the balances run 100, 150, 120. The
    // balance is set before the amounts are replaced by their display form.
    for (LedgerRow& row : out.rows) {
        sd += value(row.debit);
        sc += value(row.credit);
        setBalance(row, debitSide, acc->side, sd, sc);
        row.debit = shown(value(row.debit));
        row.credit = shown(value(row.credit));
    }
    // The period row covers the range without the opening, the closing row includes it. In the
    // example above the first shows 50, 30 and a balance of 20, the second 150, 30 and 120. Both
    // are added after the running pass, which would otherwise count them as movements.
    LedgerRow period;
    period.summary = QStringLiteral("本期发生额及本期余额");
    period.debit = shown(pd);
    period.credit = shown(pc);
    setBalance(period, debitSide, acc->side, pd, pc);
    out.rows << period;
    LedgerRow closing;
    closing.summary = QStringLiteral("累计发生额及期未余额");
    closing.debit = shown(sd);
    closing.credit = shown(sc);
    setBalance(closing, debitSide, acc->side, sd, sc);
    out.rows << closing;
    return out;
}

// Lists the accounts in use and the lines of auxiliary items, with or without movements. Both
// halves of the year come from one statement and are looked up by code; a code without vouchers
// gets an empty Movement.
QList<BalanceRow> Ledgers::balanceTable(const QDate& from, const QDate& to)
{
    checkRange(from, to);
    const QList<SubjectRow> chart = chartWithOpenings(m_db, from.year(), true, true);
    // Every code of a line's levels (KM1BM, KM2BM, KM3BM and a deeper KMBM)
    // gets the line's amounts.
    QHash<QString, Movement> before, period;
    yearMovements(m_db, from, to, QStringLiteral("M.KM1BM,M.KM2BM,M.KM3BM,M.KMBM"),
                  [&](const db::Query& q, bool inRange, const Movement& m) {
                      QHash<QString, Movement>& out = inRange ? period : before;
                      QStringList codes;
                      for (const char* c : {"KM1BM", "KM2BM", "KM3BM", "KMBM"}) {
                          const QString code = q.text(QString::fromLatin1(c)).trimmed();
                          if (!code.isEmpty() && !codes.contains(code))
                              codes << code;
                      }
                      for (const QString& code : codes)
                          out[code] += m;
                  });
    QList<BalanceRow> out;
    out.reserve(chart.size());
    for (const SubjectRow& a : chart)
        out << balanceRow(a, before.value(a.code), period.value(a.code));
    // The merge puts the item lines behind the accounts, so the table is sorted again by code; the
    // stable sort leaves rows with equal codes in the order they had.
    std::stable_sort(out.begin(), out.end(), [](const BalanceRow& a, const BalanceRow& b) { return a.code < b.code; });
    return out;
}

// Builds its rows with the same balanceRow as the balance table, so both show equal figures for a
// level-1 account. Sub-accounts are left out because their amounts are already inside the level-1
// sums and would count twice in the total.
QList<TrialRow> Ledgers::trialBalance(const QDate& from, const QDate& to)
{
    checkRange(from, to);
    const QList<SubjectRow> chart = chartWithOpenings(m_db, from.year(), true, true);
    // The level-1 accounts only: a line's amounts count for the level-1
    // account it names (KM1BM), summed by that column alone.
    QHash<QString, Movement> before, period;
    yearMovements(m_db, from, to, QStringLiteral("M.KM1BM"), [&](const db::Query& q, bool inRange, const Movement& m) {
        const QString code = q.text(QStringLiteral("KM1BM")).trimmed();
        if (!code.isEmpty())
            (inRange ? period : before)[code] += m;
    });
    QList<BalanceRow> table;
    for (const SubjectRow& a : chart)
        if (a.level == 0)
            table << balanceRow(a, before.value(a.code), period.value(a.code));
    std::stable_sort(table.begin(), table.end(), [](const BalanceRow& a, const BalanceRow& b) { return a.code < b.code; });
    QList<TrialRow> out;
    Decimal t[6];
    for (const BalanceRow& b : table) {
        // An account with neither an opening balance nor movements this year is dropped. One whose
        // earlier movements cancel out to a zero opening still appears, as its turnover before the
        // range counts as moved.
        const bool moved = b.beforeDebit || b.beforeCredit || b.periodDebit || b.periodCredit;
        if (!moved && !b.openingDebit && !b.openingCredit)
            continue;
        TrialRow r;
        r.code = b.code;
        r.name = b.name.trimmed();
        r.side = b.side;
        r.openingDebit = b.openingDebit;
        r.openingCredit = b.openingCredit;
        r.periodDebit = b.periodDebit;
        r.periodCredit = b.periodCredit;
        r.closingDebit = b.closingDebit;
        r.closingCredit = b.closingCredit;
        // The order of these six columns is also the order of t[0] to t[5] in the total row below;
        // a change has to be made in both places.
        const Amount* cols[6] = {&r.openingDebit, &r.openingCredit, &r.periodDebit,
                                 &r.periodCredit, &r.closingDebit,  &r.closingCredit};
        for (int i = 0; i < 6; ++i)
            t[i] += value(*cols[i]);
        out << r;
    }
    // Added after sorting, so the total stays last whatever its code compares to.
    TrialRow total;
    total.code = QStringLiteral("99999");
    total.name = QStringLiteral("合 计");
    total.openingDebit = shown(t[0]);
    total.openingCredit = shown(t[1]);
    total.periodDebit = shown(t[2]);
    total.periodCredit = shown(t[3]);
    total.closingDebit = shown(t[4]);
    total.closingCredit = shown(t[5]);
    out << total;
    return out;
}

// Reads the layout only; the amounts are filled in by incomeStatement. The ID order matters there,
// since subtotals depend on the rows above them. A line number that is null or 0 is read as no
// number.
QList<IncomeLine> Ledgers::incomeDefinition()
{
    QList<IncomeLine> out;
    db::Query q = m_db.query(QStringLiteral("select ID,XM,HC,KMBM,YSF from GG_LRB order by ID"));
    while (q.next()) {
        IncomeLine l;
        l.id = int(q.integer(QStringLiteral("ID")));
        l.item = q.text(QStringLiteral("XM"));
        if (!q.isNull(QStringLiteral("HC")) && q.integer(QStringLiteral("HC")) != 0)
            l.line = int(q.integer(QStringLiteral("HC")));
        l.account = q.text(QStringLiteral("KMBM")).trimmed();
        l.op = q.text(QStringLiteral("YSF")).trimmed();
        out << l;
    }
    return out;
}

// Updates existing rows by ID and inserts or deletes none; the computed amounts are not stored.
// The commit comes after the last update, so an exception on the way leaves the method without
// committing.
void Ledgers::saveIncomeDefinition(const QList<IncomeLine>& lines)
{
    db::Transaction tr(m_db);
    for (const IncomeLine& l : lines)
        m_db.exec(QStringLiteral("update GG_LRB set XM=?,HC=?,KMBM=?,YSF=? where ID=?"),
                  {l.item, l.line ? QVariant(*l.line) : QVariant(QMetaType(QMetaType::Int)), l.account, l.op, l.id});
    tr.commit();
}

// One table row holds two independent lines, the left side in the columns ending in 1 and the
// right side in those ending in 2, so one reader serves both with the digit as suffix.
QList<SheetRow> Ledgers::sheetDefinition()
{
    QList<SheetRow> out;
    db::Query q = m_db.query(
        QStringLiteral("select ID,KMBM1,KMMC1,HC1,GS1,KMBM2,KMMC2,HC2,GS2 from GG_ZCFZB order by ID"));
    while (q.next()) {
        SheetRow r;
        r.id = int(q.integer(QStringLiteral("ID")));
        auto read = [&q](SheetLine& l, const QString& n) {
            l.accounts = q.text(QStringLiteral("KMBM") + n).trimmed();
            l.name = q.text(QStringLiteral("KMMC") + n);
            if (!q.isNull(QStringLiteral("HC") + n) && q.integer(QStringLiteral("HC") + n) != 0)
                l.line = int(q.integer(QStringLiteral("HC") + n));
            l.formula = q.text(QStringLiteral("GS") + n).trimmed();
        };
        read(r.left, QStringLiteral("1"));
        read(r.right, QStringLiteral("2"));
        out << r;
    }
    return out;
}

void Ledgers::saveSheetDefinition(const QList<SheetRow>& rows)
{
    db::Transaction tr(m_db);
    // A typed null, so that a missing line number is still bound as an integer.
    const QVariant noLine(QMetaType(QMetaType::Int));
    for (const SheetRow& r : rows)
        m_db.exec(QStringLiteral("update GG_ZCFZB set KMBM1=?,KMMC1=?,HC1=?,GS1=?,KMBM2=?,KMMC2=?,HC2=?,GS2=? where ID=?"),
                  {r.left.accounts, r.left.name, r.left.line ? QVariant(*r.left.line) : noLine, r.left.formula,
                   r.right.accounts, r.right.name, r.right.line ? QVariant(*r.right.line) : noLine, r.right.formula,
                   r.id});
    tr.commit();
}

// Fills the lines from the top down with the amounts of the range and of the year to `to`.
// Carry-forward vouchers are left out of both, or their lines would count as income and expense.
QList<IncomeLine> Ledgers::incomeStatement(const QDate& from, const QDate& to)
{
    checkRange(from, to);
    const QDate y0(from.year(), 1, 1);
    QHash<QString, SubjectRow> chart;
    for (const SubjectRow& a : chartWithOpenings(m_db, from.year(), false, false))
        chart.insert(a.code, a);
    const QHash<QString, Movement> range = movements(from, to, false);
    const QHash<QString, Movement> year = movements(y0, to, false);
    QList<IncomeLine> lines = incomeDefinition();
    // Running totals for the range (tb) and the year (tl).
    Decimal tb, tl;
    for (IncomeLine& l : lines) {
        l.period.reset();
        l.year.reset();
        if (l.account.isEmpty()) {
            // A "=" line shows the totals so far and does not reset them: +1000, -600, =, -100, =
            // gives 400 and then 300. Other lines without an account stay blank, as headings do.
            if (l.op == QLatin1String("=")) {
                l.period = shown(tb);
                l.year = shown(tl);
            }
            continue;
        }
        const Movement r = range.value(l.account);
        const Movement y = year.value(l.account);
        const SubjectRow a = chart.value(l.account);
        // A "+" line counts credit minus debit and raises the totals. Any other operator with an
        // account counts debit minus credit and lowers them, so an expense of 600 shows as 600 but
        // takes 600 off.
        if (l.op == QLatin1String("+")) {
            const Decimal v = r.credit - r.debit;
            const Decimal w = a.opening + a.yearCredit + y.credit - y.debit;
            tb += v;
            tl += w;
            l.period = shown(v);
            l.year = shown(w);
        } else {
            const Decimal v = r.debit - r.credit;
            const Decimal w = a.opening + a.yearDebit + y.debit - y.credit;
            tb -= v;
            tl -= w;
            l.period = shown(v);
            l.year = shown(w);
        }
    }
    return lines;
}

// Works in three steps that must keep their order: note which row lists which code, collect
// movements and openings per row, then compute the lines in ID order, including formulas. The
// arrays are indexed by sideOf, 1 for left and 2 for right; index 0 is unused.
QList<SheetRow> Ledgers::balanceSheet(const QDate& cutOff)
{
    const QDate y0(cutOff.year(), 1, 1);
    QList<SheetRow> rows = sheetDefinition();
    // Which row lists a code, per side: the first in ID order.
    QHash<QString, int> listed[3];
    QSet<int> lineNumbers[3];
    for (int i = 0; i < rows.size(); ++i) {
        // Passing the stored index as the default keeps the first row that lists a code; a later
        // row naming it again does not take it over.
        for (const QString& c : codeList(rows[i].left.accounts))
            listed[1].insert(c, listed[1].value(c, i));
        for (const QString& c : codeList(rows[i].right.accounts))
            listed[2].insert(c, listed[2].value(c, i));
        if (rows[i].left.line)
            lineNumbers[1].insert(*rows[i].left.line);
        if (rows[i].right.line)
            lineNumbers[2].insert(*rows[i].right.line);
    }
    auto lineOf = [&rows](int row, int side) -> SheetLine& { return side == 1 ? rows[row].left : rows[row].right; };
    struct Collected {
        Decimal nc, jf, df;
    };
    QHash<int, Collected> collected[3]; // by row

    // Movements of the year to the cut-off, carry-forward vouchers included:
    // a line takes its level-1 code's row, else its level-2 code's, else its
    // level-3 code's.
    {
        db::Params p;
        const QString sql = QStringLiteral("select M.KM1BM,M.KM2BM,M.KM3BM,sum(M.JFJE) as JFJE,sum(M.DFJE) as DFJE")
            + voucherRange(p, y0, cutOff, true) + QStringLiteral(" group by M.KM1BM,M.KM2BM,M.KM3BM");
        db::Query q = m_db.query(sql, p);
        while (q.next()) {
            const QString km1 = q.text(QStringLiteral("KM1BM")).trimmed();
            const int side = sideOf(km1);
            if (!side)
                continue;
            // Tries the levels from the top and stops at the first listed code. If 1002 and 100201
            // are both listed, a line on 100201 goes to the row of 1002 alone, so no voucher line
            // is counted twice. Lines with no listed code are left out.
            for (const char* c : {"KM1BM", "KM2BM", "KM3BM"}) {
                const QString code = q.text(QString::fromLatin1(c)).trimmed();
                if (code.isEmpty() || !listed[side].contains(code))
                    continue;
                Collected& t = collected[side][listed[side].value(code)];
                t.jf += q.decimal(QStringLiteral("JFJE"), 4);
                t.df += q.decimal(QStringLiteral("DFJE"), 4);
                break;
            }
        }
    }
    // The year-start amounts and the opening bill's year amounts.
    for (const SubjectRow& a : chartWithOpenings(m_db, cutOff.year(), false, false)) {
        const int side = sideOf(a.code);
        if (!side || !listed[side].contains(a.code))
            continue;
        const int row = listed[side].value(a.code);
        // The line takes the direction of its account, which the closing formula below needs.
        // Where a row lists several accounts, the last one met in the chart decides.
        lineOf(row, side).side = a.direction;
        Collected& t = collected[side][row];
        t.nc += a.opening;
        t.jf += a.yearDebit;
        t.df += a.yearCredit;
    }

    struct Entries {
        Decimal nc, jf, df, ye;
    };
    QHash<int, Entries> table[3]; // by line number
    for (int i = 0; i < rows.size(); ++i) {
        for (int side = 1; side <= 2; ++side) {
            SheetLine& l = lineOf(i, side);
            // A line without a number gets no amounts, and no formula can refer to it.
            if (!l.line)
                continue;
            const int n = *l.line;
            if (!l.formula.isEmpty()) {
                QString f = l.formula;
                // "H3 + H4 - H5" is reduced to "3+4-5"; the H before a line number is optional.
                f.remove(QLatin1Char('H'));
                f.remove(QLatin1Char(' '));
                Entries e = table[side].value(n);
                int at = 0;
                while (at < f.size()) {
                    // A term without a sign, such as the first, is added. Each round either throws
                    // or moves past one term, so the loop ends; an empty term, as in "3++4" or a
                    // trailing "+", fails the number test below.
                    int sign = 1;
                    if (f.at(at) == QLatin1Char('+') || f.at(at) == QLatin1Char('-')) {
                        sign = f.at(at) == QLatin1Char('-') ? -1 : 1;
                        ++at;
                    }
                    int end = at;
                    while (end < f.size() && f.at(end) != QLatin1Char('+') && f.at(end) != QLatin1Char('-'))
                        ++end;
                    bool ok = false;
                    const QString term = f.mid(at, end - at);
                    const int ref = term.toInt(&ok);
                    if (!ok)
                        throw BooksError(QStringLiteral("计算公式“%1”有误：“%2”不是行次！").arg(l.formula, term));
                    if (!lineNumbers[side].contains(ref))
                        throw BooksError(QStringLiteral("计算公式“%1”有误：没有第%2行！").arg(l.formula).arg(ref));
                    // References stay on their own side of the sheet. The rows are worked in ID
                    // order, so the lines a formula adds up have to stand before it.
                    const Entries r = table[side].value(ref);
                    const Decimal s(sign);
                    e.nc += s * r.nc;
                    e.jf += s * r.jf;
                    e.df += s * r.df;
                    e.ye += s * r.ye;
                    at = end;
                }
                table[side][n] = e;
                l.yearStart = shown(e.nc);
                l.debit = shown(e.jf);
                l.credit = shown(e.df);
                l.closing = shown(e.ye);
            } else if (n > 0) {
                const Collected c = collected[side].value(i);
                // The year-start amount is already on the account's own side, so only the
                // movements change sign: 100 with 50 debit and 30 credit closes at 120 on a debit
                // line and at 80 on a credit line.
                Entries e{c.nc, c.jf, c.df, l.side == kDebit ? c.nc + c.jf - c.df : c.df - c.jf + c.nc};
                table[side][n] = e;
                l.yearStart = shown(e.nc);
                l.debit = shown(e.jf);
                l.credit = shown(e.df);
                l.closing = shown(e.ye);
            }
        }
    }
    return rows;
}

} // namespace lc::books
