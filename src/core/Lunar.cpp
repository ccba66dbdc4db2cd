#include "core/Lunar.h"

#include <array>

namespace lc {

namespace {

// Month lengths of lunar years 1901..2050, one word a year: bit 15 is month 1,
// bit 14 month 2 and so on down; a set bit means 30 days, a clear one 29. A
// leap month takes the bit right after its regular month and moves the later
// months one bit lower.
//
// Where the values come from: generated from Debian's python3-lunardate and
// compared day by day with Debian's `lunar` program (solar years 1901..2049,
// its range) and with a computation of new moons and principal solar terms
// (PyEphem, Beijing time UTC+8). Four years of lunardate's table depart from
// the computation, from the Hong Kong Observatory's conversion tables and
// from other published tables, each by one day at a month boundary, and are
// corrected here: 1933 (the leap 5th month has 30 days, the 6th 29: 6/1 is
// 1933-07-23), 1954 and 1956 (the 10th month has 29 days, the 11th 30: 11/1 is
// 1954-11-25 and 1956-12-02) and 1978 (the 7th month has 30 days, the 8th 29:
// 8/1 is 1978-09-03). The remaining differences from the computation are
// 1914, 1916 and 1920, where the table keeps the calendar in use at the time.
constexpr std::array<quint16, 150> MonthBits = {
    0x4AE0, 0xA570, 0x5268, 0xD260, 0xD950, 0x6AA8, 0x56A0, 0x9AD0, 0x4AE8, 0x4AE0, // 1901-1910
    0xA4D8, 0xA4D0, 0xD250, 0xD528, 0xB540, 0xD6A0, 0x96D0, 0x95B0, 0x49B8, 0x4970, // 1911-1920
    0xA4B0, 0xB258, 0x6A50, 0x6D40, 0xADA8, 0x2B60, 0x9570, 0x4978, 0x4970, 0x64B0, // 1921-1930
    0xD4A0, 0xEA50, 0x6D48, 0x5AD0, 0x2B60, 0x9370, 0x92E0, 0xC968, 0xC950, 0xD4A0, // 1931-1940
    0xDA50, 0xB550, 0x56A0, 0xAAD8, 0x25D0, 0x92D0, 0xC958, 0xA950, 0xB4A8, 0x6CA0, // 1941-1950
    0xB550, 0x55A8, 0x4DA0, 0xA5B0, 0x52B8, 0x52B0, 0xA950, 0xE950, 0x6AA0, 0xAD50, // 1951-1960
    0xAB50, 0x4B60, 0xA570, 0xA570, 0x5260, 0xE930, 0xD950, 0x5AA8, 0x56A0, 0x96D0, // 1961-1970
    0x4AE8, 0x4AD0, 0xA4D0, 0xD268, 0xD250, 0xD528, 0xB540, 0xB6A0, 0x96D0, 0x95B0, // 1971-1980
    0x49B0, 0xA4B8, 0xA4B0, 0xB258, 0x6A50, 0x6D40, 0xADA0, 0xAB60, 0x9570, 0x4978, // 1981-1990
    0x4970, 0x64B0, 0x6A50, 0xEA50, 0x6B28, 0x5AC0, 0xAB60, 0x9368, 0x92E0, 0xC960, // 1991-2000
    0xD4A8, 0xD4A0, 0xDA50, 0x5AA8, 0x56A0, 0xAAD8, 0x25D0, 0x92D0, 0xC958, 0xA950, // 2001-2010
    0xB4A0, 0xB550, 0xAD50, 0x55A8, 0x4BA0, 0xA5B0, 0x52B8, 0x52B0, 0xA930, 0x74A8, // 2011-2020
    0x6AA0, 0xAD50, 0x4DA8, 0x4B60, 0xA570, 0xA4E0, 0xD260, 0xE930, 0xD530, 0x5AA0, // 2021-2030
    0x6B50, 0x96D0, 0x4AE8, 0x4AD0, 0xA4D0, 0xD258, 0xD250, 0xD520, 0xDAA0, 0xB5A0, // 2031-2040
    0x56D0, 0x4AD8, 0x49B0, 0xA4B8, 0xA4B0, 0xAA50, 0xB528, 0x6D20, 0xADA0, 0x55B0, // 2041-2050
};

// The leap month of each year (0 = none), two years to a byte, the earlier
// year in the high nibble.
constexpr std::array<quint8, 75> LeapMonths = {
    0x00, 0x50, 0x04, 0x00, 0x20, // 1901-1910
    0x60, 0x05, 0x00, 0x20, 0x70, // 1911-1920
    0x05, 0x00, 0x40, 0x02, 0x06, // 1921-1930
    0x00, 0x50, 0x03, 0x07, 0x00, // 1931-1940
    0x60, 0x04, 0x00, 0x20, 0x70, // 1941-1950
    0x05, 0x00, 0x30, 0x80, 0x06, // 1951-1960
    0x00, 0x40, 0x03, 0x07, 0x00, // 1961-1970
    0x50, 0x04, 0x08, 0x00, 0x60, // 1971-1980
    0x04, 0x0A, 0x00, 0x60, 0x05, // 1981-1990
    0x00, 0x30, 0x80, 0x05, 0x00, // 1991-2000
    0x40, 0x02, 0x07, 0x00, 0x50, // 2001-2010
    0x04, 0x09, 0x00, 0x60, 0x04, // 2011-2020
    0x00, 0x20, 0x60, 0x05, 0x00, // 2021-2030
    0x30, 0xB0, 0x06, 0x00, 0x50, // 2031-2040
    0x02, 0x07, 0x00, 0x50, 0x03, // 2041-2050
};

// Lunar 1900, as far as the supported range reaches: 1901-01-01 is the 11th
// day of the 11th month (29 days); the 12th month has 30 days; lunar 1901
// begins on 1901-02-19.
constexpr int DaysBeforeFirstYear = 49;
constexpr int Month11Of1900Offset = 10; // 1901-01-01 is day 11
constexpr int Month11Of1900Days = 29;
constexpr int Month12Of1900Days = 30;

const QDate Epoch(1901, 1, 1);

int leapOf(int year)
{
    const int i = year - LunarFirstYear;
    const quint8 b = LeapMonths[static_cast<size_t>(i / 2)];
    return i % 2 == 0 ? b >> 4 : b & 0x0F;
}

// The months of a year in calendar order, the leap month right after its
// regular month.
struct Month {
    int number;
    bool leap;
    int days;
};

template <typename F>
void forEachMonth(int year, F&& f)
{
    const quint16 bits = MonthBits[static_cast<size_t>(year - LunarFirstYear)];
    const int leap = leapOf(year);
    int bit = 15;
    for (int m = 1; m <= 12; ++m) {
        if (!f(Month{m, false, (bits >> bit--) & 1 ? 30 : 29}))
            return;
        if (m == leap && !f(Month{m, true, (bits >> bit--) & 1 ? 30 : 29}))
            return;
    }
}

int yearDays(int year)
{
    int total = 0;
    forEachMonth(year, [&](const Month& m) {
        total += m.days;
        return true;
    });
    return total;
}

// Whole days from 1901-01-01 to the day after the last supported day.
int supportedDayCount()
{
    static const int count = [] {
        int n = DaysBeforeFirstYear;
        for (int y = LunarFirstYear; y <= LunarLastYear; ++y)
            n += yearDays(y);
        return n;
    }();
    return count;
}

bool validYear(int year)
{
    return year >= LunarFirstYear && year <= LunarLastYear;
}

} // namespace

QDate lunarFirstSupportedDate()
{
    return Epoch;
}

QDate lunarLastSupportedDate()
{
    return Epoch.addDays(supportedDayCount() - 1);
}

std::optional<LunarDate> toLunarDate(const QDate& date)
{
    if (!date.isValid())
        return std::nullopt;
    qint64 n = Epoch.daysTo(date);
    if (n < 0 || n >= supportedDayCount())
        return std::nullopt;
    if (n < DaysBeforeFirstYear) {
        if (n < Month11Of1900Days - Month11Of1900Offset)
            return LunarDate{1900, 11, static_cast<int>(n) + Month11Of1900Offset + 1, false};
        return LunarDate{1900, 12, static_cast<int>(n) - (Month11Of1900Days - Month11Of1900Offset) + 1,
                         false};
    }
    n -= DaysBeforeFirstYear;
    int year = LunarFirstYear;
    for (int days = yearDays(year); n >= days; days = yearDays(year)) {
        n -= days;
        ++year;
    }
    LunarDate result{year, 0, 0, false};
    forEachMonth(year, [&](const Month& m) {
        if (n >= m.days) {
            n -= m.days;
            return true;
        }
        result.month = m.number;
        result.leapMonth = m.leap;
        result.day = static_cast<int>(n) + 1;
        return false;
    });
    return result;
}

QString lunarDateText(const QDate& date)
{
    const std::optional<LunarDate> l = toLunarDate(date);
    if (!l)
        return {};
    return QStringLiteral("%1%2%3")
        .arg(l->year, 4, 10, QLatin1Char('0'))
        .arg(l->month, 2, 10, QLatin1Char('0'))
        .arg(l->day, 2, 10, QLatin1Char('0'));
}

std::optional<QDate> fromLunarDate(int year, int month, int day, bool leapMonth)
{
    if (day < 1)
        return std::nullopt;
    if (year == 1900 && !leapMonth) {
        if (month == 11 && day > Month11Of1900Offset && day <= Month11Of1900Days)
            return Epoch.addDays(day - Month11Of1900Offset - 1);
        if (month == 12 && day <= Month12Of1900Days)
            return Epoch.addDays(Month11Of1900Days - Month11Of1900Offset + day - 1);
        return std::nullopt;
    }
    const int length = lunarMonthDays(year, month, leapMonth);
    if (length == 0 || day > length)
        return std::nullopt;
    qint64 n = DaysBeforeFirstYear;
    for (int y = LunarFirstYear; y < year; ++y)
        n += yearDays(y);
    forEachMonth(year, [&](const Month& m) {
        if (m.number == month && m.leap == leapMonth)
            return false;
        n += m.days;
        return true;
    });
    return Epoch.addDays(n + day - 1);
}

int lunarLeapMonth(int year)
{
    return validYear(year) ? leapOf(year) : 0;
}

int lunarMonthDays(int year, int month, bool leapMonth)
{
    if (!validYear(year) || month < 1 || month > 12)
        return 0;
    int days = 0;
    forEachMonth(year, [&](const Month& m) {
        if (m.number == month && m.leap == leapMonth) {
            days = m.days;
            return false;
        }
        return true;
    });
    return days;
}

int lunarYearDays(int year)
{
    return validYear(year) ? yearDays(year) : 0;
}

} // namespace lc
