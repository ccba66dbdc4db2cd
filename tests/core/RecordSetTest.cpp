// Record sets: fields typed from the real tables, pending rows written in one
// transaction by key (and left intact when that fails), the order in which
// hooks fire, sort/filter/locate, runtime fields, and the Qt model over a set.
#include "core/RecordSet.h"
#include "core/RecordSetModel.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <QPersistentModelIndex>
#include <QStringDecoder>

using namespace lc;
using namespace lc::db;
using lc::test::AccountSetRecipe;
using lc::test::ScriptedInteraction;
using lc::test::TestAccountSet;

using lc::test::dec;

namespace {

// Exercises RecordSet in two settings: over real tables built from the small dictionary below, and
// in memory, where fields are defined by hand and openEmpty() takes the place of a query. In both,
// values enter through setText, setValue or setDecimal, pass the hooks and leave rows in a pending
// state, which save(), acceptChanges() or rejectChanges() then settles. The database tests compare
// the set with what stored() reads by a query of its own. The model tests watch the same set
// through RecordSetModel and count its signals. Fields must be defined before the set is opened,
// and messages meant for the user end up in the scripted ui.
const schema::SchemaDictionary& recordDictionary()
{
    // Static because recipe() hands out its address: the dictionary has to outlive each account
    // set made from it, and it is parsed just once.
    static const schema::SchemaDictionary dict = schema::SchemaDictionary::parse(QStringLiteral(R"(
[T_SP]
ID = 1
DisplayName = 商品
IsType = 9
columns:
BM      | varchar(10)   | not null |
MC      | varchar(20)   | null     |
DJ      | numeric(16,2) | null     | default 0
SL      | numeric(16,4) | null     |
QY_FLAG | varchar(1)    | null     | default 'T'
STAMP   | int           | null     | default 0

[T_MX]
ID = 2
DisplayName = 明细
IsType = 9
columns:
ID   | varchar(20)   | not null |
XH   | int           | not null |
SPBM | varchar(10)   | null     |
SL   | numeric(16,4) | null     |
DJ   | numeric(16,2) | null     |
)"),
                                                                                       QStringLiteral("recordset"));
    return dict;
}

// A scale or width of -1 means not stated, and an opened field then takes it from its table column
// where it has one. Labels are read as UTF-8 because they hold Chinese; names are plain Latin-1.
RecordField fieldOf(const char* name, FieldType type, const char* label = "", int scale = -1, int width = -1)
{
    RecordField f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    f.label = QString::fromUtf8(label);
    f.scale = scale;
    f.width = width;
    return f;
}

// Every visible row as "state|field texts", for comparing a set before and after.
QStringList snapshot(const RecordSet& rs)
{
    QStringList rows;
    for (int r = 0; r < rs.rowCount(); ++r) {
        // The state comes first, so that a comparison also notices a row that kept its texts but
        // lost its Inserted or Modified mark.
        QStringList cells{QString::number(int(rs.row(r).state()))};
        for (int f = 0; f < rs.fieldCount(); ++f)
            cells << rs.row(r).text(rs.field(f).name);
        rows << cells.join(u'|');
    }
    return rows;
}

class RecordSetDbTest : public lc::test::AccountSetTest {
protected:
    // Builds the account set from the two small tables above, which lets the tests state exact
    // widths, scales and defaults.
    AccountSetRecipe recipe() const override
    {
        AccountSetRecipe r;
        r.dictionary = &recordDictionary();
        return r;
    }

    // Names three columns and leaves the others to the table: SL has no default and becomes NULL,
    // QY_FLAG becomes T and STAMP becomes 0. The expected rows in the save tests count on this.
    void addGoods(const QString& bm, const QString& mc, const char* dj)
    {
        db().insertRow(QStringLiteral("T_SP"), {{QStringLiteral("BM"), bm},
                                                {QStringLiteral("MC"), mc},
                                                {QStringLiteral("DJ"), QVariant::fromValue(dec(dj))}});
    }
    void openGoods(RecordSet& rs)
    {
        // The column is a varchar(1), so without this definition the field would be typed as text;
        // defined as a flag, it takes true and false and stores T and F.
        rs.defineField(fieldOf("QY_FLAG", FieldType::Flag, "启用"));
        // BM finds the row to write. STAMP is the guard: a save also expects it to hold the value
        // that was read, and that is how a change made by another station is noticed.
        rs.setUpdateTable(QStringLiteral("T_SP"), {QStringLiteral("BM")}, {QStringLiteral("STAMP")});
        rs.open(db(), QStringLiteral("select BM, MC, DJ, SL, QY_FLAG, STAMP from T_SP order by BM"));
    }
    // The table's rows as "BM|MC|DJ|SL|QY_FLAG|STAMP", by code.
    QStringList stored()
    {
        // Read through a query of its own and not through the set, so a test sees what the
        // database holds. NULL is written as an empty part, and decimals in their short form: 2.00
        // gives 2.
        QStringList rows;
        Query q = db().query(QStringLiteral("select BM, MC, DJ, SL, QY_FLAG, STAMP from T_SP order by BM"));
        while (q.next()) {
            rows << QStringList{q.text(QStringLiteral("BM")), q.text(QStringLiteral("MC")),
                                q.isNull(QStringLiteral("DJ")) ? QString() : q.decimal(QStringLiteral("DJ")).toString(),
                                q.isNull(QStringLiteral("SL")) ? QString() : q.decimal(QStringLiteral("SL")).toString(),
                                q.text(QStringLiteral("QY_FLAG")),
                                q.isNull(QStringLiteral("STAMP")) ? QString() : q.text(QStringLiteral("STAMP"))}
                        .join(u'|');
        }
        return rows;
    }

    ScriptedInteraction ui;
};

} // namespace

// --- opening from the database -------------------------------------------------------

TEST_P(RecordSetDbTest, FieldsTakeTypeScaleAndWidthFromTheRealTablesOrTheirDefinition)
{
    // The dictionary's width applies to text columns; a numeric column reports -1, since its
    // limits are precision and scale.
    EXPECT_EQ(db().column(QStringLiteral("T_SP"), QStringLiteral("MC"))->width, 20);
    EXPECT_EQ(db().column(QStringLiteral("T_SP"), QStringLiteral("DJ"))->width, -1);
    EXPECT_EQ(db().column(QStringLiteral("T_MX"), QStringLiteral("ID"))->width, 20);

    addGoods(QStringLiteral("P1"), QStringLiteral("手机"), "0.67");
    db().insertRow(QStringLiteral("T_MX"), {{QStringLiteral("ID"), QStringLiteral("B1")},
                                            {QStringLiteral("XH"), 1},
                                            {QStringLiteral("SPBM"), QStringLiteral("P1")},
                                            {QStringLiteral("SL"), QVariant::fromValue(dec("1.5"))},
                                            {QStringLiteral("DJ"), QVariant::fromValue(dec("0.67"))}});
    RecordSet rs(&ui);
    // The query calls this column spmc, a name T_MX does not have. Naming the source table and
    // column lets an Auto field take its type and width of 20 from T_SP.MC, though it is no column
    // of the update table.
    RecordField spmc = fieldOf("SPMC", FieldType::Auto, "商品名称");
    spmc.sourceTable = QStringLiteral("T_SP");
    spmc.sourceColumn = QStringLiteral("MC");
    rs.defineField(spmc);
    // A product in the query belongs to no table, so type and scale have to be given here; without
    // a scale the 1.005 would have nothing to be rounded to.
    rs.defineField(fieldOf("JE", FieldType::Decimal, "金额", 2)); // computed
    rs.setUpdateTable(QStringLiteral("T_MX"), {QStringLiteral("ID"), QStringLiteral("XH")});
    // The aliases are in mixed case on purpose of comparison: PostgreSQL folds unquoted names to
    // lower case while SQLite keeps them as written, and the fields must still come out with the
    // names listed below.
    rs.open(db(), QStringLiteral("select a.id, a.xh, a.spbm, a.sl, a.dj, b.MC as spmc, a.SL*a.DJ as je "
                                 "from T_MX a left join T_SP b on b.BM=a.SPBM order by a.XH"));

    struct Expect {
        const char* name;
        FieldType type;
        int scale;
        int width;
        bool stored;
    };
    // The last column says whether save() would write the field. The five columns of T_MX are
    // stored; the joined SPMC and the computed JE are for reading.
    const Expect expected[] = {
        {"ID", FieldType::Text, -1, 20, true},     {"XH", FieldType::Integer, -1, -1, true},
        {"SPBM", FieldType::Text, -1, 10, true},   {"SL", FieldType::Decimal, 4, -1, true},
        {"DJ", FieldType::Decimal, 2, -1, true},   {"SPMC", FieldType::Text, -1, 20, false},
        {"JE", FieldType::Decimal, 2, -1, false},
    };
    ASSERT_EQ(rs.fieldCount(), int(std::size(expected)));
    for (int i = 0; i < rs.fieldCount(); ++i) {
        const RecordField& f = rs.field(i);
        EXPECT_EQ(f.name, QString::fromLatin1(expected[i].name)); // the same spelling on both kinds
        EXPECT_EQ(f.type, expected[i].type) << expected[i].name;
        EXPECT_EQ(f.scale, expected[i].scale) << expected[i].name;
        EXPECT_EQ(f.width, expected[i].width) << expected[i].name;
        EXPECT_EQ(rs.isStored(i), expected[i].stored) << expected[i].name;
    }
    EXPECT_EQ(rs.field(QStringLiteral("spmc")).displayLabel(), QStringLiteral("商品名称"));
    ASSERT_EQ(rs.rowCount(), 1);
    // A set that opens with rows stands on the first one.
    EXPECT_EQ(rs.currentRow(), 0);
    EXPECT_EQ(rs.row(0).integer(QStringLiteral("XH")), 1);
    EXPECT_EQ(rs.row(0).text(QStringLiteral("DJ")), QStringLiteral("0.67"));
    EXPECT_EQ(rs.row(0).text(QStringLiteral("SPMC")), QStringLiteral("手机"));
    EXPECT_EQ(rs.row(0).decimal(QStringLiteral("JE")), dec("1.01")); // 1.005, rounded like any stored amount

    // A query that cannot be held leaves the set as it was.
    EXPECT_THROW(rs.open(db(), QStringLiteral("select BM, MC as BM from T_SP")), RecordSetError);
    // The first failure is a result with two columns of one name, refused by the set; this one is
    // refused by the database. In both cases the fields and the row from the earlier open must
    // still be there.
    EXPECT_THROW(rs.open(db(), QStringLiteral("select nothing from T_SP")), DbError);
    EXPECT_EQ(rs.fieldCount(), int(std::size(expected)));
    EXPECT_EQ(rs.row(0).text(QStringLiteral("SPMC")), QStringLiteral("手机"));
}

// --- saving ------------------------------------------------------------------------------

TEST_P(RecordSetDbTest, EditsInsertsAndDeletesAreSavedTogetherByTheirOriginalKeys)
{
    addGoods(QStringLiteral("A"), QStringLiteral("甲"), "1");
    addGoods(QStringLiteral("B"), QStringLiteral("乙"), "2");
    addGoods(QStringLiteral("C"), QStringLiteral("丙"), "3");
    RecordSet rs(&ui);
    openGoods(rs);
    ASSERT_EQ(rs.rowCount(), 3);
    EXPECT_FALSE(rs.hasPendingChanges());

    ASSERT_TRUE(rs.deleteRow(0));                                      // A
    ASSERT_TRUE(rs.setText(0, QStringLiteral("MC"), QStringLiteral("乙二"))); // B
    // Deleting A moved the others up, so row 1 is C. Its key changes here, and the update has to
    // look for the old code C while writing the new code D.
    ASSERT_TRUE(rs.setText(1, QStringLiteral("BM"), QStringLiteral("D")));   // C becomes D
    const int e = rs.appendRow();
    ASSERT_TRUE(rs.setText(e, QStringLiteral("BM"), QStringLiteral("E")));
    ASSERT_TRUE(rs.setText(e, QStringLiteral("DJ"), QStringLiteral("1.005")));
    ASSERT_TRUE(rs.setValue(e, QStringLiteral("QY_FLAG"), false));
    EXPECT_TRUE(rs.hasPendingChanges());
    // An appended row stays Inserted through the edits that follow, where an edit of a row that
    // was read makes it Modified.
    EXPECT_EQ(rs.row(e).state(), RowState::Inserted);
    EXPECT_EQ(rs.row(0).state(), RowState::Modified);

    ASSERT_TRUE(rs.save()) << rs.lastError().toStdString();
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    EXPECT_FALSE(rs.hasPendingChanges());
    // After a save the row counts as read from the database, so its next change is written as an
    // update and not as another insert.
    EXPECT_EQ(rs.row(e).state(), RowState::Unchanged);
    // E's NULL columns are left to the table's defaults, except the guard
    // STAMP: it must be what the next save of E looks for.
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("B|乙二|2||T|0"), QStringLiteral("D|丙|3||T|0"),
                                     QStringLiteral("E||1.01||F|")}));

    // The saved values are the new originals: D is found by its new code, E by its NULL stamp.
    ASSERT_TRUE(rs.setText(1, QStringLiteral("MC"), QStringLiteral("丁")));
    ASSERT_TRUE(rs.setText(e, QStringLiteral("MC"), QStringLiteral("戊")));
    // A second save shows that the first one refreshed the originals: had C been kept as the key
    // of D, or 0 been assumed as the stamp of E, these updates would find no row.
    ASSERT_TRUE(rs.save(true)) << rs.lastError().toStdString();
    EXPECT_EQ(stored().mid(1), (QStringList{QStringLiteral("D|丁|3||T|0"), QStringLiteral("E|戊|1.01||F|")}));
}

