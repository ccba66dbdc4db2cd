/*
 * Runs the window in which one bill is edited: the widgets only show and collect, while the
 * controller and its document hold the number, header, lines and approval. A typed number goes to
 * numberChanged, and leaving the box calls numberLeft, which may open a bill; showHeader then
 * fills the inputs and SetState switches them to suit the bill. Saving, printing, stepping and
 * line commands commit the grid's open cell editor first, so that a half-typed cell is not left
 * behind. m_loading marks the window's own writes to the number box, which must not count as
 * typing. Printing needs only a document, so it is a free function that works without this window.
 */
#include "bills/forms/BillWindow.h"

#include "bills/SourceBills.h"

#include "bills/BillTotals.h"
#include "bills/forms/BillPrint.h"
#include "bills/forms/BillViewers.h"
#include "bills/forms/HeaderBinder.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/Pickers.h"
#include "core/Rights.h"
#include "core/db/DbError.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "core/forms/GridLayout.h"
#include "core/forms/HotKeyDefForm.h"
#include "core/forms/HotKeyFilter.h"
#include "core/forms/MemoBox.h"
#include "masterdata/GoodsLookups.h"
#include "print/PrintFormats.h"
#include "print/forms/PrintFormat_ALLForm.h"
#include "print/forms/PrintOutput.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QPointer>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <tuple>

