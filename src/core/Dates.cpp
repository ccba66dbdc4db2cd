/*
 * Turns a period caption and a reference date into a date range, and a day into the texts that
 * member birthdays are compared with. periodOf finds the caption in the Periods table, rangeOf
 * does the calendar arithmetic, and periodDates joins the two. Nothing here reads the clock: the
 * date is passed in.
 */
#include "core/Dates.h"

#include "core/Lunar.h"

#include <array>

namespace lc {

namespace {

enum class Period {
    Today,
    Yesterday,
    DayBeforeYesterday,
    ThisWeek,
    LastWeek,
    ThisMonth,
    LastMonth,
    FirstTenDays,
    MiddleTenDays,
    LastTenDays,
    LastSevenDays,
    LastThirtyDays,
    ThisYear,
    LastYear,
};

struct PeriodName {
    const char16_t* caption;
    Period period;
};

// Serves both the combo box and the lookup, so a caption changed here changes in both, and the
// order is the one the user sees. A new Period needs a row here and a case in rangeOf.
constexpr std::array<PeriodName, 14> Periods = {{
    {u"今天", Period::Today},
    {u"昨天", Period::Yesterday},
    {u"前天", Period::DayBeforeYesterday},
    {u"本周", Period::ThisWeek},
    {u"上周", Period::LastWeek},
    {u"本月", Period::ThisMonth},
    {u"上月", Period::LastMonth},
    {u"上旬", Period::FirstTenDays},
    {u"中旬", Period::MiddleTenDays},
    {u"下旬", Period::LastTenDays},
    {u"近七天", Period::LastSevenDays},
    {u"近一个月", Period::LastThirtyDays},
    {u"今年", Period::ThisYear},
    {u"去年", Period::LastYear},
}};

const char16_t* const NoPeriodCaption = u"时段选择";

std::optional<Period> periodOf(const QString& name)
{
    for (const PeriodName& p : Periods)
        if (name == QStringView(p.caption))
            return p.period;
    return std::nullopt;
}

DateRange rangeOf(Period period, const QDate& t)
{
    // On Wednesday the 13th w is 3: this week starts 2 days back, on the 11th, and last week runs
    // from 9 to 3 days back, the 4th to the 10th.
    const int w = t.dayOfWeek(); // Monday = 1 .. Sunday = 7
    const QDate firstOfMonth(t.year(), t.month(), 1);
    switch (period) {
    case Period::Today:
        return {t, t};
    case Period::Yesterday:
        return {t.addDays(-1), t.addDays(-1)};
    case Period::DayBeforeYesterday:
        return {t.addDays(-2), t.addDays(-2)};
    case Period::ThisWeek:
        return {t.addDays(1 - w), t};
    case Period::LastWeek:
        return {t.addDays(1 - w - 7), t.addDays(-w)};
    case Period::ThisMonth:
        return {firstOfMonth, t};
    case Period::LastMonth: {
        // Both ends are derived from the first of this month, so month lengths and the step from
        // January to December need no special case.
        const QDate first = firstOfMonth.addMonths(-1);
        return {first, firstOfMonth.addDays(-1)};
    }
    case Period::FirstTenDays:
        return {firstOfMonth, firstOfMonth.addDays(9)};
    case Period::MiddleTenDays:
        return {firstOfMonth.addDays(10), firstOfMonth.addDays(19)};
    case Period::LastTenDays:
        return {firstOfMonth.addDays(20), QDate(t.year(), t.month(), t.daysInMonth())};
    case Period::LastSevenDays:
        return {t.addDays(-7), t};
    case Period::LastThirtyDays:
        return {t.addDays(-30), t};
    case Period::ThisYear:
        return {QDate(t.year(), 1, 1), t};
    case Period::LastYear:
        return {QDate(t.year() - 1, 1, 1), QDate(t.year() - 1, 12, 31)};
    }
    return {t, t};
}

} // namespace

QStringList fillPeriodCombo()
{
    QStringList names;
    names.reserve(int(Periods.size()) + 1);
    names << QString::fromUtf16(NoPeriodCaption);
    for (const PeriodName& p : Periods)
        names << QString::fromUtf16(p.caption);
    return names;
}

std::optional<DateRange> periodDates(const QString& periodName, const QDate& today)
{
    // Checked before rangeOf, which builds its dates from the year and month of today.
    if (!today.isValid())
        return std::nullopt;
    const std::optional<Period> period = periodOf(periodName);
    if (!period)
        return std::nullopt;
    return rangeOf(*period, today);
}

bool setPeriodDates(const QString& periodName, const QDate& today, QDate& from, QDate& to)
{
    const std::optional<DateRange> range = periodDates(periodName, today);
    if (!range)
        return false;
    from = range->from;
    to = range->to;
    return true;
}

BirthdayKeys birthdayKeys(const QDate& day)
{
    if (!day.isValid())
        return {};
    // The last four digits of the lunar date text are its month and day.
    const QString lunar = lunarDateText(day);
    // Outside the lunar tables the solar key is still given. Every text ends with an empty string,
    // so a caller matching endings must leave an empty lunar key out.
    return {lunar.isEmpty() ? QString() : lunar.right(4), day.toString(QStringLiteral("MM-dd"))};
}

int birthdayAlertDays(const QString& settingText)
{
    bool ok = false;
    // Surrounding blanks are allowed; 3.5 or a number too large for int fails to convert and gives
    // 0.
    const int days = settingText.trimmed().toInt(&ok);
    return ok && days > 0 ? days : 0;
}

QString birthdayNoticeText(int daysAhead, qint64 count)
{
    // Tests for non-zero, not for positive, and so relies on birthdayAlertDays turning negative
    // settings into 0.
    if (daysAhead != 0)
        return QStringLiteral("[%1]天后将有[%2]位会员过生日").arg(daysAhead).arg(count);
    return QStringLiteral("今天共有[%1]位过生日的会员").arg(count);
}

} // namespace lc
