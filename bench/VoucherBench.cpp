// Booking 100,000 approved sales issues into vouchers through the voucher
// generator against a hand-written run doing the same reads, stamps and
// inserts over the databases' own client libraries (NativeSql.h: its own
// connection, statements prepared once), in the same process. The bills are
// two make dates of 50,000 each (a serial series holds 99,999 numbers per
// operator and date); each bill gets its revenue voucher (receivable,
// revenue, output tax) and its cost voucher (cost, stock): 200,000 headers
// and 500,000 lines. Seeding and clearing are not timed.
//
// SQLite always; PostgreSQL when LANCHUAN_TEST_PG names a server.
// LANCHUAN_BENCH_BILLS changes the number of bills (even, at most 199,998).
#include "NativeSql.h"
#include "books/VoucherGenerator.h"
#include "core/db/Transaction.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace lc;
using lc::db::DbKind;
using bench::Value;

namespace {

// The first of the two make dates. The seeding puts the even-numbered bills on it and the
// odd-numbered ones on the day after.
const QDate firstDay(2024, 3, 11);

// Rounds the setting down to an even number so that both days get equally many bills: 50,001
// becomes 50,000. An unset, zero, negative or non-numeric setting gives 100,000.
int billCount()
{
    const int n = qEnvironmentVariableIntValue("LANCHUAN_BENCH_BILLS");
    return n > 0 ? n - n % 2 : 100000;
}

// The padding to seven digits makes text order equal to number order, so a day's bills sort by ID
// as they were seeded. 42 gives XS0000042.
QString billNo(int i)
{
    return QStringLiteral("XS%1").arg(i, 7, 10, QLatin1Char('0'));
}

// The approved, unbooked bills: half on each of two days, 100 customers.
void seed(db::Database& db)
{
    // Only the row count decides whether the bills already there are kept; their contents are not
    // compared.
    if (db.scalar(QStringLiteral("select count(*) from XSD_ZB")).toInt() == billCount())
        return;
    db::Transaction tr(db);
    db.exec(QStringLiteral("delete from XSD_ZB"));
    db::BulkInserter rows(db, QStringLiteral("XSD_ZB"),
                          {QStringLiteral("ID"), QStringLiteral("RQ"), QStringLiteral("SH"), QStringLiteral("ZY"),
                           QStringLiteral("DWBM"), QStringLiteral("DWMC"), QStringLiteral("CKBM"), QStringLiteral("CKMC"),
                           QStringLiteral("ZJE"), QStringLiteral("ZSE"), QStringLiteral("YJS"), QStringLiteral("XJS"),
                           QStringLiteral("TJE"), QStringLiteral("ZCB")});
    // Bill 7 gets customer C007, ZJE 107, ZSE 17, YJS 124 and ZCB 67. ZJE, ZSE and ZCB are never
    // zero, while XJS and TJE always are, so each bill yields three revenue lines and two cost
    // lines. The counts tested in bookBills depend on this.
    for (int i = 0; i < billCount(); ++i) {
        const QString customer = QStringLiteral("C%1").arg(i % 100, 3, 10, QLatin1Char('0'));
        const Decimal amount = Decimal(100 + i % 50);
        const Decimal tax = Decimal::fromString(u"17");
        rows.add({billNo(i), QDateTime(firstDay.addDays(i % 2), QTime(10, 0)), QStringLiteral("T"),
                  QStringLiteral("销售出库[配件]"), customer, QString(QStringLiteral("客户") + customer), QStringLiteral("01"),
                  QStringLiteral("总店"), amount.toVariant(), tax.toVariant(), (amount + tax).toVariant(),
                  Decimal().toVariant(), Decimal().toVariant(), Decimal(60 + i % 30).toVariant()});
    }
    rows.flush();
    tr.commit();
}

// Back to unbooked: no vouchers, no stamps.
void clear(db::Database& db)
{
    db::Transaction tr(db);
    db.exec(QStringLiteral("delete from JZPZ_MX"));
    db.exec(QStringLiteral("delete from JZPZ_ZB"));
    // The baseline picks its bills by an empty PZH and would find nothing to book if the stamps
    // stayed.
    db.exec(QStringLiteral("update XSD_ZB set PZH=null"));
    tr.commit();
    // PostgreSQL refuses vacuum inside a transaction block, so this has to follow the commit. It
    // removes the dead row versions left by the deletes and the update, and refreshes the
    // planner's statistics before the next run.
    if (db.kind() == DbKind::PostgreSQL)
        db.exec(QStringLiteral("vacuum analyze XSD_ZB")), db.exec(QStringLiteral("vacuum analyze JZPZ_ZB")), db.exec(QStringLiteral("vacuum analyze JZPZ_MX"));
}

// An amount as stored, in hundredths (the bench's amounts have two places).
long long cents(const char* text)
{
    if (!text || !*text)
        return 0;
    // Rounding is needed because the product can fall just short of the whole number: 1.15 * 100
    // comes out slightly below 115, and truncating would give 114.
    return std::llround(std::strtod(text, nullptr) * 100);
}

std::string money(long long c)
{
    char buf[32];
    // The sign is printed apart because integer division loses it for amounts under one unit: -5
    // gives "-0.05", and 12400 gives "124.00".
    std::snprintf(buf, sizeof buf, "%s%lld.%02lld", c < 0 ? "-" : "", (c < 0 ? -c : c) / 100, (c < 0 ? -c : c) % 100);
    return buf;
}

// The hand-written side: per make date one transaction that reads the
// highest serial, the bills and their (here empty) settlement rows, stamps
// each bill with a prepared conditional update that must hit one row, and
// writes the headers and lines: on SQLite one prepared insert per row, on
// PostgreSQL one insert over arrays (unnest) per 5,000 bills. The accounts
// are the standard chart's, fixed in the program.
class Baseline {
public:
    explicit Baseline(const db::ConnectionSpec& spec) : m_db(spec)
    {
        // The colon follows '9' in ASCII, so the range from the prefix to the prefix plus ":"
        // covers the numbers that continue it with digits. The length test keeps only those with a
        // five-digit serial, among which the highest text is also the highest number.
        m_top = m_db.prepare("select max(PZH) from JZPZ_ZB where PZH>=$1 and PZH<$2 and length(PZH)=$3");
        m_bills = m_db.prepare("select ID,ZY,DWBM,DWMC,CKBM,CKMC,ZJE,ZSE,YJS,XJS,TJE,ZCB from XSD_ZB "
                               "where RQ<$1 and (PZH is null or PZH='') and SH='T' order by RQ,ID");
        m_settlement = m_db.prepare("select ID,KM1BM,KM2BM,KM3BM,KMBM,KMQC,JSJE from XSD_JS where ID in (select ID from "
                                    "XSD_ZB where RQ<$1 and (PZH is null or PZH='') and SH='T') and JSJE<>0 order by ID,XH");
        // Repeats the conditions of the bill query, so a bill stamped in the meantime updates no
        // row and book sees it in the returned count.
        m_stamp = m_db.prepare("update XSD_ZB set PZH=$1 where ID=$2 and (PZH is null or PZH='') and SH='T'");
        if (m_db.isPostgres()) {
            // unnest walks the arrays in parallel: the elements at one position of $2, $3 and $4
            // form one header row, and $1 is the date they all share.
            m_header = m_db.prepare(
                "insert into JZPZ_ZB(ID,RQ,PZZ,FJS,ZDR,SHR,SH,DJLX,DJMC,DJID,PZH) "
                "select i,cast($1 as timestamp),'记帐',1,'张三','张三','T','XSD','销售出库单',b,n "
                "from unnest(cast($2 as text[]),cast($3 as text[]),cast($4 as text[])) as h(i,b,n)");
            // Amounts and optional codes travel as text with an empty string for a missing value.
            // nullif turns those into nulls before the cast, since an empty string does not cast
            // to numeric.
            m_line = m_db.prepare(
                "insert into JZPZ_MX(ID,XH,ZY,KM1BM,KM2BM,KM3BM,KMBM,KMQC,JFJE,DFJE,DWBM,CKBM) "
                "select i,x,z,k1,nullif(k2,''),nullif(k3,''),k,q,cast(nullif(d,'') as numeric),"
                "cast(nullif(c,'') as numeric),nullif(w,''),nullif(s,'') from unnest(cast($1 as text[]),"
                "cast($2 as int[]),cast($3 as text[]),cast($4 as text[]),cast($5 as text[]),cast($6 as text[]),"
                "cast($7 as text[]),cast($8 as text[]),cast($9 as text[]),cast($10 as text[]),cast($11 as text[]),"
                "cast($12 as text[])) as l(i,x,z,k1,k2,k3,k,q,d,c,w,s)");
        } else {
            // The placeholders are numbered so that the date comes first, as in the PostgreSQL
            // statement, although the ID is the first column.
            m_header = m_db.prepare("insert into JZPZ_ZB(ID,RQ,PZZ,FJS,ZDR,SHR,SH,DJLX,DJMC,DJID,PZH) "
                                    "values($2,$1,'记帐',1,'张三','张三','T','XSD','销售出库单',$3,$4)");
            m_line = m_db.prepare("insert into JZPZ_MX(ID,XH,ZY,KM1BM,KM2BM,KM3BM,KMBM,KMQC,JFJE,DFJE,DWBM,CKBM) "
                                  "values($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$12)");
        }
    }

