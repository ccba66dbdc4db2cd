/*
 * Reads one worksheet of an Excel workbook, either whole into a Sheet or row by row into a
 * handler. The first bytes of the file pick the way: an .xlsx is held in memory and its parts are
 * unpacked straight into an XML reader, while an .xls goes to a separate helper program whose
 * tagged output is parsed here. Both ways end in SheetBuilder::put, which keeps the size limits.
 * For an .xlsx the date system, shared strings and styles must be loaded before the cells, which
 * refer to them by index. Errors in the file leave as SheetReadError; a handler that wants no more
 * rows ends the reading through an internal exception.
 */
#include "platform/SheetReader.h"

#include "lanchuan_config.h"
#include "platform/XlsCellStream.h"
#include "platform/IoFailure.h"

#include <QDate>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTime>
#include <QXmlStreamReader>

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

namespace lc {

SheetReadError::SheetReadError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

// Rows can differ in length, since each is grown only as far as its last stored cell; the longest
// one counts. A sheet without rows gives 0.
int Sheet::columnCount() const
{
    qsizetype n = 0;
    for (const SheetRow& row : rows)
        n = std::max(n, row.size());
    return int(n);
}

// A position outside the sheet, or past the end of a short row, gives one shared empty cell, so
// callers can walk the full rectangle without testing. Otherwise the reference points into rows
// and holds only until these change.
const SheetCell& Sheet::cell(int row, int column) const
{
    static const SheetCell empty;
    if (row < 0 || row >= rows.size() || column < 0 || column >= rows[row].size())
        return empty;
    return rows[row][column];
}

// Writes a number in plain notation, without an exponent. Fifteen significant digits hide the
// noise of binary fractions: 0.1 + 0.2 gives "0.3". The digits and the exponent are taken from the
// scientific form and the point is then placed by hand. Infinity and NaN give an empty text, which
// parseXlsStream turns into an empty cell.
QString sheetNumberText(double value)
{
    if (!std::isfinite(value))
        return {};
    // -0.0 compares equal to 0 and so comes out here without a sign.
    if (value == 0)
        return QStringLiteral("0");
    // 15 significant digits: "-6.90123456789000e+12".
    const QString e = QString::number(value, 'e', 14);
    const bool negative = e.startsWith(u'-');
    const qsizetype ePos = e.indexOf(u'e');
    QString digits = e.mid(negative ? 1 : 0, ePos - (negative ? 1 : 0));
    digits.remove(u'.');
    const int exponent = e.mid(ePos + 1).toInt();
    // Without the padding zeros the digit count tells below whether a fraction is left. One digit
    // has to stay.
    while (digits.size() > 1 && digits.endsWith(u'0'))
        digits.chop(1);

    QString text;
    if (exponent < 0) {
        // 0.00125 has digits "125" and exponent -3, so 3 - 1 = 2 zeros go between the point and
        // the digits.
        text = QStringLiteral("0.") + QString(-exponent - 1, u'0') + digits;
    } else if (exponent + 1 >= digits.size()) {
        // 1250 has digits "125" and exponent 3, so 4 - 3 = 1 zero is appended; 125 gets none.
        text = digits + QString(exponent + 1 - digits.size(), u'0');
    } else {
        // 12.5 has digits "125" and exponent 1, so the point goes after the second digit.
        text = digits.left(exponent + 1) + u'.' + digits.mid(exponent + 1);
    }
    return negative ? u'-' + text : text;
}

namespace {

// Limits against damaged or crafted files.
// A workbook of the most rows a sheet holds is far smaller.
constexpr qint64 kMaxFileSize = 256LL * 1024 * 1024;
// Counts the slots of the rows, blanks before a filled cell included. It applies to a whole sheet;
// row by row only one row is held, and its text is limited instead.
constexpr qint64 kMaxCells = 5'000'000;
// Excel's own sheet size: 2^20 rows and 2^14 columns.
constexpr int kSheetMaxRows = 1048576;
constexpr int kSheetMaxColumns = 16384;
// A part is read as it is unpacked, so what it inflates to costs no memory;
// what is kept of it is bounded: one piece of its XML (a text, a tag, a
// comment) -- far beyond Excel's own cell of 32767 characters --, the text
// of the row being handed over, of a whole sheet, of the shared strings, and
// the entries of the small parts (styles, relationships).
constexpr qint64 kMaxTokenBytes = 4LL * 1024 * 1024;
constexpr qint64 kMaxRowText = 16'000'000;   // characters
constexpr qint64 kMaxSheetText = 64'000'000; // characters
// Measured by SharedStrings::bytes(): two bytes for each UTF-16 unit plus one end index per
// string.
constexpr qint64 kMaxSharedBytes = 256LL * 1024 * 1024;
constexpr qsizetype kMaxEntries = 65536;

[[noreturn]] void fail(const QString& reason) { throw SheetReadError(reason); }

// Only builds the text. Callers hand it to fail(), except PartDevice, which keeps it until the XML
// reader has stopped.
QString damaged(const QString& detail)
{
    return QStringLiteral("文件已损坏，不是有效的Excel工作簿（%1）").arg(detail);
}

// ---- cells ----------------------------------------------------------------

enum class DateKind { None, Date, Time, DateTime };

// Whether a number format shows a date, a time or both: its date and time
// letters outside quoted text, escaped characters and [colour]/[condition]
// sections ([h], [mm], [ss] are elapsed times).
DateKind dateKindOfFormat(const QString& code)
{
    // "yyyy-mm-dd h:mm" leaves the letters "yyyymmddhmm": y makes it a date and h a time, so
    // DateTime. "0.00E+00" leaves only "e", so None.
    if (code.isEmpty() || code.compare(QStringLiteral("General"), Qt::CaseInsensitive) == 0)
        return DateKind::None;
    bool date = false;
    bool time = false;
    QString letters; // outside quotes, escapes and brackets
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"') {
            // A quote or bracket that is not closed ends the scan; the letters gathered so far
            // still decide.
            const qsizetype end = code.indexOf(u'"', i + 1);
            if (end < 0)
                break;
            i = end;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            // These three take the next character as a literal, a gap of its width or a filler, so
            // it must not count as a format letter.
            ++i;
        } else if (c == u'[') {
            const qsizetype end = code.indexOf(u']', i + 1);
            if (end < 0)
                break;
            // An elapsed time is one letter repeated, so "[mm]" passes while "[Red]" does not. An
            // m in brackets thus means time, although a bare m may mean a month.
            const QString inner = code.mid(i + 1, end - i - 1).toLower();
            if (!inner.isEmpty() && inner.count(inner[0]) == inner.size() && QStringLiteral("hms").contains(inner[0]))
                time = true;
            i = end;
        } else if (c.isLetter()) {
            letters += c.toLower();
        }
    }
    if (letters.contains(u'y') || letters.contains(u'd'))
        date = true;
    // In "mm:ss" the s settles it as a time, which keeps the test for months below from seeing the
    // m.
    if (letters.contains(u'h') || letters.contains(u's'))
        time = true;
    // "mmm": months; "m" next to hours or seconds: minutes.
    if (!date && !time && letters.contains(u'm') && !letters.contains(u'e') && !letters.contains(u'g'))
        date = true;
    if (date && time)
        return DateKind::DateTime;
    return date ? DateKind::Date : time ? DateKind::Time : DateKind::None;
}

