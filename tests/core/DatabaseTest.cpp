// The database layer on both kinds: exact decimals through numeric columns,
// date-times, case-insensitive search, upserts, transactions and the checks
// that keep input out of SQL text.
#include "core/RecordSet.h"
#include "core/db/CpuPlacement.h"
#include "core/db/Database.h"
#include "core/db/ReadRows.h"
#include "core/db/Transaction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QScopeGuard>

#include <atomic>
#include <functional>
#include <limits>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>

#ifdef Q_OS_LINUX
#include <sched.h>
#endif

using namespace lc;
using namespace lc::db;
using lc::test::AccountSetRecipe;
using lc::test::TestAccountSet;

using lc::test::dec;

namespace {

const schema::SchemaDictionary& layerDictionary()
{
    static const schema::SchemaDictionary dict = schema::SchemaDictionary::parse(QStringLiteral(R"(
[T_NUM]
ID = 1
DisplayName = 数值
IsType = 9
columns:
BM  | varchar(10)   | not null |
JE  | numeric(16,4) | null     |
JE2 | numeric(16,2) | null     | default 0
RQ  | datetime      | null     |
MC  | varchar(40)   | null     |
PIC | image         | null     |

[T_WIDE]
ID = 3
DisplayName = 宽数值
IsType = 9
columns:
BM  | varchar(10)   | not null |
N   | bigint        | null     |
D   | numeric(30,4) | null     |
D0  | numeric(20,0) | null     |
F   | float         | null     |
MC  | varchar(40)   | null     |
PIC | image         | null     |

[T_LOG]
ID = 2
DisplayName = 日志
IsType = 9
columns:
ID     | identity     | not null |
NR     | varchar(50)  | null     |
RQ     | datetime     | null     | @@datetime
)"),
                                                                                       QStringLiteral("layer"));
    return dict;
}

class DatabaseTest : public lc::test::AccountSetTest {
protected:
    AccountSetRecipe recipe() const override
    {
        AccountSetRecipe r;
        r.dictionary = &layerDictionary();
        return r;
    }

    // Rows keyed "V<r>" (bulk inserted values) and "C<r>" (cells) read by
    // `sql` (its one parameter the key) as the row helper's row "R<r>" reads:
    // NULL or not, the type of value and the value, column by column.
    void expectStoredAsTheRowHelperStores(const QString& sql, int rows)
    {
        for (int r = 0; r < rows; ++r) {
            Query reference = db().query(sql, {QStringLiteral("R%1").arg(r)});
            ASSERT_TRUE(reference.next()) << r;
            for (const char* way : {"V", "C"}) {
                Query q = db().query(sql, {QString(QString::fromLatin1(way) + QString::number(r))});
                ASSERT_TRUE(q.next()) << way << r;
                for (int i = 0; i < q.columnCount(); ++i) {
                    const QVariant expected = reference.value(i);
                    EXPECT_EQ(q.value(i).isNull(), expected.isNull()) << way << r << ' ' << i;
                    EXPECT_EQ(q.value(i).metaType(), expected.metaType()) << way << r << ' ' << i;
                    EXPECT_EQ(q.value(i), expected) << way << r << ' ' << i << ' ' << expected.toString().toStdString();
                }
            }
        }
    }

    // T_NUM's rows by name for the held-writes tests: the insert of a code
    // and a name (run once by prepareNumInsert: only a prepared text is
    // held) and the count of a name's rows.
    const QString numInsert = QStringLiteral("insert into T_NUM(BM,MC) values(?,?)");
    const QString numCount = QStringLiteral("select count(*) from T_NUM where MC=?");
    void prepareNumInsert() { db().exec(numInsert, {QStringLiteral("p"), QStringLiteral("prepared")}); }
    int numRows(const char* mc) { return db().scalar(numCount, {QString::fromLatin1(mc)}).toInt(); }

    // The connection is left in no transaction: a row it writes now (into
    // T_NUM, MC "after") is seen by another connection at once.
    void expectNoTransactionLeft()
    {
        db().exec(QStringLiteral("insert into T_NUM(BM,MC) values('after','after')"));
        const std::unique_ptr<Database> other = set->connectAgain();
        EXPECT_EQ(other->scalar(QStringLiteral("select count(*) from T_NUM where MC='after'")).toInt(), 1);
    }
};

// A row's values in column order (a query, a SQLite or a libpq row).
template <class Row>
QVariantList valuesOf(const Row& r)
{
    QVariantList row;
    for (int c = 0; c < r.columnCount(); ++c)
        row << r.value(c);
    return row;
}

} // namespace

TEST_P(DatabaseTest, DecimalsRoundTripExactlyAndAreRoundedToTheColumnScale)
{
    struct Case {
        const char* written;
        const char* read;
    };
    const Case cases[] = {
        {"1.005", "1.005"},
        {"0.125", "0.125"},
        {"-2.5", "-2.5"},
        {"0.0001", "0.0001"},
        {"123456789012.3456", "123456789012.3456"},
        {"1.23456", "1.2346"},   // rounded to the column's 4 places
        {"-1.23455", "-1.2346"}, // half away from zero
        {"0", "0"},
    };
    int n = 0;
    for (const Case& c : cases) {
        db().insertRow(QStringLiteral("T_NUM"), {{QStringLiteral("BM"), QString::number(++n)},
                                                 {QStringLiteral("JE"), QVariant::fromValue(dec(c.written))}});
        Query q = db().query(QStringLiteral("select JE from T_NUM where BM=?"), {QString::number(n)});
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.decimal(QStringLiteral("je")).toString(), QString::fromLatin1(c.read)) << c.written;
    }
}

// Writes keep what callers rely on whichever way they reach the database:
// each kind of value stored as bound, a null text stored as NULL, the text
// prepared once, the rows changed counted, a refused row and (SQLite) a
// wrong number of values reported.
TEST_P(DatabaseTest, WritesBindEveryKindOfValueAndReportTheirErrors)
{
    const QString insert = QStringLiteral("insert into T_NUM(BM,JE,RQ,MC) values(?,?,?,?)");
    db().exec(insert, {QStringLiteral("w1"), QVariant::fromValue(dec("12.345")),
                       QDateTime(QDate(2024, 3, 12), QTime(8, 30)), QString()});
    const int cached = db().cachedStatementCount();
    db().exec(insert, {QStringLiteral("w2"), 7, QVariant(), QStringLiteral("中文")});
    EXPECT_EQ(db().cachedStatementCount(), cached); // prepared once
    Query q = db().query(QStringLiteral("select BM,JE,RQ,MC from T_NUM where BM like 'w%' order by BM"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.decimal(QStringLiteral("JE")), dec("12.345"));
    EXPECT_EQ(q.dateTime(QStringLiteral("RQ")), QDateTime(QDate(2024, 3, 12), QTime(8, 30)));
    EXPECT_TRUE(q.isNull(QStringLiteral("MC")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.decimal(QStringLiteral("JE")), Decimal(7));
    EXPECT_TRUE(q.isNull(QStringLiteral("RQ")));
    EXPECT_EQ(q.text(QStringLiteral("MC")), QStringLiteral("中文"));

    EXPECT_EQ(db().exec(QStringLiteral("update T_NUM set MC=? where BM like ?"), {QStringLiteral("x"), QStringLiteral("w%")}), 2);
    db().exec(QStringLiteral("create unique index T_NUM_BM on T_NUM(BM)"));
    try {
        db().exec(insert, {QStringLiteral("w1"), 1, QVariant(), QVariant()});
        ADD_FAILURE() << "a repeated key was stored";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.isUniqueViolation()) << e.message().toStdString();
    }
    // SQLite refuses a statement given fewer values than it has places
    // (PostgreSQL's driver binds the missing ones as NULL).
    if (db().kind() == DbKind::SQLite) {
        EXPECT_THROW(db().exec(insert, {QStringLiteral("w3")}), DbError);
        EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from T_NUM where BM like 'w%'")).toInt(), 2);
    }
}

TEST_P(DatabaseTest, RelativeUpdatesAndAggregatesStayExact)
{
    db().insertRow(QStringLiteral("T_NUM"), {{QStringLiteral("BM"), QStringLiteral("A")}});
    db().insertRow(QStringLiteral("T_NUM"), {{QStringLiteral("BM"), QStringLiteral("B")},
                                             {QStringLiteral("JE2"), QVariant::fromValue(dec("0.1"))}});
    // Ten additions of 0.1 drift to 0.9999999999999999 in binary doubles.
    for (int i = 0; i < 10; ++i)
        db().exec(QStringLiteral("update T_NUM set JE2=%1 where BM=?").arg(db().dialect().addTo(QStringLiteral("JE2"), 2)),
                  {QVariant::fromValue(dec("0.1")), QStringLiteral("A")});
    Query q = db().query(QStringLiteral("select JE2 from T_NUM where BM='A'"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.decimal(QStringLiteral("JE2")), Decimal(1));

    for (int i = 0; i < 2; ++i)
        db().insertRow(QStringLiteral("T_NUM"), {{QStringLiteral("BM"), QStringLiteral("S%1").arg(i)},
                                                 {QStringLiteral("JE2"), QVariant::fromValue(dec("0.1"))}});
    Query s = db().query(QStringLiteral("select sum(JE2) as total from T_NUM where BM<>'A'"));
    ASSERT_TRUE(s.next());
    EXPECT_EQ(s.decimal(QStringLiteral("total"), 2).toString(), QStringLiteral("0.3"));
}

TEST_P(DatabaseTest, DateTimesAreStoredAsLocalSecondsAndFoundByDayRanges)
{
    const QDateTime late(QDate(2024, 3, 12), QTime(23, 59, 59));
    db().insertRow(QStringLiteral("T_NUM"), {{QStringLiteral("BM"), QStringLiteral("1")}, {QStringLiteral("RQ"), late}});
    db().insertRow(QStringLiteral("T_NUM"), {{QStringLiteral("BM"), QStringLiteral("2")},
                                             {QStringLiteral("RQ"), late.addSecs(1)}});
    const QVariant count = db().scalar(QStringLiteral("select count(*) from T_NUM where RQ between ? and ?"),
                                       {QDateTime(QDate(2024, 3, 12), QTime(0, 0)), late});
    EXPECT_EQ(count.toInt(), 1);
    Query q = db().query(QStringLiteral("select RQ, %1 as y, %2 as d from T_NUM where BM='1'")
                             .arg(db().dialect().datePart(DatePart::Year, QStringLiteral("RQ")),
                                  db().dialect().dateText(QStringLiteral("RQ"))));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.dateTime(QStringLiteral("RQ")), late);
    EXPECT_EQ(q.integer(QStringLiteral("y")), 2024);
    EXPECT_EQ(q.text(QStringLiteral("d")), QStringLiteral("2024-03-12"));

    // The server clock and the @@datetime default are local time on both kinds.
    db().insertRow(QStringLiteral("T_LOG"), {{QStringLiteral("NR"), QStringLiteral("x")}});
    const QDateTime stamped = parseStoredDateTime(db().scalar(QStringLiteral("select RQ from T_LOG")));
    const QDateTime server = parseStoredDateTime(db().scalar(QStringLiteral("select ") + db().dialect().now()));
    const QDateTime local = QDateTime::currentDateTime();
    EXPECT_LT(std::abs(server.secsTo(local)), 120);
    EXPECT_LT(std::abs(stamped.secsTo(local)), 120);
}

// A stored date-time text reads as the date-time formats read it, in the
// common forms and in every other, valid or not.
TEST(StoredDateTimeTest, TextsReadAsTheDateTimeFormatsReadThem)
{
    const auto byFormats = [](const QString& text) {
        const QString t = text.trimmed();
        for (const char* f : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-ddTHH:mm:ss",
                              "yyyy-MM-ddTHH:mm:ss.zzz", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"})
            if (const QDateTime dt = QDateTime::fromString(t, QLatin1String(f)); dt.isValid())
                return dt;
        return QDateTime::fromString(t, Qt::ISODate);
    };
    for (const char* text : {"2024-03-12 10:20:30", "2024-03-12T10:20:30", "2024-03-12 10:20:30.123",
                             "2024-03-12T23:59:59.999", "2024-03-12", " 2024-03-12 00:00:00 ", "2024-12-31 23:59:59",
                             "2024-02-29 08:00:00", "2023-02-29 08:00:00", "2024-02-30", "2024-03-12 24:00:00",
                             "2024-03-12 10:60:00", "2024-13-01 10:00:00", "0000-01-01 00:00:00",
                             "2024-3-12 10:20:30", "2024-03-12 10:20", "2024-03-12 10:20:30.12", "2024/03/12 10:20:30",
                             "2024-03-12x10:20:30", "2024-03-12 10-20-30", "", "abc"}) {
        SCOPED_TRACE(text);
        const QString t = QString::fromLatin1(text);
        EXPECT_EQ(parseStoredDateTime(t), byFormats(t));
        EXPECT_EQ(parseStoredDateTime(t).isValid(), byFormats(t).isValid());
    }
    // Digits other than ASCII are left to the formats too.
    const QString wide = QStringLiteral("２０２４-03-12 10:20:30");
    EXPECT_EQ(parseStoredDateTime(wide), byFormats(wide));
}

TEST_P(DatabaseTest, TextIsBoundNeverPastedAndNullDiffersFromEmpty)
{
    const QString nasty = QStringLiteral("O'Brien'); drop table T_NUM;--");
    db().insertRow(QStringLiteral("T_NUM"), {{QStringLiteral("BM"), QStringLiteral("1")}, {QStringLiteral("MC"), nasty}});
    db().insertRow(QStringLiteral("T_NUM"), {{QStringLiteral("BM"), QStringLiteral("2")}, {QStringLiteral("MC"), QString("")}});
    db().insertRow(QStringLiteral("T_NUM"), {{QStringLiteral("BM"), QStringLiteral("3")}, {QStringLiteral("MC"), QVariant()}});
    EXPECT_EQ(db().scalar(QStringLiteral("select MC from T_NUM where BM='1'")).toString(), nasty);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from T_NUM where MC is null")).toInt(), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from T_NUM where MC=''")).toInt(), 1);

    const QByteArray blob("\x00\x01\xff'\\", 5);
    db().updateRows(QStringLiteral("T_NUM"), {{QStringLiteral("PIC"), blob}}, {{QStringLiteral("BM"), QStringLiteral("2")}});
    Query q = db().query(QStringLiteral("select PIC from T_NUM where BM='2'"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.bytes(QStringLiteral("PIC")), blob);

    EXPECT_THROW(db().insertRow(QStringLiteral("T_NUM"), {{QStringLiteral("NOPE"), 1}}), DbError);
    EXPECT_THROW(db().insertRow(QStringLiteral("T_NUM; drop"), {{QStringLiteral("BM"), 1}}), DbError);
    EXPECT_THROW(Dialect::checkedIdentifier(QStringLiteral("a b")), DbError);
    // Over-long text is refused on both kinds.
    EXPECT_THROW(db().insertRow(QStringLiteral("T_NUM"), {{QStringLiteral("BM"), QStringLiteral("12345678901")}}), DbError);
    // Chinese text counts characters, not bytes.
    EXPECT_NO_THROW(db().insertRow(QStringLiteral("T_NUM"), {{QStringLiteral("BM"), QStringLiteral("一二三四五六七八九十")}}));
}

