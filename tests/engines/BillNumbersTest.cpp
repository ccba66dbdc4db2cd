// Bill numbers: the day's series per operator, kind and station, the serial
// kept in GG_LSH (never backwards, never a foreign series), numbers that
// already exist, the end of the series, stepping to the prior and next bill,
// and two stations numbering at once.
#include "core/LoginState.h"
#include "core/db/Database.h"
#include "core/db/Transaction.h"
#include "engines/BillNumbers.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"

#include <atomic>
#include <mutex>
#include <thread>

using namespace lc;
using lc::test::ScriptedInteraction;
using lc::test::TestAccountSet;

namespace {

const QString kKind = QStringLiteral("XSD");
const QString kTable = QStringLiteral("XSD_ZB");

LoginState clerk(const QString& code = QStringLiteral("001"), const QString& name = QStringLiteral("张三"))
{
    LoginState s;
    s.operatorCode = code;
    s.operatorName = name;
    s.loginName = QStringLiteral("zs");
    s.stationCode = QStringLiteral("00");
    s.serverToday = QDate(2024, 3, 12);
    s.otherRights = QStringLiteral("'SEE_ALL_DJ'");
    s.warehouseRights = QStringLiteral("'A01','B02'");
    return s;
}

// Today's own series of clerk(): 240312 + 001 + 00.
QString own(int serial)
{
    return QStringLiteral("24031200100%1").arg(serial, 4, 10, QLatin1Char('0'));
}

class BillNumbersTest : public lc::test::AccountSetTest {
protected:
    QString next(const LoginState& s) { return getNextBillNo(db(), s, kKind, kTable, &ui); }

    // What a bill window does when it saves a new bill: the header and the
    // serial in one transaction; a failure is reported and nothing is kept.
    static bool saveNew(db::Database& d, const LoginState& s, const QString& number, Interaction& shown,
                        const QString& warehouse = QStringLiteral("A01"))
    {
        try {
            db::Transaction tr(d);
            d.insertRow(kTable, {{QStringLiteral("ID"), number},
                                 {QStringLiteral("ZDR"), s.operatorName},
                                 {QStringLiteral("CKBM"), warehouse}});
            saveBillSerial(d, s, kKind, number);
            tr.commit();
            return true;
        } catch (const db::DbError& e) {
            shown.message(QStringLiteral("提示"), QStringLiteral("保存失败！原因：") + e.message(), MsgIcon::Warning);
            return false;
        }
    }
    bool save(const LoginState& s, const QString& number, const QString& warehouse = QStringLiteral("A01"))
    {
        return saveNew(db(), s, number, ui, warehouse);
    }

    // GG_LSH as "YGBM/DJLX/RQ/LSH" lines in key order.
    QStringList serialRows()
    {
        QStringList rows;
        db::Query q = db().query(QStringLiteral("select YGBM,DJLX,RQ,LSH from GG_LSH order by YGBM,DJLX,RQ"));
        while (q.next())
            rows << QStringLiteral("%1/%2/%3/%4")
                        .arg(q.text(QStringLiteral("YGBM")), q.text(QStringLiteral("DJLX")),
                             q.text(QStringLiteral("RQ")))
                        .arg(q.integer(QStringLiteral("LSH")));
        return rows;
    }
    qint64 serial(const LoginState& s)
    {
        return db().scalar(QStringLiteral("select LSH from GG_LSH where YGBM=? and DJLX=? and RQ=?"),
                           {s.operatorCode, kKind, QStringLiteral("20240312")})
            .toLongLong();
    }
    void addSerialRow(const QString& op, const QString& kind, const QString& day, int lsh)
    {
        db().insertRow(QStringLiteral("GG_LSH"), {{QStringLiteral("YGBM"), op},
                                                  {QStringLiteral("DJLX"), kind},
                                                  {QStringLiteral("RQ"), day},
                                                  {QStringLiteral("LSH"), lsh}});
    }

    ScriptedInteraction ui;
};

} // namespace

