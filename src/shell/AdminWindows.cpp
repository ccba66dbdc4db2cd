/*
 * Gives the registry one factory for each of the shell's own windows, keyed by class name. Windows
 * with the usual constructor share the dialogFactory template; the others have a small lambda
 * because their constructors take different arguments. A window is made when its factory is
 * called, not at registration.
 */
#include "shell/AdminWindows.h"

#include "core/WindowRegistry.h"
#include "shell/AboutForm.h"
#include "shell/ChangePassForm.h"
#include "shell/FxqForm.h"
#include "shell/LockScreenForm.h"
#include "shell/MsgForm.h"
#include "shell/OperationGuideForm.h"
#include "shell/RjylForm.h"
#include "shell/SetupQXForm.h"
#include "shell/SystemLogForm.h"

namespace lc::shell {

void registerAdminWindows(WindowRegistry& registry)
{
    registry.registerWindow(QStringLiteral("TFormSetupQX"), [](const WindowRequest& r) -> QWidget* {
        // Takes the request's host, where the dialogs below take its parent.
        return new TFormSetupQX(*r.dm, *r.ui, r.host);
    });
    registry.registerWindow(QStringLiteral("TFormChangePass"), dialogFactory<TFormChangePass>());
    registry.registerWindow(QStringLiteral("TFormLockScreen"), dialogFactory<TFormLockScreen>());
    registry.registerWindow(QStringLiteral("TFormMsg"), dialogFactory<TFormMsg>());
    registry.registerWindow(QStringLiteral("TFormFxq"), [](const WindowRequest& r) -> QWidget* {
        // Made without a parent, so it belongs to whoever called the factory until that caller
        // gives it one.
        return new TFormFxq(*r.dm, *r.ui);
    });
    registry.registerWindow(QStringLiteral("TFormSystemLog"), [](const WindowRequest& r) -> QWidget* {
        return new TFormSystemLog(*r.dm, *r.ui);
    });
    registry.registerWindow(QStringLiteral("TFormAbout"), [](const WindowRequest& r) -> QWidget* {
        return new TFormAbout(*r.dm, r.parent);
    });
    registry.registerWindow(QStringLiteral("TFormRjyl"), [](const WindowRequest& r) -> QWidget* {
        return new TFormRjyl(*r.dm, *r.ui);
    });
    registry.registerWindow(QStringLiteral("TFormOperationGuide"), [](const WindowRequest& r) -> QWidget* {
        // This constructor takes the parent before the interaction, and the interaction as a
        // pointer.
        return new TFormOperationGuide(*r.dm, r.parent, r.ui);
    });
}

} // namespace lc::shell
