/*
 * Shows a category tree beside an editable grid that lists the children of the selected node.
 * Selecting a node settles unsaved rows, points the list at that node and reads it again; saving
 * writes the rows and then refreshes the matching part of the tree. While the window itself
 * rebuilds the tree, m_switching keeps the selection handler quiet. The window starts empty until
 * reloadTree() is called, which also binds the grid to the list.
 */
#include "masterdata/forms/CategoryWindow.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/db/DbError.h"
#include "masterdata/forms/CategoryTreeLoads.h"
#include "core/forms/DataGrid.h"
#include "masterdata/CategoryCodeList.h"
#include "masterdata/forms/ListWindowBase.h"
#include "masterdata/forms/ListWindowParts.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>

namespace lc {

namespace {


// Counts the ancestors: the root has depth 0, a top category 1, its child 2. A null node also
// gives 0.
int depthOf(const QTreeWidgetItem* node)
{
    int depth = 0;
    for (const QTreeWidgetItem* p = node ? node->parent() : nullptr; p; p = p->parent())
        ++depth;
    return depth;
}

} // namespace

CategoryWindow::CategoryWindow(TFormDM& dm, Interaction& ui, std::unique_ptr<CategoryCodeList> list,
                               const QString& title, const QString& treeTitle, const QString& help, QWidget* parent)
    : QWidget(parent)
    , m_dm(dm)
    , m_ui(ui)
    , m_list(std::move(list))
    , m_treeTitle(treeTitle)
    , m_toolBar(new ListToolBar(this))
    , tv_lb(new CategoryTreeView)
    , DBGridEh1(new DataGrid)
    , DBNavigator1(new RecordNavigator(DBGridEh1))
    , m_help(new QLabel)
    , m_commands(std::make_unique<ListCommands>(*m_list, *DBGridEh1, ui, this))
{
    setWindowTitle(title);
    tv_lb->setObjectName(QStringLiteral("tv_lb"));
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));

    m_toolBar->addCommand(QStringLiteral("tbSave"), QStringLiteral("保存[&S]"), [this] { tbSaveClick(); });
    m_toolBar->addCommand(QStringLiteral("tbDC"), QStringLiteral("导出[&O]"), [this] { tbDCClick(); });
    m_toolBar->addCommand(QStringLiteral("tbPrint"), QStringLiteral("打印[&P]"), [this] { tbPrintClick(); });
    m_toolBar->addCommand(QStringLiteral("tbExit"), QStringLiteral("退出[&E]"), [this] { close(); });

    m_help->setWordWrap(true);
    m_help->setObjectName(QStringLiteral("Memo1"));
    m_help->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_help->setMinimumWidth(200);
    m_help->setMaximumWidth(260);
    m_help->setStyleSheet(QStringLiteral("QLabel { background: #FFFDF0; border: 1px solid #D8D2B0; padding: 8px; }"));
    m_help->setText(help);

    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* gridRow = new QHBoxLayout;
    gridRow->addWidget(DBGridEh1, 1);
    gridRow->addWidget(m_help);
    rightLayout->addLayout(gridRow, 1);
    rightLayout->addWidget(DBNavigator1, 0, Qt::AlignLeft);

    auto* split = new QSplitter;
    split->addWidget(tv_lb);
    split->addWidget(right);
    // Extra width goes to the grid side, while the tree keeps roughly its starting width.
    split->setStretchFactor(1, 1);
    split->setSizes({220, 900});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->setSpacing(4);
    layout->addWidget(m_toolBar);
    layout->addWidget(split, 1);

    DBNavigator1->onInsert([this] { insertRow(); });
    DBNavigator1->onDelete([this] { deleteRow(); });
    new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] { close(); });

    tv_lb->setHeaderHidden(true);
    connect(tv_lb, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        // Clearing or refilling the tree also changes the current item, possibly to null; only a
        // selection made outside such a rebuild may reload the list.
        if (!tv_lb->isLoading() && !m_switching && current)
            showNode(current);
    });
}

CategoryWindow::~CategoryWindow()
{
    // The grid is a child widget and is deleted by the QWidget base, after the list and its
    // records are gone, so it must let go of them here.
    DBGridEh1->setRecordSet(nullptr);
}

void CategoryWindow::setTopWidget(QWidget* widget)
{
    // The cast relies on the QVBoxLayout set in the constructor. Position 1 lies between the tool
    // bar and the splitter.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, widget);
}

void CategoryWindow::reloadTree()
{
    try {
        m_switching = true;
        loadTree();
        m_switching = false;
        // The list starts at the top level, matching the root that is current after a load: code
        // "*" at depth 0.
        m_list->setParent(QStringLiteral("*"), 0);
        m_list->open();
        // The grid can take its columns only from an opened set, so it is bound after the first
        // successful open; later reloads skip this and keep the grid's layout.
        if (DBGridEh1->recordSet() != &m_list->records()) {
            DBGridEh1->setRecordSet(&m_list->records());
            DBGridEh1->applyGridLayout(m_dm.main(), m_dm.state(), {});
            DBGridEh1->markEditableColumns();
        }
    } catch (const db::DbError& e) {
        // The flag must be cleared on failure too, or selecting nodes would do nothing from then
        // on.
        m_switching = false;
        m_ui.message(kPromptCaption, QStringLiteral("打开[") + windowTitle() + QStringLiteral("]失败！原因：") + e.message(),
                     MsgIcon::Warning);
    }
}

void CategoryWindow::loadTree()
{
    // Mode 0 here and in expandCurrent() must stay the same, or reopened nodes would be read by
    // other rules than the first level.
    loadCategoryTree(*tv_lb, m_dm.main(), m_treeTitle, 0, m_list->spec().table);
}

void CategoryWindow::expandCurrent()
{
    expandCategoryNode(NodeLoad::Reload, *tv_lb, m_dm.main(), m_list->spec().table, 0);
}

void CategoryWindow::showNode(QTreeWidgetItem* node)
{
    // Takes over the text still in the cell editor, so that settlePending() sees that edit as
    // well.
    DBGridEh1->commitEditor();
    try {
        // When the pending rows are not settled, the list keeps its parent and its rows; reading
        // the new node would discard them.
        if (!m_list->settlePending())
            return;
        m_list->setParent(CategoryTreeView::datum(node), depthOf(node));
        m_list->open();
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
}

void CategoryWindow::tbSaveClick()
{
    if (!m_commands->save())
        return;
    try {
        // The tree shows the saved children.
        m_switching = true;
        // At the root, or with no node selected, the saved rows are top categories and the whole
        // tree is loaded again. Otherwise only the current node's children are read afresh, which
        // leaves the rest of the tree as it is.
        if (tv_lb->currentItem() == tv_lb->rootNode() || !tv_lb->currentItem())
            loadTree();
        else
            expandCurrent();
        m_switching = false;
    } catch (const db::DbError& e) {
        m_switching = false;
        // The rows are already saved at this point; the message concerns only the refresh of the
        // tree.
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
}

void CategoryWindow::tbDCClick()
{
    m_commands->exportList(exportTitle());
}

void CategoryWindow::tbPrintClick()
{
    m_commands->printList(exportTitle(), true, 9);
}

void CategoryWindow::insertRow()
{
    m_commands->insertRow();
}

void CategoryWindow::deleteRow()
{
    m_commands->deleteRow();
}

void CategoryWindow::closeEvent(QCloseEvent* event)
{
    // The exit button and Escape both go through close() and so end up here, which makes this the
    // one place that asks about unsaved rows.
    if (!m_commands->confirmClose()) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace lc
