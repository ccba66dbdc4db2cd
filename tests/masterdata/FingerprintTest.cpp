// The exchange with the fingerprint program, run against a small fake
// program: enrolment, verification, the program missing, no answer, a
// stale exchange file, the time-out and a cancelled wait; the settings and
// storing the template.
#include "core/db/Database.h"
#include "masterdata/Fingerprint.h"
#include "platform/IniFile.h"
#include "platform/ProgramHome.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace lc;
using lc::test::ScriptedInteraction;

namespace {

// Counts the calls and cancels after `cancelAfter` waits (0: never).
class CountingProgress : public FingerprintProgress {
public:
    void begin(const QString&) override { ++begun; }
    // With cancelAfter 3 the first two calls return true and the third returns false. With 0 the
    // test short-circuits, so waits stays at 0.
    bool stillWaiting() override { return cancelAfter == 0 || ++waits < cancelAfter; }
    void end() override { ++ended; }
    int begun = 0, ended = 0, waits = 0, cancelAfter = 0;
};

class FingerprintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        settings.program = dir.filePath(QStringLiteral("Fingerprint"));
        settings.timeoutSeconds = 20;
        ASSERT_TRUE(QFile::copy(QStringLiteral(FAKE_FINGERPRINT), settings.program));
    }
    // The environment belongs to the whole process, so a mode left set would reach the tests that
    // run later.
    void TearDown() override { qunsetenv("FAKE_FINGERPRINT_MODE"); }
    static void mode(const char* m) { qputenv("FAKE_FINGERPRINT_MODE", m); }
    QString exchange() const
    {
        QFile f(settings.exchangeFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    }
    QString argument() const
    {
        QFile f(dir.filePath(QStringLiteral("args.txt")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    }
    void writeExchange(const QByteArray& text)
    {
        QFile f(settings.exchangeFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    QTemporaryDir dir;
    FingerprintSettings settings;
    ScriptedInteraction ui;
    CountingProgress progress;
};

} // namespace

// Runs the same exchange object twice: a 16-character answer is taken as the template, one of ten
// characters is refused with a message.
TEST_F(FingerprintTest, EnrolTakesAnAnswerLongerThanTenCharacters)
{
    mode("enrol");
    FingerprintExchange fp(settings, ui, &progress);
    const FingerprintResult r = fp.enroll();
    EXPECT_EQ(r.outcome, FingerprintOutcome::Done);
    EXPECT_EQ(r.fingerprint, QStringLiteral("TPL-0123456789AB"));
    EXPECT_EQ(argument(), QStringLiteral("1"));
    EXPECT_EQ(progress.begun, 1);
    EXPECT_EQ(progress.ended, 1);
    EXPECT_TRUE(ui.texts().isEmpty());

    // Exactly ten characters is no template.
    mode("short");
    EXPECT_EQ(fp.enroll().outcome, FingerprintOutcome::NoAnswer);
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("指纹程序没有返回结果！")});
}

// The leftover text has 20 characters, long enough to pass as a template, so only ignoring the old
// file leads to NoAnswer.
TEST_F(FingerprintTest, AStaleExchangeFileNeverCounts)
{
    // A template left from an earlier run, and a program that answers nothing.
    writeExchange("TPL-LEFT-FROM-BEFORE\r\n");
    mode("silent");
    FingerprintExchange fp(settings, ui);
    EXPECT_EQ(fp.enroll().outcome, FingerprintOutcome::NoAnswer);
    // Verifying writes the template first; a program that leaves it as it is
    // has not answered, even though the template's 4th character is "1".
    EXPECT_EQ(fp.verify(QStringLiteral("0001-TEMPLATE")).outcome, FingerprintOutcome::NoAnswer);
    // One message for each of the two unanswered calls.
    EXPECT_EQ(ui.texts().size(), 2);
}

// "0001OK" has "1" as its fourth character and counts as a match, "0000OK" has "0" and does not.
// An answer of three characters is a mismatch and not an error, while exit code 3 gives Failed.
TEST_F(FingerprintTest, VerifyReadsTheFourthCharacter)
{
    struct Case {
        const char* mode;
        FingerprintOutcome outcome;
    };
    const Case cases[] = {
        {"match", FingerprintOutcome::Done},
        {"nomatch", FingerprintOutcome::NoMatch},
        {"tiny", FingerprintOutcome::NoMatch}, // shorter than 4 characters
        {"fail", FingerprintOutcome::Failed},  // an error exit code
    };
    FingerprintExchange fp(settings, ui);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        mode(c.mode);
        // Exactly ten characters is accepted for verifying.
        EXPECT_EQ(fp.verify(QStringLiteral("0123456789")).outcome, c.outcome);
        EXPECT_EQ(argument(), QStringLiteral("2"));
    }
    // The program was handed the template.
    mode("silent");
    // The silent mode leaves the exchange file alone, so what is read next is what verify itself
    // wrote.
    fp.verify(QStringLiteral("TPL-0123456789AB"));
    EXPECT_EQ(exchange(), QStringLiteral("TPL-0123456789AB"));
    // The template is the employee's: nobody else may read the file.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther;
    // One bit of the group or other permissions is enough to fail this.
    EXPECT_FALSE(QFile(settings.exchangeFile()).permissions() & others);

    ui.clear();
    // Nine characters, one below the accepted length: the employee counts as not enrolled and is
    // told to register first.
    EXPECT_EQ(fp.verify(QStringLiteral("012345678")).outcome, FingerprintOutcome::NotEnrolled);
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("请先在[基础资料-员工资料]中注册指纹信息！")});
}

