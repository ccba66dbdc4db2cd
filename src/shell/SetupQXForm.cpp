/*
 * Edits the rights of one employee or one rights group, with a RightsEditor holding the data and
 * the widgets mirroring it. Choosing a node in the left tree makes nodeSelected() load that holder
 * into the editor, and fillPages() copies the editor's state to the five pages. Ticks in the grids
 * go to the editor at once, while ticks in the menu tree are collected just before saving or
 * selecting all. m_filling is above zero while code changes the widgets, and the handlers then
 * ignore the signals. Closing reloads the operator's rights and has the host apply them to its
 * menus.
 */
#include "shell/SetupQXForm.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/MenuTree.h"
#include "core/RightsSetup.h"
#include "core/WindowRegistry.h"
#include "core/db/DbError.h"
#include "core/forms/FormHelpers.h"
#include "core/forms/MyTreeView.h"
#include "shell/MainForm.h"
#include "shell/ZL_QXZForm.h"

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace lc::shell {

namespace {

// Item data slot for the holder's key in TreeView1; the visible text is just the caption.
constexpr int KeyRole = Qt::UserRole + 1;

// Marks a stretch in which code, not the user, changes the widgets. It counts because stretches
// nest: fillPages() raises m_filling to 1, fillCheckGrid() to 2 and back to 1, so the handlers
// stay quiet until the outer one ends. A plain flag would be cleared too early. Copying is barred
// since a copy would count down without having counted up.
class Filling {
public:
    explicit Filling(int& counter) : m_counter(counter) { ++m_counter; }
    ~Filling() { --m_counter; }
    Filling(const Filling&) = delete;
    Filling& operator=(const Filling&) = delete;

private:
    int& m_counter;
};

QTableWidget* makeGrid(QWidget* parent, const char* name, const QStringList& titles)
{
    auto* grid = new QTableWidget(parent);
    grid->setObjectName(QLatin1String(name));
    grid->setColumnCount(int(titles.size()));
    grid->setHorizontalHeaderLabels(titles);
    grid->verticalHeader()->setVisible(false);
    grid->verticalHeader()->setDefaultSectionSize(24);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // This stops text editing; check boxes still react to clicks, as they need no editor.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return grid;
}

QTableWidgetItem* checkItem(bool checked)
{
    auto* item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

QTableWidgetItem* textItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// Adds the nodes depth first, parents before their children; a null parent makes top-level items.
// The code goes with each item because ticks are later exchanged with the CheckTree as lists of
// codes.
void addTreeNodes(TMyTreeView* view, QTreeWidgetItem* parent, const CheckTree& tree, const QList<int>& nodes)
{
    for (int n : nodes) {
        QTreeWidgetItem* item = view->addNode(parent, tree.caption(n), tree.code(n));
        addTreeNodes(view, item, tree, tree.children(n));
    }
}

} // namespace

// host may be null. The order matters: the editor must exist before buildPages() reads its menu
// tree and bill rows, and the pages before fillPages() writes to them.
TFormSetupQX::TFormSetupQX(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_ui(ui), m_host(host)
{
    setObjectName(QStringLiteral("FormSetupQX"));
    setWindowTitle(QStringLiteral("操作权限设置"));

    // The menu tree lists what the main window shows: items it hides are left out.
    MenuItemShown shown;
    if (auto* main = dynamic_cast<TFormMain*>(host)) {
        // The filter may be kept and called later, so it watches the window through a QPointer.
        // With the window gone, or for an entry without an action, the entry counts as shown.
        QPointer<TFormMain> guard(main);
        shown = [guard](const MenuItemDef& d) {
            const QAction* a = guard ? guard->menuAction(d.name) : nullptr;
            return !a || a->isVisible();
        };
    }
    m_editor = std::make_unique<RightsEditor>(dm.main(), MenuTree::menus(), shown);

    // Tool buttons.
    auto* tools = new QHBoxLayout;
    auto button = [this](const char* name, const char* caption) {
        return addRowButton(this, nullptr, name, QString::fromUtf8(caption));
    };
    QPushButton* save = button("tbSave", "保存[&S]");
    QPushButton* groups = button("tbGroups", "权限组");
    QPushButton* exit = button("tbExit", "退出[&E]");
    tools->addWidget(save);
    tools->addWidget(groups);
    tools->addWidget(exit);
    tools->addStretch();
    connect(save, &QPushButton::clicked, this, &TFormSetupQX::tbSaveClick);
    connect(groups, &QPushButton::clicked, this, &TFormSetupQX::tbGroupsClick);
    connect(exit, &QPushButton::clicked, this, &QWidget::close);

    // Left: the mode and the tree of employees or groups.
    auto* mode = new QGroupBox(QStringLiteral("操作类型"), this);
    RB_YG = new QRadioButton(QStringLiteral("设置员工权限"), mode);
    RB_YG->setObjectName(QStringLiteral("RB_YG"));
    RB_QXZ = new QRadioButton(QStringLiteral("设置权限组权限"), mode);
    RB_QXZ->setObjectName(QStringLiteral("RB_QXZ"));
    RB_YG->setChecked(true);
    auto* modeLayout = new QHBoxLayout(mode);
    modeLayout->addWidget(RB_YG);
    modeLayout->addWidget(RB_QXZ);
    auto* modeGroup = new QButtonGroup(this);
    modeGroup->addButton(RB_YG);
    modeGroup->addButton(RB_QXZ);
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(mode);
    leftLayout->addWidget(TreeView1, 1);

    // Right: the five pages.
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    buildPages();

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(left);
    split->addWidget(PageControl1);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    // 260 to 780 is the same 1 to 3 ratio as the stretch factors, so resizing keeps the
    // proportions.
    split->setSizes({260, 780});

    // Bottom: the employee's group, or the push of a group; select all / none.
    Label_QXZ = new QLabel(QStringLiteral("当前员工所属权限组："), this);
    ComboBox_QXZ = new QComboBox(this);
    ComboBox_QXZ->setObjectName(QStringLiteral("ComboBox_QXZ"));
    ComboBox_QXZ->setMinimumWidth(180);
    btnUpdateGroup = button("btnUpdateGroup", "更新当前权限组所属员工权限[&G]");
    QPushButton* all = button("btnAll", "全选");
    QPushButton* none = button("btnNone", "全撤");
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Label_QXZ);
    bottom->addWidget(ComboBox_QXZ);
    bottom->addWidget(btnUpdateGroup);
    bottom->addStretch();
    bottom->addWidget(all);
    bottom->addWidget(none);
    connect(all, &QPushButton::clicked, this, [this] { selectAll(true); });
    connect(none, &QPushButton::clicked, this, [this] { selectAll(false); });
    connect(btnUpdateGroup, &QPushButton::clicked, this, &TFormSetupQX::btnUpdateGroupClick);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(split, 1);
    layout->addLayout(bottom);

    // The two radio buttons exclude each other, so watching one covers both directions. The editor
    // learns the new kind of holder first, because loadHolderTree() then resets its selection.
    connect(RB_YG, &QRadioButton::toggled, this, [this] {
        m_editor->setHolder(RB_YG->isChecked() ? RightsHolder::Employee : RightsHolder::Group);
        showModeControls();
        loadHolderTree();
        fillPages();
    });
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this] { nodeSelected(); });
    // activated comes from a choice by the user and not from setCurrentIndex(), so filling the box
    // does not change an employee's group.
    connect(ComboBox_QXZ, &QComboBox::activated, this, [this](int index) {
        if (m_filling || !m_editor->hasSelection())
            return;
        if (m_editor->chooseGroup(ComboBox_QXZ->itemData(index).toString()))
            fillPages();
    });

    // The group list comes before the tree, since loadHolderTree() ends by disabling the box.
    // fillPages() comes last and shows the editor with nobody selected.
    loadGroupCombo();
    showModeControls();
    loadHolderTree();
    fillPages();
}

