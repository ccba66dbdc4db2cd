/*
 * Shows the lines of a SettlementAllocation in a modal dialog where amounts are edited in place.
 * The dialog works directly on the allocation's own record set, so it saves the look of the fields
 * on opening, hooks the amount field, and undoes both in the destructor. Typed amounts are put to
 * the allocation, which takes or refuses them, and the rest label is read back from it afterwards.
 * Closing by button or key ends in done(), which can keep the dialog open.
 */
#include "bills/forms/AssignJEForm.h"

#include "bills/Allocation.h"
#include "core/GridColumn.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace lc {
namespace bills {

namespace {

const QString kJSJE = QStringLiteral("JSJE");

constexpr GridColumn kColumns[] = {{.field = "XH", .title = "序号"},
                                   {.field = "MC", .title = "结算方式"},
                                   {.field = "JSJE", .title = "结算金额", .editable = true, .decimals = 2},
                                   {.field = "PH", .title = "票据号码", .editable = true}};

} // namespace

// Both references are kept and the destructor still uses the record set, so the allocation must
// outlive the dialog.
TFormAssignJE::TFormAssignJE(QWidget* owner, SettlementAllocation& allocation)
    : QDialog(owner), m_allocation(allocation), m_lines(allocation.lines())
{
    setObjectName(QStringLiteral("FormAssignJE"));
    setWindowTitle(allocation.caption());
    setModal(true);

    // The grid shows the four columns; the set's look is given back on close.
    for (int i = 0; i < m_lines.fieldCount(); ++i) {
        // Saved before applyGridColumns below, which changes these very flags and labels; saved
        // later, the destructor would restore the dialog's own look.
        const RecordField& f = m_lines.field(i);
        m_saved.insert(f.name, FieldLook{f.visible, f.readOnly, f.label});
    }
    GridColumnRules rules;
    rules.readOnly = allocation.readOnly();
    rules.onlyListed = true;
    applyGridColumns(m_lines, kColumns, rules);

    DBGridEh1 = new DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setRecordSet(&m_lines);
    DBGridEh1->setGridFooter(QStringLiteral("MC"), {kJSJE}, true);
    DBGridEh1->markEditableColumns();
    stRest = new QLabel(this);
    stRest->setObjectName(QStringLiteral("stRest"));

    btOK = new QPushButton(QStringLiteral("确定(F1或+)"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btReset = new QPushButton(QStringLiteral("重置(F2)"), this);
    btReset->setObjectName(QStringLiteral("btReset"));
    btExchange = new QPushButton(QStringLiteral("积分兑现金(F2)"), this);
    btExchange->setObjectName(QStringLiteral("btExchange"));
    btReset->setVisible(allocation.resetOffered());
    btExchange->setVisible(allocation.exchangeOffered());
    // In a QDialog, Enter would otherwise press an auto-default button, while here Enter moves
    // through the grid.
    btOK->setAutoDefault(false);
    btReset->setAutoDefault(false);
    btExchange->setAutoDefault(false);
    connect(btOK, &QPushButton::clicked, this, &TFormAssignJE::btOKClick);
    connect(btReset, &QPushButton::clicked, this, &TFormAssignJE::btResetClick);
    connect(btExchange, &QPushButton::clicked, this, &TFormAssignJE::btExchangeClick);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(QStringLiteral("余款："), this));
    buttons->addWidget(stRest);
    buttons->addStretch();
    buttons->addWidget(btExchange);
    buttons->addWidget(btReset);
    buttons->addWidget(btOK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGridEh1, 1);
    layout->addLayout(buttons);
    resize(480, 320);

    // A read-only allocation gets no text hook, so m_textHook stays -1 and the destructor skips
    // it.
    if (!allocation.readOnly()) {
        m_textHook = m_lines.onSetText({kJSJE}, [this](RecordSet&, const FieldChange& c) {
            return m_allocation.enterAmount(c.row, c.newValue.toString()) ? Verdict::accept() : Verdict::refuse();
        });
    }
    // Keeps the rest label in step with each change of an amount.
    m_changeHook = m_lines.afterChange({kJSJE}, [this](RecordSet&, const FieldChange&) { refreshFooters(); });
    refreshFooters();
    selectAmount(m_lines.rowCount() > 0 ? 0 : -1);
    // Installed on the application, so the filter sees a key before the focused widget, such as an
    // open cell editor, handles it.
    qApp->installEventFilter(this);
}

TFormAssignJE::~TFormAssignJE()
{
    // The hooks capture this and sit on a record set that outlives the dialog, so they must go
    // before the members do.
    qApp->removeEventFilter(this);
    if (m_textHook >= 0)
        m_lines.removeHook(m_textHook);
    if (m_changeHook >= 0)
        m_lines.removeHook(m_changeHook);
    for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
        // A field that has left the set since opening has no look to restore.
        if (m_lines.fieldIndex(it.key()) < 0)
            continue;
        m_lines.setVisible(it.key(), it->visible);
        m_lines.setReadOnly(it.key(), it->readOnly);
        m_lines.setLabel(it.key(), it->label);
    }
}

std::unique_ptr<TFormAssignJE> TFormAssignJE::CreateForBill(QWidget* owner, SettlementAllocation& allocation)
{
    return std::make_unique<TFormAssignJE>(owner, allocation);
}

QString TFormAssignJE::restText() const
{
    return stRest->text();
}

void TFormAssignJE::refreshFooters()
{
    stRest->setText(m_allocation.restText());
}

// Makes the row current in the record set and puts the grid's cursor on its amount cell. A
// negative row, passed for an empty set, does nothing.
void TFormAssignJE::selectAmount(int row)
{
    if (row < 0)
        return;
    m_lines.setCurrentRow(row);
    const int column = DBGridEh1->columnOf(kJSJE);
    QTableView* view = DBGridEh1->view();
    view->setCurrentIndex(view->model()->index(row, column));
}

void TFormAssignJE::btOKClick()
{
    accept();
}

void TFormAssignJE::btResetClick()
{
    // A refused edit stops the reset, so the pending text stays in the editor to be corrected.
    if (!DBGridEh1->commitEditor())
        return;
    if (m_allocation.reset()) {
        refreshFooters();
        selectAmount(m_lines.rowCount() > 0 ? 0 : -1);
    }
}

void TFormAssignJE::btExchangeClick()
{
    if (!DBGridEh1->commitEditor())
        return;
    // Unlike a reset, this leaves the cursor where it is.
    if (m_allocation.exchangePoints())
        refreshFooters();
}

// accept(), reject() and the window's close button all arrive here. Returning without calling
// QDialog::done keeps the dialog open.
void TFormAssignJE::done(int result)
{
    // Every close keeps what was typed: a pending edit is posted first.
    if (!m_allocation.readOnly() && !DBGridEh1->commitEditor())
        return;
    // Runs after the commit, so the allocation finishes with the last typed amount included.
    if (!m_allocation.finish())
        return;
    QDialog::done(result);
}

// Returning true consumes the key; false lets it go on to the widget it was meant for.
bool TFormAssignJE::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* w = keyPressReceiver(this, watched, event);
    if (!w)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Escape:
        reject();
        return true;
    case Qt::Key_F1:
        btOKClick();
        return true;
    case Qt::Key_Plus:
        accept();
        return true;
    case Qt::Key_F2:
        // The key works only while its button is offered; otherwise it passes through.
        if (!btReset->isVisible())
            return false;
        btResetClick();
        return true;
    case Qt::Key_F3:
        if (!btExchange->isVisible())
            return false;
        btExchangeClick();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        if (!isInside(DBGridEh1, w) || m_lines.rowCount() == 0)
            return false;
        // A refused edit still consumes the key, and the cursor stays on the cell.
        if (!DBGridEh1->commitEditor())
            return true;
        const int row = DBGridEh1->currentRow();
        // With 3 lines, Enter on row 0 goes to row 1, and on row 2 it wraps to row 0, as 3 is not
        // below 3.
        selectAmount(row + 1 < m_lines.rowCount() ? row + 1 : 0);
        return true;
    }
    default:
        return false;
    }
}

} // namespace bills

void installAllocationDialog()
{
    bills::AllocationDialog& slot = bills::allocationDialog();
    // A dialog already set is kept, so calling this again changes nothing.
    if (slot)
        return;
    slot = [](const PickerContext& ctx, bills::SettlementAllocation& allocation) {
        auto dialog = bills::TFormAssignJE::CreateForBill(ctx.owner, allocation);
        // The result is not needed, since Esc keeps the amounts just as OK does. The dialog is
        // destroyed on return, which gives the lines their look back.
        dialog->exec();
    };
}

} // namespace lc
