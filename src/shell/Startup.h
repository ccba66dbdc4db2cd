#pragma once

#include "core/Interaction.h"
#include "platform/ProgramHome.h"

#include <QStringList>

namespace lc::shell {

struct StartupOptions {
    QString homeRoot;
    // --demo: make sure the demonstration account set exists and is the default.
    bool demo = false;
};

StartupOptions parseStartupOptions(const QStringList& arguments);

// Prepares the program home: folders, shipped files, the registry and (with
// --demo) the demonstration account set. Throws std::runtime_error with a
// message for the user when the home cannot be prepared.
ProgramHome prepareHome(const StartupOptions& options, Interaction& ui);

} // namespace lc::shell
