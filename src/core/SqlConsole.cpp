/*
 * Runs one line typed by the user and returns a text block for the memo, or an empty string when a
 * message box has said everything. The input is first sorted into query, changing statement or
 * expression. Pure arithmetic is computed locally by a small parser and is open to every user. All
 * else requires an administrator, a single statement and a database login without excessive
 * privileges, and then runs inside a read-only transaction with a time limit. Database errors are
 * caught in one place and turned into messages.
 */
#include "core/SqlConsole.h"

#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/ReadOnlyTransaction.h"
#include "platform/GbkCodec.h"
#include "platform/IniFile.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlField>
#include <QSqlRecord>

namespace lc {

namespace {

const QString kCommandError = QStringLiteral("命令有误！");

// The one statement of an input: trimmed, trailing ';' dropped; nullopt when
// a ';' is left inside (a second statement, or one hidden in a literal: the
// console does not guess).
std::optional<QString> singleStatement(const QString& input)
{
    QString t = input.trimmed();
    // A loop, because blanks may stand between the semicolons: "select 1; ;" is reduced to "select
    // 1".
    while (t.endsWith(u';')) {
        t.chop(1);
        t = t.trimmed();
    }
    if (t.contains(u';'))
        return std::nullopt;
    return t;
}

// Matched as prefixes of the lower-cased input. The list only chooses how the input is run and
// which error message fits; it grants no permission.
const QLatin1String kChangingWords[] = {QLatin1String("update"), QLatin1String("delete"), QLatin1String("insert"),
                                        QLatin1String("alter"), QLatin1String("drop")};

// A recursive-descent parser over the plain arithmetic grammar:
//   expr   := term (('+'|'-') term)*
//   term   := factor (('*'|'/') factor)*
//   factor := ('+'|'-') factor | number | '(' expr ')'
class Arithmetic {
public:
    // Keeps a reference, not a copy, so the text must outlive the parser.
    explicit Arithmetic(const QString& text) : m_text(text) {}

    // Succeeds only when the whole text was consumed: "1+2)" parses to 3 but leaves ")" and is
    // rejected. A DecimalError thrown by the arithmetic also ends as nullopt, so callers have one
    // failure to handle.
    std::optional<Decimal> evaluate()
    {
        try {
            std::optional<Decimal> v = expr(0);
            skipBlanks();
            if (!v || m_pos != m_text.size())
                return std::nullopt;
            return v;
        } catch (const DecimalError&) {
            return std::nullopt;
        }
    }

private:
    // Bounds the recursion, so that a long run of "(" or "-" ends as a rejected input instead of
    // exhausting the stack.
    static constexpr int MaxDepth = 200;

    void skipBlanks()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }
    // Moves on only past a matching character; on a mismatch just the blanks are consumed, so the
    // caller can try another operator at the same place.
    bool take(QChar c)
    {
        skipBlanks();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    // Folds from the left, so 8-3-2 is (8-3)-2 = 3. In 2+3*4 the call to term takes 3*4 whole
    // before the addition, giving 14. The depth is passed on unchanged because a longer sum does
    // not nest deeper.
    std::optional<Decimal> expr(int depth)
    {
        std::optional<Decimal> v = term(depth);
        while (v) {
            if (take(u'+')) {
                const std::optional<Decimal> r = term(depth);
                if (!r)
                    return std::nullopt;
                v = *v + *r;
            } else if (take(u'-')) {
                const std::optional<Decimal> r = term(depth);
                if (!r)
                    return std::nullopt;
                v = *v - *r;
            } else {
                break;
            }
        }
        return v;
    }

    std::optional<Decimal> term(int depth)
    {
        std::optional<Decimal> v = factor(depth);
        while (v) {
            if (take(u'*')) {
                const std::optional<Decimal> r = factor(depth);
                if (!r)
                    return std::nullopt;
                v = *v * *r;
            } else if (take(u'/')) {
                const std::optional<Decimal> r = factor(depth);
                // A zero divisor is turned away before the division, so "1/0" is an invalid input
                // like any other.
                if (!r || r->isZero())
                    return std::nullopt;
                v = *v / *r;
            } else {
                break;
            }
        }
        return v;
    }

    std::optional<Decimal> factor(int depth)
    {
        if (depth > MaxDepth)
            return std::nullopt;
        // A sign applies to the next factor alone, which lets "2*-3" parse and makes "-2*3" mean
        // (-2)*3. Every sign and every parenthesis adds one to the depth.
        if (take(u'-')) {
            const std::optional<Decimal> v = factor(depth + 1);
            return v ? std::optional<Decimal>(-*v) : std::nullopt;
        }
        if (take(u'+'))
            return factor(depth + 1);
        if (take(u'(')) {
            const std::optional<Decimal> v = expr(depth + 1);
            if (!v || !take(u')'))
                return std::nullopt;
            return v;
        }
        return number();
    }

    std::optional<Decimal> number()
    {
        skipBlanks();
        const qsizetype start = m_pos;
        int points = 0;
        int digits = 0;
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos];
            if (c >= u'0' && c <= u'9')
                ++digits;
            else if (c == u'.')
                ++points;
            else
                break;
            ++m_pos;
        }
        // Rejects "." for having no digit and "1.2.3" for having two points. An operator with
        // nothing after it, as in "1+", also ends here with zero digits.
        if (digits == 0 || points > 1)
            return std::nullopt;
        // The forms ".5" and "5." are accepted and rewritten as "0.5" and "5" before parsing.
        QString literal = m_text.mid(start, m_pos - start);
        if (literal.startsWith(u'.'))
            literal.prepend(u'0');
        if (literal.endsWith(u'.'))
            literal.chop(1);
        return Decimal::tryParse(literal);
    }

