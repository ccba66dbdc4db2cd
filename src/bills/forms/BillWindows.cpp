#include "bills/forms/BillWindows.h"

#include "bills/forms/AssignJEForm.h"
#include "bills/forms/CG_DHDForm.h"
#include "bills/forms/CG_THDForm.h"
#include "bills/forms/CX_CKDJForm.h"
#include "bills/forms/InputCHKH1Form.h"
#include "bills/forms/QC_KCDForm.h"
#include "bills/forms/QC_KMDForm.h"
#include "bills/forms/QC_WLDForm.h"
#include "core/WindowRegistry.h"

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

void registerBillWindows(WindowRegistry& windows)
{
    windows.registerWindow(QStringLiteral("TFormQC_KCD"), billFactory<bills::TFormQC_KCD>());
    windows.registerWindow(QStringLiteral("TFormQC_WLD"), billFactory<bills::TFormQC_WLD>());
    windows.registerWindow(QStringLiteral("TFormQC_KMD"), billFactory<bills::TFormQC_KMD>());
    windows.registerWindow(QStringLiteral("TFormCG_DHD"), billFactory<bills::TFormCG_DHD>());
    windows.registerWindow(QStringLiteral("TFormCG_THD"), billFactory<bills::TFormCG_THD>());
    installSerialDialogs();
    installAllocationDialog();
    installReferencePickers();
}

} // namespace lc