TEST_P(DatabaseTest, CaseInsensitiveLikeEscapesWildcards)
{
    const QStringList names = {QStringLiteral("ABC手机"), QStringLiteral("50%off"), QStringLiteral("5x0off"),
                               QStringLiteral("a_b"), QStringLiteral("axb")};
    int n = 0;
    for (const QString& s : names)
        db().insertRow(QStringLiteral("T_NUM"), {{QStringLiteral("BM"), QString::number(++n)}, {QStringLiteral("MC"), s}});
    const Dialect& d = db().dialect();
    auto count = [&](const QString& text, LikeMatch m) {
        return db().scalar(QStringLiteral("select count(*) from T_NUM where ") + d.likeCi(QStringLiteral("MC")),
                           {Dialect::likePattern(text, m)})
            .toInt();
    };
    EXPECT_EQ(count(QStringLiteral("abc"), LikeMatch::StartsWith), 1);
    EXPECT_EQ(count(QStringLiteral("0%o"), LikeMatch::Contains), 1);
    EXPECT_EQ(count(QStringLiteral("a_b"), LikeMatch::Exact), 1);
    EXPECT_EQ(count(QStringLiteral("手机"), LikeMatch::EndsWith), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from T_NUM where ") + d.equalsCi(QStringLiteral("MC")),
                          {QStringLiteral("abc手机")})
                  .toInt(),
              1);
    EXPECT_EQ(db().scalar(QStringLiteral("select ") + d.position(d.textParam(), d.textParam()),
                          {QStringLiteral("abc"), QStringLiteral("c")})
                  .toInt(),
              3);
}

// The dialect's answers that the layers above ask instead of the kind, run
// on each engine: the same results from the differently written fragments.
TEST_P(DatabaseTest, DialectAnswersRunAlikeOnBothKinds)
{
    const Dialect& d = db().dialect();
    const QString one = QStringLiteral("select %1 from (select ") + d.decimalParam() + QStringLiteral(" as x) v");
    const struct {
        const char* value;
        const char* floor;
    } floors[] = {{"7.5", "7"}, {"-7.5", "-8"}, {"-7", "-7"}, {"0.25", "0"}, {"-0.25", "-1"}};
    for (const auto& f : floors)
        EXPECT_EQ(Decimal::fromVariant(db().scalar(one.arg(d.floor(QStringLiteral("x"))), {lc::test::dv(f.value)})), dec(f.floor))
            << f.value;
    // 0.1 x 3 is no exact double.
    EXPECT_EQ(Decimal::fromVariant(db().scalar(one.arg(d.exactResult(QStringLiteral("x*3"), 6)), {lc::test::dv("0.1")})),
              dec("0.3"));
    EXPECT_EQ(QDate::fromString(db().scalar(QStringLiteral("select ") + d.dateText(d.today())).toString(), Qt::ISODate),
              QDate::currentDate());

    for (const char* code : {"K1", "K2", "K3"})
        db().insertRow(QStringLiteral("T_NUM"), {{QStringLiteral("BM"), QString::fromLatin1(code)},
                                                 {QStringLiteral("MC"), QStringLiteral("m")}});
    const QString key = d.rowKey(QStringLiteral("BM"));
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from T_NUM where %1 in (select %1 from T_NUM where BM=? "
                                         "union all select %1 from T_NUM where BM=?)")
                              .arg(key),
                          {QStringLiteral("K1"), QStringLiteral("K3")})
                  .toInt(),
              2);

    EXPECT_EQ(db().scalar(d.indexCountQuery(), {QStringLiteral("T_NUM_MC_DIALECT")}).toInt(), 0);
    db().exec(QStringLiteral("create index t_num_mc_dialect on T_NUM(MC)"));
    EXPECT_EQ(db().scalar(d.indexCountQuery(), {QStringLiteral("T_NUM_MC_DIALECT")}).toInt(), 1);

    // The locks are taken inside a transaction (nothing to take on SQLite).
    Transaction tr(db());
    if (const QString lock = d.transactionLock(); !lock.isEmpty())
        db().query(lock, {4711, 1});
    EXPECT_EQ(db().scalar(QStringLiteral("select t.BM from T_NUM t join T_NUM u on u.BM=t.BM where t.BM=?")
                              + d.lockClauseOf(QStringLiteral("t")),
                          {QStringLiteral("K2")})
                  .toString(),
              QStringLiteral("K2"));
    tr.commit();
}

TEST_P(DatabaseTest, UpsertInsertsThenUpdates)
{
    const QString sql = db().dialect().upsert(QStringLiteral("T_NUM"), {QStringLiteral("BM")},
                                              {QStringLiteral("BM"), QStringLiteral("MC")});
    db().exec(sql, {QStringLiteral("K"), QStringLiteral("one")});
    db().exec(sql, {QStringLiteral("K"), QStringLiteral("two")});
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from T_NUM")).toInt(), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("select MC from T_NUM")).toString(), QStringLiteral("two"));
}

// Rows copied in with their own identity values: once the identity follows
// them, the next generated value is above the highest stored, on both kinds.
TEST_P(DatabaseTest, AnIdentityFollowsRowsInsertedWithTheirOwnValues)
{
    for (int id : {5, 9})
        db().exec(QStringLiteral("insert into T_LOG(ID,NR) values(?,?)"), {id, QStringLiteral("copied")});
    db().followIdentity(QStringLiteral("T_LOG"), QStringLiteral("ID"));
    db().exec(QStringLiteral("insert into T_LOG(NR) values('new')"));
    EXPECT_EQ(db().scalar(QStringLiteral("select ID from T_LOG where NR='new'")).toInt(), 10);
}

TEST_P(DatabaseTest, TransactionsRollBackUnlessCommittedAndNestAsSavepoints)
{
    {
        Transaction tr(db());
        db().insertRow(QStringLiteral("T_NUM"), {{QStringLiteral("BM"), QStringLiteral("gone")}});
    }
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from T_NUM")).toInt(), 0);

    {
        Transaction outer(db());
        db().insertRow(QStringLiteral("T_NUM"), {{QStringLiteral("BM"), QStringLiteral("kept")}});
        {
            Transaction inner(db());
            EXPECT_TRUE(inner.isNested());
            // A failing statement (duplicate key) inside the savepoint...
            EXPECT_THROW(db().insertRow(QStringLiteral("T_NUM"), {{QStringLiteral("BM"), QStringLiteral("kept")}}),
                         DbError);
        }
        // ...does not poison the outer transaction on PostgreSQL.
        db().insertRow(QStringLiteral("T_NUM"), {{QStringLiteral("BM"), QStringLiteral("also")}});
        outer.commit();
    }
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from T_NUM")).toInt(), 2);
    EXPECT_EQ(db().transactionDepth(), 0);
}

TEST_P(DatabaseTest, ConcurrentReadThenWriteTransactionsAllSucceed)
{
    // Two connections each read a counter and write it back, many times. On
    // SQLite a deferred transaction would fail with "database is locked";
    // on PostgreSQL the row lock serialises them.
    db().insertRow(QStringLiteral("T_NUM"), {{QStringLiteral("BM"), QStringLiteral("N")}, {QStringLiteral("JE2"), 0}});
    const ConnectionSpec spec = set->spec();
    std::atomic<int> failures{0};
    auto worker = [&] {
        Database own(spec);
        own.open();
        for (int i = 0; i < 25; ++i) {
            try {
                Transaction tr(own);
                const QString lock = own.kind() == DbKind::PostgreSQL ? QStringLiteral(" for update") : QString();
                const Decimal v = Decimal::fromVariant(
                    own.scalar(QStringLiteral("select JE2 from T_NUM where BM='N'") + lock));
                own.updateRows(QStringLiteral("T_NUM"), {{QStringLiteral("JE2"), QVariant::fromValue(v + Decimal(1))}},
                               {{QStringLiteral("BM"), QStringLiteral("N")}});
                tr.commit();
            } catch (const DbError&) {
                ++failures;
            }
        }
    };
    std::thread a(worker), b(worker);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(Decimal::fromVariant(db().scalar(QStringLiteral("select JE2 from T_NUM where BM='N'"))), Decimal(50));
}

// A statement runs on the connection's cached statement; after the table
// changes (through this connection, or through another one followed by the
// clear that upgrades and restores make) the same text sees the new table.
TEST_P(DatabaseTest, CachedStatementsFollowSchemaChanges)
{
    const QString all = QStringLiteral("select * from T_NUM where BM=?");
    auto columnsOfRow = [&](const char* bm) {
        Query q = db().query(all, {QString::fromLatin1(bm)});
        EXPECT_TRUE(q.next());
        QStringList names;
        for (int i = 0; i < q.columnCount(); ++i)
            names << q.record().fieldName(i).toUpper();
        return names;
    };
    db().insertRow(QStringLiteral("T_NUM"), {{QStringLiteral("BM"), QStringLiteral("a")}});
    const int before = int(columnsOfRow("a").size());
    const int cached = db().cachedStatementCount();
    columnsOfRow("a");
    EXPECT_EQ(db().cachedStatementCount(), cached); // prepared once

    db().exec(QStringLiteral("alter table T_NUM add column XA varchar(5)"));
    db().insertRow(QStringLiteral("T_NUM"), {{QStringLiteral("BM"), QStringLiteral("b")}, {QStringLiteral("XA"), QStringLiteral("x")}});
    EXPECT_EQ(columnsOfRow("b").size(), before + 1);
    EXPECT_EQ(db().scalar(QStringLiteral("select XA from T_NUM where BM=?"), {QStringLiteral("b")}).toString(),
              QStringLiteral("x"));

    {
        std::unique_ptr<Database> other = set->connectAgain();
        other->exec(QStringLiteral("alter table T_NUM add column XB varchar(5)"));
        other->exec(QStringLiteral("update T_NUM set XB='y'"));
    }
    db().clearStatementCache();
    const QStringList names = columnsOfRow("b");
    EXPECT_EQ(names.size(), before + 2);
    EXPECT_EQ(names.last(), QStringLiteral("XB"));
    db().updateRows(QStringLiteral("T_NUM"), {{QStringLiteral("XB"), QStringLiteral("z")}}, {{QStringLiteral("BM"), QStringLiteral("b")}});
    EXPECT_EQ(db().scalar(QStringLiteral("select XB from T_NUM where BM=?"), {QStringLiteral("b")}).toString(),
              QStringLiteral("z"));

    // The table rebuilt with its columns in another order: the row helpers
    // and the same texts follow.
    db().exec(QStringLiteral("drop table T_NUM"));
    db().exec(QStringLiteral("create table T_NUM(MC varchar(40), BM varchar(10) not null, JE numeric(16,2))"));
    db().insertRow(QStringLiteral("T_NUM"), {{QStringLiteral("BM"), QStringLiteral("c")}, {QStringLiteral("JE"), QVariant::fromValue(dec("1.235"))}});
    EXPECT_EQ(columnsOfRow("c"), (QStringList{QStringLiteral("MC"), QStringLiteral("BM"), QStringLiteral("JE")}));
    EXPECT_EQ(Decimal::fromVariant(db().scalar(QStringLiteral("select JE from T_NUM where BM=?"), {QStringLiteral("c")})),
              dec("1.24"));
}