namespace lc::bills {

namespace {

// Shows only the descriptor's printed lines while a print or an export runs.
class PrintedLines {
public:
    // An empty predicate sets no filter, and the destructor then leaves the record set alone. The
    // filter goes on the document's own lines, the same set the grid shows, so the guard should
    // live only as long as the output is being made.
    PrintedLines(RecordSet& lines, const std::function<bool(const RecordRow&)>& shown) : m_lines(lines)
    {
        if (shown) {
            m_lines.setFilter(shown);
            m_filtered = true;
        }
    }
    // Runs on early returns and exceptions too, so the grid gets its hidden lines back. It clears
    // the filter and does not restore an earlier one, so two guards must not be nested on one
    // record set: the inner one would end the outer one's filter.
    ~PrintedLines()
    {
        if (m_filtered)
            m_lines.setFilter({});
    }
    // A copy would clear the filter when it dies, possibly while the original still needs it.
    PrintedLines(const PrintedLines&) = delete;
    PrintedLines& operator=(const PrintedLines&) = delete;

private:
    RecordSet& m_lines;
    bool m_filtered = false;
};

constexpr int kBillEditTag = 5; // inputs that follow the approval state
// The document flag of a new bill that got the window's defaults.
const QString kHeaderFilled = QStringLiteral("HeaderFilled");

} // namespace

// The order of construction matters at the end: the binder needs the finished inputs, and
// fillNumbers and SetState come last because SetState touches the buttons, the grid and the
// navigator actions. The optional buttons btJSLC, btDYPZ and tbPrint are made only for kinds that
// ask for them, so code using them tests the pointer first.
TBillWindow::TBillWindow(TFormDM& dm, Interaction& ui, const BillDescriptor& descriptor, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_ui(ui), m_controller(dm.main(), dm.state(), ui, descriptor)
{
    setWindowTitle(descriptor.caption);
    if (descriptor.dialogStyle) { // a window of its own, modal however it is shown
        setWindowFlag(Qt::Dialog, true);
        setWindowModality(Qt::ApplicationModal);
    }
    auto* root = new QVBoxLayout(this);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto addAction = [&](const char* name, const QString& text, void (TBillWindow::*handler)()) {
        QAction* a = ToolBar1->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, handler);
    };
    addAction("tbSave", QStringLiteral("保存[&S]"), &TBillWindow::tbSaveClick);
    addAction("tbADD", QStringLiteral("新增[&A]"), &TBillWindow::tbADDClick);
    addAction("tbDelete", QStringLiteral("删除[&D]"), &TBillWindow::tbDeleteClick);
    addAction("tbDC", QStringLiteral("导出[&O]"), &TBillWindow::tbDCClick);
    if (!descriptor.printKind.isEmpty()) {
        addAction("tbPrint", QStringLiteral("打印[&P]"), &TBillWindow::tbPrintClick);
        // The helper returns nothing, so the new action is fetched as the last one on the toolbar.
        // Nothing may be added between these two statements.
        tbPrint = ToolBar1->actions().constLast();
    }
    QAction* exit = ToolBar1->addAction(QStringLiteral("退出[&E]"));
    exit->setObjectName(QStringLiteral("tbExit"));
    connect(exit, &QAction::triggered, this, &QWidget::close);
    root->addWidget(ToolBar1);

    m_headerRow = new QHBoxLayout;
    m_headerRow->addWidget(new QLabel(QStringLiteral("单号："), this));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    ComboBox1->setMinimumContentsLength(16);
    // The whole number stays in sight on a small screen.
    ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // A width of 0 or less sets no limit here. Once a bill is open, showHeader replaces the limit
    // with the width of its ID column.
    if (const int width = m_controller.numberWidth(); width > 0)
        ComboBox1->lineEdit()->setMaxLength(width);
    m_headerRow->addWidget(ComboBox1);
    m_headerRow->addWidget(new QLabel(QStringLiteral("日期："), this));
    DateTimePicker1 = new QDateEdit(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DateTimePicker1->setCalendarPopup(true);
    // The server's date is used when the login state has a valid one; the workstation's clock is
    // only the fallback.
    DateTimePicker1->setDate(dm.state().serverToday.isValid() ? dm.state().serverToday : QDate::currentDate());
    // The tag puts the input in the group that SetState passes to enableFormInputs. Edit_ZY has no
    // tag, being read-only throughout.
    setWidgetTag(DateTimePicker1, kBillEditTag);
    m_headerRow->addWidget(DateTimePicker1);
    root->addLayout(m_headerRow);

    auto* textRow = m_textRow = new QHBoxLayout;
    textRow->addWidget(new QLabel(QStringLiteral("摘要："), this));
    Edit_ZY = new QLineEdit(this);
    Edit_ZY->setObjectName(QStringLiteral("Edit_ZY"));
    Edit_ZY->setReadOnly(true);
    textRow->addWidget(Edit_ZY, 1);
    textRow->addWidget(new QLabel(QStringLiteral("备注："), this));
    Edit_BZ = new MemoBox(this);
    Edit_BZ->setObjectName(QStringLiteral("Edit_BZ"));
    setWidgetTag(Edit_BZ, kBillEditTag);
    textRow->addWidget(Edit_BZ, 2);
    root->addLayout(textRow);

    ToolBar2 = new QToolBar(this);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setToolButtonStyle(Qt::ToolButtonTextOnly);
    root->addWidget(ToolBar2);

    DBGridEh1 = new DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    // The navigator, the hot keys and the printout work on this same record set, which is why the
    // grid's editor has to be committed before they run.
    DBGridEh1->setRecordSet(&m_controller.document().lines());
    DBGridEh1->setToolTip(QStringLiteral("双击－显示商品图例(片) "));
    root->addWidget(DBGridEh1, 1);
    connect(DBGridEh1->view(), &QAbstractItemView::doubleClicked, this, &TBillWindow::DBGridEh1DblClick);
    // Down past the last line, Tab or Enter past its last column and "+" add lines.
    DBGridEh1->setRowAdder([this](int after) { return m_controller.addLineAfter(after); });
    buildLineToolBar();
    // The footers come from the kind's declared totals.
    if (const QStringList sums = totalFooterFields(descriptor); !sums.isEmpty()) {
        // A kind that names no footerLabelField gets the label under its line key column.
        const QString label = descriptor.footerLabelField.isEmpty() ? descriptor.lineKeyField : descriptor.footerLabelField;
        DBGridEh1->setGridFooter(label, sums, true);
        DBGridEh1->setFooterLabelText(QStringLiteral("合  计"));
        // Reads the document at the moment it is called, so the footer is worked out from the
        // lines as they are then and no total is stored in the window.
        DBGridEh1->setFooterTextFunction([this](const QString& field) {
            return totalFooterText(m_controller.document(), field, m_dm.state());
        });
    }

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("制单人："), this));
    Label_ZDR = new QLabel(this);
    Label_ZDR->setMinimumWidth(80);
    bottom->addWidget(Label_ZDR);
    bottom->addWidget(new QLabel(QStringLiteral("审核人："), this));
    Label_SHR = new QLabel(this);
    Label_SHR->setMinimumWidth(80);
    bottom->addWidget(Label_SHR);
    bottom->addStretch(1);
    btOK = new QPushButton(QStringLiteral("审核通过(&T)"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btNotOK = new QPushButton(QStringLiteral("取消审核(&Q)"), this);
    btNotOK->setObjectName(QStringLiteral("btNotOK"));
    connect(btOK, &QPushButton::clicked, this, &TBillWindow::btOKClick);
    connect(btNotOK, &QPushButton::clicked, this, &TBillWindow::btNotOKClick);
    bottom->addWidget(btOK);
    bottom->addWidget(btNotOK);
    if (descriptor.settlementHistoryButton) {
        btJSLC = new QPushButton(QStringLiteral("结算历程(&H)"), this);
        btJSLC->setObjectName(QStringLiteral("btJSLC"));
        connect(btJSLC, &QPushButton::clicked, this, &TBillWindow::btJSLCClick);
        bottom->addWidget(btJSLC);
    }
    if (descriptor.voucherButton) {
        btDYPZ = new QPushButton(QStringLiteral("调阅凭证(&L)"), this);
        btDYPZ->setObjectName(QStringLiteral("btDYPZ"));
        connect(btDYPZ, &QPushButton::clicked, this, &TBillWindow::btDYPZClick);
        bottom->addWidget(btDYPZ);
    }
    root->addLayout(bottom);

    // Links each widget to a header column by name. showHeader refreshes them through showAll, and
    // focusHeaderField finds the widget a refusal is about through inputOf.
    m_binder = new HeaderBinder(m_controller.document(), this);
    m_binder->date(DateTimePicker1, QStringLiteral("RQ"));
    m_binder->text(Edit_ZY, QStringLiteral("ZY"));
    m_binder->text(Edit_BZ, QStringLiteral("BZ"));
    m_binder->text(Label_ZDR, QStringLiteral("ZDR"));
    m_binder->text(Label_SHR, QStringLiteral("SHR"));
    // A text typed that is not in the bill yet (no amount) stops every save.
    m_controller.setInputCommit([this] { return m_binder->commitTyped(); });

    // clear and setEditText emit the same signal as typing. Without the m_loading test, refilling
    // the list in fillNumbers would report an empty number to the controller as if the clerk had
    // erased it.
    connect(ComboBox1, &QComboBox::editTextChanged, this, [this] {
        if (!m_loading)
            ComboBox1Change();
    });
    connect(ComboBox1->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        // The focus only went to a list of the box (its completer's or its
        // own drop-down): the number is still being typed or chosen.
        if (!QApplication::activePopupWidget())
            ComboBox1Exit();
    });
    // Enter in the number box moves on to the next input, which loads the
    // bill. The box holds the focus for its line edit (the edit's focus
    // proxy); with click focus only, the edit is not mistaken for the next
    // input of the tab chain.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->lineEdit()->setFocusPolicy(Qt::ClickFocus);
    // Choosing from the drop-down counts as leaving the box, so the bill is asked for at once and
    // not only when the focus moves on.
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Exit(); });

    // Enter moves to the next input; installed before the hot keys so that
    // a hot key is looked up first (the last filter installed runs first).
    EnterNavigator::install(this);
    m_hotKeys = HotKeyFilter::install(this, dm.main(), descriptor.kind, [this](int command) {
        // The filter delivers a command number, hotKeyAction turns it into an action name and
        // runHotKey carries it out. An empty name means that this window does not answer the
        // command.
        const QString action = hotKeyAction(command);
        if (!action.isEmpty())
            runHotKey(action);
    });
    fillNumbers();
    SetState();
}

