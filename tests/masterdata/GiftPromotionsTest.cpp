// Gift promotions on both database kinds: a new promotion's defaults, the
// gift goods and its colour, the save walk, and the goods moved into and out
// of a promotion.
#include "core/db/Database.h"
#include "masterdata/GiftPromotions.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"

using namespace lc;
using lc::test::ScriptedInteraction;

namespace {

// A fixed day handed to each list, so the default dates can be compared without reading the clock.
const QDate kToday(2026, 12, 14);

// Starts each test with one goods of each attribute used here (P, K and F) and a single colour in
// use. Tests add further rows with addGoods and addColour, work through the list or the goods
// functions, and check the tables with stored().
class GiftPromotionsTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip in the base SetUp only returns from that function, so this one must stop by
        // itself before it touches the database.
        if (IsSkipped())
            return;
        // Left-over rows would change the results: promotion codes are numbered from "01", the
        // colours in use are counted, and the goods lists are compared in full.
        for (const char* t : {"BM_SP", "BM_YS", "BM_ZPCX"})
            db().exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
        addGoods("0101001", "0101", "P", "HWSJ");
        addGoods("0201001", "0201", "K", "CZK");
        addGoods("0301001", "0301", "F", "FWF");
        addColour("01", "黑色", "T");
    }
    // Without zpcx the column is left out of the insert, and the goods belongs to no promotion.
    void addGoods(const char* bm, const char* lb, const char* sx, const char* jp, const char* zpcx = nullptr)
    {
        db::Values v = {{QStringLiteral("BM"), QString::fromUtf8(bm)},   {QStringLiteral("LB"), QString::fromUtf8(lb)},
                        {QStringLiteral("MC"), QStringLiteral("货")},    {QStringLiteral("SXBM"), QString::fromUtf8(sx)},
                        {QStringLiteral("JP"), QString::fromUtf8(jp)},   {QStringLiteral("JLDW"), QStringLiteral("个")},
                        {QStringLiteral("QY_FLAG"), QStringLiteral("T")}};
        if (zpcx)
            v.append({QStringLiteral("ZPCX"), QString::fromUtf8(zpcx)});
        db().insertRow(QStringLiteral("BM_SP"), v);
    }
    void addColour(const char* bm, const char* mc, const char* qy)
    {
        db().insertRow(QStringLiteral("BM_YS"), {{QStringLiteral("BM"), QString::fromUtf8(bm)},
                                                 {QStringLiteral("MC"), QString::fromUtf8(mc)},
                                                 {QStringLiteral("QY_FLAG"), QString::fromUtf8(qy)}});
    }
    static QString text(GiftPromotionList& list, int row, const char* field)
    {
        return list.records().row(row).text(QString::fromLatin1(field));
    }
    // Gives the query's single value as text, which is why counts are compared with "0" and "1".
    QString stored(const QString& sql, const db::Params& params = {}) { return db().scalar(sql, params).toString(); }

    ScriptedInteraction ui;
};

} // namespace

// Checks the defaults of a new row, then the numbering of a second one.
TEST_P(GiftPromotionsTest, NewPromotionIsSingleGoodsFromTodayToTodayInUse)
{
    GiftPromotionList list(db(), ui, kToday);
    list.open();
    const int row = list.addRow();
    EXPECT_EQ(text(list, row, "BM"), QStringLiteral("01"));
    EXPECT_EQ(text(list, row, "LX"), QStringLiteral("0"));
    EXPECT_EQ(list.records().row(row).value(QStringLiteral("QSSJ")).toDate(), kToday);
    EXPECT_EQ(list.records().row(row).value(QStringLiteral("JZSJ")).toDate(), kToday);
    EXPECT_EQ(text(list, row, "QY_FLAG"), QStringLiteral("T"));
    // No save is called between the two rows, so the next code has to take the rows already in the
    // list into account.
    EXPECT_EQ(list.addRow(), row + 1);
    EXPECT_EQ(text(list, row + 1, "BM"), QStringLiteral("02"));
}

