// The books across stations on both databases: a month closed by one station
// stays closed for the others still logged in at it (their hand vouchers and
// makes are refused and their sessions follow the set), also for a make under
// way while the closing starts; a hand voucher's typed id of the generated
// form never blocks a make; a wait for another station's lock is told in the
// program's words; and over any history of makes, un-makes, broken runs and a
// year-end, the un-make frees exactly the bills an independent model frees.
#include "accountset/AccountSetCreator.h"
#include "books/CarryForward.h"
#include "books/VoucherGenerator.h"
#include "core/LoginState.h"
#include "core/db/Transaction.h"
#include "support/ScriptedInteraction.h"
#include "support/SeedRows.h"
#include "support/Stations.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <QHash>

#include <algorithm>
#include <map>
#include <random>

using namespace lc;
using namespace lc::books;
using lc::test::dv;

namespace {

QString zh(const char* t)
{
    return QString::fromUtf8(t);
}

const QDate march12(2024, 3, 12);

class BooksAcrossStationsTest : public lc::test::AccountSetTest {
public:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        lc::test::addWarehouse(db(), QStringLiteral("01"), zh("总店"));
    }

    // A station logged in to the set as it is now (the period read at login).
    LoginState station(const char* code)
    {
        LoginState s;
        lc::test::loginAsAdmin(s, march12);
        s.operatorCode = QString::fromLatin1(code);
        db::Query q = db().query(QStringLiteral("select QYBJ,QYND,QYYF,DQYF from GG_XTBL"));
        q.next();
        s.accountSetEnabled = q.text(QStringLiteral("QYBJ")) == QStringLiteral("T");
        s.accountYear = int(q.integer(QStringLiteral("QYND")));
        s.startMonth = int(q.integer(QStringLiteral("QYYF")));
        s.currentMonth = int(q.integer(QStringLiteral("DQYF")));
        return s;
    }
    void openPeriod(int year, int month)
    {
        db().exec(QStringLiteral("update GG_XTBL set QYBJ='T', QYND=?, QYYF=1, DQYF=?"), {year, month});
    }

    // An approved supplier rebate of `amount` received in cash: the make
    // books cash against the sales revenue (5101).
    void rebate(const char* id, const QDate& date, const char* amount)
    {
        db().insertRow(QStringLiteral("GFD_ZB"), {{QStringLiteral("ID"), QString::fromLatin1(id)},
                                                  {QStringLiteral("RQ"), QDateTime(date, QTime(0, 0))},
                                                  {QStringLiteral("SH"), QStringLiteral("T")},
                                                  {QStringLiteral("ZY"), zh("返利")},
                                                  {QStringLiteral("DWBM"), QStringLiteral("S01")},
                                                  {QStringLiteral("DWMC"), zh("供货商")},
                                                  {QStringLiteral("ZJE"), dv(amount)},
                                                  {QStringLiteral("XJS"), dv(amount)}});
        db().insertRow(QStringLiteral("GFD_JS"), {{QStringLiteral("ID"), QString::fromLatin1(id)},
                                                  {QStringLiteral("XH"), 1},
                                                  {QStringLiteral("KM1BM"), QStringLiteral("1001")},
                                                  {QStringLiteral("KMBM"), QStringLiteral("1001")},
                                                  {QStringLiteral("KMQC"), zh("现金")},
                                                  {QStringLiteral("JSJE"), dv(amount)}});
    }
    // An approved loss bill of `amount` in store 01.
    void loss(const QString& id, const QDate& date, int amount = 5)
    {
        db().insertRow(QStringLiteral("BSD_ZB"), {{QStringLiteral("ID"), id},
                                                  {QStringLiteral("RQ"), QDateTime(date, QTime(0, 0))},
                                                  {QStringLiteral("SH"), QStringLiteral("T")},
                                                  {QStringLiteral("ZY"), zh("报损")},
                                                  {QStringLiteral("CKBM"), QStringLiteral("01")},
                                                  {QStringLiteral("ZJE"), amount}});
    }

