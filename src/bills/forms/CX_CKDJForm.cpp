/*
 * Lets the user pick one bill of a requested kind and gives its number back. One record set holds
 * the list, filled either by the period query or by the query on a typed number; each replaces
 * what the other left, and a failed query closes the set so that nothing stale can be chosen. The
 * chosen number is stored only when a row is accepted, so an empty number means the dialog was
 * cancelled. The function at the end puts this dialog and the receipt-line dialog into the global
 * picker slots, through which callers reach them without using the classes.
 */
#include "bills/forms/CX_CKDJForm.h"

#include "bills/ReferenceBills.h"
#include "bills/forms/CX_RKDForm.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/DbError.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "core/forms/RecordNavigator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace lc::bills {

namespace {


} // namespace

// Builds the widgets, hides what the mode does not use and runs the period query before the window
// appears, so it opens with a list already there. The partner check is set before that query
// because showList reads it. In mode 2 the hidden date inputs still supply the period for this
// first list.
TFormCX_CKDJ::TFormCX_CKDJ(const PickerContext& ctx, const ReferenceBillRequest& request)
    : QDialog(ctx.owner), m_ctx(ctx), m_request(request)
{
    setObjectName(QStringLiteral("FormCX_CKDJ"));
    setWindowTitle(QStringLiteral("参考单据") + QStringLiteral(" - ") + request.caption);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    SQL_ZB = new RecordSet(&ctx.ui, this);
    SQL_ZB->setObjectName(QStringLiteral("SQL_ZB"));

    auto* root = new QVBoxLayout(this);

    // The number panel.
    auto* numberRow = new QHBoxLayout;
    auto* numberLabel = new QLabel(QStringLiteral("单据编号："), this);
    numberLabel->setObjectName(QStringLiteral("Label_ID"));
    Edit_ID = new QLineEdit(this);
    Edit_ID->setObjectName(QStringLiteral("Edit_ID"));
    numberLabel->setBuddy(Edit_ID);
    Label_Note = new QLabel(QStringLiteral("备注：输入单据编号后，系统仅以单据编号为查询条件"), this);
    Label_Note->setObjectName(QStringLiteral("Label_Note"));
    CheckBox_WLDW = new QCheckBox(QStringLiteral("限制往来单位"), this);
    CheckBox_WLDW->setObjectName(QStringLiteral("CheckBox_WLDW"));
    numberRow->addWidget(numberLabel);
    numberRow->addWidget(Edit_ID);
    numberRow->addWidget(Label_Note, 1);
    numberRow->addWidget(CheckBox_WLDW);
    root->addLayout(numberRow);

    // The date panel and the buttons.
    const QDate today = ctx.state.serverToday.isValid() ? ctx.state.serverToday : QDate::currentDate();
    auto* dateRow = new QHBoxLayout;
    auto* dateLabel = new QLabel(QStringLiteral("日期范围："), this);
    const PeriodInputs period = makePeriodInputs(this, today);
    ComboBox_SD = period.period;
    DateTimePicker1 = period.from;
    DateTimePicker2 = period.to;
    auto* toLabel = new QLabel(QStringLiteral("至"), this);
    dateRow->addWidget(dateLabel);
    dateRow->addWidget(ComboBox_SD);
    dateRow->addWidget(DateTimePicker1);
    dateRow->addWidget(toLabel);
    dateRow->addWidget(DateTimePicker2);
    btHZ = addRowButton(this, dateRow, "btHZ", QStringLiteral("汇总"));
    dateRow->addStretch();
    btOK = addRowButton(this, dateRow, "btOK", QStringLiteral("选中[&O]"));
    btExit = addRowButton(this, dateRow, "btExit", QStringLiteral("退出[&E]"));
    root->addLayout(dateRow);

    DBGridEh1 = new DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setRecordSet(SQL_ZB);
    root->addWidget(DBGridEh1, 1);

    // Modes and the partner check.
    const bool partner = !request.partner.isEmpty();
    if (partner && request.defaultIni)
        CheckBox_WLDW->setChecked(limitPartnerSetting(*request.defaultIni));
    // Hiding the box does not clear it: when a partner is given, a remembered tick still limits
    // the list in modes 1 and 2, and done writes the same state back.
    CheckBox_WLDW->setVisible(partner && request.mode != 2);
    if (request.mode == 1) {
        for (QWidget* w : std::initializer_list<QWidget*>{numberLabel, Edit_ID, Label_Note, CheckBox_WLDW})
            w->setVisible(false);
    } else if (request.mode == 2) {
        for (QWidget* w : std::initializer_list<QWidget*>{Label_Note, CheckBox_WLDW, dateLabel, ComboBox_SD,
                                                          DateTimePicker1, toLabel, DateTimePicker2, btHZ})
            w->setVisible(false);
    }

    connect(btHZ, &QPushButton::clicked, this, &TFormCX_CKDJ::btHZClick);
    connect(btOK, &QPushButton::clicked, this, &TFormCX_CKDJ::btOKClick);
    connect(btExit, &QPushButton::clicked, this, &QDialog::reject);
    // textEdited comes from the user's typing alone, so the clear() in showList does not pass
    // through here.
    connect(Edit_ID, &QLineEdit::textEdited, this, [this] {
        // A number being typed: the list no longer answers it.
        SQL_ZB->close();
        m_searched.clear();
    });
    // Also arrives when the box loses focus, for instance when the event filter has just moved on
    // to the grid; Edit_IDExit recognises a number it has already searched.
    connect(Edit_ID, &QLineEdit::editingFinished, this, &TFormCX_CKDJ::Edit_IDExit);
    connect(DBGridEh1->view(), &QTableView::doubleClicked, this, &TFormCX_CKDJ::btOKClick);
    // The dialog itself is watched too: a key its other children leave unhandled travels up to it,
    // so Ctrl+Enter works from them as well.
    for (QObject* o : std::initializer_list<QObject*>{this, Edit_ID, DBGridEh1->view()})
        o->installEventFilter(this);

    resize(760, 440);
    showList();
}

