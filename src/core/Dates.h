#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace lc {

// ---- Quick period choices of report and list windows ------------------------

// The captions of the period combo box in its order: "时段选择" (no change),
// "今天", "昨天", "前天", "本周", "上周", "本月", "上月", "上旬", "中旬", "下旬",
// "近七天", "近一个月", "今年", "去年". A window fills its combo with these,
// selects item 0 and shows PeriodComboVisibleItems rows in the drop-down.
QStringList fillPeriodCombo();
constexpr int PeriodComboVisibleItems = 20;

struct DateRange {
    QDate from;
    QDate to;
    friend bool operator==(const DateRange&, const DateRange&) = default;
};

// The dates a period caption stands for, counted from `today` (the server's
// date): weeks run Monday to Sunday; "上旬"/"中旬"/"下旬" are the 1st-10th,
// 11th-20th and 21st-last day of today's month; "近七天" is today - 7 to today
// and "近一个月" today - 30 to today. nullopt for "时段选择", any other text, or
// an unknown (invalid) today.
std::optional<DateRange> periodDates(const QString& periodName, const QDate& today);

// Sets from/to to the period's dates and returns true; leaves both unchanged
// and returns false where periodDates gives nullopt.
bool setPeriodDates(const QString& periodName, const QDate& today, QDate& from, QDate& to);

// ---- Member birthdays (the main window's status-bar notice) ----------------
// The count of the members is master data's (masterdata/MemberBirthdays.h).

// Birthday texts (BM_WLDW.SR) are free text: lunar as yyyymmdd, yymmdd or mmdd,
// solar as yyyy-mm-dd, yy-mm-dd or mm-dd. A member has a birthday on a day when
// the text ends with that day's lunar month and day as four digits, or with its
// solar month and day joined by a hyphen.
struct BirthdayKeys {
    QString lunar; // "0204"; empty when the day lies outside the lunar tables
    QString solar; // "03-13"
};
BirthdayKeys birthdayKeys(const QDate& day);

// The days ahead of the notice from the station setting Public/Birthdy_Alert_Days:
// text that is not a whole number, and a negative number, give 0 (today).
int birthdayAlertDays(const QString& settingText);

// "[3]天后将有[5]位会员过生日", or for 0 days ahead "今天共有[5]位过生日的会员".
QString birthdayNoticeText(int daysAhead, qint64 count);

} // namespace lc
