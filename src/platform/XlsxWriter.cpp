/*
 * Exports a titled table to an .xlsx workbook through libxlsxwriter. Two entry points,
 * writeXlsxTable for a table in memory and XlsxTableWriter for rows that come one by one, check
 * the size and target first, then let a TableWriter fill a Workbook that is saved at a
 * PendingFile's temporary path. TableWriter needs begin(), then add() in row order, then finish(),
 * because the formats and running widths set up by the first are used by the others. The workbook
 * must be closed before its end record is checked, and the pending file is committed after that.
 */
#include "platform/XlsxWriter.h"

#include "platform/SafeWrite.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace lc {

// what() carries the same text as message(), converted to UTF-8.
XlsxWriteError::XlsxWriteError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

namespace {

// The first two rows hold the title and the labels, so 1048574 are left for the table's own.
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;
// Compared with QString::size(), so it counts UTF-16 units, not bytes of the UTF-8 that is
// written.
constexpr int kMaxCellText = 32767;
constexpr double kMaxAutoWidth = 80;

// Spreadsheet numbers are doubles: integers up to 15 digits are exact and
// shown as typed.
constexpr double kExactIntegerLimit = 1e15;

QString failure(const QString& path, const QString& reason)
{
    // Both values go into one arg() call: a "%2" inside the path is then left alone instead of
    // being taken for the reason's place.
    return QStringLiteral("保存Excel文件[%1]失败！原因：%2").arg(QDir::toNativeSeparators(path), reason);
}

QString lxwReason(lxw_error error)
{
    switch (error) {
    // These three share one text. The callers also pass LXW_ERROR_ZIP_FILE_OPERATION themselves
    // when a closed workbook lacks its end record.
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
        return QStringLiteral("无法写入文件（文件夹不存在、没有写入权限或磁盘已满）");
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return QStringLiteral("内存不足");
    default:
        return QString::fromUtf8(lxw_strerror(error));
    }
}

// Column letters of a 0-based column: 0 -> "A", 27 -> "AB".
QString columnName(int column)
{
    QString name;
    // There is no zero digit, hence the c - 1. Column 27 starts as c = 28: 27 % 26 gives "B", 27 /
    // 26 leaves 1, which puts "A" in front.
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(QChar(u'A' + (c - 1) % 26));
    return name;
}

// Display width in characters: wide (CJK, full-width) characters count two.
double displayWidth(const QString& text)
{
    // "总计A" gives 2 + 2 + 1 = 5. The result is used only to fit column widths.
    double width = 0;
    for (const QChar c : text)
        width += (c.unicode() >= 0x1100 && !c.isLowSurrogate()) ? 2 : 1;
    return width;
}

QByteArray numberFormat(const SheetColumn& column)
{
    switch (column.type) {
    case SheetColumnType::Text:
        return "@";
    case SheetColumnType::Integer:
        return "0_ ";
    case SheetColumnType::Decimal: {
        // writeCell clamps in the same way when it estimates the width, so the two must change
        // together. Two places give "0.00".
        const int places = std::clamp(column.decimals, 0, 15);
        return places == 0 ? QByteArray("0") : "0." + QByteArray(places, '0');
    }
    case SheetColumnType::Date:
        return "yyyy-mm-dd";
    case SheetColumnType::DateTime:
        return "yyyy-mm-dd hh:mm:ss";
    case SheetColumnType::Time:
        return "hh:mm:ss";
    }
    return "@";
}

bool isEmptyValue(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return true;
    // Qt 6's isNull() does not look into a held string, so an empty QString needs its own test.
    // Text made only of spaces is not empty here.
    return v.typeId() == QMetaType::QString && v.toString().isEmpty();
}

QString textOf(const QVariant& v)
{
    // Dates are formatted by hand because QVariant's own conversion puts a "T" between date and
    // time.
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    default:
        return v.toString();
    }
}

// A number cell's value, or nullopt when the value must go in as text. The
// exact decimal text of a Decimal (through its registered conversion) is read
// as the nearest double.
std::optional<double> numberOf(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort: {
        const double d = v.toDouble();
        // 999999999999999 is still a number; 1000000000000000 goes in as text.
        if (std::fabs(d) >= kExactIntegerLimit)
            return std::nullopt;
        return d;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // A cell cannot hold NaN or infinity as a number.
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    case QMetaType::Bool:
        return std::nullopt;
    default:
        break;
    }
    // Strings arrive here, as do types with a registered conversion to QString.
    if (!v.canConvert<QString>())
        return std::nullopt;
    const QString text = v.toString().trimmed();
    bool ok = false;
    const double d = text.toDouble(&ok); // C locale: "1234.56", "-0.5", "1e3"
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    // An integer text too long for a double keeps its digits as text.
    const bool integerText = !text.contains(u'.') && !text.contains(u'e', Qt::CaseInsensitive);
    // "1000000000000000" stays text, while "1e15", having an exponent, is taken as a number.
    if (integerText && std::fabs(d) >= kExactIntegerLimit)
        return std::nullopt;
    return d;
}