// The formats every workbook knows without writing them down.
QString builtInFormat(int id)
{
    // Built on first use. An id missing here counts as General, so its cells show plain numbers.
    // The fraction format is split into several literals because two question marks followed by a
    // slash could be read as a trigraph.
    static const QHash<int, QString> formats = {
        {0, QStringLiteral("General")},     {1, QStringLiteral("0")},
        {2, QStringLiteral("0.00")},        {3, QStringLiteral("#,##0")},
        {4, QStringLiteral("#,##0.00")},    {9, QStringLiteral("0%")},
        {10, QStringLiteral("0.00%")},      {11, QStringLiteral("0.00E+00")},
        {12, QStringLiteral("# ?/?")},      {13, QStringLiteral("# ?" "?/?" "?")},
        {14, QStringLiteral("yyyy-mm-dd")}, {15, QStringLiteral("d-mmm-yy")},
        {16, QStringLiteral("d-mmm")},      {17, QStringLiteral("mmm-yy")},
        {18, QStringLiteral("h:mm AM/PM")}, {19, QStringLiteral("h:mm:ss AM/PM")},
        {20, QStringLiteral("h:mm")},       {21, QStringLiteral("h:mm:ss")},
        {22, QStringLiteral("yyyy-mm-dd h:mm")},
        {37, QStringLiteral("#,##0 ;(#,##0)")}, {38, QStringLiteral("#,##0 ;[Red](#,##0)")},
        {39, QStringLiteral("#,##0.00;(#,##0.00)")}, {40, QStringLiteral("#,##0.00;[Red](#,##0.00)")},
        {45, QStringLiteral("mm:ss")},      {46, QStringLiteral("[h]:mm:ss")},
        {47, QStringLiteral("mmss.0")},     {48, QStringLiteral("##0.0E+0")},
        {49, QStringLiteral("@")},
        // Ids the Chinese editions use for their own date and time formats.
        {27, QStringLiteral("yyyy\"年\"m\"月\"")}, {28, QStringLiteral("m\"月\"d\"日\"")},
        {29, QStringLiteral("m\"月\"d\"日\"")},   {30, QStringLiteral("m-d-yy")},
        {31, QStringLiteral("yyyy\"年\"m\"月\"d\"日\"")}, {32, QStringLiteral("h\"时\"mm\"分\"")},
        {33, QStringLiteral("h\"时\"mm\"分\"ss\"秒\"")}, {34, QStringLiteral("上午/下午h\"时\"mm\"分\"")},
        {35, QStringLiteral("上午/下午h\"时\"mm\"分\"ss\"秒\"")}, {36, QStringLiteral("yyyy\"年\"m\"月\"")},
        {50, QStringLiteral("yyyy\"年\"m\"月\"")}, {51, QStringLiteral("m\"月\"d\"日\"")},
        {52, QStringLiteral("yyyy\"年\"m\"月\"")}, {53, QStringLiteral("m\"月\"d\"日\"")},
        {54, QStringLiteral("m\"月\"d\"日\"")},   {55, QStringLiteral("上午/下午h\"时\"mm\"分\"")},
        {56, QStringLiteral("上午/下午h\"时\"mm\"分\"ss\"秒\"")}, {57, QStringLiteral("yyyy\"年\"m\"月\"")},
        {58, QStringLiteral("m\"月\"d\"日\"")},
    };
    return formats.value(id, QStringLiteral("General"));
}