TBillWindow::~TBillWindow() = default;

void TBillWindow::buildLineToolBar()
{
    RecordSet* lines = &m_controller.document().lines();
    // The order is relied on elsewhere: the connects below go by index, and SetState treats 0 to 3
    // as moves and 4 and 5 as changes. On an approved bill with open lines the first four stay
    // enabled and the last two go off. A new entry in the middle would shift both.
    const QList<std::tuple<const char*, const char*, const char*>> navigator = {
        {"nvFirst", "|<", "首行"}, {"nvPrior", "<", "上行"},  {"nvNext", ">", "下行"},
        {"nvLast", ">|", "尾行"},  {"nvInsert", "+", "插入"}, {"nvDelete", "-", "删除"}};
    for (const auto& [name, glyph, hint] : navigator) {
        QAction* a = ToolBar2->addAction(QString::fromUtf8(glyph));
        a->setObjectName(QLatin1String(name));
        a->setToolTip(QString::fromUtf8(hint));
        m_navigator << a;
    }
    // Builds the slot of a move button from a RecordSet member pointer. The commit comes before
    // the step: where it fails, the cursor stays on the line whose cell was not accepted.
    auto move = [this, lines](bool (RecordSet::*step)()) {
        return [this, lines, step] {
            if (lines->isOpen() && DBGridEh1->commitEditor())
                (lines->*step)();
        };
    };
    connect(m_navigator.at(0), &QAction::triggered, this, move(&RecordSet::first));
    connect(m_navigator.at(1), &QAction::triggered, this, move(&RecordSet::prior));
    connect(m_navigator.at(2), &QAction::triggered, this, move(&RecordSet::next));
    connect(m_navigator.at(3), &QAction::triggered, this, move(&RecordSet::last));
    connect(m_navigator.at(4), &QAction::triggered, this, &TBillWindow::nvInsertClick);
    connect(m_navigator.at(5), &QAction::triggered, this, &TBillWindow::nvDeleteClick);
    ToolBar2->addSeparator();
    tbSZBL = ToolBar2->addAction(QStringLiteral("表栏[&B]"));
    tbSZBL->setObjectName(QStringLiteral("tbSZBL"));
    connect(tbSZBL, &QAction::triggered, this, &TBillWindow::tbSZBLClick);
    tbHotKey = ToolBar2->addAction(QStringLiteral("热键[&H]"));
    tbHotKey->setObjectName(QStringLiteral("tbHotKey"));
    connect(tbHotKey, &QAction::triggered, this, &TBillWindow::tbHotKeyClick);
}

// SetState works out its `locked` from the same approval and read-only tests, so a new reason for
// locking a bill has to go into both places.
bool TBillWindow::editable() const
{
    const BillDocument& doc = m_controller.document();
    return doc.isOpen() && !doc.isApproved() && !m_controller.readOnly();
}

// More than a query: with no current line (an index below 0) it appends one and so changes the
// document. Call it only when a line is about to be filled.
int TBillWindow::workingRow()
{
    RecordSet& lines = m_controller.document().lines();
    const int row = lines.currentRow();
    return row >= 0 ? row : lines.appendRow();
}

// An empty result stands both for a bill that cannot be edited and for a picker left without a
// choice, so callers have one case to test. The name the picker also fills in is dropped; only the
// code goes back.
QString TBillWindow::choosePartnerCode(const QString& kind)
{
    if (!editable())
        return {};
    DBGridEh1->commitEditor();
    const PickerContext ctx{m_dm.main(), m_dm.state(), m_ui, this};
    QString code;
    QString name;
    if (!choosePartner(ctx, code, name, kind))
        return {};
    return code;
}

