/*
 * The editing pane for one accounting voucher: widgets over a VoucherEditor, which holds the
 * voucher and its lines. Edits go into the editor through cellEdited, the pickers and the handlers
 * of the header boxes, and the screen is then redrawn from it by showRow, showLines or
 * SetVoucherState. m_showing marks these redraws, so that change signals from the widgets are not
 * taken for user edits. m_moving marks cursor moves made by goToCell, so that leaving a column
 * does not open a picker. Loading by number runs through Edit_IDExit, with m_loadedNumber as the
 * number last accepted.
 */
#include "books/forms/VoucherView.h"

#include "books/forms/VoucherGrid.h"
#include "core/forms/TableGridParts.h"
#include "books/forms/VoucherPrint.h"
#include "books/VoucherQuery.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/Pickers.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/forms/FormHelpers.h"
#include "core/forms/HotKeyDefForm.h"
#include "core/forms/HotKeyFilter.h"
#include "print/forms/PrintFormat_ALLForm.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace lc::books {

namespace {

// A missing amount and a zero both give an empty cell; 5 shows as 5.00.
QString money(const std::optional<Decimal>& d)
{
    return d && !d->isZero() ? d->toString(2) : QString();
}

// The totals under the amounts: two decimals, empty for 0.
QString totalText(const Decimal& d)
{
    return d.isZero() ? QString() : d.toString(2);
}

} // namespace

