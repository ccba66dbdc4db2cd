// The one routine that writes whole files (writeFileSafely, PendingFile) and
// the writers built on it, under a full disk and for the modes they give.

#include "platform/IniFile.h"
#include "platform/SafeWrite.h"
#include "platform/TableFile.h"
#include "platform/XlsxWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace lc;

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void writePlain(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A full disk, as far as the files of this process are concerned: no file
// may grow past `bytes` (writes beyond fail with EFBIG, the signal ignored).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
};

class UmaskGuard {
public:
    explicit UmaskGuard(mode_t mask) : m_old(::umask(mask)) {}
    ~UmaskGuard() { ::umask(m_old); }

private:
    mode_t m_old;
};

}  // namespace

TEST(SafeWrite, AFullDiskKeepsTheOldFileAndTellsWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Less than QFileDevice's write buffer: a buffered QSaveFile lost this
    // error at its final flush and replaced the file by a truncated copy.
    const QByteArray big(10 * 1024, 'x');

    TableFile table;
    table.tableName = QStringLiteral("BM_T");
    table.columns = {{QStringLiteral("MC"), QStringLiteral("varchar(100)")}};
    for (int i = 0; i < 1000; ++i)
        table.rows.append({QString(100, u'x')});
    SheetTable sheet;
    sheet.title = QStringLiteral("导出");
    sheet.columns = {{QStringLiteral("名称")}};
    for (int i = 0; i < 2000; ++i)
        sheet.rows.append({QStringLiteral("第%1行的一段不重复的文字").arg(i * 7919)});

    const struct {
        const char* writer;
        const char* file;
        std::function<void(const QString&)> write;
    } cases[] = {
        {"writeFileSafely", "plain.txt", [&](const QString& p) { writeFileSafely(p, big); }},
        {"IniFile", "Default.ini",
         [&](const QString& p) { IniFile(p).writeString(QStringLiteral("Public"), QStringLiteral("Big"), QString::fromLatin1(big)); }},
        {"TableFile", "export.dat", [&](const QString& p) { table.write(p); }},
        {"writeXlsxTable", "export.xlsx", [&](const QString& p) { writeXlsxTable(p, sheet); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.writer);
        const QString path = dir.filePath(QString::fromLatin1(c.file));
        const QByteArray old = "[Public]\nLoginName=old\n";
        writePlain(path, old);
        QString error;
        {
            const FileSizeLimit full(4096);
            try {
                c.write(path);
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            }
        }
        EXPECT_FALSE(error.isEmpty()) << "the write reported success";
        EXPECT_EQ(readFile(path), old);
        // Nothing half-written is left beside it.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QString::fromLatin1(c.file)});
        QFile::remove(path);
    }

    // The routine's own reason names the file and what happened.
    const QString path = dir.filePath(QStringLiteral("reason.txt"));
    writePlain(path, "old");
    const FileSizeLimit full(4096);
    try {
        writeFileSafely(path, big);
        FAIL() << "wrote past the limit";
    } catch (const SafeWriteError& e) {
        EXPECT_EQ(e.path(), path);
        EXPECT_EQ(e.reason(), QStringLiteral("文件超出了允许的大小")) << e.what();
        EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(path))) << e.what();
    }
}

TEST(SafeWrite, ModesLinksAndFilesThatMustNotBeReplaced)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const UmaskGuard umask(022);
    auto path = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };

    // Private: 0600, also over a file that was readable by all.
    writePlain(path("private"), "old");
    ::chmod(QFile::encodeName(path("private")).constData(), 0644);
    writeFileSafely(path("private"), "new", FileAccess::Private);
    EXPECT_EQ(modeOf(path("private")), 0600u);
    EXPECT_EQ(readFile(path("private")), "new");
    writeFileSafely(path("private-new"), "new", FileAccess::Private);
    EXPECT_EQ(modeOf(path("private-new")), 0600u);

    // Keep: a new file gets the umask's mode, a replaced one its own.
    writeFileSafely(path("kept-new"), "new");
    EXPECT_EQ(modeOf(path("kept-new")), 0644u);
    writePlain(path("kept"), "old");
    ::chmod(QFile::encodeName(path("kept")).constData(), 0640);
    writeFileSafely(path("kept"), "new");
    EXPECT_EQ(modeOf(path("kept")), 0640u);

    // A link stays a link; the file it points to gets the content.
    writePlain(path("target.ini"), "old");
    ASSERT_TRUE(QFile::link(path("target.ini"), path("link.ini")));
    writeFileSafely(path("link.ini"), "new");
    EXPECT_TRUE(QFileInfo(path("link.ini")).isSymLink());
    EXPECT_EQ(readFile(path("target.ini")), "new");

    // A new-only write leaves an existing file alone, also one that appears
    // after the content was written.
    EXPECT_FALSE(writeNewFileSafely(path("kept"), "other"));
    EXPECT_EQ(readFile(path("kept")), "new");
    {
        PendingFile pending(path("late"));
        pending.write("mine");
        writePlain(path("late"), "theirs");
        EXPECT_FALSE(pending.commitIfMissing());
    }
    EXPECT_EQ(readFile(path("late")), "theirs");
    EXPECT_TRUE(writeNewFileSafely(path("fresh"), "made"));
    EXPECT_EQ(readFile(path("fresh")), "made");

    // A name as long as a file system allows still gets its hidden companion.
    const QString longName = dir.filePath(QString(80, u'长') + QStringLiteral(".ini"));  // 244 bytes
    writeFileSafely(longName, "long");
    EXPECT_EQ(readFile(longName), "long");

    // Errors before anything is written: no folder, a folder in the way.
    EXPECT_THROW(writeFileSafely(path("no/such/folder/file"), "x"), SafeWriteError);
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    EXPECT_THROW(writeFileSafely(path("folder"), "x"), SafeWriteError);

    // The export writers make private files.
    TableFile table;
    table.tableName = QStringLiteral("BM_T");
    table.columns = {{QStringLiteral("BM"), QStringLiteral("varchar(4)")}};
    table.rows = {{QStringLiteral("01")}};
    table.write(path("export.dat"));
    EXPECT_EQ(modeOf(path("export.dat")), 0600u);
    SheetTable sheet;
    sheet.columns = {{QStringLiteral("编码")}};
    sheet.rows = {{QStringLiteral("01")}};
    writePlain(path("export.xlsx"), "old");
    ::chmod(QFile::encodeName(path("export.xlsx")).constData(), 0644);
    writeXlsxTable(path("export.xlsx"), sheet);
    EXPECT_EQ(modeOf(path("export.xlsx")), 0600u);

    EXPECT_TRUE(createPrivateFile(path("db.sqlite")));
    EXPECT_EQ(modeOf(path("db.sqlite")), 0600u);
    EXPECT_TRUE(createPrivateFile(path("kept")));  // there already: left alone
    EXPECT_EQ(modeOf(path("kept")), 0640u);
}
