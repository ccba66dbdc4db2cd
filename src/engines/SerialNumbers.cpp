/*
 * Normalizes serial text, tests the normal form for control characters and queries a warehouse's
 * serial stock.
 */
#include "engines/SerialNumbers.h"

#include "core/db/Database.h"

#include <algorithm>

namespace lc {

QString normalSerial(const QString& serial)
{
    // Printable ASCII without small letters is its own normal form (most
    // serials): the text is kept, not copied.
    if (!serial.isEmpty() && std::all_of(serial.begin(), serial.end(), [](QChar c) {
            const char16_t u = c.unicode();
            // A blank, even an inner one, fails this test and takes the full path below.
            return u > 0x20 && u < 0x7F && !(u >= u'a' && u <= u'z');
        }))
        return serial;
    QString out = serial;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        // Full-width forms run parallel to ASCII from 0x21: U+FF21 gives 0xFF21 - 0xFF01 + 0x21 =
        // 0x41, "A".
        if (u >= 0xFF01 && u <= 0xFF5E) // full-width ASCII
            c = QChar(char16_t(u - 0xFF01 + 0x21));
        else if (u == 0x3000) // ideographic space
            c = QChar(u' ');
    }
    return out.trimmed().toUpper();
}

bool serialHasControl(const QString& serial)
{
    // Trimming has already dropped a TAB or line break at either end, so only an inner one counts;
    // a group separator (0x1D) is not trimmed and is found anywhere.
    const QString normal = normalSerial(serial);
    return std::any_of(normal.begin(), normal.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

QString serialControlRefusal()
{
    return QStringLiteral("[串号卡号]中不能含有制表符、换行符等控制字符！");
}

db::Query openSerialStock(db::Database& db, const QString& warehouse, const QString& goods)
{
    // Values bind by position: warehouse to CKBM, then goods to SPBM.
    return db.query(QStringLiteral("select YSBM,YSMC,RKRQ,DWBM,DWMC,CHKH,KCSL,CBJJ,KCJE from KC_KCDTB "
                                   "where CKBM=? and SPBM=? and KCSL>0 order by YSBM,CHKH"),
                    {warehouse, goods});
}

} // namespace lc
