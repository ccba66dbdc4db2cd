/*
 * Runs a dialog in which a list of serial or card numbers is typed, scanned or generated, and
 * registers it, with a second dialog, as picker functions. Typed text passes the set's onSetText
 * handler, which normalises it and refuses control characters and repeats, while batch numbers are
 * added by code after checking against the list. An application-wide event filter routes keys to
 * the dialog before its widgets see them. Actions that add rows or close with OK first commit the
 * open cell editor and stop when it is refused, so a number still being typed is not lost. After
 * OK the caller reads serials() while the dialog still exists.
 */
#include "bills/forms/InputCHKH1Form.h"

#include "bills/forms/InputCHKH2Form.h"
#include "core/Interaction.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "core/forms/RecordNavigator.h"
#include "engines/SerialNumbers.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace lc {
namespace bills {

namespace {

// XH is derived from a row's position and counts from 1; CHKH holds the number itself and is the
// one field serials() reads.
const QString kXh = QStringLiteral("XH");
const QString kChkh = QStringLiteral("CHKH");

constexpr int kSerialWidth = 30; // CHKH of the list, as the bill lines hold it

RecordField makeField(const QString& name, FieldType type, const QString& label, int width, int displayWidth,
                      bool readOnly)
{
    RecordField f;
    f.name = name;
    f.type = type;
    f.label = label;
    f.width = width;
    f.displayWidth = displayWidth;
    f.readOnly = readOnly;
    f.runtime = true;
    return f;
}

// Whether a widget is the grid or a part of it (its view, a cell editor).

} // namespace

// Fields are defined before openEmpty(), and the index and handlers are in place before the grid
// is attached and the first row is added. That order gives the first row its XH through
// afterInsert. Attribute "S" alone turns on the batch panel, which also decides the F1 and F2
// keys, the F3 hint in the column heading and the height.
TFormInputCHKH1::TFormInputCHKH1(QWidget* owner, Interaction& ui, const QString& attribute, const QString& current)
    : QDialog(owner), m_ui(ui), m_batchShown(attribute == QLatin1String("S"))
{
    setObjectName(QStringLiteral("FormInputCHKH1"));
    setWindowTitle(QStringLiteral("[串号.卡号]输入窗口"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    ClientDataSet_CHKH = new RecordSet(&ui, this);
    ClientDataSet_CHKH->setObjectName(QStringLiteral("ClientDataSet_CHKH"));
    ClientDataSet_CHKH->defineField(makeField(kXh, FieldType::Integer, QStringLiteral("序号"), -1, 6, true));
    ClientDataSet_CHKH->defineField(makeField(
        kChkh, FieldType::Text, m_batchShown ? QStringLiteral("串号卡号(F3)") : QStringLiteral("串号卡号"),
        kSerialWidth, 32, false));
    ClientDataSet_CHKH->openEmpty();
    m_serials = new SerialListIndex(*ClientDataSet_CHKH, kChkh);

    // A new row is numbered after the others; a deleted one closes the gap
    // (not while the dialog deletes rows in bulk).
    ClientDataSet_CHKH->afterInsert([](RecordSet& set, int row) { set.setValue(row, kXh, qint64(row + 1)); });
    ClientDataSet_CHKH->afterDelete([this](RecordSet&, int) {
        if (!m_bulkDelete)
            renumber();
    });
    // A typed or scanned number is kept in its normal form, so that the
    // list compares "abc" and "ＡＢＣ" as the one number they are.
    ClientDataSet_CHKH->onSetText({kChkh}, [this](RecordSet& set, const FieldChange& change) {
        // Normalising comes first, so the control check, the repeat check and the stored value all
        // work on the same text.
        const QString text = normalSerial(change.newValue.toString());
        if (serialHasControl(text)) {
            m_ui.message(kPromptCaption, serialControlRefusal(), MsgIcon::Warning);
            return Verdict::refuse();
        }
        // CheckRepeat shows its own message, so the refusal here stays silent.
        if (CheckRepeat(text))
            return Verdict::refuse();
        return set.setValue(change.row, change.field, text) ? Verdict::accept() : Verdict::refuse();
    });

    auto* root = new QVBoxLayout(this);

    Panel_Top = new QFrame(this);
    Panel_Top->setObjectName(QStringLiteral("Panel_Top"));
    auto* top = new QGridLayout(Panel_Top);
    top->setContentsMargins(0, 0, 0, 4);
    LabeledEdit_CH1 = new QLineEdit(Panel_Top);
    LabeledEdit_CH1->setObjectName(QStringLiteral("LabeledEdit_CH1"));
    LabeledEdit_CH2 = new QLineEdit(Panel_Top);
    LabeledEdit_CH2->setObjectName(QStringLiteral("LabeledEdit_CH2"));
    // Both boxes share the length limit of the CHKH column, so neither end of a batch can be typed
    // longer than a row's number.
    for (QLineEdit* e : {LabeledEdit_CH1, LabeledEdit_CH2}) {
        e->setMaxLength(kSerialWidth);
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 24);
    }
    auto* label1 = new QLabel(QStringLiteral("起始串号(F1)："), Panel_Top);
    label1->setBuddy(LabeledEdit_CH1);
    auto* label2 = new QLabel(QStringLiteral("截止串号(F2)："), Panel_Top);
    label2->setBuddy(LabeledEdit_CH2);
    BitBtn1 = addRowButton(Panel_Top, nullptr, "BitBtn1", QStringLiteral("批量输入(&I)"));
    BitBtn2 = addRowButton(Panel_Top, nullptr, "BitBtn2", QStringLiteral("全部删除(&D)"));
    top->addWidget(label1, 0, 0);
    top->addWidget(LabeledEdit_CH1, 0, 1);
    top->addWidget(BitBtn1, 0, 2);
    top->addWidget(label2, 1, 0);
    top->addWidget(LabeledEdit_CH2, 1, 1);
    top->addWidget(BitBtn2, 1, 2);
    top->setColumnStretch(1, 1);
    root->addWidget(Panel_Top);
    // The panel is built in either case and only hidden, so its boxes and buttons are valid
    // pointers even when the goods take no batch.
    Panel_Top->setVisible(m_batchShown);
    connect(BitBtn1, &QPushButton::clicked, this, &TFormInputCHKH1::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFormInputCHKH1::BitBtn2Click);

    DBGridEh1 = new DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setRecordSet(ClientDataSet_CHKH);
    DBGridEh1->markEditableColumns();
    root->addWidget(DBGridEh1, 1);

    auto* bottom = new QHBoxLayout;
    DBNavigator1 = new RecordNavigator(DBGridEh1, this);
    DBNavigator1->onInsert([this] { appendRow(); });
    DBNavigator1->onDelete([this] {
        // Committing first means a refused edit keeps its row; the row to delete is read only
        // afterwards, and a negative one means there is nothing to delete.
        if (!DBGridEh1->commitEditor())
            return;
        const int row = ClientDataSet_CHKH->currentRow();
        if (row >= 0)
            ClientDataSet_CHKH->deleteRow(row);
    });
    bottom->addWidget(DBNavigator1);
    bottom->addStretch(1);
    auto* hotKeys = new QLabel(QStringLiteral("热键：+=> 确定"), this);
    hotKeys->setObjectName(QStringLiteral("Label_HotKey"));
    bottom->addWidget(hotKeys);
    BitBtn_OK = addRowButton(this, bottom, "BitBtn_OK", QStringLiteral("确定(&O)"));
    connect(BitBtn_OK, &QPushButton::clicked, this, &TFormInputCHKH1::BitBtn_OKClick);
    root->addLayout(bottom);

    const int row = ClientDataSet_CHKH->appendRow();
    ClientDataSet_CHKH->setValue(row, kChkh, current);
    QTableView* view = DBGridEh1->view();
    view->setCurrentIndex(view->model()->index(row, DBGridEh1->columnOf(kChkh)));
    setFocusProxy(view);

    resize(480, m_batchShown ? 460 : 400);
    // The dialog sees every key first, whichever of its inputs has the focus.
    qApp->installEventFilter(this);
}

TFormInputCHKH1::~TFormInputCHKH1() = default;

// The caller owns the result although `owner` is also its Qt parent, so it must be released before
// `owner` is destroyed.
std::unique_ptr<TFormInputCHKH1> TFormInputCHKH1::CreateForLine(QWidget* owner, Interaction& ui,
                                                                const QString& attribute, const QString& current)
{
    return std::make_unique<TFormInputCHKH1>(owner, ui, attribute, current);
}

// Each number is normalised again on the way out, so the result does not depend on how a row was
// filled. Empty rows are not skipped here; BitBtn_OKClick removes them beforehand.
QStringList TFormInputCHKH1::serials() const
{
    QStringList numbers;
    for (int r = 0; r < ClientDataSet_CHKH->rowCount(); ++r)
        numbers << normalSerial(ClientDataSet_CHKH->row(r).text(kChkh));
    return numbers;
}

bool TFormInputCHKH1::CheckRepeat(const QString& text)
{
    // The index answers for a number not listed; only a repeat looks for its row.
    const int row = m_serials->rowOf(text);
    if (row < 0)
        return false;
    // The message names the row by its XH, the number the user sees, not by the zero-based index.
    m_ui.message(kPromptCaption, serialRepeatMessage(normalSerial(text), int(ClientDataSet_CHKH->row(row).integer(kXh))),
                 MsgIcon::Warning);
    return true;
}

void TFormInputCHKH1::BitBtn1Click()
{
    // The open edit must be in the list before serials() is taken, or the batch would be compared
    // with a list that lacks it.
    if (!DBGridEh1->commitEditor())
        return;
    const SerialBatchInput batch =
        serialBatchForList(LabeledEdit_CH1->text(), LabeledEdit_CH2->text(), serials(), m_ui);
    if (batch.refused)
        LabeledEdit_CH1->setFocus();
    if (batch.numbers.isEmpty())
        return;
    // The first number fills an empty current row; the others come as one
    // batch of new rows.
    RecordSet& set = *ClientDataSet_CHKH;
    // `first` counts the numbers already placed. With three numbers and an empty current row it
    // becomes 1, two rows are appended, and index 0 and 1 take numbers 1 and 2. With a filled row,
    // or if setValue fails, it stays 0 and all three get new rows.
    int first = 0;
    const int row = set.currentRow();
    if (row >= 0 && set.row(row).text(kChkh).isEmpty() && set.setValue(row, kChkh, batch.numbers.first()))
        first = 1;
    set.appendRows(int(batch.numbers.size()) - first, [&](RecordSet& s, int r, int index) {
        s.setValue(r, kChkh, batch.numbers.at(first + index));
    });
    showGridRow(*DBGridEh1, set.currentRow());
    // A failure that still produced numbers is reported after those are in the list and visible;
    // they are kept.
    if (!batch.failure.isEmpty())
        m_ui.message(kPromptCaption, batch.failure, MsgIcon::Warning);
}

void TFormInputCHKH1::BitBtn2Click()
{
    // The result is ignored on purpose: the rows go whether or not the open edit is accepted.
    DBGridEh1->commitEditor();
    // The list lives only here: its rows go at once, views hear one reset.
    ClientDataSet_CHKH->clearRows();
}

void TFormInputCHKH1::BitBtn_OKClick()
{
    if (!DBGridEh1->commitEditor())
        return;
    // Without the flag each deletion would renumber the whole list. The gaps left in XH do not
    // matter to serials().
    m_bulkDelete = true;
    RecordSet& set = *ClientDataSet_CHKH;
    // Going from the end keeps the indexes still to visit valid, since a deletion shifts only
    // later rows. If all rows are empty, the dialog still closes with OK and an empty list.
    for (int r = set.rowCount() - 1; r >= 0; --r) {
        if (set.row(r).text(kChkh).isEmpty())
            set.deleteRow(r);
    }
    m_bulkDelete = false;
    accept();
}

// Rewrites XH from the positions: after the second of rows 1, 2, 3 is deleted, the remaining 1, 3
// become 1, 2.
void TFormInputCHKH1::renumber()
{
    RecordSet& set = *ClientDataSet_CHKH;
    RecordSet::Batch batch(set);
    for (int r = 0; r < set.rowCount(); ++r)
        set.setValue(r, kXh, qint64(r + 1));
}

// A row outside the list gives an invalid index and nothing happens. The cell is made current and
// the view focused before the editor opens, so typing goes straight into it.
void TFormInputCHKH1::editNumber(int row)
{
    QTableView* view = DBGridEh1->view();
    const QModelIndex index = view->model()->index(row, DBGridEh1->columnOf(kChkh));
    if (!index.isValid())
        return;
    view->setCurrentIndex(index);
    view->setFocus();
    view->edit(index);
}

void TFormInputCHKH1::appendRow()
{
    // A refused edit stops here, so no new row appears while a number is still to be corrected.
    if (!DBGridEh1->commitEditor())
        return;
    const int row = ClientDataSet_CHKH->appendRow();
    if (row >= 0)
        editNumber(row);
}

void TFormInputCHKH1::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Opened with the focus in the list, so the first scanned number lands
    // there (not in the batch panel, which comes first in the tab order).
    DBGridEh1->view()->setFocus(Qt::OtherFocusReason);
}

// Being installed on the application, the filter is offered events of other objects too. The cast
// relies on keyPressReceiver returning a widget only for key presses; returning true keeps the key
// from its receiver.
bool TFormInputCHKH1::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* w = keyPressReceiver(this, watched, event);
    return w && handleKey(w, static_cast<QKeyEvent*>(event));
}

