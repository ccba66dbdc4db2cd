/*
 * Shows the chart of accounts as class tabs, a tree and an editable grid of the chosen node's
 * children, once as a window and once as a modal picker. Both wrap a ChartPanel, which owns the
 * ChartOfAccounts and the widgets. A tab change rebuilds the tree in showClass, which ends by
 * setting the current node; that signal runs tv_kmChange, which settles pending rows and then
 * selects the node as the grid's parent. While m_building is set, tv_kmChange ignores node
 * changes. The picker adds a command that turns a tree node or a grid row into a path, a full name
 * and an auxiliary kind.
 */
#include "masterdata/forms/ZL_KMForm.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/db/DbError.h"
#include "core/forms/DataGrid.h"
#include "core/forms/HotKeyFilter.h"
#include "core/forms/RecordNavigator.h"
#include "masterdata/ChartOfAccounts.h"
#include "masterdata/forms/ListWindowBase.h"
#include "masterdata/forms/ListWindowParts.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QShortcut>
#include <QSplitter>
#include <QTabBar>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace lc {

namespace {


} // namespace

// Builds the widgets but leaves the tree empty: the owner has to call showClass once afterwards,
// as both windows below do.
ChartPanel::ChartPanel(db::Database& db, Interaction& ui, bool picker, QWidget* parent)
    : QWidget(parent)
    , m_ui(ui)
    , m_picker(picker)
    , m_chart(std::make_unique<ChartOfAccounts>(db, ui))
    , TabControl1(new QTabBar)
    , tv_km(new QTreeWidget)
    , m_toolBar(new ListToolBar(this))
    , DBGridEh1(new DataGrid)
    , DBNavigator1(new RecordNavigator(DBGridEh1))
    , m_commands(std::make_unique<ListCommands>(*m_chart, *DBGridEh1, ui, this))
{
    m_chart->setCheckTypedCodes(!picker);
    TabControl1->setObjectName(QStringLiteral("TabControl1"));
    tv_km->setObjectName(QStringLiteral("tv_km"));
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    for (const AccountClass& c : accountClasses())
        TabControl1->addTab(c.caption);
    tv_km->setHeaderHidden(true);
    tv_km->setIndentation(19);
    tv_km->setRootIsDecorated(false);
    tv_km->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (picker)
        tv_km->setToolTip(QStringLiteral("双击选中"));
    tv_km->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* refresh = new QAction(QStringLiteral("刷新(&R)"), tv_km);
    tv_km->addAction(refresh);
    // Refreshing passes no preset name, so the selection goes back to the class root.
    connect(refresh, &QAction::triggered, this, [this] { showClass(TabControl1->currentIndex()); });

    m_toolBar->addCommand(QStringLiteral("tbSave"), QStringLiteral("保存[&S]"), [this] { tbSaveClick(); });
    if (!picker) {
        m_toolBar->addCommand(QStringLiteral("tbDC"), QStringLiteral("导出[&O]"), [this] { tbDCClick(); });
        m_toolBar->addCommand(QStringLiteral("tbPrint"), QStringLiteral("打印[&P]"), [this] { tbPrintClick(); });
        m_toolBar->addCommand(QStringLiteral("tbExit"), QStringLiteral("退出[&E]"), [this] { Q_EMIT exitRequested(); });
    }

    DBGridEh1->view()->setContextMenuPolicy(Qt::ActionsContextMenu);
    const std::pair<const char*, AccountSource> commands[] = {{"提取仓库或库房(&C)", AccountSource::Warehouses},
                                                              {"提取供货商(&G)", AccountSource::Suppliers},
                                                              {"提取客户(&K)", AccountSource::Customers},
                                                              {"提取员工(&Y)", AccountSource::Employees}};
    for (const auto& [caption, source] : commands) {
        auto* action = new QAction(QString::fromUtf8(caption), DBGridEh1->view());
        DBGridEh1->view()->addAction(action);
        // The init-capture copies the value, as C++17 lambdas cannot capture a structured binding
        // by name. The source travels as an int because the header declares extract without
        // knowing the enum.
        connect(action, &QAction::triggered, this, [this, s = source] { extract(int(s)); });
    }
    auto* clear = new QAction(QStringLiteral("清空科目(&Q)"), DBGridEh1->view());
    DBGridEh1->view()->addAction(clear);
    connect(clear, &QAction::triggered, this, [this] { clearAccounts(); });

    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    leftLayout->addWidget(TabControl1);
    leftLayout->addWidget(tv_km, 1);
    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(m_toolBar);
    rightLayout->addWidget(DBNavigator1, 0, Qt::AlignLeft);
    rightLayout->addWidget(DBGridEh1, 1);
    auto* split = new QSplitter;
    split->addWidget(left);
    split->addWidget(right);
    // Index 1 is the grid side: it takes the extra width when the window grows, while the tree
    // side keeps its own.
    split->setStretchFactor(1, 1);
    split->setSizes({400, 700});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->addWidget(split);

    DBNavigator1->onInsert([this] { m_commands->insertRow(); });
    DBNavigator1->onDelete([this] { m_commands->deleteRow(); });
    // Connected only after the tabs have been added: the first addTab makes its tab current and
    // would otherwise run showClass on a half-built panel.
    connect(TabControl1, &QTabBar::currentChanged, this, [this](int index) { showClass(index); });
    connect(tv_km, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) { tv_kmChange(node); });
    // A click on the node that is already current raises no currentItemChanged, so clicks load the
    // children themselves. If both signals fire for one click, the second call returns at once
    // when the first has found children.
    connect(tv_km, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) { loadChildren(node); });

    try {
        if (!picker)
            m_chart->ensureClassRoots();
        DBGridEh1->setRecordSet(&m_chart->records());
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
    setPickList(*DBGridEh1, QStringLiteral("FX"), {QStringLiteral("借"), QStringLiteral("贷")});
    setPickList(*DBGridEh1, QStringLiteral("LX"), accountTypes());
    DBGridEh1->markEditableColumns();
}

