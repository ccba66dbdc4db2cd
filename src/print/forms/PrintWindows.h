#pragma once

namespace lc {

class WindowRegistry;

namespace print {

// Registers the global print-format windows (TFormPrintFormat_DJ,
// TFormPrintFormat_BB) for the main menu; the shell calls it at start-up.
void registerPrintWindows(WindowRegistry& registry);

} // namespace print
} // namespace lc
