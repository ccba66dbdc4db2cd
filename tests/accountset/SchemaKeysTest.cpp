// The keys and widths the program relies on, checked in generated account
// sets of both kinds: a change of the dictionary that would break a caller
// shows up here first.
#include "core/db/Database.h"
#include "support/TestDatabase.h"

#include <QRegularExpression>

using namespace lc;
using lc::db::Database;
using lc::db::DbKind;

namespace {

struct KeyCase {
    const char* table;
    const char* key; // the primary key columns, comma-separated, in column order
};

// Keys that code looks rows up by (and upserts on).
const KeyCase kKeys[] = {
    {"GG_TB_ZB", "TableName"},
    {"GG_TB_MX", "TableName,XH"},
    {"GG_XTBL", "ID"},
    {"GG_LSH", "YGBM,DJLX,RQ"},
    {"GG_LOG", "ID"},
    {"GG_QX", "BM"},
    {"GG_TB_XS", "XH"},
    {"BM_YG", "BM"},
    {"BM_CK", "BM"},
    {"BM_BM", "BM"},
    {"BM_TCBL", "BM"},
    {"BM_WLDW", "BM"},
    {"BM_SP", "BM"},
    {"BM_SPLB", "BM"},
    {"BM_JSFS", "BM"},
    {"SP_PRICE", "CKBM,SPBM"},
    {"KC_KCDTB", "CKBM,SPBM,YSBM,CHKH"},
    {"QCKCD_ZB", "ID"},
    {"QCKCD_MX", "ID,XH"},
    {"GG_TB_GS", "CZYBM,BBName,XH"},
    // One signing per employee, day, shift and sign type, whichever station takes it.
    {"KQ_BC", "BM"},
    {"KQ_JL", "RQ,YGBM,BCBM,QDLX"},
    // The purchasing, sales and repair bills: header, lines, settlement lines.
    {"DHD_ZB", "ID"}, {"DHD_MX", "ID,XH"}, {"DHD_JS", "ID,XH"},
    {"RKD_ZB", "ID"}, {"RKD_MX", "ID,XH"}, {"RKD_JS", "ID,XH"},
    {"THD_ZB", "ID"}, {"THD_MX", "ID,XH"}, {"THD_JS", "ID,XH"},
    {"XDD_ZB", "ID"}, {"XDD_MX", "ID,XH"}, {"XDD_JS", "ID,XH"},
    {"XSD_ZB", "ID"}, {"XSD_MX", "ID,XH"}, {"XSD_JS", "ID,XH"},
    {"XTD_ZB", "ID"}, {"XTD_MX", "ID,XH"}, {"XTD_JS", "ID,XH"},
    {"BHD_ZB", "ID"}, {"BHD_MX", "ID,XH"},
    {"WXD_ZB", "ID"}, {"WXD_MX", "ID,XH"}, {"WXD_JS", "ID,XH"},
};

struct WidthCase {
    const char* table;
    const char* column;
    const char* type; // "varchar(n)" means at least n; "numeric(p,s)" exactly
};

const WidthCase kWidths[] = {
    {"BM_TCBL", "BM", "varchar(2)"},
    {"BM_TCBL", "SX", "numeric(16,4)"},
    {"GG_LSH", "YGBM", "varchar(4)"},
    {"GG_LSH", "RQ", "varchar(8)"},       // yyyymmdd text
    {"QCKCD_ZB", "ID", "varchar(16)"},    // bill numbers: yymmdd + operator + station + serial
    {"GG_LOG", "CONTENT", "varchar(100)"},
    {"GG_QX", "ZJF", "varchar(16)"},
    {"BM_YG", "MM", "varchar(100)"},      // salted password hashes
    {"GG_XTBL", "AdminPassword", "varchar(100)"},
    {"GG_XTBL", "SoftVersion", "varchar(10)"},
    {"KC_KCDTB", "CHKH", "varchar(20)"},  // IMEI numbers have 15 digits
    {"KC_KCDTB", "KCSL", "numeric(16,4)"},
    {"KC_KCDTB", "KCJE", "numeric(16,4)"},
    {"BM_WLDW", "WLYE", "numeric(16,4)"},
    {"BM_SP", "JP", "varchar(20)"},
    {"GG_TB_MX", "MR", "varchar(50)"},
    {"KQ_JL", "BZ", "varchar(250)"},       // the clock's remark
    // Bill fields that other bills, the approval and the reports rely on.
    {"RKD_ZB", "ID", "varchar(30)"},
    {"RKD_ZB", "PZH", "varchar(30)"},
    {"RKD_ZB", "ID_DHD", "varchar(30)"},   // the order the receipt was copied from
    {"RKD_ZB", "DWMC", "varchar(60)"},     // as wide as BM_WLDW.MC
    {"RKD_MX", "PFJ", "numeric(16,4)"},
    {"RKD_MX", "FLAG", "varchar(1)"},      // label-printing mark
    {"RKD_MX", "CHKH", "varchar(30)"},
    {"RKD_JS", "JSJE", "numeric(16,4)"},
    {"RKD_JS", "KMQC", "varchar(100)"},    // as wide as BM_JSFS.KMQC
    {"DHD_MX", "YDSL", "numeric(16,4)"},
    {"DHD_MX", "WDSL", "numeric(16,4)"},
    {"DHD_ZB", "ZZ", "varchar(1)"},
    {"THD_ZB", "SKQX", "integer"},
    {"XDD_MX", "KCSL", "numeric(16,4)"},
    {"XSD_ZB", "ID_JBD", "varchar(30)"},
    {"XSD_ZB", "JQH", "varchar(30)"},
    {"XSD_ZB", "J6", "numeric(16,4)"},
    {"XSD_MX", "XSCB", "numeric(16,4)"},
    {"XSD_MX", "XSML", "numeric(16,4)"},
    {"XSD_MX", "ZP", "varchar(1)"},
    {"XSD_JS", "DXJF", "numeric(16,4)"},
    {"XTD_ZB", "BCJF", "numeric(16,4)"},
    {"XTD_MX", "CBJJ", "numeric(16,4)"},
    {"BHD_ZB", "ID_XDD", "varchar(30)"},
    {"WXD_ZB", "WXZT", "varchar(10)"},
    {"WXD_MX", "XSCB", "numeric(16,4)"},
    {"WXD_JS", "LX", "integer"},
};

QStringList primaryKey(Database& db, const QString& table)
{
    QStringList keys;
    if (db.kind() == DbKind::SQLite) {
        db::Query q = db.query(QStringLiteral("select name, pk from pragma_table_info(?) where pk>0 order by pk"), {table});
        while (q.next())
            keys << q.value(0).toString();
    } else {
        db::Query q = db.query(QStringLiteral(
                                   "select a.attname from pg_index i join pg_class c on c.oid=i.indrelid "
                                   "join pg_attribute a on a.attrelid=c.oid and a.attnum=any(i.indkey) "
                                   "where i.indisprimary and c.relname=lower(cast(? as varchar)) order by a.attnum"),
                               {table});
        while (q.next())
            keys << q.value(0).toString();
    }
    return keys;
}

// "varchar(20)" / "numeric(16,4)" as the database declares the column.
QString declaredType(Database& db, const QString& table, const QString& column)
{
    if (db.kind() == DbKind::SQLite) {
        db::Query q = db.query(QStringLiteral("select type from pragma_table_info(?) where lower(name)=lower(?)"),
                               {table, column});
        return q.next() ? q.value(0).toString().toLower().remove(u' ') : QString();
    }
    db::Query q = db.query(QStringLiteral(
                               "select data_type, character_maximum_length, numeric_precision, numeric_scale "
                               "from information_schema.columns where table_schema=current_schema() "
                               "and table_name=lower(cast(? as varchar)) and column_name=lower(cast(? as varchar))"),
                           {table, column});
    if (!q.next())
        return {};
    const QString type = q.value(0).toString();
    if (type == QLatin1String("character varying"))
        return QStringLiteral("varchar(%1)").arg(q.value(1).toInt());
    if (type == QLatin1String("numeric"))
        return QStringLiteral("numeric(%1,%2)").arg(q.value(2).toInt()).arg(q.value(3).toInt());
    return type;
}

class SchemaKeysTest : public test::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (!IsSkipped())
            set = std::make_unique<test::TestAccountSet>(kind());
    }
    std::unique_ptr<test::TestAccountSet> set;
};

} // namespace