// The caller has to say where the code came from: one chosen in the picker is looked up by code,
// while text from the keyboard takes the Typed lookup.
void TBillWindow::openPartnerMatches(RecordSet& partners, const QString& code, bool fromPicker) const
{
    openLookupMatches(m_dm.main(), partners, partnerLookup(), code, fromPicker ? LookupBy::Code : LookupBy::Typed);
}

// Clearing the box also empties its edit text, so the text is saved first and put back afterwards.
// m_loading covers the whole stretch, and the catch makes sure it is reset: if a failed query left
// it true, the box would no longer react to typing.
void TBillWindow::fillNumbers()
{
    const QString text = ComboBox1->currentText();
    m_loading = true;
    ComboBox1->clear();
    try {
        ComboBox1->addItems(m_controller.store().numbers());
    } catch (const std::exception&) {
        // the list is a convenience; typing a number still works
    }
    ComboBox1->setEditText(text);
    m_loading = false;
}

QString TBillWindow::billNumber() const
{
    return m_controller.billNumber();
}

bool TBillWindow::hasPendingChanges() const
{
    return m_controller.hasPendingChanges();
}

// Replays what a clerk does: enter a number, then leave the box. The text is set with m_loading up
// and the change handler is called by hand, so it runs exactly once, even when the box already
// held this number and Qt would send no signal.
void TBillWindow::loadBill(const QString& billNo)
{
    m_loading = true;
    ComboBox1->setEditText(billNo);
    m_loading = false;
    ComboBox1Change();
    ComboBox1Exit();
}

// SetState follows because the controller may no longer hold an open bill once the number differs.
void TBillWindow::ComboBox1Change()
{
    m_controller.numberChanged(ComboBox1->currentText());
    SetState();
}

void TBillWindow::ComboBox1Exit()
{
    // Leaving the box without a change keeps the bill (and its grid) as it is.
    const bool wasOpen = m_controller.document().isOpen();
    // numberLeft has to stand first in the condition: after a false `!wasOpen` it would not be
    // called at all. wasOpen is read before the call because the call itself may open a bill. The
    // grid is prepared only when a bill has just come into an empty window.
    if (m_controller.numberLeft() && !wasOpen)
        prepareGrid();
    showNumber();
    showHeader();
    SetState();
}

// Besides refreshing the inputs, this is where a new bill gets the window's defaults, once per
// document. The flag is set before fillNewBill, so a call that leads back here does not fill the
// bill twice. billShown runs last, with the inputs already refreshed, and also when no bill is
// open.
void TBillWindow::showHeader()
{
    BillDocument& doc = m_controller.document();
    if (doc.isOpen() && doc.isNew() && !doc.flag(kHeaderFilled)) {
        doc.setFlag(kHeaderFilled, true);
        fillNewBill();
        // What the window fills in is no change of the clerk's.
        doc.markStarted();
    }
    if (doc.isOpen()) { // typing stops at the column's width
        const RecordField& id = doc.header().field(QStringLiteral("ID"));
        // An ID column of width 12 stops typing at 12 characters. A width of 0 or less gives
        // 32767, the default of QLineEdit, which lifts the limit set at construction.
        ComboBox1->lineEdit()->setMaxLength(id.width > 0 ? id.width : 32767);
    }
    m_binder->showAll();
    billShown();
}

// Works out the states afresh from the document and the controller, so it may be called
// repeatedly. It has to run after anything that opens, closes, approves or locks a bill; it shows
// no data, which is showHeader's part.
void TBillWindow::SetState()
{
    BillDocument& doc = m_controller.document();
    const bool open = doc.isOpen();
    const bool approved = doc.isApproved();
    btOK->setEnabled(open && !approved);
    btNotOK->setEnabled(open && approved);
    // PZH must be more than blanks, since the viewer is opened on that number. The registered
    // viewer is looked up on each call, so one registered later counts from the next SetState on.
    if (btDYPZ)
        btDYPZ->setEnabled(open && approved && !doc.text(QStringLiteral("PZH")).trimmed().isEmpty()
                           && bool(voucherViewer()));
    if (btJSLC)
        btJSLC->setEnabled(open && approved && bool(settlementHistoryViewer()));
    // A read-only bill (no right to change it) locks like an approved one.
    const bool locked = approved || m_controller.readOnly();
    enableFormInputs(this, open && !locked, kBillEditTag);
    // Has to follow enableFormInputs, which has just switched the date together with the other
    // tagged inputs. It only disables, so it cannot unlock the date of a locked bill.
    if (open && !locked && m_dm.state().noBillDateChange)
        DateTimePicker1->setEnabled(false);
    DBGridEh1->setEditableColumnsReadOnly(locked);
    const bool linesOpen = m_controller.document().lines().isOpen();
    for (int i = 0; i < m_navigator.size(); ++i)
        m_navigator.at(i)->setEnabled(linesOpen && (i < 4 || !locked)); // insert/delete: not on an approved bill
    tbSZBL->setEnabled(linesOpen);
    // A kind's own line buttons that change the lines (导入) follow the approval.
    for (QAction* a : ToolBar2->actions())
        if (a->property(kEditsLines).toBool())
            a->setEnabled(open && !locked);
    if (tbPrint)
        tbPrint->setEnabled(open);
    keepFocusAlive();
}

