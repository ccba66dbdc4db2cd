#pragma once

namespace lc {
class WindowRegistry;

// Registers the settlement bill windows (TFormJS_SKD, TFormJS_FKD,
// TFormJS_HXD) by their classes; the menu tree names the same classes. The
// shell calls it at start-up, after registerBillWindows.
void registerSettlementWindows(WindowRegistry& windows);
} // namespace lc