TEST_P(RecordSetDbTest, AFailedSaveLeavesTheDatabaseAndThePendingRowsAsTheyWere)
{
    // Each case spoils one row in its own way. A null reason skips the comparison of the exact
    // error text, but lastError must still not be empty.
    struct Case {
        const char* what;
        // Adds the pending change that must fail, maybe after another station's write.
        std::function<void(RecordSet&, Database& other)> spoil;
        const char* reason;
    };
    const Case cases[] = {
        {"a duplicate key",
         [](RecordSet& rs, Database&) {
             // The appended row takes the code B, which the table already holds, so the insert
             // breaks the primary key.
             const int r = rs.appendRow();
             rs.setText(r, QStringLiteral("BM"), QStringLiteral("B"));
         },
         nullptr},
        {"a row changed meanwhile",
         [](RecordSet& rs, Database& other) {
             // Another station raises STAMP from 0 to 1. The set still holds 0, so its update of B
             // matches no row and is reported as a conflict, not written over the other's change.
             other.exec(QStringLiteral("update T_SP set STAMP=STAMP+1, MC='别人改的' where BM='B'"));
             rs.setText(1, QStringLiteral("DJ"), QStringLiteral("9"));
         },
         "表[T_SP]中关键字为[B]的记录已被他人修改或删除！"},
        {"a row deleted meanwhile",
         [](RecordSet& rs, Database& other) {
             // The row is already gone when the set tries to delete it. That counts as a conflict
             // too, though the end result would look the same.
             other.exec(QStringLiteral("delete from T_SP where BM='C'"));
             rs.deleteRow(2);
         },
         "表[T_SP]中关键字为[C]的记录已被他人修改或删除！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db().exec(QStringLiteral("delete from T_SP"));
        addGoods(QStringLiteral("A"), QStringLiteral("甲"), "1");
        addGoods(QStringLiteral("B"), QStringLiteral("乙"), "2");
        addGoods(QStringLiteral("C"), QStringLiteral("丙"), "3");
        ui.clear();
        RecordSet rs(&ui);
        openGoods(rs);
        // Writes that come before the failing one and must be undone with it.
        ASSERT_TRUE(rs.setText(0, QStringLiteral("MC"), QStringLiteral("甲二")));
        // Together with the edit of A, this insert gives the transaction work it could do; none of
        // it may remain in the table after the failure.
        const int z = rs.appendRow();
        ASSERT_TRUE(rs.setText(z, QStringLiteral("BM"), QStringLiteral("Z")));
        auto other = set->connectAgain();
        c.spoil(rs, *other);
        // Closes the second connection before the save, so what follows meets its finished write
        // and not an open connection.
        other.reset();
        // Taken after the spoiling write, because that write belongs to another station and has to
        // survive the rollback; only the set's own writes are undone.
        const QStringList tableBefore = stored();
        const QStringList rowsBefore = snapshot(rs);

        EXPECT_FALSE(rs.save());
        ASSERT_FALSE(rs.lastError().isEmpty());
        EXPECT_EQ(ui.lastText(), QStringLiteral("保存失败！原因：") + rs.lastError());
        if (c.reason) {
            EXPECT_EQ(rs.lastError(), QString::fromUtf8(c.reason));
        }
        EXPECT_EQ(stored(), tableBefore);
        // The pending rows, with their states, are what the user would otherwise have to type
        // again.
        EXPECT_EQ(snapshot(rs), rowsBefore);
        EXPECT_TRUE(rs.hasPendingChanges());
    }

    // The rows kept after the duplicate-key failure can be put right and saved.
    db().exec(QStringLiteral("delete from T_SP"));
    addGoods(QStringLiteral("B"), QStringLiteral("乙"), "2");
    RecordSet rs(&ui);
    openGoods(rs);
    const int r = rs.appendRow();
    rs.setText(r, QStringLiteral("BM"), QStringLiteral("B"));
    rs.setText(r, QStringLiteral("MC"), QStringLiteral("新"));
    ASSERT_FALSE(rs.save());
    rs.setText(r, QStringLiteral("BM"), QStringLiteral("Y"));
    ASSERT_TRUE(rs.save()) << rs.lastError().toStdString();
    // DJ was never set, so the table's default 0 applies to Y, while the guard STAMP is written as
    // the NULL the set holds and does not take its default.
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("B|乙|2||T|0"), QStringLiteral("Y|新|0||T|")}));
}

TEST_P(RecordSetDbTest, DecimalsAreRoundedToTheColumnScaleAndReadBackExactly)
{
    struct Case {
        const char* field;
        const char* typed;
        const char* held;
    };
    // Halves round away from zero: -2.345 becomes -2.35. The value 2.3449 must give 2.34, which
    // rounding in two steps (2.345, then 2.35) would miss. The long SL fills all 16 digits of
    // numeric(16,4), and blanks around a typed number are ignored.
    const Case cases[] = {
        {"DJ", "1.005", "1.01"},   {"DJ", "0.125", "0.13"},     {"DJ", "-2.345", "-2.35"},
        {"DJ", "2.3449", "2.34"},  {"SL", "0.00005", "0.0001"}, {"SL", "123456789012.3456", "123456789012.3456"},
        {"SL", " 7 ", "7.0000"},
    };
    RecordSet rs(&ui);
    openGoods(rs);
    int n = 0;
    for (const Case& c : cases) {
        const int r = rs.appendRow();
        // The codes run from 1 to 7 in the order of the cases, so a row read back can be matched
        // to its case by its code.
        rs.setText(r, QStringLiteral("BM"), QString::number(++n));
        ASSERT_TRUE(rs.setText(r, QString::fromLatin1(c.field), QString::fromLatin1(c.typed))) << c.typed;
        // Held as it will be stored, not only shown so.
        EXPECT_EQ(rs.row(r).decimal(QString::fromLatin1(c.field)), dec(c.held)) << c.typed;
        EXPECT_EQ(rs.row(r).text(QString::fromLatin1(c.field)), QString::fromLatin1(c.held)) << c.typed;
    }
    ASSERT_TRUE(rs.save(true)) << rs.lastError().toStdString();

    RecordSet back(&ui);
    openGoods(back);
    ASSERT_EQ(back.rowCount(), int(std::size(cases)));
    for (int i = 0; i < back.rowCount(); ++i) {
        // Turns the code back into an index: code 3 is cases[2]. This does not depend on the order
        // in which the rows are read.
        const Case& c = cases[back.row(i).text(QStringLiteral("BM")).toInt() - 1];
        EXPECT_EQ(back.row(i).decimal(QString::fromLatin1(c.field)), dec(c.held)) << c.typed;
        EXPECT_EQ(back.row(i).text(QString::fromLatin1(c.field)), QString::fromLatin1(c.held)) << c.typed;
    }
}

TEST_P(RecordSetDbTest, RuntimeFieldsAreHeldButNeverWritten)
{
    addGoods(QStringLiteral("A"), QStringLiteral("甲"), "1");
    RecordSet rs(&ui);
    // Created before the set is opened, the two fields are added to the six of the query, which
    // makes the eight counted below. The last argument is the type code: 1 gives a text of the
    // size before it, 8 a decimal.
    ASSERT_TRUE(rs.createRuntimeField(QStringLiteral("XZ"), QStringLiteral("选择"), true, 0, 1, 1));
    ASSERT_TRUE(rs.createRuntimeField(QStringLiteral("JE"), QString(), true, 0, 0, 8));
    openGoods(rs);
    ASSERT_EQ(rs.fieldCount(), 8);
    EXPECT_TRUE(rs.field(QStringLiteral("XZ")).runtime);
    EXPECT_TRUE(rs.row(0).isNull(QStringLiteral("XZ")));

    // Ticking a runtime field is no change to save.
    ASSERT_TRUE(rs.setText(0, QStringLiteral("XZ"), QStringLiteral("T")));
    // A runtime field belongs to no column, so changing it alone leaves the row Unchanged;
    // otherwise ticking a row would cause an update with nothing to write.
    EXPECT_FALSE(rs.hasPendingChanges());
    // Saved rows never name the runtime columns (the table has none).
    ASSERT_TRUE(rs.setText(0, QStringLiteral("JE"), QStringLiteral("5")));
    ASSERT_TRUE(rs.setText(0, QStringLiteral("MC"), QStringLiteral("甲二")));
    const int r = rs.appendRow();
    rs.setText(r, QStringLiteral("BM"), QStringLiteral("B"));
    rs.setText(r, QStringLiteral("XZ"), QStringLiteral("T"));
    ASSERT_TRUE(rs.save(true)) << rs.lastError().toStdString();
    // Saving settles the stored fields but does not clear the tick, so a selection made by the
    // user outlasts it.
    EXPECT_EQ(rs.row(0).text(QStringLiteral("XZ")), QStringLiteral("T"));
    EXPECT_EQ(stored(), (QStringList{QStringLiteral("A|甲二|1||T|0"), QStringLiteral("B||0||T|")}));

    // Opening again makes new rows. The runtime field itself remains, but its values start as
    // NULL.
    rs.open(db(), QStringLiteral("select BM, MC, DJ, SL, QY_FLAG, STAMP from T_SP order by BM"));
    EXPECT_TRUE(rs.row(0).isNull(QStringLiteral("XZ")));
}

// A record set opened with bound values reads, on PostgreSQL, straight from
// libpq's result; one without values reads through Qt's driver. Both hold
// the same: texts short and long (ASCII, Latin-1, Chinese), empty and NULL,
// decimals rounded to their fields, whole numbers, a computed amount.
TEST_P(RecordSetDbTest, RowsReadWithAndWithoutBoundValuesHoldTheSame)
{
    // Lengths lie on both sides of the inline limit: A has 14 characters and B has 15. F has an
    // empty name and G a NULL one, and the two must stay apart in both ways of reading.
    const struct {
        const char* bm;
        const char* mc;
        const char* sl;
    } goods[] = {
        {"A", "abcdefghijklmn", "1.5"}, // 14 ASCII characters, the most held inline
        {"B", "abcdefghijklmno", "2.25"},
        {"C", "café", "0.0001"},
        {"D", "手机", "3"},
        {"E", "手机手机手机手机", "-4.125"},
        {"F", "", nullptr},
        {"G", nullptr, "123456789012.3456"},
    };
    int stamp = 0;
    for (const auto& g : goods)
        db().insertRow(QStringLiteral("T_SP"),
                       {{QStringLiteral("BM"), QString::fromLatin1(g.bm)},
                        {QStringLiteral("MC"), g.mc ? QVariant(QString::fromUtf8(g.mc)) : QVariant()},
                        {QStringLiteral("DJ"), QVariant::fromValue(dec("1.25"))},
                        {QStringLiteral("SL"), g.sl ? QVariant::fromValue(dec(g.sl)) : QVariant()},
                        {QStringLiteral("STAMP"), ++stamp * 1000}});
    // Opens a set with the given condition and returns its rows as text. JE is defined with scale
    // 2, so a computed amount is rounded in the same way whichever reader delivers it.
    auto read = [&](const QString& where, const db::Params& params) {
        RecordSet rs(&ui);
        rs.defineField(fieldOf("JE", FieldType::Decimal, "金额", 2));
        rs.setUpdateTable(QStringLiteral("T_SP"), {QStringLiteral("BM")});
        rs.open(db(), QStringLiteral("select BM, MC, DJ, SL, QY_FLAG, STAMP, DJ*SL as JE from T_SP where ") + where
                          + QStringLiteral(" order by BM"),
                params);
        QStringList rows;
        for (int r = 0; r < rs.rowCount(); ++r) {
            QStringList cells;
            for (int f = 0; f < rs.fieldCount(); ++f) {
                const QVariant v = rs.row(r).value(f);
                // The variant's type name is part of the cell, so two readers giving the same text
                // from different types would still be told apart; NULL gets a mark of its own and
                // does not look like an empty text.
                cells << (v.isNull() ? QStringLiteral("<null>")
                                     : QString::fromLatin1(v.typeName()) + u':' + rs.row(r).text(rs.field(f).name));
            }
            rows << cells.join(u'|');
        }
        return rows;
    };
    // No code is Z, so both conditions choose all the goods. The only difference between the two
    // reads is whether the value is written in the statement or bound.
    const QStringList plain = read(QStringLiteral("BM<>'Z'"), {});
    ASSERT_EQ(plain.size(), int(std::size(goods)));
    EXPECT_EQ(read(QStringLiteral("BM<>?"), {QStringLiteral("Z")}), plain);
    EXPECT_TRUE(plain.at(4).contains(QStringLiteral("手机手机手机手机"))) << plain.at(4).toStdString();
    EXPECT_TRUE(plain.at(4).contains(QStringLiteral("-5.16"))) << plain.at(4).toStdString(); // 1.25 * -4.125
}

