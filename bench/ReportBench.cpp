// The purchase receipt summary (采购开单汇总表) and the receipt detail per
// goods item (采购开单明细表, about 95,000 rows) over a generated purchasing
// history, on SQLite and on PostgreSQL: the report engine (statements,
// merged by key, formulas, ratio, totals, into the result set) against the
// best hand-written SQL for the same figures (prepared once, merged in a
// hash into plain structs, sorted), with the ratio. Targets: ratio <= 1.5
// for the summary, <= 1.2 for the detail. The detail's window and the bill
// finder are also run twice in a shown window (offscreen), the second run
// against the first.
//
// Size: LANCHUAN_BENCH_GOODS goods (default 100,000) and
// LANCHUAN_BENCH_LINES bill lines (default 1,000,000) over 2023-2024, eight
// lines a bill, one bill in five a return. Smaller sizes for a quick run:
// LANCHUAN_BENCH_LINES=100000.
#include "BenchDatabases.h"
#include "core/DataModule.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/Transaction.h"
#include "reports/BillQueries.h"
#include "reports/MoneyReports.h"
#include "reports/PurchaseReports.h"
#include "reports/SalesReports.h"
#include "reports/ReportEngine.h"
#include "reports/StockMovements.h"
#include "reports/forms/BillFinderForm.h"
#include "reports/forms/PurchaseReportForms.h"
#include "reports/forms/ReportWindow.h"
#include "core/forms/DataGrid.h"
#include "support/PeakMemory.h"
#include "support/TestHelpers.h"
#include "support/TestHome.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QListWidget>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <tuple>
#include <array>
#include <unordered_map>
#include <vector>

using namespace lc;

