/*
 * Lists, filters and clears the entries of GG_LOG. openSystemLog reads a date range into a
 * RecordSet, and logFilter builds a predicate that narrows those rows in memory without a new
 * query. clearSystemLog works on the database alone and gets no RecordSet, so a displayed list has
 * to be opened again to show the result.
 */
#include "core/LogViewer.h"

#include "core/SystemLog.h"
#include "core/db/Database.h"
#include "core/db/Transaction.h"

namespace lc {

namespace {

// The code is matched as a prefix, the rest anywhere: "00" accepts the code "001" but not "100",
// while a name may hold it at any position.
bool accepts(const RecordRow& row, LogFilterField field, const QString& text)
{
    auto contains = [&](const char* column) {
        return row.text(QLatin1String(column)).contains(text, Qt::CaseInsensitive);
    };
    switch (field) {
    case LogFilterField::Code:
        return row.text(QStringLiteral("BM")).startsWith(text, Qt::CaseInsensitive);
    case LogFilterField::Name:
        return contains("MC");
    case LogFilterField::Content:
        return contains("CONTENT");
    case LogFilterField::ComputerName:
        return contains("COMPUTER_NAME");
    case LogFilterField::ComputerIp:
        return contains("COMPUTER_IP");
    case LogFilterField::All:
        // Calls itself for the code so that the prefix rule is written once.
        return accepts(row, LogFilterField::Code, text) || contains("MC") || contains("CONTENT") ||
               contains("COMPUTER_NAME") || contains("COMPUTER_IP");
    }
    return false;
}

} // namespace

// An index in this list is the value of the matching LogFilterField: index 2 is both 员工名称 and
// Name. Reordering one without the other makes the combo filter the wrong column.
QStringList logFilterCaptions()
{
    return {QStringLiteral("全部"), QStringLiteral("员工编码"), QStringLiteral("员工名称"),
            QStringLiteral("操作内容"), QStringLiteral("计算机名称"), QStringLiteral("计算机IP")};
}

RecordSet::Filter logFilter(LogFilterField field, const QString& text)
{
    if (text.isEmpty())
        return {};
    // Captured by value, because the filter is called after this function has returned.
    return [field, text](const RecordRow& row) { return accepts(row, field, text); };
}

void openSystemLog(RecordSet& set, db::Database& db, const QDate& from, const QDate& to)
{
    const std::pair<const char*, const char*> labels[] = {
        {"BM", "员工编码"},        {"MC", "员工名称"},         {"LOGIN_TIME", "登录时间"}, {"CONTENT", "操作内容"},
        {"COMPUTER_NAME", "计算机名称"}, {"COMPUTER_IP", "计算机IP"}};
    for (const auto& [name, label] : labels) {
        RecordField f;
        f.name = QLatin1String(name);
        f.label = QString::fromUtf8(label);
        f.readOnly = true;
        if (f.name == QLatin1String("LOGIN_TIME"))
            f.displayFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
        set.defineField(f);
    }
    RecordField id;
    id.name = QStringLiteral("ID");
    id.visible = false;
    set.defineField(id);
    // Both bounds are inclusive, so equal dates list that one day. ID settles the order of entries
    // with the same time.
    set.open(db,
             QStringLiteral("select ID,BM,MC,LOGIN_TIME,CONTENT,COMPUTER_NAME,COMPUTER_IP from GG_LOG "
                            "where LOGIN_TIME between ? and ? order by LOGIN_TIME desc, ID desc"),
             {QDateTime(from, QTime(0, 0, 0)), QDateTime(to, QTime(23, 59, 59))});
}

QString logClearingPrefix()
{
    return QStringLiteral("清空系统日志：");
}

int clearSystemLog(db::Database& db, const LoginState& state)
{
    const QString prefix = logClearingPrefix();
    // The prefix has 7 characters, so the first 7 of CONTENT are compared. The null test is needed
    // because a comparison with null is not true and would leave such entries undeleted.
    const QString cleared =
        QStringLiteral("CONTENT is null or substr(CONTENT,1,%1)<>?").arg(prefix.size());
    db::Transaction t(db);
    // Read before the delete, while the entries still exist, and with the same condition, so that
    // the span describes exactly what is deleted.
    db::Query range = db.query(QStringLiteral("select min(LOGIN_TIME) as FIRST_TIME, max(LOGIN_TIME) as LAST_TIME "
                                              "from GG_LOG where ") + cleared,
                               {prefix});
    QString span;
    // An aggregate query gives one row even when nothing matches, with null times; the span then
    // stays empty.
    if (range.next() && !range.isNull(QStringLiteral("FIRST_TIME")))
        span = u'(' + range.text(QStringLiteral("FIRST_TIME")) + u'至' + range.text(QStringLiteral("LAST_TIME")) + u')';
    const int deleted = db.exec(QStringLiteral("delete from GG_LOG where ") + cleared, {prefix});
    // Written after the delete, which supplies the count. Starting with the prefix is what spares
    // this record at the next clearing.
    appendSystemLog(db, state, prefix + QStringLiteral("删除%1条记录").arg(deleted) + span);
    t.commit();
    return deleted;
}

QString clearLogQuestion()
{
    return QStringLiteral("您确信要清空日志吗?\n\n日志被清空后将不能再恢复！");
}

QString systemLogTitle(const QString& caption, const QDate& today)
{
    return caption + u'-' + today.toString(QStringLiteral("yyyyMMdd"));
}

} // namespace lc
