#include "core/db/SqliteEngine.h"

#include "core/db/ApartReads.h"
#include "core/db/SqliteJournalFiles.h"

#include "platform/SafeWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QVarLengthArray>

#include <sqlite3.h>

#include <atomic>

namespace lc::db {

using namespace detail;

namespace {

sqlite3* sqliteHandleOf(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

int scaleOfSqliteType(const QString& declared)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(numeric|decimal)\\s*(\\(\\s*\\d+\\s*(,\\s*(\\d+)\\s*)?\\))?"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(declared);
    if (!m.hasMatch())
        return -1;
    if (m.captured(4).isEmpty())
        return m.captured(2).isEmpty() ? 18 : 0;
    return m.captured(4).toInt();
}

// The declared digits of a numeric column: numeric(16,4) -> 16; -1 without.
int precisionOfSqliteType(const QString& declared)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(numeric|decimal)\\s*\\(\\s*(\\d+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(declared);
    return m.hasMatch() ? m.captured(2).toInt() : -1;
}

// The declared width of a character column: varchar(20) -> 20.
int widthOfSqliteType(const QString& declared)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(n?varchar|n?char|character varying|character)\\s*\\(\\s*(\\d+)\\s*\\)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(declared);
    return m.hasMatch() ? m.captured(2).toInt() : -1;
}

} // namespace

namespace detail {

// SQLite's number for a decimal already rounded: true with `whole` set for a
// whole number a double holds exactly, else false with `real` set.
bool sqliteNumber(const Decimal& d, qint64& whole, double& real)
{
    static constexpr qint64 kPowers[] = {1LL,
                                         10LL,
                                         100LL,
                                         1000LL,
                                         10000LL,
                                         100000LL,
                                         1000000LL,
                                         10000000LL,
                                         100000000LL,
                                         1000000000LL,
                                         10000000000LL,
                                         100000000000LL,
                                         1000000000000LL,
                                         10000000000000LL,
                                         100000000000000LL,
                                         1000000000000000LL,
                                         10000000000000000LL,
                                         100000000000000000LL,
                                         1000000000000000000LL};
    constexpr qint64 kExact = qint64(1) << 53;
    // A mantissa below 2^62 (nearly every value): whole when the scale's
    // power divides it, without dropping its trailing zeros one by one. A
    // double is the same whatever the scale: one correctly rounded
    // conversion of the same value.
    const Int128 m = d.mantissa();
    constexpr Int128 kWithin = Int128(1) << 62;
    if (m > -kWithin && m < kWithin && d.scale() >= 0 && d.scale() < int(std::size(kPowers))) {
        const qint64 mantissa = qint64(m);
        const qint64 power = kPowers[d.scale()];
        if (mantissa % power == 0 && mantissa / power > -kExact && mantissa / power < kExact) {
            whole = mantissa / power;
            return true;
        }
        real = d.toDouble();
        return false;
    }
    const Decimal n = d.normalized();
    if (n.scale() == 0 && n.abs() < Decimal(qint64(1) << 53)) {
        whole = n.toInt64();
        return true;
    }
    real = n.toDouble(); // correctly rounded, as the text's conversion would be
    return false;
}

} // namespace detail

namespace {

DbError sqliteError(sqlite3* handle, int code, const QString& sql)
{
    const auto* text = static_cast<const char16_t*>(sqlite3_errmsg16(handle));
    const char* file = sqlite3_db_filename(handle, "main");
    return DbError(QString::fromUtf16(text), sql, QString::number(code), file ? QString::fromUtf8(file) : QString());
}

} // namespace

namespace detail {

// The UTF-8 form of a statement's texts, made once per run into one buffer
// and bound in place: a UTF-16 text makes SQLite translate it into the
// database's UTF-8 with an allocation of its own for every value. Each text
// ends with a NUL and is bound as such (length -1): SQLite then knows it is
// terminated, and a column's width check (length()) reads it in place
// instead of copying it to add the terminator.
class Utf8Texts {
public:
    explicit Utf8Texts(const QVariantList& values)
    {
        qsizetype units = 0, texts = 0;
        for (const QVariant& v : values)
            count(v, units, texts);
        m_buffer.resize(m_encoder.requiredSpace(units) + texts);
        m_end = m_buffer.data();
    }
    // Room for `texts` texts of `units` UTF-16 code units in all.
    Utf8Texts(qsizetype units, qsizetype texts)
    {
        m_buffer.resize(m_encoder.requiredSpace(units) + texts);
        m_end = m_buffer.data();
    }
    static void count(const QVariant& v, qsizetype& units, qsizetype& texts)
    {
        if (v.typeId() == QMetaType::QString) {
            units += static_cast<const QString*>(v.constData())->size();
            ++texts;
        }
    }
    // A text of ASCII characters (room for it counted as code units).
    int bindAscii(sqlite3_stmt* st, int index, const char* chars, qsizetype length)
    {
        char* start = m_end;
        std::memcpy(start, chars, size_t(length));
        start[length] = '\0';
        m_end = start + length + 1;
        return sqlite3_bind_text(st, index, start, -1, SQLITE_STATIC);
    }
    int bind(sqlite3_stmt* st, int index, QStringView text)
    {
        char* start = m_end;
        char* end = m_encoder.appendToBuffer(start, text);
        if (m_encoder.hasError()) {
            // Not valid UTF-16 (a lone surrogate): SQLite translates it as before.
            m_encoder.resetState();
            return sqlite3_bind_text16(st, index, text.utf16(), int(text.size() * sizeof(QChar)), SQLITE_STATIC);
        }
        *end = '\0';
        m_end = end + 1;
        // A text holding a NUL itself keeps its length.
        const bool terminated = !std::memchr(start, 0, size_t(end - start));
        return sqlite3_bind_text(st, index, start, terminated ? -1 : int(end - start), SQLITE_STATIC);
    }

private:
    QStringEncoder m_encoder{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
    // A statement's few short texts fit in place; a bill's lines take the heap.
    QVarLengthArray<char, 512> m_buffer;
    char* m_end = nullptr;
};

} // namespace detail

namespace {

// Binds one value as Qt's SQLite driver binds it; texts are bound in place
// (the caller keeps `value` and `texts` alive until the statement is reset).
int bindSqlite(sqlite3_stmt* st, int index, const QVariant& value, Utf8Texts& texts)
{
    if (!value.isValid() || value.isNull())
        return sqlite3_bind_null(st, index);
    switch (value.typeId()) {
    case QMetaType::QString: {
        const auto* text = static_cast<const QString*>(value.constData());
        if (text->isNull())
            return sqlite3_bind_null(st, index);
        return texts.bind(st, index, *text);
    }
    case QMetaType::QByteArray: {
        const auto* bytes = static_cast<const QByteArray*>(value.constData());
        if (bytes->isNull())
            return sqlite3_bind_null(st, index);
        return sqlite3_bind_blob(st, index, bytes->constData(), int(bytes->size()), SQLITE_STATIC);
    }
    case QMetaType::Int:
    case QMetaType::Bool:
        return sqlite3_bind_int(st, index, value.toInt());
    case QMetaType::Double:
        return sqlite3_bind_double(st, index, value.toDouble());
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(st, index, value.toLongLong());
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            return sqlite3_bind_null(st, index);
        const QString text = dt.toString(Qt::ISODateWithMs);
        return sqlite3_bind_text16(st, index, text.utf16(), int(text.size() * sizeof(QChar)), SQLITE_TRANSIENT);
    }
    default: {
        const QString text = value.toString();
        return sqlite3_bind_text16(st, index, text.utf16(), int(text.size() * sizeof(QChar)), SQLITE_TRANSIENT);
    }
    }
}

// A write's kept statement of `cache` (text -> sqlite3_stmt*), prepared and
// kept on first use (`finalizeAll` empties a full cache first); nullptr when
// the text must take Qt's path (a schema change, no statement).
template <typename FinalizeAll>
sqlite3_stmt* keptSqliteStatement(sqlite3* handle, QHash<QString, sqlite3_stmt*>& cache, const QString& sql,
                                  FinalizeAll&& finalizeAll)
{
    if (auto it = cache.constFind(sql); it != cache.constEnd())
        return *it;
    if (isSchemaChange(sql))
        return nullptr;
    sqlite3_stmt* st = nullptr;
    const int rc = sqlite3_prepare16_v3(handle, sql.utf16(), int(sql.size() * sizeof(QChar)),
                                        SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc != SQLITE_OK)
        throw sqliteError(handle, rc, sql);
    if (!st)
        return nullptr; // no statement in the text
    if (cache.size() >= kStatementCacheLimit)
        finalizeAll();
    cache.insert(sql, st);
    return st;
}

// Steps a bound write to its end and resets it; the rows it changed.
int finishSqliteWrite(sqlite3* handle, sqlite3_stmt* st, const QString& sql)
{
    int rc = sqlite3_step(st);
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(st);
    if (rc != SQLITE_DONE) {
        const DbError error = sqliteError(handle, rc, sql);
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        throw error;
    }
    const int rows = sqlite3_changes(handle);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return rows;
}

} // namespace


// --- the connection ------------------------------------------------------------

SqliteEngine::~SqliteEngine()
{
    finalizeStatements();
    finalizeReads();
}

void SqliteEngine::open(int timeout)
{
    const ConnectionSpec& spec = m_db.m_spec;
    if (spec.filePath.isEmpty())
        throw DbError(QStringLiteral("没有指定数据库文件！"));
    if (!spec.createIfMissing && !QFile::exists(spec.filePath))
        throw DbError(QStringLiteral("数据库%1不存在！").arg(spec.filePath));
    if (spec.createIfMissing)
        createPrivateFile(spec.filePath);  // mode 0600, which its -wal/-shm files take too
    setUpSqliteJournals();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_db.m_connectionName);
    db.setDatabaseName(spec.filePath);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(timeout * 1000));
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    openQt(db);
    m_handle = sqliteHandleOf(db);
    static std::atomic<quint64> openings{0};
    m_opening = ++openings;
    if (!spec.requiredTable.isEmpty())
        checkRequiredTable();
    m_db.exec(spec.writeAheadLog ? QStringLiteral("pragma journal_mode=WAL")
                                 : QStringLiteral("pragma journal_mode=DELETE"));
    m_db.exec(QStringLiteral("pragma synchronous=NORMAL"));
    m_utf8 = m_db.scalar(QStringLiteral("pragma encoding")).toString() == QLatin1String("UTF-8");
}

