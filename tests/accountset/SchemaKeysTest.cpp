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

LC_INSTANTIATE_DB_TESTS(SchemaKeysTest);
