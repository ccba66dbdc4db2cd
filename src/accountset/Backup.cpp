#include "accountset/Backup.h"

#include "accountset/DbLogins.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/Lookups.h"
#include "core/ServerClock.h"
#include "core/db/Database.h"
#include "core/db/Transaction.h"
#include "engines/ApprovalOrder.h"
#include "masterdata/GoodsLookups.h"
#include "platform/IniFile.h"
#include "platform/IoFailure.h"
#include "platform/SafeWrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>

namespace lc::accountset {

namespace {

const QString kSection = QStringLiteral("Backup");
constexpr int kDumpTimeoutMs = 60 * 60 * 1000;

// A failure of a step; its text follows "原因：".
class StepError : public std::runtime_error {
public:
    explicit StepError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

QString canonical(const QString& path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QFileInfo(path).absoluteFilePath() : c;
}

// rename(2): replaces the target in one step.
void replaceFile(const QString& from, const QString& to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw StepError(QStringLiteral("文件[%1]不能改名为[%2]：%3")
                            .arg(from, to, PendingFile::reasonText(errno)));
}

void removeIfExists(const QString& path)
{
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        QFile::remove(path);
}

} // namespace

Backup::Backup(TFormDM& dm, Interaction& ui) : m_dm(dm), m_ui(ui)
{
}

QString Backup::defaultFolder() const
{
    return m_dm.home().backupDir();
}

QString Backup::savedFolder() const
{
    return m_dm.defaultIni().readString(kSection, QStringLiteral("BackupPath"));
}

void Backup::saveFolder(const QString& folder)
{
    m_dm.defaultIni().writeString(kSection, QStringLiteral("BackupPath"), folder);
}

QString Backup::proposedFileName()
{
    QDateTime now = QDateTime::currentDateTime();
    try {
        now = getServerDateTime(m_dm.main(), m_dm.state());
    } catch (const db::DbError&) {
        // The station's clock then.
    }
    return m_dm.state().accountSetName + u'(' + now.toString(QStringLiteral("yyyyMMddhhmm")) + QStringLiteral(").bak");
}

std::optional<QString> Backup::normalizedFileName(const QString& typed)
{
    const QString name = typed.trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return std::nullopt;
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c.category() == QChar::Other_Control)
            return std::nullopt;
    if (name.endsWith(QLatin1String(".bak"), Qt::CaseInsensitive))
        return name;
    return name + QStringLiteral(".bak");
}

int Backup::clientMajorVersion(const QString& versionOutput)
{
    static const QRegularExpression re(QStringLiteral("\\(PostgreSQL\\)\\s+(\\d+)"));
    const auto m = re.match(versionOutput);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

QString Backup::liveDatabaseFile() const
{
    TFormDM& dm = m_dm;
    // Stays a branch on the kind: only an SQLite set is a file the program itself can name.
    return dm.isConnected() && dm.main().kind() == db::DbKind::SQLite ? dm.main().spec().filePath : QString();
}

// --- the PostgreSQL programs ------------------------------------------------------------

QString Backup::tool(const QString& name)
{
    QString path;
    if (!m_toolFolder.isEmpty())
        path = QStandardPaths::findExecutable(name, {m_toolFolder});
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        throw StepError(QStringLiteral("找不到PostgreSQL的程序%1，请安装PostgreSQL客户端程序(postgresql-client)。").arg(name));
    // The program must not be older than the server.
    const int client = clientMajorVersion(runTool(path, {QStringLiteral("--version")}, 30000, nullptr));
    const int server = m_dm.main().scalar(QStringLiteral("show server_version_num")).toInt() / 10000;
    if (client == 0)
        throw StepError(QStringLiteral("无法确定程序%1的版本。").arg(path));
    if (client < server)
        throw StepError(QStringLiteral("程序%1的版本(%2)低于数据库服务器的版本(%3)，请安装%3或更高版本的PostgreSQL客户端程序。")
                            .arg(name)
                            .arg(client)
                            .arg(server));
    return path;
}

QString Backup::runTool(const QString& program, const QStringList& arguments, int timeoutMs,
                        const db::ConnectionSpec* server, const QString& applicationName,
                        const std::function<void()>& whileRunning)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("PGPASSWORD"));
    if (server) {
        // The password only through the environment of the child: never on
        // its command line, which every user of the machine can read.
        if (!server->password.isEmpty())
            env.insert(QStringLiteral("PGPASSWORD"), server->password);
        env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QString::number(qMax(1, server->timeoutSeconds)));
    }
    if (!applicationName.isEmpty())
        env.insert(QStringLiteral("PGAPPNAME"), applicationName);
    process.setProcessEnvironment(env);
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(30000))
        throw StepError(QStringLiteral("程序%1不能启动：%2").arg(program, processFailureText(process)));
    // Short waits: the caller's watch runs and the windows are repainted
    // while the program works.
    QElapsedTimer clock;
    clock.start();
    while (!process.waitForFinished(200) && process.state() != QProcess::NotRunning) {
        if (clock.elapsed() > timeoutMs) {
            process.kill();
            process.waitForFinished(5000);
            throw StepError(QStringLiteral("程序%1超时未完成。").arg(QFileInfo(program).fileName()));
        }
        if (whileRunning)
            whileRunning();
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
    }
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw StepError(err.isEmpty() ? QStringLiteral("程序%1异常结束(%2)。")
                                            .arg(QFileInfo(program).fileName())
                                            .arg(process.exitCode())
                                      : err);
    return out;
}

