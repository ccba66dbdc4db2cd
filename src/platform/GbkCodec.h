#pragma once

#include <QByteArray>
#include <QString>

// Chinese 8-bit text in the GBK code page (Windows code page 936): the byte
// form older stations, receipt printers and checksums work with.
namespace lc {

// The text as GBK bytes. A character GBK cannot hold becomes one '?'.
QByteArray toGbk(const QString& text);

// GBK bytes as text. A byte sequence that is not GBK becomes U+FFFD, a
// lead byte cut off at the end included.
QString fromGbk(const QByteArray& bytes);

// Length of toGbk(text) in bytes: ASCII counts 1, a Chinese character 2, a
// character GBK cannot hold 1 (its '?').
int gbkLength(const QString& text);

// The longest start of the text whose GBK form takes at most maxBytes bytes.
// Never cuts a double-byte character (or a surrogate pair) in half.
QString leftByGbkBytes(const QString& text, int maxBytes);

// Whether every character of the text has a GBK form.
bool isGbkEncodable(const QString& text);

}  // namespace lc
