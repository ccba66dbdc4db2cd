/*
 * Builds the loss bill window, whose grid adds an editable reason column to the usual goods
 * columns. Typed text and the column's button lead to two different pickers, and both work on the
 * controller's open document. SetState runs last, once the handlers are connected.
 */
#include "stock/forms/KC_BSDForm.h"

#include "core/DataModule.h"
#include "core/Pickers.h"
#include "core/forms/DataGrid.h"
#include "stock/StockBills.h"
#include "stock/forms/StockLayouts.h"

namespace lc::stock {

using namespace lc::bills;

namespace {
constexpr GridColumn kColumns[] = {
    LC_STOCK_GOODS_COLUMNS_WITH_ATTRIBUTE,
    {.field = "BSYY", .title = "报损原因", .width = 12, .editable = true, .button = true},
    LC_STOCK_HIDDEN_KEY_COLUMNS,
};

constexpr BillLayout kLayout{.columns = kColumns, .header = kOneWarehouseHeader};
} // namespace

TFormKC_BSD::TFormKC_BSD(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TStockBillWindow(dm, ui, lossBill(), kLayout, parent)
{
    setObjectName(QStringLiteral("FormKC_BSD"));
    RecordSet& lines = m_controller.document().lines();
    lines.onSetText({QStringLiteral("BSYY")}, [this](RecordSet&, const FieldChange& c) {
        const PickerContext ctx{m_dm.main(), m_dm.state(), m_ui, this};
        bool taken = false;
        try {
            taken = enterLossReason(ctx, m_controller.document(), c.row, c.newValue.toString());
        } catch (const std::exception&) {
            // An exception counts as no choice: the text is refused and nothing escapes into the
            // grid.
            taken = false;
        }
        // The entry stores the reason itself; a cancelled choice keeps the cell in edit.
        return taken ? Verdict::accept() : Verdict::refuse();
    });
    connect(DBGridEh1, &DataGrid::buttonClicked, this, [this](int, const QString& field) {
        // The signal names the clicked field, so buttons of other columns are ignored here.
        if (field == QLatin1String("BSYY"))
            pickReasonClick();
    });
    SetState();
}

void TFormKC_BSD::pickReasonClick()
{
    if (!editable())
        return;
    // Pending cell text is committed before the working row is read and the picker changes the
    // document.
    DBGridEh1->commitEditor();
    const int row = workingRow();
    const PickerContext ctx{m_dm.main(), m_dm.state(), m_ui, this};
    try {
        pickLossReason(ctx, m_controller.document(), row);
    } catch (const std::exception&) {
    }
}

} // namespace lc::stock
