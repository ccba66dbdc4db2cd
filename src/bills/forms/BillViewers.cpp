/*
 * Keeps one replaceable callback per viewer in a function-local static, built on first use, so
 * registering during another unit's static initialisation works; the setters swap and the getters
 * return live references.
 */
#include "bills/forms/BillViewers.h"

#include <utility>

namespace lc::bills {

namespace {

BillViewer& voucher()
{
    static BillViewer viewer;
    return viewer;
}

BillViewer& history()
{
    static BillViewer viewer;
    return viewer;
}

} // namespace

BillViewer setVoucherViewer(BillViewer viewer)
{
    return std::exchange(voucher(), std::move(viewer));
}

BillViewer setSettlementHistoryViewer(BillViewer viewer)
{
    return std::exchange(history(), std::move(viewer));
}

const BillViewer& voucherViewer()
{
    return voucher();
}

const BillViewer& settlementHistoryViewer()
{
    return history();
}

} // namespace lc::bills