// The same text run again while its cached statement is still being read
// (a nested call) runs on a statement of its own; both read their rows.
TEST_P(DatabaseTest, NestedRunsOfTheSameTextReadTheirOwnRows)
{
    for (const char* bm : {"1", "2", "3"})
        db().insertRow(QStringLiteral("T_NUM"), {{QStringLiteral("BM"), QString::fromLatin1(bm)}, {QStringLiteral("JE"), bm}});
    const QString sql = QStringLiteral("select BM from T_NUM where BM>=? order by BM");
    auto all = [&](Query& q) {
        QStringList out;
        while (q.next())
            out << q.text(QStringLiteral("BM"));
        return out;
    };
    const int cached = db().cachedStatementCount();
    {
        Query outer = db().query(sql, {QStringLiteral("1")});
        ASSERT_TRUE(outer.next());
        Query nested = db().query(sql, {QStringLiteral("2")});
        EXPECT_EQ(all(nested), (QStringList{QStringLiteral("2"), QStringLiteral("3")}));
        EXPECT_EQ(db().scalar(sql, {QStringLiteral("3")}).toString(), QStringLiteral("3"));
        EXPECT_EQ(outer.text(QStringLiteral("BM")), QStringLiteral("1"));
        // PostgreSQL's driver ends a streaming read when the connection runs
        // another statement; SQLite's goes on.
        if (db().kind() == DbKind::SQLite) {
            EXPECT_EQ(all(outer), (QStringList{QStringLiteral("2"), QStringLiteral("3")}));
        }
    }
    EXPECT_EQ(db().cachedStatementCount(), cached + 1);
    // Done reading: the cached statement serves the next run again.
    Query again = db().query(sql, {QStringLiteral("2")});
    EXPECT_EQ(all(again), (QStringList{QStringLiteral("2"), QStringLiteral("3")}));
    // A write after the reads is not held up by a statement left open.
    std::unique_ptr<Database> other = set->connectAgain();
    other->exec(QStringLiteral("update T_NUM set MC='w'"));
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from T_NUM where MC=?"), {QStringLiteral("w")}).toInt(), 3);
}

// SQLite's reads through the library's own calls give each value as Qt's
// driver gives it, run nested on a statement of their own, stop early and
// leave the statement ready for the next run.
TEST_P(DatabaseTest, NativeReadsMatchTheDriverAndNest)
{
    const QString sql = QStringLiteral("select BM,JE,JE2,MC,RQ,PIC from T_NUM where BM>=? order by BM");
    if (db().kind() != DbKind::SQLite) {
        EXPECT_FALSE(db().readSqlite(sql, {QStringLiteral("1")}, [](const lc::db::SqliteRow&) { return true; }));
        return;
    }
    db().insertRow(QStringLiteral("T_NUM"), {{QStringLiteral("BM"), QStringLiteral("1")},
                                             {QStringLiteral("JE"), QVariant::fromValue(dec("1.2345"))},
                                             {QStringLiteral("MC"), QStringLiteral("甲")},
                                             {QStringLiteral("RQ"), QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))},
                                             {QStringLiteral("PIC"), QByteArray("\x00\x01", 2)}});
    db().insertRow(QStringLiteral("T_NUM"), {{QStringLiteral("BM"), QStringLiteral("2")}, {QStringLiteral("JE"), 7}});
    db().insertRow(QStringLiteral("T_NUM"), {{QStringLiteral("BM"), QStringLiteral("3")}, {QStringLiteral("MC"), QString()}});
    QList<QVariantList> viaQt;
    {
        Query q = db().query(sql, {QStringLiteral("1")});
        while (q.next())
            viaQt << valuesOf(q);
    }
    auto read = [&](const QString& from, int most) {
        QList<QVariantList> out;
        EXPECT_TRUE(db().readSqlite(sql, {from}, [&](const lc::db::SqliteRow& r) {
            out << valuesOf(r);
            return out.size() < most;
        }));
        return out;
    };
    QList<QVariantList> outer, nested;
    EXPECT_TRUE(db().readSqlite(sql, {QStringLiteral("1")}, [&](const lc::db::SqliteRow& r) {
        if (outer.isEmpty()) {
            nested = read(QStringLiteral("2"), 10);
            db().exec(QStringLiteral("insert into T_LOG(NR) values(?)"), {QStringLiteral("x")});
        }
        outer << valuesOf(r);
        return true;
    }));
    ASSERT_EQ(outer.size(), 3);
    for (int i = 0; i < 3; ++i) {
        for (int c = 0; c < viaQt[i].size(); ++c) {
            EXPECT_EQ(outer[i][c].metaType(), viaQt[i][c].metaType()) << i << ':' << c;
            EXPECT_EQ(outer[i][c].isNull(), viaQt[i][c].isNull()) << i << ':' << c;
            EXPECT_EQ(outer[i][c], viaQt[i][c]) << i << ':' << c;
        }
    }
    EXPECT_EQ(nested, viaQt.mid(1));
    EXPECT_EQ(read(QStringLiteral("1"), 1), viaQt.mid(0, 1)); // stopped after the first row
    EXPECT_EQ(read(QStringLiteral("1"), 10), viaQt);           // and runs whole again
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from T_LOG")).toInt(), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("select JE from T_NUM where BM=?"), {QStringLiteral("none")}), QVariant());
    // No rows: the columns are still named.
    QStringList names;
    EXPECT_TRUE(db().readSqlite(
        sql, {QStringLiteral("9")}, [](const lc::db::SqliteRow&) { return true; },
        [&names](const lc::db::SqliteRow& r) {
            for (int c = 0; c < r.columnCount(); ++c)
                names << r.columnName(c);
        }));
    EXPECT_EQ(names, (QStringList{QStringLiteral("BM"), QStringLiteral("JE"), QStringLiteral("JE2"), QStringLiteral("MC"),
                                  QStringLiteral("RQ"), QStringLiteral("PIC")}));
}

// PostgreSQL's statements through libpq give each value as Qt's driver
// gives it, may run while a read is handed out (and while Qt's driver still
// holds the end of a result), report the server's error code, and leave the
// connection's planning as it was, also after a failed statement.
TEST_P(DatabaseTest, PostgresStatementsThroughLibpqMatchTheDriver)
{
    if (db().kind() != DbKind::PostgreSQL)
        GTEST_SKIP() << "libpq is PostgreSQL's";
    db().insertRow(QStringLiteral("T_NUM"), {{QStringLiteral("BM"), QStringLiteral("1")},
                                             {QStringLiteral("JE"), QVariant::fromValue(dec("1.2345"))},
                                             {QStringLiteral("MC"), QStringLiteral("甲'\\")},
                                             {QStringLiteral("RQ"), QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))},
                                             {QStringLiteral("PIC"), QByteArray("\x00\x01\\", 3)}});
    db().insertRow(QStringLiteral("T_NUM"), {{QStringLiteral("BM"), QStringLiteral("2")}, {QStringLiteral("JE"), 7}});
    db().insertRow(QStringLiteral("T_NUM"), {{QStringLiteral("BM"), QStringLiteral("3")}, {QStringLiteral("MC"), QString()}});
    const QString sql = QStringLiteral(
        "select BM,JE,JE2,MC,RQ,PIC,cast(JE as float8) as F,RQ is null as B,cast(RQ as date) as D,"
        "length(BM) as L,count(*) over () as N,cast(? as text) as P from T_NUM where BM>=? order by BM");
    const Params params{1.5, QStringLiteral("1")};
    QList<QVariantList> viaQt;
    {
        Query q = db().query(sql, params);
        while (q.next())
            viaQt << valuesOf(q);
    }
    ASSERT_EQ(viaQt.size(), 3);
    QList<QVariantList> viaLibpq;
    EXPECT_TRUE(db().readPostgres(sql, params, [&](const PgRow& r) {
        if (viaLibpq.isEmpty())
            db().exec(QStringLiteral("insert into T_LOG(NR) values(?)"), {QStringLiteral("x")});
        viaLibpq << valuesOf(r);
        return true;
    }));
    ASSERT_EQ(viaLibpq.size(), 3);
    for (int i = 0; i < 3; ++i) {
        for (int c = 0; c < viaQt[i].size(); ++c) {
            EXPECT_STREQ(viaLibpq[i][c].typeName(), viaQt[i][c].typeName()) << i << ':' << c;
            EXPECT_EQ(viaLibpq[i][c].isNull(), viaQt[i][c].isNull()) << i << ':' << c;
            EXPECT_EQ(viaLibpq[i][c], viaQt[i][c]) << i << ':' << c;
        }
    }

    // Qt's driver has read one row of a result; a statement through libpq
    // runs all the same (the rest of that result is dropped, as Qt's next
    // statement drops it).
    {
        Query q = db().query(QStringLiteral("select BM from T_NUM where BM>=? order by BM"), {QStringLiteral("1")});
        ASSERT_TRUE(q.next());
        EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from T_LOG where NR=?"), {QStringLiteral("x")}).toInt(), 1);
    }

    // The server's code comes with its error, inside a transaction too.
    const QString tooLong = QStringLiteral("insert into T_NUM(BM) values(?)");
    try {
        db().exec(tooLong, {QStringLiteral("12345678901")});
        ADD_FAILURE() << "a value too long was stored";
    } catch (const DbError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("22001")) << e.message().toStdString();
    }

    // Plans reused for look-ups by key: the statement runs with the
    // server's reuse on, and the connection's own setting is back after
    // each statement, also after one that failed.
    const QString mode = QStringLiteral("show plan_cache_mode");
    {
        const ReusedPlans byKey(db());
        EXPECT_EQ(db().scalar(QStringLiteral("select MC from T_NUM where BM=?"), {QStringLiteral("1")}).toString(),
                  QStringLiteral("甲'\\"));
        EXPECT_EQ(db().scalar(QStringLiteral("select current_setting('plan_cache_mode') where ?=1"), {1}).toString(),
                  QStringLiteral("auto"));
        EXPECT_THROW(db().scalar(QStringLiteral("select cast(? as integer)"), {QStringLiteral("x")}), DbError);
        EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from T_NUM where BM=?"), {QStringLiteral("2")}).toInt(), 1);
    }
    EXPECT_EQ(db().scalar(mode).toString(), QStringLiteral("force_custom_plan"));
}

