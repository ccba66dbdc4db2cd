// The goods list of the goods window over 100,000 goods, on SQLite and on
// PostgreSQL: each page and search through the project's path
// (openPagedRecordSet over GoodsList::listQuery into the list's RecordSet)
// against the same SQL alone (a plain QSqlQuery reading every value), with
// the ratio; and the memory a loaded row costs.
#include "BenchDatabases.h"

#include "core/LoginState.h"
#include "core/PagedList.h"
#include "core/RecordSet.h"
#include "masterdata/GoodsList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>

#include <benchmark/benchmark.h>

#include <malloc.h>

using namespace lc;

namespace {

constexpr int kGoods = 100000;
constexpr int kPageSize = DefaultListPageSize;

// Bulk generator: the goods of category 0101 in one set-based statement.
void generateGoods(db::Database& db)
{
    db.exec(QStringLiteral("delete from BM_SP"));
    const QString columns = QStringLiteral(
        "BM,TM,MC,JP,LB,SXBM,SXMC,PZMC,CDMC,PPBM,PPMC,JLDW,QY_FLAG,ZP_FLAG,DZ_FLAG,JF_FLAG,BXQX,JJ,PFJ,LSJ,HYJ,ZDJ,GZJ,"
        "P1,P2,RT");
    if (db.kind() == db::DbKind::SQLite) {
        db.exec(QStringLiteral("insert into BM_SP (") + columns
                + QStringLiteral(") with recursive n(i) as (select 1 union all select i+1 from n where i<")
                + QString::number(kGoods)
                + QStringLiteral(
                    ") select printf('0101%06d',i),printf('69%011d',i),'华为手机'||i,'HWSJ'||i,'0101','S','手机',"
                    "'标配','深圳','01','华为','台','T','F','T','T',12,1000+i%997+0.25,1100+i%997,1299+i%997,"
                    "1250+i%997,1000,1000+i%997+0.25,1280,1270,13 from n"));
    } else {
        db.exec(QStringLiteral("insert into BM_SP (") + columns
                + QStringLiteral(") select '0101'||lpad(i::text,6,'0'),'69'||lpad(i::text,11,'0'),"
                                 "'华为手机'||i,'HWSJ'||i,'0101','S','手机','标配','深圳','01','华为','台','T','F','T',"
                                 "'T',12,1000+i%997+0.25,1100+i%997,1299+i%997,1250+i%997,1000,1000+i%997+0.25,1280,"
                                 "1270,13 from generate_series(1,")
                + QString::number(kGoods) + QStringLiteral(") as g(i)"));
        db.exec(QStringLiteral("analyze BM_SP"));
    }
}

db::Database* goodsDatabase(db::DbKind kind)
{
    static bool generated[2] = {false, false};
    db::Database* db = bench::benchAccountSet(kind);
    const int k = kind == db::DbKind::SQLite ? 0 : 1;
    if (db && !generated[k]) {
        generateGoods(*db);
        generated[k] = true;
    }
    return db;
}

// The same statements by hand: a plain query reading every value.
qint64 plainSql(db::Database& db, const QString& sql, const db::Params& params)
{
    QSqlQuery q(db.qt());
    q.setForwardOnly(true);
    q.prepare(sql);
    for (const QVariant& p : params)
        q.addBindValue(p);
    q.exec();
    qint64 values = 0;
    const int columns = q.record().count();
    while (q.next()) {
        for (int i = 0; i < columns; ++i)
            benchmark::DoNotOptimize(q.value(i));
        values += columns;
    }
    return values;
}

enum Case { FirstPage, NextPage, LastPage, CodeSearch, PinyinSearch, WholeListFirstStep };

const char* caseName(int c)
{
    static const char* names[] = {"first page", "next page", "last page", "code search", "pinyin search",
                                  "whole list, first step"};
    return names[c];
}

void BM_GoodsList(benchmark::State& state)
{
    const auto kind = state.range(0) == 0 ? db::DbKind::SQLite : db::DbKind::PostgreSQL;
    const int which = int(state.range(1));
    db::Database* db = goodsDatabase(kind);
    if (!db) {
        state.SkipWithError("LANCHUAN_TEST_PG is not set: no PostgreSQL server");
        return;
    }
    LoginState login;
    SilentInteraction ui;
    GoodsList goods(*db, login, ui);
    goods.setCategory(QStringLiteral("0101"), QStringLiteral("华为手机"));
    if (which == CodeSearch)
        goods.setSearch(QStringLiteral("编码"), QStringLiteral("01010500"));
    else if (which == PinyinSearch)
        goods.setSearch(QStringLiteral("简拼"), QStringLiteral("hwsj7777"));
    const PagedQuery query = goods.listQuery();
    PageState page;
    page.pageSize = which == WholeListFirstStep ? 0 : kPageSize;
    page.pageNo = which == NextPage ? 2 : which == LastPage ? kGoods / kPageSize : 1;

    // The statements the SQL alone runs: the count and the page (or the
    // first step of a whole list).
    QStringList sqls;
    setPagedStatementObserver([&](const QString& sql) { sqls << sql; });
    {
        PageState probe = page;
        openPagedRecordSet(goods.records(), *db, query, probe);
    }
    setPagedStatementObserver({});

    double project = 0;
    double alone = 0;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        PageState s = page;
        openPagedRecordSet(goods.records(), *db, query, s);
        benchmark::DoNotOptimize(goods.records().rowCount());
        project += t.nsecsElapsed() / 1e9;
        t.start();
        for (const QString& sql : std::as_const(sqls))
            benchmark::DoNotOptimize(plainSql(*db, sql, query.where.params));
        alone += t.nsecsElapsed() / 1e9;
    }
    const double n = double(state.iterations());
    state.counters["rows"] = goods.records().rowCount();
    state.counters["project_ms"] = project / n * 1e3;
    state.counters["sql_ms"] = alone / n * 1e3;
    state.counters["ratio"] = alone > 0 ? project / alone : 0;
    state.SetLabel(QStringLiteral("%1 %2").arg(kind == db::DbKind::SQLite ? "SQLite" : "PostgreSQL", caseName(which))
                       .toStdString());
}
BENCHMARK(BM_GoodsList)
    ->ArgsProduct({{0, 1}, {FirstPage, NextPage, LastPage, CodeSearch, PinyinSearch, WholeListFirstStep}})
    ->Unit(benchmark::kMillisecond);

// What a loaded row costs: the whole list read into a record set (every
// field of the goods list, and its first 30), heap bytes per row.
void BM_RowMemory(benchmark::State& state)
{
    db::Database* db = goodsDatabase(db::DbKind::SQLite);
    const int columns = int(state.range(0));
    LoginState login;
    SilentInteraction ui;
    GoodsList goods(*db, login, ui);
    PagedQuery query = goods.listQuery();
    query.fields = query.fields.mid(0, columns);
    double perRow = 0;
    for (auto _ : state) {
        RecordSet set;
        malloc_trim(0);
        const size_t before = mallinfo2().uordblks;
        set.open(*db, pageSql(db->dialect(), query, PageState{}), query.where.params);
        const size_t after = mallinfo2().uordblks;
        perRow = double(after - before) / std::max(set.rowCount(), 1);
    }
    state.counters["bytes_per_row"] = perRow;
    state.counters["columns"] = columns;
}
BENCHMARK(BM_RowMemory)->Arg(30)->Arg(50)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::dropBenchAccountSet();
    return 0;
}
