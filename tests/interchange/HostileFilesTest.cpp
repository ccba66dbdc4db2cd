// Files that are not what the clerk took them for, met where a clerk meets
// them: chosen as the account set at the login, received from a store at
// the head office, imported into a table. Each is told in the program's
// words naming the file, or the table and the key; the database's own text
// goes only to the log, and a file chosen as the set that is none is left
// exactly as it was.
#include "InterchangeTestSupport.h"

#include "accountset/AccountSetSetup.h"
#include "accountset/TableTransfer.h"
#include "core/DataModule.h"
#include "core/LoginService.h"
#include "core/Registry.h"
#include "interchange/Interchange.h"
#include "platform/GbkCodec.h"
#include "platform/IniFile.h"
#include "support/FileBytes.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <functional>

using namespace lc;
using namespace lc::interchange;
using namespace lc::test;

namespace {

// Login day, sale day and both ends of the exported range are this one date, so the sale X1 at
// 9:00 falls inside the range that storeFileWithALineTwice() exports.
const QDate kFilesDay(2024, 3, 12);

// The warnings the program writes to its log while one lives.
class LogCapture {
public:
    // The handler is process-wide, so one capture should live at a time. Each new one empties the
    // shared list, so lines from an earlier case can't satisfy a later check.
    LogCapture() : m_previous(qInstallMessageHandler(&LogCapture::keep)) { kept().clear(); }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    static QString text() { return kept().join(u'\n'); }

private:
    // Static because Qt takes a plain function pointer as handler, which can't carry an object.
    static QStringList& kept()
    {
        static QStringList lines;
        return lines;
    }
    // Keeps messages of every severity and doesn't pass them on, so the previous handler sees
    // nothing until the destructor puts it back.
    static void keep(QtMsgType, const QMessageLogContext&, const QString& line) { kept() << line; }
    QtMessageHandler m_previous;
};

// The file made unwritable for the test's life, to the superuser too (the
// file system's immutable flag) where the system allows it.
class ReadOnlyFile {
public:
    // Taking away the write bits stops an ordinary user, but the superuser passes permission
    // checks, so only then is the immutable flag tried. m_immutable records whether it was really
    // set; a refusal is no error here, and holds() tells the outcome.
    explicit ReadOnlyFile(const QString& path) : m_path(path)
    {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        if (::geteuid() == 0)
            m_immutable = setFlag(true);
    }
    ~ReadOnlyFile()
    {
        // The flag has to go before the permissions are restored: an immutable file refuses a
        // change of mode, and it can't be deleted with its folder either.
        if (m_immutable)
            setFlag(false);
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    }
    // Asks the system instead of relying on the constructor's steps. It is false, for instance,
    // for the superuser on a file system that doesn't take the flag.
    bool holds() const { return ::access(QFile::encodeName(m_path).constData(), W_OK) != 0; }

private:
    // Reads the file's flags, changes the one bit and writes them back, so the other flags
    // survive. Returns false if the file can't be opened or either call fails.
    bool setFlag(bool on)
    {
        // Read-only is enough for these calls, and the write bits are already gone when the
        // constructor gets here.
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        // The short circuit keeps flags that were never read from being written back.
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return ok;
    }
    QString m_path;
    bool m_immutable = false;
};

// A SQLite file made by `sql` (rollback journal: nothing lies beside it).
void makeSqliteFile(const QString& path, const QStringList& sql)
{
    db::ConnectionSpec spec = db::ConnectionSpec::sqlite(path, true);
    // With a write-ahead log, -wal and -shm files could appear beside the database, and the test
    // takes such files as a sign that the program touched it.
    spec.writeAheadLog = false;
    db::Database file(spec);
    file.open();
    for (const QString& s : sql)
        file.exec(s);
}

// Breaks the first page's tree (the schema) of a SQLite file.
void damageSchemaPage(const QString& path)
{
    QByteArray bytes = readBytes(path);
    // A failed ASSERT leaves only this helper, not the test that called it, and it compiles only
    // because the function returns void.
    ASSERT_GT(bytes.size(), 200);
    // SQLite's file header fills bytes 0 to 99 and the first page's tree header starts at 100.
    // Leaving the file header whole makes SQLite report a malformed database, where a broken one
    // would give "file is not a database".
    for (int i = 100; i < 112; ++i)
        bytes[i] = char(0xEE);
    writeBytes(path, bytes);
}

// The step that meets the file: login(), testConnection(), receive() or import(), picked by the
// switch in the test. Each returns an empty string if the step succeeded, else what was shown.
enum class Path { Login, SetupTest, Receive, Import };

class HostileFilesTest : public AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip in the base SetUp() returns only from that function, so without this check the
        // lines below would use a database that may not be there.
        if (IsSkipped())
            return;
        loginAsAdmin(state, kFilesDay);
        ini = std::make_unique<IniFile>(dir.filePath(QStringLiteral("Default.ini")));
        // These two partners are what the import cases export and collide with, and their row
        // count is the proof that a failed step changed nothing.
        addPartner(db(), QStringLiteral("P01"), QStringLiteral("深圳供应商"), 1);
        addPartner(db(), QStringLiteral("C01"), QStringLiteral("广州客户"), 2);
        addGoods(db(), QStringLiteral("G1"), QStringLiteral("手机"));
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    // What the login shows for a set whose file is `file`.
    QString login(const QString& file)
    {
        // A home of its own, so the hostile set is registered there and not in the fixture's own
        // account set.
        TestHome home;
        {
            // The inner block closes this connection to the registry before the data module starts
            // on the same home.
            db::Database zt(db::ConnectionSpec::sqlite(home.home().registryPath()));
            zt.open();
            AccountSetEntry e = AccountSetEntry::proposed(QDate::currentDate(), 0);
            e.name = QStringLiteral("所选账套");
            e.dbType = 0;
            e.dbName1 = file;
            Registry registry(zt);
            registry.append(e);
            // login() below is given no set name, so being the default is what leads it to this
            // file.
            registry.setDefault(e.name);
        }
        TFormDM dm(home.home());
        LoginService service(dm, ui, nullptr);
        // A registry that won't open is a failure of the setup, not of the chosen file; the prefix
        // keeps the two apart.
        if (!service.open())
            return QStringLiteral("registry: ") + ui.lastText();
        // Drops whatever open() showed, so that the text returned comes from the login itself.
        ui.clear();
        if (service.login(QStringLiteral("admin"), QStringLiteral("864"), false) == LoginService::Outcome::Accepted)
            return {};
        return ui.lastText();
    }

