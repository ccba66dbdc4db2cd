/*
 * Makes the bill query windows available: it registers them by class name and installs the bill
 * dialogs' callbacks. The tracking window is a ReportWindow given the serial tracking definition.
 */
#include "reports/forms/BillQueryForms.h"

#include "core/DataModule.h"
#include "core/WindowRegistry.h"
#include "reports/BillQueries.h"
#include "reports/forms/BillFinderForm.h"
#include "reports/forms/BillQueryDialogs.h"

namespace lc::reports {

TFormCX_FindCH::TFormCX_FindCH(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : ReportWindow(serialTracking(dm.main()), dm, ui, host, parent)
{
}

void registerBillQueryWindows(WindowRegistry& registry)
{
    registry.registerWindow(QStringLiteral("TFormCX_FindCH"), [](const WindowRequest& r) -> QWidget* {
        // Both r.dm and r.ui must be set, as they are dereferenced here.
        return new TFormCX_FindCH(*r.dm, *r.ui, r.host, r.parent);
    });
    registerBillFinderWindow(registry);
    // The bill windows' 结算历程 and the sales partner check's overdue list.
    installBillQueryViewers();
}

} // namespace lc::reports
