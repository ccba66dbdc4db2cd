// The two goods pickers' rules on both database kinds: ticks across pages in
// ticking order, the supplier limit and the add-new mode of the goods
// picker; the stock join of the goods-with-stock picker with and without
// negative stock, its paging over codes that share prefixes, the columns
// it hides.
#include "core/LoginState.h"
#include "core/PagedList.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "masterdata/GoodsPickers.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

using namespace lc;
using lc::test::ScriptedInteraction;

namespace {

// Each test starts from empty goods, category and stock tables and adds the rows it needs, so the
// exact lists it expects depend on no seeded data. A request or query goes in with a PageState
// that names the page wanted; the records and the page and record counts come back and are
// compared by code, in order. The login state decides what a picker may list or show, so tests set
// its options before building the list that has to obey them.
class GoodsPickersTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip raised in the base SetUp only ends that function, so without this check the
        // deletes below would still run for a skipped test.
        if (IsSkipped())
            return;
        // BM_SPLB stays empty afterwards: the goods carry category codes such as "01" without any
        // category row behind them.
        for (const char* t : {"BM_SP", "BM_SPLB", "KC_KCDTB"})
            db().exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
        state.loginName = QStringLiteral("admin");
    }
    // By default the goods are in category 01, have no supplier and are in use; "F" in QY_FLAG
    // takes them out of use.
    void addGoods(const QString& bm, const QString& lb = QStringLiteral("01"), const QString& supplier = {},
                  const char* qy = "T")
    {
        db().insertRow(QStringLiteral("BM_SP"), {{QStringLiteral("BM"), bm},
                                                 {QStringLiteral("LB"), lb},
                                                 {QStringLiteral("MC"), QString(QStringLiteral("货") + bm)},
                                                 {QStringLiteral("GHSBM"), supplier},
                                                 {QStringLiteral("QY_FLAG"), QString::fromLatin1(qy)}});
    }
    // The colour also goes into CHKH, so two colours of one goods make two stock rows that differ
    // in both columns. The quantity may be negative.
    void addStock(const char* goods, const char* colour, int quantity, const char* warehouse = "01")
    {
        db().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QString::fromLatin1(warehouse)},
                                                    {QStringLiteral("SPBM"), QString::fromLatin1(goods)},
                                                    {QStringLiteral("YSBM"), QString::fromLatin1(colour)},
                                                    {QStringLiteral("CHKH"), QString::fromLatin1(colour)},
                                                    {QStringLiteral("KCSL"), quantity}});
    }

    LoginState state;
    ScriptedInteraction ui;
};

} // namespace

TEST_P(GoodsPickersTest, TicksSurvivePagingAndComeBackInTickingOrder)
{
    for (int i = 1; i <= 7; ++i)
        addGoods(QStringLiteral("0100%1").arg(i));
    GoodsPickList list(db(), state, ui, GoodsRequest{});
    PageState page;
    // Seven goods at four a page give rows 01001 to 01004 and then 01005 to 01007, hence the two
    // pages.
    page.pageSize = 4;
    list.openPage(page);
    EXPECT_EQ(page.pageCount, 2);
    // The ticks hold codes, not row numbers, and live outside the list, so loading another page
    // does not disturb them.
    TickedCodes ticks;
    // The argument is the code to fall back on: it is returned only while nothing is ticked, and
    // an empty one gives an empty choice.
    EXPECT_EQ(ticks.choice(QStringLiteral("01001")), QStringList{QStringLiteral("01001")}); // nothing ticked
    EXPECT_TRUE(ticks.choice({}).isEmpty());
    ticks.toggle(QStringLiteral("01003"));
    ticks.toggle(QStringLiteral("01001"));
    ticks.toggle(QStringLiteral("01004"));
    page.pageNo = 2;
    list.openPage(page);
    ASSERT_EQ(codesOfRows(list.records()), (QStringList{"01005", "01006", "01007"}));
    ticks.toggle(QStringLiteral("01007"));
    ticks.toggle(QStringLiteral("01005"));
    // The ticks so far are 01003, 01001, 01004, 01007, 01005; a second toggle removes 01001 and
    // the others keep their order.
    ticks.toggle(QStringLiteral("01001")); // unticked again
    EXPECT_FALSE(ticks.toggle(QString()));
    // With ticks present the fallback 01006 is ignored and does not join the result.
    EXPECT_EQ(ticks.choice(QStringLiteral("01006")), (QStringList{"01003", "01004", "01007", "01005"}));

    // 全撤 on page 2, 全选 on page 1: the new ticks follow in row order.
    ticks.untickAll(codesOfRows(list.records()));
    page.pageNo = 1;
    list.openPage(page);
    // 01003 and 01004 are still ticked and keep their places at the front; only 01001 and 01002
    // are appended.
    ticks.tickAll(codesOfRows(list.records()));
    EXPECT_EQ(ticks.codes(), (QStringList{"01003", "01004", "01001", "01002"}));
}

