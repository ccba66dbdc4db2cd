#pragma once

namespace lc {

class WindowRegistry;

namespace accountset {

// Registers the account-set tool dialogs of the main menu: TFormZT_Option,
// TFormZT_QY, TFormChangeZT, TFormZT_Backup, TFormZT_Restore, TFormZT_Clear
// (whose backup offer opens this registry's TFormZT_Backup, so the registry
// must outlive the windows it makes) and TFormZT_InOut; and the
// database-logins window (TFormUserManager) as the management window's login
// manager.
void registerAccountSetToolWindows(WindowRegistry& registry);

} // namespace accountset
} // namespace lc
