/*
 * Registers one factory under each window's class name. The factories dereference the request's dm
 * and ui, so both must be set; the parent is passed on as given.
 */
#include "print/forms/PrintWindows.h"

#include "core/WindowRegistry.h"
#include "print/forms/PrintFormat_BBForm.h"
#include "print/forms/PrintFormat_DJForm.h"

namespace lc::print {

void registerPrintWindows(WindowRegistry& registry)
{
    registry.registerWindow(QStringLiteral("TFormPrintFormat_DJ"), [](const WindowRequest& r) -> QWidget* {
        return new TFormPrintFormat_DJ(*r.dm, *r.ui, r.parent);
    });
    registry.registerWindow(QStringLiteral("TFormPrintFormat_BB"), [](const WindowRequest& r) -> QWidget* {
        return new TFormPrintFormat_BB(*r.dm, *r.ui, r.parent);
    });
}

} // namespace lc::print
