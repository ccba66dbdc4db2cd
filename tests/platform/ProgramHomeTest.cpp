// The program home: where it is, and how it is filled from the shipped data.
#include "platform/ProgramHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace lc;

TEST(ProgramHomeTest, RootFromArgumentsThenEnvironmentThenUserFolder)
{
    // Set before the first two checks, so that they also prove that --home, in either form, wins
    // over the environment.
    qputenv("LANCHUAN_HOME", "/env/home");
    EXPECT_EQ(ProgramHome::resolveRoot({QStringLiteral("lanchuan"), QStringLiteral("--home"), QStringLiteral("/a")}),
              QStringLiteral("/a"));
    EXPECT_EQ(ProgramHome::resolveRoot({QStringLiteral("lanchuan"), QStringLiteral("--home=/b")}), QStringLiteral("/b"));
    EXPECT_EQ(ProgramHome::resolveRoot({QStringLiteral("lanchuan")}), QStringLiteral("/env/home"));
    // With neither source left, the fallback is used. This also keeps the variable from reaching
    // later tests in the same process.
    qunsetenv("LANCHUAN_HOME");
    EXPECT_TRUE(ProgramHome::resolveRoot({QStringLiteral("lanchuan")}).endsWith(QStringLiteral("/lanchuan")));
}

TEST(ProgramHomeTest, FillCopiesWhatIsMissingAndKeepsWhatTheStationChanged)
{
    QTemporaryDir shipped, root;
    QDir(shipped.path()).mkpath(QStringLiteral("ShareDATA"));
    // The schema folder is shipped too but must not be copied; the check after fill() looks for
    // its file.
    QDir(shipped.path()).mkpath(QStringLiteral("schema"));
    auto write = [](const QString& path, const QByteArray& content) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    };
    write(shipped.path() + QStringLiteral("/ShareDATA/GG_QX.dat"), "shipped");
    write(shipped.path() + QStringLiteral("/Default.ini"), "[Public]\n");
    write(shipped.path() + QStringLiteral("/schema/x.schema"), "not copied");

    ProgramHome home(root.path());
    home.fill(shipped.path());
    // "data" and "DATA" are two folders on a file system that tells case apart, so both are
    // checked.
    for (const char* sub : {"data", "DATA", "ShareDATA", "backup", "PrintFormatDJ", "PrintFormatBB", "Sound"})
        EXPECT_TRUE(QDir(home.path(QLatin1String(sub))).exists()) << sub;
    EXPECT_TRUE(QFile::exists(home.shareDataDir() + QStringLiteral("/GG_QX.dat")));
    EXPECT_FALSE(QFile::exists(home.path(QStringLiteral("schema/x.schema"))));

    // Plays the station's edit of the copied file; a second fill() must find it present and leave
    // it.
    write(home.defaultIni(), "[Public]\nSoftType=1\n");
    home.fill(shipped.path());
    QFile f(home.defaultIni());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[Public]\nSoftType=1\n"));
}
