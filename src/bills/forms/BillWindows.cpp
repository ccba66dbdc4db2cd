/*
 * Maps class-name strings to factories in a WindowRegistry, so that a bill window can be opened by
 * name without its opener including the form's header. No window is built here: a registered
 * factory runs later, with the data module, the interaction object and the parent taken from the
 * request. The same call also installs the dialogs and pickers, so it has to run before the first
 * window is asked for.
 */
#include "bills/forms/BillWindows.h"

#include "bills/forms/AssignJEForm.h"
#include "bills/forms/CG_DHDForm.h"
#include "bills/forms/CG_RKDForm.h"
#include "bills/forms/CG_THDForm.h"
#include "bills/forms/CX_CKDJForm.h"
#include "bills/forms/InputCHKH1Form.h"
#include "bills/forms/MemberBillForms.h"
#include "bills/forms/QC_KCDForm.h"
#include "bills/forms/QC_KMDForm.h"
#include "bills/forms/QC_WLDForm.h"
#include "bills/forms/WX_MainForm.h"
#include "bills/forms/XS_DHDForm.h"
#include "bills/forms/XS_THDForm.h"
#include "bills/forms/XS_XSDForm.h"
#include "core/WindowRegistry.h"

namespace lc {

void registerBillWindows(WindowRegistry& windows)
{
    windows.registerWindow(QStringLiteral("TFormQC_KCD"), billWindowFactory<bills::TFormQC_KCD>());
    windows.registerWindow(QStringLiteral("TFormQC_WLD"), billWindowFactory<bills::TFormQC_WLD>());
    windows.registerWindow(QStringLiteral("TFormQC_KMD"), billWindowFactory<bills::TFormQC_KMD>());
    windows.registerWindow(QStringLiteral("TFormCG_DHD"), billWindowFactory<bills::TFormCG_DHD>());
    windows.registerWindow(QStringLiteral("TFormCG_RKD"), billWindowFactory<bills::TFormCG_RKD>());
    windows.registerWindow(QStringLiteral("TFormCG_THD"), billWindowFactory<bills::TFormCG_THD>());
    // The request's billNo plays no part here: unlike billWindowFactory this factory makes no
    // loadBill call, so the window opens the same with or without a number.
    windows.registerWindow(QStringLiteral("TFormSH_Main"), [](const WindowRequest& r) -> QWidget* {
        return new bills::TFormSH_Main(*r.dm, *r.ui, r.parent);
    });
    windows.registerWindow(QStringLiteral("TFormXS_XSD"), billWindowFactory<bills::TFormXS_XSD>());
    windows.registerWindow(QStringLiteral("TFormXS_DHD"), billWindowFactory<bills::TFormXS_DHD>());
    windows.registerWindow(QStringLiteral("TFormXS_BHD"), billWindowFactory<bills::TFormXS_BHD>());
    windows.registerWindow(QStringLiteral("TFormXS_THD"), billWindowFactory<bills::TFormXS_THD>());
    bills::registerMemberBillWindows(windows);
    installSerialDialogs();
    installAllocationDialog();
    installReferencePickers();
}

} // namespace lc
