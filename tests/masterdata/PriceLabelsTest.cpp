// The label queues on both database kinds: the in-store barcode and its
// check digit, typed codes, the three fills, the store's prices, copies per
// quantity, generated barcodes that another goods item already has, the
// operators' own queues. (The printout is in PriceLabelFormsTest.)
#include "core/Codes.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "masterdata/PriceLabels.h"
#include "support/ScriptedInteraction.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

using namespace lc;
using lc::test::ScriptedInteraction;

namespace {

// getYZM takes twelve digits and yields the EAN-13 check digit: digits in odd places count once,
// those in even places three times, and the result lifts the sum to a multiple of ten. For
// 204560000000 that is 2+4+6 plus 3*5 = 27, so 3. Eleven or thirteen characters, a letter among
// the digits or an empty text give an empty string.
TEST(PriceLabelsBarcodeTest, CheckDigitAndInStoreBarcode)
{
    struct Case {
        const char* text;
        const char* check;
    };
    const Case checks[] = {
        {"204560000000", "3"}, {"201234567890", "3"}, {"400638133393", "1"}, {"978014300723", "4"},
        {"690123456789", "2"}, {"200000000000", "8"}, {"000000000000", "0"}, // 10 is written 0
        {"20456000000", ""},   {"2045600000000", ""}, {"20A010000000", ""},  {"", ""},
    };
    for (const Case& c : checks)
        EXPECT_EQ(getYZM(QString::fromLatin1(c.text)), QString::fromLatin1(c.check)) << c.text;

    struct Code {
        const char* goods;
        const char* barcode;
    };
    // The barcode is 20, then the goods code filled or cut to ten characters, then the check digit
    // of those twelve. 456 becomes 4560000000, so the twelve are 204560000000 and the last digit
    // is 3, as in the table above.
    const Code codes[] = {
        {"456", "2045600000003"},            // padded with zeros on the right
        {"12345678901234", "2012345678903"}, // only the first 10 characters count
        {"A01", "A01"},                      // not all digits: the code itself
        {"1001", "2010010000004"},
        {"0000000000", "2000000000008"},
    };
    for (const Code& c : codes)
        EXPECT_EQ(inStoreBarcode(QString::fromLatin1(c.goods)), QString::fromLatin1(c.barcode)) << c.goods;
    // The two texts differ only in the last digit: 690123456789 sums to 26 + 3*34 = 128, so 2 is
    // the one digit that passes.
    EXPECT_TRUE(isValidEan13(QStringLiteral("6901234567892")));
    EXPECT_FALSE(isValidEan13(QStringLiteral("6901234567891")));
}

// The goods differ in what the queues filter on: 1001 has no barcode but has prices of its own in
// store 01, 1002 has an EAN-13 barcode and zero stock, 1003 has a barcode with letters and stock
// only in store 02, 2001 is out of use but in stock. A change to one of them shifts the expected
// lists of several tests.
class PriceLabelsTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // A skip in the base SetUp returns only from that function, so this one must stop by
        // itself before it touches the database.
        if (IsSkipped())
            return;
        // Rows left here would change the counts and the fills. SP_JQDY and SP_TMDY hold the saved
        // queues, the first for price tags and the second for barcode labels.
        for (const char* t : {"BM_SP", "BM_CK", "SP_PRICE", "KC_KCDTB", "SP_JQDY", "SP_TMDY", "RKD_MX"})
            db().exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
        test::addWarehouse(db(), QStringLiteral("01"), QStringLiteral("总店"), {{QStringLiteral("FL"), QStringLiteral("*")}});
        test::addWarehouse(db(), QStringLiteral("02"), QStringLiteral("分店"), {{QStringLiteral("FL"), QStringLiteral("*")}});
        goods("1001", "0101", "华为手机", "", 1000, 1200);
        goods("1002", "0101", "小米手机", "6901234567892", 800, 999);
        goods("1003", "0102", "耳机", "ABC-123", 50, 80);
        goods("2001", "02", "旧充电器", "", 10, 20, {{QStringLiteral("QY_FLAG"), QStringLiteral("F")}});
        // The fraction and the zero serve the copy counts: a typed barcode line turns 3.5 into 3
        // and zero into 1, while the stock fill keeps zero as 0.
        stock("01", "1001", "3.5");
        stock("01", "1002", "0");
        stock("01", "2001", "2");
        stock("02", "1003", "4");
        // Only store 01 has a price row, and its three prices all differ from those of the goods,
        // so 1188 or 1200 on a line tells which source was used.
        db().insertRow(QStringLiteral("SP_PRICE"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                    {QStringLiteral("SPBM"), QStringLiteral("1001")},
                                                    {QStringLiteral("PFJ"), 1111},
                                                    {QStringLiteral("LSJ"), 1188},
                                                    {QStringLiteral("HYJ"), 1150}});
        test::loginAsAdmin(state, QDate(2024, 3, 12));
        // A queue starts with this warehouse, so tests that never call setWarehouse still get the
        // stock and prices of store 01.
        state.defaultWarehouse = QStringLiteral("01");
    }
    // The picker hooks are global and one of them captures the fixture, so a hook left behind
    // would point to a destroyed object and would also answer for the next test.
    void TearDown() override { PickerWindows::global().clear(); }

    // HYJ is set one below LSJ. JP depends on the code: those beginning with 10 get SJ, so the
    // search text sj matches three goods and needs the match list. Extra fields come in through
    // more, which is how 2001 gets its QY_FLAG of F.
    void goods(const char* bm, const char* lb, const char* mc, const char* tm, int pfj, int lsj, const db::Values& more = {})
    {
        db::Values v{{QStringLiteral("LB"), QString::fromLatin1(lb)},
                     {QStringLiteral("TM"), QString::fromLatin1(tm)},
                     {QStringLiteral("JP"), QString::fromLatin1(bm).left(2) == QLatin1String("10") ? QStringLiteral("SJ") : QStringLiteral("CDQ")},
                     {QStringLiteral("PZMC"), QStringLiteral("标配")},
                     {QStringLiteral("JLDW"), QStringLiteral("台")},
                     {QStringLiteral("PFJ"), pfj},
                     {QStringLiteral("LSJ"), lsj},
                     {QStringLiteral("HYJ"), lsj - 1}};
        v += more;
        test::addGoods(db(), QString::fromLatin1(bm), QString::fromUtf8(mc), v);
    }
    void stock(const char* ck, const char* sp, const char* qty)
    {
        db().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QString::fromLatin1(ck)},
                                                    {QStringLiteral("SPBM"), QString::fromLatin1(sp)},
                                                    {QStringLiteral("YSBM"), QStringLiteral("")},
                                                    {QStringLiteral("CHKH"), QStringLiteral("")},
                                                    {QStringLiteral("KCSL"), test::dv(qty)}});
    }
    static QStringList column(LabelQueue& q, const char* field)
    {
        QStringList out;
        for (int i = 0; i < q.records().rowCount(); ++i)
            out << q.records().row(i).text(QString::fromLatin1(field));
        return out;
    }
    // A NULL and an empty text both come out as an empty string here, so a comparison with
    // QString() accepts either.
    QString stored(const QString& sql) { return db().scalar(sql).toString(); }

    LoginState state;
    ScriptedInteraction ui;
};

} // namespace

