#pragma once

#include "platform/ReceiptPort.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// Text receipts for small receipt printers and the cash drawer. A receipt
// format (.jcf, ini syntax) holds the port, blank-line counts, the paper-cut
// switch and three areas of lines with placeholders; printing fills them from
// a bill's header row and its lines and writes GBK bytes with the printer's
// control sequences.
namespace lc {

class IniFile;
class Interaction;
class RecordRow;
class RecordSet;
struct LoginState;

namespace db {
class Database;
}

// A receipt could not be built (a bad width or count, a missing field).
class ReceiptError : public std::runtime_error {
public:
    explicit ReceiptError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// The ports a receipt format may name, in the designer's order.
const QStringList& receiptPorts();

// Most blank lines before the title or after the footer, and most lines of
// one area, that a format may ask for.
constexpr int kMaxReceiptBlankLines = 99;
constexpr int kMaxReceiptAreaLines = 1000;

// A receipt format file as the designer edits it: the counts are kept as
// typed.
struct ReceiptFormat {
    QString port = QStringLiteral("LPT1"); // Public/XPPort
    QString printer;                       // Public/XPPrinter: CUPS queue for "驱动"; empty = default
    QString blankBefore = QStringLiteral("0"); // Public/KH_BT
    QString blankAfter = QStringLiteral("0");  // Public/KH_BW
    bool cutPaper = false;                 // Public/QZ_Auto
    QStringList title;                     // Title/T0..
    QStringList data;                      // Data/D0..
    QStringList footer;                    // Footer/F0..
};

// Reads a format file; a missing or unreadable file gives the defaults. A
// line key that is missing below Count reads as an empty line. A value in
// double quotes loses them (lines with blanks at either end are stored so).
ReceiptFormat readReceiptFormat(const QString& path);

// Writes a format file as the designer saves it: section Public is replaced
// by XPPort, KH_BT, KH_BW and QZ_Auto (other keys such as XPPrinter are gone),
// each area by Count and its lines numbered from 0. The file is replaced as a
// whole, so a failed save leaves the old one. Throws IniFileError.
void writeReceiptFormat(const QString& path, const ReceiptFormat& format);

// The text padded with blanks or cut to `width` GBK bytes (a Chinese
// character takes two and is never cut in half; the blank takes its place).
// Width 0 returns the text unchanged. Left-aligned text keeps its start;
// right-aligned text keeps its end (an over-long number loses its leading
// digits). A negative width throws ReceiptError.
QString padText(const QString& text, int width, bool leftAligned);

// Fills placeholders from a bill: the separators, the decimals, the operator
// and the host come from the login state; the partner, goods and stock
// look-ups run on `db` (none without it).
class ReceiptExpander {
public:
    ReceiptExpander(const LoginState& state, db::Database* db, const QDateTime& now = QDateTime::currentDateTime());

    // The line with every placeholder replaced, in one pass from left to
    // right: a substituted value is never scanned again. `line` may be an
    // invalid row (a bill without lines): line values are then empty. A
    // placeholder with an unknown name prints that name; a field the bill
    // lacks or a width that is not an integer throws (ReceiptError,
    // RecordSetError); a failed look-up throws db::DbError.
    QString expandReceiptLine(const RecordRow& header, const RecordRow& line, const QString& templ) const;

    // The member card the sale was made with: printed for hykh instead of
    // the customer's card looked up.
    void setMemberCard(const QString& card) { m_memberCard = card; }

private:
    QString value(const QString& name, const RecordRow& header, const RecordRow& line, bool& leftAligned) const;
    QString lookup(const QString& sql, const QVariantList& params, bool numeric = false) const;

    const LoginState& m_state;
    db::Database* m_db;
    QDateTime m_now;
    QString m_memberCard;
};

// The designer's preview of a line: each placeholder shows its name, padded
// or cut to its width, so the columns line up as they will on paper.
QString previewReceiptLine(const QString& templ, const QString& sepLeft, const QString& sepRight);

// The bytes of a receipt: 1C 26, KH_BT + 1 empty lines, the title, the data
// lines once per visible row of `lines`, the footer, KH_BW + 1 empty lines,
// 1B 69 when the paper is cut, 1C 2E. Every line ends in 0D 0A. A blank-line
// count that is not a number counts as 0, a negative one writes no line; one
// above kMaxReceiptBlankLines throws ReceiptError. Title and footer use the
// current row of `lines`; afterwards the first row is current.
QByteArray receiptBytes(const ReceiptFormat& format, const RecordSet& header, RecordSet& lines,
                        const ReceiptExpander& expander);

// Prints a bill on its receipt format: builds the bytes, then writes them to
// the format's LPT port (through the configured device) or, for "驱动", as a
// raw job to the CUPS printer XPPrinter (when empty, the station's Devices
// Printer; when that is empty too, the default printer). Any failure shows "打印失败！原因："
// + the error (caption "提示") and returns false; nothing is printed when the
// receipt cannot be built. A `memberCard` given prints for hykh.
bool printReceipt(const ReceiptFormat& format, const RecordSet& header, RecordSet& lines, const LoginState& state,
                  db::Database* db, Interaction& ui, const QString& memberCard = {});

// --- cash drawer ----------------------------------------------------------------

// The bytes of a drawer command: the first two characters of the setting
// as a decimal number 1..7 pick the row of the command table; anything else
// picks command 4 (1B 70 00 32 C8).
QByteArray drawerCommandBytes(const QString& drawerCommand);

// What the drawer needs: the station's channel, baud rate and command
// (Default.ini Public QXFS, QXBTL, QXSTR) and where the ports lead.
struct DrawerSettings {
    QString channel; // LPT1..3, COM1..8, USB1..3, 驱动, 指令
    QString baud = QStringLiteral("9600");
    QString command;
    PortDevices devices;
};

DrawerSettings drawerSettings(const LoginState& state);

// Opens the cash drawer. By channel: LPT (the configured device), USB (the
// station's USB port, platform/UsbDrawer.h: the configured device file,
// written directly or as a serial port at the baud rate, or a named port
// library; GetUSBPort, IsConnect, SendData), "驱动" (a raw job to the
// configured CUPS printer), COM (the configured serial device at the baud
// rate); any other channel runs the command setting as a program, but only
// when it is the absolute path of an executable file (started without a
// shell, no arguments). Failures are shown through `ui`, never thrown:
// "打开端口读写接口(PortApi.dll)失败！", "打印机联机失败！", or
// "弹出钱箱失败！原因：" + the error (caption "提示"). Returns whether the
// command was sent (or the program started).
bool openCashDrawer(const DrawerSettings& settings, Interaction& ui);
// The same without showing anything: nullopt when the command was sent,
// else the message openCashDrawer shows (caption "提示"). Safe to call on a
// worker thread.
std::optional<QString> sendDrawerCommand(const DrawerSettings& settings);

} // namespace lc
