#pragma once

#include "core/WindowRegistry.h"

namespace lc {

// Registers the bill windows by their classes (TFormQC_KCD, TFormQC_WLD);
// the menu tree names the same classes. The shell calls it at start-up.
void registerBillWindows(WindowRegistry& windows);

// The factory of a bill window class: opened from the menu it starts empty;
// made for a bill number (a report's jump to the bill) it loads that bill.
template <typename Form>
WindowFactory billWindowFactory()
{
    return [](const WindowRequest& r) -> QWidget* {
        auto* form = new Form(*r.dm, *r.ui, r.parent);
        if (!r.billNo.isEmpty())
            form->loadBill(r.billNo);
        return form;
    };
}

} // namespace lc