namespace {

int envSize(const char* name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

const int kGoods = envSize("LANCHUAN_BENCH_GOODS", 100000);
const int kLines = envSize("LANCHUAN_BENCH_LINES", 1000000);
constexpr int kLinesPerBill = 8;
constexpr int kPartners = 200;
constexpr int kWarehouses = 10;

// The whole history in one transaction, set-based: each table is one
// insert ... select over a generated series.
void generate(db::Database& db)
{
    const bool lite = db.kind() == db::DbKind::SQLite;
    const int bills = (kLines + kLinesPerBill - 1) / kLinesPerBill;
    auto series = [&](int n) {
        return lite ? QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<%1) ").arg(n)
                    : QString();
    };
    auto from = [&](int n) {
        return lite ? QStringLiteral(" from n") : QStringLiteral(" from generate_series(1,%1) as g(i)").arg(n);
    };
    const QString pad6 = lite ? QStringLiteral("printf('%06d',%1)") : QStringLiteral("lpad((%1)::text,6,'0')");
    const QString pad3 = lite ? QStringLiteral("printf('%03d',%1)") : QStringLiteral("lpad((%1)::text,3,'0')");
    const QString day = lite ? QStringLiteral("datetime('2023-01-01','+'||(i%730)||' days')")
                             : QStringLiteral("(timestamp '2023-01-01' + (i%730) * interval '1 day')");
    db::Transaction t(db);
    for (const char* table : {"RKD_MX", "RKD_ZB", "THD_MX", "THD_ZB", "XSD_MX", "XSD_ZB", "XTD_MX", "XTD_ZB", "WXD_MX",
                              "WXD_ZB", "BM_SP", "BM_WLDW", "BM_CK"})
        db.exec(QStringLiteral("delete from ") + QLatin1String(table));
    db.exec(series(kGoods) + QStringLiteral("insert into BM_SP (BM,MC,PZMC,CDMC,JLDW,LB,PPBM,QY_FLAG) select '0101'||")
            + pad6.arg(QStringLiteral("i"))
            + QStringLiteral(",'手机'||i,'配置'||(i%7),'产地'||(i%13),'台','0101','0'||(i%9+1),'T'") + from(kGoods));
    db.exec(series(kPartners) + QStringLiteral("insert into BM_WLDW (BM,MC,DWLX) select 'G'||")
            + pad3.arg(QStringLiteral("i")) + QStringLiteral(",'供货商'||i,1") + from(kPartners));
    db.exec(series(kWarehouses) + QStringLiteral("insert into BM_CK (BM,MC,QY_FLAG) select 'C'||")
            + pad3.arg(QStringLiteral("i")) + QStringLiteral(",'仓库'||i,'T'") + from(kWarehouses));
    // Bill k is a return when k % 5 = 0; one in twenty is not approved.
    for (const char* kind : {"RKD", "THD"}) {
        const bool returns = QLatin1String(kind) == QLatin1String("THD");
        const QString which = returns ? QStringLiteral("i%5=0") : QStringLiteral("i%5<>0");
        db.exec(series(bills) + QStringLiteral("insert into ") + QLatin1String(kind)
                + QStringLiteral("_ZB (ID,RQ,CKBM,CKMC,DWBM,DWMC,BMBM,BMMC,JBRBM,JBRMC,SH) select 'B'||")
                + pad6.arg(QStringLiteral("i")) + QLatin1Char(',') + day + QStringLiteral(",'C'||")
                + pad3.arg(QStringLiteral("i%10+1")) + QStringLiteral(",'仓库','G'||")
                + pad3.arg(QStringLiteral("i%200+1"))
                + QStringLiteral(",'供货商','01','采购部','001','张三',case when i%20=7 then 'F' else 'T' end")
                + from(bills) + QStringLiteral(" where ") + which);
        const QString bill = QStringLiteral("((i-1)/8+1)");
        db.exec(series(kLines) + QStringLiteral("insert into ") + QLatin1String(kind)
                + QStringLiteral("_MX (ID,XH,SPBM,SL,DJ,JE,SE,HJ,CHKH) select 'B'||") + pad6.arg(bill)
                + QStringLiteral(",(i-1)%8+1,'0101'||") + pad6.arg((lite ? QStringLiteral("(i*7919)%") : QStringLiteral("(i::bigint*7919)%")) + QString::number(kGoods) + QStringLiteral("+1"))
                + QStringLiteral(",1+i%5,100+i%50,(1+i%5)*(100+i%50),(1+i%5)*(100+i%50)*0.13,(1+i%5)*(100+i%50)*1.13,'86'||")
                + (lite ? QStringLiteral("printf('%013d',i)") : QStringLiteral("lpad(i::text,13,'0')"))
                + from(kLines) + QStringLiteral(" where ") + (returns ? QStringLiteral("%1%5=0") : QStringLiteral("%1%5<>0")).arg(bill));
    }
    // The sales side: bill k is a sales return when k % 5 = 0, a repair when
    // k % 5 = 4 (its lines the parts), else a sales issue; cost 80 % of the
    // amount, margin the rest.
    for (const char* kind : {"XSD", "XTD", "WXD"}) {
        const QString k = QLatin1String(kind);
        const QString which = k == QLatin1String("XTD") ? QStringLiteral("%1%5=0")
                              : k == QLatin1String("WXD") ? QStringLiteral("%1%5=4")
                                                          : QStringLiteral("%1%5 in (1,2,3)");
        const bool repair = k == QLatin1String("WXD");
        db.exec(series(bills) + QStringLiteral("insert into ") + k
                + (repair ? QStringLiteral("_ZB (ID,RQ,CKBM,CKMC,DWBM,DWMC,JBRBM,JBRMC,SH) select 'S'||")
                          : QStringLiteral("_ZB (ID,RQ,CKBM,CKMC,DWBM,DWMC,BMBM,BMMC,JBRBM,JBRMC,SH) select 'S'||"))
                + pad6.arg(QStringLiteral("i")) + QLatin1Char(',') + day + QStringLiteral(",'C'||")
                + pad3.arg(QStringLiteral("i%10+1")) + QStringLiteral(",'仓库','G'||") + pad3.arg(QStringLiteral("i%200+1"))
                + (repair ? QStringLiteral(",'客户','001','张三',case when i%20=7 then 'F' else 'T' end")
                          : QStringLiteral(",'客户','02','销售部','001','张三',case when i%20=7 then 'F' else 'T' end"))
                + from(bills) + QStringLiteral(" where ") + which.arg(QStringLiteral("i")));
        const QString bill = QStringLiteral("((i-1)/8+1)");
        const QString amount = QStringLiteral("(1+i%5)*(200+i%50)");
        db.exec(series(kLines) + QStringLiteral("insert into ") + k
                + (repair ? QStringLiteral("_MX (ID,XH,SPBM,SL,DJ,JE,XSCB,XSML) select 'S'||")
                          : QStringLiteral("_MX (ID,XH,SPBM,SL,DJ,JE,SE,HJ,XSCB,XSML) select 'S'||"))
                + pad6.arg(bill) + QStringLiteral(",(i-1)%8+1,'0101'||")
                + pad6.arg((lite ? QStringLiteral("(i*7919)%") : QStringLiteral("(i::bigint*7919)%")) + QString::number(kGoods) + QStringLiteral("+1"))
                + QStringLiteral(",1+i%5,200+i%50,") + amount
                + (repair ? QString() : QLatin1Char(',') + amount + QStringLiteral("*0.13,") + amount + QStringLiteral("*1.13"))
                + QLatin1Char(',') + amount + QStringLiteral("*0.8,") + amount + QStringLiteral("*0.2")
                + from(kLines) + QStringLiteral(" where ") + which.arg(bill));
    }
    t.commit();
    if (lite) {
        db.exec(QStringLiteral("analyze"));
        // Reads then find every page in the database file, none in the log.
        db.exec(QStringLiteral("pragma wal_checkpoint(truncate)"));
    }
    else
        for (const char* table : {"RKD_MX", "RKD_ZB", "THD_MX", "THD_ZB", "XSD_MX", "XSD_ZB", "XTD_MX", "XTD_ZB",
                                  "WXD_MX", "WXD_ZB", "BM_SP"})
            db.exec(QStringLiteral("analyze ") + QLatin1String(table));
}

db::Database* historyDatabase(db::DbKind kind)
{
    static bool generated[2] = {false, false};
    db::Database* db = bench::benchAccountSet(kind);
    const int k = kind == db::DbKind::SQLite ? 0 : 1;
    if (db && !generated[k]) {
        QElapsedTimer t;
        t.start();
        generate(*db);
        generated[k] = true;
        fprintf(stderr, "%s: %d goods, %d lines generated in %.1f s\n", kind == db::DbKind::SQLite ? "SQLite" : "PostgreSQL",
                kGoods, kLines, t.nsecsElapsed() / 1e9);
    }
    return db;
}

// Rows ordered by their code as the result set orders text.
template <typename Row>
void sortByCode(std::vector<const Row*>& rows)
{
    std::sort(rows.begin(), rows.end(),
              [](const Row* a, const Row* b) { return QString::localeAwareCompare(a->code, b->code) < 0; });
}

// Runs the receipts' and the returns' statement over the period and merges
// their rows by the code in the first column; `read` fills a row (`added`:
// first seen) from the current result row.
template <typename Row, typename Read>
void hashMerge(std::unordered_map<QString, Row>& rows, QSqlQuery& receipts, QSqlQuery& returns, const QVariant& from,
               const QVariant& to, Read read)
{
    for (QSqlQuery* q : {&receipts, &returns}) {
        q->bindValue(0, from);
        q->bindValue(1, to);
        q->exec();
        while (q->next()) {
            auto [it, added] = rows.try_emplace(q->value(0).toString());
            if (added)
                it->second.code = it->first;
            read(it->second, *q, added, q == &receipts);
        }
    }
}

// The same figures by hand: one grouped statement per bill kind (faster on
// both kinds than a grouped union of the two), prepared once, merged by
// supplier into plain structs, with the same derived columns and totals.
struct HandRow {
    QString code, name;
    Decimal rk[4], th[4], sr[4], ratio;
};

qint64 handSql(QSqlQuery& receipts, QSqlQuery& returns, const QDateTime& from, const QDateTime& to, bool lite)
{
    const QVariant f = lite ? QVariant(from.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) : QVariant(from);
    const QVariant t = lite ? QVariant(to.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) : QVariant(to);
    std::unordered_map<QString, HandRow> rows;
    hashMerge(rows, receipts, returns, f, t, [](HandRow& r, const QSqlQuery& q, bool added, bool isReceipt) {
        if (added)
            r.name = q.value(1).toString();
        for (int i = 0; i < 4; ++i)
            (isReceipt ? r.rk : r.th)[i] = Decimal::fromVariant(q.value(2 + i)).rounded(4);
    });
    HandRow total;
    std::vector<const HandRow*> sorted;
    sorted.reserve(rows.size());
    for (auto& [key, r] : rows) {
        sorted.push_back(&r);
        for (int i = 0; i < 4; ++i) {
            r.sr[i] = r.rk[i] - r.th[i];
            total.rk[i] += r.rk[i];
            total.th[i] += r.th[i];
        }
        r.sr[3] = r.sr[1] + r.sr[2];
        if (r.rk[3].signum() > 0)
            r.ratio = reports::ReportEngine::reportRound(Decimal::divide(r.th[3], r.rk[3], 6) * Decimal(100));
    }
    sortByCode(sorted);
    benchmark::DoNotOptimize(total);
    return qint64(sorted.size());
}

// The history of the case's database kind; nullptr (the case skipped) without a server.
db::Database* benchStart(benchmark::State& state, db::DbKind kind)
{
    db::Database* db = historyDatabase(kind);
    if (!db)
        state.SkipWithError("LANCHUAN_TEST_PG is not set: no PostgreSQL server");
    return db;
}

// Times `project` and `baseline` alternately over the benchmark's iterations
// and sets their mean times per run and their ratio. The caller runs both
// once untimed first, so neither pays for a cold cache.
template <typename Project, typename Baseline>
void timeSides(benchmark::State& state, Project project, Baseline baseline)
{
    double p = 0, b = 0;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        project();
        p += t.nsecsElapsed() / 1e9;
        t.start();
        baseline();
        b += t.nsecsElapsed() / 1e9;
    }
    const double n = double(state.iterations());
    state.counters["project_ms"] = p / n * 1e3;
    state.counters["baseline_ms"] = b / n * 1e3;
    state.counters["ratio"] = b > 0 ? p / b : 0;
}

// Each iteration runs the engine, then the baseline; the counters give both
// times per run and their ratio.
template <typename Baseline>
void timeAgainstBaseline(benchmark::State& state, bool lite, reports::ReportEngine& engine,
                         const reports::ReportDefinition& def, const reports::ReportFilters& filters, RecordSet& result,
                         Baseline baselineRun)
{
    // Both run once untimed first: neither pays for a cold cache.
    engine.run(def, filters, result);
    baselineRun();
    timeSides(
        state,
        [&] {
            engine.run(def, filters, result);
            benchmark::DoNotOptimize(result.rowCount());
        },
        baselineRun);
    state.counters["result_rows"] = result.rowCount();
    state.SetLabel(lite ? "SQLite" : "PostgreSQL");
}

// A hand-written statement of one bill kind (%1: RKD, THD), prepared once.
std::unique_ptr<QSqlQuery> preparedForKind(db::Database& db, const QString& sql, const char* kind)
{
    auto q = std::make_unique<QSqlQuery>(db.qt());
    q->setForwardOnly(true);
    q->prepare(sql.arg(QLatin1String(kind)));
    return q;
}

// The report filters of the measured period: the whole of 2024.
reports::ReportFilters year2024()
{
    reports::ReportFilters filters;
    filters.from = QDate(2024, 1, 1);
    filters.to = QDate(2024, 12, 31);
    return filters;
}