void TBillWindow::keepFocusAlive()
{
    // The control that held the focus may have been disabled or hidden just
    // now (审核通过 disables itself and the inputs). Qt moves the focus on
    // only while the window is active: under a message box the window keeps
    // a dead control as its focus, and once active again the keys reach the
    // sub-window frame instead of this window.
    QWidget* held = focusWidget();
    // isVisibleTo asks whether the widget would be visible if this window were, so the test also
    // gives the right answer while the window itself is not shown, as during construction.
    const auto live = [this](QWidget* w) { return w->isEnabled() && w->isVisibleTo(this); };
    if (held) {
        if (live(held))
            return;
    } else {
        // Nothing of this window holds the focus: only when nothing else
        // does either (the focus was dropped, not given elsewhere).
        QWidget* now = QApplication::focusWidget();
        if (!now)
            now = window()->focusWidget(); // the focus its window gives back once active
        // A focus held outside this window is left where it is, or a refresh in the background
        // would pull the keys away from another window. A focus on an ancestor of this window,
        // such as the frame around it, counts as dropped and is taken back.
        if (!isVisible() || (now && !now->isAncestorOf(this)))
            return;
    }
    QWidget* next = nullptr;
    // The lines are the first choice, then the next input in the tab chain, and the number box
    // when neither is usable.
    if (live(DBGridEh1) && live(DBGridEh1->view())) {
        next = DBGridEh1->view();
    } else {
        // The focus chain is a ring, so the walk stops on coming back to its start or to this
        // window. Buttons are passed over because the next Space would press one. Widgets with a
        // focus proxy are passed over too, since the focus would land on a different widget from
        // the one tested.
        for (QWidget* w = held ? held->nextInFocusChain() : nextInFocusChain(); w && w != held && w != this;
             w = w->nextInFocusChain()) {
            if (isAncestorOf(w) && live(w) && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()
                && !qobject_cast<QAbstractButton*>(w)) {
                next = w;
                break;
            }
        }
    }
    (next ? next : ComboBox1)->setFocus(Qt::OtherFocusReason);
}

void TBillWindow::tbSaveClick()
{
    DBGridEh1->commitEditor();
    saveBill(SaveReason::User, false);
}

// wasNew must be read before the save, which may turn a new bill into a stored one. The header is
// shown again whether or not the save went through, and the focus is moved last so that it ends on
// the refused field.
bool TBillWindow::saveBill(SaveReason reason, bool quiet)
{
    const bool wasNew = m_controller.document().isNew();
    const bool saved = m_controller.save(reason, quiet);
    listIfStored(wasNew);
    showHeader();
    if (!saved)
        focusRefusal(m_controller.lastRefusal());
    return saved;
}

// An empty field name means the refusal points nowhere and the focus stays. The row is checked
// against the present lines: with three lines, 0 to 2 are valid and row 3 is ignored.
void TBillWindow::focusRefusal(const BillRefusal& refusal)
{
    if (refusal.field.isEmpty())
        return;
    if (!refusal.onLine()) {
        focusHeaderField(refusal.field);
        return;
    }
    RecordSet& lines = m_controller.document().lines();
    if (refusal.row < lines.rowCount()) {
        lines.setCurrentRow(refusal.row);
        focusLineColumn(refusal.field);
    }
}

void TBillWindow::focusHeaderField(const QString& field)
{
    // Fields without a bound widget and disabled inputs are skipped; a disabled widget could not
    // take the keys.
    QWidget* input = m_binder->inputOf(field);
    if (input && input->isEnabled())
        input->setFocus();
}

// Queries the numbers again only when a new bill has become a stored one. Saving a bill that was
// stored already gives wasNew false and costs no query. The caller has to read wasNew before the
// action that may save.
void TBillWindow::listIfStored(bool wasNew)
{
    if (wasNew && m_controller.document().isOpen() && !m_controller.document().isNew()) {
        fillNumbers();
        showNumber(); // the save may have taken another number
    }
}

void TBillWindow::showNumber()
{
    // Setting an equal text would still move the cursor to the end and drop the selection, so the
    // box is written only when the numbers differ.
    if (m_controller.billNumber() == ComboBox1->currentText())
        return;
    m_loading = true;
    ComboBox1->setEditText(m_controller.billNumber());
    m_loading = false;
}

// When newBill gives false, the number and the grid setup stay as they are; the header and the
// states are refreshed in both cases.
void TBillWindow::tbADDClick()
{
    DBGridEh1->commitEditor();
    if (m_controller.newBill()) {
        showNumber();
        prepareGrid();
    }
    showHeader();
    SetState();
}

void TBillWindow::tbDeleteClick()
{
    if (m_controller.deleteBill()) {
        // fillNumbers puts back the text it found, here the deleted number, so the box is emptied
        // after it. m_loading keeps that from reaching the controller as typing.
        fillNumbers();
        m_loading = true;
        ComboBox1->setEditText(QString());
        m_loading = false;
    }
    showHeader();
    SetState();
}