    const QString& m_text;
    qsizetype m_pos = 0;
};

// Widths are counted in GBK bytes, where a Chinese character takes two, matching its double width
// in a fixed-pitch font. A text already as wide as the column is returned uncut.
QString padded(const QString& text, int width)
{
    const int w = gbkLength(text);
    return w >= width ? text : text + QString(width - w, u' ');
}

// Null is tested first and gives an empty cell, so in the output it looks the same as an empty
// text. Binary values are shown only as a marker.
QString cellText(const QVariant& v)
{
    if (v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (v.metaType().id() == QMetaType::QByteArray)
        return QStringLiteral("(BLOB)");
    return v.toString();
}

} // namespace

// Expression is the fallback: whatever is neither empty nor begins with one of the known words is
// later put behind a "select".
ConsoleInput classifyConsoleInput(const QString& input)
{
    const QString t = input.trimmed().toLower();
    if (t.isEmpty())
        return ConsoleInput::Empty;
    if (t.startsWith(QLatin1String("select")))
        return ConsoleInput::Query;
    for (const QLatin1String& w : kChangingWords)
        if (t.startsWith(w))
            return ConsoleInput::Statement;
    return ConsoleInput::Expression;
}

// Checks the characters only, not the grammar: "1+" passes here and fails in the parser. Line
// breaks and tabs are allowed, so pasted text works.
bool isArithmeticText(const QString& text)
{
    for (const QChar c : text)
        if (!(c >= u'0' && c <= u'9') && !QStringView(u".+-*/() \t\r\n").contains(c))
            return false;
    return true;
}

std::optional<Decimal> evaluateArithmetic(const QString& text)
{
    if (!isArithmeticText(text))
        return std::nullopt;
    return Arithmetic(text).evaluate();
}

QString arithmeticText(const Decimal& value)
{
    return value.normalized().toString();
}

int SqlConsole::timeLimitSeconds(const IniFile& defaultIni)
{
    const int seconds = defaultIni.readInteger(QStringLiteral("Public"), QStringLiteral("ConsoleTimeLimit"),
                                               DefaultTimeLimitSeconds);
    // Zero and negative values give the default, so the ini file can change the limit but not
    // switch it off.
    return seconds > 0 ? seconds : DefaultTimeLimitSeconds;
}

// The limit is taken in milliseconds while timeLimitSeconds returns seconds; the caller has to
// convert.
SqlConsole::SqlConsole(db::Database& db, const LoginState& state, Interaction& ui, int timeLimitMs)
    : m_db(db), m_state(state), m_ui(ui), m_timeLimitMs(timeLimitMs), m_privileged(&db::isPrivilegedLogin)
{
}

// An empty block leaves the memo untouched, which fits run returning an empty string whenever it
// only showed a message.
QString SqlConsole::appendBlock(const QString& memo, const QString& block)
{
    if (block.isEmpty())
        return memo;
    return memo.isEmpty() ? block : memo + QStringLiteral("\n\n") + block;
}

void SqlConsole::refuse()
{
    m_ui.message(kPromptCaption, QStringLiteral("您不是[系统管理员]，不能执行此项操作！"), MsgIcon::Warning);
}

