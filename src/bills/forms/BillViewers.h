#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace lc {
class Interaction;
class TFormDM;
} // namespace lc

namespace lc::bills {

class BillController;

// The viewers an approved bill's window opens: the voucher the bill was
// booked to (调阅凭证, on the header's PZH) and the bill's settlement history
// (结算历程). The layers that own them register them when they are built;
// until then the bill windows keep the buttons disabled.
using BillViewer = std::function<void(TFormDM&, Interaction&, BillController&, QWidget* parent)>;

// Each setter returns the viewer it replaced; an empty function unregisters.
BillViewer setVoucherViewer(BillViewer viewer);
BillViewer setSettlementHistoryViewer(BillViewer viewer);
const BillViewer& voucherViewer();
const BillViewer& settlementHistoryViewer();

} // namespace lc::bills
