// The system log: one row per event with the operator, the station and the
// database server's clock; a log that cannot be written never stops the caller.
// Also the server clock itself, which dates the log and every bill.
#include "core/LoginState.h"
#include "core/ServerClock.h"
#include "core/SystemLog.h"
#include "core/db/Database.h"
#include "core/db/Transaction.h"
#include "support/TestDatabase.h"

using namespace lc;
using lc::test::AccountSetRecipe;
using lc::test::TestAccountSet;

namespace {

// The operator and station behind the log rows. The tests read operatorCode, operatorName,
// hostName and hostIp back as BM, MC, COMPUTER_NAME and COMPUTER_IP; the login name is not among
// the columns they select.
LoginState operatorState()
{
    LoginState s;
    s.operatorCode = QStringLiteral("001");
    s.operatorName = QStringLiteral("张三");
    s.loginName = QStringLiteral("zs");
    s.hostName = QStringLiteral("station-7");
    s.hostIp = QStringLiteral("192.168.1.7");
    return s;
}

// Asks the database through its dialect's own expression, so that times are bounded by the clock
// that dates the log, not by that of the machine running the test.
QDateTime serverNow(db::Database& db)
{
    return db::parseStoredDateTime(db.scalar(QStringLiteral("select ") + db.dialect().now()));
}

// An account set from an older program: no GG_LOG.
const schema::SchemaDictionary& noLogDictionary()
{
    // Static because the recipe keeps only a pointer to it: it must outlive the account set built
    // from it. The text is parsed once, at the first call.
    static const schema::SchemaDictionary dict = schema::SchemaDictionary::parse(QStringLiteral(R"(
[T_WORK]
ID = 1
DisplayName = 工作
IsType = 9
columns:
BM | varchar(10) | not null |
)"),
                                                                                       QStringLiteral("nolog"));
    return dict;
}

// Each test builds its own TestAccountSet, since one of them needs a recipe with a different
// dictionary.
class SystemLogTest : public lc::test::DbTest {};

} // namespace

TEST_P(SystemLogTest, EntryHoldsOperatorStationTextAndServerTime)
{
    TestAccountSet set(kind());
    const LoginState state = operatorState();
    // Read before and after both writes, so the logged time can be bounded without being known.
    // The comparisons below allow equality, because a coarse clock may give the same value to all
    // three.
    const QDateTime before = serverNow(set.db());
    writeSystemLog(set.db(), state, QStringLiteral("进入系统(后台)"));
    // The apostrophe would end an SQL literal if the text were pasted into the statement; the row
    // must come back with it intact.
    writeSystemLog(set.db(), state, QStringLiteral("退出系统(O'Brien's 交班)-交班"));
    const QDateTime after = serverNow(set.db());

    db::Query q = set.db().query(
        QStringLiteral("select BM,MC,LOGIN_TIME,CONTENT,COMPUTER_NAME,COMPUTER_IP from GG_LOG order by ID"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(QStringLiteral("BM")), QStringLiteral("001"));
    EXPECT_EQ(q.text(QStringLiteral("MC")), QStringLiteral("张三"));
    EXPECT_EQ(q.text(QStringLiteral("CONTENT")), QStringLiteral("进入系统(后台)"));
    EXPECT_EQ(q.text(QStringLiteral("COMPUTER_NAME")), QStringLiteral("station-7"));
    EXPECT_EQ(q.text(QStringLiteral("COMPUTER_IP")), QStringLiteral("192.168.1.7"));
    const QDateTime t = q.dateTime(QStringLiteral("LOGIN_TIME"));
    EXPECT_LE(before, t);
    EXPECT_LE(t, after);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(QStringLiteral("CONTENT")), QStringLiteral("退出系统(O'Brien's 交班)-交班"));
    // Two calls give two rows and no more.
    EXPECT_FALSE(q.next());
}

