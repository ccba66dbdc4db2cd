// The lunar calendar: conversion of solar dates to lunar dates for lunar years
// 1901-2050, checked against the published calendar (every new year and every
// leap month of the range, month boundaries that tables commonly get wrong,
// festival dates) and for consistency over every supported day.
#include "core/Lunar.h"

#include <gtest/gtest.h>

#include <QDate>

using namespace lc;

namespace {

struct Ymd {
    int y, m, d;
    QDate date() const { return QDate(y, m, d); }
};

// The solar date of the first day of lunar years 1901..2050 (in year order),
// taken once from the published calendar.
constexpr Ymd NewYears[150] = {
    {1901, 2, 19}, {1902, 2, 8}, {1903, 1, 29}, {1904, 2, 16}, {1905, 2, 4},
    {1906, 1, 25}, {1907, 2, 13}, {1908, 2, 2}, {1909, 1, 22}, {1910, 2, 10},
    {1911, 1, 30}, {1912, 2, 18}, {1913, 2, 6}, {1914, 1, 26}, {1915, 2, 14},
    {1916, 2, 3}, {1917, 1, 23}, {1918, 2, 11}, {1919, 2, 1}, {1920, 2, 20},
    {1921, 2, 8}, {1922, 1, 28}, {1923, 2, 16}, {1924, 2, 5}, {1925, 1, 24},
    {1926, 2, 13}, {1927, 2, 2}, {1928, 1, 23}, {1929, 2, 10}, {1930, 1, 30},
    {1931, 2, 17}, {1932, 2, 6}, {1933, 1, 26}, {1934, 2, 14}, {1935, 2, 4},
    {1936, 1, 24}, {1937, 2, 11}, {1938, 1, 31}, {1939, 2, 19}, {1940, 2, 8},
    {1941, 1, 27}, {1942, 2, 15}, {1943, 2, 5}, {1944, 1, 25}, {1945, 2, 13},
    {1946, 2, 2}, {1947, 1, 22}, {1948, 2, 10}, {1949, 1, 29}, {1950, 2, 17},
    {1951, 2, 6}, {1952, 1, 27}, {1953, 2, 14}, {1954, 2, 3}, {1955, 1, 24},
    {1956, 2, 12}, {1957, 1, 31}, {1958, 2, 18}, {1959, 2, 8}, {1960, 1, 28},
    {1961, 2, 15}, {1962, 2, 5}, {1963, 1, 25}, {1964, 2, 13}, {1965, 2, 2},
    {1966, 1, 21}, {1967, 2, 9}, {1968, 1, 30}, {1969, 2, 17}, {1970, 2, 6},
    {1971, 1, 27}, {1972, 2, 15}, {1973, 2, 3}, {1974, 1, 23}, {1975, 2, 11},
    {1976, 1, 31}, {1977, 2, 18}, {1978, 2, 7}, {1979, 1, 28}, {1980, 2, 16},
    {1981, 2, 5}, {1982, 1, 25}, {1983, 2, 13}, {1984, 2, 2}, {1985, 2, 20},
    {1986, 2, 9}, {1987, 1, 29}, {1988, 2, 17}, {1989, 2, 6}, {1990, 1, 27},
    {1991, 2, 15}, {1992, 2, 4}, {1993, 1, 23}, {1994, 2, 10}, {1995, 1, 31},
    {1996, 2, 19}, {1997, 2, 7}, {1998, 1, 28}, {1999, 2, 16}, {2000, 2, 5},
    {2001, 1, 24}, {2002, 2, 12}, {2003, 2, 1}, {2004, 1, 22}, {2005, 2, 9},
    {2006, 1, 29}, {2007, 2, 18}, {2008, 2, 7}, {2009, 1, 26}, {2010, 2, 14},
    {2011, 2, 3}, {2012, 1, 23}, {2013, 2, 10}, {2014, 1, 31}, {2015, 2, 19},
    {2016, 2, 8}, {2017, 1, 28}, {2018, 2, 16}, {2019, 2, 5}, {2020, 1, 25},
    {2021, 2, 12}, {2022, 2, 1}, {2023, 1, 22}, {2024, 2, 10}, {2025, 1, 29},
    {2026, 2, 17}, {2027, 2, 6}, {2028, 1, 26}, {2029, 2, 13}, {2030, 2, 3},
    {2031, 1, 23}, {2032, 2, 11}, {2033, 1, 31}, {2034, 2, 19}, {2035, 2, 8},
    {2036, 1, 28}, {2037, 2, 15}, {2038, 2, 4}, {2039, 1, 24}, {2040, 2, 12},
    {2041, 2, 1}, {2042, 1, 22}, {2043, 2, 10}, {2044, 1, 30}, {2045, 2, 17},
    {2046, 2, 6}, {2047, 1, 26}, {2048, 2, 14}, {2049, 2, 2}, {2050, 1, 23},
};

// Every leap month of 1901..2050: the year, the regular month it follows, and
// the solar date of its first day.
struct LeapStart {
    int year;
    int month;
    Ymd first;
};
constexpr LeapStart LeapMonths[] = {
    {1903, 5, {1903, 6, 25}}, {1906, 4, {1906, 5, 23}}, {1909, 2, {1909, 3, 22}}, {1911, 6, {1911, 7, 26}},
    {1914, 5, {1914, 6, 23}}, {1917, 2, {1917, 3, 23}}, {1919, 7, {1919, 8, 25}}, {1922, 5, {1922, 6, 25}},
    {1925, 4, {1925, 5, 22}}, {1928, 2, {1928, 3, 22}}, {1930, 6, {1930, 7, 26}}, {1933, 5, {1933, 6, 23}},
    {1936, 3, {1936, 4, 21}}, {1938, 7, {1938, 8, 25}}, {1941, 6, {1941, 7, 24}}, {1944, 4, {1944, 5, 22}},
    {1947, 2, {1947, 3, 23}}, {1949, 7, {1949, 8, 24}}, {1952, 5, {1952, 6, 22}}, {1955, 3, {1955, 4, 22}},
    {1957, 8, {1957, 9, 24}}, {1960, 6, {1960, 7, 24}}, {1963, 4, {1963, 5, 23}}, {1966, 3, {1966, 4, 21}},
    {1968, 7, {1968, 8, 24}}, {1971, 5, {1971, 6, 23}}, {1974, 4, {1974, 5, 22}}, {1976, 8, {1976, 9, 24}},
    {1979, 6, {1979, 7, 24}}, {1982, 4, {1982, 5, 23}}, {1984, 10, {1984, 11, 23}}, {1987, 6, {1987, 7, 26}},
    {1990, 5, {1990, 6, 23}}, {1993, 3, {1993, 4, 22}}, {1995, 8, {1995, 9, 25}}, {1998, 5, {1998, 6, 24}},
    {2001, 4, {2001, 5, 23}}, {2004, 2, {2004, 3, 21}}, {2006, 7, {2006, 8, 24}}, {2009, 5, {2009, 6, 23}},
    {2012, 4, {2012, 5, 21}}, {2014, 9, {2014, 10, 24}}, {2017, 6, {2017, 7, 23}}, {2020, 4, {2020, 5, 23}},
    {2023, 2, {2023, 3, 22}}, {2025, 6, {2025, 7, 25}}, {2028, 5, {2028, 6, 23}}, {2031, 3, {2031, 4, 22}},
    {2033, 11, {2033, 12, 22}}, {2036, 6, {2036, 7, 23}}, {2039, 5, {2039, 6, 22}}, {2042, 2, {2042, 3, 22}},
    {2044, 7, {2044, 8, 23}}, {2047, 5, {2047, 6, 23}}, {2050, 3, {2050, 4, 21}},
};

std::string lunarText(const QDate& d)
{
    return d.toString(Qt::ISODate).toStdString();
}

} // namespace

