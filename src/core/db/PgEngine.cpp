#include "core/db/PgEngine.h"

#include "core/db/ApartReads.h"
#include "core/db/CpuPlacement.h"
#include "core/db/PgNative.h"
#include "core/db/ReadRows.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlQuery>

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <vector>

// Qt's PostgreSQL driver runs a prepared statement as the text "EXECUTE
// name ('value', ...)", which the server parses and plans like any other
// text. The statements here are prepared once per connection with
// PQprepare and run with PQexecPrepared, their values sent as parameters;
// results are read as PgNative.cpp reads them, converted as Qt's driver
// converts them, so callers see the same values either way.

namespace lc::db {

using namespace detail;

namespace {

// "?" placeholders outside quoted texts and names become $1, $2, ...
QByteArray numberedPlaceholders(const QString& sql)
{
    QString out;
    out.reserve(sql.size() + 16);
    int n = 0;
    QChar quote;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            out += c;
        } else if (c == u'\'' || c == u'"') {
            quote = c;
            out += c;
        } else if (c == u'?') {
            out += u'$';
            out += QString::number(++n);
        } else {
            out += c;
        }
    }
    return out.toUtf8();
}

// A text as UTF-8 appended to `texts`: an ASCII text a byte for a unit,
// written in place; any other through Qt's encoder. False, and nothing
// appended, for a text holding a NUL character (a 0 byte in UTF-8, which no
// other character has).
bool appendUtf8(QStringView text, ParamTexts& texts)
{
    std::string& out = texts.open();
    const size_t at = out.size();
    const auto n = size_t(text.size());
    if (QtPrivate::isAscii(text)) {
        out.resize(at + n);
        char* to = out.data() + at;
        const char16_t* units = text.utf16();
        for (size_t k = 0; k < n; ++k)
            to[k] = char(units[k]);
        if (std::memchr(to, 0, n)) {
            texts.dropOpened();
            return false;
        }
    } else {
        const QByteArray utf8 = text.toUtf8();
        if (std::memchr(utf8.constData(), 0, size_t(utf8.size()))) {
            texts.dropOpened();
            return false;
        }
        out.append(utf8.constData(), size_t(utf8.size()));
    }
    texts.close();
    return true;
}

void appendLatin1Text(const char* text, size_t length, ParamTexts& texts)
{
    texts.open().append(text, length);
    texts.close();
}

template <class Integer>
void appendIntegerText(Integer value, ParamTexts& texts)
{
    // The digits QString::number gives.
    char digits[24];
    appendLatin1Text(digits, size_t(std::to_chars(digits, digits + sizeof digits, value).ptr - digits), texts);
}

// A bound value as the text PostgreSQL reads it, appended to `texts` (NULL
// as no text); false, and nothing appended, for a value this path does not
// send (it then goes through Qt's driver).
bool parameterText(const QVariant& v, ParamTexts& texts)
{
    if (!v.isValid() || v.isNull()) {
        texts.appendNull();
        return true;
    }
    switch (v.typeId()) {
    case QMetaType::QString: {
        const auto* s = static_cast<const QString*>(v.constData());
        if (s->isNull())
            texts.appendNull();
        else if (!appendUtf8(*s, texts))
            throw DbError(Database::nulCharacterMessage());
        return true;
    }
    case QMetaType::Bool:
        appendLatin1Text(v.toBool() ? "1" : "0", 1, texts);
        return true;
    case QMetaType::Int:
    case QMetaType::LongLong:
        appendIntegerText(v.toLongLong(), texts);
        return true;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        appendIntegerText(v.toULongLong(), texts);
        return true;
    case QMetaType::Double: {
        const QByteArray text = v.toString().toLatin1();
        appendLatin1Text(text.constData(), size_t(text.size()), texts);
        return true;
    }
    default:
        return false;
    }
}

// A value viewed in place as parameterText writes what Database::bindable
// makes of its toVariant() for a column of `scale` (-1: none), without a
// QVariant; false, and nothing appended, for a value left to that way (any
// other value, a text for a numeric column, a text holding a NUL).
bool cellParameterText(const CellValue& cell, int scale, ParamTexts& texts)
{
    switch (cell.kind()) {
    case CellValue::Kind::Null:
        texts.appendNull();
        return true;
    case CellValue::Kind::Integer: // bound as it is, whatever the scale
        appendIntegerText(cell.integer(), texts);
        return true;
    case CellValue::Kind::Decimal: {
        const Decimal d = scale >= 0 ? cell.decimal().rounded(scale) : cell.decimal();
        char digits[Decimal::TextCapacity];
        appendLatin1Text(digits, size_t(d.writeText(digits)), texts);
        return true;
    }
    case CellValue::Kind::Text: {
        const QStringView text = cell.text();
        if (text.isNull()) {
            texts.appendNull();
            return true;
        }
        return (scale < 0 || text.isEmpty()) && appendUtf8(text, texts);
    }
    case CellValue::Kind::Latin1: {
        const QLatin1StringView text = cell.latin1();
        if (text.isNull()) {
            texts.appendNull();
            return true;
        }
        if (scale >= 0 && !text.isEmpty())
            return false;
        for (const char c : text)
            if (c == 0 || uchar(c) >= 0x80) // as UTF-8 through the other way
                return false;
        appendLatin1Text(text.data(), size_t(text.size()), texts);
        return true;
    }
    case CellValue::Kind::DateTime: {
        char text[kStoredDateTimeLength];
        if (!writeStoredDateTime(cell.dateTime(), text))
            return false;
        appendLatin1Text(text, size_t(kStoredDateTimeLength), texts);
        return true;
    }
    case CellValue::Kind::Variant:
        return false;
    }
    return false;
}

// Runs `run` and counts a statement when it ran, also when it failed
// (false: it did not run; Qt's path then counts it).
template<class Run>
bool counted(qint64& statementsRun, const Run& run)
{
    try {
        if (!run())
            return false;
    } catch (...) {
        ++statementsRun;
        throw;
    }
    ++statementsRun;
    return true;
}

// Qt's driver reads a forward-only result row by row and leaves the rest of
// it (at least its end) on the connection until its next statement, which
// discards it first: so does every statement sent here. Never the answers
// of what was sent early (the connection then is in pipeline mode), which
// the held writes' round trip reads.
void discardLeftResult(PGconn* conn)
{
    if (conn && PQpipelineStatus(conn) == PQ_PIPELINE_OFF && PQtransactionStatus(conn) == PQTRANS_ACTIVE)
        while (PGresult* pending = PQgetResult(conn))
            PQclear(pending);
}

// The connection whose statements reuse plans on this thread (ReusedPlans).
thread_local const Database* t_reusedPlans = nullptr;

// Reads a pipeline's results up to its sync and leaves pipeline mode. Each
// result goes to `take` with the number of the command it answers (from 0;
// each command's results end with a null); `take` returns true to keep it,
// else it is cleared here. `sent`: whether the commands and the sync went.
template <class Take>
void readPipeline(PGconn* conn, bool sent, Take&& take)
{
    int command = 0;
    for (;;) {
        PGresult* r = PQgetResult(conn);
        if (!r) {
            // The end of one command's results (or nothing more to read).
            if (PQstatus(conn) != CONNECTION_OK || !sent)
                break;
            ++command;
            continue;
        }
        if (PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
            PQclear(r);
            break;
        }
        if (!take(command, r))
            PQclear(r);
    }
    PQexitPipelineMode(conn);
}

