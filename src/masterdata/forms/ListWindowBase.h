#pragma once
// The base of the master-data list windows. ListCommands are the handlers
// every list window shares (save, insert, delete, export, print, pinyin,
// the question before closing) over a grid bound to a CodeTableList; the
// code-table dialogs and the paged windows use them alike. ListWindowBase is
// the paged, categorised window: tool bar, category tree, search bar, grid,
// record navigator and pager over a CategorisedList, which keeps every rule
// and the page query. A window adds its own widgets and field rules, then
// calls start().

#include "core/PagedList.h"
#include "core/forms/SearchBar.h"

#include <QWidget>

#include <functional>
#include <memory>

class QCloseEvent;
class QLineEdit;
class QHBoxLayout;
class QVBoxLayout;
class QSplitter;

namespace lc {

class CategorisedList;
class CategoryTreeView;
class CodeTableList;
class DataGrid;
class IniFile;
class Interaction;
class ListToolBar;
class PagerBar;
class RecordNavigator;
class TFormDM;
class WindowHost;

class ListCommands {
public:
    ListCommands(CodeTableList& list, DataGrid& grid, Interaction& ui, QWidget* window);

    // tbSave: the list's save walk; the grid shows the current row after it.
    bool save();
    // The navigator's insert: a new row, the cursor in its name (MC).
    void insertRow();
    void deleteRow();
    // The loaded rows (all of them) to Excel, in 黑体 18.
    void exportList(const QString& title);
    // The loaded rows as a table (paper by its old number: 8 A3, 9 A4).
    void printList(const QString& title, bool landscape, int paperSize);
    void regeneratePinyin();
    // Before closing: the list's close question (after the grid's editor).
    bool confirmClose();

private:
    CodeTableList& m_list;
    DataGrid& m_grid;
    Interaction& m_ui;
    QWidget* m_window;
};

class ListWindowBase : public QWidget {
    Q_OBJECT
public:
    struct Setup {
        QString windowName;   // object name, grid layout and Default.ini section: "FormZL_SP"
        QString title;        // window caption
        PagedListKind pageKind = PagedListKind::GoodsInput;
        int defaultPageSize = 0;
        SearchBar::Kind searchKind = SearchBar::Kind::Partners;
        QString readError;    // "读取商品资料失败！原因："
        // Page 1 is shown before its list is counted, and the pager's
        // totals when the count arrives (taken on a connection of its own,
        // see openPagedRecordSetCountingApart).
        bool countApart = false;
    };

    ListWindowBase(TFormDM& dm, Interaction& ui, WindowHost* host, std::unique_ptr<CategorisedList> list,
                   Setup setup, QWidget* parent = nullptr);
    ~ListWindowBase() override;

    CategorisedList& list() { return *m_list; }
    const CategorisedList& list() const { return *m_list; }
    CategoryTreeView* tree() const { return m_tree; }
    DataGrid* grid() const { return DBGridEh1; }
    SearchBar* searchBar() const { return m_search; }
    PagerBar* pager() const { return m_pager; }
    RecordNavigator* navigator() const { return DBNavigator1; }

    // The shared handlers.
    void tbSaveClick();
    void tbExportClick();
    void tbPrintClick();
    void tbJPClick();
    void tbBLClick();
    void insertRow();
    void deleteRow();
    // Opens the import dialog of `importName` on the grid; the list is in
    // import mode meanwhile.
    void importRows(const QString& importName);

    // Lists page 1 of the current node, search and filters (asks about
    // unsaved rows first).
    void reloadList();

protected:
    // Reads the settings, opens page 1, binds the grid (Insert, and Down on
    // the last row outside a picker, add a row as the navigator's insert
    // does), loads the tree and connects the shared signals. Called once at the end of the window's
    // constructor; column set-up (buttons, pick lists, editable marks)
    // follows it.
    void start();
    // The keys of a picker built on the window (after start()): `+` chooses;
    // Up and Down in the search text move in the grid; without paging Enter
    // in the search text chooses what the search found (or moves on from an
    // empty search), with paging it searches; F2 the grid, F3 the tree.
    void installPickerKeys(const std::function<void()>& choose);
    // Rebuilds the category tree (start, "刷新列表").
    virtual void loadTree() = 0;
    // "新增类别" in the tree, after "您确信要新增类别吗?".
    virtual void addCategory() {}
    // Hands the window's filters (check boxes, kind ...) to the list before a reload.
    virtual void applyFilters() {}
    // The title of an export or print.
    virtual QString exportTitle() const { return windowTitle(); }
    // Writes the window's own settings on close (page size is written here).
    virtual void saveSettings(IniFile&) {}
    void closeEvent(QCloseEvent* event) override;
    // Esc: closes the window.
    virtual void exitWindow() { close(); }

    QString windowName() const { return m_setup.windowName; }
    ListToolBar* toolBar() const { return m_toolBar; }
    // Beside the search bar (check boxes) and beside the navigator (row buttons).
    QHBoxLayout* searchRow() const { return m_searchRow; }
    QHBoxLayout* rowButtons() const { return m_rowButtons; }
    // The right side: add widgets under the grid (detail pages).
    QVBoxLayout* rightSide() const { return m_right; }
    QSplitter* splitter() const { return m_split; }
    ListCommands& commands() { return m_commands; }
    void showError(const QString& prefix, const QString& message);
    // A box of a details page showing `field` of the current row; editing
    // it ends in the list's set-text rules. A read-only box only shows.
    void bindEdit(QLineEdit* edit, const QString& field);
    // Fills the bound boxes from the current row (not the one being typed
    // into); start() calls it whenever the current row or its values change.
    void showCurrentRow();
    // After the boxes were filled (labels of their own).
    virtual void currentRowShown(int) {}
    const QList<std::pair<QLineEdit*, QString>>& boundEdits() const { return m_edits; }

    TFormDM& m_dm;
    Interaction& m_ui;
    WindowHost* m_host;

private:
    void openPage(PageState& state);
    void nodeChosen(const QString& datum);
    void commandChosen(const QString& datum);
    bool settlePending();

    std::unique_ptr<CategorisedList> m_list;
    Setup m_setup;
    ListToolBar* m_toolBar;
    CategoryTreeView* m_tree;
    SearchBar* m_search;
    DataGrid* DBGridEh1;
    RecordNavigator* DBNavigator1;
    PagerBar* m_pager;
    QHBoxLayout* m_searchRow;
    QHBoxLayout* m_rowButtons;
    QVBoxLayout* m_right;
    QSplitter* m_split;
    ListCommands m_commands;
    QList<std::pair<QLineEdit*, QString>> m_edits;
    bool m_closing = false;
    bool m_picker = false; // installPickerKeys ran
    // The count of the page shown, still to come (Setup::countApart);
    // dropped with a newer page or the window.
    std::unique_ptr<db::ApartRead> m_pendingCount;
};

} // namespace lc