// PostgreSQL: writes held by HeldWrites go with the next statement in one
// round trip. A held write the server refuses is reported by that statement
// as it reports itself when run alone (message, code, text), whatever was
// written around it is gone, and a refusal raised on the client after it
// (a NUL character, a failure of the caller's own) comes second. A rolled
// back transaction never sends what it held; a text not prepared yet is not
// held but runs at once.
TEST_P(DatabaseTest, HeldWritesGoWithTheNextStatementAndReportTheirRefusals)
{
    if (db().kind() != DbKind::PostgreSQL)
        GTEST_SKIP() << "writes are held on PostgreSQL only";
    prepareNumInsert();

    {
        HeldWrites held(db());
        Transaction tr(db());
        db().execHeld(numInsert, {QStringLiteral("a"), QStringLiteral("held")});
        db().execHeld(numInsert, {QStringLiteral("b"), QStringLiteral("held")});
        held.end();
        EXPECT_EQ(numRows("held"), 2); // sent ahead of the read, in its transaction
        tr.commit();
    }
    EXPECT_EQ(numRows("held"), 2);

    struct Case {
        const char* name;
        Params refused;
        QString code;
    };
    const QList<Case> cases = {
        {"too long", {QStringLiteral("12345678901"), QStringLiteral("x")}, QStringLiteral("22001")},
        {"no key", {QVariant(), QStringLiteral("x")}, QStringLiteral("23502")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString alone;
        try {
            Transaction tr(db());
            db().exec(numInsert, c.refused);
        } catch (const DbError& e) {
            alone = e.message();
        }
        ASSERT_FALSE(alone.isEmpty());
        try {
            HeldWrites held(db());
            Transaction tr(db());
            db().execHeld(numInsert, {QStringLiteral("c1"), QStringLiteral("case")});
            EXPECT_NO_THROW(db().execHeld(numInsert, c.refused)); // held: not sent yet
            db().execHeld(numInsert, {QStringLiteral("c2"), QStringLiteral("case")});
            held.end();
            db().scalar(numCount, {QStringLiteral("case")});
            ADD_FAILURE() << "the refused write went through";
        } catch (const DbError& e) {
            EXPECT_EQ(e.message(), alone);
            EXPECT_EQ(e.code(), c.code);
            EXPECT_EQ(e.sql(), numInsert);
        }
        EXPECT_EQ(numRows("case"), 0);
    }

    const Params tooLong{QStringLiteral("12345678901"), QStringLiteral("x")};
    const QString nul = QStringLiteral("a") + QChar(0);
    const QList<std::pair<const char*, std::function<void(HeldWrites&)>>> later = {
        {"a NUL character", [&](HeldWrites&) { db().exec(numInsert, {QStringLiteral("n"), nul}); }},
        {"a NUL character in a read", [&](HeldWrites&) { db().scalar(numCount, {nul}); }},
        {"the caller's own", [&](HeldWrites& held) {
             try {
                 throw std::runtime_error("own");
             } catch (const std::runtime_error&) {
                 held.settle();
                 throw;
             }
         }},
    };
    for (const auto& [name, refuse] : later) {
        SCOPED_TRACE(name);
        try {
            HeldWrites held(db());
            Transaction tr(db());
            db().execHeld(numInsert, {QStringLiteral("d"), QStringLiteral("later")});
            db().execHeld(numInsert, tooLong);
            refuse(held);
            ADD_FAILURE() << "nothing was refused";
        } catch (const DbError& e) {
            EXPECT_EQ(e.code(), QStringLiteral("22001")) << e.message().toStdString();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the later refusal came first: " << e.what();
        }
        EXPECT_EQ(numRows("later"), 0);
    }

    {
        HeldWrites held(db());
        Transaction tr(db());
        db().execHeld(numInsert, {QStringLiteral("r"), QStringLiteral("rolled back")});
        db().execHeld(numInsert, tooLong); // never sent: no refusal
    }
    EXPECT_EQ(numRows("rolled back"), 0);
    {
        HeldWrites held(db());
        Transaction tr(db());
        EXPECT_THROW(db().exec(QStringLiteral("insert into T_NUM(BM,MC) values(?,'new')"), {QStringLiteral("12345678901")}),
                     DbError);
    }
    expectNoTransactionLeft();
}

// A write whose count is read is never held: inside a HeldWrites scope exec
// still gives the rows it changed, on the text's first run and on every run
// after (a held write used to answer 0 once its text was prepared, although
// the row changed). The held form gives back nothing to compare.
static_assert(std::is_void_v<decltype(std::declval<Database&>().execHeld(QString(), Params()))>,
              "a held write has no row count");

TEST_P(DatabaseTest, AWriteInsideAHeldScopeCountsItsRows)
{
    db().exec(numInsert, {QStringLiteral("u1"), QStringLiteral("before")});
    const QString update = QStringLiteral("update T_NUM set MC=? where BM=?");
    {
        HeldWrites held(db());
        Transaction tr(db());
        for (const char* mc : {"first", "second", "third"}) {
            SCOPED_TRACE(mc);
            EXPECT_EQ(db().exec(update, {QString::fromLatin1(mc), QStringLiteral("u1")}), 1);
            EXPECT_EQ(db().exec(update, {QString::fromLatin1(mc), QStringLiteral("none")}), 0);
        }
        db().execHeld(update, {QStringLiteral("held"), QStringLiteral("u1")});
        held.end();
        EXPECT_EQ(numRows("held"), 1);
        tr.commit();
    }
    EXPECT_EQ(numRows("held"), 1);
    expectNoTransactionLeft();
}

// PostgreSQL: what HeldWrites::sendNow puts on the wire ahead of its round
// trip is answered with the next statement, as though sent with it: a read
// sees its writes, the commit stores them, a refusal among them is reported
// there in its own words and nothing stays. A rollback before any further
// statement drops them and leaves the connection ready, as does the rollback
// of a level whose savepoint went with them; the rollback of a level opened
// after them keeps them.
TEST_P(DatabaseTest, WritesSentEarlyAreAnsweredWithTheNextStatement)
{
    if (db().kind() != DbKind::PostgreSQL)
        GTEST_SKIP() << "writes are held on PostgreSQL only";
    prepareNumInsert();
    enum class Next { Read, ReadWithoutValues, Commit, Rollback, LaterLevelRolledBack, SentLevelRolledBack };
    struct Case {
        const char* what;
        Next next;
        bool refused;
        int stored;
    };
    const Case cases[] = {
        {"a read", Next::Read, false, 2},
        {"a read, one refused", Next::Read, true, 0},
        {"a read without values", Next::ReadWithoutValues, false, 2},
        {"the commit", Next::Commit, false, 2},
        {"the commit, one refused", Next::Commit, true, 0},
        {"a rollback", Next::Rollback, false, 0},
        {"a rollback, one refused", Next::Rollback, true, 0},
        {"a later level rolled back", Next::LaterLevelRolledBack, false, 2},
        {"the level whose savepoint went rolled back", Next::SentLevelRolledBack, false, 1},
    };
    const QString early = QStringLiteral("early");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db().exec(QStringLiteral("delete from T_NUM where MC=?"), {early});
        QString refusal;
        try {
            HeldWrites held(db());
            Transaction tr(db());
            db().execHeld(numInsert, {QStringLiteral("e1"), early});
            std::optional<Transaction> level;
            if (c.next == Next::SentLevelRolledBack)
                level.emplace(db());
            db().execHeld(numInsert, {QStringLiteral("e2"), early});
            if (c.refused)
                db().execHeld(numInsert, {QStringLiteral("12345678901"), early});
            HeldWrites::sendNow(db());
            switch (c.next) {
            case Next::Read:
                EXPECT_EQ(numRows("early"), 2);
                break;
            case Next::ReadWithoutValues:
                EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from T_NUM where MC='early'")).toInt(), 2);
                break;
            case Next::Commit:
            case Next::Rollback:
                break;
            case Next::LaterLevelRolledBack: {
                Transaction later(db());
                db().execHeld(numInsert, {QStringLiteral("e3"), early});
                break;
            }
            case Next::SentLevelRolledBack:
                level->rollback();
                break;
            }
            if (c.next != Next::Rollback)
                tr.commit();
        } catch (const DbError& e) {
            refusal = e.code();
        }
        EXPECT_EQ(refusal, c.refused && c.next != Next::Rollback ? QStringLiteral("22001") : QString());
        EXPECT_EQ(numRows("early"), c.stored);
    }
    expectNoTransactionLeft();
}

TEST(CpuPlacementTest, CpuListsAndOneSharedCpu)
{
    const struct {
        const char* text;
        QList<int> cpus;
    } lists[] = {
        {"3", {3}},           {"0-3", {0, 1, 2, 3}}, {"0-1,6\n", {0, 1, 6}}, {" 2,0 ", {0, 2}},
        {"", {}},             {"x", {}},             {"3-1", {}},            {"1,", {}},
        {"1;2", {}},          {"-1", {}},            {"0-99999999", {}},
    };
    for (const auto& l : lists)
        EXPECT_EQ(parseCpuList(l.text), l.cpus) << l.text;
    EXPECT_TRUE(sharesOneCpu({3}, {3}));
    EXPECT_FALSE(sharesOneCpu({2}, {3}));
    EXPECT_FALSE(sharesOneCpu({0, 1}, {0, 1})); // two CPUs: they can run side by side
    EXPECT_FALSE(sharesOneCpu({0}, {0, 1}));
    EXPECT_FALSE(sharesOneCpu({0}, {}));   // the server's unknown
    const qint64 self = QCoreApplication::applicationPid();
    EXPECT_TRUE(allowedCpus(self, "no such command").isEmpty());
#ifdef Q_OS_LINUX
    EXPECT_FALSE(allowedCpus().isEmpty());
    QFile comm(QStringLiteral("/proc/self/comm"));
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    EXPECT_EQ(allowedCpus(self, comm.readAll().trimmed()), allowedCpus()); // this thread is the main one
#endif
}

// PostgreSQL: a server of this machine whose backend may only run on the
// CPU this thread runs on gets nothing early and no read apart (it could
// only take turns with the client); held writes then all go with their
// round trip and are stored as before. Unpinned on a machine of several
// CPUs, they go early and reads go apart.
TEST_P(DatabaseTest, NothingGoesEarlyOrApartWhereClientAndServerShareOneCpu)
{
    if (db().kind() != DbKind::PostgreSQL)
        GTEST_SKIP() << "writes are held on PostgreSQL only";
#ifndef Q_OS_LINUX
    GTEST_SKIP() << "CPU placement is read on Linux only";
#else
    const QList<int> mine = allowedCpus();
    ASSERT_FALSE(mine.isEmpty());
    if (mine.size() > 1) {
        Database apart(set->spec());
        apart.open();
        EXPECT_TRUE(apart.readsApart());
        EXPECT_TRUE(apart.sendsEarly());
    }
    Database pinned(set->spec());
    pinned.open();
    const qint64 backend = pinned.scalar(QStringLiteral("select pg_backend_pid()")).toLongLong();
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(mine.front(), &one);
    if (sched_setaffinity(pid_t(backend), sizeof one, &one) != 0)
        GTEST_SKIP() << "the server's backend cannot be pinned from here";
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const auto restore = qScopeGuard([&before] { sched_setaffinity(0, sizeof before, &before); });
    EXPECT_FALSE(pinned.sendsEarly());
    EXPECT_FALSE(pinned.readsApart());
    const QString early = QStringLiteral("pinned");
    {
        HeldWrites held(pinned);
        Transaction tr(pinned);
        pinned.execHeld(numInsert, {QStringLiteral("q1"), early});
        pinned.execHeld(numInsert, {QStringLiteral("q2"), early});
        HeldWrites::sendNow(pinned);
        EXPECT_EQ(pinned.scalar(QStringLiteral("select count(*) from T_NUM where MC=?"), {early}).toInt(), 2);
        tr.commit();
    }
    EXPECT_EQ(numRows("pinned"), 2);
#endif
}

// PostgreSQL: column arrays as a source give their rows back in order,
// whether a column alike in every row goes once or, kept as an array (a
// key), as one element a row.
TEST_P(DatabaseTest, ColumnArraysGiveTheirRowsWithOrWithoutKeptArrays)
{
    if (db().kind() != DbKind::PostgreSQL)
        GTEST_SKIP() << "column arrays are PostgreSQL's";
    for (const int kept : {0, 2}) {
        SCOPED_TRACE(kept);
        ColumnArrays rows(db(), 4);
        rows.keepArrays(kept);
        rows.add({QStringLiteral("仓1"), QStringLiteral("同"), QStringLiteral("a"), QVariant()});
        rows.add({QStringLiteral("仓1"), QStringLiteral("同"), QStringLiteral("b\\"), QVariant()});
        const QString source = rows.foldedSource();
        EXPECT_EQ(source.contains(QStringLiteral("cast(? as text) as c0")), kept == 0);
        EXPECT_EQ(source.contains(QStringLiteral("cast(? as text) as c1")), kept == 0);
        EXPECT_TRUE(source.contains(QStringLiteral("cast(? as text) as c3")));
        // The same shape asked again gives the same text; other element
        // types, a text of their own.
        EXPECT_EQ(rows.foldedSource(), source);
        const QString typed = rows.foldedSource({QStringLiteral("varchar")});
        EXPECT_TRUE(typed.contains(kept == 0 ? QStringLiteral("cast(? as varchar) as c0")
                                             : QStringLiteral("cast(? as varchar[])")));
        EXPECT_EQ(rows.foldedSource(), source);
        QStringList read;
        db::readRows(db(), QStringLiteral("select v.c0,v.c1,v.c2,v.c3 is null,v.n from %1 order by v.n").arg(source),
                     rows.foldedParams(), [&](const db::ValueAt& value) {
                         read << QStringList{value(0).toString(), value(1).toString(), value(2).toString(),
                                             value(3).toString(), value(4).toString()}
                                     .join(u'|');
                         return true;
                     });
        EXPECT_EQ(read, (QStringList{QStringLiteral("仓1|同|a|true|1"), QStringLiteral("仓1|同|b\\|true|2")}));
    }
}

