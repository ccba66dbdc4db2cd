// The goods list of the goods window over 100,000 goods, on SQLite and on
// PostgreSQL: each page and search through the project's path
// (openPagedRecordSet over GoodsList::listQuery into the list's RecordSet)
// against the same SQL alone (a plain QSqlQuery reading every value), with
// the ratio; the goods window (商品资料) opened as a clerk opens it, until
// its first page is painted, against the statements it runs done natively
// (sqlite3 / libpq, prepared once); and the memory a loaded row costs.
#include "BenchDatabases.h"
#include "NativeSql.h"

#include "core/DataModule.h"
#include "core/Lookups.h"
#include "core/LoginState.h"
#include "core/PagedList.h"
#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"
#include "core/forms/PagerBar.h"
#include "masterdata/GoodsList.h"
#include "masterdata/GoodsLookups.h"
#include "masterdata/forms/ZL_SPForm.h"
#include "support/TestHelpers.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTimer>

#include <cstdio>
#include <optional>
#include <thread>

#include <benchmark/benchmark.h>

#include <malloc.h>

using namespace lc;

namespace {

constexpr int kGoods = 100000;
constexpr int kPageSize = DefaultListPageSize;

// Bulk generator: a small category tree (01 with 0101..0105, 02 with
// 0201..0205) and the goods of category 0101 in one set-based statement.
void generateGoods(db::Database& db)
{
    db.exec(QStringLiteral("delete from BM_SP"));
    db.exec(QStringLiteral("delete from BM_SPLB"));
    auto category = [&db](const QString& code, const QString& name, const QString& parent) {
        db.exec(QStringLiteral("insert into BM_SPLB (BM,MC,FL,QY_FLAG) values (?,?,?,'T')"), {code, name, parent});
    };
    for (int top = 1; top <= 2; ++top) {
        const QString code = QStringLiteral("0%1").arg(top);
        category(code, top == 1 ? QStringLiteral("手机") : QStringLiteral("配件"), QStringLiteral("*"));
        for (int sub = 1; sub <= 5; ++sub)
            category(code + QStringLiteral("0%1").arg(sub), QStringLiteral("类别%1").arg(sub), code);
    }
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
        // A set at rest: the server's own analysis of the goods and their
        // initials' trigrams done, as autovacuum does after an import.
        db.exec(QStringLiteral("analyze BM_SP"));
        db.exec(QStringLiteral("analyze BM_SP_JP"));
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

// Sees the first paint of a widget.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* w) { w->installEventFilter(this); }
    bool painted = false;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// SQLite: prints each statement the project's connection starts
// (LANCHUAN_BENCH_DUMP=1), to keep the hand-written side the same.
int printStatement(unsigned, void*, void* statement, void*)
{
    std::fprintf(stderr, "  sql: %s\n", sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
    return 0;
}

// The goods window (商品资料) opened as a clerk opens it: made, shown at
// 1366x768 with its default settings (200 goods a page, 不显示停用商品
// ticked, the root of the tree), until the window is complete as the clerk
// sees it: the grid's first page painted and the pager holding the count
// (the window shows page 1 before the count, which it takes on a
// connection of its own meanwhile). The hand-written side runs what the
// window reads, natively on a connection of its own, every statement
// prepared once: the count and the page (every value read), the top of the
// category tree and the goods of no known category; where the window counts
// apart, the count first, on a second connection and thread, and the rest
// meanwhile.
// Closing the window is not timed. make_ms and show_ms split the project's
// time: the window made (its statements run, the count sent) and shown
// until painted and counted.
void BM_GoodsWindow(benchmark::State& state)
{
    const auto kind = state.range(0) == 0 ? db::DbKind::SQLite : db::DbKind::PostgreSQL;
    db::Database* db = goodsDatabase(kind);
    if (!db) {
        state.SkipWithError("LANCHUAN_TEST_PG is not set: no PostgreSQL server");
        return;
    }
    test::TestHome home;
    TFormDM dm(home.home());
    dm.connectMain(db->spec());
    test::loginAsAdmin(dm.state(), QDate(2025, 1, 10));
    SilentInteraction ui;

    // The count and the page as the window runs them (no bound values).
    QStringList paged;
    setPagedStatementObserver([&](const QString& sql) { paged << sql; });
    bool dump = qEnvironmentVariableIntValue("LANCHUAN_BENCH_DUMP") == 1 && kind == db::DbKind::SQLite;
    if (dump) {
        const QVariant h = dm.main().qt().driver()->handle();
        sqlite3_trace_v2(*static_cast<sqlite3* const*>(h.constData()), SQLITE_TRACE_STMT, printStatement, nullptr);
    }
    // Where the project's time goes: making the window (its statements
    // included) and showing it until the grid is painted.
    double making = 0, showing = 0;
    QElapsedTimer phase;
    auto open = [&] {
        phase.start();
        auto w = std::make_unique<TFormZL_SP>(dm, ui, nullptr);
        making += phase.nsecsElapsed() / 1e9;
        phase.start();
        PaintWatch watch(w->grid()->view()->viewport());
        w->resize(1366, 768);
        w->show();
        QElapsedTimer guard;
        guard.start();
        PagerBar* pager = w->pager();
        // As the application's event loop waits: asleep until an event
        // comes (a spinning loop would take the core from the count's
        // thread), woken by the guard at the latest.
        QTimer wake;
        wake.start(10000);
        while ((!watch.painted || pager->state().countPending) && guard.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The pager laid out again with its totals and painted (the count's
        // answer posts that work, a bar around it at a time).
        const QLabel* label = pager->pageLabel();
        while (label->width() < label->sizeHint().width() && guard.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
        showing += phase.nsecsElapsed() / 1e9;
        return std::pair{std::move(w), watch.painted && !pager->state().countPending};
    };
    int rows = 0;
    {
        auto [w, painted] = open();
        if (!painted) {
            state.SkipWithError("the goods window's grid was not painted or its pager not counted");
            return;
        }
        rows = w->goods().records().rowCount();
        // LANCHUAN_BENCH_SHOT=file%1.png: the window as painted, by its own
        // grab (%1 the database), to compare builds.
        if (const QString shot = qEnvironmentVariable("LANCHUAN_BENCH_SHOT"); !shot.isEmpty())
            w->grab().save(shot.arg(kind == db::DbKind::SQLite ? QStringLiteral("sqlite") : QStringLiteral("pg")));
    }
    QCoreApplication::processEvents();
    setPagedStatementObserver({});
    if (dump) {
        const QVariant h = dm.main().qt().driver()->handle();
        sqlite3_trace_v2(*static_cast<sqlite3* const*>(h.constData()), 0, nullptr, nullptr);
    }

    bench::NativeDb native(db->spec());
    // Where the window counts on a connection of its own (the machine
    // allows it, db::Database::readsApart), so does the hand-written side:
    // the count runs on a second native connection, prepared once, on a
    // thread of its own beside the page and the tree.
    const bool apart = dm.main().readsApart();
    std::optional<bench::NativeDb> counter;
    if (apart)
        counter.emplace(db->spec());
    std::vector<int> statements;
    std::vector<bool> isCount;
    for (const QString& sql : std::as_const(paged)) {
        isCount.push_back(sql.startsWith(QLatin1String("select count(*)")));
        statements.push_back(apart && isCount.back() ? counter->prepare(sql.toStdString())
                                                     : native.prepare(sql.toStdString()));
    }
    const int top = native.prepare("select BM,MC,FL,QY_FLAG from BM_SPLB where FL=$1 and QY_FLAG=$2 order by BM");
    const int uncategorised = native.prepare(
        "with recursive C(LB) as (select min(LB) from BM_SP union all"
        " select (select min(S.LB) from BM_SP S where S.LB>C.LB) from C where C.LB is not null)"
        " select LB from C where LB is not null and LB not in (select BM from BM_SPLB)"
        " union all select null where exists (select 1 from BM_SP where LB is null) order by 1");
    const int columns = int(GoodsList::listFields().size());
    auto readAll = [columns](const bench::Row& r) {
        for (int c = 0; c < columns; ++c)
            benchmark::DoNotOptimize(r.text(c));
    };
    // The count alone as well: what of the native time is the count of the
    // whole list.
    double counting = 0;
    QElapsedTimer c;
    auto readCount = [](const bench::Row& r) { benchmark::DoNotOptimize(r.text(0)); };
    auto handWritten = [&] {
        // Apart, the count is sent first and the page read meanwhile.
        std::thread countThread;
        for (std::size_t i = 0; i < statements.size(); ++i)
            if (apart && isCount[i])
                countThread = std::thread([&, id = statements[i]] {
                    QElapsedTimer ct;
                    ct.start();
                    counter->run(id, {}, readCount);
                    counting += ct.nsecsElapsed() / 1e9;
                });
        for (std::size_t i = 0; i < statements.size(); ++i) {
            if (!isCount[i]) {
                native.run(statements[i], {}, readAll);
            } else if (!apart) {
                c.start();
                native.run(statements[i], {}, readCount);
                counting += c.nsecsElapsed() / 1e9;
            }
        }
        native.run(top, {bench::Value::of("*"), bench::Value::of("T")},
                   [](const bench::Row& r) { benchmark::DoNotOptimize(r.text(1)); });
        native.run(uncategorised, {}, readCount);
        if (countThread.joinable())
            countThread.join();
    };
    handWritten();
    counting = 0;
    making = showing = 0;

    double project = 0, alone = 0;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        {
            auto shown = open();
            project += t.nsecsElapsed() / 1e9;
        }
        QCoreApplication::processEvents();
        t.start();
        handWritten();
        alone += t.nsecsElapsed() / 1e9;
    }
    const double n = double(state.iterations());
    state.counters["rows"] = rows;
    state.counters["project_ms"] = project / n * 1e3;
    state.counters["native_ms"] = alone / n * 1e3;
    state.counters["count_ms"] = counting / n * 1e3;
    state.counters["native_apart"] = apart ? 1 : 0;
    state.counters["make_ms"] = making / n * 1e3;
    state.counters["show_ms"] = showing / n * 1e3;
    state.counters["ratio"] = alone > 0 ? project / alone : 0;
    state.SetLabel(kind == db::DbKind::SQLite ? "SQLite" : "PostgreSQL");
}
BENCHMARK(BM_GoodsWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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

// A code typed into a purchase line (or a stock count, a price label...):
// the enabled goods whose bar code or code is the text or whose initials
// contain it, through openLookupMatches over 100,000 goods, against the
// best hand-written statement (each term through its index; the initials
// through the trigram table: on SQLite its match, on PostgreSQL the goods of
// the text's rarest trigram, found by counting each up to 2,000), read in full
// by plain queries; `or_ms` is the same match written as one OR, as it used
// to run.
void BM_GoodsLookupTyped(benchmark::State& state)
{
    const auto kind = state.range(0) == 0 ? db::DbKind::SQLite : db::DbKind::PostgreSQL;
    db::Database* db = goodsDatabase(kind);
    if (!db) {
        state.SkipWithError("LANCHUAN_TEST_PG is not set: no PostgreSQL server");
        return;
    }
    const bool barcode = state.range(1) == 0;
    const QString text = barcode ? QStringLiteral("6900000043210") : QStringLiteral("hwsj4321");
    const QString pattern = QStringLiteral("%") + text + QStringLiteral("%");
    const bool sqlite = kind == db::DbKind::SQLite;
    const QString best = sqlite
        ? QStringLiteral("select * from BM_SP where rowid in (select rowid from BM_SP where TM=? union all select rowid "
                         "from BM_SP where BM=? union all select rowid from BM_SP where rowid in (select rowid from "
                         "BM_SP_JP where BM_SP_JP match ?) and JP like ?) and QY_FLAG='T' order by LB,BM")
        : QStringLiteral("select * from BM_SP where BM in (select BM from BM_SP where TM=? union all select BM from "
                         "BM_SP where BM=? union all select BM from BM_SP where BM=any(array(select BM from BM_SP_JP "
                         "where TRG=?)) and JP ilike ?) and QY_FLAG='T' order by LB,BM");
    db::Params bestParams{text, text};
    if (sqlite) {
        bestParams << QString(u'"' + text + u'"') << pattern;
    }
    // PostgreSQL: the text's trigrams each counted up to 2,000 goods in one
    // statement, then the goods of the rarest.
    QStringList trigrams, counts;
    for (int i = 0; i + 3 <= text.size(); ++i) {
        const QString t = text.mid(i, 3).toLower();
        if (!trigrams.contains(t)) {
            trigrams << t;
            counts << QStringLiteral("(select count(*) from (select 1 from BM_SP_JP where TRG=? limit 2000) C)");
        }
    }
    const QString countSql = QStringLiteral("select ") + counts.join(u',');
    db::Params countParams;
    for (const QString& t : std::as_const(trigrams))
        countParams << t;
    auto handWritten = [&] {
        if (sqlite)
            return plainSql(*db, best, bestParams);
        QSqlQuery q(db->qt());
        q.prepare(countSql);
        for (const QVariant& p : std::as_const(countParams))
            q.addBindValue(p);
        q.exec();
        int rarest = 0;
        if (q.next())
            for (int i = 1; i < trigrams.size(); ++i)
                if (q.value(i).toInt() < q.value(rarest).toInt())
                    rarest = i;
        return plainSql(*db, best, {text, text, trigrams.at(rarest), pattern});
    };
    const QString oneOr = QStringLiteral("select * from BM_SP where (TM=? or BM=? or ") + db->dialect().likeCi(QStringLiteral("JP"))
        + QStringLiteral(") and QY_FLAG='T' order by LB,BM");
    RecordSet matches;
    double project = 0, alone = 0, orTime = 0;
    qint64 rows = 0;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        openLookupMatches(*db, matches, goodsLookup(), text, LookupBy::Typed);
        rows = matches.rowCount();
        project += t.nsecsElapsed() / 1e9;
        t.start();
        benchmark::DoNotOptimize(handWritten());
        alone += t.nsecsElapsed() / 1e9;
        t.start();
        benchmark::DoNotOptimize(plainSql(*db, oneOr, {text, text, pattern}));
        orTime += t.nsecsElapsed() / 1e9;
    }
    const double n = double(state.iterations());
    state.counters["rows"] = double(rows);
    state.counters["project_ms"] = project / n * 1e3;
    state.counters["sql_ms"] = alone / n * 1e3;
    state.counters["or_ms"] = orTime / n * 1e3;
    state.counters["ratio"] = alone > 0 ? project / alone : 0;
    state.SetLabel(QStringLiteral("%1 %2").arg(sqlite ? "SQLite" : "PostgreSQL", barcode ? "bar code" : "initials")
                       .toStdString());
}
BENCHMARK(BM_GoodsLookupTyped)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The window case draws offscreen unless told otherwise.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::dropBenchAccountSet();
    return 0;
}
