/*
 * Drives a paged, categorised list window and supplies the row handlers that other list windows
 * share. Choosing a tree node or searching sets the category or search text on the list and asks
 * the pager for page 1. The pager's loader first settles unsaved rows and then lets the list open
 * the page into the one record set that the grid, the navigator and the bound edit boxes all show.
 * Handlers that touch rows commit the open cell editor first, so that typed text is in the record
 * before it is saved, printed or left. A derived window must call start() once from its own
 * constructor before it is used.
 */
#include "masterdata/forms/ListWindowBase.h"

#include "core/CodeTree.h"
#include "core/DataModule.h"
#include "core/RecordSet.h"
#include "core/Interaction.h"
#include "core/WindowRegistry.h"
#include "core/db/DbError.h"
#include "core/forms/CategoryTree.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "core/forms/GridLayout.h"
#include "core/forms/ImportDataForm.h"
#include "core/forms/PagerBar.h"
#include "core/forms/RecordNavigator.h"
#include "core/forms/WrapRow.h"
#include "masterdata/CategorisedList.h"
#include "masterdata/forms/ListWindowParts.h"
#include "platform/IniFile.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

namespace lc {

namespace {


// The hour-glass while a list loads.
class WaitCursor {
public:
    // Override cursors stack in Qt, so each set needs exactly one restore; doing it in the
    // destructor covers early returns and exceptions as well.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The grid's keys that add a row, as the navigator's insert does: Insert
// while `insertAdds` says so (else it is swallowed), and Down on the last row
// (also from a cell being typed into) while `downAdds` says so. A last row
// that is new and still has no name is not followed by another: Down there
// stays.
class ListInsertKeys : public QObject {
public:
    ListInsertKeys(DataGrid* grid, std::function<void()> insert, std::function<bool()> insertAdds,
                   std::function<bool()> downAdds)
        : QObject(grid), m_grid(grid), m_insert(std::move(insert)), m_insertAdds(std::move(insertAdds)),
          m_downAdds(std::move(downAdds))
    {
        grid->view()->installEventFilter(this);
    }

protected:
    // Returning true ends the key here; returning false lets the view handle it as usual, so Down
    // still moves the cursor wherever no row is to be added.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Arrow keys on the number pad carry KeypadModifier, which is masked out so that they
        // count as plain keys. Shift, Ctrl or Alt combinations stay with the view.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        if (key->key() == Qt::Key_Insert) {
            if (m_insertAdds())
                m_insert();
            return true;
        }
        if (key->key() != Qt::Key_Down || !m_downAdds())
            return false;
        RecordSet* rows = m_grid->recordSet();
        if (!rows || !rows->isOpen() || rows->canFetchMore())
            return false; // more rows to read: Down moves on to them
        const int count = rows->rowCount();
        // An empty list passes the test below whatever the current row is, so Down adds its first
        // row. With 5 rows only row 4 goes on; row 3 just moves down.
        const int current = m_grid->view()->currentIndex().isValid() ? m_grid->view()->currentIndex().row() : -1;
        if (count > 0 && current != count - 1)
            return false;
        // The commit has to precede the blank check, since a name still being typed reaches the
        // record only through it. If it is refused the key is swallowed and the cursor stays where
        // it is.
        if (!m_grid->commitEditor())
            return true;
        if (count > 0 && lastRowIsBlank(*rows, count - 1))
            return true;
        m_insert();
        return true;
    }

private:
    static bool lastRowIsBlank(const RecordSet& rows, int row)
    {
        // Only a row not yet saved can count as blank, and a list without an MC field has no such
        // rows, so there Down keeps adding.
        const RecordRow r = rows.row(row);
        return r.state() == RowState::Inserted && rows.fieldIndex(QStringLiteral("MC")) >= 0
               && r.text(QStringLiteral("MC")).trimmed().isEmpty();
    }

    DataGrid* m_grid;
    std::function<void()> m_insert;
    std::function<bool()> m_insertAdds;
    std::function<bool()> m_downAdds;
};

} // namespace

// --- the shared handlers -------------------------------------------------------------------

ListCommands::ListCommands(CodeTableList& list, DataGrid& grid, Interaction& ui, QWidget* window)
    : m_list(list), m_grid(grid), m_ui(ui), m_window(window)
{
}

