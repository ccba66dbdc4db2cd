// Goods-line entry without a window, on both databases: goods by barcode,
// code or initials with the match list and adding new goods, the goods
// picker, colours, serials (typed, the input dialog, the stock picker,
// scanned first), the stock join of outgoing kinds with its negative-stock
// filter and the refusal of fee goods, the scan box, the line supplier and
// the completion of imported lines. Kinds are the opening stock bill and
// descriptor-only variants of it.
#include "bills/BillDocument.h"
#include "bills/LineEntry.h"
#include "bills/OpeningBills.h"
#include "core/ImportMap.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/Pickers.h"
#include "masterdata/GoodsLookups.h"
#include "platform/XlsxWriter.h"
#include "support/ScriptedInteraction.h"
#include "support/SeedRows.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <QTemporaryDir>

using namespace lc;
using namespace lc::bills;

namespace {

// Outgoing stock kind: goods, colours and serials from the warehouse's stock.
BillDescriptor stockOutBill()
{
    BillDescriptor d = openingStockBill();
    d.lineEntry.stockJoin = true;
    d.lineEntry.refuseFeeGoods = true;
    d.lineEntry.offerNewGoods = false;
    d.lineEntry.price = LinePriceSource::StockCost;
    d.lineEntry.serials = SerialSource::Stock;
    return d;
}

// Incoming purchase kind: the supplier's last price, the tracked price, the
// purchase price; the proposed sale prices.
BillDescriptor purchaseBill()
{
    BillDescriptor d;
    d.kind = QStringLiteral("RKD");
    d.headerTable = QStringLiteral("RKD_ZB");
    d.lineTable = QStringLiteral("RKD_MX");
    d.partnerField = QStringLiteral("DWBM");
    d.warehouses = WarehouseMode::One;
    d.warehouseFields = {QStringLiteral("CKBM")};
    d.lineEntry.price = LinePriceSource::PurchaseRule;
    d.lineEntry.proposeSalePrices = true;
    return d;
}

// What the stock picker hands back for two phones of G1 in colour 001.
QList<SerialStockRow> twoStockSerials()
{
    SerialStockRow a{QStringLiteral("001"), QStringLiteral("黑色"), QStringLiteral("860000000000001"),
                     QStringLiteral("S1"), QStringLiteral("供货商甲"), QStringLiteral("1"), QStringLiteral("1000"),
                     QStringLiteral("1000"), {}};
    SerialStockRow b = a;
    b.serial = QStringLiteral("860000000000002");
    b.cost = QStringLiteral("1100");
    return {a, b};
}

class LineEntryTest : public lc::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        db::Database& d = db();
        for (const char* t : {"BM_SP", "BM_YS", "BM_CK", "KC_KCDTB", "BM_WLDW"})
            d.exec(QStringLiteral("delete from ") + QString::fromLatin1(t));
        test::addWarehouse(d, QStringLiteral("01"), QStringLiteral("总仓"));
        test::addColour(d, QStringLiteral("000"), QStringLiteral("灰色"), {{QStringLiteral("QY_FLAG"), QStringLiteral("F")}});
        for (const auto& [bm, mc, jp] : {std::tuple{"001", "黑色", "HS"}, std::tuple{"002", "白色", "BS"},
                                         std::tuple{"003", "深黑", "SH"}})
            test::addColour(d, QString::fromLatin1(bm), QString::fromUtf8(mc), {{QStringLiteral("JP"), QString::fromLatin1(jp)}});
        // G1 a phone, G2 an accessory whose barcode is G3's code, G3 an
        // accessory in an earlier category, G4 a card, GF a fee, GX inactive.
        goods("G1", "S", "6901", "HWSJ", "02", "5.5");
        goods("G2", "P", "G3", "PJA", "02", "2");
        goods("G3", "P", "6903", "PJB", "01", "3");
        goods("G4", "K", "6904", "KA", "02", "50");
        goods("GF", "F", "6905", "FY", "02", "10");
        goods("GX", "P", "6909", "PJX", "01", "1", "F");
        test::addPartner(d, QStringLiteral("S1"), QStringLiteral("供货商甲"), 1, {{QStringLiteral("JP"), QStringLiteral("GHSJ")}});
        test::addPartner(d, QStringLiteral("S2"), QStringLiteral("供货商乙"), 1, {{QStringLiteral("JP"), QStringLiteral("GHSY")}});
    }
    void TearDown() override
    {
        PickerWindows::global().clear();
        AccountSetTest::TearDown();
    }

    void goods(const char* bm, const char* sx, const char* tm, const char* jp, const char* lb, const char* jj,
               const char* active = "T")
    {
        test::addGoods(db(), QString::fromLatin1(bm), QString(QStringLiteral("货") + QString::fromLatin1(bm)),
                       {{QStringLiteral("SXBM"), QString::fromLatin1(sx)},
                        {QStringLiteral("TM"), QString::fromLatin1(tm)},
                        {QStringLiteral("JP"), QString::fromLatin1(jp)},
                        {QStringLiteral("LB"), QString::fromLatin1(lb)},
                        {QStringLiteral("PZMC"), QStringLiteral("标配")},
                        {QStringLiteral("CDMC"), QStringLiteral("深圳")},
                        {QStringLiteral("JLDW"), QStringLiteral("个")},
                        {QStringLiteral("JJ"), test::dv(jj)},
                        {QStringLiteral("QY_FLAG"), QString::fromLatin1(active)}});
    }
    void stock(const char* goods, const char* colour, const char* serial, const char* qty, const char* cost)
    {
        db().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                    {QStringLiteral("SPBM"), QString::fromLatin1(goods)},
                                                    {QStringLiteral("YSBM"), QString::fromLatin1(colour)},
                                                    {QStringLiteral("YSMC"), QStringLiteral("黑色")},
                                                    {QStringLiteral("CHKH"), QString::fromLatin1(serial)},
                                                    {QStringLiteral("KCSL"), test::dv(qty)},
                                                    {QStringLiteral("CBJJ"), test::dv(cost)},
                                                    {QStringLiteral("DWBM"), QStringLiteral("S1")},
                                                    {QStringLiteral("DWMC"), QStringLiteral("供货商甲")}});
    }

    // A new bill of `d` with one empty line in warehouse `warehouse`.
    LineEntry& open(const BillDescriptor& d, const char* warehouse = "01")
    {
        entry.reset();
        doc = std::make_unique<BillDocument>(d, &ui);
        doc->header().open(db(), QStringLiteral("select * from %1 where 1=0").arg(d.headerTable));
        doc->header().appendRow();
        doc->header().setValue(0, QStringLiteral("SH"), QStringLiteral("F"));
        doc->header().setValue(0, QStringLiteral("CKBM"), QString::fromLatin1(warehouse));
        doc->lines().open(db(), QStringLiteral("select * from %1 where 1=0").arg(d.lineTable));
        if (d.attachHooks)
            d.attachHooks(*doc, db(), login, ui);
        doc->lines().appendRow();
        entry = std::make_unique<LineEntry>(db(), login, ui, *doc);
        entry->focusWanted = [this](int row, const QString& field) { focus << QStringLiteral("%1:%2").arg(row).arg(field); };
        return *entry;
    }
    RecordSet& lines() { return doc->lines(); }
    QString cell(int row, const char* field) { return lines().row(row).text(QString::fromLatin1(field)); }
    QString money(int row, const char* field) { return lines().row(row).decimal(QString::fromLatin1(field)).toString(2); }
    QString total(const char* field) { return doc->value(QString::fromLatin1(field)).value<Decimal>().toString(2); }

    test::ScriptedInteraction ui;
    LoginState login;
    BillDescriptor stockOut = stockOutBill();
    BillDescriptor purchase = purchaseBill();
    std::unique_ptr<BillDocument> doc;
    std::unique_ptr<LineEntry> entry;
    QStringList focus;
};

} // namespace