    // Debit minus credit of a level-1 account over the audited vouchers of
    // a month, closing vouchers included: 0 once the month is closed.
    double monthBalance(const char* account, int year, int month)
    {
        const QDate first(year, month, 1);
        return db()
            .scalar(QStringLiteral("select coalesce(sum(M.JFJE),0)-coalesce(sum(M.DFJE),0) from JZPZ_MX M join JZPZ_ZB Z "
                                   "on Z.ID=M.ID where Z.SH='T' and Z.RQ>=? and Z.RQ<? and M.KM1BM=?"),
                    {QDateTime(first, QTime(0, 0)), QDateTime(first.addMonths(1), QTime(0, 0)), QString::fromLatin1(account)})
            .toString()
            .toDouble();
    }

    // Closes the month of `session` (station A).
    QString closeMonth(db::Database& d, LoginState& session)
    {
        try {
            ProfitCarryForward(d, session).run(zh("记"), ProfitCarryForward::defaultSummary({session.accountYear, session.currentMonth}));
        } catch (const db::DbError& e) {
            return e.message();
        }
        return {};
    }

    lc::test::ScriptedInteraction ui;
};

// Station A closes March; station B, still at March, audits a March hand
// voucher and station C, still at March, makes the March rebates. Both are
// refused with the period the set is in and follow it; March's revenue
// stays closed (0, not -68.14).
TEST_P(BooksAcrossStationsTest, AMonthClosedByOneStationStaysClosedForTheOthers)
{
    openPeriod(2024, 3);
    LoginState a = station("001"), b = station("002"), c = station("003");
    ASSERT_TRUE(lc::test::auditHandVoucher(db(), a, ui, QStringLiteral("H1"), march12, "1001", "5101", "100"))
        << ui.lastText().toStdString();
    rebate("G1", march12, "68.14");
    ASSERT_EQ(closeMonth(db(), a), QString());
    ASSERT_EQ(monthBalance("5101", 2024, 3), 0.0);

    const QString closed = zh("当前会计期间是2024年4月。\r\n\r\n"
                              "记帐凭证的日期2024-03-12早于当前会计期间(从2024-04-01开始)，以前的期间已经结账，不能%1！");
    std::unique_ptr<db::Database> second = set->connectAgain();
    EXPECT_FALSE(lc::test::auditHandVoucher(*second, b, ui, QStringLiteral("H2"), march12, "1001", "5101", "68.14"));
    EXPECT_EQ(ui.lastText(), closed.arg(zh("保存")));
    EXPECT_EQ(b.currentMonth, 4);
    // Followed, the session now refuses March by itself.
    EXPECT_FALSE(lc::test::auditHandVoucher(*second, b, ui, QStringLiteral("H2"), march12, "1001", "5101", "68.14"));
    EXPECT_EQ(ui.lastText(), closed.arg(zh("保存")).mid(closed.indexOf(zh("记帐凭证"))));

    VoucherGenerator maker(*second, c);
    const auto out = maker.generate(march12, {QStringLiteral("GFD")});
    EXPECT_EQ(out.value(0).error, zh("根据[供货商返利单]编制记帐凭证失败！原因：") + closed.arg(zh("编制凭证")));
    EXPECT_EQ(c.currentMonth, 4);

    EXPECT_EQ(monthBalance("5101", 2024, 3), 0.0);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from JZPZ_ZB where ID='H2' or DJLX='GFD'")).toInt(), 0);
}

// A make under way (its bills read, the run lock held) while station A
// starts closing the month: the closing waits for it and closes its
// vouchers too.
TEST_P(BooksAcrossStationsTest, AClosingWaitsForTheMakeUnderWay)
{
    openPeriod(2024, 3);
    LoginState a = station("001"), c = station("003");
    rebate("G1", march12, "68.14");
    std::unique_ptr<db::Database> watcher = set->connectAgain();
    QString closing = zh("没有结转");
    lc::test::Meanwhile closes([&] {
        db::Database own(set->spec()); // a connection belongs to its thread
        own.open();
        closing = closeMonth(own, a);
    });
    VoucherGenerator maker(db(), c);
    maker.afterBillsReadForTests = [&](const QString&) { closes.start(kind(), *watcher); };
    const auto out = maker.generate(march12, {QStringLiteral("GFD")});
    closes.join();
    ASSERT_TRUE(out.value(0).ok()) << out.value(0).error.toStdString();
    EXPECT_EQ(closing, QString());
    EXPECT_EQ(monthBalance("5101", 2024, 3), 0.0);
    EXPECT_EQ(a.currentMonth, 4);
}

