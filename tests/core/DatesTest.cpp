// Quick periods of report windows, amounts in Chinese capitals, number texts
// and the member-birthday keys and texts.
#include "core/AmountInWords.h"
#include "core/Dates.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

using namespace lc;
using namespace lc::literals;

namespace {

std::string text(const QDate& d)
{
    return d.isValid() ? d.toString(Qt::ISODate).toStdString() : std::string("invalid");
}

QDate date(const char* iso)
{
    return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

} // namespace

// ---- periods -------------------------------------------------------------------

TEST(PeriodTest, ComboListsEveryPeriodInOrderAfterTheNoChangeItem)
{
    EXPECT_EQ(fillPeriodCombo(),
              (QStringList{QStringLiteral("时段选择"), QStringLiteral("今天"), QStringLiteral("昨天"),
                           QStringLiteral("前天"), QStringLiteral("本周"), QStringLiteral("上周"),
                           QStringLiteral("本月"), QStringLiteral("上月"), QStringLiteral("上旬"),
                           QStringLiteral("中旬"), QStringLiteral("下旬"), QStringLiteral("近七天"),
                           QStringLiteral("近一个月"), QStringLiteral("今年"), QStringLiteral("去年")}));
    EXPECT_EQ(PeriodComboVisibleItems, 20);
    // Every listed period but the first sets dates.
    const QStringList names = fillPeriodCombo();
    for (int i = 1; i < names.size(); ++i)
        EXPECT_TRUE(periodDates(names[i], QDate(2024, 3, 10)).has_value()) << names[i].toStdString();
}

TEST(PeriodTest, EveryPeriodAcrossWeekMonthAndYearEnds)
{
    struct Case {
        const char* today;
        const char* name;
        const char* from;
        const char* to;
    };
    const Case cases[] = {
        // 2024-03-10 is a Sunday: the week began on Monday the 4th; last week is
        // the Monday 13 days earlier to the Sunday 7 days earlier.
        {"2024-03-10", "今天", "2024-03-10", "2024-03-10"},
        {"2024-03-10", "本周", "2024-03-04", "2024-03-10"},
        {"2024-03-10", "上周", "2024-02-26", "2024-03-03"},
        // A Monday: this week is the day itself.
        {"2024-03-04", "本周", "2024-03-04", "2024-03-04"},
        {"2024-03-04", "上周", "2024-02-26", "2024-03-03"},
        // New Year's Day 2024, a Monday: everything backwards lies in 2023.
        {"2024-01-01", "昨天", "2023-12-31", "2023-12-31"},
        {"2024-01-01", "前天", "2023-12-30", "2023-12-30"},
        {"2024-01-01", "本周", "2024-01-01", "2024-01-01"},
        {"2024-01-01", "上周", "2023-12-25", "2023-12-31"},
        {"2024-01-01", "本月", "2024-01-01", "2024-01-01"},
        {"2024-01-01", "上月", "2023-12-01", "2023-12-31"},
        {"2024-01-01", "近七天", "2023-12-25", "2024-01-01"},
        {"2024-01-01", "近一个月", "2023-12-02", "2024-01-01"},
        {"2024-01-01", "今年", "2024-01-01", "2024-01-01"},
        {"2024-01-01", "去年", "2023-01-01", "2023-12-31"},
        // A Wednesday whose week began in the old year.
        {"2025-01-01", "本周", "2024-12-30", "2025-01-01"},
        {"2025-01-01", "上周", "2024-12-23", "2024-12-29"},
        // Thirds of a month: February of a leap year ends on the 29th, of
        // another year on the 28th; December on the 31st.
        {"2024-02-15", "上旬", "2024-02-01", "2024-02-10"},
        {"2024-02-15", "中旬", "2024-02-11", "2024-02-20"},
        {"2024-02-15", "下旬", "2024-02-21", "2024-02-29"},
        {"2023-02-03", "下旬", "2023-02-21", "2023-02-28"},
        {"2024-12-31", "下旬", "2024-12-21", "2024-12-31"},
        {"2024-12-31", "中旬", "2024-12-11", "2024-12-20"},
        // Last month of a date late in the month: February 2024 has 29 days.
        {"2024-03-31", "上月", "2024-02-01", "2024-02-29"},
        {"2024-03-31", "本月", "2024-03-01", "2024-03-31"},
        {"2024-03-31", "近一个月", "2024-03-01", "2024-03-31"},
        {"2024-03-01", "近七天", "2024-02-23", "2024-03-01"},
        {"2024-03-01", "昨天", "2024-02-29", "2024-02-29"},
        {"2023-03-01", "昨天", "2023-02-28", "2023-02-28"},
        {"2024-07-31", "上月", "2024-06-01", "2024-06-30"},
        {"2024-12-31", "今年", "2024-01-01", "2024-12-31"},
        {"2024-12-31", "去年", "2023-01-01", "2023-12-31"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.today) + " " + c.name);
        QDate from(2000, 1, 1);
        QDate to(2000, 1, 2);
        ASSERT_TRUE(setPeriodDates(QString::fromUtf8(c.name), date(c.today), from, to));
        EXPECT_EQ(text(from), c.from);
        EXPECT_EQ(text(to), c.to);
    }
}