void BM_ReceiptSummary(benchmark::State& state)
{
    const auto kind = state.range(0) == 0 ? db::DbKind::SQLite : db::DbKind::PostgreSQL;
    db::Database* db = benchStart(state, kind);
    if (!db)
        return;
    LoginState login;
    login.loginName = QStringLiteral("admin");
    const reports::ReportDefinition& def = reports::purchaseReceiptSummary();
    reports::ReportFilters filters = year2024();
    filters.grouping = QStringLiteral("供货商");
    reports::ReportEngine engine(*db, login);
    RecordSet result;
    engine.prepareResult(def, result, filters.grouping);

    const bool lite = kind == db::DbKind::SQLite;
    const QString sql = QStringLiteral("select Z.DWBM,Z.DWMC,sum(M.SL),sum(M.JE),sum(M.SE),sum(M.HJ) from %1_ZB Z join "
                                       "%1_MX M on M.ID=Z.ID where Z.SH='T' and Z.RQ>=? and Z.RQ<=? group by Z.DWBM,Z.DWMC");
    const auto receipts = preparedForKind(*db, sql, "RKD");
    const auto returns = preparedForKind(*db, sql, "THD");
    const QDateTime from(filters.from, QTime(0, 0)), to(filters.to, QTime(23, 59, 59));

    qint64 rows = 0;
    timeAgainstBaseline(state, lite, engine, def, filters, result,
                        [&] { rows = handSql(*receipts, *returns, from, to, lite); });
    state.counters["groups"] = double(rows);
}
BENCHMARK(BM_ReceiptSummary)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// 采购开单明细表 per goods item over the same history: one row per goods item
// bought or returned in 2024 (about 95,000 at full size) with five goods
// columns. The baseline is what a careful programmer writes by hand: per bill
// kind the lines summed by goods code and the goods joined afterwards,
// prepared once, merged in a std::unordered_map, the derived columns and
// totals, and the rows sorted by code as the result set orders them.
// Target: ratio <= 1.2.
struct DetailRow {
    QString code, name, config, origin, unit;
    Decimal rk[2], th[2], sr[2];
};

qint64 handDetail(QSqlQuery& receipts, QSqlQuery& returns, const QVariant& from, const QVariant& to)
{
    std::unordered_map<QString, DetailRow> rows;
    rows.reserve(size_t(kGoods));
    hashMerge(rows, receipts, returns, from, to, [](DetailRow& r, const QSqlQuery& q, bool added, bool isReceipt) {
        if (added) {
            r.name = q.value(1).toString();
            r.config = q.value(2).toString();
            r.origin = q.value(3).toString();
            r.unit = q.value(4).toString();
        }
        for (int i = 0; i < 2; ++i)
            (isReceipt ? r.rk : r.th)[i] = Decimal::fromVariant(q.value(5 + i)).rounded(4);
    });
    DetailRow total;
    std::vector<const DetailRow*> sorted;
    sorted.reserve(rows.size());
    for (auto& [code, r] : rows) {
        for (int i = 0; i < 2; ++i) {
            r.sr[i] = r.rk[i] - r.th[i];
            total.rk[i] += r.rk[i];
            total.th[i] += r.th[i];
            total.sr[i] += r.sr[i];
        }
        sorted.push_back(&r);
    }
    sortByCode(sorted);
    benchmark::DoNotOptimize(total);
    benchmark::DoNotOptimize(sorted.data());
    return qint64(sorted.size());
}

// The period's bounds as the database compares them (SQLite: text).
std::pair<QVariant, QVariant> periodBounds(const reports::ReportFilters& filters, bool lite)
{
    const QDateTime from(filters.from, QTime(0, 0)), to(filters.to, QTime(23, 59, 59));
    if (!lite)
        return {from, to};
    return {from.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), to.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))};
}

// The detail by hand over a period: the two statements prepared once.
class HandDetail {
public:
    HandDetail(db::Database& db, const reports::ReportFilters& filters)
    {
        const QString sql = QStringLiteral(
            "select T.SPBM,S.MC,S.PZMC,S.CDMC,S.JLDW,T.SL,T.JE from (select M.SPBM,sum(M.SL) "
            "as SL,sum(M.JE) as JE from %1_ZB Z join %1_MX M on M.ID=Z.ID where Z.SH='T' and "
            "Z.RQ>=? and Z.RQ<=? group by M.SPBM) T join BM_SP S on S.BM=T.SPBM");
        m_receipts = preparedForKind(db, sql, "RKD");
        m_returns = preparedForKind(db, sql, "THD");
        std::tie(m_from, m_to) = periodBounds(filters, db.kind() == db::DbKind::SQLite);
    }
    qint64 run() { return handDetail(*m_receipts, *m_returns, m_from, m_to); }

private:
    std::unique_ptr<QSqlQuery> m_receipts, m_returns;
    QVariant m_from, m_to;
};

void BM_ReceiptDetail(benchmark::State& state)
{
    const auto kind = state.range(0) == 0 ? db::DbKind::SQLite : db::DbKind::PostgreSQL;
    db::Database* db = benchStart(state, kind);
    if (!db)
        return;
    LoginState login;
    login.loginName = QStringLiteral("admin");
    const reports::ReportDefinition& def = reports::purchaseReceiptDetail();
    const reports::ReportFilters filters = year2024();
    reports::ReportEngine engine(*db, login);
    RecordSet result;
    engine.prepareResult(def, result);

    const bool lite = kind == db::DbKind::SQLite;
    HandDetail hand(*db, filters);
    qint64 rows = 0;
    timeAgainstBaseline(state, lite, engine, def, filters, result, [&] { rows = hand.run(); });
    state.counters["hand_rows"] = double(rows);
}
BENCHMARK(BM_ReceiptDetail)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Serial tracking (串号卡号追踪) over the same history, every line carrying a
// serial: a part of one serial typed, every bill kind with serial lines of
// the set searched (the receipts and returns hold the lines). The engine
// (one statement per source, merged, distinct, sorted) against one
// hand-written union over the same tables, prepared once. Target: < 0.2 s.
void BM_SerialTracking(benchmark::State& state)
{
    const auto kind = state.range(0) == 0 ? db::DbKind::SQLite : db::DbKind::PostgreSQL;
    db::Database* db = benchStart(state, kind);
    if (!db)
        return;
    LoginState login;
    login.loginName = QStringLiteral("admin");
    const reports::ReportDefinition def = reports::serialTracking(*db);
    reports::ReportFilters filters;
    filters.text = QStringLiteral("00123457"); // line 123457 (and no other)
    reports::ReportEngine engine(*db, login);
    RecordSet result;
    engine.prepareResult(def, result);

    const bool lite = kind == db::DbKind::SQLite;
    const QString like = lite ? QStringLiteral(" like ? escape '\\'") : QStringLiteral(" ilike ? escape '\\'");
    QStringList parts;
    int params = 0;
    auto part = [&](const char* k, const char* caption, const char* zy, const char* ck) {
        parts << QStringLiteral("select Z.RQ,'%2' as LX,Z.ID,%3 as ZY,%4 as CKMC,M.SPBM,M.SPMC,M.PZMC,M.CDMC,M.SXMC,"
                                "M.YSMC,M.CHKH from %1_ZB Z join %1_MX M on M.ID=Z.ID where M.CHKH")
                         .arg(QLatin1String(k), QString::fromUtf8(caption), QLatin1String(zy), QLatin1String(ck))
                     + like;
        ++params;
    };
    part("RKD", "采购入库单", "Z.ZY", "Z.CKMC");
    part("THD", "采购退货单", "Z.ZY", "Z.CKMC");
    part("XSD", "销售出库单", "Z.ZY", "Z.CKMC");
    part("XTD", "销售退货单", "Z.ZY", "Z.CKMC");
    part("DBD", "调拨单", "Z.ZY||'-调出'", "Z.DCCKMC");
    part("DBD", "调拨单", "Z.ZY||'-调入'", "Z.DRCKMC");
    part("BSD", "报损单", "Z.ZY", "Z.CKMC");
    part("BYD", "报溢单", "Z.ZY", "Z.CKMC");
    QSqlQuery hand(db->qt());
    hand.setForwardOnly(true);
    hand.prepare(QStringLiteral("select * from (select * from (select Z.RQ,'期初库存单' as LX,Z.ID,Z.ZY,Z.CKMC,M.SPBM,"
                                "M.SPMC,M.PZMC,M.CDMC,M.SXMC,M.YSMC,M.CHKH from QCKCD_ZB Z join QCKCD_MX M on M.ID=Z.ID "
                                "where M.CHKH")
                 + like + QStringLiteral(" limit 1) Q union ") + parts.join(QStringLiteral(" union "))
                 + QStringLiteral(") U order by RQ,ID"));
    const QString pattern = db::Dialect::likePattern(filters.text, db::LikeMatch::Contains);

    int handRows = 0;
    timeAgainstBaseline(state, lite, engine, def, filters, result, [&] {
        for (int i = 0; i <= params; ++i)
            hand.bindValue(i, pattern);
        hand.exec();
        handRows = 0;
        while (hand.next()) {
            benchmark::DoNotOptimize(hand.value(11));
            ++handRows;
        }
    });
    state.counters["sources"] = double(def.sources.size());
    state.counters["hand_rows"] = handRows;
}
BENCHMARK(BM_SerialTracking)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// 销售开单汇总表 by warehouse for a month and a year, and 销售开单明细表 per
// goods item for a month, over the sales side of the history (sales issues,
// repair parts, sales returns: three sources). The baseline: per bill kind
// one grouped statement prepared once (the detail's summed by goods code and
// the goods joined afterwards), merged in a hash into plain structs, net
// figures, cost, margin, rate and totals, sorted by code. Target: ratio <= 1.5.
struct SalesRow {
    QString code, name, config, origin, unit;
    Decimal xs[4], wx[2], th[4], net[4], cost, margin, rate;
};

