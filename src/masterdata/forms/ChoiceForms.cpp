/*
 * Runs the modal windows in which a user picks one code with its name from a list, or types an
 * auxiliary code. The shared list dialog works from a Setup holding the rows, the search callback
 * and, for editable tables, the table behind them. A concrete picker opens its rows, builds that
 * Setup before the base class exists and keeps the rows alive until its destructor has detached
 * the grid. Choosing stores a result and accepts; the registered callbacks run the window with
 * exec() and copy that result out. One closing flag keeps the question about unsaved rows from
 * being asked again once closing is settled.
 */
#include "masterdata/forms/ChoiceForms.h"
#include "masterdata/forms/ZL_KMForm.h"

#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/DbError.h"
#include "core/GridLayouts.h"
#include "core/forms/DataGrid.h"
#include "core/forms/HotKeyFilter.h"
#include "masterdata/forms/ListWindowParts.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace lc {

namespace {


} // namespace

// --- the shared list ------------------------------------------------------------------------

TFormChoiceList::TFormChoiceList(QWidget* owner, Interaction& ui, Setup setup)
    : QDialog(owner), m_ui(ui), m_setup(std::move(setup)), DBGridEh1(new DataGrid(this))
{
    setWindowTitle(m_setup.caption);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);

    // Without search items m_field and m_search stay null, so code outside this block has to test
    // m_search before using it.
    if (!m_setup.searchItems.isEmpty()) {
        auto* top = new QHBoxLayout;
        auto* label = new QLabel(QStringLiteral("过滤："), this);
        m_field = new QComboBox(this);
        m_field->setObjectName(QStringLiteral("ComboBox1"));
        // "全部" takes index 0 and the Setup's items follow from 1. applySearch() casts this index
        // straight to PickSearchField, so the order of the items must match that enum.
        m_field->addItem(QStringLiteral("全部"));
        m_field->addItems(m_setup.searchItems);
        m_search = new QLineEdit(this);
        m_search->setObjectName(QStringLiteral("Edit1"));
        label->setBuddy(m_search);
        top->addWidget(label);
        top->addWidget(m_field);
        top->addWidget(m_search, 1);
        layout->addLayout(top);
        // Changing the search field clears the text (which shows every row).
        connect(m_field, &QComboBox::currentIndexChanged, this, [this] {
            // clear() on an empty edit emits no textChanged, so the search has to be started here.
            // With text present, clear() emits the signal and the connection below runs the
            // search, once.
            if (m_search->text().isEmpty())
                applySearch();
            else
                m_search->clear();
        });
        // textChanged also fires for setText(), which is how the subclass constructors apply the
        // request's filter text.
        connect(m_search, &QLineEdit::textChanged, this, [this] { applySearch(); });
        m_search->installEventFilter(this);
    }

    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    // The grid only borrows the rows. The subclass owns them and must call detachRows() before
    // they go.
    DBGridEh1->setRecordSet(m_setup.rows);
    if (m_setup.db && m_setup.rows)
        applyPickerDecimalFormats(*m_setup.rows, *m_setup.db);
    QTableView* view = DBGridEh1->view();
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    if (!m_setup.editable)
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->installEventFilter(this);
    layout->addWidget(DBGridEh1, 1);

    auto* bottom = new QHBoxLayout;
    if (m_setup.editable) {
        DBNavigator1 = new RecordNavigator(DBGridEh1, this);
        // The open cell editor is committed first. If its value is refused, no row is added and
        // the user stays in that cell.
        DBNavigator1->onInsert([this] {
            if (!DBGridEh1->commitEditor())
                return;
            try {
                const int row = m_setup.editable->addRow();
                if (row >= 0)
                    showGridRow(*DBGridEh1, row);
            } catch (const db::DbError& e) {
                // Database errors are caught inside the handler because an exception must not
                // travel through Qt's event loop.
                m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
            }
        });
        // Unlike inserting, deleting does not test the commit's outcome. The editor is closed
        // before the current row is read, and a row of -1 deletes nothing.
        DBNavigator1->onDelete([this] {
            DBGridEh1->commitEditor();
            const int row = m_setup.rows->currentRow();
            try {
                if (row >= 0)
                    m_setup.editable->deleteRow(row);
            } catch (const db::DbError& e) {
                m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
            }
        });
        bottom->addWidget(DBNavigator1);
        m_save = new QPushButton(QStringLiteral("保存[&S]"), this);
        m_save->setObjectName(QStringLiteral("btSave"));
        connect(m_save, &QPushButton::clicked, this, [this] { save(); });
        bottom->addWidget(m_save);
        // m_pinyin stays null for tables without a pinyin column, as m_save does for read-only
        // lists. Loops over these buttons therefore test each pointer.
        if (m_setup.editable->spec().hasPinyin) {
            m_pinyin = new QPushButton(QStringLiteral("简拼[&J]"), this);
            m_pinyin->setObjectName(QStringLiteral("btJP"));
            connect(m_pinyin, &QPushButton::clicked, this, [this] { regeneratePinyin(); });
            bottom->addWidget(m_pinyin);
        }
    }
    if (m_setup.doubleClickOption) {
        m_doubleClick = new QCheckBox(QStringLiteral("双击选中"), this);
        m_doubleClick->setChecked(true);
        bottom->addWidget(m_doubleClick);
    }
    auto* hint = new QLabel(m_setup.hint, this);
    hint->setObjectName(QStringLiteral("lbHint"));
    if (m_setup.editable) {
        // The editing commands fill the bottom row; the hint goes above it.
        layout->addWidget(hint);
        bottom->addStretch(1);
    } else {
        bottom->addWidget(hint, 1);
    }
    m_choose = new QPushButton(QStringLiteral("选中[&O]"), this);
    m_choose->setObjectName(QStringLiteral("btChoice"));
    m_exit = new QPushButton(QStringLiteral("退出[&E]"), this);
    m_exit->setObjectName(QStringLiteral("btExit"));
    // Buttons in a QDialog are auto-default, so Enter would press one of them. In an editable list
    // Enter in the grid is passed on by eventFilter(), and without this it could end up choosing
    // or leaving.
    for (QPushButton* b : {m_save, m_pinyin, m_choose, m_exit}) {
        if (b)
            b->setAutoDefault(false);
    }
    bottom->addWidget(m_choose);
    bottom->addWidget(m_exit);
    layout->addLayout(bottom);

    connect(m_choose, &QPushButton::clicked, this, [this] { choose(); });
    connect(m_exit, &QPushButton::clicked, this, [this] { reject(); });
    // A picker without the "双击选中" box has m_doubleClick null, and there a double click chooses
    // unconditionally.
    connect(view, &QAbstractItemView::doubleClicked, this, [this] {
        if (!m_doubleClick || m_doubleClick->isChecked())
            choose();
    });
    // A hot key of the window the picker was opened from (F12 settling a
    // till's bill) chooses the current row and goes on to that window.
    passOwnerHotKeys(this, [this] { return choose(); });

    resize(m_setup.editable ? 640 : 520, 440);
    // The warehouse picker has no search edit, so its grid takes the focus and the arrow keys and
    // Enter work at once.
    if (m_search)
        m_search->setFocus();
    else
        view->setFocus();
    // A record set without a current row reports a negative index. qMax turns -1 into 0, so the
    // first row is shown, while a current row of 5 stays 5.
    if (m_setup.rows && m_setup.rows->rowCount() > 0)
        showGridRow(*DBGridEh1, qMax(0, m_setup.rows->currentRow()));
}

