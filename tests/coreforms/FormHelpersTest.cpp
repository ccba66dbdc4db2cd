// Small helpers of the windows: Enter moves to the next control, inputs
// enabled by tag, the input box, file copies, and the export of a record
// set's visible fields to a workbook.
#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "platform/SheetReader.h"
#include "support/ScriptedInteraction.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace lc;
using namespace lc::literals;
using lc::test::ScriptedInteraction;

namespace {

// Tests the window helpers one group at a time: focus movement, enabling by tag, the dialogs, file
// copies and the export. Key events are either handed straight to the helper or typed at the
// focused widget, and the checks read back focus, text or return values. The export test needs a
// file name without a real dialog, so StubChooser is registered through setFileChooser, returns a
// scripted answer and keeps the caption and proposed name for checking. The workbook is then read
// back cell by cell, and message boxes go to a ScriptedInteraction that replays answers and
// records the text shown.
class StubChooser : public FileChooser {
public:
    QString saveFileName(QWidget*, const QString& caption, const QString& proposed, const QString&) override
    {
        caption_ = caption;
        proposed_ = proposed;
        return answer;
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return answer; }
    // Returned by both dialogs; an empty string plays the part of a cancelled dialog.
    QString answer;
    QString caption_;
    QString proposed_;
};

// A file that cannot be opened reads as empty, just like an empty file, so compare against
// non-empty content to prove that a file exists.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Must return void because ASSERT_TRUE leaves the function with a bare return. QFile closes on
// leaving the scope, so the data is on disk before the caller copies it.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

} // namespace

TEST(EnterToNextControl, EnterMovesOnExceptInGridsAndTaggedControls)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QLineEdit;
    auto* second = new QLineEdit;
    auto* keeps = new QLineEdit;
    setWidgetTag(keeps, KeepEnterTag);
    auto* grid = new DataGrid;
    auto* last = new QLineEdit;
    // The list needs one common element type, hence the casts. The layout hands the widgets to the
    // window in this order, so second follows first in the focus chain and the window deletes them
    // all.
    for (QWidget* w : {static_cast<QWidget*>(first), static_cast<QWidget*>(second), static_cast<QWidget*>(keeps),
                       static_cast<QWidget*>(grid), static_cast<QWidget*>(last)})
        layout->addWidget(w);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // hasFocus() is true only inside the active window, so without this the focus checks below
    // would depend on the window manager.
    QApplication::setActiveWindow(&window);

    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    first->setFocus();
    // True means the key was used up; false leaves it to the control, as for the tagged edit and
    // the grid below.
    EXPECT_TRUE(enterToNextControl(&window, first, &enter));
    EXPECT_TRUE(second->hasFocus());
    EXPECT_FALSE(enterToNextControl(&window, keeps, &enter));
    // The inner view is passed rather than the DataGrid itself, so the helper has to recognise the
    // grid from its child.
    EXPECT_FALSE(enterToNextControl(&window, grid->view(), &enter));
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    EXPECT_FALSE(enterToNextControl(&window, first, &letter));
    // Swallow-all takes every key, Enter included, and moves nothing.
    second->setFocus();
    EXPECT_TRUE(enterToNextControl(&window, second, &letter, 1));
    EXPECT_TRUE(enterToNextControl(&window, second, &enter, 1));
    EXPECT_TRUE(second->hasFocus());

    // Installed on the window: typed keys.
    EnterNavigator* nav = EnterNavigator::install(&window);
    first->setFocus();
    // Key_Enter is the keypad key, while the event built above used Key_Return; both have to move
    // the focus.
    QTest::keyClick(first, Qt::Key_Enter);
    EXPECT_TRUE(second->hasFocus());
    nav->setSwallowAll(1);
    QTest::keyClicks(second, QStringLiteral("xy"));
    // The edit has the focus and would normally show "xy", so empty text proves that the filter
    // took both letters before the control saw them.
    EXPECT_TRUE(second->text().isEmpty());
}

TEST(EnterToNextControl, EnterLeavesAnEditableComboBox)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* combo = new QComboBox;
    combo->setEditable(true);
    combo->addItems({QStringLiteral("A1"), QStringLiteral("A2")});
    auto* after = new QLineEdit;
    layout->addWidget(combo);
    layout->addWidget(after);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    EnterNavigator::install(&window);
    // Adding items to an empty combo box selects the first, so its "A1" is cleared before typing;
    // otherwise the new text would be mixed with it.
    combo->setEditText(QString());
    combo->setFocus();
    // Keys go to whichever widget holds the focus, so the test does not depend on whether that is
    // the combo box or its inner edit.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("A9"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(after->hasFocus());
    // A9 is not in the list, so this also checks that leaving with Enter keeps free text instead
    // of falling back to A1 or A2.
    EXPECT_EQ(combo->currentText(), QStringLiteral("A9"));
}

