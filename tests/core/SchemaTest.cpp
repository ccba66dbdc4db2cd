// The schema dictionary: its text format, its checks and the DDL it becomes.
#include "core/db/Database.h"
#include "core/schema/ColumnFit.h"
#include "core/schema/DdlGenerator.h"
#include "core/schema/SchemaDictionary.h"
#include "support/TestDatabase.h"
#include "support/TestHome.h"

#include <QTemporaryDir>

using namespace lc;
using namespace lc::schema;

namespace {

// One well-formed table shared by the parse test and the DDL test. A column line is name, type,
// nullness, default and remark, split by bars, and the last two may be missing, as on SX, XX and
// BL. IsUse and IsEnd are not given, so the tests see their defaults.
const QString kTcbl = QStringLiteral(R"(
# commission rates
[BM_TCBL]
ID = 1230
DisplayName = 提成比例
IsType = 1
IsExecute = T
columns:
BM | varchar(2)    | not null |            | 编码
MC | varchar(20)   | null     |            | 名称
SX | numeric(16,4) | null     |
XX | numeric(16,4) | null     |
BL | numeric(16,4) | null     |
)");

} // namespace

TEST(SchemaTest, ParsesTablesColumnsAndFlags)
{
    // The second argument names the source of the text and turns up in error messages, as the
    // x.schema check further down shows.
    const SchemaDictionary d = SchemaDictionary::parse(kTcbl, QStringLiteral("t"));
    ASSERT_EQ(d.tables().size(), 1);
    const TableDef& t = d.tables().first();
    EXPECT_EQ(t.name, QStringLiteral("BM_TCBL"));
    EXPECT_EQ(t.id, 1230);
    EXPECT_EQ(t.isType, QStringLiteral("1"));
    EXPECT_TRUE(t.isUse);      // default
    EXPECT_TRUE(t.isExecute);  // given
    EXPECT_FALSE(t.isEnd);     // default
    ASSERT_EQ(t.columns.size(), 5);
    EXPECT_EQ(t.columns[0].xh, 1);
    EXPECT_EQ(t.columns[2].typeText(), QStringLiteral("numeric(16,4)"));
    EXPECT_EQ(t.columns[0].remark, QStringLiteral("编码"));
    // The format has no key marker: the key is made of the columns declared not null, here just
    // BM.
    EXPECT_EQ(t.keyColumns(), QStringList{QStringLiteral("BM")});
    EXPECT_NO_THROW(d.validate());
}

TEST(SchemaTest, RefusesMalformedDictionaries)
{
    struct Case {
        const char* what;
        QString text;
        // True when parse itself must throw. False when the text must parse and the error has to
        // come from validate.
        bool atParse;
    };
    // The texts aim at one rule apiece. The nullable identity has a second column B as key, else
    // the missing key could be refused instead. T and t clash even with IDs 1 and 2, so table
    // names are compared without regard to case.
    const Case cases[] = {
        {"column before a table", QStringLiteral("columns:\nA | int | not null"), true},
        {"table without ID", QStringLiteral("[T]\nDisplayName = x\ncolumns:\nA | int | not null"), true},
        {"bad nullness", QStringLiteral("[T]\nID = 1\ncolumns:\nA | int | maybe"), true},
        {"bad flag", QStringLiteral("[T]\nID = 1\nIsUse = yes\ncolumns:\nA | int | not null"), true},
        {"unknown key", QStringLiteral("[T]\nID = 1\nColour = red\ncolumns:\nA | int | not null"), true},
        {"same table twice", QStringLiteral("[T]\nID = 1\ncolumns:\nA | int | not null\n[t]\nID = 2\ncolumns:\nA | int | not null"), true},
        {"same ID twice", QStringLiteral("[T]\nID = 1\ncolumns:\nA | int | not null\n[U]\nID = 1\ncolumns:\nA | int | not null"), true},
        {"no key", QStringLiteral("[T]\nID = 1\ncolumns:\nA | int | null"), false},
        {"reserved word", QStringLiteral("[T]\nID = 1\ncolumns:\nDefault | int | not null"), false},
        {"varchar without width", QStringLiteral("[T]\nID = 1\ncolumns:\nA | varchar | not null"), false},
        {"numeric without scale", QStringLiteral("[T]\nID = 1\ncolumns:\nA | numeric(16) | not null"), false},
        {"nullable identity", QStringLiteral("[T]\nID = 1\ncolumns:\nA | identity | null\nB | int | not null"), false},
        {"bad column name", QStringLiteral("[T]\nID = 1\ncolumns:\nA-B | int | not null"), false},
    };
    for (const Case& c : cases) {
        if (c.atParse) {
            EXPECT_THROW(SchemaDictionary::parse(c.text, QStringLiteral("t")), SchemaError) << c.what;
        } else {
            // Parsed outside EXPECT_THROW, so a parse that throws too early fails the test and
            // does not pass for the validate error.
            const SchemaDictionary d = SchemaDictionary::parse(c.text, QStringLiteral("t"));
            EXPECT_THROW(d.validate(), SchemaError) << c.what;
        }
    }
    try {
        SchemaDictionary::parse(QStringLiteral("[T]\nID = 1\ncolumns:\nA | int | maybe"), QStringLiteral("x.schema"));
    } catch (const SchemaError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("x.schema:4"))) << e.message().toStdString();
    }
}

