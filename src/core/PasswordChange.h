#pragma once

#include <QString>

#include <optional>

namespace lc {

class IniFile;
class Interaction;
struct LoginState;
class TFormDM;
namespace db {
class Database;
}

// The password-change dialog and the screen lock, through the one password
// routine of core/Passwords.h: the administrator ("admin") has
// GG_XTBL.AdminPassword (empty = the station's default administrator
// password), every other operator BM_YG.MM of operatorCode; both are stored
// as salted hashes.

// The longest password the edits take.
constexpr int MaxPasswordLength = 12;

// Whether `typed` is the current operator's stored password. The lock
// screen uses it, so after a change the new password unlocks. Database
// errors throw db::DbError.
bool checkCurrentPassword(db::Database& db, const IniFile& defaultIni, const LoginState& state,
                          const QString& typed);

// The screen lock's check of a typed password against the current
// operator's (checkCurrentPassword on the main connection; a lost connection
// is reopened and the check repeated). True unlocks. A wrong password shows
// "密码错,请重新填写！"; a database that cannot be reached shows
// "数据库连接失败，不能验证密码！原因：" + the error instead, never the
// wrong-password text. Messages use the caption "提示：".
bool unlockScreen(TFormDM& dm, const QString& typed, Interaction& ui);

// The first use of the built-in administrator password (GG_XTBL has none
// stored; see matchAdminPassword): before anything else a new administrator
// password is asked for (a hidden input box "您使用的是内置的管理员密码，
// 请先设置新的管理员密码：", then "请再次输入新的管理员密码："), refused while
// empty, equal to the built-in one or unlike its confirmation (asked again),
// and its hash stored. Returns the new password; nullopt when the user
// cancelled (nothing stored: the caller refuses what it was about to do).
// Database errors are thrown.
std::optional<QString> replaceBuiltInAdminPassword(db::Database& db, const IniFile& defaultIni, Interaction& ui,
                                                   const QString& caption);

// The password change of the current operator: the old password must be the
// stored one ("[原密码]错，请重新填写！"), the new one not empty
// ("[新密码]还没有填写呢！") and equal to the confirmation
// ("[新密码]与[验证密码]不一致！，请重新填写！"); then the new password's hash
// is stored and "密码更改成功！" shown. Messages use the caption "提示：",
// refusals the warning icon. Returns whether the password was changed.
// Database errors are shown as "密码更改失败！原因：" + the error text.
bool changeOperatorPassword(db::Database& db, const IniFile& defaultIni, const LoginState& state,
                            const QString& oldPassword, const QString& newPassword, const QString& confirmation,
                            Interaction& ui);

} // namespace lc
