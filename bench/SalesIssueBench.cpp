// Saving and approving a sales issue of 50 lines through its controller
// (the sales bill's hooks, checks, store, the below-cost check, stock out at
// cost, the customer's receivable) against a hand-written transaction doing
// the same writes over the databases' own client libraries (NativeSql.h: its
// own connection, statements prepared once), in the same process. Each
// iteration runs both, the two taking turns to go first; the reported time
// is the project's, the counters give both and their ratio.
//
// SQLite always; PostgreSQL when LANCHUAN_TEST_PG names a server.
// LANCHUAN_BENCH_DUMP=1 prints the rows the project stored for one bill.
#include "NativeSql.h"
#include "bills/BillController.h"
#include "bills/SalesBills.h"
#include "core/LoginState.h"
#include "support/ScriptedInteraction.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace lc;
using lc::db::DbKind;
using bench::Value;

namespace {

constexpr int kLines = 50;
// Bills stored before the timed ones (PostgreSQL). Enough that a bill's
// settlement lines (one a bill) fill more pages than a look-up by key
// reads: with 200 the statistics told the planner so small a table that
// the plans it kept for the run scanned XSD_JS whole, and the table grew
// tenfold under them while the benchmark ran (a cost that grew with the
// number of iterations, and one a shop's analysed tables never show).
constexpr int kHistory = 2000;

QString goodsCode(int i)
{
    return QStringLiteral("SG%1").arg(i, 3, 10, QLatin1Char('0'));
}

// The customer, the goods (retail price 30) and their stock rows (plenty,
// cost 20) both sides sell from.
void seed(db::Database& db)
{
    if (db.scalar(QStringLiteral("select count(*) from BM_WLDW where BM='BC01'")).toInt() > 0)
        return;
    test::addPartner(db, QStringLiteral("BC01"), QStringLiteral("客户"), 2);
    for (int i = 0; i < kLines; ++i) {
        test::addGoods(db, goodsCode(i), QStringLiteral("配件%1").arg(i),
                       {{QStringLiteral("SXBM"), QStringLiteral("P")},
                        {QStringLiteral("LSJ"), QVariant::fromValue(Decimal(30))},
                        {QStringLiteral("JJ"), QVariant::fromValue(Decimal(20))}});
        db.insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                  {QStringLiteral("SPBM"), goodsCode(i)},
                                                  {QStringLiteral("YSBM"), QStringLiteral("01")},
                                                  {QStringLiteral("YSMC"), QStringLiteral("黑色")},
                                                  {QStringLiteral("CHKH"), QStringLiteral("")},
                                                  {QStringLiteral("SXBM"), QStringLiteral("P")},
                                                  {QStringLiteral("KCSL"), 1000000},
                                                  {QStringLiteral("KCJE"), 20000000},
                                                  {QStringLiteral("CBJJ"), 20}});
    }
}

