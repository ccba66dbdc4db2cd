// The windows of the picker services and hot keys: the plain list picker
// driven from the keyboard, a window whose configured keys run their
// commands, and the hot-key definition dialog that saves only with the
// right. On both kinds.
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/RecordSetModel.h"
#include "core/Rights.h"
#include "core/db/Database.h"
#include "core/forms/DataGrid.h"
#include "core/forms/HotKeyDefForm.h"
#include "core/forms/HotKeyFilter.h"
#include "core/forms/ListPickerDialog.h"
#include "support/ModalSteps.h"
#include "support/PickerFormsFixture.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestHelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace lc;
using lc::test::ScriptedInteraction;
using lc::test::whenShown;
using lc::test::TestAccountSet;

namespace {

// Drives the list picker, the hot-key filter and the definition dialog with simulated key presses
// and button clicks, then checks the dialog's result, the record set behind it and the stored
// rows. The parameterised tests take the account set, the scripted answers (ui) and the login
// state from the fixture. Dialogs are shown without a modal loop, so each click or key press has
// done its work by the next line. Edits travel from the grid model to the record set and reach
// GG_KEY_HOT only on a permitted save. The last test needs no database, but it does need an active
// window with keyboard focus.
class PickerFormsTest : public lc::test::PickerFormsFixture {};

} // namespace

TEST_P(PickerFormsTest, PlainListIsDrivenFromTheKeyboard)
{
    // One record set serves all four blocks below, and pick.rows points at it, so a filter applied
    // through one dialog is still there for the next.
    RecordSet rows(&ui);
    rows.defineField(lc::test::field(QStringLiteral("BM"), FieldType::Auto, QStringLiteral("编码")));
    rows.defineField(lc::test::field(QStringLiteral("MC"), FieldType::Auto, QStringLiteral("名称")));
    rows.open(db(), QStringLiteral("select BM,MC from BM_CK order by BM"));
    ListPick pick;
    pick.caption = QStringLiteral("<<仓库>>选择窗口");
    pick.rows = &rows;
    pick.searchFields = {QStringLiteral("BM"), QStringLiteral("MC")};

    {
        ListPickerDialog dialog(nullptr, pick);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("<<仓库>>选择窗口"));
        dialog.searchEdit()->insert(QStringLiteral("库")); // what an input method commits
        // The search narrows the shared record set itself, before Return is pressed. The chosen
        // row 0 below is therefore an index into the narrowed rows, which is why rows.row(0) gives
        // 0101.
        EXPECT_EQ(rows.rowCount(), 1);
        QTest::keyClick(dialog.searchEdit(), Qt::Key_Return);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.chosenRows(), QList<int>{0});
        EXPECT_EQ(rows.row(0).text(QStringLiteral("BM")), QStringLiteral("0101"));
    }
    {
        // Empty search text brings back the rows the first block filtered out; with one row left,
        // Down could not reach index 2.
        applyListSearch(rows, pick.searchFields, QString());
        ListPickerDialog dialog(nullptr, pick);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTest::keyClick(dialog.searchEdit(), Qt::Key_Down); // Down in the search edit moves in the list
        QTest::keyClick(dialog.searchEdit(), Qt::Key_Down);
        // Plus in the grid chooses the current row: two Downs from row 0 lead to index 2.
        QTest::keyClick(dialog.grid()->view(), Qt::Key_Plus);
        EXPECT_EQ(dialog.chosenRows(), QList<int>{2});
    }
    {
        ListPickerDialog dialog(nullptr, pick);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_TRUE(dialog.chosenRows().isEmpty());
    }
    {
        pick.multiple = true;
        ListPickerDialog dialog(nullptr, pick);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.grid()->view()->selectRow(2);
        // Select without Clear adds row 0 to the selection and keeps row 2. Row 2 was selected
        // first, yet the result is expected in ascending order, {0, 2}.
        dialog.grid()->view()->selectionModel()->select(dialog.grid()->view()->model()->index(0, 0),
                                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        dialog.chooseButton()->click();
        EXPECT_EQ(dialog.chosenRows(), (QList<int>{0, 2}));
    }
}

