// The stock count, the count preparation with the data-collector import, the
// cost-difference adjustment and the stock-row editor, on both databases.
#include "bills/BillController.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "engines/SerialNumbers.h"
#include "engines/StockPosting.h"
#include "platform/XlsxWriter.h"
#include "stock/CostAdjustment.h"
#include "stock/StockCounts.h"
#include "support/ScriptedInteraction.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <QTemporaryDir>

#include <optional>

using namespace lc;
using namespace lc::bills;
using namespace lc::stock;
using lc::test::dec;
using lc::test::dv;
using lc::test::ScriptedInteraction;

namespace {

LoginState counter()
{
    LoginState s;
    s.operatorCode = QStringLiteral("001");
    s.operatorName = QStringLiteral("张三");
    s.loginName = QStringLiteral("zs");
    s.stationCode = QStringLiteral("00");
    s.serverToday = QDate(2024, 3, 12);
    s.defaultWarehouse = QStringLiteral("01");
    QStringList keys;
    for (const char* kind : {"PDD", "TZD"})
        for (int i = 1; i <= 7; ++i)
            keys << QStringLiteral("'%1%2'").arg(QString::fromLatin1(kind)).arg(i);
    s.billRights = keys.join(QLatin1Char(','));
    s.otherRights = QStringLiteral("'SEE_ALL_DJ','KCTZ'");
    s.warehouseRights = QStringLiteral("'01','02'");
    return s;
}

class StockCountsTest : public lc::test::AccountSetTest {
protected:
    LoginState state = counter();
    ScriptedInteraction ui;

    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        using lc::test::addGoods;
        lc::test::addWarehouse(db(), QStringLiteral("01"), QStringLiteral("总店"));
        lc::test::addWarehouse(db(), QStringLiteral("02"), QStringLiteral("分店"));
        lc::test::addColour(db(), QStringLiteral("01"), QStringLiteral("黑色"));
        lc::test::addColour(db(), QStringLiteral("02"), QStringLiteral("白色"));
        addGoods(db(), QStringLiteral("G1"), QStringLiteral("耳机"),
                 {{QStringLiteral("SXBM"), QStringLiteral("P")},
                  {QStringLiteral("TM"), QStringLiteral("6900000000011")},
                  {QStringLiteral("LB"), QStringLiteral("01")},
                  {QStringLiteral("LSJ"), dv("20")}});
        addGoods(db(), QStringLiteral("PH"), QStringLiteral("手机"),
                 {{QStringLiteral("SXBM"), QStringLiteral("S")},
                  {QStringLiteral("TM"), QStringLiteral("6900000000028")},
                  {QStringLiteral("LB"), QStringLiteral("02")}});
        addGoods(db(), QStringLiteral("G3"), QStringLiteral("贴膜"),
                 {{QStringLiteral("SXBM"), QStringLiteral("P")},
                  {QStringLiteral("TM"), QStringLiteral("6900000000035")},
                  {QStringLiteral("LB"), QStringLiteral("0101")}});
    }