// SQLite's record sets read through the library's own calls: a column that
// is no table's is typed by its first value as Qt's driver types it (the
// statement runs once), and values arrive as the driver's would, a text
// that is not valid UTF-8 and a stored date-time included.
TEST_P(RecordSetDbTest, SqliteColumnsOfNoTableAndUncommonValuesReadAsTheDriverGivesThem)
{
    if (db().kind() != DbKind::SQLite)
        GTEST_SKIP() << "SQLite's own calls";
    // The columns are literals and belong to no table. BAD holds the byte 41, an A, and then C3,
    // the first byte of a two-byte character that is missing its second. WRONG_D names 30
    // February.
    const QString sql = QStringLiteral("select 7 as N, 2.5 as R, 'ab' as T, cast(x'41C3' as text) as BAD, "
                                       "'2024-03-12 08:09:10' as D, '2024-02-30 08:09:10' as WRONG_D");
    RecordSet rs(&ui);
    rs.defineField(fieldOf("D", FieldType::DateTime, "日期"));
    // Counting statements shows that typing the columns by their first value does not run the
    // query once more.
    const qint64 before = db().statementsRun();
    rs.open(db(), sql);
    EXPECT_EQ(db().statementsRun() - before, 1);
    ASSERT_EQ(rs.rowCount(), 1);
    struct Expect {
        const char* name;
        FieldType type;
    };
    const Expect expected[] = {{"N", FieldType::Integer}, {"R", FieldType::Decimal}, {"T", FieldType::Text},
                               {"BAD", FieldType::Text},  {"D", FieldType::DateTime}, {"WRONG_D", FieldType::Text}};
    // D is a date because it was defined as one. WRONG_D has the look of a date but no definition,
    // so it stays text and opens without trouble.
    for (const Expect& e : expected)
        EXPECT_EQ(rs.field(QLatin1String(e.name)).type, e.type) << e.name;
    Query q = db().query(sql);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(rs.row(0).integer(QStringLiteral("N")), 7);
    EXPECT_EQ(rs.row(0).decimal(QStringLiteral("R")), dec("2.5"));
    // What a broken text turns into is not spelled out here; it is compared with what the driver's
    // own query gives.
    EXPECT_EQ(rs.row(0).text(QStringLiteral("BAD")), q.text(QStringLiteral("BAD")));
    EXPECT_EQ(rs.row(0).value(QStringLiteral("D")).toDateTime(), QDateTime(QDate(2024, 3, 12), QTime(8, 9, 10)));

    // A date field holding what is no date is refused as the driver's value is.
    RecordSet wrong(&ui);
    // Same query, but now the 30 February is asked for as a date. Opening fails as a whole and
    // does not leave a NULL where the value was.
    wrong.defineField(fieldOf("WRONG_D", FieldType::DateTime, "日期"));
    EXPECT_THROW(wrong.open(db(), sql), RecordSetError);

    // No row: the columns of no table have no type to take and hold texts.
    rs.open(db(), sql + QStringLiteral(" where 1=0"));
    EXPECT_EQ(rs.rowCount(), 0);
    // The same set gave N as an integer a moment ago. With no row there is no value to go by, so
    // the type from the earlier open must not be carried over.
    EXPECT_EQ(rs.field(QStringLiteral("N")).type, FieldType::Text);
}

// A set opened again takes the fields it made of the same columns before,
// unless something they were made of changed in between: the table's
// columns (re-created through the connection), a definition, the update
// table, or a column typed by its values.
TEST_P(RecordSetDbTest, FieldsMadeOfTheSameColumnsAreMadeAgainWhenWhatTheyCameFromChanged)
{
    // Makes T_RE with SL of the given type. The 12 is inserted as a quoted text, which both a
    // varchar and a numeric column accept, so one statement serves every case.
    const auto makeTable = [this](const char* slType) {
        db().exec(QStringLiteral("create table T_RE (BM varchar(10) not null, SL %1, primary key (BM))")
                      .arg(QLatin1String(slType)));
        db().exec(QStringLiteral("insert into T_RE(BM, SL) values('A', '12')"));
    };
    struct Case {
        const char* name;
        std::function<void(RecordSet&)> between; // what happens between the two opens
        FieldType type;                          // then SL's type, scale and width
        int scale;
        int width;
        bool stored;
    };
    // Each case expects what a set opened for the first time would find. The first is the control:
    // with nothing changed, SL is numeric(16,2) again. Elsewhere a field kept from the first open
    // would show scale 2 where 4, 1 or a text width of 6 is due.
    const Case cases[] = {
        {"nothing changed", [](RecordSet&) {}, FieldType::Decimal, 2, -1, true},
        {"table re-created with SL as text",
         [&](RecordSet&) {
             db().exec(QStringLiteral("drop table T_RE"));
             makeTable("varchar(6)");
         },
         FieldType::Text, -1, 6, true},
        {"table re-created with another scale",
         [&](RecordSet&) {
             db().exec(QStringLiteral("drop table T_RE"));
             makeTable("numeric(16,4)");
         },
         FieldType::Decimal, 4, -1, true},
        {"SL defined with a scale", [](RecordSet& rs) { rs.defineField(fieldOf("SL", FieldType::Decimal, "数量", 1)); },
         FieldType::Decimal, 1, -1, true},
        {"another update table",
         [](RecordSet& rs) {
             // The set is closed before it is given another update table. SL is then described by
             // T_SP, although the values are still read from T_RE.
             rs.close();
             rs.setUpdateTable(QStringLiteral("T_SP"), {QStringLiteral("BM")});
         },
         FieldType::Decimal, 4, -1, true}, // T_SP's SL: numeric(16,4)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeTable("numeric(16,2)");
        RecordSet rs(&ui);
        rs.setUpdateTable(QStringLiteral("T_RE"), {QStringLiteral("BM")});
        const QString sql = QStringLiteral("select BM, SL from T_RE");
        rs.open(db(), sql);
        // Makes sure that the first open really produced a field to be kept; without it a case
        // could pass with nothing to replace.
        ASSERT_EQ(rs.field(QStringLiteral("SL")).type, FieldType::Decimal);
        c.between(rs);
        rs.open(db(), sql);
        const RecordField& sl = rs.field(QStringLiteral("SL"));
        EXPECT_EQ(sl.type, c.type);
        EXPECT_EQ(sl.scale, c.scale);
        EXPECT_EQ(sl.width, c.width);
        EXPECT_EQ(rs.isStored(rs.fieldIndex(QStringLiteral("SL"))), c.stored);
        ASSERT_EQ(rs.rowCount(), 1);
        // Compared as a number, because the text depends on the column: 12, 12.0, 12.00 or
        // 12.0000.
        EXPECT_EQ(rs.row(0).text(QStringLiteral("SL")).toDouble(), 12.0);
        rs.close();
        db().exec(QStringLiteral("drop table T_RE"));
    }

    // A column of no table is typed by its value every time.
    RecordSet rs(&ui);
    // T_SP is empty during these two opens, so N has no value to be typed by. The row added next
    // makes the two opens after it meet a 7 and then an x, and the type has to follow each time.
    rs.open(db(), QStringLiteral("select BM, 7 as N from T_SP"));
    rs.open(db(), QStringLiteral("select BM, 'x' as N from T_SP"));
    addGoods(QStringLiteral("P1"), QStringLiteral("手机"), "1");
    rs.open(db(), QStringLiteral("select BM, 7 as N from T_SP"));
    EXPECT_EQ(rs.field(QStringLiteral("N")).type, FieldType::Integer);
    rs.open(db(), QStringLiteral("select BM, 'x' as N from T_SP"));
    EXPECT_EQ(rs.field(QStringLiteral("N")).type, FieldType::Text);
    EXPECT_EQ(rs.row(0).text(QStringLiteral("N")), QStringLiteral("x"));
}

// SQLite: texts read through the library's own calls hold what Qt's UTF-8
// decoder makes of their bytes, or what Qt's driver reads when they are not
// valid UTF-8 to it, whatever they are: plain characters of one to four
// bytes, short and long, and what is no plain UTF-8.
TEST_P(RecordSetDbTest, SqliteTextsOfEveryFormReadAsTheDriverReadsThem)
{
    if (db().kind() != DbKind::SQLite)
        GTEST_SKIP() << "SQLite's own calls";
    // The decoder is said below to work with a buffer; 360 bytes in one text make sure that a
    // value longer than it is read whole.
    const QByteArray longText = QByteArray("手机").repeated(60); // 360 bytes, 120 characters
    const QByteArray texts[] = {
        "abcdefghijklmn",        // ASCII, the most held inline
        "abcdefghijklmnop",      // longer ASCII
        "caf\xC3\xA9",           // Latin-1 in two bytes
        "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", // 14 Latin-1
        "手机",                  // three bytes a character
        "手机手机手机手",        // seven of them, the most held inline
        "手机手机手机手机",      // eight
        "\xF0\x9F\x98\x80 ok",   // four bytes: a surrogate pair
        longText,                // past the decoder's buffer
        "\xEF\xBB\xBF" "ab",     // a byte-order mark first
        "a\xEF\xBB\xBF" "b",     // one inside
        "\xEF\xBF\xBF",          // a non-character
        "\xEF\xB7\x90",          // U+FDD0, another
        "\xC0\xAF",              // an overlong form
        "\xE0\x80\xAF",          // another
        "\xED\xA0\x80",          // a surrogate on its own
        "\xF4\x90\x80\x80",      // past U+10FFFF
        "\xE6\x89",              // cut short
        "ab\x80",                // a stray continuation byte
        "\xF8\x88\x80\x80\x80",  // five bytes
        "",                      // empty
    };
    // The numbers in N keep the rows in the order of the array, so row i can be compared with
    // texts[i].
    db().exec(QStringLiteral("create table T_TX (N int not null, T varchar(400), primary key (N))"));
    for (int i = 0; i < int(std::size(texts)); ++i)
        db().exec(QStringLiteral("insert into T_TX(N, T) values(?, cast(? as text))"),
                  {i, QVariant(texts[i])}); // the bytes as they are
    RecordSet rs(&ui);
    rs.setUpdateTable(QStringLiteral("T_TX"), {QStringLiteral("N")});
    rs.open(db(), QStringLiteral("select N, T from T_TX order by N"));
    Query q = db().query(QStringLiteral("select N, T from T_TX order by N"));
    ASSERT_EQ(rs.rowCount(), int(std::size(texts)));
    for (int i = 0; i < rs.rowCount(); ++i) {
        ASSERT_TRUE(q.next());
        SCOPED_TRACE(texts[i].toHex().toStdString());
        // Stateless makes each call stand alone, with no half character carried over to the next
        // text. ConvertInitialBom keeps a leading byte-order mark as a character, where the
        // decoder would otherwise drop it.
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        QString expected = decoder(texts[i]);
        // For bytes the decoder reports as invalid, the expected text is whatever the driver's
        // query returns, so the set is measured against the driver and not against a fixed
        // replacement.
        if (decoder.hasError())
            expected = q.value(1).toString();
        EXPECT_EQ(rs.row(i).text(QStringLiteral("T")), expected);
        // The type is checked too: an invalid text must not come back as raw bytes.
        EXPECT_EQ(rs.row(i).value(QStringLiteral("T")).metaType(), QMetaType::fromType<QString>());
        // textEquals compares with the cell directly, so it has to agree with text() for every way
        // a text can be held. Field 1 is T.
        EXPECT_TRUE(rs.row(i).textEquals(1, expected));
    }
    EXPECT_EQ(rs.row(4).text(QStringLiteral("T")), QStringLiteral("手机"));
    EXPECT_EQ(rs.row(7).text(QStringLiteral("T")), QStringLiteral("😀 ok"));
}

LC_INSTANTIATE_DB_TESTS(RecordSetDbTest);

// --- in memory: entry, hooks, rows ----------------------------------------------------------