    // What "账套管理"'s connection test shows for a set whose file is `file`.
    QString testConnection(const QString& file)
    {
        TestHome home;
        db::Database zt(db::ConnectionSpec::sqlite(home.home().registryPath()));
        zt.open();
        const IniFile defaults(home.home().defaultIni());
        accountset::AccountSetSetup setup(home.home(), zt, defaults, ui, accountset::SetupOrigin::LoginDialog);
        // The entry is handed straight to the test and never appended to the registry, unlike in
        // login().
        AccountSetEntry e = AccountSetEntry::proposed(QDate::currentDate(), 0);
        e.name = QStringLiteral("所选账套");
        e.dbType = 0;
        e.dbName1 = file;
        ui.clear();
        return setup.testConnection(e) ? QString() : ui.lastText();
    }

    // What the head office shows and notes for the store file `file`.
    QString receive(const QString& file)
    {
        Interchange w(db(), state, *ini, ui);
        const QList<StoreRow> stores = {{QStringLiteral("02"), QStringLiteral("二店"), 0, file, true}};
        if (w.receiveStores(stores, tickedRows(db(), true, {QStringLiteral("XSD_ZB")}), false))
            return {};
        // Messages and memo are returned together, so the check for English text covers both
        // places where the head office reads about a store.
        return ui.texts().join(u'\n') + u'\n' + w.memo().join(u'\n');
    }

    // What the import of `table` from the folder shows.
    QString import(const QString& folder, accountset::TransferFileType type, accountset::TransferOperation op,
                   const QString& table)
    {
        accountset::TableTransfer transfer(db(), state, ui);
        // The answer is scripted before the run, which may ask for confirmation.
        ui.answerYes();
        if (transfer.run(folder, type, op, {table}, [](int, int) {}))
            return {};
        return ui.lastText();
    }

