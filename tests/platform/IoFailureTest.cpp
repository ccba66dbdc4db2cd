// Failures of files, programs, ports, libraries and pictures read in the
// program's words, made to happen for real: the system's English reaches
// the log only.
#include "platform/IoFailure.h"

#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QLibrary>
#include <QLibraryInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTranslator>

#include <functional>

#include <gtest/gtest.h>

using namespace lc;

namespace {

// A word of a library's or the system's English ("such", "directory").
bool failureHasEnglish(const QString& text)
{
    // Names in square brackets, such as [ttyNoSuchPort9] or a library's path, may hold Latin
    // letters, so they are cut out before the search.
    static const QRegularExpression named(QStringLiteral("\\[[^\\]]*\\]"));
    // Four letters in a row count as a word, so shorter runs in an otherwise Chinese text pass.
    static const QRegularExpression word(QStringLiteral("[A-Za-z_]{4,}"));
    return word.match(QString(text).remove(named)).hasMatch();
}

// One failure to provoke. The failure is kept as a function, not as a finished text, because it is
// made twice, once under each language of Qt's messages; it must therefore be repeatable.
struct FailureCase {
    const char* what;
    std::function<QString()> fail;  // makes the failure, returns its words
    QString expected;
};

// Each failure's words, with Qt's English texts and then with Qt's own
// Chinese texts installed, as the program runs.
void expectTheProgramsWords(const QList<FailureCase>& cases)
{
    QTranslator qtChinese;
    // Loads the qtbase translation for Chinese from Qt's own folder. If it is not installed, the
    // assertion ends this function before any case runs.
    ASSERT_TRUE(qtChinese.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                               QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    // The untranslated round must come first, because the translator stays installed from the
    // second round until the end of the function.
    for (const bool translated : {false, true}) {
        if (translated)
            QCoreApplication::installTranslator(&qtChinese);
        for (const FailureCase& c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(translated ? "with Qt's Chinese texts" : "with Qt's English texts");
            // The failure is made inside the loop so that Qt words its error under the translator
            // now in force. Both rounds expect the same text, which shows that Qt's wording does
            // not leak through.
            const QString text = c.fail();
            EXPECT_EQ(text, c.expected);
            EXPECT_FALSE(failureHasEnglish(text)) << text.toStdString();
        }
    }
    // The translator is installed for the whole application, so leaving it there would change Qt's
    // messages for tests that run later.
    QCoreApplication::removeTranslator(&qtChinese);
}

TEST(IoFailureTest, FileFailuresReadInTheProgramsWords)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The lambdas hold dir by reference, and run only when expectTheProgramsWords calls them, so
    // dir has to live until the end of the test.
    const QList<FailureCase> cases{
        {"a missing file",
         [&] {
             QFile f(dir.filePath(QStringLiteral("nothing.txt")));
             EXPECT_FALSE(f.open(QIODevice::ReadOnly));
             return fileFailureText(f);
         },
         QStringLiteral("文件不存在")},
        {"a file in a missing folder",
         [&] {
             // Opening for writing creates a file but not its folders, so the system gives the
             // same "no such file" error as for a missing file, and the expected text is the same.
             QFile f(dir.filePath(QStringLiteral("no/such/folder/x.txt")));
             EXPECT_FALSE(f.open(QIODevice::WriteOnly));
             return fileFailureText(f);
         },
         QStringLiteral("文件不存在")},
        {"a folder opened as a file",
         [&] {
             QFile f(dir.path());
             EXPECT_FALSE(f.open(QIODevice::ReadOnly));
             return fileFailureText(f);
         },
         QStringLiteral("这是一个文件夹，不是文件")},
        {"a folder in the way of a file",
         [&] {
             QFile f(dir.path());
             EXPECT_FALSE(f.open(QIODevice::WriteOnly));
             return fileFailureText(f);
         },
         QStringLiteral("这是一个文件夹，不是文件")},
        {"a full disk",
         [] {
             // On Linux /dev/full opens normally but refuses written data with "no space left".
             // The 4096 bytes fit in QFile's buffer, so the error appears at flush() and not at
             // write().
             QFile f(QStringLiteral("/dev/full"));
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray(4096, 'x'));
             EXPECT_FALSE(f.flush());
             return fileFailureText(f);
         },
         QStringLiteral("磁盘空间已满")},
        {"a path through a file",
         [&] {
             QFile plain(dir.filePath(QStringLiteral("plain")));
             EXPECT_TRUE(plain.open(QIODevice::WriteOnly));
             plain.close();
             // Here a part of the path exists but is a plain file. The system reports "not a
             // directory" instead of "no such file", hence a text of its own.
             QFile f(dir.filePath(QStringLiteral("plain/x.txt")));
             EXPECT_FALSE(f.open(QIODevice::ReadOnly));
             return fileFailureText(f);
         },
         QStringLiteral("路径中的文件夹不存在")},
    };
    expectTheProgramsWords(cases);
}

