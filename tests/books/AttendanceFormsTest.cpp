// The attendance windows offscreen on both databases, reached from the main
// menu's 考勤管理: signing in by keyboard with a stand-in fingerprint program
// (a small script), a fingerprint program that answers nothing, leave by
// F5, the shift list behind 班次设置, and the record list and summary
// behind the clock's buttons. With LANCHUAN_SHOT_DIR set the clock and the
// summary are saved as pictures at 1366x768 and 1024x768.
#include "books/Attendance.h"
#include "books/forms/BooksWindows.h"
#include "books/forms/KQ_BCForm.h"
#include "books/forms/KQ_MainForm.h"
#include "books/forms/KQ_ReportForms.h"
#include "core/DataModule.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/WindowRegistry.h"
#include "core/forms/DataGrid.h"
#include "core/forms/RecordNavigator.h"
#include "shell/MainForm.h"
#include "support/GridInput.h"
#include "support/ModalSteps.h"
#include "support/ScriptedInteraction.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"
#include "support/TestHome.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace lc;
using namespace lc::books;

namespace {

// For the Chinese literals; codes, login names and templates are plain ASCII and go through
// fromLatin1 instead.
QString s(const char* t)
{
    return QString::fromUtf8(t);
}

// Builds its own data module, main window and seed rows on top of an account set. The tests open
// the clock through withClock, drive it by keys and then read KQ_JL to see what was written.
class AttendanceFormsTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip in the base leaves no account set to connect to, so the rest of the setup must
        // not run.
        if (IsSkipped())
            return;
        dm = std::make_unique<TFormDM>(home.home());
        dm->connectMain(set->spec());
        // The clock stamps real times and the reports are asked for days counted back from today,
        // so the login is dated today and not on a fixed day.
        lc::test::loginAsAdmin(dm->state(), QDate::currentDate());
        // The store whose name the clock shows in its title and writes into the records.
        lc::test::addWarehouse(db(), QStringLiteral("01"), s("总店"));
        employee("0101", "张伟", "zw", "FP-0123456789");
        employee("0102", "李娜", "ln", "FP-5555555555");
        // The one shift in the table, so the clock preselects it at whatever hour the test runs.
        db().insertRow(QStringLiteral("KQ_BC"), {{QStringLiteral("BM"), QStringLiteral("1")},
                                                  {QStringLiteral("MC"), s("白班")},
                                                  {QStringLiteral("SBSJ"), QStringLiteral("08:30")},
                                                  {QStringLiteral("XBSJ"), QStringLiteral("17:30")}});
        // The books windows are registered before the main window is built on the registry, so
        // that its menu can open them.
        books::registerBooksWindows(windows);
        main = std::make_unique<shell::TFormMain>(*dm, ui, windows);
        // The same size that shoot() goes back to when it has finished.
        main->resize(1366, 768);
        main->show();
    }
    // The main window goes first, while the data module, the registry and the scripted answers it
    // was built with still exist.
    void TearDown() override { main.reset(); }

    // An enabled employee: QY_FLAG T. The work number field accepts the code as well as the login
    // name stored in DLMC.
    void employee(const char* code, const char* name, const char* login, const char* fingerprint)
    {
        db().insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), QString::fromLatin1(code)},
                                                  {QStringLiteral("MC"), s(name)},
                                                  {QStringLiteral("DLMC"), QString::fromLatin1(login)},
                                                  {QStringLiteral("QY_FLAG"), QStringLiteral("T")},
                                                  {QStringLiteral("Fingerprint"), QString::fromLatin1(fingerprint)}});
    }

    // The stand-in fingerprint program where the program looks for it: it
    // notes its argument and answers `answer` in the exchange file (nothing
    // when empty).
    void fingerprintProgram(const char* answer)
    {
        const QString path = home.path(QStringLiteral("Fingerprint/Fingerprint"));
        // Opening a file does not create its directory, so the path is made first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        // A fatal assertion leaves only this function; the tests therefore call it inside
        // ASSERT_NO_FATAL_FAILURE, or they would go on without a program.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Both files are named without a path, so they land in the directory the program is
        // started in. programArgument() looks for args.txt in Fingerprint, which makes that the
        // expected working directory.
        QByteArray script = "#!/bin/sh\nprintf '%s\\n' \"$1\" > args.txt\n";
        // For the answer 0001OK the script gets the line printf '0001OK\r\n' > Fingerprint.dat,
        // and the shell's printf turns the escapes into a real line end. With an empty answer the
        // exchange file is not touched at all.
        if (*answer)
            script += QByteArray("printf '") + answer + "\\r\\n' > Fingerprint.dat\n";
        f.write(script);
        f.close();
        // A file just written is not executable; without the owner's execute right the script
        // could not be started.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString programArgument()
    {
        // The file exists only after the script has run, so an empty result also means that the
        // program was not started. Trimming takes off the line end the script adds.
        QFile f(home.path(QStringLiteral("Fingerprint/args.txt")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    }

    // The expectations here are not fatal, so a missing item comes back as null and the caller has
    // to check for it before triggering.
    QAction* menuItem(const char* name)
    {
        QAction* action = main->menuAction(QLatin1String(name));
        EXPECT_NE(action, nullptr) << name;
        if (action) {
            EXPECT_TRUE(action->isEnabled()) << name;
        }
        return action;
    }

    // Opens the clock from the menu and runs `step` on it.
    void withClock(const std::function<void(TFormKQ_Main*)>& step)
    {
        QAction* action = menuItem("FZ_KQ");
        ASSERT_NE(action, nullptr);
        bool ran = false;
        // The step is registered before the trigger, because the clock is modal and trigger() does
        // not return until it closes.
        lc::test::whenShown<TFormKQ_Main>([&](TFormKQ_Main* w) {
            ran = true;
            step(w);
            // Closes the clock after the step. A failed ASSERT inside the step returns from the
            // step alone, so this line is still reached and the test does not hang in the dialog.
            w->reject();
        });
        action->trigger();
        // Tells a clock that never opened from a step that passed.
        EXPECT_TRUE(ran);
        // A dialog left open by a step would swallow the keys of whatever comes next.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }

    // Signs (Alt+Q) and waits until the clock is the active window again
    // (the fingerprint program's wait window takes the activation).
    static void signIn(QWidget* clock)
    {
        key(Qt::Key_Q, Qt::AltModifier);
        // Keys sent before the activation is back could reach the wait window or nothing, so each
        // signing ends with this wait.
        EXPECT_TRUE(lc::test::waitUntilActive(clock));
    }
    // Sends a key to the widget that would get it from a real keyboard, not to a fixed field, so
    // the tests also cover where the focus stands.
    static void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* focus = QApplication::focusWidget();
        // A dialog that has just become active may not have taken the focus
        // yet: its keys then still belong to the dialog, not to the window
        // below it.
        QWidget* modal = QApplication::activeModalWidget();
        // Focus that is missing or outside the modal dialog is replaced by the dialog's own
        // remembered focus widget, or by the dialog itself when it has none.
        if (modal && (!focus || (focus != modal && !modal->isAncestorOf(focus))))
            focus = modal->focusWidget() ? modal->focusWidget() : modal;
        // Without a modal dialog and without any focus the active window takes the key.
        if (!focus)
            focus = QApplication::activeWindow();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, Qt::Key(k), mods);
    }
    // Types a work number as a clerk does: F3, the number, Enter.
    static void typeNumber(const char* number)
    {
        key(Qt::Key_F3);
        // The digits go to whichever widget F3 put the focus on, so a shortcut leading to the
        // wrong field shows up in the checks after it.
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(number));
        key(Qt::Key_Return);
    }

    // With LANCHUAN_SHOT_DIR set: the dialog over the main window, centred,
    // at 1366x768 and 1024x768 (<name>-1366.png, -1024.png).
    void shoot(QWidget* dialog, const char* name)
    {
        const QString dir = qEnvironmentVariable("LANCHUAN_SHOT_DIR");
        // In a normal run nothing is resized or painted.
        if (dir.isEmpty())
            return;
        for (const QSize& size : {QSize(1366, 768), QSize(1024, 768)}) {
            main->resize(size);
            // Lets the resized window lay itself out before it is grabbed.
            QApplication::processEvents();
            QPixmap screen = main->grab();
            const QPixmap front = dialog->grab();
            QPainter painter(&screen);
            // Centres the dialog: one of 800 by 600 on the 1366x768 picture is drawn at 283, 84.
            painter.drawPixmap((size.width() - front.width()) / 2, (size.height() - front.height()) / 2, front);
            // Painting on the pixmap has to end before it is saved.
            painter.end();
            screen.save(QDir(dir).filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(name)).arg(size.width())));
        }
        // Later steps of the same test carry on with the size set in SetUp.
        main->resize(1366, 768);
    }

    // The condition is plain SQL added to the statement; 1=1 counts the whole table.
    int count(const QString& where)
    {
        return db().scalar(QStringLiteral("select count(*) from KQ_JL where ") + where).toInt();
    }

    // Members are destroyed from the last to the first, so the main window goes before the
    // registry, the answers and the data module, and the home directory goes last.
    lc::test::TestHome home;
    std::unique_ptr<TFormDM> dm;
    lc::test::ScriptedInteraction ui;
    WindowRegistry windows;
    std::unique_ptr<shell::TFormMain> main;
};

