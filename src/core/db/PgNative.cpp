#include "core/db/PgNative.h"
#include "core/db/ReadRows.h"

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

// Qt's PostgreSQL driver runs a prepared statement as the text "EXECUTE
// name ('value', ...)", which the server parses and plans like any other
// text. The statements here are prepared once per connection with
// PQprepare and run with PQexecPrepared, their values sent as parameters;
// results are read straight from the PGresult and converted as Qt's driver
// converts them, so callers see the same values either way.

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
    default:
        return QMetaType::fromType<QString>();
    }
}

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

// A bound value as the text PostgreSQL reads it; false for a value this path
// does not send (it then goes through Qt's driver). `isNull` marks NULL.
bool parameterText(const QVariant& v, QByteArray& text, bool& isNull)
{
    isNull = false;
    if (!v.isValid() || v.isNull()) {
        isNull = true;
        return true;
    }
    switch (v.typeId()) {
    case QMetaType::QString: {
        const auto* s = static_cast<const QString*>(v.constData());
        if (s->isNull()) {
            isNull = true;
            return true;
        }
        if (s->contains(QChar(0)))
            throw DbError(Database::nulCharacterMessage());
        text = s->toUtf8();
        return true;
    }
    case QMetaType::Bool:
        text = v.toBool() ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
        return true;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        text = v.toString().toLatin1();
        return true;
    default:
        return false;
    }
}

QVariant dateTimeValue(const char* val)
{
    // As Qt's driver reads it: ISO text, an offset made whole ("+08" ->
    // "+08:00"), in local time.
    QString text = QString::fromLatin1(val);
    if (text.size() < 10)
        return QVariant(QDateTime());
    const QChar sign = text.at(text.size() - 3);
    if (sign == u'-' || sign == u'+')
        text += QStringLiteral(":00");
    return QVariant(QDateTime::fromString(text, Qt::ISODate).toLocalTime());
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

// Runs a prepared statement with the server's plan reuse on for it alone:
// the setting, the statement and the setting restored go in one pipeline,
// each in its own implicit transaction, so that a failed statement still
// has the setting restored. Returns the statement's result (null when the
// pipeline could not be used: the caller runs it plainly).
PGresult* execReusingPlan(PGconn* conn, const char* name, int count, const char* const* values)
{
    if (PQenterPipelineMode(conn) != 1)
        return nullptr;
    const bool sent = PQsendQueryParams(conn, "set plan_cache_mode to auto", 0, nullptr, nullptr, nullptr, nullptr, 0)
                      && PQpipelineSync(conn)
                      && PQsendQueryPrepared(conn, name, count, values, nullptr, nullptr, 0) && PQpipelineSync(conn)
                      && PQsendQueryParams(conn, "set plan_cache_mode to force_custom_plan", 0, nullptr, nullptr,
                                           nullptr, nullptr, 0)
                      && PQpipelineSync(conn);
    // Three commands, each followed by its sync: the statement's result is
    // the second command's.
    PGresult* result = nullptr;
    bool restored = false;
    int command = 0;
    int syncs = 0;
    const int expectedSyncs = sent ? 3 : -1;
    while (syncs != expectedSyncs) {
        PGresult* r = PQgetResult(conn);
        if (!r) {
            // The end of one command's results (or nothing more to read).
            if (PQstatus(conn) != CONNECTION_OK || !sent)
                break;
            continue;
        }
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_PIPELINE_SYNC) {
            ++syncs;
            ++command;
            PQclear(r);
            continue;
        }
        if (command == 1 && !result) {
            result = r;
            continue;
        }
        if (command == 2 && status == PGRES_COMMAND_OK)
            restored = true;
        PQclear(r);
    }
    PQexitPipelineMode(conn);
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

// A value as Qt's driver gives it (PgRow::value).
QVariant valueAt(const PGresult* res, int row, int column)
{
    const Oid type = PQftype(res, column);
    const QMetaType meta = metaTypeOf(type);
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
        return QVariant(qulonglong(std::strtoull(val, nullptr, 10)));
    case QMetaType::Int:
        return QVariant(std::atoi(val));
    case QMetaType::Double: {
        // The connection reads numbers exactly: numeric as its text.
        if (type == kNumeric)
            return QVariant(QString::fromLatin1(val, length));
        bool ok = false;
        const double d = QByteArray::fromRawData(val, length).toDouble(&ok);
        if (ok)
            return QVariant(d);
        if (qstricmp(val, "NaN") == 0)
            return QVariant(qQNaN());
        if (qstricmp(val, "Infinity") == 0)
            return QVariant(qInf());
        if (qstricmp(val, "-Infinity") == 0)
            return QVariant(-qInf());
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
        QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
        PQfreemem(data);
        return QVariant(bytes);
    }
    default:
        return {};
    }
}

