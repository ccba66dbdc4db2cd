/*
 * Loads, holds and stores the print format chosen for one bill or report kind, and keeps the file
 * copies in the global format lists up to date. A PrintFormatSetup reads the global row and the
 * ini settings when constructed, the caller changes its public fields, and store() writes them
 * back: to the database row for the login "admin", to the ini file for other users. The free
 * functions work out folders and file paths, tell which settings a kind has, and decide whether a
 * user may open the setup at all. The database, login state, program home and ini file are held by
 * reference and must outlive the object.
 */
#include "print/PrintFormatSetup.h"

#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Transaction.h"
#include "platform/IniFile.h"
#include "platform/ProgramHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace lc::print {

bool setupHasRowsSetting(const QString& shortName)
{
    // Looks at the short name alone; PrintFormatSetup::hasRowsSetting() also requires a bill kind,
    // so a report with the same short name gets no rows setting.
    static const QStringList kinds = QStringLiteral("DHD,RKD,THD,DBD,XTD,XTD_POS,XSD,XSD_POS").split(u',');
    return kinds.contains(shortName, Qt::CaseInsensitive);
}

bool setupHasCopiesSetting(const QString& shortName)
{
    return shortName.compare(QLatin1String("XSD"), Qt::CaseInsensitive) == 0
        || shortName.compare(QLatin1String("XSD_POS"), Qt::CaseInsensitive) == 0;
}

QString formatFolder(const ProgramHome& home, FormatKind kind, const QString& fullName)
{
    QString folder = home.path(formatFolderName(kind)) + u'/' + QString::fromUtf8(OwnFormatsFolder);
    // A full name that isn't a plain file name is left out instead of being joined to the path;
    // the shared folder itself is then the result.
    if (isPlainFileName(fullName))
        folder += u'/' + fullName;
    return folder;
}

QString resolveFormatFile(const QString& folder, const QString& fileName)
{
    const QString name = fileName.trimmed();
    if (name.isEmpty())
        return {};
    // An absolute path is only tidied, C:/a/../b becoming C:/b, and may lie outside the folder.
    // The disk isn't consulted, so callers must check that the file exists.
    if (QDir::isAbsolutePath(name))
        return QDir::cleanPath(name);
    if (isPlainFileName(name))
        return folder + u'/' + name;
    return {};
}

bool printFormatSetupRefused(db::Database& db, const LoginState& state, FormatKind kind, Interaction& ui)
{
    // The administrator passes before any query is made.
    if (state.loginName.compare(QLatin1String("admin"), Qt::CaseInsensitive) == 0)
        return false;
    // A column name can't be bound as a parameter, so it is picked from two constants; the
    // operator code is bound.
    const QString column = kind == FormatKind::Bill ? QStringLiteral("PrintFormatDJ") : QStringLiteral("PrintFormatBB");
    const QString mode =
        db.scalar(QStringLiteral("select %1 from BM_YG where BM=?").arg(column), {state.operatorCode}).toString().trimmed();
    // Only "2" refuses; any other text, an empty one included, lets the user in without a message.
    if (mode != QLatin1String("2"))
        return false;
    ui.message(QStringLiteral("提示"),
               QStringLiteral("您在[基础资料->员工资料->")
                   + (kind == FormatKind::Bill ? QStringLiteral("单据打印格式") : QStringLiteral("业务报表打印格式"))
                   + QStringLiteral("]中设置的是使用[全局打印格式]。\n\n您无权进行[打印格式设置(即自定义格式)]操作！"),
               MsgIcon::Information);
    return true;
}

QDateTime serverNow(db::Database& db)
{
    // Uses the clock expression of the database's own dialect, so the time doesn't depend on the
    // workstation's clock.
    return db::parseStoredDateTime(db.scalar(QStringLiteral("select ") + db.dialect().now()));
}

PrintFormatSetup::PrintFormatSetup(db::Database& db, const LoginState& state, const ProgramHome& home, IniFile& ini,
                                   FormatKind kind, const QString& shortName)
    : m_db(db), m_state(state), m_home(home), m_ini(ini), m_kind(kind), m_shortName(shortName)
{
    m_row = PrintFormats(db, state, home, ini).readRow(kind, shortName);
    int rows = m_row.allRows;
    // A global copy count of zero or less becomes 1 before it serves as the default for the ini
    // value.
    int copies = m_row.allCopies > 0 ? m_row.allCopies : 1;
    if (isAdmin()) {
        fileName = m_row.fileName;
        preview = m_row.preview;
    } else {
        // The global row's values serve as defaults, so a user who has stored nothing of their own
        // starts from the global format.
        fileName = m_ini.readString(shortName, QStringLiteral("FileName"), m_row.fileName);
        preview = m_ini.readBool(shortName, QStringLiteral("Preview"), m_row.preview);
    }
    allRows = m_ini.readInteger(shortName, QStringLiteral("AllRows"), rows);
    allCopies = m_ini.readInteger(shortName, QStringLiteral("AllCopies"), copies);
}

