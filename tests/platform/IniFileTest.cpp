/*
 * Drives IniFile against real files in a temporary folder and checks both the values it returns
 * and the exact bytes it leaves on disk. A typical test puts raw bytes in place, opens an IniFile
 * on that path, calls it, and then compares the file byte for byte through a reader that bypasses
 * IniFile. Between them the tests fix the reading rules (case, spaces, duplicates, number forms),
 * the way a write preserves surrounding text, the encodings accepted, and the errors thrown. State
 * passes between steps through the file itself, so the order of calls inside a test matters.
 */
#include "platform/IniFile.h"

#include "platform/GbkCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "support/TestHelpers.h"

using namespace lc;

namespace {

// GoogleTest builds a new fixture for each test, so each one starts with its own empty folder and
// no Default.ini until something writes it.
class IniFileTest : public testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("Default.ini")); }

    // Returns void because ASSERT_ macros need that; a failed one leaves this helper, not the
    // calling test. The QFile closes on return, so the bytes are on disk before an IniFile looks.
    void writeRaw(const QByteArray& bytes, const QString& file = {}) const
    {
        QFile f(file.isEmpty() ? path() : file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    // The "<missing>" marker keeps an absent file from comparing equal to an empty one.
    QByteArray readRaw() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir dir;
};

// Port stands here three times: empty, "second" under another case, and "third" in a second block
// of the same section. The tests below rely on this line order, because the first occurrence wins.
const QByteArray kStation =
    "; station settings\n"
    "orphan=ignored\n"
    "[System]\n"
    "ShopName = Blue River \n"
    "Port=\n"
    "# a comment=not a key\n"
    "just some text\n"
    "PORT=second\n"
    "\n"
    "[Print]\n"
    "Width=40\n"
    "[SYSTEM]\n"
    "Port=third\n"
    "Extra=from the second block\n";

}  // namespace

TEST_F(IniFileTest, MissingFileReadsEmptyAndIsNotCreated)
{
    IniFile ini(path());
    EXPECT_EQ(ini.path(), path());
    EXPECT_EQ(ini.readString("S", "K", "def"), "def");
    EXPECT_EQ(ini.readInteger("S", "K", 7), 7);
    EXPECT_FALSE(ini.sectionExists("S"));
    EXPECT_TRUE(ini.sections().isEmpty());
    // Removing something from a file that does not exist must not create it, so the existence
    // check comes after both calls.
    ini.eraseSection("S");
    ini.deleteKey("S", "K");
    EXPECT_FALSE(QFileInfo::exists(path()));
}

TEST_F(IniFileTest, ReadsWithProfileSemantics)
{
    writeRaw(kStation);
    IniFile ini(path());
    EXPECT_EQ(ini.readString("system", "shopname"), "Blue River");  // case and spaces
    EXPECT_EQ(ini.readString(" System ", "ShopName "), "Blue River");
    // The default "def" separates an empty value from a missing key, and the empty result also
    // shows that the later "second" and "third" do not override the first Port line.
    EXPECT_EQ(ini.readString("System", "Port", "def"), "");  // "key=" is an empty value
    EXPECT_TRUE(ini.valueExists("System", "Port"));
    EXPECT_FALSE(ini.valueExists("System", "# a comment"));
    EXPECT_FALSE(ini.valueExists("System", "just some text"));
    // Extra stands only under [SYSTEM], so finding it through "System" proves that blocks whose
    // names differ in case are read as one section.
    EXPECT_EQ(ini.readString("System", "Extra"), "from the second block");
    EXPECT_FALSE(ini.valueExists("System", "orphan"));
    EXPECT_FALSE(ini.sectionExists("Missing"));
    EXPECT_TRUE(ini.sectionExists("PRINT"));

    // Names come back in the spelling and position of their first occurrence: [SYSTEM] adds no
    // third section, and the three Port lines give one key.
    EXPECT_EQ(ini.sections(), QStringList({"System", "Print"}));
    EXPECT_EQ(ini.keys("SYSTEM"), QStringList({"ShopName", "Port", "Extra"}));
    const QList<QPair<QString, QString>> values{{"ShopName", "Blue River"}, {"Port", ""}, {"Extra", "from the second block"}};
    EXPECT_EQ(ini.sectionValues("system"), values);
}

