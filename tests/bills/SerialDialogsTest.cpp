// The serial-number input and picker dialogs driven as a user would,
// offscreen: typed and batch numbers, the keys, OK through the services, and
// the picker over the stock of a temporary account set.
//
// With LC_SERIAL_PREVIEW_DIR set, the dialogs are also saved there as PNG
// files for a look (run under xvfb-run).
#include "bills/forms/InputCHKH1Form.h"
#include "bills/forms/InputCHKH2Form.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/RecordSetModel.h"
#include "core/forms/DataGrid.h"
#include "masterdata/forms/ListWindowParts.h"
#include "support/GridInput.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace lc;
using namespace lc::bills;
using lc::test::ScriptedInteraction;

namespace {

const QString kChkh = QStringLiteral("CHKH");

template <class T>
T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// Shows a dialog as the active window, so keys go to its focused input.
void showActive(QDialog& dialog)
{
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QApplication::setActiveWindow(&dialog);
    dialog.activateWindow();
}

// A key pressed wherever the focus is.
void press(int key)
{
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key(key));
}

void savePreview(QWidget& w, const char* name)
{
    const QString dir = qEnvironmentVariable("LC_SERIAL_PREVIEW_DIR");
    if (!dir.isEmpty())
        w.grab().save(dir + u'/' + QLatin1String(name) + QStringLiteral(".png"));
}

QStringList column(const RecordSet& set, const QString& field)
{
    QStringList values;
    for (int r = 0; r < set.rowCount(); ++r)
        values << set.row(r).text(field);
    return values;
}

// --- the input dialog --------------------------------------------------------------------

class SerialInputTest : public ::testing::Test {
protected:
    void TearDown() override { PickerWindows::global().clear(); }

    std::unique_ptr<TFormInputCHKH1> open(const QString& attribute, const QString& current)
    {
        auto dialog = TFormInputCHKH1::CreateForLine(nullptr, ui, attribute, current);
        showActive(*dialog);
        return dialog;
    }

    ScriptedInteraction ui;
};

