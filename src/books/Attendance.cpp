/*
 * Registers staff attendance against shifts and reads it back as a detailed list and a summary per
 * employee. AttendanceClock::open picks the store and loads the shifts; sign then checks the
 * request, finds the employee, takes the server's time, has classifySigning judge it and writes
 * one KQ_JL row. The status texts stored in that row tie the two halves together, because the
 * summary counts rows by comparing QDZT with the same constants. Both lists build their where
 * clause in commonConditions, so they cover the same days and stores for the same filter.
 */
#include "books/Attendance.h"

#include "core/BillRegistry.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/ServerClock.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Transaction.h"

#include <QRegularExpression>

#include <cstdlib>
#include <iterator>
#include <string_view>

namespace lc::books {

namespace {

const QString kRight = QStringLiteral("FZ_KQ");
const QString kRightCaption = QStringLiteral("考勤管理");

// These texts are stored in KQ_JL.QDZT and compared again by the filter and the summary. With a
// changed text, rows already stored under the old one would no longer be counted.
const QString kNormal = QStringLiteral("正常");
const QString kLate = QStringLiteral("迟到");
const QString kEarlyLeave = QStringLiteral("早退");
const QString kOvertime = QStringLiteral("加班");
const QString kAbsence = QStringLiteral("旷工");
const QString kLeave = QStringLiteral("请假");

// From this many minutes after the end of a shift a sign-out is overtime.
constexpr int OvertimeMinutes = 30;

QString missing(const char* field)
{
    return QStringLiteral("还没有填写[") + QString::fromUtf8(field) + QStringLiteral("]呢！");
}

// The shift's time for the sign type on `day`; nullopt when it has none.
std::optional<QDateTime> shiftMoment(const Shift& shift, SignType type, const QDate& day)
{
    // Both times are placed on the same calendar day that is passed in; nothing moves the end of a
    // shift to the next day.
    const std::optional<QTime> t = parseShiftTime(type == SignType::In ? shift.start : shift.end);
    if (!t)
        return std::nullopt;
    return QDateTime(day, *t);
}

bool isAll(const QString& code)
{
    // An empty code and the code of the "all" row both mean no restriction.
    return code.trimmed().isEmpty() || code.trimmed() == allRowCode();
}

// The conditions both lists share, with their values: whole days, the
// user's stores (a chosen store with the stores under it).
QString commonConditions(db::Database& db, const LoginState& state, const AttendanceFilter& f, db::Params& params)
{
    // The upper bound is exclusive and one day on: a filter from 1 to 3 March asks for RQ from 1
    // March 00:00 to before 4 March 00:00, so the whole last day counts.
    QString sql = QStringLiteral(" where RQ>=? and RQ<?");
    params << QDateTime(f.from, QTime(0, 0)) << QDateTime(f.to.addDays(1), QTime(0, 0));
    if (!isAll(f.store)) {
        // The store is matched by prefix, so choosing 01 also brings 0101 and 0102. Values are
        // appended in the order of their placeholders, which each further condition must keep to.
        sql += QStringLiteral(" and ") + db.dialect().likeCi(QStringLiteral("CKBM"));
        params << db::Dialect::likePattern(f.store.trimmed(), db::LikeMatch::StartsWith);
    }
    // The rights hold whatever was chosen: a store's code prefix may reach
    // stores under it that the user may not see.
    warehouseRightFilter(state, QStringLiteral("CKBM"), QStringLiteral("and")).appendTo(sql, params);
    return sql;
}

QString columnList(std::span<const GridColumn> columns)
{
    return gridFieldNames(columns).join(QLatin1Char(','));
}

// The fields also form the select list of the record query. The signing time is addressed by its
// index 5, so inserting a column before it means changing that index too.
constexpr GridColumn kRecordColumns[] = {
    {.field = "RQ", .title = "日期", .width = 10, .format = ColumnFormat::Date},
    {.field = "CKMC", .title = "门店", .width = 12},
    {.field = "YGMC", .title = "员工", .width = 8},
    {.field = "BCMC", .title = "班次", .width = 8},
    {.field = "QDLX", .title = "签到类型", .width = 8},
    {.field = "QDSJ", .title = "签到时间", .width = 8},
    {.field = "QDZT", .title = "签到状态", .width = 8},
    {.field = "ZD_H", .title = "早到|小时", .width = 4},
    {.field = "ZD_M", .title = "早到|分钟", .width = 4},
    {.field = "CD_H", .title = "迟到|小时", .width = 4},
    {.field = "CD_M", .title = "迟到|分钟", .width = 4},
    {.field = "ZT_H", .title = "早退|小时", .width = 4},
    {.field = "ZT_M", .title = "早退|分钟", .width = 4},
    {.field = "JB_H", .title = "加班|小时", .width = 4},
    {.field = "JB_M", .title = "加班|分钟", .width = 4},
    {.field = "QJSY", .title = "请假事由", .width = 12},
    {.field = "BZ", .title = "备注", .width = 20},
    {.field = "CZYMC", .title = "操作员", .width = 8},
};

// The last six fields are paired by position with attendanceStatuses(): the first count column
// takes the first status, and so on. Reordering one list without the other would put counts under
// the wrong title.
constexpr GridColumn kSummaryColumns[] = {
    {.field = "CKMC", .title = "门店", .width = 14},
    {.field = "YGBM", .title = "员工编码", .width = 8},
    {.field = "YGMC", .title = "员工姓名", .width = 10},
    {.field = "ZCCS", .title = "正常次数", .width = 8, .numeric = true, .format = ColumnFormat::Number, .decimals = 0},
    {.field = "CDCS", .title = "迟到次数", .width = 8, .numeric = true, .format = ColumnFormat::Number, .decimals = 0},
    {.field = "ZTCS", .title = "早退次数", .width = 8, .numeric = true, .format = ColumnFormat::Number, .decimals = 0},
    {.field = "JBCS", .title = "加班次数", .width = 8, .numeric = true, .format = ColumnFormat::Number, .decimals = 0},
    {.field = "KGCS", .title = "旷工次数", .width = 8, .numeric = true, .format = ColumnFormat::Number, .decimals = 0},
    {.field = "QJCS", .title = "请假次数", .width = 8, .numeric = true, .format = ColumnFormat::Number, .decimals = 0},
};

// The summary's count columns after the three key columns, in status order.
constexpr int SummaryKeyColumns = 3;
// These stop the build when the number of count columns or the position of QDSJ changes, but they
// do not check the order of the count columns.
static_assert(std::size(kSummaryColumns) == SummaryKeyColumns + 6);
static_assert(std::string_view(kRecordColumns[5].field) == "QDSJ");

} // namespace

bool attendanceRightMissing(db::Database& db, const LoginState& state, Interaction& ui)
{
    return checkMenuRight(db, state, kRight, kRightCaption, ui);
}

// --- shifts -------------------------------------------------------------------------------

QString Shift::caption() const
{
    return name.trimmed().isEmpty() ? code : name.trimmed();
}

QList<Shift> loadShifts(db::Database& db)
{
    QList<Shift> shifts;
    // The order by code also decides which shift preselectShift takes on a tie.
    db::Query q = db.query(QStringLiteral("select BM,MC,SBSJ,XBSJ from KQ_BC order by BM"));
    while (q.next()) {
        shifts.append({q.text(QStringLiteral("BM")).trimmed(), q.text(QStringLiteral("MC")),
                       q.text(QStringLiteral("SBSJ")).trimmed(), q.text(QStringLiteral("XBSJ")).trimmed()});
    }
    return shifts;
}

std::optional<QTime> parseShiftTime(const QString& text)
{
    // The colon is optional: "8:30", "0830" and "830" are all read as 08:30. For "830" the first
    // group gives back a digit so that two remain for the minutes.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2}):?(\\d{2})$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QTime t(m.captured(1).toInt(), m.captured(2).toInt());
    // The pattern lets through values such as 24:00 or 12:75; QTime rejects them here.
    if (!t.isValid())
        return std::nullopt;
    return t;
}

QString signTypeText(SignType type)
{
    return type == SignType::In ? QStringLiteral("上班") : QStringLiteral("下班");
}

// Finds the shift whose start (or end, for a sign-out) lies nearest to the clock and returns its
// index. Shifts without a usable time are passed over, and -1 means that none had one.
int preselectShift(const QList<Shift>& shifts, SignType type, const QDateTime& clock)
{
    int best = -1;
    qint64 bestDistance = 0;
    for (int i = 0; i < shifts.size(); ++i) {
        const std::optional<QDateTime> moment = shiftMoment(shifts[i], type, clock.date());
        if (!moment)
            continue;
        // Distances are compared in whole minutes, before or after alike. At 12:00 the starts
        // 08:00 and 16:00 are both 240 minutes away, and the one further down the list is taken.
        const qint64 distance = std::llabs(moment->secsTo(clock)) / 60;
        if (best < 0 || distance <= bestDistance) { // the later shift wins a tie
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

ShiftList::ShiftList(db::Database& db, const LoginState& state, Interaction& ui)
    : CodeTableList(db, ui,
                    CodeTableSpec{
                        .table = QStringLiteral("KQ_BC"),
                        .caption = QStringLiteral("基础资料－考勤班次"),
                        .firstCode = QStringLiteral("1"),
                        .hasPinyin = false,
                        .useLabel = QStringLiteral("班次"),
                        .uses = {},
                        .closeQuestion = QStringLiteral("数据没有保存，您确信要退出吗"),
                        .labels = {{QStringLiteral("BM"), QStringLiteral("编码")},
                                   {QStringLiteral("MC"), QStringLiteral("名称")},
                                   {QStringLiteral("SBSJ"), QStringLiteral("上班时间")},
                                   {QStringLiteral("XBSJ"), QStringLiteral("下班时间")}},
                        .hiddenFields = {},
                        .twoDecimalFields = {},
                        .flagFields = {},
                        .widths = {{QStringLiteral("BM"), 6}, {QStringLiteral("MC"), 20},
                                   {QStringLiteral("SBSJ"), 10}, {QStringLiteral("XBSJ"), 10}},
                    })
    , m_state(state)
{
    // Rewrites what was typed into one stored form, so "830" is kept as "08:30". Clearing the time
    // is allowed; such a shift then cannot be signed normally for that direction, only marked as
    // absence or leave.
    records().onSetText({QStringLiteral("SBSJ"), QStringLiteral("XBSJ")}, [](RecordSet& set, const FieldChange& c) {
        const QString text = c.newValue.toString().trimmed();
        if (text.isEmpty())
            return set.setValue(c.row, c.field, QString()) ? Verdict::accept() : Verdict::refuse();
        const std::optional<QTime> t = parseShiftTime(text);
        if (!t)
            return Verdict::refuse(QStringLiteral("时间格式不正确，请按[时:分]填写！"));
        return set.setValue(c.row, c.field, t->toString(QStringLiteral("HH:mm"))) ? Verdict::accept()
                                                                                   : Verdict::refuse();
    });
}

// Ties writing shifts to the same right as signing.
bool ShiftList::mayWrite()
{
    return !attendanceRightMissing(m_db, m_state, m_ui);
}

// --- classification --------------------------------------------------------------------------

Span spanBetween(const QDateTime& a, const QDateTime& b)
{
    // The order of the arguments does not matter, and leftover seconds are dropped: 3725 seconds
    // give 1 hour and 62 - 60 = 2 minutes.
    const qint64 seconds = std::llabs(a.secsTo(b));
    Span s;
    s.hours = int(seconds / 3600);
    s.minutes = int(seconds / 60) - s.hours * 60;
    return s;
}

QString shiftTimeMissing(SignType type, const Shift& shift)
{
    return QStringLiteral("班次[") + shift.caption() + QStringLiteral("]没有设置") + signTypeText(type)
        + QStringLiteral("时间！");
}

// Judges a signing without touching the database. Absence and leave are settled first and do not
// look at the shift's time, so nullopt comes back only for an unmarked signing whose shift lacks
// the time for its direction.
std::optional<Classification> classifySigning(SignType type, SignMark mark, const Shift& shift,
                                              const QDateTime& clock)
{
    Classification c;
    if (mark == SignMark::Absence) {
        c.status = kAbsence;
        c.message = QStringLiteral("旷工登记成功！");
        return c;
    }
    if (mark == SignMark::Leave) {
        c.status = kLeave;
        c.message = QStringLiteral("请假登记成功！");
        return c;
    }
    const std::optional<QDateTime> moment = shiftMoment(shift, type, clock.date());
    if (!moment)
        return std::nullopt;
    c.span = spanBetween(clock, *moment);
    QString body;
    if (type == SignType::In) {
        // The whole starting minute still counts as on time. For a start at 08:00, 08:00:59 is
        // normal with a span of zero, while 08:01:00 is late by 1 minute.
        if (moment->addSecs(60) > clock) {
            c.status = kNormal;
            c.columns = SpanColumns::Early;
        } else {
            c.status = kLate;
            c.columns = SpanColumns::Late;
        }
    } else if (clock > *moment) {
        // Time past the end goes to the After columns even while the status stays normal. With an
        // end at 17:30, signing at 17:59 stores 29 minutes as normal and signing at 18:00 stores
        // 30 minutes as overtime.
        c.columns = SpanColumns::After;
        c.status = c.span.hours * 60 + c.span.minutes < OvertimeMinutes ? kNormal : kOvertime;
    } else {
        c.status = kEarlyLeave;
        c.columns = SpanColumns::EarlyLeave;
    }
    if (c.status == kNormal)
        body = QStringLiteral("恭喜您按时") + signTypeText(type) + QStringLiteral("！");
    else if (c.status == kOvertime)
        body = QStringLiteral("辛苦了，您加班时间为");
    else
        body = QStringLiteral("不好意思，您") + c.status;
    // A span under one minute adds no time to the message. A normal signing can also carry one,
    // namely the minutes before the start or after the end.
    if (!c.span.isZero())
        body += QString::number(c.span.hours) + QStringLiteral("小时") + QString::number(c.span.minutes)
            + QStringLiteral("分！");
    c.message = QStringLiteral("签到成功！\n\n") + body;
    return c;
}

QStringList attendanceStatuses()
{
    // The order is fixed by the summary's count columns; see kSummaryColumns.
    return {kNormal, kLate, kEarlyLeave, kOvertime, kAbsence, kLeave};
}

// --- the clock -------------------------------------------------------------------------------

AttendanceClock::AttendanceClock(db::Database& db, LoginState& state, Interaction& ui)
    : m_db(db), m_state(state), m_ui(ui)
{
    // The time is asked for anew on each call. The lambda holds this, so it must not be used after
    // the object is gone.
    m_clock = [this] { return getServerDateTime(m_db, m_state); };
}

void AttendanceClock::open()
{
    // Takes the login's default warehouse as the store, or the first one by code when no default
    // is set. If the query finds nothing, the store's code and name stay as they were.
    QString sql = QStringLiteral("select BM,MC from BM_CK");
    db::Params params;
    if (!m_state.defaultWarehouse.trimmed().isEmpty()) {
        sql += QStringLiteral(" where BM=?");
        params << m_state.defaultWarehouse.trimmed();
    }
    sql += QStringLiteral(" order by BM") + m_db.dialect().limit(1);
    db::Query q = m_db.query(sql, params);
    if (q.next()) {
        m_storeCode = q.text(QStringLiteral("BM"));
        m_storeName = q.text(QStringLiteral("MC"));
    }
    reloadShifts();
}

void AttendanceClock::reloadShifts()
{
    // Replaces the list, so pointers obtained from shift() before this call must not be used after
    // it.
    m_shifts = loadShifts(m_db);
}

QString AttendanceClock::caption() const
{
    return QStringLiteral("考勤管理 - ") + m_storeName;
}

const Shift* AttendanceClock::shift(const QString& code) const
{
    for (const Shift& s : m_shifts) {
        if (s.code == code)
            return &s;
    }
    return nullptr;
}

QDateTime AttendanceClock::now()
{
    return m_clock();
}

void AttendanceClock::warn(const QString& text)
{
    m_ui.message(kPromptCaption, text, MsgIcon::Warning);
}

// Forgets the employee, so that the next look-up queries again. It also runs after a completed or
// repeated signing, which keeps the next person from signing as the previous one.
void AttendanceClock::numberChanged()
{
    m_numberDirty = true;
    m_employee.reset();
}

bool AttendanceClock::lookUpNumber(const QString& number)
{
    // An empty number passes without a message here, since sign() makes its own test for it. A
    // number already looked up is not queried twice; after a failed look-up this returns true, but
    // m_employee is still empty and sign() tries again.
    if (number.trimmed().isEmpty() || !m_numberDirty)
        return true;
    return lookUp(number.trimmed());
}

bool AttendanceClock::lookUp(const QString& number)
{
    // Both are reset before the query, so every failing path below leaves no employee set.
    m_numberDirty = false;
    m_employee.reset();
    std::optional<ClockEmployee> found;
    // One number may match two people. If employee 003 has the login name 007 and there is an
    // employee 007, the second replaces the first in the loop; with login names only, the lowest
    // code stays.
    db::Query q = m_db.query(
        QStringLiteral("select BM,MC,QY_FLAG,Fingerprint from BM_YG where DLMC=? or BM=? order by BM"), {number, number});
    while (q.next()) {
        ClockEmployee e{q.text(QStringLiteral("BM")), q.text(QStringLiteral("MC")), q.text(QStringLiteral("Fingerprint")),
                        q.text(QStringLiteral("QY_FLAG")) == QLatin1String("T")};
        // The employee's own code comes before another's login name.
        if (!found || e.code == number)
            found = e;
    }
    if (!found) {
        m_ui.message(QStringLiteral("提示"), QStringLiteral("[工号]不存在,请重新填写!"), MsgIcon::Warning);
        return false;
    }
    if (!found->enabled) {
        m_ui.message(QStringLiteral("提示"), QStringLiteral("员工[") + found->name + QStringLiteral("]已停止使用!"),
                     MsgIcon::Warning);
        return false;
    }
    m_employee = found;
    return true;
}

// Runs the checks from cheap to costly: right, shift, number, texts, employee, shift time,
// fingerprint, then earlier signings. The step returned tells the caller which one stopped it. A
// database error in any of them ends in the handler at the bottom as a warning and Refused.
SignStep AttendanceClock::sign(const SignRequest& r, const FingerprintCheck& fingerprint)
{
    try {
        if (attendanceRightMissing(m_db, m_state, m_ui))
            return SignStep::Refused;
        // The code must be in the loaded list, which is what allows the pointer to be dereferenced
        // further down.
        if (r.shiftCode.isEmpty() || r.shiftCaption.trimmed().isEmpty() || !shift(r.shiftCode)) {
            warn(missing("班次"));
            return SignStep::NoShift;
        }
        const QString number = r.number.trimmed();
        if (number.isEmpty()) {
            warn(missing("工号"));
            return SignStep::NoNumber;
        }
        // Absence wins when both are ticked; no reason is then demanded or stored.
        const bool leave = r.leave && !r.absence;
        if (leave && r.reason.trimmed().isEmpty()) {
            warn(missing("事由"));
            return SignStep::NoReason;
        }
        // The length is measured on the untrimmed text, and for every signing, not only for leave.
        if (r.reason.size() > ReasonLength) {
            warn(QStringLiteral("[事由]最多%1个字！").arg(ReasonLength));
            return SignStep::NoReason;
        }
        if (r.remark.size() > RemarkLength) {
            warn(QStringLiteral("[备注]最多%1个字！").arg(RemarkLength));
            return SignStep::BadRemark;
        }
        // A number typed and signed at once is looked up here.
        if ((m_numberDirty || !m_employee || m_employee->code != number) && !lookUp(number))
            return SignStep::NumberWrong;
        // A copy, so the shift stays valid even if the list is reloaded while the fingerprint is
        // being taken.
        const Shift shift = *this->shift(r.shiftCode);
        const SignMark mark = r.absence ? SignMark::Absence : leave ? SignMark::Leave : SignMark::None;
        // Absence and leave need neither a shift time nor a fingerprint.
        if (mark == SignMark::None) {
            // This test also guarantees that classifySigning returns a value for an unmarked
            // signing, as it parses the same field.
            if (!parseShiftTime(r.type == SignType::In ? shift.start : shift.end)) {
                warn(shiftTimeMissing(r.type, shift));
                return SignStep::Refused;
            }
            // A missing check function counts as not verified. No message is shown here.
            if (!fingerprint || !fingerprint(m_employee->fingerprint))
                return SignStep::NotVerified;
        }

        // The signing's moment: the server's clock now, after the finger.
        const QDateTime clock = now();
        // RQ holds the server's date at midnight. The duplicate test compares it for equality, so
        // it must be written without a time of day.
        const QDateTime day(clock.date(), QTime(0, 0));
        const QString type = signTypeText(r.type);
        // The status is not part of the test: an absence entered for the start of a shift also
        // blocks a sign-in to that shift by the same employee on that day. The other direction and
        // other shifts remain open.
        const QVariant signedBefore = m_db.scalar(
            QStringLiteral("select 1 from KQ_JL where RQ=? and YGBM=? and QDLX=? and BCBM=?") + m_db.dialect().limit(1),
            {day, m_employee->code, type, shift.code});
        const QString duplicate = QStringLiteral("不好意思，请不要重复签到！");
        if (!signedBefore.isNull()) {
            warn(duplicate);
            numberChanged();
            return SignStep::NumberWrong;
        }
        // Dereferenced without a test, because marked signings always get a result and the shift
        // time of the others was parsed above.
        const Classification c = *classifySigning(r.type, mark, shift, clock);
        db::Values row{{QStringLiteral("RQ"), day},
                       {QStringLiteral("CKBM"), m_storeCode},
                       {QStringLiteral("CKMC"), m_storeName},
                       {QStringLiteral("YGBM"), m_employee->code},
                       {QStringLiteral("YGMC"), m_employee->name},
                       {QStringLiteral("BCBM"), shift.code},
                       {QStringLiteral("BCMC"), r.shiftCaption.trimmed()},
                       {QStringLiteral("QDLX"), type},
                       {QStringLiteral("QDSJ"), clock},
                       {QStringLiteral("QDZT"), c.status},
                       {QStringLiteral("QJSY"), leave ? r.reason.trimmed() : QString()},
                       {QStringLiteral("CZYMC"), m_state.operatorName},
                       {QStringLiteral("BZ"), r.remark}};
        // At most one pair of columns is filled. The remaining pairs are left out of the insert
        // altogether instead of being written as zero.
        const char* hoursColumn = nullptr;
        const char* minutesColumn = nullptr;
        switch (c.columns) {
        case SpanColumns::Early: hoursColumn = "ZD_H", minutesColumn = "ZD_M"; break;
        case SpanColumns::Late: hoursColumn = "CD_H", minutesColumn = "CD_M"; break;
        case SpanColumns::EarlyLeave: hoursColumn = "ZT_H", minutesColumn = "ZT_M"; break;
        case SpanColumns::After: hoursColumn = "JB_H", minutesColumn = "JB_M"; break;
        case SpanColumns::None: break;
        }
        // Stays null for absence and leave, which have no span to store.
        if (hoursColumn) {
            row.append({QString::fromLatin1(hoursColumn), c.span.hours});
            row.append({QString::fromLatin1(minutesColumn), c.span.minutes});
        }
        try {
            db::Transaction t(m_db);
            m_db.insertRow(QStringLiteral("KQ_JL"), row);
            t.commit();
        } catch (const db::DbError& e) {
            // Another station took the same signing between the test and the write.
            if (e.isUniqueViolation()) {
                warn(duplicate);
                numberChanged();
                return SignStep::NumberWrong;
            }
            // Goes to the outer handler, which reports it as a failed signing.
            throw;
        }
        m_ui.message(kPromptCaption, c.message, MsgIcon::Information);
        numberChanged();
        return SignStep::Signed;
    } catch (const db::DbError& e) {
        warn(QStringLiteral("签到失败！原因：") + e.message());
        return SignStep::Refused;
    }
}

// --- records and summary ---------------------------------------------------------------------

std::span<const GridColumn> attendanceRecordColumns()
{
    return kRecordColumns;
}

std::span<const GridColumn> attendanceSummaryColumns()
{
    return kSummaryColumns;
}

QList<ListRow> attendanceEmployees(db::Database& db)
{
    // The "all" row comes first, and its code is the one isAll() recognises. Employees no longer
    // in use are not offered, so their records show up only under "all".
    QList<ListRow> rows{{allRowCode(), allRowName(), allRowName(), 0}};
    db::Query q = db.query(QStringLiteral("select BM,MC from BM_YG where QY_FLAG='T' order by BM"));
    while (q.next()) {
        const QString name = q.text(QStringLiteral("MC"));
        rows.append({q.text(QStringLiteral("BM")), name, name, 0});
    }
    return rows;
}

void openAttendanceRecords(RecordSet& set, db::Database& db, const LoginState& state, const AttendanceFilter& filter)
{
    db::Params params;
    // The shared conditions put their values into params first; employee and status follow in the
    // order their placeholders are appended.
    QString sql = QStringLiteral("select ") + columnList(kRecordColumns) + QStringLiteral(" from KQ_JL")
        + commonConditions(db, state, filter, params);
    if (!isAll(filter.employee)) {
        sql += QStringLiteral(" and YGBM=?");
        params << filter.employee.trimmed();
    }
    // The status has no code, so "all" is recognised by its name here.
    if (!filter.status.isEmpty() && filter.status != allRowName()) {
        sql += QStringLiteral(" and QDZT=?");
        params << filter.status;
    }
    sql += QStringLiteral(" order by RQ,CKBM,YGBM,QDSJ");
    // Sets up all columns first; the signing time is then defined again with its own type and
    // format, before the set is opened.
    applyGridColumns(set, kRecordColumns, {.readOnly = true});
    // The time of the signing, shown as "HH:mm" (SQLite hands a date-time over as text).
    RecordField time = gridField(kRecordColumns[5], {.readOnly = true});
    time.type = FieldType::DateTime;
    time.displayFormat = QStringLiteral("HH:mm");
    set.defineField(time);
    set.open(db, sql, params);
}

void openAttendanceSummary(RecordSet& set, db::Database& db, const LoginState& state, const AttendanceFilter& filter)
{
    db::Params params;
    QString sql = QStringLiteral("select CKBM,CKMC,YGBM,YGMC");
    const QStringList statuses = attendanceStatuses();
    // Makes one conditional sum per status, named after the column in the same position: for i = 1
    // the rows with the late status are summed as CDCS. Rows of other statuses give null, so a
    // count that never occurs is null, not 0.
    for (int i = 0; i < statuses.size(); ++i) {
        sql += QStringLiteral(",sum(case when QDZT=? then 1.00 else null end) as ")
            + QString::fromLatin1(kSummaryColumns[SummaryKeyColumns + i].field);
        params << statuses[i];
    }
    // The status values were added to params before this call because their placeholders stand in
    // the select list, ahead of the where clause. The filter's employee and status are not used
    // here. Names are grouped as stored in each record, so an employee whose name changed gets a
    // row for each name.
    sql += QStringLiteral(" from KQ_JL") + commonConditions(db, state, filter, params)
        + QStringLiteral(" group by CKBM,CKMC,YGBM,YGMC order by CKBM,YGBM");
    applyGridColumns(set, kSummaryColumns, {.readOnly = true});
    RecordField store;
    // The store's code is selected as well but kept out of sight, as the grid shows only its name.
    store.name = QStringLiteral("CKBM");
    store.visible = false;
    set.defineField(store);
    set.open(db, sql, params);
}

QString attendancePageHeader(const QDate& from, const QDate& to)
{
    return QStringLiteral("日期:") + from.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("至")
        + to.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace lc::books
