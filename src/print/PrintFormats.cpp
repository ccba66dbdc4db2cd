/*
 * Works out which template file a user prints a bill or report with. resolve() asks mode() for the
 * user's setting and readRow() for the registry row. Mode "1" then looks up a name from the ini
 * file or the row, while mode "2" builds a name and refreshes a cached copy from the database.
 * Both end in one check that drops a path with no file behind it, and loadReportPrintFormat()
 * loads what is left. The database, login state, program home and ini file are held by reference,
 * so they must outlive the object.
 */
#include "print/PrintFormats.h"

#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/db/Database.h"
#include "platform/IniFile.h"
#include "platform/ProgramHome.h"
#include "platform/SafeWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace lc::print {

QString kindCode(FormatKind kind)
{
    return kind == FormatKind::Bill ? QStringLiteral("DJ") : QStringLiteral("BB");
}

QString formatTable(FormatKind kind)
{
    return kind == FormatKind::Bill ? QStringLiteral("GG_PZ") : QStringLiteral("GG_BB");
}

QString formatFolderName(FormatKind kind)
{
    return kind == FormatKind::Bill ? QStringLiteral("PrintFormatDJ") : QStringLiteral("PrintFormatBB");
}

bool kindFromCode(const QString& code, FormatKind* kind)
{
    if (code.compare(QLatin1String("DJ"), Qt::CaseInsensitive) == 0)
        *kind = FormatKind::Bill;
    else if (code.compare(QLatin1String("BB"), Qt::CaseInsensitive) == 0)
        *kind = FormatKind::Report;
    else
        return false;
    return true;
}

bool takesPageSettingsWhenPrinting(const QString& shortName)
{
    // Membership in the list, not a substring of its text: "SD" is no bill kind.
    static const QStringList kinds = QStringLiteral("DHD,RKD,SHD,YSD,THD,DBD,XTD,XTD_POS,XSD,XSD_POS").split(u',');
    return kinds.contains(shortName, Qt::CaseInsensitive);
}