    void stockRow(const char* goods, const char* colour, const char* serial, const char* qty, const char* amount,
                  const char* cost = "10", const char* wh = "01")
    {
        db().insertRow(QStringLiteral("KC_KCDTB"),
                       {{QStringLiteral("CKBM"), QString::fromLatin1(wh)},
                        {QStringLiteral("SPBM"), QString::fromLatin1(goods)},
                        {QStringLiteral("YSBM"), QString::fromLatin1(colour)},
                        {QStringLiteral("YSMC"), QStringLiteral("色")},
                        {QStringLiteral("CHKH"), QString::fromLatin1(serial)},
                        {QStringLiteral("SXBM"), QStringLiteral("P")},
                        {QStringLiteral("KCSL"), dv(qty)},
                        {QStringLiteral("KCJE"), dv(amount)},
                        {QStringLiteral("CBJJ"), dv(cost)}});
    }
    std::pair<Decimal, Decimal> stock(const char* goods, const char* colour, const char* serial = "")
    {
        db::Query q = db().query(QStringLiteral("select KCSL,KCJE from KC_KCDTB where CKBM='01' and SPBM=? and "
                                                "YSBM=? and CHKH=?"),
                                 {QString::fromLatin1(goods), QString::fromLatin1(colour), QString::fromLatin1(serial)});
        if (!q.next())
            return {Decimal(-999), Decimal(-999)};
        return {q.decimal(QStringLiteral("KCSL")), q.decimal(QStringLiteral("KCJE"))};
    }
    void preparation(const char* goods, const char* qty, int xh)
    {
        db().insertRow(QStringLiteral("PDD_FB"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                  {QStringLiteral("XH"), xh},
                                                  {QStringLiteral("SPBM"), QString::fromLatin1(goods)},
                                                  {QStringLiteral("SPMC"), QString::fromLatin1(goods)},
                                                  {QStringLiteral("SXBM"), QStringLiteral("P")},
                                                  {QStringLiteral("SPSL"), dv(qty)}});
    }
    std::unique_ptr<BillController> newCount()
    {
        auto c = std::make_unique<BillController>(db(), state, ui, countBill());
        EXPECT_TRUE(c->newBill());
        c->document().setValue(QStringLiteral("BMBM"), QStringLiteral("01"));
        return c;
    }
    static QString lineText(const BillDocument& doc, int r, const char* field)
    {
        return doc.lines().row(r).text(QString::fromLatin1(field));
    }
    static Decimal lineDec(const BillDocument& doc, int r, const char* field)
    {
        return doc.lines().row(r).decimal(QString::fromLatin1(field));
    }
};

// Preparation G1 counted 7 against colours 01 (4) and 02 (5): the whole
// difference lands on the last row; PH's two serials count 1 of 2; G3 has
// no stock. Approval posts exactly the differences; un-approval undoes them.
TEST_P(StockCountsTest, PreparationCountPostsExactlyTheDifferences)
{
    stockRow("G1", "01", "", "4", "40");
    stockRow("G1", "02", "", "5", "50");
    stockRow("PH", "01", "S1", "1", "1000", "1000");
    stockRow("PH", "01", "S2", "1", "1000", "1000");
    stockRow("G1", "03", "", "0", "0"); // quantity 0: ignored
    preparation("G1", "7", 1);
    preparation("PH", "1", 2);
    preparation("G3", "3", 3);
    auto c = newCount();
    BillDocument& doc = c->document();
    ASSERT_EQ(generateCountFromPreparation(db(), doc, QStringLiteral("CBJJ"), ui), 5);
    // G1: 4/4 then 5 -> 3.
    EXPECT_EQ(lineText(doc, 0, "YSBM"), QStringLiteral("01"));
    EXPECT_EQ(lineDec(doc, 0, "ZMSL"), dec("4"));
    EXPECT_EQ(lineDec(doc, 0, "SPSL"), dec("4"));
    EXPECT_TRUE(doc.lines().row(0).isNull(QStringLiteral("SL")));
    EXPECT_EQ(lineDec(doc, 1, "SPSL"), dec("3"));
    EXPECT_EQ(lineDec(doc, 1, "SL"), dec("-2"));
    EXPECT_EQ(lineDec(doc, 1, "JE"), dec("-20"));
    // PH: S1 kept, S2 gets 0 (-1).
    EXPECT_EQ(lineText(doc, 3, "CHKH"), QStringLiteral("S2"));
    EXPECT_EQ(lineDec(doc, 3, "SL"), dec("-1"));
    EXPECT_EQ(lineDec(doc, 3, "JE"), dec("-1000"));
    // G3: no stock, SPSL = SL = 3, no book, cost valuation 0.
    EXPECT_EQ(lineText(doc, 4, "SPBM"), QStringLiteral("G3"));
    EXPECT_EQ(lineDec(doc, 4, "SL"), dec("3"));
    EXPECT_TRUE(doc.lines().row(4).isNull(QStringLiteral("ZMSL")));
    EXPECT_EQ(doc.header().row(0).decimal(QStringLiteral("ZSL")), dec("0"));
    EXPECT_EQ(doc.header().row(0).decimal(QStringLiteral("ZJE")), dec("-1020"));
    // A colour goods counted without colour cannot be posted: unselected,
    // the approval's save removes it.
    EXPECT_FALSE(c->approve());
    EXPECT_EQ(ui.lastText(), QStringLiteral("当前行的[颜色]还没有填写呢！"));
    doc.lines().setValue(4, QStringLiteral("FLAG"), QStringLiteral("F"));

    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    EXPECT_EQ(stock("G1", "01"), std::make_pair(dec("4"), dec("40")));
    EXPECT_EQ(stock("G1", "02"), std::make_pair(dec("3"), dec("30")));
    EXPECT_EQ(stock("PH", "01", "S1"), std::make_pair(dec("1"), dec("1000")));
    EXPECT_EQ(stock("PH", "01", "S2"), std::make_pair(dec("0"), dec("0")));
    EXPECT_EQ(doc.lines().rowCount(), 4);
    ASSERT_TRUE(c->unapprove()) << ui.lastText().toStdString();
    EXPECT_EQ(stock("G1", "02"), std::make_pair(dec("5"), dec("50")));
    EXPECT_EQ(stock("PH", "01", "S2"), std::make_pair(dec("1"), dec("1000")));

    // A sale since the count: the book check refuses and nothing moves;
    // switched off, the line's difference is posted as it stands.
    db().exec(QStringLiteral("update KC_KCDTB set KCSL=4,KCJE=40 where SPBM='G1' and YSBM='02'"));
    EXPECT_FALSE(c->approve());
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过失败！原因：") + countBookChangedMessage(dec("4")));
    EXPECT_EQ(stock("PH", "01", "S2"), std::make_pair(dec("1"), dec("1000")));
    setCountBookCheck(doc, false);
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    setCountBookCheck(doc, true);
    EXPECT_EQ(stock("G1", "02"), std::make_pair(dec("2"), dec("20")));

    // Every prepared goods equal to the book: no line and the congratulation.
    auto again = newCount();
    db().exec(QStringLiteral("delete from PDD_FB"));
    preparation("G1", "4", 1);
    db().exec(QStringLiteral("update KC_KCDTB set KCSL=0 where SPBM='G1' and YSBM='02'"));
    EXPECT_EQ(generateCountFromPreparation(db(), again->document(), QStringLiteral("CBJJ"), ui), 0);
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("恭喜你")));
}