    // Books every unbooked bill dated before the end of the given day, not just that day's. The
    // days must therefore be booked in ascending order: starting with the second would put the
    // first day's bills under its date and serials too.
    void book(const QDate& day)
    {
        const std::string prefix = day.toString(QStringLiteral("yyMMdd")).toStdString() + "0019";
        const std::string date = day.toString(QStringLiteral("yyyy-MM-dd")).toStdString() + " 00:00:00";
        const std::string bound = day.addDays(1).toString(QStringLiteral("yyyy-MM-dd")).toStdString() + " 00:00:00";
        m_db.begin();
        int serial = 0;
        m_db.run(m_top, {Value::of(prefix), Value::of(prefix + ":"), Value::of((long long)prefix.size() + 5)},
                 [&](const bench::Row& r) {
                     // max gives one row even when nothing matches, with a null that leaves the
                     // serial at 0. Otherwise the prefix is skipped: 240311001900042 continues
                     // from 42, and the next bill gets 00043.
                     if (const char* t = r.text(0))
                         serial = std::atoi(t + prefix.size());
                 });
        struct BillRow {
            std::string id, summary, partner, partnerName, store, storeName;
            long long zje, zse, yjs, xjs, tje, zcb;
        };
        std::vector<BillRow> bills;
        // The bills are copied into memory first, so the select has finished before the stamps
        // update the same table.
        m_db.run(m_bills, {Value::of(bound)}, [&](const bench::Row& r) {
            auto t = [&](int c) { return std::string(r.text(c) ? r.text(c) : ""); };
            bills.push_back({t(0), t(1), t(2), t(3), t(4), t(5), cents(r.text(6)), cents(r.text(7)), cents(r.text(8)),
                             cents(r.text(9)), cents(r.text(10)), cents(r.text(11))});
        });
        // Settlement lines are not implemented here. The read is made for equal work, and any row
        // found stops the run rather than giving incomplete vouchers.
        m_db.run(m_settlement, {Value::of(bound)}, [&](const bench::Row&) {
            throw std::runtime_error("the bench's bills have no settlement rows");
        });
        for (const BillRow& b : bills) {
            char tail[16];
            std::snprintf(tail, sizeof tail, "%05d", ++serial);
            const std::string number = prefix + tail;
            if (m_db.run(m_stamp, {Value::of(number), Value::of(b.id)}) != 1)
                throw std::runtime_error("baseline stamp missed");
            // Both vouchers of a bill carry the same PZH, the one stamped on the bill; only the ID
            // suffix tells them apart.
            const std::string first = number + "-1", second = number + "-2";
            header(date, first, b.id, number);
            int xh = 0;
            // The seeded bill 7 gives a debit of 124.00 on 1131 and credits of 107.00 on 5101 and
            // 17.00 on 2171, so the voucher balances. Zero amounts get no line, and xh counts only
            // the lines written.
            if (b.yjs - b.xjs != 0)
                line(first, ++xh, b.summary, "1131", "1131" + b.partner, "", "1131" + b.partner,
                     "应收账款 - " + b.partnerName + "(" + b.partner + ")", money(b.yjs - b.xjs), "", b.partner, "");
            if (b.tje != 0)
                line(first, ++xh, b.summary, "5503", "550301", "", "550301", "财务费用 - 现金折扣", money(b.tje), "", "", "");
            if (b.zje != 0)
                line(first, ++xh, b.summary, "5101", "510101", "", "510101", "主营业务收入 - 商品销售收入", "", money(b.zje), "", "");
            if (b.zse != 0)
                line(first, ++xh, b.summary, "2171", "217101", "21710102", "21710102", "应交税金 - 增值税 - 销项税额", "",
                     money(b.zse), "", "");
            // The header depends on the cost as well, so a bill without cost leaves no empty
            // voucher.
            if (b.zcb != 0) {
                header(date, second, b.id, number);
                line(second, 1, b.summary, "5401", "", "", "5401", "主营业务成本", money(b.zcb), "", "", "");
                line(second, 2, b.summary, "1243", "1243" + b.store, "", "1243" + b.store,
                     "库存商品 - " + b.storeName + "(" + b.store + ")", "", money(b.zcb), "", b.store);
            }
            // Bounds the size of the arrays sent to PostgreSQL. On SQLite the rows are already
            // written and flush only resets the counter.
            if (++m_pendingBills == 5000)
                flush(date);
        }
        // Sends the remainder below 5,000 bills and must come before the commit. After an exact
        // multiple, such as 50,000, nothing is left and flush returns early.
        flush(date);
        m_db.commit();
    }

private:
    // Writes the row at once on SQLite and only collects it for flush on PostgreSQL. The order of
    // m_h must match $2 to $4 of the statement.
    void header(const std::string& date, const std::string& id, const std::string& bill, const std::string& number)
    {
        if (!m_db.isPostgres()) {
            m_db.run(m_header, {Value::of(date), Value::of(id), Value::of(bill), Value::of(number)});
            return;
        }
        m_h[0].push_back(id);
        m_h[1].push_back(bill);
        m_h[2].push_back(number);
    }
    void line(const std::string& id, int xh, const std::string& summary, const std::string& km1, const std::string& km2,
              const std::string& km3, const std::string& code, const std::string& name, const std::string& debit,
              const std::string& credit, const std::string& partner, const std::string& store)
    {
        if (!m_db.isPostgres()) {
            // The SQLite statement has no nullif, so missing values become nulls here.
            auto textOrNull = [](const std::string& s) { return s.empty() ? Value::null() : Value::of(s); };
            m_db.run(m_line, {Value::of(id), Value::of((long long)xh), Value::of(summary), Value::of(km1), textOrNull(km2),
                              textOrNull(km3), Value::of(code), Value::of(name),
                              debit.empty() ? Value::null() : Value::number(debit),
                              credit.empty() ? Value::null() : Value::number(credit), textOrNull(partner),
                              textOrNull(store)});
            return;
        }
        // This order fixes what each m_l column holds, and flush relies on it: m_l[0] goes to $1,
        // and m_l[1] to m_l[10] go to $3 to $12. The line number goes to $2 from m_xh. All twelve
        // arrays must grow together, because unnest fills shorter ones up with nulls.
        const std::string* v[] = {&id, &summary, &km1, &km2, &km3, &code, &name, &debit, &credit, &partner, &store};
        for (int i = 0; i < 11; ++i)
            m_l[i].push_back(*v[i]);
        m_xh.push_back(std::to_string(xh));
    }
    void flush(const std::string& date)
    {
        m_pendingBills = 0;
        if (!m_db.isPostgres() || m_h[0].empty())
            return;
        using N = bench::NativeDb;
        m_db.run(m_header, {Value::of(date), Value::of(N::array(m_h[0])), Value::of(N::array(m_h[1])),
                            Value::of(N::array(m_h[2]))});
        m_db.run(m_line, {Value::of(N::array(m_l[0])), Value::of(N::array(m_xh)), Value::of(N::array(m_l[1])),
                          Value::of(N::array(m_l[2])), Value::of(N::array(m_l[3])), Value::of(N::array(m_l[4])),
                          Value::of(N::array(m_l[5])), Value::of(N::array(m_l[6])), Value::of(N::array(m_l[7])),
                          Value::of(N::array(m_l[8])), Value::of(N::array(m_l[9])), Value::of(N::array(m_l[10]))});
        // Without clearing, the next flush would insert the same rows a second time.
        for (auto& c : m_h)
            c.clear();
        for (auto& c : m_l)
            c.clear();
        m_xh.clear();
    }

