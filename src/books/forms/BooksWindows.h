#pragma once

namespace lc {
class WindowRegistry;
}

namespace lc::books {

// Registers the voucher generation dialog, the month-end carry-forward and
// the bills' voucher viewer (调阅凭证).
void registerBooksWindows(WindowRegistry& registry);

} // namespace lc::books
