#pragma once

namespace lc {

class WindowRegistry;

namespace interchange {

// Registers the interchange window (TFormZT_JK, "数据接口").
void registerInterchangeWindows(WindowRegistry& registry);

} // namespace interchange
} // namespace lc
