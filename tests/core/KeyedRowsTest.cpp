// Rows by key in bulk on both kinds: reading (found keys only, locked rows
// with their places), inserting what was missing, updating with columns
// kept by a mask and with each row's finding reported, across the chunks
// a statement of value lists takes, and the sums over a key that is not
// unique.
#include "core/db/KeyedRows.h"

#include "core/db/Transaction.h"
#include "support/TestDatabase.h"

#include <map>

using namespace lc;
using lc::db::CellValue;
using lc::db::KeyedRows;

namespace {

class KeyedRowsTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        db().exec(QStringLiteral("create table T_KEYED(A varchar(10) not null, B varchar(10) not null, "
                                 "Q numeric(16,2), N varchar(20), primary key(A,B))"));
    }

    KeyedRows table() { return KeyedRows(db(), QStringLiteral("T_KEYED"), {QStringLiteral("A"), QStringLiteral("B")}); }

    // Keys as "A/B" texts, split once.
    static std::vector<std::pair<QString, QString>> keys(const QStringList& texts)
    {
        std::vector<std::pair<QString, QString>> out;
        for (const QString& t : texts)
            out.emplace_back(t.section(u'/', 0, 0), t.section(u'/', 1, 1));
        return out;
    }
    static KeyedRows::KeyAt keyAt(const std::vector<std::pair<QString, QString>>& k)
    {
        return [&k](qsizetype i, int c) -> const QString& { return c == 0 ? k[size_t(i)].first : k[size_t(i)].second; };
    }

    // Row "A/B" -> "Q|N" as stored.
    std::map<QString, QString> stored()
    {
        std::map<QString, QString> out;
        db::Query q = db().query(QStringLiteral("select A,B,Q,N from T_KEYED"));
        while (q.next())
            out[q.text(QStringLiteral("A")) + u'/' + q.text(QStringLiteral("B"))] =
                q.decimal(QStringLiteral("Q")).normalized().toString() + u'|' + q.text(QStringLiteral("N"));
        return out;
    }
};

TEST_P(KeyedRowsTest, ReadsInsertsAndUpdatesByKey)
{
    db().exec(QStringLiteral("insert into T_KEYED(A,B,Q,N) values('x','1',1.5,'one'),('y','2',-2,'two')"));
    db::Transaction t(db());
    const auto wanted = keys({"y/2", "x/9", "x/1"});
    std::map<qsizetype, QString> read;
    table().read(qsizetype(wanted.size()), keyAt(wanted), {QStringLiteral("Q"), QStringLiteral("N")},
                 KeyedRows::Lock::Rows, [&](const db::KeyedRow& r) {
                     read[r.key()] = r.decimal(0).normalized().toString() + u'|' + r.value(1).toString();
                 });
    EXPECT_EQ(read, (std::map<qsizetype, QString>{{0, "-2|two"}, {2, "1.5|one"}}));

    const auto missing = keys({"x/9"});
    const Decimal nine(9);
    const int inserted = table().insert(1, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("Q")}, {},
                                        [&](qsizetype, CellValue* cells) {
                                            cells[0] = CellValue::ofText(missing[0].first);
                                            cells[1] = CellValue::ofText(missing[0].second);
                                            cells[2] = CellValue::ofDecimal(nine);
                                        });
    EXPECT_EQ(inserted, 1);

    // Q always (rounded to 2 places), N only where the mask says so; a key
    // without a row is reported as not found.
    KeyedRows::Update u;
    u.columns = {QStringLiteral("Q")};
    u.optional = {QStringLiteral("N")};
    u.scales = {2, -1};
    const auto all = keys({"x/1", "x/8", "x/9", "y/2"});
    const Decimal q = Decimal::fromString(QStringLiteral("3.456"));
    const QString name = QStringLiteral("新");
    std::vector<qsizetype> found;
    table().update(
        qsizetype(all.size()), keyAt(all), {}, u,
        [&](qsizetype r, CellValue* cells, quint32& mask) {
            cells[0] = CellValue::ofDecimal(q);
            cells[1] = CellValue::ofText(name);
            if (r != 0)
                mask = 1;
        },
        KeyedRows::Found::Report, [&](qsizetype r) { found.push_back(r); });
    t.commit();
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<qsizetype>{0, 2, 3}));
    EXPECT_EQ(stored(), (std::map<QString, QString>{{"x/1", "3.46|one"}, {"x/9", "3.46|新"}, {"y/2", "3.46|新"}}));
}

