// Attendance on both databases: the clock's classification over a table of
// sign-in and sign-out times against one shift (the grace minute, the
// overtime threshold), the signing rules (checks, fingerprint, duplicates,
// absence and leave, the work number, the remark), the shift list, and the
// record list and summary with their store, employee and status filters.
#include "books/Attendance.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "support/ScriptedInteraction.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

using namespace lc;
using namespace lc::books;
using lc::test::ScriptedInteraction;

namespace {

// Expected messages and names are Chinese literals in UTF-8 and are compared as QString.
QString s(const char* t)
{
    return QString::fromUtf8(t);
}

// The time must have all three parts: 08:30 without seconds would give an invalid time.
QDateTime at(const QDate& day, const char* time)
{
    return QDateTime(day, QTime::fromString(QString::fromLatin1(time), QStringLiteral("HH:mm:ss")));
}

// Drives the attendance rules without a window. A test builds a clock with a fixed time, changes a
// request that is valid to begin with, passes a scripted finger check and then reads KQ_JL.
class AttendanceTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        lc::test::loginAsAdmin(state, QDate(2024, 3, 12));
        // Signings are made for this store; the tests expect 02 and 东门店 in the record and in the
        // caption.
        state.defaultWarehouse = QStringLiteral("02");
        lc::test::addWarehouse(db(), QStringLiteral("01"), s("总店"));
        lc::test::addWarehouse(db(), QStringLiteral("02"), s("东门店"));
        employee("0101", "张伟", "zw", "FP-0123456789");
        // No template, for the cases where the signing depends entirely on the check.
        employee("0102", "李娜", "ln", "");
        // Disabled by the last argument; any signing with this number must be refused.
        employee("0103", "王强", "wq", "FP-9876543210", "F");
        shift("1", "白班", "08:30", "17:30");
        // A shift without times, which a normal signing cannot be measured against.
        shift("2", "夜班", "", "");
    }

    // Employees are enabled unless F is given as the last argument.
    void employee(const char* code, const char* name, const char* login, const char* fingerprint,
                  const char* enabled = "T")
    {
        db().insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), QString::fromLatin1(code)},
                                                  {QStringLiteral("MC"), s(name)},
                                                  {QStringLiteral("DLMC"), QString::fromLatin1(login)},
                                                  {QStringLiteral("QY_FLAG"), QString::fromLatin1(enabled)},
                                                  {QStringLiteral("Fingerprint"), QString::fromLatin1(fingerprint)}});
    }
    // The times are stored as text and may be empty.
    void shift(const char* code, const char* name, const char* start, const char* end)
    {
        db().insertRow(QStringLiteral("KQ_BC"), {{QStringLiteral("BM"), QString::fromLatin1(code)},
                                                  {QStringLiteral("MC"), s(name)},
                                                  {QStringLiteral("SBSJ"), QString::fromLatin1(start)},
                                                  {QStringLiteral("XBSJ"), QString::fromLatin1(end)}});
    }

    // A clock at `time` on the day, the finger accepted.
    std::unique_ptr<AttendanceClock> clockAt(const QDateTime& time)
    {
        auto c = std::make_unique<AttendanceClock>(db(), state, ui);
        c->open();
        // Replaces the source of the time after opening, so the signings are stamped with the
        // given moment. The moment is captured by value and outlives the caller's variable.
        c->setClock([time] { return time; });
        return c;
    }
    // A normal signing for the day shift without remark, absence or leave; the tests change just
    // the fields they are about.
    SignRequest request(const char* number, SignType type = SignType::In)
    {
        SignRequest r;
        r.shiftCode = QStringLiteral("1");
        r.shiftCaption = s("白班");
        r.number = QString::fromLatin1(number);
        r.type = type;
        return r;
    }
    // Stands in for the fingerprint program: it notes the template it is asked about and gives a
    // fixed verdict. The notes tell a test whether the check was reached and how often.
    AttendanceClock::FingerprintCheck finger(bool match = true)
    {
        return [this, match](const QString& fp) {
            fingerprints << fp;
            return match;
        };
    }
    int records(const QString& where = QStringLiteral("1=1"))
    {
        return db().scalar(QStringLiteral("select count(*) from KQ_JL where ") + where).toInt();
    }
    // Reads one column by employee and sign type. The column is a name and goes into the text, the
    // other two are bound; the tests use it where the pair occurs once.
    QVariant value(const char* column, const char* employeeCode, const char* type)
    {
        return db().scalar(QStringLiteral("select %1 from KQ_JL where YGBM=? and QDLX=?").arg(QLatin1String(column)),
                           {QString::fromLatin1(employeeCode), s(type)});
    }

    LoginState state;
    ScriptedInteraction ui;
    // Collects over a whole test and is not cleared between signings, so the sizes checked below
    // are totals.
    QStringList fingerprints;
};

