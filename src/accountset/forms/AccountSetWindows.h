#pragma once

#include "accountset/AccountSetSetup.h"

class QWidget;

namespace lc {
class TFormDM;
class WindowRegistry;
} // namespace lc

namespace lc::accountset {

// Opens the account-set management window modally on the data module's
// registry ("账套[&A]" of the login dialog: origin LoginDialog).
void openAccountSetSetup(QWidget* parent, TFormDM& dm, Interaction& ui, SetupOrigin origin);

// Registers TFormZT_Setup and TFormZT_UpdateDB (the main menu's "账套升级")
// in the window registry.
void registerAccountSetWindows(WindowRegistry& windows);

} // namespace lc::accountset
