#pragma once

#include "core/Interaction.h"
#include "core/db/Database.h"
#include "core/schema/SchemaDictionary.h"

#include <QDate>

namespace lc::accountset {

struct CreationOptions {
    // Demonstration set: also loads the seed rows of the sample tables.
    bool demo = false;
    // Public/CM_MAX: number of extra integer columns C1..Cn (with CMFB) on
    // the line tables; 0 adds none.
    int cmMax = 0;
    // Folder of the seed files <table>.dat (ShareDATA of the program home).
    QString shareDataDir;
    // Demonstration sets only: a folder of further <table>.dat files loaded
    // after the seeds (rows that must never reach a formal set, such as stock);
    // a table found there takes these rows in place of its seed rows.
    QString demoDataDir;
};

// Generates a new account set from the schema dictionary: every table the
// dictionary marks for use, the fixed indexes, the extra line columns, the
// seed rows and the set's own copy of the dictionary. The work runs in one
// transaction on a database nobody else sees yet, so a failed creation never
// leaves half a set behind: a SQLite set is built in a temporary file and
// moved into place, a PostgreSQL set in a temporary database that is renamed.
class AccountSetCreator {
public:
    AccountSetCreator(const schema::SchemaDictionary& dictionary, Interaction& ui);

    // Creates (or, after the user agreed, replaces) a SQLite account set.
    bool createSqlite(const QString& path, const CreationOptions& options);
    // Creates (or replaces) a PostgreSQL database on the server that
    // `server` reaches (its database name is ignored; the maintenance
    // database "postgres" is used to create the new one).
    bool createPostgres(const db::ConnectionSpec& server, const QString& databaseName,
                        const CreationOptions& options);

    // The steps inside an open, empty database; asks the questions of a
    // failed table or seed file. Returns false when the user stopped.
    bool build(db::Database& db, const CreationOptions& options);

    // The tables that get the extra line columns, in order.
    static const QStringList& extraColumnTables();
    // Tables whose seed rows only a demonstration set loads.
    static QString sampleTables();
    // The indexes every set gets: name, then table and its columns (one
    // name or several separated by commas). An index whose table or columns
    // the set lacks is left out.
    static const QList<std::pair<QString, std::pair<QString, QString>>>& fixedIndexes();
    // Whether the table has every one of the comma-separated columns.
    static bool hasColumns(db::Database& db, const QString& table, const QString& columns);
    // Gives one of extraColumnTables() CMFB and C1..C<count> where it lacks them.
    static void addExtraLineColumns(db::Database& db, const QString& table, int count);

private:
    bool createTables(db::Database& db, const CreationOptions& options);
    bool loadSeeds(db::Database& db, const CreationOptions& options);
    bool loadFolder(db::Database& db, const QString& folder, bool skipSamples, bool replace);
    void loadSeedFile(db::Database& db, const QString& table, const QString& file);
    void copyDictionary(db::Database& db);
    void failed(const QString& error);

    const schema::SchemaDictionary& m_dict;
    Interaction& m_ui;
};

// A demonstration set keeps its books from the month it is made: its
// accounting period (GG_XTBL QYND, QYYF, DQYF) becomes the month of `today`
// and its opening account balances (QCKMD_ZB) are dated the first day of it,
// so the bills of the day fall into the open period. The seed rows enable
// the set.
void openDemoBooks(db::Database& db, const QDate& today);

// After rows were written with their own identity values: every identity
// column of `table` among `columns` follows the highest value stored
// (Database::followIdentity), so the next generated one does not collide.
void resyncIdentityColumns(db::Database& db, const schema::TableDef& table, const QStringList& columns);

} // namespace lc::accountset
