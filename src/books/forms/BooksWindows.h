#pragma once

#include <QString>

class QWidget;

namespace lc {
class Interaction;
class TFormDM;
class WindowRegistry;
} // namespace lc

namespace lc::books {

// Registers the voucher generation dialog, the month-end carry-forward, the
// voucher query, the attendance clock, the wage sheet and the bills' voucher
// viewer (调阅凭证).
void registerBooksWindows(WindowRegistry& registry);

// Shows one voucher by its id, read-only, with the other vouchers of its
// number (every window that opens a voucher goes through here).
void openVoucher(TFormDM& dm, Interaction& ui, const QString& id, QWidget* parent);

} // namespace lc::books
