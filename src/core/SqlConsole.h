#pragma once

#include "core/Decimal.h"

#include <QString>

#include <functional>
#include <optional>

namespace lc {

class IniFile;
class Interaction;
struct LoginState;
namespace db {
class Database;
}

// What the console (迷你分析器) makes of a typed input. The input is trimmed
// and lower-cased for this test only.
enum class ConsoleInput {
    Empty,      // nothing typed: nothing happens
    Query,      // begins with "select"
    Statement,  // begins with update, delete, insert, alter or drop
    Expression, // anything else: one expression to evaluate
};
ConsoleInput classifyConsoleInput(const QString& input);

// Plain arithmetic, evaluated exactly: decimal numbers (digits with at most
// one point), + - * / (unary + and - too), parentheses and blanks; * and /
// bind before + and -. Division keeps 18 places; the result is given
// without trailing zeros. nullopt when the text is anything else (letters,
// quotes, separators, a malformed expression) or cannot be computed
// (division by zero, overflow).
std::optional<Decimal> evaluateArithmetic(const QString& text);
// Whether the text holds only the characters of plain arithmetic (digits,
// point, + - * /, parentheses, blanks); such input is never sent to the
// database.
bool isArithmeticText(const QString& text);
// The result as the console shows it: no trailing zeros ("2.5", "2").
QString arithmeticText(const Decimal& value);

// The console's rules. Nothing typed by a user other than the administrator
// reaches the database: such a user may evaluate plain arithmetic, which is
// computed here; queries, statements and any other expression are refused
// with "您不是[系统管理员]，不能执行此项操作！". The administrator runs
// queries (shown as a text table), statements and expressions ("select " +
// the input); plain arithmetic is computed here for everyone, so it gives the
// same exact result on both database kinds.
//
// What the administrator types runs as ONE statement (trailing ';' are
// dropped; any other ';' refuses the input with
// "迷你分析器一次只能执行一条语句！"), in a db::ReadOnlyTransaction with the
// console's time limit, and never on a PostgreSQL login that is a superuser
// or reaches the server's files or programs ("当前数据库用户权限过高..."):
// stations connect with an ordinary role. A statement is refused by the
// read-only transaction ("迷你分析器只能查询，不能修改数据！"), a statement
// stopped by the time limit shows "执行超过N秒，已被停止！", any other
// database error and arithmetic that cannot be computed (1/0, "1+") show
// "命令有误！". All messages use the caption "提示：".
class SqlConsole {
public:
    // The time limit of one statement (Default.ini Public/ConsoleTimeLimit,
    // in seconds, default 30).
    static constexpr int DefaultTimeLimitSeconds = 30;
    static int timeLimitSeconds(const IniFile& defaultIni);

    SqlConsole(db::Database& db, const LoginState& state, Interaction& ui,
               int timeLimitMs = DefaultTimeLimitSeconds * 1000);

    // Runs the input and returns the text to add to the result memo (empty
    // when nothing is to be added).
    QString run(const QString& input);

    // The memo text after adding a block: separated by an empty line when
    // the memo already holds text.
    static QString appendBlock(const QString& memo, const QString& block);

    // Whether the connection's login is too powerful for typed SQL
    // (db::isPrivilegedLogin); tests replace it to play such a login.
    using PrivilegeCheck = std::function<bool(db::Database&)>;
    void setPrivilegeCheck(PrivilegeCheck check) { m_privileged = std::move(check); }

private:
    QString runQuery(const QString& sql);
    QString runStatement(const QString& sql);
    QString runExpression(const QString& input);
    void refuse();

    db::Database& m_db;
    const LoginState& m_state;
    Interaction& m_ui;
    int m_timeLimitMs;
    PrivilegeCheck m_privileged;
};

} // namespace lc