bool TFormInputCHKH1::handleKey(QWidget* receiver, QKeyEvent* event)
{
    const bool inGrid = isInside(DBGridEh1, receiver);
    switch (event->key()) {
    // Applies while a cell editor is open as well: the whole dialog is cancelled, not just the
    // edit.
    case Qt::Key_Escape:
        reject();
        return true;
    case Qt::Key_F1:
    case Qt::Key_F2:
        if (!m_batchShown)
            return false;
        (event->key() == Qt::Key_F1 ? LabeledEdit_CH1 : LabeledEdit_CH2)->setFocus(Qt::ShortcutFocusReason);
        return true;
    case Qt::Key_F3:
        DBGridEh1->view()->setFocus(Qt::ShortcutFocusReason);
        return true;
    // Taken in every input of the dialog, so "+" cannot be typed into a number. The key is
    // consumed even if OK is refused.
    case Qt::Key_Plus:
        BitBtn_OKClick();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!inGrid)
            return enterToNextControl(this, receiver, event);
        [[fallthrough]];
    case Qt::Key_Down: {
        // In the list: Enter posts the number and goes to the next row; Enter
        // or Down on a last row that holds a number appends a new one.
        if (!inGrid || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return false;
        const bool enter = event->key() != Qt::Key_Down;
        RecordSet& set = *ClientDataSet_CHKH;
        const int row = set.currentRow();
        // Down above the last row is left to the grid's own movement.
        if (!enter && row < set.rowCount() - 1)
            return false;
        // The key is consumed on a refusal, so the cursor stays with the refused number.
        if (!DBGridEh1->commitEditor())
            return true;
        if (row >= 0 && row < set.rowCount() - 1) {
            showGridRow(*DBGridEh1, row + 1);
            return true;
        }
        // The count is tested first because an empty list has no last row to read. If the last row
        // is empty, Enter reopens its cell and Down does nothing, so empty rows do not pile up.
        if (set.rowCount() == 0 || !set.row(set.rowCount() - 1).text(kChkh).isEmpty())
            appendRow();
        else if (enter)
            editNumber(set.rowCount() - 1);
        return true;
    }
    default:
        return false;
    }
}

} // namespace bills

