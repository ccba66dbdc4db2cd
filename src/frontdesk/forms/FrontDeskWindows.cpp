#include "frontdesk/forms/FrontDeskWindows.h"

#include "core/WindowRegistry.h"
#include "frontdesk/forms/XS_XSD_POSForm.h"

namespace lc::frontdesk {

void registerFrontDeskWindows(WindowRegistry& registry)
{
    registry.registerWindow(QStringLiteral("TFormXS_XSD_POS"), [](const WindowRequest& r) -> QWidget* {
        return new TFormXS_XSD_POS(*r.dm, *r.ui, r.billNo, r.parent);
    });
}

} // namespace lc::frontdesk