TEST_F(IniFileTest, ReadIntegerAndBool)
{
    // Hexadecimal may fill all 32 bits and wraps to a signed value, so $FFFFFFFF gives -1, while
    // $100000000 needs a 33rd bit and gives the default. Decimal does not wrap: 2147483648, one
    // above the largest int, also gives the default. As a bool, a valid number is true unless
    // zero; otherwise true and false are understood in any case, and "yes" is not.
    const struct {
        const char* value;
        int integer;  // with default -99
        int boolean;  // 0, 1, or -1 for "the default"
    } cases[] = {
        {"12", 12, 1},
        {" -7 ", -7, 1},
        {"0", 0, 0},
        {"+5", 5, 1},
        {"0x1F", 31, 1},
        {"0X1f", 31, 1},
        {"$ff", 255, 1},
        {"$FFFFFFFF", -1, 1},
        {"-$10", -16, 1},
        {"2147483647", 2147483647, 1},
        {"-2147483648", -2147483647 - 1, 1},
        {"2147483648", -99, -1},
        {"$100000000", -99, -1},
        {"12abc", -99, -1},
        {"1.5", -99, -1},
        {"0x", -99, -1},
        {"$", -99, -1},
        {"", -99, -1},
        {"TRUE", -99, 1},
        {"false", -99, 0},
        {"yes", -99, -1},
    };
    QByteArray content = "[S]\n";
    // Case i becomes key k<i>, so " -7 " is stored as "k1= -7 " and its outer spaces have to be
    // trimmed by the reader.
    for (size_t i = 0; i < std::size(cases); ++i)
        content += "k" + QByteArray::number(qulonglong(i)) + "=" + cases[i].value + "\n";
    writeRaw(content);
    IniFile ini(path());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const QString key = "k" + QString::number(i);
        SCOPED_TRACE(cases[i].value);
        EXPECT_EQ(ini.readInteger("S", key, -99), cases[i].integer);
        // Asking with both defaults proves that the default came back: a value parsed from the
        // text would give the same answer twice.
        if (cases[i].boolean < 0) {
            EXPECT_TRUE(ini.readBool("S", key, true));
            EXPECT_FALSE(ini.readBool("S", key, false));
        } else {
            // The default passed is the opposite of the expected answer, so falling back to it by
            // mistake fails the check.
            EXPECT_EQ(ini.readBool("S", key, cases[i].boolean == 0), cases[i].boolean == 1);
        }
    }
    EXPECT_EQ(ini.readInteger("S", "missing", 3), 3);
    EXPECT_TRUE(ini.readBool("S", "missing", true));
}

TEST_F(IniFileTest, WritesKeepTheRestOfTheFile)
{
    writeRaw("; top comment\r\n"
             "[System]\r\n"
             "ShopName = Old\r\n"
             "Port=1\r\n"
             "\r\n"
             "\r\n"
             "[Print]\r\n"
             "# width in characters\r\n"
             "Width=40");  // no final line end
    IniFile ini(path());
    // The line is found without regard to case, yet its own spelling and the spaces around "="
    // stay; only the value after them changes.
    ini.writeString("SYSTEM", "shopname", QString::fromUtf8("蓝川"));
    // A new key goes after the last key of its section, ahead of the two blank lines that separate
    // it from [Print].
    ini.writeInteger("system", "Baud", 9600);
    // "Width=40" has no line end, so one must be added first; otherwise the result would be
    // "Width=40Cut=1".
    ini.writeBool("Print", "Cut", true);
    // An unknown section is appended after a blank line, with the CRLF ends the file already uses.
    ini.writeBool("Drawer", "Open", false);
    EXPECT_EQ(readRaw(),
              QString::fromUtf8("; top comment\r\n"
                                "[System]\r\n"
                                "ShopName = 蓝川\r\n"
                                "Port=1\r\n"
                                "Baud=9600\r\n"
                                "\r\n"
                                "\r\n"
                                "[Print]\r\n"
                                "# width in characters\r\n"
                                "Width=40\r\n"
                                "Cut=1\r\n"
                                "\r\n"
                                "[Drawer]\r\n"
                                "Open=0\r\n")
                  .toUtf8());
    EXPECT_EQ(ini.readString("System", "ShopName"), QString::fromUtf8("蓝川"));
    EXPECT_TRUE(ini.readBool("print", "cut", false));
}