void TBillWindow::tbDCClick()
{
    DBGridEh1->commitEditor();
    const bool wasNew = m_controller.document().isNew();
    const bool ready = m_controller.prepareExport(); // saves a bill that is not approved
    // Comes before the test of `ready`, because a new bill may have been stored even if the export
    // does not go ahead.
    listIfStored(wasNew);
    if (!ready)
        return;
    // Has to be a named variable: a temporary would end with its own statement and bring the
    // hidden lines back before the export reads them.
    const PrintedLines shown(m_controller.document().lines(), m_controller.descriptor().printedLine);
    exportToExcel(m_controller.document().lines(),
                  m_dm.state().companyName + m_controller.descriptor().printTitle, m_ui, this,
                  QStringLiteral("黑体"), 18);
}

void TBillWindow::btOKClick()
{
    DBGridEh1->commitEditor();
    const bool wasNew = m_controller.document().isNew();
    const bool approved = m_controller.approve(); // saves the bill first
    listIfStored(wasNew);
    showHeader();
    SetState();
    // Comes after SetState because focusHeaderField passes over disabled inputs and so needs their
    // current state.
    if (!approved) // a refused save: the cursor where the refusal points
        focusRefusal(m_controller.lastRefusal());
}

void TBillWindow::btNotOKClick()
{
    m_controller.unapprove();
    showHeader();
    SetState();
}

// A command listed by the kind wins, even if the controller answers it with an empty name: the
// loop returns at the first match and the standard meaning is not reached. So 701 steps to the
// prior bill unless the kind lists 701 itself, and 421 is answered only for a kind with a
// printKind.
QString TBillWindow::hotKeyAction(int command) const
{
    const BillDescriptor& d = m_controller.descriptor();
    for (const BillHotKey& key : d.hotKeys)
        if (key.command == command)
            return m_controller.hotKeyAction(command);
    switch (command) {
    case 101:
        return QStringLiteral("focusNumber");
    case 421:
        return d.printKind.isEmpty() ? QString() : QStringLiteral("printFormatSetup");
    case 701:
        return QStringLiteral("priorBill");
    case 702:
        return QStringLiteral("nextBill");
    default:
        return {};
    }
}

// Works on action names. The last branch takes the remaining names that begin with "focus" and
// must stay behind the specific ones, or focusDate and focusRemark would end up in the grid. Other
// unknown names do nothing.
void TBillWindow::runHotKey(const QString& action)
{
    BillDocument& doc = m_controller.document();
    const PickerContext ctx{m_dm.main(), m_dm.state(), m_ui, this};
    RecordSet& lines = doc.lines();
    // The goods actions read the SPBM column. Where the lines are closed or have no such column
    // this is false, and goodsSearch and stockDistribution do nothing.
    const bool carriesGoods = lines.isOpen() && lines.fieldIndex(QStringLiteral("SPBM")) >= 0;
    if (action == QLatin1String("focusNumber")) {
        ComboBox1->setFocus();
    } else if (action == QLatin1String("focusDate")) {
        DateTimePicker1->setFocus();
    } else if (action == QLatin1String("focusRemark")) {
        Edit_BZ->setFocus();
    } else if (action == QLatin1String("focusGoodsColumn") || action == QLatin1String("focusPartnerColumn")
               || action == QLatin1String("focusLines")) {
        focusLineColumn(m_controller.descriptor().lineKeyField);
    } else if (action == QLatin1String("goodsPicture")) {
        DBGridEh1DblClick();
    } else if (action == QLatin1String("goodsSearch")) {
        if (carriesGoods && DBGridEh1->commitEditor())
            showGoodsSearch(ctx, lines);
    } else if (action == QLatin1String("stockDistribution")) {
        // The current line's goods in every permitted warehouse (the reports layer's window).
        const RecordRow line = carriesGoods ? lines.current() : RecordRow();
        if (line.isValid()) {
            GoodsRecordRequest request;
            request.record = GoodsRecord::StockDistribution;
            request.goods = line.value(QStringLiteral("SPBM")).toString();
            request.goodsName = line.value(QStringLiteral("SPMC")).toString();
            showGoodsRecord(ctx, request);
        }
    } else if (action == QLatin1String("approve")) {
        // A hot key does not go through the button, so the button's state is tested here. That
        // keeps SetState the one place that decides whether approval is open to the clerk.
        if (btOK->isEnabled())
            btOKClick();
    } else if (action == QLatin1String("unapprove")) {
        if (btNotOK->isEnabled())
            btNotOKClick();
    } else if (action == QLatin1String("deleteLine")) {
        nvDeleteClick();
    } else if (action == QLatin1String("priorBill")) {
        stepBill(BillDirection::Prior);
    } else if (action == QLatin1String("nextBill")) {
        stepBill(BillDirection::Next);
    } else if (action == QLatin1String("printFormatSetup")) {
        print::openPrintFormatSetup(m_dm, m_ui, QStringLiteral("DJ"), m_controller.descriptor().printKind, this);
    } else if (action.startsWith(QLatin1String("focus"))) {
        DBGridEh1->setFocus();
    }
}

