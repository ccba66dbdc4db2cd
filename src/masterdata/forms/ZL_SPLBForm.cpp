#include "masterdata/forms/ZL_SPLBForm.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LinePricing.h"
#include "core/db/DbError.h"
#include "core/forms/CategoryTree.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "masterdata/GoodsCategories.h"
#include "masterdata/PartnerList.h"
#include "masterdata/PartnerCategories.h"
#include "masterdata/forms/ListWindowBase.h"
#include "masterdata/forms/ListWindowParts.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QTabBar>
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

} // namespace

CategoryWindow::CategoryWindow(TFormDM& dm, Interaction& ui, std::unique_ptr<CategoryCodeList> list,
                               const QString& title, const QString& help, QWidget* parent)
    : QWidget(parent)
    , m_dm(dm)
    , m_ui(ui)
    , m_list(std::move(list))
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
}

CategoryWindow::~CategoryWindow()
{
    DBGridEh1->setRecordSet(nullptr);
}

void CategoryWindow::setTopWidget(QWidget* widget)
{
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, widget);
}

void CategoryWindow::reloadTree()
{
    try {
        m_switching = true;
        loadTree();
        m_switching = false;
        m_list->setParent(QStringLiteral("*"), 0);
        m_list->open();
        if (DBGridEh1->recordSet() != &m_list->records()) {
            DBGridEh1->setRecordSet(&m_list->records());
            DBGridEh1->applyGridLayout(m_dm.main(), m_dm.state(), {});
            DBGridEh1->markEditableColumns();
        }
    } catch (const db::DbError& e) {
        m_switching = false;
        m_ui.message(kPrompt, QStringLiteral("打开[") + windowTitle() + QStringLiteral("]失败！原因：") + e.message(),
                     MsgIcon::Warning);
    }
}

void CategoryWindow::showNode(QTreeWidgetItem* node)
{
    DBGridEh1->commitEditor();
    try {
        if (!m_list->settlePending())
            return;
        m_list->setParent(CategoryTreeView::datum(node), depthOf(node));
        m_list->open();
    } catch (const db::DbError& e) {
        m_ui.message(kPrompt, e.message(), MsgIcon::Warning);
    }
}

void CategoryWindow::tbSaveClick()
{
    if (!m_commands->save())
        return;
    try {
        // The tree shows the saved children.
        m_switching = true;
        if (tv_lb->currentItem() == tv_lb->rootNode() || !tv_lb->currentItem())
            loadTree();
        else
            expandCurrent();
        m_switching = false;
    } catch (const db::DbError& e) {
        m_switching = false;
        m_ui.message(kPrompt, e.message(), MsgIcon::Warning);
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
    if (!m_commands->confirmClose()) {
        event->ignore();
        return;
    }
    event->accept();
}

// --- 商品类别 -------------------------------------------------------------------------------

TFormZL_SPLB::TFormZL_SPLB(TFormDM& dm, Interaction& ui, QWidget* parent)
    : CategoryWindow(dm, ui, std::make_unique<GoodsCategories>(dm.main(), ui), QStringLiteral("商品类别"),
                     QStringLiteral(
                         "操作说明：\n\n"
                         "1. 在左侧选择[商品类别]，右侧列出其第一级类别；选择某个类别，右侧列出它的下级类别。\n\n"
                         "2. 点[新增]在所选类别下增加同级类别，编码自动生成：第一级为两位(01、02…)，下级为上级编码后加两位(0101、0102…)。\n\n"
                         "3. 下级类别的编码必须以上级类别的编码开头。\n\n"
                         "4. [价格生成幅度]、[提成率]和[积分规则]是该类商品的默认值，点[更新]可写入该类(含下级类别)的全部商品。\n\n"
                         "5. 有下级类别或有商品的类别不能删除。"),
                     parent)
{
    setObjectName(QStringLiteral("FormZL_SPLB"));
    toolBar()->addCommand(QStringLiteral("tbUpdate"), QStringLiteral("更新[&U]"), [this] { tbUpdateClick(); });
    reloadTree();
}

GoodsCategories& TFormZL_SPLB::categories()
{
    return static_cast<GoodsCategories&>(categoryList());
}

void TFormZL_SPLB::loadTree()
{
    loadCategoryTree(*tree(), m_dm.main(), QStringLiteral("商品类别"), 0, QStringLiteral("BM_SPLB"));
}

void TFormZL_SPLB::expandCurrent()
{
    expandCategoryNode(NodeLoad::Reload, *tree(), m_dm.main(), QStringLiteral("BM_SPLB"), 0);
}

void TFormZL_SPLB::tbUpdateClick()
{
    if (grid()->commitEditor())
        categories().pushToGoods();
}

// --- 往来单位类别 -----------------------------------------------------------------------------

TFormZL_DWLB::TFormZL_DWLB(TFormDM& dm, Interaction& ui, QWidget* parent)
    : CategoryWindow(dm, ui, std::make_unique<PartnerCategories>(dm.main(), ui), QStringLiteral("往来单位类别"),
                     QStringLiteral(
                         "操作说明：\n\n"
                         "1. 在上方选择单位类型，左侧列出该类型的类别；选择某个类别，右侧列出它的下级类别。\n\n"
                         "2. 点[新增]增加类别，编码自动生成：第一级为类型编号加两位(供货商101、102…)，下级为上级编码后加两位(10101…)。\n\n"
                         "3. 下级类别的编码必须以上级类别的编码开头。\n\n"
                         "4. 有下级类别或有往来单位的类别不能删除。"),
                     parent)
    , TC(new QTabBar)
{
    setObjectName(QStringLiteral("FormZL_DWLB"));
    TC->setObjectName(QStringLiteral("TC"));
    TC->setExpanding(false);
    for (int kind = 1; kind <= 4; ++kind)
        TC->addTab(partnerKindCaption(kind) + QStringLiteral("类别"));
    setTopWidget(TC);
    connect(TC, &QTabBar::currentChanged, this, [this](int index) { showKind(index + 1); });
    showKind(1);
}

PartnerCategories& TFormZL_DWLB::categories()
{
    return static_cast<PartnerCategories&>(categoryList());
}

void TFormZL_DWLB::showKind(int kind)
{
    if (TC->currentIndex() != kind - 1) {
        TC->setCurrentIndex(kind - 1); // runs showKind again
        return;
    }
    grid()->commitEditor();
    if (!categories().settlePending()) {
        return;
    }
    categories().setKind(kind);
    reloadTree();
}

void TFormZL_DWLB::loadTree()
{
    loadPartnerCategoryTree(*tree(), m_dm.main(), TC->tabText(TC->currentIndex()), categories().kind(), 0);
}

void TFormZL_DWLB::expandCurrent()
{
    expandPartnerCategoryNode(NodeLoad::Reload, *tree(), m_dm.main(), categories().kind(), 0);
}

QString TFormZL_DWLB::exportTitle() const
{
    return windowTitle() + u'-' + TC->tabText(TC->currentIndex());
}

} // namespace lc
