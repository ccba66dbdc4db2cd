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

// "--help" or "-h" among the program's arguments (argv as main has it, before
// any application object: the usage needs no display).
bool asksForUsage(int argc, const char* const* argv);
// What "lanchuan --help" prints.
QString usageText();

// Prepares the program home: folders, shipped files, the registry and (with
// --demo) the demonstration account set. Throws std::runtime_error with a
// message for the user when the home cannot be prepared.
ProgramHome prepareHome(const StartupOptions& options, Interaction& ui);

// The process-wide formats: Chinese locale; dates are always written with
// explicit "yyyy-MM-dd" / "HH:mm:ss" formats in this program.
void applyLocaleFormats();

// Qt's own Chinese texts (qtbase_zh_CN from Qt's translations folder) for
// the standard dialogs: file and print dialogs, button boxes. Needs the
// application object; returns whether the translation was found.
bool installQtTranslations();

// What every window shares from the start: Qt's Chinese texts and the Alt
// keys of marked captions (MnemonicKeys). Needs a QApplication.
void prepareWindows();

// The style of a branding (the stand-in for the skins): branding 0 and 1 the
// blue scheme, branding 2 the second scheme. Needs a QApplication.
void applySkin(int brandNo);
// Which of the three schemes a branding shows.
int skinIndex(int brandNo);

// The whole run after the application object exists: branding, the
// single-instance guard, the home, the data module, the skin, the login, the
// main window and the event loop. Returns the exit code.
int runProgram(const QStringList& arguments);

} // namespace lc::shell
