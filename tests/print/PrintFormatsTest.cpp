/*
 * Checks which print template file a bill or report gets, and what is in it. The fixture joins a
 * test database, a temporary home folder, PrintFormat.ini and a LoginState; a test changes one of
 * these and then asks a new PrintFormats for the result. Mode "1" looks for a file in the
 * station's folders, with PrintFormat.ini overriding the database row, and mode "2" extracts the
 * template stored in the row to the global folder unless the file there is recent enough. The mode
 * comes from the employee's row, or is "2" for the login "admin". Two plain tests at the end cover
 * helpers that need no database.
 */
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "platform/IniFile.h"
#include "print/PrintFormats.h"
#include "print/PrintVariables.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace lc;
using namespace lc::print;
using lc::test::field;

namespace {

// Creates the parent folders too, so tests can name deep paths directly. A failed ASSERT leaves
// only this helper, not the test that called it. The data is on disk when the function returns,
// since the QFile closes as it goes out of scope.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that is missing or can't be opened gives an empty array, so a comparison with expected
// non-empty bytes also proves that the file exists.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opened ReadWrite because WriteOnly would truncate the file. Call it after writeFile, as writing
// sets the time anew.
void setModified(const QString& path, const QDateTime& time)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
}

// One title band with one text object, just enough for a saved and reloaded template to be
// compared as a whole. The bracketed fields stay plain text here; nothing is printed.
ReportTemplate smallTemplate(const QString& title)
{
    ReportTemplate t;
    t.title = title;
    Band b;
    b.type = BandType::Title;
    ReportObject o;
    o.text = QStringLiteral("[TITLE] [SQL_ZB.\"ID\"]");
    b.objects.append(o);
    t.bands.append(b);
    return t;
}

// Holds the state that decides the outcome: rows in BM_YG (mode per employee), GG_PZ (bills) and
// GG_BB (reports), the ini file and the login. By default the user is "zhang" with own formats for
// bills (1) and global ones for reports (2).
class PrintFormatsTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip in the base class only returns from the base's SetUp, so without this check the
        // lines below would go on to use a database that may not be there.
        if (IsSkipped())
            return;
        ini = std::make_unique<IniFile>(home.home().printFormatIni());
        state.loginName = QStringLiteral("zhang");
        state.operatorCode = QStringLiteral("001");
        // BM must equal state.operatorCode, as the mode is read from that employee's row.
        db().insertRow(QStringLiteral("BM_YG"), {{QStringLiteral("BM"), QStringLiteral("001")},
                                                  {QStringLiteral("MC"), QStringLiteral("张三")},
                                                  {QStringLiteral("PrintFormatDJ"), QStringLiteral("1")},
                                                  {QStringLiteral("PrintFormatBB"), QStringLiteral("2")}});
        // Leaves both format tables empty, so that a lookup can find only rows a test has added.
        db().exec(QStringLiteral("delete from GG_PZ"));
        db().exec(QStringLiteral("delete from GG_BB"));
        addBillFormat(1, QStringLiteral("XSD"), QStringLiteral("销售出库单"), QStringLiteral("销售单.lct"));
    }

    // Preview, 7 rows and 1 copy are fixed, so tests can tell the row's values from those they put
    // into the ini file (12 and 3, for example).
    void addBillFormat(int id, const QString& shortName, const QString& fullName, const QString& fileName,
                       const QString& attribute = {})
    {
        db().insertRow(QStringLiteral("GG_PZ"), {{QStringLiteral("ID"), id},
                                                  {QStringLiteral("ShortName"), shortName},
                                                  {QStringLiteral("FullName"), fullName},
                                                  {QStringLiteral("Attribute"), attribute},
                                                  {QStringLiteral("FileName"), fileName},
                                                  {QStringLiteral("Preview"), QStringLiteral("T")},
                                                  {QStringLiteral("AllRows"), 7},
                                                  {QStringLiteral("AllCopies"), 1},
                                                  {QStringLiteral("IsPrint"), QStringLiteral("T")}});
    }

    // What the administrator's setup stores: the file's bytes and the time.
    void storeFileData(const QString& table, const QString& shortName, const QByteArray& fileBytes, const QDateTime& at)
    {
        // Only updates, so the format's row must have been added before; with no matching
        // ShortName nothing would be stored. AddDate is what the age of an extracted file is
        // compared with.
        db().updateRows(table,
                        {{QStringLiteral("FileData"), toStoredBytes(fileBytes, QStringLiteral("x.lct"))},
                         {QStringLiteral("AddDate"), at}},
                        {{QStringLiteral("ShortName"), shortName}});
    }

    // A new object for each call, so that changes made to the login, the ini file or the database
    // between two calls take part in the next lookup.
    PrintFormats formats() { return PrintFormats(db(), state, home.home(), *ini); }
    QString dj(const QString& rel) { return home.path(QStringLiteral("PrintFormatDJ/") + rel); }

    // Declared outside the tests' bodies, so each test gets its own home folder, ini file and
    // login, and the files of one can't satisfy the lookup of another.
    lc::test::TestHome home;
    std::unique_ptr<IniFile> ini;
    LoginState state;
};

} // namespace

