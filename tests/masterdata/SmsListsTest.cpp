// The recipient lists of the bulk SMS window and the phrase library on both
// databases: the birthday and expired-card nodes, the figure conditions, the
// number picked from a row, the phrase categories.
#include "masterdata/SmsLists.h"

#include "core/Dates.h"
#include "core/RecordSet.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

using namespace lc;

namespace {

// Seeds members and cards in a test database, lets the bulk SMS code build its recipient
// conditions, and compares the codes that a real query returns. Members go in through member(), a
// condition comes from sms::recipientCondition, and codes() runs it and reads the key column back.
// What is checked is thus the rows found, not the SQL text. The phrase test uses the same database
// but its own two tables, which it empties itself.
class SmsListsTest : public test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A fatal failure or a skip in the base SetUp only returns from that function, so it has
        // to be asked for here before the database is touched.
        if (HasFatalFailure() || IsSkipped())
            return;
        db().exec(QStringLiteral("delete from BM_WLDW"));
        db().exec(QStringLiteral("delete from HY_CARD"));
    }
    // DJRQ is the same for every member, 10 January 2024, and the date rows of the figure test
    // count on it.
    void member(const char* code, const QString& birthday, int spent, const char* mobile = "13900000001")
    {
        test::addPartner(db(), QString::fromLatin1(code), QString::fromLatin1(code), 3,
                         {{QStringLiteral("SR"), birthday}, {QStringLiteral("LJXF"), spent},
                          {QStringLiteral("SJ"), QString::fromLatin1(mobile)},
                          {QStringLiteral("DJRQ"), QDateTime(QDate(2024, 1, 10), QTime(0, 0))}});
    }
    // The result keeps the order of the rows, so the expected lists must name the codes in query
    // order.
    QStringList codes(const SqlCondition& where, bool cards = false)
    {
        RecordSet set;
        PageState page;
        if (cards)
            sms::openRecipientCards(set, db(), where, page);
        else
            sms::openRecipientPartners(set, db(), where, page);
        QStringList out;
        for (int r = 0; r < set.rowCount(); ++r)
            out << set.row(r).text(cards ? QStringLiteral("CARD") : QStringLiteral("BM"));
        // The count reported for paging must agree with the rows loaded.
        EXPECT_EQ(page.recordCount, set.rowCount());
        return out;
    }
    const QDate today{2024, 3, 12};
};

TEST_P(SmsListsTest, BirthdaysOnTheReminderDayAndExpiredCards)
{
    // The reminder looks three days ahead of 12 March, so the keys are those of 15 March. M1
    // matches by the solar key and M2 by the lunar one, which follows the year without a dash. M3
    // has its birthday on 12 March itself and must stay out: only the day aimed at counts, not the
    // days before it.
    const BirthdayKeys keys = birthdayKeys(today.addDays(3));
    member("M1", QStringLiteral("1990-") + keys.solar, 0);
    member("M2", QStringLiteral("1990") + keys.lunar, 0);
    member("M3", QStringLiteral("1990-03-12"), 0);
    EXPECT_EQ(codes(sms::recipientCondition(6, QStringLiteral("*"), today, 3)),
              (QStringList{QStringLiteral("M1"), QStringLiteral("M2")}));

    // Both cards belong to M1, so the expiry date alone tells them apart.
    for (const auto& [card, day] : {std::pair{"K1", QDate(2024, 3, 11)}, std::pair{"K2", today}})
        db().insertRow(QStringLiteral("HY_CARD"), {{QStringLiteral("CARD"), QString::fromLatin1(card)},
                                                   {QStringLiteral("KHBM"), QStringLiteral("M1")},
                                                   {QStringLiteral("YXQZ"), QDateTime(day, QTime(0, 0))}});
    // Expired yesterday is listed; expiring today is not.
    EXPECT_EQ(codes(sms::recipientCondition(7, QStringLiteral("*"), today, 0, QStringLiteral("B")), true),
              QStringList{QStringLiteral("K1")});
}

