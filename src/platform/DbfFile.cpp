/*
 * Turns rows of QVariant values into the fixed-width records of a dBASE file and back, with
 * shapelib doing the file work. On the writing side the field list is checked, the table is built
 * in a pending file beside the target, add() appends rows in order, and only commit() closes the
 * table and puts it in the target's place. On the reading side the constructor checks the header
 * and sizes before next() walks the records. writeDbf() and readDbf() are loops over these two
 * classes. Failures come out as DbfError, with the library's own message passed along through a
 * thread-local text.
 */
#include "platform/DbfFile.h"

#include "platform/GbkCodec.h"
#include "platform/SafeWrite.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <shapefil.h>

#include <memory>
#include <optional>

namespace lc {

namespace {

// Both limits are enforced by checkFields(), before a file is created.
constexpr int kMaxTextWidth = 254;
constexpr int kMaxNumberWidth = 20;

// shapelib reports through a plain function: the last message of this
// thread is kept for the error text.
thread_local QString t_lastLibraryError;

// Each report overwrites the one before, so the text is cleared ahead of a library call whose
// message matters.
void keepLibraryError(const char* message)
{
    t_lastLibraryError = QString::fromLocal8Bit(message).trimmed();
}

// Keeps the library's default file functions and swaps only the error reporter, which would
// otherwise print to stderr.
SAHooks hooks()
{
    SAHooks h;
    SASetupDefaultHooks(&h);
    h.Error = keepLibraryError;
    return h;
}

// Closing a table opened for writing also writes what the library still holds, so the moment the
// handle is reset matters in commit().
struct DbfCloser {
    void operator()(DBFInfo* handle) const
    {
        if (handle)
            DBFClose(handle);
    }
};
using DbfHandlePtr = std::unique_ptr<DBFInfo, DbfCloser>;

// A digit cannot lead: "A1" passes and "1A" does not. Names are held to ASCII, so toLatin1() in
// the writer loses nothing.
bool isFieldName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,9}$"));
    return plain.match(name).hasMatch();
}

char typeCode(DbfFieldType type)
{
    switch (type) {
    case DbfFieldType::Number:
        return 'N';
    case DbfFieldType::Date:
        return 'D';
    case DbfFieldType::Logical:
        return 'L';
    case DbfFieldType::Text:
        break;
    }
    return 'C';
}

// Rows are counted from 0 in the code and from 1 in messages: row 0 is shown as 1.
QString where(int row, const DbfField& field)
{
    return QStringLiteral("第%1行[%2]").arg(row + 1).arg(field.name);
}

// The bytes of one value as they stand in the record (exactly `width`
// bytes for numbers and dates; texts are padded by the library).
QByteArray fieldBytes(const QVariant& value, const DbfField& field, int row)
{
    const QString text = value.toString();
    switch (field.type) {
    case DbfFieldType::Text: {
        // Tested before the conversion because toGbk() puts '?' in place of a character it cannot
        // hold, and the altered text would be stored without notice.
        if (!isGbkEncodable(text))
            throw DbfError(where(row, field) + QStringLiteral("的文字[%1]含有GBK编码以外的字符").arg(text));
        const QByteArray bytes = toGbk(text);
        // The width counts bytes, not characters: four Chinese characters take 8 bytes and do not
        // fit a width of 7.
        if (bytes.size() > field.width)
            throw DbfError(where(row, field) + QStringLiteral("的文字[%1]超过了%2个字节").arg(text).arg(field.width));
        return bytes;
    }
    case DbfFieldType::Number: {
        // Digits are needed on both sides of a point, so ".5", "12.", "+1" and "1e3" are refused.
        // The second group holds the decimals alone: "5" for "-12.5".
        static const QRegularExpression number(QStringLiteral("^-?\\d+(\\.(\\d+))?$"));
        const QRegularExpressionMatch m = number.match(text);
        if (!m.hasMatch())
            throw DbfError(where(row, field) + QStringLiteral("的值[%1]不是数字").arg(text));
        // Sign and point count towards the width: "-12.5" needs 5 characters. Fewer decimals than
        // the field allows are accepted and not filled up with zeros.
        if (m.captured(2).size() > field.decimals || text.size() > field.width)
            throw DbfError(where(row, field) + QStringLiteral("的值[%1]超出了字段的宽度").arg(text));
        // Numbers stand at the right of their field: "-12.5" in a width of 8 gets three spaces in
        // front.
        return text.toLatin1().rightJustified(field.width, ' ');
    }
    case DbfFieldType::Date: {
        const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        // The year bounds keep the stored form at exactly eight digits, so "2024-03-05" becomes
        // "20240305".
        if (!date.isValid() || date.year() < 1 || date.year() > 9999)
            throw DbfError(where(row, field) + QStringLiteral("的值[%1]不是日期").arg(text));
        return date.toString(QStringLiteral("yyyyMMdd")).toLatin1();
    }
    // Falls through to the throw below. checkFields() already refuses logical fields, so a writer
    // does not get here with one.
    case DbfFieldType::Logical:
        break;
    }
    throw DbfError(where(row, field) + QStringLiteral("的字段类型不能写入"));
}

