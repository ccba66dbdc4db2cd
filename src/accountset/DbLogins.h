#pragma once

#include <QByteArray>
#include <QString>

namespace lc {

class Interaction;

namespace db {
class Database;
}

namespace accountset {

// The database logins of a PostgreSQL account set ("数据库登录用户维护"), so
// that stations need not connect as the server's administrator.
//
// The account set's database and its tables are owned by a group role
// (groupRoleName: the database name + "_owner", no login). "新建用户" makes a
// login role that is a member of that group, so it acts as the owner of the
// set; "修改密码" changes a login's password after a test connection with the
// old one has succeeded.
//
// A user name containing "md5" (case-sensitive) keeps as its password the
// upper-case hexadecimal MD5 of the typed one, which is what the login and
// the account-set switch send for such user ids. Role names are quoted, so
// "shop_md5" and "shop_MD5" are two roles.
//
// Passwords never reach the server as text: the statements carry the
// SCRAM-SHA-256 verifier computed here, as PostgreSQL's own clients do.
// Every statement runs on the connection given (the account set's database,
// connected as a role that may create roles and owns the set or is a
// superuser).
class DbLogins {
public:
    DbLogins(db::Database& main, Interaction& ui);

    // Whether the account set's database has login users of its own (server
    // roles with passwords) for the program to manage: a PostgreSQL set; a
    // SQLite file has none.
    static bool existOn(const db::Database& set);

    // "新建[&N]": checks the entries (messages of the window), creates the
    // group role when missing, hands it the database and its tables, and
    // creates the login in the group, all in one transaction. "新建用户成功！"
    // or "新建用户失败！原因：" + the error.
    bool createUser(const QString& userName, const QString& password, const QString& confirmation);

    // "修改[&M]": checks the entries, verifies the old password by a test
    // connection as that user, then sets the new one. "修改密码成功！" or
    // "修改密码失败！原因：" + the error.
    bool changePassword(const QString& userName, const QString& oldPassword, const QString& newPassword,
                        const QString& confirmation);

    static QString groupRoleName(const QString& databaseName);
    // The password a user name sends: the MD5 rule above, else the typed one.
    static QString sentPassword(const QString& userName, const QString& typed);
    // Whether a user name may become a role: 1..12 letters, digits and
    // underscores, not starting with a digit or "pg_".
    static bool isValidUserName(const QString& userName);

    // The SCRAM-SHA-256 verifier of a password ("SCRAM-SHA-256$<iterations>:
    // <salt>$<StoredKey>:<ServerKey>", base64 parts); a random salt when none
    // is given.
    static QString scramVerifier(const QString& password, QByteArray salt = {}, int iterations = 4096);
    // Whether a stored verifier belongs to the password.
    static bool scramVerifierMatches(const QString& verifier, const QString& password);

private:
    db::Database& m_db;
    Interaction& m_ui;
};

// While it lives, a connection to a PostgreSQL account set acts as the set's
// owner group (SET ROLE), so that the tables and columns it creates belong to
// the group and every login of the set may use them, whichever login ran the
// schema change. It first hands the group the tables this login owns itself
// (made by an earlier change that ran as the login). Nothing happens on
// SQLite, on a set without the group, or for a login that is not in it: the
// connection then acts as itself. Every schema change of the program runs
// inside one.
class OwnerRole {
public:
    // Throws db::DbError when the hand-over or the SET ROLE fails.
    explicit OwnerRole(db::Database& set);
    ~OwnerRole();
    OwnerRole(const OwnerRole&) = delete;
    OwnerRole& operator=(const OwnerRole&) = delete;

    // The role acted as; empty when the connection acts as itself.
    const QString& name() const { return m_role; }
    // The set's owner group when it exists and the connection's login may
    // act as it; empty otherwise.
    static QString of(db::Database& set);

private:
    db::Database& m_db;
    QString m_role;
};

} // namespace accountset
} // namespace lc