// Changes the gift of one row from phone goods to card goods, back again and finally to none, and
// checks after each step what happens to the colour, unit and quantity fields. The order matters:
// each step starts from the values the step before left.
TEST_P(GiftPromotionsTest, GiftColourFollowsTheGoodsAttributeAndTheColoursInUse)
{
    GiftPromotionList list(db(), ui, kToday);
    list.open();
    // The lookup below is given "hwsj" while the goods is stored with "HWSJ", so case must not
    // matter.
    const int row = list.addRow();
    // Phone goods with exactly one colour in use: the colour is filled in.
    EXPECT_EQ(list.giftMatches(QStringLiteral("hwsj")), QStringList{QStringLiteral("0101001")});
    ASSERT_TRUE(list.setGift(row, QStringLiteral("0101001")));
    EXPECT_EQ(text(list, row, "ZPBM"), QStringLiteral("0101001"));
    EXPECT_EQ(text(list, row, "JLDW"), QStringLiteral("个"));
    EXPECT_EQ(text(list, row, "YSBM"), QStringLiteral("01"));
    EXPECT_EQ(text(list, row, "YSMC"), QStringLiteral("黑色"));
    // Choosing a gift also fills in a quantity of 1.
    EXPECT_EQ(list.records().row(row).value(QStringLiteral("ZPSL")).toDouble(), 1.0);
    // Card goods take no colour: the colour is emptied and cannot be set.
    ASSERT_TRUE(list.setGift(row, QStringLiteral("0201001")));
    EXPECT_EQ(text(list, row, "YSBM"), QString());
    // Refused although colour "01" exists and is in use: the goods' attribute decides.
    EXPECT_FALSE(list.setGiftColour(row, QStringLiteral("01")));
    // A second colour in use: phone goods get none filled in.
    addColour("02", "白色", "T");
    ASSERT_TRUE(list.setGift(row, QStringLiteral("0101001")));
    EXPECT_EQ(text(list, row, "YSBM"), QString());
    EXPECT_TRUE(list.setGiftColour(row, QStringLiteral("02")));
    EXPECT_EQ(text(list, row, "YSMC"), QStringLiteral("白色"));
    // No colour has this code, so it is refused even for phone goods.
    EXPECT_FALSE(list.setGiftColour(row, QStringLiteral("99")));
    // Unknown goods leave the gift as it was.
    EXPECT_FALSE(list.setGift(row, QStringLiteral("nope")));
    EXPECT_TRUE(ui.texts().contains(QStringLiteral("无符合条件的商品！")));
    EXPECT_EQ(text(list, row, "ZPBM"), QStringLiteral("0101001"));
    // Empty code empties the gift but keeps the trigger and money.
    list.records().setValue(row, QStringLiteral("MZJE"), 500);
    // An empty code succeeds, unlike an unknown one, and clears the goods together with its
    // colour.
    ASSERT_TRUE(list.setGift(row, QString()));
    EXPECT_EQ(text(list, row, "ZPBM"), QString());
    EXPECT_EQ(text(list, row, "YSMC"), QString());
    EXPECT_EQ(list.records().row(row).value(QStringLiteral("MZJE")).toDouble(), 500.0);
}

// Saves one row per case, with the table emptied and a fresh list and message log each time, so no
// case sees the rows or messages of another. The second case lacks both code and colour and must
// name the code.
TEST_P(GiftPromotionsTest, SaveStopsOnAMissingCodeColourOrQuantity)
{
    addColour("02", "白色", "T"); // so a phone gift gets no colour by itself
    struct Case {
        const char* gift;
        bool clearCode;
        bool clearQuantity;
        const char* message; // empty: saved
    } cases[] = {
        {"0101001", false, false, "当前行[赠品颜色]还没有填呢！"},
        {"0101001", true, false, "当前行[方案编码]还没有填呢！"},
        {"0201001", false, true, "当前行[赠品数量]还没有填呢！"},
        {"0201001", false, false, ""}, // card goods need no colour
        {"0301001", false, false, ""},
        {"", false, true, ""}, // no gift: the quantity is not asked for
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.gift) + (c.clearCode ? " no code" : "") + (c.clearQuantity ? " no quantity" : ""));
        db().exec(QStringLiteral("delete from BM_ZPCX"));
        ScriptedInteraction local;
        GiftPromotionList list(db(), local, kToday);
        list.open();
        const int row = list.addRow();
        // For the case without a gift this passes an empty code, which setGift accepts.
        ASSERT_TRUE(list.setGift(row, QString::fromUtf8(c.gift)));
        // The code is emptied with a null string and the quantity below with an invalid QVariant;
        // both must count as not filled in.
        if (c.clearCode)
            list.records().setValue(row, QStringLiteral("BM"), QVariant(QMetaType(QMetaType::QString)));
        if (c.clearQuantity)
            list.records().setValue(row, QStringLiteral("ZPSL"), QVariant());
        const bool saved = list.save();
        const QString count = stored(QStringLiteral("select count(*) from BM_ZPCX"));
        // An empty message text marks the cases that are expected to save.
        if (*c.message) {
            EXPECT_FALSE(saved);
            // A refused save must leave nothing behind in the table.
            EXPECT_EQ(count, QStringLiteral("0"));
            EXPECT_TRUE(local.texts().contains(QString::fromUtf8(c.message))) << local.texts().join(u'|').toStdString();
        } else {
            EXPECT_TRUE(saved) << local.texts().join(u'|').toStdString();
            EXPECT_EQ(count, QStringLiteral("1"));
        }
    }
}