// Writing SPBM through setText runs the goods lookup and fills the rest of the line. It returns
// false when the entry is refused, and the line then keeps what it held before.
TEST_P(PriceLabelsTest, TypedCodesTakeTheGoodsWithTheStorePricesAndStock)
{
    LabelQueue tags(db(), state, ui, LabelKind::PriceTag);
    tags.open();
    // The default warehouse has to be cleared first, otherwise the lookup would find store 01 and
    // the refusal could not be seen.
    tags.setWarehouse(QString());
    int row = tags.addLine();
    EXPECT_FALSE(tags.records().setText(row, QStringLiteral("SPBM"), QStringLiteral("1001")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("请先填写[仓库]！"));

    // The store's row replaces the goods' prices; a tag counts 1.
    tags.setWarehouse(QStringLiteral("01"));
    // The same line is used again: the refused entry left it in the queue, and only the warehouse
    // was lacking.
    ASSERT_TRUE(tags.records().setText(row, QStringLiteral("SPBM"), QStringLiteral("1001")));
    RecordRow r = tags.records().row(row);
    EXPECT_EQ(r.text(QStringLiteral("SPMC")), QStringLiteral("华为手机"));
    EXPECT_EQ(r.text(QStringLiteral("JLDW")), QStringLiteral("台"));
    EXPECT_EQ(r.decimal(QStringLiteral("LSJ")), Decimal(1188));
    EXPECT_EQ(r.decimal(QStringLiteral("PFJ")), Decimal(1111));
    EXPECT_EQ(r.integer(QStringLiteral("SL")), 1);
    // Another store has no row: the goods' own prices.
    tags.setWarehouse(QStringLiteral("02"));
    row = tags.addLine();
    ASSERT_TRUE(tags.records().setText(row, QStringLiteral("SPBM"), QStringLiteral("1001")));
    EXPECT_EQ(tags.records().row(row).decimal(QStringLiteral("LSJ")), Decimal(1200));

    // Price tags do not look codes up by barcode; nothing found is told.
    ui.clear();
    EXPECT_FALSE(tags.records().setText(row, QStringLiteral("SPBM"), QStringLiteral("6901234567892")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("无符合条件的商品！"));
    // The failed lookup must not blank the line, so the code typed before is still there.
    EXPECT_EQ(tags.records().row(row).text(QStringLiteral("SPBM")), QStringLiteral("1001"));

    // Initials matching several goods: the match list decides; cancelling changes nothing.
    PickerWindows::global().goodsMatches = [](const PickerContext&, RecordSet& m) {
        m.locate({QStringLiteral("BM")}, {QStringLiteral("1002")});
        return true;
    };
    // The text is in lower case while the stored initials are SJ, so the match must ignore case.
    ASSERT_TRUE(tags.records().setText(row, QStringLiteral("SPBM"), QStringLiteral("sj")));
    EXPECT_EQ(tags.records().row(row).text(QStringLiteral("SPBM")), QStringLiteral("1002"));
    PickerWindows::global().goodsMatches = [](const PickerContext&, RecordSet&) { return false; };
    EXPECT_FALSE(tags.records().setText(row, QStringLiteral("SPBM"), QStringLiteral("sj")));
    EXPECT_EQ(tags.records().row(row).text(QStringLiteral("SPBM")), QStringLiteral("1002"));

    // Barcode labels find goods by barcode and count the warehouse's stock (integer part; none: 1).
    LabelQueue labels(db(), state, ui, LabelKind::Barcode);
    labels.open();
    row = labels.addLine();
    ASSERT_TRUE(labels.records().setText(row, QStringLiteral("SPBM"), QStringLiteral("1001")));
    // Stock of 3.5 gives 3 labels. The price tag queue above gave 1 for the same goods, because it
    // does not look at stock.
    EXPECT_EQ(labels.records().row(row).integer(QStringLiteral("SL")), 3);
    row = labels.addLine();
    ASSERT_TRUE(labels.records().setText(row, QStringLiteral("SPBM"), QStringLiteral("6901234567892")));
    EXPECT_EQ(labels.records().row(row).text(QStringLiteral("SPBM")), QStringLiteral("1002"));
    EXPECT_EQ(labels.records().row(row).text(QStringLiteral("SPTM")), QStringLiteral("6901234567892"));
    EXPECT_EQ(labels.records().row(row).integer(QStringLiteral("SL")), 1);
}

TEST_P(PriceLabelsTest, FillsFromGoodsStockAndReceipt)
{
    // Price tags from the goods in use: with stock above 0 in the warehouse, or all of a category.
    LabelQueue tags(db(), state, ui, LabelKind::PriceTag);
    tags.open();
    tags.setWarehouse(QString());
    // -1 means that the fill did not run. Otherwise the result is the number of lines added, not
    // the length of the queue.
    EXPECT_EQ(tags.fillFromGoods(), -1);
    EXPECT_EQ(ui.lastText(), QStringLiteral("请先填写[仓库]！"));
    tags.setWarehouse(QStringLiteral("01"));
    // Only 1001 passes: 1002 has zero stock, 1003 has none in store 01 and 2001 is out of use.
    EXPECT_EQ(tags.fillFromGoods(), 1);
    EXPECT_EQ(column(tags, "SPBM"), QStringList{QStringLiteral("1001")});
    EXPECT_EQ(column(tags, "LSJ").first().toDouble(), 1188);
    tags.inStockOnly = false;
    // The category works as a prefix: 01 takes in the goods of 0101 and 0102.
    tags.setCategory(QStringLiteral("01"));
    EXPECT_EQ(tags.fillFromGoods(), 3); // lines already queued stay; 2001 is not in use
    EXPECT_EQ(column(tags, "SPBM"), (QStringList{"1001", "1001", "1002", "1003"}));
    EXPECT_EQ(column(tags, "SL"), (QStringList{"1", "1", "1", "1"}));
    // After a fill the first line is the current one, even though the new lines were added below
    // it.
    EXPECT_EQ(tags.records().currentRow(), 0);

    // Barcode labels from the warehouse's stock: goods out of use too; the
    // limit keeps goods without a barcode or with an in-store one.
    LabelQueue labels(db(), state, ui, LabelKind::Barcode);
    labels.open();
    // 1001 and 2001 have no barcode and pass the limit. 1002 is left out, and 1003 has no stock
    // row in this warehouse.
    EXPECT_EQ(labels.fillFromStock(), 2);
    EXPECT_EQ(column(labels, "SPBM"), (QStringList{"1001", "2001"}));
    EXPECT_EQ(column(labels, "SL"), (QStringList{"3", "2"}));
    EXPECT_EQ(column(labels, "LSJ").first().toDouble(), 1188);
    db().exec(QStringLiteral("update BM_SP set TM='2010010000004' where BM='1001'"));
    labels.storeCodesOnly = false;
    labels.setCategory(QStringLiteral("01"));
    EXPECT_EQ(labels.fillFromStock(), 2);
    EXPECT_EQ(column(labels, "SPBM").mid(2), (QStringList{"1001", "1002"}));
    EXPECT_EQ(column(labels, "SPTM").mid(2), (QStringList{"2010010000004", "6901234567892"}));
    // With the limit off, 1002 comes in although its stock is zero, and its line counts 0 copies.
    // Goods 2001 drop out through the category, not through the flag.
    EXPECT_EQ(column(labels, "SL").mid(2), (QStringList{"3", "0"}));

    // From the lines of a purchase receipt the picker marked.
    for (int xh = 1; xh <= 3; ++xh)
        db().insertRow(QStringLiteral("RKD_MX"), {{QStringLiteral("ID"), QStringLiteral("RK001")},
                                                  {QStringLiteral("XH"), xh},
                                                  {QStringLiteral("SPBM"), QStringLiteral("100%1").arg(4 - xh)},
                                                  {QStringLiteral("SL"), test::dv(xh == 1 ? "5" : "2.7")},
                                                  {QStringLiteral("FLAG"), QStringLiteral("F")}});
    PickerWindows::global().receiptLines = [this](const PickerContext&) -> std::optional<QString> {
        db().exec(QStringLiteral("update RKD_MX set FLAG='T' where ID='RK001' and XH in (1,3)"));
        return QStringLiteral("RK001");
    };
    LabelQueue received(db(), state, ui, LabelKind::Barcode);
    received.open();
    EXPECT_EQ(received.fillFromReceipt(), 2);
    EXPECT_EQ(column(received, "SPBM"), (QStringList{"1003", "1001"}));
    // The copies come from the receipt quantities 5 and 2.7, the latter cut to 2, and not from the
    // stock.
    EXPECT_EQ(column(received, "SL"), (QStringList{"5", "2"}));
    EXPECT_EQ(column(received, "SPTM"), (QStringList{"ABC-123", "2010010000004"}));
    EXPECT_EQ(column(received, "LSJ").last().toDouble(), 1188);
    PickerWindows::global().receiptLines = [](const PickerContext&) -> std::optional<QString> { return std::nullopt; };
    // A cancelled picker gives nullopt, which ends the fill with -1 and leaves the two lines in
    // place.
    EXPECT_EQ(received.fillFromReceipt(), -1);
    EXPECT_EQ(received.records().rowCount(), 2);
}

TEST_P(PriceLabelsTest, CopiesPerQuantityAndOperatorsKeepTheirOwnQueues)
{
    LabelQueue tags(db(), state, ui, LabelKind::PriceTag);
    tags.open();
    for (const auto& [code, copies] : {std::pair{"1001", 3}, std::pair{"1002", 0}, std::pair{"1003", 1}}) {
        const int row = tags.addLine();
        ASSERT_TRUE(tags.records().setText(row, QStringLiteral("SPBM"), QString::fromLatin1(code)));
        ASSERT_TRUE(tags.records().setText(row, QStringLiteral("SL"), QString::number(copies)));
    }
    tags.deleteLine(1);
    const int row = tags.addLine();
    ASSERT_TRUE(tags.records().setText(row, QStringLiteral("SPBM"), QStringLiteral("1002")));
    // The return value is not checked, but the count below depends on the entry: had the line kept
    // its first quantity of 1, 1002 would be printed once.
    tags.records().setText(row, QStringLiteral("SL"), QStringLiteral("-2"));

    // labelRows repeats each line as often as its SL says and skips quantities of zero or less:
    // 1001 three times, 1003 once, 1002 with -2 not at all. The caller owns the returned set.
    const std::unique_ptr<RecordSet> labels = tags.labelRows();
    QStringList printed;
    for (int i = 0; i < labels->rowCount(); ++i)
        printed << labels->row(i).text(QStringLiteral("SPBM"));
    EXPECT_EQ(printed, (QStringList{"1001", "1001", "1001", "1003"}));
    EXPECT_EQ(labels->row(0).decimal(QStringLiteral("LSJ")), Decimal(1188));
    EXPECT_EQ(labels->row(3).text(QStringLiteral("SPMC")), QStringLiteral("耳机"));

    ui.clear();
    ASSERT_TRUE(tags.save());
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    // Saving keeps all lines, including the one that prints nothing. ID is the operator's code,
    // 000 for the administrator, and XH the place in the queue.
    EXPECT_EQ(stored(QStringLiteral("select count(*) from SP_JQDY where ID='000'")), QStringLiteral("3"));
    EXPECT_EQ(stored(QStringLiteral("select SPBM from SP_JQDY where ID='000' and XH=2")), QStringLiteral("1003"));
    EXPECT_EQ(stored(QStringLiteral("select SPBM from SP_JQDY where ID='000' and XH=3")), QStringLiteral("1002"));
    // Saved again after a delete in the middle: renumbered 1..n.
    tags.deleteLine(0);
    ASSERT_TRUE(tags.save(true));
    EXPECT_EQ(stored(QStringLiteral("select SPBM from SP_JQDY where ID='000' and XH=1")), QStringLiteral("1003"));
    // The count has no filter on ID, so it also shows that the second save replaced the earlier
    // rows instead of adding to them.
    EXPECT_EQ(stored(QStringLiteral("select count(*) from SP_JQDY")), QStringLiteral("2"));

    // Another operator sees and empties only his own queue.
    LoginState clerk = test::clerkWithBillRights({});
    LabelQueue other(db(), clerk, ui, LabelKind::PriceTag);
    other.open();
    EXPECT_EQ(other.records().rowCount(), 0);
    other.records().setText(other.addLine(), QStringLiteral("SPBM"), QStringLiteral("1001"));
    ASSERT_TRUE(other.save(true));
    // With No the stored row must survive; with Yes it goes, but only for operator 001.
    ui.answerNo();
    EXPECT_FALSE(other.clear());
    EXPECT_EQ(stored(QStringLiteral("select count(*) from SP_JQDY where ID='001'")), QStringLiteral("1"));
    ui.answerYes();
    ASSERT_TRUE(other.clear());
    EXPECT_EQ(ui.lastText(), QStringLiteral("删除成功！"));
    EXPECT_EQ(stored(QStringLiteral("select count(*) from SP_JQDY where ID='001'")), QStringLiteral("0"));
    EXPECT_EQ(stored(QStringLiteral("select count(*) from SP_JQDY where ID='000'")), QStringLiteral("2"));
    // Opening reads the stored queue again, so this shows that the other operator's clear left
    // these lines and their order alone.
    tags.open();
    EXPECT_EQ(column(tags, "SPBM"), (QStringList{"1003", "1002"}));
}

TEST_P(PriceLabelsTest, GeneratedBarcodesGoToTheGoodsUnlessAnotherItemHasThem)
{
    // The in-store code of 1002 is 201002000000 plus check digit 1 (3 + 3*2 = 9). Giving it to
    // 1003 beforehand sets up the clash.
    db().exec(QStringLiteral("update BM_SP set TM='2010020000001' where BM='1003'")); // 1002's in-store code
    test::addGoods(db(), QStringLiteral("A01"), QStringLiteral("配件"));
    LabelQueue labels(db(), state, ui, LabelKind::Barcode);
    labels.open();
    for (const char* code : {"1001", "1002", "A01"})
        ASSERT_TRUE(labels.records().setText(labels.addLine(), QStringLiteral("SPBM"), QString::fromLatin1(code)));

    ui.answerNo();
    EXPECT_FALSE(labels.generateBarcodes());
    EXPECT_TRUE(ui.texts().last().startsWith(QStringLiteral("条码生成规则：\n\n    1.条码由“20+商品编码+校验码”构成，共13位。")));
    EXPECT_TRUE(ui.texts().last().endsWith(QStringLiteral("\n\n您确信要依据该规则生成条码吗?")));
    // Answering No must come before any write, so 1001 still has no barcode.
    EXPECT_EQ(stored(QStringLiteral("select TM from BM_SP where BM='1001'")), QString());

    ui.clear();
    ui.answerYes();
    ASSERT_TRUE(labels.generateBarcodes());
    EXPECT_EQ(stored(QStringLiteral("select TM from BM_SP where BM='1001'")), QStringLiteral("2010010000004"));
    EXPECT_EQ(stored(QStringLiteral("select TM from BM_SP where BM='A01'")), QStringLiteral("A01"));
    // 1002 keeps its own barcode: the generated one is 1003's.
    EXPECT_EQ(stored(QStringLiteral("select TM from BM_SP where BM='1002'")), QStringLiteral("6901234567892"));
    // The lines in the queue show the new barcodes too, and the refused one keeps its old text, so
    // the labels match what the goods now hold.
    EXPECT_EQ(column(labels, "SPTM"), (QStringList{"2010010000004", "6901234567892", "A01"}));
    EXPECT_TRUE(ui.showed(QStringLiteral("以下商品没有生成条码：\n商品[1002]的条码[2010020000001]已被[耳机(1003)]使用")))
        << ui.texts().join(u'|').toStdString();
    // Saved without a word.
    EXPECT_EQ(stored(QStringLiteral("select count(*) from SP_TMDY where ID='000'")), QStringLiteral("3"));
    EXPECT_FALSE(ui.showed(QStringLiteral("保存成功！")));

    // A barcode typed into a line goes to the goods at once, after the
    // question when another item has it; writing barcodes needs SPTZ.
    ui.clear();
    ui.answerNo();
    // The barcode belongs to 1002, so the question comes up; No refuses the entry and leaves A01
    // unchanged. The next entry, A01-X, has no other owner.
    EXPECT_FALSE(labels.records().setText(2, QStringLiteral("SPTM"), QStringLiteral("6901234567892")));
    EXPECT_EQ(stored(QStringLiteral("select TM from BM_SP where BM='A01'")), QStringLiteral("A01"));
    ASSERT_TRUE(labels.records().setText(2, QStringLiteral("SPTM"), QStringLiteral("A01-X")));
    EXPECT_EQ(stored(QStringLiteral("select TM from BM_SP where BM='A01'")), QStringLiteral("A01-X"));
    LoginState clerk = test::clerkWithBillRights({});
    LabelQueue theirs(db(), clerk, ui, LabelKind::Barcode);
    theirs.open();
    ASSERT_TRUE(theirs.records().setText(theirs.addLine(), QStringLiteral("SPBM"), QStringLiteral("1002")));
    // No other goods have the barcode X, so the refusal comes from the right the clerk lacks.
    EXPECT_FALSE(theirs.records().setText(0, QStringLiteral("SPTM"), QStringLiteral("X")));
    // Yes is queued so that a declined question cannot be the reason for the false result.
    ui.answerYes();
    EXPECT_FALSE(theirs.generateBarcodes());
    EXPECT_EQ(stored(QStringLiteral("select TM from BM_SP where BM='1002'")), QStringLiteral("6901234567892"));
}

// TEST_P only registers the test bodies; they run once this line supplies the database kinds as
// parameters.
LC_INSTANTIATE_DB_TESTS(PriceLabelsTest);