TEST_P(SystemLogTest, OverlongTextsAreCutToTheirColumnsRatherThanLost)
{
    TestAccountSet set(kind());
    LoginState state = operatorState();
    state.hostName = QString(150, u'h');
    // Both texts are 50 characters too long: 250 are cut to 200 and 150 to 100. The limit counts
    // characters, not bytes: 日 takes three bytes in UTF-8, so a cut at 200 bytes would leave only
    // 66 of them.
    writeSystemLog(set.db(), state, QString(250, u'日'));
    db::Query q = set.db().query(QStringLiteral("select CONTENT,COMPUTER_NAME from GG_LOG"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(QStringLiteral("CONTENT")), QString(200, u'日'));
    EXPECT_EQ(q.text(QStringLiteral("COMPUTER_NAME")), QString(100, u'h'));
}

TEST_P(SystemLogTest, FailuresAreSilentAndLeaveTheCallersTransactionUsable)
{
    AccountSetRecipe r;
    r.dictionary = &noLogDictionary();
    TestAccountSet set(kind(), r);
    const LoginState state = operatorState();

    EXPECT_NO_THROW(writeSystemLog(set.db(), state, QStringLiteral("进入系统(后台)")));

    // On PostgreSQL a failed statement would abort the whole transaction.
    {
        // The failing log write stands between two inserts on purpose. If it spoiled the
        // transaction, the second insert would throw; if it rolled the transaction back, row A
        // would be missing from the count of 2.
        db::Transaction tr(set.db());
        set.db().insertRow(QStringLiteral("T_WORK"), {{QStringLiteral("BM"), QStringLiteral("A")}});
        EXPECT_NO_THROW(writeSystemLog(set.db(), state, QStringLiteral("退出系统(后台)")));
        set.db().insertRow(QStringLiteral("T_WORK"), {{QStringLiteral("BM"), QStringLiteral("B")}});
        tr.commit();
    }
    EXPECT_EQ(set.db().scalar(QStringLiteral("select count(*) from T_WORK")).toInt(), 2);

    // Closed last, since nothing after this can query the set.
    set.db().close(); // the connection is gone
    EXPECT_NO_THROW(writeSystemLog(set.db(), state, QStringLiteral("退出系统(后台)")));
}

TEST_P(SystemLogTest, ServerClockSetsTodayAndItsTexts)
{
    TestAccountSet set(kind());
    LoginState state;
    const QDateTime now = getServerDateTime(set.db(), state);
    // Two clocks are compared, so up to 119 seconds either way pass. The date below is checked
    // against the value returned, not against a second reading, so midnight passing in between
    // does no harm.
    EXPECT_LT(std::abs(now.secsTo(QDateTime::currentDateTime())), 120);
    EXPECT_EQ(state.serverToday, now.date());
    EXPECT_EQ(todayText(state), now.date().toString(QStringLiteral("yyyyMMdd")));
    EXPECT_EQ(dateText(QDate(2024, 3, 2)), QStringLiteral("20240302"));
    // An invalid date gives an empty text, not zeros.
    EXPECT_EQ(dateText(QDate()), QString());
}

TEST(DateTextTest, EveryDateReadsAsTheFormatWritesIt)
{
    // Edges of the digits written directly, and years outside them.
    const QDate dates[] = {QDate(1, 1, 1),     QDate(999, 12, 31), QDate(1000, 1, 9), QDate(2024, 10, 10),
                           QDate(2099, 9, 30), QDate(9999, 12, 31), QDate(10000, 1, 1), QDate(-1, 6, 15)};
    // Qt's own formatting is the measure: year 999 must be padded to 09991231, and the years 10000
    // and -1, which do not fit four plain digits, must still match it.
    for (const QDate& date : dates)
        EXPECT_EQ(dateText(date), date.toString(QStringLiteral("yyyyMMdd"))) << date.toString(Qt::ISODate).toStdString();
}

LC_INSTANTIATE_DB_TESTS(SystemLogTest);
