/*
 * Hooks a factory for the exchange window into the registry; it yields no widget when the request
 * lacks a data module or user interface, or when a database error, which is shown to the user,
 * stops construction.
 */
#include "interchange/forms/InterchangeWindows.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/WindowRegistry.h"
#include "core/db/DbError.h"
#include "interchange/forms/ZT_JKForm.h"

namespace lc::interchange {

void registerInterchangeWindows(WindowRegistry& registry)
{
    registry.registerWindow(QStringLiteral("TFormZT_JK"), [](const WindowRequest& r) -> QWidget* {
        if (!r.dm || !r.ui)
            return nullptr;
        try {
            return new TFormZT_JK(*r.dm, *r.ui);
        } catch (const db::DbError& e) {
            r.ui->message(QStringLiteral("提示"), e.message(), MsgIcon::Warning);
            return nullptr;
        }
    });
}

} // namespace lc::interchange