bool isPlainFileName(const QString& name)
{
    // The limit of 200 counts QChars, not bytes. resolve() also applies this test to the name it
    // assembles, so parts that pass one by one can still fail once they are joined.
    if (name.isEmpty() || name.size() > 200 || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            return false;
    return true;
}

PrintFormats::PrintFormats(db::Database& db, const LoginState& state, const ProgramHome& home, IniFile& printFormatIni)
    : m_db(db), m_state(state), m_home(home), m_ini(printFormatIni)
{
}

QString PrintFormats::mode(FormatKind kind)
{
    // The comparison is exact, so "Admin" is an ordinary operator here. Returning before the query
    // means the administrator needs no BM_YG row.
    if (m_state.loginName == QLatin1String("admin"))
        return QStringLiteral("2");
    // A column name cannot be bound as a parameter, so it is put into the SQL from one of two
    // fixed literals; the operator code is bound.
    const QString column = kind == FormatKind::Bill ? QStringLiteral("PrintFormatDJ") : QStringLiteral("PrintFormatBB");
    return m_db.scalar(QStringLiteral("select %1 from BM_YG where BM=?").arg(column), {m_state.operatorCode})
        .toString()
        .trimmed();
}

PrintFormatRow PrintFormats::readRow(FormatKind kind, const QString& shortName)
{
    PrintFormatRow row;
    const bool bill = kind == FormatKind::Bill;
    // The two tables need separate statements: naming a bill column in the GG_BB query would make
    // it fail. The bill-only fields are read further down under the same condition.
    const QString sql = bill ? QStringLiteral("select ID,ShortName,FullName,Attribute,FileName,Preview,AllRows,AllCopies,"
                                              "IsPrint,AddDate from GG_PZ where ShortName=?")
                             : QStringLiteral("select ID,ShortName,FullName,FileName,Preview,AddDate from GG_BB "
                                              "where ShortName=?");
    db::Query q = m_db.query(sql, {shortName});
    // A missing row is no error here: the caller gets the defaults with found false. In resolve()
    // the empty full name then fails the plain name check wherever a folder path has to be built
    // from it.
    if (!q.next())
        return row;
    row.found = true;
    row.id = int(q.integer(QStringLiteral("ID")));
    row.shortName = q.text(QStringLiteral("ShortName"));
    row.fullName = q.text(QStringLiteral("FullName")).trimmed();
    row.fileName = q.text(QStringLiteral("FileName")).trimmed();
    row.preview = q.text(QStringLiteral("Preview")) == QLatin1String("T");
    row.addDate = q.dateTime(QStringLiteral("AddDate"));
    if (bill) {
        row.attribute = q.text(QStringLiteral("Attribute")).trimmed();
        row.allRows = int(q.integer(QStringLiteral("AllRows")));
        row.allCopies = int(q.integer(QStringLiteral("AllCopies")));
        row.isPrint = q.text(QStringLiteral("IsPrint")) == QLatin1String("T");
    }
    return row;
}

QString PrintFormats::folder(FormatKind kind) const
{
    return m_home.path(formatFolderName(kind));
}

QString PrintFormats::shippedFolder(FormatKind kind, const QString& fullName) const
{
    return folder(kind) + u'/' + fullName;
}

QString PrintFormats::ownFolder(FormatKind kind, const QString& fullName) const
{
    return folder(kind) + u'/' + QString::fromUtf8(OwnFormatsFolder) + u'/' + fullName;
}

QString PrintFormats::globalFolder(FormatKind kind) const
{
    return folder(kind) + u'/' + QString::fromUtf8(GlobalFormatsFolder);
}

QString PrintFormats::resolveRelative(FormatKind kind, const QString& fullName, const QString& fileName) const
{
    if (!isPlainFileName(fileName) || !isPlainFileName(fullName))
        return {};
    const QString own = ownFolder(kind, fullName) + u'/' + fileName;
    if (QFileInfo::exists(own))
        return own;
    // Returned without looking whether the file exists; resolve() does that for its result.
    return shippedFolder(kind, fullName) + u'/' + fileName;
}

ResolvedFormat PrintFormats::resolve(FormatKind kind, const QString& shortName, const QString& fileName, bool preview)
{
    ResolvedFormat r;
    r.fileName = fileName;
    r.preview = preview;
    r.mode = mode(kind);
    r.row = readRow(kind, shortName);
    // A reference into the result, not a copy. Each ini read below passes the database value as
    // its default before the assignment overwrites that same field.
    const PrintFormatRow& row = r.row;

    if (r.mode == QLatin1String("1")) {
        // Remembered separately because readString() falls back to the database name, after which
        // the origin of the name can no longer be told. The absolute path rule below depends on
        // it.
        const bool fromIni = m_ini.valueExists(shortName, QStringLiteral("FileName"));
        const QString name = m_ini.readString(shortName, QStringLiteral("FileName"), row.fileName);
        r.preview = m_ini.readBool(shortName, QStringLiteral("Preview"), row.preview);
        if (kind == FormatKind::Bill && takesPageSettingsWhenPrinting(shortName)) {
            r.row.allRows = m_ini.readInteger(shortName, QStringLiteral("AllRows"), row.allRows);
            r.row.allCopies = m_ini.readInteger(shortName, QStringLiteral("AllCopies"), row.allCopies);
        }
        if (name.isEmpty()) {
            r.fileName.clear();
        } else if (name.contains(u'/') || name.contains(u'\\')) {
            // A path the station chose itself is its own business; a path
            // that came from the database is not followed.
            if (fromIni && QDir::isAbsolutePath(name) && !name.contains(u'\\')) {
                // With "/data/a.x" as the name, the ini file's entry is accepted, but the same
                // text from the row is refused, and so is a relative "sub/a.x" from either.
                r.fileName = QDir::cleanPath(name);
            } else {
                r.fileName.clear();
                r.problem = QStringLiteral("打印格式文件名[%1]无效").arg(name);
            }
        } else {
            r.fileName = resolveRelative(kind, row.fullName, name);
            if (r.fileName.isEmpty())
                r.problem = QStringLiteral("打印格式名称[%1]无效").arg(row.fullName);
        }
    } else if (r.mode == QLatin1String("2")) {
        r.preview = row.preview;
        r.fileName.clear();
        // A bill keeps the suffix of its registered file name, the part after the last dot:
        // "a.b.xyz" gives "xyz". A name without a dot gives an empty suffix, which the pattern
        // below rejects.
        QString ext = kind == FormatKind::Bill ? QFileInfo(row.fileName).suffix() : QString::fromLatin1(TemplateSuffix);
        static const QRegularExpression extRe(QStringLiteral("^[A-Za-z0-9]{1,10}$"));
        const QString target = row.fullName + QStringLiteral("打印格式") + row.attribute + u'.' + ext;
        // An empty attribute is allowed, since reports have none. The assembled name is tested as
        // well, which also catches one that has grown too long.
        if (!isPlainFileName(row.fullName) || (!row.attribute.isEmpty() && !isPlainFileName(row.attribute))
            || !extRe.match(ext).hasMatch() || !isPlainFileName(target)) {
            r.problem = QStringLiteral("打印格式[%1]的名称或文件名无效").arg(row.fullName);
        } else {
            const QString dir = globalFolder(kind);
            QDir().mkpath(dir);
            const QString path = dir + u'/' + target;
            const QFileInfo fi(path);
            // The cached file's time is rounded down to an even second before the comparison. A
            // file written at 10:00:05 counts as 10:00:04, so a row stamped 10:00:05 is fetched
            // again; in doubt the database copy wins. Without a valid AddDate, an existing file is
            // kept.
            const bool current = fi.exists()
                              && (!row.addDate.isValid() || dosFileTime(fi.lastModified()) >= row.addDate);
            if (!current) {
                // The stale copy goes first. If the row then has no data or the write fails, the
                // final check finds no file and nothing is printed, instead of an outdated format.
                QFile::remove(path);
                const QVariant data = m_db.scalar(
                    QStringLiteral("select FileData from %1 where ShortName=?").arg(formatTable(kind)), {shortName});
                if (data.isValid() && !data.isNull()) {
                    try {
                        writeFileSafely(path, fromStoredBytes(data.toByteArray()));
                    } catch (const SafeWriteError& e) {
                        r.problem = QStringLiteral("无法写入%1：%2").arg(path, e.reason());
                    }
                }
            }
            r.fileName = path;
        }
    }
    // This holds for each mode, including a file name the caller passed in that was kept
    // unchanged. A directory does not count as a file.
    if (!r.fileName.isEmpty() && !QFileInfo(r.fileName).isFile())
        r.fileName.clear();
    return r;
}

std::optional<ReportTemplate> PrintFormats::loadReportPrintFormat(const QString& shortName, ResolvedFormat* resolved,
                                                                  const QString& fileName, bool preview)
{
    *resolved = resolve(FormatKind::Report, shortName, fileName, preview);
    // The resolution is already stored in *resolved, so after an empty result the caller can still
    // read the problem text and the registry row.
    if (resolved->fileName.isEmpty() || !isTemplateFileName(resolved->fileName))
        return std::nullopt;
    return ReportTemplate::load(resolved->fileName);
}

bool companyDataMissing(const LoginState& state, Interaction& ui)
{
    // Only empty strings count as missing; a field holding just blanks passes.
    if (state.companyName.isEmpty() || state.companyShortName.isEmpty() || state.companyAddress.isEmpty()
        || state.companyPhone.isEmpty()) {
        ui.message(QStringLiteral("提示："),
                   QStringLiteral("请先在[系统维护->帐套选项->常规]中设置本单位的全称、简称、地址及电话！"),
                   MsgIcon::Warning);
        return true;
    }
    return false;
}

QDateTime getFileDateTime(const QString& path, int kind)
{
    const QFileInfo fi(path);
    if (!fi.exists())
        return {};
    QDateTime t;
    switch (kind) {
    case 0:
        t = fi.birthTime();
        if (!t.isValid())
            t = fi.metadataChangeTime();
        break;
    case 1:
        t = fi.lastModified();
        break;
    case 2:
        t = fi.lastRead();
        break;
    // An unknown kind gives an invalid date-time, the same answer as for a missing file.
    default:
        return {};
    }
    return t.toLocalTime();
}

QDateTime dosFileTime(const QDateTime& time)
{
    if (!time.isValid())
        return {};
    const QDateTime local = time.toLocalTime();
    const QTime t = local.time();
    // Odd seconds round down and milliseconds drop out: 10:15:07.850 becomes 10:15:06.000. The
    // conversion to local time comes first because date, hour and minute are taken from it.
    return QDateTime(local.date(), QTime(t.hour(), t.minute(), t.second() - t.second() % 2));
}

} // namespace lc::print