TEST_P(PickerFormsTest, ConfiguredKeysRunTheirCommandsInTheWindow)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new QLineEdit;
    auto* other = new QLineEdit;
    layout->addWidget(edit);
    layout->addWidget(other);
    int shortcutFired = 0;
    // A rival for the same key: if the filter let Ctrl+PageDown through, this shortcut would count
    // it.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown), &window);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++shortcutFired; });

    QList<int> ran;
    HotKeyFilter* filter = HotKeyFilter::install(&window, db(), QStringLiteral("XSD"), [&](int command) {
        ran << command;
        if (command == 101)
            other->setFocus();
    });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Focus and window shortcuts depend on the active window, so it is activated before the edit
    // gets the focus.
    QApplication::setActiveWindow(&window);
    edit->setFocus();

    // The shipped keys: F1 the number box, F9 approve, Ctrl+PageDown the next bill.
    QTest::keyClick(edit, Qt::Key_F9);
    QTest::keyClick(edit, Qt::Key_PageDown, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_F1);
    // Commands arrive in the order of the presses: F9 gives 501, Ctrl+PageDown 702, F1 101.
    EXPECT_EQ(ran, (QList<int>{501, 702, 101}));
    EXPECT_EQ(filter->lastCommand(), 101);
    EXPECT_EQ(shortcutFired, 0); // the hot key, not the window's shortcut

    // Plain typing reaches the control; a key of another window does nothing here.
    QTest::keyClicks(other, QStringLiteral("ab"));
    QTest::keyClick(other, Qt::Key_F12); // the front desk's settle key
    EXPECT_EQ(other->text(), QStringLiteral("ab"));
    EXPECT_EQ(ran.size(), 3);
    // A key without a command here sets lastCommand back to 0, while the list of commands already
    // run keeps its three entries.
    EXPECT_EQ(filter->lastCommand(), 0);

    // A key defined anew takes effect when the keys are read again.
    db().exec(QStringLiteral("update GG_KEY_HOT set KEY_VALUE=?,MOD_VALUE=?,ALT=?,CTRL=?,SHIFT=? where XH=?"),
              {0x4B, 1, QStringLiteral("T"), QStringLiteral("F"), QStringLiteral("F"), 402}); // Alt+K
    // The filter works from the keys it has read, so the changed row counts only after this call.
    filter->reload();
    QTest::keyClick(other, Qt::Key_K, Qt::AltModifier);
    QTest::keyClick(other, Qt::Key_F2);
    EXPECT_EQ(ran.last(), 402);
    // Two presses add one entry: Alt+K runs 402 and F2 runs nothing.
    EXPECT_EQ(ran.size(), 4);
}

