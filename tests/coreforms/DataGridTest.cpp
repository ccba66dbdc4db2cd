// The data grid of every window: footer sums, layouts per operator, cost
// columns, sorting by title, check-box and button cells, editors committed
// before a save; the "表栏设置" dialog.
#include "core/GridLayouts.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/RecordSetModel.h"
#include "core/db/Database.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "core/forms/GridLayout.h"
#include "platform/XlsxWriter.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "support/TestHelpers.h"

using namespace lc;
using namespace lc::literals;
using lc::test::ScriptedInteraction;
using lc::test::TestAccountSet;

namespace {

using lc::test::field;

// Goods lines held in memory: code, name, quantity, cost price, retail
// price, amount, boxes, gift flag.
void defineLines(RecordSet& rows)
{
    // Only this field gets a width. The editor test relies on it: its BM editors must stop at 10
    // characters, while fields without a width keep QLineEdit's own limit of 32767.
    RecordField code = field(QStringLiteral("BM"), FieldType::Text, QStringLiteral("编码"));
    code.width = 10;
    rows.defineField(code);
    rows.defineField(field(QStringLiteral("MC"), FieldType::Text, QStringLiteral("名称")));
    rows.defineField(field(QStringLiteral("SL"), FieldType::Decimal, QStringLiteral("数量"), 2));
    rows.defineField(field(QStringLiteral("JJ"), FieldType::Decimal, QStringLiteral("进价"), 2));
    rows.defineField(field(QStringLiteral("LSJ"), FieldType::Decimal, QStringLiteral("零售价"), 2));
    rows.defineField(field(QStringLiteral("JE"), FieldType::Decimal, QStringLiteral("金额"), 2));
    rows.defineField(field(QStringLiteral("XS"), FieldType::Integer, QStringLiteral("箱数")));
    rows.defineField(field(QStringLiteral("ZP"), FieldType::Flag, QStringLiteral("赠品")));
    // Opened once all fields are defined, with no rows in it, so each test starts from the lines
    // it adds itself.
    rows.openEmpty();
}

// One price goes into both JJ and LSJ, and JE is worked out here once: 3 pieces at 0.1 store 0.30.
// Nothing in these helpers works JE out again, so a test that later edits JJ still finds the old
// amount in the JE sum.
void addLine(RecordSet& rows, const QString& code, const QString& name, const Decimal& qty, const Decimal& price,
             qint64 boxes, bool gift = false)
{
    const int r = rows.appendRow();
    rows.setValue(r, QStringLiteral("BM"), code);
    rows.setValue(r, QStringLiteral("MC"), name);
    rows.setDecimal(r, QStringLiteral("SL"), qty);
    rows.setDecimal(r, QStringLiteral("JJ"), price);
    rows.setDecimal(r, QStringLiteral("LSJ"), price);
    rows.setDecimal(r, QStringLiteral("JE"), (qty * price).rounded(2));
    rows.setValue(r, QStringLiteral("XS"), boxes);
    // Flags are held as the texts T and F, not as booleans; reading them back goes through flag().
    rows.setValue(r, QStringLiteral("ZP"), gift ? QStringLiteral("T") : QStringLiteral("F"));
}

// The index comes from the view's own model, because view calls such as visualRect, edit and
// setCurrentIndex expect indexes of the model the view shows. The column is looked up by field
// name, so tests do not depend on the order in which fields were defined.
QModelIndex cell(DataGrid& grid, int row, const QString& name)
{
    return grid.view()->model()->index(row, grid.columnOf(name));
}

// visualRect answers in viewport coordinates, so the click has to go to the viewport and not to
// the view. With no offset it lands on the centre of the cell, which is where the check box of a
// flag cell is drawn. The grid must be laid out first and the cell must not be scrolled out of
// sight.
void clickCell(DataGrid& grid, int row, const QString& name, QPoint offset = {})
{
    const QRect r = grid.view()->visualRect(cell(grid, row, name));
    QTest::mouseClick(grid.view()->viewport(), Qt::LeftButton, {}, r.center() + offset);
}

void clickTitle(DataGrid& grid, const QString& name)
{
    QHeaderView* header = grid.view()->horizontalHeader();
    const int c = grid.columnOf(name);
    // The section's viewport position allows for scrolling and for moved columns. Aiming at the
    // middle of the section keeps the click away from its edges, where a header starts a resize
    // instead of reporting a click on the title.
    const QPoint p(header->sectionViewportPosition(c) + header->sectionSize(c) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, p);
}

// Clicks, cell rectangles and editors need a window that is really laid out, hence the wait. The
// ASSERT leaves only this helper when it fails; the calling test records the failure and goes on.
void showGrid(DataGrid& grid)
{
    grid.resize(900, 360);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
}

// Three lines in memory with a grid over them. Quantities are 3, 2 and 1, prices 0.1, 0.2 and 0.7,
// amounts 0.30, 0.40 and 0.70, boxes 1, 2 and 4; only A02 is a gift. The sums and sort orders
// expected in the tests follow from these figures.
class DataGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        defineLines(rows);
        addLine(rows, QStringLiteral("A01"), QStringLiteral("手机壳"), 3_dec, 0.1_dec, 1);
        addLine(rows, QStringLiteral("A02"), QStringLiteral("充电器"), 2_dec, 0.2_dec, 2, true);
        addLine(rows, QStringLiteral("A03"), QStringLiteral("数据线"), 1_dec, 0.7_dec, 4);
        // Makes the three lines the unchanged state. Without it hasPendingChanges would be true
        // before a test has edited anything, and rejectChanges in the bulk test could not come
        // back to three rows.
        rows.acceptChanges();
        grid.setRecordSet(&rows);
    }

    // The order of the members matters: rows keeps a pointer to ui and grid one to rows. Members
    // are destroyed in reverse, so the grid goes first and does not outlive what it points to.
    ScriptedInteraction ui;
    RecordSet rows{&ui};
    DataGrid grid;
};

} // namespace

