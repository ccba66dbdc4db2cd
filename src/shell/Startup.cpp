#include "shell/Startup.h"

#include "accountset/DemoSet.h"
#include "core/Registry.h"
#include "core/db/DbError.h"
#include "core/schema/SchemaDictionary.h"

#include <stdexcept>

namespace lc::shell {

StartupOptions parseStartupOptions(const QStringList& arguments)
{
    StartupOptions o;
    o.homeRoot = ProgramHome::resolveRoot(arguments);
    o.demo = arguments.contains(QStringLiteral("--demo"));
    return o;
}

ProgramHome prepareHome(const StartupOptions& options, Interaction& ui)
{
    ProgramHome home(options.homeRoot);
    const QString shipped = ProgramHome::shippedDataDir();
    try {
        home.fill(shipped);
        Registry::ensure(home, shipped);
        if (options.demo)
            accountset::ensureDemoAccountSet(home, ui);
    } catch (const db::DbError& e) {
        throw std::runtime_error(e.message().toStdString());
    } catch (const schema::SchemaError& e) {
        throw std::runtime_error(e.message().toStdString());
    }
    return home;
}

} // namespace lc::shell