// The hand-written side: header, lines, settlement line and number series in
// one transaction; then the stamp, the below-cost check (one read over the
// stored lines joined to their stock rows), the stock rows taken down at the
// lines' cost (one update over the stored lines, returning the quantities
// left for the negative-stock check) and the customer's receivable.
// PostgreSQL gets the lines in one insert over arrays; SQLite, in process,
// one prepared insert per line.
class Baseline {
public:
    explicit Baseline(const db::ConnectionSpec& spec) : m_db(spec)
    {
        const bool pg = m_db.isPostgres();
        m_header = m_db.prepare(
            "insert into XSD_ZB(ID,RQ,CKBM,DWBM,BMBM,JBRBM,JSFSBM,JSFSMC,ZDR,SH,ZDZK,PJLX,ZSL,ZJE,ZSE,ZHJ,ZZK,TJE,SKQZ,"
            "YJS,SK,XJS,EJS,WJS,ZCB,ZML,YHE,J0,J1,J2,J3,J6,DXJF,JQH,LX,CZJE,ZY,BZ) values($1,$2,'01','BC01','01','001',"
            "'01','现金','张三','F',100,'0',100,3000,0,3000,0,0,$2,3000,1000,1000,1000,2000,2000,1000,0,1000,0,0,0,0,0,"
            "$3,'零售',0,$4,'')");
        const char* line = "insert into XSD_MX(ID,XH,SPBM,SPMC,PZMC,CDMC,SXBM,SXMC,YSBM,YSMC,CHKH,JLDW,SL,YJ,YJ_HS,ZK,DJ,"
                           "DJ_HS,RT,JE,SE,HJ,DJ_LSJ,DJ_ZDJ,ZP,DZ,JF,JFGZ,ZPCX,CBJJ,XSCB,XSML,BXQX) ";
        m_line = m_db.prepare(std::string(line) +
                              (pg ? "select $1,n,g,m,'','','P','','01','黑色','','',2,30,30,100,30,30,0,60,0,60,30,0,"
                                    "'F','T','T','','',20,40,20,0 from unnest(cast($2 as text[]),cast($3 as text[])) "
                                    "with ordinality as l(g,m,n)"
                                  : "values($1,$2,$3,$4,'','','P','','01','黑色','','',2,30,30,100,30,30,0,60,0,60,30,0,"
                                    "'F','T','T','','',20,40,20,0)"));
        m_settlement = m_db.prepare("insert into XSD_JS(ID,XH,BM,MC,KM1BM,KM2BM,KM3BM,KMBM,KMQC,PH,JSJE,LX) "
                                    "values($1,1,'01','现金','1001','','','1001','现金','',1000,0)");
        m_serial = m_db.prepare("update GG_LSH set LSH=$1 where YGBM=$2 and DJLX=$3 and RQ=$4");
        m_stamp = m_db.prepare("update XSD_ZB set SH='T',SHR=$1 where ID=$2 and SH='F'");
        m_belowCost = m_db.prepare(
            "select count(*) from XSD_MX m join KC_KCDTB t on t.CKBM=$2 and t.SPBM=m.SPBM and "
            "t.YSBM=coalesce(m.YSBM,'') and t.CHKH=coalesce(m.CHKH,'') where m.ID=$1 and m.ZP<>'T' and t.CBJJ>m.DJ");
        m_stock = m_db.prepare(
            std::string(pg ? "update KC_KCDTB t " : "update KC_KCDTB as t ") +
            "set KCSL=t.KCSL-m.SL,KCJE=t.KCJE-m.XSCB,CBJJ=case when t.KCSL-m.SL>0 then "
            "round((t.KCJE-m.XSCB)/(t.KCSL-m.SL),2) else t.CBJJ end from XSD_MX m where m.ID=$1 and t.CKBM=$2 and "
            "t.SPBM=m.SPBM and t.YSBM=coalesce(m.YSBM,'') and t.CHKH=coalesce(m.CHKH,'') returning KCSL");
        m_receivable = m_db.prepare("update BM_WLDW set YINSYE=coalesce(YINSYE,0)+$1,WLYE=coalesce(YINSYE,0)+$1+"
                                    "coalesce(YUFYE,0)-coalesce(YINFYE,0)-coalesce(YUSYE,0) where BM=$2");
        for (int i = 0; i < kLines; ++i) {
            m_goodsCodes.push_back(goodsCode(i).toStdString());
            m_goodsNames.push_back(QStringLiteral("配件%1").arg(i).toStdString());
        }
    }

    void save(const std::string& no)
    {
        const char* day = "2024-03-12 00:00:00";
        m_db.begin();
        m_db.run(m_header, {Value::of(no), Value::of(day), Value::of(""), Value::of("")});
        m_db.insertGoodsLines(m_line, no, m_goodsCodes, m_goodsNames);
        m_db.run(m_settlement, {Value::of(no)});
        m_db.run(m_serial, {Value::of(1), Value::of("001"), Value::of("XSD"), Value::of("2024-03-12")});
        m_db.commit();
    }

    void approve(const std::string& no)
    {
        m_db.begin();
        if (m_db.run(m_stamp, {Value::of("张三"), Value::of(no)}) != 1)
            throw std::runtime_error("baseline stamp missed");
        long long below = 0;
        m_db.run(m_belowCost, {Value::of(no), Value::of("01")},
                 [&below](const bench::Row& r) { below = std::atoll(r.text(0)); });
        if (below > 0)
            throw std::runtime_error("baseline below cost");
        bool negative = false;
        m_db.run(m_stock, {Value::of(no), Value::of("01")},
                 [&negative](const bench::Row& r) { negative = negative || r.text(0)[0] == '-'; });
        if (negative)
            throw std::runtime_error("baseline negative stock");
        m_db.run(m_receivable, {Value::number("2000"), Value::of("BC01")});
        m_order.number(no);
        m_db.commit();
    }

    // Diagnostics (LANCHUAN_BENCH_DUMP=2): how the server planned the
    // baseline's statements and how XSD_MX was read.
    void printPlans()
    {
        if (!m_db.isPostgres())
            return;
        const int plans = m_db.prepare("select name||' generic '||generic_plans||' custom '||custom_plans from "
                                       "pg_prepared_statements order by name");
        m_db.run(plans, {}, [](const bench::Row& r) { std::printf("plans %s\n", r.text(0)); });
        const int scans = m_db.prepare("select relname||' seq '||seq_scan||' idx '||coalesce(idx_scan,0)||' analyzed '||"
                                       "autoanalyze_count||'+'||analyze_count||' rows '||n_live_tup from "
                                       "pg_stat_user_tables where relname in ('xsd_mx','kc_kcdtb','xsd_zb')");
        m_db.run(scans, {}, [](const bench::Row& r) { std::printf("scans %s\n", r.text(0)); });
    }

private:
    bench::NativeDb m_db;
    int m_header, m_line, m_settlement, m_serial, m_stamp, m_belowCost, m_stock, m_receivable;
    bench::ApprovalOrder m_order{m_db, "XSD_ZB"};
    std::vector<std::string> m_goodsCodes, m_goodsNames;
};

