#pragma once

// The checks on numbers typed into a record set's fields (bill grids, list
// windows, header inputs) and the small text tests of the till's scan box.
//
// A typed number may have at most 12 - d characters before the point (sign
// included; all of them when there is no point) and at most d digits after
// it, d being the field's scale (0 for an integer field or a decimal field
// without a scale). Messages name `label`, or the field's display label when
// it is empty, and the text as typed; they use the caption "提示".

#include "core/RecordSet.h"

#include <QString>
#include <QStringList>

namespace lc {

class Interaction;

// The message that refuses `text` for `field`, empty when it is acceptable
// (and for empty text):
//   "[%s]的值[%s]不是合法的数字！"
//   "对于[%s]的值[%s],其整数部分超出允许范围！"
//   "对于[%s]的值[%s],其小数部分超出允许范围！" (also when both parts are too long)
QString numericTextError(const RecordField& field, const QString& text, const QString& label);
// True when the text is refused; the message is then shown. Stores nothing.
bool checkNumericText(const RecordField& field, const QString& text, const QString& label, Interaction* ui);
bool checkNumericText(const RecordSet& set, const QString& field, const QString& text, const QString& label = {});
// Stores typed text into a numeric field: empty text clears it (NULL), a
// refused text shows its message and leaves the field as it was. True when
// stored.
bool setNumericFieldText(RecordSet& set, int row, const QString& field, const QString& text,
                         const QString& label = {});

// "[%s]的值[%s]不是合法的整数！" or, for more than 10 characters,
// "[%s]的值[%s]超出允许范围！"; empty when acceptable.
QString integerTextError(const RecordField& field, const QString& text, const QString& label);
bool setIntegerFieldText(RecordSet& set, int row, const QString& field, const QString& text,
                         const QString& label = {});

// Hooks the checks above on the typed text of `fields` (RecordSet::onSetText);
// returns the hook id. A refusal is shown by the set and kept in lastError().
int attachNumericEntry(RecordSet& set, const QStringList& fields, const QString& label = {});
int attachIntegerEntry(RecordSet& set, const QStringList& fields, const QString& label = {});

// Non-empty and a number.
bool isFloatText(const QString& text);
// A number with a point, at most 12 characters (a price in the POS scan box).
bool isDecimalText(const QString& text);
// "+" followed by at most 12 characters that make a number with it (a
// quantity in the POS scan box).
bool isPlusNumberText(const QString& text);
// The integer the text holds; 0 when empty or not an integer.
qint64 textToInt(const QString& text);
// For a text of at most 2 characters, a case-insensitive locate of BM in the
// set (short codes of settlement methods); the found row becomes current.
// False for longer texts and when nothing matches.
bool locateShortCode(const QString& text, RecordSet& set);

} // namespace lc
