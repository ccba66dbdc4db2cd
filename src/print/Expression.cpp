/*
 * Splits template text into literal parts and parsed expressions, and throws ExpressionError for
 * whatever the small grammar doesn't cover. parseTemplateText() finds the brackets and undoes
 * doubled ones; parseExpression() takes the inside of one bracket, cuts off the format, then tries
 * aggregate, field and variable in that order. Only the form is checked: whether a data set, field
 * or variable exists is not looked up here. Names are stored in upper case, so later comparisons
 * needn't care how the template spelled them.
 */
#include "print/Expression.h"

#include <QRegularExpression>

namespace lc::print {

namespace {

// Has no anchors and no capturing group, so it can be put into larger patterns without shifting
// their group numbers.
const QString Ident = QStringLiteral("[A-Za-z_][A-Za-z0-9_]{0,62}");

// SOURCE."FIELD" or SOURCE.FIELD
bool parseFieldRef(const QString& text, QString* source, QString* field)
{
    // Group 1 is the source, group 2 a quoted field, group 3 an unquoted one. Quotes don't widen
    // what a name may hold: A."B C" is refused. The outputs are written only on a match.
    static const QRegularExpression re(QStringLiteral("^\\s*(%1)\\s*\\.\\s*(?:\"(%1)\"|(%1))\\s*$").arg(Ident));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return false;
    *source = m.captured(1).toUpper();
    *field = (m.captured(2).isEmpty() ? m.captured(3) : m.captured(2)).toUpper();
    return true;
}

// Splits a trailing ":format" off, outside quotes.
void splitFormat(const QString& inner, QString* expr, QString* format)
{
    // Only the first colon outside quotes splits, so T.D:HH:mm gives the format "HH:mm".
    bool quoted = false;
    for (int i = 0; i < inner.size(); ++i) {
        if (inner[i] == u'"')
            quoted = !quoted;
        else if (inner[i] == u':' && !quoted) {
            *expr = inner.left(i);
            *format = inner.mid(i + 1).trimmed();
            return;
        }
    }
    *expr = inner;
    format->clear();
}

} // namespace

QString Expression::callbackName() const
{
    // Built from the upper-case parts, so a.b and A."B" ask for the same name. For sums and counts
    // the result is empty, as they set no name.
    if (kind == Field)
        return source + QStringLiteral(".\"") + field + u'"';
    return name;
}

Expression parseExpression(const QString& inner)
{
    Expression e;
    QString body;
    splitFormat(inner, &body, &e.format);
    body = body.trimmed();
    e.text = body;
    if (body.isEmpty())
        throw ExpressionError(QStringLiteral("空的表达式"));
    // A bracket can get this far inside quotes, which parseTemplateText() skips when it looks for
    // the closing one.
    if (e.format.contains(u'[') || e.format.contains(u']'))
        throw ExpressionError(QStringLiteral("格式[%1]无效").arg(e.format));

    // Must come before the test for a dot: SUM(A.B) contains one and would be refused as a
    // malformed field. Without parentheses, SUM is an ordinary variable name.
    static const QRegularExpression call(QStringLiteral("^(SUM|PAGESUM|COUNT)\\s*\\((.*)\\)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (const auto m = call.match(body); m.hasMatch()) {
        const QString fn = m.captured(1).toUpper();
        const QString arg = m.captured(2).trimmed();
        if (fn == QLatin1String("COUNT")) {
            static const QRegularExpression ident(QStringLiteral("^%1$").arg(Ident));
            if (!ident.match(arg).hasMatch())
                throw ExpressionError(QStringLiteral("COUNT的参数[%1]不是数据集名称").arg(arg));
            e.kind = Expression::Count;
            e.source = arg.toUpper();
            return e;
        }
        if (!parseFieldRef(arg, &e.source, &e.field))
            throw ExpressionError(QStringLiteral("%1的参数[%2]不是数据集字段").arg(fn, arg));
        e.kind = fn == QLatin1String("SUM") ? Expression::Sum : Expression::PageSum;
        return e;
    }
    // A dot commits the body to being a field reference; it doesn't fall back to a variable.
    if (body.contains(u'.')) {
        if (!parseFieldRef(body, &e.source, &e.field))
            throw ExpressionError(QStringLiteral("字段[%1]的名称无效").arg(body));
        e.kind = Expression::Field;
        return e;
    }
    static const QRegularExpression var(QStringLiteral("^%1#?$").arg(Ident));
    if (!var.match(body).hasMatch())
        throw ExpressionError(QStringLiteral("变量[%1]的名称无效").arg(body));
    e.kind = Expression::Variable;
    e.name = body.toUpper();
    return e;
}

QList<TextPart> parseTemplateText(const QString& text)
{
    QList<TextPart> parts;
    QString literal;
    auto flush = [&] {
        if (!literal.isEmpty()) {
            TextPart p;
            p.literal = literal;
            parts.append(p);
            literal.clear();
        }
    };
    int i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        // Doubled brackets are tested before single ones, so "[[A]]" is the literal [A], while
        // "[[[A]]]" is a literal [, the expression A and a literal ].
        if (c == u'[' && i + 1 < text.size() && text[i + 1] == u'[') {
            literal += u'[';
            i += 2;
        } else if (c == u']' && i + 1 < text.size() && text[i + 1] == u']') {
            literal += u']';
            i += 2;
        } else if (c == u'[') {
            // the closing bracket, skipping quoted parts
            int j = i + 1;
            bool quoted = false;
            for (; j < text.size(); ++j) {
                if (text[j] == u'"')
                    quoted = !quoted;
                else if (text[j] == u']' && !quoted)
                    break;
                else if (text[j] == u'[' && !quoted)
                    throw ExpressionError(QStringLiteral("表达式中不能再有“[”：%1").arg(text));
            }
            // An unclosed quote ends here too, since it hides the closing bracket: [A."B] is
            // reported as lacking one.
            if (j >= text.size())
                throw ExpressionError(QStringLiteral("缺少“]”：%1").arg(text));
            // The pending literal must go in before the expression to keep the parts in text
            // order.
            flush();
            TextPart p;
            p.isExpression = true;
            p.expression = parseExpression(text.mid(i + 1, j - i - 1));
            parts.append(p);
            i = j + 1;
        } else if (c == u']') {
            throw ExpressionError(QStringLiteral("多余的“]”：%1").arg(text));
        } else {
            literal += c;
            ++i;
        }
    }
    // Adds the text after the last expression; empty input gives an empty list.
    flush();
    return parts;
}

} // namespace lc::print