qint64 handSales(std::array<QSqlQuery*, 3> queries, const QVariant& from, const QVariant& to, int names)
{
    std::unordered_map<QString, SalesRow> rows;
    for (int source = 0; source < 3; ++source) {
        QSqlQuery& q = *queries[size_t(source)];
        q.bindValue(0, from);
        q.bindValue(1, to);
        q.exec();
        const int figures = source == 1 ? 2 : (names == 2 ? 4 : 2); // summary: SL,JE,SE,HJ; detail and repairs: SL,JE
        while (q.next()) {
            auto [it, added] = rows.try_emplace(q.value(0).toString());
            SalesRow& r = it->second;
            if (added) {
                r.code = it->first;
                r.name = q.value(1).toString();
                if (names > 2) {
                    r.config = q.value(2).toString();
                    r.origin = q.value(3).toString();
                    r.unit = q.value(4).toString();
                }
            }
            Decimal* into = source == 0 ? r.xs : source == 1 ? r.wx : r.th;
            for (int i = 0; i < figures; ++i)
                into[i] = Decimal::fromVariant(q.value(names + i)).rounded(4);
            const Decimal cost = Decimal::fromVariant(q.value(names + figures)).rounded(4);
            const Decimal margin = Decimal::fromVariant(q.value(names + figures + 1)).rounded(4);
            r.cost = source == 2 ? r.cost - cost : r.cost + cost;
            r.margin = source == 2 ? r.margin - margin : r.margin + margin;
        }
    }
    SalesRow total;
    std::vector<const SalesRow*> sorted;
    sorted.reserve(rows.size());
    for (auto& [code, r] : rows) {
        r.net[0] = r.xs[0] + r.wx[0] - r.th[0];
        r.net[1] = r.xs[1] + r.wx[1] - r.th[1];
        r.net[2] = r.xs[2] - r.th[2];
        r.net[3] = r.net[1] + r.net[2];
        if (r.net[1].signum() > 0)
            r.rate = reports::ReportEngine::reportRound(Decimal::divide(r.margin, r.net[1], 6) * Decimal(100));
        for (int i = 0; i < 4; ++i) {
            total.xs[i] += r.xs[i];
            total.th[i] += r.th[i];
            total.net[i] += r.net[i];
        }
        total.cost += r.cost;
        total.margin += r.margin;
        sorted.push_back(&r);
    }
    sortByCode(sorted);
    benchmark::DoNotOptimize(total);
    benchmark::DoNotOptimize(sorted.data());
    return qint64(sorted.size());
}

void salesCase(benchmark::State& state, bool detail, const QDate& from, const QDate& to)
{
    const auto kind = state.range(0) == 0 ? db::DbKind::SQLite : db::DbKind::PostgreSQL;
    db::Database* db = benchStart(state, kind);
    if (!db)
        return;
    LoginState login;
    login.loginName = QStringLiteral("admin");
    const reports::ReportDefinition& def = detail ? reports::salesDetail() : reports::salesSummary();
    reports::ReportFilters filters;
    filters.from = from;
    filters.to = to;
    if (!detail)
        filters.grouping = QStringLiteral("仓库");
    reports::ReportEngine engine(*db, login);
    RecordSet result;
    engine.prepareResult(def, result, filters.grouping);

    const bool lite = kind == db::DbKind::SQLite;
    const QString where = QStringLiteral(" from %1_ZB Z join %1_MX M on M.ID=Z.ID where Z.SH='T' and Z.RQ>=? and Z.RQ<?");
    auto statement = [&](const char* k, bool tax) {
        const QString sums = tax ? QStringLiteral("sum(M.SL) as SL,sum(M.JE) as JE,sum(M.SE) as SE,sum(M.HJ) as HJ")
                                 : QStringLiteral("sum(M.SL) as SL,sum(M.JE) as JE");
        const QString sql = detail ? QStringLiteral("select T.SPBM,S.MC,S.PZMC,S.CDMC,S.JLDW,T.SL,T.JE,T.CB,T.ML from "
                                                    "(select M.SPBM,%1,sum(M.XSCB) as CB,sum(M.XSML) as ML")
                                             .arg(sums)
                                         + where + QStringLiteral(" group by M.SPBM) T join BM_SP S on S.BM=T.SPBM")
                                   : QStringLiteral("select Z.CKBM,Z.CKMC,%1,sum(M.XSCB),sum(M.XSML)").arg(sums) + where
                                         + QStringLiteral(" group by Z.CKBM,Z.CKMC");
        return preparedForKind(*db, sql, k);
    };
    const auto sales = statement("XSD", !detail);
    const auto repairs = statement("WXD", false);
    const auto returns = statement("XTD", !detail);
    const QDateTime f(from, QTime(0, 0)), t(to.addDays(1), QTime(0, 0));
    const QVariant fv = lite ? QVariant(f.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) : QVariant(f);
    const QVariant tv = lite ? QVariant(t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) : QVariant(t);

    qint64 rows = 0;
    timeAgainstBaseline(state, lite, engine, def, filters, result,
                        [&] { rows = handSales({sales.get(), repairs.get(), returns.get()}, fv, tv, detail ? 5 : 2); });
    state.counters["hand_rows"] = double(rows);
}

void BM_SalesSummaryMonth(benchmark::State& state) { salesCase(state, false, QDate(2024, 6, 1), QDate(2024, 6, 30)); }
void BM_SalesSummaryYear(benchmark::State& state) { salesCase(state, false, QDate(2024, 1, 1), QDate(2024, 12, 31)); }
void BM_SalesDetailMonth(benchmark::State& state) { salesCase(state, true, QDate(2024, 6, 1), QDate(2024, 6, 30)); }
BENCHMARK(BM_SalesSummaryMonth)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SalesSummaryYear)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SalesDetailMonth)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// 商品库存分析表 for June 2024 and 商品进销存台帐 of the busiest handset over
// the whole history (the purchase and sales sides: receipts, purchase
// returns, sales, sales returns, repairs; the other sources are read too and
// find nothing). "With an opening bill": an approved opening stock bill of
// every goods item dated 2024-01-01, so the analysis counts from 1 January;
// without it from the beginning of the books. The baseline is the
// hand-written form: per source one grouped statement prepared once (the
// sums before and in the range split by a case, the goods joined), merged in
// a hash into plain structs, closing and average cost computed, sorted; the
// ledger's per source one select of the goods item's lines prepared once,
// sorted by date, source and bill, the running balance in plain structs.
// Target: ratio <= 1.5.
struct MovementRow {
    QString code, name;
    Decimal open[2], in[2], out[2], close[2], cost;
};