std::optional<QDateTime> dateTimeOf(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::QDate:
        return QDateTime(v.toDate(), QTime(0, 0));
    case QMetaType::QTime:
        // The day is a placeholder. A Time column ignores it, while in a Date or DateTime column
        // excelSerial refuses the year 1899, so a bare time ends up there as text.
        return QDateTime(QDate(1899, 12, 31), v.toTime());
    default:
        break;
    }
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = v.toString().trimmed();
    // A format must match the whole text. "2024-05-06" fits only the last one and becomes midnight
    // of that day.
    for (const auto* format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
        const QDateTime dt = QDateTime::fromString(text, QLatin1String(format));
        if (dt.isValid())
            return dt;
    }
    for (const auto* format : {"HH:mm:ss", "HH:mm"}) {
        const QTime t = QTime::fromString(text, QLatin1String(format));
        if (t.isValid())
            return QDateTime(QDate(1899, 12, 31), t);
    }
    return std::nullopt;
}

// The serial number of a date-time in the 1900 date system, or nullopt
// before 1900. Excel counts 1900-02-29, which never was, so from March 1900
// on a day is one more than the days since 1899-12-31.
std::optional<double> excelSerial(const QDateTime& dt, SheetColumnType type)
{
    const QTime time = dt.time();
    // The part of the day that has passed: 18:00:00 is 64800 / 86400 = 0.75. Milliseconds are
    // dropped, and a Date column drops the time altogether.
    const double fraction = type == SheetColumnType::Date || !time.isValid()
        ? 0.0
        : (time.hour() * 3600 + time.minute() * 60 + time.second()) / 86400.0;
    // Must come before the year check, which would refuse the placeholder date of a bare time.
    if (type == SheetColumnType::Time)
        return fraction;
    const QDate date = dt.date();
    if (!date.isValid() || date.year() < 1900 || date.year() > 9999)
        return std::nullopt;
    // 1900-01-01 is day 1 and 1900-02-28 day 59. 1900-03-01 is 60 days on and becomes 61, leaving
    // 60 to the day that never was.
    qint64 days = QDate(1899, 12, 31).daysTo(date);
    if (date >= QDate(1900, 3, 1))
        ++days;
    return double(days) + fraction;
}

// The library does not see every failed write; a complete workbook ends
// with the zip's end record (written without a comment).
bool endsAsAWorkbook(const QString& path)
{
    // The end record without a comment is 22 bytes long and starts with this four-byte signature.
    // The size is tested first so that the seek never gets a negative offset.
    QFile written(path);
    return written.open(QIODevice::ReadOnly) && written.size() >= 22 && written.seek(written.size() - 22)
           && written.read(4).startsWith("PK\x05\x06");
}

// Owns the library's workbook. If an exception comes before close(), the destructor only frees it
// and no workbook is assembled.
class Workbook {
public:
    explicit Workbook(const QByteArray& path, lxw_workbook_options* options = nullptr)
        : m_book(options ? workbook_new_opt(path.constData(), options) : workbook_new(path.constData()))
    {
    }
    ~Workbook()
    {
        if (m_book)
            lxw_workbook_free(m_book);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    lxw_workbook* get() const { return m_book; }
    // Writes the file and frees the workbook.
    lxw_error close()
    {
        // Emptied before the call because workbook_close() frees the book even when it fails; the
        // destructor would otherwise free it a second time.
        lxw_workbook* book = std::exchange(m_book, nullptr);
        return workbook_close(book);
    }

private:
    // Null when the library could not create the workbook, and again after close().
    lxw_workbook* m_book;
};

// Lays the table out on one sheet. It keeps references to the path and the table and borrows the
// workbook, so all three must outlive its use.
class TableWriter {
public:
    TableWriter(const QString& path, const SheetTable& table, lxw_workbook* book)
        : m_path(path), m_table(table), m_book(book)
    {
    }

    void write()
    {
        begin();
        for (qsizetype r = 0; r < m_table.rows.size(); ++r)
            add(int(r), m_table.rows[r]);
        finish();
    }

