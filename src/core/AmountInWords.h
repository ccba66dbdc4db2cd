#pragma once

#include "core/Decimal.h"

#include <QString>

namespace lc {

// The most integer digits an amount in Chinese capitals can have: the place
// units reach up to the ten-thousand-billion place (万亿).
constexpr int AmountInWordsMaxIntegerDigits = 13;

// An amount whose integer part (after rounding to cents) has more digits than
// the capitals can write.
class AmountTooLargeForWords : public DecimalOverflow {
public:
    using DecimalOverflow::DecimalOverflow;
};

// An amount in Chinese capital numerals as printed on bills and receipts:
// 0 -> "零元整", 1001 -> "壹仟零壹元整", 10.5 -> "壹拾元伍角", 0.05 -> "零伍分",
// -3.2 -> "负叁元贰角", 100000 -> "壹拾万整". The amount is first rounded half
// away from zero to cents, so 1.995 reads "贰元整" and -0.004 "零元整". Throws
// AmountTooLargeForWords when the integer part has more than 13 digits.
QString amountInWords(const Decimal& amount);

// A number as plain text with `decimals` places, rounded half away from zero,
// without leading blanks: formatNumberText(12, 2, false, 1234.5) -> "1234.50".
// A value of 0 gives an empty text unless `force` is set ("0.00"). `width` is
// the field width of the print pattern the text stands in for; the padding it
// would add is removed, so it never changes the text. Decimals outside 0..18
// throw DecimalError.
QString formatNumberText(int width, int decimals, bool force, const Decimal& value);

} // namespace lc