TEST_F(DataGridTest, FooterShowsExactSums)
{
    showGrid(grid);
    // The list names xs in lower case and the sum still appears under XS, so field names match
    // whatever their case. MC is both the label field and in the list; the label wins there.
    setGridFooter(grid, QStringLiteral("MC"), {QStringLiteral("JE"), QStringLiteral("xs"), QStringLiteral("JJ"),
                                               QStringLiteral("MC")});
    EXPECT_EQ(grid.footerText(QStringLiteral("MC")), QStringLiteral("合计(记录:3)"));
    // 0.1 + 0.2 + 0.7 is 1.00 exactly, not 0.9999999999999999.
    EXPECT_EQ(grid.footerText(QStringLiteral("JJ")), QStringLiteral("1.00"));
    // The stored amounts are summed: 0.30 + 0.40 + 0.70 = 1.40.
    EXPECT_EQ(grid.footerText(QStringLiteral("JE")), QStringLiteral("1.40"));
    EXPECT_EQ(grid.footerText(QStringLiteral("XS")), QStringLiteral("7"));
    EXPECT_EQ(grid.footerText(QStringLiteral("SL")), QString()); // not in the list
    EXPECT_EQ(grid.footerText(QStringLiteral("BM")), QString());

    // The sums follow edits, new rows and filters.
    ASSERT_TRUE(grid.model()->setData(grid.model()->index(0, grid.columnOf(QStringLiteral("JJ"))),
                                      QStringLiteral("0.15")));
    // After the edit and this line the prices are 0.15, 0.2, 0.7 and 0.05, which make 1.10 over
    // four records. The edit went through the grid's model and the new line through the record
    // set; the footer has to follow both.
    addLine(rows, QStringLiteral("A04"), QStringLiteral("耳机"), 1_dec, 0.05_dec, 1);
    EXPECT_EQ(grid.footerText(QStringLiteral("JJ")), QStringLiteral("1.10"));
    EXPECT_EQ(grid.footerText(QStringLiteral("MC")), QStringLiteral("合计(记录:4)"));
    // Filtering out A03 takes its 0.7 from the sum, 1.10 - 0.70 = 0.40, so footers cover the rows
    // shown and not all rows held.
    rows.setFilter([](const RecordRow& r) { return r.text(QStringLiteral("BM")) != QLatin1String("A03"); });
    EXPECT_EQ(grid.footerText(QStringLiteral("JJ")), QStringLiteral("0.40"));
    EXPECT_EQ(grid.columnSum(grid.columnOf(QStringLiteral("JJ"))), 0.4_dec);

    // Plain label; a label field the grid does not have shows sums only.
    setGridFooter(grid, QStringLiteral("MC"), {QStringLiteral("JE")}, true);
    // The last argument true drops the record count and leaves the bare label.
    EXPECT_EQ(grid.footerText(QStringLiteral("MC")), QStringLiteral("合计"));
    setGridFooter(grid, QStringLiteral("NONE"), {QStringLiteral("JE")});
    EXPECT_EQ(grid.footerText(QStringLiteral("MC")), QString());
    // Still filtered, so 0.30 + 0.40 + 0.05 = 0.75. The first amount is still 0.30 although its
    // price was edited to 0.15, since the edit changed JJ alone.
    EXPECT_EQ(grid.footerText(QStringLiteral("JE")), QStringLiteral("0.75"));
    grid.clearGridFooter();
    EXPECT_EQ(grid.footerText(QStringLiteral("JE")), QString());
}

TEST_F(DataGridTest, AGridShownAnotherSetNoLongerFollowsTheFirst)
{
    showGrid(grid);
    ScriptedInteraction otherUi;
    RecordSet other{&otherUi};
    defineLines(other);
    addLine(other, QStringLiteral("B01"), QStringLiteral("耳机"), 1_dec, 1_dec, 1);
    addLine(other, QStringLiteral("B02"), QStringLiteral("贴膜"), 1_dec, 1_dec, 1);
    grid.setRecordSet(&other);
    grid.setRecordSet(&other); // shown again: still one connection
    // The two sets are put on different rows on purpose. If the grid still listened to the first
    // one, its move to row 1 would drag the view along and the next check would read 1.
    other.setCurrentRow(0);
    rows.setCurrentRow(1);
    EXPECT_EQ(grid.view()->currentIndex().row(), 0);
    rows.setValue(1, QStringLiteral("MC"), QStringLiteral("改名"));
    // Two is the row count of the second set; the first has three, so a model still bound to it
    // would show here.
    EXPECT_EQ(grid.view()->model()->rowCount(), 2);
    other.setCurrentRow(1);
    EXPECT_EQ(grid.view()->currentIndex().row(), 1);
    // The reverse direction: a move in the view is passed to the set on show, while the first set
    // stays on the row it was given above.
    grid.view()->setCurrentIndex(grid.view()->model()->index(0, 1));
    EXPECT_EQ(other.currentRow(), 0);
    EXPECT_EQ(rows.currentRow(), 1);
}

TEST_F(DataGridTest, TitleClickSortsAscendingThenDescending)
{
    showGrid(grid);
    QSignalSpy sorted(&grid, &DataGrid::sorted);
    // Ascending by price gives A01 (0.1), A02 (0.2), A03 (0.7). That is also the order in which
    // the lines were added, so it is the second click, which brings A03 to the top, that proves
    // the rows really move.
    clickTitle(grid, QStringLiteral("JJ"));
    ASSERT_EQ(sorted.size(), 1);
    EXPECT_EQ(rows.row(0).text(QStringLiteral("BM")), QStringLiteral("A01"));
    EXPECT_EQ(rows.row(2).text(QStringLiteral("BM")), QStringLiteral("A03"));
    QHeaderView* header = grid.view()->horizontalHeader();
    EXPECT_EQ(header->sortIndicatorSection(), grid.columnOf(QStringLiteral("JJ")));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);

    clickTitle(grid, QStringLiteral("JJ"));
    EXPECT_EQ(rows.row(0).text(QStringLiteral("BM")), QStringLiteral("A03"));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // The third click returns to ascending: the title switches between two orders and has no
    // unsorted step in between.
    clickTitle(grid, QStringLiteral("JJ"));
    EXPECT_EQ(rows.row(0).text(QStringLiteral("BM")), QStringLiteral("A01"));

    // Another column starts ascending again; text in the locale's order.
    clickTitle(grid, QStringLiteral("MC"));
    // One key, not two: a click on another title replaces the sort and does not add to it.
    EXPECT_EQ(rows.sortKeys().size(), 1);
    EXPECT_TRUE(rows.sortKeys().first().ascending);
    EXPECT_EQ(header->sortIndicatorSection(), grid.columnOf(QStringLiteral("MC")));

    // A sort the window sets itself shows its marker; none clears it.
    rows.sort({});
    EXPECT_FALSE(header->isSortIndicatorShown());
}

TEST_F(DataGridTest, CheckBoxAndButtonCells)
{
    QSignalSpy clicked(&grid, &DataGrid::buttonClicked);
    grid.setButtonColumn(QStringLiteral("MC"), QStringLiteral("…"));
    showGrid(grid);

    // Row 0 starts as F and row 1 as T, so the two clicks cover switching on and switching off.
    // One click is enough, without selecting the cell first, and the change counts as pending like
    // any other edit.
    clickCell(grid, 0, QStringLiteral("ZP"));
    EXPECT_TRUE(rows.row(0).flag(QStringLiteral("ZP")));
    clickCell(grid, 1, QStringLiteral("ZP"));
    EXPECT_FALSE(rows.row(1).flag(QStringLiteral("ZP")));
    EXPECT_TRUE(rows.hasPendingChanges());

    // Row 0 is T from the click above. If a read-only flag could still be clicked it would turn to
    // F here.
    rows.setReadOnly(QStringLiteral("ZP"), true);
    clickCell(grid, 0, QStringLiteral("ZP"));
    EXPECT_TRUE(rows.row(0).flag(QStringLiteral("ZP")));

    // The button at the right edge of the cell, not the text part.
    const QRect r = grid.view()->visualRect(cell(grid, 2, QStringLiteral("MC")));
    // Four pixels inside the right edge hits the button; the later click four pixels inside the
    // left edge hits the text and must leave the count at one. The signal carries the row and the
    // field name, here 2 and MC, not a column number.
    QTest::mouseClick(grid.view()->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 4, r.center().y()));
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked.first().at(0).toInt(), 2);
    EXPECT_EQ(clicked.first().at(1).toString(), QStringLiteral("MC"));
    QTest::mouseClick(grid.view()->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 4, r.center().y()));
    EXPECT_EQ(clicked.size(), 1);
}

