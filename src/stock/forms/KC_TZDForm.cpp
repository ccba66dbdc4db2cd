/*
 * Shows a cost adjustment bill whose lines are generated and not typed. Choosing a warehouse is
 * the one trigger: it hands the warehouse code in the document to generateCostAdjustment, which
 * fills the lines. The grid therefore has no editable column, and the constructor hides the insert
 * and delete actions.
 */
#include "stock/forms/KC_TZDForm.h"

#include "bills/BillDocument.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/db/DbError.h"
#include "core/forms/DataGrid.h"
#include "stock/CostAdjustment.h"
#include "stock/forms/StockLayouts.h"

#include <QAction>
#include <QComboBox>

namespace lc::stock {

using namespace lc::bills;

namespace {
// No column sets editable or button, unlike the other stock grids. JE carries the cost flag and a
// footer.
constexpr GridColumn kTzdColumns[] = {
    {.field = "XH", .title = "序号", .width = 3},
    {.field = "SPBM", .title = "商品编码", .width = 11},
    {.field = "SPMC", .title = "商品名称", .width = 15},
    {.field = "PZMC", .title = "配置", .width = 8},
    {.field = "CDMC", .title = "产地", .width = 6},
    {.field = "YSMC", .title = "颜色", .width = 7},
    {.field = "JLDW", .title = "单位", .width = 4},
    {.field = "CHKH", .title = "串号卡号", .width = 17},
    {.field = "JE", .title = "成本差额", .width = 10, .footer = true, .cost = true},
    {.field = "ID", .shown = false},
    {.field = "YSBM", .shown = false},
    {.field = "SXBM", .shown = false},
};

constexpr BillLayout kTzdLayout{.columns = kTzdColumns, .header = kOneWarehouseHeader};
} // namespace

TFormKC_TZD::TFormKC_TZD(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TStockBillWindow(dm, ui, costAdjustmentBill(), kTzdLayout, parent)
{
    setObjectName(QStringLiteral("FormKC_TZD"));
    // The lines are the window's own: no column set-up, and the navigator
    // only moves.
    for (const char* name : {"tbSZBL", "nvInsert", "nvDelete"})
        if (QAction* a = findChild<QAction*>(QLatin1String(name)))
            a->setVisible(false);
    DBGridEh1->setToolTip(QStringLiteral("双击－显示图例"));
    // activated is sent for a choice made by the user and not when code sets the index, so loading
    // a bill does not generate its lines again.
    if (QComboBox* wh = headerCombo(QStringLiteral("CKBM")))
        connect(wh, &QComboBox::activated, this, &TFormKC_TZD::warehouseChosen);
    SetState();
}

void TFormKC_TZD::warehouseChosen()
{
    if (!editable())
        return;
    try {
        // The code is read from the document and not from the box, so the choice must have been
        // stored there before this slot runs.
        generateCostAdjustment(m_dm.main(), m_controller.document(),
                               m_controller.document().text(QStringLiteral("CKBM")), &m_ui);
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
    }
}

} // namespace lc::stock
