#include "accountset/forms/AccountSetWindows.h"

#include "accountset/forms/ZT_SetupForm.h"
#include "accountset/forms/ZT_UpdateDBForm.h"
#include "core/DataModule.h"
#include "core/WindowRegistry.h"
#include "core/db/DbError.h"

namespace lc::accountset {

void openAccountSetSetup(QWidget* parent, TFormDM& dm, Interaction& ui, SetupOrigin origin)
{
    db::Database* registry = nullptr;
    try {
        registry = &dm.registry();
    } catch (const db::DbError& e) {
        ui.message(QStringLiteral("提示："), QStringLiteral("读取账套配置信息失败！原因：") + e.message(), MsgIcon::Warning);
        return;
    }
    // Before a login the main connection serves nobody; closed, it cannot
    // keep a set that is about to be replaced open (the login connects
    // again after the window).
    if (origin == SetupOrigin::LoginDialog)
        dm.closeMain();
    TFormZT_Setup window(dm.home(), *registry, dm.defaultIni(), ui, origin,
                         origin == SetupOrigin::LoggedIn ? &dm.state() : nullptr, parent);
    window.exec();
}

void registerAccountSetWindows(WindowRegistry& windows)
{
    windows.registerWindow(QStringLiteral("TFormZT_Setup"), [](const WindowRequest& r) -> QWidget* {
        try {
            return new TFormZT_Setup(r.dm->home(), r.dm->registry(), r.dm->defaultIni(), *r.ui,
                                     SetupOrigin::LoggedIn, &r.dm->state(), r.parent);
        } catch (const db::DbError& e) {
            r.ui->message(QStringLiteral("提示："), QStringLiteral("读取账套配置信息失败！原因：") + e.message(),
                          MsgIcon::Warning);
            return nullptr;
        }
    });
    windows.registerWindow(QStringLiteral("TFormZT_UpdateDB"), [](const WindowRequest& r) -> QWidget* {
        try {
            // The dictionary is read from the registry; the registry's own
            // script lines are not run from the main menu.
            db::Database zt(db::ConnectionSpec::sqlite(r.dm->home().registryPath()));
            zt.open();
            schema::SchemaDictionary dictionary = Registry(zt).dictionary();
            zt.close();
            return TFormZT_UpdateDB::CreateForUser(r.dm->main(), std::move(dictionary), r.dm->home().root(),
                                                   r.dm->state(), *r.ui, r.parent);
        } catch (const db::DbError& e) {
            r.ui->message(QStringLiteral("提示"), QStringLiteral("打开账套升级失败！原因：") + e.message(),
                          MsgIcon::Warning);
            return nullptr;
        }
    });
}

} // namespace lc::accountset