// One complete sign-in: number, remark, fingerprint and record. The time of the signing cannot be
// known beforehand, so the expected status is worked out from the time found in the record.
TEST_P(AttendanceFormsTest, SignsInByKeyboardWithTheFingerprint)
{
    // With 0001OK in the exchange file the clock takes the finger as matched and signs.
    ASSERT_NO_FATAL_FAILURE(fingerprintProgram("0001OK"));
    withClock([&](TFormKQ_Main* w) {
        EXPECT_EQ(w->windowTitle(), s("考勤管理 - 总店"));
        EXPECT_FALSE(w->Edit_Time->text().isEmpty());
        EXPECT_EQ(w->shiftCode(), QStringLiteral("1"));
        EXPECT_EQ(w->DBLookupComboboxEh_BC->currentText(), s("白班"));
        // Sign-in is the choice the clock opens with; the record below has to say 上班.
        EXPECT_TRUE(w->RB_SB->isChecked());

        typeNumber("zw"); // the login name
        // The login name is replaced by the employee's code, so the field shows 0101 after zw was
        // typed.
        EXPECT_EQ(w->Edit_BM->text(), QStringLiteral("0101"));
        EXPECT_EQ(w->Edit_MC->text(), s("张伟"));
        shoot(w, "attendance-clock");
        // A remark typed after the number: the number is looked up again.
        key(Qt::Key_F6);
        QTest::keyClicks(w->Edit_BZ, QStringLiteral("early meeting"));
        // Going on to the remark clears the name that was found. The signing still has to find
        // 0101 by itself.
        EXPECT_TRUE(w->Edit_MC->text().isEmpty());
        signIn(w); // 签到(&Q)
        // A successful signing empties the number and puts the focus back on it, ready for the
        // next employee.
        EXPECT_TRUE(w->Edit_BM->text().isEmpty());
        EXPECT_TRUE(w->Edit_BM->hasFocus());
    });
    // Besides the value of the argument this shows that the program was really started, since
    // args.txt is written by the script.
    EXPECT_EQ(programArgument(), QStringLiteral("2"));
    db::Query q = db().query(QStringLiteral("select * from KQ_JL"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(QStringLiteral("YGBM")), QStringLiteral("0101"));
    EXPECT_EQ(q.text(QStringLiteral("QDLX")), s("上班"));
    EXPECT_EQ(q.text(QStringLiteral("BCMC")), s("白班"));
    EXPECT_EQ(q.text(QStringLiteral("CKMC")), s("总店"));
    EXPECT_EQ(q.text(QStringLiteral("BZ")), QStringLiteral("early meeting"));
    const QDateTime stamped = q.dateTime(QStringLiteral("QDSJ"));
    // RQ holds the day of the signing at midnight, while QDSJ holds the exact moment.
    EXPECT_EQ(q.dateTime(QStringLiteral("RQ")), QDateTime(stamped.date(), QTime(0, 0)));
    const Shift shift{QStringLiteral("1"), s("白班"), QStringLiteral("08:30"), QStringLiteral("17:30")};
    // The shift is built with the same times as the seeded row and classified against the stamped
    // time. A run at 08:20 therefore expects 正常 and one at 10:45 expects 迟到.
    const auto expected = classifySigning(SignType::In, SignMark::None, shift, stamped);
    ASSERT_TRUE(expected);
    EXPECT_EQ(q.text(QStringLiteral("QDZT")), expected->status);
    // Comparing the whole list also makes sure that no second message was shown.
    EXPECT_EQ(ui.texts(), QStringList{expected->message});
    // One signing, one record.
    EXPECT_FALSE(q.next());
}

// Two ways through the same clock: a normal signing that fails because the program gives no
// answer, then a leave that succeeds although the program still gives none.
TEST_P(AttendanceFormsTest, NoAnswerFromTheProgramIsNoMatchAndLeaveNeedsNone)
{
    ASSERT_NO_FATAL_FAILURE(fingerprintProgram("")); // leaves the template as it was
    withClock([&](TFormKQ_Main* w) {
        key(Qt::Key_F1);
        EXPECT_TRUE(w->RB_XB->isChecked());
        typeNumber("0102");
        signIn(w);
        // The script ran without writing an answer. The clock reports that and writes no record,
        // which the count at the end confirms.
        EXPECT_EQ(ui.texts(), QStringList{s("指纹程序没有返回结果！")});
        EXPECT_EQ(w->Edit_BM->text(), QStringLiteral("0102")); // kept for another try

        // Leave: F5 ticks it and goes to the reason; no finger asked.
        ui.clear();
        // The messages are compared as whole lists, so they are cleared before each new attempt.
        key(Qt::Key_F5);
        EXPECT_TRUE(w->CB_QJ->isChecked());
        // The reason can be filled in only while leave is ticked.
        EXPECT_TRUE(w->ComboBox_SY->isEnabled());
        signIn(w);
        // A leave without a reason is refused, and the focus goes to the field that is missing.
        EXPECT_EQ(ui.texts(), QStringList{s("还没有填写[事由]呢！")});
        EXPECT_TRUE(w->ComboBox_SY->hasFocus());
        w->ComboBox_SY->setCurrentText(s("看病"));
        ui.clear();
        signIn(w);
        // The script is unchanged and would still give no result, so this message shows that it
        // was not needed.
        EXPECT_EQ(ui.texts(), QStringList{s("请假登记成功！")});
        // Absence unticks leave and clears the reason.
        key(Qt::Key_F4);
        EXPECT_FALSE(w->CB_QJ->isChecked());
        EXPECT_TRUE(w->ComboBox_SY->currentText().isEmpty());
        EXPECT_FALSE(w->ComboBox_SY->isEnabled());
        // Absence has no further field to fill in, so the focus goes straight to the sign button.
        EXPECT_TRUE(w->btSignIn->hasFocus());
    });
    // Of the three attempts only the complete leave left a record.
    EXPECT_EQ(count(QStringLiteral("1=1")), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("select QDZT from KQ_JL where YGBM='0102'")).toString(), s("请假"));
    EXPECT_EQ(db().scalar(QStringLiteral("select QJSY from KQ_JL where YGBM='0102'")).toString(), s("看病"));
}

