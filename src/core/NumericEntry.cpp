/*
 * Checks text typed into numeric record fields and stores it if it passes. The two ...TextError
 * functions hold the rules and return a message, empty when the text is acceptable. The check and
 * set functions show that message through the record set's Interaction, while the attach functions
 * install the same rules as set-text handlers that return it in a Verdict. The functions at the
 * end are independent tests and conversions.
 */
#include "core/NumericEntry.h"

#include "core/Decimal.h"
#include "core/Interaction.h"

#include <QRegularExpression>

#include <algorithm>

namespace lc {

namespace {

QString labelFor(const RecordField& field, const QString& label)
{
    return label.isEmpty() ? field.displayLabel() : label;
}

// Gives 0 for other field types and for a scale that is not positive, so such fields accept no
// fraction.
int decimalsOf(const RecordField& field)
{
    return field.type == FieldType::Decimal && field.scale > 0 ? field.scale : 0;
}

// Expects trimmed text: the pattern's $ would also match before a final line break. A sign without
// digits fails.
bool isIntegerText(const QString& trimmed)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    return pattern.match(trimmed).hasMatch();
}

// Without an Interaction the message is dropped, but the caller still refuses the text.
void showRefusal(Interaction* ui, const QString& message)
{
    if (ui)
        ui->message(QStringLiteral("提示"), message, MsgIcon::Warning);
}

} // namespace

QString numericTextError(const RecordField& field, const QString& text, const QString& label)
{
    if (text.isEmpty())
        return {};
    const QString name = labelFor(field, label);
    const auto value = Decimal::tryParse(text);
    if (!value)
        return QStringLiteral("[%1]的值[%2]不是合法的数字！").arg(name, text);

    // Integer part and decimals share 12 places: with 2 decimals, 10 characters remain before the
    // point. The sign counts, so "-1234567890" is refused there. Zeros count as typed, so "1.500"
    // has three decimals.
    const int d = decimalsOf(field);
    const QString t = text.trimmed();
    const qsizetype point = t.indexOf(u'.');
    qsizetype integerChars = point < 0 ? t.size() : point;
    qsizetype fractionDigits = point < 0 ? 0 : t.size() - point - 1;
    // An exponent ("1e20", "5e-7") is judged by the value it stands for.
    integerChars = std::max<qsizetype>(integerChars, value->integerDigits() + (value->isNegative() ? 1 : 0));
    fractionDigits = std::max<qsizetype>(fractionDigits, value->normalized().scale());

    QString error;
    if (integerChars > 12 - d)
        error = QStringLiteral("对于[%1]的值[%2],其整数部分超出允许范围！").arg(name, text);
    // Checked last, so this message wins when both parts are too long.
    if (fractionDigits > d)
        error = QStringLiteral("对于[%1]的值[%2],其小数部分超出允许范围！").arg(name, text);
    return error;
}

// Returns true when the text is refused, the opposite of the set functions, which return true on
// success.
bool checkNumericText(const RecordField& field, const QString& text, const QString& label, Interaction* ui)
{
    const QString error = numericTextError(field, text, label);
    if (error.isEmpty())
        return false;
    showRefusal(ui, error);
    return true;
}

bool checkNumericText(const RecordSet& set, const QString& field, const QString& text, const QString& label)
{
    return checkNumericText(set.field(field), text, label, set.interaction());
}

bool setNumericFieldText(RecordSet& set, int row, const QString& field, const QString& text, const QString& label)
{
    if (checkNumericText(set, field, text, label))
        return false;
    // Empty text passes the check and is stored as a null value, which clears the field.
    return set.setValue(row, field, text.isEmpty() ? QVariant() : QVariant(text));
}

QString integerTextError(const RecordField& field, const QString& text, const QString& label)
{
    if (text.isEmpty())
        return {};
    const QString name = labelFor(field, label);
    const QString t = text.trimmed();
    if (!isIntegerText(t))
        return QStringLiteral("[%1]的值[%2]不是合法的整数！").arg(name, text);
    // Limits the length, sign and leading zeros included: "+1234567890" has 11 characters and is
    // refused.
    if (t.size() > 10)
        return QStringLiteral("[%1]的值[%2]超出允许范围！").arg(name, text);
    return {};
}

bool setIntegerFieldText(RecordSet& set, int row, const QString& field, const QString& text, const QString& label)
{
    const QString error = integerTextError(set.field(field), text, label);
    if (!error.isEmpty()) {
        showRefusal(set.interaction(), error);
        return false;
    }
    return set.setValue(row, field, text.isEmpty() ? QVariant() : QVariant(text));
}

namespace {

int attachEntry(RecordSet& set, const QStringList& fields, const QString& label,
                QString (*check)(const RecordField&, const QString&, const QString&))
{
    // One handler serves all the listed fields, because the field's definition is looked up from
    // the change. Label and check are captured by value, so they outlive this call.
    return set.onSetText(fields, [label, check](RecordSet& rs, const FieldChange& change) {
        const QString text = change.newValue.toString();
        const QString error = check(rs.field(change.field), text, label);
        if (!error.isEmpty())
            return Verdict::refuse(error);
        // A refusal of the set itself has been shown already.
        return rs.setValue(change.row, change.field, text.isEmpty() ? QVariant() : QVariant(text))
            ? Verdict::accept()
            : Verdict::refuse();
    });
}

} // namespace

int attachNumericEntry(RecordSet& set, const QStringList& fields, const QString& label)
{
    return attachEntry(set, fields, label, &numericTextError);
}

int attachIntegerEntry(RecordSet& set, const QStringList& fields, const QString& label)
{
    return attachEntry(set, fields, label, &integerTextError);
}

bool isFloatText(const QString& text)
{
    return !text.isEmpty() && Decimal::tryParse(text).has_value();
}

// Requires a point, and the 12 characters include it and any sign.
bool isDecimalText(const QString& text)
{
    return text.contains(u'.') && text.size() <= 12 && isFloatText(text);
}

// The leading plus is not counted, and a blank before it makes the test fail.
bool isPlusNumberText(const QString& text)
{
    return text.startsWith(u'+') && text.size() - 1 <= 12 && isFloatText(text);
}

// Returns 0 for text that is no integer or overflows 64 bits, so callers cannot tell that from a
// typed "0". "12.5" gives 0, not 12.
qint64 textToInt(const QString& text)
{
    const QString t = text.trimmed();
    if (!isIntegerText(t))
        return 0;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    return ok ? v : 0;
}

// Text longer than two characters is rejected without a search; empty text is still looked up.
bool locateShortCode(const QString& text, RecordSet& set)
{
    if (text.size() > 2)
        return false;
    return set.locate({QStringLiteral("BM")}, {text}, LocateOption::CaseInsensitive) >= 0;
}

} // namespace lc