// A hand voucher typed with an id of the generated form (the number alone
// or a sale's "-1") does not stand in the make's way: the make numbers past
// it and the typed voucher stays. An id that only looks alike is no number.
TEST_P(BooksAcrossStationsTest, ATypedVoucherIdOfTheGeneratedFormNeverBlocksAMake)
{
    const QString prefix = QStringLiteral("2403120019");
    struct Case {
        const char* typed;
        const char* stamped;
    };
    const Case cases[] = {{"00001", "00002"}, {"00007-1", "00008"}, {"0000x", "00001"}, {"000012", "00001"}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        for (const char* t : {"JZPZ_MX", "JZPZ_ZB", "BSD_ZB"})
            db().exec(QStringLiteral("delete from ") + QLatin1String(t));
        LoginState clerk = station("001");
        const QString typed = prefix + QString::fromLatin1(c.typed);
        ASSERT_TRUE(lc::test::auditHandVoucher(db(), clerk, ui, typed, march12, "1001", "5101", "10"))
            << ui.lastText().toStdString();
        const QString bill = QStringLiteral("L%1").arg(++n);
        loss(bill, march12);
        const auto out = VoucherGenerator(db(), clerk).generate(march12, {QStringLiteral("BSD")});
        ASSERT_TRUE(out.value(0).ok()) << out.value(0).error.toStdString();
        EXPECT_EQ(db().scalar(QStringLiteral("select PZH from BSD_ZB where ID=?"), {bill}).toString(),
                  prefix + QString::fromLatin1(c.stamped));
        EXPECT_EQ(db().scalar(QStringLiteral("select SH from JZPZ_ZB where ID=?"), {typed}).toString(), QStringLiteral("T"));
    }
}

// A make that waits out the wait allowed while another station holds the
// write (SQLite's busy timeout) or the voucher runs' lock (PostgreSQL's lock
// timeout) is told in the program's words, the same on both.
TEST_P(BooksAcrossStationsTest, AWaitForAnotherStationIsToldTheSameOnBoth)
{
    loss(QStringLiteral("L1"), march12);
    db::ConnectionSpec impatient = set->spec();
    impatient.timeoutSeconds = 1;
    db::Database second(impatient);
    second.open();
    if (kind() == db::DbKind::PostgreSQL)
        second.exec(QStringLiteral("set lock_timeout='1s'"));
    db::Transaction holding(db());
    if (kind() == db::DbKind::PostgreSQL)
        db().query(QStringLiteral("select pg_advisory_xact_lock(6000,1)"));
    else
        db().exec(QStringLiteral("update BSD_ZB set ZY=ZY"));
    LoginState clerk = station("002");
    const auto out = VoucherGenerator(second, clerk).generate(march12, {QStringLiteral("BSD")});
    holding.rollback();
    EXPECT_EQ(out.value(0).error, zh("根据[报损单]编制记帐凭证失败！原因：其他站点正在处理相同的数据，请稍后再试！"));
    EXPECT_TRUE(db().scalar(QStringLiteral("select PZH from BSD_ZB")).isNull());
}

