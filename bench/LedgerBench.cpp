// The trial balance over a year of 1,000,000 voucher lines (200,000 audited
// sales vouchers of five lines: receivable per customer, revenue, output tax,
// cost, stock) through books::Ledgers, against
// - a hand-written baseline: the best one-pass statement for the same
//   figures, the year's movements up to the end of the range summed per
//   level-1 account and split at the range's start in the same grouping,
//   over the databases' own client libraries (NativeSql.h), and
// - hledger's balance report over the same year exported as a journal
//   (books::writeJournal; written once, not timed), run once per program run
//   (the reference, not what is measured) and its time given to each case.
// The range is the second half of the year, so the movements before it and
// in it are both summed. Seeding is not timed.
//
// SQLite always; PostgreSQL when LANCHUAN_TEST_PG names a server; the
// hledger side is skipped (counter 0) when hledger is not installed.
// LANCHUAN_BENCH_VOUCHERS changes the number of vouchers.
#include "NativeSql.h"
#include "books/Journal.h"
#include "books/Ledgers.h"
#include "core/db/Transaction.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <optional>

#include <benchmark/benchmark.h>

using namespace lc;
using lc::db::DbKind;
using bench::Value;

namespace {

const QDate from(2024, 7, 1), to(2024, 12, 31);

int voucherCount()
{
    const int n = qEnvironmentVariableIntValue("LANCHUAN_BENCH_VOUCHERS");
    return n > 0 ? n : 200000;
}

void seed(db::Database& db)
{
    if (db.scalar(QStringLiteral("select count(*) from JZPZ_ZB")).toInt() == voucherCount())
        return;
    db::Transaction tr(db);
    db.exec(QStringLiteral("delete from JZPZ_MX"));
    db.exec(QStringLiteral("delete from JZPZ_ZB"));
    db::BulkInserter headers(db, QStringLiteral("JZPZ_ZB"),
                             {QStringLiteral("ID"), QStringLiteral("RQ"), QStringLiteral("PZZ"), QStringLiteral("SH"),
                              QStringLiteral("DJLX")});
    db::BulkInserter lines(db, QStringLiteral("JZPZ_MX"),
                           {QStringLiteral("ID"), QStringLiteral("XH"), QStringLiteral("ZY"), QStringLiteral("KM1BM"),
                            QStringLiteral("KM2BM"), QStringLiteral("KM3BM"), QStringLiteral("KMBM"),
                            QStringLiteral("JFJE"), QStringLiteral("DFJE"), QStringLiteral("DWBM")});
    const QVariant none;
    for (int i = 0; i < voucherCount(); ++i) {
        const QString id = QStringLiteral("V%1").arg(i, 7, 10, QLatin1Char('0'));
        const QDate day = QDate(2024, 1, 1).addDays(i % 366);
        headers.add({id, QDateTime(day, QTime(0, 0)), QStringLiteral("记"), QStringLiteral("T"), QStringLiteral("XSD")});
        const QString customer = QStringLiteral("C%1").arg(i % 500, 3, 10, QLatin1Char('0'));
        const Decimal amount = Decimal(100 + i % 50), tax = Decimal(17), cost = Decimal(60 + i % 30);
        const QString sub = QStringLiteral("1131") + customer;
        lines.add({id, 1, QStringLiteral("销售"), QStringLiteral("1131"), sub, none, sub, (amount + tax).toVariant(), none, customer});
        lines.add({id, 2, QStringLiteral("销售"), QStringLiteral("5101"), QStringLiteral("510101"), none,
                   QStringLiteral("510101"), none, amount.toVariant(), none});
        lines.add({id, 3, QStringLiteral("销项税"), QStringLiteral("2171"), QStringLiteral("217101"),
                   QStringLiteral("21710102"), QStringLiteral("21710102"), none, tax.toVariant(), none});
        lines.add({id, 4, QStringLiteral("成本"), QStringLiteral("5401"), none, none, QStringLiteral("5401"),
                   cost.toVariant(), none, none});
        lines.add({id, 5, QStringLiteral("成本"), QStringLiteral("1243"), none, none, QStringLiteral("1243"), none,
                   cost.toVariant(), none});
    }
    headers.flush();
    lines.flush();
    tr.commit();
    if (db.kind() == DbKind::PostgreSQL)
        db.exec(QStringLiteral("vacuum analyze JZPZ_ZB")), db.exec(QStringLiteral("vacuum analyze JZPZ_MX"));
}

// The hand-written side: one pass over the lines of the audited vouchers of
// the year up to the range's end, summed per level-1 account, before the
// range and in it.
class Baseline {
public:
    explicit Baseline(const db::ConnectionSpec& spec) : m_db(spec)
    {
        m_sums = m_db.prepare("select M.KM1BM,case when Z.RQ<$1 then 0 else 1 end as SPLIT,sum(M.JFJE),sum(M.DFJE) "
                              "from JZPZ_ZB Z join JZPZ_MX M on Z.ID=M.ID "
                              "where Z.SH='T' and Z.RQ>=$2 and Z.RQ<$3 group by M.KM1BM,SPLIT");
    }
    // Rows of accounts seen.
    int run()
    {
        int rows = 0;
        m_db.run(m_sums, {Value::of("2024-07-01 00:00:00"), Value::of("2024-01-01 00:00:00"), Value::of("2025-01-01 00:00:00")},
                 [&rows](const bench::Row& r) { rows += r.text(0) != nullptr; });
        return rows;
    }

private:
    bench::NativeDb m_db;
    int m_sums = 0;
};

bool warmedUp[2] = {false, false};

void trialBalance(benchmark::State& state, DbKind kind)
{
    test::TestAccountSet& set = bench::sharedAccountSet(kind);
    db::Database& db = set.db();
    seed(db);
    Baseline baseline(set.spec());
    books::Ledgers ledgers(db);

    // hledger is the reference, not what is measured: it runs once per
    // program run (the first case's journal; both kinds hold the same
    // vouchers) and its time is given to every case.
    static std::optional<double> hledgerSeconds;
    static bool hledgerFailed = false;
    if (!hledgerSeconds && !hledgerFailed) {
        const QString hledger = QStandardPaths::findExecutable(QStringLiteral("hledger"));
        if (hledger.isEmpty()) {
            hledgerSeconds = 0;
        } else {
            QTemporaryDir dir;
            const QString journal = dir.filePath(QStringLiteral("books.journal"));
            QFile f(journal);
            bool ok = f.open(QIODevice::WriteOnly);
            if (ok) {
                books::writeJournal(db, 2024, f);
                f.close();
            }
            const double seconds = bench::timed([&] {
                if (!ok)
                    return;
                QProcess p;
                p.start(hledger, {QStringLiteral("-f"), journal, QStringLiteral("balance"), QStringLiteral("--depth"),
                                  QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("2024-01-01"),
                                  QStringLiteral("-e"), QStringLiteral("2025-01-01"), QStringLiteral("-O"),
                                  QStringLiteral("csv")});
                ok = p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
            });
            if (ok)
                hledgerSeconds = seconds;
            else
                hledgerFailed = true;
        }
    }
    if (hledgerFailed) {
        state.SkipWithError("hledger failed");
        return;
    }
    if (!warmedUp[int(kind)]) {
        warmedUp[int(kind)] = true;
        ledgers.trialBalance(from, to);
        baseline.run();
    }
    bench::PairedTimes times;
    for (auto _ : state) {
        QList<books::TrialRow> rows;
        const double p = bench::timed([&] { rows = ledgers.trialBalance(from, to); });
        if (rows.size() != 6 || rows.last().closingDebit != rows.last().closingCredit) {
            state.SkipWithError("the trial balance does not balance");
            return;
        }
        const double h = bench::timed([&] { baseline.run(); });
        times.add(state, p, h);
    }
    times.report(state, "s", 1);
    const double n = double(state.iterations());
    state.counters["hledger_s"] = *hledgerSeconds;
    state.counters["ratio_to_hledger"] = *hledgerSeconds > 0 ? times.project / n / *hledgerSeconds : 0;
}

} // namespace

int main(int argc, char** argv)
{
    return bench::runBillBenchmarks(argc, argv, [](DbKind kind, const std::string& name) {
        benchmark::RegisterBenchmark(("TrialBalance1MLines/" + name).c_str(), trialBalance, kind)
            ->UseManualTime()
            ->Unit(benchmark::kSecond)
            ->Iterations(2);
    });
}