namespace {

// A set of bill-line-like fields, opened empty.
class RecordSetMemoryTest : public ::testing::Test {
protected:
    // The order matters to the tests below: BM is field 0, DJ is 3, and a runtime field added
    // later becomes 7. Fields are defined first, and openEmpty() then makes them usable without a
    // database.
    void SetUp() override
    {
        rs.defineField(fieldOf("BM", FieldType::Text, "编码", -1, 4));
        rs.defineField(fieldOf("XH", FieldType::Integer, "序号"));
        rs.defineField(fieldOf("SL", FieldType::Decimal, "数量", 2));
        rs.defineField(fieldOf("DJ", FieldType::Decimal, "单价", 2));
        rs.defineField(fieldOf("JE", FieldType::Decimal, "金额", 2));
        rs.defineField(fieldOf("RQ", FieldType::DateTime, "日期"));
        rs.defineField(fieldOf("ZP", FieldType::Flag, "赠品"));
        rs.openEmpty();
    }
    // Goes through setText, as typing would, so hooks that are already registered run for each of
    // the three fields: BM, then SL, then DJ. Tests that count hook calls reset their counters or
    // logs after it.
    int addRow(const char* bm, const char* sl, const char* dj)
    {
        const int r = rs.appendRow();
        rs.setText(r, QStringLiteral("BM"), QString::fromUtf8(bm));
        rs.setText(r, QStringLiteral("SL"), QString::fromLatin1(sl));
        rs.setText(r, QStringLiteral("DJ"), QString::fromLatin1(dj));
        return r;
    }
    // The codes in visible order, so sorting and filtering show up in the result.
    QStringList codes() const
    {
        QStringList out;
        for (int r = 0; r < rs.rowCount(); ++r)
            out << rs.row(r).text(QStringLiteral("BM"));
        return out;
    }

    // Declared before rs, which is given its address: ui is made first and destroyed last.
    ScriptedInteraction ui;
    RecordSet rs{&ui};
};

} // namespace

// isBlank answers what text(field).trimmed().isEmpty() does, for texts held
// inline (Latin-1 or not), in a box of their own, and for numbers.
TEST(RecordSetBlankTest, BlankIsTheTrimmedTextBeingEmptyWhateverTheCellHolds)
{
    ScriptedInteraction ui;
    RecordSet rs{&ui};
    rs.defineField(fieldOf("T", FieldType::Text, "文本"));
    rs.defineField(fieldOf("SL", FieldType::Decimal, "数量", 2));
    rs.openEmpty();
    // Each form of holding a text appears with blanks alone and with a letter. The ideographic
    // space U+3000 counts as white space for trimmed(), so a test for the ASCII space alone would
    // not do.
    const QVariant texts[] = {
        QVariant(),                                 // NULL
        QStringLiteral(""),                         // empty
        QStringLiteral("   "),                      // spaces, inline
        QStringLiteral(" a "),                      // a letter among them
        QStringLiteral("\u3000\u3000"),             // ideographic spaces, inline and wide
        QStringLiteral("\u3000手机"),               // wide with a letter
        QString(20, u' '),                          // spaces, boxed
        QString(QString(20, u' ') + u'x'),          // boxed with a letter
        QString(12, QChar(0x3000)),                 // wide spaces, boxed
    };
    for (const QVariant& t : texts) {
        const int r = rs.appendRow();
        ASSERT_TRUE(rs.setValue(r, 0, t));
        SCOPED_TRACE(rs.row(r).text(0).toStdString());
        // The expected value comes from the slow way, trimming the text, so the two must agree
        // whatever the form.
        EXPECT_EQ(rs.row(r).isBlank(0), rs.row(r).text(0).trimmed().isEmpty());
    }
    EXPECT_TRUE(rs.row(0).isBlank(0));
    // Rows were appended in the order of the array: row 6 is the 20 blanks, and row 7 the same
    // with an x at the end. These fixed answers guard against both sides of the comparison above
    // being wrong together.
    EXPECT_TRUE(rs.row(6).isBlank(0));
    EXPECT_FALSE(rs.row(7).isBlank(0));
    // A number is blank only when NULL.
    EXPECT_TRUE(rs.row(0).isBlank(1));
    // A zero is a value someone entered, so it must not count as blank.
    ASSERT_TRUE(rs.setValue(0, 1, QVariant::fromValue(Decimal())));
    EXPECT_FALSE(rs.row(0).isBlank(1));
}

// firstEmptyRow finds the first visible row whose text(field) is empty,
// whatever form the cells hold their texts in.
TEST(RecordSetFirstEmptyTest, FirstEmptyRowIsTheFirstVisibleRowReadingAsNoText)
{
    ScriptedInteraction ui;
    RecordSet rs{&ui};
    rs.defineField(fieldOf("MC", FieldType::Text, "名称"));
    rs.defineField(fieldOf("SL", FieldType::Decimal, "数量", 2));
    rs.openEmpty();
    const QVariant names[] = {
        QStringLiteral("a"),               // inline Latin-1
        QStringLiteral("手机"),            // inline wide
        QString(20, u'x'),                 // boxed
        QStringLiteral(" "),               // a space is text
        QStringLiteral(""),                // empty
        QVariant(),                        // NULL
    };
    for (const QVariant& n : names)
        ASSERT_TRUE(rs.setValue(rs.appendRow(), QStringLiteral("MC"), n));
    // The blank in row 3 is passed over: this search asks for no text at all, where isBlank would
    // trim first. Row 4 is the empty text.
    EXPECT_EQ(rs.firstEmptyRow(QStringLiteral("MC")), 4);
    ASSERT_TRUE(rs.setValue(4, QStringLiteral("MC"), QStringLiteral("b")));
    // Row 4 is filled now, so the NULL in row 5 is found; empty and NULL count alike here.
    EXPECT_EQ(rs.firstEmptyRow(QStringLiteral("MC")), 5);
    ASSERT_TRUE(rs.setValue(5, QStringLiteral("MC"), QStringLiteral("c")));
    EXPECT_EQ(rs.firstEmptyRow(QStringLiteral("MC")), -1);
    // Numbers read as text unless NULL; a hidden row is not found.
    EXPECT_EQ(rs.firstEmptyRow(QStringLiteral("SL")), 0);
    // Row 0 now reads as empty, but the filter hides exactly such rows, so nothing is found until
    // the filter is lifted.
    ASSERT_TRUE(rs.setValue(0, QStringLiteral("MC"), QString()));
    rs.setFilter([](const RecordRow& row) { return row.text(QStringLiteral("MC")) != QStringLiteral(""); });
    EXPECT_EQ(rs.firstEmptyRow(QStringLiteral("MC")), -1);
    rs.setFilter({});
    EXPECT_EQ(rs.firstEmptyRow(QStringLiteral("MC")), 0);
    EXPECT_THROW(rs.firstEmptyRow(QStringLiteral("NOPE")), RecordSetError);
}

TEST_F(RecordSetMemoryTest, EntryIsConvertedToTheFieldTypeOrRefusedKeepingTheOldValue)
{
    struct Case {
        const char* field;
        const char* typed;
        const char* held;    // text of the stored value; nullptr = refused
        const char* message; // the refusal shown
    };
    // All cases work on one row, one after the other, so a refused entry must leave what the case
    // before it stored: abcde is refused and abcd stays. An exponent is accepted (1e2 is 100.00),
    // and a number out of range gets a message other than that for a text that is no number.
    const Case cases[] = {
        {"BM", "abcd", "abcd", nullptr},
        {"BM", "abcde", nullptr, "[编码]最多只能输入4个字符！"},
        {"BM", "", "", nullptr}, // empty text stays empty, not NULL
        {"SL", "abc", nullptr, "[数量]的值[abc]不是合法的数字！"},
        {"SL", "1e2", "100.00", nullptr},
        {"SL", "99999999999999999999999999999999999999999", nullptr,
         "[数量]的值[99999999999999999999999999999999999999999]超出允许范围！"},
        {"SL", "", "", nullptr}, // empty text clears a number
        {"XH", "12", "12", nullptr},
        {"XH", "1.5", nullptr, "[序号]的值[1.5]不是合法的整数！"},
        {"RQ", "2024/3/5", "2024-03-05 00:00:00", nullptr},
        {"RQ", "2024-02-30", nullptr, "[日期]的值[2024-02-30]不是合法的日期！"},
        {"ZP", "t", "T", nullptr},
        {"ZP", "Y", nullptr, "[赠品]的值[Y]只能是T或F！"},
    };
    const int r = rs.appendRow();
    for (const Case& c : cases) {
        const QString field = QString::fromLatin1(c.field);
        const QString before = rs.row(r).text(field);
        ui.clear();
        const bool ok = rs.setText(r, field, QString::fromUtf8(c.typed));
        EXPECT_EQ(ok, c.held != nullptr) << c.field << " " << c.typed;
        // An accepted entry shows no message. A refused one gives the same text to the user and in
        // lastError.
        if (c.held) {
            EXPECT_EQ(rs.row(r).text(field), QString::fromUtf8(c.held)) << c.typed;
            EXPECT_TRUE(ui.shown().isEmpty()) << c.typed;
        } else {
            EXPECT_EQ(rs.row(r).text(field), before) << c.typed;
            EXPECT_EQ(ui.lastText(), QString::fromUtf8(c.message));
            EXPECT_EQ(rs.lastError(), QString::fromUtf8(c.message));
        }
    }
    // The last entry in both fields was an empty text. For the number that means NULL, for the
    // text field an empty value that is not NULL.
    EXPECT_TRUE(rs.row(r).isNull(QStringLiteral("SL")));
    EXPECT_FALSE(rs.row(r).isNull(QStringLiteral("BM")));

    // Read-only fields refuse typing, not the program.
    rs.setReadOnly(QStringLiteral("JE"), true);
    EXPECT_FALSE(rs.setText(r, QStringLiteral("JE"), QStringLiteral("1")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("[金额]不允许修改！"));
    // Read-only applies to typing through setText. A program still writes the field with
    // setDecimal, as a computed amount needs, and the value is rounded to the scale as usual.
    EXPECT_TRUE(rs.setDecimal(r, QStringLiteral("JE"), dec("1.234")));
    EXPECT_EQ(rs.row(r).decimal(QStringLiteral("JE")), dec("1.23"));
}

TEST_F(RecordSetMemoryTest, HooksFireInOrderAndARefusalStopsTheChange)
{
    QStringList log;
    // Registered before the validators on purpose of the order: the log must still show it after
    // both checks, since after-change hooks run once the value is stored.
    rs.afterChange({QStringLiteral("SL")}, [&](RecordSet&, const FieldChange& c) {
        log << QStringLiteral("after1 %1->%2").arg(c.oldValue.value<Decimal>().toString(),
                                                    c.newValue.value<Decimal>().toString());
    });
    rs.beforeChange({QStringLiteral("SL")}, [&](RecordSet&, const FieldChange&) {
        log << QStringLiteral("check1");
        return Verdict::accept();
    });
    // An empty field list means the hook is called for every field, so it also sees changes other
    // than to SL.
    rs.beforeChange({}, [&](RecordSet& set, const FieldChange& c) {
        log << QStringLiteral("check2 ") + c.fieldName;
        // The value is not stored yet while validators run.
        EXPECT_TRUE(set.row(c.row).isNull(c.fieldName) || set.row(c.row).value(c.field) == c.oldValue);
        // c.is ignores case: sl matches the field SL.
        if (c.is(QStringLiteral("sl")) && c.newValue.value<Decimal>().isNegative())
            return Verdict::refuse(QStringLiteral("数量不能为负数！"));
        return Verdict::accept();
    });
    rs.afterChange({QStringLiteral("SL"), QStringLiteral("DJ")}, [&](RecordSet&, const FieldChange& c) {
        log << QStringLiteral("after2 ") + c.fieldName;
    });
    // A set-text hook takes over the entry. It receives the text as typed, stores a value itself
    // through setValue, and its verdict becomes the result of setText. The validators run inside
    // that nested setValue.
    rs.onSetText({QStringLiteral("SL")}, [&](RecordSet& set, const FieldChange& c) {
        log << QStringLiteral("text ") + c.newValue.toString();
        if (c.newValue.toString() == QLatin1String("?"))
            return Verdict::refuse(); // silently
        return set.setValue(c.row, c.field, c.newValue.toString().trimmed()) ? Verdict::accept() : Verdict::refuse();
    });

    const int r = rs.appendRow();
    log.clear();
    ASSERT_TRUE(rs.setText(r, QStringLiteral("SL"), QStringLiteral(" 3 ")));
    // The old value was NULL, which reads as 0 when taken as a Decimal, hence 0->3. The text hook
    // still sees the blanks around the 3.
    EXPECT_EQ(log, (QStringList{QStringLiteral("text  3 "), QStringLiteral("check1"), QStringLiteral("check2 SL"),
                                QStringLiteral("after1 0->3"), QStringLiteral("after2 SL")}));

    log.clear();
    EXPECT_FALSE(rs.setText(r, QStringLiteral("SL"), QStringLiteral("-1")));
    // Both checks ran and the second refused, so no after hook is in the log and the 3 stays.
    EXPECT_EQ(log, (QStringList{QStringLiteral("text -1"), QStringLiteral("check1"), QStringLiteral("check2 SL")}));
    EXPECT_EQ(rs.row(r).decimal(QStringLiteral("SL")), Decimal(3));
    EXPECT_EQ(ui.lastText(), QStringLiteral("数量不能为负数！"));
    EXPECT_EQ(rs.lastError(), QStringLiteral("数量不能为负数！"));

    // A silent refusal shows nothing; the same value again fires nothing.
    ui.clear();
    log.clear();
    EXPECT_FALSE(rs.setText(r, QStringLiteral("SL"), QStringLiteral("?")));
    EXPECT_TRUE(ui.shown().isEmpty());
    log.clear();
    // 3.00 equals the stored 3 as a number, so there is no change to report; the call still counts
    // as a success.
    EXPECT_TRUE(rs.setValue(r, QStringLiteral("SL"), QStringLiteral("3.00")));
    EXPECT_TRUE(log.isEmpty());
    // setValue skips the set-text hook but not the others.
    EXPECT_TRUE(rs.setValue(r, QStringLiteral("SL"), 4));
    EXPECT_EQ(log, (QStringList{QStringLiteral("check1"), QStringLiteral("check2 SL"), QStringLiteral("after1 3->4"),
                                QStringLiteral("after2 SL")}));
}

TEST_F(RecordSetMemoryTest, AHookDoesNotReenterItselfThroughTheChangesItMakesUnlessAllowed)
{
    // Line pricing: SL or DJ gives JE, JE gives DJ back. Without the guard the
    // two directions would chase each other.
    int pricing = 0;
    rs.afterChange({QStringLiteral("SL"), QStringLiteral("DJ"), QStringLiteral("JE")},
                   [&](RecordSet& set, const FieldChange& c) {
                       ++pricing;
                       const RecordRow line = set.row(c.row);
                       if (c.is(QStringLiteral("JE"))) {
                           // Without a quantity there is no price to work out, and the division
                           // would have a zero divisor.
                           if (!line.decimal(QStringLiteral("SL")).isZero())
                               set.setDecimal(c.row, QStringLiteral("DJ"),
                                              Decimal::divide(line.decimal(QStringLiteral("JE")),
                                                              line.decimal(QStringLiteral("SL")), 2));
                       } else {
                           set.setDecimal(c.row, QStringLiteral("JE"),
                                          line.decimal(QStringLiteral("SL")) * line.decimal(QStringLiteral("DJ")));
                       }
                   });
    QStringList others; // another hook still sees the nested change
    rs.afterChange({QStringLiteral("JE")}, [&](RecordSet&, const FieldChange& c) { others << c.newValue.value<Decimal>().toString(); });

    const int r = addRow("A", "2", "1.5");
    // The entries of addRow drive this: the last one, DJ at 1.5 with SL at 2, sets JE to 3.
    EXPECT_EQ(rs.row(r).decimal(QStringLiteral("JE")), Decimal(3));
    pricing = 0;
    others.clear();
    ASSERT_TRUE(rs.setText(r, QStringLiteral("JE"), QStringLiteral("5")));
    // Typing JE as 5 runs the hook once. It sets DJ to 5 / 2 = 2.5, and that change would call the
    // hook again if it were not still running.
    EXPECT_EQ(pricing, 1);
    EXPECT_EQ(rs.row(r).decimal(QStringLiteral("DJ")), dec("2.5"));
    // One entry only: the change of DJ did not lead to JE being written a second time.
    EXPECT_EQ(others, QStringList{QStringLiteral("5")});

    // A reentrant hook runs again for the changes it makes.
    int countdown = 0;
    rs.afterChange({QStringLiteral("XH")}, [&](RecordSet& set, const FieldChange& c) {
        ++countdown;
        // The condition ends the recursion. From 3 the hook writes 2, 1 and 0, and the call that
        // sees 0 writes nothing.
        if (set.row(c.row).integer(QStringLiteral("XH")) > 0)
            set.setValue(c.row, QStringLiteral("XH"), set.row(c.row).integer(QStringLiteral("XH")) - 1);
    }, true);
    rs.setValue(r, QStringLiteral("XH"), 3);
    EXPECT_EQ(rs.row(r).integer(QStringLiteral("XH")), 0);
    // One call for the 3 set from outside and one for each of the three changes the hook made.
    EXPECT_EQ(countdown, 4);
}

TEST_F(RecordSetMemoryTest, HooksAddedOrRemovedDuringAChangeTakeEffectFromTheNextHookOn)
{
    QStringList log;
    int first = 0, second = 0, third = 0, added = 0;
    first = rs.afterChange({}, [&](RecordSet&, const FieldChange&) { log << QStringLiteral("first"); });
    second = rs.afterChange({QStringLiteral("SL")}, [&](RecordSet& set, const FieldChange&) {
        log << QStringLiteral("second");
        // On its first call this hook rearranges the list while the set is going through it; on
        // the second it removes itself. The variable added doubles as the mark of which call it
        // is.
        if (added == 0) {
            set.removeHook(first); // an earlier one: the rest still run once each
            set.removeHook(third); // a later one: not called any more
            added = set.afterChange({}, [&](RecordSet&, const FieldChange&) { log << QStringLiteral("added"); });
        } else {
            set.removeHook(second); // itself
        }
    });
    third = rs.afterChange({}, [&](RecordSet&, const FieldChange&) { log << QStringLiteral("third"); });
    // Only after-change hooks: the old value is still the one before the change.
    rs.afterChange({}, [&](RecordSet&, const FieldChange& c) {
        log << QStringLiteral("fourth %1->%2").arg(c.oldValue.value<Decimal>().toString(),
                                                    c.newValue.value<Decimal>().toString());
    });

    const int r = rs.appendRow();
    log.clear();
    ASSERT_TRUE(rs.setValue(r, QStringLiteral("SL"), 1));
    // Removing first, which had already run, must not make the set pass over fourth; third is gone
    // before its turn. The new hook does not take part in the change during which it was added.
    EXPECT_EQ(log, (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("fourth 0->1")}));
    log.clear();
    ASSERT_TRUE(rs.setValue(r, QStringLiteral("SL"), 2));
    // The added hook runs after fourth, so hooks keep the order of registration. second still
    // finishes its last call although it is being removed.
    EXPECT_EQ(log, (QStringList{QStringLiteral("second"), QStringLiteral("fourth 1->2"), QStringLiteral("added")}));
    log.clear();
    ASSERT_TRUE(rs.setValue(r, QStringLiteral("SL"), 3));
    EXPECT_EQ(log, (QStringList{QStringLiteral("fourth 2->3"), QStringLiteral("added")}));
}

