#pragma once

#include "core/db/Database.h"
#include "core/schema/SchemaDictionary.h"

#include <QDateTime>

namespace lc {

class ProgramHome;

// One account set of the station's list (a GG_ZT row).
struct AccountSetEntry {
    int xh = 0;
    QString name;          // MC
    QDateTime created;     // RQ
    int dbType = 0;        // 0 SQLite file, 1 PostgreSQL database
    QString dbName1;       // SQLite file (see Registry::sqlitePath)
    QString dbName2;       // PostgreSQL database name
    QString serverName;    // host[,port]
    QString userId;
    QString userPass;
    int timeOut = 15;
    int lineNo = 1;
    bool isDefault = false;
    int ztType = 0;        // 0 head office, other values a store
    QString detail;

    // A new row as the list proposes it: named after today's date.
    static AccountSetEntry proposed(const QDate& today, int position);
};

// The station's registry data/zt.db: the list of account sets (GG_ZT), the
// remembered logins (GG_DL) and the schema dictionary (TB_ZB, TB_MX).
class Registry {
public:
    explicit Registry(db::Database& zt) : m_db(zt) {}

    // The file of a SQLite account set: a bare name lies under the home's
    // DATA folder; a name without an extension gets ".db".
    static QString sqlitePath(const QString& programHome, const QString& dbName1);
    // "host[,port]" as GG_ZT.ServerName holds it.
    static QPair<QString, int> splitServerName(const QString& serverName);

    // Makes the registry file from the registry tables and the dictionary;
    // built in a temporary file and moved into place, readable by its owner
    // only (it holds database passwords).
    static void create(const QString& path, const schema::SchemaDictionary& registryTables,
                       const schema::SchemaDictionary& dictionary);
    // Creates data/zt.db of a home when it is missing; when the shipped
    // dictionary changed since, replaces the dictionary rows and adds any new
    // registry columns.
    static void ensure(const ProgramHome& home, const QString& shippedDataDir);

    QList<AccountSetEntry> accountSets();
    // Appends a row at the end of the list (XH = count + 1) and returns it.
    AccountSetEntry append(AccountSetEntry entry);
    // Makes the named set the only default one.
    void setDefault(const QString& name);

    // --- the management window's list (every edit is stored at once) ---
    // Writes every column of the row whose XH is entry.xh.
    void update(const AccountSetEntry& entry);
    // Deletes the row and numbers the rest 1..n again in their order.
    void remove(int xh);
    // The default tick of one row: ticking it clears the tick of every row
    // with another name (rows of the same name keep theirs).
    void setDefaultFlag(int xh, bool isDefault);
    // The SQLite path rule for a name a user typed, confined: a bare file
    // name lies under the home's DATA folder; otherwise only an absolute
    // path is taken. Empty, with `error` set, for a name that is a relative
    // path with folders, holds a ".." part or a control character, or names
    // a folder.
    static QString checkedSqlitePath(const QString& programHome, const QString& dbName1, QString* error);
    // The registry's administrator password (a hash kept in GG_ZTVER), which
    // the management window accepts in place of an account set's own before
    // anybody has logged in: nullopt when it was never offered, empty when
    // the user chose to set none.
    std::optional<QString> adminPasswordHash();
    void setAdminPasswordHash(const QString& hash);

    schema::SchemaDictionary dictionary();

private:
    db::Database& m_db;
};

} // namespace lc