// Builds the widgets, connects them to the editor and ends with SetVoucherState, which sets the
// first enabled states. form is the widget that carries the hot keys and the Ctrl+arrow shortcuts;
// when null, the pane carries them itself.
VoucherView::VoucherView(TFormDM& dm, Interaction& ui, QWidget* parent, QWidget* form)
    : QWidget(parent), m_dm(dm), m_ui(ui), m_editor(dm.main(), dm.state(), ui)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto button = [this](QPushButton*& b, const char* name, const QString& text) {
        b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("凭证编号："), this));
    Edit_ID = new QLineEdit(this);
    Edit_ID->setObjectName(QStringLiteral("Edit_ID"));
    Edit_ID->setMaxLength(20);
    Edit_ID->setMinimumWidth(170);
    top->addWidget(Edit_ID);
    top->addWidget(new QLabel(QStringLiteral("日期："), this));
    DateTimePicker_RQ = new QDateEdit(this);
    DateTimePicker_RQ->setObjectName(QStringLiteral("DateTimePicker_RQ"));
    DateTimePicker_RQ->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DateTimePicker_RQ->setCalendarPopup(true);
    // The server's date goes before the local clock, which serves only when the server date is
    // invalid. The box is set before its signal is connected, so this does not reach the editor.
    const QDate today = dm.state().serverToday.isValid() ? dm.state().serverToday : QDate::currentDate();
    DateTimePicker_RQ->setDate(today);
    top->addWidget(DateTimePicker_RQ);
    top->addStretch();
    top->addWidget(button(tbSave, "tbSave", QStringLiteral("保存[&S]")));
    top->addWidget(button(tbADD, "tbADD", QStringLiteral("新增[&A]")));
    top->addWidget(button(tbDelete, "tbDelete", QStringLiteral("删除[&D]")));
    top->addWidget(button(tbDC, "tbDC", QStringLiteral("导出[&O]")));
    top->addWidget(button(tbPrint, "tbPrint", QStringLiteral("打印[&P]")));
    top->addWidget(button(tbExit, "tbExit", QStringLiteral("退出[&E]")));
    layout->addLayout(top);

    // The grid is created ahead of its place in the layout because addLineMoves below needs the
    // pointer.
    DBGridEh1 = new QTableWidget(0, ColumnCount, this);
    auto* second = new QHBoxLayout;
    second->addWidget(new QLabel(QStringLiteral("凭证字："), this));
    DBComboBox_PZZ = new QComboBox(this);
    DBComboBox_PZZ->setObjectName(QStringLiteral("DBComboBox_PZZ"));
    DBComboBox_PZZ->setEditable(true);
    DBComboBox_PZZ->addItems({QStringLiteral("记"), QStringLiteral("收"), QStringLiteral("付"), QStringLiteral("转")});
    DBComboBox_PZZ->setMinimumWidth(80);
    second->addWidget(DBComboBox_PZZ);
    second->addWidget(new QLabel(QStringLiteral("附件数量(张)："), this));
    DBEdit_FJS = new QSpinBox(this);
    DBEdit_FJS->setObjectName(QStringLiteral("DBEdit_FJS"));
    DBEdit_FJS->setRange(0, 9999);
    second->addWidget(DBEdit_FJS);
    second->addStretch();
    addLineMoves(second, DBGridEh1, this);
    second->addWidget(button(btInsertLine, "btInsertLine", QStringLiteral("插入行")));
    second->addWidget(button(btDeleteLine, "btDeleteLine", QStringLiteral("删除行")));
    second->addWidget(button(tbHotKey, "tbHotKey", QStringLiteral("热键[&H]")));
    layout->addLayout(second);

    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setHorizontalHeaderLabels({QStringLiteral("摘要"), QStringLiteral("科目编码"), QStringLiteral("科目全称"),
                                          QStringLiteral("借方金额"), QStringLiteral("贷方金额")});
    DBGridEh1->verticalHeader()->setDefaultSectionSize(24);
    DBGridEh1->horizontalHeader()->setSectionResizeMode(ColFullName, QHeaderView::Stretch);
    DBGridEh1->setColumnWidth(ColSummary, 200);
    DBGridEh1->setColumnWidth(ColAccount, 120);
    DBGridEh1->setColumnWidth(ColDebit, 120);
    DBGridEh1->setColumnWidth(ColCredit, 120);
    DBGridEh1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEh1->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked
                               | QAbstractItemView::EditKeyPressed);
    // The callbacks move to the next cell, tell which cells have a picker, and open it. goToCell
    // selects the cell first without running columnLeft, which could otherwise open the picker of
    // the cell being left before the one asked for.
    DBGridEh1->setItemDelegate(new ButtonCellDelegate(
        [this] { moveToNextCell(); },
        [this](int column) { return m_editor.isEditable() && (column == ColSummary || column == ColAccount); },
        [this](int row, int column) {
            goToCell(row, column);
            if (column == ColSummary)
                pickSummary(row);
            else
                PickSubject(row);
        },
        DBGridEh1));
    DBGridEh1->installEventFilter(this);
    layout->addWidget(DBGridEh1, 1);

    auto* footer = new QHBoxLayout;
    footer->addWidget(new QLabel(QStringLiteral("合  计"), this));
    footer->addStretch();
    lbDebitTotal = new QLabel(this);
    lbDebitTotal->setObjectName(QStringLiteral("lbDebitTotal"));
    lbCreditTotal = new QLabel(this);
    lbCreditTotal->setObjectName(QStringLiteral("lbCreditTotal"));
    for (QLabel* l : {lbDebitTotal, lbCreditTotal}) {
        l->setMinimumWidth(120);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        footer->addWidget(l);
    }
    layout->addLayout(footer);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("制单人："), this));
    DBText_ZDR = new QLabel(this);
    DBText_ZDR->setObjectName(QStringLiteral("DBText_ZDR"));
    DBText_ZDR->setMinimumWidth(70);
    bottom->addWidget(DBText_ZDR);
    bottom->addWidget(new QLabel(QStringLiteral("审核人："), this));
    DBText_SHR = new QLabel(this);
    DBText_SHR->setObjectName(QStringLiteral("DBText_SHR"));
    DBText_SHR->setMinimumWidth(70);
    bottom->addWidget(DBText_SHR);
    bottom->addStretch();
    bottom->addWidget(button(btOK, "btOK", QStringLiteral("审核通过(&T)")));
    bottom->addWidget(button(btNotOK, "btNotOK", QStringLiteral("取消审核(&Q)")));
    bottom->addWidget(button(btBalance, "btBalance", QStringLiteral("自动找平(&B)")));
    bottom->addWidget(button(btPrior, "btPrior", QStringLiteral("前翻(Ctrl+↑)")));
    bottom->addWidget(button(btNext, "btNext", QStringLiteral("后翻(Ctrl+↓)")));
    layout->addLayout(bottom);

    // In a dialog, Enter presses an auto-default button; here Enter has to stay free for moving
    // through the cells.
    for (QPushButton* b : {tbSave, tbADD, tbDelete, tbDC, tbPrint, tbExit, btInsertLine, btDeleteLine, tbHotKey, btOK, btNotOK,
                           btBalance, btPrior, btNext})
        b->setAutoDefault(false);

    // editingFinished comes on Enter and again on loss of focus, so Edit_IDExit has to cope with
    // being called twice for one number.
    connect(Edit_ID, &QLineEdit::editingFinished, this, &VoucherView::Edit_IDExit);
    // This handler and the next two write to the editor only for changes by the user: while
    // m_showing is set, the value has just come from the editor.
    connect(DateTimePicker_RQ, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (!m_showing && m_editor.isOpen())
            m_editor.setDate(d);
    });
    connect(DBComboBox_PZZ, &QComboBox::currentTextChanged, this, [this](const QString& t) {
        if (!m_showing && m_editor.isOpen())
            m_editor.setWord(t.trimmed());
    });
    connect(DBEdit_FJS, &QSpinBox::valueChanged, this, [this](int n) {
        if (!m_showing && m_editor.isOpen())
            m_editor.setAttachments(n);
    });
    connect(DBGridEh1, &QTableWidget::itemChanged, this, &VoucherView::cellEdited);
    // Moving up or down within one column is ignored; only a change of column can open the picker
    // for an empty cell.
    connect(DBGridEh1, &QTableWidget::currentCellChanged, this, [this](int, int column, int previousRow, int previousColumn) {
        if (!m_moving && !m_showing && column != previousColumn)
            columnLeft(previousRow, previousColumn);
    });
    connect(tbSave, &QPushButton::clicked, this, &VoucherView::tbSaveClick);
    connect(tbADD, &QPushButton::clicked, this, &VoucherView::tbAddClick);
    connect(tbDelete, &QPushButton::clicked, this, &VoucherView::tbDeleteClick);
    connect(tbDC, &QPushButton::clicked, this, &VoucherView::tbDCClick);
    connect(tbPrint, &QPushButton::clicked, this, &VoucherView::tbPrintClick);
    connect(tbExit, &QPushButton::clicked, this, &VoucherView::exitRequested);
    connect(btOK, &QPushButton::clicked, this, &VoucherView::btOKClick);
    connect(btNotOK, &QPushButton::clicked, this, &VoucherView::btNotOKClick);
    connect(btBalance, &QPushButton::clicked, this, &VoucherView::btBalanceClick);
    connect(btPrior, &QPushButton::clicked, this, &VoucherView::btPriorClick);
    connect(btNext, &QPushButton::clicked, this, &VoucherView::btNextClick);
    bindLineButton(btInsertLine, DBGridEh1, [this] {
        // The current row is -1 when no cell is current and equals the line count on the blank
        // last row. With 3 lines, -1 inserts at 0 and the blank row inserts at 3.
        const int row = std::max(0, std::min(DBGridEh1->currentRow(), int(m_editor.lines().size())));
        if (m_editor.insertLine(row) >= 0) {
            showLines();
            goToCell(row, ColSummary);
        }
    });
    bindLineButton(btDeleteLine, DBGridEh1, [this] { deleteCurrentLine(); });
    connect(tbHotKey, &QPushButton::clicked, this, &VoucherView::tbHotKeyClick);
    if (!form)
        form = this;
    // Failing to read the hot key definitions is reported but does not stop the window: the
    // buttons and the shortcuts below work without them.
    try {
        m_hotKeys = HotKeyFilter::install(form, dm.main(), VoucherEditor::kind, [this](int command) { runHotKey(command); });
    } catch (const db::DbError& e) {
        ui.message(QStringLiteral("提示："), QStringLiteral("读取热键定义失败！原因：") + e.message(), MsgIcon::Warning);
    }
    // These two shortcuts are fixed, apart from the definable hot keys, and act only while the
    // focus is on form or one of its children.
    for (const auto& [key, slot] : {std::pair{Qt::Key_Up, &VoucherView::btPriorClick}, std::pair{Qt::Key_Down, &VoucherView::btNextClick}}) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | key), form);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, slot);
    }
    SetVoucherState();
}