TEST(LunarTest, EveryNewYearOfTheRangeIsTheFirstDayOfTheFirstMonth)
{
    for (int i = 0; i < 150; ++i) {
        const int year = LunarFirstYear + i;
        const QDate first = NewYears[i].date();
        SCOPED_TRACE(lunarText(first));
        EXPECT_EQ(lunarDateText(first), QStringLiteral("%1").arg(year) + QStringLiteral("0101"));
        // The day before is the last day of the previous year's 12th month.
        const std::optional<LunarDate> eve = toLunarDate(first.addDays(-1));
        ASSERT_TRUE(eve.has_value());
        EXPECT_EQ(eve->year, year - 1);
        EXPECT_EQ(eve->month, 12);
        EXPECT_FALSE(eve->leapMonth);
        EXPECT_TRUE(eve->day == 29 || eve->day == 30) << eve->day;
        if (i + 1 < 150) {
            EXPECT_EQ(lunarYearDays(year), first.daysTo(NewYears[i + 1].date()));
        }
        EXPECT_EQ(fromLunarDate(year, 1, 1), first);
    }
    EXPECT_EQ(lunarLastSupportedDate(), QDate(2051, 2, 10));
    EXPECT_EQ(lunarYearDays(2050), NewYears[149].date().daysTo(lunarLastSupportedDate()) + 1);
}

