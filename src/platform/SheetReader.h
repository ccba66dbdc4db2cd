#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

namespace lc {

// A spreadsheet could not be read: missing, unreadable, not a workbook,
// damaged, password-protected. message() is a Chinese text for the user (the
// reason only; the caller names the file).
class SheetReadError : public std::runtime_error {
public:
    explicit SheetReadError(const QString& message);
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

enum class SheetCellType { Empty, Text, Number, Boolean, Date, DateTime, Time, Error };

// One cell as text, so that no value passes through a binary double after
// the file boundary:
// - Text: the text (never empty: an empty text is an Empty cell);
// - Number: plain decimal digits with at most 15 significant digits, as a
//   spreadsheet shows them: "6901234567890", "-0.5", "2.3" (for a stored
//   2.2999999999999998), "0.0000001"; never exponent notation;
// - Boolean: "TRUE" or "FALSE";
// - Date "yyyy-MM-dd", DateTime "yyyy-MM-dd HH:mm:ss", Time "HH:mm:ss": numbers
//   shown with a date or time format, converted from the workbook's date system;
// - Error: the error value ("#N/A", "#DIV/0!").
struct SheetCell {
    SheetCellType type = SheetCellType::Empty;
    QString text;
    // The number format code of the cell ("General", "0.00", "yyyy-mm-dd");
    // .xlsx only, empty for .xls.
    QString format;

    bool isEmpty() const { return type == SheetCellType::Empty; }
    // A Number without decimals.
    bool isInteger() const { return type == SheetCellType::Number && !text.contains(u'.'); }
};

using SheetRow = QList<SheetCell>;

// The cells of one worksheet. rows[i] is sheet row i + 1 and cells[j] column
// j + 1, empty rows and cells included; each row ends at its last non-empty
// cell and the list at the last row that has one.
struct Sheet {
    QString name;
    QList<SheetRow> rows;
    QStringList mergedRanges; // "A1:C1"; .xlsx only

    int columnCount() const;
    // An empty cell outside the rows or beyond a row's end (0-based).
    const SheetCell& cell(int row, int column) const;
};

// Reads the first worksheet (the first tab, whatever its name) of an Excel
// 97-2003 workbook (.xls, through FreeXL in the helper program
// lanchuan-xlsread, see XlsReaderSettings) or an Office Open XML workbook
// (.xlsx, our own reader of the zip container and its XML). The kind is told
// by the file's content, not its name. Throws SheetReadError.
Sheet readFirstSheet(const QString& path);

// Reads the first worksheet as readFirstSheet does, but hands each row that
// holds a cell with a value to `row` (its 0-based number and its cells) as it
// is read, keeping none: an .xlsx sheet of any length needs the memory of
// its file, its shared texts and one row. `row` returns false to stop. Rows
// must come in order (a row after a later one is a damaged file). Throws
// SheetReadError.
void forEachSheetRow(const QString& path, const std::function<bool(int, const SheetRow&)>& row);

// How .xls files are read: FreeXL, which is not hardened against crafted
// files, runs in a child process (no shell, standard input closed) that
// writes the cells back (platform/XlsCellStream.h). A crash, a time-out, too
// much or malformed output is a SheetReadError like a damaged file's.
struct XlsReaderSettings {
    // The helper; empty: lanchuan-xlsread beside the running program, else
    // the one of this build (LANCHUAN_XLSREAD_BUILD_PATH).
    QString program;
    int timeoutMs = 120'000;
    qint64 maxOutputBytes = 512LL * 1024 * 1024;
};
// The settings in force for the whole process (tests change them).
XlsReaderSettings& xlsReaderSettings();

// A spreadsheet number as a Sheet holds it (see SheetCell::text); empty for
// NaN and infinities.
QString sheetNumberText(double value);

} // namespace lc