bool ListCommands::save()
{
    // Returns false both when the cell editor refuses its text and when the database fails; only
    // the second shows a message here.
    if (!m_grid.commitEditor())
        return false;
    bool saved = false;
    try {
        saved = m_list.save();
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, QStringLiteral("保存失败！原因：") + e.message(), MsgIcon::Warning);
    }
    // Runs after a failed save too, so the user sees the row the list has made current.
    showGridRow(m_grid, m_list.records().currentRow());
    return saved;
}

void ListCommands::insertRow()
{
    if (!m_grid.commitEditor())
        return;
    try {
        const int row = m_list.addRow();
        // A negative row means that nothing was added, so the cursor stays put.
        if (row < 0)
            return;
        showGridRow(m_grid, row);
        const int name = m_grid.columnOf(QStringLiteral("MC"));
        if (name >= 0) {
            QTableView* view = m_grid.view();
            view->setCurrentIndex(view->model()->index(row, name));
            view->setFocus();
        }
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
}

void ListCommands::deleteRow()
{
    // The result is ignored on purpose of the flow: the row is deleted whether or not its open
    // cell could be committed.
    m_grid.commitEditor();
    const int row = m_list.records().currentRow();
    if (row < 0)
        return;
    try {
        m_list.deleteRow(row);
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
}

void ListCommands::exportList(const QString& title)
{
    m_grid.commitEditor();
    m_list.records().fetchAll(); // a list read in steps is exported whole
    exportToExcel(m_list.records(), title, m_ui, m_window, QStringLiteral("黑体"), 18);
}

void ListCommands::printList(const QString& title, bool landscape, int paperSize)
{
    m_grid.commitEditor();
    m_list.records().fetchAll();
    printRecordTable(m_list.records(), title, landscape, paperSize, m_ui, m_window);
}

void ListCommands::regeneratePinyin()
{
    if (m_grid.commitEditor())
        m_list.regeneratePinyin();
}

bool ListCommands::confirmClose()
{
    // A cell that cannot be committed does not block closing; the answer comes from the list
    // alone.
    m_grid.commitEditor();
    return m_list.confirmClose();
}

// --- the paged, categorised window ------------------------------------------------------------

ListWindowBase::ListWindowBase(TFormDM& dm, Interaction& ui, WindowHost* host, std::unique_ptr<CategorisedList> list,
                               Setup setup, QWidget* parent)
    : QWidget(parent)
    , m_dm(dm)
    , m_ui(ui)
    , m_host(host)
    , m_list(std::move(list))
    , m_setup(std::move(setup))
    , m_toolBar(new ListToolBar(this))
    , m_tree(new CategoryTreeView)
    , m_search(new SearchBar)
    , DBGridEh1(new DataGrid)
    , DBNavigator1(new RecordNavigator(DBGridEh1))
    , m_pager(new PagerBar)
    , m_searchRow(new QHBoxLayout)
    , m_rowButtons(nullptr)
    , m_right(nullptr)
    , m_split(new QSplitter)
    , m_commands(*m_list, *DBGridEh1, ui, this)
{
    // The initialisers above rely on the order of the members in the class: the navigator needs
    // the grid, and m_commands keeps references to the list and the grid, so it must come after
    // both. Loading is left to start() because it calls applyFilters() and the pure virtual
    // loadTree(), which cannot reach the derived class while this constructor runs.
    setObjectName(m_setup.windowName);
    setWindowTitle(m_setup.title);
    m_tree->setObjectName(QStringLiteral("TreeView1"));
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));

    m_search->setFields(m_setup.searchKind, 0);
    m_search->textEdit()->setPlaceholderText(QStringLiteral("输入要查找的内容(F1)"));
    m_search->setToolTip(QStringLiteral("过滤(F1)"));
    m_searchRow->setContentsMargins(0, 0, 0, 0);
    m_searchRow->addWidget(m_search, 1);
    m_searchRow->addSpacing(12);

    auto* buttons = new QWidget;
    m_rowButtons = new QHBoxLayout(buttons);
    m_rowButtons->setContentsMargins(0, 0, 0, 0);
    m_rowButtons->addWidget(DBNavigator1);
    m_rowButtons->addSpacing(8);
    // The pager goes below the row buttons when the window is too narrow for both.
    auto* bottomBar = new WrapRow(buttons, m_pager);
    bottomBar->setObjectName(QStringLiteral("BottomBar"));

    auto* right = new QWidget;
    m_right = new QVBoxLayout(right);
    m_right->setContentsMargins(0, 0, 0, 0);
    m_right->setSpacing(4);
    m_right->addLayout(m_searchRow);
    m_right->addWidget(DBGridEh1, 1);
    m_right->addWidget(bottomBar);

    m_split->addWidget(m_tree);
    m_split->addWidget(right);
    // Extra width goes to the right side only; the tree keeps its own width when the window grows.
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({190, 1100});
    m_tree->setMinimumWidth(150);
    m_tree->setHeaderHidden(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->setSpacing(4);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_split, 1);
}