// Column arrays write each value as its own text, whatever view it comes
// in: a column alike in every row once, one that differs later as every
// row's element, NULL unquoted, texts quoted and escaped, numbers rounded to
// the column's scale and written shortest (equal values of other scales, a
// whole number as a decimal or an integer alike), and a row refused half
// way (a NUL character) leaves nothing behind.
TEST_P(DatabaseTest, ColumnArraysWriteEachValueAsItsText)
{
    const QString a = QStringLiteral("A"), b = QStringLiteral("B"), z = QStringLiteral("z"), empty = QStringLiteral("");
    const QString wide = QStringLiteral("仓\\"), lone = QStringLiteral("a");
    const QString nul = QStringLiteral("b") + QChar(0);
    const auto text = [](const QString& t) { return CellValue::ofText(t); };
    const auto latin1 = [](const char* t) { return CellValue::ofLatin1(QLatin1StringView(t)); };
    const auto number = [](qint64 m, int scale) { return CellValue::ofDecimal(Decimal::fromUnscaled(m, scale)); };
    const CellValue null;
    const int scales[] = {-1, -1, 2, -1, -1, -1, -1, -1};
    const std::vector<std::vector<CellValue>> rows = {
        {text(a), latin1("x\"y"), number(1505, 3), CellValue::ofInteger(5), null, text(wide), text(empty), null},
        {text(a), latin1("x\"y"), number(151, 2), number(5, 0), null, latin1("a"), latin1(""), null},
        {text(a), latin1("x\"y"), number(2, 0), number(50, 1), text(z), latin1("a"), text(empty), null},
        {text(b), latin1("x\"y"), number(200, 2), CellValue::ofInteger(5), null, text(lone), text(empty), null},
    };
    const std::vector<CellValue> refused = {text(a),   latin1("x\"y"), number(999, 2), CellValue::ofInteger(5),
                                            text(z),   text(nul),      text(empty),     null};
    ColumnArrays arrays(db(), 8);
    for (size_t r = 0; r < rows.size(); ++r) {
        if (r == 2) { // differs from the rows before in two columns, then refused
            EXPECT_THROW(arrays.add(refused.data(), qsizetype(refused.size()), scales), DbError);
        }
        arrays.add(rows[r].data(), qsizetype(rows[r].size()), scales);
    }
    EXPECT_EQ(arrays.rows(), 4);
    const Params expected = {QStringLiteral("{\"A\",\"A\",\"A\",\"B\"}"),
                             QStringLiteral("{\"x\\\"y\",\"x\\\"y\",\"x\\\"y\",\"x\\\"y\"}"),
                             QStringLiteral("{1.51,1.51,2,2}"),
                             QStringLiteral("{5,5,5,5}"),
                             QStringLiteral("{NULL,NULL,\"z\",NULL}"),
                             QStringLiteral("{\"仓\\\\\",\"a\",\"a\",\"a\"}"),
                             QStringLiteral("{\"\",\"\",\"\",\"\"}"),
                             QStringLiteral("{NULL,NULL,NULL,NULL}")};
    EXPECT_EQ(arrays.params(), expected);
    EXPECT_EQ(arrays.foldedSource(),
              QStringLiteral("(select u.c0,cast(? as text) as c1,u.c2,cast(? as text) as c3,u.c4,u.c5,"
                             "cast(? as text) as c6,cast(? as text) as c7,u.n from unnest(cast(? as text[]),"
                             "cast(? as text[]),cast(? as text[]),cast(? as text[])) with ordinality as "
                             "u(c0,c2,c4,c5,n)) v"));
    const Params folded = arrays.foldedParams();
    ASSERT_EQ(folded.size(), 8);
    EXPECT_EQ(folded.mid(0, 3), (Params{QStringLiteral("x\"y"), QStringLiteral("5"), empty}));
    EXPECT_FALSE(folded.at(2).isNull());
    EXPECT_TRUE(folded.at(3).isNull());
    EXPECT_EQ(folded.mid(4), (Params{expected[0], expected[2], expected[4], expected[5]}));
}

// PostgreSQL: a lock's rows reach the caller once the lock ran: at once
// outside HeldWrites, with the next statement while held, never when the
// transaction is rolled back before it was sent.
TEST_P(DatabaseTest, ALockHandsItsRowsOverOnceItRan)
{
    if (db().kind() != DbKind::PostgreSQL)
        GTEST_SKIP() << "row locks are taken on PostgreSQL only";
    prepareNumInsert();
    db().exec(numInsert, {QStringLiteral("k1"), QStringLiteral("锁")});
    db().exec(numInsert, {QStringLiteral("k2"), QStringLiteral("锁")});
    const QString lock = QStringLiteral("select BM,MC from T_NUM where MC=? order by BM for update");
    const QStringList both{QStringLiteral("k1锁"), QStringLiteral("k2锁")};
    struct Case {
        const char* what;
        bool held;
        bool sent; // a statement follows, the transaction commits
    };
    const Case cases[] = {{"not held", false, true}, {"held, with the next statement", true, true},
                          {"held, rolled back unsent", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList seen;
        {
            std::optional<HeldWrites> held;
            if (c.held)
                held.emplace(db());
            Transaction tr(db());
            db().lockRows(lock, {QStringLiteral("锁")}, [&seen](const PgRow& row) {
                seen << row.value(0).toString() + row.value(1).toString();
            });
            if (held)
                held->end();
            EXPECT_EQ(seen.isEmpty(), c.held);
            if (c.sent) {
                EXPECT_EQ(db().scalar(numCount, {QStringLiteral("锁")}).toInt(), 2);
                EXPECT_EQ(seen, both);
                tr.commit();
            }
        }
        if (!c.sent) {
            EXPECT_TRUE(seen.isEmpty());
        }
    }
    expectNoTransactionLeft();
}

// PostgreSQL: a savepoint and its release are held for the next statement,
// and a commit made while writes are held goes in their round trip. The
// transaction means what it meant: a write refused ahead of a savepoint is
// reported by the first statement sent after it, and one ahead of the commit
// by the commit, as its own run reports it, and nothing stays; a rollback to
// a later savepoint of the same level keeps what the released one wrote; a
// rollback of a level whose savepoint was never sent keeps what was held
// before it and drops what came after; a rollback of the whole transaction
// drops a release never sent.
TEST_P(DatabaseTest, SavepointsAndCommitsGoWithHeldWritesAndReleasesAreHeld)
{
    if (db().kind() != DbKind::PostgreSQL)
        GTEST_SKIP() << "writes are held on PostgreSQL only";
    prepareNumInsert();

    {
        HeldWrites held(db());
        Transaction tr(db());
        db().execHeld(numInsert, {QStringLiteral("a"), QStringLiteral("kept")});
        held.end();
        {
            Transaction inner(db()); // with the held insert
            db().execHeld(numInsert, {QStringLiteral("b"), QStringLiteral("kept")});
            inner.commit(); // the release is held
        }
        {
            Transaction again(db()); // the same savepoint name, after the held release
            db().execHeld(numInsert, {QStringLiteral("c"), QStringLiteral("kept")});
            again.rollback();
        }
        EXPECT_EQ(numRows("kept"), 2);
        tr.commit();
    }
    EXPECT_EQ(numRows("kept"), 2);

    QString alone;
    try {
        Transaction tr(db());
        db().exec(numInsert, {QStringLiteral("12345678901"), QStringLiteral("x")});
    } catch (const DbError& e) {
        alone = e.message();
    }
    ASSERT_FALSE(alone.isEmpty());
    const QList<std::pair<const char*, std::function<void(Transaction&)>>> next = {
        {"a savepoint", [&](Transaction&) {
             Transaction inner(db());
             numRows("x");
         }},
        {"the commit", [&](Transaction& tr) { tr.commit(); }},
    };
    for (const auto& [name, step] : next) {
        SCOPED_TRACE(name);
        try {
            HeldWrites held(db());
            Transaction tr(db());
            db().execHeld(numInsert, {QStringLiteral("d"), QStringLiteral("refused")});
            db().execHeld(numInsert, {QStringLiteral("12345678901"), QStringLiteral("x")});
            held.end();
            step(tr);
            ADD_FAILURE() << "the refused write went through";
        } catch (const DbError& e) {
            EXPECT_EQ(e.message(), alone);
            EXPECT_EQ(e.code(), QStringLiteral("22001"));
            EXPECT_EQ(e.sql(), numInsert);
        }
        EXPECT_EQ(numRows("refused"), 0);
    }
    {
        HeldWrites held(db());
        Transaction tr(db());
        db().execHeld(numInsert, {QStringLiteral("h"), QStringLiteral("committed")});
        held.end();
        tr.commit(); // with the held insert
    }
    EXPECT_EQ(set->connectAgain()->scalar(numCount, {QStringLiteral("committed")}).toInt(), 1);

    {
        HeldWrites held(db());
        Transaction tr(db());
        db().execHeld(numInsert, {QStringLiteral("g"), QStringLiteral("before")});
        {
            Transaction inner(db()); // held after the insert
            db().execHeld(numInsert, {QStringLiteral("i"), QStringLiteral("inside")});
            inner.rollback(); // nothing of it was sent
        }
        held.end();
        tr.commit();
    }
    EXPECT_EQ(numRows("before"), 1);
    EXPECT_EQ(numRows("inside"), 0);
    {
        // Two levels of one depth, both held: the second's rollback keeps
        // what the first wrote and released.
        HeldWrites held(db());
        Transaction tr(db());
        {
            Transaction first(db());
            db().execHeld(numInsert, {QStringLiteral("j"), QStringLiteral("first")});
            first.commit();
        }
        {
            Transaction second(db());
            db().execHeld(numInsert, {QStringLiteral("k"), QStringLiteral("second")});
            second.rollback();
        }
        held.end();
        tr.commit();
    }
    EXPECT_EQ(numRows("first"), 1);
    EXPECT_EQ(numRows("second"), 0);

    {
        Transaction tr(db());
        db().exec(numInsert, {QStringLiteral("e"), QStringLiteral("dropped")});
        {
            Transaction inner(db());
            db().exec(numInsert, {QStringLiteral("f"), QStringLiteral("dropped")});
            inner.commit();
        }
        tr.rollback(); // the held release is never sent
    }
    EXPECT_EQ(numRows("dropped"), 0);
    expectNoTransactionLeft();
}

// A write that must change so many rows refuses another count in its own
// words and keeps nothing, whether it runs at once or is held (then the
// statement it goes with reports it, before answering for itself; a commit
// it goes with stores nothing).
TEST_P(DatabaseTest, AWriteExpectingRowsRefusesAnotherCount)
{
    prepareNumInsert();
    const QString update = QStringLiteral("update T_NUM set MC=? where MC=?");
    int expected = 0;
    const auto shortfall = [&](int written) { return QStringLiteral("written %1 of %2").arg(written).arg(expected); };
    enum class Mode { AtOnce, HeldThenRead, HeldThenCommit };
    int round = 0;
    for (const Mode mode : {Mode::AtOnce, Mode::HeldThenRead, Mode::HeldThenCommit}) {
        SCOPED_TRACE(int(mode));
        const bool held = mode != Mode::AtOnce;
        const QString tag = QString::number(++round);
        db().exec(numInsert, {QString(QStringLiteral("e") + tag), QStringLiteral("expected")});
        {
            Transaction tr(db());
            {
                HeldWrites holding(db());
                if (!held)
                    holding.end();
                db().execExpecting(update, {QStringLiteral("changed"), QStringLiteral("expected")}, expected = 1,
                                   shortfall);
            }
            try { tr.commit(); } catch (const DbError& e) { ADD_FAILURE() << e.message().toStdString() << " / " << e.sql().toStdString(); throw; }
        }
        // Each round's row joins those of the rounds before.
        EXPECT_EQ(numRows("changed"), round);
        QString refusal;
        try {
            Transaction tr(db());
            db().exec(numInsert, {QString(QStringLiteral("f") + tag), QStringLiteral("kept")});
            {
                HeldWrites holding(db());
                if (!held)
                    holding.end();
                db().execExpecting(update, {QStringLiteral("lost"), QStringLiteral("changed")}, expected = round + 1,
                                   shortfall);
            }
            if (mode == Mode::HeldThenRead)
                numRows("lost");
            tr.commit();
        } catch (const DbError& e) {
            refusal = e.message();
        }
        EXPECT_EQ(refusal, QStringLiteral("written %1 of %2").arg(round).arg(round + 1));
        EXPECT_EQ(numRows("lost"), 0);
        EXPECT_EQ(numRows("kept"), 0);
        EXPECT_EQ(numRows("changed"), round);
    }
    expectNoTransactionLeft();
}

// PostgreSQL: a failure caught inside a transaction and not rolled back to a
// savepoint leaves the server's transaction failed; its commit says so and
// stores nothing, where the server would answer it by rolling back.
TEST_P(DatabaseTest, ACommitAfterACaughtFailureIsRefused)
{
    if (db().kind() != DbKind::PostgreSQL)
        GTEST_SKIP() << "a failed statement spoils the transaction on PostgreSQL only";
    prepareNumInsert();
    {
        Transaction tr(db());
        db().exec(numInsert, {QStringLiteral("a"), QStringLiteral("spoilt")});
        EXPECT_THROW(db().exec(numInsert, {QStringLiteral("12345678901"), QStringLiteral("x")}), DbError);
        EXPECT_THROW(tr.commit(), DbError);
    }
    EXPECT_EQ(numRows("spoilt"), 0);
    {
        // Rolled back to its savepoint, the failure leaves the rest to commit.
        Transaction tr(db());
        db().exec(numInsert, {QStringLiteral("b"), QStringLiteral("kept")});
        try {
            Transaction inner(db());
            db().exec(numInsert, {QStringLiteral("12345678901"), QStringLiteral("x")});
            inner.commit();
        } catch (const DbError&) {
        }
        tr.commit();
    }
    EXPECT_EQ(numRows("kept"), 1);
    expectNoTransactionLeft();
}

// PostgreSQL: reads asked ahead go in the next statement's round trip and
// are served from it when they run next, as that round trip saw the rows
// (a row another connection commits later is not in them); any other
// statement first, a held write included, or the transaction's end forgets
// them, and the read then runs anew.
TEST_P(DatabaseTest, ReadsAheadAreServedFromTheNextStatementsRoundTrip)
{
    if (db().kind() != DbKind::PostgreSQL)
        GTEST_SKIP() << "reads go ahead on PostgreSQL only";
    prepareNumInsert();
    numRows("late");
    const std::unique_ptr<Database> other = set->connectAgain();
    const auto commitElsewhere = [&](const QString& bm) {
        other->exec(numInsert, {bm, QStringLiteral("late")});
    };
    struct Case {
        const char* name;
        std::function<void()> between; // run after the round trip, before the read
        bool served;
    };
    const QList<Case> cases = {
        {"the read next", [] {}, true},
        {"another read first", [&] { numRows("prepared"); }, false},
        {"a write first", [&] { db().exec(numInsert, {QStringLiteral("w"), QStringLiteral("other")}); }, false},
        {"a held write first",
         [&] {
             HeldWrites held(db());
             db().execHeld(numInsert, {QStringLiteral("h"), QStringLiteral("other")});
         },
         false},
    };
    int late = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Transaction tr(db());
        db().readAhead({{numCount, {QStringLiteral("late")}}});
        db().exec(numInsert, {QStringLiteral("n%1").arg(late), QStringLiteral("next")}); // carries the read
        commitElsewhere(QStringLiteral("l%1").arg(++late));
        c.between();
        EXPECT_EQ(numRows("late"), c.served ? late - 1 : late);
        EXPECT_EQ(numRows("late"), late); // served once only
        tr.commit();
    }
    {
        // Asked ahead, then rolled back: the next transaction reads anew.
        {
            Transaction tr(db());
            db().readAhead({{numCount, {QStringLiteral("late")}}});
            db().exec(numInsert, {QStringLiteral("r"), QStringLiteral("next")});
        }
        commitElsewhere(QStringLiteral("l%1").arg(++late));
        Transaction tr(db());
        EXPECT_EQ(numRows("late"), late);
        tr.commit();
    }
    EXPECT_EQ(numRows("next"), int(cases.size()));
    expectNoTransactionLeft();
}

