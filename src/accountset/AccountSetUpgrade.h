#pragma once

#include "core/Interaction.h"
#include "core/db/Database.h"
#include "core/schema/SchemaDictionary.h"

#include <QStringList>

namespace lc::accountset {

// One step of an upgrade that failed with an error other than "already
// exists". line is the script line (from 1), 0 for the dictionary steps.
struct UpgradeFailure {
    int line = 0;
    QString statement;
    QString reason;
};

struct UpgradeReport {
    int changes = 0; // schema steps done, rows changed, folders made or files moved
    QList<UpgradeFailure> failures;
    bool stamped = false;
};

// The database upgrade ("账套升级") of one open account set:
// 1. the schema is brought to the dictionary: missing tables are created
//    (a line table of extraColumnTables() with the extra line columns the
//    set's other line tables have), missing columns added, varchar columns narrower than the dictionary
//    widened (PostgreSQL: alter column; SQLite: the table is rebuilt with
//    its rows), the fixed indexes made, and the set's own dictionary copy
//    (GG_TB_ZB/GG_TB_MX) replaced when it differs;
// 2. the script runs line by line: "[ZT]" makes the registry the target of
//    the following lines, "[DB]" the account set (the target before any
//    marker); markers are compared exactly; other non-empty lines not
//    starting with "--" are one statement each. Registry lines are skipped
//    when no registry is given;
// 3. the print-format folders are arranged under "自定义打印格式";
// 4. when no step failed, GG_XTBL.SoftVersion is stamped with the program's
//    version (an empty stamp or one beginning with "Ver" that is not newer).
// On PostgreSQL the whole run acts as the set's owner group (OwnerRole), so
// the tables it creates belong to the group whichever login runs it.
// Errors that only say an object or row already exists are ignored, so the
// upgrade may run any number of times; any other error is reported and the
// stamp is not written.
class AccountSetUpgrade {
public:
    // registry: the registry connection, or nullptr (its script lines are
    // then skipped). dictionary: the schema the set is brought to.
    AccountSetUpgrade(db::Database& set, db::Database* registry, const schema::SchemaDictionary& dictionary,
                      const QString& programHome);

    // The built-in script: the fixed changes that are data, not schema.
    static QString builtInScript();
    // Whether a database error only says that the object or row is there.
    static bool isAlreadyExists(const QString& message);

    UpgradeReport run(const QString& script);
    // run(), then "账套升级成功！" or the failures.
    bool runAndReport(const QString& script, Interaction& ui);
    static QString failureText(const UpgradeReport& report);

    // The steps (run() calls them in this order).
    int bringSchemaUpToDate(QList<UpgradeFailure>& failures);
    int runScript(const QString& script, QList<UpgradeFailure>& failures);
    int arrangePrintFormatFolders();
    // The condition items (GG_CXXM) of ShareDATA/GG_CXXM.dat in the program
    // home that the set lacks, by key and position; present rows are kept.
    int addMissingConditionItems(QList<UpgradeFailure>& failures);
    // The shipped print formats (GG_PZ, GG_BB) of ShareDATA in the program
    // home that the set lacks, by ShortName or ID; a present row whose
    // FileData is still NULL takes the shipped template.
    int addMissingPrintFormats(QList<UpgradeFailure>& failures);
    // The statement definitions (GG_LRB, GG_ZCFZB) of ShareDATA in the program
    // home, for a set whose definition table is still empty.
    int seedEmptyStatementDefinitions(QList<UpgradeFailure>& failures);
    // Returns the number of rows stamped.
    int stampVersion();

private:
    // The rows of ShareDATA/<table>.dat in the program home that match no row
    // of the set on any of `keys` (each a list of columns); with `fillEmpty`,
    // a present row (matched on the first key) whose first column of it is
    // NULL takes the file's values of those columns.
    int addMissingSeedRows(const QString& table, const QList<QStringList>& keys, QList<UpgradeFailure>& failures,
                           const QStringList& fillEmpty = {});
    int upgradeTable(const schema::TableDef& table);
    void rebuildSqliteTable(const schema::TableDef& table);
    bool indexExists(const QString& index);
    // The number of extra line columns C1..Cn of the set's line tables, -1
    // when they have none (not even CMFB).
    int extraLineColumnCount();
    int refreshDictionaryCopy();

    db::Database& m_set;
    db::Database* m_registry;
    const schema::SchemaDictionary& m_dict;
    QString m_home;
};

} // namespace lc::accountset