void checkFields(const QList<DbfField>& fields)
{
    if (fields.isEmpty())
        throw DbfError(QStringLiteral("表中没有字段"));
    QStringList seen;
    for (const DbfField& f : fields) {
        if (!isFieldName(f.name))
            throw DbfError(QStringLiteral("字段名[%1]不是1到10个字母、数字或下划线").arg(f.name));
        // Case is ignored here as it is in DbfTable::fieldIndex(), which would find only the first
        // of "Name" and "NAME".
        if (seen.contains(f.name, Qt::CaseInsensitive))
            throw DbfError(QStringLiteral("字段名[%1]重复").arg(f.name));
        seen << f.name;
        // A number with decimals needs room for a digit and the point as well: 2 decimals need a
        // width of at least 4, as in "0.25". A date passes with whatever width it has, since the
        // writer sets its own, and a logical field stays refused.
        bool widthOk = false;
        if (f.type == DbfFieldType::Text)
            widthOk = f.width >= 1 && f.width <= kMaxTextWidth;
        else if (f.type == DbfFieldType::Number)
            widthOk = f.width <= kMaxNumberWidth && f.decimals >= 0
                      && f.width >= (f.decimals == 0 ? 1 : f.decimals + 2);
        else
            widthOk = f.type == DbfFieldType::Date;
        if (!widthOk)
            throw DbfError(QStringLiteral("字段[%1]的类型或宽度不能写入").arg(f.name));
    }
}

} // namespace

DbfError::DbfError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message)
{
}

int DbfTable::fieldIndex(const QString& name) const
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Members are destroyed in reverse order, so the table is closed before the pending file goes. The
// row count doubles as the index of the next record.
struct DbfWriter::Impl {
    QString path;
    QList<DbfField> fields;
    std::optional<PendingFile> pending;
    DbfHandlePtr dbf;
    int rows = 0;
};

DbfWriter::DbfWriter(const QString& path, const QList<DbfField>& fields) : d(std::make_unique<Impl>())
{
    // Comes first so that a bad field list fails before a file is created.
    checkFields(fields);
    d->path = path;
    d->fields = fields;
    // The library names the file itself (the name it is given, which must
    // end in ".dbf"): the table is built under the new file's name beside
    // the target, which it replaces at commit.
    try {
        d->pending.emplace(path, FileAccess::Private);
    } catch (const SafeWriteError& e) {
        throw DbfError(e.reason());
    }
    const QString building = d->pending->temporaryPath() + QStringLiteral(".dbf");
    SAHooks h = hooks();
    // Cleared so that the text in the error below belongs to this call and not to an earlier table
    // on the same thread.
    t_lastLibraryError.clear();
    d->dbf.reset(DBFCreateLL(QFile::encodeName(building).constData(), "LDID/122", &h));
    if (!d->dbf)
        throw DbfError(QStringLiteral("无法创建文件：") + t_lastLibraryError);
    // From here the table is built at the pending file's own path (the
    // library replaced it), which commit renames over the target.
    if (!QFile::remove(d->pending->temporaryPath()) || !QFile::rename(building, d->pending->temporaryPath())) {
        // The pending file does not know the name the library was given, so the half-built table
        // is closed and removed here.
        d->dbf.reset();
        QFile::remove(building);
        throw DbfError(QStringLiteral("无法创建文件：") + d->pending->temporaryPath());
    }
    for (const DbfField& f : fields) {
        // A date always takes 8 bytes, whatever width the field states (the default is 10).
        const int width = f.type == DbfFieldType::Date ? 8 : f.width;
        const int decimals = f.type == DbfFieldType::Number ? f.decimals : 0;
        if (DBFAddNativeFieldType(d->dbf.get(), f.name.toLatin1().constData(), typeCode(f.type), width, decimals) < 0)
            throw DbfError(QStringLiteral("字段[%1]不能加入表：").arg(f.name) + t_lastLibraryError);
    }
}

