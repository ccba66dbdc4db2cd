// Generating account sets from the dictionary on both kinds: keys, seed rows
// of formal and demonstration sets, extra line columns, the fixed indexes, the
// dictionary copy, replacing an old set and failing without leaving half a set.
#include "accountset/AccountSetCreator.h"
#include "accountset/DemoSet.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace lc;
using namespace lc::accountset;
using lc::db::ConnectionSpec;
using lc::db::Database;
using lc::db::DbKind;
using lc::test::ScriptedInteraction;

namespace {

// A word of a library's or the system's English; names in brackets are none.
bool creationTextHasEnglish(const QString& text)
{
    // Strips bracketed parts such as [BM_TCBL.dat], since file and field names may be Latin
    // without the message being English.
    static const QRegularExpression named(QStringLiteral("\\[[^\\]]*\\]"));
    // Needs four letters or underscores in a row, so "SQL" passes unnoticed while "error" is
    // caught. A table name such as BM_TCBL matches too, so callers remove it first when it stands
    // outside brackets.
    static const QRegularExpression word(QStringLiteral("[A-Za-z_]{4,}"));
    return word.match(QString(text).remove(named)).hasMatch();
}

// Each table serves a different check: BM_TCBL has one key and nullable numbers, BM_SP holds
// sample goods, GG_LOGX has an identity and a time default, XSD_MX is a bill's line table that can
// get extra columns, and T_UNUSED is marked IsUse = F and must not be created.
const QString kTables = QStringLiteral(R"(
[BM_TCBL]
ID = 100
DisplayName = 提成比例
IsType = 1
columns:
BM | varchar(2)    | not null |
MC | varchar(20)   | null     |
SX | numeric(16,4) | null     |
XX | numeric(16,4) | null     |
BL | numeric(16,4) | null     |

[BM_SP]
ID = 110
DisplayName = 商品
IsType = 1
columns:
BM | varchar(20) | not null |
MC | varchar(50) | null     |
JP | varchar(20) | null     |
HH | varchar(20) | null     |
TM | varchar(30) | null     |

[GG_LOGX]
ID = 120
DisplayName = 日志
IsType = 9
IsEnd = T
columns:
ID | identity    | not null |
NR | varchar(50) | null     |
RQ | datetime    | null     | @@datetime

[XSD_MX]
ID = 130
DisplayName = 销售单明细
IsType = 2
BillName = 销售单
columns:
ID | varchar(20) | not null |
XH | int         | not null |
SL | numeric(16,4) | null   | default 0

[T_UNUSED]
ID = 140
DisplayName = 不用的表
IsType = 9
IsUse = F
columns:
BM | varchar(2) | not null |
)");

// The default is an unclosed parenthesis. The dictionary parser has to let it through, so that the
// failure comes from the database while the table is being created.
const QString kBadTable = QStringLiteral(R"(
[T_BAD]
ID = 105
DisplayName = 坏表
IsType = 9
columns:
BM | varchar(2) | not null |
MC | varchar(2) | null     | default (
)");

// Merges the test tables into the shipped dictionary, which describes the set's own dictionary
// tables. The bad table is added on request, so the other tests run without a creation error.
schema::SchemaDictionary dictionary(bool withBadTable = false)
{
    auto d = schema::SchemaDictionary::loadFile(test::sourceDataDir() +
                                                QStringLiteral("/schema/accountset/00-dictionary.schema"));
    d.merge(schema::SchemaDictionary::parse(kTables, QStringLiteral("test")));
    if (withBadTable)
        d.merge(schema::SchemaDictionary::parse(kBadTable, QStringLiteral("bad")));
    return d;
}

// ASSERT_TRUE needs a function returning void and leaves only this helper, so a failed open marks
// the test as failed but does not stop SetUp. The file is closed when f goes out of scope.
void writeFile(const QString& path, const QString& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

class AccountSetCreatorTest : public test::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // The base class may skip the test, for instance when its kind of database is not
        // available. A skip in the base call does not end this function, so it has to be checked
        // here.
        if (IsSkipped())
            return;
        share = seeds.path();
        // The seed file differs from the table on purpose. GONE is no column of BM_TCBL, \N in the
        // first row stands for NULL, and the second row has an empty MC, so the tests can tell
        // NULL from empty text.
        writeFile(share + QStringLiteral("/BM_TCBL.dat"),
                  QStringLiteral("#lanchuan-table 1\n#table BM_TCBL\n"
                                 "BM:varchar(2)\tMC:varchar(20)\tSX:numeric(16,4)\tXX:numeric(16,4)\tGONE:varchar(5)\n"
                                 "01\t一级\t0.5\t\\N\tzz\n"
                                 "02\t\t1.25\t3\tzz\n"));
        // A sample row: it lies in the shared folder next to the seeds, yet must appear only in a
        // demonstration set.
        writeFile(share + QStringLiteral("/BM_SP.dat"),
                  QStringLiteral("#lanchuan-table 1\n#table BM_SP\nBM:varchar(20)\tMC:varchar(50)\n"
                                 "0001\t演示手机\n"));
        // Has a single column and the code 09, which the shared file lacks, so a count shows which
        // of the two files was loaded.
        writeFile(demoDir.path() + QStringLiteral("/BM_TCBL.dat"),
                  QStringLiteral("#lanchuan-table 1\n#table BM_TCBL\nBM:varchar(2)\n09\n"));
        // Starts at ID 7 and not 1, so that numbering which ignores seeded rows would show.
        writeFile(share + QStringLiteral("/GG_LOGX.dat"),
                  QStringLiteral("#lanchuan-table 1\n#table GG_LOGX\nID:identity\tNR:varchar(50)\n"
                                 "7\tseeded\n"));
    }
    void TearDown() override
    {
        // The name is set by the first create() on PostgreSQL, so there is nothing to drop for
        // SQLite or for a test that never called it. SQLite files go with their temporary folder.
        if (!pgName.isEmpty()) {
            Database maint(*test::postgresServer());
            maint.open();
            test::dropTestDatabase(maint, pgName);
        }
    }

    // Creates a set of the test's kind; returns whether the creator succeeded.
    bool create(const schema::SchemaDictionary& dict, bool demo, int cmMax = 0)
    {
        AccountSetCreator creator(dict, ui);
        CreationOptions o;
        o.demo = demo;
        o.cmMax = cmMax;
        o.shareDataDir = share;
        o.demoDataDir = demoDir.path();
        if (kind() == DbKind::SQLite)
            return creator.createSqlite(sqlitePath(), o);
        // The name is made once per test and kept, so a second create() meets the set left by the
        // first. The process id, as in lc_create_4321, keeps test runs in parallel from sharing a
        // database.
        if (pgName.isEmpty())
            pgName = QStringLiteral("lc_create_%1").arg(QCoreApplication::applicationPid());
        return creator.createPostgres(*test::postgresServer(), pgName, o);
    }
    QString sqlitePath() const { return dir.path() + QStringLiteral("/DATA/shop.db"); }
    bool setExists()
    {
        if (kind() == DbKind::SQLite)
            return QFile::exists(sqlitePath());
        // Asks through the server's own connection, because connecting to the set itself would
        // fail when it does not exist.
        Database maint(*test::postgresServer());
        maint.open();
        return maint.scalar(QStringLiteral("select count(*) from pg_database where datname=?"), {pgName}).toInt() > 0;
    }
    // Opens a fresh connection to the finished set, so the tests read what was really stored and
    // not the creator's state. The caller owns it and should let it go before the set is created
    // again.
    std::unique_ptr<Database> open()
    {
        ConnectionSpec spec = kind() == DbKind::SQLite ? ConnectionSpec::sqlite(sqlitePath()) : *test::postgresServer();
        if (kind() == DbKind::PostgreSQL)
            spec.databaseName = pgName;
        auto db = std::make_unique<Database>(spec);
        db->open();
        return db;
    }
    int count(Database& db, const QString& sql) { return db.scalar(sql).toInt(); }

    QTemporaryDir dir, seeds, demoDir;
    QString share, pgName;
    ScriptedInteraction ui;
};

} // namespace