// Runs a prepared statement with the server's plan reuse on for it alone:
// the setting, the statement and the setting restored go in one pipeline
// with one sync, so that the server answers them in one send. After a
// failed statement the server skips the rest up to the sync (the setting
// stays as set): it is restored by a statement of its own then. Returns the
// statement's result (null when the pipeline could not be used: the caller
// runs it plainly).
PGresult* execReusingPlan(PGconn* conn, const char* name, int count, const char* const* values)
{
    if (PQenterPipelineMode(conn) != 1)
        return nullptr;
    const bool sent = PQsendQueryParams(conn, "set plan_cache_mode to auto", 0, nullptr, nullptr, nullptr, nullptr, 0)
                      && PQsendQueryPrepared(conn, name, count, values, nullptr, nullptr, 0)
                      && PQsendQueryParams(conn, "set plan_cache_mode to force_custom_plan", 0, nullptr, nullptr,
                                           nullptr, nullptr, 0)
                      && PQpipelineSync(conn);
    // Three commands, then the sync: the statement's result is the second
    // command's.
    PGresult* result = nullptr;
    bool restored = false;
    readPipeline(conn, sent, [&](int command, PGresult* r) {
        if (command == 1 && !result) {
            result = r;
            return true;
        }
        if (command == 2 && PQresultStatus(r) == PGRES_COMMAND_OK)
            restored = true;
        return false;
    });
    if (!restored && PQstatus(conn) == CONNECTION_OK)
        PQclear(PQexec(conn, "set plan_cache_mode to force_custom_plan"));
    if (!result)
        result = PQmakeEmptyPGresult(conn, PGRES_FATAL_ERROR);
    return result;
}

// Appends the rows of `from` to `to` (of the same columns).
void appendRows(PGresult* to, const PGresult* from)
{
    const int at = PQntuples(to);
    const int columns = PQnfields(from);
    for (int r = 0; r < PQntuples(from); ++r)
        for (int c = 0; c < columns; ++c) {
            const bool null = PQgetisnull(from, r, c);
            PQsetvalue(to, at + r, c, null ? nullptr : PQgetvalue(from, r, c), null ? -1 : PQgetlength(from, r, c));
        }
}

// Rows that come one at a time (PGRES_SINGLE_TUPLE) joined into one result,
// as though read whole. libpq leaves the single-row mode that Qt's driver
// sets for its forward-only queries on until the next command it starts
// outside a pipeline: the first command of a pipeline after such a query
// gets its rows one by one, then a result without rows that carries the
// command's status. Takes `row`; returns what `kept` becomes.
PGresult* joinRow(PGresult* kept, PGresult* row)
{
    if (!kept) {
        kept = PQcopyResult(row, PG_COPYRES_ATTRS | PG_COPYRES_EVENTS | PG_COPYRES_NOTICEHOOKS);
        if (!kept)
            return row;
    }
    appendRows(kept, row);
    PQclear(row);
    return kept;
}


bool isStalePlan(const QString& error)
{
    return error.contains(QLatin1String("cached plan must not change result type"));
}

} // namespace

// --- the connection ------------------------------------------------------------

void PgEngine::open(int timeout)
{
    const ConnectionSpec& spec = m_db.m_spec;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_db.m_connectionName);
    db.setHostName(spec.host);
    if (spec.port > 0)
        db.setPort(spec.port);
    db.setDatabaseName(spec.databaseName);
    db.setUserName(spec.userName);
    db.setPassword(spec.password);
    db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(timeout));
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    openQt(db);
    m_db.exec(QStringLiteral("set client_min_messages to warning"));
    // Statements are prepared once and kept; a generic plan would ignore
    // the bound values (a category prefix, a search text) and can read a
    // whole table where the values' own plan uses an index.
    m_db.exec(QStringLiteral("set plan_cache_mode to force_custom_plan"));
    prepareFixed();
}

void PgEngine::prepareFixed()
{
    m_fixed.clear();
    auto* conn = static_cast<PGconn*>(connection());
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return;
    const QString texts[] = {beginText(), QStringLiteral("commit"), m_db.dialect().reusePlansSetting()};
    // One round trip for all of them; one the server refuses is sent as
    // its text, as before.
    if (PQenterPipelineMode(conn) != 1)
        return;
    std::vector<QByteArray> names;
    for (const QString& sql : texts) {
        names.push_back("lc_pq_" + QByteArray::number(++m_counter));
        if (PQsendPrepare(conn, names.back().constData(), sql.toUtf8().constData(), 0, nullptr) != 1) {
            names.pop_back();
            break;
        }
    }
    if (PQpipelineSync(conn) != 1) {
        PQexitPipelineMode(conn);
        return;
    }
    readPipeline(conn, true, [&](int command, PGresult* r) {
        if (PQresultStatus(r) == PGRES_COMMAND_OK && size_t(command) < names.size())
            m_fixed.insert(texts[command], names[command]);
        return false;
    });
}

void PgEngine::keepWithoutValues(const QString& sql, Held& held) const
{
    if (const auto it = m_fixed.constFind(sql); it != m_fixed.constEnd())
        held.name = *it;
    else
        held.text = sql.toUtf8();
}

QString PgEngine::beginText() const
{
    return QStringLiteral("begin");
}

QVariant PgEngine::boundDecimal(const Decimal& d) const
{
    // The exact text.
    return d.toString();
}

void PgEngine::followIdentity(const QString& table, const QString& column)
{
    // The column's sequence set so that its next value is one above the
    // highest stored (1 for an empty table).
    const QString t = Dialect::checkedIdentifier(table);
    const QString c = Dialect::checkedIdentifier(column);
    m_db.query(QStringLiteral("select setval(pg_get_serial_sequence(?, ?), coalesce((select max(%1) from %2), 0) + 1, "
                              "false)")
                   .arg(c, t),
               {t.toLower(), c.toLower()});
}

void PgEngine::readColumns(const QString& table, QHash<QString, ColumnInfo>& map, QStringList& order)
{
    Query q = m_db.query(QStringLiteral(
                        "select column_name, data_type, numeric_scale, character_maximum_length, "
                        "column_default, numeric_precision from information_schema.columns "
                        "where table_schema=current_schema() and table_name=lower(cast(? as varchar)) "
                        "order by ordinal_position"),
                    {table});
    while (q.next()) {
        ColumnInfo c;
        c.name = q.value(0).toString();
        c.typeName = q.value(1).toString().toLower();
        if (c.typeName == QLatin1String("numeric")) {
            c.scale = q.value(2).isNull() ? 18 : q.value(2).toInt();
            c.precision = q.value(5).isNull() ? -1 : q.value(5).toInt();
        }
        if (!q.value(3).isNull())
            c.width = q.value(3).toInt();
        c.hasDefault = !q.value(4).isNull();
        c.literalDefault = literalDefault(c.typeName, q.value(4));
        map.insert(c.name.toLower(), c);
        order << c.name;
    }
}

// Texts go as text and take the column's own type on assignment.
QString PgEngine::arrayElementType(const QString& typeName) const
{
    static const QStringList texts = {QStringLiteral("character varying"), QStringLiteral("character"),
                                      QStringLiteral("text")};
    static const QStringList own = {QStringLiteral("numeric"),
                                    QStringLiteral("integer"),
                                    QStringLiteral("smallint"),
                                    QStringLiteral("bigint"),
                                    QStringLiteral("double precision"),
                                    QStringLiteral("real"),
                                    QStringLiteral("boolean"),
                                    QStringLiteral("date"),
                                    QStringLiteral("timestamp without time zone")};
    if (texts.contains(typeName))
        return QStringLiteral("text");
    return own.contains(typeName) ? typeName : QString();
}

// --- column arrays ------------------------------------------------------------------

// NULL as the drivers bind it: also a null text, bytes or date-time held
// in a valid variant.
static bool isNullValue(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return true;
    switch (v.metaType().id()) {
    case QMetaType::QString:
        return v.toString().isNull();
    case QMetaType::QByteArray:
        return v.toByteArray().isNull();
    case QMetaType::QDateTime:
        return v.toDateTime().isNull();
    case QMetaType::QDate:
        return v.toDate().isNull();
    case QMetaType::QTime:
        return v.toTime().isNull();
    default:
        return false;
    }
}