// Cells drawn the way the style draws an item of a view, as the grid drew
// them before it drew plain text cells itself: text cells through
// CE_ItemViewItem, flag cells as the background and a check box, button
// cells with a push button at their right.
class StyleCellDelegate : public QStyledItemDelegate {
public:
    // Serves as the yardstick for the pixel comparison below. initStyleOption fills the copied
    // option with the text, alignment and colours the model gives, and everything after that is
    // drawn by the style of the widget.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QStyle* style = opt.widget->style();
        if (index.data(RecordSetModel::FieldTypeRole).toInt() == int(FieldType::Flag)) {
            // The style would draw its own check box at the left, beside the text. With the
            // indicator and the text removed, this call leaves just the background and selection,
            // and the box is drawn separately in the middle of the cell.
            opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
            opt.text.clear();
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
            QStyleOptionViewItem box = opt;
            const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, option.widget);
            const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, &option, option.widget);
            box.rect = QRect(option.rect.center().x() - w / 2, option.rect.center().y() - h / 2, w, h);
            // The three check states exclude each other, so all are cleared before exactly one is
            // set; otherwise a state left from the copied option could be drawn as well.
            box.state &= ~(QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange);
            box.state |= index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
            // A flag the user cannot tick, such as one in a read-only column, is drawn with a
            // disabled box.
            if (!(index.flags() & Qt::ItemIsUserCheckable))
                box.state &= ~QStyle::State_Enabled;
            style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, opt.widget);
            return;
        }
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        if (!buttonCaption.isEmpty() && index.column() == buttonColumn) {
            const QRect cell = option.rect;
            // The button is as wide as its caption plus 10, but at least as wide as the cell is
            // high and at most as wide as the cell. With a caption of 12 pixels in a cell 140 wide
            // and 30 high: 12 + 10 = 22, raised to 30.
            const int w = std::min(cell.width(),
                                   std::max(option.fontMetrics.horizontalAdvance(buttonCaption) + 10, cell.height()));
            QStyleOptionButton b;
            // QRect::right() is the last pixel inside the cell. For w = 30 the button starts at
            // right - 29 and is 29 wide, so it ends one pixel before the cell does; one pixel is
            // also left free above and below.
            b.rect = QRect(cell.right() - w + 1, cell.top() + 1, w - 1, cell.height() - 2);
            b.text = buttonCaption;
            b.state = QStyle::State_Enabled | QStyle::State_Raised;
            style->drawControl(QStyle::CE_PushButton, &b, painter, option.widget);
        }
    }

    QString buttonCaption;
    // No column has the number -1, so no button is drawn until a test sets both the caption and
    // the column.
    int buttonColumn = -1;
};

TEST_F(DataGridTest, CellsAreDrawnAsTheStyleDrawsThem)
{
    // Texts that fit, are elided, take two lines, mix Chinese and figures,
    // or are empty; numbers to the right, a text centred; a grey row, a red
    // cell, a selected cell and the current one; a frozen column, a button
    // column and check boxes.
    addLine(rows, QStringLiteral("A04"), QStringLiteral("华为 Mate 60 Pro 12+512G 雅丹黑 全网通 5G 手机 超长的名称"), 12_dec,
            1999.5_dec, 120);
    addLine(rows, QStringLiteral("A05"), QString(), 0_dec, 0_dec, 0, true);
    addLine(rows, QStringLiteral("A06"), QStringLiteral("两行\n的名称"), -1_dec, 123456789.25_dec, 7);
    addLine(rows, QStringLiteral("iPhone 15"), QStringLiteral("Apple iPhone 15 Pro Max"), 1_dec, 9999_dec, 1);
    rows.acceptChanges();
    grid.setFrozenColumns(1);
    grid.setColumnWidth(grid.columnOf(QStringLiteral("MC")), 140);
    grid.setColumnWidth(grid.columnOf(QStringLiteral("JE")), 60);
    grid.setFieldAlignment(QStringLiteral("XS"), Qt::AlignCenter);
    grid.setButtonColumn(QStringLiteral("LSJ"), QStringLiteral("…"));
    // Both colour functions return a default-constructed, invalid QColor where a cell has no
    // colour of its own. Row 1 is all grey, while in row 2 only the quantity is red.
    grid.setRowTextColour([](int row) { return row == 1 ? QColor(Qt::gray) : QColor(); });
    grid.setCellTextColour([this](int row, int column) {
        return row == 2 && column == grid.columnOf(QStringLiteral("SL")) ? QColor(Qt::red) : QColor();
    });
    showGrid(grid);
    // The current cell and the extra selected one lie in different rows, so each state is drawn by
    // itself. The plain Select flag adds the second cell without clearing the first.
    grid.view()->setCurrentIndex(cell(grid, 3, QStringLiteral("SL")));
    grid.view()->selectionModel()->select(cell(grid, 4, QStringLiteral("MC")), QItemSelectionModel::Select);
    // Focus changes how the style draws current and selected cells. It is set, and pending events
    // are handled, before the first picture, so that both pictures are taken in the same state.
    grid.view()->setFocus();
    QApplication::processEvents();
    const QImage drawn = grid.grab().toImage();

    StyleCellDelegate style;
    style.buttonCaption = QStringLiteral("…");
    style.buttonColumn = grid.columnOf(QStringLiteral("LSJ"));
    const QList<QTableView*> views = grid.findChildren<QTableView*>();
    ASSERT_EQ(views.size(), 2); // the main view and the frozen columns' view
    // Keeps each view's own delegate, in the order of views. A view does not own the delegate it
    // is given, and the replacement is a local that ends with this test while the fixture's grid
    // lives on, so the originals are put back right after the second picture.
    QList<QAbstractItemDelegate*> own;
    for (QTableView* v : views) {
        own << v->itemDelegate();
        v->setItemDelegate(&style);
    }
    const QImage expected = grid.grab().toImage();
    for (int i = 0; i < views.size(); ++i)
        views[i]->setItemDelegate(own[i]);

    // Must hold before the loop, which reads both pictures at the same coordinates.
    ASSERT_EQ(drawn.size(), expected.size());
    int differing = 0;
    // Each comparison adds 0 or 1, so a single differing pixel is enough to fail, and the failure
    // message tells how many there are.
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            differing += drawn.pixel(x, y) != expected.pixel(x, y);
    EXPECT_EQ(differing, 0);
}

