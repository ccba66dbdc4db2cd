#pragma once

#include <QString>

namespace lc {

namespace db {
class Database;
class Query;
}

// The one form a serial or card number (IMEI, card number) is stored,
// compared and looked up in: blanks at either end removed, full-width
// letters, digits and signs (and the ideographic space) turned into their
// half-width forms, letters upper case. "ｉｍｅｉ８６０１ " and "IMEI8601" are
// one number. Every path where a serial enters the program (typed or
// scanned into a line, the serial dialogs, an imported sheet, the stock
// posting engine) and every search by serial passes it through here.
QString normalSerial(const QString& serial);

// Whether the serial in its normal form still holds a control character (a
// TAB, a line break, a scanner's group separator): such a text is two
// numbers run together or a separator taken along, never one number, and
// every path that takes a serial in refuses it with serialControlRefusal().
bool serialHasControl(const QString& serial);
QString serialControlRefusal();

// The stock rows of a warehouse's goods with a quantity above 0, by colour
// and serial: YSBM, YSMC, RKRQ, DWBM, DWMC, CHKH, KCSL, CBJJ, KCJE.
db::Query openSerialStock(db::Database& db, const QString& warehouse, const QString& goods);

} // namespace lc