// A serial date-time of the workbook's date system as a cell of the kind.
SheetCell dateCell(double serial, DateKind kind, bool date1904)
{
    // The type of the result may differ from the kind asked for: a serial without a matching day
    // becomes a Number, and a date with a time of day a DateTime. Callers must go by cell.type,
    // and fill in cell.format themselves.
    SheetCell cell;
    // Beyond 9999-12-31 (or before the date system) no date can be shown: the number.
    if (!(serial > -1.0 && serial < 2958466.0)) {
        // The range test is written as a negation so that NaN, which fails every comparison, also
        // lands here.
        cell.type = SheetCellType::Number;
        cell.text = sheetNumberText(serial);
        return cell;
    }
    // Whole seconds, rounded as the spreadsheet shows them.
    qint64 seconds = qint64(std::llround(serial * 86400.0));
    // Rounds towards minus infinity, which keeps the second of the day within 0 to 86399 for
    // negative serials too: -0.25 is -21600 seconds, so day -1 and second 64800. As the split
    // follows the rounding, 23:59:59.6 carries into the next day.
    qint64 days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    const int secondOfDay = int(seconds - days * 86400);
    // Only day 0 is a bare time of day. With a time format 1.5 falls through to the dates and, in
    // the 1900 system, gives "1900-01-01 12:00:00".
    if (kind == DateKind::Time && days == 0) {
        cell.type = SheetCellType::Time;
        cell.text = QTime(0, 0).addSecs(secondOfDay).toString(QStringLiteral("HH:mm:ss"));
        return cell;
    }
    QDate date;
    if (date1904) {
        date = QDate(1904, 1, 1).addDays(days);
    } else if (days >= 61) {
        // The 1900 system counts a 29 February 1900 as day 60, so the base moves by one day behind
        // it: 59 days after 1899-12-31 is 1900-02-28, and 61 days after 1899-12-30 is 1900-03-01.
        date = QDate(1899, 12, 30).addDays(days);
    } else if (days >= 1 && days != 60) {
        date = QDate(1899, 12, 31).addDays(days);
    }
    if (!date.isValid() || (!date1904 && days < 1)) {
        // Before the date system starts (or the day 1900-02-29 that never was): the number.
        cell.type = SheetCellType::Number;
        cell.text = sheetNumberText(serial);
        return cell;
    }
    // A date format over a serial with a time of day gives a DateTime, so that the time is not
    // lost. A date-time format keeps its "00:00:00" at midnight.
    if (kind == DateKind::Date && secondOfDay == 0) {
        cell.type = SheetCellType::Date;
        cell.text = date.toString(QStringLiteral("yyyy-MM-dd"));
    } else {
        cell.type = SheetCellType::DateTime;
        cell.text = QDateTime(date, QTime(0, 0).addSecs(secondOfDay)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return cell;
}

using SheetRowHandler = std::function<bool(int, const SheetRow&)>;

// Stops a row-by-row read when its handler asks to.
struct SheetRowsStopped {};

// Stores cells into rows, growing them as needed within the sheet limits;
// or, given a handler, keeps only the row being read and hands each row
// over when the next begins (the cells must then come row by row).
class SheetBuilder {
public:
    // Both constructors keep a pointer only, so the sheet or the handler must outlive the builder.
    explicit SheetBuilder(Sheet& sheet) : m_sheet(&sheet) {}
    explicit SheetBuilder(const SheetRowHandler& handler) : m_handler(&handler) {}

    // Takes the cell over. Empty cells are dropped before any check, so they neither begin a row
    // nor widen one; the gaps they leave are filled with default cells once a later column
    // arrives.
    void put(int row, int column, SheetCell&& cell)
    {
        if (cell.isEmpty())
            return;
        if (row < 0 || row >= kSheetMaxRows || column < 0 || column >= kSheetMaxColumns)
            fail(damaged(QStringLiteral("单元格位置超出范围")));
        m_text += cell.text.size();
        if (m_handler) {
            if (row != m_row) {
                // Row numbers may jump ahead but not go back, because the earlier row has already
                // been handed over. m_row starts at -1, so the first cell comes through here too,
                // and finish() then has nothing to deliver.
                if (row < m_row)
                    fail(damaged(QStringLiteral("第%1行在第%2行之后").arg(row + 1).arg(m_row + 1)));
                finish();
                m_row = row;
                // The sum above still held the previous row's text; the count starts again with
                // this cell alone.
                m_text = cell.text.size();
            }
            if (m_text > kMaxRowText)
                fail(QStringLiteral("第%1行的内容太多（超过%2万个字符），无法读取").arg(row + 1).arg(kMaxRowText / 10000));
            if (column >= m_current.size())
                m_current.resize(column + 1);
            m_current[column] = std::move(cell);
            return;
        }
        if (m_text > kMaxSheetText)
            fail(QStringLiteral("工作表的内容太多（超过%1万个字符），无法读取").arg(kMaxSheetText / 10000));
        if (row >= m_sheet->rows.size())
            m_sheet->rows.resize(row + 1);
        SheetRow& cells = m_sheet->rows[row];
        if (column >= cells.size()) {
            // Adds the new slots, not just the filled one: a cell at column index 5 of an empty
            // row adds 6. The limit is tested before the memory is taken.
            m_cells += column + 1 - cells.size();
            if (m_cells > kMaxCells)
                fail(QStringLiteral("工作表太大（超过%1个单元格），无法读取").arg(kMaxCells));
            cells.resize(column + 1);
        }
        cells[column] = std::move(cell);
    }

    // Hands the row being read over (row by row).
    void finish()
    {
        // put() calls this only when the row changes, so the reader must call it once more after
        // the last cell or the last row is lost. Rows without a stored cell are not delivered; the
        // handler sees a jump in the row numbers.
        if (!m_handler || m_current.isEmpty())
            return;
        // An exception leaves the nested parsing loops in one step; forEachSheetRow catches it and
        // returns normally.
        if (!(*m_handler)(m_row, m_current))
            throw SheetRowsStopped{};
        m_current.clear();
    }

private:
    Sheet* m_sheet = nullptr;
    const SheetRowHandler* m_handler = nullptr;
    SheetRow m_current;
    int m_row = -1;
    qint64 m_cells = 0;
    qint64 m_text = 0; // characters held: of the row being read, or of the sheet
};

// ---- .xls -------------------------------------------------------------------

quint16 le16(const uchar* p) { return quint16(p[0] | (p[1] << 8)); }
quint32 le32(const uchar* p) { return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24); }
quint32 le32(const char* p) { return le32(reinterpret_cast<const uchar*>(p)); }

// The listed kinds get a text of their own. Any other kind is reported as damage, and only then
// does the code appear in the message.
QString xlsErrorReason(qint32 kind, qint32 code)
{
    switch (kind) {
    case xlsstream::CannotOpen:
        return QStringLiteral("无法读取文件");
    case xlsstream::NoMemory:
        return QStringLiteral("内存不足");
    case xlsstream::NoWorkbook:
        return QStringLiteral("文件中没有Excel工作簿");
    case xlsstream::UnknownCharset:
        return QStringLiteral("文件的字符编码无法识别");
    case xlsstream::PasswordProtected:
        return QStringLiteral("文件有密码保护，请先在Excel中取消密码");
    case xlsstream::NoWorksheet:
        return QStringLiteral("文件中没有工作表");
    default:
        return damaged(QStringLiteral("无法解析xls文件的结构，错误代码%1").arg(code));
    }
}

// Tries the configured program, then one beside the running executable, then the path fixed at
// build time. The first and the last are returned without a test; runXlsHelper checks that the
// result is executable.
QString xlsHelperProgram()
{
    const XlsReaderSettings& settings = xlsReaderSettings();
    if (!settings.program.isEmpty())
        return settings.program;
    // On Linux this link leads to the running program. The name is empty when it cannot be
    // resolved, and the neighbouring path is then not used.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString beside = QFileInfo(self).absolutePath() + QStringLiteral("/lanchuan-xlsread");
    if (!self.isEmpty() && QFileInfo(beside).isExecutable())
        return beside;
    return QStringLiteral(LANCHUAN_XLSREAD_BUILD_PATH);
}

// Runs the helper on path and returns what it wrote, or fails.
QByteArray runXlsHelper(const QString& path)
{
    // Parsing in a process of its own turns a crash or an endless loop there into an error message
    // here. The path goes over as a single argument without a shell, so spaces in it need no
    // quoting.
    const XlsReaderSettings& settings = xlsReaderSettings();
    const QString program = xlsHelperProgram();
    if (!QFileInfo(program).isExecutable())
        fail(QStringLiteral("找不到读取xls文件的程序[%1]").arg(QDir::toNativeSeparators(program)));
    QProcess helper;
    helper.setProgram(program);
    helper.setArguments({path});
    helper.setStandardInputFile(QProcess::nullDevice());
    helper.setStandardErrorFile(QProcess::nullDevice());
    // Set before the start, so the time the launch takes counts as well.
    const QDeadlineTimer deadline(settings.timeoutMs);
    helper.start();
    if (!helper.waitForStarted(settings.timeoutMs))
        fail(QStringLiteral("无法启动读取xls文件的程序（%1）").arg(processFailureText(helper)));

    const auto stop = [&helper](const QString& reason) {
        // Waits for the end after the kill, so that the process is gone before the exception
        // destroys the QProcess object. As fail() throws, code after a call of stop() is not
        // reached.
        helper.kill();
        helper.waitForFinished(-1);
        fail(reason);
    };
    QByteArray out;
    for (;;) {
        // Emptied in each round, so that too much output is noticed while the helper is still
        // writing it.
        out += helper.readAllStandardOutput();
        if (out.size() > settings.maxOutputBytes)
            stop(QStringLiteral("工作表太大（超过%1 MB），无法读取").arg(settings.maxOutputBytes / (1024 * 1024)));
        if (helper.state() == QProcess::NotRunning)
            break;
        // The message rounds the limit up to whole seconds: 1500 ms reads as 2.
        if (deadline.hasExpired())
            stop(QStringLiteral("读取xls文件超时（超过%1秒），文件可能已损坏").arg((settings.timeoutMs + 999) / 1000));
        // Waits a second at most, so the deadline and the process state are looked at even when no
        // output comes. The result can be ignored: the next round handles new data, the end and a
        // timeout alike.
        helper.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 1000)));
    }
    // The helper may write its last bytes and end between the read at the top of the loop and the
    // state test, so the rest is fetched here and the limit applied again.
    out += helper.readAllStandardOutput();
    if (out.size() > settings.maxOutputBytes)
        fail(QStringLiteral("工作表太大（超过%1 MB），无法读取").arg(settings.maxOutputBytes / (1024 * 1024)));
    // Tested first because the exit code means nothing after a crash.
    if (helper.exitStatus() == QProcess::CrashExit)
        fail(damaged(QStringLiteral("读取xls文件的程序异常结束")));
    if (helper.exitCode() != 0)
        fail(damaged(QStringLiteral("读取xls文件的程序出错，退出代码%1").arg(helper.exitCode())));
    return out;
}