// Hooks told only the row and field run in their place among the others,
// under the same rules; one that removes itself, even twice, leaves the
// hooks named by fields as they were.
TEST_F(RecordSetMemoryTest, RowAndFieldHooksRunInTheirPlaceAndMayRemoveThemselves)
{
    QStringList log;
    // Makes a hook that logs its own name, the row and the field's name. The text pointer is
    // copied into the inner function because the outer call has ended by the time the hook runs.
    const auto seen = [&](const char* what) {
        return [&log, what](RecordSet& set, int row, int field) {
            log << QStringLiteral("%1 %2 %3").arg(QLatin1String(what)).arg(row).arg(set.field(field).name);
        };
    };
    // The only hooks named by fields are the last two.
    rs.beforeChange({}, [&](RecordSet&, const FieldChange& c) {
        log << QStringLiteral("check");
        return c.is(QStringLiteral("SL")) && c.newValue.value<Decimal>().isNegative() ? Verdict::refuse()
                                                                                      : Verdict::accept();
    });
    rs.beforeChangeSeen({}, seen("before"));
    rs.afterChange({}, [&](RecordSet&, const FieldChange&) { log << QStringLiteral("after"); });
    // once is captured by reference and has its number by the time a change calls the hook. The
    // second removal names a hook that is already gone and must not hit a neighbour.
    const int once = rs.afterChangeSeen({QStringLiteral("SL")}, [&](RecordSet& set, int, int) {
        log << QStringLiteral("once");
        set.removeHook(once);
        set.removeHook(once);
    });
    rs.afterChangeSeen({QStringLiteral("SL")}, seen("seen"));
    // Setting SL here runs the once hook and removes it, so it is missing from the logs below,
    // while the seen hook named for the same field must still be there.
    addRow("A", "1", "1");
    addRow("B", "1", "1");

    log.clear();
    ASSERT_TRUE(rs.setValue(1, QStringLiteral("SL"), 2));
    EXPECT_EQ(log, (QStringList{QStringLiteral("check"), QStringLiteral("before 1 SL"), QStringLiteral("after"),
                                QStringLiteral("seen 1 SL")}));
    log.clear();
    ASSERT_TRUE(rs.setValue(0, QStringLiteral("DJ"), 3)); // not a field of the named hooks
    // DJ reaches the hooks registered for every field and passes over the one named for SL.
    EXPECT_EQ(log, (QStringList{QStringLiteral("check"), QStringLiteral("before 0 DJ"), QStringLiteral("after")}));
    log.clear();
    EXPECT_FALSE(rs.setValue(1, QStringLiteral("SL"), -1)); // refused before the row-and-field hook
    EXPECT_EQ(log, QStringList{QStringLiteral("check")});
}

TEST_F(RecordSetMemoryTest, RowHooksRefuseInsertsAndDeletesAndFillNewRows)
{
    // Setting this to true makes the beforeInsert hook refuse, as the later part of the test does.
    bool approved = false;
    QStringList log;
    rs.beforeInsert([&](RecordSet&, int) { return approved ? Verdict::refuse() : Verdict::accept(); });
    rs.afterInsert([&](RecordSet& set, int row) {
        // The new row is already counted when afterInsert runs: the third row added gets 3,
        // although it is inserted at position 1.
        set.setValue(row, QStringLiteral("XH"), set.rowCount());
        set.setValue(row, QStringLiteral("ZP"), false);
    });
    rs.beforeDelete([&](RecordSet& set, int row) {
        return set.row(row).text(QStringLiteral("BM")) == QLatin1String("KEEP")
            ? Verdict::refuse(QStringLiteral("不能删除！"))
            : Verdict::accept();
    });
    rs.afterDelete([&](RecordSet&, int row) { log << QString::number(row); });

    addRow("A", "1", "1");
    addRow("KEEP", "1", "1");
    const int b = rs.insertRow(1);
    EXPECT_EQ(b, 1);
    // An inserted row becomes the current one.
    EXPECT_EQ(rs.currentRow(), 1);
    EXPECT_EQ(rs.row(b).integer(QStringLiteral("XH")), 3);
    EXPECT_EQ(rs.row(b).text(QStringLiteral("ZP")), QStringLiteral("F"));
    rs.setText(b, QStringLiteral("BM"), QStringLiteral("B"));
    EXPECT_EQ(codes(), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("KEEP")}));

    approved = true;
    ui.clear();
    // A refusal without a text returns -1, adds nothing and shows nothing.
    EXPECT_EQ(rs.appendRow(), -1);
    EXPECT_EQ(rs.rowCount(), 3);
    EXPECT_TRUE(ui.shown().isEmpty());

    EXPECT_FALSE(rs.deleteRow(2));
    EXPECT_EQ(ui.lastText(), QStringLiteral("不能删除！"));
    rs.setCurrentRow(2);
    EXPECT_TRUE(rs.deleteRow(0));
    EXPECT_EQ(log, QStringList{QStringLiteral("0")});
    EXPECT_EQ(codes(), (QStringList{QStringLiteral("B"), QStringLiteral("KEEP")}));
    // The current row is followed by its record and not by its number: KEEP was row 2 and is row 1
    // once A is gone.
    EXPECT_EQ(rs.currentRow(), 1); // still on KEEP
}

