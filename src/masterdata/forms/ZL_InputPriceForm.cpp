/*
 * Edits the selling prices of one goods item per warehouse in a modal grid window. StorePrices
 * owns the records and does the adding, deleting and saving; the window binds its grid to them in
 * setGoods, which has to run before there is anything to edit. Commands first commit the open cell
 * editor where typed text must reach the records, and closing goes through reject(), where
 * StorePrices may keep the window open.
 */
#include "masterdata/forms/ZL_InputPriceForm.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/RecordSet.h"
#include "core/db/DbError.h"
#include "core/forms/DataGrid.h"
#include "core/forms/GridLayout.h"
#include "core/forms/RecordNavigator.h"
#include "masterdata/StorePrices.h"
#include "masterdata/forms/ListWindowParts.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace lc {

namespace {

// Used both for applying the layout and for the column setup, so the setup dialog changes the very
// layout that setGoods loads.
const QString kInputPriceLayout = QStringLiteral("ZL_InputPrice");
const QString kCaption = QStringLiteral("分仓库(门店)商品售价设置");

} // namespace

// The navigator is built on the grid, and members are initialised in the order of their
// declaration, so DBGridEh1 must stay declared before DBNavigator1.
TFormZL_InputPrice::TFormZL_InputPrice(TFormDM& dm, Interaction& ui, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_ui(ui)
    , m_prices(std::make_unique<StorePrices>(dm.main(), dm.state(), ui))
    , m_toolBar(new ListToolBar(this))
    , DBGridEh1(new DataGrid)
    , DBNavigator1(new RecordNavigator(DBGridEh1))
    , BitBtn1(new QPushButton(QStringLiteral("添加全部仓库(&A)")))
    , BitBtn2(new QPushButton(QStringLiteral("删除全部仓库(&D)")))
{
    setObjectName(QStringLiteral("FormZL_InputPrice"));
    setWindowTitle(kCaption);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    m_toolBar->addCommand(QStringLiteral("tbSave"), QStringLiteral("保存[&S]"), [this] { tbSaveClick(); });
    m_toolBar->addCommand(QStringLiteral("tbBL"), QStringLiteral("表栏[&B]"), [this] { tbBLClick(); });
    m_toolBar->addCommand(QStringLiteral("tbExit"), QStringLiteral("退出[&E]"), [this] { reject(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(DBNavigator1);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->addWidget(m_toolBar);
    layout->addWidget(DBGridEh1, 1);
    layout->addLayout(buttons);

    // No row is added while the open cell cannot be committed, so the user stays on the value that
    // was refused.
    DBNavigator1->onInsert([this] {
        if (DBGridEh1->commitEditor())
            m_prices->addRow();
    });
    DBNavigator1->onDelete([this] {
        const int row = m_prices->records().currentRow();
        if (row >= 0)
            m_prices->records().deleteRow(row);
    });
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        if (DBGridEh1->commitEditor())
            m_prices->addAllWarehouses();
    });
    // The commit result is ignored here: a refused cell value does not hold up deleting the rows.
    connect(BitBtn2, &QPushButton::clicked, this, [this] {
        DBGridEh1->commitEditor();
        m_prices->deleteAll();
    });
    resize(760, 420);
}

// m_prices is destroyed before QWidget deletes the child widgets, so the grid must let go of the
// records first or it would point to a set that no longer exists.
TFormZL_InputPrice::~TFormZL_InputPrice()
{
    DBGridEh1->setRecordSet(nullptr);
}

// The title is rebuilt from kCaption each time, so a second call replaces the goods name instead
// of appending another. The grid is bound only after open() has succeeded; a database error is
// shown as a message.
void TFormZL_InputPrice::setGoods(const QString& code, const QString& name, const QVariantMap& prices)
{
    setWindowTitle(kCaption + QStringLiteral(" - 品名:") + name);
    try {
        m_prices->open(code, prices);
        DBGridEh1->setRecordSet(&m_prices->records());
        DBGridEh1->applyGridLayout(m_dm.main(), m_dm.state(), kInputPriceLayout);
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示："), QStringLiteral("读取分仓库售价失败！原因：") + e.message(), MsgIcon::Warning);
    }
    setPickList(*DBGridEh1, QStringLiteral("CKBM"), m_prices->warehouseChoices());
    DBGridEh1->markEditableColumns();
}

void TFormZL_InputPrice::tbSaveClick()
{
    if (DBGridEh1->commitEditor())
        m_prices->save();
}

void TFormZL_InputPrice::tbBLClick()
{
    DBGridEh1->commitEditor();
    showGridSetup(*DBGridEh1, m_dm.main(), m_dm.state(), m_ui, kInputPriceLayout, {}, this);
}

// Committing first lets confirmClose judge the last typed value as well. Returning without
// QDialog::reject() leaves the window open, also when it was closed from the title bar.
void TFormZL_InputPrice::reject()
{
    DBGridEh1->commitEditor();
    if (!m_prices->confirmClose())
        return;
    QDialog::reject();
}

} // namespace lc
