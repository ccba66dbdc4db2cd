#include "platform/DbfFile.h"

#include "platform/GbkCodec.h"
#include "platform/SafeWrite.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <shapefil.h>

#include <memory>

namespace lc {

namespace {

constexpr int kMaxTextWidth = 254;
constexpr int kMaxNumberWidth = 20;

// shapelib reports through a plain function: the last message of this
// thread is kept for the error text.
thread_local QString t_lastLibraryError;

void keepLibraryError(const char* message)
{
    t_lastLibraryError = QString::fromLocal8Bit(message).trimmed();
}

SAHooks hooks()
{
    SAHooks h;
    SASetupDefaultHooks(&h);
    h.Error = keepLibraryError;
    return h;
}

struct DbfCloser {
    void operator()(DBFInfo* handle) const
    {
        if (handle)
            DBFClose(handle);
    }
};
using DbfHandlePtr = std::unique_ptr<DBFInfo, DbfCloser>;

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
        if (!isGbkEncodable(text))
            throw DbfError(where(row, field) + QStringLiteral("的文字[%1]含有GBK编码以外的字符").arg(text));
        const QByteArray bytes = toGbk(text);
        if (bytes.size() > field.width)
            throw DbfError(where(row, field) + QStringLiteral("的文字[%1]超过了%2个字节").arg(text).arg(field.width));
        return bytes;
    }
    case DbfFieldType::Number: {
        static const QRegularExpression number(QStringLiteral("^-?\\d+(\\.(\\d+))?$"));
        const QRegularExpressionMatch m = number.match(text);
        if (!m.hasMatch())
            throw DbfError(where(row, field) + QStringLiteral("的值[%1]不是数字").arg(text));
        if (m.captured(2).size() > field.decimals || text.size() > field.width)
            throw DbfError(where(row, field) + QStringLiteral("的值[%1]超出了字段的宽度").arg(text));
        return text.toLatin1().rightJustified(field.width, ' ');
    }
    case DbfFieldType::Date: {
        const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid() || date.year() < 1 || date.year() > 9999)
            throw DbfError(where(row, field) + QStringLiteral("的值[%1]不是日期").arg(text));
        return date.toString(QStringLiteral("yyyyMMdd")).toLatin1();
    }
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
        if (seen.contains(f.name, Qt::CaseInsensitive))
            throw DbfError(QStringLiteral("字段名[%1]重复").arg(f.name));
        seen << f.name;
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

void writeDbf(const QString& path, const DbfTable& table)
{
    checkFields(table.fields);
    for (int r = 0; r < table.rows.size(); ++r)
        if (table.rows[r].size() != table.fields.size())
            throw DbfError(QStringLiteral("第%1行的值的个数与字段数不同").arg(r + 1));

    const QFileInfo target(path);
    // The library names the file itself (base name + ".dbf"): it builds the
    // table under a hidden name ending so, which then reaches the target
    // through the one safe-write routine.
    QTemporaryFile temporary(target.absolutePath() + QStringLiteral("/.") + target.completeBaseName()
                             + QStringLiteral(".XXXXXX.dbf"));
    if (!temporary.open())
        throw DbfError(QStringLiteral("无法在文件夹[%1]中创建文件（%2）")
                           .arg(QDir::toNativeSeparators(target.absolutePath()), temporary.errorString()));
    temporary.close();
    const QString temporaryPath = temporary.fileName();

    {
        SAHooks h = hooks();
        t_lastLibraryError.clear();
        DbfHandlePtr dbf(DBFCreateLL(QFile::encodeName(temporaryPath).constData(), "LDID/122", &h));
        if (!dbf)
            throw DbfError(QStringLiteral("无法创建文件：") + t_lastLibraryError);
        for (const DbfField& f : table.fields) {
            const int width = f.type == DbfFieldType::Date ? 8 : f.width;
            const int decimals = f.type == DbfFieldType::Number ? f.decimals : 0;
            if (DBFAddNativeFieldType(dbf.get(), f.name.toLatin1().constData(), typeCode(f.type), width, decimals) < 0)
                throw DbfError(QStringLiteral("字段[%1]不能加入表：").arg(f.name) + t_lastLibraryError);
        }
        for (int r = 0; r < table.rows.size(); ++r) {
            const QVariantList& row = table.rows[r];
            for (int i = 0; i < table.fields.size(); ++i) {
                const DbfField& f = table.fields[i];
                bool ok = false;
                if (row[i].isNull()) {
                    ok = DBFWriteNULLAttribute(dbf.get(), r, i);
                } else {
                    QByteArray bytes = fieldBytes(row[i], f, r);
                    ok = f.type == DbfFieldType::Text
                             ? DBFWriteStringAttribute(dbf.get(), r, i, bytes.constData())
                             : DBFWriteAttributeDirectly(dbf.get(), r, i, bytes.data());
                }
                if (!ok)
                    throw DbfError(where(r, f) + QStringLiteral("不能写入：") + t_lastLibraryError);
            }
        }
        if (table.rows.isEmpty())
            DBFUpdateHeader(dbf.get());
        dbf.reset();
        if (!t_lastLibraryError.isEmpty())
            throw DbfError(QStringLiteral("写入文件失败：") + t_lastLibraryError);
    }

    QFile built(temporaryPath);
    if (!built.open(QIODevice::ReadOnly))
        throw DbfError(QStringLiteral("无法读取生成的文件（%1）").arg(built.errorString()));
    const QByteArray bytes = built.readAll();
    built.close();
    try {
        writeFileSafely(path, bytes, FileAccess::Private);
    } catch (const SafeWriteError& e) {
        throw DbfError(e.reason());
    }
}