DbfWriter::~DbfWriter() = default;

void DbfWriter::add(const QVariantList& row)
{
    // The library appends a record when the index equals its record count, so rows have to be
    // written one after another without gaps.
    const int r = d->rows;
    if (row.size() != d->fields.size())
        throw DbfError(QStringLiteral("第%1行的值的个数与字段数不同").arg(r + 1));
    for (int i = 0; i < d->fields.size(); ++i) {
        const DbfField& f = d->fields[i];
        bool ok = false;
        if (row[i].isNull()) {
            ok = DBFWriteNULLAttribute(d->dbf.get(), r, i);
        } else {
            QByteArray bytes = fieldBytes(row[i], f, r);
            // Numbers and dates are handed over as finished bytes, so the decimal text is stored
            // as it was given and does not pass through a double.
            ok = f.type == DbfFieldType::Text ? DBFWriteStringAttribute(d->dbf.get(), r, i, bytes.constData())
                                              : DBFWriteAttributeDirectly(d->dbf.get(), r, i, bytes.data());
        }
        if (!ok)
            throw DbfError(where(r, f) + QStringLiteral("不能写入：") + t_lastLibraryError);
    }
    // Counted only when all fields are in, so after a throw the next add() goes to the same
    // record.
    ++d->rows;
}

void DbfWriter::commit()
{
    t_lastLibraryError.clear();
    if (d->rows == 0)
        DBFUpdateHeader(d->dbf.get());
    // Closing returns no result, so the message cleared above is the only sign of a failed write.
    // It has to come before the pending commit, or an incomplete table could replace the target.
    // The writer holds no table afterwards: neither add() nor commit() may follow.
    d->dbf.reset();
    if (!t_lastLibraryError.isEmpty())
        throw DbfError(QStringLiteral("写入文件失败：") + t_lastLibraryError);
    try {
        d->pending->commit();
    } catch (const SafeWriteError& e) {
        throw DbfError(e.reason());
    }
}

void writeDbf(const QString& path, const DbfTable& table)
{
    // Field list and row lengths are checked before the writer creates a file. A value that does
    // not fit is found only while adding, and the throw then skips commit().
    checkFields(table.fields);
    for (int r = 0; r < table.rows.size(); ++r)
        if (table.rows[r].size() != table.fields.size())
            throw DbfError(QStringLiteral("第%1行的值的个数与字段数不同").arg(r + 1));
    DbfWriter writer(path, table.fields);
    for (const QVariantList& row : table.rows)
        writer.add(row);
    writer.commit();
}

struct DbfReader::Impl {
    DbfHandlePtr dbf;
    QList<DbfField> fields;
    int record = -1; // the record next() read last (0-based)
};