TEST_F(RecordSetMemoryTest, PendingChangesFollowInsertsEditsDeletesAndRejection)
{
    EXPECT_FALSE(rs.hasPendingChanges());
    const int r = rs.appendRow();
    EXPECT_TRUE(rs.hasPendingChanges());
    // The database has not heard of this row, so deleting it leaves nothing to write.
    rs.deleteRow(r); // an inserted row is simply forgotten
    EXPECT_FALSE(rs.hasPendingChanges());

    addRow("A", "1", "2");
    addRow("B", "3", "4");
    rs.acceptChanges(); // as if saved
    EXPECT_FALSE(rs.hasPendingChanges());
    EXPECT_EQ(rs.row(0).state(), RowState::Unchanged);

    rs.setText(0, QStringLiteral("SL"), QStringLiteral("9"));
    rs.deleteRow(1);
    addRow("C", "5", "6");
    EXPECT_TRUE(rs.hasPendingChanges());
    // The value taken over by acceptChanges stays available beside the edited 9 until the next
    // accept or reject.
    EXPECT_EQ(rs.row(0).originalValue(QStringLiteral("SL")).value<Decimal>(), Decimal(1));
    // Undoes all three kinds at once: the edit of A goes back to 1, the deleted B returns to its
    // place and the inserted C disappears.
    rs.rejectChanges();
    EXPECT_FALSE(rs.hasPendingChanges());
    EXPECT_EQ(codes(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(rs.row(0).decimal(QStringLiteral("SL")), Decimal(1));

    rs.close();
    EXPECT_FALSE(rs.isOpen());
    EXPECT_FALSE(rs.hasPendingChanges());
    // Closing drops the rows as well, so asking for one is an error and not an empty row.
    EXPECT_THROW(rs.row(0), RecordSetError);
}

// A value the database holds (a column's default) is taken as though read:
// converted as an entry is, no hooks, nothing pending, the original too.
TEST_F(RecordSetMemoryTest, AValueTheDatabaseHoldsIsTakenAsThoughRead)
{
    int hooks = 0;
    rs.beforeChange({QStringLiteral("SL")}, [&](RecordSet&, const FieldChange&) {
        ++hooks;
        return Verdict::accept();
    });
    rs.afterChange({QStringLiteral("SL")}, [&](RecordSet&, const FieldChange&) { ++hooks; });
    addRow("A", "1", "2");
    rs.acceptChanges();
    // addRow has set SL and so counted hook calls; the counter starts afresh for the call under
    // test.
    hooks = 0;
    int shown = 0;
    QObject::connect(&rs, &RecordSet::valueChanged, [&](int, int) { ++shown; });
    const int sl = rs.fieldIndex(QStringLiteral("SL"));
    EXPECT_TRUE(rs.takeStoredValue({0}, sl, QVariant::fromValue(dec("3.456"))));
    EXPECT_EQ(rs.row(0).decimal(QStringLiteral("SL")), dec("3.46"));
    EXPECT_EQ(hooks, 0);
    // Views still have to learn of the new value, so valueChanged is sent although no hook runs.
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(rs.hasPendingChanges());
    EXPECT_EQ(rs.row(0).state(), RowState::Unchanged);

    // An edited row takes it as its original as well.
    rs.setText(0, QStringLiteral("DJ"), QStringLiteral("5"));
    // The row is being edited in DJ. The new SL goes into the original as well, so a rejection
    // afterwards leads back to the 4 and not to the earlier 3.46, while DJ returns to 2.
    EXPECT_TRUE(rs.takeStoredValue({0}, sl, QVariant::fromValue(Decimal(4))));
    EXPECT_EQ(rs.row(0).originalValue(QStringLiteral("SL")).value<Decimal>(), Decimal(4));
    rs.rejectChanges();
    EXPECT_EQ(rs.row(0).decimal(QStringLiteral("SL")), Decimal(4));
    EXPECT_EQ(rs.row(0).decimal(QStringLiteral("DJ")), Decimal(2));

    // What an entry would refuse is not taken.
    EXPECT_FALSE(rs.takeStoredValue({0}, sl, QStringLiteral("abc")));
    EXPECT_EQ(rs.row(0).decimal(QStringLiteral("SL")), Decimal(4));
}

TEST_F(RecordSetMemoryTest, SortFilterAndLocateWorkOnTheVisibleRows)
{
    addRow("b", "1", "10");
    addRow("A", "1", "9");
    // The empty text leaves DJ as NULL, which the sort, filter and locate steps below each have to
    // place.
    addRow("c", "2", "");
    addRow("a", "2", "9.5");
    rs.setCurrentRow(0); // "b"

    // Numbers by value (not as text), NULL first, stably.
    rs.sort({{QStringLiteral("DJ"), true}});
    // By value the order is NULL, 9, 9.5, 10; sorted as text, 10 would come before 9.
    EXPECT_EQ(codes(), (QStringList{QStringLiteral("c"), QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(rs.current().text(QStringLiteral("BM")), QStringLiteral("b")); // the current row follows
    // The first key decides and the second orders the ties: among the rows with SL 2, c has no DJ
    // and comes before a.
    rs.sort({{QStringLiteral("SL"), false}, {QStringLiteral("DJ"), true}});
    EXPECT_EQ(codes(), (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("b")}));

    // An edited row keeps its place until the next sort.
    rs.setText(0, QStringLiteral("SL"), QStringLiteral("0"));
    // Staying in place means that a row does not jump away while it is being typed in.
    EXPECT_EQ(codes().first(), QStringLiteral("c"));
    rs.sort(rs.sortKeys());
    EXPECT_EQ(codes().last(), QStringLiteral("c"));
    // No keys brings back the order in which the rows were entered.
    rs.sort({});
    EXPECT_EQ(codes(), (QStringList{QStringLiteral("b"), QStringLiteral("A"), QStringLiteral("c"), QStringLiteral("a")}));

    EXPECT_EQ(rs.locate({QStringLiteral("BM")}, {QStringLiteral("a")}), 3);
    EXPECT_EQ(rs.currentRow(), 3);
    // Ignoring case, the A in row 1 also matches and comes before the a in row 3.
    EXPECT_EQ(rs.locate({QStringLiteral("BM")}, {QStringLiteral("a")}, LocateOption::CaseInsensitive), 1);
    // The text is converted to the field's type first, so 9.50 finds 9.5.
    EXPECT_EQ(rs.locate({QStringLiteral("DJ")}, {QStringLiteral("9.50")}), 3);
    // All the fields have to match. The row with no DJ is c, and its SL was changed to 0 above.
    EXPECT_EQ(rs.locate({QStringLiteral("SL"), QStringLiteral("DJ")}, {1, QVariant()}), -1);
    EXPECT_EQ(rs.locate({QStringLiteral("DJ")}, {QVariant()}), 2);
    // A text that cannot be a number matches no row; this is an ordinary miss and not an error.
    EXPECT_EQ(rs.locate({QStringLiteral("DJ")}, {QStringLiteral("abc")}), -1);
    EXPECT_EQ(rs.currentRow(), 2); // no match, no move

    // A NULL fails the comparison, so c is hidden by the filter.
    rs.setFilter([](const RecordRow& row) { return row.decimal(QStringLiteral("DJ")) >= Decimal(9); });
    EXPECT_TRUE(rs.isFiltered());
    EXPECT_EQ(codes(), (QStringList{QStringLiteral("b"), QStringLiteral("A"), QStringLiteral("a")}));
    EXPECT_EQ(rs.locate({QStringLiteral("BM")}, {QStringLiteral("c")}), -1); // hidden
    // PartialKey accepts a match at the beginning of the text, and together with CaseInsensitive
    // the B finds the b in row 0.
    EXPECT_EQ(rs.locate({QStringLiteral("BM")}, {QStringLiteral("B")},
                        LocateOption::CaseInsensitive | LocateOption::PartialKey),
              0);
    rs.setFilter({});
    EXPECT_EQ(rs.rowCount(), 4);
    EXPECT_THROW(rs.sort({{QStringLiteral("NOPE"), true}}), RecordSetError);
}

TEST_F(RecordSetMemoryTest, RuntimeFieldsByTypeCode)
{
    struct Case {
        int code;
        int size;
        FieldType type;
        int scale;
        int width;
        const char* format;
        int displayWidth;
    };
    // The size means different things by type: for code 1 it is the text's width, while for code
    // 11 a size of 10 gives the date-only format and a display width of 10, and a size of 0 gives
    // neither.
    const Case cases[] = {
        {1, 10, FieldType::Text, -1, 10, "", 0},     {3, 0, FieldType::Integer, -1, -1, "", 0},
        {8, 0, FieldType::Decimal, 4, -1, "", 0},    {9, 0, FieldType::DateTime, -1, -1, "yyyy-MM-dd", 0},
        {11, 10, FieldType::DateTime, -1, -1, "yyyy-MM-dd", 10}, {11, 0, FieldType::DateTime, -1, -1, "", 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString name = QStringLiteral("R%1").arg(++n);
        ASSERT_TRUE(rs.createRuntimeField(name, QStringLiteral("标签"), false, 0, c.size, c.code));
        const RecordField& f = rs.field(name); // added at once to the open set
        EXPECT_EQ(f.type, c.type) << c.code;
        EXPECT_EQ(f.scale, c.scale) << c.code;
        EXPECT_EQ(f.width, c.width) << c.code;
        EXPECT_EQ(f.displayFormat, QString::fromLatin1(c.format)) << c.code;
        EXPECT_EQ(f.displayWidth, c.displayWidth) << c.code;
        EXPECT_EQ(f.label, QStringLiteral("标签"));
        EXPECT_FALSE(f.visible);
        EXPECT_TRUE(f.runtime);
    }
    const int before = rs.fieldCount();
    // Code 2 is not one the set can make. The call returns false and leaves the fields as they
    // were.
    EXPECT_FALSE(rs.createRuntimeField(QStringLiteral("X"), {}, true, 0, 0, 2));
    EXPECT_EQ(rs.fieldCount(), before);
}

// A field's name asked for again (the same text, lower case, a copy) finds
// the field the set has now: after a runtime field is added, in another set
// holding the same names in another order, none once the set closed, and
// the field again once it opened again.
TEST_F(RecordSetMemoryTest, ANameAskedAgainFindsTheFieldTheSetHasNow)
{
    const QString dj = QStringLiteral("DJ");
    const QString lower = QStringLiteral("dj");
    const QString runtime = QStringLiteral("RX");
    // The same QString objects are used for every lookup below, so an answer remembered from an
    // earlier call would come back wrong after the set has changed.
    EXPECT_EQ(rs.fieldIndex(dj), 3);
    EXPECT_EQ(rs.fieldIndex(lower), 3);
    // A miss must not be remembered either: the same name is found as soon as the field has been
    // created.
    EXPECT_EQ(rs.fieldIndex(runtime), -1);
    ASSERT_TRUE(rs.createRuntimeField(runtime, {}, false, 0, 10, 1));
    EXPECT_EQ(rs.fieldIndex(runtime), 7);

    RecordSet other{&ui};
    other.defineField(fieldOf("DJ", FieldType::Decimal, "单价", 2));
    other.defineField(fieldOf("BM", FieldType::Text, "编码", -1, 4));
    other.openEmpty();
    // Here DJ is field 0, where in rs it is 3: an answer belongs to one set and cannot be shared
    // between two.
    EXPECT_EQ(other.fieldIndex(dj), 0);
    rs.close();
    EXPECT_EQ(rs.fieldIndex(dj), -1);
    EXPECT_EQ(rs.fieldIndex(lower), -1);
    rs.openEmpty();
    EXPECT_EQ(rs.fieldIndex(dj), 3);
    // A copy shares the text of the name, while the lookup with dj in lower case has to compare
    // characters.
    EXPECT_EQ(rs.fieldIndex(QString(dj)), 3);
    EXPECT_EQ(rs.fieldIndex(lower), 3);
}

// --- the Qt model ------------------------------------------------------------------------------

TEST_F(RecordSetMemoryTest, ModelShowsFormattedValuesFlagsAndFieldRoles)
{
    const int r = addRow("A", "2", "12.5");
    rs.setValue(r, QStringLiteral("ZP"), QStringLiteral("T"));
    rs.setValue(r, QStringLiteral("RQ"), QDateTime(QDate(2024, 3, 5), QTime(8, 30)));
    rs.setTag(QStringLiteral("DJ"), 2);
    rs.setReadOnly(QStringLiteral("JE"), true);
    RecordSetModel model(&rs);
    const int dj = rs.fieldIndex(QStringLiteral("DJ"));
    const int zp = rs.fieldIndex(QStringLiteral("ZP"));
    const int rq = rs.fieldIndex(QStringLiteral("RQ"));
    const int je = rs.fieldIndex(QStringLiteral("JE"));
    ASSERT_EQ(model.columnCount(), rs.fieldCount());
    ASSERT_EQ(model.rowCount(), 1);

    EXPECT_EQ(model.index(0, dj).data().toString(), QStringLiteral("12.50"));
    EXPECT_EQ(model.index(0, dj).data(Qt::EditRole).toString(), QStringLiteral("12.50"));
    // ValueRole gives the value itself for calculations, where the display and edit roles give
    // text.
    EXPECT_EQ(model.index(0, dj).data(RecordSetModel::ValueRole).value<Decimal>(), dec("12.5"));
    EXPECT_EQ(model.index(0, dj).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(model.index(0, rq).data().toString(), QStringLiteral("2024-03-05 08:30:00"));
    // A flag is drawn as a check box, so it offers no display text and cannot be opened for
    // typing; it is changed through the check state.
    EXPECT_FALSE(model.index(0, zp).data().isValid());
    EXPECT_EQ(model.index(0, zp).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_TRUE(model.flags(model.index(0, zp)).testFlag(Qt::ItemIsUserCheckable));
    EXPECT_FALSE(model.flags(model.index(0, zp)).testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(model.flags(model.index(0, je)).testFlag(Qt::ItemIsEditable));
    EXPECT_TRUE(model.flags(model.index(0, dj)).testFlag(Qt::ItemIsEditable));

    EXPECT_EQ(model.headerData(dj, Qt::Horizontal).toString(), QStringLiteral("单价"));
    EXPECT_EQ(model.headerData(dj, Qt::Horizontal, RecordSetModel::FieldNameRole).toString(), QStringLiteral("DJ"));
    EXPECT_EQ(model.headerData(dj, Qt::Horizontal, RecordSetModel::TagRole).toInt(), 2);
    EXPECT_EQ(model.headerData(dj, Qt::Horizontal, RecordSetModel::ScaleRole).toInt(), 2);
    EXPECT_TRUE(model.headerData(je, Qt::Horizontal, RecordSetModel::ReadOnlyRole).toBool());
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, RecordSetModel::WidthRole).toInt(), 4);

    // Attribute changes reach the views at once.
    QList<int> headers;
    // Collects the columns for which the model announces a header change, one entry for each
    // attribute that is set below.
    QObject::connect(&model, &QAbstractItemModel::headerDataChanged,
                     [&](Qt::Orientation, int first, int) { headers << first; });
    rs.setDisplayFormat(QStringLiteral("DJ"), QStringLiteral("0.000"));
    rs.setDisplayFormat(QStringLiteral("RQ"), QStringLiteral("yyyy-MM-dd"));
    rs.setVisible(QStringLiteral("DJ"), false);
    EXPECT_EQ(model.index(0, dj).data().toString(), QStringLiteral("12.500"));
    EXPECT_EQ(model.index(0, rq).data().toString(), QStringLiteral("2024-03-05"));
    // Editing starts from the whole value, never the cut display text.
    EXPECT_EQ(model.index(0, rq).data(Qt::EditRole).toString(), QStringLiteral("2024-03-05 08:30:00"));
    EXPECT_FALSE(model.headerData(dj, Qt::Horizontal, RecordSetModel::VisibleRole).toBool());
    // The order follows the calls: format of DJ, format of RQ, visibility of DJ.
    EXPECT_EQ(headers, (QList<int>{dj, rq, dj}));
}

TEST_F(RecordSetMemoryTest, ModelEditsGoThroughTheRecordSetAndItsHooks)
{
    rs.afterChange({QStringLiteral("SL"), QStringLiteral("DJ")}, [](RecordSet& set, const FieldChange& c) {
        const RecordRow line = set.row(c.row);
        set.setDecimal(c.row, QStringLiteral("JE"), line.decimal(QStringLiteral("SL")) * line.decimal(QStringLiteral("DJ")));
    });
    // Refuses a zero quantity, so that the refused edit below can be followed from the model back
    // to the set.
    rs.beforeChange({QStringLiteral("SL")}, [](RecordSet&, const FieldChange& c) {
        return c.newValue.value<Decimal>().isZero() ? Verdict::refuse(QStringLiteral("数量不能为0！")) : Verdict::accept();
    });
    addRow("A", "1", "1");
    addRow("B", "2", "2.5");
    RecordSetModel model(&rs);
    const int sl = rs.fieldIndex(QStringLiteral("SL"));
    const int je = rs.fieldIndex(QStringLiteral("JE"));
    const int zp = rs.fieldIndex(QStringLiteral("ZP"));
    // Records the top left cell of each announced change, in the order in which the signals come.
    QList<QPair<int, int>> changed;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& tl, const QModelIndex&) {
        changed << qMakePair(tl.row(), tl.column());
    });

    rs.setCurrentRow(0);
    ASSERT_TRUE(model.setData(model.index(1, sl), QStringLiteral("3")));
    // Editing a cell moves the current row to it, so hooks and views that go by the current row
    // see the edited one.
    EXPECT_EQ(rs.currentRow(), 1);
    EXPECT_EQ(model.index(1, je).data().toString(), QStringLiteral("7.50"));
    // The edited SL is announced before the JE that the hook works out from it, 3 * 2.5 = 7.50.
    // Both cells reach the views, though only one was edited.
    EXPECT_EQ(changed, (QList<QPair<int, int>>{{1, sl}, {1, je}}));

    EXPECT_FALSE(model.setData(model.index(1, sl), QStringLiteral("0")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("数量不能为0！"));
    EXPECT_EQ(model.index(1, sl).data().toString(), QStringLiteral("3.00"));

    rs.setReadOnly(QStringLiteral("JE"), true);
    EXPECT_FALSE(model.setData(model.index(1, je), QStringLiteral("1")));
    EXPECT_TRUE(model.setData(model.index(0, zp), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(rs.row(0).text(QStringLiteral("ZP")), QStringLiteral("T"));
    // Check states belong to flag fields; on a number the call is refused and SL is not touched.
    EXPECT_FALSE(model.setData(model.index(0, sl), QStringLiteral("x"), Qt::CheckStateRole));
}

TEST_F(RecordSetMemoryTest, ModelRowsAreInsertedRemovedAndSortedThroughTheSet)
{
    int inserted = 0;
    rs.afterInsert([&](RecordSet&, int) { ++inserted; });
    addRow("B", "1", "1");
    addRow("A", "2", "2");
    addRow("C", "3", "3");
    RecordSetModel model(&rs);
    int rowsAdded = 0;
    int rowsGone = 0;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++rowsAdded; });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&] { ++rowsGone; });

    // The three rows added above have already run the hook, so the count starts again for the rows
    // inserted through the model.
    inserted = 0;
    ASSERT_TRUE(model.insertRows(3, 2));
    EXPECT_EQ(inserted, 2);
    // Rows inserted through the model are announced one by one; compare appendRows, which tells
    // the views once.
    EXPECT_EQ(rowsAdded, 2);
    EXPECT_EQ(model.rowCount(), 5);
    ASSERT_TRUE(model.removeRows(3, 2));
    EXPECT_EQ(rowsGone, 2);
    EXPECT_EQ(rs.rowCount(), 3);

    // A sort keeps the columns and moves persistent indexes with their rows.
    const int bm = rs.fieldIndex(QStringLiteral("BM"));
    // Stands on B, in row 0 before the sort. A view keeps its selection in such indexes, so they
    // have to move along with the row.
    const QPersistentModelIndex onB = model.index(0, bm);
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    model.sort(bm, Qt::DescendingOrder);
    EXPECT_EQ(codes(), (QStringList{QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("A")}));
    EXPECT_EQ(onB.row(), 1);
    EXPECT_EQ(onB.data().toString(), QStringLiteral("B"));
    rs.setFilter([](const RecordRow& row) { return row.text(QStringLiteral("BM")) != QLatin1String("B"); });
    // The filter hides the row the index pointed to, so the index becomes invalid and does not
    // slide on to another row.
    EXPECT_FALSE(onB.isValid());
    EXPECT_EQ(model.rowCount(), 2);
    // Neither the sort nor the filter was a reset, which would have cost the views their selection
    // and scroll position.
    EXPECT_EQ(resets, 0);

    // New fields are a reset.
    rs.createRuntimeField(QStringLiteral("XZ"), {}, true, 0, 1, 1);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(model.columnCount(), rs.fieldCount());
}

TEST_F(RecordSetMemoryTest, BulkAppendRunsTheRowHooksAndTellsViewsOnce)
{
    addRow("A", "1", "1");
    rs.acceptChanges();
    int checks = 0;
    QList<int> filled;
    rs.beforeInsert([&](RecordSet&, int row) {
        ++checks;
        // Row 0 is A, so the new rows are 1, 2 and 3, and the request for row 4 is turned down.
        return row < 4 ? Verdict::accept() : Verdict::refuse(QStringLiteral("不能再加了"));
    });
    rs.afterInsert([](RecordSet& set, int row) { set.setValue(row, QStringLiteral("XH"), qint64(row + 1)); });
    rs.afterChange({QStringLiteral("SL")}, [](RecordSet& set, const FieldChange& c) {
        set.setDecimal(c.row, QStringLiteral("JE"), set.row(c.row).decimal(QStringLiteral("SL")) * Decimal(2));
    });
    RecordSetModel model(&rs);
    QList<std::pair<int, int>> inserted;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) { inserted.append({first, last}); });
    int dataChanges = 0;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++dataChanges; });
    QList<int> currents;
    QObject::connect(&rs, &RecordSet::currentRowChanged, [&](int row) { currents << row; });

    // Five asked for, the fourth new row (row 4) is refused: three come.
    const int added = rs.appendRows(5, [&](RecordSet& set, int row, int index) {
        filled << index;
        set.setText(row, QStringLiteral("BM"), QStringLiteral("N%1").arg(index));
        set.setText(row, QStringLiteral("SL"), QString::number(index + 1));
    });
    EXPECT_EQ(added, 3);
    // Three accepted and one refused; the fifth row is not even asked for.
    EXPECT_EQ(checks, 4);
    EXPECT_EQ(ui.lastText(), QStringLiteral("不能再加了"));
    EXPECT_EQ(filled, (QList<int>{0, 1, 2}));
    EXPECT_EQ(codes(), (QStringList{QStringLiteral("A"), QStringLiteral("N0"), QStringLiteral("N1"),
                                    QStringLiteral("N2")}));
    for (int r = 1; r < 4; ++r) {
        EXPECT_EQ(rs.row(r).integer(QStringLiteral("XH")), r + 1);
        // Row r has index r - 1 and so SL = r; the change hook doubles that, giving 2, 4 and 6.
        EXPECT_EQ(rs.row(r).decimal(QStringLiteral("JE")), Decimal(2 * r));
        EXPECT_EQ(rs.row(r).state(), RowState::Inserted);
    }
    // One signal covers rows 1 to 3, sent for the whole batch.
    EXPECT_EQ(inserted, (QList<std::pair<int, int>>{{1, 3}}));
    EXPECT_EQ(dataChanges, 1);
    // The current row is announced once, for the last new row, and not for each row in passing.
    EXPECT_EQ(currents, QList<int>{3});
    EXPECT_EQ(rs.currentRow(), 3);
    EXPECT_TRUE(rs.hasPendingChanges());
    EXPECT_EQ(model.index(2, rs.fieldIndex(QStringLiteral("JE"))).data().toString(), QStringLiteral("4.00"));

    // A refusal of the first row adds nothing and tells nobody.
    inserted.clear();
    currents.clear();
    // The next row would again be row 4, so the very first request is refused.
    EXPECT_EQ(rs.appendRows(2), 0);
    EXPECT_TRUE(inserted.isEmpty());
    EXPECT_TRUE(currents.isEmpty());
    rs.rejectChanges();
    EXPECT_EQ(codes(), QStringList{QStringLiteral("A")});
}