TEST(EnableFormInputs, OnlyControlsTaggedAtLeastTheMinimum)
{
    QWidget window;
    auto* untagged = new QLineEdit(&window);
    auto* tagged = new QLineEdit(&window);
    auto* box = new QCheckBox(&window);
    auto* button = new QPushButton(&window);
    setWidgetTag(tagged, 5);
    setWidgetTag(box, 7);
    setWidgetTag(button, 4);
    // The minimum is inclusive: with 5, tags 5 and 7 are switched and counted, giving 2, while tag
    // 4 and the untagged edit stay enabled.
    EXPECT_EQ(enableFormInputs(&window, false, 5), 2);
    EXPECT_TRUE(untagged->isEnabled());
    EXPECT_FALSE(tagged->isEnabled());
    EXPECT_FALSE(box->isEnabled());
    EXPECT_TRUE(button->isEnabled());
    enableFormInputs(&window, true, 5);
    EXPECT_TRUE(tagged->isEnabled());
}

TEST(InputQueryDialog, Modes)
{
    InputQueryDialog normal(nullptr, QStringLiteral("输入"), QStringLiteral("请输入编码："), QStringLiteral("01"));
    EXPECT_EQ(normal.windowTitle(), QStringLiteral("输入"));
    EXPECT_EQ(normal.text(), QStringLiteral("01"));
    EXPECT_EQ(normal.edit()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(normal.okButton()->text(), QStringLiteral("确定[&O]"));
    EXPECT_EQ(normal.cancelButton()->text(), QStringLiteral("取消[&C]"));
    // isHidden() tells whether the button itself was hidden; isVisible() would be false for any
    // child of a dialog not yet shown.
    EXPECT_FALSE(normal.cancelButton()->isHidden());

    InputQueryDialog secret(nullptr, QStringLiteral("密码"), QStringLiteral("请输入密码："), {},
                            InputQueryDialog::Password);
    EXPECT_EQ(secret.edit()->echoMode(), QLineEdit::Password);

    InputQueryDialog okOnly(nullptr, QStringLiteral("提示"), QStringLiteral("原因："), {}, InputQueryDialog::OkOnly);
    EXPECT_TRUE(okOnly.cancelButton()->isHidden());
    // Shown without exec(), which would block here; the click on OK then sets the result that is
    // read directly.
    okOnly.show();
    QTest::keyClicks(okOnly.edit(), QStringLiteral("abc"));
    QTest::mouseClick(okOnly.okButton(), Qt::LeftButton);
    EXPECT_EQ(okOnly.result(), QDialog::Accepted);
    EXPECT_EQ(okOnly.text(), QStringLiteral("abc"));
}

TEST(MessageBoxes, ReasonFollowsTheText)
{
    ScriptedInteraction ui;
    showReasonBox(ui, QStringLiteral("保存失败！"), QStringLiteral("磁盘已满"), QStringLiteral("提示"));
    // The two parts are joined by "原因：" in one line of text.
    EXPECT_EQ(ui.lastText(), QStringLiteral("保存失败！原因：磁盘已满"));
    EXPECT_EQ(ui.shown().last().icon, MsgIcon::Warning);
    ui.answerNo();
    EXPECT_FALSE(askMessageBox(ui, QStringLiteral("继续吗？"), QStringLiteral("提示")));
}

TEST(Files, CopyFileIfMissingNeverOverwrites)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.bin"));
    const QString target = dir.filePath(QStringLiteral("target.bin"));
    // The length is given because the data holds a zero byte: 3 + 1 + 4 = 8. Without it the array
    // would stop at "new", and a copy cut short at the zero would go unnoticed.
    writeFile(source, QByteArray("new\0data", 8));
    writeFile(target, "old");
    EXPECT_FALSE(copyFileIfMissing(source, target));
    EXPECT_EQ(readAll(target), QByteArray("old"));

    QFile::remove(target);
    EXPECT_TRUE(copyFileIfMissing(source, target));
    EXPECT_EQ(readAll(target), QByteArray("new\0data", 8));

    // A missing source is an exception, unlike an existing target, which just returns false; no
    // empty target may be left behind.
    EXPECT_THROW(copyFileIfMissing(dir.filePath(QStringLiteral("none")), dir.filePath(QStringLiteral("t2"))),
                 FileCopyError);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("t2"))));

    // An ordinary path works as well as a resource path, and failures on either side come back as
    // false rather than as an exception.
    EXPECT_TRUE(extractResourceToFile(source, dir.filePath(QStringLiteral("copy.bin"))));
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("copy.bin"))), QByteArray("new\0data", 8));
    EXPECT_FALSE(extractResourceToFile(QStringLiteral(":/no/such/resource"), dir.filePath(QStringLiteral("x"))));
    EXPECT_FALSE(extractResourceToFile(source, dir.filePath(QStringLiteral("no/such/dir/x"))));
}

