/*
 * Opens five purchase reports as windows that differ only in the ReportDefinition they hand to
 * ReportWindow; the constructors add nothing of their own, so filters, summing, printing and
 * drill-down all come from that frame. The file also holds the function that fills the window
 * registry: it enters these five and then passes the same registry on to the sales, money and
 * partner groups, so a caller needs just this one call for the four groups.
 */
#include "reports/forms/PurchaseReportForms.h"
#include "reports/forms/MoneyReportForms.h"

#include "core/WindowRegistry.h"
#include "reports/PurchaseReports.h"
#include "reports/forms/PartnerReportForms.h"
#include "reports/forms/SalesReportForms.h"

namespace lc::reports {

TFormCG001::TFormCG001(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : ReportWindow(purchaseOrderSummary(), dm, ui, host, parent)
{
}
TFormCG002::TFormCG002(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : ReportWindow(purchaseOrderDetail(), dm, ui, host, parent)
{
}
TFormCG101::TFormCG101(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : ReportWindow(purchaseReceiptSummary(), dm, ui, host, parent)
{
}
TFormCG102::TFormCG102(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : ReportWindow(purchaseReceiptDetail(), dm, ui, host, parent)
{
}
TFormCG103::TFormCG103(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : ReportWindow(purchasePriceHistory(), dm, ui, host, parent)
{
}

void registerReportWindows(WindowRegistry& registry)
{
    // Each string is the key its window is registered under and is paired by hand with the
    // template argument beside it, so a renamed class needs both changed.
    registry.registerWindow(QStringLiteral("TFormCG001"), reportWindowFactory<TFormCG001>());
    registry.registerWindow(QStringLiteral("TFormCG002"), reportWindowFactory<TFormCG002>());
    registry.registerWindow(QStringLiteral("TFormCG101"), reportWindowFactory<TFormCG101>());
    registry.registerWindow(QStringLiteral("TFormCG102"), reportWindowFactory<TFormCG102>());
    registry.registerWindow(QStringLiteral("TFormCG103"), reportWindowFactory<TFormCG103>());
    registerSalesReportWindows(registry);
    registerMoneyReportWindows(registry);
    registerPartnerReportWindows(registry);
}

} // namespace lc::reports
