// The shift handover's build: counts, sums, cash and method lines of one
// operator's shift of 300 sales, 30 returns and 30 top-ups, among 1,000,000
// sales headers of twenty operators that earlier handovers have stamped
// (the operator's own 50,000 among them). Beside it, the bare reads a
// hand-written handover would run (NativeSql.h: the databases' own client
// libraries, statements prepared once): the three kinds' headers and
// settlement lines of the shift. Each run times 50 builds and reports the
// median of both in milliseconds and their ratio.
//
// SQLite always; PostgreSQL when LANCHUAN_TEST_PG names a server.
#include "core/LoginState.h"
#include "core/db/Database.h"
#include "core/db/Transaction.h"
#include "frontdesk/ShiftHandover.h"
#include "platform/IniFile.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"
#include "NativeSql.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

using namespace lc;
using lc::bench::Value;
using lc::db::DbKind;

namespace {

using Clock = std::chrono::steady_clock;

// Compares ShiftHandover::build() with bare reads of the same open shift, on one filled database
// per kind. main registers a benchmark for each kind it can reach, and buildHandover asks shiftSet
// for the data, which is loaded on the first request and kept in g_sets. Baseline then connects to
// that same database through the spec of the cached set, so shiftSet has to run before it. The
// sets are released in main before cleanupDatabases is called.
constexpr int kStamped = 1000000;
constexpr int kOperators = 20;
constexpr int kShiftSales = 300;
// Used twice, for 30 returns and again for 30 top-ups.
constexpr int kShiftOthers = 30;
constexpr int kBuilds = 50;

// Owns the loaded sets until main clears them; shiftSet fills an entry, and buildHandover reads
// its spec.
std::map<DbKind, std::unique_ptr<test::TestAccountSet>> g_sets;

// Returns the set for this kind, loading it on the first call only. Earlier headers get a
// non-empty ID_JBD by integer division, so i = 299 gives 'J0' and i = 300 gives 'J1'. That
// non-empty stamp is what keeps them out of the open shift, even the ones belonging to op1.
db::Database& shiftSet(DbKind kind)
{
    auto& set = g_sets[kind];
    if (set)
        return set->db();
    set = std::make_unique<test::TestAccountSet>(kind);
    db::Database& d = set->db();
    // One transaction spans the whole load, so the million rows are not committed statement by
    // statement.
    db::Transaction tr(d);
    // Earlier shifts: every header stamped, operators 'op0'..'op19' in turn.
    d.exec(QStringLiteral("insert into XSD_ZB(ID,RQ,SH,SHR,ZDR,YJS,EJS,ID_JBD) "
                          "with recursive n(i) as (select 1 union all select i+1 from n where i<%1) "
                          "select 'H'||i,'2024-03-01 10:00:00','T','op'||(i%%2),'op'||(i%%2),100,100,'J'||(i/300) from n")
               .arg(kStamped)
               .arg(kOperators)); // "%%2" becomes the modulo "%20"
    // The current shift of op1: sales with a cash and a card line, returns
    // and top-ups with a cash line.
    const auto shift = [&d](const char* header, const char* lines, const char* prefix, int count) {
        // The insert names no ID_JBD, which is what sets these bills apart from the stamped ones.
        // The prefix keeps their IDs distinct from the 'H' series: sales run from S1 to S300.
        d.exec(QStringLiteral("insert into %1(ID,RQ,SH,SHR,ZDR) "
                              "with recursive n(i) as (select 1 union all select i+1 from n where i<%2) "
                              "select '%3'||i,'2024-03-12 10:00:00','T','op1','op1' from n")
                   .arg(QLatin1String(header))
                   .arg(count)
                   .arg(QLatin1String(prefix)));
        // Picks up the headers just inserted by their prefix, so 'S%' finds the 300 new sales and
        // none of the 'H' rows. Each gets a first line of 60.
        d.exec(QStringLiteral("insert into %1(ID,XH,BM,MC,JSJE,LX) select ID,1,'01','现金',60,0 from %2 where ID like '%3%'")
                   .arg(QLatin1String(lines), QLatin1String(header), QLatin1String(prefix)));
        // Sales alone get a second line, of 40 with another method, so XSD_JS receives 600 lines
        // for 300 bills while the other two kinds have one line per bill.
        if (QLatin1String(header) == QLatin1String("XSD_ZB"))
            d.exec(QStringLiteral("insert into XSD_JS(ID,XH,BM,MC,JSJE,LX) select ID,2,'03','储值卡',40,2 from XSD_ZB "
                                  "where ID like 'S%'"));
    };
    shift("XSD_ZB", "XSD_JS", "S", kShiftSales);
    shift("XTD_ZB", "XTD_JS", "R", kShiftOthers);
    shift("CZD_ZB", "CZD_JS", "C", kShiftOthers);
    tr.commit();
    // Refreshes PostgreSQL's planner statistics after the bulk load. Without them the timings
    // could reflect plans chosen from outdated row estimates rather than the real proportion of
    // stamped to open bills.
    if (kind == DbKind::PostgreSQL)
        for (const char* t : {"XSD_ZB", "XSD_JS", "XTD_ZB", "CZD_ZB"})
            d.exec(QStringLiteral("analyze ") + QString::fromLatin1(t));
    return d;
}

// The reads of a hand-written handover.
class Baseline {
public:
    // Prepares two statements per bill kind up front, so read() pays for execution and fetching
    // but not for parsing.
    explicit Baseline(const db::ConnectionSpec& spec) : m_db(spec)
    {
        for (const char* kind : {"XSD", "XTD", "CZD"}) {
            const std::string k(kind);
            // An open bill may hold either null or an empty string in ID_JBD, so both are
            // accepted. The operator test is repeated in each branch because "and" binds tighter
            // than "or"; $1 appears twice but is bound once.
            const std::string cond = " Z.SH='T' and (Z.SHR=$1 and Z.ID_JBD is null or Z.SHR=$1 and Z.ID_JBD='')";
            m_headers.push_back(m_db.prepare(
                (k == "CZD" ? "select Z.ID from " : "select Z.ID,Z.YJS,Z.EJS,Z.WJS,Z.TJE,Z.ZZK from ") + k + "_ZB Z where" + cond));
            m_lines.push_back(m_db.prepare("select J.ID,J.BM,J.MC,J.LX,J.JSJE from " + k + "_ZB Z," + k +
                                           "_JS J where Z.ID=J.ID and" + cond + " order by J.BM,J.MC"));
        }
    }
    // Runs the header and line statements of each kind and returns the number of rows fetched. For
    // the seeded shift that is 360 headers and 660 lines, 1,020 rows; the caller uses zero as a
    // sign that nothing was read.
    long long read()
    {
        long long rows = 0;
        const auto count = [&rows](const bench::Row&) { ++rows; };
        for (size_t i = 0; i < m_headers.size(); ++i) {
            m_db.run(m_headers[i], {Value::of("op1")}, count);
            m_db.run(m_lines[i], {Value::of("op1")}, count);
        }
        return rows;
    }

private:
    // The handles in the two vectors come from this connection's prepare(). Both vectors are
    // filled in the same order, so one index addresses the header and line statements of the same
    // kind.
    bench::NativeDb m_db;
    std::vector<int> m_headers;
    std::vector<int> m_lines;
};

// Sorts its own copy, leaving the caller's samples in order. With an even count it takes the upper
// of the two middle values: for 50 samples that is index 25, the 26th smallest. An empty list
// gives 0.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void buildHandover(benchmark::State& state, DbKind kind)
{
    db::Database& d = shiftSet(kind);
    LoginState login = test::clerkWithBillRights({QStringLiteral("XSD")});
    // Must match the operator the shift was seeded for, and the value Baseline binds; another code
    // would select none of those bills.
    login.operatorCode = QStringLiteral("op1");
    login.operatorName = QStringLiteral("op1");
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("Default.ini")));
    test::ScriptedInteraction ui;
    Baseline baseline(g_sets[kind]->spec());
    std::vector<double> project, hand;
    for (auto _ : state) {
        // Samples are dropped at the start of each iteration, so the medians below describe the
        // last iteration run.
        project.clear();
        hand.clear();
        // Builds and bare reads alternate, so a change in machine load or cache state during the
        // run touches both series alike.
        for (int i = 0; i < kBuilds; ++i) {
            // A fresh handover per build, constructed before the clock starts, so no counts carry
            // over and construction is not timed.
            frontdesk::ShiftHandover h(d, login, ini, ui);
            const auto t0 = Clock::now();
            // Each build has to find the same 300 sales again. A build that missed some, or that
            // closed the shift for the next one, ends the benchmark with an error instead of
            // giving a time.
            if (!h.build() || h.countedBills(0).size() != kShiftSales) {
                state.SkipWithError("the shift was not counted");
                return;
            }
            project.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            const auto t1 = Clock::now();
            if (baseline.read() == 0) {
                state.SkipWithError("baseline read nothing");
                return;
            }
            hand.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t1).count());
        }
        double total = 0;
        for (double t : project)
            total += t;
        // Manual time is expected in seconds and covers all 50 builds: at 20 ms each the sum is
        // 1000 ms, reported as 1.0. The bare reads are left out of it.
        state.SetIterationTime(total / 1000.0);
    }
    state.counters["build_median_ms"] = median(project);
    state.counters["reads_median_ms"] = median(hand);
    state.counters["ratio_median"] = median(hand) > 0 ? median(project) / median(hand) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QList<DbKind> kinds{DbKind::SQLite};
    if (test::postgresServer())
        kinds << DbKind::PostgreSQL;
    for (DbKind kind : kinds) {
        const std::string name = test::kindName(kind).toStdString();
        // A single iteration is enough because the repetition happens inside buildHandover; fixing
        // it also stops the library from choosing its own count.
        benchmark::RegisterBenchmark(("ShiftHandoverBuild1000000Stamped/" + name).c_str(), buildHandover, kind)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The sets go first so that their connections are closed before the databases are cleaned up;
    // PostgreSQL refuses to drop a database that still has sessions.
    g_sets.clear();
    test::cleanupDatabases();
    return 0;
}