// The helper's stream (platform/XlsCellStream.h) as a Sheet.
// The cells of the helper's stream into `builder` (the sheet's name into
// `name`).
void parseXlsStream(const QByteArray& data, SheetBuilder& builder, QString& name)
{
    // The stream is the magic followed by records: a tag byte, a length of four bytes and that
    // many bytes of payload. An End record must close it with nothing behind it, so output that
    // was cut short is not taken for a complete sheet. bad() throws, and the code after each check
    // relies on that.
    const auto bad = [] { fail(damaged(QStringLiteral("读取xls文件的程序返回了无效的结果"))); };
    if (!data.startsWith(QByteArray(xlsstream::kMagic, xlsstream::kMagicSize)))
        bad();
    quint32 rows = 0;
    quint32 columns = 0;
    bool sized = false;
    bool ended = false;
    qsizetype pos = xlsstream::kMagicSize;
    while (pos < data.size()) {
        // Five bytes are the tag and the length, the least a record can have.
        if (ended || data.size() - pos < 5)
            bad();
        const char tag = data[pos];
        const quint32 length = le32(data.constData() + pos + 1);
        pos += 5;
        if (length > quint64(data.size() - pos))
            bad();
        const char* payload = data.constData() + pos;
        pos += length;
        switch (tag) {
        case xlsstream::Dimensions:
            if (length != 8)
                bad();
            // Must come before the first cell, whose position is checked against these two
            // numbers.
            rows = le32(payload);
            columns = le32(payload + 4);
            if (qint64(rows) > kSheetMaxRows)
                fail(damaged(QStringLiteral("行数超出范围")));
            sized = true;
            break;
        case xlsstream::SheetName:
            name = QString::fromUtf8(payload, length);
            break;
        case xlsstream::Cell: {
            // Nine bytes lead each cell: row and column with four bytes each, then the kind of
            // value at offset 8.
            if (length < 9 || !sized)
                bad();
            const quint32 row = le32(payload);
            const quint32 column = le32(payload + 4);
            if (row >= rows || column >= columns)
                bad();
            const char* value = payload + 9;
            const quint32 size = length - 9;
            // The format stays at its default, since the stream's cells carry none.
            SheetCell cell;
            switch (uchar(payload[8])) {
            case xlsstream::Integer:
                if (size != 4)
                    bad();
                cell.type = SheetCellType::Number;
                // The cast to a signed number matters: the bytes FF FF FF FF are -1.
                cell.text = QString::number(qint32(le32(value)));
                break;
            case xlsstream::Double: {
                if (size != 8)
                    bad();
                // Joins the halves, the low one first, and copies the bits into the double; memcpy
                // avoids reading one type through a pointer to another.
                const quint64 bits = le32(value) | (quint64(le32(value + 4)) << 32);
                double d = 0;
                std::memcpy(&d, &bits, sizeof d);
                cell.text = sheetNumberText(d);
                cell.type = cell.text.isEmpty() ? SheetCellType::Empty : SheetCellType::Number;
                break;
            }
            case xlsstream::Text:
                cell.text = QString::fromUtf8(value, size);
                cell.type = cell.text.isEmpty() ? SheetCellType::Empty : SheetCellType::Text;
                break;
            case xlsstream::Date:
                cell.type = SheetCellType::Date;
                // Dates and times arrive as finished text and are taken over unchanged; dateCell()
                // plays no part for .xls files.
                cell.text = QString::fromUtf8(value, size);
                break;
            case xlsstream::DateTime:
                cell.type = SheetCellType::DateTime;
                cell.text = QString::fromUtf8(value, size);
                break;
            case xlsstream::Time:
                cell.type = SheetCellType::Time;
                cell.text = QString::fromUtf8(value, size);
                break;
            default:
                bad();
            }
            // The row is within the sheet by now, but the column count was taken as the stream
            // gave it. put() refuses a filled cell beyond the last column, and also one whose
            // number turned negative in the cast.
            builder.put(int(row), int(column), std::move(cell));
            break;
        }
        case xlsstream::Error:
            if (length != 8)
                bad();
            // fail() throws, so control does not run on into the next case.
            fail(xlsErrorReason(qint32(le32(payload)), qint32(le32(payload + 4))));
        case xlsstream::End:
            if (length != 0)
                bad();
            ended = true;
            break;
        default:
            bad();
        }
    }
    if (!ended)
        bad();
    // Delivers the last row to a handler; without a handler it does nothing.
    builder.finish();
}

// Merged ranges stay empty here, as parseXlsStream passes on cells and the sheet's name only.
Sheet readXls(const QString& path)
{
    Sheet sheet;
    SheetBuilder builder(sheet);
    parseXlsStream(runXlsHelper(path), builder, sheet.name);
    return sheet;
}

// ---- zip container ----------------------------------------------------------


struct ZipEntry {
    // As spelled in the archive, for messages; the lookup uses a lower-case copy.
    QString name;
    quint16 flags = 0;
    quint16 method = 0;
    quint32 crc = 0;
    quint32 compressedSize = 0;
    quint32 size = 0;
    quint32 localOffset = 0;
};

// A part of a zip file read as it is unpacked (stored or deflated).
class PartDevice : public QIODevice {
public:
    // Reads straight from the archive's bytes without copying them, so the ZipArchive must outlive
    // the device. The const_cast only serves zlib's interface, which does not write to its input.
    PartDevice(const uchar* packed, const ZipEntry& entry) : m_entry(entry)
    {
        m_stream.next_in = const_cast<Bytef*>(packed);
        m_stream.avail_in = entry.compressedSize;
        // Negative window bits tell zlib to expect bare deflate data, as a zip file holds it,
        // without zlib's header and check sum. Size and check sum are compared with the directory
        // entry instead.
        if (entry.method == 8 && inflateInit2(&m_stream, -MAX_WBITS) != Z_OK)
            fail(QStringLiteral("内存不足"));
        m_inflating = entry.method == 8;
        open(QIODevice::ReadOnly);
    }
    ~PartDevice() override
    {
        if (m_inflating)
            inflateEnd(&m_stream);
    }

    bool isSequential() const override { return true; }
    // The data may have ended while bytes read ahead still wait in QIODevice's buffer, so both
    // have to be exhausted.
    bool atEnd() const override { return (m_ended || m_failed) && QIODevice::bytesAvailable() == 0; }
    qint64 bytesAvailable() const override
    {
        // How much is left is unknown until it is unpacked; while more may come, 64 KiB are
        // announced so that readers keep asking.
        return QIODevice::bytesAvailable() + (m_ended || m_failed ? 0 : 1 << 16);
    }
    bool failed() const { return m_failed; }
    // Why the XML was refused as it came out (a piece too long, a document
    // type); empty when it was not.
    const QString& refusal() const { return m_refusal; }
    // Whether the whole part came out, of its size and check sum.
    bool complete() const { return m_ended && !m_failed && m_produced == m_entry.size && m_crc == m_entry.crc; }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        // A failure is final: later calls give -1 as well, and complete() stays false.
        if (m_ended || m_failed || max <= 0)
            return m_failed ? -1 : 0;
        qint64 produced = 0;
        if (!m_inflating) {
            produced = std::min<qint64>(max, m_stream.avail_in);
            std::memcpy(data, m_stream.next_in, size_t(produced));
            m_stream.next_in += produced;
            m_stream.avail_in -= uInt(produced);
            m_ended = m_stream.avail_in == 0;
        } else {
            // inflate() may take in bytes without giving any out, and returning 0 would look like
            // the end, so it is called until there is output, an end or an error. Data that breaks
            // off gives Z_BUF_ERROR, which counts as failed and ends the loop.
            while (produced == 0 && !m_ended && !m_failed) {
                m_stream.next_out = reinterpret_cast<Bytef*>(data);
                // avail_out is a 32-bit number, hence the cap of 1 GiB per call.
                m_stream.avail_out = uInt(std::min<qint64>(max, 1 << 30));
                const int rc = inflate(&m_stream, Z_NO_FLUSH);
                produced = qint64(reinterpret_cast<char*>(m_stream.next_out) - data);
                if (rc == Z_STREAM_END)
                    m_ended = true;
                else if (rc != Z_OK)
                    m_failed = true;
            }
        }
        m_crc = crc32(m_crc, reinterpret_cast<const Bytef*>(data), uInt(produced));
        m_produced += produced;
        // Stops a part that unpacks to more than its entry says, instead of following it to its
        // end. The bytes of this call still go out; the next call fails.
        if (m_produced > qint64(m_entry.size))
            m_failed = true;
        watch(data, produced);
        // After a refusal the bytes of this call are not handed on.
        if (!m_refusal.isEmpty())
            return -1;
        return produced > 0 ? produced : (m_failed ? -1 : 0);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // Where the bytes stand in the XML: text, just after '<', just after
    // "<!", in a comment or in a CDATA section.
    enum class Lex { Text, Open, Bang, Comment, CData };