// One goods scanned at two places (two preparation rows of 6 against a
// book of 10) is counted 12: one line of +2, and the stock becomes 12.
TEST_P(StockCountsTest, PreparationRowsOfOneGoodsAreSummedBeforeTheBook)
{
    stockRow("G1", "01", "", "10", "100");
    stockRow("G3", "01", "", "3", "30");
    preparation("G1", "6", 1);
    preparation("G3", "1", 2);
    preparation("G1", "6", 3);
    preparation("G3", "2", 4); // 1 + 2 equals the book: no line
    auto c = newCount();
    BillDocument& doc = c->document();
    ASSERT_EQ(generateCountFromPreparation(db(), doc, QStringLiteral("CBJJ"), ui), 1);
    EXPECT_EQ(lineText(doc, 0, "SPBM"), QStringLiteral("G1"));
    EXPECT_EQ(lineDec(doc, 0, "ZMSL"), dec("10"));
    EXPECT_EQ(lineDec(doc, 0, "SPSL"), dec("12"));
    EXPECT_EQ(lineDec(doc, 0, "SL"), dec("2"));
    EXPECT_EQ(lineDec(doc, 0, "JE"), dec("20"));
    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    EXPECT_EQ(stock("G1", "01"), std::make_pair(dec("12"), dec("120")));
    EXPECT_EQ(stock("G3", "01"), std::make_pair(dec("3"), dec("30")));
}