// PostgreSQL: the first statement of a round trip after a statement of Qt's
// driver (which has libpq read its rows one at a time) still gets all its
// rows, and the reads that went with it theirs.
TEST_P(DatabaseTest, ARoundTripAfterADriverStatementGetsWholeResults)
{
    if (db().kind() != DbKind::PostgreSQL)
        GTEST_SKIP() << "round trips carry several statements on PostgreSQL only";
    prepareNumInsert();
    for (int i = 0; i < 3; ++i)
        db().exec(numInsert, {QStringLiteral("m%1").arg(i), QStringLiteral("many")});
    const QString codes = QStringLiteral("select BM from T_NUM where MC=? order by BM");
    db().query(codes, {QStringLiteral("many")});
    numRows("many"); // run before, so that it can go ahead
    Transaction tr(db()); // its begin goes through Qt's driver
    db().readAhead({{numCount, {QStringLiteral("many")}}});
    QStringList read;
    Query q = db().query(codes, {QStringLiteral("many")}); // carries the read ahead
    while (q.next())
        read << q.value(0).toString();
    EXPECT_EQ(read, QStringList({QStringLiteral("m0"), QStringLiteral("m1"), QStringLiteral("m2")}));
    EXPECT_EQ(numRows("many"), 3);
    tr.commit();
    expectNoTransactionLeft();
}

// Failed statements inside transactions leave no prepared statement behind
// on the server: once the cache is cleared the session holds what it held
// before.
TEST_P(DatabaseTest, FailedStatementsInTransactionsLeaveNoPreparedStatements)
{
    if (db().kind() != DbKind::PostgreSQL)
        GTEST_SKIP() << "server-side prepared statements are PostgreSQL's";
    const QString count = QStringLiteral("select count(*) from pg_prepared_statements");
    db().clearStatementCache();
    const int before = db().scalar(count).toInt();
    for (int i = 0; i < 3; ++i) {
        Transaction tr(db());
        // Too long for BM; each text is another statement.
        EXPECT_THROW(db().exec(QStringLiteral("insert into T_NUM(BM,JE) values(?,%1)").arg(i), {QStringLiteral("12345678901")}),
                     DbError);
    }
    {
        // A statement of its own (same text nested) dropped in a failed transaction.
        Transaction tr(db());
        const QString sql = QStringLiteral("select BM from T_NUM where BM<>?");
        Query outer = db().query(sql, {QStringLiteral("x")});
        Query nested = db().query(sql, {QStringLiteral("y")});
        EXPECT_THROW(db().exec(QStringLiteral("insert into T_NUM(BM) values(?)"), {QStringLiteral("12345678901")}), DbError);
    }
    db().clearStatementCache();
    EXPECT_EQ(db().scalar(count).toInt(), before);
    // The connection goes on working.
    db().insertRow(QStringLiteral("T_NUM"), {{QStringLiteral("BM"), QStringLiteral("ok")}});
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from T_NUM")).toInt(), 1);
}

// A text holding a NUL character is refused before it reaches the driver,
// whichever way it is bound, and nothing is written.
TEST_P(DatabaseTest, TextWithANulCharacterIsRefused)
{
    const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    db().insertRow(QStringLiteral("T_NUM"), {{QStringLiteral("BM"), QStringLiteral("k")}, {QStringLiteral("MC"), QStringLiteral("old")}});
    const QList<std::function<void()>> writes = {
        [&] { db().insertRow(QStringLiteral("T_NUM"), {{QStringLiteral("BM"), nul}}); },
        [&] { db().exec(QStringLiteral("update T_NUM set MC=? where BM=?"), {nul, QStringLiteral("k")}); },
        [&] { db().updateRows(QStringLiteral("T_NUM"), {{QStringLiteral("MC"), nul}}, {{QStringLiteral("BM"), QStringLiteral("k")}}); },
        [&] { db().scalar(QStringLiteral("select count(*) from T_NUM where MC=?"), {nul}); },
        [&] { RowInserter(db(), QStringLiteral("T_NUM"), {QStringLiteral("BM")}).insert({nul}); },
    };
    for (int i = 0; i < writes.size(); ++i) {
        try {
            writes[i]();
            ADD_FAILURE() << "case " << i << " was not refused";
        } catch (const DbError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("文本中含有不允许的空字符！")) << "case " << i;
        }
    }
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from T_NUM")).toInt(), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("select MC from T_NUM")).toString(), QStringLiteral("old"));
}

// Rows written by the bulk inserter read back as written: texts with
// quotes, backslashes, braces, commas and Chinese, empty and NULL texts,
// decimals rounded to the column's scale, date-times. On PostgreSQL the
// rows of a chunk go in one statement over column arrays (one round trip
// for all 1,200 rows); a column without an array form (the image) still goes
// in through multi-row inserts.
TEST_P(DatabaseTest, BulkInsertedRowsReadBackAsWritten)
{
    const QStringList texts = {QStringLiteral("a\"b"),  QStringLiteral("c\\d"), QStringLiteral("{e,f}"),
                               QStringLiteral("O'Brien"), QStringLiteral("手机 NULL"), QString(""),
                               QString(), QStringLiteral(" g ")};
    const QDateTime when(QDate(2024, 3, 12), QTime(8, 30, 5));
    constexpr int kRows = 1200;
    {
        Transaction tr(db());
        BulkInserter insert(db(), QStringLiteral("T_NUM"),
                            {QStringLiteral("BM"), QStringLiteral("JE"), QStringLiteral("RQ"), QStringLiteral("MC")});
        const qint64 before = db().statementsRun();
        for (int i = 0; i < kRows; ++i)
            insert.add({QStringLiteral("R%1").arg(i), QVariant::fromValue(dec("1.23456") + Decimal(i)),
                        i % 3 ? QVariant(when.addDays(i)) : QVariant(), texts.at(i % texts.size())});
        insert.flush();
        if (kind() == DbKind::PostgreSQL) {
            EXPECT_EQ(db().statementsRun() - before, 1);
        }
        tr.commit();
    }
    Query q = db().query(QStringLiteral("select BM,JE,RQ,MC from T_NUM order by BM"));
    QHash<QString, int> seen;
    while (q.next()) {
        const int i = q.text(QStringLiteral("BM")).mid(1).toInt();
        seen[q.text(QStringLiteral("BM"))] += 1;
        EXPECT_EQ(q.decimal(QStringLiteral("JE")), dec("1.2346") + Decimal(i)) << i;
        EXPECT_EQ(q.isNull(QStringLiteral("RQ")), i % 3 == 0) << i;
        if (i % 3) {
            EXPECT_EQ(q.dateTime(QStringLiteral("RQ")), when.addDays(i)) << i;
        }
        const QString text = texts.at(i % texts.size());
        EXPECT_EQ(q.isNull(QStringLiteral("MC")), text.isNull()) << i;
        EXPECT_EQ(q.text(QStringLiteral("MC")), text) << i;
    }
    EXPECT_EQ(seen.size(), kRows);

    const QByteArray blob("\x00\x01\xff'\\", 5);
    BulkInserter withImage(db(), QStringLiteral("T_NUM"), {QStringLiteral("BM"), QStringLiteral("PIC")});
    withImage.add({QStringLiteral("P1"), blob});
    withImage.add({QStringLiteral("P2"), QVariant()});
    withImage.flush();
    Query pic = db().query(QStringLiteral("select PIC from T_NUM where BM='P1'"));
    ASSERT_TRUE(pic.next());
    EXPECT_EQ(pic.bytes(QStringLiteral("PIC")), blob);
}

// A column that holds one value in every row of a bulk insert goes as one
// scalar rather than an array (PostgreSQL) or is bound once (SQLite). Each
// set of rows reads back as written: values shared by all rows (quotes,
// Chinese, a decimal, a date-time), a column that differs only in its last
// row (an empty text against NULL, both ways round), one row (alike in every
// column with itself).
TEST_P(DatabaseTest, BulkInsertedRowsSharingColumnsReadBackAsWritten)
{
    struct Row {
        QString bm;
        QVariant je, rq;
        QString mc;
    };
    const QDateTime when(QDate(2024, 3, 12), QTime(8, 30, 5));
    const QVariant je = QVariant::fromValue(dec("2.50004"));
    const QString quoted = QStringLiteral("O'Brien \"手机\" {a,b}\\");
    const struct {
        const char* name;
        QList<Row> rows;
    } cases[] = {
        {"shared", {{"A1", je, when, quoted}, {"A2", je, when, quoted}, {"A3", je, when, quoted}}},
        {"empty then NULL", {{"B1", je, {}, QString("")}, {"B2", je, {}, QString("")}, {"B3", je, {}, QString()}}},
        {"NULL then empty", {{"C1", {}, {}, QString()}, {"C2", {}, {}, QString()}, {"C3", {}, {}, QString("")}}},
        {"one row", {{"E", {}, {}, QString()}}},
    };
    auto show = [](const QString& bm, bool jeNull, const Decimal& amount, bool rqNull, const QDateTime& rq,
                   bool mcNull, const QString& mc) {
        return QStringList{bm, jeNull ? QStringLiteral("<null>") : amount.normalized().toString(),
                           rqNull ? QStringLiteral("<null>") : rq.toString(Qt::ISODate),
                           mcNull ? QStringLiteral("<null>") : QStringLiteral("[%1]").arg(mc)}
            .join(u'|');
    };
    for (const auto& c : cases) {
        db().exec(QStringLiteral("delete from T_NUM"));
        QStringList expected;
        {
            Transaction tr(db());
            BulkInserter insert(db(), QStringLiteral("T_NUM"),
                                {QStringLiteral("BM"), QStringLiteral("JE"), QStringLiteral("RQ"), QStringLiteral("MC")});
            for (const Row& r : c.rows) {
                insert.add({r.bm, r.je, r.rq, r.mc});
                expected << show(r.bm, r.je.isNull(), r.je.isNull() ? Decimal() : dec("2.5"), r.rq.isNull(),
                                 r.rq.toDateTime(), r.mc.isNull(), r.mc);
            }
            insert.flush();
            tr.commit();
        }
        QStringList read;
        Query q = db().query(QStringLiteral("select BM,JE,RQ,MC from T_NUM"));
        while (q.next())
            read << show(q.text(QStringLiteral("BM")), q.isNull(QStringLiteral("JE")), q.decimal(QStringLiteral("JE")),
                         q.isNull(QStringLiteral("RQ")), q.dateTime(QStringLiteral("RQ")),
                         q.isNull(QStringLiteral("MC")), q.text(QStringLiteral("MC")));
        read.sort();
        expected.sort();
        EXPECT_EQ(read, expected) << c.name;
    }
}