QString SqlConsole::run(const QString& input)
{
    const ConsoleInput kind = classifyConsoleInput(input);
    if (kind == ConsoleInput::Empty)
        return {};
    const bool admin = m_state.isAdmin();
    if (kind == ConsoleInput::Expression) {
        // Plain arithmetic never needs the database, whoever types it.
        if (isArithmeticText(input)) {
            if (const std::optional<Decimal> v = evaluateArithmetic(input))
                return input.trimmed() + u'=' + arithmeticText(*v);
            // Failed arithmetic such as "1/0" stops here and is not passed on to the database.
            m_ui.message(kPromptCaption, kCommandError, MsgIcon::Warning);
            return {};
        }
        if (!admin) {
            refuse();
            return {};
        }
    } else if (!admin) {
        refuse();
        return {};
    }
    const std::optional<QString> statement = singleStatement(input);
    if (!statement) {
        m_ui.message(kPromptCaption, QStringLiteral("迷你分析器一次只能执行一条语句！"), MsgIcon::Warning);
        return {};
    }
    // Declared outside the try so that the handler can tell whether the transaction had begun and
    // ask it whether the time limit caused the error.
    std::optional<db::ReadOnlyTransaction> readOnly;
    try {
        // Checked before the transaction is opened, so nothing the user typed runs under such a
        // login.
        if (m_privileged(m_db)) {
            m_ui.message(kPromptCaption,
                         QStringLiteral("当前数据库用户权限过高(超级用户或可访问服务器文件、程序)，迷你分析器不能执行！\n\n"
                                        "请让工作站用普通数据库用户连接账套。"),
                         MsgIcon::Warning);
            return {};
        }
        readOnly.emplace(m_db, m_timeLimitMs);
        switch (kind) {
        case ConsoleInput::Query:
            return runQuery(*statement);
        case ConsoleInput::Statement:
            return runStatement(*statement);
        default:
            return runExpression(*statement);
        }
    } catch (const db::DbError& e) {
        // The time limit is tested first; otherwise a changing statement that ran too long would
        // be reported as an attempt to modify data. The seconds are rounded up and are at least 1:
        // 1500 ms shows as 2.
        if (readOnly && readOnly->stoppedBy(e))
            m_ui.message(kPromptCaption, QStringLiteral("执行超过%1秒，已被停止！").arg(qMax(1, (m_timeLimitMs + 999) / 1000)),
                         MsgIcon::Warning);
        else if (readOnly && kind == ConsoleInput::Statement)
            m_ui.message(kPromptCaption, QStringLiteral("迷你分析器只能查询，不能修改数据！"), MsgIcon::Warning);
        else
            m_ui.message(kPromptCaption, kCommandError, MsgIcon::Warning);
        return {};
    }
}

QString SqlConsole::runStatement(const QString& sql)
{
    QElapsedTimer timer;
    timer.start();
    m_db.exec(sql);
    m_db.clearStatementCache(); // a free statement may have changed any table
    // Whole seconds, cut off: 1999 ms is shown as 1.
    const qint64 seconds = timer.elapsed() / 1000;
    m_ui.message(kPromptCaption, QStringLiteral("操作成功(耗时") + QString::number(seconds) + QStringLiteral("秒)！"),
                 MsgIcon::Information);
    return {};
}

QString SqlConsole::runQuery(const QString& sql)
{
    QElapsedTimer timer;
    timer.start();
    db::Query q = m_db.query(sql);
    const QSqlRecord rec = q.record();
    const int columns = rec.count();
    QList<QStringList> rows;
    // All rows are held in memory before any line is built, since the column widths depend on
    // every value. The measured time therefore includes fetching them.
    while (q.next()) {
        QStringList row;
        for (int c = 0; c < columns; ++c)
            row << cellText(q.value(c));
        rows << row;
    }
    const qint64 seconds = timer.elapsed() / 1000;
    if (rows.isEmpty()) {
        m_ui.message(kPromptCaption, QStringLiteral("无符合条件的数据！"), MsgIcon::Information);
        return {};
    }
    // Each column as wide as its widest text (label or value), plus one blank.
    QList<int> widths;
    QStringList labels;
    for (int c = 0; c < columns; ++c) {
        const QString label = rec.fieldName(c).toUpper();
        labels << label;
        int w = gbkLength(label);
        for (const QStringList& row : std::as_const(rows))
            w = std::max(w, gbkLength(row[c]));
        widths << w + 1;
    }
    auto line = [&](const QStringList& cells) {
        QString s;
        for (int c = 0; c < columns; ++c)
            s += padded(cells[c], widths[c]);
        return s;
    };
    const QString header = line(labels);
    // Every line is padded to the same column widths, so this rule is as long as the rows below
    // it.
    const QString dashes(gbkLength(header), u'-');
    QStringList out{dashes, header, dashes};
    QString last;
    for (const QStringList& row : std::as_const(rows)) {
        last = line(row);
        out << last;
    }
    out << QString(gbkLength(last), u'-');
    out << QStringLiteral("本次查询耗时") + QString::number(seconds) + QStringLiteral("秒,共") +
               QString::number(rows.size()) + QStringLiteral("条记录");
    return out.join(u'\n');
}

QString SqlConsole::runExpression(const QString& input)
{
    const QString expression = input.trimmed();
    // The database does the evaluation: "abs(-3)" runs as "select abs(-3)" and returns
    // "abs(-3)=3". Only the first column of the first row is used, and without a row nothing
    // follows the equals sign.
    db::Query q = m_db.query(QStringLiteral("select ") + expression);
    const QString value = q.next() ? cellText(q.value(0)) : QString();
    return expression + u'=' + value;
}

} // namespace lc