TEST_P(GoodsPickersTest, SupplierLimitAndAddNewMode)
{
    addGoods(QStringLiteral("01001"), QStringLiteral("01"), QStringLiteral("G1"));
    addGoods(QStringLiteral("01002"), QStringLiteral("01"), QStringLiteral("G2"));
    addGoods(QStringLiteral("01003"), QStringLiteral("01"), QStringLiteral("G1"));
    addGoods(QStringLiteral("01009"), QStringLiteral("01"), QStringLiteral("G1"), "F"); // not in use
    addGoods(QStringLiteral("02001"), QStringLiteral("02"), QStringLiteral("G1"));

    PageState page;
    {
        GoodsPickList list(db(), state, ui, GoodsRequest{QStringLiteral("G1"), false});
        list.openPage(page);
        // The request names G1, but with the login option off the goods of G2 are listed too. Only
        // 01009 is missing, because it is not in use.
        EXPECT_EQ(codesOfRows(list.records()).size(), 4) << "the limit needs LimitGoodsBySupplier";
    }
    // The same request now loses 01002. 02001 stays, since no category has been set.
    state.limitGoodsBySupplier = true;
    {
        GoodsPickList list(db(), state, ui, GoodsRequest{QStringLiteral("G1"), false});
        list.openPage(page);
        EXPECT_EQ(codesOfRows(list.records()), (QStringList{"01001", "01003", "02001"}));
    }
    // Add-new: only the highest active code of the category, then a new row after it.
    GoodsPickList adding(db(), state, ui, GoodsRequest{AddNewGoodsMarker, true});
    EXPECT_TRUE(adding.addNewMode());
    EXPECT_TRUE(adding.singleChoice());
    adding.setCategory(QStringLiteral("01"), QStringLiteral("01"));
    adding.openPage(page);
    // 01009 is higher but not in use, and 02001 belongs to another category, so 01003 remains. The
    // supplier option is still on, yet the marker in the supplier's place does not empty the list.
    EXPECT_EQ(codesOfRows(adding.records()), QStringList{QStringLiteral("01003")});
    EXPECT_EQ(page.recordCount, 1);
}

TEST_P(GoodsPickersTest, StockJoinWithAndWithoutNegativeStock)
{
    addGoods(QStringLiteral("A"));
    addGoods(QStringLiteral("B")); // no stock row
    addGoods(QStringLiteral("C")); // only a negative row
    // These goods are out of use, so their stock of 5 must not bring them into any of the results.
    addGoods(QStringLiteral("D"), QStringLiteral("01"), {}, "F");
    addStock("A", "red", 3);
    addStock("A", "blue", -1);
    addStock("C", "red", -2);
    addStock("D", "red", 5);
    // A join that forgot the warehouse would show B with 9 here.
    addStock("B", "red", 9, "02"); // another warehouse

    struct Case {
        const char* billKind;
        bool negative;
        QStringList expected; // code=quantity, empty quantity without stock
    };
    // Without negative stock only positive rows count: A is 3, not 3 - 1 = 2, and C has nothing
    // left. XSD and RKD then drop goods without a quantity, while XDD keeps B and C with an empty
    // one. Allowing negative stock on XSD sums all rows of the warehouse and keeps B as well.
    const Case cases[] = {
        {"XSD", false, {"A=3"}},
        {"XSD", true, {"A=2", "B=", "C=-2"}},
        {"XDD", false, {"A=3", "B=", "C="}},
        {"RKD", false, {"A=3"}},
    };
    for (const Case& c : cases) {
        StockGoodsQuery q;
        q.warehouse = QStringLiteral("01");
        q.billKind = QString::fromLatin1(c.billKind);
        q.allowNegativeStock = c.negative;
        RecordSet rows;
        PageState page;
        openStockGoodsPage(rows, db(), q, page);
        QStringList got;
        for (int i = 0; i < rows.rowCount(); ++i) {
            const RecordRow r = rows.row(i);
            const QVariant sl = r.value(QStringLiteral("SL"));
            // A null quantity prints as "B=", which keeps goods without stock apart from goods
            // with a stock of zero. Rounding gives the same text whether the value arrives as an
            // integer or a decimal.
            got << r.text(QStringLiteral("BM")) + u'=' +
                       (sl.isNull() ? QString() : QString::number(qRound(sl.toDouble())));
        }
        EXPECT_EQ(got, c.expected) << c.billKind << " negative " << c.negative;
    }
}