TEST_F(DataGridTest, OpenEditorIsCommittedBeforeTheWindowAsks)
{
    showGrid(grid);
    EXPECT_FALSE(grid.hasPendingChanges());
    const QModelIndex i = cell(grid, 1, QStringLiteral("SL"));
    grid.view()->setCurrentIndex(i);
    // While a cell is being edited, indexWidget returns its editor; that is how the tests here
    // reach the line edit without knowing which class created it.
    grid.view()->edit(i);
    auto* editor = qobject_cast<QLineEdit*>(grid.view()->indexWidget(i));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("2.00"));
    // The text is set without Enter or a change of focus, so at this moment 2.5 exists only in the
    // editor and the record set still holds 2.
    editor->setText(QStringLiteral("2.5"));

    // The free function taking the grid commits the open editor before it asks the set. Asking the
    // set alone would answer no here and lose what the user has just typed.
    EXPECT_TRUE(hasPendingChanges(rows, &grid));
    EXPECT_FALSE(grid.isEditing());
    EXPECT_EQ(rows.row(1).decimal(QStringLiteral("SL")), 2.5_dec);
    EXPECT_EQ(rows.currentRow(), 1);

    // A value the set refuses keeps the editor open.
    const QModelIndex j = cell(grid, 0, QStringLiteral("SL"));
    grid.view()->setCurrentIndex(j);
    grid.view()->edit(j);
    editor = qobject_cast<QLineEdit*>(grid.view()->indexWidget(j));
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("abc"));
    ui.clear();
    // The refusal shows in four places: commitEditor returns false, the editor stays open with the
    // text for correction, the user gets a message, and the row keeps its 3.
    EXPECT_FALSE(grid.commitEditor());
    EXPECT_TRUE(grid.isEditing());
    EXPECT_FALSE(ui.shown().isEmpty());
    EXPECT_EQ(rows.row(0).decimal(QStringLiteral("SL")), 3_dec);
}