// Adds the opening stock bill (untimed) once and sets whether it counts.
void openingBill(db::Database& db, bool approved)
{
    static bool made[2] = {false, false};
    const bool lite = db.kind() == db::DbKind::SQLite;
    bool& done = made[lite ? 0 : 1];
    if (!done) {
        const QString series = lite ? QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n where i<%1) ").arg(kGoods)
                                    : QString();
        const QString from = lite ? QStringLiteral(" from n") : QStringLiteral(" from generate_series(1,%1) as g(i)").arg(kGoods);
        const QString pad6 = lite ? QStringLiteral("printf('%06d',i)") : QStringLiteral("lpad(i::text,6,'0')");
        db::Transaction t(db);
        db.exec(QStringLiteral("delete from QCKCD_MX"));
        db.exec(QStringLiteral("delete from QCKCD_ZB"));
        db.insertRow(QStringLiteral("QCKCD_ZB"), {{QStringLiteral("ID"), QStringLiteral("QC0001")},
                                                  {QStringLiteral("RQ"), QDateTime(QDate(2024, 1, 1), QTime(0, 0))},
                                                  {QStringLiteral("CKBM"), QStringLiteral("C001")},
                                                  {QStringLiteral("SH"), QStringLiteral("T")}});
        db.exec(series + QStringLiteral("insert into QCKCD_MX (ID,XH,SPBM,SL,DJ,JE) select 'QC0001',i,'0101'||") + pad6
                + QStringLiteral(",10,100,1000") + from);
        t.commit();
        db.exec(lite ? QStringLiteral("analyze") : QStringLiteral("analyze QCKCD_MX"));
        done = true;
    }
    db.exec(QStringLiteral("update QCKCD_ZB set SH=?"), {approved ? QStringLiteral("T") : QStringLiteral("F")});
}

QVariant benchTime(bool lite, const QDateTime& t)
{
    return lite ? QVariant(t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) : QVariant(t);
}

void analysisCase(benchmark::State& state, bool opening)
{
    const auto kind = state.range(0) == 0 ? db::DbKind::SQLite : db::DbKind::PostgreSQL;
    db::Database* db = benchStart(state, kind);
    if (!db)
        return;
    const bool lite = kind == db::DbKind::SQLite;
    openingBill(*db, opening);
    LoginState login;
    login.loginName = QStringLiteral("admin");
    reports::MovementFilters filters;
    filters.from = QDate(2024, 6, 1);
    filters.to = QDate(2024, 6, 30);
    RecordSet result;

    const QList<reports::MovementSource>& sources = reports::movementSources();
    std::vector<std::unique_ptr<QSqlQuery>> statements;
    for (const reports::MovementSource& src : sources) {
        const QString q = src.quantity.isEmpty() ? QStringLiteral("0") : QStringLiteral("M.") + src.quantity;
        const QString a = QStringLiteral("M.") + src.amount;
        QString where = src.repair ? QStringLiteral("Z.WXZT<>'待维修'") : QStringLiteral("Z.SH='T'");
        if (src.confirmed)
            where += QStringLiteral(" and Z.QR='T'");
        const QString sql =
            QStringLiteral("select T.SPBM,S.MC,S.SXBM,T.Q0,T.A0,T.Q1,T.A1 from (select M.SPBM,"
                           "sum(case when Z.RQ<:s then %1 else 0 end) as Q0,sum(case when Z.RQ<:s then %2 else 0 end) as A0,"
                           "sum(case when Z.RQ>=:s then %1 else 0 end) as Q1,sum(case when Z.RQ>=:s then %2 else 0 end) as A1"
                           " from %3_ZB Z join %3_MX M on M.ID=Z.ID where %4 and Z.RQ>=:f and Z.RQ<:t group by M.SPBM) T"
                           " join BM_SP S on S.BM=T.SPBM")
                .arg(q, a, src.code, where);
        auto st = std::make_unique<QSqlQuery>(db->qt());
        st->setForwardOnly(true);
        st->prepare(sql);
        statements.push_back(std::move(st));
    }
    const QDateTime start(opening ? QDate(2024, 1, 1) : QDate(1899, 1, 1), QTime(0, 0));
    const QDateTime rangeStart(filters.from, QTime(0, 0)), end(filters.to.addDays(1), QTime(0, 0));
    qint64 rows = 0;
    auto baseline = [&] {
        std::unordered_map<QString, MovementRow> byCode;
        // The year-bound check, as the project makes it.
        QSqlQuery year(db->qt());
        year.prepare(QStringLiteral("select count(*) from QCKCD_ZB where SH='T' and RQ>=? and RQ<?"));
        year.addBindValue(benchTime(lite, QDateTime(QDate(2024, 1, 1), QTime(0, 0))));
        year.addBindValue(benchTime(lite, QDateTime(QDate(2025, 1, 1), QTime(0, 0))));
        year.exec();
        for (size_t i = 0; i < statements.size(); ++i) {
            QSqlQuery& q = *statements[i];
            q.bindValue(QStringLiteral(":s"), benchTime(lite, rangeStart));
            q.bindValue(QStringLiteral(":f"), benchTime(lite, start));
            q.bindValue(QStringLiteral(":t"), benchTime(lite, end));
            q.exec();
            const reports::MovementSource& src = sources[int(i)];
            while (q.next()) {
                if (q.value(2).toString() == QLatin1String("F"))
                    continue;
                auto [it, added] = byCode.try_emplace(q.value(0).toString());
                MovementRow& r = it->second;
                if (added) {
                    r.code = it->first;
                    r.name = q.value(1).toString();
                }
                const Decimal q0 = Decimal::fromVariant(q.value(3)).rounded(4), a0 = Decimal::fromVariant(q.value(4)).rounded(4);
                const Decimal q1 = Decimal::fromVariant(q.value(5)).rounded(4), a1 = Decimal::fromVariant(q.value(6)).rounded(4);
                const bool out = src.side == reports::MovementSide::Out;
                r.open[0] += out ? -q0 : q0;
                r.open[1] += out ? -a0 : a0;
                const bool in = src.side == reports::MovementSide::In || (src.side == reports::MovementSide::Count && q1.signum() > 0);
                if (in) {
                    r.in[0] += q1;
                    r.in[1] += a1;
                } else {
                    r.out[0] += out ? q1 : -q1;
                    r.out[1] += out ? a1 : -a1;
                }
            }
        }
        MovementRow total;
        std::vector<const MovementRow*> sorted;
        sorted.reserve(byCode.size());
        for (auto& [code, r] : byCode) {
            for (int k = 0; k < 2; ++k) {
                r.close[k] = r.open[k] + r.in[k] - r.out[k];
                total.close[k] += r.close[k];
            }
            if (r.close[0].signum() > 0)
                r.cost = reports::ReportEngine::reportRound(Decimal::divide(r.close[1], r.close[0], 10));
            sorted.push_back(&r);
        }
        std::sort(sorted.begin(), sorted.end(), [](const MovementRow* a, const MovementRow* b) { return a->code < b->code; });
        benchmark::DoNotOptimize(total);
        rows = qint64(sorted.size());
    };
    auto project = [&] {
        QString error;
        reports::openStockAnalysis(*db, login, filters, QDate(2020, 1, 1), result, &error);
    };
    project();
    baseline();
    timeSides(
        state,
        [&] {
            project();
            benchmark::DoNotOptimize(result.rowCount());
        },
        baseline);
    state.counters["result_rows"] = result.rowCount();
    state.counters["hand_rows"] = double(rows);
    state.SetLabel(lite ? "SQLite" : "PostgreSQL");
}

