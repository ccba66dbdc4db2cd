#pragma once

#include <QChar>
#include <QString>
#include <QVariantList>

namespace lc {

class IniFile;
namespace db {
class Database;
}

// --- text transforms ---------------------------------------------------------

// The MD5 digest (RFC 1321) of the text's GBK bytes as 32 upper-case
// hexadecimal digits; what a PostgreSQL role whose name contains "md5" keeps
// as its password. Mode 'Q' wraps the result in single quotes; any other mode
// returns it bare. A character GBK cannot hold counts as '?'.
QString md5HexUpper(const QString& text, QChar mode = QChar());

// Hides a password the station keeps in Default.ini (SMS accounts). Each
// character is combined with a key that depends only on its position, so the
// result has the length of the text and scrambling it again gives the text
// back. Printable ASCII stays printable ASCII and Chinese characters stay
// Chinese characters; blanks, control characters and other characters are
// kept as they are, so a scrambled value survives a settings file (never a
// leading or trailing blank or a line break that the text did not have).
// Modes 0 and 1 behave the same; any other mode gives an empty text.
// Not a protection against anyone who has the program: login passwords are
// never stored this way.
QString scrambleText(const QString& text, int mode = 0);

// --- stored passwords --------------------------------------------------------

// A salted slow hash of the password (argon2id, interactive limits), as the
// self-describing text libsodium writes ("$argon2id$v=19$m=...").
QString hashPassword(const QString& plain);

// How much work hashPassword spends. Interactive, the default, is what every
// stored password of the program gets. Minimum is libsodium's lowest limits:
// test programs, which create and check many passwords, select it in their
// main() so that they run the same code quickly. A hash records its own
// limits, so verifyPassword checks either kind.
enum class PasswordHashCost { Interactive, Minimum };
void setPasswordHashCost(PasswordHashCost cost);

// Whether a stored value is such a hash (rather than a plain password left
// by old data).
bool isPasswordHash(const QString& stored);

// Whether the typed password matches a stored value: a hash is verified, a
// plain value is compared exactly (case-sensitive). An empty stored value
// matches only an empty typed password.
bool verifyPassword(const QString& typed, const QString& stored);
// Replaces a plain stored password (an employee's, a member card's) by its
// hash after a successful check: `sql` sets the hash (the first value) where
// the row still holds the plain value that was checked, so a concurrent
// change wins. A failure (an old
// database whose column is too short, a read-only set) is ignored: the check
// has succeeded. The nested transaction keeps a failed statement from
// spoiling a transaction of the caller on PostgreSQL.
void upgradeStoredPassword(db::Database& db, const QString& sql, const QString& plain, const QVariantList& where);

// The one check of an employee's password (login, lock screen, user switch,
// password change): BM_YG.MM of the employee with the code employeeCode.
// False when there is no such employee. After a successful check of a plain
// stored value the value is replaced by its hash (a failure to write it is
// ignored: the check has succeeded). Database errors of the look-up pass to
// the caller.
bool checkEmployeePassword(db::Database& db, const QString& employeeCode, const QString& typed);

// The same for the administrator: GG_XTBL.AdminPassword; when that is empty
// (or the table has no row) the expected password is the station setting
// Public/AdminDefaultPassword of Default.ini ("864" when missing or empty).
// The default is never written into GG_XTBL.
bool checkAdminPassword(db::Database& db, const IniFile& defaultIni, const QString& typed);

// The same check, telling which password matched: the stored one, or the
// built-in one (nothing stored yet). The first use of the built-in password
// must set a new one before anything else (replaceBuiltInAdminPassword).
enum class AdminPasswordMatch { Wrong, Stored, BuiltIn };
AdminPasswordMatch matchAdminPassword(db::Database& db, const IniFile& defaultIni, const QString& typed);

// The setting above and its default.
QString adminDefaultPassword(const IniFile& defaultIni);

// Store the hash of a new password (the password-change window).
// setAdminPassword adds the GG_XTBL row when the table has none.
void setEmployeePassword(db::Database& db, const QString& employeeCode, const QString& plain);
void setAdminPassword(db::Database& db, const QString& plain);

} // namespace lc