LC_INSTANTIATE_DB_TESTS(LineEntryTest);

TEST_P(LineEntryTest, GoodsAreFoundByBarcodeCodeOrInitialsAmongActiveGoods)
{
    struct Case {
        const char* text;
        const char* goods;   // taken goods; null: nothing found
        const char* colour;  // the first active colour, or empty for goods without colour
        const char* price;
    };
    const Case cases[] = {
        {"6901", "G1", "001", "5.50"}, // barcode
        {"G4", "G4", "", "50.00"},     // code; a card takes no colour
        {"wsj", "G1", "001", "5.50"},  // initials contained, case ignored
        {"6909", nullptr, "", ""},     // inactive goods are not offered
        {"%", nullptr, "", ""},        // a typed wildcard is a character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LineEntry& e = open(openingStockBill());
        lines().setValue(0, QStringLiteral("CHKH"), QStringLiteral("OLD"));
        ui.clear();
        if (!c.goods)
            ui.answerNo();
        EXPECT_EQ(e.enterGoods(0, QString::fromLatin1(c.text), EntryBy::Typed), c.goods != nullptr);
        if (!c.goods) {
            EXPECT_EQ(ui.lastText(), QStringLiteral("无符合条件的商品,您打算现在添加吗?"));
            EXPECT_TRUE(cell(0, "SPBM").isEmpty());
            continue;
        }
        EXPECT_EQ(cell(0, "SPBM"), QString::fromLatin1(c.goods));
        EXPECT_EQ(cell(0, "SPMC"), QString(QStringLiteral("货") + QString::fromLatin1(c.goods)));
        EXPECT_EQ(cell(0, "PZMC"), QStringLiteral("标配"));
        EXPECT_EQ(cell(0, "CDMC"), QStringLiteral("深圳"));
        EXPECT_EQ(cell(0, "JLDW"), QStringLiteral("个"));
        EXPECT_EQ(cell(0, "YSBM"), QString::fromLatin1(c.colour));
        EXPECT_TRUE(cell(0, "CHKH").isEmpty());
        EXPECT_EQ(money(0, "SL"), QStringLiteral("1.00"));
        EXPECT_EQ(money(0, "DJ"), QString::fromLatin1(c.price));
        EXPECT_EQ(money(0, "JE"), QString::fromLatin1(c.price));
        EXPECT_EQ(total("ZJE"), QString::fromLatin1(c.price));
    }
}

TEST_P(LineEntryTest, SeveralMatchesOpenTheListNoneOffersNewGoods)
{
    LineEntry& e = open(openingStockBill());
    // "G3" is G3's code and G2's barcode: the list in category and code order.
    QStringList shown;
    PickerWindows::global().goodsMatches = [&](const PickerContext&, RecordSet& matches) {
        shown.clear();
        for (int r = 0; r < matches.rowCount(); ++r)
            shown << matches.row(r).text(QStringLiteral("BM"));
        matches.setCurrentRow(1);
        return true;
    };
    EXPECT_TRUE(e.enterGoods(0, QStringLiteral("G3"), EntryBy::Typed));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("G3"), QStringLiteral("G2")}));
    EXPECT_EQ(cell(0, "SPBM"), QStringLiteral("G2"));

    // A cancelled list leaves the line as it was.
    PickerWindows::global().goodsMatches = [](const PickerContext&, RecordSet&) { return false; };
    EXPECT_FALSE(e.enterGoods(0, QStringLiteral("PJ"), EntryBy::Typed));
    EXPECT_EQ(cell(0, "SPBM"), QStringLiteral("G2"));

    // Nothing found, Yes: the goods picker in its adding mode gives the code.
    GoodsRequest asked;
    PickerWindows::global().goods = [&](const PickerContext&, const GoodsRequest& r) {
        asked = r;
        return std::optional<QStringList>(QStringList{QStringLiteral("G4")});
    };
    ui.answerYes();
    EXPECT_TRUE(e.enterGoods(0, QStringLiteral("NEW1"), EntryBy::Typed));
    EXPECT_EQ(asked.supplier, QStringLiteral("@@AddNewCode@@"));
    EXPECT_TRUE(asked.single);
    EXPECT_EQ(cell(0, "SPBM"), QStringLiteral("G4"));

    // A picked code that is gone is not offered for adding.
    ui.clear();
    EXPECT_FALSE(e.enterGoods(0, QStringLiteral("GX"), EntryBy::Picked));
    EXPECT_TRUE(ui.shown().isEmpty());
    EXPECT_EQ(cell(0, "SPBM"), QStringLiteral("G4"));

    // The picker's codes fill the current line and lines appended for the rest.
    PickerWindows::global().goods = [](const PickerContext&, const GoodsRequest&) {
        return std::optional<QStringList>(QStringList{QStringLiteral("G1"), QStringLiteral("G3"), QStringLiteral("G2")});
    };
    EXPECT_EQ(e.pickGoods(0), 3);
    ASSERT_EQ(lines().rowCount(), 3);
    EXPECT_EQ(cell(0, "SPBM"), QStringLiteral("G1"));
    EXPECT_EQ(cell(1, "SPBM"), QStringLiteral("G3"));
    EXPECT_EQ(cell(2, "SPBM"), QStringLiteral("G2"));
    EXPECT_EQ(total("ZJE"), QStringLiteral("10.50"));

    // Retyping goods on a line resets its quantity and amount.
    lines().setValue(0, QStringLiteral("SL"), 4);
    EXPECT_EQ(money(0, "JE"), QStringLiteral("22.00"));
    EXPECT_TRUE(e.enterGoods(0, QStringLiteral("G1"), EntryBy::Typed));
    EXPECT_EQ(money(0, "JE"), QStringLiteral("5.50"));
    EXPECT_EQ(total("ZSL"), QStringLiteral("3.00"));
}

