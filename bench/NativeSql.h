#pragma once
// The hand-written side of the bill benchmarks: the databases' own client
// libraries (the sqlite3 C API, libpq) on a connection of their own to the
// same account set, each statement prepared once and run with new values;
// the account set of each database kind made once per process, and the
// timing helpers the programs share.
//
// Statements are written with $1..$n (PostgreSQL's placeholders; SQLite
// reads them as ?1..?n). SQLite is opened as the project opens it: WAL,
// synchronous NORMAL, a busy timeout, write transactions begun immediate.

#include "core/db/Database.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace lc::bench {

// One bound value: NULL, an integer, a decimal (its text; SQLite gets the
// integer or double its numeric affinity would make of it) or a text.
struct Value {
    enum Kind { Null, Int, Number, Text } kind = Null;
    long long integer = 0;
    std::string text;

    static Value null() { return {}; }
    static Value of(long long i) { return {Int, i, {}}; }
    static Value number(std::string decimal) { return {Number, 0, std::move(decimal)}; }
    static Value of(std::string t) { return {Text, 0, std::move(t)}; }
    static Value of(const char* t) { return {Text, 0, t}; }
};
using Values = std::vector<Value>;

// One result row: column texts (NULL is nullptr).
class Row {
public:
    virtual ~Row() = default;
    virtual const char* text(int column) const = 0;
};
using RowFn = std::function<void(const Row&)>;