DbfTable readDbf(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        throw DbfError(QStringLiteral("文件不存在"));
    SAHooks h = hooks();
    t_lastLibraryError.clear();
    DbfHandlePtr dbf(DBFOpenLL(QFile::encodeName(path).constData(), "rb", &h));
    if (!dbf)
        throw DbfError(QStringLiteral("不是dBASE表或已损坏") +
                       (t_lastLibraryError.isEmpty() ? QString() : QStringLiteral("：") + t_lastLibraryError));
    DBFInfo* d = dbf.get();
    const qint64 needed = qint64(d->nHeaderLength) + qint64(d->nRecords) * qint64(d->nRecordLength);
    if (d->nFields <= 0 || d->nRecords < 0 || d->nRecordLength <= 0 || needed > info.size())
        throw DbfError(QStringLiteral("不是dBASE表或已损坏（文件不完整）"));

    DbfTable table;
    for (int i = 0; i < d->nFields; ++i) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        int width = 0, decimals = 0;
        DBFGetFieldInfo(d, i, name, &width, &decimals);
        const char code = DBFGetNativeFieldType(d, i);
        DbfField f;
        f.name = QString::fromLatin1(name).trimmed();
        f.width = width;
        f.decimals = decimals;
        f.type = code == 'N' || code == 'F' ? DbfFieldType::Number
                 : code == 'D'              ? DbfFieldType::Date
                 : code == 'L'              ? DbfFieldType::Logical
                                            : DbfFieldType::Text;
        table.fields << f;
    }
    for (int r = 0; r < d->nRecords; ++r) {
        if (DBFIsRecordDeleted(d, r))
            continue;
        QVariantList row;
        row.reserve(d->nFields);
        for (int i = 0; i < d->nFields; ++i) {
            const char* raw = DBFReadStringAttribute(d, r, i);
            if (!raw)
                throw DbfError(QStringLiteral("第%1条记录不能读取，文件已损坏").arg(r + 1));
            const QByteArray bytes(raw);
            const DbfField& f = table.fields[i];
            if (DBFIsAttributeNULL(d, r, i)) {
                row << QVariant();
                continue;
            }
            switch (f.type) {
            case DbfFieldType::Text:
                row << fromGbk(bytes);
                break;
            case DbfFieldType::Logical:
                row << QString::fromLatin1(bytes.trimmed());
                break;
            case DbfFieldType::Number:
                row << QString::fromLatin1(bytes.trimmed());
                break;
            case DbfFieldType::Date: {
                const QDate date = QDate::fromString(QString::fromLatin1(bytes.trimmed()), QStringLiteral("yyyyMMdd"));
                if (!date.isValid())
                    throw DbfError(QStringLiteral("第%1条记录[%2]的日期[%3]无效")
                                       .arg(r + 1)
                                       .arg(f.name, QString::fromLatin1(bytes)));
                row << date.toString(QStringLiteral("yyyy-MM-dd"));
                break;
            }
            }
        }
        table.rows << row;
    }
    return table;
}

}  // namespace lc