TEST_P(LineEntryTest, ColourIsTypedOrPickedOrRefused)
{
    LineEntry& e = open(openingStockBill());
    // No goods yet: the goods column comes first.
    EXPECT_TRUE(e.enterColour(0, QStringLiteral("001")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("请先输入[商品编码]！"));
    EXPECT_EQ(focus, QStringList{QStringLiteral("0:SPBM")});
    EXPECT_TRUE(cell(0, "YSBM").isEmpty());

    ASSERT_TRUE(e.enterGoods(0, QStringLiteral("G1"), EntryBy::Typed));
    struct Case {
        const char* text;
        const char* code; // null: the list opened and was cancelled
    };
    for (const Case& c : {Case{"002", "002"}, Case{"白", "002"}, Case{"sh", "003"}, Case{"黑", nullptr}}) {
        SCOPED_TRACE(c.text);
        QString filter;
        PickerWindows::global().code = [&](const PickerContext&, const CodeRequest& r) -> std::optional<CodeChoice> {
            filter = r.filterText;
            EXPECT_EQ(r.table, QStringLiteral("BM_YS"));
            EXPECT_EQ(r.title, QStringLiteral("商品颜色"));
            return std::nullopt;
        };
        lines().setValue(0, QStringLiteral("YSBM"), QStringLiteral("001"));
        EXPECT_EQ(e.enterColour(0, QString::fromUtf8(c.text)), c.code != nullptr);
        EXPECT_EQ(cell(0, "YSBM"), QString::fromLatin1(c.code ? c.code : "001"));
        EXPECT_EQ(filter, c.code ? QString() : QString::fromUtf8(c.text));
    }
    // The list without text; the chosen colour is taken.
    PickerWindows::global().code = [](const PickerContext&, const CodeRequest& r) {
        EXPECT_TRUE(r.filterText.isEmpty());
        return std::optional<CodeChoice>(CodeChoice{QStringLiteral("003"), QStringLiteral("深黑")});
    };
    EXPECT_TRUE(e.pickColour(0));
    EXPECT_EQ(cell(0, "YSMC"), QStringLiteral("深黑"));
    EXPECT_TRUE(e.enterColour(0, QString()));
    EXPECT_TRUE(cell(0, "YSBM").isEmpty());

    // A card takes no colour: the engine's refusal, nothing stored.
    ASSERT_TRUE(e.enterGoods(0, QStringLiteral("G4"), EntryBy::Typed));
    EXPECT_TRUE(e.enterColour(0, QStringLiteral("001")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("[卡号]类商品不允许输入[颜色]"));
    EXPECT_TRUE(cell(0, "YSBM").isEmpty());
    EXPECT_FALSE(e.pickColour(0));
}

TEST_P(LineEntryTest, SerialsAreTypedOrSpreadIntoLinesOfOne)
{
    LineEntry& e = open(openingStockBill());
    ASSERT_TRUE(e.enterGoods(0, QStringLiteral("G2"), EntryBy::Typed));
    EXPECT_TRUE(e.enterSerial(0, QStringLiteral("X1"), EntryBy::Typed));
    EXPECT_EQ(ui.lastText(), QStringLiteral("[配件]类商品不允许输入[串号卡号]"));
    EXPECT_TRUE(cell(0, "CHKH").isEmpty());

    ASSERT_TRUE(e.enterGoods(0, QStringLiteral("G1"), EntryBy::Typed));
    EXPECT_TRUE(e.enterSerial(0, QStringLiteral(" SN0 "), EntryBy::Typed));
    EXPECT_EQ(cell(0, "CHKH"), QStringLiteral("SN0"));

    // With AutoSerialInput a chosen colour opens the dialog at once; five
    // numbers make five lines of one with the line's colour and price.
    login.autoSerialInput = true;
    SerialInputRequest asked;
    PickerWindows::global().serialInput = [&](const PickerContext&, const SerialInputRequest& r) {
        asked = r;
        return std::optional<QStringList>(QStringList{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3"),
                                                      QStringLiteral("A4"), QStringLiteral("A5")});
    };
    lines().setValue(0, QStringLiteral("SL"), 3);
    EXPECT_TRUE(e.enterColour(0, QStringLiteral("002")));
    EXPECT_EQ(asked.attribute, QStringLiteral("S"));
    EXPECT_EQ(asked.current, QStringLiteral("SN0"));
    ASSERT_EQ(lines().rowCount(), 5);
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(cell(r, "CHKH"), QStringLiteral("A%1").arg(r + 1));
        EXPECT_EQ(cell(r, "YSBM"), QStringLiteral("002"));
        EXPECT_EQ(money(r, "SL"), QStringLiteral("1.00"));
        EXPECT_EQ(money(r, "JE"), QStringLiteral("5.50"));
    }
    EXPECT_EQ(total("ZSL"), QStringLiteral("5.00"));
    EXPECT_EQ(total("ZJE"), QStringLiteral("27.50"));

    // A line without goods: the goods column first, no dialog.
    const int empty = lines().appendRow();
    ui.clear();
    EXPECT_EQ(e.inputSerials(empty), 0);
    EXPECT_EQ(ui.lastText(), QStringLiteral("请先输入[商品编码]！"));
}

TEST_P(LineEntryTest, OutgoingLinesTakeGoodsColoursSerialsAndCostFromStock)
{
    stock("G1", "001", "860000000000001", "1", "1000");
    stock("G1", "001", "860000000000002", "1", "1100");
    stock("G1", "002", "860000000000003", "0", "900");
    stock("G3", "001", "", "5", "2.2");
    stock("G2", "", "", "0", "1.5");

    LineEntry& e = open(stockOut, "");
    EXPECT_FALSE(e.enterGoods(0, QStringLiteral("G3"), EntryBy::Typed));
    EXPECT_EQ(ui.lastText(), QStringLiteral("请先填写[仓库]！"));
    EXPECT_EQ(focus, QStringList{QStringLiteral("-1:CKBM")});

    struct Case {
        const char* text;
        bool negative;      // AllowNegativeStock
        const char* result; // taken goods, or the refusal
        const char* colour;
        const char* price;
    };
    const Case cases[] = {
        {"G3", false, "G3", "001", "2.20"},   // one stock row: its colour and cost
        {"G1", false, "G1", "", "5.50"},      // several rows: no colour, the purchase price
        {"G2", false, "无符合条件的商品！", "", ""}, // no stock
        {"G2", true, "G2", "", "1.50"},       // negative stock allowed: found, its row's cost
        {"G4", true, "G4", "", "50.00"},      // no stock row at all
        {"GF", false, "本单中不允许输入[费用]！", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        login.allowNegativeStock = c.negative;
        open(stockOut);
        ui.clear();
        const bool taken = entry->enterGoods(0, QString::fromLatin1(c.text), EntryBy::Typed);
        if (QString::fromUtf8(c.result).startsWith(QLatin1Char('G'))) {
            EXPECT_TRUE(taken);
            EXPECT_EQ(cell(0, "SPBM"), QString::fromLatin1(c.result));
            EXPECT_EQ(cell(0, "YSBM"), QString::fromLatin1(c.colour));
            EXPECT_EQ(money(0, "DJ"), QString::fromLatin1(c.price));
            EXPECT_EQ(money(0, "JE"), QString::fromLatin1(c.price));
        } else {
            EXPECT_FALSE(taken);
            EXPECT_EQ(ui.lastText(), QString::fromUtf8(c.result));
            EXPECT_TRUE(cell(0, "SPBM").isEmpty());
        }
    }

    login.allowNegativeStock = false;
    LineEntry& out = open(stockOut);
    ASSERT_TRUE(out.enterGoods(0, QStringLiteral("G1"), EntryBy::Typed));
    // A phone needs its colour before a serial.
    EXPECT_TRUE(out.enterSerial(0, QStringLiteral("860000000000001"), EntryBy::Typed));
    EXPECT_EQ(ui.lastText(), QStringLiteral("请先输入[颜色]！"));
    EXPECT_TRUE(cell(0, "CHKH").isEmpty());
    // The colour's cost; a serial not in stock is refused, one in stock gives its cost.
    ASSERT_TRUE(out.enterColour(0, QStringLiteral("001")));
    EXPECT_EQ(money(0, "DJ"), QStringLiteral("1000.00"));
    EXPECT_FALSE(out.enterSerial(0, QStringLiteral("860000000000003"), EntryBy::Typed));
    EXPECT_EQ(ui.lastText(), QStringLiteral("该[串号卡号]在库存中不存在！"));
    EXPECT_TRUE(out.enterSerial(0, QStringLiteral("860000000000002"), EntryBy::Typed));
    EXPECT_EQ(cell(0, "CHKH"), QStringLiteral("860000000000002"));
    EXPECT_EQ(money(0, "JE"), QStringLiteral("1100.00"));

    // The stock picker: every chosen row makes a line of one at its cost.
    SerialPickRequest asked;
    PickerWindows::global().serialPick = [&](const PickerContext&, const SerialPickRequest& r) {
        asked = r;
        return std::optional<QList<SerialStockRow>>(twoStockSerials());
    };
    EXPECT_EQ(out.inputSerials(0), 1);
    EXPECT_EQ(asked.warehouse, QStringLiteral("01"));
    EXPECT_EQ(asked.goods, QStringLiteral("G1"));
    EXPECT_EQ(asked.colour, QStringLiteral("001"));
    ASSERT_EQ(lines().rowCount(), 2);
    EXPECT_EQ(cell(0, "CHKH"), QStringLiteral("860000000000001"));
    EXPECT_EQ(money(0, "DJ"), QStringLiteral("1000.00"));
    EXPECT_EQ(cell(1, "CHKH"), QStringLiteral("860000000000002"));
    EXPECT_EQ(money(1, "JE"), QStringLiteral("1100.00"));
    EXPECT_EQ(total("ZJE"), QStringLiteral("2100.00"));
}

// What an outgoing line's look-up finds for a scanned or typed text: the
// goods whose barcode or code is the text or whose initials contain it
// (unless only barcode and code are searched), active, in stock or fees
// unless negative stock is allowed, in category and code order.
TEST_P(LineEntryTest, OutgoingLookupFindsBarcodeCodeAndInitialsMatchesTogether)
{
    goods("G5", "P", "HW", "PJC", "02", "4");   // a barcode that is part of G1's initials
    goods("G6", "P", "6906", "X6901", "02", "6"); // initials holding G1's barcode
    for (const char* g : {"G2", "G3", "G5", "G6"})
        stock(g, "", "", "2", "1");
    stock("G1", "001", "860000000000001", "1", "1000");
    stock("G4", "", "", "0", "1");
    stock("GX", "", "", "3", "1");

    // The list the look-up gives: the match list when there are several,
    // else the goods taken, else the refusal.
    auto found = [&](const char* text, bool initials) {
        open(stockOut).setInitialsSearch(initials);
        ui.clear();
        QStringList shown;
        PickerWindows::global().goodsMatches = [&](const PickerContext&, RecordSet& matches) {
            for (int r = 0; r < matches.rowCount(); ++r)
                shown << matches.row(r).text(QStringLiteral("BM"));
            return false;
        };
        if (entry->scan(0, QString::fromLatin1(text)) || !shown.isEmpty())
            return shown.isEmpty() ? QStringList{cell(0, "SPBM")} : shown;
        return QStringList{ui.lastText()};
    };
    const QString none = QStringLiteral("无符合条件的商品！");
    const QString fee = QStringLiteral("本单中不允许输入[费用]！");
    struct Case {
        const char* text;
        bool negative;
        QStringList initials; // with the initials searched
        QStringList exact;    // barcode and code only (检索加速)
    };
    const QList<Case> cases = {
        {"6901", false, {"G1", "G6"}, {"G1"}},       // a barcode, and initials containing it
        {"G3", false, {"G3", "G2"}, {"G3", "G2"}},   // a code and another's barcode, category first
        {"HW", false, {"G1", "G5"}, {"G5"}},
        {"hw", false, {"G1"}, {none}},               // initials ignore case, barcodes do not
        {"pj", false, {"G3", "G2", "G5"}, {none}},   // the inactive GX left out
        {"J", false, {"G3", "G1", "G2", "G5"}, {none}},
        {"KA", false, {none}, {none}},               // G4 out of stock
        {"KA", true, {"G4"}, {none}},
        {"6904", true, {"G4"}, {"G4"}},
        {"FY", false, {fee}, {none}},                // a fee is found without stock, then refused
        {"6905", false, {fee}, {fee}},
        {"6909", true, {none}, {none}},              // inactive
        {"%", false, {none}, {none}},                // wildcards are characters
        {"_", true, {none}, {none}},
        {"X69", false, {"G6"}, {none}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.negative ? " negative" : ""));
        login.allowNegativeStock = c.negative;
        EXPECT_EQ(found(c.text, true), c.initials);
        EXPECT_EQ(found(c.text, false), c.exact);
    }
}

// The index behind the initials search (SQLite: a full-text table,
// PostgreSQL: a table of trigrams) comes with the set and follows every
// write of the goods, made through any path (here plain statements): a new
// item, changed initials, a renamed code, a deletion, many goods at once;
// lost with a rebuilt goods table, it is made again from the goods as they
// are.
TEST_P(LineEntryTest, InitialsIndexFollowsEveryGoodsWrite)
{
    db::Database& d = db();
    const bool sqlite = kind() == db::DbKind::SQLite;
    bool made = true;
    EXPECT_TRUE(ensureGoodsInitialsIndex(d, &made));
    EXPECT_FALSE(made); // the new set has it already
    const auto scanned = [&](const char* text) {
        open(stockOut);
        ui.clear();
        QStringList shown;
        PickerWindows::global().goodsMatches = [&](const PickerContext&, RecordSet& matches) {
            for (int r = 0; r < matches.rowCount(); ++r)
                shown << matches.row(r).text(QStringLiteral("BM"));
            return false;
        };
        if (entry->scan(0, QString::fromLatin1(text)))
            return QStringList{cell(0, "SPBM")};
        return shown;
    };
    // The index holds what the goods hold now: on SQLite a row for each
    // goods; on PostgreSQL exactly the trigrams of each goods' lower(JP).
    const auto inStep = [&] {
        if (sqlite)
            return d.scalar(QStringLiteral("select count(*) from BM_SP_JP")).toInt()
                   == d.scalar(QStringLiteral("select count(*) from BM_SP")).toInt();
        const QString now = QStringLiteral("select distinct substr(lower(JP),I,3) as TRG,cast(BM as text) as BM from BM_SP "
                                           "cross join lateral generate_series(1,length(lower(JP))-2) I");
        return d.scalar(QStringLiteral("select count(*) from ((select TRG,BM from BM_SP_JP except %1) union all "
                                       "(%1 except select TRG,BM from BM_SP_JP)) D")
                            .arg(now))
                   .toInt()
               == 0;
    };
    const auto exec = [&](const char* sql) { d.exec(QString::fromLatin1(sql)); };
    EXPECT_TRUE(inStep());
    goods("G7", "P", "6907", "ABCDEF", "02", "1");
    goods("G8", "P", "6908", nullptr, "02", "1"); // no initials at all
    stock("G7", "", "", "2", "1");
    stock("G8", "", "", "2", "1");
    EXPECT_TRUE(inStep());
    EXPECT_EQ(scanned("bcd"), QStringList{QStringLiteral("G7")});
    exec("update BM_SP set JP='XYZW\"Q' where BM='G7'");
    EXPECT_TRUE(inStep());
    EXPECT_EQ(scanned("BCD"), QStringList{});
    EXPECT_EQ(scanned("yzw\"q"), QStringList{QStringLiteral("G7")});
    exec("update BM_SP set BM='G9' where BM='G7'");
    exec("update KC_KCDTB set SPBM='G9' where SPBM='G7'");
    exec("update BM_SP set JP='WXYZ' where BM='G8'");
    EXPECT_TRUE(inStep());
    EXPECT_EQ(scanned("XYZ"), (QStringList{QStringLiteral("G8"), QStringLiteral("G9")}));
    exec("delete from BM_SP where BM='G9'");
    EXPECT_TRUE(inStep());
    EXPECT_EQ(scanned("XYZ"), QStringList{QStringLiteral("G8")});
    // Many goods in one statement each way; a JP set to nothing.
    exec("insert into BM_SP(BM,MC,JP,LB,QY_FLAG,SXBM) select 'H'||BM,MC,'Q'||JP,LB,QY_FLAG,SXBM from BM_SP");
    exec("update BM_SP set JP=null where BM='HG8'");
    EXPECT_TRUE(inStep());
    exec("delete from BM_SP where BM like 'H%'");
    EXPECT_TRUE(inStep());
    // A goods table rebuilt: its triggers gone.
    for (const char* t : {"AI", "AD", "AU"})
        d.exec(QStringLiteral("drop trigger BM_SP_JP_%1").arg(QLatin1String(t)) + (sqlite ? QString() : QStringLiteral(" on BM_SP")));
    exec("update BM_SP set JP='PQRST' where BM='G8'");
    EXPECT_TRUE(ensureGoodsInitialsIndex(d, &made));
    EXPECT_TRUE(made);
    EXPECT_TRUE(inStep());
    EXPECT_EQ(scanned("QRS"), QStringList{QStringLiteral("G8")});
    EXPECT_EQ(scanned("XYZ"), QStringList{});
}

TEST_P(LineEntryTest, ScanBoxTellsCodesFromSerials)
{
    stock("G1", "001", "860000000000001", "1", "1000");
    stock("G1", "002", "860000000000003", "0", "900");
    LineEntry& e = open(stockOut);
    // A short text is a code or barcode, into the empty current line.
    EXPECT_TRUE(e.scan(0, QStringLiteral("6901")));
    ASSERT_EQ(lines().rowCount(), 1);
    EXPECT_EQ(cell(0, "SPBM"), QStringLiteral("G1"));
    // 14 characters or more: a serial whose stock row fills a new line.
    EXPECT_TRUE(e.scan(0, QStringLiteral("860000000000001")));
    ASSERT_EQ(lines().rowCount(), 2);
    EXPECT_EQ(cell(1, "SPBM"), QStringLiteral("G1"));
    EXPECT_EQ(cell(1, "YSBM"), QStringLiteral("001"));
    EXPECT_EQ(cell(1, "CHKH"), QStringLiteral("860000000000001"));
    EXPECT_EQ(cell(1, "DWBM"), QStringLiteral("S1"));
    EXPECT_EQ(money(1, "DJ"), QStringLiteral("1000.00"));
    // A serial out of stock, or one of 13 characters taken as a code: the
    // line appended for it goes again.
    for (const char* text : {"860000000000003", "8600000000000"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(e.scan(1, QString::fromLatin1(text)));
        EXPECT_EQ(lines().rowCount(), 2);
    }
    EXPECT_EQ(ui.lastText(), QStringLiteral("无符合条件的商品！"));
}

TEST_P(LineEntryTest, LineSupplierIsTypedPickedOrEmptied)
{
    LineEntry& e = open(openingStockBill());
    EXPECT_TRUE(e.enterSupplier(0, QStringLiteral("S2"), false));
    EXPECT_EQ(cell(0, "DWMC"), QStringLiteral("供货商乙"));
    PickerWindows::global().partnerMatches = [](const PickerContext&, RecordSet&) { return false; };
    EXPECT_FALSE(e.enterSupplier(0, QStringLiteral("ghs"), false)); // two match, the list was cancelled
    EXPECT_EQ(cell(0, "DWBM"), QStringLiteral("S2"));
    EXPECT_FALSE(e.enterSupplier(0, QStringLiteral("NONE"), false));
    EXPECT_EQ(ui.lastText(), QStringLiteral("无符合条件的供货商！"));
    EXPECT_TRUE(cell(0, "DWBM").isEmpty());
    PickerWindows::global().partner = [](const PickerContext&, const PartnerRequest& r) {
        EXPECT_EQ(r.kind, QStringLiteral("GHS"));
        return std::optional<CodeChoice>(CodeChoice{QStringLiteral("S1"), QStringLiteral("供货商甲")});
    };
    EXPECT_TRUE(e.pickSupplier(0));
    EXPECT_EQ(cell(0, "DWMC"), QStringLiteral("供货商甲"));
}

TEST_P(LineEntryTest, ImportedLinesAreCompletedFromGoodsAndColours)
{
    LineEntry& e = open(openingStockBill());
    ASSERT_TRUE(e.enterGoods(0, QStringLiteral("6903"), EntryBy::Typed));
    RecordSet& l = lines();
    struct Row {
        const char* goods;
        const char* colourCode;
        const char* colourName;
        const char* qty;
        const char* price;
    };
    for (const Row& r : {Row{"G1", "", "白色", "1", "100"}, Row{"G2", "003", "", "4", "0"}, Row{"G9", "", "", "1", "1"}}) {
        const int n = l.appendRow();
        l.setValue(n, QStringLiteral("SPBM"), QString::fromLatin1(r.goods));
        if (*r.colourCode)
            l.setValue(n, QStringLiteral("YSBM"), QString::fromLatin1(r.colourCode));
        if (*r.colourName)
            l.setValue(n, QStringLiteral("YSMC"), QString::fromUtf8(r.colourName));
        l.setValue(n, QStringLiteral("SPMC"), n == 1 ? QVariant(QStringLiteral("表格名称")) : QVariant());
        l.setValue(n, QStringLiteral("SL"), test::dv(r.qty));
        l.setValue(n, QStringLiteral("DJ"), test::dv(r.price));
    }
    e.completeImported(1);
    // A name the sheet gave stays; the empty goods fields come from the goods.
    EXPECT_EQ(cell(1, "SPMC"), QStringLiteral("表格名称"));
    EXPECT_EQ(cell(1, "SXBM"), QStringLiteral("S"));
    EXPECT_EQ(cell(1, "JLDW"), QStringLiteral("个"));
    EXPECT_EQ(cell(1, "YSBM"), QStringLiteral("002"));
    // The colour name from its code; a price of 0 from the goods.
    EXPECT_EQ(cell(2, "SPMC"), QStringLiteral("货G2"));
    EXPECT_EQ(cell(2, "YSMC"), QStringLiteral("深黑"));
    EXPECT_EQ(money(2, "DJ"), QStringLiteral("2.00"));
    EXPECT_EQ(money(2, "JE"), QStringLiteral("8.00"));
    // Unknown goods stay as imported.
    EXPECT_TRUE(cell(3, "SPMC").isEmpty());
    EXPECT_EQ(total("ZSL"), QStringLiteral("7.00"));
    EXPECT_EQ(total("ZJE"), QStringLiteral("112.00"));
}

// A serial is taken in one form wherever it enters a line: trimmed,
// half-width, upper case; typed, from the input dialog, scanned or typed
// against the stock.
TEST_P(LineEntryTest, SerialsEnterInTheirNormalForm)
{
    LineEntry& e = open(openingStockBill());
    ASSERT_TRUE(e.enterGoods(0, QStringLiteral("G1"), EntryBy::Typed));
    EXPECT_TRUE(e.enterSerial(0, QStringLiteral(" ｓｎ－ａ１　"), EntryBy::Typed));
    EXPECT_EQ(cell(0, "CHKH"), QStringLiteral("SN-A1"));
    PickerWindows::global().serialInput = [](const PickerContext&, const SerialInputRequest&) {
        return std::optional<QStringList>(QStringList{QStringLiteral("imei-7"), QStringLiteral("ＩＭＥＩ－８")});
    };
    EXPECT_EQ(e.inputSerials(0), 1);
    ASSERT_EQ(lines().rowCount(), 2);
    EXPECT_EQ(cell(0, "CHKH"), QStringLiteral("IMEI-7"));
    EXPECT_EQ(cell(1, "CHKH"), QStringLiteral("IMEI-8"));

    // Against the stock: the stored upper-case serial is found however it was typed.
    stock("G1", "001", "86000000000000A", "1", "1000");
    LineEntry& out = open(stockOut);
    EXPECT_TRUE(out.scan(0, QStringLiteral("86000000000000a")));
    EXPECT_EQ(cell(0, "CHKH"), QStringLiteral("86000000000000A"));
    const int next = lines().appendRow();
    const QString fullWidth = QStringLiteral("８６") + QString(12, QChar(0xFF10)) + QStringLiteral("ａ"); // ８６０…ａ
    EXPECT_TRUE(out.enterSerial(next, fullWidth, EntryBy::Typed))
        << ui.lastText().toStdString();
    EXPECT_EQ(cell(next, "SPBM"), QStringLiteral("G1"));
    EXPECT_EQ(cell(next, "CHKH"), QStringLiteral("86000000000000A"));
}

// A serial with a TAB, a line break or another control character inside (a
// scanner's or a sheet's separator taken with it) is refused, typed,
// scanned or imported, not stored as another number; at the ends such
// blanks are trimmed as before.
TEST_P(LineEntryTest, SerialWithAControlCharacterInsideIsRefused)
{
    const QString refusal = QStringLiteral("[串号卡号]中不能含有制表符、换行符等控制字符！");
    LineEntry& e = open(openingStockBill());
    ASSERT_TRUE(e.enterGoods(0, QStringLiteral("G1"), EntryBy::Typed));
    const QString inside[] = {QStringLiteral("8601\t23"), QStringLiteral("8601\r\n23"),
                              QStringLiteral("8601") + QChar(0x1D) + QStringLiteral("23")};
    for (const QString& serial : inside) {
        ui.clear();
        EXPECT_FALSE(e.enterSerial(0, serial, EntryBy::Scanned));
        EXPECT_EQ(ui.lastText(), refusal);
        EXPECT_TRUE(cell(0, "CHKH").isEmpty());
        QVariantMap values{{QStringLiteral("SPBM"), QStringLiteral("G1")}, {QStringLiteral("CHKH"), serial}};
        EXPECT_EQ(e.importRules().check(values), refusal);
    }
    EXPECT_TRUE(e.enterSerial(0, QStringLiteral("860123\r\n"), EntryBy::Scanned));
    EXPECT_EQ(cell(0, "CHKH"), QStringLiteral("860123"));
}

// A sheet imported into the lines: a row the lines refuse, a goods code
// that names no goods and a row without goods stay out and are listed with
// their reasons in one message; every other row goes in, serials in their
// normal form.
TEST_P(LineEntryTest, ImportLeavesOutRefusedRowsAndListsThem)
{
    LineEntry& e = open(openingStockBill());
    lines().deleteRow(0);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lines.xlsx"));
    SheetTable t;
    t.columns = {{QStringLiteral("编码"), SheetColumnType::Text},
                 {QStringLiteral("串号"), SheetColumnType::Text},
                 {QStringLiteral("数量"), SheetColumnType::Text}};
    t.rows = {{QStringLiteral("G1"), QStringLiteral("sn-1"), QStringLiteral("1")},   // row 3
              {QStringLiteral("G9"), QVariant(), QStringLiteral("1")},                // row 4: no such goods
              {QStringLiteral("G2"), QVariant(), QStringLiteral("abc")},              // row 5: not a number
              {QVariant(), QVariant(), QStringLiteral("2")},                          // row 6: no goods
              {QStringLiteral("G3"), QVariant(), QStringLiteral("4")}};               // row 7
    writeXlsxTable(path, t);

    RecordSetImportTarget target(lines(), e.importRules());
    DataImport import(db(), ui, QStringLiteral("QCKCD"), target);
    ASSERT_TRUE(import.openSource(path));
    const QList<ImportMapItem>& items = import.map().items();
    for (const auto& [field, column] : {std::pair{"SPBM", "编码"}, std::pair{"CHKH", "串号"}, std::pair{"SL", "数量"}})
        for (int i = 0; i < items.size(); ++i)
            if (items[i].field.compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
                import.map().setSheetColumn(i, QString::fromUtf8(column));
    ui.answerYes();
    EXPECT_TRUE(import.importRows());
    EXPECT_EQ(import.importedRows(), 2);
    ASSERT_EQ(lines().rowCount(), 2);
    EXPECT_EQ(cell(0, "SPBM"), QStringLiteral("G1"));
    EXPECT_EQ(cell(0, "CHKH"), QStringLiteral("SN-1"));
    EXPECT_EQ(cell(1, "SPBM"), QStringLiteral("G3"));
    EXPECT_EQ(ui.lastText(), QStringLiteral("已导入2行，以下3行未导入：\n"
                                            "第4行：[商品编码]的值[G9]不存在！\n"
                                            "第5行[SL]的值[abc]不是有效的数字！\n"
                                            "第6行：[商品编码]不能为空！"));
}

TEST_P(LineEntryTest, NothingIsEnteredOnAnApprovedBill)
{
    LineEntry& e = open(openingStockBill());
    doc->header().setValue(0, QStringLiteral("SH"), QStringLiteral("T"));
    EXPECT_FALSE(e.enterGoods(0, QStringLiteral("G1"), EntryBy::Typed));
    EXPECT_EQ(e.pickGoods(0), 0);
    EXPECT_FALSE(e.scan(0, QStringLiteral("6901")));
    EXPECT_TRUE(cell(0, "SPBM").isEmpty());
    EXPECT_EQ(lines().rowCount(), 1);
}

TEST_P(LineEntryTest, PurchaseLinesArePricedFromTheSuppliersLastReceiptOrTheGoods)
{
    db::Database& d = db();
    d.exec(QStringLiteral("update BM_SP set GZJ=?, RT=?, PFJ=?, LSJ=?, HYJ=? where BM=?"),
           {test::dv("2.8"), test::dv("17"), test::dv("6"), test::dv("7"), test::dv("6.5"), QStringLiteral("G3")});
    // Two receipts of G1 from S1: the newer by bill date counts, whatever its number.
    const auto receipt = [&](const char* id, QDate date, const char* yj, const char* zk, const char* dj) {
        d.insertRow(QStringLiteral("RKD_ZB"), {{QStringLiteral("ID"), QString::fromLatin1(id)},
                                               {QStringLiteral("RQ"), QDateTime(date, QTime(0, 0))},
                                               {QStringLiteral("DWBM"), QStringLiteral("S1")}});
        d.insertRow(QStringLiteral("RKD_MX"), {{QStringLiteral("ID"), QString::fromLatin1(id)},
                                               {QStringLiteral("XH"), 1},
                                               {QStringLiteral("SPBM"), QStringLiteral("G1")},
                                               {QStringLiteral("YJ"), test::dv(yj)},
                                               {QStringLiteral("ZK"), test::dv(zk)},
                                               {QStringLiteral("DJ"), test::dv(dj)},
                                               {QStringLiteral("RT"), test::dv("13")},
                                               {QStringLiteral("SL"), test::dv("2")}});
    };
    receipt("R2", QDate(2024, 2, 1), "5", "90", "4.5");
    receipt("R9", QDate(2024, 1, 1), "5", "80", "4");

    struct Case {
        const char* name;
        const char* goods;
        const char* supplier;
        bool lastPrice;
        const char* rule;
        const char* defaultRate;
        const char* dj, *zk, *rt, *je;
    };
    const Case cases[] = {
        {"newest receipt of the supplier", "G1", "S1", true, "DJ", "0", "4.50", "90.00", "13.00", "4.50"},
        {"no receipt: purchase price, default rate", "G1", "S2", true, "DJ", "13", "5.50", "95.00", "13.00", "5.50"},
        {"asked not to: purchase price", "G1", "S1", false, "DJ", "0", "5.50", "95.00", "0.00", "5.50"},
        {"tracked price, the goods' own rate", "G3", "S1", true, "DJ", "13", "2.80", "95.00", "17.00", "2.80"},
        {"the rule keeps the list price", "G3", "S1", false, "YJ", "0", "2.66", "95.00", "17.00", "2.66"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        login.purchasePriceRule = QString::fromLatin1(c.rule);
        login.defaultTaxRate = test::dec(c.defaultRate);
        LineEntry& e = open(purchase);
        doc->setValue(QStringLiteral("DWBM"), QString::fromLatin1(c.supplier));
        e.setSupplierLastPrice(c.lastPrice);
        e.setBillDiscount(Decimal(95));
        ASSERT_TRUE(e.enterGoods(0, QString::fromLatin1(c.goods), EntryBy::Picked));
        EXPECT_EQ(money(0, "DJ"), QString::fromLatin1(c.dj));
        EXPECT_EQ(money(0, "ZK"), QString::fromLatin1(c.zk));
        EXPECT_EQ(money(0, "RT"), QString::fromLatin1(c.rt));
        EXPECT_EQ(money(0, "SL"), QStringLiteral("1.00"));
        EXPECT_EQ(money(0, "JE"), QString::fromLatin1(c.je));
    }

    // The last price on its own: the rule's price of the newest receipt.
    login.purchasePriceRule = QStringLiteral("YJ");
    LineEntry& e = open(purchase);
    doc->setValue(QStringLiteral("DWBM"), QStringLiteral("S1"));
    lines().setValue(0, QStringLiteral("SPBM"), QStringLiteral("G1"));
    EXPECT_EQ(e.supplierLastPrice(0).toString(2), QStringLiteral("5.00"));
    EXPECT_EQ(money(0, "ZK"), QStringLiteral("90.00"));
    lines().setValue(0, QStringLiteral("SPBM"), QStringLiteral("G3"));
    EXPECT_TRUE(e.supplierLastPrice(0).isZero());
}

TEST_P(LineEntryTest, SalePricesAreTheGoodsOrTheStores)
{
    db::Database& d = db();
    d.exec(QStringLiteral("update BM_SP set PFJ=?, LSJ=?, HYJ=? where BM=?"),
           {test::dv("6"), test::dv("7"), test::dv("6.5"), QStringLiteral("G1")});
    d.insertRow(QStringLiteral("SP_PRICE"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                             {QStringLiteral("SPBM"), QStringLiteral("G1")},
                                             {QStringLiteral("PFJ"), test::dv("8")},
                                             {QStringLiteral("LSJ"), test::dv("9")},
                                             {QStringLiteral("HYJ"), test::dv("8.5")}});
    struct Case {
        bool perStore;
        const char* warehouse;
        const char* pfj, *lsj, *hyj;
    };
    for (const Case& c : {Case{false, "01", "6.00", "7.00", "6.50"}, Case{true, "01", "8.00", "9.00", "8.50"},
                          Case{true, "", "6.00", "7.00", "6.50"}}) {
        SCOPED_TRACE(c.warehouse);
        LineEntry& e = open(purchase, c.warehouse);
        e.setPerStoreSalePrices(c.perStore);
        ASSERT_TRUE(e.enterGoods(0, QStringLiteral("G1"), EntryBy::Typed));
        EXPECT_EQ(money(0, "PFJ"), QString::fromLatin1(c.pfj));
        EXPECT_EQ(money(0, "LSJ"), QString::fromLatin1(c.lsj));
        EXPECT_EQ(money(0, "HYJ"), QString::fromLatin1(c.hyj));
    }
}

TEST_P(LineEntryTest, PurchaseSerialsAndImportsAreRepriced)
{
    login.defaultTaxRate = test::dec("13");
    LineEntry& e = open(purchase);
    ASSERT_TRUE(e.enterGoods(0, QStringLiteral("G1"), EntryBy::Typed));
    ASSERT_EQ(money(0, "HJ"), QStringLiteral("6.22"));
    lines().setValue(0, QStringLiteral("SL"), 3);
    PickerWindows::global().serialInput = [](const PickerContext&, const SerialInputRequest&) {
        return std::optional<QStringList>(QStringList{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3")});
    };
    EXPECT_EQ(e.inputSerials(0), 2);
    ASSERT_EQ(lines().rowCount(), 3);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(money(r, "SL"), QStringLiteral("1.00"));
        EXPECT_EQ(money(r, "JE"), QStringLiteral("5.50"));
        EXPECT_EQ(money(r, "HJ"), QStringLiteral("6.22"));
    }

    // Imported: a price of 0 from the goods with the defaults; an amount
    // without its total with tax gets JE + SE.
    RecordSet& l = lines();
    const int priced = l.appendRow();
    l.setValue(priced, QStringLiteral("SPBM"), QStringLiteral("G3"));
    l.setValue(priced, QStringLiteral("SL"), 2);
    const int amounted = l.appendRow();
    l.setValue(amounted, QStringLiteral("SPBM"), QStringLiteral("G2"));
    l.setValue(amounted, QStringLiteral("SL"), 1);
    l.setValue(amounted, QStringLiteral("DJ"), test::dv("10"));
    l.setValue(amounted, QStringLiteral("JE"), test::dv("10"));
    l.setValue(amounted, QStringLiteral("SE"), test::dv("1.3"));
    e.setBillDiscount(Decimal(100));
    e.completeImported(priced);
    EXPECT_EQ(cell(priced, "SPMC"), QStringLiteral("货G3"));
    EXPECT_EQ(money(priced, "DJ"), QStringLiteral("3.00"));
    EXPECT_EQ(money(priced, "RT"), QStringLiteral("13.00"));
    EXPECT_EQ(money(priced, "JE"), QStringLiteral("6.00"));
    EXPECT_EQ(money(amounted, "HJ"), QStringLiteral("11.30"));
}

TEST_P(LineEntryTest, SalesLinesTakeTheSalePriceColumnAndTheStockCost)
{
    BillDescriptor sales;
    sales.kind = QStringLiteral("XSD");
    sales.headerTable = QStringLiteral("XSD_ZB");
    sales.lineTable = QStringLiteral("XSD_MX");
    sales.lineEntry.stockJoin = true;
    sales.lineEntry.offerNewGoods = false;
    sales.lineEntry.price = LinePriceSource::SaleColumn;
    sales.lineEntry.serials = SerialSource::Stock;
    db().exec(QStringLiteral("update BM_SP set PFJ=?, LSJ=? where BM in ('G1','G3')"), {test::dv("6"), test::dv("7")});
    stock("G3", "001", "", "5", "2.2");
    stock("G1", "001", "860000000000001", "1", "1000");
    stock("G1", "001", "860000000000002", "1", "1100");

    struct Case {
        const char* column; // empty: the kind's own (LSJ)
        const char* dj;
    };
    for (const Case& c : {Case{"", "7.00"}, Case{"PFJ", "6.00"}}) {
        SCOPED_TRACE(c.column);
        LineEntry& e = open(sales);
        e.setSalePriceColumn(QString::fromLatin1(c.column));
        ASSERT_TRUE(e.enterGoods(0, QStringLiteral("6903"), EntryBy::Typed));
        EXPECT_EQ(money(0, "DJ"), QString::fromLatin1(c.dj));
        EXPECT_EQ(money(0, "JE"), QString::fromLatin1(c.dj));
        EXPECT_EQ(money(0, "CBJJ"), QStringLiteral("2.20"));
    }

    // Serials from stock: each line its own cost, the sale price kept.
    LineEntry& e = open(sales);
    ASSERT_TRUE(e.enterGoods(0, QStringLiteral("6901"), EntryBy::Typed));
    PickerWindows::global().serialPick = [](const PickerContext&, const SerialPickRequest&) {
        return std::optional<QList<SerialStockRow>>(twoStockSerials());
    };
    EXPECT_EQ(e.inputSerials(0), 1);
    ASSERT_EQ(lines().rowCount(), 2);
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(money(r, "DJ"), QStringLiteral("7.00"));
        EXPECT_EQ(money(r, "JE"), QStringLiteral("7.00"));
        EXPECT_EQ(cell(r, "DWBM"), QStringLiteral("S1"));
    }
    EXPECT_EQ(money(0, "CBJJ"), QStringLiteral("1000.00"));
    EXPECT_EQ(money(1, "CBJJ"), QStringLiteral("1100.00"));
}