namespace {
// The connection arguments of the PostgreSQL programs (no password).
QStringList connectionArguments(const db::ConnectionSpec& spec)
{
    QStringList args;
    if (!spec.host.isEmpty())
        args << QStringLiteral("--host=") + spec.host;
    if (spec.port > 0)
        args << QStringLiteral("--port=") + QString::number(spec.port);
    if (!spec.userName.isEmpty())
        args << QStringLiteral("--username=") + spec.userName;
    args << QStringLiteral("--no-password");
    return args;
}
} // namespace

// --- backup --------------------------------------------------------------------------------

void Backup::backupSqlite(const QString& target)
{
    m_dm.main().exec(QStringLiteral("vacuum into ?"), {target});
}

void Backup::backupPostgres(const QString& target)
{
    const QString program = tool(QStringLiteral("pg_dump"));
    const db::ConnectionSpec& spec = m_dm.main().spec();
    runTool(program,
            connectionArguments(spec) << QStringLiteral("--format=custom") << QStringLiteral("--file=") + target
                                      << QStringLiteral("--dbname=") + spec.databaseName,
            kDumpTimeoutMs, &spec);
}

namespace {

// What tells whether a set was written since: SQLite's change mark (which
// opening of the file, commits of other connections, this one's changes),
// PostgreSQL's first transaction id not given out yet (any write takes one).
// Empty when it cannot be read.
QString writeMark(db::Database& db)
{
    if (!db.isOpen())
        return {};
    try {
        // Stays a branch on the kind: the SQLite mark is the connection's own counters, read by no statement.
        if (db.kind() == db::DbKind::SQLite) {
            const std::optional<db::ChangeMark> m = db.changeMark();
            return m ? QStringLiteral("%1:%2:%3").arg(m->connection).arg(m->othersCommits).arg(m->ownChanges) : QString();
        }
        return db.scalar(QStringLiteral("select txid_snapshot_xmax(txid_current_snapshot())")).toString();
    } catch (const db::DbError&) {
        return {};
    }
}

// writeMark() right after this session's last backup.
QString& lastBackupMark()
{
    static QString mark;
    return mark;
}

} // namespace

bool Backup::unchangedSinceBackup(TFormDM& dm)
{
    const QString& mark = lastBackupMark();
    return dm.isConnected() && !mark.isEmpty() && writeMark(dm.main()) == mark;
}