TEST_P(BillNumbersTest, FirstNumberOfTheDayDropsOlderRowsAndIsHandedOutUntilSaved)
{
    addSerialRow(QStringLiteral("001"), kKind, QStringLiteral("20240311"), 17);
    addSerialRow(QStringLiteral("001"), QStringLiteral("JHD"), QStringLiteral("20240311"), 3);
    addSerialRow(QStringLiteral("002"), kKind, QStringLiteral("20240311"), 9);
    const LoginState s = clerk();

    EXPECT_EQ(next(s), own(1));
    EXPECT_EQ(serialRows(), (QStringList{QStringLiteral("001/JHD/20240311/3"), QStringLiteral("001/XSD/20240312/0"),
                                         QStringLiteral("002/XSD/20240311/9")}));
    // Nothing is reserved: a second new bill before saving gets the same number.
    EXPECT_EQ(next(s), own(1));
    EXPECT_EQ(serial(s), 0);

    // Another station of the same operator has its own series.
    LoginState other = s;
    other.stationCode = QStringLiteral("13");
    EXPECT_EQ(next(other), QStringLiteral("240312001130001"));
    EXPECT_TRUE(ui.shown().isEmpty());
}

TEST_P(BillNumbersTest, SavesMoveTheSerialUpOnlyAndTakenNumbersAreSkipped)
{
    const LoginState s = clerk();
    ASSERT_TRUE(save(s, next(s)));
    EXPECT_EQ(serial(s), 1);
    EXPECT_EQ(next(s), own(2));
    ASSERT_TRUE(save(s, own(2)));

    // Saving an older bill again leaves the serial alone.
    saveBillSerial(db(), s, kKind, own(1));
    EXPECT_EQ(serial(s), 2);

    // A header that came without the serial (received from a store, saved
    // by a station that failed before moving the serial): never handed out.
    db().insertRow(kTable, {{QStringLiteral("ID"), own(3)}});
    db().insertRow(kTable, {{QStringLiteral("ID"), own(4)}});
    db().insertRow(kTable, {{QStringLiteral("ID"), own(6)}});
    EXPECT_EQ(next(s), own(5));
    ASSERT_TRUE(save(s, own(5)));
    EXPECT_EQ(next(s), own(7));
}

namespace {

struct TypedNumberCase {
    QString number;
    qint64 serialAfter;
};

const std::vector<TypedNumberCase>& typedCases()
{
    static const std::vector<TypedNumberCase> cases = {
        {own(50), 50},                            // own series: up
        {own(20), 50},                            // lower: never backwards
        {QStringLiteral("240312002000070"), 50},  // another operator
        {QStringLiteral("240312001130080"), 50},  // another station
        {QStringLiteral("240311001000090"), 50},  // yesterday
        {QStringLiteral("2403120010000A1"), 50},  // not a serial
        {QStringLiteral("24031200100009100"), 50}, // longer tail
        {own(60), 60},
    };
    return cases;
}

} // namespace

TEST_P(BillNumbersTest, TypedNumbersMoveTheSerialOnlyInTodaysOwnSeries)
{
    const LoginState s = clerk();
    // No number has been drawn today: the first save adds the day's row.
    for (const TypedNumberCase& c : typedCases()) {
        ASSERT_TRUE(save(s, c.number)) << c.number.toStdString();
        EXPECT_EQ(serial(s), c.serialAfter) << c.number.toStdString();
    }
    EXPECT_EQ(next(s), own(61));
    EXPECT_EQ(serialRows(), QStringList{QStringLiteral("001/XSD/20240312/60")});
}

// A new bill's save locks the series given the number it is about to take:
// that one statement raises the serial as saveBillSerial would (never
// backwards, never for another series), and the save then leaves the serial
// alone.
TEST_P(BillNumbersTest, TheSeriesLockGivenTheBillsNumberRaisesItAsItsSaveWould)
{
    const LoginState s = clerk();
    for (const TypedNumberCase& c : typedCases()) {
        db::Transaction tr(db());
        const bool raised = lockBillSeries(db(), s, kKind, c.number);
        EXPECT_EQ(raised, c.number.startsWith(own(0).left(11)) && c.number.size() == own(0).size()
                              && c.number.right(4).toInt() > 0)
            << c.number.toStdString();
        if (!raised)
            saveBillSerial(db(), s, kKind, c.number);
        tr.commit();
        EXPECT_EQ(serial(s), c.serialAfter) << c.number.toStdString();
    }
    EXPECT_EQ(serialRows(), QStringList{QStringLiteral("001/XSD/20240312/60")});
}