// Loads a voucher by number for callers in code and tells whether one is open afterwards. If the
// user keeps the unsaved edits, the number box goes back to the loaded number and the result is
// false.
bool VoucherView::loadNumber(const QString& number)
{
    if (number != m_loadedNumber && !m_editor.confirmDiscard()) {
        Edit_ID->setText(m_loadedNumber);
        return false;
    }
    Edit_ID->setText(number);
    m_loadedNumber.clear(); // loads even the number shown
    m_editor.close();       // its edits were given up above
    // With m_loadedNumber cleared and the editor closed, Edit_IDExit neither takes the number for
    // one already shown nor asks about the edits a second time.
    Edit_IDExit();
    return m_editor.isOpen();
}

// Opens the voucher whose number stands in the box. Refusing to discard edits restores the old
// number, so the box and the open voucher stay in step.
void VoucherView::Edit_IDExit()
{
    const QString number = Edit_ID->text().trimmed();
    // An unchanged number is left alone while its voucher is open, and so is a box that stays
    // empty. An unchanged number without an open voucher is tried again.
    if (number == m_loadedNumber && (m_editor.isOpen() || number.isEmpty()))
        return;
    if (m_editor.isOpen() && !m_editor.confirmDiscard()) {
        Edit_ID->setText(m_loadedNumber);
        return;
    }
    if (m_clearSummaryOnNumber)
        m_editor.setRememberedSummary({});
    // A failed open empties the box, and m_loadedNumber is then read back from it. Both end up
    // empty, so the next loss of focus does not repeat the attempt.
    if (!m_editor.open(number, DateTimePicker_RQ->date()))
        Edit_ID->clear();
    m_loadedNumber = Edit_ID->text().trimmed();
    SetVoucherState();
}