TEST(LunarTest, EveryLeapMonthStartsWhereThePublishedCalendarHasIt)
{
    int previousYear = 0;
    for (const LeapStart& leap : LeapMonths) {
        SCOPED_TRACE(leap.year);
        // Years without a leap month between two listed ones have none.
        for (int y = previousYear + 1; previousYear != 0 && y < leap.year; ++y)
            EXPECT_EQ(lunarLeapMonth(y), 0) << y;
        previousYear = leap.year;
        EXPECT_EQ(lunarLeapMonth(leap.year), leap.month);
        const QDate first = leap.first.date();
        EXPECT_EQ(toLunarDate(first), (LunarDate{leap.year, leap.month, 1, true}));
        // The regular month ends the day before; the leap month carries its number.
        const std::optional<LunarDate> before = toLunarDate(first.addDays(-1));
        ASSERT_TRUE(before.has_value());
        EXPECT_EQ(before->month, leap.month);
        EXPECT_FALSE(before->leapMonth);
        EXPECT_EQ(before->day, lunarMonthDays(leap.year, leap.month));
        const QString monthText = QStringLiteral("%1").arg(leap.month, 2, 10, QLatin1Char('0'));
        EXPECT_EQ(lunarDateText(first), QString::number(leap.year) + monthText + QStringLiteral("01"));
        // After the leap month comes the next regular month.
        const QDate next = first.addDays(lunarMonthDays(leap.year, leap.month, true));
        const std::optional<LunarDate> after = toLunarDate(next);
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(after->month, leap.month % 12 + 1);
        EXPECT_EQ(after->day, 1);
        EXPECT_FALSE(after->leapMonth);
        EXPECT_EQ(fromLunarDate(leap.year, leap.month, 1, true), first);
    }
    EXPECT_EQ(std::size(LeapMonths), 55u);
    EXPECT_EQ(lunarMonthDays(2024, 5, true), 0) << "2024 has no leap month";
    EXPECT_EQ(fromLunarDate(2024, 5, 1, true), std::nullopt);
}