TEST_F(DataGridTest, ReadOnlyColumnsAndEditableTitles)
{
    rows.setTag(QStringLiteral("LSJ"), gridtag::KeepReadOnly);
    // The list has a blank before JJ, and JJ is still found. The title colour is more than
    // decoration: setEditableColumnsReadOnly below switches the columns with an editable title
    // colour and passes over the black ones.
    setGridColumnsReadOnly(grid, QStringLiteral("SL, JJ,LSJ"), false, DataGrid::editableTitleColor());
    setGridColumnsReadOnly(grid, QStringLiteral("BM,MC,JE"), true, QColor(Qt::black));
    QAbstractItemModel* m = grid.view()->model();
    const int sl = grid.columnOf(QStringLiteral("SL"));
    EXPECT_EQ(m->headerData(sl, Qt::Horizontal, Qt::ForegroundRole).value<QBrush>().color(), QColor(0, 0, 255));
    EXPECT_EQ(m->headerData(sl, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    // A grouped title "A|B" shows in two lines.
    rows.setLabel(QStringLiteral("SL"), QStringLiteral("数量|实发"));
    EXPECT_EQ(m->headerData(sl, Qt::Horizontal).toString(), QStringLiteral("数量\n实发"));
    EXPECT_TRUE(rows.field(QStringLiteral("BM")).readOnly);
    EXPECT_FALSE(m->flags(cell(grid, 0, QStringLiteral("MC"))) & Qt::ItemIsEditable);

    // Locks and unlocks the editable columns in one go. SL and JJ follow in both directions; LSJ
    // has the same title colour, but its tag exempts it; the black MC was locked on its own
    // account and must not be opened by the unlock.
    setEditableColumnsReadOnly(grid, true);
    EXPECT_TRUE(rows.field(QStringLiteral("SL")).readOnly);
    EXPECT_TRUE(rows.field(QStringLiteral("JJ")).readOnly);
    EXPECT_FALSE(rows.field(QStringLiteral("LSJ")).readOnly); // tagged 99
    setEditableColumnsReadOnly(grid, false);
    EXPECT_FALSE(rows.field(QStringLiteral("SL")).readOnly);
    EXPECT_TRUE(rows.field(QStringLiteral("MC")).readOnly); // black title: not switched
}

TEST_F(DataGridTest, FrozenColumnsStayAtTheLeft)
{
    showGrid(grid);
    // At 320 pixels the eight columns no longer fit, which gives the horizontal scroll bar a
    // range; the later check that its value is above 0 needs that.
    grid.resize(320, 300);
    QTest::qWait(20);
    grid.setFrozenColumns(2);
    // The frozen columns are a second table view lying as a child inside the main one. It shows
    // the same columns by index and hides those that are not frozen.
    auto* frozen = grid.view()->findChild<QTableView*>();
    ASSERT_NE(frozen, nullptr);
    EXPECT_TRUE(frozen->isVisible());
    EXPECT_FALSE(frozen->isColumnHidden(grid.columnOf(QStringLiteral("BM"))));
    EXPECT_FALSE(frozen->isColumnHidden(grid.columnOf(QStringLiteral("MC"))));
    EXPECT_TRUE(frozen->isColumnHidden(grid.columnOf(QStringLiteral("SL"))));
    // The view is exactly as wide as its two columns together; wider would cover part of SL,
    // narrower would cut off MC.
    EXPECT_EQ(frozen->width(), grid.columnWidth(0) + grid.columnWidth(1));
    // Scrolling to the last column keeps the frozen ones in place.
    grid.view()->scrollTo(cell(grid, 0, QStringLiteral("ZP")));
    EXPECT_GT(grid.view()->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(frozen->horizontalScrollBar()->value(), 0);
    // Freezing nothing hides the second view but does not delete it, so the pointer stays valid
    // here, and the next test uses it again after a later freeze.
    grid.setFrozenColumns(0);
    EXPECT_FALSE(frozen->isVisible());
}

TEST_F(DataGridTest, FrozenColumnsSetOnAScrolledGridTakeItsRowsAndSelection)
{
    // With the fixture's three lines this makes 63 rows, more than a grid 360 pixels high can
    // show, so there is something to scroll.
    for (int i = 0; i < 60; ++i)
        addLine(rows, QStringLiteral("B%1").arg(i), QStringLiteral("耳机"), 1_dec, 1_dec, 1);
    showGrid(grid);
    grid.view()->setCurrentIndex(cell(grid, 0, QStringLiteral("SL")));
    grid.view()->scrollToBottom();
    QCoreApplication::processEvents();
    const int bottom = grid.view()->verticalScrollBar()->value();
    ASSERT_GT(bottom, 0);
    // The columns are frozen only now, with the grid at its bottom. The frozen view has missed the
    // scrolling and must take over the offset, or its rows would stand beside the wrong rows of
    // the main view.
    grid.setFrozenColumns(2);
    auto* frozen = grid.view()->findChild<QTableView*>();
    ASSERT_NE(frozen, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(frozen->verticalScrollBar()->value(), bottom);
    // Both views share one selection model, so the current row and the selection cannot drift
    // apart. This is possible only while both show the same model.
    EXPECT_EQ(frozen->selectionModel(), grid.view()->selectionModel());
    EXPECT_EQ(frozen->model()->rowCount(), rows.rowCount());
    // Rows added while no column is frozen are there when some are again.
    grid.setFrozenColumns(0);
    addLine(rows, QStringLiteral("C01"), QStringLiteral("耳机"), 1_dec, 1_dec, 1);
    grid.setFrozenColumns(1);
    EXPECT_EQ(frozen->model()->rowCount(), rows.rowCount());
    EXPECT_FALSE(frozen->isColumnHidden(grid.columnOf(QStringLiteral("BM"))));
    EXPECT_TRUE(frozen->isColumnHidden(grid.columnOf(QStringLiteral("MC"))));
    const QModelIndex last = cell(grid, rows.rowCount() - 1, QStringLiteral("BM"));
    grid.view()->setCurrentIndex(last);
    EXPECT_EQ(frozen->currentIndex(), last);
    // Runs only when the environment variable names a folder: it saves a picture of the grid with
    // frozen columns, a footer and an open editor to look at. Nothing inside is checked, and
    // normal runs skip it.
    if (const QString dir = qEnvironmentVariable("LC_GRID_PREVIEW_DIR"); !dir.isEmpty()) {
        grid.setGridFooter(QStringLiteral("BM"), {QStringLiteral("SL"), QStringLiteral("JE")});
        grid.resize(1366, 768);
        grid.view()->edit(cell(grid, rows.rowCount() - 1, QStringLiteral("SL")));
        QCoreApplication::processEvents();
        grid.grab().save(dir + QStringLiteral("/grid_frozen.png"));
    }
}

TEST_F(DataGridTest, EachCellEditorShowsItsOwnCellAndColumnRules)
{
    showGrid(grid);
    // A row without values, for the step that expects an empty editor. Its index is kept because
    // the steps below address rows by number.
    const int appended = rows.appendRow();
    // One edit: the cell, what its editor must show on opening, the length limit and alignment of
    // its column, and the text then typed. Together the steps show whether anything is carried
    // over from one cell's editor to the next.
    struct Step {
        int row;
        const char* field;
        QString shown;
        int maxLength;
        bool right;
        QString typed;
    };
    // Cells of one column after another, one showing what was typed in the
    // one before, then of other columns.
    const Step steps[] = {
        {0, "BM", QStringLiteral("A01"), 10, false, QStringLiteral("A03")},
        {2, "BM", QStringLiteral("A03"), 10, false, QStringLiteral("B03")},
        {appended, "BM", QString(), 10, false, QStringLiteral("C01")},
        {1, "SL", QStringLiteral("2.00"), 32767, true, QStringLiteral("7")},
        {1, "BM", QStringLiteral("A02"), 10, false, QStringLiteral("B02")},
        {2, "MC", QStringLiteral("数据线"), 32767, false, QStringLiteral("线")},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.field);
        const QModelIndex i = cell(grid, step.row, QString::fromLatin1(step.field));
        grid.view()->setCurrentIndex(i);
        grid.view()->edit(i);
        auto* editor = qobject_cast<QLineEdit*>(grid.view()->indexWidget(i));
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(editor->text(), step.shown);
        // Nothing typed into an earlier cell comes back with Undo.
        EXPECT_FALSE(editor->isUndoAvailable());
        EXPECT_FALSE(editor->isModified());
        EXPECT_EQ(editor->maxLength(), step.maxLength);
        EXPECT_EQ(bool(editor->alignment() & Qt::AlignRight), step.right);
        // Replaces the text the way typing does. Unlike setText, insert marks the editor as
        // modified and fills its undo history, which is exactly what must be gone when the next
        // cell opens.
        editor->selectAll();
        editor->insert(step.typed);
        ASSERT_TRUE(grid.commitEditor());
        EXPECT_FALSE(grid.isEditing());
        // Compared as numbers, so 7 matches whether the model returns 7 or 7.00. Texts such as A03
        // convert to 0 on both sides and would pass regardless, so for those the next check
        // compares the stored text itself.
        EXPECT_EQ(grid.view()->model()->data(i, Qt::EditRole).toString().toDouble(), step.typed.toDouble());
        if (step.typed.toDouble() == 0) {
            EXPECT_EQ(rows.row(step.row).text(QString::fromLatin1(step.field)), step.typed);
        }
    }
}

namespace {

// The warnings Qt prints while it lives.
class WarningCatcher {
public:
    // The list is shared by all catchers, so it is emptied here; otherwise warnings from an
    // earlier test would count in this one. The handler found here is put back by the destructor.
    WarningCatcher()
    {
        texts().clear();
        m_previous = qInstallMessageHandler(&WarningCatcher::handle);
    }
    ~WarningCatcher() { qInstallMessageHandler(m_previous); }
    // Qt takes a plain function as message handler, with no object attached, so the handler can
    // reach its list only through something static.
    static QStringList& texts()
    {
        static QStringList t;
        return t;
    }

private:
    // Keeps warnings and everything graver and drops debug and info lines. Nothing is passed on to
    // the previous handler, so these messages do not reach the test output unless a check prints
    // them.
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type != QtDebugMsg && type != QtInfoMsg)
            texts() << text;
    }
    QtMessageHandler m_previous;
};

// Types into the open editor of a view's cell and presses Enter in it, so
// the delegate itself commits and closes the editor.
void typeAndEnter(QTableView* view, const QModelIndex& index, const QString& text)
{
    view->setCurrentIndex(index);
    view->edit(index);
    auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(index));
    ASSERT_NE(editor, nullptr);
    editor->setText(text);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate commits in a queued call
}

} // namespace

TEST_F(DataGridTest, EditsInTheFrozenAndTheMainViewLandWithoutForeignEditorWarnings)
{
    showGrid(grid);
    // Two frozen columns put BM and MC into the frozen view, so the first edit below runs there
    // and the second, in SL, in the main view.
    grid.setFrozenColumns(2);
    auto* frozen = grid.view()->findChild<QTableView*>();
    ASSERT_NE(frozen, nullptr);
    ASSERT_TRUE(frozen->isVisible());
    WarningCatcher warnings;
    typeAndEnter(frozen, frozen->model()->index(0, grid.columnOf(QStringLiteral("MC"))), QStringLiteral("手机套"));
    typeAndEnter(grid.view(), cell(grid, 2, QStringLiteral("SL")), QStringLiteral("5"));
    EXPECT_EQ(rows.row(0).text(QStringLiteral("MC")), QStringLiteral("手机套"));
    EXPECT_EQ(rows.row(2).decimal(QStringLiteral("SL")), 5_dec);
    EXPECT_FALSE(grid.isEditing());
    // Qt prints this text when a view is told to commit or close an editor that another view
    // opened, as happens when two views listen to one delegate. The edit may still land, so the
    // values alone would not reveal it.
    for (const QString& w : WarningCatcher::texts())
        EXPECT_FALSE(w.contains(QStringLiteral("does not belong to this view"))) << w.toStdString();
}

