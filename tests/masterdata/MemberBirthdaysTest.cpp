// The member-birthday notice over the members on both kinds: lunar and
// solar birthday texts, and beyond the lunar tables.
#include "core/db/Database.h"
#include "masterdata/MemberBirthdays.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

using namespace lc;
using lc::test::TestAccountSet;

namespace {

class BirthdayDbTest : public lc::test::DbTest {
protected:
    void addPartner(TestAccountSet& set, const QString& code, int kind, const QVariant& birthday)
    {
        set.db().insertRow(QStringLiteral("BM_WLDW"),
                           {{QStringLiteral("BM"), QVariant(code)},
                            {QStringLiteral("MC"), QVariant(QStringLiteral("会员") + code)},
                            {QStringLiteral("DWLX"), QVariant(kind)},
                            {QStringLiteral("SR"), birthday}});
    }
};

} // namespace

// 2024-03-10 with 3 days ahead: 2024-03-13 is lunar 2024-02-04, so members
// whose birthday ends with 0204 (lunar) or 03-13 (solar) are counted.
TEST_P(BirthdayDbTest, CountsMembersWithTheLunarOrSolarBirthdayDaysAhead)
{
    TestAccountSet set(kind());
    set.db().exec(QStringLiteral("delete from BM_WLDW where DWLX=3"));
    int n = 0;
    const auto code = [&n] { return QStringLiteral("9%1").arg(++n, 6, 10, QLatin1Char('0')); };
    // Counted: lunar yyyymmdd, yymmdd, mmdd; solar yyyy-mm-dd, yy-mm-dd, mm-dd.
    for (const char* sr : {"19800204", "800204", "0204", "1990-03-13", "90-03-13", "03-13"})
        addPartner(set, code(), 3, QString::fromLatin1(sr));
    // Not counted: other days, a solar date written without hyphens (read as
    // lunar 03-13), no birthday, and a customer who is not a member.
    for (const char* sr : {"19900314", "0203", "1990-03-14", "19900313", "", "0313"})
        addPartner(set, code(), 3, QString::fromLatin1(sr));
    addPartner(set, code(), 3, QVariant());
    addPartner(set, code(), 4, QStringLiteral("03-13"));
    addPartner(set, code(), 1, QStringLiteral("0204"));

    EXPECT_EQ(countMemberBirthdays(set.db(), QDate(2024, 3, 13)), 6);
    EXPECT_EQ(memberBirthdayNotice(set.db(), QDate(2024, 3, 10), 3),
              QStringLiteral("[3]天后将有[6]位会员过生日"));
    // Today (lunar 2024-02-01, solar 03-10): nobody.
    EXPECT_EQ(memberBirthdayNotice(set.db(), QDate(2024, 3, 10), 0), QStringLiteral("今天共有[0]位过生日的会员"));
    // The next day, 2024-03-14 (lunar 0205): only the solar 1990-03-14 (19900314
    // reads as the lunar 3rd month).
    EXPECT_EQ(memberBirthdayNotice(set.db(), QDate(2024, 3, 10), 4),
              QStringLiteral("[4]天后将有[1]位会员过生日"));
    // Unknown server date: nothing is counted.
    EXPECT_EQ(memberBirthdayNotice(set.db(), QDate(), 3), QStringLiteral("[3]天后将有[0]位会员过生日"));
}

// Beyond the lunar tables only solar birthdays can match; a lunar key that is
// missing must not match every member.
TEST_P(BirthdayDbTest, BeyondTheLunarTablesOnlySolarBirthdaysCount)
{
    TestAccountSet set(kind());
    set.db().exec(QStringLiteral("delete from BM_WLDW where DWLX=3"));
    addPartner(set, QStringLiteral("9000001"), 3, QStringLiteral("0101"));
    addPartner(set, QStringLiteral("9000002"), 3, QStringLiteral("2000-03-01"));
    addPartner(set, QStringLiteral("9000003"), 3, QStringLiteral("19990212"));
    EXPECT_EQ(countMemberBirthdays(set.db(), QDate(2051, 3, 1)), 1);
}

LC_INSTANTIATE_DB_TESTS(BirthdayDbTest);