ListWindowBase::~ListWindowBase()
{
    // Members, m_list among them, are destroyed before QWidget deletes its child widgets. Without
    // this the grid would outlive the record set it points to.
    DBGridEh1->setRecordSet(nullptr);
}

void ListWindowBase::showError(const QString& prefix, const QString& message)
{
    m_ui.message(kPromptCaption, prefix + message, MsgIcon::Warning);
}

void ListWindowBase::start()
{
    const LoginState& state = m_dm.state();
    // The page kinds count from 1 and the array from 0, so kind 1 reads pageSizes[0]. A kind of
    // value 0 would index out of range.
    m_pager->setPageSizeLimit(state.forcePaging, state.pageSizes[std::size_t(m_setup.pageKind) - 1]);
    PageState page;
    page.pageSize = loadPageSize(m_dm.defaultIni(), m_setup.windowName, state, m_setup.pageKind,
                                 m_setup.defaultPageSize);
    m_pager->setState(page);
    // A page size of 0 means no paging, and only then does the search run live; the
    // pageSizeChanged handler below keeps the two in step.
    m_search->setLive(page.pageSize == 0);
    // When unsaved rows cannot be settled, the requested state is overwritten with the pager's
    // present one, so the pager goes on describing the page that is still shown.
    m_pager->setLoader([this](PageState& s) {
        if (!settlePending()) {
            s = m_pager->state();
            return;
        }
        openPage(s);
    });
    // The filters must reach the list before page 1 is opened, as the page is read with them.
    applyFilters();
    m_pager->showPage(1);
    try {
        DBGridEh1->setRecordSet(&m_list->records());
        DBGridEh1->applyGridLayout(m_dm.main(), state, m_setup.windowName);
    } catch (const db::DbError& e) {
        showError(m_setup.readError, e.message());
    }

    connect(m_tree, &CategoryTreeView::datumChanged, this, [this](const QString& d) { nodeChosen(d); });
    connect(m_tree, &CategoryTreeView::commandClicked, this, [this](const QString& d) { commandChosen(d); });
    connect(m_search, &SearchBar::searchRequested, this, [this] { reloadList(); });
    connect(m_pager, &PagerBar::pageSizeChanged, this, [this](int size) { m_search->setLive(size == 0); });
    DBNavigator1->onInsert([this] { insertRow(); });
    // Only where the navigator offers its insert (a picker of the stock hides it).
    const auto insertOffered = [this] {
        // isHidden() tells whether the button itself was hidden. isVisible() would also be false
        // whenever the window around it is not on screen.
        const QPushButton* insert = DBNavigator1->insertButton();
        return !insert->isHidden() && insert->isEnabled();
    };
    // The grid owns the filter. m_picker is read at each key press, so installPickerKeys() takes
    // effect although it runs after start().
    new ListInsertKeys(
        DBGridEh1, [this] { insertRow(); }, insertOffered, [this, insertOffered] { return insertOffered() && !m_picker; });
    DBNavigator1->onDelete([this] { deleteRow(); });
    // These connections are made once, so the list must keep the same RecordSet object for the
    // window's life and reload it in place.
    RecordSet* rows = &m_list->records();
    connect(rows, &RecordSet::currentRowChanged, this, [this] { showCurrentRow(); });
    connect(rows, &RecordSet::valueChanged, this, [this](int row) {
        if (row == m_list->records().currentRow())
            showCurrentRow();
    });
    connect(rows, &RecordSet::wasReset, this, [this] { showCurrentRow(); });
    connect(rows, &RecordSet::layoutChanged, this, [this] { showCurrentRow(); });

    new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] { exitWindow(); });
    new QShortcut(QKeySequence(Qt::Key_F1), this, [this] {
        m_search->textEdit()->setFocus();
        m_search->textEdit()->selectAll();
    });
    // F2 the list ("明细"; in the list already, the current cell is edited
    // as F2 in a grid does), F3 the categories.
    new QShortcut(QKeySequence(Qt::Key_F2), this, [this] {
        QAbstractItemView* view = DBGridEh1->view();
        if (view->hasFocus())
            view->edit(view->currentIndex());
        else
            view->setFocus(Qt::ShortcutFocusReason);
    });
    new QShortcut(QKeySequence(Qt::Key_F3), this, [this] { m_tree->setFocus(Qt::ShortcutFocusReason); });
    EnterNavigator::install(this);
    setWidgetTag(m_search->textEdit(), KeepEnterTag);

    loadTree();
}