void SqliteEngine::checkRequiredTable()
{
    const ConnectionSpec& spec = m_db.m_spec;
    // Only reads until the file proved to be one: a read of a file that is
    // no database fails, one of an empty file finds no table; neither writes.
    bool found = false;
    try {
        found = m_db.scalar(QStringLiteral("select count(*) from sqlite_master where type='table' and name=? collate nocase"),
                            {spec.requiredTable})
                    .toInt()
                > 0;
    } catch (const DbError& e) {
        if (!e.serverText().contains(QLatin1String("not a database"), Qt::CaseInsensitive))
            throw;
    }
    if (!found)
        throw DbError(QStringLiteral("所选文件[%1]不是账套数据库！请选择账套的数据库文件。").arg(spec.filePath));
    const QFileInfo file(spec.filePath);
    if (sqlite3_db_readonly(m_handle, "main") == 1 || !file.isWritable() || !QFileInfo(file.absolutePath()).isWritable())
        throw DbError(QStringLiteral("账套数据库文件[%1]是只读的（或者在只读的磁盘上），不能使用。"
                                     "请把它复制到可以写入的磁盘上，或者取消它及其文件夹的只读属性后再试。")
                          .arg(spec.filePath));
}

void SqliteEngine::forgetStatements(bool connectionGone)
{
    finalizeStatements();
    // A read still stepping keeps its statement until the connection goes.
    if (connectionGone || m_readsActive == 0)
        finalizeReads();
    if (connectionGone)
        m_handle = nullptr;
}

