// Start-up pieces: the single-instance guard (a second copy is refused, a
// copy with another name is not, a lock left by a crashed run is taken over),
// the keyring failing soft where no Secret Service runs, and the skin of each
// branding.
#include "platform/Keyring.h"
#include "platform/SingleInstance.h"
#include "shell/Startup.h"

#include "core/forms/DialogInteraction.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QTest>
#include <QDir>
#include <QFileSystemModel>
#include <QPushButton>
#include <QTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

using lc::SingleInstance;

namespace {

const QString kName = QStringLiteral("岚川商业管理系统-后台");

// "--help" and "-h" print the usage and end, on a machine without a display
// too (no application object is made for them).
TEST(ProgramUsageTest, HelpPrintsTheUsageWithoutADisplay)
{
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        QTemporaryDir home;
        env.insert(QStringLiteral("LANCHUAN_HOME"), home.path());
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(LANCHUAN_PROGRAM), {QLatin1String(option)});
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
        const QString out = QString::fromUtf8(program.readAllStandardOutput());
        EXPECT_EQ(out, lc::shell::usageText());
        EXPECT_TRUE(out.contains(QStringLiteral("--home"))) << out.toStdString();
        EXPECT_TRUE(QDir(home.path()).isEmpty()); // nothing prepared
    }
}

TEST(SingleInstanceTest, SecondCopyIsRefusedOtherNamesAreNot)
{
    QTemporaryDir dir;
    SingleInstance first(kName, dir.path());
    ASSERT_TRUE(first.tryAcquire());
    SingleInstance second(kName, dir.path());
    EXPECT_FALSE(second.tryAcquire());
    SingleInstance otherTitle(QStringLiteral("澄溪商业管理系统-后台"), dir.path());
    EXPECT_TRUE(otherTitle.tryAcquire());

    first.release();
    EXPECT_TRUE(second.tryAcquire());
}

// Run in a child process by the test below: takes the lock and dies without
// releasing it, as a crashed program would.
TEST(SingleInstanceTest, DISABLED_HoldAndCrash)
{
    SingleInstance guard(kName, qEnvironmentVariable("LC_LOCK_DIR"));
    if (!guard.tryAcquire())
        std::_Exit(3);
    std::_Exit(0);
}

TEST(SingleInstanceTest, LockOfACrashedRunDoesNotBlock)
{
    QTemporaryDir dir;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_LOCK_DIR"), dir.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=SingleInstanceTest.DISABLED_HoldAndCrash")});
    ASSERT_TRUE(child.waitForFinished(30000));
    ASSERT_EQ(child.exitCode(), 0);
    ASSERT_TRUE(QFileInfo::exists(SingleInstance::lockPath(kName, dir.path()))); // left behind

    SingleInstance next(kName, dir.path());
    EXPECT_TRUE(next.tryAcquire());
}

// Without a session bus (CI) every call answers at once; with a keyring (a
// desktop) a password makes the round trip.
TEST(KeyringTest, FailsSoftAndFast)
{
    QElapsedTimer clock;
    clock.start();
    lc::Keyring keyring(1000);
    const QString set = QStringLiteral("测试账套-keyring-test");
    if (keyring.available()) {
        ASSERT_TRUE(keyring.store(set, QStringLiteral("zs"), QStringLiteral("pw1")));
        EXPECT_EQ(keyring.lookup(set, QStringLiteral("zs")), QStringLiteral("pw1"));
        EXPECT_TRUE(keyring.clear(set, QStringLiteral("zs")));
        EXPECT_EQ(keyring.lookup(set, QStringLiteral("zs")), std::nullopt);
    } else {
        EXPECT_FALSE(keyring.store(set, QStringLiteral("zs"), QStringLiteral("pw1")));
        EXPECT_EQ(keyring.lookup(set, QStringLiteral("zs")), std::nullopt);
        EXPECT_FALSE(keyring.clear(set, QStringLiteral("zs")));
        EXPECT_LT(clock.elapsed(), 3000);
    }

    qputenv("LANCHUAN_NO_KEYRING", "1");
    EXPECT_FALSE(lc::Keyring().available());
    qunsetenv("LANCHUAN_NO_KEYRING");
}

TEST(StartupTest, SkinOfEachBranding)
{
    EXPECT_EQ(lc::shell::skinIndex(0), 0);
    EXPECT_EQ(lc::shell::skinIndex(1), 0);
    EXPECT_EQ(lc::shell::skinIndex(2), 1);
}

} // namespace

namespace {

// The standard dialogs speak Chinese: Qt's own translation is loaded at
// start-up, and our input box names its buttons itself.
TEST(StartupTest, StandardDialogsAndInputBoxesAreInChinese)
{
    ASSERT_TRUE(lc::shell::installQtTranslations());
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    QFileDialog files;
    files.setOption(QFileDialog::DontUseNativeDialog);
    EXPECT_EQ(files.labelText(QFileDialog::Accept), QStringLiteral("打开(&O)"));

    QStringList buttons;
    QTimer::singleShot(0, [&buttons] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        for (QPushButton* b : w->findChildren<QPushButton*>())
            buttons << b->text();
        static_cast<QDialog*>(w)->reject();
    });
    lc::DialogInteraction ui;
    EXPECT_EQ(ui.inputText(QStringLiteral("输入"), QStringLiteral("数量："), QString(), false), std::nullopt);
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("取消"), QStringLiteral("确定")}));
}

// The file dialogs name a folder "文件夹" (in the list's type column too),
// never in English.
TEST(StartupTest, FileDialogsNameFoldersInChinese)
{
    ASSERT_TRUE(lc::shell::installQtTranslations());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    QFileDialog files(nullptr, QStringLiteral("选择"), dir.path());
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.show();
    auto* model = files.findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    const QString sub = QDir(dir.path()).filePath(QStringLiteral("sub"));
    QModelIndex index;
    for (int i = 0; i < 100 && !(index = model->index(sub)).isValid(); ++i)
        QTest::qWait(20);
    ASSERT_TRUE(index.isValid());
    QString type;
    for (int i = 0; i < 100 && (type = model->index(index.row(), 2, index.parent()).data().toString()).isEmpty(); ++i)
        QTest::qWait(20);
    EXPECT_EQ(type, QStringLiteral("文件夹"));
    files.reject();
}

} // namespace