TEST_F(SerialInputTest, TypedDuplicateIsRefusedWithItsRowAndNotStored)
{
    auto d = open(QStringLiteral("S"), QStringLiteral("SN-0001"));
    EXPECT_EQ(d->windowTitle(), QStringLiteral("[串号.卡号]输入窗口"));
    DataGrid* grid = d->grid();
    RecordSet& rows = d->records();
    EXPECT_EQ(grid->columnTitle(grid->columnOf(kChkh)), QStringLiteral("串号卡号(F3)"));
    EXPECT_EQ(column(rows, QStringLiteral("XH")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(grid->view()->currentIndex().column(), grid->columnOf(kChkh));

    // The navigator's insert: a new row numbered 2, in edit.
    child<RecordNavigator>(d.get(), "DBNavigator1")->insertButton()->click();
    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.row(1).text(QStringLiteral("XH")), QStringLiteral("2"));

    QLineEdit* editor = test::typeIntoEditor(grid, 1, kChkh, QStringLiteral("SN-0001"));
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(grid->commitEditor());
    ASSERT_FALSE(ui.shown().isEmpty());
    EXPECT_EQ(ui.shown().last().caption, QStringLiteral("提示："));
    EXPECT_EQ(ui.shown().last().icon, MsgIcon::Warning);
    EXPECT_EQ(ui.lastText(), QStringLiteral("您输入的串号卡号[SN-0001]已在第[1]行存在，请重输！"));
    EXPECT_EQ(rows.row(1).text(kChkh), QString());

    editor = test::typeIntoEditor(grid, 1, kChkh, QStringLiteral("SN-0002"));
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(grid->commitEditor());
    EXPECT_EQ(column(rows, kChkh), (QStringList{QStringLiteral("SN-0001"), QStringLiteral("SN-0002")}));

    // A row's own number typed again into it counts as a repeat of that row
    // (the grid itself passes unchanged text on as no change).
    ui.clear();
    EXPECT_FALSE(rows.setText(1, kChkh, QStringLiteral("SN-0002")));
    EXPECT_EQ(ui.lastText(), QStringLiteral("您输入的串号卡号[SN-0002]已在第[2]行存在，请重输！"));

    // An empty number is never a repeat, even beside an empty row.
    child<RecordNavigator>(d.get(), "DBNavigator1")->insertButton()->click();
    ASSERT_TRUE(grid->commitEditor());
    ASSERT_EQ(rows.rowCount(), 3);
    ui.clear();
    ASSERT_NE(test::typeIntoEditor(grid, 1, kChkh, QString()), nullptr);
    EXPECT_TRUE(grid->commitEditor());
    EXPECT_TRUE(ui.shown().isEmpty());

    // Deleting a row numbers the rest 1..n.
    rows.setCurrentRow(0);
    child<RecordNavigator>(d.get(), "DBNavigator1")->deleteButton()->click();
    EXPECT_EQ(column(rows, QStringLiteral("XH")), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    savePreview(*d, "serial_input");
}

// Typed numbers are kept in their normal form (trimmed, half-width, upper
// case), so the same number in another case or width is a repeat.
TEST_F(SerialInputTest, TypedNumbersTakeTheirNormalForm)
{
    auto d = open(QStringLiteral("S"), QStringLiteral("SN-0001"));
    DataGrid* grid = d->grid();
    RecordSet& rows = d->records();
    child<RecordNavigator>(d.get(), "DBNavigator1")->insertButton()->click();
    ASSERT_NE(test::typeIntoEditor(grid, 1, kChkh, QStringLiteral("ｓｎ－０００１")), nullptr);
    EXPECT_FALSE(grid->commitEditor());
    EXPECT_EQ(ui.lastText(), QStringLiteral("您输入的串号卡号[SN-0001]已在第[1]行存在，请重输！"));
    ASSERT_NE(test::typeIntoEditor(grid, 1, kChkh, QStringLiteral(" sn-0002 ")), nullptr);
    EXPECT_TRUE(grid->commitEditor());
    // A TAB inside is no part of a number: refused, the row keeps its number.
    ASSERT_NE(test::typeIntoEditor(grid, 1, kChkh, QStringLiteral("SN\t0003")), nullptr);
    EXPECT_FALSE(grid->commitEditor());
    EXPECT_EQ(ui.lastText(), QStringLiteral("[串号卡号]中不能含有制表符、换行符等控制字符！"));
    EXPECT_EQ(column(rows, kChkh), (QStringList{QStringLiteral("SN-0001"), QStringLiteral("SN-0002")}));
    EXPECT_EQ(d->serials(), (QStringList{QStringLiteral("SN-0001"), QStringLiteral("SN-0002")}));
}

// Numbers scanned one after another (typed into the open cell, Enter): a
// repeat far down a long list is refused with the row that holds it, in
// another case or width too, and a number whose row was deleted or emptied
// may be scanned again.
TEST_F(SerialInputTest, ScannedRepeatAmongManyIsRefused)
{
    auto d = open(QStringLiteral("S"), QStringLiteral("ab-0001"));
    DataGrid* grid = d->grid();
    RecordSet& rows = d->records();
    const auto scan = [&](const QString& number) {
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        editor->insert(number);
        press(Qt::Key_Return);
    };
    grid->view()->setFocus();
    press(Qt::Key_Return); // the first row holds a number: a new row opens
    ASSERT_TRUE(grid->isEditing());
    for (int i = 1; i <= 300; ++i)
        scan(QStringLiteral("86%1").arg(i, 13, 10, QChar(u'0')));
    ASSERT_EQ(rows.rowCount(), 302);
    EXPECT_TRUE(ui.shown().isEmpty());
    if (!qEnvironmentVariableIsEmpty("LC_SERIAL_PREVIEW_DIR")) {
        // The list scrolled to its last row, the next number's cell open.
        const QSize size = d->size();
        d->resize(1366, 768);
        QApplication::processEvents();
        savePreview(*d, "serial_input_scanned");
        d->resize(size);
        QApplication::processEvents();
    }

    const struct {
        const char* name;
        QString typed;
        QString message;
    } repeats[] = {
        {"the same number", QStringLiteral("860000000000150"),
         QStringLiteral("您输入的串号卡号[860000000000150]已在第[151]行存在，请重输！")},
        {"full-width digits", QStringLiteral("８６００００００００００２９９"),
         QStringLiteral("您输入的串号卡号[860000000000299]已在第[300]行存在，请重输！")},
        {"the first row, given in lower case, typed in upper", QStringLiteral("AB-0001"),
         QStringLiteral("您输入的串号卡号[AB-0001]已在第[1]行存在，请重输！")},
        {"lower case and blanks", QStringLiteral(" ab-0001 "),
         QStringLiteral("您输入的串号卡号[AB-0001]已在第[1]行存在，请重输！")},
    };
    for (const auto& c : repeats) {
        SCOPED_TRACE(c.name);
        ui.clear();
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        editor->clear();
        scan(c.typed);
        EXPECT_EQ(ui.texts(), QStringList{c.message});
        EXPECT_EQ(rows.rowCount(), 302);
        EXPECT_TRUE(grid->isEditing());
        EXPECT_EQ(rows.row(301).text(kChkh), QString());
    }

    // Row 151 deleted, row 10 emptied: both numbers are free again, and the
    // rows after the deleted one are numbered again.
    ASSERT_NE(test::typeIntoEditor(grid, 301, kChkh, QString()), nullptr);
    ASSERT_TRUE(grid->commitEditor());
    rows.setCurrentRow(150);
    child<RecordNavigator>(d.get(), "DBNavigator1")->deleteButton()->click();
    ASSERT_EQ(rows.rowCount(), 301);
    test::typeIntoCell(grid, 9, kChkh, QString());
    ui.clear();
    test::typeIntoCell(grid, 300, kChkh, QStringLiteral("860000000000150"));
    test::typeIntoCell(grid, 9, kChkh, QStringLiteral("860000000000009"));
    EXPECT_TRUE(ui.shown().isEmpty());
    ASSERT_NE(test::typeIntoEditor(grid, 0, kChkh, QStringLiteral("860000000000300")), nullptr);
    EXPECT_FALSE(grid->commitEditor());
    EXPECT_EQ(ui.lastText(), QStringLiteral("您输入的串号卡号[860000000000300]已在第[300]行存在，请重输！"));
    EXPECT_EQ(d->serials().size(), 301);
}

struct BatchCase {
    const char* name;
    QString current;   // the list's first row
    QString start, end;
    QStringList expected; // the list afterwards
    QString message;      // the one message shown, empty for none
};

TEST_F(SerialInputTest, BatchInputChecksBothNumbersAndFillsTheRange)
{
    const QString head = QStringLiteral("86AB1234");
    const BatchCase cases[] = {
        {"empty end box: nothing", {}, head + QStringLiteral("0000107"), {}, {QString()}, {}},
        {"start of 14 characters", {}, QStringLiteral("86AB1234000010"), head + QStringLiteral("0000137"), {QString()},
         QStringLiteral("[起始串号]不正确(少于15位)，请重新输入。")},
        {"end of 14 characters", {}, head + QStringLiteral("0000107"), QStringLiteral("86AB1234000013"), {QString()},
         QStringLiteral("[截止串号]不正确(少于15位)，请重新输入。")},
        {"first 8 differ", {}, head + QStringLiteral("0000107"), QStringLiteral("86AB12350000137"), {QString()},
         QStringLiteral("[起始串号]与[截止串号]的前8位不同，不能批量输入。")},
        {"last differs", {}, head + QStringLiteral("0000107"), head + QStringLiteral("0000138"), {QString()},
         QStringLiteral("[起始串号]与[截止串号]的最后一位不同，不能批量输入。")},
        {"range into the empty first row",
         {},
         head + QStringLiteral("0000107"),
         head + QStringLiteral("0000137"),
         {head + QStringLiteral("0000107"), head + QStringLiteral("0000117"), head + QStringLiteral("0000127"),
          head + QStringLiteral("0000137")},
         {}},
        {"17 characters: generated numbers have 15",
         QStringLiteral("X1"),
         head + QStringLiteral("000998XY5"),
         head + QStringLiteral("0010005"),
         {QStringLiteral("X1"), head + QStringLiteral("000998XY5"), head + QStringLiteral("0009995"),
          head + QStringLiteral("0010005")},
         {}},
        {"end counter not above start: the start only",
         {},
         head + QStringLiteral("0000137"),
         head + QStringLiteral("0000107"),
         {head + QStringLiteral("0000137")},
         {}},
        {"a number already listed refuses the batch",
         head + QStringLiteral("0000127"),
         head + QStringLiteral("0000107"),
         head + QStringLiteral("0000137"),
         {head + QStringLiteral("0000127")},
         QStringLiteral("您输入的串号卡号[86AB12340000127]已在第[1]行存在，请重输！")},
        {"counter not a number: the start stays",
         {},
         head + QStringLiteral("00A0107"),
         head + QStringLiteral("0000137"),
         {head + QStringLiteral("00A0107")},
         QStringLiteral("批量输入失败！原因：[00A010]不是有效的整数")},
    };
    for (const BatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        auto d = open(QStringLiteral("S"), c.current);
        auto* start = child<QLineEdit>(d.get(), "LabeledEdit_CH1");
        auto* end = child<QLineEdit>(d.get(), "LabeledEdit_CH2");
        start->setText(c.start);
        end->setText(c.end);
        d->grid()->view()->setFocus();
        child<QPushButton>(d.get(), "BitBtn1")->click();
        EXPECT_EQ(column(d->records(), kChkh), c.expected);
        EXPECT_EQ(ui.texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        if (!c.message.isEmpty()) {
            EXPECT_EQ(ui.shown().last().caption, QStringLiteral("提示："));
            if (!c.message.startsWith(QStringLiteral("批量"))) {
                EXPECT_TRUE(start->hasFocus());
            }
        }
        QStringList numbers;
        for (int i = 1; i <= d->records().rowCount(); ++i)
            numbers << QString::number(i);
        EXPECT_EQ(column(d->records(), QStringLiteral("XH")), numbers);
    }
}

// A long batch: every number is listed and shown, the list stays usable.
TEST_F(SerialInputTest, LongBatchIsListedWhole)
{
    auto d = open(QStringLiteral("S"), QStringLiteral("A1"));
    child<QLineEdit>(d.get(), "LabeledEdit_CH1")->setText(QStringLiteral("86AB12340000017"));
    child<QLineEdit>(d.get(), "LabeledEdit_CH2")->setText(QStringLiteral("86AB12340015007"));
    child<QPushButton>(d.get(), "BitBtn1")->click();
    RecordSet& rows = d->records();
    ASSERT_EQ(rows.rowCount(), 1501);
    EXPECT_EQ(d->grid()->view()->model()->rowCount(), 1501);
    EXPECT_EQ(rows.row(1500).text(kChkh), QStringLiteral("86AB12340015007"));
    EXPECT_EQ(rows.row(1500).text(QStringLiteral("XH")), QStringLiteral("1501"));
    EXPECT_EQ(d->grid()->columnTitle(d->grid()->columnOf(kChkh)), QStringLiteral("串号卡号(F3)"));
    ASSERT_NE(test::typeIntoEditor(d->grid(), 0, kChkh, QStringLiteral("86AB12340015007")), nullptr);
    EXPECT_FALSE(d->grid()->commitEditor());
    EXPECT_EQ(ui.lastText(), QStringLiteral("您输入的串号卡号[86AB12340015007]已在第[1501]行存在，请重输！"));
}

// A batch above 10,000 numbers is made only after a Yes; a No leaves the
// list as it was and generates nothing.
TEST_F(SerialInputTest, HugeBatchAsksFirst)
{
    auto d = open(QStringLiteral("S"), QString());
    child<QLineEdit>(d.get(), "LabeledEdit_CH1")->setText(QStringLiteral("86AB12340000007"));
    child<QLineEdit>(d.get(), "LabeledEdit_CH2")->setText(QStringLiteral("86AB12349999997"));
    ui.answerNo();
    child<QPushButton>(d.get(), "BitBtn1")->click();
    EXPECT_EQ(ui.texts(), QStringList{serialBatchQuestion(1000000)});
    EXPECT_EQ(column(d->records(), kChkh), QStringList{QString()});

    child<QLineEdit>(d.get(), "LabeledEdit_CH2")->setText(QStringLiteral("86AB12340100017"));
    ui.answerYes();
    child<QPushButton>(d.get(), "BitBtn1")->click();
    ASSERT_EQ(d->records().rowCount(), 10002);
    EXPECT_EQ(d->records().row(10001).text(kChkh), QStringLiteral("86AB12340100017"));
    EXPECT_EQ(ui.pendingAnswers(), 0);
}

TEST_F(SerialInputTest, DeleteAllEmptiesTheList)
{
    auto d = open(QStringLiteral("S"), QStringLiteral("A1"));
    child<QLineEdit>(d.get(), "LabeledEdit_CH1")->setText(QStringLiteral("86AB12340000017"));
    child<QLineEdit>(d.get(), "LabeledEdit_CH2")->setText(QStringLiteral("86AB12340000047"));
    child<QPushButton>(d.get(), "BitBtn1")->click();
    ASSERT_EQ(d->records().rowCount(), 5);
    child<QPushButton>(d.get(), "BitBtn2")->click();
    EXPECT_EQ(d->records().rowCount(), 0);
    // A number scanned after that starts a new first row.
    child<RecordNavigator>(d.get(), "DBNavigator1")->insertButton()->click();
    EXPECT_EQ(column(d->records(), QStringLiteral("XH")), QStringList{QStringLiteral("1")});
}

TEST_F(SerialInputTest, KeysWorkWhicheverInputHasTheFocus)
{
    auto d = open(QStringLiteral("S"), QString());
    auto* start = child<QLineEdit>(d.get(), "LabeledEdit_CH1");
    auto* end = child<QLineEdit>(d.get(), "LabeledEdit_CH2");
    QTableView* view = d->grid()->view();
    view->setFocus();
    press(Qt::Key_F1);
    EXPECT_TRUE(start->hasFocus());
    press(Qt::Key_F2);
    EXPECT_TRUE(end->hasFocus());
    press(Qt::Key_F3);
    EXPECT_TRUE(view->hasFocus());
    start->setFocus();
    press(Qt::Key_Return);
    EXPECT_TRUE(end->hasFocus());

    // In the list Enter posts the number and opens a new row, as a scanner
    // sending Enter after each number needs; an empty last row is not
    // followed by another.
    ASSERT_NE(test::typeIntoEditor(d->grid(), 0, kChkh, QStringLiteral("S1")), nullptr);
    press(Qt::Key_Return);
    ASSERT_NE(test::typeIntoEditor(d->grid(), 1, kChkh, QStringLiteral("S2")), nullptr);
    press(Qt::Key_Enter);
    EXPECT_EQ(column(d->records(), kChkh), (QStringList{QStringLiteral("S1"), QStringLiteral("S2"), QString()}));
    press(Qt::Key_Down);
    EXPECT_EQ(d->records().rowCount(), 3);
    // A refused number keeps its row in edit.
    ASSERT_NE(test::typeIntoEditor(d->grid(), 2, kChkh, QStringLiteral("S1")), nullptr);
    press(Qt::Key_Return);
    EXPECT_TRUE(d->grid()->isEditing());
    EXPECT_EQ(d->records().rowCount(), 3);

    // "+" is OK wherever it is typed, an open cell included: the refused
    // entry keeps the dialog open.
    press(Qt::Key_Plus);
    EXPECT_TRUE(d->isVisible());
    ASSERT_NE(test::typeIntoEditor(d->grid(), 2, kChkh, QStringLiteral("S3")), nullptr);
    press(Qt::Key_Plus);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(d->serials(), (QStringList{QStringLiteral("S1"), QStringLiteral("S2"), QStringLiteral("S3")}));

    // Without the batch panel: plain title, F1 and F2 do nothing, Esc cancels.
    auto plain = open(QStringLiteral("P"), QStringLiteral("C7"));
    EXPECT_FALSE(child<QWidget>(plain.get(), "Panel_Top")->isVisible());
    EXPECT_EQ(plain->grid()->columnTitle(plain->grid()->columnOf(kChkh)), QStringLiteral("串号卡号"));
    plain->grid()->view()->setFocus();
    press(Qt::Key_F1);
    EXPECT_TRUE(plain->grid()->view()->hasFocus());
    savePreview(*plain, "serial_input_plain");
    press(Qt::Key_Escape);
    EXPECT_EQ(plain->result(), QDialog::Rejected);
    EXPECT_FALSE(plain->isVisible());
}

// Opened from a line (F5), the dialog takes the keys in its number list,
// with or without the batch panel: a number scanned at once lands in the
// list, and "+" gives it to the line.
TEST_F(SerialInputTest, OpensWithTheFocusInTheNumberList)
{
    for (const char* attribute : {"S", "P"}) {
        SCOPED_TRACE(attribute);
        auto d = open(QLatin1String(attribute), QString());
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_TRUE(focus == d->grid()->view() || d->grid()->isAncestorOf(focus)) << focus->objectName().toStdString();
        // As a scanner types: each key to the input holding the focus (the
        // first digit opens the cell).
        for (const QChar c : QStringLiteral("860000000000001"))
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        press(Qt::Key_Return);
        press(Qt::Key_Plus);
        EXPECT_EQ(d->result(), QDialog::Accepted);
        EXPECT_EQ(d->serials(), QStringList{QStringLiteral("860000000000001")});
    }
}

// Through the service, as a bill calls it: OK drops the empty rows and gives
// the numbers in list order; Esc cancels and leaves the caller's list.
TEST_F(SerialInputTest, ServiceReturnsTheNumbersInListOrder)
{
    installSerialDialogs();
    test::TestAccountSet set(db::DbKind::SQLite);
    LoginState state;
    PickerContext ctx{set.db(), state, ui, nullptr};

    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TFormInputCHKH1*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        QApplication::setActiveWindow(d);
        auto* insert = child<RecordNavigator>(d, "DBNavigator1")->insertButton();
        insert->click();
        insert->click();
        ASSERT_NE(test::typeIntoEditor(d->grid(), 2, kChkh, QStringLiteral("B-3")), nullptr);
        ASSERT_TRUE(d->grid()->commitEditor());
        insert->click();
        ASSERT_NE(test::typeIntoEditor(d->grid(), 3, kChkh, QStringLiteral("A-4")), nullptr);
        child<QPushButton>(d, "BitBtn_OK")->click();
    });
    QStringList serials;
    ASSERT_TRUE(inputSerials(ctx, QStringLiteral("S"), QStringLiteral("Z-1"), serials));
    EXPECT_EQ(serials, (QStringList{QStringLiteral("Z-1"), QStringLiteral("B-3"), QStringLiteral("A-4")}));

    // The single pre-filled row emptied: an empty list.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TFormInputCHKH1*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        ASSERT_NE(test::typeIntoEditor(d->grid(), 0, kChkh, QString()), nullptr);
        child<QPushButton>(d, "BitBtn_OK")->click();
    });
    ASSERT_TRUE(inputSerials(ctx, QStringLiteral("P"), QStringLiteral("Z-1"), serials));
    EXPECT_TRUE(serials.isEmpty());

    serials = QStringList{QStringLiteral("kept")};
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TFormInputCHKH1*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        QApplication::setActiveWindow(d);
        d->grid()->view()->setFocus();
        press(Qt::Key_Escape);
    });
    EXPECT_FALSE(inputSerials(ctx, QStringLiteral("S"), QString(), serials));
    EXPECT_EQ(serials, QStringList{QStringLiteral("kept")});
}