void BM_StockAnalysisMonth(benchmark::State& state) { analysisCase(state, false); }
void BM_StockAnalysisMonthOpening(benchmark::State& state) { analysisCase(state, true); }
BENCHMARK(BM_StockAnalysisMonth)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StockAnalysisMonthOpening)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

struct LedgerLine {
    QDateTime rq;
    int sort;
    QString id;
    Decimal qty, amount, balanceQty, balanceAmount, cost;
    bool in;
};

void BM_GoodsLedger(benchmark::State& state)
{
    const auto kind = state.range(0) == 0 ? db::DbKind::SQLite : db::DbKind::PostgreSQL;
    db::Database* db = benchStart(state, kind);
    if (!db)
        return;
    const bool lite = kind == db::DbKind::SQLite;
    openingBill(*db, false);
    // The busiest handset: the most sales lines.
    const QString goods = db->scalar(QStringLiteral("select SPBM from XSD_MX group by SPBM order by count(*) desc,SPBM") +
                                     db->dialect().limit(1))
                              .toString();
    LoginState login;
    login.loginName = QStringLiteral("admin");
    reports::LedgerFilters filters;
    filters.from = QDate(2024, 6, 1);
    filters.to = QDate(2024, 12, 31);
    filters.goods = goods;
    RecordSet result;

    const QList<reports::MovementSource>& sources = reports::movementSources();
    std::vector<std::unique_ptr<QSqlQuery>> statements;
    for (const reports::MovementSource& src : sources) {
        const QString q = src.quantity.isEmpty() ? QStringLiteral("0") : QStringLiteral("M.") + src.quantity;
        QString where = src.repair ? QStringLiteral("Z.WXZT<>'待维修'") : QStringLiteral("Z.SH='T'");
        if (src.confirmed)
            where += QStringLiteral(" and Z.QR='T'");
        auto st = std::make_unique<QSqlQuery>(db->qt());
        st->setForwardOnly(true);
        st->prepare(QStringLiteral("select Z.ID,Z.RQ,%1,M.%2 from %3_ZB Z join %3_MX M on M.ID=Z.ID where M.SPBM=? and %4"
                                   " and Z.RQ>=? and Z.RQ<?")
                        .arg(q, src.amount, src.code, where));
        statements.push_back(std::move(st));
    }
    const QVariant from = benchTime(lite, QDateTime(QDate(1899, 1, 1), QTime(0, 0)));
    const QVariant to = benchTime(lite, QDateTime(filters.to.addDays(1), QTime(0, 0)));
    qint64 rows = 0;
    auto baseline = [&] {
        std::vector<LedgerLine> lines;
        QSqlQuery year(db->qt());
        year.prepare(QStringLiteral("select count(*) from QCKCD_ZB where SH='T' and RQ>=? and RQ<?"));
        year.addBindValue(benchTime(lite, QDateTime(QDate(2024, 1, 1), QTime(0, 0))));
        year.addBindValue(benchTime(lite, QDateTime(QDate(2025, 1, 1), QTime(0, 0))));
        year.exec();
        for (size_t i = 0; i < statements.size(); ++i) {
            QSqlQuery& q = *statements[i];
            q.bindValue(0, goods);
            q.bindValue(1, from);
            q.bindValue(2, to);
            q.exec();
            const reports::MovementSource& src = sources[int(i)];
            while (q.next()) {
                LedgerLine l;
                l.id = q.value(0).toString();
                l.rq = q.value(1).toDateTime();
                l.sort = src.sort;
                l.qty = Decimal::fromVariant(q.value(2)).rounded(4);
                l.amount = Decimal::fromVariant(q.value(3)).rounded(4);
                l.in = src.side == reports::MovementSide::In || (src.side == reports::MovementSide::Count && l.qty.signum() > 0);
                lines.push_back(std::move(l));
            }
        }
        std::stable_sort(lines.begin(), lines.end(), [](const LedgerLine& a, const LedgerLine& b) {
            return a.rq != b.rq ? a.rq < b.rq : a.sort != b.sort ? a.sort < b.sort : a.id < b.id;
        });
        Decimal q, a;
        for (LedgerLine& l : lines) {
            q += l.in ? l.qty : -l.qty;
            a += l.in ? l.amount : -l.amount;
            l.balanceQty = q;
            l.balanceAmount = a;
            if (q.signum() > 0)
                l.cost = Decimal::divide(a, q, 10).rounded(2);
        }
        rows = qint64(lines.size());
    };
    auto project = [&] {
        QString error;
        reports::openGoodsLedger(*db, login, filters, result, &error);
    };
    project();
    baseline();
    timeSides(
        state,
        [&] {
            project();
            benchmark::DoNotOptimize(result.rowCount());
        },
        baseline);
    result.setFilter({});
    state.counters["ledger_rows"] = result.rowCount();
    state.counters["hand_rows"] = double(rows);
    state.SetLabel(lite ? "SQLite" : "PostgreSQL");
}
BENCHMARK(BM_GoodsLedger)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// 应收应付账款分析表 over the history: every partner over 2024 (no opening
// partner bill, so the bills since the start of the books fold into the
// opening row) and one supplier, against hand-written SQL for the same rows
// (one statement per bill kind prepared once, the moves written out per kind,
// sorted, the running balances in plain structs). The headers' amounts are
// filled once, untimed. Counters: both times, the ratio and the peak
// resident memory of the process.
struct PartnerLine {
    QDateTime rq;
    int sort;
    QString id, zy;
    std::array<Decimal, 4> inc{}, dec{};
    std::array<Decimal, 4> balance{};
    Decimal open;
};

void fillPartnerAmounts(db::Database& db)
{
    static bool done[2] = {false, false};
    bool& d = done[db.kind() == db::DbKind::SQLite ? 0 : 1];
    if (d)
        return;
    db::Transaction t(db);
    for (const char* kind : {"RKD", "THD", "XSD", "XTD", "WXD"})
        db.exec(QStringLiteral("update %1_ZB set YJS=1000,XJS=400,WJS=600,ZY='bench'").arg(QLatin1String(kind)));
    t.commit();
    d = true;
}