void SqliteEngine::statementCacheCleared()
{
    // SQLite prepares against the schema it read last and only notices a
    // change made elsewhere when the statement runs; the driver then reads
    // more columns than it made room for. A read of the schema table brings
    // the connection's schema up to date first.
    m_db.scalar(QStringLiteral("select count(*) from sqlite_master"));
}

void SqliteEngine::finalizeStatements()
{
    for (sqlite3_stmt* st : std::as_const(m_statements))
        sqlite3_finalize(st);
    m_statements.clear();
}

void SqliteEngine::finalizeReads()
{
    for (sqlite3_stmt* st : std::as_const(m_reads))
        sqlite3_finalize(st);
    m_reads.clear();
}

QString SqliteEngine::beginText() const
{
    // A read-then-write transaction never fails with "database is locked".
    return QStringLiteral("begin immediate");
}

// --- values and statements ----------------------------------------------------------

QVariant SqliteEngine::boundDecimal(const Decimal& d) const
{
    // SQLite keeps numbers as integers or binary doubles: the value its
    // numeric affinity would make of the decimal's text.
    qint64 whole = 0;
    double real = 0;
    if (sqliteNumber(d, whole, real))
        return whole;
    return real;
}

bool SqliteEngine::preparesWithoutValues(const QString& sql) const
{
    return !isSchemaChange(sql);
}

sqlite3_stmt* SqliteEngine::keptStatement(const QString& sql)
{
    if (!m_handle)
        return nullptr;
    return keptSqliteStatement(m_handle, m_statements, sql, [this] { finalizeStatements(); });
}

int SqliteEngine::finishWrite(sqlite3_stmt* st, const QString& sql)
{
    return finishSqliteWrite(m_handle, st, sql);
}

std::optional<ChangeMark> SqliteEngine::changeMark()
{
    ChangeMark mark;
    const bool read = readSqlite(QStringLiteral("pragma data_version"), {}, [&mark](const SqliteRow& row) {
        mark.othersCommits = row.integer(0);
        return false;
    }, {});
    if (!read)
        return std::nullopt;
    mark.connection = m_opening;
    mark.ownChanges = sqlite3_total_changes64(m_handle);
    return mark;
}

std::optional<int> SqliteEngine::write(const QString& sql, const Params& params, bool prebound)
{
    sqlite3* handle = m_handle;
    if (!handle)
        return std::nullopt; // not open: Qt's path says why
    sqlite3_stmt* st = keptStatement(sql);
    if (!st)
        return std::nullopt;
    counted();
    if (sqlite3_bind_parameter_count(st) != params.size())
        throw DbError(QStringLiteral("Parameter count mismatch"), sql);
    // The values as bound stay alive until the statement is reset.
    QVariantList bound;
    if (!prebound) {
        bound.reserve(params.size());
        for (const QVariant& v : params)
            bound << m_db.bindable(v);
    }
    const QVariantList& values = prebound ? params : bound;
    Utf8Texts texts(values);
    for (int i = 0; i < values.size(); ++i) {
        const int rc = bindSqlite(st, i + 1, values.at(i), texts);
        if (rc != SQLITE_OK) {
            sqlite3_clear_bindings(st);
            throw sqliteError(handle, rc, sql);
        }
    }
    return finishSqliteWrite(handle, st, sql);
}