TEST_F(RecordSetMemoryTest, ClearingRowsResetsViewsOnceAndLeavesNothingPending)
{
    addRow("A", "1", "1");
    addRow("B", "2", "1");
    // A and B now count as saved, while C and the edit of A stay open, so the clearing meets both
    // saved and pending rows.
    rs.acceptChanges();
    addRow("C", "3", "1");
    rs.setText(0, QStringLiteral("SL"), QStringLiteral("9"));
    int deleteHooks = 0;
    rs.afterDelete([&](RecordSet&, int) { ++deleteHooks; });
    RecordSetModel model(&rs);
    int resets = 0;
    int removals = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&] { ++removals; });

    rs.clearRows();
    EXPECT_EQ(rs.rowCount(), 0);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(rs.currentRow(), -1);
    EXPECT_FALSE(rs.hasPendingChanges()); // no deletes wait for a save
    // One reset stands for all the rows that vanish, and the delete hooks are not asked, in
    // contrast to deleting the rows one at a time.
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(removals, 0);
    EXPECT_EQ(deleteHooks, 0);

    // The fields stay: new rows go in as before.
    addRow("D", "4", "1");
    EXPECT_EQ(codes(), QStringList{QStringLiteral("D")});
}

TEST_F(RecordSetMemoryTest, ReplacingRowsConvertsSortsAndResetsViewsOnce)
{
    addRow("X", "1", "1");
    addRow("Y", "2", "1");
    int hooks = 0;
    rs.afterInsert([&](RecordSet&, int) { ++hooks; });
    rs.beforeChange({QStringLiteral("SL")}, [&](RecordSet&, const FieldChange&) {
        ++hooks;
        return Verdict::accept();
    });
    RecordSetModel model(&rs);
    int resets = 0, others = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        QObject::connect(&model, signal, [&] { ++others; });
    QObject::connect(&model, &QAbstractItemModel::layoutChanged, [&] { ++others; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++others; });

    const int bm = rs.fieldIndex(QStringLiteral("BM"));
    const int sl = rs.fieldIndex(QStringLiteral("SL"));
    const int je = rs.fieldIndex(QStringLiteral("JE"));
    // The third code has 7 characters where BM allows 4.
    const QStringList given{QStringLiteral("D"), QStringLiteral("C"), QStringLiteral("TOOLONG"), QStringLiteral("A")};
    // Makes all four rows first, then sorts them by BM and swaps them in. Values are written
    // through RowValues, which converts and rounds as an entry does but runs no hooks.
    rs.replaceRows(
        4,
        [&](int i, RecordSet::RowValues& v) {
            v.set(bm, given[i]); // a text too long is refused as setValue refuses it
            v.set(sl, QStringLiteral("1.005"));
            // The amount depends on the index given, not on the final place, so the checks after
            // the sort can tell which row went where: index 3 gives 7.035.
            v.setDecimal(je, Decimal::fromString(QStringLiteral("2.345")) * Decimal(i));
        },
        {SortKey{QStringLiteral("BM"), true}});
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(others, 0);
    EXPECT_EQ(hooks, 0);
    // The refused code leaves that row without a text, and it sorts to the front. The row itself
    // is kept with its other values.
    EXPECT_EQ(codes(), (QStringList{QString(), QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("D")}));
    EXPECT_EQ(ui.lastText(), QStringLiteral("[编码]最多只能输入4个字符！"));
    EXPECT_EQ(rs.sortKeys().size(), 1);
    // The rows count as read and not as entered, so there is nothing to save.
    EXPECT_FALSE(rs.hasPendingChanges());
    EXPECT_EQ(rs.currentRow(), 0);
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(rs.row(r).state(), RowState::Unchanged);
        EXPECT_EQ(rs.row(r).decimal(QStringLiteral("SL")), Decimal::fromString(QStringLiteral("1.01")));
    }
    EXPECT_EQ(rs.row(1).decimal(QStringLiteral("JE")), Decimal::fromString(QStringLiteral("7.04"))); // 7.035, half away
    EXPECT_FALSE(rs.row(3).value(QStringLiteral("JE")).isNull()); // a zero given is a zero, not NULL
}