    // Follows the XML as it comes out and refuses it once one piece -- from
    // a '<' to the next one outside comments and CDATA sections -- grows
    // beyond kMaxTokenBytes: the XML reader holds a piece whole. A document
    // type (which may declare entities) has no place in a workbook's part.
    void watch(const char* data, qint64 n)
    {
        // The state lives in members because a read can end anywhere, even between '<' and '!'.
        for (qint64 i = 0; i < n && !m_failed; ++i) {
            const char c = data[i];
            ++m_run;
            switch (m_lex) {
            case Lex::Text:
                if (c == '<') {
                    // Counting restarts at this '<', so a tag and the text behind it form one
                    // piece together.
                    m_run = 1;
                    m_lex = Lex::Open;
                }
                break;
            case Lex::Open:
                // A name, '/' or '?' needs no state of its own: the rest of the tag is counted as
                // text until the next '<'.
                m_lex = c == '!' ? Lex::Bang : Lex::Text;
                break;
            case Lex::Bang:
                m_tail = 0;
                if (c == '-') {
                    m_lex = Lex::Comment;
                } else if (c == '[') {
                    m_lex = Lex::CData;
                } else {
                    refuse(QStringLiteral("%1含有文档类型声明").arg(m_entry.name));
                }
                break;
            case Lex::Comment:
            case Lex::CData:
                // Keeps the last three bytes as one number, the newest lowest, so an end mark that
                // is split over two reads is still found.
                m_tail = (m_tail << 8 | uchar(c)) & 0xFFFFFF;
                if (m_tail == (m_lex == Lex::Comment ? 0x2D2D3Eu : 0x5D5D3Eu)) // "-->", "]]>"
                    m_lex = Lex::Text;
                break;
            }
            if (m_run > kMaxTokenBytes)
                refuse(QStringLiteral("%1中有一段内容超过了%2MB").arg(m_entry.name).arg(kMaxTokenBytes >> 20));
        }
    }
    void refuse(const QString& detail)
    {
        // The reason is stored rather than thrown, because this runs inside a read made by Qt's
        // XML reader. XmlPart::checkError() throws it once the reader has stopped.
        m_refusal = damaged(detail);
        m_failed = true;
    }

    ZipEntry m_entry;
    z_stream m_stream{};
    bool m_inflating = false;
    bool m_ended = false;
    bool m_failed = false;
    qint64 m_produced = 0;
    uLong m_crc = crc32(0L, Z_NULL, 0);
    Lex m_lex = Lex::Text;
    qint64 m_run = 0;
    quint32 m_tail = 0;
    QString m_refusal;
};

// The parts of a zip file, found through its central directory.
class ZipArchive {
public:
    // Throws when the directory cannot be read, so an archive that exists has its table of parts
    // complete.
    explicit ZipArchive(QByteArray data) : m_data(std::move(data)) { readDirectory(); }

    // Names are put in lower case here, in locate() and when stored, so a relationship spelled
    // with other capitals still finds its part.
    bool contains(const QString& name) const { return m_entries.contains(name.toLower()); }

    // The part's entry and where its packed bytes start.
    const ZipEntry& locate(const QString& name, const uchar*& packed) const
    {
        const auto it = m_entries.constFind(name.toLower());
        if (it == m_entries.cend())
            fail(damaged(QStringLiteral("缺少%1").arg(name)));
        const ZipEntry& e = *it;
        // Bit 0 of a zip entry's flags marks it as encrypted.
        if (e.flags & 0x1)
            fail(QStringLiteral("文件有密码保护，请先在Excel中取消密码"));
        const qint64 local = e.localOffset;
        if (local + 30 > m_data.size() || le32(at(local)) != 0x04034b50)
            fail(damaged(QStringLiteral("%1的位置无效").arg(e.name)));
        // The packed bytes follow the local header of 30 bytes, a name and an extra field. Their
        // lengths are read from the local header, because they can differ from those in the
        // directory; the sizes come from the directory, as a local header may leave them at zero.
        const qint64 start = local + 30 + le16(at(local + 26)) + le16(at(local + 28));
        if (start + qint64(e.compressedSize) > m_data.size())
            fail(damaged(QStringLiteral("%1不完整").arg(e.name)));
        // 0 is stored, 8 is deflated.
        if (e.method != 0 && e.method != 8)
            fail(QStringLiteral("文件使用了不支持的压缩方式（%1）").arg(e.method));
        packed = at(start);
        return e;
    }

    // The part as a device that unpacks it as it is read (its memory is a
    // buffer, whatever the part's size); its check sum is checked at the
    // end (PartDevice::complete).
    std::unique_ptr<PartDevice> open(const QString& name) const
    {
        const uchar* packed = nullptr;
        const ZipEntry& e = locate(name, packed);
        // A stored part is copied as it is, so its two sizes must agree. The size of a deflated
        // part can only be compared once it has been unpacked.
        if (e.method == 0 && e.compressedSize != e.size)
            fail(damaged(QStringLiteral("%1的长度不符").arg(e.name)));
        return std::make_unique<PartDevice>(packed, e);
    }

private:
    // Does no range check; callers compare the offset with the end of the data first.
    const uchar* at(qint64 offset) const { return reinterpret_cast<const uchar*>(m_data.constData()) + offset; }

    void readDirectory()
    {
        const qint64 n = m_data.size();
        if (n < 22)
            fail(damaged(QStringLiteral("文件太短")));
        // The end record is the last 22 bytes plus a comment of up to 65535.
        qint64 end = -1;
        // Goes backwards from the last possible place, so a file without a comment matches at once
        // at n - 22. The signature could also occur inside the comment, so the comment's length
        // must reach exactly to the end of the file.
        for (qint64 p = n - 22; p >= std::max<qint64>(0, n - 22 - 65535); --p) {
            if (le32(at(p)) == 0x06054b50 && p + 22 + le16(at(p + 20)) == n) {
                end = p;
                break;
            }
        }
        if (end < 0)
            fail(damaged(QStringLiteral("找不到压缩目录，文件可能不完整")));
        const quint16 count = le16(at(end + 10));
        const quint32 dirSize = le32(at(end + 12));
        const quint32 dirOffset = le32(at(end + 16));
        // In a zip file all bits set in these fields mean that the real value stands in a ZIP64
        // record.
        if (count == 0xFFFF || dirOffset == 0xFFFFFFFFu)
            fail(QStringLiteral("文件使用了不支持的ZIP64格式"));
        // Added as 64-bit numbers, since the sum of two 32-bit values could wrap.
        if (qint64(dirOffset) + dirSize > end)
            fail(damaged(QStringLiteral("压缩目录的位置无效")));

        qint64 p = dirOffset;
        for (int i = 0; i < count; ++i) {
            // The 46 fixed bytes, and below them the name, must lie before the end record;
            // otherwise the reads would leave the directory.
            if (p + 46 > end || le32(at(p)) != 0x02014b50)
                fail(damaged(QStringLiteral("压缩目录损坏")));
            ZipEntry e;
            e.flags = le16(at(p + 8));
            e.method = le16(at(p + 10));
            e.crc = le32(at(p + 16));
            e.compressedSize = le32(at(p + 20));
            e.size = le32(at(p + 24));
            const quint16 nameLength = le16(at(p + 28));
            const quint16 extraLength = le16(at(p + 30));
            const quint16 commentLength = le16(at(p + 32));
            e.localOffset = le32(at(p + 42));
            if (p + 46 + nameLength > end)
                fail(damaged(QStringLiteral("压缩目录损坏")));
            e.name = QString::fromUtf8(reinterpret_cast<const char*>(at(p + 46)), nameLength);
            if (e.compressedSize == 0xFFFFFFFFu || e.size == 0xFFFFFFFFu || e.localOffset == 0xFFFFFFFFu)
                fail(QStringLiteral("文件使用了不支持的ZIP64格式"));
            // Of two entries whose names differ only in case, or not at all, the later one stays.
            m_entries.insert(e.name.toLower(), e);
            p += 46 + nameLength + extraLength + commentLength;
        }
    }

