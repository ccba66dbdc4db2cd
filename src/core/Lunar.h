#pragma once

#include <QDate>
#include <QString>

#include <optional>

namespace lc {

// The Chinese lunar calendar for lunar years 1901 to 2050 (plus the tail of
// lunar 1900 from 1901-01-01 on), dated by Beijing time as the published
// calendar is. Member birthdays may be kept in it.
//
// Supported solar dates run from lunarFirstSupportedDate() (1901-01-01, lunar
// 1900-11-11) to lunarLastSupportedDate() (2051-02-10, the last day of lunar
// 2050); outside that range every conversion answers "none".

struct LunarDate {
    int year = 0;
    int month = 0;           // 1..12; a leap month carries its regular month's number
    int day = 0;             // 1..30
    bool leapMonth = false;  // the day lies in the year's leap month

    friend bool operator==(const LunarDate&, const LunarDate&) = default;
};

constexpr int LunarFirstYear = 1901;
constexpr int LunarLastYear = 2050;

QDate lunarFirstSupportedDate();
QDate lunarLastSupportedDate();

// The lunar date of a solar date; nullopt outside the supported range or for
// an invalid date.
std::optional<LunarDate> toLunarDate(const QDate& date);

// The lunar date as eight digits: year (4), month (2), day (2), zero-padded,
// e.g. 2024-03-13 -> "20240204". A day in a leap month gets its regular
// month's number (no leap mark). Empty outside the supported range, so a
// caller never mistakes "no answer" for a date.
QString lunarDateText(const QDate& date);

// The solar date of a lunar date (leapMonth selects the leap month of that
// number); nullopt when the year has no such month or day, or the day lies
// outside the supported range.
std::optional<QDate> fromLunarDate(int year, int month, int day, bool leapMonth = false);

// The regular month number after which the year's leap month comes, 0 when the
// year has none (or is outside 1901..2050).
int lunarLeapMonth(int year);
// Days of a month (29 or 30); 0 when the year (1901..2050) has no such month.
int lunarMonthDays(int year, int month, bool leapMonth = false);
// Days of a lunar year (353..385); 0 outside 1901..2050.
int lunarYearDays(int year);

} // namespace lc