TFormSetupQX::~TFormSetupQX() = default;

// Builds the widgets once. The menu tree and the bill rows keep their items for the life of the
// form and later change just their ticks; the three list grids get their rows in fillCheckGrid().
void TFormSetupQX::buildPages()
{
    TreeView_CD = new TMyTreeView(PageControl1);
    TreeView_CD->setObjectName(QStringLiteral("TreeView_CD"));
    TreeView_CD->setHeaderHidden(true);
    const CheckTree& tree = m_editor->menuTree();
    QList<int> tops;
    for (int i = 0; i < tree.size(); ++i)
        if (tree.parent(i) == CheckTree::NoParent)
            tops << i;
    addTreeNodes(TreeView_CD, nullptr, tree, tops);
    PageControl1->addTab(TreeView_CD, QStringLiteral("菜单"));

    const QStringList billTitles = {QStringLiteral("单据类型"), QStringLiteral("查看权"), QStringLiteral("新增权"),
                                    QStringLiteral("删除权"),   QStringLiteral("导出权"), QStringLiteral("打印权"),
                                    QStringLiteral("审核权"),   QStringLiteral("反审权")};
    Grid_DJ = makeGrid(PageControl1, "Grid_DJ", billTitles);
    Grid_DJ->setRowCount(int(m_editor->billRows().size()));
    for (int r = 0; r < m_editor->billRows().size(); ++r) {
        Grid_DJ->setItem(r, 0, textItem(m_editor->billRows()[r].caption));
        for (int n = 1; n <= 7; ++n)
            Grid_DJ->setItem(r, n, checkItem(false));
    }
    Grid_DJ->setColumnWidth(0, 180);
    for (int n = 1; n <= 7; ++n)
        Grid_DJ->setColumnWidth(n, 72);
    // Grid row r is billRows()[r], and column n is actions[n - 1]: a tick in column 3 goes to the
    // editor as action 3 and is read back from actions[2].
    connect(Grid_DJ, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (m_filling || item->column() < 1)
            return;
        m_editor->setBillAction(item->row(), item->column(), item->checkState() == Qt::Checked);
        // The editor may change the row's other actions along with the view right, so columns 2 to
        // 7 are read back from it. Setting them emits itemChanged again, which the Filling keeps
        // from being taken for clicks.
        if (item->column() == 1) {
            Filling f(m_filling);
            const BillRightsRow& row = m_editor->billRows()[item->row()];
            for (int n = 2; n <= 7; ++n)
                Grid_DJ->item(item->row(), n)->setCheckState(row.actions[n - 1] ? Qt::Checked : Qt::Unchecked);
        }
    });
    PageControl1->addTab(Grid_DJ, QStringLiteral("单据"));

    // The last number is the page's tab index, after the menus at 0 and the bills at 1. It selects
    // the editor list here and in fillCheckGrid().
    const std::tuple<QTableWidget**, const char*, const char*, const char*, int> lists[] = {
        {&Grid_CK, "Grid_CK", "仓库", "仓库名称", 2},
        {&Grid_BM, "Grid_BM", "部门", "部门名称", 3},
        {&Grid_QT, "Grid_QT", "其它", "权限名称", 4}};
    for (const auto& [grid, name, page, title, pageNo] : lists) {
        *grid = makeGrid(PageControl1, name, {QStringLiteral("选择"), QString::fromUtf8(title)});
        (*grid)->setColumnWidth(0, 60);
        (*grid)->horizontalHeader()->setStretchLastSection(true);
        QTableWidget* g = *grid;
        // A plain copy, because a C++17 lambda cannot capture a structured binding.
        const int p = pageNo;
        connect(g, &QTableWidget::itemChanged, this, [this, p](QTableWidgetItem* item) {
            if (m_filling || item->column() != 0)
                return;
            const bool on = item->checkState() == Qt::Checked;
            if (p == 2)
                m_editor->setWarehouse(item->row(), on);
            else if (p == 3)
                m_editor->setDepartment(item->row(), on);
            else
                m_editor->setOtherRight(item->row(), on);
        });
        PageControl1->addTab(g, QString::fromUtf8(page));
    }
}

