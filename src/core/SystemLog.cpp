#include "core/SystemLog.h"

#include "core/LoginState.h"
#include "core/db/Database.h"
#include "core/db/Transaction.h"

namespace lc {

namespace {

// The widths of the GG_LOG columns in the dictionary.
QString fit(const QString& text, qsizetype width)
{
    if (text.size() <= width)
        return text;
    QString cut = text.left(width);
    if (cut.back().isHighSurrogate())
        cut.chop(1);
    return cut;
}

} // namespace

void appendSystemLog(db::Database& db, const LoginState& state, const QString& content)
{
    const QString sql = QStringLiteral("insert into GG_LOG(BM,MC,LOGIN_TIME,CONTENT,COMPUTER_NAME,COMPUTER_IP) "
                                       "values(?,?,%1,?,?,?)")
                            .arg(db.dialect().now());
    db.exec(sql, {fit(state.operatorCode, 10), fit(state.operatorName, 50), fit(content, 200),
                  fit(state.hostName, 100), fit(state.hostIp, 50)});
}

void writeSystemLog(db::Database& db, const LoginState& state, const QString& content)
{
    try {
        if (db.transactionDepth() > 0) {
            db::Transaction savepoint(db);
            appendSystemLog(db, state, content);
            savepoint.commit();
        } else {
            appendSystemLog(db, state, content);
        }
    } catch (...) {
        // The log is a record of who came and went; it never stops the program.
    }
}

} // namespace lc