bool PrintFormatSetup::isAdmin() const
{
    // Worked out afresh on each call from the referenced login state; the constructor, caption()
    // and store() all depend on it, so the login must not change while a setup is being edited.
    return m_state.loginName.compare(QLatin1String("admin"), Qt::CaseInsensitive) == 0;
}

bool PrintFormatSetup::hasRowsSetting() const
{
    return m_kind == FormatKind::Bill && setupHasRowsSetting(m_shortName);
}

bool PrintFormatSetup::hasCopiesSetting() const
{
    return m_kind == FormatKind::Bill && setupHasCopiesSetting(m_shortName);
}

QString PrintFormatSetup::caption() const
{
    return QStringLiteral("<<") + m_row.fullName + QStringLiteral(">>打印格式设置")
         + (isAdmin() ? QStringLiteral(" ( 全局打印格式 )") : QStringLiteral(" ( 自定义打印格式 )"));
}

QString PrintFormatSetup::folder() const
{
    // The folder goes by the full name from the global row, not by the short name, which is the
    // section name in the ini file.
    return formatFolder(m_home, m_kind, m_row.fullName);
}

void PrintFormatSetup::store()
{
    // Other users' choices go to the ini file alone; the database isn't touched.
    if (!isAdmin()) {
        m_ini.writeString(m_shortName, QStringLiteral("FileName"), fileName);
        m_ini.writeBool(m_shortName, QStringLiteral("Preview"), preview);
        // Both numbers are written for a kind with a rows setting, even one such as DHD for which
        // hasCopiesSetting() is false.
        if (hasRowsSetting()) {
            m_ini.writeInteger(m_shortName, QStringLiteral("AllRows"), allRows);
            m_ini.writeInteger(m_shortName, QStringLiteral("AllCopies"), allCopies);
        }
        return;
    }
    // Without a row id there is nothing to update, so the choices are dropped without an error.
    if (m_row.id <= 0)
        return;
    const QString table = formatTable(m_kind);
    const db::Values key{{QStringLiteral("ID"), m_row.id}};
    // The name, preview flag and file bytes belong to one transaction; commit() comes last, so an
    // error in between leaves by exception without reaching it.
    db::Transaction tx(m_db);
    m_db.updateRows(table, {{QStringLiteral("FileName"), fileName}, {QStringLiteral("Preview"), preview ? QStringLiteral("T") : QStringLiteral("F")}},
                    key);
    // AllRows and AllCopies have an update of their own, apart from FileName and Preview, so that
    // its failure doesn't cost those. Only DbError is swallowed; other exceptions still leave
    // store().
    if (m_kind == FormatKind::Bill) {
        db::Transaction inner(m_db); // a failure here is ignored
        try {
            m_db.updateRows(table, {{QStringLiteral("AllRows"), allRows}, {QStringLiteral("AllCopies"), allCopies}}, key);
            inner.commit();
        } catch (const db::DbError&) {
        }
    }
    // Resolved from the fileName being stored. If it is refused, missing, a folder or unreadable,
    // the new name is still stored, while AddDate and FileData keep their old values.
    const QString path = resolvedFile();
    QFile file(path);
    if (!path.isEmpty() && QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly)) {
        m_db.updateRows(table, {{QStringLiteral("AddDate"), serverNow(m_db)},
                                {QStringLiteral("FileData"), toStoredBytes(file.readAll(), path)}},
                        key);
    }
    tx.commit();
}

void openGlobalFormatList(RecordSet& set, db::Database& db, FormatKind kind)
{
    // Joining NULL to text gives NULL in standard SQL, so without coalesce a bill lacking an
    // Attribute would lose its FullName in DJMC as well.
    set.open(db, kind == FormatKind::Bill
                     ? QStringLiteral("select ID,ShortName,FullName,Attribute,coalesce(FullName,'')||coalesce(Attribute,'') as DJMC,"
                                      "FileName,AllCopies,AllRows,Preview,AddDate,FileData from GG_PZ where IsPrint='T' order by ID")
                     : QStringLiteral("select ID,ShortName,FullName,FileName,Preview,AddDate,FileData from GG_BB order by ID"));
}

int refreshFileData(RecordSet& set, const ProgramHome& home, FormatKind kind, const QDateTime& now)
{
    int refreshed = 0;
    // Changes only the record set; saving it is left to the caller. Refreshed rows share the one
    // `now`, and rows whose file can't be read keep their earlier date and bytes and aren't
    // counted.
    for (int r = 0; r < set.rowCount(); ++r) {
        const RecordRow row = set.row(r);
        const QString path = resolveFormatFile(formatFolder(home, kind, row.text(QStringLiteral("FullName"))),
                                               row.text(QStringLiteral("FileName")));
        QFile file(path);
        if (path.isEmpty() || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
            continue;
        set.setValue(r, QStringLiteral("AddDate"), now);
        set.setValue(r, QStringLiteral("FileData"), toStoredBytes(file.readAll(), path));
        ++refreshed;
    }
    return refreshed;
}

} // namespace lc::print