TEST_P(SchemaKeysTest, KeysTheProgramLooksRowsUpBy)
{
    for (const KeyCase& c : kKeys) {
        const QString table = QLatin1String(c.table);
        QStringList expected = QString::fromLatin1(c.key).split(u',');
        QStringList actual = primaryKey(set->db(), table);
        for (QString& k : expected)
            k = k.toLower();
        for (QString& k : actual)
            k = k.toLower();
        EXPECT_EQ(actual, expected) << c.table;
    }
}

TEST_P(SchemaKeysTest, WidthsThatHoldWhatTheProgramWrites)
{
    static const QRegularExpression re(QStringLiteral("^(\\w+)\\((\\d+)(?:,(\\d+))?\\)$"));
    for (const WidthCase& c : kWidths) {
        const QString want = QLatin1String(c.type);
        const QString got = declaredType(set->db(), QLatin1String(c.table), QLatin1String(c.column));
        const auto w = re.match(want);
        const auto g = re.match(got);
        if (!w.hasMatch()) { // a type without width
            EXPECT_EQ(got, want) << c.table << "." << c.column;
            continue;
        }
        ASSERT_TRUE(g.hasMatch()) << c.table << "." << c.column << " is " << got.toStdString();
        EXPECT_EQ(g.captured(1), w.captured(1)) << c.table << "." << c.column;
        if (w.captured(1) == QLatin1String("varchar"))
            EXPECT_GE(g.captured(2).toInt(), w.captured(2).toInt()) << c.table << "." << c.column;
        else
            EXPECT_EQ(got, want) << c.table << "." << c.column;
    }
}