namespace {

// A picker's search text: Up and Down move in the grid.
class ArrowsToGrid : public QObject {
public:
    ArrowsToGrid(QWidget* grid, QObject* parent) : QObject(parent), m_grid(grid) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Up && key->key() != Qt::Key_Down)
            return false;
        // The grid gets a copy because the original event belongs to its sender. Returning true
        // then keeps the text box from acting on the same key.
        QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers());
        QApplication::sendEvent(m_grid, &copy);
        return true;
    }

private:
    QWidget* m_grid;
};

} // namespace

void ListWindowBase::installPickerKeys(const std::function<void()>& choose)
{
    m_picker = true; // Down goes through the list only, past its end to nothing
    new QShortcut(QKeySequence(Qt::Key_Plus), this, [choose] { choose(); });
    QLineEdit* text = m_search->textEdit();
    text->installEventFilter(new ArrowsToGrid(DBGridEh1->view(), this));
    connect(text, &QLineEdit::returnPressed, this, [this, text, choose] {
        if (m_pager->state().pageSize != 0)
            return;
        if (text->text().isEmpty()) {
            focusNextChild();
            return;
        }
        // The list is read again before choosing, so that the choice is made among rows matching
        // the text as it stands now.
        reloadList();
        choose();
    });
}

void ListWindowBase::bindEdit(QLineEdit* edit, const QString& field)
{
    // Read-only boxes are registered too, since showCurrentRow() fills them; they just get no
    // handler for writing back.
    m_edits.append({edit, field});
    if (edit->isReadOnly())
        return;
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, field] {
        RecordSet& rs = m_list->records();
        const int row = rs.currentRow();
        // Read-only is tested again because a box may have been switched after it was bound.
        if (row < 0 || edit->isReadOnly())
            return;
        // Comparing with the displayed form means that merely passing through a box writes
        // nothing, so the row is not changed by it.
        if (edit->text() != editBoxText(rs, row, field))
            rs.setText(row, field, edit->text());
        // Shows the value as the list kept it, which can differ from what was typed. A box that
        // still has the focus, as after Enter, is skipped there.
        showCurrentRow();
    });
}

void ListWindowBase::showCurrentRow()
{
    RecordSet& rs = m_list->records();
    // A closed record set counts as having no current row, which empties the boxes.
    const int row = rs.isOpen() ? rs.currentRow() : -1;
    for (auto& [edit, field] : m_edits) {
        // The focused box is spared only while there is a row; with none left it is cleared like
        // the others.
        if (edit->hasFocus() && row >= 0 && !edit->isReadOnly())
            continue; // being typed into
        edit->setText(row >= 0 ? editBoxText(rs, row, field) : QString());
    }
    currentRowShown(row);
}

