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

    schema::SchemaDictionary dictionary();

private:
    db::Database& m_db;
};

} // namespace lc