ChartPanel::~ChartPanel()
{
    // The grid outlives m_chart, since child widgets are freed after the members, so it must drop
    // the chart's records here.
    DBGridEh1->setRecordSet(nullptr);
}

void ChartPanel::showClass(int index, const QString& presetName)
{
    // QTabBar reports -1 when it has no current tab; that and an index past the last class fall
    // back to the first one.
    if (index < 0 || index >= accountClasses().size())
        index = 0;
    const AccountClass& c = accountClasses().at(index);
    m_building = true;
    // Changing the tab re-enters showClass through currentChanged, without a preset name. The
    // outer call then rebuilds the tree once more, so its own preset decides the final selection.
    if (TabControl1->currentIndex() != index)
        TabControl1->setCurrentIndex(index);
    tv_km->clear();
    auto* root = new QTreeWidgetItem(tv_km, {QStringLiteral("全部(") + c.name + QStringLiteral(")")});
    root->setData(0, Qt::UserRole, c.id);
    QTreeWidgetItem* preset = nullptr;
    try {
        loadChildren(root);
        // The loop does not stop at a match, so of two first-level accounts with the same name the
        // later one is selected.
        for (int i = 0; i < root->childCount(); ++i) {
            if (!presetName.isEmpty() && root->child(i)->data(0, Qt::UserRole + 1).toString() == presetName)
                preset = root->child(i);
        }
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
    root->setExpanded(true);
    m_building = false;
    // Clearing the current item first makes the next call a real change, so currentItemChanged is
    // raised even if the view had already made that node current. tv_kmChange ignores the null
    // node, and m_building has to be off by now or the grid would not be loaded.
    tv_km->setCurrentItem(nullptr);
    tv_km->setCurrentItem(preset ? preset : root);
}

// Reads a node's children on demand and opens it. Database errors pass through to the caller.
void ChartPanel::loadChildren(QTreeWidgetItem* node)
{
    // Children already present count as loaded. To read them again a caller must remove them
    // first, as tbSaveClick does; a node without children is queried on each call.
    if (!node || node->childCount() > 0)
        return;
    const QVector<AccountNode> children = m_chart->childrenOf(node->data(0, Qt::UserRole).toString());
    for (const AccountNode& a : children) {
        // The text joins code and name, such as "1001.现金", so the plain name is kept in a role of
        // its own for the comparison with presetName. The id in UserRole is what the chart is
        // asked with.
        auto* item = new QTreeWidgetItem(node, {a.code + QLatin1Char('.') + a.name});
        item->setData(0, Qt::UserRole, a.id);
        item->setData(0, Qt::UserRole + 1, a.name);
    }
    node->setExpanded(true);
}

// Moves the grid to the children of the new node. The order matters: commit the open cell, settle
// pending rows, and only then change the parent.
void ChartPanel::tv_kmChange(QTreeWidgetItem* node)
{
    if (m_building || !node)
        return;
    DBGridEh1->commitEditor();
    // A false result stops the move before selectParent, so the chart keeps the parent it had.
    if (!m_chart->settlePending())
        return;
    try {
        if (!m_chart->selectParent(node->data(0, Qt::UserRole).toString()))
            return;
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
        return;
    }
    // The level is read after selectParent because it has to be that of the new parent.
    showColumns(m_chart->parentLevel());
    // Keyboard moves open the node as a click does.
    try {
        loadChildren(node);
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
}

// Shows the columns that apply below a parent of this level. Level 0 shows LX and the three FZ_
// columns, level 1 hides LX but keeps the FZ_ columns, and level 2 or deeper hides all four.
void ChartPanel::showColumns(int level)
{
    RecordSet& rs = m_chart->records();
    rs.setVisible(QStringLiteral("LX"), level == 0);
    for (const char* f : {"FZ_DW", "FZ_CK", "FZ_YG"})
        rs.setVisible(QString::fromLatin1(f), level <= 1);
}

void ChartPanel::tbSaveClick()
{
    // A save that does not go through leaves the tree untouched.
    if (!m_commands->save())
        return;
    // The saved children appear under the node.
    QTreeWidgetItem* node = tv_km->currentItem();
    if (!node)
        return;
    m_building = true;
    // takeChildren detaches the items without freeing them, hence qDeleteAll. Without this step
    // loadChildren would find the old children and return, and the tree would keep showing the
    // state before the save.
    qDeleteAll(node->takeChildren());
    try {
        loadChildren(node);
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
    m_building = false;
}

void ChartPanel::tbDCClick()
{
    m_commands->exportList(window()->windowTitle());
}

void ChartPanel::tbPrintClick()
{
    m_commands->printList(window()->windowTitle(), false, 9);
}

void ChartPanel::extract(int source)
{
    // Text still in an open cell has to reach the records before the chart adds accounts to them.
    DBGridEh1->commitEditor();
    try {
        m_chart->extractSubAccounts(static_cast<AccountSource>(source));
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
}

void ChartPanel::clearAccounts()
{
    DBGridEh1->commitEditor();
    try {
        m_chart->clearAccounts();
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
}

bool ChartPanel::confirmClose()
{
    return m_commands->confirmClose();
}

// --- the window ----------------------------------------------------------------------------

TFormZL_KM::TFormZL_KM(TFormDM& dm, Interaction& ui, QWidget* parent)
    : QWidget(parent), m_panel(new ChartPanel(dm.main(), ui, false))
{
    setObjectName(QStringLiteral("FormZL_KM"));
    setWindowTitle(QStringLiteral("会计科目"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_panel);
    // Exit goes through close(), so closeEvent asks about unsaved rows on this path as well.
    connect(m_panel, &ChartPanel::exitRequested, this, &QWidget::close);
    new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] { close(); });
    m_panel->showClass(0);
    resize(980, 560);
}

void TFormZL_KM::closeEvent(QCloseEvent* event)
{
    if (!m_panel->confirmClose()) {
        event->ignore();
        return;
    }
    event->accept();
}

// --- the picker ----------------------------------------------------------------------------

TFormChoiceKM::TFormChoiceKM(const PickerContext& ctx, const QString& classNo, const QString& presetName)
    : QDialog(ctx.owner), m_panel(new ChartPanel(ctx.db, ctx.ui, true))
{
    setObjectName(QStringLiteral("FormChoiceKM"));
    setWindowTitle(QStringLiteral("<<会计科目>>选择"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_panel);
    // In picker mode the panel makes only the save command, so choosing and leaving are added
    // here. The focus tells whether the tree node or the grid row is meant.
    m_panel->toolBar()->addCommand(QStringLiteral("tbChoice"), QStringLiteral("选中[&O]"),
                                   [this] { tbChoiceClick(m_panel->tree()->hasFocus()); });
    m_panel->toolBar()->addCommand(QStringLiteral("tbExit"), QStringLiteral("退出[&E]"), [this] { reject(); });
    connect(m_panel->tree(), &QTreeWidget::itemDoubleClicked, this, [this] { tbChoiceClick(true); });
    connect(m_panel->grid()->view(), &QTableView::doubleClicked, this, [this] { tbChoiceClick(false); });
    passOwnerHotKeys(this, [this] {
        tbChoiceClick(m_panel->tree()->hasFocus());
        // True only if the choice went through, as accept() hides the dialog and sets the result.
        // When nothing could be chosen the dialog is still visible and the answer is false.
        return !isVisible() && result() == QDialog::Accepted;
    });
    bool ok = false;
    const int n = classNo.trimmed().toInt(&ok);
    // Class "3" opens tab index 2; an empty text, "9" or anything that is not a number opens the
    // first tab.
    m_panel->showClass(ok && n >= 1 && n <= 5 ? n - 1 : 0, presetName);
    resize(900, 520);
}

void TFormChoiceKM::tbChoiceClick(bool fromTree)
{
    std::optional<ChartOfAccounts::Pick> pick;
    try {
        if (fromTree) {
            if (QTreeWidgetItem* node = m_panel->tree()->currentItem())
                pick = m_panel->chart().accountById(node->data(0, Qt::UserRole).toString());
        } else {
            pick = m_panel->chart().accountOfRow(m_panel->chart().records().currentRow());
        }
    } catch (const db::DbError&) {
        // A failed look-up counts as no choice: the dialog stays open and the result fields keep
        // their values.
        return;
    }
    if (!pick)
        return;
    m_path = pick->id;
    m_fullName = pick->fullName;
    m_auxKind = pick->auxKind;
    // Set before accept(), so that a close event following the choice does not raise the question
    // about unsaved rows.
    m_chosen = true;
    accept();
}

// Esc and the exit command reach this directly, not through a close event, so the question has to
// be asked here as well. A refusal leaves the dialog open.
void TFormChoiceKM::reject()
{
    if (!m_panel->confirmClose())
        return;
    m_chosen = true; // the question was asked: the close that follows does not ask again
    QDialog::reject();
}

void TFormChoiceKM::closeEvent(QCloseEvent* event)
{
    // m_chosen is already set after an accepted choice or a confirmed reject, and the question is
    // then skipped.
    if (!m_chosen && !m_panel->confirmClose()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace lc