TEST_P(AccountSetCreatorTest, FormalSetHasSystemSeedsButNoSampleRows)
{
    // On failure the messages shown to the user are printed, since create() itself returns just a
    // bool.
    ASSERT_TRUE(create(dictionary(), false)) << ui.texts().join(u'\n').toStdString();
    auto db = open();
    EXPECT_EQ(count(*db, QStringLiteral("select count(*) from BM_SP")), 0);
    EXPECT_EQ(count(*db, QStringLiteral("select count(*) from BM_TCBL where BM='09'")), 0);
    EXPECT_EQ(count(*db, QStringLiteral("select count(*) from BM_TCBL")), 2);
    // Seed fields the table lacks are dropped; NULL and empty text stay apart.
    EXPECT_EQ(count(*db, QStringLiteral("select count(*) from BM_TCBL where XX is null")), 1);
    EXPECT_EQ(count(*db, QStringLiteral("select count(*) from BM_TCBL where MC=''")), 1);
    // Goes through Decimal because a numeric(16,4) column can come back as 1.2500, while the
    // expected text is 1.25.
    EXPECT_EQ(Decimal::fromVariant(db->scalar(QStringLiteral("select SX from BM_TCBL where BM='02'"))).toString(),
              QStringLiteral("1.25"));
    EXPECT_FALSE(db->tableExists(QStringLiteral("T_UNUSED")));
    // A smooth creation must not ask or report anything.
    EXPECT_TRUE(ui.shown().isEmpty());
}