namespace {

// The room of column arrays' texts gone, kept for the next ones on this
// thread: bounded in count and in the room each keeps.
constexpr size_t kSpareTexts = 256;
constexpr size_t kSpareTextRoom = size_t(1) << 16;

std::vector<std::vector<char16_t>>& spareTexts()
{
    thread_local std::vector<std::vector<char16_t>> spare;
    return spare;
}

std::vector<char16_t> takeSpareText(size_t room)
{
    std::vector<std::vector<char16_t>>& spare = spareTexts();
    std::vector<char16_t> text;
    if (!spare.empty()) {
        text = std::move(spare.back());
        spare.pop_back();
        text.clear();
    }
    text.reserve(room);
    return text;
}

void keepSpareText(std::vector<char16_t>&& text)
{
    std::vector<std::vector<char16_t>>& spare = spareTexts();
    if (text.capacity() > 0 && text.capacity() <= kSpareTextRoom && spare.size() < kSpareTexts)
        spare.push_back(std::move(text));
}

} // namespace

ColumnArrays::ColumnArrays(const Database& db, int columns)
    : m_db(db), m_columns(std::max(columns, 0)), m_cols(size_t(std::max(columns, 0)))
{
    for (Column& c : m_cols) {
        c.text = takeSpareText(32);
        c.text.push_back(u'{');
    }
    m_firsts = takeSpareText(size_t(m_columns) * 12);
}

ColumnArrays::~ColumnArrays()
{
    for (Column& c : m_cols)
        keepSpareText(std::move(c.text));
    keepSpareText(std::move(m_firsts));
}

template <class Fill>
void ColumnArrays::addRow(const Fill& fill)
{
    // What a column was before the row is kept in it when the row first
    // changes it (touch()): a row costs no allocation of its own, and a
    // column it leaves alone no step.
    try {
        fill();
    } catch (...) {
        for (Column& c : m_cols) {
            if (c.touchedRow == m_rows) {
                c.text.resize(c.rowStart);
                c.uniform = c.uniformBefore;
                c.touchedRow = -1;
            }
            if (m_rows == 0) {
                c.firstAt = -1;
                c.firstLength = 0;
                c.firstScale = -1;
            }
        }
        if (m_rows == 0)
            m_firsts.clear();
        throw;
    }
    ++m_rows;
}

void ColumnArrays::spread(std::vector<char16_t>& text) const
{
    // "{e" -> "{e,e,...": the first element for every row so far.
    const size_t element = text.size() - 1;
    text.resize(size_t(m_rows) * (element + 1));
    const char16_t* first = text.data() + 1;
    char16_t* out = text.data() + 1 + element;
    for (int r = 1; r < m_rows; ++r) {
        *out++ = u',';
        out = std::copy(first, first + element, out);
    }
}

size_t ColumnArrays::arrayTextSize(int i) const
{
    // A column alike in every row holds "{e" for "{e,e,...}".
    const Column& c = m_cols[size_t(i)];
    return (c.uniform && m_rows > 1 ? size_t(m_rows) : 1) * c.text.size() + 1;
}

template <class Unit>
void ColumnArrays::writeArrayText(int i, Unit* to) const
{
    const Column& c = m_cols[size_t(i)];
    const auto unit = [](char16_t u) { return Unit(u); };
    to = std::transform(c.text.begin(), c.text.end(), to, unit);
    // A column alike in every row holds its first element only: "{e" is
    // written out as "{e,e,...}" for every row.
    if (c.uniform && m_rows > 1) {
        for (int r = 1; r < m_rows; ++r) {
            *to++ = Unit(u',');
            to = std::transform(c.text.begin() + 1, c.text.end(), to, unit);
        }
    }
    *to = Unit(u'}');
}

QString ColumnArrays::arrayText(int i) const
{
    QString out(qsizetype(arrayTextSize(i)), Qt::Uninitialized);
    writeArrayText(i, reinterpret_cast<char16_t*>(out.data()));
    return out;
}

template <class Unit>
void ColumnArrays::noteFirst(Column& c, const Unit* units, qsizetype length)
{
    c.firstAt = qsizetype(m_firsts.size());
    c.firstLength = length;
    if constexpr (std::is_same_v<Unit, char16_t>)
        m_firsts.insert(m_firsts.end(), units, units + length);
    else
        for (qsizetype k = 0; k < length; ++k)
            m_firsts.push_back(char16_t(uchar(units[k])));
}

QVariant ColumnArrays::firstValue(const Column& c) const
{
    if (c.firstAt < 0)
        return QVariant();
    if (c.firstLength == 0)
        return QVariant(QStringLiteral(""));
    return QVariant(QString(reinterpret_cast<const QChar*>(m_firsts.data() + c.firstAt), c.firstLength));
}

void ColumnArrays::appendText(int i, QStringView text, bool quoted)
{
    // Each value goes straight into its column's text. A column alike in
    // every row so far holds only the first row's value (nothing is written
    // for the next ones), and is written out once a row differs.
    Column& c = m_cols[size_t(i)];
    touch(c);
    const bool wasUniform = c.uniform;
    if (text.isNull()) {
        if (m_rows > 0 && c.firstAt >= 0)
            c.uniform = false;
        text = u"NULL";
        quoted = false;
    } else if (m_rows == 0) {
        noteFirst(c, text.utf16(), text.size());
    } else if (c.uniform) {
        if (!sameAsFirst(c, text))
            c.uniform = false;
    }
    if (m_rows > 0 && c.uniform)
        return; // as the first row's (checked when it came)
    if (m_rows > 1 && wasUniform)
        spread(c.text);
    // An element of a text: quoted, its quotes and backslashes escaped
    // (one pass counts them and refuses a NUL character).
    qsizetype escapes = 0;
    if (quoted) {
        for (const QChar ch : text) {
            if (ch.unicode() == 0)
                throw DbError(Database::nulCharacterMessage());
            if (ch == u'"' || ch == u'\\')
                ++escapes;
        }
    }
    const size_t at = c.text.size();
    c.text.resize(at + (m_rows > 0 ? 1 : 0) + size_t(text.size() + escapes) + (quoted ? 2 : 0));
    char16_t* out = c.text.data() + at;
    if (m_rows > 0)
        *out++ = u',';
    const char16_t* units = text.utf16();
    if (!quoted) {
        std::copy(units, units + text.size(), out);
        return;
    }
    *out++ = u'"';
    if (escapes == 0) {
        out = std::copy(units, units + text.size(), out);
    } else {
        for (qsizetype k = 0; k < text.size(); ++k) {
            if (units[k] == u'"' || units[k] == u'\\')
                *out++ = u'\\';
            *out++ = units[k];
        }
    }
    *out = u'"';
}

void ColumnArrays::appendLatin1(int i, const char* text, qsizetype length, bool quoted)
{
    // As appendText, without the text widened first.
    Column& c = m_cols[size_t(i)];
    touch(c);
    const bool wasUniform = c.uniform;
    if (m_rows == 0) {
        noteFirst(c, text, length);
    } else if (c.uniform) {
        if (!sameAsFirst(c, text, length))
            c.uniform = false;
        else
            return; // as the first row's (checked when it came)
    }
    if (m_rows > 1 && wasUniform)
        spread(c.text);
    qsizetype escapes = 0;
    if (quoted) {
        for (qsizetype k = 0; k < length; ++k) {
            if (text[k] == 0)
                throw DbError(Database::nulCharacterMessage());
            if (text[k] == '"' || text[k] == '\\')
                ++escapes;
        }
    }
    const size_t at = c.text.size();
    c.text.resize(at + (m_rows > 0 ? 1 : 0) + size_t(length + escapes) + (quoted ? 2 : 0));
    char16_t* out = c.text.data() + at;
    if (m_rows > 0)
        *out++ = u',';
    if (quoted)
        *out++ = u'"';
    for (qsizetype k = 0; k < length; ++k) {
        if (escapes > 0 && (text[k] == '"' || text[k] == '\\'))
            *out++ = u'\\';
        *out++ = char16_t(uchar(text[k]));
    }
    if (quoted)
        *out = u'"';
}

void ColumnArrays::appendBound(int i, const QVariant& v)
{
    if (isNullValue(v)) {
        appendText(i, QStringView(), false);
    } else if (v.typeId() == QMetaType::QString) {
        appendText(i, *static_cast<const QString*>(v.constData()), true);
    } else {
        const QString text = v.toString();
        appendText(i, text.isNull() ? QStringView(u"") : QStringView(text), true);
    }
}

