#pragma once

namespace lc {
class WindowRegistry;
}

namespace lc::shell {

// Registers the shell's own maintenance and help windows with a window
// registry: rights setup (TFormSetupQX), password change
// (TFormChangePass), screen lock (TFormLockScreen), announcement (TFormMsg),
// SQL console (TFormFxq), system log (TFormSystemLog), about box
// (TFormAbout), questions and answers (TFormRjyl) and the operation guide
// (TFormOperationGuide). The start-up calls it before the main window is
// made, so their menu items are enabled by the rights alone.
void registerAdminWindows(WindowRegistry& registry);

} // namespace lc::shell
