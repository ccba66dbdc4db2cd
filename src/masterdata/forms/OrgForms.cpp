#include "masterdata/forms/OrgForms.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/db/DbError.h"
#include "core/forms/CategoryTree.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "masterdata/OrgTables.h"
#include "masterdata/forms/ListWindowParts.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>

namespace lc {

namespace {

const QString kPrompt = QStringLiteral("提示：");

int depthOf(const QTreeWidgetItem* node)
{
    int depth = 0;
    for (const QTreeWidgetItem* p = node ? node->parent() : nullptr; p; p = p->parent())
        ++depth;
    return depth;
}

// The help beside the grid: how rows are added at the same level or below.
QString treeHelp(const QString& what, const QString& root)
{
    return QStringLiteral("操作说明：\n\n"
                          "1. 在左侧选择[%2]，右侧列出第一级%1；选择某个%1，右侧列出它的下级%1。\n\n"
                          "2. 点[新增]在所选节点下增加%1，编码自动生成：第一级为两位(01、02…)，"
                          "下级为上级编码后加两位(0101、0102…)。\n\n"
                          "3. 下级%1的编码必须以上级%1的编码开头。\n\n"
                          "4. 有下级%1的%1，以及单据、库存、余额或员工中已使用的%1不能删除。")
        .arg(what, root);
}

} // namespace

TFormCodeTree::TFormCodeTree(TFormDM& dm, Interaction& ui, std::unique_ptr<CodeTreeList> list,
                             const QString& treeTitle, const QString& help, QWidget* parent)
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
{
    setWindowTitle(m_list->spec().caption);
    tv_lb->setObjectName(QStringLiteral("tv_lb"));
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));

    m_toolBar->addCommand(QStringLiteral("tbSave"), QStringLiteral("保存[&S]"), [this] { tbSaveClick(); });
    m_toolBar->addCommand(QStringLiteral("tbDC"), QStringLiteral("导出[&O]"), [this] { tbDCClick(); });
    m_toolBar->addCommand(QStringLiteral("tbPrint"), QStringLiteral("打印[&P]"), [this] { tbPrintClick(); });
    m_exit = m_toolBar->addCommand(QStringLiteral("tbExit"), QStringLiteral("退出[&E]"), [this] { close(); });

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
        if (!tv_lb->isLoading() && !m_switching && current)
            showNode(current);
    });
    try {
        loadTree();
        m_list->setParent(QStringLiteral("*"), 0);
        m_list->open();
        DBGridEh1->setRecordSet(&m_list->records());
        DBGridEh1->applyGridLayout(m_dm.main(), m_dm.state(), {});
    } catch (const db::DbError& e) {
        m_ui.message(kPrompt, QStringLiteral("打开[") + m_list->spec().caption + QStringLiteral("]失败！原因：") + e.message(),
                     MsgIcon::Warning);
    }
    DBGridEh1->markEditableColumns();
    resize(1100, 560);
}

TFormCodeTree::~TFormCodeTree()
{
    DBGridEh1->setRecordSet(nullptr);
}

QAction* TFormCodeTree::addCommand(const QString& objectName, const QString& caption,
                                  const std::function<void()>& handler)
{
    QAction* action = m_toolBar->addCommand(objectName, caption, handler);
    // The window's own commands go before "退出[&E]".
    m_toolBar->insertAction(m_exit, action);
    return action;
}

void TFormCodeTree::loadTree()
{
    loadCategoryTree(*tv_lb, m_dm.main(), m_treeTitle, 0, m_list->spec().table);
}

void TFormCodeTree::showNode(QTreeWidgetItem* node)
{
    DBGridEh1->commitEditor();
    if (m_list->hasPendingChanges()) {
        if (m_ui.ask(QStringLiteral("提示"), QStringLiteral("数据没有保存，现在保存吗？"), false, MsgIcon::Question)) {
            if (!m_list->save())
                return;
        } else {
            m_list->records().rejectChanges();
        }
    }
    try {
        m_list->setParent(CategoryTreeView::datum(node), depthOf(node));
        m_list->open();
    } catch (const db::DbError& e) {
        m_ui.message(kPrompt, e.message(), MsgIcon::Warning);
    }
}

void TFormCodeTree::tbSaveClick()
{
    if (!DBGridEh1->commitEditor())
        return;
    try {
        if (!m_list->save()) {
            showGridRow(*DBGridEh1, m_list->records().currentRow());
            return;
        }
        // The tree shows the saved children.
        m_switching = true;
        if (tv_lb->currentItem() == tv_lb->rootNode() || !tv_lb->currentItem())
            loadTree();
        else
            expandCategoryNode(NodeLoad::Reload, *tv_lb, m_dm.main(), m_list->spec().table, 0);
        m_switching = false;
    } catch (const db::DbError& e) {
        m_switching = false;
        m_ui.message(kPrompt, e.message(), MsgIcon::Warning);
    }
}

void TFormCodeTree::tbDCClick()
{
    DBGridEh1->commitEditor();
    exportToExcel(m_list->records(), windowTitle(), m_ui, this, QStringLiteral("黑体"), 18);
}

void TFormCodeTree::tbPrintClick()
{
    DBGridEh1->commitEditor();
    printRecordTable(m_list->records(), windowTitle(), true, 9, m_ui, this);
}

void TFormCodeTree::insertRow()
{
    if (!DBGridEh1->commitEditor())
        return;
    try {
        const int row = m_list->addRow();
        if (row >= 0)
            showGridRow(*DBGridEh1, row);
    } catch (const db::DbError& e) {
        m_ui.message(kPrompt, e.message(), MsgIcon::Warning);
    }
}

void TFormCodeTree::deleteRow()
{
    DBGridEh1->commitEditor();
    const int row = m_list->records().currentRow();
    if (row < 0)
        return;
    try {
        m_list->deleteRow(row);
    } catch (const db::DbError& e) {
        m_ui.message(kPrompt, e.message(), MsgIcon::Warning);
    }
}

void TFormCodeTree::closeEvent(QCloseEvent* event)
{
    DBGridEh1->commitEditor();
    if (!m_list->confirmClose()) {
        event->ignore();
        return;
    }
    event->accept();
}

// --- the four windows -------------------------------------------------------------------------

TFormZL_CK::TFormZL_CK(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TFormCodeTree(dm, ui, std::make_unique<OrgTree>(dm.main(), ui, OrgTable::Warehouses), QStringLiteral("仓库资料"),
                    treeHelp(QStringLiteral("仓库"), QStringLiteral("仓库资料")), parent)
{
    setObjectName(QStringLiteral("FormZL_CK"));
}

TFormZL_BM::TFormZL_BM(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TFormCodeTree(dm, ui, std::make_unique<OrgTree>(dm.main(), ui, OrgTable::Departments), QStringLiteral("部门资料"),
                    treeHelp(QStringLiteral("部门"), QStringLiteral("部门资料")), parent)
{
    setObjectName(QStringLiteral("FormZL_BM"));
}

TFormZL_ZW::TFormZL_ZW(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TFormCodeTable(dm, ui, std::make_unique<OrgList>(dm.main(), ui, OrgTable::Positions), parent)
{
    setObjectName(QStringLiteral("FormZL_ZW"));
    resize(460, 420);
}

TFormZL_TCBL::TFormZL_TCBL(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TFormCodeTable(dm, ui, std::make_unique<OrgList>(dm.main(), ui, OrgTable::CommissionRates), parent)
{
    setObjectName(QStringLiteral("FormZL_TCBL"));
    resize(620, 420);
}

} // namespace lc