TEST_P(AccountSetCreatorTest, DemonstrationSetLoadsTheSampleTablesAndItsOwnRows)
{
    ASSERT_TRUE(create(dictionary(), true));
    auto db = open();
    EXPECT_EQ(db->scalar(QStringLiteral("select MC from BM_SP where BM='0001'")).toString(), QStringLiteral("演示手机"));
    // A table of the demonstration folder takes its rows in place of the seed rows.
    EXPECT_EQ(count(*db, QStringLiteral("select count(*) from BM_TCBL")), 1);
    EXPECT_EQ(count(*db, QStringLiteral("select count(*) from BM_TCBL where BM='09'")), 1);
    // GG_LOGX has no file in the demonstration folder, so its row still comes from the shared one.
    EXPECT_EQ(count(*db, QStringLiteral("select count(*) from GG_LOGX")), 1);
}

TEST_P(AccountSetCreatorTest, KeysDefaultsIdentityAndIndexes)
{
    ASSERT_TRUE(create(dictionary(), false));
    auto db = open();
    // BM is the only key of BM_TCBL: the other columns are nullable.
    db->insertRow(QStringLiteral("BM_TCBL"), {{QStringLiteral("BM"), QStringLiteral("03")}});
    // The same key a second time must be refused, which proves that BM really became the primary
    // key.
    EXPECT_THROW(db->insertRow(QStringLiteral("BM_TCBL"), {{QStringLiteral("BM"), QStringLiteral("03")}}), db::DbError);
    EXPECT_EQ(db->column(QStringLiteral("BM_TCBL"), QStringLiteral("SX"))->scale, 4);
    // Identity numbering continues after the seeded rows; @@datetime stamps local time.
    db->insertRow(QStringLiteral("GG_LOGX"), {{QStringLiteral("NR"), QStringLiteral("next")}});
    // The seeded row holds 7, so the next number must be 8. Numbering that started afresh would
    // give 1.
    EXPECT_EQ(db->scalar(QStringLiteral("select ID from GG_LOGX where NR='next'")).toInt(), 8);
    const QDateTime rq = db::parseStoredDateTime(db->scalar(QStringLiteral("select RQ from GG_LOGX where NR='next'")));
    // Two minutes either way allow for a slow run, yet a time stored in UTC would fail wherever
    // the local zone is further off than that.
    EXPECT_LT(std::abs(rq.secsTo(QDateTime::currentDateTime())), 120);
    // The fixed indexes of the tables this dictionary has.
    const QString indexSql = kind() == DbKind::SQLite
                                 ? QStringLiteral("select count(*) from sqlite_master where type='index' and lower(name)=lower(?)")
                                 : QStringLiteral("select count(*) from pg_indexes where indexname=lower(?)");
    for (const char* index : {"INDEX_BM_SP_JP", "INDEX_BM_SP_HH", "INDEX_BM_SP_TM"})
        EXPECT_EQ(db->scalar(indexSql, {QLatin1String(index)}).toInt(), 1) << index;
    // An index whose table is not in the dictionary is passed over without an error.
    EXPECT_EQ(db->scalar(indexSql, {QStringLiteral("INDEX_XSD_ZB_ZDR")}).toInt(), 0);
}