    // Must not change after construction, because open devices point into it.
    QByteArray m_data;
    QHash<QString, ZipEntry> m_entries; // lower-case part name -> entry
};

// ---- .xlsx ------------------------------------------------------------------

const QString kRelationshipsNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

// Joins an unpacking device with an XML reader on top of it. After reading, checkError() comes
// first, as it tells why the XML stopped, and checkWhole() second, as it proves that the bytes
// were those the directory promised. Code that loops over xml() itself has to call both.
class XmlPart {
public:
    // The part read as it is unpacked.
    XmlPart(const ZipArchive& zip, const QString& name) : m_name(name), m_device(zip.open(name)), m_xml(m_device.get())
    {
    }

    QXmlStreamReader& xml() { return m_xml; }
    // Throws when the XML was not well-formed.
    void checkError()
    {
        // Goes from the most exact reason to the most general. When the device refuses or fails,
        // the XML reader merely sees its input break off, so its own error text would mislead.
        if (m_xml.hasError() && !m_device->refusal().isEmpty())
            fail(m_device->refusal());
        if (m_xml.hasError() && m_device->failed())
            fail(damaged(QStringLiteral("%1无法解压").arg(m_name)));
        if (m_xml.hasError())
            fail(damaged(QStringLiteral("%1第%2行：%3").arg(m_name).arg(m_xml.lineNumber()).arg(xmlFailureText(m_xml))));
    }
    // Reads what follows the document and throws unless the whole part came
    // out as its entry says.
    void checkWhole()
    {
        // The XML reader may stop before the last byte is unpacked, and complete() holds only
        // after that. A failing read ends the loop, and the test below then reports it.
        char rest[4096];
        while (!m_device->atEnd() && m_device->read(rest, sizeof rest) > 0) {
        }
        if (!m_device->complete())
            fail(damaged(QStringLiteral("%1校验失败").arg(m_name)));
    }
    [[noreturn]] void invalid(const QString& what)
    {
        fail(damaged(QStringLiteral("%1第%2行：%3").arg(m_name).arg(m_xml.lineNumber()).arg(what)));
    }
    // Runs f for every start element until the end of the document.
    template <typename F>
    void forEachElement(F&& f)
    {
        // f may read on by itself, as readRichText does; the loop then continues behind what f has
        // consumed. Both checks follow, so a caller needs none of its own.
        while (!m_xml.atEnd()) {
            if (m_xml.readNext() == QXmlStreamReader::StartElement)
                f();
        }
        checkError();
        checkWhole();
    }
    // Refuses a part of more entries than a workbook's part ever holds.
    void countEntry(qsizetype& entries)
    {
        // Entry 65536 still passes, the next one does not.
        if (++entries > kMaxEntries)
            fail(damaged(QStringLiteral("%1的条目超过了%2个").arg(m_name).arg(kMaxEntries)));
    }

private:
    QString m_name;
    // Declared before m_xml, which reads from it, so it is built first and destroyed last.
    std::unique_ptr<PartDevice> m_device;
    QXmlStreamReader m_xml;
};

// "xl/workbook.xml" + "worksheets/sheet1.xml" -> "xl/worksheets/sheet1.xml".
QString resolvePart(const QString& source, const QString& target)
{
    // A target with a leading slash counts from the root of the package, and the names in the
    // archive have no such slash.
    if (target.startsWith(u'/'))
        return QDir::cleanPath(target.mid(1));
    const qsizetype slash = source.lastIndexOf(u'/');
    const QString base = slash < 0 ? QString() : source.left(slash + 1);
    // cleanPath also folds parent steps: "xl/" and "../a.xml" give "a.xml".
    return QDir::cleanPath(base + target);
}