void ColumnArrays::appendDigits(int i, const char* digits, int length)
{
    // A number's digits, sign and point, never NULL, no quotes needed.
    appendLatin1(i, digits, length, false);
}

void ColumnArrays::appendInteger(int i, qint64 value)
{
    // The text of a whole number is that of the mantissa at scale 0.
    if (sameNumber(i, value, 0))
        return;
    noteNumber(i, value, 0);
    char digits[24];
    appendDigits(i, digits, int(std::to_chars(digits, digits + sizeof digits, value).ptr - digits));
}

void ColumnArrays::add(const Params& row)
{
    addRow([&] {
        for (int i = 0; i < m_columns; ++i) {
            if (i >= row.size()) {
                appendText(i, QStringView(), false);
                continue;
            }
            // A text goes as it is; any other value as Database::bindable gives it.
            const QVariant& given = row.at(i);
            const int type = given.typeId();
            if (type == QMetaType::QString) {
                appendText(i, *static_cast<const QString*>(given.constData()), true);
            } else if (type == QMetaType::Bool) {
                // A flag as 1 or 0 (as bound), a whole number in digits: never NULL, no quotes needed.
                appendLatin1(i, given.toBool() ? "1" : "0", 1, false);
            } else if (type == QMetaType::Int || type == QMetaType::LongLong) {
                appendInteger(i, given.toLongLong());
            } else {
                appendBound(i, m_db.bindable(given)); // refuses a NUL character
            }
        }
    });
}

void ColumnArrays::add(const CellValue* cells, qsizetype count, const int* scales, const char* alike)
{
    // What the row before held, in a column alike in every row so far: as
    // the first row's, which it then was too.
    const char* repeated = m_rows > 0 ? alike : nullptr;
    addRow([&] {
        for (int i = 0; i < m_columns; ++i) {
            if (i >= count) {
                appendText(i, QStringView(), false);
                continue;
            }
            if (repeated && repeated[i] && m_cols[size_t(i)].uniform)
                continue;
            const CellValue& cell = cells[i];
            const int scale = scales ? scales[i] : -1;
            switch (cell.kind()) {
            case CellValue::Kind::Null:
                if (!repeatsFirst(i, QStringView()))
                    appendText(i, QStringView(), false);
                break;
            case CellValue::Kind::Integer: // bound as it is, whatever the scale
                if (!sameNumber(i, cell.integer(), 0))
                    appendInteger(i, cell.integer());
                break;
            case CellValue::Kind::Decimal: {
                const Decimal& given = cell.decimal();
                const Decimal d = scale >= 0 && given.scale() > scale ? given.rounded(scale) : given;
                // Its text is a function of mantissa and scale: a value the
                // first row held too is not written again.
                if (sameNumber(i, d.mantissa(), d.scale()))
                    break;
                noteNumber(i, d.mantissa(), d.scale());
                char digits[Decimal::TextCapacity];
                appendDigits(i, digits, d.writeText(digits));
                break;
            }
            case CellValue::Kind::Text:
            case CellValue::Kind::Latin1: {
                // A text for a column without a scale goes as it is (a text
                // for a numeric column is read as a number by bindable()).
                if (cell.kind() == CellValue::Kind::Latin1) {
                    const QLatin1StringView latin1 = cell.latin1();
                    if (latin1.isNull())
                        appendText(i, QStringView(), true);
                    else if (scale >= 0 && !latin1.isEmpty())
                        appendBound(i, m_db.bindable(QVariant(QString(latin1)), scale));
                    else if (!repeatsFirst(i, latin1.data(), latin1.size()))
                        appendLatin1(i, latin1.data(), latin1.size(), true);
                    break;
                }
                const QStringView text = cell.text();
                if (scale >= 0 && !text.isEmpty())
                    appendBound(i, m_db.bindable(QVariant(text.toString()), scale));
                else if (!repeatsFirst(i, text))
                    appendText(i, text, true);
                break;
            }
            case CellValue::Kind::DateTime: {
                // Its stored text written in place, as bindable() writes it.
                const QDateTime& dt = cell.dateTime();
                char16_t text[detail::kStoredDateTimeLength];
                if (!detail::writeStoredDateTime(dt, text)) {
                    appendBound(i, m_db.bindable(QVariant(dt), scale));
                    break;
                }
                if (const QStringView stored(text, detail::kStoredDateTimeLength); !repeatsFirst(i, stored))
                    appendText(i, stored, true);
                break;
            }
            case CellValue::Kind::Variant:
                appendBound(i, m_db.bindable(cell.variant(), scale));
                break;
            }
        }
    });
}

Params ColumnArrays::params() const
{
    Params out;
    for (int i = 0; i < m_columns; ++i)
        out << arrayText(i);
    return out;
}

bool ColumnArrays::folded(int column) const
{
    if (m_rows == 0 || !m_cols[size_t(column)].uniform || column < m_arraysKept)
        return false;
    // At least one column stays an array, so that the source keeps its rows.
    if (column == 0 && m_arraysKept == 0) {
        for (int i = 1; i < m_columns; ++i)
            if (!m_cols[size_t(i)].uniform)
                return true;
        return false;
    }
    return true;
}

QString ColumnArrays::foldedSource(const QStringList& elementTypes) const
{
    // The text is a function of which columns are folded and of their
    // types: a bill's statements come back with the same shape, so the
    // texts of this thread's last shapes are kept and handed out again.
    qsizetype length = m_columns;
    for (const QString& type : elementTypes)
        length += 1 + type.size();
    QString shape(length, Qt::Uninitialized);
    QChar* out = shape.data();
    for (int i = 0; i < m_columns; ++i)
        *out++ = folded(i) ? u'f' : u'a';
    for (const QString& type : elementTypes) {
        *out++ = u'\0';
        out = std::copy(type.cbegin(), type.cend(), out);
    }
    thread_local QHash<QString, QString> kept;
    if (const auto it = kept.constFind(shape); it != kept.constEnd())
        return *it;
    if (kept.size() >= 64)
        kept.clear();
    QString text = buildFoldedSource(elementTypes);
    kept.insert(shape, text);
    return text;
}

QString ColumnArrays::buildFoldedSource(const QStringList& elementTypes) const
{
    // Built by appending into strings made large enough once.
    QString items, arrays, names;
    items.reserve(16 + qsizetype(m_columns) * 32);
    arrays.reserve(qsizetype(m_columns) * 24);
    names.reserve(qsizetype(m_columns) * 5);
    const QLatin1StringView text("text");
    for (int i = 0; i < m_columns; ++i) {
        char digits[12];
        const QLatin1StringView number(digits, std::to_chars(digits, digits + sizeof digits, i).ptr - digits);
        const auto appendType = [&](QString& to) {
            if (i < elementTypes.size())
                to.append(elementTypes.at(i));
            else
                to.append(text);
        };
        if (folded(i)) {
            items.append(QLatin1StringView("cast(? as "));
            appendType(items);
            items.append(QLatin1StringView(") as c")).append(number);
        } else {
            items.append(QLatin1StringView("u.c")).append(number);
            if (!arrays.isEmpty())
                arrays.append(u','), names.append(u',');
            arrays.append(QLatin1StringView("cast(? as "));
            appendType(arrays);
            arrays.append(QLatin1StringView("[])"));
            names.append(u'c').append(number);
        }
        items.append(u',');
    }
    QString out;
    out.reserve(items.size() + arrays.size() + names.size() + 64);
    out.append(QLatin1StringView("(select ")).append(items).append(QLatin1StringView("u.n from unnest(")).append(arrays)
        .append(QLatin1StringView(") with ordinality as u(")).append(names).append(QLatin1StringView(",n)) v"));
    return out;
}

Params ColumnArrays::foldedParams() const
{
    // The scalars come first: the select list precedes the arrays in the text.
    Params out;
    out.reserve(m_columns);
    std::vector<char> isFolded(static_cast<size_t>(m_columns));
    for (int i = 0; i < m_columns; ++i) {
        isFolded[size_t(i)] = folded(i);
        if (isFolded[size_t(i)])
            out.append(firstValue(m_cols[size_t(i)]));
    }
    for (int i = 0; i < m_columns; ++i)
        if (!isFolded[size_t(i)])
            out.append(QVariant(arrayText(i)));
    return out;
}