TEST_P(PrintFormatsTest, OwnFormatPrefersTheOwnFolderThenTheShippedOne)
{
    // The row says Preview "T", so a result of false can only come from the ini file.
    ini->writeString(QStringLiteral("XSD"), QStringLiteral("Preview"), QStringLiteral("0"));
    writeFile(dj(QStringLiteral("销售出库单/销售单.lct")), "shipped");
    ResolvedFormat r = formats().getBillPrintFormat(QStringLiteral("XSD"));
    EXPECT_EQ(r.mode, QStringLiteral("1"));
    EXPECT_EQ(r.fileName, dj(QStringLiteral("销售出库单/销售单.lct")));
    EXPECT_FALSE(r.preview) << "PrintFormat.ini's preview wins over the row's";
    EXPECT_EQ(r.row.fullName, QStringLiteral("销售出库单"));

    // The shipped file is still there, so this shows the order of the two folders and not just
    // that the second one is searched.
    writeFile(dj(QStringLiteral("自定义打印格式/销售出库单/销售单.lct")), "own");
    r = formats().getBillPrintFormat(QStringLiteral("XSD"));
    EXPECT_EQ(r.fileName, dj(QStringLiteral("自定义打印格式/销售出库单/销售单.lct")));

    // A name of the station's own in PrintFormat.ini; a missing file gives no name.
    ini->writeString(QStringLiteral("XSD"), QStringLiteral("FileName"), QStringLiteral("另一个.lct"));
    // The row's own 销售单.lct exists in both folders at this point. An ini name that isn't found
    // therefore gives an empty result and no fallback to the row's file.
    EXPECT_TRUE(formats().getBillPrintFormat(QStringLiteral("XSD")).fileName.isEmpty());
    const QString elsewhere = home.path(QStringLiteral("mine/单据.lct"));
    writeFile(elsewhere, "x");
    // An absolute path in the ini file is used as it stands, outside the format folders.
    ini->writeString(QStringLiteral("XSD"), QStringLiteral("FileName"), elsewhere);
    EXPECT_EQ(formats().getBillPrintFormat(QStringLiteral("XSD")).fileName, elsewhere);
}

TEST_P(PrintFormatsTest, OwnFormatsTakeRowsAndCopiesFromTheIniForListedKindsOnly)
{
    addBillFormat(2, QStringLiteral("SD"), QStringLiteral("某单"), QStringLiteral("a.lct"));
    // Both kinds get the same ini entries, so any difference in the result comes from the kind
    // alone.
    for (const char* kind : {"XSD", "SD"}) {
        ini->writeInteger(QString::fromLatin1(kind), QStringLiteral("AllRows"), 12);
        ini->writeInteger(QString::fromLatin1(kind), QStringLiteral("AllCopies"), 3);
    }
    const ResolvedFormat xsd = formats().getBillPrintFormat(QStringLiteral("XSD"));
    EXPECT_EQ(xsd.row.allRows, 12);
    EXPECT_EQ(xsd.row.allCopies, 3);
    const ResolvedFormat sd = formats().getBillPrintFormat(QStringLiteral("SD"));
    EXPECT_EQ(sd.row.allRows, 7) << "\"SD\" is inside the list's text but is no listed kind";
    EXPECT_EQ(sd.row.allCopies, 1);
}