TEST(SchemaTest, GeneratesTheDdlOfEachKind)
{
    const SchemaDictionary d = SchemaDictionary::parse(kTcbl, QStringLiteral("t"));
    const TableDef& t = d.tables().first();
    EXPECT_EQ(DdlGenerator(db::DbKind::PostgreSQL).createTable(t),
              QStringLiteral("create table BM_TCBL(BM varchar(2) not null,MC varchar(20) null,"
                             "SX numeric(16,4) null,XX numeric(16,4) null,BL numeric(16,4) null,"
                             "constraint BM_TCBL_INDEX primary key(BM))"));
    // SQLite does not enforce the width of a varchar, so the generator adds a length check, 2 for
    // BM and 20 for MC. PostgreSQL enforces the width and needs none.
    EXPECT_EQ(DdlGenerator(db::DbKind::SQLite).createTable(t),
              QStringLiteral("create table BM_TCBL(BM varchar(2) not null check(length(BM)<=2),"
                             "MC varchar(20) null check(length(MC)<=20),"
                             "SX numeric(16,4) null,XX numeric(16,4) null,BL numeric(16,4) null,"
                             "constraint BM_TCBL_INDEX primary key(BM))"));

    ColumnDef stamp;
    stamp.name = QStringLiteral("RQ");
    stamp.type = QStringLiteral("datetime");
    // A marker and not SQL: each database kind gets its own expression for the current local time.
    stamp.defaultClause = QStringLiteral("@@datetime");
    EXPECT_EQ(DdlGenerator(db::DbKind::PostgreSQL).columnDefinition(stamp, false),
              QStringLiteral("RQ timestamp(0) default localtimestamp(0)"));
    // SQLite takes an expression as a default only in parentheses, and its datetime('now') is UTC
    // unless localtime is asked for.
    EXPECT_EQ(DdlGenerator(db::DbKind::SQLite).columnDefinition(stamp, false),
              QStringLiteral("RQ datetime default (datetime('now','localtime'))"));
    // A default on a key column is ignored.
    stamp.allowNull = false;
    EXPECT_EQ(DdlGenerator(db::DbKind::PostgreSQL).columnDefinition(stamp, true), QStringLiteral("RQ timestamp(0) not null"));
}

TEST(SchemaTest, IdentityKeysOnBothKinds)
{
    const SchemaDictionary d = SchemaDictionary::parse(QStringLiteral(
        "[GG_X]\nID = 1\ncolumns:\nID | identity | not null\nNR | varchar(10) | null\n"), QStringLiteral("t"));
    const TableDef& t = d.tables().first();
    // SQLite allows autoincrement only on a column declared integer primary key, so the key sits
    // in the column itself and the separate constraint must go; keeping both would declare two
    // primary keys.
    EXPECT_EQ(DdlGenerator(db::DbKind::SQLite).createTable(t),
              QStringLiteral("create table GG_X(ID integer primary key autoincrement,NR varchar(10) null check(length(NR)<=10))"));
    // "By default", as opposed to "always", lets an insert supply its own ID. The key stays a
    // named constraint, as for a table without identity.
    EXPECT_EQ(DdlGenerator(db::DbKind::PostgreSQL).createTable(t),
              QStringLiteral("create table GG_X(ID integer generated by default as identity not null,"
                             "NR varchar(10) null,constraint GG_X_INDEX primary key(ID))"));
}

TEST(SchemaTest, ShippedDictionaryIsValidAndSurvivesADatabaseRoundTrip)
{
    const SchemaDictionary& shipped = test::shippedDictionary();
    ASSERT_FALSE(shipped.isEmpty());
    for (const char* name : {"GG_TB_ZB", "GG_TB_MX", "GG_XTBL", "BM_YG", "GG_LSH", "GG_LOG", "GG_TB_XS", "GG_QX",
                             "BM_CK", "BM_BM"})
        EXPECT_NE(shipped.table(QLatin1String(name)), nullptr) << name;

    // The registry of a program home holds the same dictionary as its rows.
    test::TestHome home;
    db::Database zt(db::ConnectionSpec::sqlite(home.home().registryPath()));
    zt.open();
    const SchemaDictionary back = SchemaDictionary::fromDatabase(zt);
    EXPECT_EQ(back.checksum(), shipped.checksum());
}

// A number against its column's digits, at the bounds: what rounds to the
// column's places and then has more whole digits than it holds is refused,
// whichever way the check reads it.
TEST(ColumnFitTest, ANumberFitsItsColumnUpToItsLastWholeDigitAfterRounding)
{
    struct Case {
        int precision, scale;
        const char16_t* value;
        bool fits;
    };
    // numeric(10,2) leaves 8 whole digits: 99999999.994 rounds to 99999999.99 and fits,
    // 99999999.995 rounds to 100000000.00 with 9 and does not. With precision equal to scale no
    // whole digit is left, so 0.99995, rounded to 1.0000, is refused. The 18-digit values with a
    // fraction are beyond what a double tells apart, so they need exact decimal arithmetic.
    const Case cases[] = {
        {10, 2, u"9999999.99", true},   {10, 2, u"99999999.99", true},     {10, 2, u"99999999.994", true},
        {10, 2, u"99999999.995", false}, {10, 2, u"-99999999.995", false}, {10, 2, u"100000000", false},
        {10, 2, u"0.000000000000000000000000001", true}, {4, 4, u"0.99994", true}, {4, 4, u"0.99995", false},
        {4, 4, u"1", false},            {18, 0, u"999999999999999999.4", true},
        {18, 0, u"999999999999999999.5", false},         {3, 0, u"-999", true}, {3, 0, u"-1000", false},
    };
    for (const Case& c : cases) {
        const QString value = QString::fromUtf16(c.value);
        // numberMisfit answers with a text about the problem, so an empty result means the number
        // fits.
        EXPECT_EQ(numberMisfit(c.precision, c.scale, Decimal::fromString(value)).isEmpty(), c.fits)
            << c.precision << "," << c.scale << " " << value.toStdString();
    }
}