TFormCX_CKDJ::~TFormCX_CKDJ() = default;

std::unique_ptr<TFormCX_CKDJ> TFormCX_CKDJ::CreateForBillKind(const PickerContext& ctx,
                                                              const ReferenceBillRequest& request)
{
    return std::make_unique<TFormCX_CKDJ>(ctx, request);
}

// Empties the number box first, because the list that follows answers the period and no longer a
// number. The partner code is always passed along, but limitPartner says whether it should count.
void TFormCX_CKDJ::showList()
{
    Edit_ID->clear();
    m_searched.clear();
    ReferenceBillFilter filter;
    filter.table = m_request.headerTable;
    filter.from = DateTimePicker1->date();
    filter.to = DateTimePicker2->date();
    filter.partner = m_request.partner;
    filter.limitPartner = CheckBox_WLDW->isChecked();
    try {
        openReferenceBills(*SQL_ZB, m_ctx.db, m_ctx.state, filter);
    } catch (const db::DbError& e) {
        SQL_ZB->close();
        m_ctx.ui.message(kPromptCaption, QStringLiteral("查询单据失败！原因：") + e.message(), MsgIcon::Warning);
    }
}

void TFormCX_CKDJ::btHZClick()
{
    showList();
}

// Searches once per number. Pressing Enter on "A01" searches and records it in m_searched; moving
// the focus to the grid then raises editingFinished, and the same number with an open list returns
// early. Since a failure closes the list, leaving the box again with that number repeats the
// query.
void TFormCX_CKDJ::Edit_IDExit()
{
    const QString number = Edit_ID->text().trimmed();
    if (number.isEmpty() || (number == m_searched && SQL_ZB->isOpen()))
        return;
    try {
        openReferenceBillsByNumber(*SQL_ZB, m_ctx.db, m_ctx.state, m_request.headerTable, number);
        m_searched = number;
    } catch (const db::DbError& e) {
        SQL_ZB->close();
        m_ctx.ui.message(kPromptCaption, QStringLiteral("查询单据失败！原因：") + e.message(), MsgIcon::Warning);
    }
}

// Does nothing, and leaves the dialog open, when the list is closed, has no current row or the row
// has no number. The number is copied out of the record set here because done closes the set.
void TFormCX_CKDJ::btOKClick()
{
    if (!SQL_ZB->isOpen() || SQL_ZB->currentRow() < 0)
        return;
    const QString number = SQL_ZB->current().text(QStringLiteral("ID"));
    if (number.isEmpty())
        return;
    m_chosen = number;
    accept();
}

// Accepting, cancelling and closing the window all end here, so the partner check is remembered
// even when no bill was chosen. Without a partner the box was never offered, and the stored
// setting is left alone.
void TFormCX_CKDJ::done(int result)
{
    if (!m_request.partner.isEmpty() && m_request.defaultIni)
        saveLimitPartnerSetting(*m_request.defaultIni, CheckBox_WLDW->isChecked());
    SQL_ZB->close();
    QDialog::done(result);
}

// Gives Enter its own meaning in this dialog. Handled keys return true so that they do not reach
// QDialog, where Enter would press a default button.
bool TFormCX_CKDJ::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && (key->modifiers() & Qt::ControlModifier)) {
            btOKClick();
            return true;
        }
        // The keypad modifier is left out of the test on purpose of the mask: Enter on the numeric
        // keypad carries it and still counts as plain.
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier));
        QTableView* view = DBGridEh1->view();
        if (watched == Edit_ID && plain && (enter || key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
            // The typed number is looked up; Down, Up or Enter go on into
            // the list it gave.
            Edit_IDExit();
            if (SQL_ZB->isOpen() && SQL_ZB->rowCount() > 0) {
                // A list without a current row reports a negative one, and qMax turns that into
                // row 0, so the focus lands on a real row.
                showGridRow(*DBGridEh1, qMax(0, SQL_ZB->currentRow()));
                view->setFocus();
            }
            // Consumed even when the search found nothing; the focus then stays in the number box
            // for another try.
            return true;
        }
        if (watched == view && enter && plain) {
            // Enter in the list chooses its current row.
            btOKClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace lc::bills

namespace lc {

// Fills only empty slots, so calling it again is harmless and a picker installed earlier keeps its
// place.
void installReferencePickers()
{
    PickerWindows& windows = PickerWindows::global();
    if (!windows.referenceBill) {
        windows.referenceBill = [](const PickerContext& ctx,
                                   const ReferenceBillRequest& request) -> std::optional<QString> {
            auto dialog = bills::TFormCX_CKDJ::CreateForBillKind(ctx, request);
            dialog->exec();
            const QString number = dialog->chosenNumber();
            // The number decides rather than the result of exec, since btOKClick sets it just
            // before accepting and a cancelled dialog never has one.
            if (number.isEmpty())
                return std::nullopt;
            return number;
        };
    }
    if (!windows.receiptLines) {
        windows.receiptLines = [](const PickerContext& ctx) -> std::optional<QString> {
            bills::TFormCX_RKD dialog(ctx);
            if (dialog.exec() != QDialog::Accepted)
                return std::nullopt;
            // Not empty here: the dialog cannot be accepted without a number.
            return dialog.number();
        };
    }
}

} // namespace lc
