#include "stock/forms/StockWindows.h"

#include "core/WindowRegistry.h"
#include "stock/forms/KC_BSDForm.h"
#include "stock/forms/KC_BYDForm.h"
#include "stock/forms/KC_DBDForm.h"
#include "stock/forms/KC_DRQRForm.h"

namespace lc {

namespace {

// A bill window opened from the menu starts empty; one made for a bill
// number (a report's jump to the bill) loads that bill.
template <typename Form>
WindowFactory billFactory()
{
    return [](const WindowRequest& r) -> QWidget* {
        auto* form = new Form(*r.dm, *r.ui, r.parent);
        if (!r.billNo.isEmpty())
            form->loadBill(r.billNo);
        return form;
    };
}

} // namespace

void registerStockWindows(WindowRegistry& windows)
{
    windows.registerWindow(QStringLiteral("TFormKC_BSD"), billFactory<stock::TFormKC_BSD>());
    windows.registerWindow(QStringLiteral("TFormKC_BYD"), billFactory<stock::TFormKC_BYD>());
    windows.registerWindow(QStringLiteral("TFormKC_DBD"), billFactory<stock::TFormKC_DBD>());
    windows.registerWindow(QStringLiteral("TFormKC_DRQR"), [](const WindowRequest& r) -> QWidget* {
        return new stock::TFormKC_DRQR(*r.dm, *r.ui, r.parent);
    });
}

} // namespace lc