TEST_P(SchemaKeysTest, EveryDictionaryTableInUseIsGenerated)
{
    const auto& dict = test::shippedDictionary();
    int generated = 0;
    for (const auto& t : dict.tables()) {
        if (!t.isUse)
            continue;
        EXPECT_TRUE(set->db().tableExists(t.name)) << t.name.toStdString();
        ++generated;
    }
    EXPECT_GT(generated, 50);
}

// Reports read bills by date and partner and lines by goods over millions of
// rows; the replenishment request has no settlement lines.
TEST_P(SchemaKeysTest, BillTablesHaveTheirSpeedIndexes)
{
    const QString sql = kind() == DbKind::SQLite
                            ? QStringLiteral("select count(*) from sqlite_master where type='index' and lower(name)=lower(?)")
                            : QStringLiteral("select count(*) from pg_indexes where schemaname=current_schema() "
                                             "and indexname=lower(cast(? as varchar))");
    for (const char* kind : {"DHD", "RKD", "THD", "XDD", "XSD", "XTD", "BHD", "WXD"}) {
        QStringList indexes = {QStringLiteral("INDEX_%1_ZB_RQ"), QStringLiteral("INDEX_%1_MX_SPBM")};
        if (qstrcmp(kind, "BHD") != 0)
            indexes << QStringLiteral("INDEX_%1_ZB_DWBM_RQ");
        for (const QString& index : indexes)
            EXPECT_EQ(set->db().scalar(sql, {index.arg(QLatin1String(kind))}).toInt(), 1)
                << index.arg(QLatin1String(kind)).toStdString();
    }
    EXPECT_FALSE(set->db().tableExists(QStringLiteral("BHD_JS")));
}

// The goods and partner windows' trees find the categories of records that
// have no category row through an index on the category (within a kind of
// partner), not by reading every goods or partner row.
TEST_P(SchemaKeysTest, CategoryTreesHaveTheirIndexes)
{
    const QString sql = kind() == DbKind::SQLite
                            ? QStringLiteral("select count(*) from sqlite_master where type='index' and lower(name)=lower(?)")
                            : QStringLiteral("select count(*) from pg_indexes where schemaname=current_schema() "
                                             "and indexname=lower(cast(? as varchar))");
    for (const char* index : {"INDEX_BM_SP_LB", "INDEX_BM_WLDW_DWLX_LB"})
        EXPECT_EQ(set->db().scalar(sql, {QLatin1String(index)}).toInt(), 1) << index;
}

LC_INSTANTIATE_DB_TESTS(SchemaKeysTest);
