#pragma once

#include <QList>
#include <QString>

#include <stdexcept>

namespace lc::print {

// One [...] of a template text. The forms (names compare ignoring case):
//   SOURCE."FIELD" or SOURCE.FIELD   a field of a data set (SQL_ZB."ID")
//   NAME                             a variable (DXJE, TITLE, PAGE#, TOTALPAGES)
//   SUM(SOURCE."FIELD")              a sum: the group in a group footer, the page
//                                    in a page footer, all rows elsewhere
//   PAGESUM(SOURCE."FIELD")          the sum of the rows on the current page
//   COUNT(SOURCE)                    rows of the data set (of the page in a page footer)
// Any of them may end in ":format": for numbers "0.00", "#,##0.00" or "0.##" ("#"
// places only as far as needed) (or just
// the number of decimals, "2"), for dates a date format ("yyyy-MM-dd").
// SOURCE, FIELD and NAME are plain identifiers (letters, digits, "_", not
// starting with a digit); a variable may end in "#". Nothing else is
// accepted: a template holds data, never code.
struct Expression {
    enum Kind { Field, Variable, Sum, PageSum, Count };
    Kind kind = Variable;
    QString source; // Field, Sum, PageSum, Count: upper case
    QString field;  // Field, Sum, PageSum: upper case
    QString name;   // Variable: upper case
    QString format;
    QString text;   // the expression as written, without brackets and format

    // The text a variable callback is asked for: "NAME", or SOURCE."FIELD".
    QString callbackName() const;
};

class ExpressionError : public std::runtime_error {
public:
    explicit ExpressionError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// Parses the inside of one bracket. Throws ExpressionError.
Expression parseExpression(const QString& inner);

// A template text split into literal parts and expressions. "[[" stands for
// a literal "[" and "]]" outside an expression for "]".
struct TextPart {
    bool isExpression = false;
    QString literal;
    Expression expression;
};
QList<TextPart> parseTemplateText(const QString& text);

} // namespace lc::print
