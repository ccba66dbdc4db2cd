/*
 * Turns a libpq result into the values callers get from Qt. The column's type identifier picks a
 * Qt type, and one conversion routine parses the server's text by it, so PgRow, PgResult and
 * PgResultView agree on each value. PgResult owns the PGresult and serves it to QSqlQuery as a
 * forward-only result; PgRow and PgResultView borrow the pointer. A view can be had from a query
 * whose result is a PgResult, and must not outlive that result.
 */
#include "core/db/PgNative.h"
#include "core/db/Engine.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QTime>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

// Results of statements run through libpq (PgEngine) are read straight from
// the PGresult and converted as Qt's driver converts them, so callers see
// the same values either way.

namespace lc::db {

namespace {

// Type identifiers of the built-in types (pg_type.oid).
enum : Oid {
    kBool = 16,
    kBytea = 17,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kRegproc = 24,
    kOid = 26,
    kXid = 28,
    kCid = 29,
    kFloat4 = 700,
    kFloat8 = 701,
    kAbstime = 702,
    kReltime = 703,
    kDate = 1082,
    kTime = 1083,
    kTimestamp = 1114,
    kTimestampTz = 1184,
    kTimeTz = 1266,
    kNumeric = 1700,
};

// The value type Qt's driver gives a column of this type.
QMetaType metaTypeOf(Oid type)
{
    switch (type) {
    case kBool:
        return QMetaType::fromType<bool>();
    case kInt8:
        return QMetaType::fromType<qlonglong>();
    case kInt2:
    case kInt4:
    case kOid:
    case kRegproc:
    case kXid:
    case kCid:
        return QMetaType::fromType<int>();
    // Numeric shares double's type here, so a record field reports double although valueAt gives
    // numeric's text. Code that must tell numeric from a float has to look at the type identifier
    // first, as valueAt and kind do.
    case kNumeric:
    case kFloat4:
    case kFloat8:
        return QMetaType::fromType<double>();
    case kAbstime:
    case kReltime:
    case kDate:
        return QMetaType::fromType<QDate>();
    case kTime:
    case kTimeTz:
        return QMetaType::fromType<QTime>();
    case kTimestamp:
    case kTimestampTz:
        return QMetaType::fromType<QDateTime>();
    case kBytea:
        return QMetaType::fromType<QByteArray>();
    // Types not listed, such as varchar, uuid or json, are read as text, and PgResultView::kind
    // reports them as Text.
    default:
        return QMetaType::fromType<QString>();
    }
}

QVariant dateTimeValue(const char* val)
{
    // As Qt's driver reads it: ISO text, an offset made whole ("+08" ->
    // "+08:00"), in local time.
    QString text = QString::fromLatin1(val);
    // Shorter than a date of ten characters: "infinity" has 8 and "-infinity" 9, and both become a
    // null QDateTime. The check also keeps the index size - 3 below within the text.
    if (text.size() < 10)
        return QVariant(QDateTime());
    // A timestamp to the second, as the layer stores them: digit by digit.
    if (text.size() == detail::kStoredDateTimeLength)
        if (const std::optional<QDateTime> dt = detail::readStoredDateTime(text))
            return QVariant(*dt);
    // In "2024-05-01 10:20:30+08" the third character from the end is the sign, so ":00" is added.
    // In "+05:30", or with no offset at all, that place holds a colon and the text stays as it is.
    const QChar sign = text.at(text.size() - 3);
    if (sign == u'-' || sign == u'+')
        text += QStringLiteral(":00");
    return QVariant(QDateTime::fromString(text, Qt::ISODate).toLocalTime());
}

// A value as Qt's driver gives it (PgRow::value).
QVariant valueAt(const PGresult* res, int row, int column)
{
    const Oid type = PQftype(res, column);
    const QMetaType meta = metaTypeOf(type);
    // Tested before the text is read, since libpq gives NULL as an empty text that would parse as
    // a value such as 0. The null QVariant still carries the column's type.
    if (PQgetisnull(res, row, column))
        return QVariant(meta, nullptr);
    const char* val = PQgetvalue(res, row, column);
    const int length = PQgetlength(res, row, column);
    switch (meta.id()) {
    case QMetaType::Bool:
        return QVariant(val[0] == 't');
    case QMetaType::QString:
        return QVariant(QString::fromUtf8(val, length));
    case QMetaType::LongLong:
        // Unsigned unless negative, as the driver gives it.
        if (val[0] == '-')
            return QVariant(qlonglong(std::strtoll(val, nullptr, 10)));
        // One int8 column can thus yield two types: "-5" is a qlonglong, "5" a qulonglong. Compare
        // by value, not by type.
        return QVariant(qulonglong(std::strtoull(val, nullptr, 10)));
    case QMetaType::Int:
        return QVariant(std::atoi(val));
    case QMetaType::Double: {
        // The connection reads numbers exactly: numeric as its text.
        if (type == kNumeric)
            return QVariant(QString::fromLatin1(val, length));
        bool ok = false;
        // fromRawData wraps the result's own text without copying it; the array is gone before the
        // result can be cleared.
        const double d = QByteArray::fromRawData(val, length).toDouble(&ok);
        if (ok)
            return QVariant(d);
        if (qstricmp(val, "NaN") == 0)
            return QVariant(qQNaN());
        if (qstricmp(val, "Infinity") == 0)
            return QVariant(qInf());
        if (qstricmp(val, "-Infinity") == 0)
            return QVariant(-qInf());
        // Neither a number nor one of the special names: an invalid QVariant, unlike the typed
        // null that stands for NULL.
        return {};
    }
    case QMetaType::QDate:
        return QVariant(QDate::fromString(QString::fromLatin1(val, length), Qt::ISODate));
    case QMetaType::QTime:
        return QVariant(QTime::fromString(QString::fromLatin1(val, length), Qt::ISODate));
    case QMetaType::QDateTime:
        return dateTimeValue(val);
    case QMetaType::QByteArray: {
        size_t size = 0;
        unsigned char* data = PQunescapeBytea(reinterpret_cast<const unsigned char*>(val), &size);
        // PQunescapeBytea allocates its buffer, so the bytes are copied into the QByteArray before
        // PQfreemem releases it.
        QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
        PQfreemem(data);
        return QVariant(bytes);
    }
    default:
        return {};
    }
}

} // namespace

// --- rows ---------------------------------------------------------------------

int PgRow::columnCount() const
{
    return PQnfields(static_cast<const PGresult*>(m_result));
}

QString PgRow::columnName(int column) const
{
    return QString::fromUtf8(PQfname(static_cast<const PGresult*>(m_result), column));
}

bool PgRow::isNull(int column) const
{
    return PQgetisnull(static_cast<const PGresult*>(m_result), m_row, column) != 0;
}

QVariant PgRow::value(int column) const
{
    return valueAt(static_cast<const PGresult*>(m_result), m_row, column);
}

// The view points into the result and is valid until that is cleared. NULL gives a null view, an
// empty value an empty but non-null one.
QByteArrayView PgRow::bytes(int column) const
{
    const auto* res = static_cast<const PGresult*>(m_result);
    if (PQgetisnull(res, m_row, column))
        return {};
    return QByteArrayView(PQgetvalue(res, m_row, column), PQgetlength(res, m_row, column));
}

// NULL and an empty value look alike here; a caller that must tell them apart asks isNull.
QByteArrayView PgRow::text(int column) const
{
    // libpq gives NULL as an empty text of length 0.
    const auto* res = static_cast<const PGresult*>(m_result);
    return QByteArrayView(PQgetvalue(res, m_row, column), PQgetlength(res, m_row, column));
}

namespace {

// A libpq result served to QSqlQuery, so that Query reads it as it reads
// one of Qt's driver: rows by position, values as PgRow gives them, the
// record with the names and types Qt's driver gives.
class PgResult : public QSqlResult {
public:
    // Takes over `res`, which the destructor clears. A statement that returned no rows stays
    // active but is no select: its record is empty and size() gives -1.
    PgResult(const QSqlDriver* driver, PGresult* res) : QSqlResult(driver), m_res(res)
    {
        const bool rows = PQresultStatus(res) == PGRES_TUPLES_OK;
        setSelect(rows);
        setActive(true);
        setForwardOnly(true);
        // QSqlQuery::next() from this position calls fetchFirst, so the first row is not skipped.
        setAt(QSql::BeforeFirstRow);
        if (!rows)
            return;
        const int count = PQnfields(res);
        for (int i = 0; i < count; ++i) {
            QSqlField f(QString::fromUtf8(PQfname(res, i)), metaTypeOf(PQftype(res, i)));
            m_record.append(f);
        }
    }
    ~PgResult() override { PQclear(m_res); }
    const PGresult* pgResult() const { return m_res; }

protected:
    QVariant data(int i) override { return valueAt(m_res, at(), i); }
    bool isNull(int i) override { return PQgetisnull(m_res, at(), i) != 0; }
    // The statement has already run when the result arrives, so setting another text is refused.
    bool reset(const QString&) override { return false; }
    bool fetch(int i) override
    {
        // A row outside the result leaves the position unchanged. With no rows, fetchLast asks for
        // row -1 and fails here too.
        if (i < 0 || i >= PQntuples(m_res))
            return false;
        setAt(i);
        return true;
    }
    bool fetchFirst() override { return fetch(0); }
    bool fetchLast() override { return fetch(PQntuples(m_res) - 1); }
    int size() override { return isSelect() ? PQntuples(m_res) : -1; }
    // PQcmdTuples gives the count as text, empty for a command that counts no rows; atoi makes
    // that 0.
    int numRowsAffected() override { return std::atoi(PQcmdTuples(m_res)); }
    QSqlRecord record() const override { return m_record; }

private:
    PGresult* m_res;
    QSqlRecord m_record;
};

} // namespace

std::optional<PgResultView> PgResultView::of(const QSqlQuery& q)
{
    // The cast succeeds just for results made by newPgResult; one from Qt's driver gives nullopt,
    // and the caller reads through QSqlQuery instead.
    const auto* result = dynamic_cast<const PgResult*>(q.result());
    if (!result)
        return std::nullopt;
    return PgResultView(result->pgResult());
}

PgResultView::Kind PgResultView::kind(int column) const
{
    const Oid type = PQftype(static_cast<const PGresult*>(m_result), column);
    // Must come before the switch, where numeric would fall under double and so be Other.
    if (type == kNumeric)
        return Kind::Numeric;
    switch (metaTypeOf(type).id()) {
    case QMetaType::QString:
        return Kind::Text;
    case QMetaType::Int:
        return Kind::Int32;
    // Includes int8, whose values may not fit 32 bits, as well as floats, booleans, dates and
    // bytea; value() converts these.
    default:
        return Kind::Other;
    }
}

int PgResultView::rowCount() const
{
    return PQntuples(static_cast<const PGresult*>(m_result));
}

bool PgResultView::isNull(int row, int column) const
{
    return PQgetisnull(static_cast<const PGresult*>(m_result), row, column) != 0;
}

// NULL gives an empty text here, so isNull has to be asked first. The pointer belongs to the
// result.
const char* PgResultView::text(int row, int column) const
{
    return PQgetvalue(static_cast<const PGresult*>(m_result), row, column);
}

int PgResultView::length(int row, int column) const
{
    return PQgetlength(static_cast<const PGresult*>(m_result), row, column);
}

QVariant PgResultView::value(int row, int column) const
{
    return valueAt(static_cast<const PGresult*>(m_result), row, column);
}

// Ownership of `result` passes to the new object, so the caller must not clear it afterwards.
QSqlResult* newPgResult(const QSqlDriver* driver, void* result)
{
    return new PgResult(driver, static_cast<PGresult*>(result));
}

} // namespace lc::db
