#include "masterdata/forms/ZL_SPLBForm.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LinePricing.h"
#include "core/db/DbError.h"
#include "core/forms/CategoryTree.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "masterdata/GoodsCategories.h"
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

} // namespace

TFormZL_SPLB::TFormZL_SPLB(TFormDM& dm, Interaction& ui, QWidget* parent)
    : QWidget(parent)
    , m_dm(dm)
    , m_ui(ui)
    , m_list(std::make_unique<GoodsCategories>(dm.main(), ui))
    , m_toolBar(new ListToolBar(this))
    , tv_lb(new CategoryTreeView)
    , DBGridEh1(new DataGrid)
    , DBNavigator1(new RecordNavigator(DBGridEh1))
    , m_help(new QLabel)
{
    setObjectName(QStringLiteral("FormZL_SPLB"));
    setWindowTitle(QStringLiteral("商品类别"));
    tv_lb->setObjectName(QStringLiteral("tv_lb"));
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));

    m_toolBar->addCommand(QStringLiteral("tbSave"), QStringLiteral("保存[&S]"), [this] { tbSaveClick(); });
    m_toolBar->addCommand(QStringLiteral("tbDC"), QStringLiteral("导出[&O]"), [this] { tbDCClick(); });
    m_toolBar->addCommand(QStringLiteral("tbPrint"), QStringLiteral("打印[&P]"), [this] { tbPrintClick(); });
    m_toolBar->addCommand(QStringLiteral("tbUpdate"), QStringLiteral("更新[&U]"), [this] { tbUpdateClick(); });
    m_toolBar->addCommand(QStringLiteral("tbExit"), QStringLiteral("退出[&E]"), [this] { close(); });

    m_help->setWordWrap(true);
    m_help->setObjectName(QStringLiteral("Memo1"));
    m_help->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_help->setMinimumWidth(200);
    m_help->setMaximumWidth(260);
    m_help->setStyleSheet(QStringLiteral("QLabel { background: #FFFDF0; border: 1px solid #D8D2B0; padding: 8px; }"));
    m_help->setText(QStringLiteral(
        "操作说明：\n\n"
        "1. 在左侧选择[商品类别]，右侧列出其第一级类别；选择某个类别，右侧列出它的下级类别。\n\n"
        "2. 点[新增]在所选类别下增加同级类别，编码自动生成：第一级为两位(01、02…)，下级为上级编码后加两位(0101、0102…)。\n\n"
        "3. 下级类别的编码必须以上级类别的编码开头。\n\n"
        "4. [价格生成幅度]、[提成率]和[积分规则]是该类商品的默认值，点[更新]可写入该类(含下级类别)的全部商品。\n\n"
        "5. 有下级类别或有商品的类别不能删除。"));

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
        loadCategoryTree(*tv_lb, m_dm.main(), QStringLiteral("商品类别"), 0, QStringLiteral("BM_SPLB"));
        m_list->setParent(QStringLiteral("*"), 0);
        m_list->open();
        DBGridEh1->setRecordSet(&m_list->records());
        DBGridEh1->applyGridLayout(m_dm.main(), m_dm.state(), {});
    } catch (const db::DbError& e) {
        m_ui.message(kPrompt, QStringLiteral("打开[商品类别]失败！原因：") + e.message(), MsgIcon::Warning);
    }
    DBGridEh1->markEditableColumns();
}

TFormZL_SPLB::~TFormZL_SPLB()
{
    DBGridEh1->setRecordSet(nullptr);
}

void TFormZL_SPLB::showNode(QTreeWidgetItem* node)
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

void TFormZL_SPLB::tbSaveClick()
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
            loadCategoryTree(*tv_lb, m_dm.main(), QStringLiteral("商品类别"), 0, QStringLiteral("BM_SPLB"));
        else
            expandCategoryNode(NodeLoad::Reload, *tv_lb, m_dm.main(), QStringLiteral("BM_SPLB"), 0);
        m_switching = false;
    } catch (const db::DbError& e) {
        m_switching = false;
        m_ui.message(kPrompt, e.message(), MsgIcon::Warning);
    }
}

void TFormZL_SPLB::tbDCClick()
{
    DBGridEh1->commitEditor();
    exportToExcel(m_list->records(), windowTitle(), m_ui, this, QStringLiteral("黑体"), 18);
}

void TFormZL_SPLB::tbPrintClick()
{
    DBGridEh1->commitEditor();
    printRecordTable(m_list->records(), windowTitle(), true, 9, m_ui, this);
}

void TFormZL_SPLB::tbUpdateClick()
{
    if (DBGridEh1->commitEditor())
        m_list->pushToGoods();
}

void TFormZL_SPLB::insertRow()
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

void TFormZL_SPLB::deleteRow()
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

void TFormZL_SPLB::closeEvent(QCloseEvent* event)
{
    DBGridEh1->commitEditor();
    if (!m_list->confirmClose()) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace lc
