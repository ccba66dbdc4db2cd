#pragma once

namespace lc {

class WindowRegistry;

// Registers the bill windows by their classes (TFormQC_KCD, TFormQC_WLD);
// the menu tree names the same classes. The shell calls it at start-up.
void registerBillWindows(WindowRegistry& windows);

} // namespace lc
