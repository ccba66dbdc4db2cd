#pragma once

namespace lc {

class WindowRegistry;

namespace accountset {

// Registers the account-set tool dialogs of the main menu: TFormZT_Option,
// TFormZT_QY, TFormChangeZT, TFormZT_Backup and TFormZT_Restore; and the
// database-logins window (TFormUserManager) as the management window's login
// manager.
void registerAccountSetToolWindows(WindowRegistry& registry);

} // namespace accountset
} // namespace lc
