// The head office merging a store's file of 100,000 bill lines (1,000
// approved purchase receipts of 100 lines each, a SQLite store set as the
// file) into its set: the merge with every posting (stock rows, supplier
// balance) against the same header and line inserts by hand (native
// statements prepared once, one transaction), without postings.
#include "NativeSql.h"

#include "core/Decimal.h"
#include "core/db/Database.h"
#include "core/db/Transaction.h"
#include "interchange/StoreMerge.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"

#include <benchmark/benchmark.h>

#include <QDateTime>

#include <memory>
#include <string>

using namespace lc;
using db::DbKind;

namespace {

// Times a merge of one store's receipts into the head office set, then the same bills written by
// hand, in alternating rounds. storeFile builds the source set once and leaves it in storeSlot,
// while the office set is shared and has to be emptied before each side writes. Both sides derive
// bill numbers, goods and amounts from the same constants and helper functions, so the workloads
// stay matched. Partner and goods must be in the office set before the first merge.
constexpr int kBills = 1000;
constexpr int kLines = 100;
// Ten bills in a row run through all the goods once, so each code occurs on 100 of the 100,000
// lines. As a bill has fewer lines than there are goods, no code repeats within a bill.
constexpr int kGoods = 1000;

// The offset keeps the numbers at one width: bills 0 to 999 become RKD-A-100000 to RKD-A-100999.
// The store's file and the hand-written inserts both take their IDs from here.
std::string billNo(int b)
{
    return "RKD-A-" + std::to_string(100000 + b);
}

// Codes run from G10000 to G10999. The lines and the office's goods list both use this function,
// which is how each line finds its goods there.
std::string goodsCode(int g)
{
    return "G" + std::to_string(10000 + g);
}

// Holds the store's set in a function static, so that storeFile can fill it and main can hand over
// a way to free it before the program ends.
std::unique_ptr<test::TestAccountSet>& storeSlot()
{
    static std::unique_ptr<test::TestAccountSet> set;
    return set;
}

// The store's file: made once per run.
test::TestAccountSet& storeFile()
{
    // A reference to the slot itself, so the assignment below is what later calls find; the file
    // is shared by the benchmarks of all kinds.
    std::unique_ptr<test::TestAccountSet>& set = storeSlot();
    if (set)
        return *set;
    set = std::make_unique<test::TestAccountSet>(DbKind::SQLite);
    db::Database& db = set->db();
    db::Transaction tr(db);
    test::addPartner(db, QStringLiteral("S1"), QStringLiteral("供货商"), 1);
    db::BulkInserter headers(db, QStringLiteral("RKD_ZB"),
                             {QStringLiteral("ID"), QStringLiteral("RQ"), QStringLiteral("CKBM"), QStringLiteral("DWBM"),
                              QStringLiteral("YJS"), QStringLiteral("XJS"), QStringLiteral("EJS"), QStringLiteral("WJS"),
                              QStringLiteral("SH"), QStringLiteral("ZSL"), QStringLiteral("ZJE")});
    db::BulkInserter lines(db, QStringLiteral("RKD_MX"),
                           {QStringLiteral("ID"), QStringLiteral("XH"), QStringLiteral("SPBM"), QStringLiteral("SL"),
                            QStringLiteral("JE")});
    const QDateTime day(QDate(2026, 11, 20), QTime(0, 0));
    for (int b = 0; b < kBills; ++b) {
        const QString id = QString::fromStdString(billNo(b));
        // Header totals agree with the lines below: 100 lines of quantity 3 and amount 30 give 300
        // in ZSL and 3000 in ZJE. The same 3000 stands in YJS and WJS, with XJS and EJS at zero.
        headers.add({id, day, QStringLiteral("01"), QStringLiteral("S1"), QVariant::fromValue(Decimal(kLines * 30)),
                     QVariant::fromValue(Decimal(0)), QVariant::fromValue(Decimal(0)),
                     QVariant::fromValue(Decimal(kLines * 30)), QStringLiteral("T"),
                     QVariant::fromValue(Decimal(kLines * 3)), QVariant::fromValue(Decimal(kLines * 30))});
        // XH counts from 1. The goods index continues across bills and wraps at 1,000: bill 12
        // with l = 5 gives 1205 % 1000 = 205, so G10205. The hand-written side repeats this
        // formula.
        for (int l = 0; l < kLines; ++l)
            lines.add({id, l + 1, QString::fromStdString(goodsCode((b * kLines + l) % kGoods)),
                       QVariant::fromValue(Decimal(3)), QVariant::fromValue(Decimal(30))});
    }
    // Both inserters are flushed before the commit, so rows they still hold become part of the
    // transaction.
    headers.flush();
    lines.flush();
    tr.commit();
    return *set;
}

// What a round leaves at the head office, taken away again untimed.
void clearHeadOffice(db::Database& db)
{
    // Empties the tables completely instead of picking out the merged bills. Stock rows go as well
    // because the merge posts to them, and a later round would otherwise start from the quantities
    // of the one before.
    db::Transaction tr(db);
    db.exec(QStringLiteral("delete from RKD_MX"));
    db.exec(QStringLiteral("delete from RKD_ZB"));
    db.exec(QStringLiteral("delete from KC_KCDTB"));
    // S1 is the supplier on every bill here, so resetting its two balances is enough to undo what
    // the merge posted to partners.
    db.exec(QStringLiteral("update BM_WLDW set YINFYE=0, WLYE=0 where BM='S1'"));
    tr.commit();
}

// Prepares the office set, then in each round times the merge and the hand-written inserts from
// the same emptied state. Either side may only start once the other's work is committed, since
// they write through separate connections.
void mergeStoreFile(benchmark::State& state, DbKind kind)
{
    test::TestAccountSet& store = storeFile();
    test::TestAccountSet& office = bench::sharedAccountSet(kind);
    // The office set is shared, so the partner may already be there from an earlier call; the
    // insert is made only when it is not.
    if (!office.db().query(QStringLiteral("select BM from BM_WLDW where BM='S1'")).next())
        test::addPartner(office.db(), QStringLiteral("S1"), QStringLiteral("供货商"), 1);
    // The head office takes only goods it holds.
    if (!office.db().query(QStringLiteral("select BM from BM_SP where BM=?"),
                           {QString::fromStdString(goodsCode(0))}).next()) {
        // The goods go in as one transaction, so they are present together or not at all, which is
        // why the check above looks only for the first code.
        db::Transaction tr(office.db());
        db::BulkInserter goods(office.db(), QStringLiteral("BM_SP"),
                               {QStringLiteral("BM"), QStringLiteral("LB"), QStringLiteral("MC"), QStringLiteral("QY_FLAG")});
        for (int g = 0; g < kGoods; ++g)
            goods.add({QString::fromStdString(goodsCode(g)), QStringLiteral("01"), QStringLiteral("商品"),
                       QStringLiteral("T")});
        goods.flush();
        tr.commit();
    }
    // A second connection to the office database. The goods above are committed before it opens,
    // and clearHeadOffice commits before each use, so its inserts do not wait on an open
    // transaction of the other connection.
    bench::NativeDb native(office.spec());
    const int header = native.prepare("insert into RKD_ZB(ID,RQ,CKBM,DWBM,YJS,XJS,EJS,WJS,SH) "
                                      "values($1,$2,$3,$4,$5,$6,$7,$8,$9)");
    const int line = native.prepare("insert into RKD_MX(ID,XH,SPBM,SL,JE) values($1,$2,$3,$4,$5)");
    const interchange::ExchangedTable receipts{QStringLiteral("RKD_ZB"), QStringLiteral("采购入库单"),
                                               QStringLiteral("11")};
    bench::PairedTimes times;
    for (auto _ : state) {
        // Clearing comes before the timed call and stays out of the figures. Both sides write the
        // same bill numbers, so anything left from the previous round would already occupy them.
        clearHeadOffice(office.db());
        interchange::MergeResult result;
        const double project = bench::timed(
            [&] { result = interchange::StoreMerge(store.db(), office.db()).merge({receipts}); });
        // Comparing the count catches a merge that reports success but took fewer than the 1,000
        // bills; its time would not be comparable with the full set of inserts.
        if (!result.ok || result.billsMerged != kBills) {
            state.SkipWithError(result.error.toStdString().c_str());
            return;
        }
        clearHeadOffice(office.db());
        // The begin and commit lie inside the timed part, so the cost of making 1,000 headers and
        // 100,000 lines durable is counted along with the inserts.
        const double hand = bench::timed([&] {
            native.exec("begin");
            for (int b = 0; b < kBills; ++b) {
                const std::string id = billNo(b);
                native.run(header, {bench::Value::of(id), bench::Value::of("2026-11-20 00:00:00"),
                                    bench::Value::of("01"), bench::Value::of("S1"),
                                    bench::Value::number(std::to_string(kLines * 30)), bench::Value::number("0"),
                                    bench::Value::number("0"), bench::Value::number(std::to_string(kLines * 30)),
                                    bench::Value::of("T")});
                for (int l = 0; l < kLines; ++l)
                    native.run(line, {bench::Value::of(id), bench::Value::of((long long)(l + 1)),
                                      bench::Value::of(goodsCode((b * kLines + l) % kGoods)), bench::Value::number("3"),
                                      bench::Value::number("30")});
            }
            native.exec("commit");
        });
        times.add(state, project, hand);
    }
    // The last round ends with the hand-written bills in place, so the shared set is cleared once
    // more before it is left.
    clearHeadOffice(office.db());
    times.report(state, "ms", 1000);
}

} // namespace

int main(int argc, char** argv)
{
    // The runner gets two callbacks: one registers the merge for a kind, the other frees the
    // store's set. Two iterations per kind mean the second round depends on clearHeadOffice having
    // removed the first.
    return bench::runBillBenchmarks(argc, argv, [](DbKind kind, const std::string& name) {
        benchmark::RegisterBenchmark(("StoreMerge100kLines/" + name).c_str(), mergeStoreFile, kind)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(2);
    }, [] { storeSlot().reset(); });
}
