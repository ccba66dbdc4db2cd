#pragma once

#include "core/RecordSet.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace lc {

struct LoginState;
namespace db {
class Database;
}

// The system-log viewer's rules (系统日志): listing GG_LOG for a date range,
// the client-side filter and clearing the log.

// The filter combo: "全部", "员工编码", "员工名称", "操作内容", "计算机名称",
// "计算机IP", in this order.
enum class LogFilterField { All, Code, Name, Content, ComputerName, ComputerIp };
QStringList logFilterCaptions();

// The filter of a combo choice and its text: the employee code begins with
// the text (员工编码), the other columns contain it, and 全部 accepts a row
// that any of the five accepts (the code again as a prefix). Letters match
// whatever their case. An empty text gives an empty filter (none).
RecordSet::Filter logFilter(LogFilterField field, const QString& text);

// Opens the entries from `from` 00:00:00 to `to` 23:59:59, newest first,
// with the viewer's labels ("员工编码", "员工名称", "登录时间", ...) and the time shown
// "yyyy-MM-dd HH:mm:ss". Throws db::DbError.
void openSystemLog(RecordSet& set, db::Database& db, const QDate& from, const QDate& to);

// Clears the log (every date) and records who did it, in one transaction:
// every entry is deleted except the records of earlier clearings, then a
// record of this one is written with the operator, the station and the
// server's time: "清空系统日志：删除N条记录" followed by the times of the
// oldest and newest entry deleted, "(yyyy-MM-dd HH:mm:ss至...)". A clearing
// never deletes such records, so the log always shows that, when and by whom
// it was cleared. Returns the number of entries deleted. Throws db::DbError
// (and then nothing is deleted).
int clearSystemLog(db::Database& db, const LoginState& state);
// The beginning of every clearing record.
QString logClearingPrefix();

// The clearing question: "您确信要清空日志吗?" + two line breaks +
// "日志被清空后将不能再恢复！".
QString clearLogQuestion();

// The title of the printed and exported list: caption + "-" + yyyymmdd.
QString systemLogTitle(const QString& caption, const QDate& today);

} // namespace lc