TEST_P(BillNumbersTest, ANumberDrawnTwiceIsSavedOnce)
{
    const LoginState s = clerk();
    const QString a = next(s);
    const QString b = next(s);
    ASSERT_EQ(a, b);
    EXPECT_TRUE(save(s, a));
    EXPECT_FALSE(save(s, b));
    ASSERT_EQ(ui.shown().size(), 1);
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("保存失败！原因："))) << ui.lastText().toStdString();
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from XSD_ZB")).toInt(), 1);
    EXPECT_EQ(serial(s), 1);
    EXPECT_EQ(next(s), own(2));
}

TEST_P(BillNumbersTest, TheDaysSeriesEndsAt9999)
{
    const LoginState s = clerk();
    ASSERT_TRUE(save(s, own(9997)));
    EXPECT_EQ(next(s), own(9998));
    db().insertRow(kTable, {{QStringLiteral("ID"), own(9998)}});
    EXPECT_EQ(next(s), own(9999));
    ASSERT_TRUE(save(s, own(9999)));
    EXPECT_TRUE(ui.shown().isEmpty());

    EXPECT_EQ(next(s), QString());
    ASSERT_EQ(ui.shown().size(), 1);
    EXPECT_EQ(ui.shown().first().caption, QStringLiteral("提示"));
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("流水号已经用完"))) << ui.lastText().toStdString();
    EXPECT_EQ(serial(s), 9999);

    // Other series go on.
    EXPECT_EQ(next(clerk(QStringLiteral("002"), QStringLiteral("李四"))), QStringLiteral("240312002000001"));
}

TEST_P(BillNumbersTest, PriorAndNextStepThroughTheBillsTheUserMaySee)
{
    const LoginState mine = clerk();
    const LoginState lisi = clerk(QStringLiteral("002"), QStringLiteral("李四"));
    ASSERT_TRUE(save(mine, QStringLiteral("240311001000005"), QStringLiteral("B02"))); // yesterday, other warehouse
    ASSERT_TRUE(save(mine, own(1)));
    ASSERT_TRUE(save(mine, own(2)));
    ASSERT_TRUE(save(lisi, QStringLiteral("240312002000001")));
    ASSERT_TRUE(save(lisi, QStringLiteral("240312002000002"), QStringLiteral("%"))); // all warehouses

    LoginState seeAll = mine; // holds SEE_ALL_DJ and both warehouses
    LoginState ownOnly = mine;
    ownOnly.otherRights = QStringLiteral("'SEE_CB'");
    LoginState oneWarehouse = mine;
    oneWarehouse.warehouseRights = QStringLiteral("'A01'");
    LoginState noWarehouse = mine;
    noWarehouse.warehouseRights.clear();

    const QString noneBefore = QStringLiteral("不好意思，前面已经没有单据了！");
    const QString noneAfter = QStringLiteral("不好意思，后面已经没有单据了！");
    struct Case {
        const char* name;
        const LoginState* state;
        QString current;
        BillDirection dir;
        QString expected;
        QString message; // empty: none shown
    };
    const Case cases[] = {
        {"next to another user's bill", &seeAll, own(2), BillDirection::Next, QStringLiteral("240312002000001"), {}},
        {"prior to own bill", &seeAll, QStringLiteral("240312002000001"), BillDirection::Prior, own(2), {}},
        {"prior to yesterday", &seeAll, own(1), BillDirection::Prior, QStringLiteral("240311001000005"), {}},
        {"nothing before a foreign series", &seeAll, QStringLiteral("240311001000005"), BillDirection::Prior,
         QStringLiteral("240311001000005"), noneBefore},
        {"past the last: today's own series", &seeAll, QStringLiteral("240312002000002"), BillDirection::Next,
         own(1), {}},
        {"others' bills skipped", &ownOnly, own(2), BillDirection::Next, own(3), {}},
        {"typed foreign number, prior", &ownOnly, QStringLiteral("240312002000002"), BillDirection::Prior, own(2),
         {}},
        {"warehouse not held", &oneWarehouse, own(1), BillDirection::Prior, own(1), noneBefore},
        {"all-warehouse bill passes", &oneWarehouse, QStringLiteral("240312002000001"), BillDirection::Next,
         QStringLiteral("240312002000002"), {}},
        {"no warehouses: only rows without one", &noWarehouse, own(2), BillDirection::Next, own(3), {}},
        {"empty number", &seeAll, QString(), BillDirection::Next, QString(), {}},
        {"end of the own series", &ownOnly, own(9999), BillDirection::Next, own(9999), noneAfter},
        {"inside the own series", &ownOnly, own(7), BillDirection::Prior, own(2), {}},
    };
    for (const Case& c : cases) {
        ui.clear();
        EXPECT_EQ(getAdjacentBillNo(db(), *c.state, kKind, kTable, c.current, c.dir, &ui), c.expected) << c.name;
        if (c.message.isEmpty()) {
            EXPECT_TRUE(ui.shown().isEmpty()) << c.name;
        } else {
            EXPECT_EQ(ui.texts(), QStringList{c.message}) << c.name;
        }
    }

    // Inside the own series with nothing saved before it: the serial before.
    db().exec(QStringLiteral("delete from XSD_ZB where ID<?"), {own(2)});
    EXPECT_EQ(getAdjacentBillNo(db(), ownOnly, kKind, kTable, own(2), BillDirection::Prior, &ui), own(1));
}