bool Backup::backup(const QString& folderText, const QString& fileName)
{
    m_lastFile.clear();
    if (fileName.trimmed().isEmpty()) {
        m_ui.message(kPromptCaption, QStringLiteral("[备份文件名称]还没有填写呢！"), MsgIcon::Warning);
        return false;
    }
    const auto name = normalizedFileName(fileName);
    if (!name) {
        m_ui.message(kPromptCaption, QStringLiteral("[备份文件名称]只能是文件名，不能含有路径分隔符或控制字符！"), MsgIcon::Warning);
        return false;
    }
    QString folder = folderText.trimmed();
    if (folder.isEmpty()) {
        folder = defaultFolder();
        QDir().mkpath(folder);
    }
    if (!folder.endsWith(u'/'))
        folder += u'/';
    if (!QFileInfo(folder).isDir()) {
        m_ui.message(kPromptCaption, QStringLiteral("备份文件存放位置[") + folder + QStringLiteral("]不存在。"), MsgIcon::Warning);
        return false;
    }
    const QString target = folder + *name;
    const QString part = target + QStringLiteral(".part");
    try {
        if (!m_dm.isConnected())
            throw StepError(QStringLiteral("当前没有打开的账套！"));
        const QString live = liveDatabaseFile();
        if (!live.isEmpty() && canonical(live) == canonical(target))
            throw StepError(QStringLiteral("备份文件不能是当前数据库文件本身！"));
        removeIfExists(part);
        // Stays a branch on the kind: a file copy or the server's dump program, not a statement.
        if (m_dm.main().kind() == db::DbKind::SQLite)
            backupSqlite(part);
        else
            backupPostgres(part);
        QFile::setPermissions(part, QFile::ReadOwner | QFile::WriteOwner);
        replaceFile(part, target);
        db::Database& main = m_dm.main();
        db::Transaction tr(main);
        main.insertRow(QStringLiteral("GG_LOG_BF"), {{QStringLiteral("BF_TIME"), QDateTime::currentDateTime()},
                                                     {QStringLiteral("BF_FILE"), target},
                                                     {QStringLiteral("JQH"), m_dm.state().hostName},
                                                     {QStringLiteral("CZY"), m_dm.state().operatorCode},
                                                     {QStringLiteral("XZ"), QStringLiteral("F")}});
        tr.commit();
        lastBackupMark() = writeMark(m_dm.main());
    } catch (const StepError& e) {
        removeIfExists(part);
        m_ui.message(kPromptCaption, QStringLiteral("数据备份失败！原因：") + e.message(), MsgIcon::Warning);
        return false;
    } catch (const db::DbError& e) {
        removeIfExists(part);
        m_ui.message(kPromptCaption, QStringLiteral("数据备份失败！原因：") + e.message(), MsgIcon::Warning);
        return false;
    }
    m_lastFile = target;
    m_ui.message(kPromptCaption, QStringLiteral("数据备份成功！"), MsgIcon::Information);
    return true;
}

// --- the log -------------------------------------------------------------------------------

QList<BackupLogRow> Backup::log()
{
    db::Database& main = m_dm.main();
    main.exec(QStringLiteral("update GG_LOG_BF set XZ='F' where XZ is null or XZ<>'F'"));
    QList<BackupLogRow> rows;
    db::Query q = main.query(QStringLiteral("select ID, BF_TIME, BF_FILE, JQH, CZY from GG_LOG_BF order by BF_TIME, ID"));
    while (q.next())
        rows.append({q.integer(QStringLiteral("ID")), q.dateTime(QStringLiteral("BF_TIME")),
                     q.text(QStringLiteral("BF_FILE")), q.text(QStringLiteral("JQH")), q.text(QStringLiteral("CZY"))});
    return rows;
}

bool Backup::deleteBackups(const QList<qint64>& ids)
{
    if (ids.isEmpty())
        return false;
    if (!m_ui.ask(QStringLiteral("提示"), QStringLiteral("您确信要删除吗?"), false, MsgIcon::Question))
        return false;
    const QString live = liveDatabaseFile();
    try {
        db::Database& main = m_dm.main();
        for (auto it = ids.crbegin(); it != ids.crend(); ++it) {
            const QString file = main.scalar(QStringLiteral("select BF_FILE from GG_LOG_BF where ID=?"), {*it}).toString();
            main.exec(QStringLiteral("delete from GG_LOG_BF where ID=?"), {*it});
            const QFileInfo fi(file);
            if (file.isEmpty() || !fi.isFile() || fi.isSymLink() ||
                !fi.fileName().endsWith(QLatin1String(".bak"), Qt::CaseInsensitive))
                continue;
            if (!live.isEmpty() && canonical(live) == canonical(file))
                continue;
            QFile::remove(file);
        }
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, QStringLiteral("删除失败！原因：") + e.message(), MsgIcon::Warning);
        return false;
    }
    return true;
}

// --- restore -------------------------------------------------------------------------------

