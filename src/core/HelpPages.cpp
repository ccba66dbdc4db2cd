/*
 * Supplies the texts and data behind the about box, the operation guide, the question list and the
 * announcement. The guide is a fixed list of steps built once; a step taken from it gives the tab
 * caption and the path of the HTML page read from the program home. Questions are edited through a
 * record set the caller owns, while the announcement is a single text read and written directly in
 * the database.
 */
#include "core/HelpPages.h"

#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "core/db/Transaction.h"
#include "platform/IniFile.h"
#include "platform/ProgramHome.h"

#include <QFile>

namespace lc {

namespace {
const QString kHelpSection = QStringLiteral("Public");
const QString kShowGuide = QStringLiteral("ShowOperationGuide");
} // namespace

QString aboutVersionText(const QString& version)
{
    return QStringLiteral("Ver") + version;
}

QStringList aboutLines()
{
    return {QStringLiteral("操作系统：Linux"), QStringLiteral("数据库：SQLite,PostgreSQL")};
}

const QList<GuideStep>& operationGuideSteps()
{
    static const QList<GuideStep> steps = [] {
        const std::pair<const char*, const char*> list[] = {
            {"1.打开软件(开始)", "开始"},         {"2.录入基础资料", "录入基础资料"},
            {"3.设置帐套选项", "设置帐套选项"},   {"4.录入期初数据", "录入期初数据"},
            {"5.启用帐套", "帐套启用"},           {"6.录入业务单据", "录入业务单据"},
            {"7.进销存业务查询", "进销存业务查询"}, {"8.编制记帐凭证", "编制记帐凭证"},
            {"9.月末结转损益", "月末结转损益"},   {"10.年终结转(结束)", "年终结转"}};
        QList<GuideStep> out;
        int n = 0;
        // The position in the list gives the file number: the first entry becomes
        // Guide/step01.html and the tenth Guide/step10.html. Moving or inserting an entry
        // therefore changes which page file the later steps open.
        for (const auto& [button, page] : list)
            out << GuideStep{QString::fromUtf8(button), QString::fromUtf8(page),
                             QStringLiteral("Guide/step%1.html").arg(++n, 2, 10, QLatin1Char('0'))};
        return out;
    }();
    return steps;
}

QString guidePageCaption(const GuideStep& step)
{
    return QStringLiteral("【") + step.button + QStringLiteral("】操作说明");
}

QString guideCheckBoxText()
{
    return QStringLiteral("下次进入软件时不再显示<<操作向导>>窗口");
}

bool operationGuideSuppressed(const IniFile& defaultIni)
{
    return defaultIni.readBool(kHelpSection, kShowGuide, true);
}

void setOperationGuideSuppressed(IniFile& defaultIni, bool suppressed)
{
    defaultIni.writeBool(kHelpSection, kShowGuide, suppressed);
}

QString guidePageHtml(const ProgramHome& home, const GuideStep& step)
{
    QFile f(home.path(step.file));
    // Whatever keeps the file from opening ends in the note. The name is escaped because the
    // result is shown as HTML.
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<p>找不到操作说明文件%1。</p>").arg(step.file.toHtmlEscaped());
    return QString::fromUtf8(f.readAll());
}

QString nextQuestionNumber(const RecordSet& set)
{
    qint64 highest = 0;
    for (int i = 0; i < set.rowCount(); ++i) {
        bool ok = false;
        // An ID that is empty or not a whole number leaves ok false and is passed over, so one odd
        // row does not stop the numbering.
        const qint64 n = set.row(i).text(QStringLiteral("ID")).trimmed().toLongLong(&ok);
        if (ok && n > highest)
            highest = n;
    }
    // Four digits is a minimum width: 41 gives "0042", and 9999 gives "10000" without being cut.
    return QStringLiteral("%1").arg(highest + 1, 4, 10, QLatin1Char('0'));
}

void openQuestionList(RecordSet& set, db::Database& db)
{
    const std::pair<const char*, const char*> labels[] = {{"ID", "序号"}, {"QUESTION", "常见问题"}, {"ANSWER", "回答"}};
    for (const auto& [name, label] : labels) {
        RecordField f;
        f.name = QLatin1String(name);
        f.label = QString::fromUtf8(label);
        if (f.name == QLatin1String("ID"))
            f.width = 4;
        if (f.name == QLatin1String("ANSWER"))
            f.visible = false; // shown in the memo beside the grid
        set.defineField(f);
    }
    set.setUpdateTable(QStringLiteral("GG_RJYL"), {QStringLiteral("ID")});
    // The property marks a set that already has the handler, so opening the list again on the same
    // set does not register it twice.
    if (!set.property("lcQuestionList").toBool()) {
        set.setProperty("lcQuestionList", true);
        set.afterInsert([](RecordSet& s, int row) {
            // An ID already present is kept. The new row is among those scanned, but its blank ID
            // does not count towards the highest.
            if (s.row(row).text(QStringLiteral("ID")).isEmpty())
                s.setValue(row, QStringLiteral("ID"), nextQuestionNumber(s));
        });
    }
    set.open(db, QStringLiteral("select ID,QUESTION,ANSWER from GG_RJYL order by ID"));
}

QString readAnnouncement(db::Database& db)
{
    db::Query q = db.query(QStringLiteral("select MSG from GG_XTBL order by ID"));
    // With several rows, the one with the lowest ID supplies the text.
    return q.next() ? q.text(QStringLiteral("MSG")) : QString();
}

void saveAnnouncement(db::Database& db, const QString& text)
{
    db::Transaction t(db);
    // The update has no condition, so every row gets the text; a count of 0 means the table is
    // empty and the row has to be inserted. The commit is reached only when these statements went
    // through.
    if (db.exec(QStringLiteral("update GG_XTBL set MSG=?"), {text}) == 0)
        db.insertRow(QStringLiteral("GG_XTBL"), {{QStringLiteral("MSG"), text}});
    t.commit();
}

} // namespace lc