// Brings the whole pane except the number box in line with the editor: header values, names,
// enabled buttons and, through showLines, the grid and totals. Call it after anything that may
// open, close, save or audit the voucher.
void VoucherView::SetVoucherState()
{
    m_showing = true;
    const bool open = m_editor.isOpen();
    const bool editable = m_editor.isEditable();
    const Voucher& v = m_editor.voucher();
    // Without an open voucher the header boxes keep their values; the date left there is what
    // Edit_IDExit passes to the next open.
    if (open) {
        if (v.date.isValid())
            DateTimePicker_RQ->setDate(v.date);
        DBComboBox_PZZ->setCurrentText(v.word);
        DBEdit_FJS->setValue(v.attachments);
    }
    DBText_ZDR->setText(v.maker);
    DBText_SHR->setText(v.auditor);
    for (QWidget* w : std::initializer_list<QWidget*>{DateTimePicker_RQ, DBComboBox_PZZ, DBEdit_FJS, btInsertLine,
                                                      btDeleteLine, btBalance, tbSave})
        w->setEnabled(editable);
    btOK->setEnabled(editable);
    // Taking back an audit needs the audited state, while most editing controls above follow
    // isEditable.
    btNotOK->setEnabled(m_editor.state() == VoucherEditor::State::Audited);
    tbDelete->setEnabled(open);
    tbDC->setEnabled(open);
    tbPrint->setEnabled(open);
    m_showing = false;
    showLines();
}