// --- the picker ------------------------------------------------------------------------------

// On both database kinds.
class SerialPickTest : public test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        if (IsSkipped())
            return;
        // A goods code with a quote: the stock is read with bound values.
        stock("01", "G'1", "01", "黑色", "SN001", "1");
        stock("01", "G'1", "01", "黑色", "SN002", "1");
        stock("01", "G'1", "B2", "白色", "SN101", "2.5");
        stock("01", "G'1", "B2", "白色", "SN102", "0");   // not in stock
        stock("02", "G'1", "01", "黑色", "SN900", "1");   // another warehouse
        stock("01", "G2", "", "", "ONLY1", "1");          // another goods item, one unit
        state.qtyDecimals = 2;
    }
    void TearDown() override { PickerWindows::global().clear(); }

    void stock(const char* ck, const char* sp, const char* ys, const char* ysmc, const char* chkh, const char* kcsl)
    {
        set->db().insertRow(QStringLiteral("KC_KCDTB"),
                            {{QStringLiteral("CKBM"), QString::fromUtf8(ck)},
                             {QStringLiteral("SPBM"), QString::fromUtf8(sp)},
                             {QStringLiteral("YSBM"), QString::fromUtf8(ys)},
                             {QStringLiteral("YSMC"), QString::fromUtf8(ysmc)},
                             {QStringLiteral("CHKH"), QString::fromUtf8(chkh)},
                             {QStringLiteral("KCSL"), QVariant::fromValue(Decimal::fromString(QString::fromUtf8(kcsl)))},
                             {QStringLiteral("CBJJ"), QVariant::fromValue(Decimal::fromString(QStringLiteral("12.5")))},
                             {QStringLiteral("KCJE"), QVariant::fromValue(Decimal::fromString(QStringLiteral("12.5")))},
                             {QStringLiteral("RKRQ"), QDateTime(QDate(2024, 3, 1), QTime(9, 30))},
                             {QStringLiteral("DWBM"), QStringLiteral("K01")},
                             {QStringLiteral("DWMC"), QStringLiteral("华南通讯")}});
    }

    std::unique_ptr<TFormInputCHKH2> open(const QString& goods, const QString& colour, int mode)
    {
        auto d = TFormInputCHKH2::CreateForLine(ctx(), SerialPickRequest{QStringLiteral("01"), goods, colour, mode});
        showActive(*d);
        return d;
    }
    PickerContext ctx() { return PickerContext{set->db(), state, ui, nullptr}; }

    static QStringList serialsOf(const QList<SerialStockRow>& rows)
    {
        QStringList s;
        for (const SerialStockRow& r : rows)
            s << r.serial;
        return s;
    }
    static void tick(DataGrid* grid, int row)
    {
        QTableView* view = grid->view();
        const QRect cell = view->visualRect(view->model()->index(row, grid->columnOf(QStringLiteral("XZ"))));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    }

    LoginState state;
    ScriptedInteraction ui;
};
LC_INSTANTIATE_DB_TESTS(SerialPickTest);

