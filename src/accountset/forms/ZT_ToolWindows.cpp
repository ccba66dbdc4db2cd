/*
 * Fills the window registry with factories that open the account-set windows by name. They all
 * build through guardedDialogFactory() and give nullptr when a window cannot be created; three of
 * them then set up the new window's part in backups. Some factories hold a reference to the
 * registry that stores them. The handler for database logins is installed here as well.
 */
#include "accountset/forms/ZT_ToolWindows.h"

#include "accountset/forms/ChangeZTForm.h"
#include "accountset/forms/ZT_BackupForm.h"
#include "accountset/forms/ZT_ClearInOutForm.h"
#include "accountset/forms/ZT_JZForm.h"
#include "accountset/forms/ZT_OptionForm.h"
#include "accountset/forms/UserManagerForm.h"
#include "accountset/forms/ZT_QYForm.h"
#include "accountset/forms/ZT_SetupForm.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/WindowRegistry.h"

namespace lc::accountset {

namespace {
// Form needs a constructor taking the data module, the interaction and a parent. A DbError thrown
// during construction becomes a message and nullptr, so callers must test the result; other
// exceptions pass through.
template <typename Form>
WindowFactory guardedDialogFactory()
{
    return [](const WindowRequest& r) -> QWidget* {
        if (!r.dm || !r.ui)
            return nullptr;
        try {
            return new Form(*r.dm, *r.ui, r.parent);
        } catch (const db::DbError& e) {
            r.ui->message(QStringLiteral("提示"), e.message(), MsgIcon::Warning);
            return nullptr;
        }
    };
}
} // namespace

void registerAccountSetToolWindows(WindowRegistry& registry)
{
    registry.registerWindow(QStringLiteral("TFormZT_Option"), guardedDialogFactory<TFormZT_Option>());
    registry.registerWindow(QStringLiteral("TFormZT_QY"), guardedDialogFactory<TFormZT_QY>());
    registry.registerWindow(QStringLiteral("TFormChangeZT"), guardedDialogFactory<TFormChangeZT>());
    registry.registerWindow(QStringLiteral("TFormZT_Backup"), [](const WindowRequest& r) -> QWidget* {
        // qobject_cast turns nullptr into nullptr, so the setting is skipped when the window could
        // not be built.
        QWidget* w = guardedDialogFactory<TFormZT_Backup>()(r);
        // Mode "退出": the backup the exit question offered.
        if (auto* form = qobject_cast<TFormZT_Backup*>(w))
            form->setCloseAfterBackup(r.mode == QString::fromUtf8(BackupAtExitMode));
        return w;
    });
    registry.registerWindow(QStringLiteral("TFormZT_Restore"), guardedDialogFactory<TFormZT_Restore>());
    registry.registerWindow(QStringLiteral("TFormZT_InOut"), guardedDialogFactory<TFormZT_InOut>());
    // The clearing window offers the backup window of the same registry.
    registry.registerWindow(QStringLiteral("TFormZT_Clear"), [&registry](const WindowRequest& r) -> QWidget* {
        auto* form = qobject_cast<TFormZT_Clear*>(guardedDialogFactory<TFormZT_Clear>()(r));
        if (form) {
            // These refer to the objects behind the request and not to the request itself, because
            // the callback runs after this factory has returned. A non-null form proves that both
            // pointers were set.
            TFormDM& dm = *r.dm;
            Interaction& ui = *r.ui;
            form->setBackupOffer([&registry, &dm, &ui, form] { return runBackupWindow(registry, dm, ui, form); });
        }
        return form;
    });
    // The year-end offers the backup window of the same registry.
    registry.registerWindow(QStringLiteral("TFormZT_JZ"), [&registry](const WindowRequest& r) -> QWidget* {
        auto* form = qobject_cast<TFormZT_JZ*>(guardedDialogFactory<TFormZT_JZ>()(r));
        if (form) {
            TFormDM& dm = *r.dm;
            Interaction& ui = *r.ui;
            form->setBackupOffer([&registry, &dm, &ui, form] { return runBackupWindow(registry, dm, ui, form); });
        }
        return form;
    });
    // The management window's "PostgreSQL数据库登录用户维护".
    TFormZT_Setup::setLoginManager([](QWidget* parent, db::Database& db, Interaction& ui) {
        if (!TFormUserManager::availableFor(db))
            return;
        // The window is local and exec() blocks, so it is gone before the caller releases db.
        TFormUserManager form(db, ui, parent);
        form.exec();
    });
}

} // namespace lc::accountset
