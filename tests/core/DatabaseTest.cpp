// The database layer on both kinds: exact decimals through numeric columns,
// date-times, case-insensitive search, upserts, transactions and the checks
// that keep input out of SQL text.
#include "core/db/Database.h"
#include "core/db/Transaction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <atomic>
#include <thread>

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
};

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

TEST_P(DatabaseTest, UpsertInsertsThenUpdates)
{
    const QString sql = db().dialect().upsert(QStringLiteral("T_NUM"), {QStringLiteral("BM")},
                                              {QStringLiteral("BM"), QStringLiteral("MC")});
    db().exec(sql, {QStringLiteral("K"), QStringLiteral("one")});
    db().exec(sql, {QStringLiteral("K"), QStringLiteral("two")});
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from T_NUM")).toInt(), 1);
    EXPECT_EQ(db().scalar(QStringLiteral("select MC from T_NUM")).toString(), QStringLiteral("two"));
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

LC_INSTANTIATE_DB_TESTS(DatabaseTest);