// Walks the borders of the classification for the shift from 08:30 to 17:30 and checks status,
// message and the filled pair of columns for each time.
TEST_P(AttendanceTest, ClassifiesSigningsAgainstTheShift)
{
    // hours and minutes name the one pair of columns that is filled for the case; the other three
    // pairs must stay null.
    struct Case {
        SignType type;
        const char* time;
        const char* status;
        const char* hours;   // the filled pair's columns
        const char* minutes;
        int h, m;
        const char* message; // after "签到成功！\n\n"
    };
    // Whole minutes count and seconds are dropped: 08:14:50 is 15 minutes early, 08:30:59 is still
    // on time, 08:31:00 is late by 1. After work 17:59:59 gives 29 minutes and stays normal, while
    // 18:00:20 gives 30 and is overtime. 17:30:00 itself still counts as leaving early, with 0
    // minutes.
    const Case cases[] = {
        {SignType::In, "08:29:40", "正常", "ZD_H", "ZD_M", 0, 0, "恭喜您按时上班！"},
        {SignType::In, "08:14:50", "正常", "ZD_H", "ZD_M", 0, 15, "恭喜您按时上班！0小时15分！"},
        {SignType::In, "06:20:00", "正常", "ZD_H", "ZD_M", 2, 10, "恭喜您按时上班！2小时10分！"},
        {SignType::In, "08:30:30", "正常", "ZD_H", "ZD_M", 0, 0, "恭喜您按时上班！"},
        {SignType::In, "08:30:59", "正常", "ZD_H", "ZD_M", 0, 0, "恭喜您按时上班！"},
        {SignType::In, "08:31:00", "迟到", "CD_H", "CD_M", 0, 1, "不好意思，您迟到0小时1分！"},
        {SignType::In, "08:35:12", "迟到", "CD_H", "CD_M", 0, 5, "不好意思，您迟到0小时5分！"},
        {SignType::In, "10:45:00", "迟到", "CD_H", "CD_M", 2, 15, "不好意思，您迟到2小时15分！"},
        {SignType::Out, "17:50:20", "正常", "JB_H", "JB_M", 0, 20, "恭喜您按时下班！0小时20分！"},
        {SignType::Out, "17:59:59", "正常", "JB_H", "JB_M", 0, 29, "恭喜您按时下班！0小时29分！"},
        {SignType::Out, "18:00:20", "加班", "JB_H", "JB_M", 0, 30, "辛苦了，您加班时间为0小时30分！"},
        {SignType::Out, "19:45:00", "加班", "JB_H", "JB_M", 2, 15, "辛苦了，您加班时间为2小时15分！"},
        {SignType::Out, "17:30:00", "早退", "ZT_H", "ZT_M", 0, 0, "不好意思，您早退"},
        {SignType::Out, "17:30:30", "正常", "JB_H", "JB_M", 0, 0, "恭喜您按时下班！"},
        {SignType::Out, "16:59:40", "早退", "ZT_H", "ZT_M", 0, 30, "不好意思，您早退0小时30分！"},
    };
    // The column prefixes for early arrival, lateness, early leaving and time past the end, each
    // with an _H and an _M column.
    const QStringList pairs{QStringLiteral("ZD"), QStringLiteral("CD"), QStringLiteral("ZT"), QStringLiteral("JB")};
    QDate day(2024, 3, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        day = day.addDays(1); // one day each: no signing repeats another
        const QDateTime time = at(day, c.time);
        // Cleared per case, so the message checked is the one of this signing.
        ui.clear();
        auto clock = clockAt(time);
        ASSERT_EQ(clock->sign(request("0101", c.type), finger()), SignStep::Signed);
        EXPECT_EQ(ui.lastText(), s("签到成功！\n\n") + s(c.message));
        // Each case has a day of its own, so the date alone finds its record.
        db::Query q = db().query(QStringLiteral("select * from KQ_JL where RQ=?"), {QDateTime(day, QTime(0, 0))});
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.text(QStringLiteral("QDZT")), s(c.status));
        EXPECT_EQ(q.text(QStringLiteral("QDLX")), signTypeText(c.type));
        EXPECT_EQ(q.dateTime(QStringLiteral("QDSJ")), time);
        EXPECT_EQ(q.integer(QString::fromLatin1(c.hours)), c.h);
        EXPECT_EQ(q.integer(QString::fromLatin1(c.minutes)), c.m);
        for (const QString& p : pairs) {
            // The unused pairs must be null and not 0, because the filled pair may itself hold 0
            // hours and 0 minutes.
            if (!QString::fromLatin1(c.hours).startsWith(p)) {
                EXPECT_TRUE(q.isNull(p + QStringLiteral("_H"))) << p.toStdString();
                EXPECT_TRUE(q.isNull(p + QStringLiteral("_M"))) << p.toStdString();
            }
        }
    }
    // Each of the 15 signings asked for the finger exactly once.
    EXPECT_EQ(fingerprints.size(), int(std::size(cases)));
    EXPECT_EQ(fingerprints.first(), QStringLiteral("FP-0123456789"));
}