TEST_P(AttendanceFormsTest, ShiftListAddsAShiftTheClockOffers)
{
    withClock([&](TFormKQ_Main* w) {
        // Registered inside the clock's own step, before the click that opens the list: the click
        // does not return until the list has been closed.
        lc::test::whenShown<TFormKQ_BC>([&](TFormKQ_BC* list) {
            EXPECT_EQ(list->windowTitle(), s("基础资料－考勤班次"));
            list->insertRow();
            DataGrid* grid = list->grid();
            const int row = list->list().records().currentRow();
            // The new row already carries the next code, 2 after the seeded 1.
            EXPECT_EQ(list->list().records().row(row).text(QStringLiteral("BM")), QStringLiteral("2"));
            lc::test::typeIntoCell(grid, row, QStringLiteral("MC"), s("晚班"));
            lc::test::typeIntoCell(grid, row, QStringLiteral("SBSJ"), QStringLiteral("18:00"));
            // Typed without a leading zero; the check at the end of the test finds it stored as
            // 02:00. An end earlier than the start is accepted, as a late shift needs it.
            lc::test::typeIntoCell(grid, row, QStringLiteral("XBSJ"), QStringLiteral("2:00"));
            // Saved before the list is left; the clock can offer only what is in the table.
            list->tbSaveClick();
            list->tbExitClick();
        });
        QTest::mouseClick(w->BitBtn3, Qt::LeftButton);
        // The clock has read the shifts again after the list closed, and now offers the seeded one
        // and the new one.
        ASSERT_EQ(w->DBLookupComboboxEh_BC->count(), 2);
        w->selectShift(QStringLiteral("2"));
        EXPECT_EQ(w->DBLookupComboboxEh_BC->currentText(), s("晚班"));
    });
    EXPECT_EQ(ui.texts(), QStringList{s("保存成功！")});
    EXPECT_EQ(db().scalar(QStringLiteral("select XBSJ from KQ_BC where BM='2'")).toString(), QStringLiteral("02:00"));
}