void installSerialDialogs()
{
    PickerWindows& windows = PickerWindows::global();
    if (!windows.serialInput) {
        windows.serialInput = [](const PickerContext& ctx,
                                 const SerialInputRequest& request) -> std::optional<QStringList> {
            auto dialog = bills::TFormInputCHKH1::CreateForLine(ctx.owner, ctx.ui, request.attribute, request.current);
            // nullopt means cancelled, which differs from an accepted but empty list.
            if (dialog->exec() != QDialog::Accepted)
                return std::nullopt;
            return dialog->serials();
        };
    }
    if (!windows.serialPick) {
        windows.serialPick = [](const PickerContext& ctx,
                                const SerialPickRequest& request) -> std::optional<QList<SerialStockRow>> {
            // Declared outside the try block so that it outlives it: only creating the dialog is
            // guarded. A database error there is shown and then gives the same nullopt as a
            // cancel.
            std::unique_ptr<bills::TFormInputCHKH2> dialog;
            try {
                dialog = bills::TFormInputCHKH2::CreateForLine(ctx, request);
            } catch (const db::DbError& e) {
                ctx.ui.message(QStringLiteral("提示："), QStringLiteral("读取库存串号失败！原因：") + e.message(),
                               MsgIcon::Warning);
                return std::nullopt;
            }
            if (dialog->exec() != QDialog::Accepted)
                return std::nullopt;
            return dialog->chosenRows();
        };
    }
}

} // namespace lc
