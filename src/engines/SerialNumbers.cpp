#include "engines/SerialNumbers.h"

namespace lc {

QString normalSerial(const QString& serial)
{
    QString out = serial;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E) // full-width ASCII
            c = QChar(char16_t(u - 0xFF01 + 0x21));
        else if (u == 0x3000) // ideographic space
            c = QChar(u' ');
    }
    return out.trimmed().toUpper();
}

} // namespace lc
