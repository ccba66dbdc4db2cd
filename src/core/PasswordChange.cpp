/*
 * Checks, sets and changes operator passwords, telling the user the outcome through Interaction.
 * checkCurrentPassword chooses between the administrator's and an employee's password, and both
 * the screen lock and the password change rely on it. Those two catch db::DbError and show it,
 * while checkCurrentPassword and replaceBuiltInAdminPassword let it pass to the caller.
 */
#include "core/PasswordChange.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Passwords.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Transaction.h"

namespace lc {

namespace {
}

bool checkCurrentPassword(db::Database& db, const IniFile& defaultIni, const LoginState& state,
                          const QString& typed)
{
    if (state.isAdmin())
        return checkAdminPassword(db, defaultIni, typed);
    return checkEmployeePassword(db, state.operatorCode, typed);
}

std::optional<QString> replaceBuiltInAdminPassword(db::Database& db, const IniFile& defaultIni, Interaction& ui,
                                                   const QString& caption)
{
    // Every refusal starts again at the first prompt, including a mismatch in the second one, so
    // both entries are always typed anew. The loop ends only by cancelling, by success or by an
    // exception.
    for (;;) {
        const std::optional<QString> fresh = ui.inputText(
            caption, QStringLiteral("您使用的是内置的管理员密码，请先设置新的管理员密码："), {}, true);
        // No value means the user cancelled; an empty string means an empty entry was confirmed,
        // which is refused below and asked again.
        if (!fresh)
            return std::nullopt;
        if (fresh->isEmpty()) {
            ui.message(caption, QStringLiteral("[新密码]还没有填写呢！"), MsgIcon::Warning);
            continue;
        }
        // Twelve characters pass and thirteen are refused. QString::size counts UTF-16 units, so a
        // character outside the basic plane counts as two.
        if (fresh->size() > MaxPasswordLength) {
            ui.message(caption, QStringLiteral("[新密码]不能超过%1个字符！").arg(MaxPasswordLength), MsgIcon::Warning);
            continue;
        }
        if (*fresh == adminDefaultPassword(defaultIni)) {
            ui.message(caption, QStringLiteral("[新密码]不能与内置的管理员密码相同！"), MsgIcon::Warning);
            continue;
        }
        const std::optional<QString> again =
            ui.inputText(caption, QStringLiteral("请再次输入新的管理员密码："), {}, true);
        if (!again)
            return std::nullopt;
        if (*again != *fresh) {
            ui.message(caption, QStringLiteral("[新密码]与[验证密码]不一致！，请重新填写！"), MsgIcon::Warning);
            continue;
        }
        // Stored before the success message, so a database error leaves this function without
        // claiming success.
        setAdminPassword(db, *fresh);
        ui.message(caption, QStringLiteral("管理员密码设置成功！"), MsgIcon::Information);
        return fresh;
    }
}

bool unlockScreen(TFormDM& dm, const QString& typed, Interaction& ui)
{
    try {
        if (checkCurrentPassword(dm.main(), dm.defaultIni(), dm.state(), typed))
            return true;
    } catch (const db::DbError& e) {
        // Returning here keeps a database failure from falling through to the wrong-password
        // message.
        ui.message(kPromptCaption, QStringLiteral("数据库连接失败，不能验证密码！原因：") + e.message(), MsgIcon::Warning);
        return false;
    }
    ui.message(kPromptCaption, QStringLiteral("密码错,请重新填写！"), MsgIcon::Warning);
    return false;
}

bool changeOperatorPassword(db::Database& db, const IniFile& defaultIni, const LoginState& state,
                            const QString& oldPassword, const QString& newPassword, const QString& confirmation,
                            Interaction& ui)
{
    try {
        if (!checkCurrentPassword(db, defaultIni, state, oldPassword)) {
            ui.message(kPromptCaption, QStringLiteral("[原密码]错，请重新填写！"), MsgIcon::Warning);
            return false;
        }
        if (newPassword.isEmpty()) {
            ui.message(kPromptCaption, QStringLiteral("[新密码]还没有填写呢！"), MsgIcon::Warning);
            return false;
        }
        if (newPassword != confirmation) {
            ui.message(kPromptCaption, QStringLiteral("[新密码]与[验证密码]不一致！，请重新填写！"), MsgIcon::Warning);
            return false;
        }
        // The transaction starts only once all checks have passed, so no refusal happens inside
        // it. isAdmin picks the same account that checkCurrentPassword has just verified.
        db::Transaction t(db);
        if (state.isAdmin())
            setAdminPassword(db, newPassword);
        else
            setEmployeePassword(db, state.operatorCode, newPassword);
        // The commit is still inside the try, so its failure is reported as a failed change; the
        // success message is reached only after it.
        t.commit();
    } catch (const db::DbError& e) {
        ui.message(kPromptCaption, QStringLiteral("密码更改失败！原因：") + e.message(), MsgIcon::Warning);
        return false;
    }
    ui.message(kPromptCaption, QStringLiteral("密码更改成功！"), MsgIcon::Information);
    return true;
}

} // namespace lc
