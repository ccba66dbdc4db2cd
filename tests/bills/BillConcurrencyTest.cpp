// Several stations on one database, each thread with its own connection:
// approvals and un-approvals of purchase receipts that share a supplier and
// goods never fail for a lock (the lock order and the one retry), a save or
// an approval whose commit answer is lost stores the bill once, and stations
// of one login saving new bills at once never collide on a number.
#include "bills/BillController.h"
#include "bills/PurchaseReceipt.h"
#include "core/LoginState.h"
#include "support/ScriptedInteraction.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include "core/db/Transaction.h"

#include <atomic>
#include <barrier>
#include <chrono>
#include <functional>
#include <latch>
#include <mutex>
#include <optional>
#include <thread>

using namespace lc;
using namespace lc::bills;
using lc::test::ScriptedInteraction;

using lc::test::dec;
using lc::test::dv;

namespace {

class BillConcurrencyTest : public lc::test::AccountSetTest {
protected:
    LoginState state = lc::test::clerkWithBillRights({QStringLiteral("RKD")});
    ScriptedInteraction ui;

    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        db::Database& d = db();
        lc::test::addWarehouse(d, QStringLiteral("01"), QStringLiteral("总店"));
        lc::test::addColour(d, QStringLiteral("01"), QStringLiteral("黑色"));
        lc::test::addPartner(d, QStringLiteral("S01"), QStringLiteral("华强供货商"), 1);
        for (const char* g : {"G1", "G2"})
            lc::test::addGoods(d, QString::fromLatin1(g), QStringLiteral("配件") + QString::fromLatin1(g),
                               {{QStringLiteral("SXBM"), QStringLiteral("P")}});
    }

    // A new receipt from S01 (or `supplier`) into 01 with `qty` of each
    // goods, in the order given, at a price the goods rows take on approval.
    static bool newReceipt(BillController& c, const QStringList& goods, const char* qty = "1",
                           const QString& supplier = QStringLiteral("S01"))
    {
        if (!c.newBill())
            return false;
        BillDocument& doc = c.document();
        doc.setValue(QStringLiteral("DWBM"), supplier);
        doc.setValue(QStringLiteral("DWMC"), QStringLiteral("华强供货商"));
        doc.setValue(QStringLiteral("BMBM"), QStringLiteral("01"));
        doc.setValue(QStringLiteral("JBRBM"), QStringLiteral("001"));
        doc.setValue(QStringLiteral("JSFSBM"), QStringLiteral("01"));
        RecordSet& rs = doc.lines();
        for (int i = 0; i < goods.size(); ++i) {
            if (i > 0)
                rs.appendRow();
            rs.setValue(i, QStringLiteral("SPBM"), goods[i]);
            rs.setValue(i, QStringLiteral("SPMC"), goods[i]);
            rs.setValue(i, QStringLiteral("SXBM"), QStringLiteral("P"));
            rs.setValue(i, QStringLiteral("YSBM"), QStringLiteral("01"));
            rs.setValue(i, QStringLiteral("SL"), dv(qty));
            rs.setValue(i, QStringLiteral("DJ"), dv("10"));
        }
        return true;
    }

