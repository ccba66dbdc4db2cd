#include "platform/GbkCodec.h"

#include <QTextCodec>

namespace lc {

namespace {

// Qt provides GBK through Core5Compat (backed by ICU). Without it every
// receipt width and checksum would be wrong, so a missing codec stops the
// program at the first use instead of degrading silently.
QTextCodec* gbk()
{
    static QTextCodec* const codec = [] {
        QTextCodec* c = QTextCodec::codecForName("GBK");
        if (!c)
            qFatal("lanchuan: the Qt installation has no GBK text codec (Qt6Core5Compat with ICU is required)");
        return c;
    }();
    return codec;
}

bool isLeadByte(uchar b) { return b >= 0x81 && b <= 0xFE; }
bool isTrailByte(uchar b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

// Whether the bytes end in a lead byte that has lost its trail byte.
bool endsInLoneLeadByte(const QByteArray& bytes)
{
    const auto n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const auto b = static_cast<uchar>(bytes[i]);
        if (!isLeadByte(b)) {
            ++i;
        } else if (i + 1 == n) {
            return true;
        } else {
            i += isTrailByte(static_cast<uchar>(bytes[i + 1])) ? 2 : 1;
        }
    }
    return false;
}

}  // namespace

QByteArray toGbk(const QString& text)
{
    return gbk()->fromUnicode(text);
}

QString fromGbk(const QByteArray& bytes)
{
    // The codec keeps a cut-off lead byte for a next chunk that never comes;
    // show it as a replacement character rather than losing it silently.
    if (endsInLoneLeadByte(bytes))
        return gbk()->toUnicode(bytes.chopped(1)) + QChar(QChar::ReplacementCharacter);
    return gbk()->toUnicode(bytes);
}

int gbkLength(const QString& text)
{
    return static_cast<int>(toGbk(text).size());
}

QString leftByGbkBytes(const QString& text, int maxBytes)
{
    int used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype step = (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
        const int width = text[i].unicode() < 0x80 ? 1 : gbkLength(text.mid(i, step));
        if (used + width > maxBytes)
            break;
        used += width;
        i += step;
    }
    return text.left(i);
}

bool isGbkEncodable(const QString& text)
{
    return gbk()->canEncode(text);
}

}  // namespace lc