void partnerAnalysisCase(benchmark::State& state, bool onePartner)
{
    const auto kind = state.range(0) == 0 ? db::DbKind::SQLite : db::DbKind::PostgreSQL;
    db::Database* db = benchStart(state, kind);
    if (!db)
        return;
    const bool lite = kind == db::DbKind::SQLite;
    fillPartnerAmounts(*db);
    LoginState login;
    login.loginName = QStringLiteral("admin");
    const QString partner = onePartner ? QStringLiteral("G001") : QString();
    reports::PartnerAnalysisFilters filters{QDate(2024, 1, 1), QDate(2024, 12, 31), partner};
    RecordSet result;

    // The hand-written form: per kind its select and its moves on the four
    // accounts (0 receivable, 1 payable, 2 advance received, 3 advance paid).
    struct Kind {
        int sort;
        const char* select; // ID, RQ, ZY, then the amounts
        bool needsPartner;
        std::function<void(const QSqlQuery&, PartnerLine&)> moves;
    };
    auto dv = [](const QSqlQuery& q, int i) { return Decimal::fromVariant(q.value(i)).rounded(4); };
    const std::vector<Kind> kinds = {
        {1, "select Z.ID,Z.RQ,M.KXLX,sum(M.YJS),sum(M.WJS) from QCWLD_ZB Z join QCWLD_MX M on M.ID=Z.ID where Z.SH='T' and Z.RQ>=? and Z.RQ<? %P group by Z.ID,Z.RQ,M.KXLX", false,
         [&](const QSqlQuery& q, PartnerLine& l) {
             static const QStringList k = {QStringLiteral("应收账款"), QStringLiteral("应付账款"), QStringLiteral("预收账款"), QStringLiteral("预付账款")};
             const auto a = k.indexOf(q.value(2).toString());
             if (a >= 0)
                 l.inc[size_t(a)] = dv(q, 3);
             l.open = dv(q, 4);
         }},
        {2, "select ID,RQ,ZY,YJS,XJS,WJS from RKD_ZB where SH='T' and RQ>=? and RQ<? %P", false,
         [&](const QSqlQuery& q, PartnerLine& l) { l.inc[1] = dv(q, 3); l.dec[1] = dv(q, 4); l.open = dv(q, 5); }},
        {3, "select ID,RQ,ZY,YJS,XJS,WJS from THD_ZB where SH='T' and RQ>=? and RQ<? %P", false,
         [&](const QSqlQuery& q, PartnerLine& l) { l.inc[0] = dv(q, 3); l.dec[0] = dv(q, 4); l.open = dv(q, 5); }},
        {4, "select ID,RQ,ZY,YJS,XJS,WJS,CZJE from XSD_ZB where SH='T' and RQ>=? and RQ<? %P", false,
         [&](const QSqlQuery& q, PartnerLine& l) {
             l.rq = QDateTime(l.rq.date(), QTime(0, 0));
             l.inc[0] = dv(q, 3); l.dec[0] = dv(q, 4); l.dec[2] = dv(q, 6); l.open = dv(q, 5);
         }},
        {5, "select ID,RQ,ZY,YJS,XJS,WJS,CZJE from XTD_ZB where SH='T' and RQ>=? and RQ<? %P", false,
         [&](const QSqlQuery& q, PartnerLine& l) {
             l.rq = QDateTime(l.rq.date(), QTime(0, 0));
             l.inc[1] = dv(q, 3); l.dec[1] = dv(q, 4); l.inc[2] = dv(q, 6); l.open = dv(q, 5);
         }},
        {6, "select ID,RQ,ZY,ZJE,WJS,BJ,YSE,YFE from SKD_ZB where SH='T' and RQ>=? and RQ<? %P", false,
         [&](const QSqlQuery& q, PartnerLine& l) {
             if (q.value(5).toString() == QLatin1String("T")) {
                 l.inc[2] = dv(q, 3);
                 l.open = dv(q, 4);
             } else {
                 if (dv(q, 6).signum() > 0) l.dec[0] = dv(q, 6);
                 if (dv(q, 7).signum() > 0) l.dec[3] = dv(q, 7);
             }
         }},
        {7, "select ID,RQ,ZY,ZJE,WJS,BJ,YFE,YSE from FKD_ZB where SH='T' and RQ>=? and RQ<? %P", false,
         [&](const QSqlQuery& q, PartnerLine& l) {
             if (q.value(5).toString() == QLatin1String("T")) {
                 l.inc[3] = dv(q, 3);
                 l.open = dv(q, 4);
             } else {
                 if (dv(q, 6).signum() > 0) l.dec[1] = dv(q, 6);
                 if (dv(q, 7).signum() > 0) l.dec[2] = dv(q, 7);
             }
         }},
        {8, "select ID,RQ,ZY,ZJE,LX from HXD_ZB where SH='T' and RQ>=? and RQ<? %P", false,
         [&](const QSqlQuery& q, PartnerLine& l) {
             const int lx = q.value(4).toInt();
             const Decimal z = dv(q, 3);
             if (lx == 0 || lx == 2) l.dec[0] = z;
             if (lx == 1 || lx == 2) l.dec[1] = z;
             if (lx == 0) l.dec[2] = z;
             if (lx == 1) l.dec[3] = z;
         }},
        {9, "select ID,RQ,ZY,HJ from CZD_ZB where SH='T' and RQ>=? and RQ<? %P", false,
         [&](const QSqlQuery& q, PartnerLine& l) { l.inc[2] = dv(q, 3); }},
        {10, "select ID,RQ,ZY,ZJE,XJS,WJS from SRD_ZB where SH='T' and RQ>=? and RQ<? %P", true,
         [&](const QSqlQuery& q, PartnerLine& l) { l.inc[0] = dv(q, 3); l.dec[0] = dv(q, 4); l.open = dv(q, 5); }},
        {11, "select ID,RQ,ZY,ZJE,XJS,WJS from ZCD_ZB where SH='T' and RQ>=? and RQ<? %P", true,
         [&](const QSqlQuery& q, PartnerLine& l) { l.inc[1] = dv(q, 3); l.dec[1] = dv(q, 4); l.open = dv(q, 5); }},
        {12, "select ID,RQ,ZY,YJS,XJS,WJS from WXD_ZB where SH='T' and RQ>=? and RQ<? %P", true,
         [&](const QSqlQuery& q, PartnerLine& l) { l.inc[0] = dv(q, 3); l.dec[0] = dv(q, 4); l.open = dv(q, 5); }},
        {13, "select ID,RQ,ZY,YJS,WJS from DHD_ZB where SH='T' and RQ>=? and RQ<? and YJS>0 %P", true,
         [&](const QSqlQuery& q, PartnerLine& l) { l.inc[3] = dv(q, 3); l.open = dv(q, 4); }},
        {13, "select ID,RQ,ZY,YJS,WJS from XDD_ZB where SH='T' and RQ>=? and RQ<? and YJS>0 %P", true,
         [&](const QSqlQuery& q, PartnerLine& l) { l.inc[2] = dv(q, 3); l.open = dv(q, 4); }},
    };
    std::vector<std::unique_ptr<QSqlQuery>> statements;
    for (size_t i = 0; i < kinds.size(); ++i) {
        const QString column = i == 0 ? QStringLiteral("M.DWBM") : QStringLiteral("DWBM");
        QString terms = onePartner ? column + QStringLiteral("=?")
                                   : kinds[i].needsPartner ? QStringLiteral("DWBM is not null and DWBM<>''") : QString();
        QString sql = QString::fromUtf8(kinds[i].select).replace(QStringLiteral("%P"), terms.isEmpty() ? QString() : QStringLiteral("and ") + terms);
        auto st = std::make_unique<QSqlQuery>(db->qt());
        st->setForwardOnly(true);
        st->prepare(sql);
        statements.push_back(std::move(st));
    }
    qint64 rows = 0;
    auto baseline = [&] {
        QSqlQuery year(db->qt());
        year.prepare(QStringLiteral("select count(*) from QCWLD_ZB where SH='T' and RQ>=? and RQ<?"));
        year.addBindValue(benchTime(lite, QDateTime(QDate(2024, 1, 1), QTime(0, 0))));
        year.addBindValue(benchTime(lite, QDateTime(QDate(2025, 1, 1), QTime(0, 0))));
        year.exec();
        const QVariant from = benchTime(lite, QDateTime(QDate(1899, 1, 1), QTime(0, 0)));
        const QVariant to = benchTime(lite, QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
        std::vector<PartnerLine> lines;
        for (size_t i = 0; i < kinds.size(); ++i) {
            QSqlQuery& q = *statements[i];
            q.bindValue(0, from);
            q.bindValue(1, to);
            if (onePartner)
                q.bindValue(2, partner);
            q.exec();
            while (q.next()) {
                PartnerLine l;
                l.id = q.value(0).toString();
                l.rq = q.value(1).toDateTime();
                l.zy = i == 0 ? QString() : q.value(2).toString();
                l.sort = kinds[i].sort;
                kinds[i].moves(q, l);
                lines.push_back(std::move(l));
            }
        }
        std::stable_sort(lines.begin(), lines.end(), [](const PartnerLine& a, const PartnerLine& b) {
            return a.rq != b.rq ? a.rq < b.rq : a.sort != b.sort ? a.sort < b.sort : a.id < b.id;
        });
        const QDateTime start(QDate(2024, 1, 1), QTime(0, 0));
        std::array<Decimal, 4> sum{};
        for (PartnerLine& l : lines)
            for (size_t a = 0; a < 4; ++a) {
                sum[a] += l.inc[a] - l.dec[a];
                if (l.rq >= start && (!l.inc[a].isZero() || !l.dec[a].isZero()))
                    l.balance[a] = sum[a];
            }
        rows = qint64(std::count_if(lines.begin(), lines.end(), [&](const PartnerLine& l) { return l.rq >= start; })) + 3;
        benchmark::DoNotOptimize(sum);
    };
    Decimal net;
    auto project = [&] {
        QString error;
        reports::openPartnerAnalysis(*db, login, filters, QDate(2024, 12, 31), result, &net, &error);
    };
    // The memory the report takes: the peak resident size while it runs
    // (Linux: reset through clear_refs) less what the process held before.
    result.close();
    // The allocator's free memory goes back first, so the report's own growth shows.
    test::resetPeakMemory();
    const double before = double(test::memoryNowKb()) / 1024.0;
    project();
    const double peak = double(test::peakMemoryKb()) / 1024.0;
    baseline();
    timeSides(
        state,
        [&] {
            project();
            benchmark::DoNotOptimize(result.rowCount());
        },
        baseline);
    state.counters["report_mb"] = peak - before;
    state.counters["report_rows"] = result.rowCount();
    state.counters["hand_rows"] = double(rows);
    state.SetLabel(lite ? "SQLite" : "PostgreSQL");
}

void BM_PartnerAnalysisAllYear(benchmark::State& state)
{
    partnerAnalysisCase(state, false);
}
void BM_PartnerAnalysisOnePartner(benchmark::State& state)
{
    partnerAnalysisCase(state, true);
}
BENCHMARK(BM_PartnerAnalysisAllYear)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PartnerAnalysisOnePartner)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The bill finder's purchase receipts of a period by hand: the headers'
// columns the finder shows, prepared once, read into plain structs in date
// and number order (the status decoded), the footer's sums and the count.
struct FinderRow {
    QDateTime date;
    QString number, status, texts[11];
    Decimal amounts[12];
};