// Both reports read the same eight seeded records. The summary covers yesterday and today, the
// record list the last thirty days and then the late ones among them.
TEST_P(AttendanceFormsTest, RecordsAndSummaryFromTheClock)
{
    // Read once, so the seeded days and the periods asked for agree even if midnight passes during
    // the test.
    const QDate today = QDate::currentDate();
    // 张伟 is late on both days; 李娜 is never late, and her record of nine days ago lies outside the
    // summary's period but inside that of the list.
    struct Seed {
        const char* employee;
        const char* name;
        int daysAgo;
        const char* type;
        const char* status;
    } seeds[] = {{"0101", "张伟", 0, "上班", "迟到"}, {"0101", "张伟", 0, "下班", "加班"},
                 {"0101", "张伟", 1, "上班", "迟到"}, {"0101", "张伟", 1, "下班", "请假"},
                 {"0102", "李娜", 0, "上班", "正常"}, {"0102", "李娜", 1, "上班", "旷工"},
                 {"0102", "李娜", 1, "下班", "早退"}, {"0102", "李娜", 9, "上班", "正常"}};
    for (const Seed& r : seeds) {
        const QDate d = today.addDays(-r.daysAgo);
        // Every record gets 11 late minutes whatever its status, 08:41 against 08:30. The blank
        // late count expected for 李娜 shows that the summary goes by the status and not by the
        // minutes.
        db().insertRow(QStringLiteral("KQ_JL"), {{QStringLiteral("RQ"), QDateTime(d, QTime(0, 0))},
                                                  {QStringLiteral("CKBM"), QStringLiteral("01")},
                                                  {QStringLiteral("CKMC"), s("总店")},
                                                  {QStringLiteral("YGBM"), QString::fromLatin1(r.employee)},
                                                  {QStringLiteral("YGMC"), s(r.name)},
                                                  {QStringLiteral("BCBM"), QStringLiteral("1")},
                                                  {QStringLiteral("BCMC"), s("白班")},
                                                  {QStringLiteral("QDLX"), s(r.type)},
                                                  {QStringLiteral("QDSJ"), QDateTime(d, QTime(8, 41))},
                                                  {QStringLiteral("QDZT"), s(r.status)},
                                                  {QStringLiteral("CD_M"), 11}});
    }
    // -1 can come from no report, so a window that never opened fails the checks at the end.
    int summaryRows = -1;
    QStringList lateCounts;
    int listed = -1, lateListed = -1;
    withClock([&](TFormKQ_Main* w) {
        lc::test::whenShown<TFormKQ_HZB>([&](TFormKQ_HZB* hz) {
            EXPECT_EQ(hz->windowTitle(), s("考勤汇总表"));
            EXPECT_EQ(hz->records().isOpen(), false); // nothing until 汇总
            // Both ends typed: the period box may open on a remembered period.
            hz->fromDate()->setDate(today.addDays(-1));
            hz->toDate()->setDate(today);
            // Looked up to be sure that the button is there; the summary itself is started by its
            // key.
            auto* sum = hz->findChild<QPushButton*>(QStringLiteral("tbHZ"));
            ASSERT_NE(sum, nullptr);
            key(Qt::Key_H, Qt::AltModifier); // 汇总[&H]
            summaryRows = hz->records().rowCount();
            // The displayed text is collected, not the number, because a count of nothing has to
            // appear as an empty cell.
            for (int i = 0; i < summaryRows; ++i)
                lateCounts << hz->records().row(i).displayText(hz->records().fieldIndex(QStringLiteral("CDCS")));
            shoot(hz, "attendance-summary");
            hz->reject();
        });
        QTest::mouseClick(w->BitBtn2, Qt::LeftButton);

        lc::test::whenShown<TFormKQ_MXB>([&](TFormKQ_MXB* mx) {
            // Thirty days back takes in the oldest seeded record as well.
            mx->fromDate()->setDate(today.addDays(-30));
            mx->toDate()->setDate(today);
            key(Qt::Key_H, Qt::AltModifier);
            listed = mx->records().rowCount();
            mx->statusGroup()->button(2)->setChecked(true); // 迟到
            // Ticking a status does not filter by itself; the list is run again.
            key(Qt::Key_H, Qt::AltModifier);
            lateListed = mx->records().rowCount();
            shoot(mx, "attendance-records");
            mx->reject();
        });
        QTest::mouseClick(w->BitBtn1, Qt::LeftButton);
    });
    // One store and two employees give two rows.
    EXPECT_EQ(summaryRows, 2);
    // 张伟 comes first with yesterday's and today's late sign-ins; the second row, 李娜, stays blank.
    EXPECT_EQ(lateCounts, (QStringList{QStringLiteral("2"), QString()}));
    EXPECT_EQ(listed, 8);
    EXPECT_EQ(lateListed, 2);
    // Neither report had anything to say, and a stray message is printed here.
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.lastText().toStdString();
}

} // namespace

// Without this line the TEST_P bodies above would be compiled but not run.
LC_INSTANTIATE_DB_TESTS(AttendanceFormsTest);