TEST_P(PrintFormatsTest, GlobalTemplateRoundTripsThroughTheDatabase)
{
    // The employee's row still asks for mode 1; the login name by itself switches to the global
    // format.
    state.loginName = QStringLiteral("admin");
    QTemporaryDir dir;
    const ReportTemplate tpl = smallTemplate(QStringLiteral("销售出库单"));
    const QString source = dir.filePath(QStringLiteral("销售单.lct"));
    tpl.save(source);
    const QDateTime added(QDate(2024, 3, 12), QTime(10, 0, 1));
    storeFileData(QStringLiteral("GG_PZ"), QStringLiteral("XSD"), readFile(source), added);
    // The stored form is compressed, so equal bytes after extraction below prove that it was
    // unpacked on the way out.
    EXPECT_TRUE(isCompressedTemplate(db().scalar(QStringLiteral("select FileData from GG_PZ where ShortName='XSD'")).toByteArray()));

    // The file name passed by the caller plays no part in mode 2; the name is built from the row
    // as full name + 打印格式 + extension.
    const ResolvedFormat r = formats().getBillPrintFormat(QStringLiteral("XSD"), QStringLiteral("ignored.lct"));
    EXPECT_EQ(r.mode, QStringLiteral("2"));
    EXPECT_TRUE(r.preview);
    EXPECT_EQ(r.fileName, dj(QStringLiteral("全局打印格式/销售出库单打印格式.lct")));
    EXPECT_EQ(readFile(r.fileName), readFile(source)) << "extracted as plain XML";
    EXPECT_EQ(ReportTemplate::load(r.fileName), tpl);
}