void Backup::restoreSqlite(const QString& file)
{
    const QString live = liveDatabaseFile();
    if (canonical(live) == canonical(file))
        throw StepError(QStringLiteral("备份文件就是当前数据库文件！"));
    const QString copy = live + QStringLiteral(".restore");
    removeIfExists(copy);
    if (!QFile::copy(file, copy))
        throw StepError(QStringLiteral("备件文件[%1]不能复制到[%2]。").arg(file, copy));
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    try {
        // The copy must be a sound SQLite file that holds an account set.
        db::ConnectionSpec check = db::ConnectionSpec::sqlite(copy);
        check.writeAheadLog = false;
        db::Database probe(check);
        probe.open();
        const QString verdict = probe.scalar(QStringLiteral("pragma integrity_check")).toString();
        if (verdict != QLatin1String("ok"))
            throw StepError(QStringLiteral("备件文件已损坏：") + verdict);
        if (!probe.tableExists(QStringLiteral("GG_XTBL")))
            throw StepError(QStringLiteral("备件文件不是账套数据库。"));
        probe.close();
    } catch (const db::DbError& e) {
        removeIfExists(copy);
        throw StepError(QStringLiteral("备件文件不是有效的SQLite数据库：") + e.message());
    } catch (...) {
        removeIfExists(copy);
        throw;
    }
    removeIfExists(copy + QStringLiteral("-journal"));

    const db::ConnectionSpec spec = m_dm.main().spec();
    if (!m_dm.closeMain()) {
        removeIfExists(copy);
        m_dm.connectMain(spec);
        throw StepError(QStringLiteral("断开数据库连接超时！"));
    }
    try {
        // The old write-ahead log must not be applied to the new file.
        removeIfExists(live + QStringLiteral("-wal"));
        removeIfExists(live + QStringLiteral("-shm"));
        replaceFile(copy, live);
    } catch (...) {
        removeIfExists(copy);
        m_dm.connectMain(spec);
        throw;
    }
    m_dm.connectMain(spec);
}