TEST_F(IniFileTest, EraseSectionAndDeleteKey)
{
    writeRaw("[A]\n"
             "x=1\n"
             "y=2\n"
             "X=dup\n"
             "\n"
             "[B]\n"
             "; about b\n"
             "z=3\n"
             "[a]\n"
             "w=4\n"
             "[C]\n"
             "v=5\n");
    IniFile ini(path());
    ini.deleteKey("a", "X");  // every copy, so no duplicate resurfaces
    EXPECT_FALSE(ini.valueExists("A", "x"));
    // The comment inside [B] goes with the section, while the blank line above its header belongs
    // to [A] and stays.
    ini.eraseSection("b");
    EXPECT_EQ(readRaw(), QByteArray("[A]\n"
                                    "y=2\n"
                                    "\n"
                                    "[a]\n"
                                    "w=4\n"
                                    "[C]\n"
                                    "v=5\n"));
    ini.eraseSection("A");  // both blocks
    EXPECT_EQ(readRaw(), QByteArray("[C]\nv=5\n"));
    EXPECT_EQ(ini.sections(), QStringList({"C"}));
}

TEST_F(IniFileTest, FirstWriteCreatesFileAndFolders)
{
    const QString nested = dir.filePath("station/config/PrintFormat.ini");
    IniFile ini(nested);
    ini.writeString("Receipt", "Title", "Shop");
    QFile f(nested);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A new file gets plain \n line ends and no blank line before its first header.
    EXPECT_EQ(f.readAll(), QByteArray("[Receipt]\nTitle=Shop\n"));
}

TEST_F(IniFileTest, GbkFileIsReadAndRewrittenAsUtf8)
{
    writeRaw("[" + toGbk(QString::fromUtf8("门店")) + "]\nName=" + toGbk(QString::fromUtf8("蓝川超市")) + "\n");
    IniFile ini(path());
    EXPECT_EQ(ini.readString(QString::fromUtf8("门店"), "name"), QString::fromUtf8("蓝川超市"));

    // Adding one key converts the whole file: the untouched header and Name line must come out as
    // UTF-8 too, since a mix of two encodings could not be read back.
    ini.writeString(QString::fromUtf8("门店"), "Code", "01");
    EXPECT_EQ(readRaw(), QString::fromUtf8("[门店]\nName=蓝川超市\nCode=01\n").toUtf8());
}

TEST_F(IniFileTest, Utf8BomIsSkippedAndNotWrittenBack)
{
    // If the three BOM bytes stayed in the text, the first line would not start with "[" and
    // section S would be lost.
    writeRaw("\xEF\xBB\xBF[S]\nk=" + QString::fromUtf8("中文").toUtf8() + "\n");
    IniFile ini(path());
    EXPECT_EQ(ini.sections(), QStringList({"S"}));
    EXPECT_EQ(ini.readString("S", "k"), QString::fromUtf8("中文"));
    ini.writeString("S", "k2", "v");
    EXPECT_EQ(readRaw(), QString::fromUtf8("[S]\nk=中文\nk2=v\n").toUtf8());
}