// PostgreSQL: bulk rows held by HeldWrites (their statement prepared by the
// same rows sent at once before) are stored as those were: rows alike in
// every column, texts beyond ASCII in a column that differs and in one alike
// in every row, NULL and empty values alike in every row.
TEST_P(DatabaseTest, HeldBulkRowsAreStoredAsThoseSentAtOnce)
{
    if (db().kind() != DbKind::PostgreSQL)
        GTEST_SKIP() << "writes are held on PostgreSQL only";
    const QString quoted = QStringLiteral("O'Brien \"a\" {a,b}\\");
    const QString wide = QStringLiteral("手机 \"{x}\"");
    const QVariant when = QDateTime(QDate(2024, 3, 12), QTime(8, 30, 5));
    const struct {
        const char* name;
        QList<Params> rows;
    } cases[] = {
        {"alike in every column", {{quoted, when}, {quoted, when}, {quoted, when}}},
        {"beyond ASCII, differing", {{wide, when}, {quoted, when}, {wide, when}}},
        {"beyond ASCII, alike", {{wide, when}, {wide, when}}},
        {"empty and NULL alike", {{QStringLiteral(""), QVariant()}, {QStringLiteral(""), QVariant()}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec(QStringLiteral("delete from T_LOG"));
        QStringList expected;
        {
            HeldWrites held(db());
            Transaction tr(db());
            for (int round = 0; round < 2; ++round) { // the first prepares the text, the second is held
                BulkInserter insert(db(), QStringLiteral("T_LOG"), {QStringLiteral("NR"), QStringLiteral("RQ")});
                for (const Params& r : c.rows) {
                    insert.add(r);
                    expected << r.at(0).toString() + u'|' + r.at(1).toDateTime().toString(Qt::ISODate);
                }
                insert.flush();
            }
            held.end();
            tr.commit();
        }
        QStringList read;
        Query q = db().query(QStringLiteral("select NR,RQ from T_LOG order by ID"));
        while (q.next())
            read << q.text(QStringLiteral("NR")) + u'|' + q.dateTime(QStringLiteral("RQ")).toString(Qt::ISODate);
        EXPECT_EQ(read, expected);
    }
}

// Cells given to the bulk inserter are stored exactly as their values given
// as QVariants are, and as the row helper stores those values (same type of
// value, same value, same NULLs), for every form a cell takes: whole numbers
// and decimals (rounded to the column's scale, also a text of digits and a
// double for a numeric column), texts (the caller's, short Latin-1, short
// other, long, empty, null, not valid UTF-16, a text equal to the row
// before's taken again, also across a statement's boundary), date-times,
// other values, and the cells of a record set's rows. Texts are copied when
// their row is added. A NUL character and a wrong count are refused, and a
// row refused half way leaves nothing behind.
TEST_P(DatabaseTest, BulkInsertedCellsAreStoredAsTheirValues)
{
    const QDateTime when(QDate(2024, 3, 12), QTime(8, 30, 5));
    const QVariant half(0.125), day(QDate(2024, 2, 29)), flag(true);
    const QVariant big = QVariant::fromValue(dec("123456789012.12345678"));
    const QString longText = QStringLiteral("手机（黑色）大屏版本 with a long name");
    const QString ascii = QStringLiteral("PHONE 64G");
    const char16_t wide[] = u"手机";
    const QString lone = QStringLiteral("a") + QChar(0xd800) + QStringLiteral("b"); // not valid UTF-16
    using C = CellValue;
    // Per row: JE numeric(16,4), JE2 numeric(16,2), RQ datetime, MC varchar(40).
    QList<std::vector<C>> rows = {
        {C::ofDecimal(dec("2.34565")), C::ofDecimal(dec("3.005")), C::ofDateTime(&when), C::ofLatin1(QLatin1StringView("Caf\xe9"))},
        {C::ofInteger(7), C::ofDecimal(dec("12.00")), C(), C::ofShortText(wide, 2)},
        {C::ofText(u"1.23456"), C::ofVariant(&half), C::ofVariant(&day), C::ofText(longText)},
        {C::ofVariant(&big), C::ofVariant(&flag), C(), C::ofText(longText)},
        {C::ofDecimal(dec("-0.00005")), C(), C::ofDateTime(&when), C::ofText(ascii)},
        {C(), C(), C(), C::ofLatin1(QLatin1StringView("PHONE 64G"))},
        {C(), C(), C(), C::ofText(u"")},
        {C(), C(), C(), C::ofText(QStringView())},
        {C(), C(), C(), C::ofLatin1(QLatin1StringView())},
        {C(), C(), C(), C::ofText(lone)},
        {C(), C(), C(), C::ofText(ascii)},
    };
    // The cells of a record set's rows, in each form a row holds a value.
    RecordSet set;
    const std::pair<const char*, FieldType> fields[] = {{"JE", FieldType::Decimal},
                                                        {"JE2", FieldType::Integer},
                                                        {"RQ", FieldType::DateTime},
                                                        {"MC", FieldType::Text},
                                                        {"F", FieldType::Flag}};
    for (const auto& [name, type] : fields) {
        RecordField f;
        f.name = QString::fromLatin1(name);
        f.type = type;
        f.scale = type == FieldType::Decimal ? 6 : -1;
        set.defineField(f);
    }
    set.openEmpty();
    const QList<QVariantList> setRows = {
        {QVariant::fromValue(dec("1.000051")), 3, when, QStringLiteral("深圳"), QStringLiteral("T")},
        {big, -4, QVariant(), longText, QStringLiteral("F")},
        {QVariant(), QVariant(), when.addSecs(1), QString(""), QVariant()},
        {QVariant::fromValue(dec("99999999.999999")), qlonglong(1) << 40, when, ascii, QStringLiteral("T")},
    };
    for (int r = 0; r < setRows.size(); ++r) {
        set.appendRow();
        for (int f = 0; f < 5; ++f) {
            if (setRows[r][f].isValid()) {
                ASSERT_TRUE(set.setValue(r, f, setRows[r][f])) << r << ' ' << f;
            }
        }
        std::vector<C> cells;
        for (const int f : {0, 1, 2, 3}) {
            cells.push_back(set.row(r).cell(f));
            EXPECT_EQ(cells.back().toVariant(), set.row(r).value(f)) << r << ' ' << f;
        }
        EXPECT_EQ(set.row(r).cell(4).toVariant(), set.row(r).value(4)) << r;
        rows << cells;
    }

    const QStringList columns{QStringLiteral("BM"), QStringLiteral("JE"), QStringLiteral("JE2"), QStringLiteral("RQ"),
                              QStringLiteral("MC")};
    // Three rows a statement: the rows cross chunk boundaries, where a text
    // equal to the row before's is made anew.
    BulkInserter::setChunkRowsForTests(3);
    struct ResetChunk {
        ~ResetChunk() { BulkInserter::setChunkRowsForTests(0); }
    } resetChunk;
    {
        Transaction tr(db());
        BulkInserter byValue(db(), QStringLiteral("T_NUM"), columns);
        BulkInserter byCell(db(), QStringLiteral("T_NUM"), columns);
        for (int r = 0; r < rows.size(); ++r) {
            const QString key = QString::number(r);
            QVariantList values{QVariant(QString(QStringLiteral("V") + key))};
            Values byRow{{QStringLiteral("BM"), QString(QStringLiteral("R") + key)}};
            for (int i = 0; i < int(rows[r].size()); ++i) {
                values << rows[r][size_t(i)].toVariant();
                byRow << qMakePair(columns[i + 1], values.last());
            }
            byValue.add(values);
            // The row helper binds each value on its own: the reference.
            db().insertRow(QStringLiteral("T_NUM"), byRow);
            const QString cellKey = QStringLiteral("C") + key; // viewed by the cell until add() returns
            std::vector<C> cells{C::ofText(cellKey)};
            cells.insert(cells.end(), rows[r].begin(), rows[r].end());
            byCell.add(cells.data(), qsizetype(cells.size()));
        }
        byValue.flush();
        byCell.flush();
        tr.commit();
    }
    const QString types = kind() == DbKind::SQLite ? QStringLiteral(",typeof(JE),typeof(JE2),typeof(RQ),typeof(MC)")
                                                   : QString();
    const QString sql = QStringLiteral("select JE,JE2,RQ,MC%1 from T_NUM where BM=?").arg(types);
    expectStoredAsTheRowHelperStores(sql, int(rows.size()));
    EXPECT_EQ(db().scalar(QStringLiteral("select MC from T_NUM where BM='C0'")).toString(), QStringLiteral("Café"));
    EXPECT_TRUE(db().scalar(QStringLiteral("select MC from T_NUM where BM='C7'")).isNull());
    EXPECT_TRUE(db().scalar(QStringLiteral("select MC from T_NUM where BM='C8'")).isNull());
    EXPECT_EQ(db().scalar(QStringLiteral("select MC from T_NUM where BM='C10'")).toString(), ascii);

    // A text is copied when its row is added: the caller's texts may change
    // before the flush, also one that the next row gives again.
    {
        Transaction tr(db());
        BulkInserter insert(db(), QStringLiteral("T_NUM"), {QStringLiteral("BM"), QStringLiteral("MC")});
        for (int r = 0; r < 5; ++r) {
            QString bm = QStringLiteral("T%1").arg(r);
            QString mc = r < 4 ? QStringLiteral("手机 黑色") : QStringLiteral("other");
            const C cells[] = {C::ofText(bm), C::ofText(mc)};
            insert.add(cells, 2);
            bm.fill(u'x');
            mc.fill(u'y');
        }
        insert.flush();
        tr.commit();
    }
    QStringList copied;
    Query t = db().query(QStringLiteral("select BM,MC from T_NUM where BM like 'T%' order by BM"));
    while (t.next())
        copied << t.text(QStringLiteral("BM")) + u'=' + t.text(QStringLiteral("MC"));
    EXPECT_EQ(copied, (QStringList{QStringLiteral("T0=手机 黑色"), QStringLiteral("T1=手机 黑色"),
                                   QStringLiteral("T2=手机 黑色"), QStringLiteral("T3=手机 黑色"),
                                   QStringLiteral("T4=other")}));

    // Refusals, nothing written.
    const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    const char latin1Nul[] = {'a', '\0', 'b'};
    const QList<std::vector<C>> refused = {
        {C::ofText(u"N1"), C(), C(), C(), C::ofText(nul)},
        {C::ofText(u"N2"), C(), C(), C(), C::ofLatin1(QLatin1StringView(latin1Nul, 3))},
        {C::ofText(u"N3"), C(), C(), C()},
    };
    const QList<QString> messages{Database::nulCharacterMessage(), Database::nulCharacterMessage(),
                                  QStringLiteral("插入的值个数与列数不符")};
    BulkInserter insert(db(), QStringLiteral("T_NUM"), columns);
    for (int i = 0; i < refused.size(); ++i) {
        try {
            insert.add(refused[i].data(), qsizetype(refused[i].size()));
            ADD_FAILURE() << "case " << i << " was not refused";
        } catch (const DbError& e) {
            EXPECT_EQ(e.message(), messages[i]) << i;
        }
    }
    // A row refused half way left none of its values: the next row goes in whole.
    const std::vector<C> next{C::ofText(u"N4"), C::ofDecimal(dec("1.5")), C(), C(), C::ofText(u"ok")};
    insert.add(next.data(), qsizetype(next.size()));
    insert.flush();
    Query n = db().query(QStringLiteral("select BM,JE,MC from T_NUM where BM like 'N%'"));
    ASSERT_TRUE(n.next());
    EXPECT_EQ(n.text(QStringLiteral("BM")), QStringLiteral("N4"));
    EXPECT_EQ(n.decimal(QStringLiteral("JE")), dec("1.5"));
    EXPECT_EQ(n.text(QStringLiteral("MC")), QStringLiteral("ok"));
    EXPECT_FALSE(n.next());
}

// Values of every kind are stored by the bulk inserter, given as values and
// as cells, as the row helper stores each on its own (same type of value,
// same value), three rows a statement so that columns alike in a
// statement's rows are bound once: whole numbers to the ends of 64 bits,
// decimals about 2^53 (a whole number a double holds exactly, and not) and
// rounded at their column's scale, doubles, flags and texts of digits for
// numeric columns, numbers of each type for a text column (3, 3.0 and "3"
// stay apart), bytes (alike, empty, NULL) and NULLs. On SQLite a decimal's
// number is checked on its own too.
TEST_P(DatabaseTest, BulkInsertedValuesAreStoredAsTheRowHelperStoresThem)
{
    using C = CellValue;
    const QStringList columns{QStringLiteral("BM"), QStringLiteral("N"),  QStringLiteral("D"),  QStringLiteral("D0"),
                              QStringLiteral("F"),  QStringLiteral("MC"), QStringLiteral("PIC")};
    auto d = [](const char* text) { return QVariant::fromValue(dec(text)); };
    const QByteArray bytes("\x00\x01\xff", 3);
    const qlonglong top = std::numeric_limits<qlonglong>::max();
    const qlonglong bottom = std::numeric_limits<qlonglong>::min();
    const qlonglong two53 = qlonglong(1) << 53;
    // N bigint, D numeric(30,4), D0 numeric(20,0), F float, MC varchar(40), PIC image.
    const QList<QVariantList> rows = {
        {top, d("9007199254740993.00005"), d("9007199254740993"), 0.1, qlonglong(3), bytes},
        {bottom, d("-12345678901234.56785"), d("9007199254740991"), 1e300, 3.0, bytes},
        {qlonglong(0), 0.125, d("2.5"), true, qlonglong(3), bytes},
        {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
        {7, QStringLiteral("1.23456"), 3.0, qlonglong(1) << 60, QStringLiteral(""), QByteArray("")},
        {two53 + 1, d("-0.00005"), d("-9007199254740992"), -0.0, QStringLiteral("3"), QByteArray()},
        {two53, d("0.00005"), d("9007199254740992.5"), 2.5, d("1.50"), bytes},
        {two53, d("0.00005"), d("9007199254740992.5"), 2.5, d("1.50"), bytes},
        {two53, d("0.00005"), d("9007199254740992.5"), 2.5, d("1.50"), bytes},
    };
    auto cellOf = [](const QVariant& v) {
        if (!v.isValid())
            return C();
        if (v.typeId() == QMetaType::LongLong)
            return C::ofInteger(v.toLongLong());
        if (v.typeId() == QMetaType::QString)
            return C::ofText(*static_cast<const QString*>(v.constData()));
        if (v.metaType() == QMetaType::fromType<Decimal>())
            return C::ofDecimal(v.value<Decimal>());
        return C::ofVariant(&v);
    };
    BulkInserter::setChunkRowsForTests(3);
    struct ResetChunk {
        ~ResetChunk() { BulkInserter::setChunkRowsForTests(0); }
    } resetChunk;
    {
        Transaction tr(db());
        BulkInserter byValue(db(), QStringLiteral("T_WIDE"), columns);
        BulkInserter byCell(db(), QStringLiteral("T_WIDE"), columns);
        for (int r = 0; r < rows.size(); ++r) {
            const QString key = QString::number(r);
            QVariantList values{QString(QStringLiteral("V") + key)};
            Values byRow{{QStringLiteral("BM"), QString(QStringLiteral("R") + key)}};
            const QString cellKey = QStringLiteral("C") + key;
            std::vector<C> cells{C::ofText(cellKey)};
            for (int i = 0; i < rows[r].size(); ++i) {
                values << rows[r][i];
                byRow << qMakePair(columns[i + 1], rows[r][i]);
                cells.push_back(cellOf(rows[r][i]));
            }
            byValue.add(values);
            byCell.add(cells.data(), qsizetype(cells.size()));
            db().insertRow(QStringLiteral("T_WIDE"), byRow);
        }
        byValue.flush();
        byCell.flush();
        tr.commit();
    }
    const QString types = kind() == DbKind::SQLite
                              ? QStringLiteral(",typeof(N),typeof(D),typeof(D0),typeof(F),typeof(MC),typeof(PIC)")
                              : QString();
    const QString sql = QStringLiteral("select N,D,D0,F,MC,PIC%1 from T_WIDE where BM=?").arg(types);
    expectStoredAsTheRowHelperStores(sql, int(rows.size()));

    if (kind() == DbKind::SQLite) {
        // A decimal goes to SQLite as the number its numeric affinity makes
        // of the decimal's text: an integer when whole and within 2^53, else
        // a double. Read back from a column without affinity (PIC).
        const struct {
            const char* decimal;
            bool whole;
            double value;
        } numbers[] = {
            {"12.3400", false, 12.34},
            {"12.0000", true, 12},
            {"-5.000", true, -5},
            {"0.0000", true, 0},
            {"9007199254740991", true, 9007199254740991.0},
            {"-9007199254740991.00", true, -9007199254740991.0},
            {"9007199254740992", false, 9007199254740992.0},
            {"-0.1", false, -0.1},
            {"4611686018427387904.5", false, 4611686018427387904.5},
            {"100000000000000000000", false, 1e20},
        };
        BulkInserter insert(db(), QStringLiteral("T_WIDE"), {QStringLiteral("BM"), QStringLiteral("PIC")});
        for (int i = 0; i < int(std::size(numbers)); ++i) {
            const QString key = QStringLiteral("S%1").arg(i);
            const C cells[] = {C::ofText(key), C::ofDecimal(dec(numbers[i].decimal))};
            insert.add(cells, 2);
        }
        insert.flush();
        for (int i = 0; i < int(std::size(numbers)); ++i) {
            Query q = db().query(QStringLiteral("select typeof(PIC),PIC from T_WIDE where BM=?"), {QStringLiteral("S%1").arg(i)});
            ASSERT_TRUE(q.next()) << i;
            EXPECT_EQ(q.value(0).toString(), numbers[i].whole ? QStringLiteral("integer") : QStringLiteral("real"))
                << numbers[i].decimal;
            if (numbers[i].whole) {
                EXPECT_EQ(q.value(1).toLongLong(), qlonglong(numbers[i].value)) << numbers[i].decimal;
            } else {
                EXPECT_EQ(q.value(1).toDouble(), numbers[i].value) << numbers[i].decimal;
            }
        }
    }
}

// A write given its values as cells stores what the same write given
// their QVariants stores, value for value and type for type; it refuses
// what that refuses, before anything is bound, and leaves the statement fit
// for its next run.
TEST_P(DatabaseTest, WritesOfCellsStoreWhatWritesOfValuesStore)
{
    const QDateTime when(QDate(2024, 3, 12), QTime(8, 30, 5, 250));
    // Past the stored form's four digits (a text SQLite keeps as it is).
    const QDateTime farOff = kind() == DbKind::SQLite ? QDateTime(QDate(10000, 1, 2), QTime(3, 4, 5)) : QDateTime();
    const QDateTime none;
    const QVariant half(0.125), day(QDate(2024, 2, 29)), flag(true), nothingVariant;
    const QString nonAscii = QStringLiteral("手机（黑色）");
    const QString loneSurrogate = QString(QChar(0xd800)) + QStringLiteral("x");
    const QString empty = QStringLiteral("");
    using C = CellValue;
    // Per row: JE numeric(16,4), JE2 numeric(16,2), RQ datetime, MC varchar(40).
    const QList<std::vector<C>> rows = {
        {C::ofDecimal(dec("2.34565")), C::ofDecimal(dec("3.00")), C::ofDateTime(&when), C::ofText(nonAscii)},
        {C::ofInteger(7), C::ofDecimal(dec("12.00")), C::ofDateTime(&farOff), C::ofText(empty)},
        {C::ofDecimal(dec("-0.00005")), C::ofVariant(&half), C::ofDateTime(&none), C::ofText(QStringView())},
        {C::ofDecimal(dec("123456789012.3456")), C::ofDecimal(dec("0.1")), C(), C::ofText(u"PHONE 64G")},
        {C::ofVariant(&flag), C::ofVariant(&nothingVariant), C::ofVariant(&day),
         C::ofLatin1(QLatin1StringView("Caf\xe9"))},
        {C::ofText(u"1.5"), C(), C(), C::ofText(loneSurrogate)},
    };
    const QString insert = QStringLiteral("insert into T_NUM(BM,JE,JE2,RQ,MC) values(?,?,?,?,?)");
    for (int r = 0; r < rows.size(); ++r) {
        const QString key = QString::number(r);
        Params values{QVariant(QString(QStringLiteral("V") + key))};
        for (const C& c : rows[r])
            values << c.toVariant();
        EXPECT_EQ(db().exec(insert, values), 1) << r;
        const QString cellKey = QStringLiteral("C") + key;
        std::vector<C> cells{C::ofText(cellKey)};
        cells.insert(cells.end(), rows[r].begin(), rows[r].end());
        const qint64 before = db().statementsRun();
        EXPECT_EQ(db().exec(insert, cells.data(), qsizetype(cells.size())), 1) << r;
        EXPECT_EQ(db().statementsRun(), before + 1) << r;
    }
    const QString types = kind() == DbKind::SQLite ? QStringLiteral(",typeof(JE),typeof(JE2),typeof(RQ),typeof(MC)")
                                                   : QString();
    const QString sql = QStringLiteral("select JE,JE2,RQ,MC%1 from T_NUM where BM=?").arg(types);
    for (int r = 0; r < rows.size(); ++r) {
        Query v = db().query(sql, {QStringLiteral("V%1").arg(r)});
        Query c = db().query(sql, {QStringLiteral("C%1").arg(r)});
        ASSERT_TRUE(v.next() && c.next()) << r;
        for (int i = 0; i < v.columnCount(); ++i) {
            EXPECT_EQ(c.value(i).isNull(), v.value(i).isNull()) << r << ' ' << i;
            EXPECT_EQ(c.value(i).metaType(), v.value(i).metaType()) << r << ' ' << i;
            EXPECT_EQ(c.value(i), v.value(i)) << r << ' ' << i << ' ' << v.value(i).toString().toStdString();
        }
    }
    EXPECT_EQ(db().scalar(QStringLiteral("select MC from T_NUM where BM='C0'")).toString(), nonAscii);
    EXPECT_EQ(db().scalar(QStringLiteral("select MC from T_NUM where BM='C4'")).toString(), QStringLiteral("Café"));
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from T_NUM where BM='C2' and MC is null")).toInt(), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from T_NUM where BM='C1' and MC=''")).toInt(), 1);

    // The rows changed are counted.
    const C newName = C::ofText(u"改");
    const C pattern = C::ofText(u"C%");
    const C update[] = {newName, pattern};
    EXPECT_EQ(db().exec(QStringLiteral("update T_NUM set MC=? where BM like ?"), update, 2), int(rows.size()));

    // Refusals, before anything is bound or written; the statement then
    // runs again as usual.
    const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    const QVariant nulVariant(nul);
    const QString refusedKey = QStringLiteral("N1");
    const QList<std::vector<C>> refused = {
        {C::ofText(refusedKey), C::ofDecimal(Decimal(1)), C(), C(), C::ofText(nul)},
        {C::ofText(refusedKey), C::ofDecimal(Decimal(1)), C(), C(), C::ofVariant(&nulVariant)},
    };
    for (int i = 0; i < refused.size(); ++i) {
        try {
            db().exec(insert, refused[i].data(), qsizetype(refused[i].size()));
            ADD_FAILURE() << "case " << i << " was not refused";
        } catch (const DbError& e) {
            EXPECT_EQ(e.message(), Database::nulCharacterMessage()) << i;
        }
    }
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from T_NUM where BM='N1'")).toInt(), 0);
    // SQLite refuses a wrong number of values (PostgreSQL's driver binds the
    // missing ones as NULL).
    if (kind() == DbKind::SQLite) {
        const C tooFew[] = {C::ofText(refusedKey)};
        EXPECT_THROW(db().exec(insert, tooFew, 1), DbError);
    }
    const C after[] = {C::ofText(u"N2"), C(), C(), C(), C::ofText(u"after")};
    EXPECT_EQ(db().exec(insert, after, 5), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("select MC from T_NUM where BM='N2'")).toString(), QStringLiteral("after"));
}

LC_INSTANTIATE_DB_TESTS(DatabaseTest);

TEST(StoredDateTimeText, PadsEveryPartAndDropsTheMilliseconds)
{
    struct Case {
        QDateTime at;
        const char* text;
    };
    const Case cases[] = {
        {QDateTime(QDate(2024, 3, 2), QTime(7, 5, 9)), "2024-03-02 07:05:09"},
        {QDateTime(QDate(1899, 12, 31), QTime(23, 59, 59, 999)), "1899-12-31 23:59:59"},
        {QDateTime(QDate(987, 1, 1), QTime(0, 0)), "0987-01-01 00:00:00"},
        {QDateTime(QDate(9999, 12, 31), QTime(12, 0)), "9999-12-31 12:00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(storedDateTimeText(c.at), QString::fromLatin1(c.text)) << c.text;
    EXPECT_TRUE(storedDateTimeText(QDateTime()).isEmpty());
}