TEST_P(GoodsPickersTest, StockPagesFollowCodeOrderWhenCodesSharePrefixes)
{
    // Codes of different lengths sharing prefixes: "1" < "10" < "100" < "11" ...
    QStringList all;
    // 101 is prime, so the 45 products leave 45 different remainders, none of them zero. They come
    // out of order (7, 14 ... 98, 4, 11 ...), so insertion order cannot pass for code order.
    for (int i = 1; i <= 45; ++i)
        all << QString::number(i * 7 % 101);
    for (const QString& code : all) {
        addGoods(code);
        db().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                    {QStringLiteral("SPBM"), code},
                                                    {QStringLiteral("YSBM"), QStringLiteral("red")},
                                                    {QStringLiteral("CHKH"), code},
                                                    {QStringLiteral("KCSL"), 1}});
    }
    addGoods(QStringLiteral("999")); // no stock: never listed
    StockGoodsQuery q;
    q.warehouse = QStringLiteral("01");
    q.billKind = QStringLiteral("XSD");
    RecordSet whole;
    PageState wholeState;
    openStockGoodsPage(whole, db(), q, wholeState);
    const QStringList ordered = codesOfRows(whole);
    // The unpaged list is the yardstick for the pages below, so it must hold all 45 codes on the
    // one default page.
    ASSERT_EQ(ordered.size(), 45);

    QStringList paged;
    PageState page;
    page.pageSize = 20;
    // The page number in the state is itself the loop counter, so the loop relies on the call
    // leaving a valid number as it was. The pages hold 20, 20 and 5 rows.
    for (page.pageNo = 1; page.pageNo <= 3; ++page.pageNo) {
        RecordSet rows;
        openStockGoodsPage(rows, db(), q, page);
        // The count covers the whole result, not the rows of the page just read.
        EXPECT_EQ(page.recordCount, 45);
        EXPECT_EQ(page.pageCount, 3);
        paged += codesOfRows(rows);
    }
    // Equal lists mean that no code was skipped or repeated where one page ends and the next
    // begins.
    EXPECT_EQ(paged, ordered);
    // The search narrows the same join (bound, escaped).
    q.searchLabel = QStringLiteral("编码");
    // The query keeps its warehouse and bill kind, so the search acts on top of the stock rule:
    // 999 contains a 9 but still stays out.
    q.searchText = QStringLiteral("9");
    RecordSet found;
    PageState one;
    openStockGoodsPage(found, db(), q, one);
    for (const QString& code : codesOfRows(found))
        EXPECT_TRUE(code.contains(u'9')) << code.toStdString();
    EXPECT_EQ(codesOfRows(found), (QStringList{"29", "39", "49", "91", "92", "95", "98", "99"})) << "not 999, without stock";
}

TEST_P(GoodsPickersTest, StockPickerHidesColumnsByRequestAndRights)
{
    struct Case {
        const char* price;
        const char* billKind;
        bool hideCost;
        const char* rights;
        QStringList hidden;
    };
    // An empty price leaves PFJ and HYJ visible, P2 leaves only P2 visible, and CBJJ or LSJ none
    // of these columns. SL is hidden only when cost is hidden, the bill is XSD and the right
    // POS_SEE_KCSL is missing; the XDD row with hidden cost keeps it.
    const Case cases[] = {
        {"", "XSD", false, "", {"JJ", "P1", "P2", "P3", "P4", "P5"}},
        {"CBJJ", "XDD", false, "", {"JJ", "PFJ", "HYJ", "P1", "P2", "P3", "P4", "P5"}},
        {"P2", "XDD", false, "", {"JJ", "PFJ", "HYJ", "P1", "P3", "P4", "P5"}},
        {"LSJ", "XSD", true, "", {"JJ", "PFJ", "HYJ", "P1", "P2", "P3", "P4", "P5", "SL"}},
        {"LSJ", "XSD", true, "'POS_SEE_KCSL'", {"JJ", "PFJ", "HYJ", "P1", "P2", "P3", "P4", "P5"}},
        {"LSJ", "XSD", false, "", {"JJ", "PFJ", "HYJ", "P1", "P2", "P3", "P4", "P5"}},
        {"LSJ", "XDD", true, "", {"JJ", "PFJ", "HYJ", "P1", "P2", "P3", "P4", "P5"}},
    };
    for (const Case& c : cases) {
        LoginState clerk;
        clerk.loginName = QStringLiteral("clerk");
        clerk.hideCost = c.hideCost;
        // The right is given with its single quotes, the form in which the check has to find it.
        clerk.otherRights = QString::fromLatin1(c.rights);
        const StockGoodsRequest req{QStringLiteral("01"), QString::fromLatin1(c.price), QString::fromLatin1(c.billKind),
                                    false};
        // The lists are compared in order, so the sequence of the hidden names is part of what is
        // tested.
        EXPECT_EQ(stockPickerHiddenColumns(req, clerk), c.hidden) << c.price << " " << c.billKind;
    }
}

// TEST_P bodies only run through an instantiation; this one supplies the database kinds.
LC_INSTANTIATE_DB_TESTS(GoodsPickersTest);