TEST_P(AccountSetCreatorTest, ExtraLineColumnsFollowCmMax)
{
    ASSERT_TRUE(create(dictionary(), false, 3));
    {
        auto db = open();
        // A cmMax of 3 gives CMFB and C1 to C3. C4 is checked for the upper end, and BM_TCBL to
        // show that tables other than bill lines are left alone.
        for (const char* c : {"CMFB", "C1", "C2", "C3"})
            EXPECT_TRUE(db->column(QStringLiteral("XSD_MX"), QLatin1String(c))) << c;
        EXPECT_FALSE(db->column(QStringLiteral("XSD_MX"), QStringLiteral("C4")));
        EXPECT_FALSE(db->column(QStringLiteral("BM_TCBL"), QStringLiteral("CMFB")));
    }
    // The set from the first part still exists, so the creator asks before replacing it. The block
    // above has already closed its connection.
    ui.answerYes();
    ASSERT_TRUE(create(dictionary(), false, 0));
    auto db = open();
    EXPECT_FALSE(db->column(QStringLiteral("XSD_MX"), QStringLiteral("CMFB")));
    EXPECT_FALSE(db->column(QStringLiteral("XSD_MX"), QStringLiteral("C1")));
}

TEST_P(AccountSetCreatorTest, TheSetCarriesItsOwnCopyOfTheWholeDictionary)
{
    const auto dict = dictionary();
    ASSERT_TRUE(create(dict, false));
    auto db = open();
    // Every row, also those of tables not generated.
    EXPECT_EQ(count(*db, QStringLiteral("select count(*) from GG_TB_ZB")), dict.tables().size());
    // T_UNUSED is not created as a table, but its description must still be in the copy.
    EXPECT_EQ(count(*db, QStringLiteral("select count(*) from GG_TB_ZB where TableName='T_UNUSED'")), 1);
    int columns = 0;
    for (const auto& t : dict.tables())
        columns += int(t.columns.size());
    EXPECT_EQ(count(*db, QStringLiteral("select count(*) from GG_TB_MX")), columns);
    // Reads the copy back through the dictionary class, so the bill name, the IsEnd flag and the
    // composed type text are checked as well as the row counts.
    const auto copy = schema::SchemaDictionary::fromDatabase(*db, QStringLiteral("GG_TB_ZB"), QStringLiteral("GG_TB_MX"));
    EXPECT_EQ(copy.table(QStringLiteral("XSD_MX"))->billName, QStringLiteral("销售单"));
    EXPECT_TRUE(copy.table(QStringLiteral("GG_LOGX"))->isEnd);
    EXPECT_EQ(copy.table(QStringLiteral("BM_TCBL"))->column(QStringLiteral("SX"))->typeText(), QStringLiteral("numeric(16,4)"));
}