TFormChoiceList::~TFormChoiceList()
{
    // Child widgets are deleted later, in QWidget's destructor, so the grid still exists here. The
    // subclasses have already detached in their own destructors, because their rows are gone by
    // now.
    detachRows();
}

void TFormChoiceList::detachRows()
{
    DBGridEh1->setRecordSet(nullptr);
}

// Hiding also switches off the grid's edit triggers, which eventFilter() reads as a read-only
// list, so Enter chooses there too. Passing true later shows the buttons again but does not bring
// the triggers back.
void TFormChoiceList::showSaveCommands(bool shown)
{
    for (QPushButton* b : {m_save, m_pinyin}) {
        if (b)
            b->setVisible(shown);
    }
    if (!shown)
        DBGridEh1->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void TFormChoiceList::applySearch()
{
    if (!m_setup.search || !m_search)
        return;
    // A combo box without a selection reports -1, which becomes 0, the "全部" entry.
    m_setup.search(PickSearchField(qMax(0, m_field->currentIndex())), m_search->text());
    if (m_setup.rows->rowCount() > 0)
        showGridRow(*DBGridEh1, qMax(0, m_setup.rows->currentRow()));
}

// Returns true only when a result was stored and the dialog accepted. No rows, a row out of range
// or an empty BM leave the window open. The hot key handler relies on this answer to decide
// whether the key goes on to the owner.
bool TFormChoiceList::choose()
{
    RecordSet* rows = m_setup.rows;
    if (!rows)
        return false;
    // The grid's row comes first and the record set's is the fallback. With -1 in the grid and 3
    // in the set, row 3 is taken; with -1 in both, the range check below ends the pick.
    const int row = DBGridEh1->currentRow() >= 0 ? DBGridEh1->currentRow() : rows->currentRow();
    if (row < 0 || row >= rows->rowCount())
        return false;
    // Pending edits are not saved by choosing.
    const RecordRow r = rows->row(row);
    // SSBM is read only where the rows have that field, otherwise the department stays empty. The
    // name is trimmed, the code is taken as stored.
    EmployeeChoice c{r.text(QStringLiteral("BM")), r.text(QStringLiteral("MC")).trimmed(),
                     rows->fieldIndex(QStringLiteral("SSBM")) >= 0 ? r.text(QStringLiteral("SSBM")) : QString()};
    if (c.code.isEmpty())
        return false;
    m_result = c;
    // Set before accept() so that mayClose() lets the window go without asking about pending
    // edits.
    m_closing = true;
    accept();
    return true;
}

void TFormChoiceList::save()
{
    // A refused cell value stops here, before anything is written.
    if (!m_setup.editable || !DBGridEh1->commitEditor())
        return;
    try {
        m_setup.editable->save();
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, QStringLiteral("保存失败！原因：") + e.message(), MsgIcon::Warning);
    }
    // Reached after a failed save as well, since the handler above only reports the error and the
    // window stays open.
    showGridRow(*DBGridEh1, m_setup.rows->currentRow());
}