TEST(IoFailureTest, ProgramPortLibraryAndPictureFailuresReadInTheProgramsWords)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QList<FailureCase> cases{
        {"a program that does not exist",
         [&] {
             QProcess p;
             // start() does not report the failure itself; waitForStarted() returning false does,
             // and the error is then set on the process.
             p.start(dir.filePath(QStringLiteral("no-such-program")), QStringList());
             EXPECT_FALSE(p.waitForStarted(5000));
             return processFailureText(p);
         },
         QStringLiteral("找不到程序")},
        {"a file that may not be run",
         [&] {
             // A file created this way has no execute bit, so the system refuses to run it with a
             // permission error, though it exists.
             QFile f(dir.filePath(QStringLiteral("not-a-program")));
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("plain text");
             f.close();
             QProcess p;
             p.start(f.fileName(), QStringList());
             EXPECT_FALSE(p.waitForStarted(5000));
             return processFailureText(p);
         },
         QStringLiteral("程序没有运行权限")},
        {"a program that crashes",
         [] {
             QProcess p;
             // $$ is the shell's own process number, so the shell ends itself by a real
             // segmentation fault.
             p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("kill -SEGV $$")});
             // A crash still counts as finished, so true is expected here and the crash has to be
             // told from the process's error state.
             EXPECT_TRUE(p.waitForFinished(5000));
             return processFailureText(p);
         },
         QStringLiteral("程序异常结束")},
        {"a serial device that does not exist",
         [] {
             QSerialPort port;
             // The port is set by its full device path, but the expected text names it without
             // "/dev/".
             port.setPortName(QStringLiteral("/dev/ttyNoSuchPort9"));
             EXPECT_FALSE(port.open(QIODevice::ReadWrite));
             return serialPortFailureText(port);
         },
         QStringLiteral("串口[ttyNoSuchPort9]不存在")},
        {"a library that does not exist",
         [&] {
             QLibrary lib(dir.filePath(QStringLiteral("libNoSuch.so")));
             EXPECT_FALSE(lib.load());
             return libraryFailureText(lib);
         },
         QStringLiteral("找不到动态库[%1]").arg(dir.filePath(QStringLiteral("libNoSuch.so")))},
        {"a picture that does not exist",
         [&] {
             QImageReader reader(dir.filePath(QStringLiteral("none.png")));
             EXPECT_TRUE(reader.read().isNull());
             return imageFailureText(reader);
         },
         QStringLiteral("文件不存在")},
        {"a picture that is no picture",
         [&] {
             // The name promises a PNG, so only the content can show that this is no picture.
             QFile f(dir.filePath(QStringLiteral("bad.png")));
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("this is not a picture");
             f.close();
             QImageReader reader(f.fileName());
             EXPECT_TRUE(reader.read().isNull());
             return imageFailureText(reader);
         },
         QStringLiteral("不是可以识别的图片格式")},
    };
    expectTheProgramsWords(cases);
}

} // namespace