// Checks the contents of a full record first, then which further signings of the same employee are
// taken on that day and on the next.
TEST_P(AttendanceTest, WritesTheRecordOnceADayPerShiftAndType)
{
    const QDate day(2024, 3, 12);
    auto clock = clockAt(at(day, "08:20:00"));
    SignRequest in = request("zw"); // the login name
    // Exactly as long as allowed, so the limit itself has to pass; one character more is refused
    // at the end of the test.
    in.remark = QString(AttendanceClock::RemarkLength, QChar(u'备'));
    ASSERT_EQ(clock->sign(in, finger()), SignStep::Signed);
    db::Query q = db().query(QStringLiteral("select * from KQ_JL"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.dateTime(QStringLiteral("RQ")), QDateTime(day, QTime(0, 0)));
    EXPECT_EQ(q.text(QStringLiteral("YGBM")), QStringLiteral("0101"));
    EXPECT_EQ(q.text(QStringLiteral("YGMC")), s("张伟"));
    EXPECT_EQ(q.text(QStringLiteral("BCBM")), QStringLiteral("1"));
    EXPECT_EQ(q.text(QStringLiteral("BCMC")), s("白班"));
    // Store code and name come from the login's default warehouse, not from the request.
    EXPECT_EQ(q.text(QStringLiteral("CKBM")), QStringLiteral("02"));
    EXPECT_EQ(q.text(QStringLiteral("CKMC")), s("东门店"));
    EXPECT_EQ(q.text(QStringLiteral("CZYMC")), s("管理员"));
    EXPECT_EQ(q.text(QStringLiteral("BZ")), in.remark);
    EXPECT_EQ(clock->caption(), s("考勤管理 - 东门店"));

    // The same sign-in again, later that day: refused; the sign-out is taken.
    ui.clear();
    clock->setClock([day] { return at(day, "09:00:00"); });
    // A repeated signing ends in the same step as a wrong number, so the message is what tells the
    // two apart.
    EXPECT_EQ(clock->sign(request("0101"), finger()), SignStep::NumberWrong);
    EXPECT_EQ(ui.texts(), QStringList{s("不好意思，请不要重复签到！")});
    clock->setClock([day] { return at(day, "17:40:00"); });
    // The sign-out is another type, so the sign-in already there does not stand in its way.
    EXPECT_EQ(clock->sign(request("0101", SignType::Out), finger()), SignStep::Signed);
    // Absence counts as the day's sign-in too.
    SignRequest absent = request("0101");
    // The request is still of type In, and 0101 already has a sign-in for the day.
    absent.absence = true;
    EXPECT_EQ(clock->sign(absent, finger()), SignStep::NumberWrong);
    // The next day starts afresh.
    clock->setClock([day] { return at(day.addDays(1), "08:00:00"); });
    EXPECT_EQ(clock->sign(request("0101"), finger()), SignStep::Signed);
    // The sign-in and sign-out of the 12th and the sign-in of the 13th; neither refusal left a
    // record.
    EXPECT_EQ(records(), 3);

    // The remark holds 250 characters, no more.
    ui.clear();
    // 李娜 has no record in this test, so nothing but the remark can be the reason for the refusal.
    SignRequest longer = request("0102", SignType::Out);
    longer.remark = QString(AttendanceClock::RemarkLength + 1, QChar(u'备'));
    EXPECT_EQ(clock->sign(longer, finger()), SignStep::BadRemark);
    EXPECT_EQ(ui.texts(), QStringList{s("[备注]最多250个字！")});
}

// Fixes the order of the checks by giving some requests two faults at once: the one reported must
// be the one that is checked first.
TEST_P(AttendanceTest, RefusalsComeInOrderAndWriteNothing)
{
    auto clock = clockAt(at(QDate(2024, 3, 12), "08:00:00"));
    struct Case {
        const char* name;
        // Spoils a request that would otherwise be complete.
        std::function<void(SignRequest&)> change;
        SignStep step;
        const char* message; // empty: none (the fingerprint check speaks itself)
    };
    // The first case lacks both shift and number and must report the shift. The second has a blank
    // number and a leave without a reason and must report the number. The rest have a single
    // fault.
    const Case cases[] = {
        {"no shift", [](SignRequest& r) { r.shiftCode.clear(), r.shiftCaption.clear(), r.number.clear(); },
         SignStep::NoShift, "还没有填写[班次]呢！"},
        {"no number", [](SignRequest& r) { r.number = QStringLiteral("  "), r.leave = true; }, SignStep::NoNumber,
         "还没有填写[工号]呢！"},
        {"leave without reason", [](SignRequest& r) { r.leave = true; }, SignStep::NoReason, "还没有填写[事由]呢！"},
        {"unknown number", [](SignRequest& r) { r.number = QStringLiteral("9999"); }, SignStep::NumberWrong,
         "[工号]不存在,请重新填写!"},
        {"disabled employee", [](SignRequest& r) { r.number = QStringLiteral("wq"); }, SignStep::NumberWrong,
         "员工[王强]已停止使用!"},
        {"shift without times", [](SignRequest& r) { r.shiftCode = QStringLiteral("2"), r.shiftCaption = s("夜班"); },
         SignStep::Refused, "班次[夜班]没有设置上班时间！"},
        {"finger not matched", [](SignRequest&) {}, SignStep::NotVerified, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        // Built afresh for each case, so no fault carries over to the next.
        SignRequest r = request("0101");
        c.change(r);
        // The finger is refused in all cases, but the earlier ones have to stop before it is
        // asked.
        EXPECT_EQ(clock->sign(r, finger(false)), c.step);
        // One message at the most: the list is compared as a whole, and an empty text stands for
        // no message at all.
        EXPECT_EQ(ui.texts(), *c.message ? QStringList{s(c.message)} : QStringList{});
    }
    EXPECT_EQ(records(), 0);
    // Only the last case reached the fingerprint check.
    EXPECT_EQ(fingerprints, QStringList{QStringLiteral("FP-0123456789")});
}

// The finger check refuses throughout, so a signing that succeeds here cannot have depended on it.
TEST_P(AttendanceTest, AbsenceAndLeaveNeedNoFingerprint)
{
    const QDate day(2024, 3, 12);
    auto clock = clockAt(at(day, "09:10:00"));
    // 李娜 has no template: a normal signing is up to the check, which says no.
    EXPECT_EQ(clock->sign(request("0102"), finger(false)), SignStep::NotVerified);

    SignRequest absent = request("0102");
    // With both boxes set the record has to say 旷工, and no reason is asked for although leave is
    // ticked.
    absent.absence = true;
    absent.leave = true; // absence wins: the boxes exclude each other
    ASSERT_EQ(clock->sign(absent, finger(false)), SignStep::Signed);
    EXPECT_EQ(ui.lastText(), s("旷工登记成功！"));

    // Filed as a sign-out, because the absence already takes the day's sign-in.
    SignRequest leave = request("0102", SignType::Out);
    leave.leave = true;
    leave.reason = s("看病");
    ASSERT_EQ(clock->sign(leave, finger(false)), SignStep::Signed);
    EXPECT_EQ(ui.lastText(), s("请假登记成功！"));

    // The one check is that of the normal signing at the start.
    EXPECT_EQ(fingerprints.size(), 1);
    EXPECT_EQ(value("QDZT", "0102", "上班").toString(), s("旷工"));
    EXPECT_EQ(value("QDZT", "0102", "下班").toString(), s("请假"));
    EXPECT_EQ(value("QJSY", "0102", "下班").toString(), s("看病"));
    // An absence leaves the reason empty.
    EXPECT_TRUE(value("QJSY", "0102", "上班").toString().isEmpty());
    // Absence and leave are not measured against the shift, so none of the eight duration columns
    // may be filled.
    EXPECT_EQ(records(QStringLiteral("ZD_H is not null or ZD_M is not null or CD_H is not null or CD_M is not null "
                                     "or ZT_H is not null or ZT_M is not null or JB_H is not null or JB_M is not null")),
              0);
}

// Uses a clock whose time is not replaced, unlike the other tests of this suite.
TEST_P(AttendanceTest, TheRecordTakesTheServersTime)
{
    AttendanceClock clock(db(), state, ui);
    clock.open();
    const QDateTime before = clock.now();
    // A leave has the same outcome at whatever hour the test runs.
    SignRequest leave = request("0101");
    leave.leave = true;
    leave.reason = s("住院");
    ASSERT_EQ(clock.sign(leave, finger()), SignStep::Signed);
    db::Query q = db().query(QStringLiteral("select RQ,QDSJ from KQ_JL"));
    ASSERT_TRUE(q.next());
    const QDateTime stamped = q.dateTime(QStringLiteral("QDSJ"));
    // The stamp must lie between the time read before the signing and one minute after it.
    EXPECT_GE(stamped, before);
    EXPECT_LE(before.secsTo(stamped), 60);
    // Compared with the date of the stamp and not of the first reading, so passing midnight does
    // no harm.
    EXPECT_EQ(q.dateTime(QStringLiteral("RQ")), QDateTime(stamped.date(), QTime(0, 0)));
}

// The clock remembers the employee it found until numberChanged() is called. The test disables the
// employee in between to see whether the table is read again.
TEST_P(AttendanceTest, TheWorkNumberIsLookedUpOnceItChanged)
{
    auto clock = clockAt(at(QDate(2024, 3, 12), "08:00:00"));
    // The login name finds 李娜; from here on her code is kept with the clock.
    EXPECT_TRUE(clock->lookUpNumber(QStringLiteral("ln")));
    ASSERT_TRUE(clock->employee());
    EXPECT_EQ(clock->employee()->code, QStringLiteral("0102"));
    EXPECT_EQ(clock->employee()->name, s("李娜"));
    // Unchanged: not looked up again.
    db().exec(QStringLiteral("update BM_YG set QY_FLAG='F' where BM='0102'"));
    // The row is disabled by now, yet the answer is still yes and no message appears, so the
    // remembered employee was used.
    EXPECT_TRUE(clock->lookUpNumber(QStringLiteral("0102")));
    EXPECT_TRUE(ui.texts().isEmpty());
    // Changed: the employee is forgotten until the number is looked up.
    clock->numberChanged();
    EXPECT_FALSE(clock->employee());
    // After numberChanged() the table is read again and the disabled employee is refused.
    EXPECT_FALSE(clock->lookUpNumber(QStringLiteral("0102")));
    EXPECT_EQ(ui.texts(), QStringList{s("员工[李娜]已停止使用!")});
    // An employee's code wins over another's login name.
    employee("0104", "赵敏", "0101", "");
    clock->numberChanged();
    // 0101 is now both the code of 张伟 and the login name of 赵敏; the code has to win.
    EXPECT_TRUE(clock->lookUpNumber(QStringLiteral("0101")));
    EXPECT_EQ(clock->employee()->name, s("张伟"));
}

// Pure functions on lists and texts, so this is a plain TEST that needs no database.
TEST(AttendanceShiftTest, PreselectsTheNearestShift)
{
    const QList<Shift> shifts{{QStringLiteral("1"), {}, QStringLiteral("08:00"), QStringLiteral("12:00")},
                              {QStringLiteral("2"), {}, QStringLiteral("13:00"), QStringLiteral("18:00")},
                              {QStringLiteral("3"), {}, QString(), QString()}};
    const QDate day(2024, 3, 12);
    // A sign-in is compared with the starts: 12:50 is 10 minutes from 13:00 and 4 hours 50 from
    // 08:00. The sign-out on the next line is compared with the ends and is nearer to 12:00 than
    // to 18:00.
    EXPECT_EQ(preselectShift(shifts, SignType::In, at(day, "12:50:00")), 1);
    EXPECT_EQ(preselectShift(shifts, SignType::Out, at(day, "12:50:00")), 0);
    // 12:30 lies as near to 12:00 as to 13:00: the later shift wins.
    EXPECT_EQ(preselectShift(shifts, SignType::Out, at(day, "12:30:00")), 0);
    // 10:30 is 2 hours 30 from both starts, 08:00 and 13:00; the tie goes to the later entry.
    EXPECT_EQ(preselectShift(shifts, SignType::In, at(day, "10:30:00")), 1);
    // A shift without times can never be the nearest, so the result is -1, the same as for an
    // empty list.
    EXPECT_EQ(preselectShift({shifts[2]}, SignType::In, at(day, "10:30:00")), -1);
    EXPECT_EQ(preselectShift({}, SignType::In, at(day, "10:30:00")), -1);

    EXPECT_EQ(parseShiftTime(QStringLiteral("8:30")), QTime(8, 30));
    EXPECT_EQ(parseShiftTime(QStringLiteral("0830")), QTime(8, 30));
    // Refused are an empty text, an hour or minute out of range, missing minutes, letters, and a
    // time with seconds.
    for (const char* bad : {"", "24:00", "08:60", "8", "ab:cd", "08:30:00"})
        EXPECT_FALSE(parseShiftTime(QString::fromLatin1(bad))) << bad;
}

// Follows the shift list from entry to reload: codes are given out, times are brought into one
// form, and wrong values are refused at the cell.
TEST_P(AttendanceTest, TheShiftListTakesTimes)
{
    // The fixture's two shifts are removed, so the numbering starts from 1 again.
    db().exec(QStringLiteral("delete from KQ_BC"));
    ShiftList list(db(), state, ui);
    list.open();
    RecordSet& rs = list.records();
    const int first = list.addRow();
    EXPECT_EQ(rs.row(first).text(QStringLiteral("BM")), QStringLiteral("1"));
    EXPECT_TRUE(rs.setText(first, QStringLiteral("MC"), s("早班")));
    // 7:30 and the 1530 on the next line are accepted as typed and come back from the table as
    // 07:30 and 15:30.
    EXPECT_TRUE(rs.setText(first, QStringLiteral("SBSJ"), QStringLiteral("7:30")));
    EXPECT_TRUE(rs.setText(first, QStringLiteral("XBSJ"), QStringLiteral("1530")));
    // The refused value does not replace the earlier one: after saving, the end is still 15:30.
    EXPECT_FALSE(rs.setText(first, QStringLiteral("XBSJ"), QStringLiteral("25:00")));
    EXPECT_EQ(ui.lastText(), s("时间格式不正确，请按[时:分]填写！"));
    const int second = list.addRow();
    // The next code takes account of the first row although that has not been saved yet.
    EXPECT_EQ(rs.row(second).text(QStringLiteral("BM")), QStringLiteral("2"));
    EXPECT_FALSE(rs.setText(second, QStringLiteral("BM"), QStringLiteral("1"))); // taken by the first row
    // The refusals have left messages behind; only the one from saving is of interest now.
    ui.clear();
    ASSERT_TRUE(list.save());
    EXPECT_EQ(ui.texts(), QStringList{s("保存成功！")});
    // Read back from the database, not from the list that was just edited.
    const QList<Shift> shifts = loadShifts(db());
    ASSERT_EQ(shifts.size(), 2);
    EXPECT_EQ(shifts[0].start, QStringLiteral("07:30"));
    EXPECT_EQ(shifts[0].end, QStringLiteral("15:30"));
    EXPECT_EQ(shifts[1].caption(), QStringLiteral("2")); // no name: the code
}

// --- records and summary -------------------------------------------------------------------------

class AttendanceListsTest : public AttendanceTest {
protected:
    // Adds seven records to the base fixture, spread over three stores and four days, against
    // which the counts in both tests are worked out.
    void SetUp() override
    {
        AttendanceTest::SetUp();
        if (IsSkipped())
            return;
        // This store's code begins with 01, which puts it under 总店. It happens to equal an
        // employee's code, so mind which of the two arguments of record() is meant.
        lc::test::addWarehouse(db(), QStringLiteral("0101"), s("总店一部"));
        record("2024-03-11", "01", "0101", "上班", "迟到");
        record("2024-03-11", "01", "0101", "下班", "正常");
        record("2024-03-12", "0101", "0101", "上班", "迟到");  // a store under 01
        record("2024-03-12", "0101", "0101", "下班", "请假");
        record("2024-03-12", "02", "0102", "上班", "正常");
        record("2024-03-13", "02", "0102", "上班", "旷工");
        record("2024-03-14", "01", "0101", "上班", "加班"); // outside most ranges
    }
    // Stores 01 and 0101 are written with the same name, 总店. The signing time is 08:05 throughout;
    // the status is given freely and not worked out from it.
    void record(const char* day, const char* store, const char* employeeCode, const char* type, const char* status)
    {
        const QDate d = QDate::fromString(QString::fromLatin1(day), Qt::ISODate);
        const QString storeCode = QString::fromLatin1(store);
        db().insertRow(QStringLiteral("KQ_JL"),
                       {{QStringLiteral("RQ"), QDateTime(d, QTime(0, 0))},
                        {QStringLiteral("CKBM"), storeCode},
                        {QStringLiteral("CKMC"), storeCode == QLatin1String("02") ? s("东门店") : s("总店")},
                        {QStringLiteral("YGBM"), QString::fromLatin1(employeeCode)},
                        {QStringLiteral("YGMC"), employeeCode == QLatin1String("0101") ? s("张伟") : s("李娜")},
                        {QStringLiteral("BCBM"), QStringLiteral("1")},
                        {QStringLiteral("BCMC"), s("白班")},
                        {QStringLiteral("QDLX"), s(type)},
                        {QStringLiteral("QDSJ"), QDateTime(d, QTime(8, 5))},
                        {QStringLiteral("QDZT"), s(status)}});
    }
    // The store % stands for all stores. Employee and status stay empty and do not narrow anything
    // until a test sets them.
    AttendanceFilter filter(const char* from, const char* to, const char* store = "%")
    {
        return {QDate::fromString(QString::fromLatin1(from), Qt::ISODate),
                QDate::fromString(QString::fromLatin1(to), Qt::ISODate), QString::fromLatin1(store), {}, {}};
    }
    // Returns the text as a grid would show it, with the field's format applied; a null count
    // appears as an empty string.
    static QString shown(RecordSet& rs, int row, const char* field)
    {
        return rs.row(row).displayText(rs.fieldIndex(QString::fromLatin1(field)));
    }
    QStringList column(RecordSet& rs, const char* field)
    {
        QStringList out;
        for (int i = 0; i < rs.rowCount(); ++i)
            out << shown(rs, i, field);
        return out;
    }
    // Opened anew by each query, so a test has to take its values before the next one.
    RecordSet set;
};

// Starts from all stores and adds one condition after another. The last part repeats the query for
// a login with restricted rights.
TEST_P(AttendanceListsTest, RecordsNarrowByDateStoreEmployeeAndStatus)
{
    openAttendanceRecords(set, db(), state, filter("2024-03-11", "2024-03-13"));
    // Both ends of the period belong to it: six of the seven records, the one of the 14th stays
    // out.
    EXPECT_EQ(set.rowCount(), 6);
    EXPECT_EQ(set.field(QStringLiteral("ZD_H")).label, s("早到|小时"));
    // The column shows the time of day alone, although the field holds date and time.
    EXPECT_EQ(column(set, "QDSJ").first(), QStringLiteral("08:05"));

    // The same date in both boxes: that day only.
    openAttendanceRecords(set, db(), state, filter("2024-03-12", "2024-03-12"));
    EXPECT_EQ(column(set, "QDZT"), (QStringList{s("迟到"), s("请假"), s("正常")}));

    // A store takes in the stores under it.
    openAttendanceRecords(set, db(), state, filter("2024-03-11", "2024-03-13", "01"));
    // Two records in 01 and two in 0101 on these days.
    EXPECT_EQ(set.rowCount(), 4);

    AttendanceFilter f = filter("2024-03-11", "2024-03-14");
    f.employee = QStringLiteral("0101");
    f.status = s("迟到");
    openAttendanceRecords(set, db(), state, f);
    // 张伟 was late on the 11th and on the 12th, in two different stores.
    EXPECT_EQ(set.rowCount(), 2);
    f.status = s("全部");
    openAttendanceRecords(set, db(), state, f);
    // 全部 lifts the status filter but not the employee: two records on the 11th, two on the 12th
    // and one on the 14th.
    EXPECT_EQ(set.rowCount(), 5);

    // A clerk sees the records of the stores granted to him only.
    LoginState clerk = state;
    // The copy must stop being the administrator for the rights to matter, so the login name is
    // changed as well. The rights are a list of quoted store codes.
    clerk.loginName = QStringLiteral("zw");
    clerk.warehouseRights = QStringLiteral("'02'");
    openAttendanceRecords(set, db(), clerk, filter("2024-03-11", "2024-03-14"));
    // The filter asks for all stores, yet only the two records of store 02 are shown.
    EXPECT_EQ(column(set, "YGMC"), (QStringList{s("李娜"), s("李娜")}));
    openAttendanceRecords(set, db(), clerk, filter("2024-03-11", "2024-03-14", "01"));
    // Asking for a store outside the rights gives nothing; the filter cannot widen them.
    EXPECT_EQ(set.rowCount(), 0);
}

// Checks the table of counts twice: with one employee spread over two stores, and again after
// those stores have been made one.
TEST_P(AttendanceListsTest, SummaryCountsEachStatusPerStoreAndEmployee)
{
    openAttendanceSummary(set, db(), state, filter("2024-03-11", "2024-03-13"));
    // One row for each pair of store and employee: 张伟 in 01, 张伟 in 0101 and 李娜 in 02.
    ASSERT_EQ(set.rowCount(), 3);
    EXPECT_EQ(column(set, "CKMC"), (QStringList{s("总店"), s("总店"), s("东门店")}));
    EXPECT_EQ(set.field(QStringLiteral("CDCS")).label, s("迟到次数"));
    // The code separates the two rows named 总店 but is not shown.
    EXPECT_FALSE(set.field(QStringLiteral("CKBM")).visible);
    struct Row {
        const char* zc;
        const char* cd;
        const char* zt;
        const char* jb;
        const char* kg;
        const char* qj;
    };
    // 张伟 at 01: late, normal; at 0101: late, leave (the first row is 01).
    const Row expected[] = {{"1", "1", "", "", "", ""}, {"", "1", "", "", "", "1"}, {"1", "", "", "", "1", ""}};
    const char* fields[] = {"ZCCS", "CDCS", "ZTCS", "JBCS", "KGCS", "QJCS"};
    for (int i = 0; i < 3; ++i) {
        // In the same order as fields, so that one index serves both.
        const char* values[] = {expected[i].zc, expected[i].cd, expected[i].zt,
                                expected[i].jb, expected[i].kg, expected[i].qj};
        // All six counts are compared as shown; a status that does not occur gives an empty cell
        // and not 0.
        for (int f = 0; f < 6; ++f)
            EXPECT_EQ(shown(set, i, fields[f]), QString::fromLatin1(values[f]))
                << i << fields[f];
    }

    // Two late records and one leave of one employee in one store.
    db().exec(QStringLiteral("update KQ_JL set CKBM='01' where CKBM='0101'"));
    // With his four records in one store, 张伟 gets a single row for the 11th and 12th: late twice,
    // leave once, normal once.
    openAttendanceSummary(set, db(), state, filter("2024-03-11", "2024-03-12", "01"));
    ASSERT_EQ(set.rowCount(), 1);
    EXPECT_EQ(shown(set, 0, "CDCS"), QStringLiteral("2"));
    EXPECT_EQ(shown(set, 0, "QJCS"), QStringLiteral("1"));
    EXPECT_EQ(shown(set, 0, "ZCCS"), QStringLiteral("1"));
    // Null in the data as well, not just blank on display.
    EXPECT_TRUE(set.row(0).isNull(QStringLiteral("JBCS")));
}

} // namespace

// Each suite needs a line of its own: the tests of AttendanceTest are not repeated for the class
// derived from it. AttendanceShiftTest is a plain TEST and needs none.
LC_INSTANTIATE_DB_TESTS(AttendanceTest);
LC_INSTANTIATE_DB_TESTS(AttendanceListsTest);