TEST_P(AccountSetCreatorTest, ReplacingAnExistingSetAsksFirst)
{
    ASSERT_TRUE(create(dictionary(), false));
    {
        auto db = open();
        // The row 99 is in no seed file, so it marks the old set: present means the set was kept,
        // gone means it was rebuilt.
        db->insertRow(QStringLiteral("BM_TCBL"), {{QStringLiteral("BM"), QStringLiteral("99")}});
    }
    // Refusing makes create() return false and must leave the existing set as it was.
    ui.answerNo();
    EXPECT_FALSE(create(dictionary(), false));
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("已存在，您确信要重新创建吗?")));
    {
        auto db = open();
        EXPECT_EQ(count(*db, QStringLiteral("select count(*) from BM_TCBL where BM='99'")), 1);
    }
    ui.answerYes();
    EXPECT_TRUE(create(dictionary(), false));
    auto db = open();
    EXPECT_EQ(count(*db, QStringLiteral("select count(*) from BM_TCBL where BM='99'")), 0);
}

TEST_P(AccountSetCreatorTest, ASqliteSetAndItsJournalsAreReadableByTheOwnerOnly)
{
    if (kind() != DbKind::SQLite)
        GTEST_SKIP() << "a file of its own only on SQLite";
    // With this mask a file made in the ordinary way would be readable by group and others, so the
    // check passes only if the creator restricts the file itself.
    const mode_t oldMask = ::umask(022);
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    for (int round = 0; round < 2; ++round) {  // new, then replacing the old set
        SCOPED_TRACE(round);
        ui.answerYes();
        ASSERT_TRUE(create(dictionary(), false));
        EXPECT_EQ(QFile::permissions(sqlitePath()) & others, QFile::Permissions());
        // Kept open during the checks, because SQLite normally removes both side files when the
        // last connection closes.
        auto db = open();  // WAL: a write makes -wal and -shm
        db->insertRow(QStringLiteral("BM_TCBL"), {{QStringLiteral("BM"), QStringLiteral("99")}});
        for (const char* suffix : {"-wal", "-shm"}) {
            const QString journal = sqlitePath() + QLatin1String(suffix);
            ASSERT_TRUE(QFile::exists(journal)) << suffix;
            EXPECT_EQ(QFile::permissions(journal) & others, QFile::Permissions()) << suffix;
        }
    }
    ::umask(oldMask);
}

TEST_P(AccountSetCreatorTest, AFailedTableStopsWithoutLeavingHalfASet)
{
    // The answer applies to the question whether to go on after T_BAD failed; refusing it gives up
    // the whole set.
    ui.answerNo();
    EXPECT_FALSE(create(dictionary(true), false));
    ASSERT_FALSE(ui.shown().isEmpty());
    EXPECT_TRUE(ui.shown().first().text.startsWith(QStringLiteral("创建系统表T_BAD失败！原因：")));
    EXPECT_TRUE(ui.shown().first().text.endsWith(QStringLiteral("继续吗？")));
    EXPECT_FALSE(setExists());
    if (kind() == DbKind::SQLite) {
        // The unfinished work file must be gone too, not just the set under its final name.
        EXPECT_FALSE(QFile::exists(sqlitePath() + QStringLiteral(".new")));
    }

    // Going on leaves the failed table out and builds the rest.
    ui.answerYes();
    EXPECT_TRUE(create(dictionary(true), false));
    auto db = open();
    EXPECT_FALSE(db->tableExists(QStringLiteral("T_BAD")));
    // Both seed rows are there, so seeding was still carried out after the failed table.
    EXPECT_EQ(count(*db, QStringLiteral("select count(*) from BM_TCBL")), 2);
}