std::optional<int> SqliteEngine::write(const QString& sql, const CellValue* values, qsizetype count, const int* scales)
{
    if (scales) // rounded as the variants' way rounds them
        return std::nullopt;
    sqlite3* handle = m_handle;
    sqlite3_stmt* st = handle ? keptStatement(sql) : nullptr;
    if (!st)
        return std::nullopt;
    counted();
    if (sqlite3_bind_parameter_count(st) != count)
        throw DbError(QStringLiteral("Parameter count mismatch"), sql);
    // A date-time in the stored form is written straight into the texts'
    // buffer; any value without a way of its own here (a QVariant, a Latin-1
    // text, a date-time out of that form) is made bindable as exec makes it
    // and kept until the statement is reset. Every refusal comes before
    // anything is bound.
    std::vector<QVariant> made;
    qsizetype units = 0, texts = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const CellValue& v = values[i];
        switch (v.kind()) {
        case CellValue::Kind::Null:
        case CellValue::Kind::Integer:
        case CellValue::Kind::Decimal:
            continue;
        case CellValue::Kind::Text:
            if (v.text().contains(QChar(0)))
                throw DbError(Database::nulCharacterMessage());
            units += v.text().size();
            ++texts;
            continue;
        case CellValue::Kind::DateTime:
            if (hasStoredDateTimeForm(v.dateTime())) {
                units += kStoredDateTimeLength;
                ++texts;
                continue;
            }
            break;
        case CellValue::Kind::Latin1:
        case CellValue::Kind::Variant:
            break;
        }
        if (made.empty())
            made.resize(size_t(count));
        made[size_t(i)] = m_db.bindable(v.toVariant());
        Utf8Texts::count(made[size_t(i)], units, texts);
    }
    Utf8Texts buffer(units, texts);
    for (qsizetype i = 0; i < count; ++i) {
        const CellValue& v = values[i];
        const int at = int(i) + 1;
        int rc = SQLITE_OK;
        if (!made.empty() && made[size_t(i)].isValid()) {
            rc = bindSqlite(st, at, made[size_t(i)], buffer);
        } else {
            switch (v.kind()) {
            case CellValue::Kind::Null:
                rc = sqlite3_bind_null(st, at);
                break;
            case CellValue::Kind::Integer:
                rc = sqlite3_bind_int64(st, at, v.integer());
                break;
            case CellValue::Kind::Decimal: {
                qint64 whole = 0;
                double real = 0;
                rc = sqliteNumber(v.decimal(), whole, real) ? sqlite3_bind_int64(st, at, whole)
                                                            : sqlite3_bind_double(st, at, real);
                break;
            }
            case CellValue::Kind::Text:
                rc = v.text().isNull() ? sqlite3_bind_null(st, at) : buffer.bind(st, at, v.text());
                break;
            case CellValue::Kind::DateTime: {
                const QDateTime& dt = v.dateTime();
                char text[kStoredDateTimeLength];
                if (!writeStoredDateTime(dt, text)) { // made bindable above: NULL
                    rc = sqlite3_bind_null(st, at);
                    break;
                }
                rc = buffer.bindAscii(st, at, text, kStoredDateTimeLength);
                break;
            }
            case CellValue::Kind::Latin1:
            case CellValue::Kind::Variant:
                rc = sqlite3_bind_null(st, at); // made bindable above: NULL
                break;
            }
        }
        if (rc != SQLITE_OK) {
            sqlite3_clear_bindings(st);
            throw sqliteError(handle, rc, sql);
        }
    }
    return finishSqliteWrite(handle, st, sql);
}

// --- reads ---------------------------------------------------------------------

int SqliteRow::columnCount() const
{
    return sqlite3_column_count(static_cast<sqlite3_stmt*>(m_st));
}

QString SqliteRow::columnName(int column) const
{
    // Without quotes, as Qt's driver names it.
    return QString::fromUtf16(static_cast<const char16_t*>(sqlite3_column_name16(static_cast<sqlite3_stmt*>(m_st), column)))
        .remove(u'"');
}

bool SqliteRow::isNull(int column) const
{
    return sqlite3_column_type(static_cast<sqlite3_stmt*>(m_st), column) == SQLITE_NULL;
}