TEST_F(DataGridTest, ModelStaysConsistentThroughBulkAppendsSortsFiltersAndRemoves)
{
    showGrid(grid);
    grid.setGridFooter(QStringLiteral("BM"), {QStringLiteral("SL")});
    WarningCatcher warnings;
    // In this mode the testers do not stop the test but print a FAIL line as a warning. The
    // catcher must therefore exist before them, and the loop at the end of the test searches what
    // it has gathered.
    QAbstractItemModelTester model(grid.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    QAbstractItemModelTester shown(grid.view()->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    int inserts = 0;
    QObject::connect(grid.model(), &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    QSignalSpy moves(grid.view()->selectionModel(), &QItemSelectionModel::currentRowChanged);

    addLine(rows, QStringLiteral("B01"), QStringLiteral("耳机"), 1_dec, 1_dec, 1);
    EXPECT_EQ(inserts, 1);
    // Drops the moves of the setup and the single line above, so that the count below covers the
    // batch alone.
    moves.clear();
    // 2,000 lines as one batch: one insert, the current row moved once, to the last line.
    const int added = rows.appendRows(2000, [](RecordSet& set, int row, int index) {
        set.setValue(row, QStringLiteral("BM"), QStringLiteral("C%1").arg(index, 4, 10, QChar(u'0')));
        set.setDecimal(row, QStringLiteral("SL"), Decimal(index % 7));
    });
    EXPECT_EQ(added, 2000);
    EXPECT_EQ(inserts, 2);
    EXPECT_EQ(moves.count(), 1);
    // Four lines were there before, so the last of the 2,000 is row 4 + 2000 - 1 = 2003.
    EXPECT_EQ(grid.view()->currentIndex().row(), 2003);
    EXPECT_EQ(grid.view()->model()->index(2003, grid.columnOf(QStringLiteral("BM"))).data().toString(),
              QStringLiteral("C1999"));
    // The quantities repeat 0 to 6, which sum to 21. 2000 = 285 * 7 + 5, so 285 * 21 = 5985 plus
    // 0+1+2+3+4 = 10 gives 5995; the four earlier lines add 3 + 2 + 1 + 1 = 7.
    EXPECT_EQ(grid.columnSum(grid.columnOf(QStringLiteral("SL"))), Decimal(5995 + 7));

    rows.sort({{QStringLiteral("SL"), false}, {QStringLiteral("BM"), true}});
    // Largest quantity first, then by code: the first index with remainder 6 is 6 itself, hence
    // C0006.
    EXPECT_EQ(rows.row(0).text(QStringLiteral("BM")), QStringLiteral("C0006"));
    rows.setFilter([](const RecordRow& r) { return r.decimal(QStringLiteral("SL")) > 5_dec; });
    // More than 5 leaves just the lines with quantity 6: indexes 6, 13 and so on up to 1994, which
    // are 285. None of the four earlier lines qualifies.
    EXPECT_EQ(grid.model()->rowCount(), 285);
    // Removes through the model while sort and filter are active, so the row numbers are those of
    // the filtered view and must be mapped to the right rows of the set.
    ASSERT_TRUE(grid.model()->removeRows(0, 3));
    rows.setFilter({});
    rows.appendRows(10);
    rows.sort({});
    // All changes since SetUp are pending: the appended lines, the removals and the ten blank
    // rows. Undoing them leaves the three accepted lines.
    rows.rejectChanges();
    EXPECT_EQ(grid.model()->rowCount(), 3);
    for (const QString& w : WarningCatcher::texts())
        EXPECT_FALSE(w.contains(QStringLiteral("FAIL"))) << w.toStdString();
}

// --- layouts on a real account set ---------------------------------------------------------

namespace {

// Runs against a real account set with three goods and two operators, a clerk who may not see cost
// prices and a manager who may. Each test opens its own record sets and grids over the same table,
// as separate windows would.
class GridLayoutDbTest : public lc::test::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // A skip in the base class returns only from the base class's SetUp, so it has to be asked
        // for here; going on would try to create an account set for a database that is not
        // available.
        if (IsSkipped())
            return;
        account = std::make_unique<TestAccountSet>(kind());
        db::Database& db = account->db();
        const QList<QStringList> goods{{QStringLiteral("0101"), QStringLiteral("华为 Mate 60"), QStringLiteral("5200.10")},
                                       {QStringLiteral("0102"), QStringLiteral("小米 14"), QStringLiteral("3100.20")},
                                       {QStringLiteral("0103"), QStringLiteral("手机壳"), QStringLiteral("3.70")}};
        // The retail price is the cost price plus 100, so 5200.10 is sold at 5300.10. The costs
        // add up to 8304.00 and the minimum stocks to 3 * 2 = 6, the totals the footers must show.
        for (const QStringList& g : goods) {
            db.insertRow(QStringLiteral("BM_SP"), {{QStringLiteral("BM"), g[0]},
                                                   {QStringLiteral("MC"), g[1]},
                                                   {QStringLiteral("JJ"), QVariant::fromValue(Decimal::fromString(g[2]))},
                                                   {QStringLiteral("LSJ"), QVariant::fromValue(Decimal::fromString(g[2]) + 100_dec)},
                                                   {QStringLiteral("MIN_KC"), 2}});
        }
        clerk.operatorCode = QStringLiteral("001");
        clerk.loginName = QStringLiteral("001");
        manager.operatorCode = QStringLiteral("002");
        manager.loginName = QStringLiteral("002");
        manager.hideCost = false;
        clerk.hideCost = true; // lacks SEE_CB
    }

    // The goods list as the goods window opens it.
    std::unique_ptr<RecordSet> openGoods()
    {
        // The order of definition fixes the row numbers used in the dialog tests: 0 is BM, 1 MC, 2
        // JJ, 3 LSJ, 4 MIN_KC. The caller owns the set, while the grid has only a pointer to it,
        // so the tests declare the set before the grid.
        auto set = std::make_unique<RecordSet>(&ui);
        set->defineField(field(QStringLiteral("BM"), FieldType::Auto, QStringLiteral("编码")));
        set->defineField(field(QStringLiteral("MC"), FieldType::Auto, QStringLiteral("名称")));
        set->defineField(field(QStringLiteral("JJ"), FieldType::Auto, QStringLiteral("进价")));
        set->defineField(field(QStringLiteral("LSJ"), FieldType::Auto, QStringLiteral("零售价")));
        set->defineField(field(QStringLiteral("MIN_KC"), FieldType::Auto, QStringLiteral("最低库存")));
        set->setUpdateTable(QStringLiteral("BM_SP"), {QStringLiteral("BM")});
        // Sorted by code, so row 0 is certain to be 0101 with the price 5200.10 that a test reads.
        set->open(account->db(), QStringLiteral("select BM,MC,JJ,LSJ,MIN_KC from BM_SP order by BM"));
        return set;
    }

    // A pointer because the account set can be created only after the check for a skipped test.
    std::unique_ptr<TestAccountSet> account;
    ScriptedInteraction ui;
    LoginState clerk;
    LoginState manager;
};

} // namespace

TEST_P(GridLayoutDbTest, SavedLayoutsAreAppliedPerOperator)
{
    db::Database& db = account->db();
    GridLayoutData managers;
    // Each entry gives the position, the designed title, the operator's own title, the width and
    // whether the column is shown. Columns are found by the designed title; an empty new title
    // keeps it. Here MC moves in front of BM and LSJ is hidden.
    managers.columns = {{0, QStringLiteral("名称"), QStringLiteral("品名"), 220, true},
                        {1, QStringLiteral("编码"), QString(), 90, true},
                        {2, QStringLiteral("进价"), QString(), 80, true},
                        {3, QStringLiteral("零售价"), QString(), 80, false},
                        {4, QStringLiteral("最低库存"), QString(), 70, true}};
    managers.frozen = 1;
    GridLayoutData clerks = managers;
    clerks.columns[0].newTitle = QStringLiteral("商品");
    clerks.columns[3].shown = true; // 进价 stays marked shown, which a clerk must not see
    clerks.frozen = 2;
    // A layout is stored under operator code and window name together, so both can be saved for
    // the same window without one replacing the other.
    GridLayoutStore::save(db, manager.operatorCode, QStringLiteral("ZL_SP"), managers);
    GridLayoutStore::save(db, clerk.operatorCode, QStringLiteral("ZL_SP"), clerks);

    auto managerRows = openGoods();
    DataGrid managerGrid;
    managerGrid.setRecordSet(managerRows.get());
    managerGrid.applyGridLayout(db, manager, QStringLiteral("ZL_SP"));
    managerGrid.setGridFooter(QStringLiteral("BM"), {QStringLiteral("JJ"), QStringLiteral("LSJ"), QStringLiteral("MIN_KC")});
    showGrid(managerGrid);

    const int mc = managerGrid.columnOf(QStringLiteral("MC"));
    const int jj = managerGrid.columnOf(QStringLiteral("JJ"));
    EXPECT_EQ(managerGrid.columnTitle(mc), QStringLiteral("品名"));
    EXPECT_EQ(managerGrid.view()->model()->headerData(mc, Qt::Horizontal).toString(), QStringLiteral("品名"));
    // columnOf gives the index in the record set, which stays 1 for MC; the layout changes only
    // the position on screen, from 1 to 0. Code that takes one for the other works until a column
    // is moved.
    EXPECT_EQ(managerGrid.columnPosition(mc), 0);
    EXPECT_EQ(managerGrid.columnWidth(mc), 220);
    EXPECT_TRUE(managerGrid.isColumnShown(jj));
    EXPECT_FALSE(managerGrid.isColumnShown(managerGrid.columnOf(QStringLiteral("LSJ"))));
    EXPECT_FALSE(managerRows->field(QStringLiteral("LSJ")).visible); // the field too
    EXPECT_EQ(managerGrid.frozenColumns(), 1);
    // Decimal formats of the account set: prices 2 places, quantities none.
    EXPECT_EQ(managerRows->field(QStringLiteral("JJ")).displayFormat, QStringLiteral("0.00"));
    EXPECT_EQ(managerGrid.view()->model()->index(0, jj).data().toString(), QStringLiteral("5200.10"));
    EXPECT_EQ(managerGrid.footerText(jj), QStringLiteral("8304.00"));
    EXPECT_EQ(managerGrid.footerText(QStringLiteral("MIN_KC")), QStringLiteral("6.00"));
    EXPECT_EQ(managerGrid.footerText(QStringLiteral("BM")), QStringLiteral("合计(记录:3)"));

    auto clerkRows = openGoods();
    DataGrid clerkGrid;
    clerkGrid.setRecordSet(clerkRows.get());
    clerkGrid.applyGridLayout(db, clerk, QStringLiteral("ZL_SP"));
    showGrid(clerkGrid);
    EXPECT_EQ(clerkGrid.columnTitle(clerkGrid.columnOf(QStringLiteral("MC"))), QStringLiteral("商品"));
    EXPECT_EQ(clerkGrid.frozenColumns(), 2);
    EXPECT_TRUE(clerkGrid.isColumnShown(clerkGrid.columnOf(QStringLiteral("LSJ"))));
    // The cost column stays hidden: layout, a window's own choices, price lists.
    const int cjj = clerkGrid.columnOf(QStringLiteral("JJ"));
    EXPECT_FALSE(clerkGrid.isColumnShown(cjj));
    // Three later attempts to bring the column back: the field's own visibility, the list of price
    // columns, and the layout applied again with 进价 marked as shown. LSJ stands in the same list
    // as JJ and is not withheld.
    clerkRows->setVisible(QStringLiteral("JJ"), true);
    EXPECT_FALSE(clerkGrid.isColumnShown(cjj));
    clerkGrid.showPriceColumns(QStringLiteral("JJ,LSJ"));
    EXPECT_FALSE(clerkGrid.isColumnShown(cjj));
    clerkGrid.applyGridLayout(db, clerk, QStringLiteral("ZL_SP"));
    EXPECT_FALSE(clerkGrid.isColumnShown(cjj));
    // ...and an export of the list leaves it out.
    const SheetTable sheet = recordSetSheet(*clerkRows, QStringLiteral("商品资料"));
    for (const SheetColumn& c : sheet.columns)
        EXPECT_NE(c.label, QStringLiteral("进价"));

    // An operator without a layout keeps the designed grid.
    LoginState other = manager;
    other.operatorCode = QStringLiteral("003");
    auto otherRows = openGoods();
    DataGrid otherGrid;
    otherGrid.setRecordSet(otherRows.get());
    otherGrid.applyGridLayout(db, other, QStringLiteral("ZL_SP"));
    EXPECT_EQ(otherGrid.columnTitle(otherGrid.columnOf(QStringLiteral("MC"))), QStringLiteral("名称"));
    EXPECT_EQ(otherGrid.columnPosition(otherGrid.columnOf(QStringLiteral("MC"))), 1);
    EXPECT_TRUE(otherGrid.isColumnShown(otherGrid.columnOf(QStringLiteral("LSJ"))));
    EXPECT_EQ(otherGrid.frozenColumns(), 0);
}

TEST_P(GridLayoutDbTest, SetupDialogSavesAndAppliesTheLayout)
{
    db::Database& db = account->db();
    auto goods = openGoods();
    DataGrid grid;
    grid.setRecordSet(goods.get());
    grid.applyGridLayout(db, manager, QStringLiteral("ZL_SP"));
    showGrid(grid);

    // Without the right SetupBL: titles and the frozen count only, no save.
    {
        GridSetupDialog dialog(grid, db, manager, ui, QStringLiteral("ZL_SP"));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("表栏设置"));
        RecordSet& rows = dialog.rows();
        ASSERT_EQ(rows.rowCount(), 5);
        EXPECT_EQ(rows.row(1).text(QStringLiteral("DisplayName_Old")), QStringLiteral("名称"));
        // A row stands for a column of the grid, so adding one is refused with -1.
        EXPECT_EQ(rows.insertRow(0), -1); // rows come from the grid only
        rows.setValue(1, QStringLiteral("DisplayName_New"), QStringLiteral("品名"));
        // Row 3 is LSJ. The change is accepted in the dialog, but without the right it must have
        // no effect on the grid after closing, while the new title and the frozen count entered
        // beside it do.
        rows.setValue(3, QStringLiteral("AllowDisplay"), QStringLiteral("F"));
        dialog.frozenEdit()->setText(QStringLiteral("1"));
        dialog.open();
        QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
        EXPECT_TRUE(ui.lastText().contains(QStringLiteral("表栏设置权"))) << ui.lastText().toStdString();
        // Read back from the database: the refusal has to stop the saving itself and not just show
        // a message.
        EXPECT_TRUE(GridLayoutStore::load(db, manager.operatorCode, QStringLiteral("ZL_SP")).isEmpty());
        QTest::mouseClick(dialog.exitButton(), Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
    }
    EXPECT_EQ(grid.columnTitle(grid.columnOf(QStringLiteral("MC"))), QStringLiteral("品名"));
    EXPECT_EQ(grid.frozenColumns(), 1);
    EXPECT_TRUE(grid.isColumnShown(grid.columnOf(QStringLiteral("LSJ")))); // not without the right

    // With it: saved, and every row applied on closing.
    manager.otherRights = QStringLiteral("'SetupBL'");
    {
        GridSetupDialog dialog(grid, db, manager, ui, QStringLiteral("ZL_SP"));
        RecordSet& rows = dialog.rows();
        rows.setValue(1, QStringLiteral("DisplayName_New"), QStringLiteral("品名"));
        rows.setValue(1, QStringLiteral("DisplayWidth"), 250);
        rows.setValue(3, QStringLiteral("AllowDisplay"), QStringLiteral("F"));
        rows.setValue(4, QStringLiteral("AllowDisplay"), QStringLiteral("F"));
        rows.setValue(0, QStringLiteral("AllowDisplay"), QStringLiteral("F"));
        dialog.open();
        // Three shown with three frozen: refused.
        dialog.frozenEdit()->setText(QStringLiteral("2"));
        // By the time of the exit click rows 0 and 1 are the only ones still shown and two columns
        // are to be frozen. The dialog then refuses to close and stays visible for correction.
        rows.setValue(2, QStringLiteral("AllowDisplay"), QStringLiteral("F"));
        rows.setValue(0, QStringLiteral("AllowDisplay"), QStringLiteral("T"));
        dialog.frozenEdit()->setText(QStringLiteral("2"));
        ui.clear();
        QTest::mouseClick(dialog.exitButton(), Qt::LeftButton);
        EXPECT_EQ(ui.lastText(), QStringLiteral("显示列不能少于3！"));
        EXPECT_EQ(ui.shown().last().caption, QStringLiteral("提示："));
        EXPECT_TRUE(dialog.isVisible());

        // Showing 进价 again makes three visible columns, with one frozen, and both saving and
        // closing go through.
        rows.setValue(2, QStringLiteral("AllowDisplay"), QStringLiteral("T"));
        dialog.frozenEdit()->setText(QStringLiteral("1"));
        QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
        EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
        // Escape takes the same way out as the exit button: the grid has the new widths and hidden
        // columns afterwards, so closing by key does not discard the changes.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
    }
    const int mc = grid.columnOf(QStringLiteral("MC"));
    EXPECT_EQ(grid.columnWidth(mc), 250);
    EXPECT_FALSE(grid.isColumnShown(grid.columnOf(QStringLiteral("LSJ"))));
    EXPECT_FALSE(grid.isColumnShown(grid.columnOf(QStringLiteral("MIN_KC"))));
    const GridLayoutData stored = GridLayoutStore::load(db, manager.operatorCode, QStringLiteral("ZL_SP"));
    ASSERT_EQ(stored.columns.size(), 5);
    EXPECT_EQ(stored.columns[1].newTitle, QStringLiteral("品名"));
    EXPECT_EQ(stored.columns[1].width, 250);
    EXPECT_FALSE(stored.columns[3].shown);
    EXPECT_EQ(stored.frozen, 1);

    // A later window applies it; 清空 removes the rows on the next save.
    auto again = openGoods();
    DataGrid later;
    later.setRecordSet(again.get());
    later.applyGridLayout(db, manager, QStringLiteral("ZL_SP"));
    EXPECT_EQ(later.columnTitle(mc), QStringLiteral("品名"));
    EXPECT_EQ(later.columnWidth(mc), 250);
    {
        GridSetupDialog dialog(grid, db, manager, ui, QStringLiteral("ZL_SP"));
        // Emptying the rows is not yet a change in the database; that comes with saveLayout. An
        // empty list must also pass the check on closing, although it shows fewer columns than the
        // dialog otherwise accepts.
        dialog.clearLayout();
        EXPECT_EQ(dialog.rows().rowCount(), 0);
        EXPECT_TRUE(dialog.saveLayout());
        EXPECT_TRUE(dialog.tryClose());
    }
    EXPECT_TRUE(GridLayoutStore::load(db, manager.operatorCode, QStringLiteral("ZL_SP")).columns.isEmpty());
}

TEST_P(GridLayoutDbTest, SetupDialogCannotShowCostColumns)
{
    db::Database& db = account->db();
    // The clerk now may save layouts but still may not see costs. The two rights are independent,
    // and the first must not become a way round the second.
    clerk.otherRights = QStringLiteral("'SetupBL'");
    auto goods = openGoods();
    DataGrid grid;
    grid.setRecordSet(goods.get());
    grid.applyGridLayout(db, clerk, QStringLiteral("ZL_SP"));
    GridSetupDialog dialog(grid, db, clerk, ui, QStringLiteral("ZL_SP"));
    RecordSet& rows = dialog.rows();
    ASSERT_EQ(rows.row(2).text(QStringLiteral("DisplayName_Old")), QStringLiteral("进价"));
    EXPECT_FALSE(rows.row(2).flag(QStringLiteral("AllowDisplay")));
    // Ticking it in the dialog's grid is ignored.
    DataGrid* rowsGrid = dialog.rowsGrid();
    // Takes the way of a click on the check box, through the grid's model. The setValue below
    // writes to the record set directly, so the refusal has to sit in the set's rows and not
    // merely in the grid.
    rowsGrid->model()->setData(rowsGrid->model()->index(2, rows.fieldIndex(QStringLiteral("AllowDisplay"))),
                               Qt::Checked, Qt::CheckStateRole);
    EXPECT_FALSE(rows.row(2).flag(QStringLiteral("AllowDisplay")));
    rows.setValue(2, QStringLiteral("AllowDisplay"), QStringLiteral("T"));
    EXPECT_FALSE(rows.row(2).flag(QStringLiteral("AllowDisplay")));
    // Saving and closing succeed all the same: the refused tick is dropped quietly, and the column
    // is still hidden once the dialog has applied its rows.
    ASSERT_TRUE(dialog.saveLayout());
    EXPECT_TRUE(dialog.tryClose());
    EXPECT_FALSE(grid.isColumnShown(grid.columnOf(QStringLiteral("JJ"))));
}

// Tests written with TEST_P do not run by themselves; they need this instantiation, which supplies
// the parameters.
LC_INSTANTIATE_DB_TESTS(GridLayoutDbTest);
