#pragma once

#include "core/Decimal.h"

#include <QString>

namespace lc {

class Interaction;

// Rounds half away from zero to `decimals` places and checks the result
// against the range every stored amount must respect: its shortest text (see
// exceedsRange) may not be too long. An out-of-range value becomes 0; when a
// label and an Interaction are given the user is told which field it was.
Decimal roundToDecimals(int decimals, const QString& label, const Decimal& value, Interaction* ui);

// roundToDecimals with 2 decimals: the rule for every money amount.
Decimal roundMoney(const QString& label, const Decimal& value, Interaction* ui);

// "[label]的值[value]超出允许范围！": the refusal of a value too long to be stored.
QString outOfRangeMessage(const QString& label, const Decimal& rounded);

// True when the shortest text of an already rounded value is too long: more
// than 10 characters without a point, more than 12 with one (a leading '-'
// counts).
bool exceedsRange(const Decimal& rounded);

} // namespace lc
