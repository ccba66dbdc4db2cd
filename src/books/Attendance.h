#pragma once
// Attendance: the shifts (KQ_BC), the clock where employees sign in and out
// against a shift (KQ_JL), and the two lists over the records. GUI-free: the
// clock window, the shift list and the two report windows only gather input
// and call what is here.
//
// A signing is stamped with the database server's clock, read when the
// signing is taken (after the fingerprint check), and classified against the
// shift's times on that day:
// - sign-in ("上班"): "正常" while the clock is before start + 1 minute (the
//   time before the start in ZD_H/ZD_M), otherwise "迟到" (CD_H/CD_M);
// - sign-out ("下班"): after the end "正常" below 30 minutes after it and
//   "加班" from 30 minutes on (both in JB_H/JB_M); at or before the end
//   "早退" (ZT_H/ZT_M);
// - absence "旷工" and leave "请假" need no fingerprint and fill no span.
// Spans are whole hours and the whole minutes left over, without sign.

#include "core/GridColumn.h"
#include "core/Lookups.h"
#include "masterdata/CodeTableList.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>
#include <optional>
#include <span>

namespace lc {

class Interaction;
class RecordSet;
struct LoginState;

namespace db {
class Database;
}

namespace books {

// True (after the refusal) when the user lacks the menu right of the
// attendance windows (FZ_KQ); every attendance handler asks it first.
// Throws db::DbError.
bool attendanceRightMissing(db::Database& db, const LoginState& state, Interaction& ui);

// --- shifts -------------------------------------------------------------------------------

struct Shift {
    QString code;  // BM, one character
    QString name;  // MC
    QString start; // SBSJ "hh:mm"
    QString end;   // XBSJ "hh:mm"

    // The text the shift box shows and a record keeps as BCMC: the name, or
    // the code when the shift has no name.
    QString caption() const;
};

// "select BM,MC,SBSJ,XBSJ from KQ_BC order by BM". Throws db::DbError.
QList<Shift> loadShifts(db::Database& db);

// A shift time typed as "h:mm" or "hh:mm" (also "hhmm"); nullopt for an
// empty or impossible time.
std::optional<QTime> parseShiftTime(const QString& text);

enum class SignType { In, Out };
// "上班" / "下班".
QString signTypeText(SignType type);

// The shift preselected for `type` at `clock`: the one whose start (sign-in)
// or end (sign-out) on the clock's day lies nearest to it in whole minutes,
// the later shift in code order among equals. Shifts without that time are
// passed over; -1 when no shift has one.
int preselectShift(const QList<Shift>& shifts, SignType type, const QDateTime& clock);

// The shift list "基础资料－考勤班次": a small code list over KQ_BC (codes
// from "1", one character), with the start and end typed as times (stored
// "hh:mm"; an impossible time is refused with "时间格式不正确，请按[时:分]填写！").
class ShiftList : public CodeTableList {
public:
    ShiftList(db::Database& db, const LoginState& state, Interaction& ui);

protected:
    bool mayWrite() override;

private:
    const LoginState& m_state;
};

// --- classification --------------------------------------------------------------------------

struct Span {
    int hours = 0;
    int minutes = 0;
    bool isZero() const { return hours == 0 && minutes == 0; }
};
// The distance of two times without sign: whole hours, then the whole
// minutes left over.
Span spanBetween(const QDateTime& a, const QDateTime& b);

enum class SignMark { None, Absence, Leave };

// Which pair of hour and minute columns a signing fills.
enum class SpanColumns { None, Early /* ZD */, Late /* CD */, EarlyLeave /* ZT */, After /* JB */ };

struct Classification {
    QString status;                  // 正常, 迟到, 早退, 加班, 旷工, 请假
    SpanColumns columns = SpanColumns::None;
    Span span;
    QString message;                 // what the clock shows after the record is written
};

// Classifies a signing taken at `clock` against `shift` on the clock's day.
// A normal signing needs the shift's time for the sign type: without it the
// result is nullopt (see shiftTimeMissing).
std::optional<Classification> classifySigning(SignType type, SignMark mark, const Shift& shift,
                                              const QDateTime& clock);
// "班次[名称]没有设置上班时间！" / "...下班时间！".
QString shiftTimeMissing(SignType type, const Shift& shift);

// The statuses in their list order.
QStringList attendanceStatuses();

// --- the clock -------------------------------------------------------------------------------

// The employee a work number names (BM_YG by code or login name).
struct ClockEmployee {
    QString code;
    QString name;
    QString fingerprint;
    bool enabled = false;
};

// What the clock window sends when "签到(&Q)" is pressed.
struct SignRequest {
    QString shiftCode;    // empty: the shift box shows nothing
    QString shiftCaption; // the box's text
    QString number;       // the work number box
    SignType type = SignType::In;
    bool absence = false;
    bool leave = false;
    QString reason;       // 请假事由
    QString remark;       // 备注
};

// Where a refused signing puts the focus, and what the window does after.
enum class SignStep {
    Signed,       // written; the work number is cleared and focused
    NoShift,      // focus the shift box
    NoNumber,     // focus the work number
    NoReason,     // focus the leave reason
    BadRemark,    // focus the remark
    NumberWrong,  // the work number is cleared and focused (unknown, disabled, already signed)
    NotVerified,  // the fingerprint check said no (it showed its own message)
    Refused,      // no right, a shift without its time, a failed write (message shown)
};

class AttendanceClock {
public:
    static constexpr int RemarkLength = 250;
    static constexpr int ReasonLength = 50;