bool Backup::holdsAccountSet(const QString& archiveList)
{
    // A line of "pg_restore --list": "<id>; <oid> <oid> TABLE <schema> <name> <owner>".
    static const QRegularExpression table(QStringLiteral("^\\d+;\\s+\\d+\\s+\\d+\\s+TABLE\\s+\\S+\\s+gg_xtbl(\\s|$)"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::MultilineOption);
    return table.match(archiveList).hasMatch();
}

QStringList Backup::sessionsBlocking(db::Database& server, qint64 pid)
{
    QStringList who;
    db::Query q = server.query(QStringLiteral("select pid, usename, application_name from pg_stat_activity "
                                              "where pid = any(pg_blocking_pids(?)) order by pid"),
                               {pid});
    while (q.next()) {
        const QString station = q.text(QStringLiteral("application_name")).trimmed();
        who << (station.isEmpty() ? QString() : QStringLiteral("站点[%1] ").arg(station)) +
                   QStringLiteral("用户[%1] 进程[%2]")
                       .arg(q.text(QStringLiteral("usename")))
                       .arg(q.integer(QStringLiteral("pid")));
    }
    return who;
}

void Backup::restorePostgres(const QString& file)
{
    const QString program = tool(QStringLiteral("pg_restore"));
    // A file pg_restore cannot read, or one without an account set, is
    // refused before anything changes.
    QString contents;
    try {
        contents = runTool(program, {QStringLiteral("--list"), file}, 5 * 60 * 1000, nullptr);
    } catch (const StepError& e) {
        throw StepError(QStringLiteral("备件文件不是有效的PostgreSQL备份：") + e.message());
    }
    if (!holdsAccountSet(contents))
        throw StepError(QStringLiteral("备件文件不是账套数据库。"));
    const db::ConnectionSpec spec = m_dm.main().spec();
    // The restored objects belong to the set's owner group, whoever owned
    // them where the backup was made (that role need not exist here) and
    // whichever login restores; grants of the backup name roles of its
    // server and are left out.
    QStringList arguments = connectionArguments(spec)
                            << QStringLiteral("--single-transaction") << QStringLiteral("--clean")
                            << QStringLiteral("--if-exists") << QStringLiteral("--exit-on-error")
                            << QStringLiteral("--no-owner") << QStringLiteral("--no-privileges");
    const QString owner = OwnerRole::of(m_dm.main());
    if (!owner.isEmpty())
        arguments << QStringLiteral("--role=") + owner;
    arguments << QStringLiteral("--dbname=") + spec.databaseName << file;

    // pg_restore turns lock time-outs off, so a connection of our own
    // watches it: once it has waited for another connection's lock for the
    // time-out, the holders are noted and the restore is cancelled, which
    // rolls all of it back.
    const QString tag = QStringLiteral("lanchuan-restore-%1-%2")
                            .arg(QCoreApplication::applicationPid())
                            .arg(QRandomGenerator::global()->generate());
    db::Database watch(spec);
    watch.open();
    QElapsedTimer waiting;
    QStringList holders;
    bool cancelled = false;
    const auto watchRestore = [&] {
        if (cancelled)
            return;
        try {
            db::Query q = watch.query(QStringLiteral("select pid from pg_stat_activity where application_name=? "
                                                     "and wait_event_type='Lock'"),
                                      {tag});
            if (!q.next()) {
                waiting.invalidate();
                return;
            }
            if (!waiting.isValid())
                waiting.start();
            if (waiting.elapsed() < m_lockTimeoutMs)
                return;
            const qint64 pid = q.integer(QStringLiteral("pid"));
            holders = sessionsBlocking(watch, pid);
            watch.scalar(QStringLiteral("select pg_cancel_backend(?)"), {pid});
            cancelled = true;
        } catch (const db::DbError&) {
            // The watch is a help only; the restore goes on.
        }
    };

    // Our own connection must hold nothing the restore has to replace.
    m_dm.closeMain();
    try {
        runTool(program, arguments, kDumpTimeoutMs, &spec, tag, watchRestore);
    } catch (const StepError&) {
        m_dm.connectMain(spec);
        if (!cancelled)
            throw;
        throw StepError(QStringLiteral("账套数据库正被以下连接使用，数据没有恢复。请让它们退出后再恢复：\n") +
                        (holders.isEmpty() ? QStringLiteral("(已退出)") : holders.join(u'\n')));
    } catch (...) {
        m_dm.connectMain(spec);
        throw;
    }
    m_dm.connectMain(spec);
}

bool Backup::restore(const QString& file)
{
    if (file.trimmed().isEmpty()) {
        m_ui.message(kPromptCaption, QStringLiteral("请选择备件文件！"), MsgIcon::Warning);
        return false;
    }
    if (!QFileInfo(file).isFile()) {
        m_ui.message(kPromptCaption, QStringLiteral("备件文件[") + file + QStringLiteral("]不存在！"), MsgIcon::Warning);
        return false;
    }
    if (!m_ui.ask(QStringLiteral("提示"),
                  QStringLiteral("执行恢复后，当前数据库[") + m_dm.state().dbName + QStringLiteral("]的数据将被删除！") +
                      QStringLiteral("\n\n") + QStringLiteral("您确信要恢复吗?"),
                  false, MsgIcon::Question))
        return false;
    try {
        if (!m_dm.isConnected())
            throw StepError(QStringLiteral("当前没有打开的账套！"));
        // Stays a branch on the kind: a file copy or the server's restore program, not a statement.
        if (m_dm.main().kind() == db::DbKind::SQLite)
            restoreSqlite(file);
        else
            restorePostgres(file);
        m_dm.main().clearStatementCache(); // the restored tables replace the ones statements were prepared for
        // A backup from before the index behind the goods' initials search
        // comes without it (on PostgreSQL its table stays, the goods'
        // triggers are gone): made again from the restored goods.
        {
            OwnerRole owner(m_dm.main());
            ensureGoodsInitialsIndex(m_dm.main());
            ensureApprovalSequence(m_dm.main()); // the same for the approvals' sequence
        }
    } catch (const StepError& e) {
        m_ui.message(kPromptCaption, QStringLiteral("数据恢复失败！原因：") + e.message(), MsgIcon::Warning);
        return false;
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, QStringLiteral("数据恢复失败！原因：") + e.message(), MsgIcon::Warning);
        return false;
    }
    m_ui.message(kPromptCaption, QStringLiteral("数据恢复成功！"), MsgIcon::Information);
    return true;
}

} // namespace lc::accountset