// The grid gets the focus even without lines. With lines but no current one (-1), row 0 is used,
// and an empty field name stands for XH. A field the grid has no column for leaves the current
// cell as it is.
void TBillWindow::focusLineColumn(const QString& field)
{
    RecordSet& lines = m_controller.document().lines();
    QTableView* view = DBGridEh1->view();
    view->setFocus();
    if (!lines.isOpen() || lines.rowCount() == 0)
        return;
    const int row = lines.currentRow() >= 0 ? lines.currentRow() : 0;
    const int column = DBGridEh1->columnOf(field.isEmpty() ? QStringLiteral("XH") : field);
    if (column >= 0)
        view->setCurrentIndex(view->model()->index(row, column));
}

QString TBillWindow::gridCostList() const
{
    return DBGridEh1->extraCostList();
}

// Only an open bill has its grid prepared, but number, header and states are refreshed either way,
// so a step that ends without a bill is shown as such.
void TBillWindow::showLoaded()
{
    showNumber();
    if (m_controller.document().isOpen())
        prepareGrid();
    showHeader();
    SetState();
}

// An uncommitted cell cancels the step. When the number is the same afterwards and the bill is
// still open, nothing is redrawn, so the grid keeps its place; a window left without an open bill
// is redrawn even if the number did not change.
void TBillWindow::stepBill(BillDirection direction)
{
    if (!DBGridEh1->commitEditor())
        return;
    const QString before = m_controller.billNumber();
    m_controller.step(direction);
    if (m_controller.billNumber() != before || !m_controller.document().isOpen())
        showLoaded();
}

void TBillWindow::nvInsertClick()
{
    RecordSet& lines = m_controller.document().lines();
    if (!lines.isOpen() || !DBGridEh1->commitEditor())
        return;
    const int current = lines.currentRow();
    const int row = lines.insertRow(current < 0 ? lines.rowCount() : current);
    if (row >= 0)
        focusLineColumn(m_controller.descriptor().lineKeyField);
}

void TBillWindow::nvDeleteClick()
{
    RecordSet& lines = m_controller.document().lines();
    if (!lines.isOpen() || !DBGridEh1->commitEditor())
        return;
    // Read after the commit, so that the index belongs to the lines as the commit left them.
    const int row = lines.currentRow();
    if (row >= 0)
        lines.deleteRow(row);
}

void TBillWindow::DBGridEh1DblClick()
{
    RecordSet& lines = m_controller.document().lines();
    if (!lines.isOpen() || lines.fieldIndex(QStringLiteral("SPBM")) < 0 || lines.currentRow() < 0)
        return;
    const PickerContext ctx{m_dm.main(), m_dm.state(), m_ui, this};
    showGoodsPicture(ctx, lines.current().text(QStringLiteral("SPBM")));
}

// Replaces the grid in the root layout with a row holding the grid and the side panel, 3 to 1 in
// width. Index and stretch are read before the grid is removed, since it cannot be found
// afterwards; using them again keeps the toolbars above and the signature row below in place. On a
// second call the grid is no longer directly in the root layout, so nothing happens and `side` is
// not taken over.
void TBillWindow::placeBesideLines(QLayout* side)
{
    auto* root = static_cast<QVBoxLayout*>(layout());
    const int gridAt = root->indexOf(DBGridEh1);
    if (gridAt < 0)
        return;
    const int stretch = root->stretch(gridAt);
    root->removeWidget(DBGridEh1);
    auto* body = new QHBoxLayout;
    body->addWidget(DBGridEh1, 3);
    body->addLayout(side, 1);
    root->insertLayout(gridAt, body, stretch);
}

void TBillWindow::tbSZBLClick()
{
    if (!m_controller.document().lines().isOpen() || !DBGridEh1->commitEditor())
        return;
    // A grid without a layout name of its own is set up under the kind's code.
    const QString layout = DBGridEh1->layoutName().isEmpty() ? m_controller.descriptor().kind : DBGridEh1->layoutName();
    showGridSetup(*DBGridEh1, m_dm.main(), m_dm.state(), m_ui, layout, gridCostList(), this);
}

void TBillWindow::tbHotKeyClick()
{
    editHotKeys(this, m_dm.main(), m_dm.state(), m_ui, m_controller.descriptor().kind, m_hotKeys);
}

void TBillWindow::tbPrintClick()
{
    BillDocument& doc = m_controller.document();
    const BillDescriptor& d = m_controller.descriptor();
    if (d.printKind.isEmpty() || !doc.isOpen())
        return;
    LoginState& state = m_dm.state();
    // A true result means refused, hence the return.
    if (checkBillRight(state, d.kind, BillAction::Print, &m_ui))
        return;
    if (!DBGridEh1->commitEditor())
        return;
    // An unapproved bill is saved first, so that the paper matches what is stored; a refused save
    // stops the printout. An approved bill is locked against changes and goes straight on.
    if (!doc.isApproved() && !saveBill(SaveReason::Print, true))
        return;
    if (d.printNeedsCompanyData && print::companyDataMissing(state, m_ui))
        return;
    printBillDocument(m_dm, m_ui, doc, this, gridCostList());
}

