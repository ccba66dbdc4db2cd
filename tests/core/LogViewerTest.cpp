// The system-log viewer: the listed day runs from 00:00:00 to 23:59:59
// newest first, the filter matches by column, and clearing empties the log.
#include "core/LogViewer.h"
#include "core/db/Database.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

using namespace lc;
using lc::test::AccountSetTest;

namespace {

class LogViewerTest : public AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        db().exec(QStringLiteral("delete from GG_LOG"));
        add("0012", "张三", "2024-03-09 23:59:59", "登录", "pos-1", "10.0.0.1");
        add("0012", "张三", "2024-03-10 00:00:00", "进入系统(后台)", "pos-1", "10.0.0.1");
        add("1000", "李00", "2024-03-10 12:30:00", "保存单据", "host-7", "10.0.0.7");
        add("0100", "王五", "2024-03-10 23:59:59", "备份", "srv", "192.168.0.100");
        add("2000", "赵六", "2024-03-10 08:00:00", "Exit", "Room-a", "10.0.0.2");
        add("0001", "孙七", "2024-03-11 00:00:00", "登录", "pos-2", "10.0.0.3");
    }
    void add(const char* code, const char* name, const char* time, const char* content, const char* host,
             const char* ip)
    {
        db().insertRow(QStringLiteral("GG_LOG"),
                       {{QStringLiteral("BM"), QLatin1String(code)},
                        {QStringLiteral("MC"), QString::fromUtf8(name)},
                        {QStringLiteral("LOGIN_TIME"), QDateTime::fromString(QLatin1String(time), Qt::ISODate)},
                        {QStringLiteral("CONTENT"), QString::fromUtf8(content)},
                        {QStringLiteral("COMPUTER_NAME"), QLatin1String(host)},
                        {QStringLiteral("COMPUTER_IP"), QLatin1String(ip)}});
    }
    QStringList codes(const RecordSet& set)
    {
        QStringList out;
        for (int i = 0; i < set.rowCount(); ++i)
            out << set.row(i).text(QStringLiteral("BM"));
        return out;
    }
};

TEST_P(LogViewerTest, OneDayIsTheWholeDayNewestFirst)
{
    RecordSet set;
    openSystemLog(set, db(), QDate(2024, 3, 10), QDate(2024, 3, 10));
    EXPECT_EQ(codes(set), (QStringList{"0100", "1000", "2000", "0012"}));
    EXPECT_EQ(set.field(QStringLiteral("BM")).label, QStringLiteral("员工编码"));
    EXPECT_EQ(set.row(0).displayText(set.fieldIndex(QStringLiteral("LOGIN_TIME"))),
              QStringLiteral("2024-03-10 23:59:59"));
    EXPECT_TRUE(set.field(QStringLiteral("CONTENT")).readOnly);
}

TEST_P(LogViewerTest, FilterByColumn)
{
    RecordSet set;
    openSystemLog(set, db(), QDate(2024, 3, 1), QDate(2024, 3, 31));
    const struct {
        LogFilterField field;
        const char* text;
        QStringList expected;
    } cases[] = {
        {LogFilterField::Code, "00", {"0001", "0012", "0012"}},
        {LogFilterField::All, "00", {"0001", "0100", "1000", "0012", "0012"}},
        {LogFilterField::Name, "张", {"0012", "0012"}},
        {LogFilterField::Content, "exit", {"2000"}},
        {LogFilterField::ComputerName, "ROOM", {"2000"}},
        {LogFilterField::ComputerIp, "0.0.1", {"0012", "0012"}},
        {LogFilterField::Code, "", {"0001", "0100", "1000", "2000", "0012", "0012"}},
    };
    for (const auto& c : cases) {
        set.setFilter(logFilter(c.field, QString::fromUtf8(c.text)));
        EXPECT_EQ(codes(set), c.expected) << c.text << " " << int(c.field);
    }
    EXPECT_EQ(logFilterCaptions().size(), 6);
}

TEST_P(LogViewerTest, ClearingEmptiesEveryDate)
{
    clearSystemLog(db());
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from GG_LOG")).toInt(), 0);
    EXPECT_EQ(systemLogTitle(QStringLiteral("系统日志"), QDate(2024, 3, 10)), QStringLiteral("系统日志-20240310"));
    EXPECT_EQ(clearLogQuestion(), QStringLiteral("您确信要清空日志吗?\n\n日志被清空后将不能再恢复！"));
}

LC_INSTANTIATE_DB_TESTS(LogViewerTest);

} // namespace