// The book generator: unselected lines without difference, by category
// prefix; a counted quantity selects its line; a plain save keeps the
// unselected lines, the approval removes them; valuation by the option.
TEST_P(StockCountsTest, BookCountSelectsTypedLinesAndApprovalDropsTheOthers)
{
    stockRow("G1", "01", "", "10", "100");
    stockRow("G3", "01", "", "2", "20");
    stockRow("PH", "01", "S1", "1", "1000", "1000");
    stockRow("PH", "01", "S9", "0", "0");
    EXPECT_EQ(countValuationField(QStringLiteral("零售价")), QStringLiteral("LSJ"));
    EXPECT_EQ(countValuationField(QStringLiteral("其它")), QStringLiteral("CBJJ"));
    EXPECT_EQ(countValuationField(QString()), QStringLiteral("CBJJ"));

    auto c = newCount();
    BillDocument& doc = c->document();
    // Category 01 takes in 0101; the retail price values the lines.
    ASSERT_EQ(generateCountFromBook(db(), doc, {QStringLiteral("01"), {}, false}, QStringLiteral("LSJ"), ui), 2);
    EXPECT_EQ(lineText(doc, 0, "FLAG"), QStringLiteral("F"));
    EXPECT_EQ(lineDec(doc, 0, "DJ"), dec("20"));
    // All, with the rows of quantity 0: asks before replacing.
    ui.answerNo();
    EXPECT_EQ(generateCountFromBook(db(), doc, {QStringLiteral("%"), {}, true}, QStringLiteral("CBJJ"), ui), -1);
    EXPECT_EQ(doc.lines().rowCount(), 2);
    ui.answerYes();
    ASSERT_EQ(generateCountFromBook(db(), doc, {QStringLiteral("%"), {}, true}, QStringLiteral("CBJJ"), ui), 4);
    const int g1 = doc.lines().locate({QStringLiteral("SPBM")}, {QStringLiteral("G1")});
    ASSERT_GE(g1, 0);
    ASSERT_TRUE(doc.lines().setValue(g1, QStringLiteral("SPSL"), dv("8")));
    EXPECT_EQ(lineText(doc, g1, "FLAG"), QStringLiteral("T"));
    EXPECT_EQ(lineDec(doc, g1, "SL"), dec("-2"));
    EXPECT_EQ(doc.header().row(0).decimal(QStringLiteral("ZJE")), dec("-20"));
    selectCountLines(doc, false, &ui);
    EXPECT_EQ(doc.header().row(0).decimal(QStringLiteral("ZJE")), dec("0"));
    EXPECT_FALSE(doc.lines().setValue(g1, QStringLiteral("FLAG"), QStringLiteral("X")));
    doc.lines().setValue(g1, QStringLiteral("FLAG"), QStringLiteral("T"));
    EXPECT_EQ(doc.header().row(0).decimal(QStringLiteral("ZJE")), dec("-20"));

    ASSERT_TRUE(c->save(true)) << ui.lastText().toStdString();
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from PDD_MX where ID=?"), {doc.number()}).toInt(), 4);
    // The bill's missed goods: none while every row has a line.
    RecordSet missed;
    openMissedCountGoods(db(), missed, doc.number(), QStringLiteral("01"), {});
    EXPECT_EQ(missed.rowCount(), 0);

    ASSERT_TRUE(c->approve()) << ui.lastText().toStdString();
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from PDD_MX where ID=?"), {doc.number()}).toInt(), 1);
    EXPECT_EQ(stock("G1", "01"), std::make_pair(dec("8"), dec("80")));
    EXPECT_EQ(stock("G3", "01"), std::make_pair(dec("2"), dec("20")));
    openMissedCountGoods(db(), missed, doc.number(), QStringLiteral("01"), {QStringLiteral("02"), {}});
    EXPECT_EQ(missed.rowCount(), 2); // PH's two rows

    // Without a warehouse the generators refuse.
    auto none = newCount();
    none->document().setValue(QStringLiteral("CKBM"), QString());
    EXPECT_EQ(generateCountFromBook(db(), none->document(), {}, QStringLiteral("CBJJ"), ui), -1);
    EXPECT_EQ(ui.lastText(), QStringLiteral("请先填写[仓库]！"));
}

// An IMEI in stock at the branch, counted 1 at the head store where its book
// says 0: the count would put it into stock twice and is refused, whatever
// the book check says; with repeated serials allowed it goes through.
TEST_P(StockCountsTest, ACountNeverPutsAnImeiInStockTwice)
{
    stockRow("PH", "01", "S9", "0", "0", "1000");
    stockRow("PH", "01", "S9", "1", "1000", "1000", "02");
    for (bool allowRepeat : {false, true}) {
        SCOPED_TRACE(allowRepeat);
        state.allowRepeatSerial = allowRepeat;
        auto c = newCount();
        BillDocument& doc = c->document();
        ASSERT_EQ(generateCountFromBook(db(), doc, {QStringLiteral("02"), {}, true}, QStringLiteral("CBJJ"), ui), 1);
        ASSERT_TRUE(doc.lines().setValue(0, QStringLiteral("SPSL"), dv("1")));
        setCountBookCheck(doc, allowRepeat);
        EXPECT_EQ(c->approve(), allowRepeat) << ui.lastText().toStdString();
        if (!allowRepeat) {
            EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过失败！原因：") + StockPosting::repeatSerialMessage());
        }
        EXPECT_EQ(stock("PH", "01", "S9"), std::make_pair(dec(allowRepeat ? "1" : "0"), dec(allowRepeat ? "1000" : "0")));
        EXPECT_EQ(Decimal::fromVariant(db().scalar(QStringLiteral("select KCSL from KC_KCDTB where CKBM='02' and CHKH='S9'"))),
                  Decimal(1));
    }
}

