// The query-condition builder on both databases: every input kind applied to
// the receipt summary, conditions stored per operator and key and applied
// again, hostile values that stay values, and the refusals.
#include "PurchaseFixture.h"

#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/DbError.h"
#include "reports/Conditions.h"
#include "reports/PurchaseReports.h"
#include "reports/ReportEngine.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

using namespace lc;
using namespace lc::reports;

namespace {

// Exercises the condition builder against seeded purchases, from the input a user gives to the
// rows a report returns. A builder is loaded for a report key, its items are looked up by caption,
// and add() turns an input into stored conditions. The summary() helper hands the builder's filter
// to the report engine and returns the surviving suppliers as short strings, so a test can compare
// what is stored with what it selects. The login state is shared by builders and engine, and has
// to be filled before either is used, because stored conditions, warehouses and cost items depend
// on the operator.
class ConditionsTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip raised in the base SetUp only returns from that function, so it has to be checked
        // here; otherwise the seeding below would run for a test that has been skipped.
        if (IsSkipped())
            return;
        lc::test::loginAsAdmin(state, QDate(2024, 3, 12));
        lc::test::seedPurchases(db());
    }

    // The receipt summary by supplier under the builder's condition:
    // "code:quantity" of every supplier row (actual quantity).
    QStringList summary(const ConditionBuilder& b)
    {
        // The range covers 1 to 10 March, and the filter comes on top of it, so an expected row
        // must satisfy both.
        ReportFilters f;
        f.from = QDate(2024, 3, 1);
        f.to = QDate(2024, 3, 10);
        f.grouping = QStringLiteral("供货商");
        f.condition = b.filter();
        ReportEngine engine(db(), state);
        RecordSet set;
        // The result set is prepared for the same grouping that the run uses, and before it.
        engine.prepareResult(purchaseReceiptSummary(), set, f.grouping);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void. A failed run is recorded and the rows present are still returned.
        EXPECT_TRUE(engine.run(purchaseReceiptSummary(), f, set));
        QStringList out;
        for (int r = 0; r < set.rowCount(); ++r) {
            const QString code = set.row(r).value(QStringLiteral("BM")).toString();
            // Rows without a code are left out, so the expected lists name suppliers only.
            // normalized() drops trailing zeros, so a quantity compares as "14" whatever scale the
            // database returns.
            if (!code.isEmpty())
                out << code + QLatin1Char(':')
                           + Decimal::fromVariant(set.row(r).value(QStringLiteral("SRSL"))).normalized().toString();
        }
        return out;
    }

    LoginState state;
};