bool isStalePlan(const QString& error)
{
    return error.contains(QLatin1String("cached plan must not change result type"));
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

namespace {

// A libpq result served to QSqlQuery, so that Query reads it as it reads
// one of Qt's driver: rows by position, values as PgRow gives them, the
// record with the names and types Qt's driver gives.
class PgResult : public QSqlResult {
public:
    PgResult(const QSqlDriver* driver, PGresult* res) : QSqlResult(driver), m_res(res)
    {
        const bool rows = PQresultStatus(res) == PGRES_TUPLES_OK;
        setSelect(rows);
        setActive(true);
        setForwardOnly(true);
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
    bool reset(const QString&) override { return false; }
    bool fetch(int i) override
    {
        if (i < 0 || i >= PQntuples(m_res))
            return false;
        setAt(i);
        return true;
    }
    bool fetchFirst() override { return fetch(0); }
    bool fetchLast() override { return fetch(PQntuples(m_res) - 1); }
    int size() override { return isSelect() ? PQntuples(m_res) : -1; }
    int numRowsAffected() override { return std::atoi(PQcmdTuples(m_res)); }
    QSqlRecord record() const override { return m_record; }

private:
    PGresult* m_res;
    QSqlRecord m_record;
};

} // namespace

std::optional<PgResultView> PgResultView::of(const QSqlQuery& q)
{
    const auto* result = dynamic_cast<const PgResult*>(q.result());
    if (!result)
        return std::nullopt;
    return PgResultView(result->pgResult());
}

PgResultView::Kind PgResultView::kind(int column) const
{
    const Oid type = PQftype(static_cast<const PGresult*>(m_result), column);
    if (type == kNumeric)
        return Kind::Numeric;
    switch (metaTypeOf(type).id()) {
    case QMetaType::QString:
        return Kind::Text;
    case QMetaType::Int:
        return Kind::Int32;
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

std::optional<Query> Database::queryPostgres(const QString& sql, const Params& params, bool prebound)
{
    // Counted by run(), its caller.
    if (params.isEmpty())
        return std::nullopt;
    void* kept = nullptr;
    if (!runPostgres(sql, params, prebound, true, {}, nullptr, &kept) || !kept)
        return std::nullopt;
    auto* result = new PgResult(qt().driver(), static_cast<PGresult*>(kept));
    return Query(QSqlQuery(result));
}

// --- statements ---------------------------------------------------------------

void Database::forgetPostgresStatements(bool connectionGone)
{
    if (connectionGone) {
        // The server dropped them with the session.
        m_pg->names.clear();
        m_pg->stale.clear();
        m_pg->held.clear();
        m_pg->ahead.clear();
        PgNative::forgetFetched(*this);
        m_pg->conn = nullptr;
        return;
    }
    // The schema changed: a statement prepared before may name what is gone
    // or read other columns now. They are deallocated when the connection
    // is next idle (a failed transaction refuses it).
    for (const QByteArray& name : std::as_const(m_pg->names))
        m_pg->stale << name;
    m_pg->names.clear();
    m_pg->ahead.clear();
}

bool Database::runPostgres(const QString& sql, const Params& params, bool prebound, bool read,
                           const std::function<bool(const PgRow&)>& row, int* rowsChanged, void** kept)
{
    if (m_spec.kind != DbKind::PostgreSQL || !isOpen())
        return false;
    if (!m_pg->conn) {
        const QVariant handle = qt().driver() ? qt().driver()->handle() : QVariant();
        // The driver names the type after libpq's struct (pg_conn*).
        if (!handle.isValid()
            || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
            return false;
        m_pg->conn = *static_cast<PGconn* const*>(handle.constData());
    }
    auto* conn = static_cast<PGconn*>(m_pg->conn);
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return false;

    // The values as texts (NULL as a null pointer); a value of a kind not
    // sent here takes Qt's path, before anything runs.
    const int count = int(params.size());
    std::vector<QByteArray> texts(static_cast<size_t>(count));
    std::vector<const char*> values(static_cast<size_t>(count), nullptr);
    try {
        for (int i = 0; i < count; ++i) {
            bool isNull = false;
            if (!parameterText(prebound ? params.at(i) : bindable(params.at(i)), texts[size_t(i)], isNull))
                return false;
            if (!isNull)
                values[size_t(i)] = texts[size_t(i)].constData();
        }
    } catch (...) {
        // Refused before it ran: held writes go first, and the server's
        // refusal of one of them is reported before this one.
        PgNative::send(*this);
        throw;
    }

    discardLeftResult(conn);
    if (!m_pg->stale.isEmpty() && m_pg->held.empty() && PQtransactionStatus(conn) == PQTRANS_IDLE) {
        QByteArray drop;
        for (const QByteArray& name : std::as_const(m_pg->stale))
            drop += "deallocate " + name + ';';
        m_pg->stale.clear();
        PQclear(PQexec(conn, drop.constData()));
    }

    const int recoveries = m_recoveries;
    for (int attempt = 0;; ++attempt) {
        QString error;
        QString code;
        // Read ahead with the statement before (Database::readAhead), or run now.
        PGresult* res = attempt == 0 ? static_cast<PGresult*>(PgNative::takeFetched(*this, sql, count, values.data()))
                                     : nullptr;
        if (!res) {
            auto it = m_pg->names.constFind(sql);
            QByteArray name;
            if (it != m_pg->names.constEnd()) {
                name = *it;
            } else {
                // Held writes run before this statement is prepared (a text the
                // server refuses is reported after them, as in their order).
                if (!m_pg->held.empty())
                    PgNative::sendWith(*this, conn, nullptr, 0, nullptr);
                if (m_pg->names.size() >= 2000)
                    forgetPostgresStatements(false);
                name = "lc_pq_" + QByteArray::number(++m_pg->counter);
                res = PQprepare(conn, name.constData(), numberedPlaceholders(sql).constData(), count, nullptr);
                if (PQresultStatus(res) == PGRES_COMMAND_OK) {
                    m_pg->names.insert(sql, name);
                    PQclear(res);
                    res = nullptr;
                }
            }
            if (!res && (!m_pg->held.empty() || !m_pg->ahead.empty()))
                res = static_cast<PGresult*>(PgNative::sendWith(*this, conn, name.constData(), count, values.data()));
            if (!res && t_reusedPlans == this && m_depth == 0)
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
        if (attempt == 0 && m_depth == 0 && isStalePlan(error) && m_pg->names.contains(sql)) {
            m_pg->stale << m_pg->names.take(sql);
            PQclear(PQexec(conn, QByteArray("deallocate " + m_pg->stale.takeLast()).constData()));
            continue;
        }
        const DbError failure(error, sql, code);
        const bool lost = PQstatus(conn) != CONNECTION_OK || isConnectionFailure(error);
        if (!lost)
            throw failure;
        const DbError said = lostConnectionError(failure);
        if (!m_reconnect)
            throw said;
        dropLostConnection();
        if (reopenLostConnection())
            ++m_recoveries;
        // A plain read outside a transaction runs once more on the reopened
        // connection, as query() does; a write never.
        if (!read || attempt > 0 || m_recoveries == recoveries || !isOpen() || m_depth != 0)
            throw said;
        if (!isPlainRead(sql))
            throw said;
        return runPostgres(sql, params, prebound, read, row, rowsChanged, kept);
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

bool Database::PgNative::keep(Database& db, const QString& sql, const Params& params, bool prebound, Held& held)
{
    const auto it = db.m_pg->names.constFind(sql);
    if (it == db.m_pg->names.constEnd())
        return false;
    held.sql = sql;
    held.name = *it;
    const auto count = size_t(params.size());
    held.values.resize(count);
    held.nulls.resize(count);
    for (size_t i = 0; i < count; ++i) {
        bool isNull = false;
        const qsizetype at = qsizetype(i);
        if (!parameterText(prebound ? params.at(at) : db.bindable(params.at(at)), held.values[i], isNull))
            return false;
        held.nulls[i] = isNull ? 1 : 0;
    }
    return true;
}

bool Database::PgNative::hold(Database& db, const QString& sql, const Params& params, bool prebound, bool lock)
{
    if (t_holding != &db || db.m_spec.kind != DbKind::PostgreSQL || !db.isOpen())
        return false;
    if (db.m_depth == 0 && sql != QLatin1String("begin"))
        return false;
    if (!holdable(sql, !params.isEmpty(), lock))
        return false;
    auto* conn = static_cast<PGconn*>(db.m_pg->conn);
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return false;
    // What was read ahead came before this write.
    forgetFetched(db);
    Held held;
    held.sql = sql;
    if (params.isEmpty()) {
        held.text = sql.toUtf8();
    } else {
        // A text not prepared yet runs now (its first run prepares it,
        // after what is held); so does a value of a kind sent through Qt's
        // path, which sends what is held first.
        try {
            if (!keep(db, sql, params, prebound, held))
                return false;
        } catch (...) {
            // Refused here (a NUL character): an earlier held write that
            // the server refuses is reported first, as in their order.
            send(db);
            throw;
        }
    }
    ++db.m_statementsRun;
    db.m_pg->held.push_back(std::move(held));
    return true;
}

void Database::PgNative::send(Database& db)
{
    if (db.m_spec.kind != DbKind::PostgreSQL || !db.m_pg)
        return;
    forgetFetched(db);
    // Reads ahead go with a statement through libpq only.
    db.m_pg->ahead.clear();
    if (db.m_pg->held.empty())
        return;
    sendWith(db, db.m_pg->conn, nullptr, 0, nullptr);
}

bool Database::PgNative::sendWithHeld(Database& db, const QString& sql, const Params& params)
{
    if (db.m_spec.kind != DbKind::PostgreSQL || db.m_pg->held.empty() || !params.isEmpty())
        return false;
    // The transaction's commit (its depth is 0 by now); a savepoint is held
    // itself (Transaction).
    if (sql != QLatin1String("commit"))
        return false;
    Held statement;
    statement.sql = sql;
    statement.text = sql.toUtf8();
    db.m_pg->held.push_back(std::move(statement));
    ++db.m_statementsRun;
    send(db);
    return true;
}

bool Database::PgNative::drop(Database& db, const QString& savepoint)
{
    forgetFetched(db);
    db.m_pg->ahead.clear();
    std::vector<Held>& held = db.m_pg->held;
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
        finishSent(db);
        held.clear();
    }
    return false;
}

bool Database::PgNative::sendHeld(void* connection, const Held& h, std::vector<const char*>& values)
{
    auto* conn = static_cast<PGconn*>(connection);
    if (h.name.isEmpty())
        return PQsendQueryParams(conn, h.text.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
    values.assign(h.values.size(), nullptr);
    for (size_t i = 0; i < h.values.size(); ++i)
        if (!h.nulls[i])
            values[i] = h.values[i].constData();
    return PQsendQueryPrepared(conn, h.name.constData(), int(values.size()), values.data(), nullptr, nullptr, 0) == 1;
}

void Database::PgNative::sendEarly(Database& db)
{
    if (db.m_spec.kind != DbKind::PostgreSQL || !db.m_pg || db.m_pg->held.empty() || db.m_pg->held.back().sent)
        return;
    auto* conn = static_cast<PGconn*>(db.m_pg->conn);
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return;
    discardLeftResult(conn);
    if (PQpipelineStatus(conn) == PQ_PIPELINE_OFF && PQenterPipelineMode(conn) != 1)
        return;
    std::vector<const char*> values;
    for (Held& h : db.m_pg->held) {
        if (h.sent)
            continue;
        // One that does not go stays for the round trip, which reports it.
        if (!sendHeld(conn, h, values))
            break;
        h.sent = true;
    }
    PQflush(conn);
}

void Database::PgNative::finishSent(Database& db)
{
    auto* conn = static_cast<PGconn*>(db.m_pg ? db.m_pg->conn : nullptr);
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

Database::PgNative::~PgNative()
{
    for (Fetched& f : fetched)
        PQclear(static_cast<PGresult*>(f.result));
}

void Database::PgNative::forgetFetched(Database& db)
{
    for (Fetched& f : db.m_pg->fetched)
        PQclear(static_cast<PGresult*>(f.result));
    db.m_pg->fetched.clear();
}

void* Database::PgNative::takeFetched(Database& db, const QString& sql, int count, const char* const* values)
{
    std::vector<Fetched>& fetched = db.m_pg->fetched;
    if (fetched.empty())
        return nullptr;
    const Held& read = fetched.front().read;
    bool same = read.sql == sql && int(read.values.size()) == count;
    for (int i = 0; same && i < count; ++i) {
        const size_t at = size_t(i);
        same = values[i] ? !read.nulls[at] && read.values[at] == values[i] : read.nulls[at] != 0;
    }
    if (!same) {
        forgetFetched(db);
        return nullptr;
    }
    void* result = fetched.front().result;
    fetched.erase(fetched.begin());
    return result;
}

std::optional<int> Database::PgNative::shortfallOf(const QString& error)
{
    static const QRegularExpression mark(QStringLiteral("\\blc_shortfall:([0-9]+)"));
    const QRegularExpressionMatch m = mark.match(error);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toInt();
}

bool Database::PgNative::failedTransaction(const Database& db)
{
    const auto* conn = static_cast<const PGconn*>(db.m_pg ? db.m_pg->conn : nullptr);
    return conn && PQtransactionStatus(conn) == PQTRANS_INERROR;
}

void* Database::PgNative::sendWith(Database& db, void* connection, const char* name, int count,
                                   const char* const* values)
{
    auto* conn = static_cast<PGconn*>(connection);
    forgetFetched(db);
    std::vector<Held> held;
    held.swap(db.m_pg->held);
    // Reads ahead go after a statement only.
    std::vector<Held> ahead;
    if (name)
        ahead.swap(db.m_pg->ahead);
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
        sent = sent && (h.sent || sendHeld(conn, h, heldValues));
    if (sent && name)
        sent = PQsendQueryPrepared(conn, name, count, values, nullptr, nullptr, 0) == 1;
    for (const Held& h : ahead)
        sent = sent && sendHeld(conn, h, heldValues);
    if (sent)
        sent = PQpipelineSync(conn) == 1;
    // Each command's results end with a null; the sync's own result ends
    // the round trip. After a failed command the rest report "aborted".
    if (pipelined) {
        int command = 0;
        for (;;) {
            PGresult* r = PQgetResult(conn);
            if (!r) {
                if (!sent || PQstatus(conn) != CONNECTION_OK)
                    break;
                ++command;
                continue;
            }
            if (PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
                PQclear(r);
                break;
            }
            if (command >= commands) {
                PQclear(r);
                continue;
            }
            PGresult*& kept = results[size_t(command)];
            if (PQresultStatus(r) == PGRES_SINGLE_TUPLE) {
                kept = joinRow(kept, r);
                continue;
            }
            if (!kept) {
                kept = r;
                continue;
            }
            // The end of rows that came one at a time (joinRow): the
            // result that carries the command's status takes them.
            if (PQresultStatus(r) == PGRES_TUPLES_OK && PQnfields(r) == PQnfields(kept))
                appendRows(r, kept);
            PQclear(kept);
            kept = r;
        }
        PQexitPipelineMode(conn);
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
        const bool lost = !conn || PQstatus(conn) != CONNECTION_OK || isConnectionFailure(error);
        if (!lost)
            throw failure;
        const DbError said = lostConnectionError(failure);
        if (db.m_reconnect) {
            db.dropLostConnection();
            if (db.reopenLostConnection())
                ++db.m_recoveries;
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
            db.m_pg->fetched.push_back({std::move(ahead[i]), r});
        else
            PQclear(r);
    }
    return result ? result : PQmakeEmptyPGresult(conn, PGRES_FATAL_ERROR);
}

void Database::readAhead(const QList<Read>& reads)
{
    if (m_spec.kind != DbKind::PostgreSQL || m_depth == 0 || !isOpen() || !m_pg->conn)
        return;
    for (const Read& read : reads) {
        PgNative::Held kept;
        try {
            if (!PgNative::keep(*this, read.sql, read.params, false, kept))
                return;
        } catch (const DbError&) {
            return; // refused when it runs
        }
        m_pg->ahead.push_back(std::move(kept));
    }
}

void Database::lockRows(const QString& sql, const Params& params, const std::function<void(const PgRow&)>& rows)
{
    if (m_spec.kind == DbKind::PostgreSQL && PgNative::hold(*this, sql, params, false, true)) {
        m_pg->held.back().rows = rows;
        return;
    }
    if (rows && readPostgres(sql, params, [&rows](const PgRow& row) {
            rows(row);
            return true;
        }))
        return;
    query(sql, params);
}

void Database::execExpecting(const QString& sql, const Params& params, int rows, const Shortfall& shortfall)
{
    if (m_spec.kind != DbKind::PostgreSQL) {
        const int changed = exec(sql, params);
        if (changed != rows)
            throw DbError(shortfall(changed), sql);
        return;
    }
    // PostgreSQL: the server checks the count, so that a held write that
    // goes with the commit fails the transaction instead of being found
    // short after it is stored. A shortfall fails the statement with its
    // count in the error (PgNative::shortfallOf).
    const QString checked = QStringLiteral("with lc_written as (") + sql
                            + QStringLiteral(" returning 1) select cast(case when count(*)=cast(? as integer) then '0' "
                                             "else 'lc_shortfall:'||count(*) end as integer) from lc_written");
    Params withRows = params;
    withRows << rows;
    if (PgNative::hold(*this, checked, withRows, false)) {
        m_pg->held.back().expectedRows = rows;
        m_pg->held.back().shortfall = shortfall;
        return;
    }
    try {
        exec(checked, withRows);
    } catch (const DbError& e) {
        if (const std::optional<int> changed = PgNative::shortfallOf(e.message()))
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
    if (db.kind() != DbKind::PostgreSQL)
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
    Database::PgNative::send(m_db);
}

void HeldWrites::sendNow(Database& db)
{
    Database::PgNative::sendEarly(db);
}

ReusedPlans::ReusedPlans(const Database& db) : m_previous(t_reusedPlans)
{
    t_reusedPlans = &db;
}

ReusedPlans::~ReusedPlans()
{
    t_reusedPlans = m_previous;
}

std::optional<int> Database::writePostgres(const QString& sql, const Params& params, bool prebound)
{
    // Transaction control and settings (no values) go as they are.
    if (params.isEmpty())
        return std::nullopt;
    int rows = 0;
    if (!counted(m_statementsRun, [&] { return runPostgres(sql, params, prebound, false, {}, &rows); }))
        return std::nullopt;
    return rows;
}

bool Database::readPostgres(const QString& sql, const Params& params, const std::function<bool(const PgRow&)>& row)
{
    return counted(m_statementsRun, [&] { return runPostgres(sql, params, false, true, row, nullptr); });
}

} // namespace lc::db