// Goes from the operator's format to the template, the job, its layout and then the preview or the
// printer. It returns true once a preview was shown or the print succeeded; tellDone concerns only
// the message after a direct print. The three exception types caught here become a message and
// false, and others pass to the caller.
bool printBillDocument(TFormDM& dm, Interaction& ui, BillDocument& doc, QWidget* parent, const QString& lineCostList,
                       bool tellDone)
{
    const BillDescriptor& d = doc.descriptor();
    LoginState& state = dm.state();
    try {
        const BillPrintFormat format =
            billPrintFormat(dm.main(), state, dm.home(), dm.printFormatIni(), d.printKind);
        if (format.fileName.isEmpty()) {
            // No template has two causes: with `problem` empty the clerk is asked to set up a
            // format first, otherwise the reason found is shown.
            const QString text = format.problem.isEmpty()
                                     ? QString(QStringLiteral("请先设置[") + d.caption + QStringLiteral("]的打印格式！"))
                                     : QString(QStringLiteral("打印失败！原因：") + format.problem);
            ui.message(kPromptCaption, text, MsgIcon::Warning);
            return false;
        }
        // Declared before the job and so destroyed after it: the job reads the document's record
        // sets and must find only the printed lines for as long as it exists.
        const PrintedLines shown(doc.lines(), d.printedLine);
        std::unique_ptr<print::PrintJob> job =
            makeBillPrintJob(dm.main(), state, doc, print::ReportTemplate::load(format.fileName), format.rowsPerPage,
                             lineCostList);
        // Done while the line filter is in force and inside the try block, for the preview and the
        // printer alike.
        job->layout();
        if (format.preview) {
            print::showPrintout(*job, true, format.copies, parent, &ui);
            return true;
        }
        if (!print::printDocument(*job, parent, format.copies, false, nullptr, &ui))
            return false;
        if (tellDone)
            ui.message(kPromptCaption, QStringLiteral("打印完成！"));
        return true;
    } catch (const db::DbError& e) {
        ui.message(kPromptCaption, QStringLiteral("打印失败！原因：") + e.message(), MsgIcon::Warning);
    } catch (const print::TemplateError& e) {
        ui.message(kPromptCaption, QStringLiteral("打印失败！原因：") + e.message(), MsgIcon::Warning);
    } catch (const print::PrintError& e) {
        ui.message(kPromptCaption, QStringLiteral("打印失败！原因：") + e.message(), MsgIcon::Warning);
    }
    return false;
}

void TBillWindow::btDYPZClick()
{
    if (!m_controller.document().text(QStringLiteral("PZH")).trimmed().isEmpty())
        openViewer(voucherViewer(), QStringLiteral("凭证查看功能尚未提供！"));
}

void TBillWindow::btJSLCClick()
{
    openViewer(settlementHistoryViewer(), QStringLiteral("结算历程查看功能尚未提供！"));
}

// The viewer is tested at the moment of the click. Calling an empty std::function would throw, so
// an unregistered viewer gives the message instead.
void TBillWindow::openViewer(const BillViewer& viewer, const QString& unavailable)
{
    if (!m_controller.document().isApproved())
        return;
    if (viewer)
        viewer(m_dm, m_ui, m_controller, this);
    else
        m_ui.message(kPromptCaption, unavailable);
}

// show returns at once, so a local event loop holds the caller until closeEvent quits it. The
// flags are set before show because a change of modality takes effect only when a window is shown.
void TBillWindow::execModal()
{
    setWindowFlag(Qt::Dialog, true);
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    // The window may be deleted while the loop runs. The QPointer turns null then, and the member
    // is reset only if the window still exists.
    QPointer<TBillWindow> self(this);
    m_modalLoop = &loop;
    show();
    loop.exec(QEventLoop::DialogExec);
    if (self)
        m_modalLoop = nullptr;
}

// Declining to discard the changes ignores the event, and a modal caller goes on waiting because
// its loop is quit only on an accepted close.
void TBillWindow::closeEvent(QCloseEvent* event)
{
    DBGridEh1->commitEditor();
    if (m_controller.hasPendingChanges() && !m_ui.ask(QStringLiteral("提示"), discardQuestion(), false)) {
        event->ignore();
        return;
    }
    m_controller.document().close();
    event->accept();
    if (m_modalLoop)
        m_modalLoop->quit();
}

// Offers one entry for each bill type this kind can be copied from and leaves the copying to the
// callback.
QAction* TBillWindow::addReferenceMenu(std::function<void(const CopySource&)> choose)
{
    auto* menu = new QMenu(this);
    for (const CopySource& source : copySourcesFor(m_controller.descriptor().kind)) {
        QAction* a = menu->addAction(source.menuCaption);
        // Takes the table name up to its first underscore: a header table ABC_ZB gives
        // PopupMenu1_ABC.
        a->setObjectName(QStringLiteral("PopupMenu1_") + source.headerTable.section(u'_', 0, 0));
        // Captured by value, since the loop variable and the parameter are gone by the time an
        // entry is clicked.
        connect(a, &QAction::triggered, this, [choose, source] { choose(source); });
    }
    QAction* reference = lineToolBar()->addAction(QStringLiteral("参考[&K]"));
    reference->setObjectName(QStringLiteral("tbCK"));
    reference->setMenu(menu);
    // SetState finds the action by this property and disables it on a locked bill, from its next
    // run on.
    reference->setProperty(kEditsLines, true);
    return reference;
}

} // namespace lc::bills