void ListWindowBase::openPage(PageState& state)
{
    WaitCursor wait;
    m_pendingCount.reset(); // a count of the page shown before is of no use now
    try {
        if (!m_setup.countApart) {
            m_list->openPage(state);
            return;
        }
        // The callback uses this window, so the pending read must not outlive it. m_pendingCount
        // is the last member declared and therefore the first destroyed, before the list and the
        // pager pointer. A null error means that the count succeeded.
        m_pendingCount = m_list->openPageCountingApart(state, [this](const PageState& counted, const db::DbError* error) {
            if (error)
                showError(m_setup.readError, error->message());
            else
                m_pager->showCounts(counted);
        });
    } catch (const db::DbError& e) {
        showError(m_setup.readError, e.message());
    }
}

void ListWindowBase::nodeChosen(const QString& datum)
{
    QTreeWidgetItem* node = m_tree->currentItem();
    // With no current node the category is still set from the datum, with an empty name.
    m_list->setCategory(datum, node ? node->text(0) : QString());
    reloadList();
}

void ListWindowBase::commandChosen(const QString& datum)
{
    if (datum == TreeDatum::AddNewCode) {
        if (m_ui.ask(kPromptCaption, QStringLiteral("您确信要新增类别吗?"), false, MsgIcon::Question))
            addCategory();
    } else if (datum == TreeDatum::RefreshTreeView) {
        if (m_ui.ask(kPromptCaption, QStringLiteral("您确信要刷新列表吗?"), false, MsgIcon::Question))
            loadTree();
    }
}

bool ListWindowBase::settlePending()
{
    // The editor goes first so that its value is among the changes being settled. A refusal or a
    // database error returns false, and the loader then leaves the page alone.
    if (!DBGridEh1->commitEditor())
        return false;
    try {
        return m_list->settlePending();
    } catch (const db::DbError& e) {
        showError(QStringLiteral("保存失败！原因："), e.message());
        return false;
    }
}

void ListWindowBase::reloadList()
{
    // Filters and search text have to be in the list before showPage(), which reads with them.
    // Unsaved rows are dealt with later, in the pager's loader.
    applyFilters();
    m_list->setSearch(m_search->fieldLabel(), m_search->text());
    m_pager->showPage(1);
}

void ListWindowBase::tbSaveClick()
{
    m_commands.save();
}

void ListWindowBase::tbExportClick()
{
    m_commands.exportList(exportTitle());
}

void ListWindowBase::tbPrintClick()
{
    m_commands.printList(exportTitle(), true, 8);
}

void ListWindowBase::tbJPClick()
{
    m_commands.regeneratePinyin();
}

void ListWindowBase::tbBLClick()
{
    DBGridEh1->commitEditor();
    showGridSetup(*DBGridEh1, m_dm.main(), m_dm.state(), m_ui, m_setup.windowName, {}, this);
}

void ListWindowBase::insertRow()
{
    m_commands.insertRow();
}

void ListWindowBase::deleteRow()
{
    m_commands.deleteRow();
}

void ListWindowBase::importRows(const QString& importName)
{
    DBGridEh1->commitEditor();
    // Import mode must end on both paths: the catch block ends it when the dialog throws and
    // passes the exception on, the normal path below ends it once.
    m_list->beginImport();
    try {
        showImportData(m_dm.main(), m_ui, importName, *DBGridEh1, this);
    } catch (...) {
        m_list->endImport();
        throw;
    }
    // Set only after the dialog has closed, so the hour-glass covers the closing work and not the
    // user's own input. Painting is off meanwhile, so the grid is redrawn once at the end.
    WaitCursor wait;
    DBGridEh1->setUpdatesEnabled(false);
    m_list->endImport();
    DBGridEh1->setUpdatesEnabled(true);
}

void ListWindowBase::closeEvent(QCloseEvent* event)
{
    // Once a close has been agreed to, a further close event is accepted at once, without a second
    // question or a second writing of the settings.
    if (!m_closing) {
        if (!m_commands.confirmClose()) {
            event->ignore();
            return;
        }
        IniFile& ini = m_dm.defaultIni();
        try {
            savePageSize(ini, m_setup.windowName, m_pager->state().pageSize);
            saveSettings(ini);
        } catch (const IniFileError& e) {
            // The window closes all the same; only its settings are lost.
            showError(QStringLiteral("保存设置失败！原因："), QString::fromUtf8(e.what()));
        }
        m_closing = true;
    }
    event->accept();
}

} // namespace lc
