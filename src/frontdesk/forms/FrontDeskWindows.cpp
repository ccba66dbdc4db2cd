#include "frontdesk/forms/FrontDeskWindows.h"

#include "core/WindowRegistry.h"
#include "frontdesk/forms/XS_XSD_POSForm.h"
#include "frontdesk/forms/XS_THD_POSForm.h"

namespace lc::frontdesk {

void registerFrontDeskWindows(WindowRegistry& registry)
{
    registry.registerWindow(QStringLiteral("TFormXS_XSD_POS"), [](const WindowRequest& r) -> QWidget* {
        return new TFormXS_XSD_POS(*r.dm, *r.ui, r.billNo, r.parent);
    });
    // 前台退货 (TFormXS_THD_POS): modal like the sale; a request with a bill
    // number (the shift's bill list) opens that bill.
    registry.registerWindow(QStringLiteral("TFormXS_THD_POS"), [](const WindowRequest& r) -> QWidget* {
        return new TFormXS_THD_POS(*r.dm, *r.ui, r.billNo, r.parent);
    });
}

} // namespace lc::frontdesk