// A native connection with statements prepared once.
class NativeDb {
public:
    explicit NativeDb(const db::ConnectionSpec& spec) : m_pg(spec.kind == db::DbKind::PostgreSQL)
    {
        if (m_pg) {
            const std::string host = spec.host.toStdString(), port = std::to_string(spec.port),
                              name = spec.databaseName.toStdString(), user = spec.userName.toStdString(),
                              password = spec.password.toStdString();
            const char* keys[] = {"host", "port", "dbname", "user", "password", nullptr};
            const char* values[] = {host.c_str(), port.c_str(), name.c_str(), user.c_str(), password.c_str(), nullptr};
            m_conn = PQconnectdbParams(keys, values, 0);
            if (PQstatus(m_conn) != CONNECTION_OK)
                throw std::runtime_error(PQerrorMessage(m_conn));
            exec("set client_min_messages to warning");
        } else {
            if (sqlite3_open_v2(spec.filePath.toUtf8().constData(), &m_lite, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
                throw std::runtime_error(sqlite3_errmsg(m_lite));
            sqlite3_busy_timeout(m_lite, 15000);
            exec("pragma journal_mode=WAL");
            exec("pragma synchronous=NORMAL");
        }
    }
    ~NativeDb()
    {
        for (sqlite3_stmt* s : m_lites)
            sqlite3_finalize(s);
        if (m_lite)
            sqlite3_close(m_lite);
        if (m_conn)
            PQfinish(m_conn);
    }
    NativeDb(const NativeDb&) = delete;
    NativeDb& operator=(const NativeDb&) = delete;

    bool isPostgres() const { return m_pg; }

    // Prepares a statement once; returns its handle for run().
    int prepare(std::string sql)
    {
        const int id = int(m_pg ? m_pgCount++ : m_lites.size());
        if (m_pg) {
            const std::string name = "s" + std::to_string(id);
            PGresult* r = PQprepare(m_conn, name.c_str(), sql.c_str(), 0, nullptr);
            check(r, PGRES_COMMAND_OK);
            PQclear(r);
        } else {
            for (char& c : sql)
                if (c == '$')
                    c = '?';
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v3(m_lite, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
                throw std::runtime_error(sqlite3_errmsg(m_lite) + (": " + sql));
            m_lites.push_back(s);
        }
        return id;
    }

    // Runs a prepared statement; `row` gets each result row. Returns the
    // rows changed.
    long long run(int id, const Values& values, const RowFn& row = {})
    {
        return m_pg ? runPg(id, values, row) : runLite(id, values, row);
    }

    // A statement without values, not kept (transaction control, settings).
    void exec(const char* sql)
    {
        if (m_pg) {
            PGresult* r = PQexec(m_conn, sql);
            const ExecStatusType st = PQresultStatus(r);
            if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
                check(r, PGRES_COMMAND_OK);
            PQclear(r);
        } else {
            char* error = nullptr;
            if (sqlite3_exec(m_lite, sql, nullptr, nullptr, &error) != SQLITE_OK) {
                const std::string text = error ? error : "sqlite3_exec";
                sqlite3_free(error);
                throw std::runtime_error(text);
            }
        }
    }
    void begin() { exec(m_pg ? "begin" : "begin immediate"); }
    void commit() { exec("commit"); }

    // The goods lines of a bill (code and name each, XH 1..n): on PostgreSQL
    // one run of `statement` ($1 the number, $2 and $3 the codes and names as
    // arrays for unnest), on SQLite one run per line ($1 number, $2 XH, $3
    // code, $4 name).
    void insertGoodsLines(int statement, const std::string& no, const std::vector<std::string>& codes,
                          const std::vector<std::string>& names)
    {
        if (m_pg) {
            run(statement, {Value::of(no), Value::of(array(codes)), Value::of(array(names))});
            return;
        }
        for (std::size_t i = 0; i < codes.size(); ++i)
            run(statement, {Value::of(no), Value::of((long long)(i + 1)), Value::of(codes[i]), Value::of(names[i])});
    }

    // A PostgreSQL array literal of texts ('{"a","b"}') for unnest().
    static std::string array(const std::vector<std::string>& items)
    {
        std::string out = "{";
        for (const std::string& item : items) {
            if (out.size() > 1)
                out += ',';
            out += '"';
            for (char c : item) {
                if (c == '"' || c == '\\')
                    out += '\\';
                out += c;
            }
            out += '"';
        }
        return out + '}';
    }

private:
    struct PgRow : Row {
        PGresult* r = nullptr;
        int i = 0;
        const char* text(int c) const override { return PQgetisnull(r, i, c) ? nullptr : PQgetvalue(r, i, c); }
    };
    struct LiteRow : Row {
        sqlite3_stmt* s = nullptr;
        const char* text(int c) const override { return reinterpret_cast<const char*>(sqlite3_column_text(s, c)); }
    };

    void check(PGresult* r, ExecStatusType want)
    {
        if (PQresultStatus(r) != want) {
            const std::string text = PQresultErrorMessage(r);
            PQclear(r);
            throw std::runtime_error(text);
        }
    }

    long long runPg(int id, const Values& values, const RowFn& row)
    {
        std::vector<const char*> params;
        std::vector<std::string> ints;
        ints.reserve(values.size());
        params.reserve(values.size());
        for (const Value& v : values) {
            if (v.kind == Value::Null) {
                params.push_back(nullptr);
            } else if (v.kind == Value::Int) {
                ints.push_back(std::to_string(v.integer));
                params.push_back(ints.back().c_str());
            } else {
                params.push_back(v.text.c_str());
            }
        }
        const std::string name = "s" + std::to_string(id);
        PGresult* r = PQexecPrepared(m_conn, name.c_str(), int(params.size()), params.data(), nullptr, nullptr, 0);
        const ExecStatusType st = PQresultStatus(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
            check(r, PGRES_COMMAND_OK);
        if (row) {
            PgRow pr;
            pr.r = r;
            for (pr.i = 0; pr.i < PQntuples(r); ++pr.i)
                row(pr);
        }
        const char* changed = PQcmdTuples(r);
        const long long n = changed && *changed ? std::atoll(changed) : 0;
        PQclear(r);
        return n;
    }

    long long runLite(int id, const Values& values, const RowFn& row)
    {
        sqlite3_stmt* s = m_lites.at(std::size_t(id));
        for (int i = 0; i < int(values.size()); ++i) {
            const Value& v = values[std::size_t(i)];
            switch (v.kind) {
            case Value::Null: sqlite3_bind_null(s, i + 1); break;
            case Value::Int: sqlite3_bind_int64(s, i + 1, v.integer); break;
            case Value::Number:
                if (v.text.find('.') == std::string::npos)
                    sqlite3_bind_int64(s, i + 1, std::atoll(v.text.c_str()));
                else
                    sqlite3_bind_double(s, i + 1, std::strtod(v.text.c_str(), nullptr));
                break;
            case Value::Text: sqlite3_bind_text(s, i + 1, v.text.data(), int(v.text.size()), SQLITE_STATIC); break;
            }
        }
        LiteRow lr;
        lr.s = s;
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW)
            if (row)
                row(lr);
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        if (rc != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(m_lite));
        return sqlite3_changes(m_lite);
    }

    bool m_pg;
    PGconn* m_conn = nullptr;
    sqlite3* m_lite = nullptr;
    std::vector<sqlite3_stmt*> m_lites;
    int m_pgCount = 0;
};

// The numbering of an approval, last in its transaction as the program does
// it: the bill's approval order and, at its first approval, its identity.
// PostgreSQL takes the order from the set's sequence in the one update of
// the header; SQLite raises the one-row counter and stamps the header with it.
class ApprovalOrder {
public:
    ApprovalOrder(NativeDb& db, const std::string& headerTable) : m_db(db)
    {
        if (m_db.isPostgres()) {
            m_header = m_db.prepare("update " + headerTable +
                                    " set SHXH=nextval('GG_SHXH_XH'),DJBS=coalesce(DJBS,$2) where ID=$1");
        } else {
            m_counter = m_db.prepare("insert into GG_SHXH(ID,XH) values(1,1) on conflict(ID) do update set XH=XH+1");
            m_header = m_db.prepare("update " + headerTable +
                                    " set SHXH=(select XH from GG_SHXH where ID=1),DJBS=coalesce(DJBS,$2) where ID=$1");
        }
    }

    void number(const std::string& no)
    {
        if (m_counter >= 0)
            m_db.run(m_counter, {});
        m_db.run(m_header, {Value::of(no), Value::of(QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString())});
    }

private:
    NativeDb& m_db;
    int m_counter = -1;
    int m_header = -1;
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

// The connection of a hand-written side that writes its own copy of the
// kind's shared account set, taken as the set stands now (SQLite's backup,
// page for page): each side then writes a file of its own and pays its own
// checkpoints. On one file the commit that takes the log past its bound
// checkpoints both sides' pages, and in a loop of equal rounds that stays
// the same side's commit round after round, so the ratio told which side
// had drawn it. PostgreSQL: the set itself (the server checkpoints apart
// from the sessions).
inline db::ConnectionSpec ownCopy(db::DbKind kind)
{
    const db::ConnectionSpec& shared = sharedAccountSet(kind).spec();
    if (kind != db::DbKind::SQLite)
        return shared;
    static int copies = 0; // a benchmark's function runs more than once
    db::ConnectionSpec spec = shared;
    spec.filePath = shared.filePath + QStringLiteral(".own%1").arg(++copies);
    sqlite3 *from = nullptr, *to = nullptr;
    bool copied = sqlite3_open_v2(shared.filePath.toUtf8().constData(), &from, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
                  && sqlite3_open_v2(spec.filePath.toUtf8().constData(), &to,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
                         == SQLITE_OK;
    if (copied) {
        sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
        copied = backup && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
        copied = sqlite3_backup_finish(backup) == SQLITE_OK && copied;
    }
    const std::string error = copied ? std::string() : std::string(sqlite3_errmsg(to ? to : from));
    sqlite3_close(from);
    sqlite3_close(to);
    if (!copied)
        throw std::runtime_error("copy of the account set: " + error);
    return spec;
}

// The main of a bill benchmark program: the application object, Google
// Benchmark's options, `add(kind, name)` once per database kind (SQLite;
// PostgreSQL when LANCHUAN_TEST_PG names a server; `name` is the kind's
// name for the benchmark names), the run, and the account sets dropped.
// `cleanUp` runs before the sets go (native connections close first).
template <typename Add>
int runBillBenchmarks(int argc, char** argv, Add add, const std::function<void()>& cleanUp = {})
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
    if (cleanUp)
        cleanUp();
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
    // Times one step of each side and adds them, the sides taking turns to
    // go first: the project's on odd calls, the hand-written side's on even
    // ones. Whichever runs straight after the untimed work before it (the
    // bill filled as the window fills it) finds the caches that work left
    // behind; paid always by the same side, with client and server on one
    // core, that showed as 0.15-0.2 in the ratio. False (nothing added) when
    // the project's step failed.
    template <typename Project, typename Hand>
    bool addInTurns(benchmark::State& state, Project&& projectStep, Hand&& handStep)
    {
        const bool handFirst = ++m_steps % 2 == 0;
        double p = 0, h = 0;
        if (handFirst)
            h = timed(handStep);
        if (!timedStep(p, projectStep))
            return false;
        if (!handFirst)
            h = timed(handStep);
        add(state, p, h);
        return true;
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

private:
    long long m_steps = 0;
};

} // namespace lc::bench