// Redraws the grid from the editor's lines: 3 lines give 4 rows when editable, otherwise 3. It
// leaves m_showing false whatever it was before, so a caller still redrawing must set the flag
// again.
void VoucherView::showLines()
{
    m_showing = true;
    const QList<VoucherLine>& lines = m_editor.lines();
    const bool editable = m_editor.isEditable();
    // An editable voucher shows one blank row at the end for the next line.
    DBGridEh1->setRowCount(int(lines.size()) + (editable ? 1 : 0));
    for (int r = 0; r < DBGridEh1->rowCount(); ++r)
        showRow(r);
    m_showing = false;
    showTotals();
}

// Draws one grid row from the editor; a row past the last line is drawn blank.
void VoucherView::showRow(int row)
{
    // The old flag is restored at the end because showRow also runs inside showLines and lineFor,
    // whose own redraw is not finished yet.
    const bool was = m_showing;
    m_showing = true;
    const QList<VoucherLine>& lines = m_editor.lines();
    const VoucherLine l = row < lines.size() ? lines[row] : VoucherLine{};
    const QStringList texts{l.summary, l.account, l.fullName, money(l.debit), money(l.credit)};
    const bool editable = m_editor.isEditable();
    for (int c = 0; c < ColumnCount; ++c) {
        QTableWidgetItem* item = DBGridEh1->item(row, c);
        if (!item) {
            item = new QTableWidgetItem;
            DBGridEh1->setItem(row, c, item);
        }
        item->setText(texts[c]);
        // Existing items are reused, so their flags are set anew on each redraw to follow a change
        // between editable and locked. The full name is never typed; it comes with the account.
        Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        if (editable && c != ColFullName)
            f |= Qt::ItemIsEditable;
        item->setFlags(f);
        if (c == ColDebit || c == ColCredit)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    m_showing = was;
}

void VoucherView::showTotals()
{
    lbDebitTotal->setText(totalText(m_editor.debitTotal()));
    lbCreditTotal->setText(totalText(m_editor.creditTotal()));
}

int VoucherView::lineFor(int gridRow)
{
    if (gridRow < m_editor.lines().size())
        return gridRow;
    const int line = m_editor.appendLine();
    if (line >= 0) {
        m_showing = true;
        DBGridEh1->insertRow(DBGridEh1->rowCount());
        showRow(DBGridEh1->rowCount() - 1);
        m_showing = false;
    }
    return line;
}

// Takes a typed cell into the editor and then redraws the row from it. Reacts only to the user,
// since redraws hold m_showing.
void VoucherView::cellEdited(QTableWidgetItem* item)
{
    if (m_showing || !m_editor.isEditable())
        return;
    const int row = item->row();
    const int col = item->column();
    const QString text = item->text().trimmed();
    const bool blankRow = row >= m_editor.lines().size();
    // Emptying an amount on an existing line passes this test and clears the amount further down;
    // an emptied summary or account is put back.
    if (text.isEmpty() && (blankRow || col == ColSummary || col == ColAccount)) {
        showRow(row); // an empty text changes nothing
        return;
    }
    QString summary = text;
    if (col == ColSummary) {
        // The phrase is resolved before lineFor, so cancelling the choice on the blank row adds no
        // line.
        const std::optional<QString> resolved = typedSummary(pickerContext(), text);
        if (!resolved) {
            showRow(row); // the cell keeps its old value
            return;
        }
        summary = *resolved;
    }
    const int line = lineFor(row);
    if (line < 0)
        return;
    switch (col) {
    case ColSummary: m_editor.setSummary(line, summary); break;
    case ColAccount:
        // A known code is taken as typed, with its auxiliary kind looked up; an unknown one opens
        // the subject picker instead. If that is cancelled, the showRow below brings the old
        // account back.
        if (m_editor.accountExists(text))
            fillAccount(line, text, m_editor.accountAuxKind(text));
        else
            PickSubject(line);
        break;
    case ColDebit:
    case ColCredit: {
        const auto side = col == ColDebit ? VoucherEditor::Side::Debit : VoucherEditor::Side::Credit;
        if (text.isEmpty()) {
            m_editor.setAmount(line, side, std::nullopt);
            break;
        }
        const std::optional<Decimal> d = Decimal::tryParse(text);
        // At most ten digits may stand before the decimal point: 9999999999.99 is accepted,
        // 10000000000 is refused.
        if (!d || d->integerDigits() > 10)
            m_ui.message(QStringLiteral("提示："), QStringLiteral("[%1]不是正确的金额！").arg(text), MsgIcon::Warning);
        else
            m_editor.setAmount(line, side, d);
        break;
    }
    default: break;
    }
    // Drawing from the editor replaces the typed text with the stored value, which also removes
    // text that was refused.
    showRow(line);
    showTotals();
}

// Steps to the next cell that can be typed in: the full name column is skipped, and the last
// column wraps to the summary of the next row. With no current cell it starts at the first. After
// the last cell of the last row it stays where it is.
void VoucherView::moveToNextCell()
{
    int row = DBGridEh1->currentRow();
    int col = DBGridEh1->currentColumn();
    if (row < 0)
        row = 0, col = -1;
    do {
        if (++col >= ColumnCount) {
            col = ColSummary;
            ++row;
        }
    } while (col == ColFullName);
    if (row >= DBGridEh1->rowCount())
        return;
    // Set directly rather than through goToCell: m_moving stays off, so leaving an empty summary
    // or account this way opens its picker through columnLeft.
    DBGridEh1->setCurrentCell(row, col);
}

// The blank last row has no line in the editor, so deleting there does nothing.
void VoucherView::deleteCurrentLine()
{
    const int row = DBGridEh1->currentRow();
    if (row >= 0 && row < m_editor.lines().size() && m_editor.removeLine(row))
        showLines();
}

// Handles the keys that reach the grid itself; the delegate has its own callback for moving on.
// Returning true keeps the grid from acting on the same key.
bool VoucherView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == DBGridEh1 && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            moveToNextCell();
            return true;
        }
        if (k->key() == Qt::Key_Delete && k->modifiers() == Qt::ControlModifier) {
            deleteCurrentLine();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Puts the focus where a failed check points. The grid is redrawn first so that its rows match the
// editor's lines before one is selected.
void VoucherView::focusProblem(const VoucherEditor::Problem& p)
{
    showLines();
    if (p.field == VoucherEditor::Field::Word) {
        DBComboBox_PZZ->setFocus();
        return;
    }
    // A negative row means the problem belongs to no line, so there is no cell to go to.
    if (p.row < 0)
        return;
    // An amount problem selects the debit cell, whichever side is concerned; other fields fall
    // back to the summary.
    const int col = p.field == VoucherEditor::Field::Account ? ColAccount
                    : p.field == VoucherEditor::Field::Amount ? ColDebit
                                                              : ColSummary;
    goToCell(p.row, col);
    DBGridEh1->setFocus();
}

PickerContext VoucherView::pickerContext()
{
    return PickerContext{m_dm.main(), m_dm.state(), m_ui, this};
}

// Selects a cell without the picker that leaving an empty column would open. The previous flag is
// restored, so nested calls do not switch the protection off early.
void VoucherView::goToCell(int row, int column)
{
    const bool was = m_moving;
    m_moving = true;
    DBGridEh1->setCurrentCell(row, column);
    m_moving = was;
}

// Offers the picker when the user leaves an empty summary or account. The blank last row is
// exempt, so passing through it asks for nothing.
void VoucherView::columnLeft(int row, int column)
{
    if (!m_editor.isEditable() || row < 0 || row >= m_editor.lines().size())
        return;
    const VoucherLine& l = m_editor.lines()[row];
    if (column == ColSummary && l.summary.trimmed().isEmpty())
        pickSummary(row);
    else if (column == ColAccount && l.account.trimmed().isEmpty())
        PickSubject(row);
}

void VoucherView::pickSummary(int row)
{
    if (!m_editor.isEditable())
        return;
    const std::optional<QString> name = choosePhrase(pickerContext());
    if (!name)
        return;
    // The line is fetched after the choice, so a cancelled picker adds none. The clamp allows the
    // line count itself, which is the blank row: with 2 lines, row 7 becomes 2 and -1 becomes 0.
    const int line = lineFor(std::clamp(row, 0, int(m_editor.lines().size())));
    if (line < 0 || !m_editor.setSummary(line, *name))
        return;
    showRow(line);
}

void VoucherView::PickSubject(int row)
{
    if (!m_editor.isEditable())
        return;
    QStringList path;
    QString fullName, auxKind;
    if (!chooseAccountSubjectPath(pickerContext(), QStringLiteral("1"), path, fullName, auxKind) || path.isEmpty())
        return;
    const int line = lineFor(std::clamp(row, 0, int(m_editor.lines().size())));
    if (line < 0)
        return;
    // The last entry of the chosen path is the account to book on; the picker has already supplied
    // its auxiliary kind, so no lookup is needed here.
    fillAccount(line, path.last().trimmed(), auxKind);
    showTotals();
}

// Stores the account on an existing line, first asking for the auxiliary item when its kind calls
// for one. Cancelling that choice does not cancel the account: it is stored with the item's kind
// set but code and name empty.
void VoucherView::fillAccount(int line, const QString& account, const QString& auxKind)
{
    AuxItem item;
    item.kind = AccountLines::auxItemKind(auxKind);
    if (item.kind != AuxItem::Kind::None) {
        QString code, name;
        if (chooseAuxItem(pickerContext(), code, name, auxKind, m_editor.auxCode(line, auxKind))) {
            item.code = code;
            item.name = name;
        }
    }
    m_editor.setAccount(line, account, item);
    showRow(line);
}

void VoucherView::tbSaveClick()
{
    if (!m_editor.isEditable())
        return;
    const bool ok = m_editor.save();
    // save only reports failure, so check is run again to learn which field to show.
    if (!ok)
        focusProblem(m_editor.check());
    SetVoucherState();
}

void VoucherView::tbAddClick()
{
    // Asked before a number is fetched, so refusing leaves the voucher as it was.
    if (!m_editor.confirmDiscard())
        return;
    const QString number = m_editor.nextNumber();
    if (number.isEmpty())
        return;
    // The user has already agreed to give up the edits; the voucher is closed before loadNumber,
    // which has a confirmDiscard of its own.
    m_editor.close();
    loadNumber(number);
    DBGridEh1->setFocus();
    goToCell(0, ColSummary);
}

void VoucherView::tbDeleteClick()
{
    if (m_editor.remove()) {
        // The box and m_loadedNumber are cleared together; with both empty, Edit_IDExit has
        // nothing to load.
        Edit_ID->clear();
        m_loadedNumber.clear();
    }
    SetVoucherState();
}

void VoucherView::tbDCClick()
{
    // A true result from checkBillRight stops the export.
    if (!m_editor.isOpen() || checkBillRight(m_dm.state(), VoucherEditor::kind, BillAction::Export, &m_ui))
        return;
    // The exported lines are read from the database by voucher id, so an editable voucher is saved
    // first; otherwise the sheet would lack the edits on screen. A voucher that is not editable
    // skips the save.
    if (m_editor.isEditable() && !m_editor.save(true)) {
        focusProblem(m_editor.check());
        return;
    }
    SetVoucherState();
    RecordSet lines(&m_ui);
    openVoucherExportLines(lines, m_dm.main(), m_editor.voucher().id);
    // The title is the company name followed by the caption of the top-level window, not of this
    // pane.
    exportToExcel(lines, m_dm.state().companyName + window()->windowTitle(), m_ui, this, QStringLiteral("黑体"), 18);
}

void VoucherView::tbPrintClick()
{
    if (!m_editor.isOpen() || checkBillRight(m_dm.state(), VoucherEditor::kind, BillAction::Print, &m_ui))
        return;
    // Printing also reads the stored voucher, so the edits have to be saved before printVoucher
    // runs.
    if (m_editor.isEditable() && !m_editor.save(true)) {
        focusProblem(m_editor.check());
        return;
    }
    SetVoucherState();
    printVoucher(m_dm, m_ui, m_editor.voucher().id, this);
}

void VoucherView::btOKClick()
{
    // The cursor goes to a problem only if the voucher is still editable after the failed audit;
    // otherwise there is nothing to correct in the grid.
    if (!m_editor.audit() && m_editor.isEditable())
        focusProblem(m_editor.check());
    SetVoucherState();
}

void VoucherView::btNotOKClick()
{
    m_editor.unaudit();
    SetVoucherState();
}

void VoucherView::btBalanceClick()
{
    // balance gives the row to show, where the cursor then waits on the account; a negative result
    // leaves the grid untouched.
    const int row = m_editor.balance();
    if (row < 0)
        return;
    showLines();
    goToCell(row, ColAccount);
    DBGridEh1->setFocus();
}

void VoucherView::tbHotKeyClick()
{
    editHotKeys(this, m_dm.main(), m_dm.state(), m_ui, VoucherEditor::kind, m_hotKeys);
}

// Runs a hot key command. Those in the first switch work in any state; those in the second need an
// editable voucher and are ignored without one.
void VoucherView::runHotKey(int command)
{
    // Focuses the grid at the given column, on row 0 if no row was current, and returns the row
    // for the pickers. goToCell keeps the move itself from opening one.
    auto focusGrid = [this](int column) {
        DBGridEh1->setFocus();
        goToCell(std::max(0, DBGridEh1->currentRow()), column);
        return DBGridEh1->currentRow();
    };
    switch (command) {
    case 1: Edit_ID->setFocus(); return;
    case 421: print::openPrintFormatSetup(m_dm, m_ui, QStringLiteral("DJ"), VoucherEditor::kind, this); return;
    case 701: btPriorClick(); return;
    case 702: btNextClick(); return;
    default: break;
    }
    if (!m_editor.isEditable())
        return;
    switch (command) {
    case 2: DateTimePicker_RQ->setFocus(); break;
    case 3: DBComboBox_PZZ->setFocus(); break;
    case 4: DBEdit_FJS->setFocus(); break;
    case 361: focusGrid(ColSummary); break;
    case 411: pickSummary(focusGrid(ColSummary)); break;
    case 412: PickSubject(focusGrid(ColAccount)); break;
    case 501:
        // The hot key follows the button's enabled state, so it cannot audit when the button could
        // not.
        if (btOK->isEnabled())
            btOKClick();
        break;
    case 801: deleteCurrentLine(); break;
    default: break;
    }
}

void VoucherView::btPriorClick()
{
    // A cell still in edit is written first: its text counts among the
    // edits the move asks about, and cannot land on the next voucher.
    commitCellEditor(DBGridEh1);
    if (m_editor.isOpen())
        loadNumber(m_editor.adjacentNumber(false));
}

void VoucherView::btNextClick()
{
    // As in btPriorClick, the open cell has to be written before the editor is asked for the
    // neighbouring number and the discard question comes up.
    commitCellEditor(DBGridEh1);
    if (m_editor.isOpen())
        loadNumber(m_editor.adjacentNumber(true));
}

} // namespace lc::books