QVariant SqliteRow::value(int column) const
{
    auto* st = static_cast<sqlite3_stmt*>(m_st);
    switch (sqlite3_column_type(st, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(st, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, column));
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(st, column));
        return QVariant(QByteArray(data, sqlite3_column_bytes(st, column)));
    }
    default: {
        const auto* text = static_cast<const QChar*>(sqlite3_column_text16(st, column));
        return QVariant(QString(text, qsizetype(sqlite3_column_bytes16(st, column) / sizeof(QChar))));
    }
    }
}

namespace {
// Room for `length` more bytes at the end of the digest's buffer, its size
// grown by them: written in place while the buffer has room (no call into
// QByteArray for a value), else through resize, which grows it.
Q_NEVER_INLINE char* appendRoomGrown(QByteArray& out, qsizetype length)
{
    const qsizetype at = out.size();
    out.resize(at + length);
    return out.data() + at;
}

inline char* appendRoom(QByteArray& out, qsizetype length)
{
    QByteArray::DataPointer& d = out.data_ptr();
    if (Q_LIKELY(!d.needsDetach() && d.freeSpaceAtEnd() > length)) {
        char* p = d.data() + d.size;
        d.size += length;
        d.data()[d.size] = '\0';
        return p;
    }
    return appendRoomGrown(out, length);
}

// A value's head (its type and eight bytes) and its data appended to the
// digest's buffer in place: QByteArray::append takes the general insert's
// path for every call.
void appendBytes(QByteArray& out, const char (&head)[9], const void* data, qsizetype length)
{
    char* p = appendRoom(out, qsizetype(sizeof head) + length);
    std::memcpy(p, head, sizeof head);
    if (length > 0)
        std::memcpy(p + sizeof head, data, size_t(length));
}
} // namespace

void SqliteRow::appendStored(int column, QByteArray& out) const
{
    // The column's value taken once and read as a value: each column call
    // takes and leaves the connection's mutex again (this connection is
    // used by one thread, so nothing changes it meanwhile).
    sqlite3_value* value = sqlite3_column_value(static_cast<sqlite3_stmt*>(m_st), column);
    const int type = sqlite3_value_type(value);
    // The type, then the value's eight bytes (a text's or blob's length,
    // followed by its bytes), appended at once.
    char head[1 + 8];
    head[0] = char(0x10 + type);
    switch (type) {
    case SQLITE_NULL:
        *appendRoom(out, 1) = head[0];
        return;
    case SQLITE_INTEGER: {
        const sqlite3_int64 v = sqlite3_value_int64(value);
        std::memcpy(head + 1, &v, sizeof v);
        appendBytes(out, head, nullptr, 0);
        return;
    }
    case SQLITE_FLOAT: {
        const double v = sqlite3_value_double(value);
        std::memcpy(head + 1, &v, sizeof v);
        appendBytes(out, head, nullptr, 0);
        return;
    }
    default: {
        // Text (as UTF-8) or blob. A UTF-8 database's text is read in
        // place, as a blob (no terminating copy).
        const void* data = type == SQLITE_BLOB || m_utf8Stored ? sqlite3_value_blob(value)
                                                               : static_cast<const void*>(sqlite3_value_text(value));
        const qint64 length = sqlite3_value_bytes(value);
        std::memcpy(head + 1, &length, sizeof length);
        appendBytes(out, head, data, length);
    }
    }
}

SqliteRow::Storage SqliteRow::storage(int column) const
{
    switch (sqlite3_column_type(static_cast<sqlite3_stmt*>(m_st), column)) {
    case SQLITE_INTEGER: return Storage::Integer;
    case SQLITE_FLOAT: return Storage::Real;
    case SQLITE_TEXT: return Storage::Text;
    case SQLITE_BLOB: return Storage::Blob;
    default: return Storage::Null;
    }
}

qint64 SqliteRow::integer(int column) const
{
    return sqlite3_column_int64(static_cast<sqlite3_stmt*>(m_st), column);
}

double SqliteRow::real(int column) const
{
    return sqlite3_column_double(static_cast<sqlite3_stmt*>(m_st), column);
}

QByteArrayView SqliteRow::utf8(int column) const
{
    // The column's value taken once (one round of the connection's mutex,
    // as appendStored). In a UTF-8 database the text's bytes as stored,
    // read as a blob (no terminating copy).
    sqlite3_value* value = sqlite3_column_value(static_cast<sqlite3_stmt*>(m_st), column);
    const auto* text = static_cast<const char*>(m_utf8Stored ? sqlite3_value_blob(value)
                                                             : static_cast<const void*>(sqlite3_value_text(value)));
    return QByteArrayView(text, sqlite3_value_bytes(value));
}