// Enters the amounts 300, 100 and 200, clears the single trigger and saves. The save must neither
// refuse the unsorted amounts nor reorder them.
TEST_P(GiftPromotionsTest, CombinedAmountsSaveInAnyOrderAndClearEmptiesTheSingleTrigger)
{
    GiftPromotionList list(db(), ui, kToday);
    list.open();
    const int row = list.addRow();
    list.records().setValue(row, QStringLiteral("LX"), QStringLiteral("1"));
    list.records().setValue(row, QStringLiteral("JE1"), 300);
    list.records().setValue(row, QStringLiteral("JE2"), 100);
    list.records().setValue(row, QStringLiteral("JE3"), 200);
    list.records().setValue(row, QStringLiteral("MZSL"), 2);
    ASSERT_TRUE(list.setGift(row, QStringLiteral("0101001")));
    // The answer is set before the call that asks the question; a "no" leaves the row as it was.
    ui.answerNo();
    EXPECT_FALSE(list.clearSinglePromotion(row));
    EXPECT_EQ(text(list, row, "ZPBM"), QStringLiteral("0101001"));
    ui.answerYes();
    EXPECT_TRUE(list.clearSinglePromotion(row));
    EXPECT_EQ(text(list, row, "ZPBM"), QString());
    // The trigger quantity becomes null and not 0.
    EXPECT_TRUE(list.records().row(row).value(QStringLiteral("MZSL")).isNull());
    ASSERT_TRUE(list.save());
    // Still the second amount as entered: clearing the single trigger left the combined amounts
    // alone.
    EXPECT_EQ(stored(QStringLiteral("select JE2 from BM_ZPCX where BM='01'")).toDouble(), 100.0);
    EXPECT_EQ(stored(QStringLiteral("select LX from BM_ZPCX where BM='01'")), QStringLiteral("1"));
    // A promotion taken out of use is no longer listed.
    db().exec(QStringLiteral("update BM_ZPCX set QY_FLAG='F'"));
    // The flag was changed directly in the database, so the list has to be opened again to see it.
    list.open();
    EXPECT_EQ(list.records().rowCount(), 0);
}

// With true promotionGoods lists the goods in the promotion, with false those outside it. The
// category works as a prefix: "01" covers both 0101 and 0102.
TEST_P(GiftPromotionsTest, GoodsMoveIntoAndOutOfAPromotion)
{
    addGoods("0101002", "0101", "P", "HWSJ2", "02"); // in another promotion
    addGoods("0101003", "0101", "P", "HWSJ3", "01");
    addGoods("0102001", "0102", "P", "XMSJ");
    const QString promo = QStringLiteral("01");
    EXPECT_EQ(promotionGoods(db(), promo, QStringLiteral("0101"), true), QStringList{QStringLiteral("0101003")});
    const QStringList candidates = promotionGoods(db(), promo, QStringLiteral("0101"), false);
    // Goods of another promotion are candidates as well as free ones; 0101003 is left out because
    // it already belongs to "01".
    EXPECT_EQ(candidates, (QStringList{QStringLiteral("0101001"), QStringLiteral("0101002")}));
    // The result is the number of goods changed.
    EXPECT_EQ(setGoodsPromotion(db(), candidates, promo), 2);
    // 0102001 also falls under "01" but is not in the promotion, so it does not appear.
    EXPECT_EQ(promotionGoods(db(), promo, QStringLiteral("01"), true),
              (QStringList{QStringLiteral("0101001"), QStringLiteral("0101002"), QStringLiteral("0101003")}));
    EXPECT_TRUE(promotionGoods(db(), promo, QStringLiteral("0101"), false).isEmpty());
    // A category text with like wildcards matches nothing by accident.
    EXPECT_TRUE(promotionGoods(db(), promo, QStringLiteral("%"), true).isEmpty());
    // An empty promotion code takes the goods out, and the column is stored as null.
    EXPECT_EQ(setGoodsPromotion(db(), {QStringLiteral("0101002")}, QString()), 1);
    EXPECT_TRUE(db().scalar(QStringLiteral("select ZPCX from BM_SP where BM='0101002'")).isNull());
    // An empty category sets no limit. Six goods exist and two remain in the promotion, 0101001
    // and 0101003, which leaves these four.
    EXPECT_EQ(promotionGoods(db(), promo, QString(), false),
              (QStringList{QStringLiteral("0101002"), QStringLiteral("0102001"), QStringLiteral("0201001"),
                           QStringLiteral("0301001")}));
}