// Any history of makes and un-makes on a few days of two years, vouchers a
// broken older run lost (their bills still stamped) and one year-end whose
// clean-up removes the old year's vouchers and keeps their bills stamped:
// after every step the stamps and vouchers are those of a model that frees
// a bill only when the un-make of its day takes its voucher back, or mends
// a stamp of that day whose voucher was lost in a year no year-end carried.
TEST_P(BooksAcrossStationsTest, UnmakesFreeExactlyWhatTheModelFrees)
{
    const QList<QDate> days{QDate(2024, 3, 10), QDate(2024, 3, 11), QDate(2024, 3, 12), QDate(2025, 1, 10),
                            QDate(2025, 1, 11), QDate(2025, 1, 12)};
    const QDate newYear(2025, 1, 1);
    struct Bill {
        QDate date;
        QDate stamp;        // the make day of its voucher, invalid when free
        bool voucher = false; // its voucher is still there
    };
    std::map<QString, Bill> model;
    bool carried = false;
    std::mt19937 random(111);
    auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    LoginState clerk = station("001");
    VoucherGenerator g(db(), clerk);
    const QStringList kinds{QStringLiteral("BSD")};

    for (int step = 0; step < 160; ++step) {
        const QDate day = days.at(pick(int(days.size())));
        QString what;
        switch (pick(carried ? 4 : 5)) {
        case 0: { // a new approved bill
            const QString id = QStringLiteral("B%1").arg(step);
            loss(id, day);
            model[id] = Bill{day, {}, false};
            what = QStringLiteral("bill ") + id;
            break;
        }
        case 1: { // make
            const auto out = g.generate(day, kinds);
            ASSERT_TRUE(out.value(0).ok()) << out.value(0).error.toStdString();
            for (auto& [id, b] : model)
                if (!b.stamp.isValid() && b.date <= day)
                    b = Bill{b.date, day, true};
            what = QStringLiteral("make");
            break;
        }
        case 2: { // un-make
            const auto out = g.unmake(day, kinds);
            ASSERT_TRUE(out.value(0).ok()) << out.value(0).error.toStdString();
            for (auto& [id, b] : model)
                if (b.stamp == day && (b.voucher || !(carried && day < newYear)))
                    b = Bill{b.date, {}, false};
            what = QStringLiteral("unmake");
            break;
        }
        case 3: { // a broken older run lost one voucher of the day, its lines kept
            for (auto& [id, b] : model)
                if (b.stamp == day && b.voucher && !(carried && day < newYear)) {
                    db().exec(QStringLiteral("delete from JZPZ_ZB where DJID=?"), {id});
                    b.voucher = false;
                    what = QStringLiteral("lost ") + id;
                    break;
                }
            break;
        }
        case 4: // the year-end and its clean-up: the old year's vouchers go
            db().exec(QStringLiteral("delete from JZPZ_MX where ID in (select ID from JZPZ_ZB where RQ<?)"),
                      {QDateTime(newYear, QTime(0, 0))});
            db().exec(QStringLiteral("delete from JZPZ_ZB where RQ<?"), {QDateTime(newYear, QTime(0, 0))});
            db().insertRow(QStringLiteral("QCWLD_ZB"), {{QStringLiteral("ID"), QStringLiteral("QW")},
                                                        {QStringLiteral("RQ"), QDateTime(newYear, QTime(0, 0))},
                                                        {QStringLiteral("ZY"), zh("年初结转-应收应付")},
                                                        {QStringLiteral("SH"), QStringLiteral("T")}});
            for (auto& [id, b] : model)
                if (b.stamp.isValid() && b.stamp < newYear)
                    b.voucher = false;
            carried = true;
            what = QStringLiteral("year-end");
            break;
        }
        SCOPED_TRACE(QStringLiteral("step %1: %2 %3").arg(step).arg(what, day.toString(Qt::ISODate)).toStdString());
        for (const auto& [id, b] : model) {
            const QString stamp = db().scalar(QStringLiteral("select PZH from BSD_ZB where ID=?"), {id}).toString();
            EXPECT_EQ(stamp.left(6), b.stamp.isValid() ? b.stamp.toString(QStringLiteral("yyMMdd")) : QString()) << id.toStdString();
            EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from JZPZ_ZB where DJID=?"), {id}).toInt(), b.voucher ? 1 : 0)
                << id.toStdString();
        }
        if (HasFailure())
            return;
    }
}

// The un-make reads a day's stamped bills of every kind by their stamp.
TEST(VoucherStampIndex, EveryBookedKindsStampIsIndexed)
{
    const auto& indexes = accountset::AccountSetCreator::fixedIndexes();
    for (const KindRule& k : voucherKinds())
        EXPECT_TRUE(std::any_of(indexes.begin(), indexes.end(), [&](const auto& i) {
            return i.second == std::pair{k.headerTable(), QStringLiteral("PZH")};
        })) << k.code.toStdString();
}

} // namespace

LC_INSTANTIATE_DB_TESTS(BooksAcrossStationsTest);