TEST_F(RecordSetMemoryTest, ReplacedRowsHoldWhatSetValueStores)
{
    // Texts and whole numbers take a shorter way into a made row; what they
    // store must be what setValue stores.
    struct Case {
        const char* field;
        QVariant value;
    };
    // Pairs that are easy to mix up: a null text beside an empty one, an int beside a 64-bit value
    // too large for it, and a null int beside a real number.
    const std::vector<Case> cases{
        {"BM", QString()},                            // a null text
        {"BM", QStringLiteral("")},                   // an empty text is not
        {"BM", QStringLiteral("华为")},               // boxed, not short
        {"BM", QStringLiteral("abcd")},               // exactly the width
        {"XH", 7},                                    // int
        {"XH", QVariant::fromValue(qint64(1) << 40)}, // qint64
        {"XH", QVariant(QMetaType::fromType<int>())}, // a null int
        {"XH", QStringLiteral("12")},                 // a text into a number
    };
    for (const Case& c : cases) {
        const int field = rs.fieldIndex(QString::fromLatin1(c.field));
        rs.clearRows();
        const int r = rs.appendRow();
        ASSERT_TRUE(rs.setValue(r, field, c.value)) << c.value.toString().toStdString();
        // What setValue stores is taken as the model answer, so no expected values have to be
        // written down here.
        const QVariant expected = rs.row(r).value(field);
        rs.replaceRows(1, [&](int, RecordSet::RowValues& v) { EXPECT_TRUE(v.set(field, c.value)); });
        const QVariant got = rs.row(0).value(field);
        // Null state and type are compared separately, since a null and an empty QString are equal
        // to each other and the last comparison alone would let them pass.
        EXPECT_EQ(got.isNull(), expected.isNull()) << c.field << " " << c.value.toString().toStdString();
        EXPECT_EQ(got.metaType(), expected.metaType()) << c.field;
        EXPECT_EQ(got, expected) << c.field;
    }
}

TEST_F(RecordSetMemoryTest, ReplacingRowsThatFailsLeavesTheSetAsItWas)
{
    addRow("A", "1", "1");
    rs.acceptChanges();
    int resets = 0;
    QObject::connect(&rs, &RecordSet::wasReset, [&] { ++resets; });
    // The third row fails after two have been made. The new rows must not replace the old ones
    // until all of them are finished, so A is still there and no reset is sent.
    EXPECT_THROW(rs.replaceRows(3,
                                [&](int i, RecordSet::RowValues&) {
                                    if (i == 2)
                                        throw std::runtime_error("stop");
                                }),
                 std::runtime_error);
    EXPECT_EQ(codes(), QStringList{QStringLiteral("A")});
    EXPECT_EQ(resets, 0);
    // An unknown sort field is refused with the set's own error, and the existing row is kept as
    // well.
    EXPECT_THROW(rs.replaceRows(1, {}, {SortKey{QStringLiteral("NONE"), true}}), RecordSetError);
    EXPECT_EQ(rs.rowCount(), 1);
}

TEST_F(RecordSetMemoryTest, BatchCollapsesValueAndCurrentRowSignals)
{
    for (const char* bm : {"A", "B", "C"})
        addRow(bm, "1", "1");
    QList<std::pair<int, int>> ranges;
    int single = 0;
    QList<int> currents;
    QObject::connect(&rs, &RecordSet::valuesChanged, [&](int a, int b) { ranges.append({a, b}); });
    QObject::connect(&rs, &RecordSet::valueChanged, [&] { ++single; });
    QObject::connect(&rs, &RecordSet::currentRowChanged, [&](int row) { currents << row; });
    {
        // Batches can be nested. The inner ones end with each turn of the loop, but signals are
        // held until the outer one ends.
        RecordSet::Batch outer(rs);
        for (int r = 0; r < 3; ++r) {
            RecordSet::Batch inner(rs);
            rs.setCurrentRow(r);
            rs.setValue(r, QStringLiteral("XH"), qint64(10 + r));
        }
        EXPECT_TRUE(ranges.isEmpty());
        // Removing a row first tells what changed so far.
        rs.deleteRow(2);
        // Row numbers shift when a row goes, so the changes collected for rows 0 to 2 are
        // announced while those numbers still hold.
        EXPECT_EQ(ranges, (QList<std::pair<int, int>>{{0, 2}}));
        rs.setValue(0, QStringLiteral("XH"), qint64(20));
    }
    // The second range covers just the change made after the deletion and is sent as the outer
    // batch ends.
    EXPECT_EQ(ranges, (QList<std::pair<int, int>>{{0, 2}, {0, 0}}));
    EXPECT_EQ(single, 0);
    // The current row went through 0, 1 and 2 and fell back to 1 when row 2 was deleted; only the
    // final place is announced.
    EXPECT_EQ(currents, QList<int>{1});
    EXPECT_EQ(rs.row(1).integer(QStringLiteral("XH")), 11);
}

// A text is held one of three ways (up to 14 Latin-1 characters, up to 7
// other UTF-16 units, or boxed) and codes of digits sort by their bytes:
// whatever the storage, a text reads back as set, the same text again is no
// change, and the order is QString::localeAwareCompare's.
TEST_F(RecordSetMemoryTest, TextsOfEveryStorageReadBackAndSortAsTexts)
{
    RecordSet set(&ui);
    set.defineField(fieldOf("T", FieldType::Text, "文本"));
    set.openEmpty();
    // The lengths sit at the limits: 手机12345 has 7 characters and still fits inline, 手机123456 has
    // 8 and is boxed. Codes of unequal length, such as 0101 and 0101000012, test the comparison of
    // digits, and the last text is empty where the fourth is null.
    const QStringList texts{
        QStringLiteral("0101000123"), QStringLiteral("0101000012"), QStringLiteral("010100012"), QString(),
        QStringLiteral("10"),         QStringLiteral("9"),          QStringLiteral("台"),       QStringLiteral("深圳"),
        QStringLiteral("手机12345"),  QStringLiteral("手机123456"), QStringLiteral("配置3"),    QStringLiteral("ab"),
        QStringLiteral("AB"),         QStringLiteral("a1"),         QStringLiteral("华为 Mate 60 Pro"),
        QStringLiteral("01a"),        QStringLiteral("0101"),       QStringLiteral("café"),     QStringLiteral("")};
    for (const QString& t : texts)
        ASSERT_TRUE(set.setValue(set.appendRow(), QStringLiteral("T"), t));
    set.acceptChanges();
    for (int r = 0; r < texts.size(); ++r) {
        EXPECT_EQ(set.row(r).text(QStringLiteral("T")), texts[r]);
        // A separate QString with the same text is set again; the row must stay Unchanged, or a
        // save would write rows that nobody edited.
        ASSERT_TRUE(set.setValue(r, QStringLiteral("T"), QString(texts[r])));
        EXPECT_EQ(set.row(r).state(), RowState::Unchanged) << texts[r].toStdString();
    }
    set.sort({{QStringLiteral("T"), true}});
    QStringList expected = texts;
    // The reference order: null texts first, then by locale. A stable sort is needed so that texts
    // comparing as equal keep their order of entry, as they do in the set.
    std::stable_sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
        if (a.isNull() || b.isNull())
            return a.isNull() && !b.isNull();
        return QString::localeAwareCompare(a, b) < 0;
    });
    QStringList sorted;
    for (int r = 0; r < set.rowCount(); ++r)
        sorted << set.row(r).text(QStringLiteral("T"));
    EXPECT_EQ(sorted, expected);
}

TEST_F(RecordSetMemoryTest, CellsKeepEveryKindOfValueAndTheOriginals)
{
    RecordSet set(&ui);
    set.defineField(fieldOf("T", FieldType::Text, "文本"));
    // No scale is given, so decimals are kept with all their places and are not rounded.
    set.defineField(fieldOf("D", FieldType::Decimal, "数"));
    set.defineField(fieldOf("I", FieldType::Integer, "整数"));
    set.defineField(fieldOf("R", FieldType::DateTime, "日期"));
    set.defineField(fieldOf("B", FieldType::Binary, "图"));
    set.defineField(fieldOf("F", FieldType::Flag, "标志"));
    set.openEmpty();
    struct Case {
        QString text;
        QString decimal;
        qint64 integer;
    };
    // The texts have 14 and 15 characters, on either side of the inline limit. The decimals
    // include the lowest 64-bit integer, a number beyond the 64-bit range and one with 18 places,
    // so a cell must not squeeze them into a smaller form.
    const QList<Case> cases{
        {QString(), QStringLiteral("0"), 0},
        {QStringLiteral("12345678901234"), QStringLiteral("-9223372036854775808"), std::numeric_limits<qint64>::min()},
        {QStringLiteral("123456789012345"), QStringLiteral("92233720368547758070.5"), std::numeric_limits<qint64>::max()},
        {QStringLiteral("华为 Mate 60"), QStringLiteral("0.000000000000000001"), -1},
        {QStringLiteral("café"), QStringLiteral("-123456789012345678901234.5678"), 42},
    };
    const QDateTime when(QDate(2024, 2, 29), QTime(23, 59, 58));
    for (const Case& c : cases) {
        const int r = set.appendRow();
        ASSERT_TRUE(set.setValue(r, QStringLiteral("T"), c.text));
        ASSERT_TRUE(set.setDecimal(r, QStringLiteral("D"), Decimal::fromString(c.decimal)));
        ASSERT_TRUE(set.setValue(r, QStringLiteral("I"), c.integer));
        ASSERT_TRUE(set.setValue(r, QStringLiteral("R"), when.addDays(r)));
        // The length is passed because the data begins with a zero byte, where a plain C string
        // would end.
        ASSERT_TRUE(set.setValue(r, QStringLiteral("B"), QByteArray("\0\1\2", 3)));
        ASSERT_TRUE(set.setValue(r, QStringLiteral("F"), QStringLiteral("T")));
    }
    set.acceptChanges();
    for (int r = 0; r < cases.size(); ++r) {
        const RecordRow row = set.row(r);
        EXPECT_EQ(row.text(QStringLiteral("T")), cases[r].text);
        EXPECT_EQ(row.value(QStringLiteral("T")).metaType().id(), QMetaType::QString);
        EXPECT_EQ(row.decimal(QStringLiteral("D")), Decimal::fromString(cases[r].decimal));
        EXPECT_EQ(row.integer(QStringLiteral("I")), cases[r].integer);
        EXPECT_EQ(row.dateTime(QStringLiteral("R")), when.addDays(r));
        EXPECT_EQ(row.bytes(QStringLiteral("B")), QByteArray("\0\1\2", 3));
        EXPECT_TRUE(row.flag(QStringLiteral("F")));
    }
    // An edit keeps the value read as the original; a rejection brings it back.
    ASSERT_TRUE(set.setValue(1, QStringLiteral("T"), QStringLiteral("新")));
    EXPECT_EQ(set.row(1).originalValue(QStringLiteral("T")).toString(), QStringLiteral("12345678901234"));
    EXPECT_EQ(set.row(0).originalValue(QStringLiteral("T")).toString(), QString());
    // The same number at another scale is no change.
    ASSERT_TRUE(set.setText(2, QStringLiteral("D"), QStringLiteral("92233720368547758070.50")));
    // Equal by value: 92233720368547758070.5 and the same with a further 0 do not make the row
    // Modified.
    EXPECT_EQ(set.row(2).state(), RowState::Unchanged);
    set.rejectChanges();
    EXPECT_EQ(set.row(1).text(QStringLiteral("T")), QStringLiteral("12345678901234"));
    set.sort({{QStringLiteral("D"), true}});
    // The order by value puts the large negative number first and the one beyond the 64-bit range
    // last, so sorting has to compare the full decimals.
    EXPECT_EQ(set.row(0).text(QStringLiteral("T")), QStringLiteral("café"));
    EXPECT_EQ(set.row(4).text(QStringLiteral("T")), QStringLiteral("123456789012345"));
    set.sort({{QStringLiteral("I"), false}});
    // Descending, so the row with the highest 64-bit integer leads; a comparison by subtraction
    // would overflow between the two extremes.
    EXPECT_EQ(set.row(0).text(QStringLiteral("T")), QStringLiteral("123456789012345"));
}
