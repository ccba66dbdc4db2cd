#include "frontdesk/forms/FrontDeskWindows.h"

#include "core/WindowRegistry.h"
#include "frontdesk/forms/XS_XSD_POSForm.h"
#include "frontdesk/forms/XS_THD_POSForm.h"
#include "frontdesk/forms/ShiftViewForms.h"
#include "frontdesk/forms/XS_JBDForm.h"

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
    // The shift handover (交接班, its mode the desk label of the log texts)
    // and the settlement lines of a handover, which the bill dispatcher opens.
    registry.registerWindow(QStringLiteral("TFormXS_JBD"), [](const WindowRequest& r) -> QWidget* {
        return new TFormXS_JBD(*r.dm, *r.ui, r.mode.isEmpty() ? QStringLiteral("后台") : r.mode, r.host, r.parent);
    });
    const WindowFactory handoverLines = [](const WindowRequest& r) -> QWidget* {
        return new TFormXS204(*r.dm, *r.ui, r.billNo, r.parent);
    };
    registry.registerWindow(QStringLiteral("TFormXS204"), handoverLines);
    registry.registerBillWindow(QStringLiteral("JBD"), handoverLines);
}

} // namespace lc::frontdesk
