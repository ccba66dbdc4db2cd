/*
 * Fills the window registry with factories, keyed by class name, that make the settlement windows
 * on request. Eleven bill windows share the billWindowFactory template; the fund transfer has its
 * own factory, because the request's bill number decides how it starts. Nothing is created here: a
 * form comes into being when its factory is called.
 */
#include "settlement/forms/SettlementWindows.h"

#include "bills/forms/BillWindows.h"
#include "settlement/forms/JS_GBDForm.h"
#include "settlement/forms/JS_HXDForm.h"
#include "settlement/forms/JS_SKDForm.h"
#include "settlement/forms/JS_SRDForm.h"
#include "settlement/forms/JS_TXDForm.h"
#include "settlement/forms/JS_ZZDForm.h"

namespace lc {

void registerSettlementWindows(WindowRegistry& windows)
{
    using namespace settlement;
    // The key is plain text that the compiler does not check against the template argument, so a
    // renamed class needs both changed.
    windows.registerWindow(QStringLiteral("TFormJS_SKD"), billWindowFactory<TFormJS_SKD>());
    windows.registerWindow(QStringLiteral("TFormJS_FKD"), billWindowFactory<TFormJS_FKD>());
    windows.registerWindow(QStringLiteral("TFormJS_HXD"), billWindowFactory<TFormJS_HXD>());
    windows.registerWindow(QStringLiteral("TFormJS_SRD"), billWindowFactory<TFormJS_SRD>());
    windows.registerWindow(QStringLiteral("TFormJS_ZCD"), billWindowFactory<TFormJS_ZCD>());
    windows.registerWindow(QStringLiteral("TFormJS_FSD"), billWindowFactory<TFormJS_FSD>());
    windows.registerWindow(QStringLiteral("TFormJS_TXD"), billWindowFactory<TFormJS_TXD>());
    windows.registerWindow(QStringLiteral("TFormJS_GBD"), billWindowFactory<TFormJS_GBD>());
    windows.registerWindow(QStringLiteral("TFormJS_KBD"), billWindowFactory<TFormJS_KBD>());
    windows.registerWindow(QStringLiteral("TFormJS_GFD"), billWindowFactory<TFormJS_GFD>());
    windows.registerWindow(QStringLiteral("TFormJS_KFD"), billWindowFactory<TFormJS_KFD>());
    // The fund transfer is a modal dialog: from the menu it starts a new
    // bill; made for a number (a report's jump, OpenBillByType) it shows it.
    const WindowFactory transfer = [](const WindowRequest& r) -> QWidget* {
        // The request's dm and ui are dereferenced unchecked, so a caller must set both.
        auto* form = new TFormJS_ZZD(*r.dm, *r.ui, r.parent);
        if (r.billNo.isEmpty())
            form->tbADDClick();
        else
            form->loadBill(r.billNo);
        return form;
    };
    windows.registerWindow(QStringLiteral("TFormJS_ZZD"), transfer);
    // The same factory under the bill type, so that a lookup by type also reaches the form. An
    // empty number still starts a new bill on this path.
    windows.registerBillWindow(QStringLiteral("ZZD"), transfer);
}

} // namespace lc
