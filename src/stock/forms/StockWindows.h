#pragma once

namespace lc {

class WindowRegistry;

// Registers the stock bill windows (TFormKC_BSD, TFormKC_BYD, TFormKC_DBD)
// and the transfer-in confirmation (TFormKC_DRQR) by their classes; the
// menu tree names the same classes. The shell calls it at start-up.
void registerStockWindows(WindowRegistry& windows);

} // namespace lc