TEST_P(BillNumbersTest, StationsAtOnceNeverSaveOneNumberTwiceNorMoveTheSerialBack)
{
    // The same operator on stations that share a station code, the worst
    // case: two draw from one series and save what they drew, a third saves
    // typed numbers of that series, the highest first.
    const db::ConnectionSpec spec = set->spec();
    const LoginState s = clerk();
    constexpr int kBillsEach = 20;
    std::atomic<int> drawErrors{0};
    std::atomic<int> backwards{0};
    std::mutex savedLock;
    QStringList saved;
    auto station = [&](bool typing) {
        db::Database conn(spec);
        conn.open();
        lc::SilentInteraction quiet;
        qint64 lastSeen = 0;
        int done = 0;
        for (int attempt = 0; done < kBillsEach && attempt < 10 * kBillsEach; ++attempt) {
            QString number = own(8000 - done);
            if (!typing) {
                try {
                    number = getNextBillNo(conn, s, kKind, kTable, &quiet);
                } catch (const db::DbError&) {
                    ++drawErrors;
                    continue;
                }
            }
            if (saveNew(conn, s, number, quiet)) {
                ++done;
                std::lock_guard<std::mutex> g(savedLock);
                saved << number;
            }
            const qint64 lsh = conn.scalar(QStringLiteral("select LSH from GG_LSH where YGBM=? and DJLX=? and RQ=?"),
                                           {s.operatorCode, kKind, QStringLiteral("20240312")})
                                   .toLongLong();
            if (lsh < lastSeen)
                ++backwards;
            lastSeen = lsh;
        }
    };
    std::thread a(station, false), b(station, false), c(station, true);
    a.join();
    b.join();
    c.join();

    EXPECT_EQ(drawErrors.load(), 0);
    EXPECT_EQ(backwards.load(), 0);
    ASSERT_EQ(saved.size(), 3 * kBillsEach);
    EXPECT_EQ(QSet<QString>(saved.begin(), saved.end()).size(), saved.size());
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from XSD_ZB")).toInt(), 3 * kBillsEach);
    saved.sort();
    const int highest = saved.last().right(4).toInt();
    EXPECT_EQ(serial(s), highest);
    EXPECT_EQ(next(s), own(highest + 1));
}

LC_INSTANTIATE_DB_TESTS(BillNumbersTest);