TEST(ExportToExcel, VisibleFieldsOnlyUnderATitle)
{
    ScriptedInteraction ui;
    RecordSet rows(&ui);
    // The defaults suit plain text fields; scale is passed for decimals and tag for the one field
    // that must keep its time.
    auto define = [&](const QString& name, FieldType type, const QString& label, int scale = -1, int tag = 0) {
        RecordField f;
        f.name = name;
        f.type = type;
        f.label = label;
        f.scale = scale;
        f.tag = tag;
        rows.defineField(f);
    };
    define(QStringLiteral("BM"), FieldType::Text, QStringLiteral("编码"));
    define(QStringLiteral("JJ"), FieldType::Decimal, QStringLiteral("进价"), 4);
    define(QStringLiteral("LSJ"), FieldType::Decimal, QStringLiteral("零售价"), 4);
    define(QStringLiteral("RQ"), FieldType::DateTime, QStringLiteral("日期"));
    define(QStringLiteral("SJ"), FieldType::DateTime, QStringLiteral("时间"), -1, 1);
    rows.openEmpty();
    // JJ lies between two visible fields, so the export has to close the gap: BM, LSJ, RQ and SJ
    // become columns 0 to 3.
    rows.setVisible(QStringLiteral("JJ"), false);
    rows.setDisplayFormat(QStringLiteral("LSJ"), QStringLiteral("0.000"));
    const int r = rows.appendRow();
    rows.setValue(r, QStringLiteral("BM"), QStringLiteral("6901234567890"));
    rows.setDecimal(r, QStringLiteral("JJ"), 1.5_dec);
    rows.setDecimal(r, QStringLiteral("LSJ"), 12.3456_dec);
    rows.setValue(r, QStringLiteral("RQ"), QDateTime(QDate(2024, 3, 10), QTime(15, 20, 5)));
    rows.setValue(r, QStringLiteral("SJ"), QDateTime(QDate(2024, 3, 10), QTime(15, 20, 5)));

    QTemporaryDir dir;
    StubChooser chooser;
    setFileChooser(&chooser);
    // Given without a suffix, while the file is read back below as .xlsx, so the export has to add
    // it.
    chooser.answer = dir.filePath(QStringLiteral("商品资料"));
    ASSERT_TRUE(exportToExcel(rows, QStringLiteral("商品资料"), ui));
    EXPECT_EQ(chooser.caption_, QStringLiteral("另存为"));
    EXPECT_EQ(chooser.proposed_, QStringLiteral("商品资料.xlsx"));

    // Row 0 holds the title, row 1 the field labels and row 2 the record.
    const Sheet sheet = readFirstSheet(dir.filePath(QStringLiteral("商品资料.xlsx")));
    EXPECT_EQ(sheet.cell(0, 0).text, QStringLiteral("商品资料"));
    EXPECT_EQ(sheet.mergedRanges, QStringList{QStringLiteral("A1:D1")}); // four visible fields
    EXPECT_EQ(sheet.cell(1, 1).text, QStringLiteral("零售价"));
    EXPECT_EQ(sheet.cell(1, 4).type, SheetCellType::Empty);
    EXPECT_EQ(sheet.cell(2, 0).text, QStringLiteral("6901234567890"));
    EXPECT_EQ(sheet.cell(2, 1).text, QStringLiteral("12.3456"));
    // The display format goes to the cell's format and does not round the value: 12.3456 is stored
    // in full although 0.000 shows three decimals.
    EXPECT_EQ(sheet.cell(2, 1).format, QStringLiteral("0.000"));
    EXPECT_EQ(sheet.cell(2, 2).type, SheetCellType::Date); // tag 0: the date only
    // Both fields hold the same moment; tag 1 on SJ is what keeps the time of day.
    EXPECT_EQ(sheet.cell(2, 3).type, SheetCellType::DateTime);

    // Cancelled: nothing; a file that cannot be written: the reason.
    chooser.answer.clear();
    EXPECT_FALSE(exportToExcel(rows, QStringLiteral("商品资料"), ui));
    chooser.answer = dir.filePath(QStringLiteral("no/such/dir/x.xlsx"));
    EXPECT_FALSE(exportToExcel(rows, QStringLiteral("商品资料"), ui));
    EXPECT_TRUE(ui.lastText().startsWith(QStringLiteral("导出失败！原因："))) << ui.lastText().toStdString();
    // The chooser is a local of this test, so the registered pointer has to be taken back before
    // it goes out of scope.
    setFileChooser(nullptr);
}