TEST_F(IniFileTest, ObjectsOnOnePathSeeEachOthersWrites)
{
    IniFile a(path());
    IniFile b(path());
    EXPECT_EQ(b.readString("S", "k", "none"), "none");
    // Values of the same size, written in quick succession.
    for (int i = 0; i < 20; ++i) {
        a.writeInteger("S", "k", i % 10);
        EXPECT_EQ(b.readInteger("S", "k", -1), i % 10);
        b.writeInteger("S", "other", i % 10);
        EXPECT_EQ(a.readInteger("S", "other", -1), i % 10);
    }
    // Rewritten in place by someone else: same inode, same size.
    writeRaw("[S]\nk=X\nother=Y\n");
    EXPECT_EQ(a.readString("S", "k"), "X");
    // A write through one object keeps a key written through the other.
    a.writeString("S", "k", "Z");
    EXPECT_EQ(b.readString("S", "other"), "Y");
    EXPECT_EQ(readRaw(), QByteArray("[S]\nk=Z\nother=Y\n"));

    // b has already read section S from this file, so it must drop what it knew once the file is
    // gone.
    QFile::remove(path());
    EXPECT_FALSE(b.sectionExists("S"));
}

TEST_F(IniFileTest, RefusesWhatTheFormatCannotHold)
{
    writeRaw("[S]\nk=1\n");
    IniFile ini(path());
    // Each row has one part that would read back as something else: "a]b" would close the header
    // early, "a=b" would become key a, ";k" and "#k" would become comments, and a line break would
    // split the value over two lines.
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"", "k", "v"},
        {"  ", "k", "v"},
        {"a]b", "k", "v"},
        {"a\nb", "k", "v"},
        {"S", "", "v"},
        {"S", "a=b", "v"},
        {"S", ";k", "v"},
        {"S", "#k", "v"},
        {"S", "[k", "v"},
        {"S", "k", "line\nbreak"},
        {"S", "k", "cr\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.section << " / " << c.key << " / " << c.value);
        EXPECT_THROW(ini.writeString(c.section, c.key, c.value), IniFileError);
    }
    // The refusal has to come before anything is written, so after all the failed calls the file
    // still holds its first content.
    EXPECT_EQ(readRaw(), QByteArray("[S]\nk=1\n"));
}

// The failure names the file and says what went wrong in the program's
// words (windows show it after "保存设置失败！原因："): no English but the path.
TEST_F(IniFileTest, FailuresThrowNamingThePath)
{
    const auto told = [](const std::function<void()>& use, const QString& path) {
        try {
            use();
            ADD_FAILURE() << "no error";
        } catch (const IniFileError& e) {
            const QString text = QString::fromStdString(e.what());
            EXPECT_TRUE(text.contains(QDir::toNativeSeparators(path))) << e.what();
            // The full path must be removed before its folder. The other way round the folder
            // would be cut out of the path, the full path would no longer match, and the "Default"
            // left over would count as English.
            const QString rest = QString(text)
                                     .remove(QDir::toNativeSeparators(path))
                                     .remove(QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
            EXPECT_FALSE(rest.contains(QRegularExpression(QStringLiteral("[A-Za-z]{4,}")))) << e.what();
        }
    };
    // A plain file where a folder is needed makes the write fail whatever rights the user has,
    // which permission bits would not do for root.
    writeRaw("not a folder", dir.filePath("blocker"));
    const QString blockedPath = dir.filePath("blocker/Default.ini");
    IniFile blocked(blockedPath);
    told([&] { blocked.writeString("S", "k", "v"); }, blockedPath);

    // A path that exists but cannot be read must not look like an empty file
    // that the next write would overwrite.
    ASSERT_TRUE(QDir(dir.path()).mkdir("Folder.ini"));
    const QString folderPath = dir.filePath("Folder.ini");
    IniFile folder(folderPath);
    told([&] { folder.readString("S", "k"); }, folderPath);
    told([&] { folder.writeString("S", "k", "v"); }, folderPath);
}
