// The opening stock bill's colour, serial, supplier and price columns, its
// import and its column hot keys, driven offscreen as a user would: typed
// cells, column buttons, function keys, a sheet imported through the import
// dialog; then a bill of such lines approved into the stock table.
#include "bills/OpeningBills.h"
#include "bills/forms/GoodsBillWindow.h"
#include "bills/forms/QC_KCDForm.h"
#include "core/DataModule.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/RecordSetModel.h"
#include "core/forms/DataGrid.h"
#include "core/forms/ImportDataForm.h"
#include "platform/XlsxWriter.h"
#include "support/TestHelpers.h"
#include "support/GridInput.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHome.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace lc;
using namespace lc::bills;
using lc::test::ScriptedInteraction;

namespace {

// Shared setup kept apart from any gtest base, so that both the SQLite-only fixture and the one
// run per database kind can mix it in. Each must call build() from its SetUp and tearDown() from
// its TearDown; openBill() must come before lines(), cell(), grid(), type() or press(), since
// these all go through `window`.
class KcdFixture {
protected:
    // Fills the account set first and connects the data module to it last, so the codes are all in
    // place before the module or a window reads them.
    void build(db::DbKind kind)
    {
        set = std::make_unique<test::TestAccountSet>(kind);
        db::Database& d = set->db();
        // Any warehouse already there is removed, which makes 01 the only one and lets openBill()
        // pick it as index 0.
        d.exec(QStringLiteral("delete from BM_CK"));
        d.insertRow(QStringLiteral("BM_CK"), {{QStringLiteral("BM"), QStringLiteral("01")},
                                              {QStringLiteral("MC"), QStringLiteral("总仓")},
                                              {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
        // The colours are chosen for their overlap: "BS" fits 002 alone, while "黑" occurs in the
        // names of both 001 and 003. Changing a name or its initials changes which lookup branch
        // the tests take.
        for (const auto& [bm, mc, jp] : {std::tuple{"001", "黑色", "HS"}, std::tuple{"002", "白色", "BS"},
                                         std::tuple{"003", "深黑", "SH"}})
            d.insertRow(QStringLiteral("BM_YS"), {{QStringLiteral("BM"), QString::fromUtf8(bm)},
                                                  {QStringLiteral("MC"), QString::fromUtf8(mc)},
                                                  {QStringLiteral("JP"), QString::fromUtf8(jp)},
                                                  {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
        // Both initials start with GHS, so typing "GHS" is ambiguous while the codes S1 and S2
        // each name one supplier.
        for (const auto& [bm, mc, jp] : {std::tuple{"S1", "供货商甲", "GHSJ"}, std::tuple{"S2", "供货商乙", "GHSY"}})
            d.insertRow(QStringLiteral("BM_WLDW"), {{QStringLiteral("BM"), QString::fromUtf8(bm)},
                                                    {QStringLiteral("MC"), QString::fromUtf8(mc)},
                                                    {QStringLiteral("JP"), QString::fromUtf8(jp)},
                                                    {QStringLiteral("DWLX"), 1}});
        addGoods("G1", "S", "5.5"); // a phone: colour and serial
        addGoods("G2", "P", "2");   // an accessory: colour, no serial
        addGoods("G4", "K", "50");  // a card: serial, no colour
        dm = std::make_unique<TFormDM>(home.home());
        dm->connectMain(set->spec());
        LoginState& s = dm->state();
        test::loginAsAdmin(s, QDate(2024, 3, 12));
    }
    void tearDown()
    {
        // The window goes while the data module and the scripted answers it was built with still
        // exist. The picker hooks are process-wide and many capture locals of a test body by
        // reference; those locals are gone by now, so a hook left in place would dangle into the
        // next test.
        window.reset();
        PickerWindows::global().clear();
    }

    // Derives barcode and name from the code, so G1 gets barcode 69G1 and name 货G1, the name the
    // later checks expect. `sx` decides which columns a line accepts, and `jj` is the price a new
    // line starts from.
    void addGoods(const char* bm, const char* sx, const char* jj)
    {
        set->db().insertRow(QStringLiteral("BM_SP"), {{QStringLiteral("BM"), QString::fromLatin1(bm)},
                                                      {QStringLiteral("LB"), QStringLiteral("01")},
                                                      {QStringLiteral("TM"), QString(QStringLiteral("69") + QString::fromLatin1(bm))},
                                                      {QStringLiteral("MC"), QString(QStringLiteral("货") + QString::fromLatin1(bm))},
                                                      {QStringLiteral("PZMC"), QStringLiteral("标配")},
                                                      {QStringLiteral("JLDW"), QStringLiteral("个")},
                                                      {QStringLiteral("SXBM"), QString::fromLatin1(sx)},
                                                      {QStringLiteral("JJ"), QString::fromLatin1(jj)},
                                                      {QStringLiteral("QY_FLAG"), QStringLiteral("T")}});
    }

    // A new bill in warehouse 01, its first line on goods `goods` (none: empty).
    TFormQC_KCD& openBill(const char* goods = nullptr)
    {
        window = std::make_unique<TFormQC_KCD>(*dm, ui);
        window->resize(1200, 600);
        window->show();
        window->findChild<QAction*>(QStringLiteral("tbADD"))->trigger();
        // QComboBox emits activated() only for a user's choice, not for setCurrentIndex(), so the
        // signal is sent by hand to make the window take the warehouse over.
        auto* ck = window->findChild<QComboBox*>(QStringLiteral("DBLookupComboboxEh_CK"));
        ck->setCurrentIndex(0);
        Q_EMIT ck->activated(0);
        if (goods)
            type(0, "SPBM", goods);
        return *window;
    }
    RecordSet& lines() { return window->controller().document().lines(); }
    // Reads the bill's record set rather than the grid's display, so a check sees what is stored
    // even while a cell is being edited.
    QString cell(int row, const char* field) { return lines().row(row).text(QString::fromLatin1(field)); }
    DataGrid* grid() { return window->grid(); }

    // Typed into a cell: true when the entry was taken (the editor closed);
    // a refused entry is given up with Escape, as the user would.
    bool type(int row, const char* field, const QString& text)
    {
        QLineEdit* editor = test::typeIntoEditor(grid(), row, QString::fromLatin1(field), text);
        if (!editor) {
            ADD_FAILURE() << "no editor on " << field;
            return false;
        }
        // An accepted commit still counts as not taken if an editor is open afterwards.
        if (grid()->commitEditor())
            return !grid()->isEditing();
        // A refused entry must leave the editor open. Escape then closes it, so the next type()
        // starts from a grid that is not editing.
        EXPECT_TRUE(grid()->isEditing()) << "a refused entry keeps the cell in edit";
        QTest::keyClick(editor, Qt::Key_Escape);
        return false;
    }
    // Converts from UTF-8, which the Chinese entries need; the field names stay plain Latin-1.
    bool type(int row, const char* field, const char* text) { return type(row, field, QString::fromUtf8(text)); }
    void press(Qt::Key key) { QTest::keyClick(grid()->view(), key); }
    QString currentField()
    {
        // The view's column number is used directly as a field index, so this relies on the model
        // showing the fields in record set order. With no current cell the column is -1 and the
        // result is empty.
        const int column = grid()->view()->currentIndex().column();
        return column < 0 ? QString() : lines().field(column).name.toUpper();
    }
    QString footer(const char* field) { return grid()->footerText(QString::fromLatin1(field)); }
    QString header(const char* field)
    {
        // Header totals are always given with two decimals, whereas footer() returns the grid's
        // own format: a quantity of three reads "3.00" here and "3" there.
        return window->controller().document().value(QString::fromLatin1(field)).value<Decimal>().toString(2);
    }

    // Members are destroyed in reverse order: window, scripted answers, data module, account set,
    // home. Keep the window last and the data module after the account set it connects to.
    test::TestHome home;
    std::unique_ptr<test::TestAccountSet> set;
    std::unique_ptr<TFormDM> dm;
    ScriptedInteraction ui;
    std::unique_ptr<TFormQC_KCD> window;
};

// Column behaviour is checked on SQLite alone; approval, which writes the stock table, has its own
// fixture for the other kinds.
class QC_KCDColumnsTest : public ::testing::Test, protected KcdFixture {
protected:
    void SetUp() override { build(db::DbKind::SQLite); }
    void TearDown() override { tearDown(); }
};

TEST_F(QC_KCDColumnsTest, ColourIsLookedUpPickedOrRefused)
{
    // Each request is logged, so an unchanged count proves that no list opened. The hook reads
    // `answer` by reference at call time: setting it makes the next list return that choice, and
    // resetting it makes the list count as cancelled.
    QList<CodeRequest> asked;
    std::optional<CodeChoice> answer;
    PickerWindows::global().code = [&](const PickerContext&, const CodeRequest& r) {
        asked << r;
        return answer;
    };
    openBill("G1");
    EXPECT_EQ(cell(0, "YSBM"), QStringLiteral("001")); // the first active colour comes with the goods

    // One match by initials, code or name is taken without a list.
    EXPECT_TRUE(type(0, "YSBM", "BS"));
    EXPECT_EQ(cell(0, "YSBM"), QStringLiteral("002"));
    EXPECT_EQ(cell(0, "YSMC"), QStringLiteral("白色"));
    EXPECT_TRUE(asked.isEmpty());

    // Several matches open the colour list with the text; its choice is taken.
    answer = CodeChoice{QStringLiteral("003"), QStringLiteral("深黑")};
    // "黑" is part of both 黑色 (001) and 深黑 (003), so the lookup alone cannot decide and has to ask.
    EXPECT_TRUE(type(0, "YSBM", "黑"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].title, QStringLiteral("商品颜色"));
    EXPECT_EQ(asked[0].table, QStringLiteral("BM_YS"));
    EXPECT_EQ(asked[0].filterText, QStringLiteral("黑"));
    EXPECT_EQ(cell(0, "YSMC"), QStringLiteral("深黑"));

    // No match opens the list too; cancelling it keeps the cell in edit and the colour.
    answer.reset();
    EXPECT_FALSE(type(0, "YSBM", "XX"));
    EXPECT_EQ(asked.last().filterText, QStringLiteral("XX"));
    // type() has already sent Escape here, so this reads the line after the user gave up: still
    // 003 from the previous choice.
    EXPECT_EQ(cell(0, "YSBM"), QStringLiteral("003"));

    // An empty entry empties code and name.
    EXPECT_TRUE(type(0, "YSBM", ""));
    EXPECT_TRUE(cell(0, "YSBM").isEmpty());
    EXPECT_TRUE(cell(0, "YSMC").isEmpty());

    // Card goods take no colour.
    type(0, "SPBM", "G4");
    // The result is left unchecked on purpose: what counts is the message and the empty colour,
    // not whether the editor closed.
    type(0, "YSBM", "BS");
    EXPECT_EQ(ui.lastText(), QStringLiteral("[卡号]类商品不允许输入[颜色]"));
    EXPECT_TRUE(cell(0, "YSBM").isEmpty());

    // A line without goods: the message, nothing stored, the goods column selected.
    const int empty = lines().appendRow();
    // Taken before both attempts on the empty line, so the last check covers the typed colour as
    // well as the hot key.
    const int askedBefore = int(asked.size());
    // Unlike an unknown colour, this entry closes the editor although nothing is stored, because
    // the user is sent to another column.
    EXPECT_TRUE(type(empty, "YSBM", "BS"));
    EXPECT_EQ(ui.lastText(), QStringLiteral("请先输入[商品编码]！"));
    EXPECT_TRUE(cell(empty, "YSBM").isEmpty());
    // Lets any cell change posted during the commit take effect before the current column is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(currentField(), QStringLiteral("SPBM"));
    // The colour key on that line says the same and opens no list.
    press(Qt::Key_F4);
    EXPECT_EQ(ui.lastText(), QStringLiteral("请先输入[商品编码]！"));
    EXPECT_EQ(asked.size(), askedBefore);
}

TEST_F(QC_KCDColumnsTest, ColourTakenOpensTheSerialInputWhenSetSo)
{
    // Counts the serial inputs and keeps what each was asked. Since a request is logged before the
    // answer is built, the first call returns SN-1, the second SN-2 and so on, followed by
    // whatever `extra` holds at that moment.
    QList<SerialInputRequest> inputs;
    QStringList extra; // numbers after the first
    PickerWindows::global().serialInput = [&](const PickerContext&, const SerialInputRequest& r) {
        inputs << r;
        return std::optional<QStringList>(QStringList{QStringLiteral("SN-%1").arg(inputs.size())} + extra);
    };
    // Always answers 002 and fails on any filter text, so a typed colour that wrongly reached the
    // list would be noticed.
    PickerWindows::global().code = [](const PickerContext&, const CodeRequest& r) {
        EXPECT_TRUE(r.filterText.isEmpty()); // the button and the key open the list without text
        return std::optional<CodeChoice>(CodeChoice{QStringLiteral("002"), QStringLiteral("白色")});
    };

    // Off: a colour is only a colour.
    openBill("G1");
    type(0, "YSBM", "HS");
    EXPECT_TRUE(inputs.isEmpty());

    // Switched on while the window is already open, which shows that the setting is read when a
    // colour is taken and not once at opening.
    dm->state().autoSerialInput = true;
    type(0, "YSBM", "BS");
    ASSERT_EQ(inputs.size(), 1);
    EXPECT_EQ(inputs[0].attribute, QStringLiteral("S"));
    EXPECT_EQ(cell(0, "CHKH"), QStringLiteral("SN-1"));

    // The colour key: the colour column, the list, then the serial input on the line's number.
    press(Qt::Key_F4);
    EXPECT_EQ(currentField(), QStringLiteral("YSBM"));
    ASSERT_EQ(inputs.size(), 2);
    // The second input is offered the number the first one stored. A single number coming back
    // overwrites it, so SN-2 replaces SN-1 and the bill keeps one line.
    EXPECT_EQ(inputs[1].current, QStringLiteral("SN-1"));
    EXPECT_EQ(cell(0, "CHKH"), QStringLiteral("SN-2"));
    EXPECT_EQ(lines().rowCount(), 1);

    // Typed with several numbers: the line is split while the cell is written.
    extra = {QStringLiteral("SN-X")};
    // The answer is now SN-3 and SN-X. The record set grows in the middle of the commit, and the
    // entry must still count as taken, with the typed colour 001 on the added line too.
    EXPECT_TRUE(type(0, "YSBM", "HS"));
    ASSERT_EQ(lines().rowCount(), 2);
    EXPECT_EQ(cell(0, "CHKH"), QStringLiteral("SN-3"));
    EXPECT_EQ(cell(1, "CHKH"), QStringLiteral("SN-X"));
    EXPECT_EQ(cell(1, "YSBM"), QStringLiteral("001"));
    extra.clear();

    // Accessories take a colour but no serial: no input opens.
    type(0, "SPBM", "G2");
    type(0, "YSBM", "BS");
    EXPECT_EQ(cell(0, "YSBM"), QStringLiteral("002"));
    // Still the three calls made for G1; neither the change to G2 nor its colour added one.
    EXPECT_EQ(inputs.size(), 3);
}

TEST_F(QC_KCDColumnsTest, SerialListSplitsTheLineIntoLinesOfOne)
{
    // The empty entry in the middle must be skipped: four answers give three lines.
    QStringList answer{QStringLiteral("A1"), QString(), QStringLiteral("A2"), QStringLiteral("A3")};
    PickerWindows::global().serialInput = [&](const PickerContext&, const SerialInputRequest&) {
        return std::optional<QStringList>(answer);
    };
    openBill("G1");
    // A quantity of 5 at 5.5 gives 27.50 before the split. The split does not share the 5 out;
    // each serial's line gets quantity 1, so the total becomes 3 x 5.5 = 16.50.
    type(0, "SL", "5");
    type(0, "DJ", "5.5");
    type(0, "DWBM", "S1");
    EXPECT_EQ(footer("JE"), QStringLiteral("27.50"));

    press(Qt::Key_F5); // 输入串号
    EXPECT_EQ(currentField(), QStringLiteral("CHKH"));
    ASSERT_EQ(lines().rowCount(), 3);
    const QStringList serials{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3")};
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(cell(r, "CHKH"), serials[r]);
        // Every line, the original included, ends with quantity 1 and its amount worked out again,
        // while goods, colour and supplier are carried over.
        EXPECT_EQ(lines().row(r).decimal(QStringLiteral("SL")).toString(2), QStringLiteral("1.00"));
        EXPECT_EQ(lines().row(r).decimal(QStringLiteral("JE")).toString(2), QStringLiteral("5.50"));
        EXPECT_EQ(cell(r, "SPMC"), QStringLiteral("货G1"));
        EXPECT_EQ(cell(r, "YSBM"), QStringLiteral("001"));
        EXPECT_EQ(cell(r, "DWMC"), QStringLiteral("供货商甲"));
    }
    EXPECT_EQ(footer("SL"), QStringLiteral("3"));
    EXPECT_EQ(footer("JE"), QStringLiteral("16.50"));
    // The header totals have to follow the split as well, since they are held in the document
    // apart from the grid's footers.
    EXPECT_EQ(header("ZSL"), QStringLiteral("3.00"));
    EXPECT_EQ(header("ZJE"), QStringLiteral("16.50"));

    // Cancelled input: nothing changes.
    PickerWindows::global().serialInput = [](const PickerContext&, const SerialInputRequest&) {
        // An empty optional means cancelled, which is different from an empty list of numbers.
        return std::optional<QStringList>();
    };
    Q_EMIT grid()->buttonClicked(0, QStringLiteral("CHKH"));
    EXPECT_EQ(lines().rowCount(), 3);
    EXPECT_EQ(cell(0, "CHKH"), QStringLiteral("A1"));

    // Typed serials: stored for goods that take one, refused for the rest.
    EXPECT_TRUE(type(0, "CHKH", " B7 "));
    // The blanks around the typed number are trimmed before it is stored.
    EXPECT_EQ(cell(0, "CHKH"), QStringLiteral("B7"));
    // This line held A2 until its goods changed to an accessory, so the empty cell checked below
    // shows that neither the old number nor B8 remains.
    type(1, "SPBM", "G2");
    type(1, "CHKH", "B8");
    EXPECT_EQ(ui.lastText(), QStringLiteral("[配件]类商品不允许输入[串号卡号]"));
    EXPECT_TRUE(cell(1, "CHKH").isEmpty());
    const int empty = lines().appendRow();
    type(empty, "CHKH", "B9");
    EXPECT_EQ(ui.lastText(), QStringLiteral("请先输入[商品编码]！"));
    EXPECT_TRUE(cell(empty, "CHKH").isEmpty());
}

TEST_F(QC_KCDColumnsTest, SupplierIsLookedUpPickedOrEmptied)
{
    openBill("G1");
    EXPECT_TRUE(type(0, "DWBM", "S1"));
    EXPECT_EQ(cell(0, "DWMC"), QStringLiteral("供货商甲"));

    // Initials of two suppliers: the match list; its choice is taken.
    PickerWindows::global().partnerMatches = [](const PickerContext&, RecordSet& matches) {
        // The hook answers by moving the current row of the match set and returning true. The last
        // match is S2, which differs from the S1 already on the line, so the change can be seen.
        matches.setCurrentRow(matches.rowCount() - 1);
        return true;
    };
    EXPECT_TRUE(type(0, "DWBM", "GHS"));
    EXPECT_EQ(cell(0, "DWBM"), QStringLiteral("S2"));
    EXPECT_EQ(cell(0, "DWMC"), QStringLiteral("供货商乙"));
    // The list cancelled: the cell stays in edit, the line keeps its supplier.
    PickerWindows::global().partnerMatches = [](const PickerContext&, RecordSet&) { return false; };
    // Cancelling and finding nothing both refuse the entry but treat the line differently: here S2
    // stays, while the unknown text below empties the supplier, and the Escape sent by type() does
    // not bring it back.
    EXPECT_FALSE(type(0, "DWBM", "GHS"));
    EXPECT_EQ(cell(0, "DWBM"), QStringLiteral("S2"));

    // No match: the warning, the supplier emptied, the cell kept for another try.
    EXPECT_FALSE(type(0, "DWBM", "NOPE"));
    EXPECT_EQ(ui.lastText(), QStringLiteral("无符合条件的供货商！"));
    EXPECT_TRUE(cell(0, "DWBM").isEmpty());
    EXPECT_TRUE(cell(0, "DWMC").isEmpty());

    // The button: the partner picker for suppliers.
    PickerWindows::global().partner = [](const PickerContext&, const PartnerRequest& r) {
        // The picker serves several partner kinds, so the request has to name the supplier kind.
        EXPECT_EQ(r.kind, QStringLiteral("GHS"));
        return std::optional<CodeChoice>(CodeChoice{QStringLiteral("S1"), QStringLiteral("供货商甲")});
    };
    Q_EMIT grid()->buttonClicked(0, QStringLiteral("DWBM"));
    EXPECT_EQ(cell(0, "DWMC"), QStringLiteral("供货商甲"));

    // An empty entry empties it.
    EXPECT_TRUE(type(0, "DWBM", ""));
    EXPECT_TRUE(cell(0, "DWBM").isEmpty());
    EXPECT_TRUE(cell(0, "DWMC").isEmpty());
}

TEST_F(QC_KCDColumnsTest, PriceAndAmountTextFollowTheNumericRule)
{
    openBill("G1");
    // One entry with the exact message it must raise, or an empty message when it must be
    // accepted.
    struct Case {
        const char* field;
        const char* text;
        const char* message; // empty: taken
    };
    // The refusals cover text that is no number, nine integer digits and five decimals. The
    // accepted entries come last, price before amount, because the checks after the loop read the
    // values they leave behind.
    const Case cases[] = {
        {"DJ", "abc", "[单价]的值[abc]不是合法的数字！"},
        {"DJ", "123456789", "对于[单价]的值[123456789],其整数部分超出允许范围！"},
        {"DJ", "1.23456", "对于[单价]的值[1.23456],其小数部分超出允许范围！"},
        {"JE", "9x", "[金额]的值[9x]不是合法的数字！"},
        {"DJ", "7.25", ""},
        {"JE", "8", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The stored value and an emptied message log are the baseline for each case, so a message
        // left from the previous case cannot satisfy the next one.
        const QString before = cell(0, c.field);
        ui.clear();
        const bool taken = type(0, c.field, c.text);
        if (*c.message) {
            EXPECT_FALSE(taken);
            EXPECT_EQ(ui.lastText(), QString::fromUtf8(c.message));
            EXPECT_EQ(cell(0, c.field), before);
        } else {
            EXPECT_TRUE(taken);
            EXPECT_TRUE(ui.shown().isEmpty());
        }
    }
    // Entering the amount 8 leaves the price at 7.25: a typed amount stands on its own and both
    // totals follow it.
    EXPECT_EQ(lines().row(0).decimal(QStringLiteral("DJ")).toString(2), QStringLiteral("7.25"));
    EXPECT_EQ(footer("JE"), QStringLiteral("8.00"));
    EXPECT_EQ(header("ZJE"), QStringLiteral("8.00"));
}

TEST_F(QC_KCDColumnsTest, HotKeysMoveToTheWarehouseAndTheGoodsColumn)
{
    openBill("G1");
    // A widget reports focus only inside the active window, so the final check needs this one
    // activated.
    QApplication::setActiveWindow(window.get());
    // Starts on the price column so that the goods key really has to move.
    grid()->view()->setCurrentIndex(grid()->view()->model()->index(0, grid()->columnOf(QStringLiteral("DJ"))));
    press(Qt::Key_F6); // 明细表格
    EXPECT_EQ(currentField(), QStringLiteral("SPBM"));
    press(Qt::Key_F4); // the colour column, even when the list is cancelled
    EXPECT_EQ(currentField(), QStringLiteral("YSBM"));
    QTest::keyClick(grid()->view(), Qt::Key_2, Qt::ControlModifier); // 仓库
    EXPECT_TRUE(window->findChild<QComboBox*>(QStringLiteral("DBLookupComboboxEh_CK"))->hasFocus());
}

TEST_F(QC_KCDColumnsTest, ImportedLinesAreCompletedFromGoodsAndColours)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("期初.xlsx"));
    SheetTable t;
    t.columns = {{QStringLiteral("编码"), SheetColumnType::Text},
                 {QStringLiteral("颜色编码"), SheetColumnType::Text},
                 {QStringLiteral("颜色"), SheetColumnType::Text},
                 {QStringLiteral("串号"), SheetColumnType::Text},
                 {QStringLiteral("数量"), SheetColumnType::Decimal, 2},
                 {QStringLiteral("单价"), SheetColumnType::Decimal, 2}};
    // One row per way of completing a line: G1 brings only a colour name, G2 only a colour code,
    // and G9 is no known goods.
    t.rows = {{QStringLiteral("G1"), QVariant(), QStringLiteral("白色"), QStringLiteral("X1"), QStringLiteral("1"),
               QStringLiteral("100")},
              {QStringLiteral("G2"), QStringLiteral("003"), QVariant(), QVariant(), QStringLiteral("4"),
               QStringLiteral("2.5")},
              {QStringLiteral("G9"), QVariant(), QVariant(), QVariant(), QStringLiteral("1"), QStringLiteral("1")}};
    writeXlsxTable(path, t);

    // The bill already holds a G1 line of 1 x 5.5, so imported rows are appended at index 1 and
    // the totals include that first line.
    openBill("G1");
    // Triggering the import blocks in the modal dialog, so the steps are queued first and run
    // inside the dialog's event loop. An ASSERT in the lambda leaves only the lambda; this flag
    // tells the test body whether the steps got through.
    bool driven = false;
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<ImportDataForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(form->openSource(path));
        const QList<ImportMapItem>& items = form->dataImport().map().items();
        const QList<std::pair<const char*, const char*>> map = {{"SPBM", "编码"}, {"YSBM", "颜色编码"},
                                                                {"YSMC", "颜色"}, {"CHKH", "串号"},
                                                                {"SL", "数量"},   {"DJ", "单价"}};
        // setSheetColumn() wants the position in the map, so each field is searched by name,
        // ignoring case, and not assumed to sit at a fixed index.
        for (const auto& [fieldName, column] : map)
            for (int i = 0; i < items.size(); ++i)
                if (items[i].field.compare(QLatin1String(fieldName), Qt::CaseInsensitive) == 0)
                    form->setSheetColumn(i, QString::fromUtf8(column));
        // The answer is queued beforehand because importRows() asks its question before it
        // returns.
        ui.answerYes(); // "您确信要导入数据吗?"
        EXPECT_TRUE(form->importRows());
        driven = true;
        // Closes the dialog, which lets the blocked trigger() call return.
        form->reject();
    });
    window->findChild<QAction*>(QStringLiteral("tbImport"))->trigger();
    ASSERT_TRUE(driven);

    // The unknown goods G9 stay out, named in the closing message.
    EXPECT_EQ(ui.lastText(), QStringLiteral("已导入2行，以下1行未导入：\n第5行：[商品编码]的值[G9]不存在！"));
    ASSERT_EQ(lines().rowCount(), 3);
    // Names, attribute and unit from the goods; the colour code from its name.
    EXPECT_EQ(cell(1, "SPMC"), QStringLiteral("货G1"));
    EXPECT_EQ(cell(1, "PZMC"), QStringLiteral("标配"));
    EXPECT_EQ(cell(1, "SXBM"), QStringLiteral("S"));
    EXPECT_EQ(cell(1, "JLDW"), QStringLiteral("个"));
    EXPECT_EQ(cell(1, "YSBM"), QStringLiteral("002"));
    EXPECT_EQ(cell(1, "CHKH"), QStringLiteral("X1"));
    // The colour name from its code.
    EXPECT_EQ(cell(2, "SPMC"), QStringLiteral("货G2"));
    EXPECT_EQ(cell(2, "YSMC"), QStringLiteral("深黑"));
    // The sheet has no amount column, so 10.00 is worked out from 4 x 2.5.
    EXPECT_EQ(lines().row(2).decimal(QStringLiteral("JE")).toString(2), QStringLiteral("10.00"));
    // The totals of all lines.
    EXPECT_EQ(header("ZSL"), QStringLiteral("6.00"));
    // 5.50 from the line typed first, 1 x 100 and 4 x 2.5 make 115.50; the quantities are 1 + 1 +
    // 4.
    EXPECT_EQ(header("ZJE"), QStringLiteral("115.50"));
    EXPECT_EQ(footer("JE"), QStringLiteral("115.50"));
}

// A kind made of a descriptor and a declared layout only: goods come from
// the warehouse's stock; without a warehouse its box takes the focus.
TEST_F(QC_KCDColumnsTest, DeclaredLayoutBindsTheStockEntryOfAnotherKind)
{
    // Starts from the opening bill's descriptor and changes only where goods, price and serials
    // come from. Static storage keeps it, like the two arrays below, alive longer than the window.
    static const BillDescriptor stockOut = [] {
        BillDescriptor d = openingStockBill();
        d.lineEntry.stockJoin = true;
        d.lineEntry.offerNewGoods = false;
        d.lineEntry.price = LinePriceSource::StockCost;
        d.lineEntry.serials = SerialSource::Stock;
        return d;
    }();
    // The flags are what the checks below read back: `cost` on DJ and JE yields the cost list
    // "[DJ][JE]", and JE, not being editable, becomes a read-only field.
    static constexpr GridColumn columns[] = {
        {.field = "SPBM", .title = "商品编码", .width = 11, .editable = true, .button = true},
        {.field = "SPMC", .title = "商品名称", .width = 15},
        {.field = "YSBM", .title = "颜色", .width = 6, .editable = true, .button = true},
        {.field = "CHKH", .title = "串号卡号", .width = 18, .editable = true, .button = true},
        {.field = "SL", .title = "数量", .width = 7, .editable = true, .footer = true},
        {.field = "DJ", .title = "单价", .width = 8, .editable = true, .cost = true, .numeric = true},
        {.field = "JE", .title = "金额", .width = 9, .footer = true, .cost = true},
    };
    static constexpr BillHeaderField header[] = {{.field = "CKBM",
                                                  .nameField = "CKMC",
                                                  .caption = "仓库：",
                                                  .objectName = "Box_CK",
                                                  .hotKeyAction = "focusWarehouse"}};
    // The stock cost of 900 is far from G1's own price of 5.5, so the final amount shows which
    // source the price came from.
    set->db().insertRow(QStringLiteral("KC_KCDTB"), {{QStringLiteral("CKBM"), QStringLiteral("01")},
                                                     {QStringLiteral("SPBM"), QStringLiteral("G1")},
                                                     {QStringLiteral("YSBM"), QStringLiteral("001")},
                                                     {QStringLiteral("YSMC"), QStringLiteral("黑色")},
                                                     {QStringLiteral("CHKH"), QStringLiteral("860000000000001")},
                                                     {QStringLiteral("KCSL"), 1},
                                                     {QStringLiteral("CBJJ"), 900}});
    auto w = std::make_unique<TGoodsBillWindow>(*dm, ui, stockOut, BillLayout{.columns = columns, .header = header});
    w->resize(1000, 500);
    w->show();
    QApplication::setActiveWindow(w.get());
    w->findChild<QAction*>(QStringLiteral("tbADD"))->trigger();
    // Clears whatever warehouse the new bill starts with, so the goods entry must run into the
    // missing-warehouse case.
    w->controller().document().setValue(QStringLiteral("CKBM"), QString());
    DataGrid* g = w->grid();
    EXPECT_EQ(g->extraCostList(), QStringLiteral("[DJ][JE]"));
    EXPECT_TRUE(g->model()->recordSet()->field(QStringLiteral("JE")).readOnly);
    EXPECT_TRUE(g->isButtonColumn(g->columnOf(QStringLiteral("CHKH"))));

    // The fixture's type() works on its own `window`, so the steps are spelled out for this local
    // one.
    QLineEdit* editor = test::typeIntoEditor(g, 0, QStringLiteral("SPBM"), QStringLiteral("G1"));
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(g->commitEditor());
    EXPECT_EQ(ui.lastText(), QStringLiteral("请先填写[仓库]！"));
    QTest::keyClick(editor, Qt::Key_Escape);
    auto* box = w->findChild<QComboBox*>(QStringLiteral("Box_CK"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->hasFocus());

    box->setCurrentIndex(0);
    Q_EMIT box->activated(0);
    editor = test::typeIntoEditor(g, 0, QStringLiteral("SPBM"), QStringLiteral("G1"));
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(g->commitEditor());
    const RecordSet& l = w->controller().document().lines();
    // Only the goods code was typed; serial and colour come from the single matching stock row.
    EXPECT_EQ(l.row(0).text(QStringLiteral("CHKH")), QStringLiteral("860000000000001"));
    EXPECT_EQ(l.row(0).text(QStringLiteral("YSBM")), QStringLiteral("001"));
    EXPECT_EQ(g->footerText(QStringLiteral("JE")), QStringLiteral("900.00"));
    // Queued before the window is destroyed, because the prompt comes up while it closes.
    ui.answerYes(); // the close prompt of the unsaved bill
    w.reset();
}

// Approval on both kinds of database.
class QC_KCDPostingTest : public test::DbTest, protected KcdFixture {
protected:
    void SetUp() override
    {
        // A skip inside the base SetUp returns only from that function, so it has to be tested
        // here before build() uses the database kind. TearDown runs even then, with `window` still
        // null, which reset() accepts.
        DbTest::SetUp();
        if (IsSkipped())
            return;
        build(kind());
    }
    void TearDown() override { tearDown(); }
};

TEST_P(QC_KCDPostingTest, ApprovedLinesPostColourSerialAndSupplier)
{
    PickerWindows::global().serialInput = [](const PickerContext&, const SerialInputRequest&) {
        return std::optional<QStringList>(QStringList{QStringLiteral("M1"), QStringLiteral("M2")});
    };
    openBill("G1");
    type(0, "YSBM", "BS");
    type(0, "DJ", "1999.5");
    type(0, "DWBM", "S1");
    // Pressed after colour, price and supplier are filled in, so that both serial lines inherit
    // them.
    press(Qt::Key_F5);
    ASSERT_EQ(lines().rowCount(), 2);
    // The second goods, but the third line: the split has made two lines, so the index is 2.
    const int second = lines().appendRow();
    type(second, "SPBM", "G2");
    // No price or colour is typed for G2. They come with the goods, price 2 and the first colour
    // 001, hence the 6.00 expected below.
    type(second, "SL", "3");
    type(second, "DWBM", "S2");

    window->findChild<QAction*>(QStringLiteral("tbSave"))->trigger();
    // Approval works on the saved bill, so a failed save ends the test here.
    ASSERT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    window->btOKClick();
    ASSERT_EQ(ui.lastText(), QStringLiteral("审核通过成功！"));

    // Sorting by goods and serial gives both kinds of database the same row order, and formatting
    // the numbers with two decimals gives them the same text.
    db::Query q = set->db().query(QStringLiteral("select CKBM,SPBM,YSBM,YSMC,CHKH,SXBM,DWBM,DWMC,KCSL,KCJE,CBJJ "
                                                 "from KC_KCDTB order by SPBM,CHKH"));
    QStringList rows;
    while (q.next()) {
        QStringList r;
        for (const char* f : {"CKBM", "SPBM", "YSBM", "YSMC", "CHKH", "SXBM", "DWBM", "DWMC"})
            r << q.text(QString::fromLatin1(f));
        for (const char* f : {"KCSL", "KCJE", "CBJJ"})
            r << q.decimal(QString::fromLatin1(f)).toString(2);
        rows << r.join(QLatin1Char('|'));
    }
    EXPECT_EQ(rows, (QStringList{QStringLiteral("01|G1|002|白色|M1|S|S1|供货商甲|1.00|1999.50|1999.50"),
                                 QStringLiteral("01|G1|002|白色|M2|S|S1|供货商甲|1.00|1999.50|1999.50"),
                                 QStringLiteral("01|G2|001|黑色||P|S2|供货商乙|3.00|6.00|2.00")}));
    // 2 x 1999.50 + 3 x 2.00 = 4005, a value a double holds exactly, so a plain comparison will
    // do.
    EXPECT_EQ(set->db().scalar(QStringLiteral("select ZJE from QCKCD_ZB")).toString().toDouble(), 4005.0);

    // An approved bill's column buttons open nothing.
    int opened = 0;
    // All three pickers are replaced by counters only after approval, so the serial input used
    // earlier does not count.
    PickerWindows::global().code = [&](const PickerContext&, const CodeRequest&) {
        ++opened;
        return std::optional<CodeChoice>();
    };
    PickerWindows::global().partner = [&](const PickerContext&, const PartnerRequest&) {
        ++opened;
        return std::optional<CodeChoice>();
    };
    PickerWindows::global().serialInput = [&](const PickerContext&, const SerialInputRequest&) {
        ++opened;
        return std::optional<QStringList>();
    };
    for (const char* field : {"YSBM", "CHKH", "DWBM"})
        Q_EMIT grid()->buttonClicked(0, QString::fromLatin1(field));
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(lines().rowCount(), 3);
}

LC_INSTANTIATE_DB_TESTS(QC_KCDPostingTest);

} // namespace