// A count takes in no serial holding a control character (an older stock
// row's), as no line typed or scanned holds one.
TEST_P(StockCountsTest, ACountTakesInNoSerialWithAControlCharacter)
{
    stockRow("PH", "01", "S\t9", "0", "0", "1000");
    auto c = newCount();
    BillDocument& doc = c->document();
    ASSERT_EQ(generateCountFromBook(db(), doc, {QStringLiteral("02"), {}, true}, QStringLiteral("CBJJ"), ui), 1);
    ASSERT_TRUE(doc.lines().setValue(0, QStringLiteral("SPSL"), dv("1")));
    EXPECT_FALSE(c->approve());
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过失败！原因：") + serialControlRefusal());
    EXPECT_EQ(stock("PH", "01", "S\t9"), std::make_pair(dec("0"), dec("0")));
}

// The book check is a switch of one document: a document made where another
// one was switched off (by a caller without the window) checks its book.
TEST_P(StockCountsTest, TheBookCheckBelongsToItsDocument)
{
    stockRow("G1", "01", "", "10", "100");
    std::optional<BillController> c;
    c.emplace(db(), state, ui, countBill());
    setCountBookCheck(c->document(), false);
    c.reset();
    c.emplace(db(), state, ui, countBill()); // in the same storage
    EXPECT_TRUE(countBookCheck(c->document()));
    ASSERT_TRUE(c->newBill());
    BillDocument& doc = c->document();
    doc.setValue(QStringLiteral("BMBM"), QStringLiteral("01"));
    ASSERT_EQ(generateCountFromBook(db(), doc, {QStringLiteral("01"), {}, false}, QStringLiteral("CBJJ"), ui), 1);
    ASSERT_TRUE(doc.lines().setValue(0, QStringLiteral("SPSL"), dv("9")));
    db().exec(QStringLiteral("update KC_KCDTB set KCSL=7,KCJE=70 where SPBM='G1'")); // sold since the count
    EXPECT_FALSE(c->approve());
    EXPECT_EQ(ui.lastText(), QStringLiteral("审核通过失败！原因：") + countBookChangedMessage(dec("7")));
    EXPECT_EQ(stock("G1", "01"), std::make_pair(dec("7"), dec("70")));
}

