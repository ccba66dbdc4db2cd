#include "platform/TableFile.h"

#include "platform/SafeWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <limits>

namespace lc {

namespace {

const QByteArray kMagic = QByteArrayLiteral("#lanchuan-table");
const QString kNull = QStringLiteral("\\N");

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// -?[0-9]+
bool isPlainInteger(const QString& s)
{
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
    const qsizetype dot = s.indexOf(u'.');
    if (dot < 0)
        return isPlainInteger(s);
    const QString fraction = s.mid(dot + 1);
    return isPlainInteger(s.left(dot)) && !fraction.isEmpty() && !fraction.startsWith(u'-') && isPlainInteger(fraction);
}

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
        if (c == u'\r') {
            error = QStringLiteral("a carriage return inside a field (write it as \\r)");
            return {};
        }
        if (c != u'\\') {
            out += c;
            continue;
        }
        if (++i == field.size()) {
            error = QStringLiteral("a lone backslash at the end of the field (write a backslash as \\\\)");
            return {};
        }
        switch (field[i].unicode()) {
        case '\\': out += u'\\'; break;
        case 't': out += u'\t'; break;
        case 'n': out += u'\n'; break;
        case 'r': out += u'\r'; break;
        default:
            error = QStringLiteral("bad escape \\%1 (only \\\\, \\t, \\n, \\r, and \\N as a whole field)").arg(field[i]);
            return {};
        }
    }
    return out;
}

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

QByteArray serializeTable(const TableFile& table, const QString& source)
{
    auto fail = [&](const QString& what) { throw TableFileError(source, 0, what); };
    auto unfit = [](const QString& s) {
        return s.isEmpty() || s != s.trimmed() || s.contains(u'\t') || s.contains(u'\n') || s.contains(u'\r');
    };

    if (unfit(table.tableName))
        fail(QStringLiteral("table name \"%1\" is empty or has a tab, a line break or surrounding spaces").arg(table.tableName));
    if (table.columns.isEmpty())
        fail(QStringLiteral("table %1 has no columns").arg(table.tableName));
    QSet<QString> seen;
    QList<TableFileKind> kinds;
    for (const TableFileColumn& c : table.columns) {
        if (unfit(c.name) || c.name.contains(u':'))
            fail(QStringLiteral("column name \"%1\" is empty or has a colon, a tab, a line break or surrounding spaces").arg(c.name));
        if (unfit(c.type))
            fail(QStringLiteral("column %1: type \"%2\" is empty or has a tab, a line break or surrounding spaces").arg(c.name, c.type));
        if (seen.contains(c.name.toLower()))
            fail(QStringLiteral("column %1 appears twice").arg(c.name));
        seen.insert(c.name.toLower());
        kinds.append(TableFile::kindOf(c.type));
    }

    QString text;
    text += QString::fromLatin1(kMagic) + u' ' + QString::number(TableFile::kVersion) + u'\n';
    text += QStringLiteral("#table ") + table.tableName + u'\n';
    for (qsizetype c = 0; c < table.columns.size(); ++c)
        text += (c ? QStringLiteral("\t") : QString()) + table.columns[c].name + u':' + table.columns[c].type;
    text += u'\n';

    for (qsizetype r = 0; r < table.rows.size(); ++r) {
        const QVariantList& row = table.rows[r];
        if (row.size() != table.columns.size())
            fail(QStringLiteral("row %1 has %2 values, the table has %3 columns").arg(r + 1).arg(row.size()).arg(table.columns.size()));
        for (qsizetype c = 0; c < row.size(); ++c) {
            const QVariant& v = row[c];
            const TableFileColumn& column = table.columns[c];
            auto refuse = [&](const QString& why) {
                fail(QStringLiteral("row %1, column %2 (%3): %4").arg(r + 1).arg(column.name, column.type, why));
            };
            QString field;
            if (v.isNull()) {
                field = kNull;
            } else {
                switch (kinds[c]) {
                case TableFileKind::Integer:
                    if (!isIntegralType(v.typeId()) || !integralText(v, field))
                        refuse(QStringLiteral("%1 is not a 64-bit integer").arg(describeType(v)));
                    break;
                case TableFileKind::Numeric:
                    if (v.typeId() == QMetaType::QString) {
                        field = v.toString();
                        if (!isPlainDecimal(field))
                            refuse(QStringLiteral("\"%1\" is not a plain decimal number").arg(field));
                    } else if (v.typeId() == QMetaType::Bool || !isIntegralType(v.typeId()) || !integralText(v, field)) {
                        refuse(QStringLiteral("%1 is not allowed; pass the exact decimal text").arg(describeType(v)));
                    }
                    break;
                case TableFileKind::Binary:
                    if (v.typeId() != QMetaType::QByteArray)
                        refuse(QStringLiteral("%1 is not a QByteArray").arg(describeType(v)));
                    field = QString::fromLatin1(v.toByteArray().toBase64());
                    break;
                case TableFileKind::Text: {
                    if (v.typeId() != QMetaType::QString)
                        refuse(QStringLiteral("%1 is not a QString").arg(describeType(v)));
                    const QString s = v.toString();
                    if (hasBrokenSurrogate(s))
                        refuse(QStringLiteral("the text has a broken surrogate pair"));
                    field = escapeText(s);
                    break;
                }
                }
            }
            if (c)
                text += u'\t';
            text += field;
        }
        text += u'\n';
    }
    return text.toUtf8();
}

}  // namespace