TEST_P(SerialPickTest, ListsTheStockOfTheGoodsInTheWarehouseStartingOnTheLineColour)
{
    auto d = open(QStringLiteral("G'1"), QStringLiteral("b2"), 0);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("[串号.卡号]选择窗口"));
    RecordSet& rows = d->records();
    DataGrid* grid = d->grid();
    EXPECT_EQ(column(rows, kChkh), (QStringList{QStringLiteral("SN001"), QStringLiteral("SN002"), QStringLiteral("SN101")}));
    EXPECT_EQ(column(rows, QStringLiteral("XZ")), (QStringList{QStringLiteral("F"), QStringLiteral("F"), QStringLiteral("F")}));
    EXPECT_EQ(rows.currentRow(), 2);
    EXPECT_EQ(grid->view()->currentIndex().row(), 2);
    EXPECT_TRUE(grid->isColumnShown(grid->columnOf(QStringLiteral("XZ"))));
    EXPECT_FALSE(grid->isColumnShown(grid->columnOf(QStringLiteral("CBJJ"))));
    EXPECT_EQ(grid->footerText(QStringLiteral("YSMC")), QStringLiteral("合计"));
    EXPECT_EQ(grid->footerText(QStringLiteral("KCSL")), QStringLiteral("4.50"));
    savePreview(*d, "serial_pick");

    // The filter: numbers containing the text (any case); empty shows all.
    auto* filter = child<QLineEdit>(d.get(), "LabeledEdit_CHKH");
    filter->setFocus();
    QTest::keyClicks(filter, QStringLiteral("sn00"));
    EXPECT_EQ(column(rows, kChkh), (QStringList{QStringLiteral("SN001"), QStringLiteral("SN002")}));
    filter->clear();
    filter->insert(QStringLiteral("ｓｎ１")); // full-width, as an input method gives it
    EXPECT_EQ(column(rows, kChkh), QStringList{QStringLiteral("SN101")});
    filter->clear();
    EXPECT_EQ(rows.rowCount(), 3);

    // A colour not in the list starts on the first row; the user adds no rows.
    auto other = open(QStringLiteral("G'1"), QStringLiteral("09"), 1);
    EXPECT_EQ(other->records().currentRow(), 0);
    EXPECT_FALSE(other->grid()->isColumnShown(other->grid()->columnOf(QStringLiteral("XZ"))));
    EXPECT_EQ(other->records().appendRow(), -1);
    EXPECT_EQ(other->records().rowCount(), 3);
}

