// The year-end carry-forward of a shop's year: 100,000 goods in stock in two
// stores (200,000 stock rows), 50,000 sales bills still open, 5,000
// customers and 100,000 audited vouchers of two lines (the receivable per
// customer and the revenue), carried through accountset::YearEnd against a
// hand-written baseline over the databases' own client libraries
// (NativeSql.h) doing the same writes set-based in one transaction: the
// period row, per store a header and one insert ... select of its stock
// rows, the open bills copied by one insert ... select, the voucher sums per
// account and customer read by one grouped statement and written one
// prepared insert per line, and the member bills. What the carry wrote is
// removed between runs (not timed). Seeding is not timed.
//
// SQLite always; PostgreSQL when LANCHUAN_TEST_PG names a server.
#include "NativeSql.h"
#include "accountset/YearEnd.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/db/Transaction.h"

#include <QDateTime>

#include <benchmark/benchmark.h>

using namespace lc;
using lc::db::DbKind;
using bench::Value;

namespace {

// The customer count divides the other two evenly: each customer gets 10 open bills and 20
// vouchers.
constexpr int kGoods = 100000, kOpenBills = 50000, kCustomers = 5000, kVouchers = 100000;

void seed(db::Database& db)
{
    // The stock row count stands for the whole seed, which works because all the tables are filled
    // in the one transaction below.
    if (db.scalar(QStringLiteral("select count(*) from KC_KCDTB")).toInt() == 2 * kGoods)
        return;
    db::Transaction tr(db);
    // Leaves 01 and 02 as the only stores, which the baseline has fixed in its code and the check
    // for two stock bills expects.
    db.exec(QStringLiteral("delete from BM_CK"));
    for (const char* ck : {"01", "02"})
        db.insertRow(QStringLiteral("BM_CK"), {{QStringLiteral("BM"), QString::fromLatin1(ck)},
                                               {QStringLiteral("MC"), QString(QStringLiteral("仓库") + QString::fromLatin1(ck))}});
    db::BulkInserter goods(db, QStringLiteral("BM_SP"),
                           {QStringLiteral("BM"), QStringLiteral("LB"), QStringLiteral("MC"), QStringLiteral("JLDW"),
                            QStringLiteral("QY_FLAG")});
    db::BulkInserter stock(db, QStringLiteral("KC_KCDTB"),
                           {QStringLiteral("CKBM"), QStringLiteral("SPBM"), QStringLiteral("YSBM"), QStringLiteral("CHKH"),
                            QStringLiteral("KCSL"), QStringLiteral("KCJE"), QStringLiteral("CBJJ")});
    // Each goods item has one row per store with 3 pieces at 10, worth 30. Neither quantity nor
    // value is zero, so the baseline's filter passes all 100,000 rows of each store.
    for (int i = 0; i < kGoods; ++i) {
        const QString code = QStringLiteral("G%1").arg(i, 6, 10, QLatin1Char('0'));
        goods.add({code, QStringLiteral("01"), QString(QStringLiteral("商品") + code), QStringLiteral("个"), QStringLiteral("T")});
        for (const char* ck : {"01", "02"})
            stock.add({QString::fromLatin1(ck), code, QStringLiteral(""), QStringLiteral(""), 3, 30, 10});
    }
    goods.flush();
    stock.flush();
    db::BulkInserter partners(db, QStringLiteral("BM_WLDW"),
                              {QStringLiteral("BM"), QStringLiteral("MC"), QStringLiteral("DWLX"), QStringLiteral("QY_FLAG"),
                               QStringLiteral("LJXF"), QStringLiteral("LJJF"), QStringLiteral("SYJF")});
    // LJXF runs from 100 to 106 and QY_FLAG is T, so every customer meets the baseline's condition
    // for a member line.
    for (int i = 0; i < kCustomers; ++i)
        partners.add({QStringLiteral("C%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("客户"), 2, QStringLiteral("T"),
                      100 + i % 7, 10, 5});
    partners.flush();
    db::BulkInserter bills(db, QStringLiteral("XSD_ZB"),
                           {QStringLiteral("ID"), QStringLiteral("RQ"), QStringLiteral("SH"), QStringLiteral("DWBM"),
                            QStringLiteral("YJS"), QStringLiteral("WJS")});
    // 2024 is a leap year, so the offsets 0 to 365 reach from 1 January to 31 December and no bill
    // falls outside the carried year. WJS is 20 throughout, which makes every bill an open one.
    for (int i = 0; i < kOpenBills; ++i)
        bills.add({QStringLiteral("X%1").arg(i, 6, 10, QLatin1Char('0')),
                   QDateTime(QDate(2024, 1, 1).addDays(i % 366), QTime(0, 0)), QStringLiteral("T"),
                   QStringLiteral("C%1").arg(i % kCustomers, 4, 10, QLatin1Char('0')), 120, 20});
    bills.flush();
    db::BulkInserter headers(db, QStringLiteral("JZPZ_ZB"), {QStringLiteral("ID"), QStringLiteral("RQ"), QStringLiteral("SH")});
    db::BulkInserter lines(db, QStringLiteral("JZPZ_MX"),
                           {QStringLiteral("ID"), QStringLiteral("XH"), QStringLiteral("KM1BM"), QStringLiteral("KM2BM"),
                            QStringLiteral("KMBM"), QStringLiteral("KMQC"), QStringLiteral("JFJE"), QStringLiteral("DFJE"),
                            QStringLiteral("DWBM")});
    // An invalid QVariant stands for null: the side of a line without an amount, and the customer
    // of the revenue line.
    const QVariant none;
    // Voucher 5001 is V005001 for customer C0001: a debit of 117 on 1131C0001 and a credit of 117
    // on 510101. Over the year that makes 5,001 groups, one per customer and one for the revenue.
    for (int i = 0; i < kVouchers; ++i) {
        const QString id = QStringLiteral("V%1").arg(i, 6, 10, QLatin1Char('0'));
        headers.add({id, QDateTime(QDate(2024, 1, 1).addDays(i % 366), QTime(0, 0)), QStringLiteral("T")});
        const QString customer = QStringLiteral("C%1").arg(i % kCustomers, 4, 10, QLatin1Char('0'));
        const QString sub = QString(QStringLiteral("1131") + customer);
        lines.add({id, 1, QStringLiteral("1131"), sub, sub, QString(QStringLiteral("应收账款 - 客户(") + customer + u')'), 117, none,
                   customer});
        lines.add({id, 2, QStringLiteral("5101"), QStringLiteral("510101"), QStringLiteral("510101"),
                   QStringLiteral("主营业务收入-商品销售收入"), none, 117, none});
    }
    headers.flush();
    lines.flush();
    tr.commit();
    // Runs after the commit because PostgreSQL does not allow vacuum within a transaction block.
    if (db.kind() == DbKind::PostgreSQL)
        for (const char* t : {"KC_KCDTB", "BM_SP", "BM_WLDW", "XSD_ZB", "JZPZ_ZB", "JZPZ_MX"})
            db.exec(QStringLiteral("vacuum analyze ") + QLatin1String(t));
}

// Removes what a carry of 2024 wrote and puts the period back.
void undo(db::Database& db)
{
    db::Transaction tr(db);
    const QVariant d = QDateTime(QDate(2025, 1, 1), QTime(0, 0));
    // The lines go first, since they are found only through their headers' dates. Once the headers
    // were deleted, the subquery would no longer match them.
    for (const char* kind : {"QCKCD", "QCKMD", "QCWLD"}) {
        const QString head = QLatin1String(kind) + QStringLiteral("_ZB");
        db.exec(QStringLiteral("delete from ") + QLatin1String(kind)
                    + QStringLiteral("_MX where ID in (select ID from ") + head + QStringLiteral(" where RQ>=?)"),
                {d});
        db.exec(QStringLiteral("delete from ") + head + QStringLiteral(" where RQ>=?"), {d});
    }
    db.exec(QStringLiteral("delete from GG_LSH"));
    db.exec(QStringLiteral("delete from GG_LOG"));
    // Reopens December 2024, the state from which both sides start; the baseline's own update
    // moves it to January 2025.
    db.exec(QStringLiteral("update GG_XTBL set QYND=2024, QYYF=1, DQYF=12"));
    tr.commit();
}

// The hand-written side.
class Baseline {
public:
    explicit Baseline(const db::ConnectionSpec& spec) : m_db(spec)
    {
        m_period = m_db.prepare("update GG_XTBL set QYND=2025, QYYF=1, DQYF=1");
        m_header = m_db.prepare("insert into QCKCD_ZB(ID,RQ,CKBM,ZDR,SHR,ZY,SH) values($1,'2025-01-01 00:00:00',$2,'管理员',"
                                "'管理员','年初结转','T')");
        // row_number restarts with each execution, so the lines of each store's bill count from 1
        // in the order of goods, YSBM and serial. Rows with neither quantity nor value are left
        // out.
        m_stock = m_db.prepare(
            "insert into QCKCD_MX(ID,XH,SPBM,SPMC,PZMC,CDMC,SXMC,JLDW,SXBM,YSBM,YSMC,CHKH,DWBM,DWMC,SL,DJ,JE) "
            "select $1,row_number() over (order by K.SPBM,K.YSBM,K.CHKH),S.BM,S.MC,S.PZMC,S.CDMC,S.SXMC,S.JLDW,K.SXBM,"
            "K.YSBM,K.YSMC,K.CHKH,K.DWBM,K.DWMC,K.KCSL,K.CBJJ,K.KCJE from KC_KCDTB K,BM_SP S where K.SPBM=S.BM and "
            "(K.KCJE<>0 or K.KCSL<>0) and K.CKBM=$2");
        // Run twice, for BW1 with the open bills and BW2 with the members; those two numbers are
        // fixed in the line statements below.
        m_partnerHeader = m_db.prepare("insert into QCWLD_ZB(ID,RQ,ZY,SH) values($1,'2025-01-01 00:00:00',$2,'T')");
        // Only the open part is carried: a seeded bill with YJS 120 and WJS 20 arrives with 20 in
        // both columns and EJS 0.
        m_open = m_db.prepare("insert into QCWLD_MX(ID,XH,DJLX,KXLX,JSQZ,DJID,DJRQ,DWBM,DWMC,JBRMC,ZDR,SHR,ZY,BZ,YJS,EJS,WJS) "
                              "select 'BW1',row_number() over (order by K.ID),'销售出库单','应收账款',K.SKQZ,K.ID,K.RQ,K.DWBM,"
                              "K.DWMC,K.JBRMC,K.ZDR,K.SHR,K.ZY,K.BZ,K.WJS,0,K.WJS from XSD_ZB K where K.RQ>='2024-01-01' "
                              "and K.RQ<'2025-01-01' and K.WJS<>0 and K.SH='T'");
        m_members = m_db.prepare("insert into QCWLD_MX(ID,XH,DWBM,DWMC,KXLX,WJS) select 'BW2',row_number() over "
                                 "(order by W.BM),W.BM,W.MC,'累计消费',W.LJXF from BM_WLDW W where W.LJXF>0 and W.QY_FLAG='T'");
        // The rows without a customer form one group of their own, because group by treats nulls
        // as equal.
        m_sums = m_db.prepare("select M.KM1BM,M.KM2BM,M.DWBM,sum(M.JFJE),sum(M.DFJE) from JZPZ_ZB Z,JZPZ_MX M where "
                              "Z.ID=M.ID and Z.RQ>='2024-01-01' and Z.RQ<'2025-01-01' and Z.SH='T' "
                              "group by M.KM1BM,M.KM2BM,M.DWBM");
        m_accountHeader = m_db.prepare("insert into QCKMD_ZB(ID,RQ,ZY,SH) values('BK1','2025-01-01 00:00:00','年初结转','T')");
        // $3 is used twice, so NC_JF and YE_JF both receive the net sum.
        m_accountLine = m_db.prepare("insert into QCKMD_MX(ID,KMID,KMBM,NC_JF,YE_JF,DWBM) values('BK1',$1,$2,$3,$3,$4)");
    }
    void run()
    {
        m_db.begin();
        m_db.run(m_period, {});
        // Store 01 gets bill BS01 and store 02 gets BS02. The same number goes to the header and
        // to the lines, which ties them together.
        for (const char* ck : {"01", "02"}) {
            const std::string no = std::string("BS") + ck;
            m_db.run(m_header, {Value::of(no), Value::of(ck)});
            m_db.run(m_stock, {Value::of(no), Value::of(ck)});
        }
        m_db.run(m_partnerHeader, {Value::of("BW1"), Value::of("年初结转-应收应付")});
        m_db.run(m_open, {});
        m_db.run(m_partnerHeader, {Value::of("BW2"), Value::of("年初结转-累计消费")});
        m_db.run(m_members, {});
        struct Sum {
            std::string id, code, partner, net;
        };
        std::vector<Sum> sums;
        // The sums are collected first and written afterwards, so no insert runs while the grouped
        // select is still being read.
        m_db.run(m_sums, {}, [&sums](const bench::Row& r) {
            const std::string km1 = r.text(0), km2 = r.text(1) ? r.text(1) : "";
            // Debit less credit, with a null sum counted as 0. A customer's 20 vouchers give 20 *
            // 117 = 2340. The revenue group has no debits and comes out as -11,700,000, so a
            // credit balance is carried as a negative amount.
            const double net = (r.text(3) ? std::atof(r.text(3)) : 0) - (r.text(4) ? std::atof(r.text(4)) : 0);
            // The id joins both account levels with a comma, as in "1131,1131C0001".
            sums.push_back({km1 + "," + km2, km2, r.text(2) ? r.text(2) : "", std::to_string(net)});
        });
        m_db.run(m_accountHeader, {});
        for (const Sum& s : sums)
            m_db.run(m_accountLine, {Value::of(s.id), Value::of(s.code), Value::number(s.net),
                                     s.partner.empty() ? Value::null() : Value::of(s.partner)});
        m_db.commit();
    }

private:
    bench::NativeDb m_db;
    int m_period = 0, m_header = 0, m_stock = 0, m_partnerHeader = 0, m_open = 0, m_members = 0, m_sums = 0,
        m_accountHeader = 0, m_accountLine = 0;
};

// Each round runs both sides from the same state: the first undo removes what the previous round's
// baseline wrote, the second what YearEnd wrote. Only the carry itself lies inside the timed
// calls.
void carryForward(benchmark::State& state, DbKind kind)
{
    test::TestAccountSet& set = bench::sharedAccountSet(kind);
    db::Database& db = set.db();
    seed(db);
    // The operator's name is the one the baseline writes into its stock headers, and the date lies
    // in the new year, shortly after the year being carried.
    LoginState login;
    login.loginName = QStringLiteral("admin");
    login.operatorCode = QStringLiteral("000");
    login.operatorName = QStringLiteral("管理员");
    login.stationCode = QStringLiteral("00");
    login.serverToday = QDate(2025, 1, 6);
    SilentInteraction ui;
    Baseline baseline(set.spec());
    bench::PairedTimes times;
    for (auto _ : state) {
        undo(db);
        accountset::YearEnd yearEnd(db, login, ui);
        std::optional<accountset::CarryForwardBills> bills;
        const double p = bench::timed([&] { bills = yearEnd.carryForward(QStringLiteral("2024"), true, {}); });
        // Expects one stock bill for each of the two stores and at least one account bill, so that
        // a refused or partial carry is not counted as a time.
        if (!bills || bills->stock.size() != 2 || bills->accounts.isEmpty()) {
            state.SkipWithError("the carry-forward failed");
            return;
        }
        undo(db);
        times.add(state, p, bench::timed([&] { baseline.run(); }));
    }
    // The last baseline run is still in the tables here, so the shared account set is put back to
    // 2024 before the function returns.
    undo(db);
    times.report(state, "s", 1);
}

} // namespace

int main(int argc, char** argv)
{
    return bench::runBillBenchmarks(argc, argv, [](DbKind kind, const std::string& name) {
        // Three rounds are fixed rather than left to the library, which would otherwise choose the
        // number from the measured time.
        benchmark::RegisterBenchmark(("YearEndCarryForward/" + name).c_str(), carryForward, kind)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    });
}
