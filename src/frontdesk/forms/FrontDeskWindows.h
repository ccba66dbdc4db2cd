#pragma once

namespace lc {
class WindowRegistry;
}

namespace lc::frontdesk {

// The front desk's windows: 前台销售 (TFormXS_XSD_POS, a modal window made
// for each use; a request with a bill number opens that bill), 交接班
// (TFormXS_JBD) and the settlement lines of a handover (TFormXS204, also
// the bill dispatcher's JBD window).
void registerFrontDeskWindows(WindowRegistry& registry);

} // namespace lc::frontdesk
