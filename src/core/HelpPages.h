#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace lc {

class IniFile;
class ProgramHome;
class RecordSet;
namespace db {
class Database;
}

// --- the about box -------------------------------------------------------------------

// The version line: "Ver" + the program's version.
QString aboutVersionText(const QString& version);
// The fixed lines of the about box: the operating system and the database
// kinds this program runs on.
QStringList aboutLines();

// --- the operation guide -------------------------------------------------------------

// One of the ten steps of the guide (操作向导): the button caption, the
// page's own name and the HTML file of the page (Guide/ in the program home).
struct GuideStep {
    QString button; // "1.打开软件(开始)"
    QString page;   // "开始"
    QString file;   // "Guide/step01.html"
};
const QList<GuideStep>& operationGuideSteps();
// The caption of the one visible page tab: "【" + button + "】操作说明".
QString guidePageCaption(const GuideStep& step);
// The text of the check box and the ini key that keeps it.
QString guideCheckBoxText();

// Default.ini [Public] ShowOperationGuide (default true): true means the
// guide is NOT opened at start-up (the box "下次进入软件时不再显示..." is
// ticked).
bool operationGuideSuppressed(const IniFile& defaultIni);
void setOperationGuideSuppressed(IniFile& defaultIni, bool suppressed);

// The page text of a step from the program home; a missing file gives a
// short note naming it, never an error.
QString guidePageHtml(const ProgramHome& home, const GuideStep& step);

// --- questions and answers (日积月累) ------------------------------------------------

// Opens GG_RJYL ordered by ID into the set, editable, with the labels
// "序号", "常见问题", "回答"; a new row gets the number after the highest
// (4 digits, "0001" for an empty list). Throws db::DbError.
void openQuestionList(RecordSet& set, db::Database& db);
// The next number after the highest numeric ID of the set's rows.
QString nextQuestionNumber(const RecordSet& set);

// --- the announcement (公告信息) -------------------------------------------------------

// GG_XTBL.MSG; empty when the table has no row. Throws db::DbError.
QString readAnnouncement(db::Database& db);
// Stores the text in one transaction (adds the GG_XTBL row when missing).
// Throws db::DbError, after which nothing is changed.
void saveAnnouncement(db::Database& db, const QString& text);

} // namespace lc