    // The fingerprint check: the stored template of the employee -> whether
    // the finger on the reader matched (it shows its own messages).
    using FingerprintCheck = std::function<bool(const QString& fingerprint)>;

    AttendanceClock(db::Database& db, LoginState& state, Interaction& ui);

    // The station's store (the login's default warehouse, else the first
    // store) and the shifts. Throws db::DbError.
    void open();
    // Reads the shifts again (after the shift list closed).
    void reloadShifts();

    const QString& storeCode() const { return m_storeCode; }
    const QString& storeName() const { return m_storeName; }
    // "考勤管理 - " + the store's name.
    QString caption() const;
    const QList<Shift>& shifts() const { return m_shifts; }
    const Shift* shift(const QString& code) const;

    // The server's date and time (getServerDateTime). Tests put their own
    // clock in its place.
    QDateTime now();
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // The work number typed: the employee is forgotten until looked up again.
    void numberChanged();
    // Looks the number up when it changed since the last look-up: unknown
    // ("[工号]不存在,请重新填写!") or disabled ("员工[name]已停止使用!")
    // numbers are refused (false, the number to be cleared); otherwise the
    // employee is remembered. An empty number does nothing (true).
    bool lookUpNumber(const QString& number);
    const std::optional<ClockEmployee>& employee() const { return m_employee; }

    // Takes a signing: the checks in order, the fingerprint check for a
    // normal signing, the server's time, the duplicate test, the record
    // written in one transaction and the message shown.
    SignStep sign(const SignRequest& request, const FingerprintCheck& fingerprint);

private:
    void warn(const QString& text);
    bool lookUp(const QString& number);

    db::Database& m_db;
    LoginState& m_state;
    Interaction& m_ui;
    std::function<QDateTime()> m_clock;
    QString m_storeCode;
    QString m_storeName;
    QList<Shift> m_shifts;
    std::optional<ClockEmployee> m_employee;
    bool m_numberDirty = true;
};

// --- records and summary ---------------------------------------------------------------------

// What the two lists are asked for. `store` and `employee` empty or "%"
// stand for all; `status` empty or "全部" for every status.
struct AttendanceFilter {
    QDate from;
    QDate to;
    QString store;
    QString employee;
    QString status;
};

// The record list's columns ("考勤记录") and the summary's ("考勤汇总表").
std::span<const GridColumn> attendanceRecordColumns();
std::span<const GridColumn> attendanceSummaryColumns();

// The employees in use for the record list's employee box, with the row
// "%" "全部" first. Throws db::DbError.
QList<ListRow> attendanceEmployees(db::Database& db);

// The records of whole days from..to of the user's stores (a chosen store
// with every store under it), narrowed by employee and status, in date,
// store and employee order. Throws db::DbError.
void openAttendanceRecords(RecordSet& set, db::Database& db, const LoginState& state, const AttendanceFilter& filter);
// Per store and employee, how many records of each status the days hold;
// a status that never occurs stays empty. Throws db::DbError.
void openAttendanceSummary(RecordSet& set, db::Database& db, const LoginState& state, const AttendanceFilter& filter);

// "日期:" + from + "至" + to: the printed page header of both lists.
QString attendancePageHeader(const QDate& from, const QDate& to);

} // namespace books
} // namespace lc