// Row r must stay the r-th entry of the editor's list, since the change handler passes the row
// number on as the index. setItem() deletes the item it replaces, so refilling leaks nothing.
void TFormSetupQX::fillCheckGrid(QTableWidget* grid, int page)
{
    const QList<RightsCheckRow>& rows = page == 2   ? m_editor->warehouses()
                                        : page == 3 ? m_editor->departments()
                                                    : m_editor->otherRights();
    Filling f(m_filling);
    grid->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        grid->setItem(r, 0, checkItem(rows[r].checked));
        grid->setItem(r, 1, textItem(rows[r].caption));
    }
}

// Overwrites every page from the editor. Menu ticks that were not yet copied to the editor are
// lost here, so a caller that wants to keep them must collect them first, as selectAll() does.
void TFormSetupQX::fillPages()
{
    Filling f(m_filling);
    TreeView_CD->setCheckedCodes(m_editor->menuTree().checkedCodes());
    TreeView_CD->expandToDepth(0);
    for (int r = 0; r < m_editor->billRows().size(); ++r)
        for (int n = 1; n <= 7; ++n)
            Grid_DJ->item(r, n)->setCheckState(m_editor->billRows()[r].actions[n - 1] ? Qt::Checked : Qt::Unchecked);
    fillCheckGrid(Grid_CK, 2);
    fillCheckGrid(Grid_BM, 3);
    fillCheckGrid(Grid_QT, 4);
}