    // The title and the labels.
    void begin()
    {
        m_sheet = workbook_add_worksheet(m_book, nullptr);
        if (!m_sheet)
            throw XlsxWriteError(failure(m_path, QStringLiteral("内存不足")));
        const int columns = int(m_table.columns.size());
        writeTitle(columns);
        // Without columns only the title is written. The loops in add() and finish() then run zero
        // times and never touch the missing formats and widths.
        if (columns == 0)
            return;
        makeFormats();
        m_widths.resize(columns);
        for (int c = 0; c < columns; ++c) {
            // The label sets the starting width; writeText and writeNumber can only raise it.
            m_widths[c] = displayWidth(m_table.columns[c].label);
            check(worksheet_write_string(m_sheet, 1, lxw_col_t(c), utf8(m_table.columns[c].label, 1, c).constData(),
                                         m_labelFormat),
                  1, c);
        }
    }

    // Row `r` (0-based) of the table's rows.
    void add(int r, const QVariantList& values)
    {
        const int columns = int(m_table.columns.size());
        // Row 0 of the table is the library's row 2, which the user sees as row 3.
        const int row = r + 2;
        // Runs over the columns, not the values: a short row is filled with empty cells and
        // surplus values are ignored.
        for (int c = 0; c < columns; ++c)
            writeCell(row, c, c < values.size() ? values[c] : QVariant());
    }

    // The columns' widths.
    void finish()
    {
        const int columns = int(m_table.columns.size());
        for (int c = 0; c < columns; ++c) {
            // A width given by the caller wins. Otherwise a widest value of 10 gives 12, and one
            // of 100 is cut to 80. The title is not counted, since it spans the columns.
            const double width = m_table.columns[c].width > 0 ? m_table.columns[c].width
                                                              : std::min(m_widths[c] + 2, kMaxAutoWidth);
            worksheet_set_column(m_sheet, lxw_col_t(c), lxw_col_t(c), width, nullptr);
        }
    }

private:
    QByteArray utf8(const QString& text, int row, int column) const
    {
        // The cell is named as the user sees it: row 4, column 27 reads "AB5".
        if (text.size() > kMaxCellText)
            throw XlsxWriteError(failure(
                m_path, QStringLiteral("单元格%1%2的文字超过了%3个字符").arg(columnName(column)).arg(row + 1).arg(kMaxCellText)));
        return text.toUtf8();
    }

    // Takes 0-based positions, as the library does, and turns its error codes into exceptions.
    void check(lxw_error error, int row, int column) const
    {
        if (error == LXW_NO_ERROR)
            return;
        throw XlsxWriteError(failure(m_path, QStringLiteral("单元格%1%2：%3")
                                                 .arg(columnName(column))
                                                 .arg(row + 1)
                                                 .arg(lxwReason(error))));
    }

    void writeTitle(int columns)
    {
        lxw_format* title = workbook_add_format(m_book);
        format_set_align(title, LXW_ALIGN_CENTER);
        format_set_align(title, LXW_ALIGN_VERTICAL_CENTER);
        if (!m_table.titleFontName.isEmpty())
            format_set_font_name(title, m_table.titleFontName.toUtf8().constData());
        if (m_table.titleFontSize > 0) {
            format_set_font_size(title, m_table.titleFontSize);
            // A 16-point font gives a height of 25.6; small fonts keep the default height.
            worksheet_set_row(m_sheet, 0, std::max(LXW_DEF_ROW_HEIGHT, m_table.titleFontSize * 1.6), nullptr);
        }
        const QByteArray text = utf8(m_table.title, 0, 0);
        // The library refuses to merge a range of a single cell, so a title over one column, or
        // none, is written as a plain string.
        if (columns > 1)
            check(worksheet_merge_range(m_sheet, 0, 0, 0, lxw_col_t(columns - 1), text.constData(), title), 0, 0);
        else
            check(worksheet_write_string(m_sheet, 0, 0, text.constData(), title), 0, 0);
    }

    void makeFormats()
    {
        // Formats belong to the workbook and are freed with it, so nothing here deletes them.
        m_labelFormat = workbook_add_format(m_book);
        format_set_border(m_labelFormat, LXW_BORDER_THIN);
        for (const SheetColumn& column : m_table.columns) {
            lxw_format* f = workbook_add_format(m_book);
            format_set_border(f, LXW_BORDER_THIN);
            format_set_num_format(f, numberFormat(column).constData());
            // Appended in column order, so m_formats[c] is the format of column c.
            m_formats.append(f);
        }
        // Cells written as text in a number or date column (a value that is
        // not a number, a date before 1900) keep the borders.
        m_textFormat = workbook_add_format(m_book);
        format_set_border(m_textFormat, LXW_BORDER_THIN);
        format_set_num_format(m_textFormat, "@");
    }