TableFileError::TableFileError(const QString& source, int line, const QString& what)
    : std::runtime_error((line > 0 ? QStringLiteral("%1:%2: %3").arg(source).arg(line).arg(what)
                                   : QStringLiteral("%1: %2").arg(source, what))
                             .toStdString())
    , m_source(source)
    , m_line(line)
{
}

TableFileKind TableFile::kindOf(const QString& type)
{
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
    return TableFileKind::Text;
}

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
        throw TableFileError(path, 0, QStringLiteral("cannot read: ") + file.errorString());
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw TableFileError(path, 0, QStringLiteral("cannot read: ") + file.errorString());
    return parse(content, path);
}

TableFile TableFile::parse(const QByteArray& content, const QString& sourceName)
{
    QList<QByteArray> rawLines = content.split('\n');
    if (content.endsWith('\n'))
        rawLines.removeLast();  // the line end of the last line, not an empty row

    auto fail = [&](qsizetype index, const QString& what) {
        throw TableFileError(sourceName, static_cast<int>(index + 1), what);
    };
    auto lineAt = [&](qsizetype index) {
        QByteArray bytes = rawLines[index];
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        if (index == 0 && bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(bytes);
        if (utf8.hasError())
            fail(index, QStringLiteral("the line is not valid UTF-8"));
        return text;
    };

    TableFile table;
    const QString expectedMagic = QString::fromLatin1(kMagic) + u' ' + QString::number(kVersion);
    const QString magic = rawLines.isEmpty() ? QString() : lineAt(0);
    if (!magic.startsWith(QString::fromLatin1(kMagic) + u' '))
        fail(0, QStringLiteral("not a table file: the first line must be \"%1\"").arg(expectedMagic));
    if (magic.mid(kMagic.size() + 1).trimmed() != QString::number(kVersion))
        fail(0, QStringLiteral("format version \"%1\" is not supported (this program reads \"%2\")")
                    .arg(magic.mid(kMagic.size() + 1).trimmed(), expectedMagic));

    const QString header = rawLines.size() > 1 ? lineAt(1) : QString();
    if (!header.startsWith(QLatin1String("#table ")) && !header.startsWith(QLatin1String("#table\t")))
        fail(1, QStringLiteral("the second line must be \"#table NAME\""));
    table.tableName = header.mid(7).trimmed();
    if (table.tableName.isEmpty())
        fail(1, QStringLiteral("the table name is missing after #table"));

    qsizetype index = 2;
    QString columnLine;
    for (; index < rawLines.size(); ++index) {
        columnLine = lineAt(index);
        if (!columnLine.startsWith(u'#') && !columnLine.trimmed().isEmpty())
            break;
    }
    if (index == rawLines.size())
        fail(index, QStringLiteral("the column line (name:type separated by tabs) is missing"));

    QSet<QString> seen;
    QList<TableFileKind> kinds;
    const QStringList columnFields = columnLine.split(u'\t');
    for (qsizetype c = 0; c < columnFields.size(); ++c) {
        const QString& field = columnFields[c];
        const qsizetype colon = field.indexOf(u':');
        TableFileColumn column;
        if (colon >= 0) {
            column.name = field.left(colon).trimmed();
            column.type = field.mid(colon + 1).trimmed();
        }
        if (column.name.isEmpty() || column.type.isEmpty())
            fail(index, QStringLiteral("column %1 \"%2\" is not name:type").arg(c + 1).arg(field));
        if (seen.contains(column.name.toLower()))
            fail(index, QStringLiteral("column %1 appears twice").arg(column.name));
        seen.insert(column.name.toLower());
        kinds.append(kindOf(column.type));
        table.columns.append(column);
    }

    for (++index; index < rawLines.size(); ++index) {
        const QStringList fields = lineAt(index).split(u'\t');
        if (fields.size() != table.columns.size())
            fail(index, QStringLiteral("the row has %1 fields, the table has %2 columns").arg(fields.size()).arg(table.columns.size()));
        QVariantList row;
        row.reserve(fields.size());
        for (qsizetype c = 0; c < fields.size(); ++c) {
            const QString& field = fields[c];
            const TableFileColumn& column = table.columns[c];
            auto bad = [&](const QString& why) { fail(index, QStringLiteral("column %1: %2").arg(column.name, why)); };
            if (field == kNull) {
                row.append(QVariant());
                continue;
            }
            switch (kinds[c]) {
            case TableFileKind::Integer: {
                bool ok = false;
                const qint64 value = field.toLongLong(&ok);
                if (!isPlainInteger(field) || !ok)
                    bad(QStringLiteral("\"%1\" is not an integer").arg(field));
                row.append(QVariant::fromValue<qint64>(value));
                break;
            }
            case TableFileKind::Numeric:
                if (!isPlainDecimal(field))
                    bad(QStringLiteral("\"%1\" is not a plain decimal number").arg(field));
                row.append(field);
                break;
            case TableFileKind::Binary: {
                const QByteArray base64 = field.toLatin1();
                const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
                // Only the canonical form: padded, no stray bits or characters.
                if (!decoded || decoded.decoded.toBase64() != base64 || QString::fromLatin1(base64) != field)
                    bad(QStringLiteral("the field is not valid base64"));
                row.append(decoded.decoded.isNull() ? QByteArray("") : decoded.decoded);
                break;
            }
            case TableFileKind::Text: {
                QString error;
                QString text = unescapeText(field, error);
                if (!error.isEmpty())
                    bad(error);
                if (text.isNull())
                    text = QLatin1String("");  // empty text, never mistaken for NULL
                row.append(text);
                break;
            }
            }
        }
        table.rows.append(row);
    }
    return table;
}

QByteArray TableFile::serialize() const
{
    return serializeTable(*this, QStringLiteral("table ") + tableName);
}

void TableFile::write(const QString& path) const
{
    const QByteArray bytes = serializeTable(*this, path);
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        throw TableFileError(path, 0, QStringLiteral("cannot create the folder ") + QDir::toNativeSeparators(dir));
    try {
        writeFileSafely(path, bytes, FileAccess::Private);
    } catch (const SafeWriteError& e) {
        throw TableFileError(path, 0, QStringLiteral("cannot write: ") + e.reason());
    }
}

}  // namespace lc