TEST_P(ConditionsTest, EveryInputKindNarrowsTheReport)
{
    // One input, the exact conditions it must be stored as, and the summary rows that must remain
    // once they apply.
    struct Case {
        const char* item;
        ConditionInput input;
        QList<Condition> stored;
        QStringList rows;
    };
    auto in = [](QString code, QString name) {
        ConditionInput i;
        i.code = code;
        i.name = name;
        return i;
    };
    // A number input carries its comparison sign separately; the sign becomes the stored operator
    // and the number is stored as both shown text and value.
    ConditionInput number;
    number.number = QStringLiteral("5");
    number.numberSymbol = QStringLiteral(">");
    ConditionInput text;
    text.text = QStringLiteral("促销");
    // One date input becomes two conditions: the first day from 00:00:00 and the last day up to
    // 23:59:59, so bills made during 6 March still count.
    ConditionInput dates;
    dates.from = QDate(2024, 3, 5);
    dates.to = QDate(2024, 3, 6);
    // Conditions select bill lines before they are summed: supplier G1 has 14 in all, but
    // "quantity > 5" leaves 10, as its smaller lines drop out. The warehouse name item differs
    // from the warehouse item in storing the name as its value, not the code 02, and with the
    // leading indent of the picked list entry trimmed off. A category is stored with the operator
    // 属于 instead of "=".
    const QList<Case> cases = {
        {"供货商", in("G1", "供货商G1"), {{"供货商", "=", "供货商G1", "G1"}}, {"G1:14"}},
        {"商品", in("SP3", "配件三"), {{"商品", "=", "配件三", "SP3"}}, {"G2:1", "G3:-3"}},
        {"仓库", in("02", "门店"), {{"仓库", "=", "门店", "02"}}, {"G2:1", "G3:-3"}},
        {"仓库名称", in("02", "    门店"), {{"仓库名称", "=", "门店", "门店"}}, {"G2:1", "G3:-3"}},
        {"商品类别", in("01", "类别"), {{"商品类别", "属于", "类别", "01"}}, {"G1:14", "G2:2"}},
        {"票据类型", in("2", "增值税发票"), {{"票据类型", "=", "增值税发票", "2"}}, {"G2:2"}},
        {"数量", number, {{"数量", ">", "5", "5"}}, {"G1:10"}},
        {"摘要", text, {{"摘要", "包含", "促销", "促销"}}, {"G2:1"}},
        {"单据日期", dates,
         {{"单据日期", ">=", "2024-03-05 00:00:00", "2024-03-05 00:00:00"},
          {"单据日期", "<=", "2024-03-06 23:59:59", "2024-03-06 23:59:59"}},
         {"G2:2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // A new builder for each case, since add() appends and conditions of an earlier case would
        // narrow this one too.
        ConditionBuilder b(db(), state, QStringLiteral("CG_101"));
        b.load();
        const ConditionItem* item = b.item(QString::fromUtf8(c.item));
        // Stops before the dereference below when the catalogue has no item of that caption.
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(b.add(*item, c.input));
        EXPECT_EQ(b.conditions(), c.stored);
        EXPECT_EQ(summary(b), c.rows);
    }
}

TEST_P(ConditionsTest, StoredConditionsComeBackPerOperatorAndKey)
{
    // Two conditions are saved together and must both apply after reloading: the supplier alone
    // gives G1:14, while joined with "quantity > 5" it gives G1:10. Joining them with "or" would
    // give 14 again.
    ConditionBuilder b(db(), state, QStringLiteral("CG_101"));
    b.load();
    ConditionInput g;
    g.code = QStringLiteral("G1");
    g.name = QStringLiteral("供货商G1");
    ASSERT_TRUE(b.add(*b.item(QStringLiteral("供货商")), g));
    ConditionInput n;
    n.number = QStringLiteral("5");
    n.numberSymbol = QStringLiteral(">");
    ASSERT_TRUE(b.add(*b.item(QStringLiteral("数量")), n));
    ASSERT_TRUE(b.save(true));

    // A second builder starts empty, so whatever it holds after load() was read back from the
    // database.
    ConditionBuilder again(db(), state, QStringLiteral("CG_101"));
    again.load();
    EXPECT_EQ(again.conditions(), b.conditions());
    EXPECT_EQ(summary(again), QStringList{QStringLiteral("G1:10")});
    // Another key and another operator see nothing.
    ConditionBuilder other(db(), state, QStringLiteral("CG_102"));
    other.load();
    EXPECT_TRUE(other.conditions().isEmpty());
    LoginState clerk = lc::test::clerkWithBillRights({});
    ConditionBuilder theirs(db(), clerk, QStringLiteral("CG_101"));
    theirs.load();
    EXPECT_TRUE(theirs.conditions().isEmpty());
    // What is stored is the item, the operator and the value: no SQL.
    EXPECT_EQ(db().scalar(QStringLiteral("select Z2 from GG_CXTJ where CZYBM='000' and BB='CG_101' and XH=1")).toString(),
              QStringLiteral("G1"));

    // Without automatic saving OK removes them; the PUBLIC key never keeps any.
    ASSERT_TRUE(again.save(false));
    // The count covers the whole table: the two saved rows belonged to this operator and key, and
    // the builders for the other key and the other operator were never saved.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from GG_CXTJ")).toInt(), 0);
    ConditionBuilder pub(db(), state, {});
    EXPECT_TRUE(pub.isPublic());
    EXPECT_EQ(pub.key(), QStringLiteral("PUBLIC"));
    // The conditions are handed over directly, so the builder does hold some when it saves.
    // save(true) still reports success but leaves the table empty.
    pub.setConditions(b.conditions());
    ASSERT_TRUE(pub.save(true));
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from GG_CXTJ")).toInt(), 0);
}

TEST_P(ConditionsTest, HostileValuesStayValues)
{
    ConditionBuilder b(db(), state, QStringLiteral("CG_101"));
    b.load();
    // Quotes try to end a literal, "%" and "_" are LIKE wildcards, and the backslash is a common
    // escape character. Read as a pattern, "%" would match every summary text; taken literally it
    // occurs in none, so an empty result is the proof.
    const QStringList hostile = {QStringLiteral("' or '1'='1"), QStringLiteral("%"), QStringLiteral("_"),
                                 QStringLiteral("促销'); drop table RKD_ZB; --"), QStringLiteral("\\")};
    for (const QString& value : hostile) {
        SCOPED_TRACE(value.toStdString());
        // Drops the conditions of the previous value, which would otherwise keep the result empty
        // by themselves.
        b.clear();
        ConditionInput t;
        t.text = value;
        ASSERT_TRUE(b.add(*b.item(QStringLiteral("摘要")), t));
        EXPECT_TRUE(summary(b).isEmpty());
        // The supplier condition has to be tested without the text condition, which already
        // selects nothing.
        b.clear();
        ConditionInput code;
        code.code = value;
        code.name = value;
        ASSERT_TRUE(b.add(*b.item(QStringLiteral("供货商")), code));
        EXPECT_TRUE(summary(b).isEmpty());
        ASSERT_TRUE(b.add(*b.item(QStringLiteral("商品类别")), code));
        EXPECT_TRUE(summary(b).isEmpty());
    }
    // The header table named in the drop statement is still there after every value has been run.
    EXPECT_TRUE(db().tableExists(QStringLiteral("RKD_ZB")));

    // A stored row cannot smuggle SQL in either: its value is bound.
    b.setConditions({{QStringLiteral("供货商"), QStringLiteral("="), QStringLiteral("x"), QStringLiteral("G1' or 'a'='a")}});
    // setConditions() takes the row as it stands, without going through add(). Spliced into the
    // SQL, the value would make the test true for every supplier; bound, it is compared as one
    // code that no supplier has.
    EXPECT_TRUE(summary(b).isEmpty());
}

TEST_P(ConditionsTest, InvalidInputsAddNothing)
{
    ConditionBuilder b(db(), state, QStringLiteral("CG_101"));
    b.load();
    const ConditionItem& number = *b.item(QStringLiteral("数量"));
    // Refused in turn: no number, two decimal points, a sign, an exponent, and a full-width digit.
    // The last one counts as a digit in Unicode, so a check by character class alone would let it
    // through.
    for (const char* bad : {"", "1.2.3", "-5", "1e3", "５"}) {
        ConditionInput n;
        n.number = QString::fromUtf8(bad);
        EXPECT_FALSE(b.add(number, n)) << bad;
    }
    // An input with no code for a lookup item, and below one with no text for a text item, are
    // refused instead of becoming a condition on an empty value.
    EXPECT_FALSE(b.add(*b.item(QStringLiteral("供货商")), ConditionInput{}));
    EXPECT_FALSE(b.add(*b.item(QStringLiteral("摘要")), ConditionInput{}));
    ConditionInput tooLong;
    // Sixty characters exceed what a text condition accepts; this refusal also has to give the
    // user a message.
    tooLong.text = QString(60, QLatin1Char('x'));
    QString error;
    EXPECT_FALSE(b.add(*b.item(QStringLiteral("摘要")), tooLong, &error));
    EXPECT_FALSE(error.isEmpty());
    // Checked once for all the refusals above: none of them left a partial condition behind.
    EXPECT_TRUE(b.conditions().isEmpty());
    b.remove(0); // nothing to remove: nothing happens

    // A catalogue field that is no plain column is refused when it is used.
    db().insertRow(QStringLiteral("GG_CXXM"), {{QStringLiteral("BB"), QStringLiteral("CG_101")}, {QStringLiteral("XH"), 99},
                                               {QStringLiteral("XM"), QStringLiteral("坏项目")}, {QStringLiteral("LX"), QStringLiteral("string")},
                                               {QStringLiteral("ZD"), QStringLiteral("Z.ZY) or (1=1")}});
    // A new builder is needed because b read the catalogue before the bad item was inserted.
    ConditionBuilder e(db(), state, QStringLiteral("CG_101"));
    e.load();
    ConditionInput t;
    t.text = QStringLiteral("a");
    // Adding succeeds, as only the user's text is checked at this point. The item's column is
    // checked when filter() builds the SQL, so a caller must be ready for filter() to throw.
    ASSERT_TRUE(e.add(*e.item(QStringLiteral("坏项目")), t));
    EXPECT_THROW(e.filter(), db::DbError);
    // A stored condition whose item is gone is dropped when loaded.
    e.setConditions({{QStringLiteral("已删除"), QStringLiteral("包含"), QStringLiteral("a"), QStringLiteral("a")}});
    // Saving does not check the item against the catalogue; loading does, and there the condition
    // disappears.
    ASSERT_TRUE(e.save(true));
    e.load();
    EXPECT_TRUE(e.conditions().isEmpty());
}

TEST_P(ConditionsTest, LookupListsAndCostItems)
{
    ConditionBuilder b(db(), state, QStringLiteral("CG_101"));
    b.load();
    // Choices are written as "code-name" entries, each closed by ";". Here "1-普通发票;" gives code 1
    // and name 普通发票.
    ConditionItem choices{QStringLiteral("票据"), InputKind::Lookup1, {}, QStringLiteral("0-收据;1-普通发票;2-增值税"), {}};
    const QList<ListRow> rows = b.valueList(choices);
    ASSERT_EQ(rows.size(), 2); // the entry without its closing ";" is not offered
    EXPECT_EQ(rows[1].code, QStringLiteral("1"));
    EXPECT_EQ(rows[1].name, QStringLiteral("普通发票"));
    // Warehouses follow the operator's rights; categories are indented.
    LoginState clerk = lc::test::clerkWithBillRights({});
    // The right is a list of quoted codes, so one permitted warehouse is written with its quotes.
    clerk.warehouseRights = QStringLiteral("'02'");
    ConditionBuilder theirs(db(), clerk, QStringLiteral("CG_101"));
    theirs.load();
    const QList<ListRow> warehouses = theirs.valueList(*theirs.item(QStringLiteral("仓库")));
    ASSERT_EQ(warehouses.size(), 1);
    EXPECT_EQ(warehouses[0].code, QStringLiteral("02"));
    // The administrator's builder does offer the price item, which shows that its absence below
    // comes from the operator's right and not from the catalogue.
    EXPECT_NE(b.item(QStringLiteral("单价")), nullptr);
    // Without the cost right prices and amounts cannot be tested.
    clerk.hideCost = true;
    // A fresh builder is loaded after the flag has been set on the operator.
    ConditionBuilder noCost(db(), clerk, QStringLiteral("CG_101"));
    noCost.load();
    EXPECT_EQ(noCost.item(QStringLiteral("单价")), nullptr);
    EXPECT_EQ(noCost.item(QStringLiteral("金额")), nullptr);
    EXPECT_NE(noCost.item(QStringLiteral("数量")), nullptr);
}

TEST_P(ConditionsTest, ItemsFromResultFieldsUseThePublicCatalogue)
{
    db().exec(QStringLiteral("delete from GG_CXXM where BB='PUBLIC'")); // a catalogue of the test's own
    db().insertRow(QStringLiteral("GG_CXXM"), {{QStringLiteral("BB"), QStringLiteral("PUBLIC")}, {QStringLiteral("XH"), 1},
                                               {QStringLiteral("XM"), QStringLiteral("供货商名称")}, {QStringLiteral("LX"), QStringLiteral("string")},
                                               {QStringLiteral("ZD"), QString()}});
    ConditionBuilder b(db(), state, {});
    // Each pair is a result column and its caption. Only 供货商 finds a catalogue entry, 供货商名称; the
    // other two captions have none and yield no item.
    b.loadForFields({{QStringLiteral("DWMC"), QStringLiteral("供货商")}, {QStringLiteral("JLDW"), QStringLiteral("单位")},
                     {QStringLiteral("XX"), QStringLiteral("没有")}});
    ASSERT_EQ(b.items().size(), 1);
    // Caption and column come from the result field, while the input kind comes from the type in
    // the catalogue entry.
    EXPECT_EQ(b.items()[0].caption, QStringLiteral("供货商"));
    EXPECT_EQ(b.items()[0].field, QStringLiteral("DWMC"));
    EXPECT_EQ(b.items()[0].kind, InputKind::Text);

    // A bare column of an item is taken on the table of a qualified field:
    // the customer of a joined query tests the header's code.
    db().insertRow(QStringLiteral("GG_CXXM"), {{QStringLiteral("BB"), QStringLiteral("PUBLIC")}, {QStringLiteral("XH"), 2},
                                               {QStringLiteral("XM"), QStringLiteral("客户")}, {QStringLiteral("LX"), QStringLiteral("choice1")},
                                               {QStringLiteral("ZD"), QStringLiteral("DWBM")}});
    // Loading again replaces the earlier items, so there are two and not three. They follow the
    // order of the result fields, not the catalogue's numbering: 客户 has number 2 there but comes
    // first here.
    b.loadForFields({{QStringLiteral("Z.DWMC"), QStringLiteral("客户")}, {QStringLiteral("DWMC"), QStringLiteral("供货商")}});
    ASSERT_EQ(b.items().size(), 2);
    // The entry's bare DWBM takes the prefix of Z.DWMC and becomes Z.DWBM, which keeps the column
    // unambiguous when several joined tables have one.
    EXPECT_EQ(b.items()[0].field, QStringLiteral("Z.DWBM"));
    EXPECT_EQ(b.items()[1].field, QStringLiteral("DWMC"));
}

// TEST_P bodies are only patterns; this line creates the runs of them for the databases under
// test.
LC_INSTANTIATE_DB_TESTS(ConditionsTest);

} // namespace