QString ColumnArrays::source(int columns, const QStringList& elementTypes)
{
    QString arrays, names;
    for (int i = 0; i < columns; ++i) {
        if (i > 0)
            arrays.append(u','), names.append(u',');
        arrays.append(QLatin1String("cast(? as "))
            .append(i < elementTypes.size() ? elementTypes.at(i) : QStringLiteral("text"))
            .append(QLatin1String("[])"));
        names.append(u'c').append(QString::number(i));
    }
    return QLatin1String("unnest(") + arrays + QLatin1String(") with ordinality as v(") + names
           + QLatin1String(",n)");
}

// --- statements through libpq ----------------------------------------------------------

std::optional<Query> PgEngine::query(const QString& sql, const Params& params, bool prebound)
{
    // Counted by run(), its caller.
    if (params.isEmpty())
        return std::nullopt;
    void* kept = nullptr;
    if (!run(sql, params, prebound, true, {}, nullptr, &kept) || !kept)
        return std::nullopt;
    return Query(QSqlQuery(newPgResult(m_db.qt().driver(), kept)));
}

// --- statements ---------------------------------------------------------------

void PgEngine::forgetStatements(bool connectionGone)
{
    if (connectionGone) {
        // The server dropped them with the session.
        m_names.clear();
        m_fixed.clear();
        m_stale.clear();
        m_held.clear();
        m_ahead.clear();
        forgetFetched();
        m_conn = nullptr;
        m_serverBeside = -1;
        return;
    }
    // The schema changed: a statement prepared before may name what is gone
    // or read other columns now. They are deallocated when the connection
    // is next idle (a failed transaction refuses it).
    for (const QByteArray& name : std::as_const(m_names))
        m_stale << name;
    m_names.clear();
    m_ahead.clear();
}

bool PgEngine::run(const QString& sql, const Params& params, bool prebound, bool read,
                   const std::function<bool(const PgRow&)>& row, int* rowsChanged, void** kept)
{
    // (A connection taken stands for an open one: every close forgets it.)
    auto* conn = static_cast<PGconn*>(connection());
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return false;

    // The values as texts (NULL as a null pointer); a value of a kind not
    // sent here takes Qt's path, before anything runs.
    const int count = int(params.size());
    ParamTexts texts;
    texts.reserve(size_t(count), size_t(count) * 16);
    std::vector<const char*> values;
    try {
        for (int i = 0; i < count; ++i)
            if (!parameterText(prebound ? params.at(i) : m_db.bindable(params.at(i)), texts))
                return false;
        texts.pointers(values);
    } catch (...) {
        // Refused before it ran: held writes go first, and the server's
        // refusal of one of them is reported before this one.
        sendHeld();
        throw;
    }
    return runTexts(conn, sql, values, read, row, rowsChanged, kept, &params, prebound);
}

bool PgEngine::runTexts(void* connection, const QString& sql, const std::vector<const char*>& values, bool read,
                        const std::function<bool(const PgRow&)>& row, int* rowsChanged, void** kept,
                        const Params* params, bool prebound)
{
    auto* conn = static_cast<PGconn*>(connection);
    const int count = int(values.size());
    discardLeftResult(conn);
    if (!m_stale.isEmpty() && m_held.empty() && PQtransactionStatus(conn) == PQTRANS_IDLE) {
        QByteArray drop;
        for (const QByteArray& name : std::as_const(m_stale))
            drop += "deallocate " + name + ';';
        m_stale.clear();
        PQclear(PQexec(conn, drop.constData()));
    }

    const int recoveries = m_db.m_recoveries;
    for (int attempt = 0;; ++attempt) {
        QString error;
        QString code;
        // Read ahead with the statement before (Database::readAhead), or run now.
        PGresult* res = attempt == 0 ? static_cast<PGresult*>(takeFetched(sql, count, values.data()))
                                     : nullptr;
        if (!res) {
            auto it = m_names.constFind(sql);
            QByteArray name;
            if (it != m_names.constEnd()) {
                name = *it;
            } else {
                // Held writes run before this statement is prepared (a text the
                // server refuses is reported after them, as in their order).
                if (!m_held.empty())
                    sendWith(conn, nullptr, 0, nullptr);
                if (m_names.size() >= 2000)
                    forgetStatements(false);
                name = "lc_pq_" + QByteArray::number(++m_counter);
                res = PQprepare(conn, name.constData(), numberedPlaceholders(sql).constData(), count, nullptr);
                if (PQresultStatus(res) == PGRES_COMMAND_OK) {
                    m_names.insert(sql, name);
                    PQclear(res);
                    res = nullptr;
                }
            }
            if (!res && (!m_held.empty() || !m_ahead.empty()))
                res = static_cast<PGresult*>(sendWith(conn, name.constData(), count, values.data()));
            if (!res && t_reusedPlans == &m_db && m_db.m_depth == 0)
                res = execReusingPlan(conn, name.constData(), count, values.data());
            if (!res)
                res = PQexecPrepared(conn, name.constData(), count, values.data(), nullptr, nullptr, 0);
        }
        const ExecStatusType status = PQresultStatus(res);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
            if (kept) {
                *kept = res;
                return true;
            }
            struct Clear {
                PGresult* res;
                ~Clear() { PQclear(res); }
            } clear{res};
            if (rowsChanged)
                *rowsChanged = std::atoi(PQcmdTuples(res));
            if (row) {
                const int rows = PQntuples(res);
                for (int r = 0; r < rows; ++r)
                    if (!row(PgRow(res, r)))
                        break;
            }
            return true;
        }
        error = QString::fromUtf8(res ? PQresultErrorMessage(res) : PQerrorMessage(conn)).trimmed();
        if (error.isEmpty())
            error = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        if (res)
            code = QString::fromLatin1(PQresultErrorField(res, PG_DIAG_SQLSTATE));
        PQclear(res);
        // Another connection changed a table under a kept statement: outside
        // a transaction it is prepared again once.
        if (attempt == 0 && m_db.m_depth == 0 && isStalePlan(error) && m_names.contains(sql)) {
            m_stale << m_names.take(sql);
            PQclear(PQexec(conn, QByteArray("deallocate " + m_stale.takeLast()).constData()));
            continue;
        }
        const DbError failure(error, sql, code);
        const bool lost = PQstatus(conn) != CONNECTION_OK || Database::isConnectionFailure(error);
        if (!lost)
            throw failure;
        const DbError said = lostConnectionError(failure);
        if (!m_db.m_reconnect)
            throw said;
        m_db.dropLostConnection();
        if (m_db.reopenLostConnection())
            ++m_db.m_recoveries;
        // A plain read outside a transaction runs once more on the reopened
        // connection, as query() does; a write never.
        if (!read || attempt > 0 || m_db.m_recoveries == recoveries || !m_db.isOpen() || m_db.m_depth != 0)
            throw said;
        if (!isPlainRead(sql) || !params)
            throw said;
        return run(sql, *params, prebound, read, row, rowsChanged, kept);
    }
}

// --- held writes ----------------------------------------------------------------

namespace {

// The connection whose writes this thread holds (HeldWrites).
thread_local const Database* t_holding = nullptr;

// Whether a write may be held: a row write with values, a transaction's
// `begin`, a setting local to the transaction, a savepoint or its release
// (no schema change, whose effects the statement cache must see at once);
// with `lock`, a select with values run for its row locks alone.
bool holdable(const QString& sql, bool withValues, bool lock)
{
    if (!withValues)
        return !lock
               && (sql == QLatin1String("begin") || sql.startsWith(QLatin1String("set local "))
                   || sql.startsWith(QLatin1String("savepoint "))
                   || sql.startsWith(QLatin1String("release savepoint ")));
    const QStringView head = QStringView(sql).left(7);
    if (lock)
        return head.startsWith(QLatin1String("select "), Qt::CaseInsensitive);
    return head.startsWith(QLatin1String("insert "), Qt::CaseInsensitive)
           || head.startsWith(QLatin1String("update "), Qt::CaseInsensitive)
           || head.startsWith(QLatin1String("delete "), Qt::CaseInsensitive)
           || sql.startsWith(QLatin1String("with lc_written as (")); // execExpecting's
}

} // namespace