TEST(LunarTest, KnownDatesAndTheMonthBoundariesCommonTablesGetWrong)
{
    struct Case {
        Ymd solar;
        const char* lunar;
    };
    const Case cases[] = {
        {{2024, 3, 13}, "20240204"},  // the member-birthday example
        {{2024, 3, 10}, "20240201"},
        {{2024, 9, 17}, "20240815"},  // Mid-Autumn 2024
        {{2025, 5, 31}, "20250505"},  // Dragon Boat 2025
        {{2013, 6, 8}, "20130501"},   // the 5th month of 2013 starts on 8 June, not 9 June
        {{2030, 2, 3}, "20300101"},   // New Year 2030 (not 2 February)
        {{2030, 2, 2}, "20291230"},
        {{2000, 1, 1}, "19991125"},
        {{2025, 8, 22}, "20250629"},  // last day of the leap 6th month of 2025
        {{2025, 8, 23}, "20250701"},
        {{2033, 12, 22}, "20331101"}, // the leap 11th month of 2033
        {{2034, 1, 20}, "20331201"},
        // Month boundaries where the widespread table is one day off the
        // published calendar (new moons near midnight, Beijing time).
        {{1933, 7, 22}, "19330530"},
        {{1933, 7, 23}, "19330601"},
        {{1954, 11, 25}, "19541101"},
        {{1956, 12, 2}, "19561101"},
        {{1978, 9, 2}, "19780730"},
        {{1978, 9, 3}, "19780801"},
        {{1978, 9, 17}, "19780815"},  // Mid-Autumn 1978
        {{1987, 7, 26}, "19870601"},  // the leap 6th month of 1987
        {{2050, 12, 31}, "20501118"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lunarDateText(c.solar.date()), QString::fromLatin1(c.lunar)) << lunarText(c.solar.date());
}

TEST(LunarTest, TheTailOfLunar1900AndTheEndsOfTheRange)
{
    EXPECT_EQ(lunarFirstSupportedDate(), QDate(1901, 1, 1));
    EXPECT_EQ(lunarDateText(QDate(1901, 1, 1)), QStringLiteral("19001111"));
    EXPECT_EQ(lunarDateText(QDate(1901, 1, 19)), QStringLiteral("19001129"));
    EXPECT_EQ(lunarDateText(QDate(1901, 1, 20)), QStringLiteral("19001201"));
    EXPECT_EQ(lunarDateText(QDate(1901, 2, 18)), QStringLiteral("19001230"));
    EXPECT_EQ(toLunarDate(QDate(1901, 2, 19)), (LunarDate{1901, 1, 1, false}));
    EXPECT_EQ(lunarDateText(QDate(2051, 2, 10)), QStringLiteral("20501229"));

    // Outside the tables there is no lunar date, never a wrong one.
    for (const QDate& outside : {QDate(1900, 12, 31), QDate(2051, 2, 11), QDate(1800, 1, 1),
                                 QDate(2100, 6, 1), QDate()}) {
        EXPECT_EQ(toLunarDate(outside), std::nullopt) << lunarText(outside);
        EXPECT_TRUE(lunarDateText(outside).isEmpty()) << lunarText(outside);
    }
    EXPECT_EQ(fromLunarDate(1900, 11, 10), std::nullopt);
    EXPECT_EQ(fromLunarDate(1900, 11, 11), QDate(1901, 1, 1));
    EXPECT_EQ(fromLunarDate(1900, 12, 30), QDate(1901, 2, 18));
    EXPECT_EQ(fromLunarDate(2051, 1, 1), std::nullopt);
    EXPECT_EQ(fromLunarDate(2024, 1, 31), std::nullopt);
    EXPECT_EQ(fromLunarDate(2024, 13, 1), std::nullopt);
    EXPECT_EQ(fromLunarDate(2024, 1, 0), std::nullopt);
    EXPECT_EQ(lunarYearDays(1900), 0);
    EXPECT_EQ(lunarLeapMonth(2051), 0);
}

// Walks every supported day: each is the day after the previous one in the
// lunar calendar, months have 29 or 30 days, years 12 or 13 months, and the
// conversion back gives the same solar date.
TEST(LunarTest, EverySupportedDayFollowsThePreviousOneAndConvertsBack)
{
    LunarDate previous = *toLunarDate(lunarFirstSupportedDate());
    int monthsInYear = 0;
    int days = 1;
    for (QDate d = lunarFirstSupportedDate().addDays(1); d <= lunarLastSupportedDate(); d = d.addDays(1)) {
        const std::optional<LunarDate> l = toLunarDate(d);
        ASSERT_TRUE(l.has_value()) << lunarText(d);
        ++days;
        if (l->day == 1) {
            ASSERT_TRUE(previous.day == 29 || previous.day == 30) << lunarText(d);
            if (l->year != previous.year) {
                ASSERT_EQ(l->year, previous.year + 1) << lunarText(d);
                ASSERT_EQ((LunarDate{l->year, 1, 1, false}), *l) << lunarText(d);
                if (previous.year >= LunarFirstYear) {
                    ASSERT_EQ(monthsInYear, lunarLeapMonth(previous.year) ? 13 : 12) << previous.year;
                }
                monthsInYear = 0;
            } else if (l->leapMonth) {
                ASSERT_EQ(l->month, previous.month) << lunarText(d);
            } else {
                ASSERT_EQ(l->month, previous.month + 1) << lunarText(d);
            }
            ++monthsInYear;
        } else {
            ASSERT_EQ((LunarDate{previous.year, previous.month, previous.day + 1, previous.leapMonth}), *l)
                << lunarText(d);
        }
        ASSERT_EQ(fromLunarDate(l->year, l->month, l->day, l->leapMonth), d) << lunarText(d);
        previous = *l;
    }
    EXPECT_EQ(days, 54828);
}
