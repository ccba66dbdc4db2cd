#pragma once
// The hand-written side of the bill benchmarks: Qt SQL on the project's
// connection, each statement prepared once and run with new values; the
// account set of each database kind made once per process.

#include "core/db/Database.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <memory>
#include <stdexcept>

namespace lc::bench {

class PreparedSql {
public:
    explicit PreparedSql(db::Database& db) : m_db(db), m_pg(db.kind() == db::DbKind::PostgreSQL)
    {
        // PostgreSQL prepares no transaction control: it goes as plain text.
        m_begin = m_pg ? plain() : prepared("begin immediate");
        m_commit = m_pg ? plain() : prepared("commit");
    }

    bool isPostgres() const { return m_pg; }

    // A decimal literal as the driver binds numbers for the column.
    QVariant number(const QString& text) const { return m_pg ? QVariant(text) : QVariant(text.toDouble()); }

    QSqlQuery prepared(const char* sql)
    {
        QSqlQuery q(m_db.qt());
        q.setForwardOnly(true);
        if (!q.prepare(QString::fromUtf8(sql)))
            throw std::runtime_error(q.lastError().text().toStdString());
        return q;
    }
    QSqlQuery plain()
    {
        QSqlQuery q(m_db.qt());
        q.setForwardOnly(true);
        return q;
    }
    void begin() { run(m_begin, "begin"); }
    void commit() { run(m_commit, "commit"); }
    void run(QSqlQuery& q, const char* text)
    {
        if (!(m_pg ? q.exec(QString::fromLatin1(text)) : q.exec()))
            throw std::runtime_error(q.lastError().text().toStdString());
        q.finish();
    }
    static void bind(QSqlQuery& q, const QVariantList& values)
    {
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values[i]);
        if (!q.exec())
            throw std::runtime_error(q.lastError().text().toStdString());
    }

private:
    db::Database& m_db;
    bool m_pg;
    QSqlQuery m_begin, m_commit;
};

// One account set per kind for the whole run; clear it before the
// application object goes (Qt SQL's connections must not outlive it).
inline std::map<db::DbKind, std::unique_ptr<test::TestAccountSet>>& benchAccountSets()
{
    static std::map<db::DbKind, std::unique_ptr<test::TestAccountSet>> sets;
    return sets;
}

inline test::TestAccountSet& sharedAccountSet(db::DbKind kind)
{
    auto& set = benchAccountSets()[kind];
    if (!set)
        set = std::make_unique<test::TestAccountSet>(kind);
    return *set;
}

// The main of a bill benchmark program: the application object, Google
// Benchmark's options, `add(kind, name)` once per database kind (SQLite;
// PostgreSQL when LANCHUAN_TEST_PG names a server; `name` is the kind's
// name for the benchmark names), the run, and the account sets dropped.
template <typename Add>
int runBillBenchmarks(int argc, char** argv, Add add)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QList<db::DbKind> kinds{db::DbKind::SQLite};
    if (test::postgresServer())
        kinds << db::DbKind::PostgreSQL;
    for (db::DbKind kind : kinds)
        add(kind, test::kindName(kind).toStdString());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchAccountSets().clear();
    test::cleanupDatabases();
    return 0;
}

// Seconds one step takes.
template <typename Step>
double timed(Step&& step)
{
    const auto t0 = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The same for a step that may fail: false when it did (seconds unset).
template <typename Step>
bool timedStep(double& seconds, Step&& step)
{
    bool ok = false;
    seconds = timed([&] { ok = step(); });
    return ok;
}

// The project's and the hand-written side's times over the iterations; the
// benchmark reports the project's.
struct PairedTimes {
    double project = 0;
    double hand = 0;

    void add(benchmark::State& state, double projectSeconds, double handSeconds)
    {
        state.SetIterationTime(projectSeconds);
        project += projectSeconds;
        hand += handSeconds;
    }
    // Counters per iteration: project_<unit>, baseline_<unit> (seconds
    // times `scale`) and their ratio.
    void report(benchmark::State& state, const char* unit, double scale) const
    {
        const double n = double(state.iterations());
        state.counters[std::string("project_") + unit] = project * scale / n;
        state.counters[std::string("baseline_") + unit] = hand * scale / n;
        state.counters["ratio"] = hand > 0 ? project / hand : 0;
    }
};

} // namespace lc::bench