void TFormSetupQX::showModeControls()
{
    const bool employees = RB_YG->isChecked();
    Label_QXZ->setVisible(employees);
    ComboBox_QXZ->setVisible(employees);
    btnUpdateGroup->setVisible(!employees);
}

// Refills the box and returns to the group chosen before, found by its code because positions may
// have changed. If the query fails the box stays empty.
void TFormSetupQX::loadGroupCombo()
{
    Filling f(m_filling);
    const QString current = ComboBox_QXZ->currentData().toString();
    ComboBox_QXZ->clear();
    try {
        // A group with code 01 and caption A is listed as 01.A; an entry without a code shows the
        // caption alone.
        for (const RightsGroupChoice& c : rightsGroupChoices(m_dm.main()))
            ComboBox_QXZ->addItem(c.code.isEmpty() ? c.caption : c.code + u'.' + c.caption, c.code);
    } catch (const db::DbError& e) {
        m_ui.message(kShortPromptCaption, e.message(), MsgIcon::Warning);
    }
    // findData() gives -1 for a code no longer listed, and max turns that into the first entry.
    ComboBox_QXZ->setCurrentIndex(std::max(0, ComboBox_QXZ->findData(current)));
    ComboBox_QXZ->setEnabled(m_editor->hasSelection() && RB_YG->isChecked());
}

// Rebuilds the tree and drops the selection, so callers go on to fillPages() to bring the pages in
// line. A failed query leaves the tree empty.
void TFormSetupQX::loadHolderTree()
{
    // Clearing and refilling can change the current item, which would otherwise load holders from
    // a half-built tree.
    Filling f(m_filling);
    TreeView1->clear();
    QList<RightsTreeNode> roots;
    try {
        roots = RB_YG->isChecked() ? employeeRightsTree(m_dm.main()) : groupRightsTree(m_dm.main());
    } catch (const db::DbError& e) {
        m_ui.message(kShortPromptCaption, e.message(), MsgIcon::Warning);
    }
    // A std::function, because the lambda has to call itself for the children; it captures its own
    // variable by reference and is used within this call alone.
    std::function<void(QTreeWidgetItem*, const QList<RightsTreeNode>&)> add =
        [this, &add](QTreeWidgetItem* parent, const QList<RightsTreeNode>& nodes) {
            for (const RightsTreeNode& n : nodes) {
                auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TreeView1);
                item->setText(0, n.caption);
                item->setData(0, KeyRole, n.key);
                add(item, n.children);
            }
        };
    add(nullptr, roots);
    TreeView1->expandAll();
    m_editor->select(QString());
    ComboBox_QXZ->setEnabled(false);
}

// Searches all levels and returns the first match, or null when no node has the key.
QTreeWidgetItem* TFormSetupQX::holderNode(const QString& key) const
{
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it)
        if ((*it)->data(0, KeyRole).toString() == key)
            return *it;
    return nullptr;
}