QMetaType SqliteRow::declaredType(int column, bool hasRow) const
{
    // As Qt's SQLite driver types its record's fields.
    auto* st = static_cast<sqlite3_stmt*>(m_st);
    const auto* declared = static_cast<const char16_t*>(sqlite3_column_decltype16(st, column));
    const QString name = declared ? QString::fromUtf16(declared).toLower() : QString();
    if (!name.isEmpty()) {
        if (name == QLatin1String("integer") || name == QLatin1String("int"))
            return QMetaType::fromType<int>();
        if (name == QLatin1String("double") || name == QLatin1String("float") || name == QLatin1String("real")
            || name.startsWith(QLatin1String("numeric")))
            return QMetaType::fromType<double>();
        if (name == QLatin1String("blob"))
            return QMetaType::fromType<QByteArray>();
        if (name == QLatin1String("boolean") || name == QLatin1String("bool"))
            return QMetaType::fromType<bool>();
        return QMetaType::fromType<QString>();
    }
    switch (hasRow ? sqlite3_column_type(st, column) : SQLITE_NULL) {
    case SQLITE_INTEGER: return QMetaType::fromType<int>();
    case SQLITE_FLOAT: return QMetaType::fromType<double>();
    case SQLITE_BLOB: return QMetaType::fromType<QByteArray>();
    case SQLITE_TEXT: return QMetaType::fromType<QString>();
    default: return QMetaType();
    }
}

bool SqliteEngine::readSqlite(const QString& sql, const Params& params,
                              const std::function<bool(const SqliteRow&)>& row,
                              const std::function<void(const SqliteRow&)>& noRows)
{
    sqlite3* handle = m_handle;
    if (!handle)
        return false;
    sqlite3_stmt* st = nullptr;
    bool kept = true;
    if (auto it = m_reads.constFind(sql); it != m_reads.constEnd())
        st = *it;
    if (!st || sqlite3_stmt_busy(st)) {
        // New, or still being read by an outer run of the same text: a
        // statement of its own, kept only when none is kept yet.
        kept = !st;
        st = nullptr;
        const int rc = sqlite3_prepare16_v3(handle, sql.utf16(), int(sql.size() * sizeof(QChar)),
                                            kept ? SQLITE_PREPARE_PERSISTENT : 0, &st, nullptr);
        if (rc != SQLITE_OK)
            throw sqliteError(handle, rc, sql);
        if (!st)
            throw DbError(QStringLiteral("No statement in the text"), sql);
        if (kept) {
            if (m_reads.size() >= kStatementCacheLimit && m_readsActive == 0)
                finalizeReads();
            m_reads.insert(sql, st);
        }
    }
    // Resets (or finalizes) the statement however the run ends.
    struct Done {
        sqlite3_stmt* st;
        bool kept;
        int& active;
        ~Done()
        {
            --active;
            if (kept) {
                sqlite3_reset(st);
                sqlite3_clear_bindings(st);
            } else {
                sqlite3_finalize(st);
            }
        }
    } done{st, kept, m_readsActive};
    ++m_readsActive;
    counted();
    if (sqlite3_bind_parameter_count(st) != params.size())
        throw DbError(QStringLiteral("Parameter count mismatch"), sql);
    QVariantList bound;
    bound.reserve(params.size());
    for (const QVariant& v : params)
        bound << m_db.bindable(v);
    Utf8Texts texts(bound);
    for (int i = 0; i < bound.size(); ++i) {
        const int rc = bindSqlite(st, i + 1, bound.at(i), texts);
        if (rc != SQLITE_OK)
            throw sqliteError(handle, rc, sql);
    }
    const SqliteRow view(st, m_utf8);
    int rc = sqlite3_step(st);
    const bool empty = rc == SQLITE_DONE;
    while (rc == SQLITE_ROW) {
        if (!row(view))
            return true;
        rc = sqlite3_step(st);
    }
    if (rc != SQLITE_DONE)
        throw sqliteError(handle, rc, sql);
    if (empty && noRows)
        noRows(view);
    return true;
}

// --- schema --------------------------------------------------------------------

void SqliteEngine::readColumns(const QString& table, QHash<QString, ColumnInfo>& map, QStringList& order)
{
    Query q = m_db.query(QStringLiteral("select name, type, dflt_value from pragma_table_info(?)"), {table});
    while (q.next()) {
        ColumnInfo c;
        c.name = q.value(0).toString();
        const QString declared = q.value(1).toString();
        c.typeName = declared.section(u'(', 0, 0).trimmed().toLower();
        c.scale = scaleOfSqliteType(declared);
        c.precision = precisionOfSqliteType(declared);
        c.width = widthOfSqliteType(declared);
        c.hasDefault = !q.value(2).isNull();
        c.literalDefault = literalDefault(c.typeName, q.value(2));
        map.insert(c.name.toLower(), c);
        map.insert(c.name, c); // as declared: found without a lower case
        order << c.name;
    }
}

// --- bulk writes -------------------------------------------------------------------

int BulkInserter::SqliteValues::bind(sqlite3_stmt* st, int index, const Value& v,
                                 std::optional<Utf8Texts>& otherTexts) const
{
    switch (v.type) {
    case Type::Null:
        return sqlite3_bind_null(st, index);
    case Type::Integer:
        return sqlite3_bind_int64(st, index, v.integer);
    case Type::Real:
        return sqlite3_bind_double(st, index, v.real);
    case Type::Text:
        return sqlite3_bind_text(st, index, utf8.constData() + v.at, -1, SQLITE_STATIC);
    case Type::Other:
        if (!otherTexts)
            otherTexts.emplace(others);
        return bindSqlite(st, index, others.at(v.at), *otherTexts);
    }
    return SQLITE_MISUSE;
}