TEST_P(PrintFormatsTest, GlobalFileOlderThanAddDateIsReplaced)
{
    state.loginName = QStringLiteral("admin");
    // The attribute goes between 打印格式 and the extension, giving 销售出库单打印格式(二).lct.
    db().updateRows(QStringLiteral("GG_PZ"), {{QStringLiteral("Attribute"), QStringLiteral("(二)")}},
                    {{QStringLiteral("ShortName"), QStringLiteral("XSD")}});
    const QDateTime added(QDate(2024, 3, 12), QTime(10, 0, 1)); // odd second: DOS times step by two
    storeFileData(QStringLiteral("GG_PZ"), QStringLiteral("XSD"), "from the database", added);
    const QString path = dj(QStringLiteral("全局打印格式/销售出库单打印格式(二).lct"));

    // The stored date is used to the second, not rounded down to an even one. Were 10:00:01 taken
    // as 10:00:00, the file of 10:00:00 would count as equally old and be kept, but it has to be
    // replaced.
    struct Case {
        QDateTime fileTime;
        bool replaced;
    } cases[] = {
        {added.addSecs(-60), true},
        {added.addSecs(-1), true},  // 10:00:00 is earlier than 10:00:01
        {added.addSecs(1), false},  // 10:00:02
        {added.addDays(1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileTime.toString().toStdString());
        writeFile(path, "edited on the station");
        // Has to follow writeFile, which leaves the current time on the file and would make every
        // case look newer than the database.
        setModified(path, c.fileTime);
        EXPECT_EQ(formats().getBillPrintFormat(QStringLiteral("XSD")).fileName, path);
        // The path is the same whether or not the file was replaced, so only the content tells the
        // two outcomes apart.
        EXPECT_EQ(readFile(path), c.replaced ? QByteArray("from the database") : QByteArray("edited on the station"));
    }
    // An equally old file (same DOS time) is used as it is.
    db().updateRows(QStringLiteral("GG_PZ"), {{QStringLiteral("AddDate"), QDateTime(QDate(2024, 3, 12), QTime(10, 0, 2))}},
                    {{QStringLiteral("ShortName"), QStringLiteral("XSD")}});
    writeFile(path, "same age");
    setModified(path, QDateTime(QDate(2024, 3, 12), QTime(10, 0, 2)));
    formats().getBillPrintFormat(QStringLiteral("XSD"));
    EXPECT_EQ(readFile(path), QByteArray("same age"));
}

TEST_P(PrintFormatsTest, ModesFollowTheEmployeeAndReportsUseGG_BB)
{
    // Reports have a table and a top folder of their own, PrintFormatBB, but follow the same
    // naming as bills.
    db().insertRow(QStringLiteral("GG_BB"), {{QStringLiteral("ID"), 33},
                                              {QStringLiteral("ShortName"), QStringLiteral("KC004")},
                                              {QStringLiteral("FullName"), QStringLiteral("库龄分析表")},
                                              {QStringLiteral("FileName"), QStringLiteral("库龄.lct")},
                                              {QStringLiteral("Preview"), QStringLiteral("F")}});
    const ReportTemplate tpl = smallTemplate(QStringLiteral("库龄分析表"));
    storeFileData(QStringLiteral("GG_BB"), QStringLiteral("KC004"), tpl.toXml(), QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    // BM_YG.PrintFormatBB is '2': the global report format even for a user.
    ResolvedFormat r;
    // Resolves and loads in one call; the optional is tested before it is read, and r receives the
    // resolution for the checks on mode and path.
    const auto loaded = formats().loadReportPrintFormat(QStringLiteral("KC004"), &r);
    EXPECT_EQ(r.mode, QStringLiteral("2"));
    EXPECT_EQ(r.fileName, home.path(QStringLiteral("PrintFormatBB/全局打印格式/库龄分析表打印格式.lct")));
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(*loaded, tpl);

    // A mode that is neither keeps what the caller had.
    db().updateRows(QStringLiteral("BM_YG"), {{QStringLiteral("PrintFormatDJ"), QStringLiteral("3")}},
                    {{QStringLiteral("BM"), QStringLiteral("001")}});
    const QString mine = home.path(QStringLiteral("x.lct"));
    writeFile(mine, "x");
    // With mode "3" neither the folders nor the database template is used, and the caller's file
    // comes back because it exists. The call after it passes a file that doesn't exist and gets an
    // empty name.
    r = formats().getBillPrintFormat(QStringLiteral("XSD"), mine, true);
    EXPECT_EQ(r.fileName, mine);
    EXPECT_TRUE(r.preview);
    EXPECT_TRUE(formats().getBillPrintFormat(QStringLiteral("XSD"), home.path(QStringLiteral("none.lct"))).fileName.isEmpty());
}

// Full name, attribute and extension all become part of the global file name, so each of them is
// tried with separators or "..". The expected answer is no file name at all, not a cleaned-up one.
TEST_P(PrintFormatsTest, NamesFromTheDatabaseNeverLeaveTheFormatFolders)
{
    struct Case {
        const char* fullName;
        const char* attribute;
        const char* fileName;
    } cases[] = {
        {"../../outside", "", "a.lct"},
        {"销售出库单", "/../../x", "a.lct"},
        {"销售出库单", "", "a.lct/../../x"},     // the extension is the text after the last point
        {"..", "", "a.lct"},
        {"销售出库单", "a\\b", "a.lct"},
    };
    // Where the first case would lead: from PrintFormatDJ/全局打印格式, "../../outside" climbs to the
    // home folder, and 打印格式.lct is added to it.
    const QString outside = home.path(QStringLiteral("outside打印格式.lct"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fullName);
        db().updateRows(QStringLiteral("GG_PZ"),
                        {{QStringLiteral("FullName"), QString::fromUtf8(c.fullName)},
                         {QStringLiteral("Attribute"), QString::fromUtf8(c.attribute)},
                         {QStringLiteral("FileName"), QString::fromUtf8(c.fileName)}},
                        {{QStringLiteral("ShortName"), QStringLiteral("XSD")}});
        storeFileData(QStringLiteral("GG_PZ"), QStringLiteral("XSD"), "data", QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
        // Each row is tried in both modes, first the global one as admin and then the own one as
        // zhang. The global mode also has to report a problem, so that the user learns why there
        // is no format.
        state.loginName = QStringLiteral("admin");
        ResolvedFormat r = formats().getBillPrintFormat(QStringLiteral("XSD"));
        EXPECT_TRUE(r.fileName.isEmpty());
        EXPECT_FALSE(r.problem.isEmpty());
        state.loginName = QStringLiteral("zhang");
        r = formats().getBillPrintFormat(QStringLiteral("XSD"));
        EXPECT_TRUE(r.fileName.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(outside));
    EXPECT_FALSE(QFile::exists(home.path(QStringLiteral("../outside打印格式.lct"))));
    // A relative path in the database row is not followed either.
    db().updateRows(QStringLiteral("GG_PZ"),
                    {{QStringLiteral("FullName"), QStringLiteral("销售出库单")}, {QStringLiteral("FileName"), QStringLiteral("../../Default.ini")}},
                    {{QStringLiteral("ShortName"), QStringLiteral("XSD")}});
    // The login is still zhang, so this is mode 1 with a valid full name; only the row's file name
    // climbs out, from PrintFormatDJ/销售出库单 to the home folder.
    EXPECT_TRUE(formats().getBillPrintFormat(QStringLiteral("XSD")).fileName.isEmpty());
}

// TEST_P bodies run only for a suite that is instantiated. The tests below use plain TEST and work
// without the fixture.
LC_INSTANTIATE_DB_TESTS(PrintFormatsTest);

// A complete state gives false and shows nothing. Any one empty value gives true together with a
// single warning that tells the user where to enter the data.
TEST(PrintHelpersTest, CompanyDataMissingWhileAnyValueIsEmpty)
{
    LoginState state;
    state.companyName = QStringLiteral("测试商店有限公司");
    state.companyShortName = QStringLiteral("测试商店");
    state.companyAddress = QStringLiteral("中山路1号");
    state.companyPhone = QStringLiteral("12345678");
    lc::test::ScriptedInteraction ui;
    EXPECT_FALSE(companyDataMissing(state, ui));
    EXPECT_TRUE(ui.shown().isEmpty());
    // Pointers to members let one loop empty each of the four fields in turn. Every round starts
    // from a copy of the complete state, so exactly one value is missing.
    for (QString LoginState::*member : {&LoginState::companyName, &LoginState::companyShortName,
                                        &LoginState::companyAddress, &LoginState::companyPhone}) {
        LoginState s = state;
        s.*member = QString();
        // Drops the message of the round before; otherwise the count of 1 would hold only the
        // first time.
        ui.clear();
        EXPECT_TRUE(companyDataMissing(s, ui));
        ASSERT_EQ(ui.shown().size(), 1);
        EXPECT_EQ(ui.shown()[0].caption, QStringLiteral("提示："));
        EXPECT_EQ(ui.shown()[0].text, QStringLiteral("请先在[系统维护->帐套选项->常规]中设置本单位的全称、简称、地址及电话！"));
        EXPECT_EQ(ui.shown()[0].icon, MsgIcon::Warning);
    }
}

TEST(PrintHelpersTest, FileDateTimes)
{
    QTemporaryDir dir;
    // A missing file gives an invalid QDateTime and no error.
    EXPECT_FALSE(getFileDateTime(dir.filePath(QStringLiteral("none")), 1).isValid());
    const QString path = dir.filePath(QStringLiteral("a.lct"));
    writeFile(path, "x");
    const QDateTime t(QDate(2023, 5, 6), QTime(7, 8, 9, 500));
    setModified(path, t);
    // Kind 1 is the modification time, returned with its 500 milliseconds; the rounding to DOS
    // time is a separate step. Kinds 0 and 2 are times the test doesn't set, so only their
    // validity is checked.
    EXPECT_EQ(getFileDateTime(path, 1), t);
    EXPECT_TRUE(getFileDateTime(path, 0).isValid());
    EXPECT_TRUE(getFileDateTime(path, 2).isValid());
    // DOS times count in steps of two seconds and round down: 07:08:09.500 becomes 07:08:08.
    EXPECT_EQ(dosFileTime(t), QDateTime(QDate(2023, 5, 6), QTime(7, 8, 8)));
}