    int count(const QString& sql, const db::Params& p = {}) { return db().scalar(sql, p).toInt(); }
    qint64 approvalOrder(const QString& number)
    {
        return db().scalar(QStringLiteral("select SHXH from RKD_ZB where ID=?"), {number}).toLongLong();
    }
    // Waits until the session `pid` waits for a lock (at most 20 s).
    bool waitsForALock(int pid)
    {
        for (int i = 0; i < 2000; ++i) {
            if (count(QStringLiteral("select count(*) from pg_locks where pid=? and not granted"), {pid}) > 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    Decimal number(const QString& sql, const db::Params& p = {}) { return Decimal::fromVariant(db().scalar(sql, p)); }

    // Two stations, each on its own connection with its own receipt (lines
    // in the order given), run `rounds` rounds at once: in round i station
    // s calls step(controller, s, i); every failure shown is collected.
    QStringList twoStations(const QStringList& linesA, const QStringList& linesB, int rounds,
                            const std::function<bool(BillController&, int station, int round)>& step)
    {
        std::barrier together(2);
        std::mutex guard;
        QStringList failures;
        auto station = [&](int s) {
            db::Database own(set->spec());
            own.open();
            LoginState st = state;
            st.stationCode = QStringLiteral("0%1").arg(s + 1);
            ScriptedInteraction local;
            BillController c(own, st, local, purchaseReceiptBill());
            EXPECT_TRUE(newReceipt(c, s == 0 ? linesA : linesB) && c.save(true)) << local.lastText().toStdString();
            for (int i = 0; i < rounds; ++i) {
                together.arrive_and_wait();
                if (!step(c, s, i)) {
                    const std::lock_guard lock(guard);
                    failures << QStringLiteral("round %1 station %2: %3").arg(i).arg(s).arg(local.lastText());
                }
            }
        };
        std::thread a(station, 0);
        std::thread b(station, 1);
        a.join();
        b.join();
        return failures;
    }
};

// Receipts of the same goods whose lines come in the opposite order, both
// approved at once, then both un-approved at once (the goods rows and the
// stock rows are taken in code and key order whatever the lines' order).
TEST_P(BillConcurrencyTest, ReceiptsOfTheSameGoodsInOppositeLineOrderNeverFailForALock)
{
    if (kind() != db::DbKind::PostgreSQL)
        GTEST_SKIP() << "SQLite admits one writer at a time";
    constexpr int kRounds = 200;
    const QStringList failures =
        twoStations({QStringLiteral("G1"), QStringLiteral("G2")}, {QStringLiteral("G2"), QStringLiteral("G1")},
                    kRounds, [](BillController& c, int, int round) { return round % 2 == 0 ? c.approve() : c.unapprove(); });
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " failed, first: " << failures.value(0).toStdString();
    // Every approval was taken back: nothing in stock, nothing owed.
    EXPECT_EQ(number(QStringLiteral("select sum(KCSL) from KC_KCDTB")), Decimal());
    EXPECT_EQ(number(QStringLiteral("select YINFYE from BM_WLDW where BM='S01'")), Decimal());
    EXPECT_EQ(number(QStringLiteral("select GZJ from BM_SP where BM='G1'")), dec("10"));
}

// One station approves its receipt while the other un-approves its own, of
// the same supplier and goods, then the other way round (un-approval runs
// the effects backwards, but takes its locks in the same order).
TEST_P(BillConcurrencyTest, AnApprovalAndAnUnapprovalOnTheSamePartnerNeverFailForALock)
{
    if (kind() != db::DbKind::PostgreSQL)
        GTEST_SKIP() << "SQLite admits one writer at a time";
    constexpr int kRounds = 200;
    const QStringList goods{QStringLiteral("G1"), QStringLiteral("G2")};
    const QStringList failures = twoStations(goods, goods, kRounds + 1, [](BillController& c, int station, int round) {
        // Round 0: station 1 approves alone; from then on one approves while
        // the other un-approves.
        if (round == 0)
            return station == 0 || c.approve();
        const bool approveNow = (round % 2 == 1) == (station == 0);
        return approveNow ? c.approve() : c.unapprove();
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " failed, first: " << failures.value(0).toStdString();
    // One receipt stays approved.
    EXPECT_EQ(count(QStringLiteral("select count(*) from RKD_ZB where SH='T'")), 1);
    EXPECT_EQ(number(QStringLiteral("select sum(KCSL) from KC_KCDTB")), dec("2"));
    EXPECT_EQ(number(QStringLiteral("select YINFYE from BM_WLDW where BM='S01'")), dec("20"));
}

// The server commits a save and the connection breaks before the answer:
// back at once, the save sees its own bill and succeeds; when the connection
// stays down the save is told as not known yet (never as failed), and the
// next save (after the reconnect) writes over the stored copy. An approval
// whose answer is lost reports the approval the database holds; when the
// connection stays down it is told as not known yet, and the next command
// reads the bill again and tells that it was approved.
TEST_P(BillConcurrencyTest, ALostCommitAnswerLeavesExactlyOneBill)
{
    db::Database& d = db();
    int faults = 0;
    d.setCommitFaultForTests([&faults] { return faults > 0 && faults-- > 0; });
    BillController c(d, state, ui, purchaseReceiptBill());
    const QString bills = QStringLiteral("select count(*) from RKD_ZB");

    // The connection stays down: the save fails and stores nothing twice later.
    ASSERT_TRUE(newReceipt(c, {QStringLiteral("G1")}));
    const QString drawn = c.document().number();
    faults = 1;
    EXPECT_FALSE(c.save(true));
    EXPECT_EQ(ui.lastText(), BillController::outcomeUnknownMessage(QStringLiteral("保存")));
    d.open(); // the station connects again
    EXPECT_EQ(count(bills), 1);
    c.document().setValue(QStringLiteral("BZ"), QStringLiteral("再存一次"));
    ASSERT_TRUE(c.save(false)) << ui.lastText().toStdString();
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    EXPECT_EQ(c.document().number(), drawn);
    EXPECT_EQ(count(bills), 1);
    EXPECT_EQ(d.scalar(QStringLiteral("select BZ from RKD_ZB where ID=?"), {drawn}).toString(),
              QStringLiteral("再存一次"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from RKD_MX where ID=?"), {drawn}), 1);

    // The connection comes back at once (a reconnecting station): the save
    // itself finds its bill.
    d.setReconnectHandler([](db::Database& again) {
        again.open();
        return true;
    });
    ASSERT_TRUE(newReceipt(c, {QStringLiteral("G2")}, "2"));
    const QString second = c.document().number();
    faults = 1;
    ASSERT_TRUE(c.save(false)) << ui.lastText().toStdString();
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    EXPECT_FALSE(c.document().hasPendingChanges());
    EXPECT_EQ(count(bills), 2);
    ASSERT_TRUE(c.save(true)) << ui.lastText().toStdString();
    EXPECT_EQ(count(bills), 2);

    faults = 1;
    ASSERT_TRUE(c.approve()) << ui.lastText().toStdString();
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));
    EXPECT_TRUE(c.document().isApproved());
    EXPECT_EQ(number(QStringLiteral("select KCSL from KC_KCDTB where SPBM='G2'")), dec("2"));
    EXPECT_EQ(d.scalar(QStringLiteral("select SH from RKD_ZB where ID=?"), {second}).toString(), QStringLiteral("T"));

    // The connection stays down after the approval's commit: not known yet,
    // still not known while the bill cannot be read, then read again.
    d.setReconnectHandler({});
    ASSERT_TRUE(newReceipt(c, {QStringLiteral("G3")}, "3"));
    ASSERT_TRUE(c.save(true)) << ui.lastText().toStdString();
    const QString third = c.document().number();
    faults = 1;
    EXPECT_FALSE(c.approve());
    EXPECT_EQ(ui.lastText(), BillController::outcomeUnknownMessage(QStringLiteral("审核通过")));
    EXPECT_FALSE(c.approve());
    EXPECT_EQ(ui.lastText(), BillController::outcomeUnknownMessage(QStringLiteral("审核通过")));
    d.open();
    ui.clear();
    EXPECT_FALSE(c.approve()); // reads the bill first and tells
    EXPECT_EQ(ui.lastText(), BillController::outcomeKnownMessage(QStringLiteral("审核通过"), true));
    EXPECT_TRUE(c.document().isApproved());
    EXPECT_EQ(number(QStringLiteral("select KCSL from KC_KCDTB where SPBM='G3'")), dec("3"));
    EXPECT_EQ(d.scalar(QStringLiteral("select SH from RKD_ZB where ID=?"), {third}).toString(), QStringLiteral("T"));
    // Now the bill is as stored: un-approving works as on any bill.
    ASSERT_TRUE(c.unapprove()) << ui.lastText().toStdString();
    EXPECT_EQ(d.scalar(QStringLiteral("select SH from RKD_ZB where ID=?"), {third}).toString(), QStringLiteral("F"));
    d.setCommitFaultForTests({});
}

// The window's approval of a new bill saves it first, and that save's
// commit answer is lost: back at once, the save finds its bill and the
// approval goes on; when the connection stays down the approval fails, and
// the next one writes over the stored copy (never a second bill). A copy
// another connection changed meanwhile is never written over unseen.
TEST_P(BillConcurrencyTest, ALostCommitAnswerOfTheApprovalsSaveLeavesOneBill)
{
    db::Database& d = db();
    int faults = 0;
    d.setCommitFaultForTests([&faults] { return faults > 0 && faults-- > 0; });
    BillController c(d, state, ui, purchaseReceiptBill());
    const QString bills = QStringLiteral("select count(*) from RKD_ZB");

    // Back at once: the save's commit (the first) loses its answer.
    d.setReconnectHandler([](db::Database& again) {
        again.open();
        return true;
    });
    ASSERT_TRUE(newReceipt(c, {QStringLiteral("G1")}));
    faults = 1;
    ASSERT_TRUE(c.approve()) << ui.lastText().toStdString();
    EXPECT_EQ(count(bills), 1);
    EXPECT_EQ(number(QStringLiteral("select KCSL from KC_KCDTB where SPBM='G1'")), dec("1"));

    // The connection stays down: the approval fails; the next approval
    // finds the stored copy and writes over it.
    d.setReconnectHandler({});
    ASSERT_TRUE(newReceipt(c, {QStringLiteral("G2")}, "2"));
    faults = 1;
    EXPECT_FALSE(c.approve());
    EXPECT_EQ(ui.lastText(), BillController::outcomeUnknownMessage(QStringLiteral("保存")));
    d.open();
    EXPECT_EQ(count(bills), 2);
    ASSERT_TRUE(c.approve()) << ui.lastText().toStdString();
    EXPECT_EQ(count(bills), 2);
    EXPECT_EQ(number(QStringLiteral("select KCSL from KC_KCDTB where SPBM='G2'")), dec("2"));

    if (GetParam() == db::DbKind::PostgreSQL) {
        // The stored copy was changed meanwhile: refused, nothing written
        // over it, no second bill.
        ASSERT_TRUE(newReceipt(c, {QStringLiteral("G3")}, "3"));
        faults = 1;
        EXPECT_FALSE(c.approve());
        const QString no = c.document().number();
        d.open();
        db::Database other(d.spec());
        other.open();
        ASSERT_EQ(other.exec(QStringLiteral("update RKD_MX set SL=5 where ID=?"), {no}), 1);
        EXPECT_FALSE(c.approve());
        EXPECT_EQ(ui.lastText(), QStringLiteral("保存失败！原因：") + BillStore::changedElsewhereMessage());
        EXPECT_EQ(count(bills), 3);
        EXPECT_EQ(number(QStringLiteral("select SL from RKD_MX where ID=?"), {no}), dec("5"));
    }
    d.setCommitFaultForTests({});
}

// One login on eight stations (one operator, one station code: one number
// series) saving new bills as fast as it can: every save stores its bill
// under a number of its own, none shows a server's text.
TEST_P(BillConcurrencyTest, OneLoginOnEightStationsNeverCollidesOnANumber)
{
    if (kind() != db::DbKind::PostgreSQL)
        GTEST_SKIP() << "SQLite admits one writer at a time";
    constexpr int kStations = 8;
    constexpr int kBills = 25;
    std::barrier ready(kStations);
    std::mutex guard;
    QStringList failures;
    auto station = [&] {
        db::Database own(set->spec());
        own.open();
        LoginState st = state;
        ScriptedInteraction local;
        BillController c(own, st, local, purchaseReceiptBill());
        ready.arrive_and_wait();
        for (int i = 0; i < kBills; ++i) {
            if (!newReceipt(c, {QStringLiteral("G1")}) || !c.save(true)) {
                const std::lock_guard lock(guard);
                failures << local.lastText();
            }
        }
    };
    std::vector<std::thread> threads;
    for (int s = 0; s < kStations; ++s)
        threads.emplace_back(station);
    for (std::thread& t : threads)
        t.join();
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " failed, first: " << failures.value(0).toStdString();
    EXPECT_EQ(count(QStringLiteral("select count(*) from RKD_ZB")), kStations * kBills);
    EXPECT_EQ(count(QStringLiteral("select count(distinct ID) from RKD_MX")), kStations * kBills);
}

// Station B stamps its receipt first and then waits for its supplier's row;
// station A approves a receipt of the same goods into the same stock rows
// meanwhile and commits first. The approvals are numbered in the order they
// committed (B's rests on the stock A left), and each document holds the
// number stored.
TEST_P(BillConcurrencyTest, ApprovalsOfTheSameStockRowsAreNumberedInTheOrderTheyCommit)
{
    if (kind() != db::DbKind::PostgreSQL)
        GTEST_SKIP() << "SQLite admits one writer at a time";
    lc::test::addPartner(db(), QStringLiteral("S02"), QStringLiteral("二号供货商"), 1);
    std::latch saved(1), go(1);
    int pidB = 0;
    bool approvedB = false;
    QString numberB, shownB;
    qint64 heldB = 0;
    std::thread stationB([&] {
        db::Database own(set->spec());
        own.open();
        LoginState st = state;
        st.stationCode = QStringLiteral("02");
        ScriptedInteraction local;
        BillController c(own, st, local, purchaseReceiptBill());
        const bool ok = newReceipt(c, {QStringLiteral("G1")}) && c.save(true);
        numberB = c.document().number();
        pidB = own.scalar(QStringLiteral("select pg_backend_pid()")).toInt();
        saved.count_down();
        go.wait();
        approvedB = ok && c.approve();
        shownB = local.lastText();
        heldB = c.document().header().row(0).value(QStringLiteral("SHXH")).toLongLong();
    });
    saved.wait();
    // Holds B's supplier: B's approval stamps its header and waits there.
    db::Database holder(set->spec());
    holder.open();
    std::optional<db::Transaction> hold(std::in_place, holder);
    holder.query(QStringLiteral("select BM from BM_WLDW where BM='S01' for update"));
    go.count_down();
    const bool bWaits = waitsForALock(pidB);

    BillController a(db(), state, ui, purchaseReceiptBill());
    const bool approvedA = bWaits && newReceipt(a, {QStringLiteral("G1")}, "2", QStringLiteral("S02")) && a.approve();
    hold.reset(); // rolled back: B goes on
    stationB.join();
    ASSERT_TRUE(bWaits);
    ASSERT_TRUE(approvedA) << ui.lastText().toStdString();
    ASSERT_TRUE(approvedB) << shownB.toStdString();
    const qint64 orderA = approvalOrder(a.document().number()), orderB = approvalOrder(numberB);
    EXPECT_LT(orderA, orderB);
    EXPECT_EQ(a.document().header().row(0).value(QStringLiteral("SHXH")).toLongLong(), orderA);
    EXPECT_EQ(heldB, orderB);
    EXPECT_EQ(number(QStringLiteral("select KCSL from KC_KCDTB where SPBM='G1'")), dec("3"));
}

// An approval takes its number without waiting for the others of the set:
// another session holding the old counter's row (as an approval in flight
// did until its commit) holds up nothing.
TEST_P(BillConcurrencyTest, AnApprovalWaitsForNoOtherApprovalsNumber)
{
    if (kind() != db::DbKind::PostgreSQL)
        GTEST_SKIP() << "SQLite admits one writer at a time";
    db().exec(QStringLiteral("insert into GG_SHXH(ID,XH) values(1,0) on conflict(ID) do nothing"));
    db::Database holder(set->spec());
    holder.open();
    std::optional<db::Transaction> hold(std::in_place, holder);
    holder.exec(QStringLiteral("update GG_SHXH set XH=XH+1 where ID=1"));
    // Without the answer in a few seconds the approval fails instead of hanging.
    db().exec(QStringLiteral("set lock_timeout='3s'"));
    BillController c(db(), state, ui, purchaseReceiptBill());
    const bool approved = newReceipt(c, {QStringLiteral("G1")}) && c.approve();
    hold.reset();
    db().exec(QStringLiteral("reset lock_timeout"));
    ASSERT_TRUE(approved) << ui.lastText().toStdString();
    EXPECT_GT(approvalOrder(c.document().number()), 0);
}

} // namespace

LC_INSTANTIATE_DB_TESTS(BillConcurrencyTest);
