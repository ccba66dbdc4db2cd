#pragma once

namespace lc {

class WindowRegistry;

// Registers the master-data windows by their classes (TFormZL_SP,
// TFormZL_SPLB, TFormZL_YS, TFormZL_PP, TFormZL_JLDW, TFormZL_HYJB,
// TFormZL_CZLX); the menu tree names the same classes. The shell calls it
// at start-up.
void registerMasterDataWindows(WindowRegistry& windows);

} // namespace lc