DbfReader::DbfReader(const QString& path) : d(std::make_unique<Impl>())
{
    const QFileInfo info(path);
    if (!info.isFile())
        throw DbfError(QStringLiteral("文件不存在"));
    SAHooks h = hooks();
    t_lastLibraryError.clear();
    d->dbf.reset(DBFOpenLL(QFile::encodeName(path).constData(), "rb", &h));
    if (!d->dbf)
        throw DbfError(QStringLiteral("不是dBASE表或已损坏") +
                       (t_lastLibraryError.isEmpty() ? QString() : QStringLiteral("：") + t_lastLibraryError));
    DBFInfo* dbf = d->dbf.get();
    // Computed in 64 bits because count times length can exceed an int. With a header of 97 bytes
    // and 10 records of 20, at least 297 bytes are needed; a longer file is accepted.
    const qint64 needed = qint64(dbf->nHeaderLength) + qint64(dbf->nRecords) * qint64(dbf->nRecordLength);
    if (dbf->nFields <= 0 || dbf->nRecords < 0 || dbf->nRecordLength <= 0 || needed > info.size())
        throw DbfError(QStringLiteral("不是dBASE表或已损坏（文件不完整）"));
    for (int i = 0; i < dbf->nFields; ++i) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        int width = 0, decimals = 0;
        DBFGetFieldInfo(dbf, i, name, &width, &decimals);
        const char code = DBFGetNativeFieldType(dbf, i);
        DbfField f;
        f.name = QString::fromLatin1(name).trimmed();
        f.width = width;
        f.decimals = decimals;
        // 'F' is read like 'N', and a code not listed here is treated as text.
        f.type = code == 'N' || code == 'F' ? DbfFieldType::Number
                 : code == 'D'              ? DbfFieldType::Date
                 : code == 'L'              ? DbfFieldType::Logical
                                            : DbfFieldType::Text;
        d->fields << f;
    }
}

DbfReader::~DbfReader() = default;

const QList<DbfField>& DbfReader::fields() const { return d->fields; }

int DbfReader::recordCount() const { return d->dbf->nRecords; }

// Gives 0 before the first next(), and one more than recordCount() once next() has returned false.
int DbfReader::recordNumber() const { return d->record + 1; }

bool DbfReader::next(QVariantList& row)
{
    DBFInfo* dbf = d->dbf.get();
    do {
        // The index is held at the record count, so further calls return false again. Deleted
        // records are stepped over but keep their number: with the second of three deleted,
        // recordNumber() gives 1, then 3.
        if (++d->record >= dbf->nRecords) {
            d->record = dbf->nRecords;
            return false;
        }
    } while (DBFIsRecordDeleted(dbf, d->record));
    const int r = d->record;
    row.clear();
    row.reserve(dbf->nFields);
    for (int i = 0; i < dbf->nFields; ++i) {
        const char* raw = DBFReadStringAttribute(dbf, r, i);
        if (!raw)
            throw DbfError(QStringLiteral("第%1条记录不能读取，文件已损坏").arg(r + 1));
        // Copied at once, because the library reuses the buffer behind the pointer at its next
        // read, and the NULL test below is such a read.
        const QByteArray bytes(raw);
        const DbfField& f = d->fields[i];
        // Tested before the value is parsed, so a date of "00000000", which the library counts as
        // NULL, becomes a null value and not an invalid date.
        if (DBFIsAttributeNULL(dbf, r, i)) {
            row << QVariant();
            continue;
        }
        switch (f.type) {
        case DbfFieldType::Text: {
            // A byte pair that is no GBK character is a damaged text, never
            // a replacement character stored in its place.
            const QString text = fromGbk(bytes);
            if (text.contains(QChar(QChar::ReplacementCharacter)))
                throw DbfError(QStringLiteral("第%1条记录[%2]的文字不是有效的GBK编码，文件可能已损坏").arg(r + 1).arg(f.name));
            row << text;
            break;
        }
        case DbfFieldType::Logical:
        case DbfFieldType::Number:
            // The number stays text, so its digits come back as stored: "   -12.5" gives "-12.5".
            row << QString::fromLatin1(bytes.trimmed());
            break;
        case DbfFieldType::Date: {
            const QDate date = QDate::fromString(QString::fromLatin1(bytes.trimmed()), QStringLiteral("yyyyMMdd"));
            if (!date.isValid())
                throw DbfError(QStringLiteral("第%1条记录[%2]的日期[%3]无效").arg(r + 1).arg(f.name, QString::fromLatin1(bytes)));
            row << date.toString(QStringLiteral("yyyy-MM-dd"));
            break;
        }
        }
    }
    return true;
}

DbfTable readDbf(const QString& path)
{
    DbfReader reader(path);
    DbfTable table;
    table.fields = reader.fields();
    // One list serves all records: next() clears it before filling, and the copy appended to the
    // table keeps its own values.
    QVariantList row;
    while (reader.next(row))
        table.rows << row;
    return table;
}

}  // namespace lc