    // The partners exported as `type` into a folder of their own.
    QString exportPartners(accountset::TransferFileType type)
    {
        // The type's number keeps the formats apart. Both dBASE cases share one folder, and each
        // exports afresh before it is used.
        const QString folder = path(QStringLiteral("export%1").arg(int(type)));
        QDir().mkpath(folder);
        accountset::TableTransfer transfer(db(), state, ui);
        ui.answerYes();
        EXPECT_TRUE(transfer.run(folder, type, accountset::TransferOperation::Export, {QStringLiteral("BM_WLDW")},
                                 [](int, int) {}))
            << ui.lastText().toStdString();
        return folder;
    }

    // A store's file of today's sale X1 whose line 1 is in it twice (the
    // file's table without its key); the sale itself is gone here.
    QString storeFileWithALineTwice()
    {
        addSale(db(), QStringLiteral("X1"), QDateTime(kFilesDay, QTime(9, 0)), true, 1);
        const QString file = path(QStringLiteral("BusinessData02.db"));
        Interchange w(db(), state, *ini, ui);
        EXPECT_TRUE(w.exportBusiness(file, tickedRows(db(), true, {QStringLiteral("XSD_ZB")}), kFilesDay, kFilesDay, false))
            << ui.lastText().toStdString();
        // With the sale gone from this database, the only clash left on receiving is the one
        // inside the file.
        db().exec(QStringLiteral("delete from XSD_MX where ID='X1'"));
        db().exec(QStringLiteral("delete from XSD_ZB where ID='X1'"));
        db::Database f(db::ConnectionSpec::sqlite(file));
        f.open();
        // "create table as select" copies columns and rows but no primary key, which is what lets
        // the same line in twice. The rename then gives the copy the name the receiver looks for.
        f.exec(QStringLiteral("create table MX_COPY as select * from XSD_MX"));
        f.exec(QStringLiteral("drop table XSD_MX"));
        f.exec(QStringLiteral("alter table MX_COPY rename to XSD_MX"));
        // Doubles every row: the sale's single line becomes two with the same ID and XH.
        f.exec(QStringLiteral("insert into XSD_MX select * from XSD_MX"));
        return file;
    }

    // Holds the files and export folders of the cases and deletes them at the end, which is why
    // ReadOnlyFile must have undone its work by then.
    QTemporaryDir dir;
    LoginState state;
    std::unique_ptr<IniFile> ini;
    ScriptedInteraction ui;
};