TEST_P(KeyedRowsTest, WritesEveryRowAcrossChunksAndRefusesAShortfall)
{
    // 450 rows of one A: the value lists take them in three statements,
    // alike neighbours sharing one update.
    db().exec(QStringLiteral("insert into T_KEYED(A,B,Q) select 'x',cast(i as varchar(10)),0 from (%1) n")
                  .arg(kind() == db::DbKind::SQLite
                           ? QStringLiteral("with recursive s(i) as (select 1 union all select i+1 from s where i<450) "
                                            "select i from s")
                           : QStringLiteral("select generate_series(1,450) i")));
    QStringList texts;
    for (int i = 1; i <= 450; ++i)
        texts << QStringLiteral("x/%1").arg(i);
    const auto all = keys(texts);
    KeyedRows::Update u;
    u.columns = {QStringLiteral("Q")};
    const Decimal seven(7), eight(8);
    {
        db::Transaction t(db());
        std::vector<QByteArray> places(all.size());
        table().read(qsizetype(all.size()), keyAt(all), {QStringLiteral("Q")}, KeyedRows::Lock::Rows,
                     [&](const db::KeyedRow& r) { places[size_t(r.key())] = r.place().toByteArray(); });
        table().update(
            qsizetype(all.size()), keyAt(all), [&](qsizetype r) { return QByteArrayView(places[size_t(r)]); }, u,
            [&](qsizetype r, CellValue* cells, quint32&) { cells[0] = CellValue::ofDecimal(r == 300 ? eight : seven); },
            KeyedRows::Found::All);
        t.commit();
    }
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from T_KEYED where Q=7")).toInt(), 449);
    EXPECT_EQ(db().scalar(QStringLiteral("select B from T_KEYED where Q=8")).toString(), QStringLiteral("301"));

    // A key without a row fails an update that must write every row.
    const auto some = keys({"x/1", "x/999"});
    EXPECT_THROW(
        {
            db::Transaction t(db());
            table().update(
                2, keyAt(some), {}, u, [&](qsizetype, CellValue* cells, quint32&) { cells[0] = CellValue::ofDecimal(eight); },
                KeyedRows::Found::All);
            t.commit();
        },
        db::DbError);
    EXPECT_EQ(Decimal::fromVariant(db().scalar(QStringLiteral("select Q from T_KEYED where B='1'"))), seven);
}

// An optional column is written on exactly the rows whose mask has its bit,
// whether every row, no row or some rows have it, found by key or by place.
TEST_P(KeyedRowsTest, AnOptionalColumnIsWrittenWhereTheMaskSaysWhatTheOtherRowsSay)
{
    struct Case {
        const char* name;
        std::vector<quint32> masks; // per row x/1..x/3
    };
    const Case cases[] = {{"every row", {1, 1, 1}}, {"no row", {0, 0, 0}}, {"some rows", {0, 1, 0}}};
    const auto all = keys({"x/1", "x/2", "x/3"});
    const Decimal q(5);
    const QString name = QStringLiteral("新");
    KeyedRows::Update u;
    u.columns = {QStringLiteral("Q")};
    u.optional = {QStringLiteral("N")};
    for (const bool byPlace : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1, by %2").arg(QLatin1String(c.name), byPlace ? "place" : "key").toStdString());
            db().exec(QStringLiteral("delete from T_KEYED"));
            db().exec(QStringLiteral("insert into T_KEYED(A,B,Q,N) values('x','1',1,'old'),('x','2',1,'old'),('x','3',1,'old')"));
            db::Transaction t(db());
            std::vector<QByteArray> places(all.size());
            table().read(qsizetype(all.size()), keyAt(all), {QStringLiteral("Q")}, KeyedRows::Lock::Rows,
                         [&](const db::KeyedRow& r) { places[size_t(r.key())] = r.place().toByteArray(); });
            std::function<QByteArrayView(qsizetype)> placeAt;
            if (byPlace)
                placeAt = [&places](qsizetype r) { return QByteArrayView(places[size_t(r)]); };
            table().update(
                qsizetype(all.size()), keyAt(all), placeAt, u,
                [&](qsizetype r, CellValue* cells, quint32& mask) {
                    cells[0] = CellValue::ofDecimal(q);
                    cells[1] = CellValue::ofText(name);
                    mask = c.masks[size_t(r)];
                },
                KeyedRows::Found::All);
            t.commit();
            std::map<QString, QString> expected;
            for (size_t r = 0; r < all.size(); ++r)
                expected[all[r].first + u'/' + all[r].second] = QStringLiteral("5|") + (c.masks[r] ? name : QStringLiteral("old"));
            EXPECT_EQ(stored(), expected);
        }
    }
}

TEST_P(KeyedRowsTest, SumsThePositiveValuesOfAKeyThatIsNotUnique)
{
    db().exec(QStringLiteral("insert into T_KEYED(A,B,Q) values('w1','s',1),('w2','s',1),('w1','t',1),('w2','t',-1),"
                             "('w1','u',0.5),('w2','u',0.5)"));
    KeyedRows byB(db(), QStringLiteral("T_KEYED"), {QStringLiteral("A"), QStringLiteral("B")});
    const std::vector<QString> single = {QStringLiteral("t"), QStringLiteral("u")}, repeated = {QStringLiteral("s")};
    const auto at = [](const std::vector<QString>& k) {
        return [&k](qsizetype i, int) -> const QString& { return k[size_t(i)]; };
    };
    EXPECT_FALSE(byB.anyPositiveSumAbove({QStringLiteral("B")}, 2, at(single), QStringLiteral("Q"), Decimal(1), 4));
    EXPECT_TRUE(byB.anyPositiveSumAbove({QStringLiteral("B")}, 1, at(repeated), QStringLiteral("Q"), Decimal(1), 4));
}

} // namespace

LC_INSTANTIATE_DB_TESTS(KeyedRowsTest);