TEST_P(SerialPickTest, ModeZeroReturnsTheTickedRowsAndTheRowChosenByKey)
{
    auto d = open(QStringLiteral("G'1"), QStringLiteral("01"), 0);
    tick(d->grid(), 0);
    EXPECT_EQ(d->records().row(0).text(QStringLiteral("XZ")), QStringLiteral("T"));
    // Filter to the white one and choose it with Enter in the filter box: the
    // row hidden by the filter stays chosen.
    auto* filter = child<QLineEdit>(d.get(), "LabeledEdit_CHKH");
    filter->setFocus();
    QTest::keyClicks(filter, QStringLiteral("101"));
    press(Qt::Key_Return);
    ASSERT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(serialsOf(d->chosenRows()), (QStringList{QStringLiteral("SN001"), QStringLiteral("SN101")}));
    EXPECT_EQ(d->records().currentRow(), 0);
    const SerialStockRow& white = d->chosenRows().at(1);
    EXPECT_EQ(white.colourCode, QStringLiteral("B2"));
    EXPECT_EQ(white.colourName, QStringLiteral("白色"));
    EXPECT_EQ(white.quantity, QStringLiteral("2.5"));
    EXPECT_EQ(white.cost, QStringLiteral("12.5"));
    EXPECT_EQ(white.amount, QStringLiteral("12.5"));
    EXPECT_EQ(white.supplierCode, QStringLiteral("K01"));
    EXPECT_EQ(white.supplierName, QStringLiteral("华南通讯"));
    EXPECT_EQ(white.receiptDate, QDateTime(QDate(2024, 3, 1), QTime(9, 30)));

    // The button takes only the ticked rows, not the current one.
    auto byButton = open(QStringLiteral("G'1"), QStringLiteral("B2"), 0);
    tick(byButton->grid(), 1);
    child<QPushButton>(byButton.get(), "tbChoice")->click();
    EXPECT_EQ(serialsOf(byButton->chosenRows()), QStringList{QStringLiteral("SN002")});

    // Double-click takes the row clicked as well.
    auto byClick = open(QStringLiteral("G'1"), QStringLiteral("01"), 0);
    QTableView* view = byClick->grid()->view();
    const QRect cell = view->visualRect(view->model()->index(2, byClick->grid()->columnOf(kChkh)));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(serialsOf(byClick->chosenRows()), QStringList{QStringLiteral("SN101")});
}