// Goes through three ways a run ends without an answer. A missing program and a time-out each give
// a message, a cancelled wait gives none.
TEST_F(FingerprintTest, MissingProgramTimeOutAndCancel)
{
    FingerprintSettings missing = settings;
    missing.program = dir.filePath(QStringLiteral("nothing/Fingerprint"));
    FingerprintExchange none(missing, ui);
    EXPECT_EQ(none.enroll().outcome, FingerprintOutcome::ProgramMissing);
    EXPECT_EQ(none.verify(QStringLiteral("TPL-0123456789AB")).outcome, FingerprintOutcome::ProgramMissing);
    // Both calls report the missing file, and the message holds the program's file name without
    // its folder.
    EXPECT_EQ(ui.texts(), QStringList(2, QStringLiteral("[Fingerprint]文件不存在！")));

    mode("hang");
    ui.clear();
    settings.timeoutSeconds = 1;
    FingerprintExchange slow(settings, ui);
    EXPECT_EQ(slow.enroll().outcome, FingerprintOutcome::TimedOut);
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("指纹程序在1秒内没有结束，已被停止！")});

    settings.timeoutSeconds = 20;
    progress.cancelAfter = 3;
    ui.clear();
    FingerprintExchange cancelled(settings, ui, &progress);
    EXPECT_EQ(cancelled.enroll().outcome, FingerprintOutcome::Cancelled);
    // end() is called after a cancel too; without it a wait window would stay open.
    EXPECT_EQ(progress.ended, 1);
    EXPECT_TRUE(ui.texts().isEmpty());
}

// Reads the settings twice: first with nothing written to the ini, giving the path below the
// program home and 60 seconds, then with both keys set.
TEST(FingerprintSettingsTest, ProgramPathAndTimeOutFromDefaultIni)
{
    QTemporaryDir dir;
    ProgramHome home(dir.path());
    IniFile ini(dir.filePath(QStringLiteral("Default.ini")));
    FingerprintSettings s = fingerprintSettings(ini, home);
    EXPECT_EQ(s.program, home.path(QStringLiteral("Fingerprint/Fingerprint")));
    EXPECT_EQ(s.exchangeFile(), home.path(QStringLiteral("Fingerprint/Fingerprint.dat")));
    EXPECT_EQ(s.timeoutSeconds, 60);
    ini.writeString(QStringLiteral("Fingerprint"), QStringLiteral("Program"), QStringLiteral("/opt/fp/enrol"));
    ini.writeInteger(QStringLiteral("Fingerprint"), QStringLiteral("TimeOut"), 0);
    s = fingerprintSettings(ini, home);
    EXPECT_EQ(s.program, QStringLiteral("/opt/fp/enrol"));
    // The exchange file follows the program's folder and keeps its own name, even though the
    // program is now called "enrol".
    EXPECT_EQ(s.exchangeFile(), QStringLiteral("/opt/fp/Fingerprint.dat"));
    // A time-out of 0 in the ini is raised to 1 second.
    EXPECT_EQ(s.timeoutSeconds, 1);
}

class FingerprintStoreTest : public lc::test::AccountSetTest {};

// The template holds a quote and a whole SQL statement. It must come back unchanged, which it
// would not if it were pasted into the update's text. The result is true for the existing employee
// and false for a code without a row.
TEST_P(FingerprintStoreTest, TemplateStoredInTheEmployeeRow)
{
    db().exec(QStringLiteral("delete from BM_YG"));
    db().insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), QStringLiteral("0101")}});
    const QString tpl = QStringLiteral("TPL-'; drop table BM_YG; --");
    EXPECT_TRUE(storeEmployeeFingerprint(db(), QStringLiteral("0101"), tpl));
    EXPECT_EQ(db().scalar(QStringLiteral("select Fingerprint from BM_YG where BM='0101'")).toString(), tpl);
    EXPECT_FALSE(storeEmployeeFingerprint(db(), QStringLiteral("9999"), tpl));
}

LC_INSTANTIATE_DB_TESTS(FingerprintStoreTest);