void TFormChoiceList::regeneratePinyin()
{
    // Committing first brings text still in the cell editor into the rows that the pinyin is built
    // from.
    if (m_setup.editable && DBGridEh1->commitEditor())
        m_setup.editable->regeneratePinyin();
}

// Asked by both ways out, reject() and closeEvent(). Once m_closing is set the decision has been
// made and the answer is true without a question.
bool TFormChoiceList::mayClose()
{
    if (m_closing || !m_setup.editable)
        return true;
    // A value still in the cell editor has to reach the rows first, or confirmClose() would not
    // see it as a change.
    DBGridEh1->commitEditor();
    return m_setup.editable->confirmClose();
}

// Esc and the exit button come through here. If the user declines, the dialog simply stays open.
void TFormChoiceList::reject()
{
    if (!mayClose())
        return;
    m_closing = true;
    QDialog::reject();
}

void TFormChoiceList::closeEvent(QCloseEvent* event)
{
    if (!mayClose()) {
        event->ignore();
        return;
    }
    // QDialog::closeEvent() calls reject() on a visible dialog, which asks mayClose() again. With
    // the flag set beforehand, the user is asked only once.
    m_closing = true;
    QDialog::closeEvent(event);
}

// Returning true swallows the key. Up, Down and Enter typed in the search edit act on the list, so
// the user can filter and pick without leaving the edit.
bool TFormChoiceList::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == m_search) {
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            // The focus stays in the edit while the view moves its current row. The copy passes
            // through this same filter with the view as its target, where Up and Down match no
            // choosing key and go on to the view.
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text());
            QApplication::sendEvent(DBGridEh1->view(), &copy);
            return true;
        }
        if (enter) {
            // Enter chooses when there is a search text, else moves on.
            if (m_setup.enterAlwaysChooses || !m_search->text().isEmpty())
                choose();
            else
                DBGridEh1->view()->setFocus();
            return true;
        }
        // Other keys belong to the edit, so "+" is ordinary text here and chooses only in the
        // grid.
        return false;
    }
    // In the grid (not while a cell is edited) "+" chooses; Enter too in the
    // read-only lists (the restricted colour list among them: its cells
    // take no edits).
    const bool readOnly =
        !m_setup.editable || DBGridEh1->view()->editTriggers() == QAbstractItemView::NoEditTriggers;
    // In an editable code table Enter is left to the view and only "+" chooses. The employee and
    // warehouse lists have no editable table, so both keys choose there.
    if (watched == DBGridEh1->view()
        && (key->key() == Qt::Key_Plus || (enter && (m_setup.enterAlwaysChooses || readOnly)))) {
        choose();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// --- the five pickers -------------------------------------------------------------------------

namespace {

const QString kCodeHint = QStringLiteral("双击或+ => 选中；Ctrl+C => 复制 ；Ctrl+V => 粘贴");

QStringList codeSearchItems()
{
    return {QStringLiteral("编码"), QStringLiteral("名称"), QStringLiteral("简拼")};
}

} // namespace

// Creates the list and delegates, because the base class needs the rows before the member m_list
// exists. The private constructor's parameter owns the list during that time.
TFormChoiceCode::TFormChoiceCode(const PickerContext& ctx, const CodeRequest& request)
    : TFormChoiceCode(ctx, request, std::make_unique<CodePickList>(ctx.db, ctx.ui, request.table))
{
}

TFormChoiceCode::TFormChoiceCode(const PickerContext& ctx, const CodeRequest& request,
                                 std::unique_ptr<CodePickList> list)
    : TFormChoiceList(ctx.owner, ctx.ui, [&] {
        // Opened before the base constructor reads the rows. If opening throws, the unique_ptr
        // parameter frees the list and no window comes into being.
        list->open();
        Setup s;
        s.db = &ctx.db;
        s.caption = QStringLiteral("<<") + request.title + QStringLiteral(">>选择");
        s.rows = &list->records();
        s.searchItems = codeSearchItems();
        // The callback keeps a plain pointer, since `list` is moved into m_list afterwards. Moving
        // the unique_ptr leaves the list itself in place, so this pointer and those in the Setup
        // remain valid.
        RecordSet* rows = s.rows;
        s.search = [rows](PickSearchField f, const QString& t) {
            rows->setFilter(codePickFilter(f, t));
            rows->first();
        };
        s.editable = list.get();
        s.doubleClickOption = true;
        s.hint = kCodeHint;
        return s;
    }())
    , m_list(std::move(list))
{
    setObjectName(QStringLiteral("FormChoiceCode"));
    // Setting the text runs the search through textChanged. An empty filter text changes nothing
    // in the empty edit, so the rows stay as opened.
    searchEdit()->setText(request.filterText);
}

TFormChoiceCode::~TFormChoiceCode()
{
    // m_list is destroyed right after this body and before the base destructor, so the grid must
    // let go of the rows now.
    detachRows();
}

TFormChoiceYS::TFormChoiceYS(const PickerContext& ctx, const ColourRequest& request)
    : TFormChoiceYS(ctx, request, std::make_unique<ColourPickList>(ctx.db, ctx.ui, ctx.state, request))
{
}

TFormChoiceYS::TFormChoiceYS(const PickerContext& ctx, const ColourRequest& request,
                             std::unique_ptr<ColourPickList> list)
    : TFormChoiceList(ctx.owner, ctx.ui, [&] {
        list->open();
        Setup s;
        s.db = &ctx.db;
        s.caption = QStringLiteral("<<商品颜色>>选择");
        s.rows = &list->records();
        s.searchItems = codeSearchItems();
        ColourPickList* colours = list.get();
        // The search goes through the list's own applySearch() instead of a filter set directly on
        // the rows, as the plain code picker does.
        s.search = [colours](PickSearchField f, const QString& t) { colours->applySearch(f, t); };
        s.editable = colours;
        s.doubleClickOption = true;
        s.hint = kCodeHint;
        return s;
    }())
    , m_list(std::move(list))
{
    setObjectName(QStringLiteral("FormChoiceYS"));
    // A restricted list loses its save and pinyin buttons and its cell editing. Its `editable`
    // pointer stays set, so closing still goes through confirmClose().
    showSaveCommands(!m_list->restricted());
    searchEdit()->setText(request.filterText);
}

TFormChoiceYS::~TFormChoiceYS()
{
    detachRows();
}

TFormChoiceYG::TFormChoiceYG(const PickerContext& ctx, const EmployeeRequest& request)
    : TFormChoiceYG(ctx, request, openEmployeePickList(ctx, request))
{
}

TFormChoiceYG::TFormChoiceYG(const PickerContext& ctx, const EmployeeRequest& request,
                             std::unique_ptr<RecordSet> rows)
    : TFormChoiceList(ctx.owner, ctx.ui, [&] {
        // No `editable` is set, so there is no navigator, save or pinyin button, and closing asks
        // nothing.
        Setup s;
        s.db = &ctx.db;
        s.caption = QStringLiteral("<<") + request.title + QStringLiteral(">>选择");
        s.rows = rows.get();
        // The third item is the login name here, not the pinyin. Index 3 gets its meaning from
        // employeePickFilter().
        s.searchItems = {QStringLiteral("编码"), QStringLiteral("名称"), QStringLiteral("登录名称")};
        RecordSet* set = rows.get();
        s.search = [set](PickSearchField f, const QString& t) {
            set->setFilter(employeePickFilter(f, t));
            set->first();
        };
        // Enter in an empty search edit picks the current employee instead of only moving the
        // focus to the grid.
        s.enterAlwaysChooses = true;
        s.hint = QStringLiteral("双击.回车或+ => 选中");
        return s;
    }())
    , m_rows(std::move(rows))
{
    setObjectName(QStringLiteral("FormChoiceYG"));
    searchEdit()->setText(request.filterText);
}

TFormChoiceYG::~TFormChoiceYG()
{
    detachRows();
}

TFormChoiceCK::TFormChoiceCK(const PickerContext& ctx)
    : TFormChoiceCK(ctx, openWarehousePickList(ctx.db, ctx.state, &ctx.ui))
{
}

TFormChoiceCK::TFormChoiceCK(const PickerContext& ctx, std::unique_ptr<RecordSet> rows)
    : TFormChoiceList(ctx.owner, ctx.ui, [&] {
        // Without search items there is no filter row and searchEdit() returns null, so this
        // picker sets no filter text.
        Setup s;
        s.db = &ctx.db;
        s.caption = QStringLiteral("<<仓库>>选择窗口");
        s.rows = rows.get();
        s.hint = QStringLiteral("双击.回车或+ =>选中  Esc=>退出");
        return s;
    }())
    , m_rows(std::move(rows))
{
    setObjectName(QStringLiteral("FormChoiceCK"));
}

TFormChoiceCK::~TFormChoiceCK()
{
    detachRows();
}

// --- the auxiliary item -----------------------------------------------------------------------

TFormChoiceFzhs::TFormChoiceFzhs(const PickerContext& ctx, const AuxItemRequest& request)
    : QDialog(ctx.owner)
    , m_ctx(ctx)
    , m_kind(request.kind.trimmed().toUpper())
    , m_item(auxItemKind(request.kind).value_or(AuxItemKind{}))
    , lbXM(new QLabel(this))
    , Edit_BM(new QLineEdit(this))
    , stMC(new QLabel(this))
{
    setObjectName(QStringLiteral("FormChoiceFzhs"));
    setWindowTitle(QStringLiteral("辅助核算"));
    lbXM->setObjectName(QStringLiteral("lbXM"));
    Edit_BM->setObjectName(QStringLiteral("Edit_BM"));
    stMC->setObjectName(QStringLiteral("stMC"));
    stMC->setMinimumWidth(180);
    stMC->setFrameShape(QFrame::StyledPanel);
    // m_kind is trimmed and in upper case, so a request for " ck" matches "CK" when browsing. A
    // kind that auxItemKind() does not know leaves m_item default-built.
    lbXM->setText(m_item.name + QStringLiteral("："));
    lbXM->setBuddy(Edit_BM);

    auto* btSelect = new QPushButton(QStringLiteral("..."), this);
    btSelect->setObjectName(QStringLiteral("btSelect"));
    // Enter in Edit_BM is meant to look the code up through editingFinished, so none of the three
    // buttons may act as the default button.
    btSelect->setAutoDefault(false);
    auto* btChoice = new QPushButton(QStringLiteral("确定(&O)"), this);
    btChoice->setObjectName(QStringLiteral("btChoice"));
    btChoice->setAutoDefault(false);
    auto* btExit = new QPushButton(QStringLiteral("退出(&E)"), this);
    btExit->setObjectName(QStringLiteral("btExit"));
    btExit->setAutoDefault(false);

    auto* row = new QHBoxLayout;
    row->addWidget(lbXM);
    row->addWidget(Edit_BM);
    row->addWidget(btSelect);
    row->addWidget(stMC, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btChoice);
    buttons->addWidget(btExit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // Fires on Enter and when the edit loses the focus.
    connect(Edit_BM, &QLineEdit::editingFinished, this, [this] { lookUp(true); });
    connect(btSelect, &QPushButton::clicked, this, [this] { btSelectClick(); });
    connect(btChoice, &QPushButton::clicked, this, [this] { btChoiceClick(); });
    connect(btExit, &QPushButton::clicked, this, &QDialog::reject);
    // A hot key does not move the focus, so editingFinished may not have fired yet. An unknown
    // code is emptied by lookUp(), btChoiceClick() then refuses the empty edit, and the false
    // answer keeps the key from going on to the owner.
    passOwnerHotKeys(this, [this] {
        if (!m_result)
            lookUp(true); // a code typed and not yet looked up
        btChoiceClick();
        return m_result.has_value();
    });

    // A given code is looked up without a message.
    Edit_BM->setText(request.code);
    lookUp(false);
    resize(460, 120);
}

void TFormChoiceFzhs::lookUp(bool tell)
{
    const QString code = Edit_BM->text().trimmed();
    if (code.isEmpty())
        return;
    std::optional<CodeChoice> found;
    // After a database error `found` is still empty, so the fields are cleared as for an unknown
    // code.
    try {
        found = lookupAuxItem(m_ctx.db, m_kind, code);
    } catch (const db::DbError& e) {
        m_ctx.ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
    if (!found && tell)
        m_ctx.ui.message(kPromptCaption, QStringLiteral("无符合条件的") + m_item.name + QStringLiteral("！"), MsgIcon::Warning);
    const QSignalBlocker block(Edit_BM);
    // The typed text is replaced by the code of the row found. Without a row both fields are
    // emptied, so an unknown code cannot be confirmed.
    Edit_BM->setText(found ? found->code : QString());
    stMC->setText(found ? found->name : QString());
}

void TFormChoiceFzhs::btSelectClick()
{
    // `department` only receives the employee picker's extra value and is dropped, since the
    // result here has just a code and a name.
    QString code, name, department;
    bool ok = false;
    // The copy makes this dialog the owner of the window opened next, and m_ctx keeps the original
    // owner.
    PickerContext ctx = m_ctx;
    ctx.owner = this;
    if (m_kind == QLatin1String("CK"))
        ok = chooseWarehouse(ctx, code, name);
    else if (m_kind == QLatin1String("BM"))
        ok = chooseCode(ctx, code, name, QStringLiteral("部门"), QStringLiteral("BM_BM"));
    else if (m_kind == QLatin1String("YG"))
        ok = chooseEmployee(ctx, code, name, department, QStringLiteral("员工"));
    else if (m_kind == QLatin1String("DW"))
        ok = choosePartner(ctx, code, name, QStringLiteral("GHS"));
    // A cancelled pick, or a kind with no branch above, leaves the code and name as they were.
    if (!ok)
        return;
    const QSignalBlocker block(Edit_BM);
    Edit_BM->setText(code);
    stMC->setText(name);
}

// Takes the fields as they stand, without a lookup of its own. It relies on lookUp() or
// btSelectClick() having filled them.
void TFormChoiceFzhs::btChoiceClick()
{
    if (Edit_BM->text().trimmed().isEmpty())
        return;
    m_result = CodeChoice{Edit_BM->text().trimmed(), stMC->text()};
    accept();
}

// --- registration -----------------------------------------------------------------------------

namespace {

// Builds the window on the stack and copies the result out before it is destroyed. An exception
// from the constructor, such as a failed open, passes to the caller.
template <typename Window, typename... Args>
std::optional<EmployeeChoice> runList(Args&&... args)
{
    Window window(std::forward<Args>(args)...);
    if (window.exec() != QDialog::Accepted)
        return std::nullopt;
    return window.result();
}

// Drops the department for the pickers that hand back only a code and a name.
std::optional<CodeChoice> codeOf(const std::optional<EmployeeChoice>& c)
{
    if (!c)
        return std::nullopt;
    return CodeChoice{c->code, c->name};
}

} // namespace

// Fills the entries of the global PickerWindows, replacing what they held, so it has to run before
// a window asks for one of these pickers. A cancelled window gives nullopt in each case. The
// employee entry alone returns the full choice with its department.
void registerMasterDataPickers()
{
    PickerWindows& w = PickerWindows::global();
    w.code = [](const PickerContext& ctx, const CodeRequest& r) { return codeOf(runList<TFormChoiceCode>(ctx, r)); };
    w.employee = [](const PickerContext& ctx, const EmployeeRequest& r) { return runList<TFormChoiceYG>(ctx, r); };
    w.warehouse = [](const PickerContext& ctx) { return codeOf(runList<TFormChoiceCK>(ctx)); };
    w.colour = [](const PickerContext& ctx, const ColourRequest& r) { return codeOf(runList<TFormChoiceYS>(ctx, r)); };
    w.auxItem = [](const PickerContext& ctx, const AuxItemRequest& r) -> std::optional<CodeChoice> {
        TFormChoiceFzhs window(ctx, r);
        if (window.exec() != QDialog::Accepted)
            return std::nullopt;
        return window.result();
    };
    w.subject = [](const PickerContext& ctx, const SubjectRequest& r) -> std::optional<SubjectChoice> {
        TFormChoiceKM window(ctx, r.classNo, r.presetName);
        if (window.exec() != QDialog::Accepted)
            return std::nullopt;
        return SubjectChoice{window.path(), window.fullName(), window.auxKind()};
    };
}

} // namespace lc
