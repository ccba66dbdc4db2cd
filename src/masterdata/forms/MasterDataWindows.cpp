/*
 * Fills the window registry with one factory per master-data window, keyed by the window's class
 * name as text. Registration builds no window: a factory runs later with a request that carries
 * the data module, the user interaction and a host. Windows come either from a small lambda that
 * calls the constructor itself or from the dialogFactory template. The SMS windows and the pickers
 * are added by their own functions at the end.
 */
#include "masterdata/forms/MasterDataWindows.h"

#include "core/WindowRegistry.h"
#include "masterdata/forms/ChoiceForms.h"
#include "masterdata/forms/CodeTableForm.h"
#include "masterdata/forms/GoodsCheckForms.h"
#include "masterdata/forms/ZL_InputPriceForm.h"
#include "masterdata/forms/OrgForms.h"
#include "masterdata/forms/ZL_SPForm.h"
#include "masterdata/forms/ZL_SPLBForm.h"
#include "masterdata/forms/ZL_YSForm.h"
#include "masterdata/forms/ZL_WLDWForm.h"
#include "masterdata/forms/ZL_YGForm.h"
#include "masterdata/forms/ZL_JSFSForm.h"
#include "masterdata/forms/ZL_KMForm.h"
#include "masterdata/forms/PriceManagerForm.h"
#include "masterdata/forms/PrintJQForm.h"
#include "masterdata/forms/PrintTMForm.h"
#include "masterdata/forms/ZpcxForms.h"
#include "masterdata/forms/SendSMSForms.h"

namespace lc {

void registerMasterDataWindows(WindowRegistry& windows)
{
    // The key is plain text that the compiler does not compare with the class, so renaming a class
    // means changing the key and whatever asks for it. The factory dereferences dm and ui, so a
    // request must carry both. This window also receives r.host, as TFormZL_WLDW and TFormZL_YG
    // do.
    windows.registerWindow(QStringLiteral("TFormZL_SP"), [](const WindowRequest& r) -> QWidget* {
        return new TFormZL_SP(*r.dm, *r.ui, r.host);
    });
    windows.registerWindow(QStringLiteral("TFormZL_SPLB"), [](const WindowRequest& r) -> QWidget* {
        return new TFormZL_SPLB(*r.dm, *r.ui);
    });
    windows.registerWindow(QStringLiteral("TFormZL_WLDW"), [](const WindowRequest& r) -> QWidget* {
        return new TFormZL_WLDW(*r.dm, *r.ui, r.host);
    });
    windows.registerWindow(QStringLiteral("TFormZL_DWLB"), [](const WindowRequest& r) -> QWidget* {
        return new TFormZL_DWLB(*r.dm, *r.ui);
    });
    windows.registerWindow(QStringLiteral("TFormZL_YS"), dialogFactory<TFormZL_YS>());
    windows.registerWindow(QStringLiteral("TFormCheckError"), dialogFactory<TFormCheckError>());
    windows.registerWindow(QStringLiteral("TFormCX_GHS"), dialogFactory<TFormCX_GHS>());
    windows.registerWindow(QStringLiteral("TFormZL_InputPrice"), dialogFactory<TFormZL_InputPrice>());
    windows.registerWindow(QStringLiteral("TFormZL_PP"), dialogFactory<TFormZL_PP>());
    windows.registerWindow(QStringLiteral("TFormZL_JLDW"), dialogFactory<TFormZL_JLDW>());
    windows.registerWindow(QStringLiteral("TFormZL_HYJB"), dialogFactory<TFormZL_HYJB>());
    windows.registerWindow(QStringLiteral("TFormZL_CZLX"), dialogFactory<TFormZL_CZLX>());
    // No parent is passed, so the constructor's default of nullptr applies; whoever asks for the
    // window has to take it over. The department window below works the same way.
    windows.registerWindow(QStringLiteral("TFormZL_CK"), [](const WindowRequest& r) -> QWidget* {
        return new TFormZL_CK(*r.dm, *r.ui);
    });
    windows.registerWindow(QStringLiteral("TFormZL_BM"), [](const WindowRequest& r) -> QWidget* {
        return new TFormZL_BM(*r.dm, *r.ui);
    });
    // Positions and commission rates are code-table dialogs, so they use the dialog template,
    // unlike the two tree windows above.
    windows.registerWindow(QStringLiteral("TFormZL_ZW"), dialogFactory<TFormZL_ZW>());
    windows.registerWindow(QStringLiteral("TFormZL_TCBL"), dialogFactory<TFormZL_TCBL>());
    windows.registerWindow(QStringLiteral("TFormZL_YG"), [](const WindowRequest& r) -> QWidget* {
        return new TFormZL_YG(*r.dm, *r.ui, r.host);
    });
    windows.registerWindow(QStringLiteral("TFormZL_JSFS"), [](const WindowRequest& r) -> QWidget* {
        return new TFormZL_JSFS(*r.dm, *r.ui);
    });
    windows.registerWindow(QStringLiteral("TFormZL_PY"), dialogFactory<TFormZL_PY>());
    windows.registerWindow(QStringLiteral("TFormZL_KM"), [](const WindowRequest& r) -> QWidget* {
        return new TFormZL_KM(*r.dm, *r.ui);
    });
    // The constructor loads the category tree and attempts a first summary, so database work
    // starts as soon as this factory runs.
    windows.registerWindow(QStringLiteral("TFormPriceManager"), [](const WindowRequest& r) -> QWidget* {
        return new TFormPriceManager(*r.dm, *r.ui);
    });
    windows.registerWindow(QStringLiteral("TFormZL_ZPCX"), dialogFactory<TFormZL_ZPCX>());
    windows.registerWindow(QStringLiteral("TFormZpcxManager"), [](const WindowRequest& r) -> QWidget* {
        return new TFormZpcxManager(*r.dm, *r.ui);
    });
    windows.registerWindow(QStringLiteral("TFormPrintJQ"), [](const WindowRequest& r) -> QWidget* {
        return new TFormPrintJQ(*r.dm, *r.ui);
    });
    windows.registerWindow(QStringLiteral("TFormPrintTM"), [](const WindowRequest& r) -> QWidget* {
        return new TFormPrintTM(*r.dm, *r.ui);
    });
    // Takes the same registry, so its windows are looked up in the same way as those above.
    registerSmsWindows(windows);
    // The code, employee, warehouse, colour and auxiliary-item pickers.
    registerMasterDataPickers();
}

} // namespace lc