    void writeText(int row, int c, const QString& text)
    {
        m_widths[c] = std::max(m_widths[c], displayWidth(text));
        check(worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(c), utf8(text, row, c).constData(),
                                     m_table.columns[c].type == SheetColumnType::Text ? m_formats[c] : m_textFormat),
              row, c);
    }

    void writeNumber(int row, int c, double value, double shownWidth)
    {
        // The width comes from the caller, because what the cell shows depends on its format and
        // not on the bare double: a date is stored as a serial number.
        m_widths[c] = std::max(m_widths[c], shownWidth);
        check(worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(c), value, m_formats[c]), row, c);
    }

    // Each column type tries its own kind of value first and falls back to writeText when the
    // value does not fit, so an odd value does not stop the export.
    void writeCell(int row, int c, const QVariant& value)
    {
        const SheetColumn& column = m_table.columns[c];
        if (isEmptyValue(value)) {
            // A blank cell is kept only because it has a format; this is what draws the borders
            // around empty values.
            check(worksheet_write_blank(m_sheet, lxw_row_t(row), lxw_col_t(c), m_formats[c]), row, c);
            return;
        }
        switch (column.type) {
        case SheetColumnType::Text:
            writeText(row, c, textOf(value));
            return;
        case SheetColumnType::Integer:
        case SheetColumnType::Decimal: {
            const std::optional<double> number = numberOf(value);
            if (!number) {
                writeText(row, c, textOf(value));
                return;
            }
            const int places = column.type == SheetColumnType::Decimal ? std::clamp(column.decimals, 0, 15) : 0;
            // 1234.5 with two places is shown as "1234.50", 7 characters, and counts as 8.
            writeNumber(row, c, *number, QString::number(*number, 'f', places).size() + 1);
            return;
        }
        case SheetColumnType::Date:
        case SheetColumnType::DateTime:
        case SheetColumnType::Time: {
            const std::optional<QDateTime> dt = dateTimeOf(value);
            // Empty in two cases: the value could not be read as a date or time, or its date lies
            // outside the years 1900 to 9999.
            const std::optional<double> serial = dt ? excelSerial(*dt, column.type) : std::nullopt;
            if (!serial) {
                writeText(row, c, textOf(value));
                return;
            }
            // The lengths of the shown forms: "yyyy-mm-dd" has 10 characters, "hh:mm:ss" 8, both
            // with a space 19.
            const double shown = column.type == SheetColumnType::Date ? 10 : column.type == SheetColumnType::Time ? 8 : 19;
            writeNumber(row, c, *serial, shown);
            return;
        }
        }
    }

    const QString& m_path;
    const SheetTable& m_table;
    lxw_workbook* m_book;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_labelFormat = nullptr;
    lxw_format* m_textFormat = nullptr;
    QList<lxw_format*> m_formats;
    QList<double> m_widths;
};

// What a workbook of `columns` columns and `rows` rows (when known before
// the writing) written to `path` must meet before anything is written: the
// sheet's size and a target file in a folder that exists.
void refuseUnwritableWorkbook(const QString& path, qsizetype columns, qsizetype rows = 0)
{
    if (columns > kMaxColumns)
        throw XlsxWriteError(failure(path, QStringLiteral("列数超过了%1列").arg(kMaxColumns)));
    // A streaming caller does not know the count yet and leaves it at 0; XlsxTableWriter::add()
    // then checks every row.
    if (rows > kMaxRows - 2)
        throw XlsxWriteError(failure(path, QStringLiteral("行数超过了%1行").arg(kMaxRows - 2)));
    const QFileInfo target(path);
    if (path.isEmpty() || target.isDir())
        throw XlsxWriteError(failure(path, QStringLiteral("文件名无效")));
    if (!target.absoluteDir().exists())
        throw XlsxWriteError(failure(path, QStringLiteral("文件夹[%1]不存在").arg(QDir::toNativeSeparators(target.absolutePath()))));
}

} // namespace

