/*
 * Maps window class names to factories, so that a window can be opened from its name alone. The
 * names are plain strings that must match those used by the callers; the compiler does not check
 * them against the types beside them.
 */
#include "stock/forms/StockWindows.h"

#include "bills/forms/BillWindows.h"
#include "stock/forms/KC_BSDForm.h"
#include "stock/forms/KC_BYDForm.h"
#include "stock/forms/KC_DBDForm.h"
#include "stock/forms/KC_DRQRForm.h"
#include "stock/forms/KC_PDDForm.h"
#include "stock/forms/KC_TJDForm.h"
#include "stock/forms/KC_TZDForm.h"

namespace lc {

void registerStockWindows(WindowRegistry& windows)
{
    windows.registerWindow(QStringLiteral("TFormKC_BSD"), billWindowFactory<stock::TFormKC_BSD>());
    windows.registerWindow(QStringLiteral("TFormKC_BYD"), billWindowFactory<stock::TFormKC_BYD>());
    windows.registerWindow(QStringLiteral("TFormKC_DBD"), billWindowFactory<stock::TFormKC_DBD>());
    windows.registerWindow(QStringLiteral("TFormKC_PDD"), billWindowFactory<stock::TFormKC_PDD>());
    windows.registerWindow(QStringLiteral("TFormKC_TJD"), billWindowFactory<stock::TFormKC_TJD>());
    windows.registerWindow(QStringLiteral("TFormKC_TZD"), billWindowFactory<stock::TFormKC_TZD>());
    // This window does not go through billWindowFactory but is built directly from the request.
    // Both dm and ui are dereferenced, so the request must carry them; the parent goes through as
    // it is.
    windows.registerWindow(QStringLiteral("TFormKC_DRQR"), [](const WindowRequest& r) -> QWidget* {
        return new stock::TFormKC_DRQR(*r.dm, *r.ui, r.parent);
    });
}

} // namespace lc
