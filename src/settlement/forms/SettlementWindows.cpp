#include "settlement/forms/SettlementWindows.h"

#include "bills/forms/BillWindows.h"
#include "settlement/forms/JS_HXDForm.h"
#include "settlement/forms/JS_SKDForm.h"

namespace lc {

void registerSettlementWindows(WindowRegistry& windows)
{
    windows.registerWindow(QStringLiteral("TFormJS_SKD"), billWindowFactory<settlement::TFormJS_SKD>());
    windows.registerWindow(QStringLiteral("TFormJS_FKD"), billWindowFactory<settlement::TFormJS_FKD>());
    windows.registerWindow(QStringLiteral("TFormJS_HXD"), billWindowFactory<settlement::TFormJS_HXD>());
}

} // namespace lc