QString relationshipsOf(const QString& part)
{
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". An empty name stands for the package
    // itself and gives "_rels/.rels".
    const qsizetype slash = part.lastIndexOf(u'/');
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

struct Relationship {
    QString type;
    QString target; // resolved part name
};

QHash<QString, Relationship> readRelationships(const ZipArchive& zip, const QString& part)
{
    QHash<QString, Relationship> result;
    const QString name = relationshipsOf(part);
    // A part without a relationships file simply has none, which is no error.
    if (!zip.contains(name))
        return result;
    XmlPart rels(zip, name);
    qsizetype entries = 0;
    rels.forEachElement([&] {
        QXmlStreamReader& x = rels.xml();
        if (x.name() != u"Relationship")
            return;
        rels.countEntry(entries);
        const auto a = x.attributes();
        // An external target lies outside the archive, so it must not be resolved to a part name.
        if (a.value(QStringLiteral("TargetMode")) == u"External")
            return;
        result.insert(a.value(QStringLiteral("Id")).toString(),
                      {a.value(QStringLiteral("Type")).toString(), resolvePart(part, a.value(QStringLiteral("Target")).toString())});
    });
    return result;
}

// The text of an <si> or <is> element (the reader on its start): the <t> of
// the element or of its runs, without phonetic runs (<rPh>).
QString readRichText(XmlPart& part)
{
    QXmlStreamReader& x = part.xml();
    QString text;
    // Counts the open elements, starting with the one the reader stands on. <t> and <rPh> are
    // consumed with their end tags and leave the depth alone. For
    // <si><r><t>A</t></r><r><t>B</t></r></si> it goes 1, 2, 1, 2, 1, 0 and the text is "AB".
    int depth = 1;
    while (depth > 0 && !x.atEnd()) {
        switch (x.readNext()) {
        case QXmlStreamReader::StartElement:
            if (x.name() == u"rPh") {
                x.skipCurrentElement();
            } else if (x.name() == u"t") {
                text += x.readElementText(QXmlStreamReader::IncludeChildElements);
            } else {
                ++depth;
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    // Broken XML also ends the loop above; this throws before half a text is returned.
    part.checkError();
    return text;
}

// A workbook's shared strings, end to end in one text: what a string costs
// is its characters and its end.
class SharedStrings {
public:
    void append(const QString& text)
    {
        m_text += text;
        // "ab" and "c" give the text "abc" with the ends 2 and 3. An empty string repeats the
        // previous end, so it still takes up an index.
        m_ends.append(m_text.size());
    }
    qsizetype size() const { return m_ends.size(); }
    // The index must be below size(), which readCell tests. With the ends 2 and 3, index 1 starts
    // at 2 and has 3 - 2 = 1 character.
    QString at(qsizetype i) const
    {
        const qsizetype from = i > 0 ? m_ends[i - 1] : 0;
        return m_text.mid(from, m_ends[i] - from);
    }
    qint64 bytes() const { return qint64(m_text.size()) * 2 + qint64(m_ends.size()) * qint64(sizeof(qsizetype)); }

private:
    QString m_text;
    QList<qsizetype> m_ends;
};

// Meant for a single reading: prepare() adds to the string and format tables without clearing
// them.
class XlsxReader {
public:
    explicit XlsxReader(QByteArray data) : m_zip(std::move(data)) {}

    Sheet read()
    {
        Sheet sheet;
        const QString sheetPart = prepare(sheet.name);
        SheetBuilder builder(sheet);
        readWorksheet(XmlPart(m_zip, sheetPart), builder, &sheet);
        // Rows that held only empty cells leave nothing behind.
        while (!sheet.rows.isEmpty() && sheet.rows.last().isEmpty())
            sheet.rows.removeLast();
        return sheet;
    }

    // Rows are delivered while the part is still being unpacked, so damage near its end is thrown
    // after earlier rows have reached the handler. The last row is delivered only after the final
    // checks. Merged ranges are not collected.
    void forEachRow(const SheetRowHandler& handler)
    {
        QString name;
        const QString sheetPart = prepare(name);
        SheetBuilder builder(handler);
        readWorksheet(XmlPart(m_zip, sheetPart), builder, nullptr);
        builder.finish();
    }

private:
    // The workbook's date system, shared strings and styles; the first
    // sheet's part and (into `name`) its name.
    QString prepare(QString& name)
    {
        // The usual name, used when the package's relationships name no main document.
        // Relationship types are matched by their last segment only.
        QString workbook = QStringLiteral("xl/workbook.xml");
        for (const Relationship& r : readRelationships(m_zip, QString()))
            if (r.type.endsWith(QStringLiteral("/officeDocument")))
                workbook = r.target;
        if (!m_zip.contains(workbook))
            fail(damaged(QStringLiteral("缺少工作簿%1").arg(workbook)));

        const QHash<QString, Relationship> rels = readRelationships(m_zip, workbook);
        QString sharedStrings;
        QString styles;
        for (const Relationship& r : rels) {
            if (r.type.endsWith(QStringLiteral("/sharedStrings")))
                sharedStrings = r.target;
            else if (r.type.endsWith(QStringLiteral("/styles")))
                styles = r.target;
        }

        QString sheetPart;
        {
            XmlPart book(m_zip, workbook);
            bool found = false;
            book.forEachElement([&] {
                QXmlStreamReader& x = book.xml();
                if (x.name() == u"workbookPr") {
                    const QStringView v = x.attributes().value(QStringLiteral("date1904"));
                    // Without this element or attribute the flag stays false, which means the 1900
                    // date system.
                    m_date1904 = v == u"1" || v == u"true";
                } else if (x.name() == u"sheet" && !found) {
                    found = true;
                    name = x.attributes().value(QStringLiteral("name")).toString();
                    QString id;
                    // Looked up by namespace, because the prefix of the id attribute is up to the
                    // program that wrote the file.
                    for (const QXmlStreamAttribute& a : x.attributes())
                        if (a.name() == u"id" && a.namespaceUri() == kRelationshipsNs)
                            id = a.value().toString();
                    // An id without a relationship gives an empty name here, which is reported
                    // below as a missing sheet.
                    sheetPart = rels.value(id).target;
                }
            });
            if (!found)
                fail(QStringLiteral("文件中没有工作表"));
        }
        if (sheetPart.isEmpty() || !m_zip.contains(sheetPart))
            fail(damaged(QStringLiteral("缺少第一个工作表")));

        // Both parts are optional. Without shared strings a cell that refers to one is refused in
        // readCell; without styles each cell counts as General.
        if (!sharedStrings.isEmpty() && m_zip.contains(sharedStrings))
            readSharedStrings(sharedStrings);
        if (!styles.isEmpty() && m_zip.contains(styles))
            readStyles(styles);
        return sheetPart;
    }

    void readSharedStrings(const QString& name)
    {
        XmlPart part(m_zip, name);
        part.forEachElement([&] {
            if (part.xml().name() != u"si")
                return;
            // Each <si> is stored, empty ones included, since cells refer to them by position.
            m_strings.append(readRichText(part));
            if (m_strings.bytes() > kMaxSharedBytes)
                fail(QStringLiteral("工作簿的共享文字太多（超过%1MB），无法读取").arg(kMaxSharedBytes >> 20));
        });
    }

    void readStyles(const QString& name)
    {
        XmlPart part(m_zip, name);
        QHash<int, QString> custom;
        // <xf> also occurs in cellStyleXfs, but the style number of a cell counts only those
        // within cellXfs.
        bool inCellXfs = false;
        qsizetype entries = 0;
        QXmlStreamReader& x = part.xml();
        while (!x.atEnd()) {
            const auto token = x.readNext();
            if (token == QXmlStreamReader::EndElement && x.name() == u"cellXfs")
                inCellXfs = false;
            if (token != QXmlStreamReader::StartElement)
                continue;
            if (x.name() == u"numFmt" || x.name() == u"xf")
                part.countEntry(entries);
            if (x.name() == u"numFmt") {
                custom.insert(x.attributes().value(QStringLiteral("numFmtId")).toInt(),
                              x.attributes().value(QStringLiteral("formatCode")).toString());
            } else if (x.name() == u"cellXfs") {
                inCellXfs = true;
            } else if (x.name() == u"xf" && inCellXfs) {
                const int id = x.attributes().value(QStringLiteral("numFmtId")).toInt();
                // The format is looked up at once, which relies on the <numFmt> elements standing
                // before cellXfs, as the file format orders them. A format of the workbook's own
                // wins over the built-in one with the same id.
                m_xfFormats.append(custom.contains(id) ? custom.value(id) : builtInFormat(id));
            }
        }
        part.checkError();
        part.checkWhole();
    }

    // "AB12" -> column 27 (0-based), row 11; false when not a reference.
    static bool parseReference(QStringView ref, int& row, int& column)
    {
        qsizetype i = 0;
        qint64 c = 0;
        while (i < ref.size() && ref[i].isLetter() && ref[i].unicode() < 128) {
            // The letters are digits from 1 to 26. For "AB", A gives 1 and B gives 1 * 26 + 2 =
            // 28, which is column 27 counted from 0. The limit below is tested at each letter, so
            // a long run of letters cannot overflow c.
            c = c * 26 + (ref[i].toUpper().unicode() - u'A' + 1);
            if (c > kSheetMaxColumns)
                return false;
            ++i;
        }
        if (i == 0 || i == ref.size())
            return false;
        bool ok = false;
        const qint64 r = ref.mid(i).toLongLong(&ok);
        if (!ok || r < 1 || r > kSheetMaxRows)
            return false;
        // Set only on success; a refused reference leaves both values as they were.
        row = int(r - 1);
        column = int(c - 1);
        return true;
    }

    // The cells into `builder`, the merged ranges into `sheet` (when one).
    void readWorksheet(XmlPart&& part, SheetBuilder& builder, Sheet* sheet)
    {
        QXmlStreamReader& x = part.xml();
        // Row and column hold the last position seen, with -1 for none yet, because the file may
        // leave the numbers out; an element without one then follows its predecessor.
        int row = -1;
        int column = -1;
        while (!x.atEnd()) {
            if (x.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (x.name() == u"row") {
                const QStringView r = x.attributes().value(QStringLiteral("r"));
                if (r.isEmpty()) {
                    ++row;
                } else {
                    bool ok = false;
                    const int n = r.toInt(&ok);
                    if (!ok || n < 1 || n > kSheetMaxRows)
                        part.invalid(QStringLiteral("行号[%1]无效").arg(r));
                    row = n - 1;
                }
                column = -1;
            } else if (x.name() == u"c") {
                // Happens only when a cell comes before any <row>.
                if (row < 0)
                    row = 0;
                // A cell's own reference also sets the row, overriding the number of its <row>;
                // later cells without a reference go on from there.
                const QStringView ref = x.attributes().value(QStringLiteral("r"));
                if (ref.isEmpty()) {
                    ++column;
                } else if (!parseReference(ref, row, column)) {
                    part.invalid(QStringLiteral("单元格引用[%1]无效").arg(ref));
                }
                const int cellRow = row;
                const int cellColumn = column;
                // The reference is rebuilt from the position, so that error messages can name a
                // cell that came without one.
                builder.put(cellRow, cellColumn, readCell(part, columnLetters(cellColumn) + QString::number(cellRow + 1)));
            } else if (x.name() == u"mergeCell" && sheet) {
                sheet->mergedRanges.append(x.attributes().value(QStringLiteral("ref")).toString());
            }
        }
        part.checkError();
        part.checkWhole();
    }

    // The reverse of parseReference. There is no digit zero, hence the c - 1: column 27 starts
    // with c = 28, where 27 % 26 = 1 gives B, and goes on with 27 / 26 = 1, which gives A, so
    // "AB".
    static QString columnLetters(int column)
    {
        QString name;
        for (int c = column + 1; c > 0; c = (c - 1) / 26)
            name.prepend(QChar(u'A' + (c - 1) % 26));
        return name;
    }

    // The reader on <c>; leaves it after </c>.
    SheetCell readCell(XmlPart& part, const QString& ref)
    {
        QXmlStreamReader& x = part.xml();
        const QString type = x.attributes().value(QStringLiteral("t")).toString();
        const QStringView styleText = x.attributes().value(QStringLiteral("s"));
        // A cell without a style number uses the first entry of cellXfs.
        const int style = styleText.isEmpty() ? 0 : styleText.toInt();
        QString value;
        QString inlineText;
        bool hasValue = false;
        while (!x.atEnd()) {
            const auto token = x.readNext();
            if (token == QXmlStreamReader::EndElement && x.name() == u"c")
                break;
            if (token != QXmlStreamReader::StartElement)
                continue;
            if (x.name() == u"v") {
                value = x.readElementText(QXmlStreamReader::IncludeChildElements);
                // Tells an empty <v> from a missing one, which matters for booleans and inline
                // text.
                hasValue = true;
            } else if (x.name() == u"is") {
                inlineText = readRichText(part);
            } else {
                // Formulas are not calculated: the cell shows the result saved beside the formula
                // in <v>.
                x.skipCurrentElement(); // <f>, <extLst>
            }
        }
        part.checkError();

        SheetCell cell;
        cell.format = style >= 0 && style < m_xfFormats.size() ? m_xfFormats[style] : QStringLiteral("General");
        auto textCell = [&cell](const QString& text) {
            cell.type = text.isEmpty() ? SheetCellType::Empty : SheetCellType::Text;
            cell.text = text;
        };
        if (type == u"s") {
            bool ok = false;
            // The value is an index here, not the text. A missing <v> leaves it empty, which is no
            // number and is refused as well.
            const int index = value.trimmed().toInt(&ok);
            if (!ok || index < 0 || index >= m_strings.size())
                part.invalid(QStringLiteral("单元格%1的共享字符串编号[%2]无效").arg(ref, value));
            textCell(m_strings.at(index));
        } else if (type == u"inlineStr") {
            // Inline text normally stands in <is>, but a <v> takes precedence when there is one.
            textCell(hasValue ? value : inlineText);
        } else if (type == u"str") {
            textCell(value);
        } else if (type == u"b") {
            if (!hasValue)
                return cell;
            cell.type = SheetCellType::Boolean;
            cell.text = value.trimmed() == u"1" || value.trimmed().compare(u"true", Qt::CaseInsensitive) == 0
                ? QStringLiteral("TRUE")
                : QStringLiteral("FALSE");
        } else if (type == u"e") {
            if (!value.isEmpty()) {
                cell.type = SheetCellType::Error;
                cell.text = value;
            }
        } else if (type == u"d") {
            const QString t = value.trimmed();
            QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
            // When the whole text is no valid date-time, the first ten characters are tried as a
            // date with the time set to midnight.
            if (!dt.isValid())
                dt = QDateTime(QDate::fromString(t.left(10), Qt::ISODate), QTime(0, 0));
            if (!dt.isValid())
                part.invalid(QStringLiteral("单元格%1的日期[%2]无效").arg(ref, value));
            // The format plays no part for this type; midnight alone decides that the cell is a
            // plain date.
            const bool midnight = dt.time() == QTime(0, 0);
            cell.type = midnight ? SheetCellType::Date : SheetCellType::DateTime;
            cell.text = dt.toString(midnight ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        } else if (type.isEmpty() || type == u"n") {
            const QString t = value.trimmed();
            if (t.isEmpty())
                return cell;
            bool ok = false;
            const double number = t.toDouble(&ok);
            // A value beyond the range of a double, such as 1e999, is refused too.
            if (!ok || !std::isfinite(number))
                part.invalid(QStringLiteral("单元格%1的数值[%2]无效").arg(ref, value));
            // The cell itself does not say that its number is a date; only the format does.
            // 45000.5 under "yyyy-mm-dd" becomes the DateTime "2023-03-15 12:00:00" in the 1900
            // system.
            const DateKind kind = dateKindOfFormat(cell.format);
            if (kind != DateKind::None) {
                SheetCell date = dateCell(number, kind, m_date1904);
                // dateCell() returns a fresh cell, so the format has to be carried over.
                date.format = cell.format;
                return date;
            }
            cell.type = SheetCellType::Number;
            cell.text = sheetNumberText(number);
        } else {
            part.invalid(QStringLiteral("单元格%1的类型[%2]无效").arg(ref, type));
        }
        return cell;
    }

    ZipArchive m_zip;
    SharedStrings m_strings;
    // The format text for each cellXfs entry, at the entry's index.
    QStringList m_xfFormats;
    bool m_date1904 = false;
};

} // namespace

// One object for the whole process, handed out by reference, so a change applies to .xls files
// read afterwards.
XlsReaderSettings& xlsReaderSettings()
{
    static XlsReaderSettings settings;
    return settings;
}

namespace {

// The workbook's bytes (.xlsx), or an empty array for an .xls file.
QByteArray workbookBytes(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        fail(QStringLiteral("文件不存在"));
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("无法读取文件（%1）").arg(fileFailureText(file)));
    if (file.size() > kMaxFileSize)
        fail(QStringLiteral("文件太大，无法读取"));
    // peek() leaves the position at the start, so readAll() below still returns the complete file.
    const QByteArray head = file.peek(8);
    static const QByteArray kCompoundFile("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    // The empty result cannot be confused with an .xlsx, whose bytes begin with "PK". The helper
    // opens the file itself by its path, so nothing has to be read here.
    if (head == kCompoundFile)
        return {};
    // Any zip file gets past this test; whether it holds a workbook shows in
    // XlsxReader::prepare().
    if (!head.startsWith("PK"))
        fail(QStringLiteral("文件不是Excel工作簿（.xls或.xlsx）"));
    const QByteArray data = file.readAll();
    // readAll() reports no error of its own, so a read that broke off is recognised by its length.
    if (data.size() != file.size())
        fail(QStringLiteral("无法读取文件（%1）").arg(fileFailureText(file)));
    return data;
}

} // namespace

// The content decides between the two readers, not the file's extension.
Sheet readFirstSheet(const QString& path)
{
    const QByteArray data = workbookBytes(path);
    if (data.isEmpty())
        return readXls(path);
    return XlsxReader(data).read();
}

void forEachSheetRow(const QString& path, const std::function<bool(int, const SheetRow&)>& row)
{
    try {
        const QByteArray data = workbookBytes(path);
        if (data.isEmpty()) {
            // For an .xls the helper's complete output is in memory before the first row is
            // delivered; an .xlsx is delivered as it is unpacked.
            SheetBuilder builder(row);
            QString name;
            parseXlsStream(runXlsHelper(path), builder, name);
            return;
        }
        XlsxReader(data).forEachRow(row);
    } catch (const SheetRowsStopped&) {
    }
}

} // namespace lc