void BulkInserter::addSqlite(const CellValue* cells, qsizetype count)
{
    SqliteValues& p = *m_sqlite;
    const int* scales = m_scales.constData();
    for (qsizetype i = 0; i < count; ++i) {
        const CellValue& cell = cells[i];
        const int column = int(i);
        const int scale = scales[i];
        switch (cell.kind()) {
        case CellValue::Kind::Null:
            p.addNull();
            continue;
        case CellValue::Kind::Integer:
            p.addInteger(cell.integer()); // bound as it is, whatever the scale
            continue;
        case CellValue::Kind::Decimal:
            p.addDecimal(cell.decimal(), scale);
            continue;
        case CellValue::Kind::Text: {
            // A text for a column without a scale goes as it is (a text for
            // a numeric column is read as a number by bindable()).
            const QStringView text = cell.text();
            if (text.isNull())
                p.addNull();
            else if (scale >= 0 && !text.isEmpty())
                p.addBound(column, m_db.bindable(QVariant(text.toString()), scale));
            else if (!p.addText(column, text)) { // refuses a NUL character
                if (text.contains(QChar(0)))
                    throw DbError(Database::nulCharacterMessage());
                p.addOther(QVariant(text.toString()));
            }
            continue;
        }
        case CellValue::Kind::Latin1: {
            const QLatin1StringView text = cell.latin1();
            if (text.isNull())
                p.addNull();
            else if (scale >= 0 && !text.isEmpty())
                p.addBound(column, m_db.bindable(QVariant(QString(text)), scale));
            else
                p.addLatin1(column, text);
            continue;
        }
        case CellValue::Kind::DateTime:
            p.addBound(column, m_db.bindable(QVariant(cell.dateTime()), scale));
            continue;
        case CellValue::Kind::Variant:
            p.addBound(column, m_db.bindable(cell.variant(), scale));
            continue;
        }
    }
}

namespace {

// SQLite: the text of a multi-row insert ("insert into T(cols)" given) whose
// shared columns (alike in every row) are bound once, in the select list:
// "insert into T(a,b,c) select ?,column1,? from (values (?),(?),...)", and
// the order its values bind in: the shared columns of the first row, then
// the others row by row.
QString sharedColumnsText(const QString& insertInto, const std::vector<char>& shared, int rows,
                          std::vector<int>& order)
{
    const int columns = int(shared.size());
    QString sql = insertInto + QStringLiteral(" select ");
    QString marks = QStringLiteral("(");
    order.clear();
    for (int c = 0, varying = 0; c < columns; ++c) {
        if (c > 0)
            sql += u',';
        if (shared[size_t(c)]) {
            sql += u'?';
            order.push_back(c);
        } else {
            sql += QStringLiteral("column") + QString::number(++varying);
            marks += varying == 1 ? QStringLiteral("?") : QStringLiteral(",?");
        }
    }
    marks += u')';
    sql.reserve(sql.size() + 14 + qsizetype(rows) * (marks.size() + 1));
    sql += QStringLiteral(" from (values ");
    for (int r = 0; r < rows; ++r) {
        if (r > 0)
            sql += u',';
        sql += marks;
        const int at = r * columns;
        for (int c = 0; c < columns; ++c)
            if (!shared[size_t(c)])
                order.push_back(at + c);
    }
    sql += u')';
    return sql;
}

} // namespace

void BulkInserter::flushSqlite()
{
    SqliteValues& p = *m_sqlite;
    const std::vector<char> shared = p.sharedColumns(m_pendingRows, int(m_scales.size()));
    std::vector<int> order; // with shared columns: the pending values in the order they bind
    QString sql;
    if (!shared.empty()) {
        sql = sharedColumnsText(m_head.chopped(7), shared, m_pendingRows, order);
    } else {
        if (m_pendingRows == m_chunkRows && m_fullSql.isEmpty())
            m_fullSql = sqlFor(m_chunkRows);
        sql = m_pendingRows == m_chunkRows ? m_fullSql : sqlFor(m_pendingRows);
    }
    const int count = shared.empty() ? int(p.values.size()) : int(order.size());
    auto valueAt = [&](int i) -> const SqliteValues::Value& {
        return p.values[shared.empty() ? size_t(i) : size_t(order[size_t(i)])];
    };
    auto& engine = static_cast<SqliteEngine&>(*m_db.m_engine);
    sqlite3* handle = engine.handle();
    sqlite3_stmt* st = handle ? engine.keptStatement(sql) : nullptr;
    if (!st) {
        // Not open, or the text takes Qt's path: the values as variants.
        Params params;
        params.reserve(count);
        for (int i = 0; i < count; ++i)
            params << p.toVariant(valueAt(i));
        m_db.write(sql, params, true);
        p.clear();
        m_pendingRows = 0;
        return;
    }
    // Bound where they are, as write() binds the same values.
    engine.counted();
    if (sqlite3_bind_parameter_count(st) != count)
        throw DbError(QStringLiteral("Parameter count mismatch"), sql);
    std::optional<Utf8Texts> otherTexts; // made only when a value is bound through bindSqlite
    for (int i = 0; i < count; ++i) {
        const int rc = p.bind(st, i + 1, valueAt(i), otherTexts);
        if (rc != SQLITE_OK) {
            sqlite3_clear_bindings(st);
            throw sqliteError(handle, rc, sql);
        }
    }
    engine.finishWrite(st, sql);
    p.clear();
    m_pendingRows = 0;
}

