/*
 * Reads and writes one database table as tab-separated UTF-8 text: a line with the format version,
 * a line with the table name, a line of name:type columns, then one line per row. A table is
 * handled whole through parse and serialize, or a row at a time through TableFileReader and
 * TableFileWriter; both ways share the same header and row helpers, so they apply the same rules.
 * The kind that kindOf derives from a column's type decides how its values are checked and
 * encoded. Helpers report a fault through a callback that must throw, since they go on afterwards
 * as if the value were good. Rows given to TableFileWriter are complete on disk only after
 * commit().
 */
#include "platform/TableFile.h"

#include "platform/IoFailure.h"
#include "platform/SafeWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>

namespace lc {

namespace {

const QByteArray kMagic = QByteArrayLiteral("#lanchuan-table");
// A field equal to this is NULL. A text that happens to be \N cannot be taken for it, because
// escapeText doubles its backslash and the field becomes \\N.
const QString kNull = QStringLiteral("\\N");

// ASCII digits only; QChar::isDigit would also accept the digits of other scripts.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// -?[0-9]+
bool isPlainInteger(const QString& s)
{
    // An empty string and a lone minus sign both have nothing after start and are refused. Leading
    // zeros pass, a plus sign does not.
    const qsizetype start = s.startsWith(u'-') ? 1 : 0;
    if (s.size() == start)
        return false;
    for (qsizetype i = start; i < s.size(); ++i)
        if (!isDigit(s[i]))
            return false;
    return true;
}

// -?[0-9]+(\.[0-9]+)?
bool isPlainDecimal(const QString& s)
{
    // Splits at the first point and needs digits on both sides: "-0.5" passes, ".5" and "1." do
    // not, and "1.2.3" fails because its fraction "2.3" is no integer. The fraction is tested for
    // a minus sign separately, since isPlainInteger alone would let "1.-5" through.
    const qsizetype dot = s.indexOf(u'.');
    if (dot < 0)
        return isPlainInteger(s);
    const QString fraction = s.mid(dot + 1);
    return isPlainInteger(s.left(dot)) && !fraction.isEmpty() && !fraction.startsWith(u'-') && isPlainInteger(fraction);
}

// Makes a text fit in one field: the result holds no tab, line feed or carriage return, so
// splitting the file into lines and fields cannot cut a value. Each character is looked at once,
// so the backslashes added here are not escaped again.
QString escapeText(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

// Undoes escapeText; returns an empty string and sets error on a fault.
QString unescapeText(const QString& field, QString& error)
{
    QString out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const QChar c = field[i];
        // decodeTableLine has already taken off the carriage return of a CRLF line end, so one met
        // here is part of the value.
        if (c == u'\r') {
            error = QStringLiteral("的值中有回车符（应写作\\r）");
            return {};
        }
        if (c != u'\\') {
            out += c;
            continue;
        }
        // Steps onto the character after the backslash; reaching the end here means the backslash
        // had no partner.
        if (++i == field.size()) {
            error = QStringLiteral("的值末尾有单独的反斜杠（反斜杠应写作\\\\）");
            return {};
        }
        switch (field[i].unicode()) {
        case '\\': out += u'\\'; break;
        case 't': out += u'\t'; break;
        case 'n': out += u'\n'; break;
        case 'r': out += u'\r'; break;
        // \N inside a longer value ends up here too, because parseTableRow recognises it only as
        // the whole field.
        default:
            error = QStringLiteral("的值中有无效的转义符[\\%1]（只能用\\\\、\\t、\\n、\\r，\\N只能单独作为整个值）").arg(field[i]);
            return {};
        }
    }
    return out;
}

// Bool counts as integral, which lets it into Integer columns as 1 or 0; Numeric columns have to
// exclude it themselves.
bool isIntegralType(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// The decimal text of an integral value; false when it does not fit qint64.
bool integralText(const QVariant& v, QString& out)
{
    const int id = v.typeId();
    if (id == QMetaType::Bool) {
        out = v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        return true;
    }
    // These types are read as unsigned first, because a value above the qint64 range would turn
    // negative in toLongLong: 9223372036854775807 is accepted, 9223372036854775808 is not.
    if (id == QMetaType::ULongLong || id == QMetaType::ULong || id == QMetaType::UInt) {
        const qulonglong u = v.toULongLong();
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return false;
        out = QString::number(u);
        return true;
    }
    out = QString::number(v.toLongLong());
    return true;
}

// UTF-8 cannot hold half of a surrogate pair; it would come back as U+FFFD.
bool hasBrokenSurrogate(const QString& s)
{
    // A high surrogate followed by a low one is a whole character and both are skipped; any other
    // surrogate, such as a high one at the very end, is broken.
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
        else if (s[i].isSurrogate())
            return true;
    }
    return false;
}

QString describeType(const QVariant& v)
{
    return QString::fromLatin1(v.metaType().name() ? v.metaType().name() : "invalid");
}

using TableFail = std::function<void(const QString&)>;

// Why a file cannot be read, in the program's words.
QString cannotReadText(const QFileDevice& file)
{
    return QStringLiteral("无法读取（%1）").arg(fileFailureText(file));
}

// The first three lines of a file of the table (each ending in a line
// feed), after checking its names; `kinds` gets the columns' kinds.
QString tableHeaderText(const QString& tableName, const QList<TableFileColumn>& columns, QList<TableFileKind>& kinds,
                   const TableFail& fail)
{
    // The reader trims names and types and splits the column line at tabs, so outer spaces or a
    // tab would not come back as written.
    auto unfit = [](const QString& s) {
        return s.isEmpty() || s != s.trimmed() || s.contains(u'\t') || s.contains(u'\n') || s.contains(u'\r');
    };
    if (unfit(tableName))
        fail(QStringLiteral("表名[%1]为空，或者含有制表符、换行符、首尾空格").arg(tableName));
    if (columns.isEmpty())
        fail(QStringLiteral("表[%1]没有列").arg(tableName));
    QSet<QString> seen;
    kinds.clear();
    for (const TableFileColumn& c : columns) {
        // The reader ends the name at the first colon, so a name must not hold one. A type may.
        if (unfit(c.name) || c.name.contains(u':'))
            fail(QStringLiteral("列名[%1]为空，或者含有冒号、制表符、换行符、首尾空格").arg(c.name));
        if (unfit(c.type))
            fail(QStringLiteral("列[%1]的类型[%2]为空，或者含有制表符、换行符、首尾空格").arg(c.name, c.type));
        // Names are compared without case because columnIndex looks them up that way: with both
        // "Id" and "ID" the second could not be found.
        if (seen.contains(c.name.toLower()))
            fail(QStringLiteral("列[%1]重复出现").arg(c.name));
        seen.insert(c.name.toLower());
        // kinds runs parallel to columns; the row helpers index both with the same number.
        kinds.append(TableFile::kindOf(c.type));
    }
    QString text;
    text += QString::fromLatin1(kMagic) + u' ' + QString::number(TableFile::kVersion) + u'\n';
    text += QStringLiteral("#table ") + tableName + u'\n';
    for (qsizetype c = 0; c < columns.size(); ++c)
        text += (c ? QStringLiteral("\t") : QString()) + columns[c].name + u':' + columns[c].type;
    text += u'\n';
    return text;
}

// Appends row `r` (0-based) of the table to `text`, with its line feed.
void appendTableRowText(QString& text, const QVariantList& row, qsizetype r, const QList<TableFileColumn>& columns,
                   const QList<TableFileKind>& kinds, const TableFail& fail)
{
    // Has to come before the loop, which uses the position in the row as an index into columns and
    // kinds. Messages count rows from 1 and do not count the header lines.
    if (row.size() != columns.size())
        fail(QStringLiteral("第%1行有%2个值，表有%3列").arg(r + 1).arg(row.size()).arg(columns.size()));
    for (qsizetype c = 0; c < row.size(); ++c) {
        const QVariant& v = row[c];
        const TableFileColumn& column = columns[c];
        auto refuse = [&](const QString& why) {
            fail(QStringLiteral("第%1行，列[%2]（类型[%3]）：%4").arg(r + 1).arg(column.name, column.type, why));
        };
        QString field;
        // Tested before the kind, so NULL is allowed in a column of any type. An empty string is
        // not null and is written as an empty field.
        if (v.isNull()) {
            field = kNull;
        } else {
            switch (kinds[c]) {
            case TableFileKind::Integer:
                // The type is tested first, so integralText never sees a double or a text that
                // QVariant would quietly convert.
                if (!isIntegralType(v.typeId()) || !integralText(v, field))
                    refuse(QStringLiteral("[%1]类型的值不是64位整数").arg(describeType(v)));
                break;
            case TableFileKind::Numeric:
                if (v.typeId() == QMetaType::QString) {
                    // The digits are written exactly as given, so "1.10" keeps its last zero.
                    field = v.toString();
                    if (!isPlainDecimal(field))
                        refuse(QStringLiteral("[%1]不是有效的数字").arg(field));
                } else if (v.typeId() == QMetaType::Bool || !isIntegralType(v.typeId()) || !integralText(v, field)) {
                    // Doubles arrive here because their binary value need not match the decimal
                    // digits meant; so does Bool, although isIntegralType accepts it.
                    refuse(QStringLiteral("[%1]类型的值不能存入数值列，应给出准确的数字文本").arg(describeType(v)));
                }
                break;
            case TableFileKind::Binary:
                if (v.typeId() != QMetaType::QByteArray)
                    refuse(QStringLiteral("[%1]类型的值不是二进制数据").arg(describeType(v)));
                // Base64 uses no tab, line end or backslash, so the field needs no escaping and
                // cannot look like \N.
                field = QString::fromLatin1(v.toByteArray().toBase64());
                break;
            case TableFileKind::Text: {
                if (v.typeId() != QMetaType::QString)
                    refuse(QStringLiteral("[%1]类型的值不是文本").arg(describeType(v)));
                const QString s = v.toString();
                if (hasBrokenSurrogate(s))
                    refuse(QStringLiteral("文本中有残缺的字符（不成对的代理项）"));
                field = escapeText(s);
                break;
            }
            }
        }
        // The tab goes between fields, not after each, so the number of tabs plus one is the
        // number of columns even when the last field is empty.
        if (c)
            text += u'\t';
        text += field;
    }
    text += u'\n';
}

QByteArray serializeTable(const TableFile& table, const QString& source, TableFileError::Subject subject)
{
    const TableFail fail = [&](const QString& what) { throw TableFileError(source, 0, what, subject); };
    QList<TableFileKind> kinds;
    QString text = tableHeaderText(table.tableName, table.columns, kinds, fail);
    for (qsizetype r = 0; r < table.rows.size(); ++r)
        appendTableRowText(text, table.rows[r], r, table.columns, kinds, fail);
    return text.toUtf8();
}

// One line of a file as text: the line end (and a byte order mark on the
// first line) left out. False when it is not UTF-8.
bool decodeTableLine(QByteArray bytes, bool first, QString& text)
{
    // The line feed must go first for the carriage return of a CRLF end to become the last byte.
    // Lines from parse come without a line feed, those from TableFileReader with one.
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    if (first && bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Stateless makes a character cut off at the end of the line an error, instead of being held
    // back for more input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = utf8.decode(bytes);
    return !utf8.hasError();
}

void checkTableMagic(const QString& magic, const std::function<void(const QString&)>& fail)
{
    const QString expectedMagic = QString::fromLatin1(kMagic) + u' ' + QString::number(TableFile::kVersion);
    // A missing first line is passed in as an empty string and fails here.
    if (!magic.startsWith(QString::fromLatin1(kMagic) + u' '))
        fail(QStringLiteral("不是数据表文件（第1行应为[%1]）").arg(expectedMagic));
    if (magic.mid(kMagic.size() + 1).trimmed() != QString::number(TableFile::kVersion))
        fail(QStringLiteral("文件格式版本[%1]不能识别（本程序读取版本[%2]）")
                 .arg(magic.mid(kMagic.size() + 1).trimmed(), QString::number(TableFile::kVersion)));
}

QString tableNameOfLine(const QString& header, const std::function<void(const QString&)>& fail)
{
    // Both accepted prefixes are seven characters long, which is where the name is cut: "#table
    // orders" gives "orders".
    if (!header.startsWith(QLatin1String("#table ")) && !header.startsWith(QLatin1String("#table\t")))
        fail(QStringLiteral("应为表名行[#table 表名]"));
    const QString name = header.mid(7).trimmed();
    if (name.isEmpty())
        fail(QStringLiteral("[#table]后面缺少表名"));
    return name;
}

// Lines starting with # and blank lines are skipped only while looking for the column line. After
// it every line is a row, whatever it starts with.
bool isTableColumnLine(const QString& line)
{
    return !line.startsWith(u'#') && !line.trimmed().isEmpty();
}

QList<TableFileColumn> tableColumnsOf(const QString& columnLine, QList<TableFileKind>& kinds,
                                 const std::function<void(const QString&)>& fail)
{
    QList<TableFileColumn> columns;
    QSet<QString> seen;
    kinds.clear();
    const QStringList columnFields = columnLine.split(u'\t');
    for (qsizetype c = 0; c < columnFields.size(); ++c) {
        const QString& field = columnFields[c];
        // Split at the first colon, so "price:numeric(10,2)" gives the name "price" and the type
        // "numeric(10,2)". Without a colon both stay empty and the check below refuses the field.
        const qsizetype colon = field.indexOf(u':');
        TableFileColumn column;
        if (colon >= 0) {
            column.name = field.left(colon).trimmed();
            column.type = field.mid(colon + 1).trimmed();
        }
        if (column.name.isEmpty() || column.type.isEmpty())
            fail(QStringLiteral("第%1列[%2]不是[列名:类型]的形式").arg(c + 1).arg(field));
        if (seen.contains(column.name.toLower()))
            fail(QStringLiteral("列[%1]重复出现").arg(column.name));
        seen.insert(column.name.toLower());
        kinds.append(TableFile::kindOf(column.type));
        columns.append(column);
    }
    return columns;
}

// The values of one row line into `row`.
void parseTableRow(const QString& line, const QList<TableFileColumn>& columns, const QList<TableFileKind>& kinds,
              QVariantList& row, const std::function<void(const QString&)>& fail)
{
    // Empty fields are kept. A blank line therefore counts as one empty field: a row with an empty
    // text in a table of one Text column, an error in a table of several columns.
    const QStringList fields = line.split(u'\t');
    if (fields.size() != columns.size())
        fail(QStringLiteral("这一行有%1个值，表有%2列").arg(fields.size()).arg(columns.size()));
    row.clear();
    row.reserve(fields.size());
    for (qsizetype c = 0; c < fields.size(); ++c) {
        const QString& field = fields[c];
        const TableFileColumn& column = columns[c];
        auto bad = [&](const QString& why) { fail(QStringLiteral("列[%1]").arg(column.name) + why); };
        // Compared with the raw field, before any unescaping, so that an escaped \\N is still read
        // as text.
        if (field == kNull) {
            row.append(QVariant());
            continue;
        }
        switch (kinds[c]) {
        case TableFileKind::Integer: {
            bool ok = false;
            const qint64 value = field.toLongLong(&ok);
            // Both tests are needed: isPlainInteger refuses forms toLongLong would take, such as
            // "+5", and ok is false for digits beyond the qint64 range.
            if (!isPlainInteger(field) || !ok)
                bad(QStringLiteral("的值[%1]不是整数").arg(field));
            row.append(QVariant::fromValue<qint64>(value));
            break;
        }
        case TableFileKind::Numeric:
            if (!isPlainDecimal(field))
                bad(QStringLiteral("的值[%1]不是有效的数字").arg(field));
            // Stays text, so that no digit is lost in a binary double.
            row.append(field);
            break;
        case TableFileKind::Binary: {
            // A character outside Latin-1 is replaced by this conversion, so the result is
            // compared with the field below. Encoding the decoded bytes again catches other
            // spellings of the same data: "QR==" stands for the same byte as "QQ==", which is the
            // form toBase64 gives, and is refused.
            const QByteArray base64 = field.toLatin1();
            const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
            // Only the canonical form: padded, no stray bits or characters.
            if (!decoded || decoded.decoded.toBase64() != base64 || QString::fromLatin1(base64) != field)
                bad(QStringLiteral("的值不是有效的二进制数据编码"));
            // An empty field is a value of zero bytes; the non-null array keeps it apart from
            // NULL.
            row.append(decoded.decoded.isNull() ? QByteArray("") : decoded.decoded);
            break;
        }
        case TableFileKind::Text: {
            QString error;
            QString text = unescapeText(field, error);
            // The error text is the only sign of a fault, since an empty result is also a valid
            // value.
            if (!error.isEmpty())
                bad(error);
            if (text.isNull())
                text = QLatin1String("");  // empty text, never mistaken for NULL
            row.append(text);
            break;
        }
        }
    }
}

}  // namespace

namespace {

QString tableFileErrorText(const QString& source, int line, const QString& what, TableFileError::Subject subject)
{
    const QString label = subject == TableFileError::Subject::Table
                              ? QStringLiteral("表[%1]").arg(source)
                              : QStringLiteral("文件[%1]").arg(QDir::toNativeSeparators(source));
    const QString where = line > 0 ? QStringLiteral("第%1行：").arg(line) : QStringLiteral("：");
    return label + where + what;
}

} // namespace

// what() holds the full message as UTF-8, with the file or table and the line in front; m_reason
// keeps the bare reason.
TableFileError::TableFileError(const QString& source, int line, const QString& what, Subject subject)
    : std::runtime_error(tableFileErrorText(source, line, what, subject).toStdString())
    , m_source(source)
    , m_line(line)
    , m_reason(what)
{
}

TableFileKind TableFile::kindOf(const QString& type)
{
    // Trimmed before the cut below, as a leading space would otherwise leave nothing. "Numeric(10,
    // 2)" becomes "numeric" and "int identity" becomes "int".
    QString base = type.trimmed().toLower();
    for (qsizetype i = 0; i < base.size(); ++i) {
        if (base[i] == u'(' || base[i].isSpace()) {
            base.truncate(i);
            break;
        }
    }
    static const QSet<QString> integer{"int", "identity", "integer", "smallint", "bigint", "tinyint", "bit"};
    static const QSet<QString> numeric{"numeric", "decimal", "float", "real", "money"};
    static const QSet<QString> binary{"image", "blob", "bytea", "varbinary"};
    if (integer.contains(base))
        return TableFileKind::Integer;
    if (numeric.contains(base))
        return TableFileKind::Numeric;
    if (binary.contains(base))
        return TableFileKind::Binary;
    // Types not listed, such as varchar or datetime, are carried as text without a check of their
    // contents beyond the encoding.
    return TableFileKind::Text;
}

// Ignores case and returns the first match, or -1 when there is none.
int TableFile::columnIndex(const QString& name) const
{
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (QString::compare(columns[i].name, name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

TableFile TableFile::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TableFileError(path, 0, cannotReadText(file));
    const QByteArray content = file.readAll();
    // readAll returns what it got before a failure, so without this check a file read only in part
    // could pass as a shorter table.
    if (file.error() != QFileDevice::NoError)
        throw TableFileError(path, 0, cannotReadText(file));
    return parse(content, path);
}

TableFile TableFile::parse(const QByteArray& content, const QString& sourceName)
{
    // Splitting "a\nb\n" gives a third, empty piece, which would otherwise be read as a row. Empty
    // content gives one empty line, which the first-line check refuses.
    QList<QByteArray> rawLines = content.split('\n');
    if (content.endsWith('\n'))
        rawLines.removeLast();  // the line end of the last line, not an empty row

    // The line that errors name, less one. lineAt moves it before decoding, so faults found later
    // in that line's contents name the same line.
    qsizetype index = 0;
    auto fail = [&](const QString& what) { throw TableFileError(sourceName, static_cast<int>(index + 1), what); };
    auto lineAt = [&](qsizetype i) {
        index = i;
        QString text;
        if (!decodeTableLine(rawLines[i], i == 0, text))
            fail(QStringLiteral("这一行不是UTF-8编码的文本"));
        return text;
    };

    TableFile table;
    checkTableMagic(rawLines.isEmpty() ? QString() : lineAt(0), fail);
    index = 1;
    table.tableName = tableNameOfLine(rawLines.size() > 1 ? lineAt(1) : QString(), fail);

    QString columnLine;
    qsizetype i = 2;
    for (; i < rawLines.size(); ++i) {
        columnLine = lineAt(i);
        if (isTableColumnLine(columnLine))
            break;
    }
    // When no column line was found, i is one past the last line, and the error names the line
    // where it was expected.
    index = i;
    if (i == rawLines.size())
        fail(QStringLiteral("缺少列名行（以制表符分隔的[列名:类型]）"));
    QList<TableFileKind> kinds;
    table.columns = tableColumnsOf(columnLine, kinds, fail);

    for (++i; i < rawLines.size(); ++i) {
        QVariantList row;
        parseTableRow(lineAt(i), table.columns, kinds, row, fail);
        table.rows.append(row);
    }
    return table;
}

QByteArray TableFile::serialize() const
{
    return serializeTable(*this, tableName, TableFileError::Subject::Table);
}

void TableFile::write(const QString& path) const
{
    // The whole text is built before the disk is touched, so a refused value leaves an existing
    // file and the folders as they were.
    const QByteArray bytes = serializeTable(*this, path, TableFileError::Subject::File);
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        throw TableFileError(path, 0, QStringLiteral("无法创建文件夹[%1]").arg(QDir::toNativeSeparators(dir)));
    try {
        writeFileSafely(path, bytes, FileAccess::Private);
    } catch (const SafeWriteError& e) {
        throw TableFileError(path, 0, QStringLiteral("无法写入（%1）").arg(e.reason()));
    }
}

// --- reading and writing a row at a time -----------------------------------------------------

struct TableFileReader::Impl {
    QString path;
    QFile file;
    QString tableName;
    QList<TableFileColumn> columns;
    QList<TableFileKind> kinds;
    // Names the line in fail(), so it must be raised before a line's contents are checked.
    int line = 0;       // lines read
    // Stays 0 until next() reads a row, because header lines do not count here.
    int rowLine = 0;    // the line of the last row read
    // Byte position just after the column line, where rowCount() starts counting.
    qint64 rowsStart = 0;

    [[noreturn]] void fail(const QString& what) const { throw TableFileError(path, line, what); }

    // The next line as text; false at the end of the file.
    bool readLine(QString& text)
    {
        if (file.atEnd())
            return false;
        const QByteArray bytes = file.readLine();
        // A device failure is reported for the file as a whole, not as a fault of a line.
        if (file.error() != QFileDevice::NoError)
            throw TableFileError(path, 0, cannotReadText(file));
        ++line;
        if (!decodeTableLine(bytes, line == 1, text))
            fail(QStringLiteral("这一行不是UTF-8编码的文本"));
        return true;
    }
};

// Reads the header and leaves the file at the first row, so next() can be called right away. A bad
// header throws, and no reader exists then.
TableFileReader::TableFileReader(const QString& path) : d(std::make_unique<Impl>())
{
    d->path = path;
    d->file.setFileName(path);
    if (!d->file.open(QIODevice::ReadOnly))
        throw TableFileError(path, 0, cannotReadText(d->file));
    const auto fail = [this](const QString& what) { d->fail(what); };
    QString text;
    // An empty file leaves the line count at 0, which would drop the line from the message; it is
    // set to 1 for the check that follows.
    if (!d->readLine(text))
        d->line = 1;
    checkTableMagic(text, fail);
    // Without this a missing second line would leave the first line's text to be checked as the
    // table name.
    text.clear();
    if (!d->readLine(text))
        d->line = 2;
    d->tableName = tableNameOfLine(text, fail);
    for (;;) {
        if (!d->readLine(text)) {
            ++d->line;
            fail(QStringLiteral("缺少列名行（以制表符分隔的[列名:类型]）"));
        }
        if (isTableColumnLine(text))
            break;
    }
    d->columns = tableColumnsOf(text, d->kinds, fail);
    d->rowsStart = d->file.pos();
}

// Defined here because destroying the held Impl needs its complete type.
TableFileReader::~TableFileReader() = default;

const QString& TableFileReader::tableName() const { return d->tableName; }

const QList<TableFileColumn>& TableFileReader::columns() const { return d->columns; }

int TableFileReader::line() const { return d->rowLine; }

// Returns false at the end of the file and leaves row as it was. A faulty line throws and may
// leave row partly filled; line() already names that line then.
bool TableFileReader::next(QVariantList& row)
{
    QString text;
    if (!d->readLine(text))
        return false;
    d->rowLine = d->line;
    parseTableRow(text, d->columns, d->kinds, row, [this](const QString& what) { d->fail(what); });
    return true;
}

qint64 TableFileReader::rowCount() const
{
    // A second handle, so that counting does not move the position next() reads from. When the
    // file cannot be opened or positioned the count is 0.
    QFile file(d->path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(d->rowsStart))
        return 0;
    qint64 lines = 0;
    // Starts as a line feed so that a table without rows counts 0. A last row without a line end
    // is added at the end: "1\n2" has one line feed and counts 2.
    char last = '\n';
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        if (n <= 0)
            break;
        lines += std::count(chunk.constData(), chunk.constData() + n, '\n');
        last = chunk[n - 1];
    }
    return lines + (last != '\n' ? 1 : 0);
}

struct TableFileWriter::Impl {
    QString path;
    // Empty until the header has been checked and the folder exists. Declared before file and so
    // destroyed after it: the file is closed by the time PendingFile goes.
    std::optional<PendingFile> pending;
    QFile file;
    QList<TableFileColumn> columns;
    QList<TableFileKind> kinds;
    qsizetype rows = 0;
    QString text;

    [[noreturn]] void cannotWrite(const QString& reason) const
    {
        throw TableFileError(path, 0, QStringLiteral("无法写入（%1）").arg(reason));
    }
    // Called between rows only, so the buffer holds whole lines and no surrogate pair is split
    // between two conversions to UTF-8.
    void write()
    {
        const QByteArray bytes = text.toUtf8();
        text.clear();
        if (file.write(bytes) != bytes.size())
            cannotWrite(fileFailureText(file));
    }
};

TableFileWriter::TableFileWriter(const QString& path, const QString& tableName, const QList<TableFileColumn>& columns)
    : d(std::make_unique<Impl>())
{
    d->path = path;
    d->columns = columns;
    // Comes first, so bad names are refused before a folder or a temporary file is made.
    d->text = tableHeaderText(tableName, columns, d->kinds, [&](const QString& what) { throw TableFileError(path, 0, what); });
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        throw TableFileError(path, 0, QStringLiteral("无法创建文件夹[%1]").arg(QDir::toNativeSeparators(dir)));
    try {
        d->pending.emplace(path, FileAccess::Private);
    } catch (const SafeWriteError& e) {
        d->cannotWrite(e.reason());
    }
    // Rows go to the temporary file; the target path is left to PendingFile's commit.
    d->file.setFileName(d->pending->temporaryPath());
    if (!d->file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        d->cannotWrite(fileFailureText(d->file));
}

TableFileWriter::~TableFileWriter() = default;

void TableFileWriter::add(const QVariantList& row)
{
    appendTableRowText(d->text, row, d->rows++, d->columns, d->kinds,
                  [this](const QString& what) { throw TableFileError(d->path, 0, what); });
    // Counts UTF-16 units, not bytes: rows gather until there are 65536 or more, which keeps
    // memory small however long the table is.
    if (d->text.size() >= 1 << 16)
        d->write();
}

// Must be called after the last add(), as rows still in the buffer reach the file only here. A
// write failure may show up only on flush or close, so both are checked before the pending file is
// committed.
void TableFileWriter::commit()
{
    d->write();
    if (!d->file.flush())
        d->cannotWrite(fileFailureText(d->file));
    d->file.close();
    if (d->file.error() != QFileDevice::NoError)
        d->cannotWrite(fileFailureText(d->file));
    try {
        d->pending->commit();
    } catch (const SafeWriteError& e) {
        d->cannotWrite(e.reason());
    }
}

}  // namespace lc