bool PgEngine::keep(const QString& sql, const Params& params, bool prebound, Held& held) const
{
    const auto it = m_names.constFind(sql);
    if (it == m_names.constEnd())
        return false;
    held.sql = sql;
    held.name = *it;
    const auto count = size_t(params.size());
    held.values.reserve(count, count * 16);
    for (qsizetype i = 0; i < params.size(); ++i)
        if (!parameterText(prebound ? params.at(i) : m_db.bindable(params.at(i)), held.values))
            return false;
    return true;
}

bool PgEngine::hold(const QString& sql, const Params& params, bool prebound, bool lock)
{
    if (t_holding != &m_db || !m_conn) // a connection taken stands for an open one (every close forgets it)
        return false;
    if (m_db.m_depth == 0 && sql != QLatin1String("begin"))
        return false;
    if (!holdable(sql, !params.isEmpty(), lock))
        return false;
    auto* conn = static_cast<PGconn*>(m_conn);
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return false;
    // What was read ahead came before this write.
    forgetFetched();
    Held held;
    held.sql = sql;
    if (params.isEmpty()) {
        keepWithoutValues(sql, held);
    } else {
        // A text not prepared yet runs now (its first run prepares it,
        // after what is held); so does a value of a kind sent through Qt's
        // path, which sends what is held first.
        try {
            if (!keep(sql, params, prebound, held))
                return false;
        } catch (...) {
            // Refused here (a NUL character): an earlier held write that
            // the server refuses is reported first, as in their order.
            sendHeld();
            throw;
        }
    }
    ++m_db.m_statementsRun;
    m_held.push_back(std::move(held));
    return true;
}

bool PgEngine::holdFolded(const QString& sql, const ColumnArrays& arrays)
{
    // As hold(sql, arrays.foldedParams(), true): the same conditions, the
    // texts written from the arrays' own.
    if (t_holding != &m_db || !m_conn || m_db.m_depth == 0 || arrays.m_columns == 0 || !holdable(sql, true, false))
        return false;
    auto* conn = static_cast<PGconn*>(m_conn);
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return false;
    const auto it = m_names.constFind(sql);
    if (it == m_names.constEnd())
        return false;
    Held held;
    held.sql = sql;
    held.name = *it;
    held.values.reserve(size_t(arrays.m_columns), size_t(arrays.m_columns) * 16);
    if (!foldedTexts(arrays, held.values))
        return false;
    forgetFetched(); // what was read ahead came before this write
    ++m_db.m_statementsRun;
    m_held.push_back(std::move(held));
    return true;
}

bool PgEngine::foldedTexts(const ColumnArrays& arrays, ParamTexts& texts)
{
    // The scalars first (the first row's value), then the arrays, as
    // foldedParams() gives them.
    for (int i = 0; i < arrays.m_columns; ++i) {
        if (!arrays.folded(i))
            continue;
        const ColumnArrays::Column& c = arrays.m_cols[size_t(i)];
        if (c.firstAt < 0)
            texts.appendNull();
        else if (!appendUtf8(QStringView(arrays.m_firsts.data() + c.firstAt, c.firstLength), texts))
            return false;
    }
    for (int i = 0; i < arrays.m_columns; ++i) {
        if (arrays.folded(i))
            continue;
        const ColumnArrays::Column& c = arrays.m_cols[size_t(i)];
        const QStringView text(c.text.data(), qsizetype(c.text.size()));
        if (!QtPrivate::isAscii(text)) {
            if (!appendUtf8(arrays.arrayText(i), texts))
                return false;
            continue;
        }
        // arrayText(i) written a byte for a unit.
        std::string& out = texts.open();
        const size_t at = out.size();
        out.resize(at + arrays.arrayTextSize(i));
        arrays.writeArrayText(i, out.data() + at);
        texts.close();
    }
    return true;
}

void PgEngine::sendHeld()
{
    forgetFetched();
    // Reads ahead go with a statement through libpq only.
    m_ahead.clear();
    if (m_held.empty())
        return;
    sendWith(m_conn, nullptr, 0, nullptr);
}

bool PgEngine::commitWithHeld(const QString& sql, const Params& params)
{
    if (m_held.empty() || !params.isEmpty())
        return false;
    // The transaction's commit (its depth is 0 by now); a savepoint is held
    // itself (Transaction).
    if (sql != QLatin1String("commit"))
        return false;
    Held statement;
    statement.sql = sql;
    keepWithoutValues(sql, statement);
    m_held.push_back(std::move(statement));
    ++m_db.m_statementsRun;
    sendHeld();
    return true;
}

bool PgEngine::dropHeld(const QString& savepoint)
{
    forgetFetched();
    m_ahead.clear();
    std::vector<Held>& held = m_held;
    if (!savepoint.isEmpty()) {
        // The last one of the name: an earlier level of the same depth may
        // have opened and released one before it.
        const auto at = std::find_if(held.rbegin(), held.rend(), [&](const Held& h) { return h.sql == savepoint; });
        if (at != held.rend() && !at->sent) {
            // What was sent early came before it, and its answers still
            // come with the next round trip.
            held.erase(std::prev(at.base()), held.end());
            return true;
        }
    }
    // Sent early: a prefix of what is held.
    held.erase(std::find_if(held.begin(), held.end(), [](const Held& h) { return !h.sent; }), held.end());
    if (!held.empty()) {
        finishSent();
        held.clear();
    }
    return false;
}