// Runs when the current node changes. With no current node the key is empty, which is also how
// loadHolderTree() resets the editor.
void TFormSetupQX::nodeSelected()
{
    if (m_filling)
        return;
    const QTreeWidgetItem* item = TreeView1->currentItem();
    const QString key = item ? item->data(0, KeyRole).toString() : QString();
    try {
        m_editor->select(key);
    } catch (const db::DbError& e) {
        m_ui.message(kShortPromptCaption, e.message(), MsgIcon::Warning);
        // After a failed load the editor is reset, and the pages below are filled from that state.
        m_editor->select(QString());
    }
    {
        Filling f(m_filling);
        const bool employee = RB_YG->isChecked() && m_editor->hasSelection();
        ComboBox_QXZ->setEnabled(employee);
        // An employee whose group code is not in the list gets the first entry; in group mode, or
        // with nobody selected, -1 leaves the box blank.
        ComboBox_QXZ->setCurrentIndex(employee ? std::max(0, ComboBox_QXZ->findData(m_editor->groupCode())) : -1);
    }
    fillPages();
}

void TFormSetupQX::selectAll(bool checked)
{
    // The editor does not yet know the menu ticks made by hand, and fillPages() rewrites the tree
    // from the editor. Without this line, selecting all on the bills page would undo them.
    m_editor->menuTree().setCheckedCodes(TreeView_CD->checkedCodes());
    switch (PageControl1->currentIndex()) {
    case 0:
        m_editor->setAll(RightsEditor::Page::Menus, checked);
        break;
    case 1:
        m_editor->setAll(RightsEditor::Page::Bills, checked);
        break;
    case 2:
        m_editor->setAll(RightsEditor::Page::Warehouses, checked);
        break;
    case 3:
        m_editor->setAll(RightsEditor::Page::Departments, checked);
        break;
    default:
        m_editor->setAll(RightsEditor::Page::Others, checked);
        break;
    }
    fillPages();
}

// The grids have already reported their ticks, so just the menu tree is collected before saving.
// After a failure the ticks stay as they are and saving can be tried again.
void TFormSetupQX::tbSaveClick()
{
    if (!m_editor->hasSelection())
        return;
    m_editor->menuTree().setCheckedCodes(TreeView_CD->checkedCodes());
    try {
        m_editor->save();
    } catch (const db::DbError& e) {
        m_ui.message(kShortPromptCaption, QStringLiteral("保存失败！原因：") + e.message(), MsgIcon::Warning);
        return;
    }
    m_ui.message(kShortPromptCaption, QStringLiteral("保存成功！"), MsgIcon::Information);
}

// Works for a selected group in group mode. The call gets the database and the group's key but not
// the editor's state, so ticks that are not yet saved are not handed over.
void TFormSetupQX::btnUpdateGroupClick()
{
    if (RB_YG->isChecked() || !m_editor->hasSelection())
        return;
    try {
        pushGroupRights(m_dm.main(), m_editor->selectedKey());
    } catch (const db::DbError& e) {
        m_ui.message(kShortPromptCaption, QStringLiteral("更新失败！原因：") + e.message(), MsgIcon::Warning);
        return;
    }
    m_ui.message(kShortPromptCaption, QStringLiteral("更新成功！"), MsgIcon::Information);
}

// The groups may have changed in the dialog, so the box is refilled whatever the mode. Group mode
// also rebuilds the tree, which drops the selection and unsaved ticks; employee mode leaves the
// pages alone.
void TFormSetupQX::tbGroupsClick()
{
    {
        TFormZL_QXZ groups(m_dm, m_ui, this);
        groups.exec();
    }
    loadGroupCombo();
    if (RB_QXZ->isChecked()) {
        loadHolderTree();
        fillPages();
    } else if (m_editor->hasSelection()) {
        Filling f(m_filling);
        ComboBox_QXZ->setEnabled(true);
        // The employee's group is taken from the editor, not from what the box showed before the
        // refill.
        ComboBox_QXZ->setCurrentIndex(std::max(0, ComboBox_QXZ->findData(m_editor->groupCode())));
    }
}

// Saved or not, the operator's rights are read again first, because applyMenuRights() comes after
// and should find the new state. A failed reload is reported, but the menus are still updated and
// the window closes.
void TFormSetupQX::closeEvent(QCloseEvent* event)
{
    try {
        reloadOperatorRights(m_dm.main(), m_dm.state());
    } catch (const db::DbError& e) {
        m_ui.message(kShortPromptCaption, e.message(), MsgIcon::Warning);
    }
    if (m_host)
        m_host->applyMenuRights();
    event->accept();
}

} // namespace lc::shell