TEST(PeriodTest, NoPeriodOtherTextOrUnknownTodayLeaveThePickersAlone)
{
    for (const QString& name : {QStringLiteral("时段选择"), QStringLiteral("本季"), QString(),
                                QStringLiteral(" 今天")}) {
        QDate from(2020, 5, 1);
        QDate to(2020, 5, 31);
        EXPECT_FALSE(setPeriodDates(name, QDate(2024, 3, 10), from, to)) << name.toStdString();
        EXPECT_EQ(from, QDate(2020, 5, 1));
        EXPECT_EQ(to, QDate(2020, 5, 31));
    }
    // The server's date not known yet: no guess from the station's clock.
    QDate from(2020, 5, 1);
    QDate to(2020, 5, 31);
    EXPECT_FALSE(setPeriodDates(QStringLiteral("今天"), QDate(), from, to));
    EXPECT_EQ(from, QDate(2020, 5, 1));
    EXPECT_EQ(to, QDate(2020, 5, 31));
}

// ---- amounts in capitals ---------------------------------------------------------

TEST(AmountInWordsTest, CapitalsWithZerosUnitsJiaoFenAndSign)
{
    struct Case {
        Decimal amount;
        const char* words;
    };
    const Case cases[] = {
        {0_dec, "零元整"},
        {0.00_dec, "零元整"},
        {1_dec, "壹元整"},
        {10_dec, "壹拾元整"},
        {10.5_dec, "壹拾元伍角"},
        {100_dec, "壹佰元整"},
        {101_dec, "壹佰零壹元整"},
        {110_dec, "壹佰壹拾元整"},
        {1001_dec, "壹仟零壹元整"},
        {1010.1_dec, "壹仟零壹拾元壹角"},
        {10010_dec, "壹万零壹拾元整"},
        {20005.6_dec, "贰万零伍元陆角"},
        // A section whose digits are all zero: 元 is not written after 万, 万 not after 亿.
        {10000_dec, "壹万整"},
        {100000_dec, "壹拾万整"},
        {10000000_dec, "壹仟万整"},
        {100000000_dec, "壹亿元整"},
        {100000001_dec, "壹亿零壹元整"},
        {1000010000_dec, "壹拾亿零壹万整"},
        {1000000000000_dec, "壹万亿元整"},
        {1234567890123.45_dec, "壹万贰仟叁佰肆拾伍亿陆仟柒佰捌拾玖万零壹佰贰拾叁元肆角伍分"},
        {9999999999999.99_dec, "玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"},
        // Jiao and fen.
        {0.05_dec, "零伍分"},
        {0.5_dec, "伍角"},
        {0.55_dec, "伍角伍分"},
        {1.05_dec, "壹元零伍分"},
        {1.5_dec, "壹元伍角"},
        {100.1_dec, "壹佰元壹角"},
        {12.34_dec, "壹拾贰元叁角肆分"},
        // Rounded to cents first, half away from zero.
        {1.995_dec, "贰元整"},
        {0.005_dec, "零壹分"},
        {0.004_dec, "零元整"},
        {9.999_dec, "壹拾元整"},
        // Negative amounts.
        {-3.2_dec, "负叁元贰角"},
        {-100000_dec, "负壹拾万整"},
        {-0.05_dec, "负零伍分"},
        {-0.004_dec, "零元整"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(amountInWords(c.amount), QString::fromUtf8(c.words)) << c.amount;
}

TEST(AmountInWordsTest, MoreThanThirteenIntegerDigitsIsRefused)
{
    for (const Decimal& tooLarge : {10000000000000_dec, -10000000000000_dec, 9999999999999.995_dec}) {
        try {
            amountInWords(tooLarge);
            ADD_FAILURE() << "no error for " << tooLarge;
        } catch (const AmountTooLargeForWords& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(tooLarge.toString())) << e.what();
        }
    }
    EXPECT_NO_THROW(amountInWords(9999999999999.994_dec));
}

TEST(NumberTextTest, PatternWithoutLeadingBlanksAndEmptyZero)
{
    struct Case {
        int width;
        int decimals;
        bool force;
        Decimal value;
        const char* text;
    };
    const Case cases[] = {
        {12, 2, false, 0_dec, ""},
        {12, 2, true, 0_dec, "0.00"},
        {12, 0, false, 0.000_dec, ""},
        {12, 0, true, 0_dec, "0"},
        {12, 2, false, 1234.5_dec, "1234.50"},
        {12, 2, false, -1234.5_dec, "-1234.50"},
        {5, 2, false, 123456.789_dec, "123456.79"}, // wider than the field: nothing is cut
        {8, 0, false, 2.5_dec, "3"},                // half away from zero, exactly
        {10, 3, false, -1.2345_dec, "-1.235"},
        {12, 2, false, -0.001_dec, "0.00"},         // not zero, so shown; no "-0.00"
        {0, 4, false, 7_dec, "7.0000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatNumberText(c.width, c.decimals, c.force, c.value), QString::fromUtf8(c.text))
            << c.width << "," << c.decimals << "," << c.force << "," << c.value;
    EXPECT_THROW(formatNumberText(12, -1, true, 1_dec), DecimalError);
    EXPECT_THROW(formatNumberText(12, 19, false, 0_dec), DecimalError);
}

// ---- member birthdays ------------------------------------------------------------

TEST(BirthdayTest, KeysAreTheLunarAndSolarMonthAndDay)
{
    const BirthdayKeys keys = birthdayKeys(QDate(2024, 3, 13));
    EXPECT_EQ(keys.lunar, QStringLiteral("0204"));
    EXPECT_EQ(keys.solar, QStringLiteral("03-13"));
    const BirthdayKeys outside = birthdayKeys(QDate(2051, 3, 1));
    EXPECT_TRUE(outside.lunar.isEmpty());
    EXPECT_EQ(outside.solar, QStringLiteral("03-01"));
    EXPECT_TRUE(birthdayKeys(QDate()).solar.isEmpty());
}

TEST(BirthdayTest, AlertDaysSettingAndNoticeTexts)
{
    EXPECT_EQ(birthdayAlertDays(QStringLiteral("3")), 3);
    EXPECT_EQ(birthdayAlertDays(QStringLiteral(" 7 ")), 7);
    EXPECT_EQ(birthdayAlertDays(QStringLiteral("0")), 0);
    EXPECT_EQ(birthdayAlertDays(QString()), 0);
    EXPECT_EQ(birthdayAlertDays(QStringLiteral("三")), 0);
    EXPECT_EQ(birthdayAlertDays(QStringLiteral("2.5")), 0);
    EXPECT_EQ(birthdayAlertDays(QStringLiteral("-2")), 0);

    EXPECT_EQ(birthdayNoticeText(3, 6), QStringLiteral("[3]天后将有[6]位会员过生日"));
    EXPECT_EQ(birthdayNoticeText(0, 2), QStringLiteral("今天共有[2]位过生日的会员"));
    EXPECT_EQ(birthdayNoticeText(0, 0), QStringLiteral("今天共有[0]位过生日的会员"));
}