// The data collector's sheet: titles in row 1; good rows, an unknown
// barcode, a quantity that is not a number, empty or 0 quantities (1), an
// empty barcode. The rows are replaced in one step; an unreadable file
// changes nothing. The save numbers and stores them; the missed-goods list
// compares with what is saved.
TEST_P(StockCountsTest, CollectorImportReplacesRowsAndReportsTheRest)
{
    stockRow("G1", "01", "", "3", "30");
    stockRow("PH", "01", "S1", "1", "1000", "1000");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("collector.xlsx"));
    SheetTable t;
    t.title.clear();
    t.columns = {{QStringLiteral("条码"), SheetColumnType::Text}, {QStringLiteral("数量"), SheetColumnType::Text}};
    // An export without a title: row 1 empty, the titles in row 2.
    t.rows = {{QStringLiteral("6900000000011"), QStringLiteral("2")},  // row 3
              {QStringLiteral("6999999999999"), QStringLiteral("1")},  // 4: unknown
              {QStringLiteral("6900000000035"), QStringLiteral("abc")}, // 5: malformed
              {QStringLiteral("6900000000035"), QStringLiteral("0")},   // 6: counts 1
              {QVariant(), QStringLiteral("5")},                        // 7: no barcode
              {QStringLiteral("6900000000011"), QStringLiteral("-2")},  // 8: taken as is
              {QStringLiteral("6900000000035"), QVariant()}};           // 9: counts 1
    writeXlsxTable(path, t);

    RecordSet rows;
    openPreparationRows(db(), rows, QStringLiteral("01"));
    rows.appendRow();
    rows.setValue(0, QStringLiteral("SPBM"), QStringLiteral("PH"));

    // A file that is no workbook: nothing changes.
    const QString bad = dir.filePath(QStringLiteral("bad.xls"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a workbook");
    }
    EXPECT_FALSE(importCollectorFile(db(), rows, bad, ui));
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("导入失败！原因：")));
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.row(0).text(QStringLiteral("SPBM")), QStringLiteral("PH"));

    ASSERT_TRUE(importCollectorFile(db(), rows, path, ui));
    ASSERT_EQ(rows.rowCount(), 4);
    const struct {
        const char* goods;
        const char* qty;
    } expected[] = {{"G1", "2"}, {"G3", "1"}, {"G1", "-2"}, {"G3", "1"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rows.row(i).text(QStringLiteral("SPBM")), QString::fromLatin1(expected[i].goods)) << i;
        EXPECT_EQ(rows.row(i).decimal(QStringLiteral("SPSL")), dec(expected[i].qty)) << i;
    }
    EXPECT_EQ(rows.row(0).text(QStringLiteral("SPMC")), QStringLiteral("耳机"));
    const QString report = ui.lastText();
    EXPECT_TRUE(report.contains(QStringLiteral("共4行"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("第6,9行"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("第7行"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("第4行：条码[6999999999999]"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("第5行：数量[abc]"))) << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("第2行"))) << report.toStdString(); // the titles
    // Nothing is stored before the save.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from PDD_FB")).toInt(), 0);

    // Missed goods compare with the saved rows only.
    RecordSet missed;
    openMissedPreparationGoods(db(), missed, QStringLiteral("01"), {});
    EXPECT_EQ(missed.rowCount(), 2);
    rows.appendRow(); // an empty row is dropped at the save
    ASSERT_TRUE(savePreparationRows(db(), rows, QStringLiteral("01"), ui)) << ui.lastText().toStdString();
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    ASSERT_EQ(rows.rowCount(), 4);
    EXPECT_EQ(db().scalar(QStringLiteral("select max(XH) from PDD_FB where CKBM='01'")).toInt(), 4);
    openMissedPreparationGoods(db(), missed, QStringLiteral("01"), {});
    ASSERT_EQ(missed.rowCount(), 1);
    EXPECT_EQ(missed.row(0).text(QStringLiteral("BM")), QStringLiteral("PH"));
}

// Scanning into the preparation rows: the same goods three times gives one
// row of 3; imported codes are completed from the goods.
TEST_P(StockCountsTest, ScanningCountsUpOneRow)
{
    RecordSet rows;
    openPreparationRows(db(), rows, QStringLiteral("01"));
    const PickerContext ctx{db(), state, ui};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(addPreparationGoods(ctx, rows, QStringLiteral("6900000000011"), true));
    ASSERT_TRUE(addPreparationGoods(ctx, rows, QStringLiteral("6900000000035"), true));
    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.row(0).decimal(QStringLiteral("SPSL")), dec("3"));
    EXPECT_FALSE(addPreparationGoods(ctx, rows, QStringLiteral("nothing"), true));
    EXPECT_EQ(ui.lastText(), QStringLiteral("无符合条件的商品！"));
    // Rows the general import added by code get their goods' names; an
    // unknown code stays as imported.
    for (const char* code : {"G1", "NOPE"}) {
        const int r = rows.appendRow();
        rows.setValue(r, QStringLiteral("SPBM"), QString::fromLatin1(code));
    }
    completePreparationRows(db(), rows);
    EXPECT_EQ(rows.row(2).text(QStringLiteral("SPMC")), QStringLiteral("耳机"));
    EXPECT_TRUE(rows.row(3).text(QStringLiteral("SPMC")).isEmpty());
}

