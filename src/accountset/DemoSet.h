#pragma once

#include "core/Interaction.h"
#include "core/Registry.h"

namespace lc {
class ProgramHome;
}

namespace lc::accountset {

// The demonstration account set that a fresh station starts on: a SQLite
// file DATA/demo.db registered as "演示账套" and preselected at login.
// Creates and registers it when the registry has no set of that name, and
// then gives the station the demonstration's settings it lacks
// (applyDemoStationDefaults). Returns the registry entry.
AccountSetEntry ensureDemoAccountSet(const ProgramHome& home, Interaction& ui);

// Writes every key of the home's demo/Default.ini (shipped in data/demo) that
// the station's Default.ini does not have: the settlement method a walk-in
// sale at the till is paid by. Keys the station has are kept.
void applyDemoStationDefaults(const ProgramHome& home);

} // namespace lc::accountset