TEST_P(SmsListsTest, FigureConditionsBindTheirValues)
{
    member("M1", {}, 800);
    member("M2", {}, 100);
    // This node lets both members through by itself, so any narrowing below comes from the figure
    // condition.
    const SqlCondition node = sms::recipientCondition(3, QStringLiteral("*"), today, 0);
    struct Case {
        int field, op;
        QString text;
        QStringList expected;
    };
    // Field 0 is compared with the amount spent: operator 1 with 500 keeps 800 and drops 100,
    // operator 0 with 100 keeps the equal one. Field 3 is compared with DJRQ: 10 January lies
    // before 1 February, so operator 2 finds both and operator 1 none. Text that is no date adds
    // no condition, like text that is no number.
    const Case cases[] = {
        {0, 1, QStringLiteral("500"), {QStringLiteral("M1")}},
        {0, 1, QStringLiteral("5x0"), {QStringLiteral("M1"), QStringLiteral("M2")}}, // no number: no condition
        {0, 0, QStringLiteral("100"), {QStringLiteral("M2")}},
        {3, 2, QStringLiteral("2024-02-01"), {QStringLiteral("M1"), QStringLiteral("M2")}},
        {3, 1, QStringLiteral("2024-02-01"), {}},
        {3, 1, QStringLiteral("x' or 1=1"), {QStringLiteral("M1"), QStringLiteral("M2")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(codes(node && sms::figureConditions({{c.field, c.op, c.text}})), c.expected);
    }
}

TEST_P(SmsListsTest, TickedRowsGiveTheirFirstMobileNumber)
{
    // An empty first text falls through to the second, where the landline part is passed over.
    EXPECT_EQ(sms::pickMobile(QString(), QStringLiteral("0571-88 13900000002")), QStringLiteral("13900000002"));
    EXPECT_EQ(sms::pickMobile(QStringLiteral("13900000001|13900000003"), QString()), QStringLiteral("13900000001"));
    // Eleven digits are not enough: a number starting with 129 is not taken as a mobile.
    EXPECT_TRUE(sms::pickMobile(QStringLiteral("12900000001"), QStringLiteral("88776655")).isEmpty());
    member("M1", {}, 0);
    // M2 is ticked as well but has no number, so it adds nothing to the list, not even a blank
    // entry.
    member("M2", {}, 0, "");
    RecordSet set;
    PageState page;
    sms::openRecipientPartners(set, db(), sms::recipientCondition(3, QStringLiteral("*"), today, 0), page);
    EXPECT_TRUE(sms::tickedMobiles(set).isEmpty()); // ticks start cleared
    sms::setAllTicks(set, true);
    EXPECT_EQ(sms::tickedMobiles(set), QStringList{QStringLiteral("13900000001")});
}

TEST_P(SmsListsTest, PhraseCategoriesAndSavedPhrases)
{
    db().exec(QStringLiteral("delete from SMS_ZB"));
    db().exec(QStringLiteral("delete from SMS_LB"));
    // The repeated name and the blank one must add nothing. The phrase saved next names no
    // category and brings in 自定义 by itself.
    sms::addPhraseCategory(db(), QStringLiteral("节日"));
    sms::addPhraseCategory(db(), QStringLiteral("节日"));
    sms::addPhraseCategory(db(), QStringLiteral("  "));
    sms::savePhrase(db(), QStringLiteral("你好"), QStringLiteral("管理员"));
    EXPECT_EQ(sms::phraseCategories(db()), (QStringList{QStringLiteral("节日"), QStringLiteral("自定义")}));
    RecordSet set;
    sms::openPhrases(set, db(), QStringLiteral("节日"), QStringLiteral("张三"));
    // Only NR is set here. The row is found below by its category and carries 张三, so both come
    // from the openPhrases call.
    set.appendRow();
    set.setValue(0, QStringLiteral("NR"), QStringLiteral("节日快乐"));
    ASSERT_TRUE(set.save(true)) << set.lastError().toStdString();
    EXPECT_EQ(db().scalar(QStringLiteral("select ZZ from SMS_ZB where LB=?"), {QStringLiteral("节日")}).toString(),
              QStringLiteral("张三"));
    // The category's phrases go with it: of the two stored, only 你好 is left.
    sms::deletePhraseCategory(db(), QStringLiteral("节日"));
    EXPECT_EQ(sms::phraseCategories(db()), QStringList{QStringLiteral("自定义")});
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from SMS_ZB")).toInt(), 1);
}

LC_INSTANTIATE_DB_TESTS(SmsListsTest);

} // namespace