class HandFinder {
public:
    HandFinder(db::Database& db, const reports::ReportFilters& filters) : m_query(db.qt())
    {
        m_query.setForwardOnly(true);
        m_query.prepare(QStringLiteral(
            "select RQ,ID,SH,CKMC,DWMC,JSFSMC,JBRMC,ZDR,SHR,PZH,FKQZ,PJLX,PJHM,BZ,"
            "ZSL,ZJE,ZSE,ZHJ,TJE,YJS,XJS,EJS,WJS,ZZK,ZDZK,0 from RKD_ZB where RQ>=? and RQ<=? order by RQ,ID"));
        std::tie(m_from, m_to) = periodBounds(filters, db.kind() == db::DbKind::SQLite);
    }
    qint64 run()
    {
        static const QString approved = QStringLiteral("已审核"), waiting = QStringLiteral("待审核");
        std::vector<FinderRow> rows;
        FinderRow total;
        m_query.bindValue(0, m_from);
        m_query.bindValue(1, m_to);
        m_query.exec();
        while (m_query.next()) {
            FinderRow& r = rows.emplace_back();
            r.date = m_query.value(0).toDateTime();
            r.number = m_query.value(1).toString();
            r.status = m_query.value(2).toString() == QLatin1String("T") ? approved : waiting;
            for (int i = 0; i < 11; ++i)
                r.texts[i] = m_query.value(3 + i).toString();
            for (int i = 0; i < 12; ++i) {
                r.amounts[i] = Decimal::fromVariant(m_query.value(14 + i));
                total.amounts[i] += r.amounts[i];
            }
        }
        total.number = QStringLiteral("合计(记录:%1)").arg(rows.size());
        benchmark::DoNotOptimize(total);
        return qint64(rows.size());
    }

private:
    QSqlQuery m_query;
    QVariant m_from, m_to;
};

// 汇总 pressed twice in a shown window over the same history: 采购开单明细表
// of 2024 (about 95,000 rows) and the bill finder's purchase receipts of 2024
// (about 60,000 bills). Each round opens a fresh window (not timed) and
// times the first press, which fills the empty grid, and the second, which
// replaces that result; each includes the event loop that lays out and
// paints the grid. `again_ratio` = second / first: replacing a result should
// cost no more than showing it (one model reset, not a removal per row).
void windowCase(benchmark::State& state, bool finder)
{
    const auto kind = state.range(0) == 0 ? db::DbKind::SQLite : db::DbKind::PostgreSQL;
    db::Database* db = benchStart(state, kind);
    if (!db)
        return;
    test::TestHome home;
    TFormDM dm(home.home());
    dm.connectMain(db->spec());
    test::loginAsAdmin(dm.state(), QDate(2025, 1, 10));
    SilentInteraction ui;
    auto open = [&]() -> std::unique_ptr<QWidget> {
        std::unique_ptr<QWidget> w;
        QDateEdit* from = nullptr;
        QDateEdit* to = nullptr;
        if (finder) {
            auto* f = new reports::TFormCX_FindDJ(dm, ui, nullptr);
            w.reset(f);
            from = f->DateTimePicker1;
            to = f->DateTimePicker2;
            const auto items = f->DBGridEh1->findItems(QStringLiteral("采购入库单"), Qt::MatchExactly);
            if (!items.isEmpty())
                f->DBGridEh1->setCurrentItem(items.first());
        } else {
            auto* r = new reports::TFormCG102(dm, ui, nullptr);
            w.reset(r);
            from = r->DateTimePicker1;
            to = r->DateTimePicker2;
        }
        w->resize(1366, 768);
        w->show();
        from->setDate(QDate(2024, 1, 1));
        to->setDate(QDate(2024, 12, 31));
        QCoreApplication::processEvents();
        return w;
    };
    auto press = [&](QWidget* w) {
        QElapsedTimer t;
        t.start();
        if (finder)
            static_cast<reports::TFormCX_FindDJ*>(w)->tbHZ->trigger();
        else
            static_cast<reports::TFormCG102*>(w)->tbHZ->trigger();
        QCoreApplication::processEvents();
        return t.nsecsElapsed() / 1e9;
    };
    auto rows = [&](QWidget* w) {
        return finder ? static_cast<reports::TFormCX_FindDJ*>(w)->result().rowCount()
                      : static_cast<reports::TFormCG102*>(w)->grid()->recordSet()->rowCount();
    };
    // The best hand SQL for the same rows: the detail's two grouped
    // statements merged by hand, or the finder's headers read into plain
    // structs with the footer's sums.
    reports::ReportFilters period;
    period.from = QDate(2024, 1, 1);
    period.to = QDate(2024, 12, 31);
    std::optional<HandDetail> detail;
    std::optional<HandFinder> headers;
    if (finder)
        headers.emplace(*db, period);
    else
        detail.emplace(*db, period);
    auto handSql = [&] {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(finder ? headers->run() : detail->run());
        return t.nsecsElapsed() / 1e9;
    };
    {
        const auto warm = open();
        press(warm.get());
        handSql();
    }
    double first = 0, second = 0, hand = 0;
    int shown = 0;
    for (auto _ : state) {
        const auto w = open();
        first += press(w.get());
        second += press(w.get());
        shown = rows(w.get());
        hand += handSql();
    }
    const double n = double(state.iterations());
    state.counters["first_ms"] = first / n * 1e3;
    state.counters["second_ms"] = second / n * 1e3;
    state.counters["hand_ms"] = hand / n * 1e3;
    state.counters["again_ratio"] = first > 0 ? second / first : 0;
    // Against the best hand SQL (goal: both at most 1.2).
    state.counters["first_hand_ratio"] = hand > 0 ? first / hand : 0;
    state.counters["again_hand_ratio"] = hand > 0 ? second / hand : 0;
    state.counters["result_rows"] = shown;
    state.SetLabel(kind == db::DbKind::SQLite ? "SQLite" : "PostgreSQL");
}

void BM_ReceiptDetailWindowAgain(benchmark::State& state) { windowCase(state, false); }
void BM_BillFinderAgain(benchmark::State& state) { windowCase(state, true); }
BENCHMARK(BM_ReceiptDetailWindowAgain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BillFinderAgain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    // The window cases draw offscreen unless told otherwise.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::dropBenchAccountSet();
    return 0;
}