// All cases run in table order on one database. For each, the file is made, its bytes and the
// partner count are noted, it is locked if asked, and the step runs with the log captured; then
// the shown text, the log, the file and the table are checked. Cases use different file names, and
// the imports rely on the partners having survived the earlier ones.
TEST_P(HostileFilesTest, EachIsToldInTheProgramsWordsAndAFileThatIsNoSetIsLeftAsItWas)
{
    using accountset::TransferFileType;
    using accountset::TransferOperation;
    const QString noSet = QStringLiteral("不是账套数据库");
    struct Case {
        const char* what;
        Path where;
        // Makes the file (or folder) the step takes; returns its path.
        std::function<QString()> make;
        // Filled while the table is built, before make has run, so the paths here must match those
        // make will use.
        QStringList says;       // what the clerk reads holds each of these
        // Null means the log isn't checked.
        const char* logged;     // the database's own text, in the log only
        bool untouched = false; // the file is exactly as it was made
        bool readOnly = false;  // the file is made unwritable first
        // Type and operation are read only for Path::Import. Under the default append, the records
        // clash with those already in the table; the replace cases fail on the file's own content.
        TransferFileType type = TransferFileType::Dat;
        TransferOperation op = TransferOperation::ImportAppend;
    };
    const QList<Case> cases = {
        {"a zero-length file chosen as the set", Path::Login,
         [&] {
             // SQLite opens a zero-length file as a valid empty database, so no database error
             // arises and the program itself has to notice. The untouched check shows that no
             // tables were created in it.
             writeBytes(path(QStringLiteral("zero.db")), {});
             return path(QStringLiteral("zero.db"));
         },
         {QStringLiteral("所选文件[%1]").arg(path(QStringLiteral("zero.db"))), noSet}, nullptr, true},
        {"an empty SQLite file chosen as the set", Path::Login,
         [&] {
             // Setting the version makes SQLite write its header, giving a real database file
             // without a single table.
             makeSqliteFile(path(QStringLiteral("empty.db")), {QStringLiteral("pragma user_version=1")});
             return path(QStringLiteral("empty.db"));
         },
         {QStringLiteral("所选文件[%1]").arg(path(QStringLiteral("empty.db"))), noSet}, nullptr, true},
        {"another program's database chosen as the set", Path::Login,
         [&] {
             makeSqliteFile(path(QStringLiteral("other.db")), {QStringLiteral("create table NOTES(ID int, TEXT varchar(20))")});
             return path(QStringLiteral("other.db"));
         },
         {QStringLiteral("所选文件[%1]").arg(path(QStringLiteral("other.db"))), noSet}, nullptr, true},
        {"a zero-length file tried as a set in the set list", Path::SetupTest,
         [&] {
             writeBytes(path(QStringLiteral("tried.db")), {});
             return path(QStringLiteral("tried.db"));
         },
         {QStringLiteral("所选文件[%1]").arg(path(QStringLiteral("tried.db"))), noSet}, nullptr, true},
        {"a text file chosen as the set", Path::Login,
         [&] {
             writeBytes(path(QStringLiteral("notes.db")), QByteArray("编码,名称\n001,手机\n").repeated(40));
             return path(QStringLiteral("notes.db"));
         },
         {QStringLiteral("所选文件[%1]").arg(path(QStringLiteral("notes.db"))), noSet}, "file is not a database", true},
        {"a set whose schema page is damaged", Path::Login,
         [&] {
             const QString file = path(QStringLiteral("damaged.db"));
             makeSqliteFile(file, {QStringLiteral("create table GG_XTBL(ID int)")});
             damageSchemaPage(file);
             return file;
         },
         {QStringLiteral("数据库文件[%1]已经损坏").arg(path(QStringLiteral("damaged.db")))}, "malformed"},
        {"a set on a disk it cannot write", Path::Login,
         [&] {
             const QString file = path(QStringLiteral("readonly.db"));
             makeSqliteFile(file, {QStringLiteral("create table GG_XTBL(ID int)")});
             return file;
         },
         {QStringLiteral("账套数据库文件[%1]是只读的").arg(path(QStringLiteral("readonly.db")))}, nullptr, true, true},
        {"a store file that is no database", Path::Receive,
         [&] {
             writeBytes(path(QStringLiteral("store.db")), QByteArray("not a store's file, only text ").repeated(40));
             return path(QStringLiteral("store.db"));
         },
         {QStringLiteral("文件[%1]不是数据库文件").arg(path(QStringLiteral("store.db")))}, "file is not a database"},
        {"a store file whose schema page is damaged", Path::Receive,
         [&] {
             const QString file = path(QStringLiteral("brokenstore.db"));
             makeSqliteFile(file, {QStringLiteral("create table XSD_ZB(ID varchar(20))")});
             damageSchemaPage(file);
             return file;
         },
         {QStringLiteral("数据库文件[%1]已经损坏").arg(path(QStringLiteral("brokenstore.db")))}, "malformed"},
        {"a store file holding a bill's line twice", Path::Receive, [&] { return storeFileWithALineTwice(); },
         {QStringLiteral("表[XSD_MX]中已经有[ID,XH]"), QStringLiteral("不能出现两次")}, nullptr},
        {"a table file holding a record twice", Path::Import,
         [&] {
             const QString folder = exportPartners(TransferFileType::Dat);
             const QString file = accountset::transferFilePath(folder, QStringLiteral("BM_WLDW"), TransferFileType::Dat);
             QByteArray bytes = readBytes(file);
             // The copy needs a line end before it, or it would run on from the last record.
             if (!bytes.endsWith('\n'))
                 bytes += '\n';
             // Appends the last line again. Searching from size - 2 skips the final line end: in
             // "a\nb\n" the search starts at 2 and finds the one at 1, so "b\n" is added. With two
             // partners the copy is the third record, the one the message names.
             bytes += bytes.mid(bytes.lastIndexOf('\n', bytes.size() - 2) + 1);
             writeBytes(file, bytes);
             return folder;
         },
         {QStringLiteral("BM_WLDW.dat]第3条记录：表[BM_WLDW]中已经有[BM]"), QStringLiteral("不能出现两次")}, nullptr,
         false, false, TransferFileType::Dat, TransferOperation::ImportReplace},
        {"a workbook of records the table holds", Path::Import, [&] { return exportPartners(TransferFileType::Xls); },
         {QStringLiteral("BM_WLDW.xlsx]第3行：表[BM_WLDW]中已经有[BM]"), QStringLiteral("不能出现两次")}, nullptr,
         false, false, TransferFileType::Xls},
        {"a dBASE table of records the table holds", Path::Import, [&] { return exportPartners(TransferFileType::Dbf); },
         {QStringLiteral("BM_WLDW.dbf]第1条记录：表[BM_WLDW]中已经有[BM]"), QStringLiteral("不能出现两次")}, nullptr,
         false, false, TransferFileType::Dbf},
        {"a dBASE text that is no GBK", Path::Import,
         [&] {
             const QString folder = exportPartners(TransferFileType::Dbf);
             const QString file = accountset::transferFilePath(folder, QStringLiteral("BM_WLDW"), TransferFileType::Dbf);
             QByteArray bytes = readBytes(file);
             const qsizetype at = bytes.indexOf(toGbk(QStringLiteral("广州客户")));
             EXPECT_GT(at, 0);
             // GBK takes two bytes for each of these characters, so offsets 2 and 3 are the second
             // one. Overwriting in place keeps the length, and with it the fixed-width records.
             // The message names record 1 because C01 precedes P01 in the export, though it was
             // added second.
             bytes[at + 2] = char(0x81); // a lead byte before one no GBK pair takes
             bytes[at + 3] = char(0x7F);
             writeBytes(file, bytes);
             return folder;
         },
         {QStringLiteral("BM_WLDW.dbf]不能读取：第1条记录[MC]的文字不是有效的GBK编码")}, nullptr, false, false, TransferFileType::Dbf,
         TransferOperation::ImportReplace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.clear();
        const QString made = c.make();
        // Noted after make and before locking or running the step. For imports this path is a
        // folder, and the value isn't compared.
        const QByteArray before = readBytes(made);
        const int partners = rowCount(db(), QStringLiteral("BM_WLDW"));
        // Lives to the end of the loop body, so the file is unlocked on every way out, including
        // the skip and a failed ASSERT.
        std::unique_ptr<ReadOnlyFile> readOnly;
        if (c.readOnly) {
            readOnly = std::make_unique<ReadOnlyFile>(made);
            if (!readOnly->holds()) {
                std::printf("skipped: %s (the file stays writable here)\n", c.what);
                continue;
            }
        }
        // Started after make, so database messages from preparing the file don't count.
        LogCapture log;
        QString shown;
        switch (c.where) {
        case Path::Login:
            shown = login(made);
            break;
        case Path::SetupTest:
            shown = testConnection(made);
            break;
        case Path::Receive:
            shown = receive(made);
            break;
        case Path::Import:
            shown = import(made, c.type, c.op, QStringLiteral("BM_WLDW"));
            break;
        }
        // Ends the whole test, so the remaining cases don't run; the EXPECT checks below let them
        // go on.
        ASSERT_FALSE(shown.isEmpty()) << "the step went through";
        for (const QString& part : c.says)
            EXPECT_TRUE(shown.contains(part)) << shown.toStdString();
        EXPECT_FALSE(hasEnglish(shown)) << shown.toStdString();
        if (c.logged) {
            EXPECT_TRUE(log.text().contains(QLatin1String(c.logged))) << log.text().toStdString();
        }
        if (c.untouched) {
            EXPECT_EQ(readBytes(made), before);
            // Catches a step that left the file's bytes alone but still opened it in a way that
            // leaves SQLite's side files behind.
            for (const char* beside : {"-journal", "-wal", "-shm"})
                EXPECT_FALSE(QFileInfo::exists(made + QLatin1String(beside))) << beside;
        }
        // Also holds for the replace imports: a run that fails on a record must not have cost the
        // table its old rows.
        EXPECT_EQ(rowCount(db(), QStringLiteral("BM_WLDW")), partners);
    }
}

LC_INSTANTIATE_DB_TESTS(HostileFilesTest);

} // namespace