bool PgEngine::queueHeld(void* connection, const Held& h, std::vector<const char*>& values)
{
    auto* conn = static_cast<PGconn*>(connection);
    if (h.name.isEmpty())
        return PQsendQueryParams(conn, h.text.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    h.values.pointers(values);
    return PQsendQueryPrepared(conn, h.name.constData(), int(values.size()), values.data(), nullptr, nullptr, 0) == 1;
}

void* PgEngine::connection()
{
    if (!m_conn && m_db.isOpen()) {
        const QVariant handle = m_db.qt().driver() ? m_db.qt().driver()->handle() : QVariant();
        // The driver names the type after libpq's struct (pg_conn*).
        if (!handle.isValid()
            || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
            return nullptr;
        m_conn = *static_cast<PGconn* const*>(handle.constData());
        m_serverBeside = -1;
    }
    return m_conn;
}

bool PgEngine::serverRunsBeside()
{
    auto* conn = static_cast<PGconn*>(connection());
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return false;
    if (m_serverBeside < 0) {
        // Not where the server is on this machine and its backend and this
        // thread may only ever run on one and the same CPU (a one-core
        // machine, or both pinned there): the two then only take turns.
        const QByteArray host = PQhost(conn);
        const bool local = host.isEmpty() || host.startsWith('/') || host == "localhost" || host == "127.0.0.1"
                           || host == "::1";
        m_serverBeside = !local || !sharesOneCpu(allowedCpus(), allowedCpus(PQbackendPID(conn), "postgres"));
    }
    return m_serverBeside == 1;
}

void PgEngine::sendEarly()
{
    // What goes early pays only where the server runs while the client
    // goes on; else each early send only switches to the server and back
    // before the round trip, which then takes everything held.
    if (m_held.empty() || m_held.back().sent || !serverRunsBeside())
        return;
    auto* conn = static_cast<PGconn*>(m_conn);
    discardLeftResult(conn);
    if (PQpipelineStatus(conn) == PQ_PIPELINE_OFF && PQenterPipelineMode(conn) != 1)
        return;
    std::vector<const char*> values;
    for (Held& h : m_held) {
        if (h.sent)
            continue;
        // One that does not go stays for the round trip, which reports it.
        if (!queueHeld(conn, h, values))
            break;
        h.sent = true;
    }
    PQflush(conn);
}

void PgEngine::finishSent()
{
    auto* conn = static_cast<PGconn*>(m_conn);
    if (!conn || PQpipelineStatus(conn) == PQ_PIPELINE_OFF)
        return;
    if (PQstatus(conn) == CONNECTION_OK && PQpipelineSync(conn) == 1) {
        for (;;) {
            PGresult* r = PQgetResult(conn);
            if (!r) {
                if (PQstatus(conn) != CONNECTION_OK)
                    break;
                continue;
            }
            const bool end = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
            PQclear(r);
            if (end)
                break;
        }
    }
    PQexitPipelineMode(conn);
}

PgEngine::~PgEngine()
{
    for (Fetched& f : m_fetched)
        PQclear(static_cast<PGresult*>(f.result));
}

void PgEngine::forgetFetched()
{
    for (Fetched& f : m_fetched)
        PQclear(static_cast<PGresult*>(f.result));
    m_fetched.clear();
}

void* PgEngine::takeFetched(const QString& sql, int count, const char* const* values)
{
    std::vector<Fetched>& fetched = m_fetched;
    if (fetched.empty())
        return nullptr;
    const Held& read = fetched.front().read;
    bool same = read.sql == sql && int(read.values.size()) == count;
    for (int i = 0; same && i < count; ++i) {
        const size_t at = size_t(i);
        same = values[i] ? !read.values.isNull(at) && std::strcmp(read.values.value(at), values[i]) == 0
                         : read.values.isNull(at);
    }
    if (!same) {
        forgetFetched();
        return nullptr;
    }
    void* result = fetched.front().result;
    fetched.erase(fetched.begin());
    return result;
}

static std::optional<int> shortfallOf(const QString& error)
{
    static const QRegularExpression mark(QStringLiteral("\\blc_shortfall:([0-9]+)"));
    const QRegularExpressionMatch m = mark.match(error);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toInt();
}

bool PgEngine::failedTransaction() const
{
    const auto* conn = static_cast<const PGconn*>(m_conn);
    return conn && PQtransactionStatus(conn) == PQTRANS_INERROR;
}

void* PgEngine::sendWith(void* connection, const char* name, int count, const char* const* values)
{
    auto* conn = static_cast<PGconn*>(connection);
    forgetFetched();
    std::vector<Held> held;
    held.swap(m_held);
    // Reads ahead go after a statement only.
    std::vector<Held> ahead;
    if (name)
        ahead.swap(m_ahead);
    if (held.empty() && ahead.empty())
        return nullptr;
    // In pipeline mode already when some went early (sendEarly): their
    // answers come first.
    const bool early = conn && PQpipelineStatus(conn) != PQ_PIPELINE_OFF;
    discardLeftResult(conn);
    const int commands = int(held.size()) + (name ? 1 : 0) + int(ahead.size());
    std::vector<PGresult*> results(size_t(commands), nullptr);
    bool sent = conn && PQstatus(conn) == CONNECTION_OK && (early || PQenterPipelineMode(conn) == 1);
    const bool pipelined = early || sent;
    std::vector<const char*> heldValues;
    for (const Held& h : held)
        sent = sent && (h.sent || queueHeld(conn, h, heldValues));
    if (sent && name)
        sent = PQsendQueryPrepared(conn, name, count, values, nullptr, nullptr, 0) == 1;
    for (const Held& h : ahead)
        sent = sent && queueHeld(conn, h, heldValues);
    if (sent)
        sent = PQpipelineSync(conn) == 1;
    // Each command's results end with a null; the sync's own result ends
    // the round trip. After a failed command the rest report "aborted".
    if (pipelined) {
        readPipeline(conn, sent, [&](int command, PGresult* r) {
            if (command >= commands)
                return false;
            PGresult*& kept = results[size_t(command)];
            if (PQresultStatus(r) == PGRES_SINGLE_TUPLE) {
                kept = joinRow(kept, r);
                return true;
            }
            if (kept) {
                // The end of rows that came one at a time (joinRow): the
                // result that carries the command's status takes them.
                if (PQresultStatus(r) == PGRES_TUPLES_OK && PQnfields(r) == PQnfields(kept))
                    appendRows(r, kept);
                PQclear(kept);
            }
            kept = r;
            return true;
        });
    }
    // The first held write that did not go through is reported as its own
    // run would have reported it.
    for (size_t i = 0; i < held.size(); ++i) {
        PGresult* r = results[i];
        const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
            continue;
        QString error = r ? QString::fromUtf8(PQresultErrorMessage(r)).trimmed() : QString();
        if (error.isEmpty() && conn)
            error = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        const QString code = r ? QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE)) : QString();
        for (PGresult* each : results)
            PQclear(each);
        // A write expecting a count (execExpecting) found another: the
        // server failed it, and the transaction with it.
        if (held[i].expectedRows >= 0)
            if (const std::optional<int> changed = shortfallOf(error))
                throw DbError(held[i].shortfall(*changed), held[i].sql);
        const DbError failure(error, held[i].sql, code);
        const bool lost = !conn || PQstatus(conn) != CONNECTION_OK || Database::isConnectionFailure(error);
        if (!lost)
            throw failure;
        const DbError said = lostConnectionError(failure);
        if (m_db.m_reconnect) {
            m_db.dropLostConnection();
            if (m_db.reopenLostConnection())
                ++m_db.m_recoveries;
        }
        throw said;
    }
    try {
        for (size_t i = 0; i < held.size(); ++i)
            if (held[i].rows)
                for (int r = 0, rows = PQntuples(results[i]); r < rows; ++r)
                    held[i].rows(PgRow(results[i], r));
    } catch (...) {
        for (PGresult* each : results)
            PQclear(each);
        throw;
    }
    for (size_t i = 0; i < held.size(); ++i)
        PQclear(results[i]);
    if (!name)
        return nullptr;
    PGresult* result = results[held.size()];
    // The reads ahead wait for their statements when this one went through
    // (after a failure they only say that the transaction is aborted).
    const bool ran = result && (PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK);
    for (size_t i = 0; i < ahead.size(); ++i) {
        PGresult* r = results[held.size() + 1 + i];
        if (ran && r)
            m_fetched.push_back({std::move(ahead[i]), r});
        else
            PQclear(r);
    }
    return result ? result : PQmakeEmptyPGresult(conn, PGRES_FATAL_ERROR);
}

void PgEngine::readAhead(const QList<Database::Read>& reads)
{
    if (m_db.m_depth == 0 || !m_conn)
        return;
    for (const Database::Read& read : reads) {
        Held kept;
        try {
            if (!keep(read.sql, read.params, false, kept))
                return;
        } catch (const DbError&) {
            return; // refused when it runs
        }
        m_ahead.push_back(std::move(kept));
    }
}

bool PgEngine::holdWithRows(const QString& sql, const Params& params, const std::function<void(const PgRow&)>& rows,
                            bool lock)
{
    if (!hold(sql, params, false, lock))
        return false;
    m_held.back().rows = rows;
    return true;
}

void PgEngine::execExpecting(const QString& sql, const Params& params, int rows,
                             const Database::Shortfall& shortfall)
{
    // The server checks the count, so that a held write that
    // goes with the commit fails the transaction instead of being found
    // short after it is stored. A shortfall fails the statement with its
    // count in the error (shortfallOf).
    const QString checked = QStringLiteral("with lc_written as (") + sql
                            + QStringLiteral(" returning 1) select cast(case when count(*)=cast(? as integer) then '0' "
                                             "else 'lc_shortfall:'||count(*) end as integer) from lc_written");
    Params withRows = params;
    withRows << rows;
    if (hold(checked, withRows, false)) {
        m_held.back().expectedRows = rows;
        m_held.back().shortfall = shortfall;
        return;
    }
    try {
        m_db.exec(checked, withRows);
    } catch (const DbError& e) {
        if (const std::optional<int> changed = shortfallOf(e.message()))
            throw DbError(shortfall(*changed), sql);
        throw;
    }
}

