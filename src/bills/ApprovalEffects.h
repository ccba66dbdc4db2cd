#pragma once

#include "bills/BillDescriptor.h"
#include "core/StockPosting.h"

#include <functional>
#include <optional>

namespace lc::bills {

// The stock movement of one line (approval direction), or nullopt for a
// line that moves no stock.
using LineMovement = std::function<std::optional<StockMovement>(const BillDocument&, int row)>;

// Posts the lines through the one stock engine (StockPosting), in the
// descriptor's line order; on un-approval every movement is reversed.
ApprovalEffect stockPostingEffect(LineMovement lineMovement);

// The opening partner balances: each line's amounts by its kind of amount
// (KXLX) added to (approval) or taken from (un-approval) the partner row by
// relative updates; WLYE follows. A partner that no longer exists is skipped.
ApprovalEffect openingPartnerBalanceEffect();

} // namespace lc::bills