TEST_P(SerialPickTest, ThroughTheService)
{
    installSerialDialogs();
    // Mode 0 with one unit in stock: it comes ticked and the button takes it.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TFormInputCHKH2*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(column(d->records(), QStringLiteral("XZ")), QStringList{QStringLiteral("T")});
        child<QPushButton>(d, "tbChoice")->click();
    });
    QList<SerialStockRow> rows;
    ASSERT_TRUE(pickStockSerials(ctx(), SerialPickRequest{QStringLiteral("01"), QStringLiteral("G2"), {}, 0}, rows));
    EXPECT_EQ(serialsOf(rows), QStringList{QStringLiteral("ONLY1")});

    // Mode 1: the row moved to with the arrow keys in the filter box, alone.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TFormInputCHKH2*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        QApplication::setActiveWindow(d);
        d->grid()->view()->setFocus();
        press(Qt::Key_F1);
        EXPECT_TRUE(child<QLineEdit>(d, "LabeledEdit_CHKH")->hasFocus());
        press(Qt::Key_Down);
        press(Qt::Key_Down);
        press(Qt::Key_Up);
        EXPECT_EQ(d->records().currentRow(), 1);
        child<QPushButton>(d, "tbChoice")->click();
    });
    ASSERT_TRUE(pickStockSerials(ctx(), SerialPickRequest{QStringLiteral("01"), QStringLiteral("G'1"), {}, 1}, rows));
    EXPECT_EQ(serialsOf(rows), QStringList{QStringLiteral("SN002")});

    // Nothing in stock: choosing does nothing; Esc cancels.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TFormInputCHKH2*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        QApplication::setActiveWindow(d);
        EXPECT_EQ(d->records().rowCount(), 0);
        child<QPushButton>(d, "tbChoice")->click();
        EXPECT_TRUE(d->isVisible());
        d->grid()->view()->setFocus();
        press(Qt::Key_Escape);
    });
    rows.clear();
    EXPECT_FALSE(pickStockSerials(ctx(), SerialPickRequest{QStringLiteral("01"), QStringLiteral("NONE"), {}, 0}, rows));
    EXPECT_TRUE(rows.isEmpty());
}

} // namespace