TEST_P(PickerFormsTest, DefinitionDialogSavesOnlyWithTheRight)
{
    TFormHotKeyDef dialog(nullptr, db(), state, ui, QStringLiteral("XSD_POS"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("热键(快捷键)定义"));
    EXPECT_EQ(dialog.rangeBox()->currentData().toString(), QStringLiteral("XSD_POS"));
    // This reference follows the dialog's range: each change of the range box refills the same
    // record set, so row counts and row indexes must be taken again afterwards.
    RecordSet& rs = dialog.definitions().commands();
    const int pos = rs.rowCount();
    EXPECT_GT(pos, 20);
    dialog.rangeBox()->setCurrentIndex(0); // 全部
    EXPECT_GT(rs.rowCount(), pos);
    dialog.rangeBox()->setCurrentIndex(dialog.rangeBox()->findData(QStringLiteral("XSD_POS")));
    ASSERT_EQ(rs.rowCount(), pos);

    // 491 (open the drawer) gets Ctrl+Shift+K through the grid.
    const int row = rs.locate({QStringLiteral("XH")}, {491});
    ASSERT_GE(row, 0);
    QAbstractItemModel* model = dialog.grid()->view()->model();
    const int keyColumn = dialog.grid()->columnOf(QStringLiteral("KEY_NAME"));
    // Writing through the view's model takes the path of a cell edit. Only the key and Shift
    // change; Ctrl remains from the stored Ctrl+Q, and KEY_LIST is rebuilt from the parts as
    // Ctrl+Shift+K.
    ASSERT_TRUE(model->setData(model->index(row, keyColumn), QStringLiteral("K"), Qt::EditRole));
    ASSERT_TRUE(model->setData(model->index(row, dialog.grid()->columnOf(QStringLiteral("SHIFT"))), Qt::Checked,
                               Qt::CheckStateRole));
    EXPECT_EQ(rs.row(row).text(QStringLiteral("KEY_LIST")), QStringLiteral("Ctrl+Shift+K"));

    // Without SetupHotKey: refused, nothing written.
    dialog.saveButton()->click();
    EXPECT_TRUE(ui.lastText().contains(QStringLiteral("热键设置权")));
    EXPECT_EQ(db().scalar(QStringLiteral("select KEY_LIST from GG_KEY_HOT where XH=491")).toString(),
              QStringLiteral("Ctrl+Q"));

    // Closing with unsaved rows asks; No keeps the dialog.
    ui.answerNo();
    // The question is asked inside click(), so its answer has to be queued beforehand. The refused
    // save left the edited row unsaved, which is what triggers the question.
    dialog.exitButton()->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(ui.lastText(), QStringLiteral("数据还没有保存，您确信要退出吗？"));

    // The right is granted while the dialog is already open, so the save button must check the
    // current login state on each click.
    state.otherRights = quotedKey(QStringLiteral("SetupHotKey"));
    dialog.saveButton()->click();
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存成功！"));
    EXPECT_EQ(db().scalar(QStringLiteral("select KEY_LIST from GG_KEY_HOT where XH=491")).toString(),
              QStringLiteral("Ctrl+Shift+K"));
    // The modifiers are also stored as a number: Ctrl+Shift gives 6, where Alt alone was written
    // as 1 above.
    EXPECT_EQ(db().scalar(QStringLiteral("select MOD_VALUE from GG_KEY_HOT where XH=491")).toInt(), 6);
    dialog.exitButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    // The single queued No was used up by the first attempt to leave.
    EXPECT_EQ(ui.pendingAnswers(), 0);
}

TEST_P(PickerFormsTest, DefinitionDialogPrintsThroughTheRegisteredTablePrinter)
{
    {
        TFormHotKeyDef dialog(nullptr, db(), state, ui, QStringLiteral("XSD"));
        // isHidden() is asked because the dialog is never shown; isVisible() would be false with
        // or without a printer.
        EXPECT_TRUE(dialog.printButton()->isHidden());
    }
    QString title;
    // Starts at -1 so that a printer that was never called differs from one that got an empty set.
    int rows = -1;
    // The printer belongs to the class, not to one dialog, and must be registered before the
    // dialog is built for its button to appear.
    TFormHotKeyDef::setTablePrinter([&](const QString& t, RecordSet& set, QWidget*) {
        title = t;
        rows = set.rowCount();
    });
    TFormHotKeyDef dialog(nullptr, db(), state, ui, QStringLiteral("BHD"));
    EXPECT_FALSE(dialog.printButton()->isHidden());
    dialog.printButton()->click();
    // The lambda holds references to local variables, so it is unregistered before they go out of
    // scope; otherwise later dialogs would call into dead variables.
    TFormHotKeyDef::setTablePrinter({});
    EXPECT_EQ(title, QStringLiteral("热键(快捷键)定义"));
    EXPECT_EQ(rows, dialog.definitions().commands().rowCount());
    EXPECT_GT(rows, 10);
}

TEST(SendKeyChord, ShiftTabMovesTheFocusBack)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QLineEdit;
    auto* second = new QLineEdit;
    layout->addWidget(first);
    layout->addWidget(second);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    second->setFocus();
    // The chord goes to whatever has the focus, so the test stops here if the second edit did not
    // get it.
    ASSERT_TRUE(second->hasFocus());
    sendKeyChord(0x10, 0x09); // Shift+Tab
    EXPECT_TRUE(first->hasFocus());
    // The zero codes are skipped, and 0x10042 & 0xFFFF leaves 0x42, the B. The lower-case result
    // also shows that Shift from the chord before is no longer held.
    sendKeyChord(0x41, 0, 0, 0x10042); // A, then B (low 16 bits of the fourth key)
    EXPECT_EQ(first->text(), QStringLiteral("ab"));
}

LC_INSTANTIATE_DB_TESTS(PickerFormsTest);