// --- cells ---------------------------------------------------------------------

// --- reads run apart ------------------------------------------------------------------

namespace {

// The worker's read-only connection of a SQLite file (Database::scalarApart).
class SqliteApart final : public ApartConnection {
public:
    explicit SqliteApart(sqlite3* handle) : m_handle(handle) {}
    ~SqliteApart() override
    {
        for (sqlite3_stmt* st : std::as_const(m_statements))
            sqlite3_finalize(st);
        sqlite3_close_v2(m_handle);
    }

    QVariant scalar(const QString& sql, const Params& params) override { return first(sql, params, true); }

    void interrupt() override { sqlite3_interrupt(m_handle); }

    // The file's journal mode ("wal", "delete" ...).
    QString journalMode() { return first(QStringLiteral("pragma journal_mode"), {}, false).toString(); }

private:
    // The first value of the statement; `readOnly`: only a statement that
    // writes nothing runs.
    QVariant first(const QString& sql, const Params& params, bool readOnly)
    {
        sqlite3_stmt* st = m_statements.value(sql);
        if (!st) {
            const int rc = sqlite3_prepare16_v3(m_handle, sql.utf16(), int(sql.size() * sizeof(QChar)),
                                                SQLITE_PREPARE_PERSISTENT, &st, nullptr);
            if (rc != SQLITE_OK)
                throw sqliteError(m_handle, rc, sql);
            if (!st)
                throw DbError(QStringLiteral("No statement in the text"), sql);
            if (m_statements.size() >= kStatementCacheLimit) {
                for (sqlite3_stmt* old : std::as_const(m_statements))
                    sqlite3_finalize(old);
                m_statements.clear();
            }
            m_statements.insert(sql, st);
        }
        struct Reset {
            sqlite3_stmt* st;
            ~Reset()
            {
                sqlite3_reset(st);
                sqlite3_clear_bindings(st);
            }
        } reset{st};
        // Only a read: the worker never writes.
        if (readOnly && !sqlite3_stmt_readonly(st))
            throw DbError(QStringLiteral("Not a read"), sql);
        if (sqlite3_bind_parameter_count(st) != params.size())
            throw DbError(QStringLiteral("Parameter count mismatch"), sql);
        Utf8Texts texts(params);
        for (int i = 0; i < params.size(); ++i) {
            const int rc = bindSqlite(st, i + 1, params.at(i), texts);
            if (rc != SQLITE_OK)
                throw sqliteError(m_handle, rc, sql);
        }
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE)
            return QVariant();
        if (rc != SQLITE_ROW)
            throw sqliteError(m_handle, rc, sql);
        switch (sqlite3_column_type(st, 0)) {
        case SQLITE_INTEGER:
            return QVariant(qlonglong(sqlite3_column_int64(st, 0)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(st, 0));
        case SQLITE_NULL:
            return QVariant();
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(st, 0)), sqlite3_column_bytes(st, 0)));
        default:
            return QVariant(QString::fromUtf16(static_cast<const char16_t*>(sqlite3_column_text16(st, 0)),
                                               sqlite3_column_bytes16(st, 0) / qsizetype(sizeof(char16_t))));
        }
    }

    sqlite3* m_handle;
    QHash<QString, sqlite3_stmt*> m_statements;
};

} // namespace

namespace detail {

std::unique_ptr<ApartConnection> openSqliteApart(const ConnectionSpec& spec)
{
    setUpSqliteJournals();
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(spec.filePath.toUtf8().constData(), &handle,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const DbError error = handle ? sqliteError(handle, rc, QString()) : DbError(QStringLiteral("out of memory"));
        sqlite3_close_v2(handle);
        throw error;
    }
    auto apart = std::make_unique<SqliteApart>(handle);
    sqlite3_busy_timeout(handle, (spec.timeoutSeconds > 0 ? spec.timeoutSeconds : 15) * 1000);
    // Only beside a connection that keeps the file in WAL, where a reader
    // never holds a writer off (the mode is the file's own).
    if (apart->journalMode().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        throw DbError(QStringLiteral("Not in WAL"));
    return apart;
}

} // namespace detail

} // namespace lc::db