// Prints the stored header, lines (first two) and settlement lines of a bill.
void dump(db::Database& db, const QString& no)
{
    for (const char* t : {"XSD_ZB", "XSD_MX", "XSD_JS"}) {
        db::Query q = db.query(QStringLiteral("select * from %1 where ID=?").arg(QLatin1String(t)), {no});
        for (int row = 0; q.next() && row < 2; ++row) {
            QStringList cells;
            for (int c = 0; c < q.columnCount(); ++c)
                if (!q.value(c).isNull())
                    cells << q.qt().record().fieldName(c) + u'=' + q.value(c).toString();
            std::printf("%s: %s\n", t, cells.join(u' ').toUtf8().constData());
        }
    }
}

void saveAndApprove50(benchmark::State& state, DbKind kind)
{
    db::Database& db = bench::sharedAccountSet(kind).db();
    seed(db);
    LoginState login = test::clerkWithBillRights({QStringLiteral("XSD")});
    login.otherRights = QStringLiteral("'SJTZ','JETJ','CanUsePFJ'");
    login.defaultWarehouse = QStringLiteral("01");
    test::ScriptedInteraction ui;
    bills::SalesBill sale(db, login, ui, bills::salesIssueBill());
    bills::BillController& controller = sale.controller();
    Baseline baseline(bench::ownCopy(kind)); // its own file: each side pays its own checkpoints
    static bool history = false; // the function runs more than once
    if (kind == DbKind::PostgreSQL && !history) {
        // PostgreSQL: the tables hold a history of bills with statistics of
        // it before anything is timed, as a shop's do. On a fresh database
        // the server's statistics otherwise come from whether its
        // autovacuum happened to visit during the run, and the cached
        // plans of the baseline's prepared statements (chosen on a nearly
        // empty XSD_MX) read more of the growing table with every bill
        // until it does: 2.4 ms a bill in one run, 10-33 ms in another.
        // The project forces custom plans, which the statistics steady too.
        history = true;
        for (int i = 1; i <= kHistory; ++i) {
            const std::string no = "HXSD" + std::to_string(i);
            baseline.save(no);
            baseline.approve(no);
        }
        for (const char* table : {"XSD_ZB", "XSD_MX", "XSD_JS", "KC_KCDTB", "BM_WLDW", "GG_LSH"})
            db.exec(QStringLiteral("analyze ") + QLatin1String(table));
    }
    bench::PairedTimes times;
    static int bill = 0; // the function runs more than once
    for (auto _ : state) {
        // Filling the bill (as the window does, line by line) is not timed.
        ui.clear();
        if (!controller.newBill()) {
            state.SkipWithError(ui.lastText().toStdString().c_str());
            return;
        }
        bills::BillDocument& doc = controller.document();
        doc.setValue(QStringLiteral("DWBM"), QStringLiteral("BC01"));
        doc.setValue(QStringLiteral("BMBM"), QStringLiteral("01"));
        doc.setValue(QStringLiteral("JBRBM"), QStringLiteral("001"));
        doc.setValue(QStringLiteral("JSFSBM"), QStringLiteral("01"));
        RecordSet& rs = doc.lines();
        for (int i = 0; i < kLines; ++i) {
            if (i > 0)
                rs.appendRow();
            if (!sale.enterGoods(i, goodsCode(i))) {
                state.SkipWithError("goods missing");
                return;
            }
            rs.setValue(i, QStringLiteral("SL"), QVariant::fromValue(Decimal(2)));
        }
        doc.header().setText(0, QStringLiteral("SK"), QStringLiteral("1000"));
        const std::string no = "BXSD" + std::to_string(++bill);
        // The window's 审核 (approve) saves the new bill first, then approves it.
        if (!times.addInTurns(state, [&] { return controller.approve(); },
                              [&] {
                                  baseline.save(no);
                                  baseline.approve(no);
                              })) {
            state.SkipWithError(ui.lastText().toStdString().c_str());
            return;
        }
        if (bill == 1 && qEnvironmentVariableIntValue("LANCHUAN_BENCH_DUMP") == 1)
            dump(db, doc.number());
    }
    if (qEnvironmentVariableIntValue("LANCHUAN_BENCH_DUMP") == 2)
        baseline.printPlans();
    times.report(state, "ms", 1000);
}

} // namespace

int main(int argc, char** argv)
{
    return bench::runBillBenchmarks(argc, argv, [](DbKind kind, const std::string& name) {
        benchmark::RegisterBenchmark(("SalesIssue50Lines/" + name).c_str(), saveAndApprove50, kind)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->MinTime(2.0);
    });
}