void writeXlsxTable(const QString& path, const SheetTable& table)
{
    refuseUnwritableWorkbook(path, table.columns.size(), table.rows.size());

    // The workbook goes to a new file beside the target, which replaces the
    // target only when complete and on disk (PendingFile): a failed export
    // leaves an older file intact. An export holds business data: mode 0600.
    try {
        PendingFile pending(path, FileAccess::Private);
        {
            // The inner block ends the Workbook's life before the file is checked and committed.
            Workbook book(QFile::encodeName(pending.temporaryPath()));
            if (!book.get())
                throw XlsxWriteError(failure(path, QStringLiteral("内存不足")));
            TableWriter(path, table, book.get()).write();
            const lxw_error error = book.close();
            if (error != LXW_NO_ERROR)
                throw XlsxWriteError(failure(path, lxwReason(error)));
        }
        // Only meaningful after close(), which is what writes the zip. The XlsxWriteError thrown
        // here passes the handler below, which takes SafeWriteError alone.
        if (!endsAsAWorkbook(pending.temporaryPath()))
            throw XlsxWriteError(failure(path, lxwReason(LXW_ERROR_ZIP_FILE_OPERATION)));
        pending.commit();
    } catch (const SafeWriteError& e) {
        throw XlsxWriteError(failure(path, e.reason()));
    }
}

// The order of members matters: they are destroyed from the last up, so the writer goes before the
// book and the book before the pending file.
struct XlsxTableWriter::Impl {
    QString path;
    SheetTable table; // the title and columns; no rows
    std::optional<PendingFile> pending;
    std::optional<Workbook> book;
    std::optional<TableWriter> writer;
    int rows = 0;
};

XlsxTableWriter::XlsxTableWriter(const QString& path, const SheetTable& table) : d(std::make_unique<Impl>())
{
    d->path = path;
    // Copied field by field to leave the rows behind, which could be large.
    d->table.title = table.title;
    d->table.titleFontName = table.titleFontName;
    d->table.titleFontSize = table.titleFontSize;
    d->table.columns = table.columns;
    refuseUnwritableWorkbook(path, table.columns.size());
    try {
        d->pending.emplace(path, FileAccess::Private);
    } catch (const SafeWriteError& e) {
        throw XlsxWriteError(failure(path, e.reason()));
    }
    // Each row goes to the library's temporary file as it is written, in
    // row order, so the rows are not held in memory.
    lxw_workbook_options options{};
    // In this mode a row is flushed once a later one begins, so earlier rows can no longer be
    // changed.
    options.constant_memory = LXW_TRUE;
    d->book.emplace(QFile::encodeName(d->pending->temporaryPath()), &options);
    if (!d->book->get())
        throw XlsxWriteError(failure(path, QStringLiteral("内存不足")));
    // Gets the copies in Impl, not the parameters: the writer keeps references, and the caller's
    // objects may be gone by the first add().
    d->writer.emplace(d->path, d->table, d->book->get());
    d->writer->begin();
}

// Defined here, where Impl is complete, as unique_ptr needs for deleting it. Without a commit()
// the book is freed unsaved and the target is not replaced.
XlsxTableWriter::~XlsxTableWriter() = default;

void XlsxTableWriter::add(const QVariantList& row)
{
    // Checked before writing, so the row that would be one too many never reaches the library.
    if (d->rows >= kMaxRows - 2)
        throw XlsxWriteError(failure(d->path, QStringLiteral("行数超过了%1行").arg(kMaxRows - 2)));
    d->writer->add(d->rows++, row);
}

// To be called once, after the last add(): closing frees the workbook that the writer still points
// to.
void XlsxTableWriter::commit()
{
    // The fitted widths are known only now. Setting them after the rows still works, because the
    // library writes the column settings when it assembles the file on close.
    d->writer->finish();
    const lxw_error error = d->book->close();
    if (error != LXW_NO_ERROR)
        throw XlsxWriteError(failure(d->path, lxwReason(error)));
    try {
        if (!endsAsAWorkbook(d->pending->temporaryPath()))
            throw XlsxWriteError(failure(d->path, lxwReason(LXW_ERROR_ZIP_FILE_OPERATION)));
        d->pending->commit();
    } catch (const SafeWriteError& e) {
        throw XlsxWriteError(failure(d->path, e.reason()));
    }
}

QString exportFileName(const QString& title)
{
    QString name = title.trimmed();
    for (QChar& c : name) {
        // Control characters are replaced too: "A/B:1" becomes "A_B_1".
        if (c.unicode() < 0x20 || QStringLiteral("\\/:*?\"<>|").contains(c))
            c = u'_';
    }
    // Tested after the replacing. A title of only spaces is empty by now because of trimmed().
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        name = QStringLiteral("导出");
    return name + QStringLiteral(".xlsx");
}

} // namespace lc