bool HeldWrites::holding(const Database& db)
{
    return t_holding == &db;
}

HeldWrites::HeldWrites(Database& db) : m_db(db), m_previous(t_holding)
{
    if (!db.m_engine->holdsWrites())
        return;
    t_holding = &db;
    m_active = true;
}

HeldWrites::~HeldWrites()
{
    end();
}

void HeldWrites::end()
{
    if (!m_active)
        return;
    m_active = false;
    t_holding = m_previous;
}

void HeldWrites::settle()
{
    m_db.m_engine->sendHeld();
}

void HeldWrites::sendNow(Database& db)
{
    db.m_engine->sendEarly();
}

ReusedPlans::ReusedPlans(const Database& db) : m_previous(t_reusedPlans)
{
    t_reusedPlans = &db;
}

ReusedPlans::~ReusedPlans()
{
    t_reusedPlans = m_previous;
}

std::optional<int> PgEngine::write(const QString& sql, const Params& params, bool prebound)
{
    // Transaction control and settings (no values) go as they are.
    if (params.isEmpty())
        return std::nullopt;
    int rows = 0;
    if (!counted(m_db.m_statementsRun, [&] { return run(sql, params, prebound, false, {}, &rows); }))
        return std::nullopt;
    return rows;
}

std::optional<int> PgEngine::write(const QString& sql, const CellValue* values, qsizetype count, const int* scales)
{
    // As write(sql, params, false) with each value's toVariant() (rounded
    // to its scale as Database::bindable rounds it), the values' texts
    // written straight into one buffer. A value without a way here leaves
    // the whole statement to that way, before anything is sent.
    auto* conn = static_cast<PGconn*>(connection());
    if (count == 0 || !conn || PQstatus(conn) != CONNECTION_OK)
        return std::nullopt;
    ParamTexts texts;
    texts.reserve(size_t(count), size_t(count) * 16);
    for (qsizetype i = 0; i < count; ++i)
        if (!cellParameterText(values[i], scales ? scales[i] : -1, texts))
            return std::nullopt;
    std::vector<const char*> pointers;
    texts.pointers(pointers);
    int rows = 0;
    if (!counted(m_db.m_statementsRun,
                 [&] { return runTexts(conn, sql, pointers, false, {}, &rows, nullptr, nullptr, false); }))
        return std::nullopt;
    return rows;
}

bool PgEngine::readPostgres(const QString& sql, const Params& params, const std::function<bool(const PgRow&)>& row)
{
    return counted(m_db.m_statementsRun, [&] { return run(sql, params, false, true, row, nullptr); });
}

// --- reads run apart ------------------------------------------------------------------

namespace {

// The worker's own connection to the server (Database::scalarApart).
class PgApart final : public ApartConnection {
public:
    explicit PgApart(PGconn* conn) : m_conn(conn), m_cancel(PQgetCancel(conn)) {}
    ~PgApart() override
    {
        if (m_cancel)
            PQfreeCancel(m_cancel);
        PQfinish(m_conn);
    }

    QVariant scalar(const QString& sql, const Params& params) override
    {
        const int count = int(params.size());
        ParamTexts texts;
        texts.reserve(size_t(count), size_t(count) * 16);
        for (int i = 0; i < count; ++i)
            if (!parameterText(params.at(i), texts))
                throw DbError(QStringLiteral("A value not sent as text"), sql);
        std::vector<const char*> values;
        texts.pointers(values);
        QByteArray name = m_names.value(sql);
        if (name.isEmpty()) {
            if (m_names.size() >= kStatementCacheLimit) {
                PQclear(PQexec(m_conn, "deallocate all"));
                m_names.clear();
            }
            name = "lc_apart_" + QByteArray::number(++m_counter);
            PGresult* prepared = PQprepare(m_conn, name.constData(), numberedPlaceholders(sql).constData(), count, nullptr);
            failOn(prepared, PGRES_COMMAND_OK, sql);
            m_names.insert(sql, name);
        }
        PGresult* res = PQexecPrepared(m_conn, name.constData(), count, values.data(), nullptr, nullptr, 0);
        if (PQresultStatus(res) != PGRES_TUPLES_OK) {
            // Prepared again next time (a table changed since, ...).
            m_names.remove(sql);
            if (PQstatus(m_conn) == CONNECTION_OK)
                PQclear(PQexec(m_conn, QByteArray("deallocate " + name).constData()));
        }
        failOn(res, PGRES_TUPLES_OK, sql);
        QVariant value;
        if (PQntuples(res) > 0 && PQnfields(res) > 0 && !PQgetisnull(res, 0, 0)) {
            const char* text = PQgetvalue(res, 0, 0);
            switch (PQftype(res, 0)) {
            case 20: // int8
            case 21: // int2
            case 23: // int4
                value = QVariant(qlonglong(std::strtoll(text, nullptr, 10)));
                break;
            case 700: // float4
            case 701: // float8
                value = QVariant(std::strtod(text, nullptr));
                break;
            default:
                value = QVariant(QString::fromUtf8(text, PQgetlength(res, 0, 0)));
            }
        }
        PQclear(res);
        return value;
    }

    bool usable() const override { return PQstatus(m_conn) == CONNECTION_OK; }

    void interrupt() override
    {
        char error[256];
        if (m_cancel)
            PQcancel(m_cancel, error, int(sizeof error));
    }

private:
    // Clears a result that is not `expected` and throws its error (a
    // result that is: kept for the caller, but a prepare's is cleared).
    void failOn(PGresult* res, ExecStatusType expected, const QString& sql)
    {
        if (PQresultStatus(res) == expected) {
            if (expected == PGRES_COMMAND_OK)
                PQclear(res);
            return;
        }
        const QString message = QString::fromUtf8(res ? PQresultErrorMessage(res) : PQerrorMessage(m_conn)).trimmed();
        const QString code = res ? QString::fromLatin1(PQresultErrorField(res, PG_DIAG_SQLSTATE)) : QString();
        PQclear(res);
        throw DbError(message, sql, code);
    }

    PGconn* m_conn;
    PGcancel* m_cancel;
    QHash<QString, QByteArray> m_names; // statement text -> prepared name
    quint64 m_counter = 0;              // names are never reused on the connection
};

} // namespace

namespace detail {

std::unique_ptr<ApartConnection> openPgApart(const ConnectionSpec& spec)
{
    const QByteArray host = spec.host.toUtf8();
    const QByteArray port = spec.port > 0 ? QByteArray::number(spec.port) : QByteArray();
    const QByteArray database = spec.databaseName.toUtf8();
    const QByteArray user = spec.userName.toUtf8();
    const QByteArray password = spec.password.toUtf8();
    const QByteArray timeout = QByteArray::number(spec.timeoutSeconds > 0 ? spec.timeoutSeconds : 15);
    std::vector<const char*> keys;
    std::vector<const char*> values;
    auto add = [&](const char* key, const QByteArray& value) {
        if (value.isEmpty())
            return;
        keys.push_back(key);
        values.push_back(value.constData());
    };
    add("host", host);
    add("port", port);
    add("dbname", database);
    add("user", user);
    add("password", password);
    add("connect_timeout", timeout);
    add("client_encoding", QByteArrayLiteral("UTF8"));
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 0);
    if (!conn)
        throw DbError(QStringLiteral("out of memory"));
    auto apart = std::make_unique<PgApart>(conn);
    if (PQstatus(conn) != CONNECTION_OK)
        throw DbError(QString::fromUtf8(PQerrorMessage(conn)).trimmed());
    // The session as the Database's own sets it up (a plan for the values
    // bound, not a generic one).
    PGresult* set = PQexec(conn, "set client_min_messages to warning; set datestyle to 'ISO';"
                                 " set plan_cache_mode to force_custom_plan");
    const bool ok = PQresultStatus(set) == PGRES_COMMAND_OK;
    const QString error = ok ? QString() : QString::fromUtf8(PQresultErrorMessage(set)).trimmed();
    PQclear(set);
    if (!ok)
        throw DbError(error);
    return apart;
}

} // namespace detail

} // namespace lc::db
