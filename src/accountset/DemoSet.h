#pragma once

#include "core/Interaction.h"
#include "core/Registry.h"

namespace lc {
class ProgramHome;
}

namespace lc::accountset {

// The demonstration account set that a fresh station starts on: a SQLite
// file DATA/demo.db registered as "演示账套" and preselected at login.
// Creates and registers it when the registry has no set of that name.
// Returns the registry entry.
AccountSetEntry ensureDemoAccountSet(const ProgramHome& home, Interaction& ui);

} // namespace lc::accountset
