#pragma once

#include "print/PrintFormats.h"

#include <QDateTime>

namespace lc {

class Interaction;
class RecordSet;

namespace print {

// Bill kinds whose setup shows rows per page, and those that also show copies.
bool setupHasRowsSetting(const QString& shortName);
bool setupHasCopiesSetting(const QString& shortName);

// The folder a kind's format files are looked for and relative names are
// resolved in: PrintFormatDJ/自定义打印格式/<FullName> (PrintFormatBB for reports).
QString formatFolder(const ProgramHome& home, FormatKind kind, const QString& fullName);
// A file name as the setup windows take it: an absolute path stays, a plain
// name lies in the folder; anything else (a relative path) is refused (empty).
QString resolveFormatFile(const QString& folder, const QString& fileName);

// The choices of one bill or report kind's print format (the window
// TFormPrintFormat_ALL shows them): the administrator edits the global row
// of GG_PZ/GG_BB, any other user the station's PrintFormat.ini.
class PrintFormatSetup {
public:
    PrintFormatSetup(db::Database& db, const LoginState& state, const ProgramHome& home, IniFile& ini, FormatKind kind,
                     const QString& shortName);

    FormatKind kind() const { return m_kind; }
    const QString& shortName() const { return m_shortName; }
    const PrintFormatRow& row() const { return m_row; }
    bool isAdmin() const;
    bool hasRowsSetting() const;
    bool hasCopiesSetting() const;
    // "<<FullName>>打印格式设置 ( 全局打印格式 )" or "( 自定义打印格式 )".
    QString caption() const;
    QString folder() const;
    // The chosen file as a path (empty when the name is refused or empty).
    QString resolvedFile() const { return resolveFormatFile(folder(), fileName); }

    // The values the window edits, loaded by the constructor.
    QString fileName;
    bool preview = false;
    int allRows = 0;
    int allCopies = 1;

    // Stores the choices (on closing the window). The administrator's go to
    // the registry row, with the file's bytes and the server's time when the
    // file exists; other users' to PrintFormat.ini. Database errors pass to
    // the caller; those of AllRows/AllCopies are ignored.
    void store();

private:
    db::Database& m_db;
    const LoginState& m_state;
    const ProgramHome& m_home;
    IniFile& m_ini;
    FormatKind m_kind;
    QString m_shortName;
    PrintFormatRow m_row;
};

// The global format list of a kind into `set` (fields defined beforehand keep
// their types), by ID: bills with ID, ShortName, FullName, Attribute, DJMC
// (FullName and Attribute joined), FileName, AllCopies, AllRows, Preview,
// AddDate and FileData, only the printable ones (IsPrint 'T'); reports with
// ID, ShortName, FullName, FileName, Preview, AddDate and FileData. Throws
// db::DbError.
void openGlobalFormatList(RecordSet& set, db::Database& db, FormatKind kind);

// The save of the global format lists: for every row of `set` (a GG_PZ or
// GG_BB record set with FileName, FullName, AddDate and FileData) whose file
// exists, AddDate becomes `now` and FileData the file's stored bytes.
// Returns how many rows were refreshed.
int refreshFileData(RecordSet& set, const ProgramHome& home, FormatKind kind, const QDateTime& now);

// OpenPrintFormatSetup's check: true (and the refusal shown) when a user other
// than the administrator prints with the global formats of the kind.
bool printFormatSetupRefused(db::Database& db, const LoginState& state, FormatKind kind, Interaction& ui);

// The database server's clock, to the second.
QDateTime serverNow(db::Database& db);

} // namespace print
} // namespace lc
