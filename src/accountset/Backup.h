#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace lc {

class Interaction;
class TFormDM;
namespace db {
class Database;
struct ConnectionSpec;
} // namespace db

namespace accountset {

// One row of the backup log GG_LOG_BF.
struct BackupLogRow {
    qint64 id = 0;
    QDateTime time;       // BF_TIME
    QString file;         // BF_FILE, the full path as written
    QString host;         // JQH
    QString operatorCode; // CZY
};

// Backup and restore of the open account set ("数据备份", "数据恢复").
//
// SQLite: the backup is a consistent copy made by "VACUUM INTO" while the set
// stays open. A restore copies the chosen file beside the database, checks
// the copy (a sound SQLite file holding an account set), and only then
// closes the connection and moves the copy over the database in one rename.
//
// PostgreSQL: pg_dump (custom format) writes the backup and pg_restore brings
// it back in one transaction (--single-transaction --clean), so a damaged
// backup leaves the database as it was. A backup that holds no account set is
// refused first. The restored objects belong to the set's owner group (or the
// restoring login on a set without one), never to the roles of the server
// where the backup was made. A table another connection holds is waited for
// at most the lock time-out; the message then names who holds it. Both
// programs run without a shell; the password goes through the environment,
// never the command line. Their version must not be older than the server's.
//
// Either way a backup is written under a temporary name and renamed into
// place, so a failed backup never destroys an older one of the same name.
// Backup files are plain names in the chosen folder, ".bak" appended.
class Backup {
public:
    Backup(TFormDM& dm, Interaction& ui);

    // The default folder: the program home's backup/.
    QString defaultFolder() const;
    // Default.ini Backup/BackupPath (empty: the default folder).
    QString savedFolder() const;
    void saveFolder(const QString& folder);

    // AccountSetName + "(" + the server's date-time as yyyyMMddhhmm + ").bak".
    QString proposedFileName();
    // The file name as it is written: a plain name (no folder separators, no
    // control characters, not "." or ".."), ".bak" appended when it does not
    // end so; nullopt when the name is not acceptable.
    static std::optional<QString> normalizedFileName(const QString& typed);

    // "备份[&B]": writes the backup to folder (empty: the default folder) +
    // file name and logs it. Messages of the window; returns whether it
    // succeeded. The full path written is kept in lastBackupFile().
    bool backup(const QString& folder, const QString& fileName);
    QString lastBackupFile() const { return m_lastFile; }
    // Whether this session backed the open set up and nothing was written to
    // it since (SQLite's change mark, PostgreSQL's next transaction id): a
    // backup now would hold the same.
    static bool unchangedSinceBackup(TFormDM& dm);

    // The log in time order; every row's tick XZ is stored as 'F'.
    QList<BackupLogRow> log();
    // "删除备份日志及文件[&D]": asks "您确信要删除吗?", then removes the rows
    // (from the last to the first) and their files. Only regular ".bak"
    // files that are not the open database are deleted; other paths only
    // lose their row. Returns whether it deleted.
    bool deleteBackups(const QList<qint64>& ids);

    // "恢复[&H]": checks the file, asks, restores. Returns whether the data
    // was replaced; on any failure the account set is as it was.
    bool restore(const QString& file);

    // The folder where pg_dump and pg_restore are looked for first (the
    // search path otherwise); for tests and unusual installations.
    void setToolFolder(const QString& folder) { m_toolFolder = folder; }
    // The major version in the output of "pg_dump --version"; 0 when none.
    static int clientMajorVersion(const QString& versionOutput);
    // How long a PostgreSQL restore waits for a table another connection
    // holds before it gives up (milliseconds, default 10 s).
    void setLockTimeout(int ms) { m_lockTimeoutMs = ms; }
    // Whether the table of contents of an archive ("pg_restore --list")
    // holds an account set (the table GG_XTBL).
    static bool holdsAccountSet(const QString& archiveList);
    // The connections that hold a lock the server process pid waits for, as
    // "站点[<station>] 用户[<login>] 进程[<pid>]" (the station when the
    // connection named one).
    static QStringList sessionsBlocking(db::Database& server, qint64 pid);

private:
    void backupSqlite(const QString& target);
    void backupPostgres(const QString& target);
    void restoreSqlite(const QString& file);
    void restorePostgres(const QString& file);
    QString liveDatabaseFile() const;
    QString tool(const QString& name);
    // Runs a PostgreSQL program; with a server, its password and the
    // connection time-out go through the environment, applicationName as
    // the name its connection shows. whileRunning is called every 200 ms.
    QString runTool(const QString& program, const QStringList& arguments, int timeoutMs,
                    const db::ConnectionSpec* server, const QString& applicationName = {},
                    const std::function<void()>& whileRunning = {});

    TFormDM& m_dm;
    Interaction& m_ui;
    QString m_toolFolder;
    QString m_lastFile;
    int m_lockTimeoutMs = 10000;
};

} // namespace accountset
} // namespace lc