// Google Test builds the parameterised tests when the run starts, so the test defined below this
// line is included.
LC_INSTANTIATE_DB_TESTS(GiftPromotionsTest);

// Takes the manager from the candidates tab to the members tab. The promotion, category, tab and
// price conditions are set first, and reload() then builds the list from them.
TEST_P(GiftPromotionsTest, ManagerMovesOneOrAllAfterAskingAndListsByTab)
{
    addGoods("0101002", "0101", "P", "HWSJ2", "02");
    db().insertRow(QStringLiteral("BM_ZPCX"), {{QStringLiteral("BM"), QStringLiteral("01")},
                                               {QStringLiteral("MC"), QStringLiteral("买手机送壳")},
                                               {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    db().insertRow(QStringLiteral("BM_ZPCX"), {{QStringLiteral("BM"), QStringLiteral("02")},
                                               {QStringLiteral("MC"), QStringLiteral("停用")},
                                               {QStringLiteral("QY_FLAG"), QStringLiteral("F")}});
    PromotionGoodsManager m(db(), ui);
    // Two promotions were inserted, but "02" is out of use and is not offered.
    ASSERT_EQ(m.promotions().size(), 1);
    m.reload(); // no promotion chosen: nothing listed
    EXPECT_EQ(m.goods().rowCount(), 0);
    m.setPromotion(QStringLiteral("01"));
    m.setCategory(QStringLiteral("01"));
    m.setMembersTab(false);
    m.reload();
    // The free goods 0101001 and the goods 0101002 of promotion "02"; category 0201 and 0301 fall
    // outside the prefix "01".
    ASSERT_EQ(m.goods().rowCount(), 2);
    ui.answerNo();
    // Row 1 is 0101002, as the list is in code order. After a "no" it must stay in promotion "02".
    EXPECT_FALSE(m.moveOne(1));
    EXPECT_EQ(stored(QStringLiteral("select ZPCX from BM_SP where BM='0101002'")), QStringLiteral("02"));
    ui.answerYes();
    EXPECT_TRUE(m.moveOne(1)); // the goods of the other promotion moves over
    EXPECT_EQ(stored(QStringLiteral("select ZPCX from BM_SP where BM='0101002'")), QStringLiteral("01"));
    // The moved goods has left the list without another reload().
    EXPECT_EQ(m.goods().rowCount(), 1);
    ui.answerYes();
    EXPECT_EQ(m.moveAll(), 1);
    EXPECT_EQ(m.goods().rowCount(), 0);
    m.setMembersTab(true);
    // Here "%" stands for all categories, whereas promotionGoods takes the same text literally and
    // finds nothing.
    m.setCategory(QStringLiteral("%")); // the tree root: every category
    db().exec(QStringLiteral("update BM_SP set LSJ=1000 where BM='0101001'"));
    // Retail price above 500: one; not a number: no condition; equal to 0 and below 10: the other.
    m.setPriceConditions({{2, QStringLiteral("x")}, {2, QStringLiteral("500")}});
    m.reload();
    ASSERT_EQ(m.goods().rowCount(), 1);
    EXPECT_EQ(m.goods().row(0).text(QStringLiteral("BM")), QStringLiteral("0101001"));
    // The position in the list picks the comparison: equal, above, below. 0101002 was inserted
    // without a price and passes as 0, while 0101001 at 1000 fails both conditions; the empty
    // middle entry sets none.
    m.setPriceConditions({{2, QStringLiteral("0")}, {0, QString()}, {2, QStringLiteral("10")}});
    m.reload();
    ASSERT_EQ(m.goods().rowCount(), 1);
    EXPECT_EQ(m.goods().row(0).text(QStringLiteral("BM")), QStringLiteral("0101002"));
    m.setPriceConditions({});
    m.reload();
    EXPECT_EQ(m.goods().rowCount(), 2);
    ui.answerYes();
    // On the members tab the same call takes goods out of the promotion, here both of them.
    EXPECT_EQ(m.moveAll(), 2);
    // Counts over the whole table, so the goods taken out must hold null and not an empty text.
    EXPECT_EQ(stored(QStringLiteral("select count(*) from BM_SP where ZPCX is not null")), QStringLiteral("0"));
}