TEST_P(AccountSetCreatorTest, ABrokenSeedFileAsksWhetherToGoOn)
{
    // Replaces the good seed file from SetUp, since opening with WriteOnly cuts off the old
    // contents.
    writeFile(share + QStringLiteral("/BM_TCBL.dat"), QStringLiteral("not a table file\n"));
    ui.answerYes();
    ASSERT_TRUE(create(dictionary(), false));
    EXPECT_TRUE(ui.shown().first().text.startsWith(QStringLiteral("导入BM_TCBL失败！原因：")));
    EXPECT_TRUE(ui.shown().first().text.contains(QStringLiteral("BM_TCBL.dat]第1行：不是数据表文件")))
        << ui.shown().first().text.toStdString();
    // The table name is taken out first because it would itself count as a Latin word. The path in
    // brackets is removed by the helper.
    EXPECT_FALSE(creationTextHasEnglish(QString(ui.shown().first().text).remove(QStringLiteral("BM_TCBL"))))
        << ui.shown().first().text.toStdString();
    auto db = open();
    // The broken file leaves its table created but empty, while the row of GG_LOGX shows that the
    // other seeds still went in.
    EXPECT_EQ(count(*db, QStringLiteral("select count(*) from BM_TCBL")), 0);
    EXPECT_EQ(count(*db, QStringLiteral("select count(*) from GG_LOGX")), 1);
}

TEST_P(AccountSetCreatorTest, DatabaseNamesAreValidatedBeforeAnyStatement)
{
    // A SQLite set has a path in place of a database name, so only the empty path is tested here.
    if (kind() == DbKind::SQLite) {
        AccountSetCreator creator(dictionary(), ui);
        EXPECT_FALSE(creator.createSqlite(QString(), {}));
        EXPECT_EQ(ui.lastText(), QStringLiteral("[数据库文件]没有填写！"));
        return;
    }
    const auto dict = dictionary();
    AccountSetCreator creator(dict, ui);
    // The quote would end a quoted identifier and turn the rest into a statement of its own, so
    // the name has to be refused before it gets into any SQL.
    EXPECT_FALSE(creator.createPostgres(*test::postgresServer(), QStringLiteral("x\"; drop database postgres; --"), {}));
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("[数据库]名称只能由字母、数字和下划线组成")));
    // The empty name has its own message, separate from the one about forbidden characters. pgName
    // stays empty in this test, so TearDown drops nothing.
    EXPECT_FALSE(creator.createPostgres(*test::postgresServer(), QString(), {}));
    EXPECT_EQ(ui.lastText(), QStringLiteral("[数据库]没有填写！"));
}

// A TEST_P body runs only once it is instantiated; this line supplies the kinds of database that
// kind() returns.
LC_INSTANTIATE_DB_TESTS(AccountSetCreatorTest);

// The demonstration set that cannot be made (a folder where its file goes)
// is told in the program's words, both on the way and when the program
// gives up on it.
TEST(DemoAccountSetTest, AFailedCreationIsToldInTheProgramsWords)
{
    test::TestHome home;
    const QString file = home.root() + QStringLiteral("/DATA/demo.db");
    // Makes demo.db a folder, so no file can be written under that name and the creation has to
    // fail.
    ASSERT_TRUE(QDir().mkpath(file));
    ScriptedInteraction ui;
    ui.answerYes();  // replace what is there
    try {
        ensureDemoAccountSet(home.home(), ui);
        // Reached only if no exception came. FAIL records the failure and leaves the test, so the
        // checks after the catch do not run.
        FAIL() << "the set was made";
    } catch (const std::exception& e) {
        const QString text = db::failureText(e);
        EXPECT_EQ(text, QStringLiteral("演示账套没有创建成功，程序不能继续运行。"));
    }
    // The exception carries the closing sentence, while the reason was already shown through ui;
    // both have to be in the program's own language.
    ASSERT_FALSE(ui.texts().isEmpty());
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("创建数据库失败！原因：无法写入"))) << ui.lastText().toStdString();
    // The path is removed before the search, since its Latin folder names would otherwise count as
    // English.
    for (const QString& text : ui.texts())
        EXPECT_FALSE(creationTextHasEnglish(QString(text).remove(file))) << text.toStdString();
}
