/*
 * Finds or builds the demonstration account set and hands back its registry entry. A set counts as
 * present only when both its entry and its SQLite file exist; otherwise the file is created, the
 * station's settings are topped up, and an entry is reused or appended. The registry is written
 * last, so a failed creation registers nothing.
 */
#include "accountset/DemoSet.h"

#include "accountset/AccountSetCreator.h"
#include "platform/IniFile.h"
#include "platform/ProgramHome.h"

#include <QFileInfo>
#include <stdexcept>

namespace lc::accountset {

void applyDemoStationDefaults(const ProgramHome& home)
{
    const QString file = home.path(QStringLiteral("demo/Default.ini"));
    if (!QFileInfo::exists(file))
        return;
    const IniFile demo(file);
    IniFile station(home.defaultIni());
    for (const QString& section : demo.sections()) {
        for (const auto& [key, value] : demo.sectionValues(section)) {
            // Tested key by key, so a section the station has in part still gets the keys it
            // lacks.
            if (!station.valueExists(section, key))
                station.writeString(section, key, value);
        }
    }
}

AccountSetEntry ensureDemoAccountSet(const ProgramHome& home, Interaction& ui)
{
    const QString name = QStringLiteral("演示账套");
    db::Database zt(db::ConnectionSpec::sqlite(home.registryPath()));
    zt.open();
    Registry registry(zt);
    for (const AccountSetEntry& e : registry.accountSets()) {
        // An entry whose file is gone is not returned here: the file is made again below and the
        // second search reuses the entry, so the name is not registered twice.
        if (e.name == name && QFileInfo::exists(Registry::sqlitePath(home.root(), e.dbName1)))
            return e;
    }
    const schema::SchemaDictionary dict = registry.dictionary();
    AccountSetCreator creator(dict, ui);
    CreationOptions options;
    options.demo = true;
    options.shareDataDir = home.shareDataDir();
    options.demoDataDir = home.path(QStringLiteral("demo"));
    const QString file = QStringLiteral("demo.db");
    const QString path = Registry::sqlitePath(home.root(), file);
    if (!creator.createSqlite(path, options))
        throw std::runtime_error(QStringLiteral("演示账套没有创建成功，程序不能继续运行。").toStdString());
    applyDemoStationDefaults(home);

    for (const AccountSetEntry& e : registry.accountSets())
        if (e.name == name)
            return e;
    AccountSetEntry e = AccountSetEntry::proposed(QDate::currentDate(), 0);
    e.name = name;
    e.dbType = 0;
    e.dbName1 = file;
    e.detail = QStringLiteral("演示数据");
    e = registry.append(e);
    registry.setDefault(name);
    e.isDefault = true;
    return e;
}

} // namespace lc::accountset