// Residual amounts of rows with quantity 0 are cleared; rows with stock or
// with nothing left are not listed; un-approval puts them back.
TEST_P(StockCountsTest, CostAdjustmentClearsResidualAmounts)
{
    stockRow("G1", "01", "", "0", "0.03");
    stockRow("G3", "01", "", "0", "-1.2");
    stockRow("PH", "01", "S1", "2", "2000", "1000");
    stockRow("PH", "01", "S2", "0", "0");
    BillController c(db(), state, ui, costAdjustmentBill());
    ASSERT_TRUE(c.newBill());
    BillDocument& doc = c.document();
    EXPECT_EQ(doc.lines().rowCount(), 0);
    doc.setValue(QStringLiteral("BMBM"), QStringLiteral("01"));
    // The lines are the generator's: a user cannot add one.
    EXPECT_LT(doc.lines().appendRow(), 0);
    ASSERT_EQ(generateCostAdjustment(db(), doc, QStringLiteral("01"), &ui), 2);
    EXPECT_EQ(doc.header().row(0).decimal(QStringLiteral("ZJE")), dec("-1.17"));
    EXPECT_EQ(doc.text(QStringLiteral("CKMC")), QStringLiteral("总店"));
    EXPECT_TRUE(doc.text(QStringLiteral("ZY")).contains(QStringLiteral("耳机")));
    // A row that got stock meanwhile still has its amount taken off.
    db().exec(QStringLiteral("update KC_KCDTB set KCSL=1,KCJE=10.03 where SPBM='G1'"));
    ASSERT_TRUE(c.approve()) << ui.lastText().toStdString();
    EXPECT_EQ(stock("G1", "01"), std::make_pair(dec("1"), dec("10")));
    EXPECT_EQ(db().scalar(QStringLiteral("select CBJJ from KC_KCDTB where SPBM='G1'")).toString().toDouble(), 10.0);
    EXPECT_EQ(stock("G3", "01"), std::make_pair(dec("0"), dec("0")));
    ASSERT_TRUE(c.unapprove()) << ui.lastText().toStdString();
    EXPECT_EQ(stock("G3", "01"), std::make_pair(dec("0"), dec("-1.2")));

    // A warehouse without residues gives no lines, which cannot be saved.
    ASSERT_TRUE(c.newBill());
    c.document().setValue(QStringLiteral("BMBM"), QStringLiteral("01"));
    EXPECT_EQ(generateCostAdjustment(db(), c.document(), QStringLiteral("02"), &ui), 0);
    EXPECT_FALSE(c.save(true));
    EXPECT_EQ(ui.lastText(), QStringLiteral("还没有填商品明细呢！"));
}

// The editor needs KCTZ, writes the row and a log entry with the key and the
// old and new values; a key another row holds is refused.
TEST_P(StockCountsTest, StockRowEditorChecksTheRightAndLogsTheChange)
{
    stockRow("PH", "01", "S1", "4", "50", "12.5");
    stockRow("PH", "01", "S2", "1", "10");
    const StockRowKey key{QStringLiteral("01"), QStringLiteral("PH"), QStringLiteral("01"), QStringLiteral("S1")};
    std::optional<StockRowValues> v = loadStockRow(db(), key);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(stockRowAmount(dec("5"), v->cost, &ui), dec("62.5"));
    v->quantity = dec("5");
    v->amount = dec("62.5");

    LoginState without = state;
    without.otherRights = QStringLiteral("'SEE_ALL_DJ'");
    EXPECT_FALSE(saveStockRow(db(), without, ui, key, *v));
    EXPECT_EQ(stock("PH", "01", "S1"), std::make_pair(dec("4"), dec("50")));

    StockRowValues clash = *v;
    clash.serial = QStringLiteral("S2");
    EXPECT_FALSE(saveStockRow(db(), state, ui, key, clash));
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("保存失败！原因：")));
    EXPECT_EQ(stock("PH", "01", "S1"), std::make_pair(dec("4"), dec("50")));

    ASSERT_TRUE(saveStockRow(db(), state, ui, key, *v)) << ui.lastText().toStdString();
    EXPECT_EQ(stock("PH", "01", "S1"), std::make_pair(dec("5"), dec("62.5")));
    const QString log = db().scalar(QStringLiteral("select CONTENT from GG_LOG order by ID desc")).toString();
    EXPECT_EQ(log, QStringLiteral("库存调整：仓库[01]商品[PH]颜色[01]串号[S1]，数量4→5，成本12.5→12.5，金额50→62.5"));
}

LC_INSTANTIATE_DB_TESTS(StockCountsTest);

} // namespace