    bench::NativeDb m_db;
    int m_top, m_bills, m_settlement, m_stamp, m_header, m_line;
    int m_pendingBills = 0;
    std::vector<std::string> m_h[3], m_l[11], m_xh;
};

// Indexed by the number of the DbKind, so a further kind needs a larger array. It lives outside
// bookBills so that a repeated call for the same database skips the warm-up.
bool warmedUp[2] = {false, false};

void bookBills(benchmark::State& state, DbKind kind)
{
    test::TestAccountSet& set = bench::sharedAccountSet(kind);
    db::Database& db = set.db();
    seed(db);
    clear(db);
    Baseline baseline(set.spec());
    books::VoucherGenerator generator(db, QStringLiteral("001"), QStringLiteral("张三"), books::ClosedPeriod::none());
    const QStringList kinds{QStringLiteral("XSD")};
    // Counts through the project's connection, so the baseline's rows show up only once committed.
    // For 100,000 bills it expects 200,000 headers, 500,000 lines and 100,000 stamps; a side that
    // did less work fails instead of looking fast.
    auto check = [&](const char* side) {
        const int vouchers = db.scalar(QStringLiteral("select count(*) from JZPZ_ZB")).toInt();
        const int lines = db.scalar(QStringLiteral("select count(*) from JZPZ_MX")).toInt();
        const int booked = db.scalar(QStringLiteral("select count(*) from XSD_ZB where PZH is not null")).toInt();
        if (vouchers != 2 * billCount() || lines != 5 * billCount() || booked != billCount()) {
            state.SkipWithError((std::string(side) + ": wrong voucher count").c_str());
            return false;
        }
        return true;
    };
    // One untimed round first: a fresh server makes its log files on the
    // first large writes.
    if (!warmedUp[int(kind)]) {
        warmedUp[int(kind)] = true;
        for (int d = 0; d < 2; ++d)
            generator.generate(firstDay.addDays(d), kinds);
        clear(db);
        baseline.book(firstDay);
        baseline.book(firstDay.addDays(1));
        clear(db);
    }
    bench::PairedTimes times;
    for (auto _ : state) {
        QString error;
        // An error on the first day ends the loop, so the second day is not booked on top of it.
        const double p = bench::timed([&] {
            for (int d = 0; d < 2 && error.isEmpty(); ++d)
                for (const books::KindOutcome& o : generator.generate(firstDay.addDays(d), kinds))
                    error += o.error;
        });
        if (!error.isEmpty()) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        if (!check("project"))
            return;
        // Gives the baseline the same unbooked bills the generator had.
        clear(db);
        const double h = bench::timed([&] {
            baseline.book(firstDay);
            baseline.book(firstDay.addDays(1));
        });
        if (!check("baseline"))
            return;
        clear(db);
        times.add(state, p, h);
    }
    times.report(state, "s", 1);
}

} // namespace

int main(int argc, char** argv)
{
    return bench::runBillBenchmarks(argc, argv, [](DbKind kind, const std::string& name) {
        // With manual time the reported figure comes from the durations measured in the loop,
        // which leaves out the clearing and the checks.
        benchmark::RegisterBenchmark(("Vouchers100000Bills/" + name).c_str(), bookBills, kind)
            ->UseManualTime()
            ->Unit(benchmark::kSecond)
            ->Iterations(2);
    });
}
