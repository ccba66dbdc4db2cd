#pragma once

#include "print/ReportTemplate.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace lc {

class IniFile;
class Interaction;
class ProgramHome;
struct LoginState;
namespace db {
class Database;
}

namespace print {

// Bill formats (GG_PZ, folder PrintFormatDJ, BM_YG.PrintFormatDJ) or report
// formats (GG_BB, folder PrintFormatBB, BM_YG.PrintFormatBB).
enum class FormatKind { Bill, Report };

QString kindCode(FormatKind kind);   // "DJ" / "BB"
QString formatTable(FormatKind kind); // "GG_PZ" / "GG_BB"
QString formatFolderName(FormatKind kind); // "PrintFormatDJ" / "PrintFormatBB"
// "DJ"/"BB" (any case); false for anything else.
bool kindFromCode(const QString& code, FormatKind* kind);

// The folder names under a format folder.
inline constexpr char OwnFormatsFolder[] = "自定义打印格式";
inline constexpr char GlobalFormatsFolder[] = "全局打印格式";

// Bill kinds whose own formats take rows per page and copies from
// PrintFormat.ini when printing.
bool takesPageSettingsWhenPrinting(const QString& shortName);

// A name from the database that becomes one part of a path (a bill's
// FullName, Attribute, a relative FileName): not empty, no separator ("/" or
// "\"), not "." or "..", no control characters. Names that fail never reach
// the file system, so nothing leaves the format folders.
bool isPlainFileName(const QString& name);

// One GG_PZ / GG_BB row (the columns GG_BB lacks stay empty).
struct PrintFormatRow {
    bool found = false;
    int id = 0;
    QString shortName;
    QString fullName;
    QString attribute;
    QString fileName;
    bool preview = false;
    int allRows = 0;
    int allCopies = 0;
    bool isPrint = false;
    QDateTime addDate;
};

struct ResolvedFormat {
    QString fileName;  // the template file; empty when there is none (print nothing)
    bool preview = false;
    // The registry row; for own formats of the kinds with page settings,
    // AllRows and AllCopies as PrintFormat.ini sets them.
    PrintFormatRow row;
    QString mode;      // "1" own, "2" global, anything else: not resolved
    QString problem;   // why the file name is empty, when the data was at fault
};

// Which template a user prints a bill or report with: the user's own
// (PrintFormat.ini of the station and the 自定义打印格式 folder) or the
// administrator's global one, brought from GG_PZ/GG_BB.FileData into the
// 全局打印格式 folder when the database copy is newer.
class PrintFormats {
public:
    PrintFormats(db::Database& db, const LoginState& state, const ProgramHome& home, IniFile& printFormatIni);

    // "2" for the administrator, else BM_YG.PrintFormatDJ/BB of the operator
    // (empty when there is no such employee).
    QString mode(FormatKind kind);
    PrintFormatRow readRow(FormatKind kind, const QString& shortName);

    // GetBillPrintFormat / the resolution of LoadReportPrintFormat. fileName
    // and preview are what the caller had (kept when the mode is neither).
    // Database errors pass to the caller (DbError).
    ResolvedFormat resolve(FormatKind kind, const QString& shortName, const QString& fileName = {},
                           bool preview = false);
    ResolvedFormat getBillPrintFormat(const QString& shortName, const QString& fileName = {}, bool preview = false)
    {
        return resolve(FormatKind::Bill, shortName, fileName, preview);
    }
    // LoadReportPrintFormat: resolves and loads the template when the file
    // is one of ours and exists (TemplateError when it cannot be read).
    std::optional<ReportTemplate> loadReportPrintFormat(const QString& shortName, ResolvedFormat* resolved,
                                                        const QString& fileName = {}, bool preview = false);

    // Folders of the program home.
    QString folder(FormatKind kind) const;                   // PrintFormatDJ
    QString shippedFolder(FormatKind kind, const QString& fullName) const; // PrintFormatDJ/<FullName>
    QString ownFolder(FormatKind kind, const QString& fullName) const;     // PrintFormatDJ/自定义打印格式/<FullName>
    QString globalFolder(FormatKind kind) const;             // PrintFormatDJ/全局打印格式

    // The file a relative name means for a kind's format: the own folder's
    // file when it exists, else the shipped folder's. Empty for names that
    // are not plain file names.
    QString resolveRelative(FormatKind kind, const QString& fullName, const QString& fileName) const;

private:
    db::Database& m_db;
    const LoginState& m_state;
    const ProgramHome& m_home;
    IniFile& m_ini;
};

// CompanyDataMissing: true (print nothing) after showing the message when
// any of the company's full name, short name, address or phone is empty.
bool companyDataMissing(const LoginState& state, Interaction& ui);

// GetFileDateTime: kind 0 created (the status change time where the file
// system keeps no birth time), 1 last written, 2 last read; local time. An
// invalid date-time when the file does not exist.
QDateTime getFileDateTime(const QString& path, int kind);

// A file's last-write time as the DOS date-time format keeps it (seconds in
// steps of two, no milliseconds).
QDateTime dosFileTime(const QDateTime& time);

} // namespace print
} // namespace lc
