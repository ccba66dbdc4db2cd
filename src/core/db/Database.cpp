#include "core/db/Database.h"
#include "core/db/PgNative.h"
#include "core/db/ReadRows.h"
#include "core/db/SchemaLookups.h"
#include "core/db/SqliteJournalFiles.h"

#include "platform/SafeWrite.h"

#include <QAtomicInt>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QStringEncoder>
#include <QThread>
#include <QVarLengthArray>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <mutex>
#include <utility>

namespace lc::db {

namespace {

QAtomicInt g_connectionCounter;

QString errorText(const QSqlError& e)
{
    QString t = e.databaseText().trimmed();
    if (t.isEmpty())
        t = e.text().trimmed();
    if (t.isEmpty())
        t = e.driverText().trimmed();
    return t;
}

// The error of a statement with the server's code (SQLSTATE on PostgreSQL).
DbError statementError(const QSqlError& e, const QString& sql)
{
    return DbError(errorText(e), sql, e.nativeErrorCode());
}

bool isSchemaChange(const QString& sql)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(create|alter|drop)\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(sql).hasMatch();
}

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

// A statement that only reads, so running it again after a reconnect
// changes nothing.
bool isPlainRead(const QString& sql)
{
    static const QRegularExpression read(QStringLiteral("^\\s*select\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression effects(QStringLiteral("\\b(nextval|setval|into)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    return read.match(sql).hasMatch() && !effects.match(sql).hasMatch();
}

// ---------------------------------------------------------------------------

ConnectionSpec ConnectionSpec::sqlite(const QString& path, bool create)
{
    ConnectionSpec s;
    s.kind = DbKind::SQLite;
    s.filePath = path;
    s.createIfMissing = create;
    return s;
}

ConnectionSpec ConnectionSpec::postgres(const QString& host, int port, const QString& database,
                                        const QString& user, const QString& password)
{
    ConnectionSpec s;
    s.kind = DbKind::PostgreSQL;
    s.host = host;
    s.port = port;
    s.databaseName = database;
    s.userName = user;
    s.password = password;
    return s;
}

QString ConnectionSpec::describe() const
{
    if (kind == DbKind::SQLite)
        return QStringLiteral("SQLite ") + filePath;
    return QStringLiteral("PostgreSQL %1@%2:%3/%4")
        .arg(userName, host.isEmpty() ? QStringLiteral("localhost") : host)
        .arg(port > 0 ? port : 5432)
        .arg(databaseName);
}

// ---------------------------------------------------------------------------

Query::~Query()
{
    release();
}

Query::Query(Query&& other) noexcept
    : m_query(std::move(other.m_query)), m_owner(std::exchange(other.m_owner, nullptr)),
      m_cacheKey(std::move(other.m_cacheKey))
{
}

Query& Query::operator=(Query&& other) noexcept
{
    if (this != &other) {
        release();
        m_query = std::move(other.m_query);
        m_owner = std::exchange(other.m_owner, nullptr);
        m_cacheKey = std::move(other.m_cacheKey);
    }
    return *this;
}

void Query::release()
{
    if (m_owner && m_query)
        m_owner->giveBack(std::move(m_query), m_cacheKey);
    m_query.reset();
    m_owner = nullptr;
}

int Query::indexOf(const QString& column) const
{
    const int i = m_query->record().indexOf(column); // case-insensitive
    if (i < 0)
        throw DbError(QStringLiteral("查询结果中没有列：%1").arg(column));
    return i;
}

QVariant Query::value(const QString& column) const
{
    return m_query->value(indexOf(column));
}

bool Query::isNull(const QString& column) const
{
    return m_query->isNull(indexOf(column));
}

QString Query::text(const QString& column) const
{
    const QVariant v = value(column);
    if (v.metaType().id() == QMetaType::QDateTime)
        return storedDateTimeText(v.toDateTime());
    return v.toString();
}

qint64 Query::integer(const QString& column) const
{
    const QVariant v = value(column);
    if (v.isNull())
        return 0;
    if (v.metaType().id() == QMetaType::QString)
        return Decimal::fromString(v.toString()).toInt64();
    return v.toLongLong();
}

Decimal Query::decimal(const QString& column, int scale) const
{
    const Decimal d = Decimal::fromVariant(value(column));
    return scale >= 0 ? d.rounded(scale) : d;
}

QDateTime Query::dateTime(const QString& column) const
{
    return parseStoredDateTime(value(column));
}

QByteArray Query::bytes(const QString& column) const
{
    return value(column).toByteArray();
}

// ---------------------------------------------------------------------------

Database::Database(const ConnectionSpec& spec)
    : m_spec(spec), m_dialect(spec.kind),
      m_connectionName(QStringLiteral("lc_db_%1").arg(g_connectionCounter.fetchAndAddRelaxed(1))),
      m_pg(std::make_unique<PgNative>())
{
}

Database::~Database()
{
    close();
}

QSqlDatabase Database::qt() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

bool Database::isOpen() const
{
    return QSqlDatabase::contains(m_connectionName) && qt().isOpen();
}

void Database::open()
{
    close();
    const int timeout = m_spec.timeoutSeconds > 0 ? m_spec.timeoutSeconds : 15;
    if (m_spec.kind == DbKind::SQLite) {
        if (m_spec.filePath.isEmpty())
            throw DbError(QStringLiteral("没有指定数据库文件！"));
        if (!m_spec.createIfMissing && !QFile::exists(m_spec.filePath))
            throw DbError(QStringLiteral("数据库%1不存在！").arg(m_spec.filePath));
        if (m_spec.createIfMissing)
            createPrivateFile(m_spec.filePath);  // mode 0600, which its -wal/-shm files take too
        setUpSqliteJournals();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        db.setDatabaseName(m_spec.filePath);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(timeout * 1000));
        db.setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!db.open()) {
            const QString err = errorText(db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connectionName);
            throw DbError(err);
        }
        m_sqliteHandle = sqliteHandleOf(db);
        static std::atomic<quint64> openings{0};
        m_sqliteOpening = ++openings;
        exec(m_spec.writeAheadLog ? QStringLiteral("pragma journal_mode=WAL")
                                  : QStringLiteral("pragma journal_mode=DELETE"));
        exec(QStringLiteral("pragma synchronous=NORMAL"));
        m_sqliteUtf8 = scalar(QStringLiteral("pragma encoding")).toString() == QLatin1String("UTF-8");
    } else {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
        db.setHostName(m_spec.host);
        if (m_spec.port > 0)
            db.setPort(m_spec.port);
        db.setDatabaseName(m_spec.databaseName);
        db.setUserName(m_spec.userName);
        db.setPassword(m_spec.password);
        db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(timeout));
        db.setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!db.open()) {
            const QString err = errorText(db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connectionName);
            throw DbError(err);
        }
        exec(QStringLiteral("set client_min_messages to warning"));
        // Statements are prepared once and kept; a generic plan would ignore
        // the bound values (a category prefix, a search text) and can read a
        // whole table where the values' own plan uses an index.
        exec(QStringLiteral("set plan_cache_mode to force_custom_plan"));
    }
    m_depth = 0;
    m_lost = false;
    clearSchemaCache();
}

void Database::close()
{
    // Statements go before their connection.
    forgetPostgresStatements(true);
    m_statements.clear();
    finalizeSqliteStatements();
    finalizeSqliteReads();
    m_sqliteHandle = nullptr;
    m_retired.clear();
    m_schemaChangedInTransaction = false;
    clearSchemaCache();
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_depth = 0;
    m_lost = false;
    clearSchemaCache();
}

// --- lost connections -------------------------------------------------------------

bool Database::isConnectionFailure(const QString& message)
{
    static const QLatin1String words[] = {
        QLatin1String("server closed the connection"), QLatin1String("no connection to the server"),
        QLatin1String("terminating connection"),       QLatin1String("connection to server"),
        QLatin1String("could not connect"),            QLatin1String("could not receive data from server"),
        QLatin1String("could not send data to server"), QLatin1String("connection has been closed unexpectedly"),
        QLatin1String("Connection refused"),
    };
    if (message.contains(QStringLiteral("连接失败")) || message == lostConnectionMessage())
        return true;
    for (const QLatin1String& w : words)
        if (message.contains(w, Qt::CaseInsensitive))
            return true;
    return false;
}

void Database::dropLostConnection()
{
    // The transactions still open unwind themselves (their rollback finds
    // no connection); until then the depth stays.
    const int depth = m_depth;
    close();
    m_depth = depth;
    m_lost = true;
}

QString lostConnectionMessage()
{
    return QStringLiteral("数据库连接已断开，请稍后重试！");
}

DbError lostConnectionError(const DbError& e)
{
    // The server's or the client library's words (English, or translated)
    // go to the log; the user reads the program's.
    qWarning("lanchuan: the database connection was lost: %s", qUtf8Printable(e.message()));
    return DbError(lostConnectionMessage(), e.sql(), e.code());
}

void Database::loseCommitAnswer()
{
    dropLostConnection();
    if (reopenLostConnection())
        ++m_recoveries;
    throw DbError(lostConnectionMessage(), QStringLiteral("commit"));
}

bool Database::reopenLostConnection()
{
    if (!m_lost || !m_reconnect || m_depth != 0)
        return false;
    const bool reopened = m_reconnect(*this) && isOpen();
    m_lost = !reopened;
    return reopened;
}

QString Database::nulCharacterMessage()
{
    return QStringLiteral("文本中含有不允许的空字符！");
}

namespace {

// A date-time's stored text ("yyyy-MM-dd HH:mm:ss") written digit by digit:
// the locale's formatter costs more than the statement that binds the
// value. Only for a date-time with that form (hasStoredDateTimeForm).
constexpr qsizetype kStoredDateTimeLength = 19;

bool hasStoredDateTimeForm(const QDateTime& dt)
{
    if (!dt.isValid())
        return false;
    const int year = dt.date().year();
    return year >= 1 && year <= 9999;
}

template <class Char>
void writeStoredDateTime(const QDateTime& dt, Char (&text)[kStoredDateTimeLength])
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    auto put = [&text](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = Char('0' + value % 10);
    };
    put(0, d.year(), 4);
    text[4] = Char('-');
    put(5, d.month(), 2);
    text[7] = Char('-');
    put(8, d.day(), 2);
    text[10] = Char(' ');
    put(11, t.hour(), 2);
    text[13] = Char(':');
    put(14, t.minute(), 2);
    text[16] = Char(':');
    put(17, t.second(), 2);
}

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

// A decimal as a statement binds it, rounded to the column's scale (none
// when negative): PostgreSQL gets its exact text; SQLite, which keeps
// numbers as integers or binary doubles, the value its numeric affinity
// would make of that text.
QVariant boundDecimal(Decimal d, int scale, DbKind kind)
{
    if (scale >= 0)
        d = d.rounded(scale);
    if (kind == DbKind::PostgreSQL)
        return d.toString();
    qint64 whole = 0;
    double real = 0;
    if (sqliteNumber(d, whole, real))
        return whole;
    return real;
}

} // namespace

QVariant Database::bindable(const QVariant& value, int scale) const
{
    if (!value.isValid())
        return value;
    const int type = value.metaType().id();
    if (type == QMetaType::QString) {
        // Neither kind keeps such a text intact: PostgreSQL refuses it with a
        // driver error, SQLite cuts it short when it is read.
        const auto* text = static_cast<const QString*>(value.constData());
        if (text->contains(QChar(0)))
            throw DbError(nulCharacterMessage());
        if (scale < 0 || text->isEmpty())
            return value; // a text bound as it is
    }
    // A decimal, or a text of digits for a column with a scale.
    if (type == QMetaType::QString || value.metaType() == QMetaType::fromType<Decimal>())
        return boundDecimal(Decimal::fromVariant(value), scale, m_spec.kind);
    if (scale >= 0 && (type == QMetaType::Double || type == QMetaType::Float)) {
        return bindable(QVariant::fromValue(Decimal::fromDouble(value.toDouble())), scale);
    }
    switch (type) {
    case QMetaType::QDateTime:
        return value.isNull() ? QVariant() : QVariant(storedDateTimeText(value.toDateTime()));
    case QMetaType::QDate:
        return value.isNull() ? QVariant() : QVariant(value.toDate().toString(QStringLiteral("yyyy-MM-dd")));
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    default:
        return value;
    }
}

// --- statements -------------------------------------------------------------

namespace {
// More distinct texts than this and the cache starts again.
constexpr int kStatementCacheLimit = 2000;

bool isStaleCachedPlan(const QString& error)
{
    return error.contains(QLatin1String("cached plan must not change result type"));
}
} // namespace

std::shared_ptr<QSqlQuery> Database::newStatement(const QString& sql)
{
    auto q = std::make_shared<QSqlQuery>(qt());
    q->setForwardOnly(true);
    if (!q->prepare(sql))
        throw statementError(q->lastError(), sql);
    return q;
}

Query Database::run(const QString& sql, const Params& params, bool prebound)
{
    ++m_statementsRun;
    if (!isOpen()) {
        // Closed by close() the connection is gone from Qt's list; still
        // there but closed, it ended without us (the server ended it, the
        // network dropped it, the client library gave it up): it is lost.
        if (QSqlDatabase::contains(m_connectionName) && !m_lost)
            dropLostConnection();
        if (!reopenLostConnection())
            throw DbError(m_lost ? lostConnectionMessage() : QStringLiteral("数据库没有连接！"), sql);
    }
    try {
        return runOnConnection(sql, params, prebound);
    } catch (const DbError& e) {
        // The failed statement has gone back to the cache by now, which
        // closing the connection empties first. A connection the failure
        // ended is lost whatever the message says (the server's and the
        // client library's texts may be translated).
        if (!isConnectionFailure(e.message()) && isOpen())
            throw;
        const DbError said = lostConnectionError(e);
        if (!m_reconnect)
            throw said;
        dropLostConnection();
        if (reopenLostConnection())
            ++m_recoveries;
        throw said;
    }
}

Query Database::runOnConnection(const QString& sql, const Params& params, bool prebound)
{
    if (m_spec.kind == DbKind::PostgreSQL) {
        // Through libpq, writes held by HeldWrites go in the statement's
        // round trip; before a statement of Qt's driver, on their own.
        if (std::optional<Query> q = queryPostgres(sql, params, prebound))
            return std::move(*q);
        PgNative::send(*this);
    }
    // PostgreSQL cannot prepare transaction control or DDL, and a statement
    // without values goes there in one round trip anyway.
    const bool prepared = !params.isEmpty() || (m_spec.kind == DbKind::SQLite && !isSchemaChange(sql));
    for (int attempt = 0;; ++attempt) {
        Query result(this, nullptr, QString());
        if (!prepared) {
            result.m_query = std::make_shared<QSqlQuery>(qt());
            result.m_query->setForwardOnly(true);
            if (!result.m_query->exec(sql))
                throw statementError(result.m_query->lastError(), sql);
            return result;
        }
        auto it = m_statements.constFind(sql);
        if (it == m_statements.constEnd()) {
            auto q = newStatement(sql);
            if (m_statements.size() >= kStatementCacheLimit)
                clearStatementCache();
            m_statements.insert(sql, q);
            result.m_query = std::move(q);
            result.m_cacheKey = sql;
        } else if (it->use_count() == 1) {
            result.m_query = *it;
            result.m_cacheKey = sql;
        } else {
            // The cached statement is still being read (a nested run of the
            // same text): this run gets its own.
            result.m_query = newStatement(sql);
        }
        for (int i = 0; i < params.size(); ++i)
            result.m_query->bindValue(i, prebound ? params.at(i) : bindable(params.at(i)));
        if (result.m_query->exec())
            return result;
        const QSqlError error = result.m_query->lastError();
        // Another connection changed a table under a cached statement: outside
        // a transaction it is prepared again once.
        if (attempt == 0 && !result.m_cacheKey.isEmpty() && m_depth == 0 && isStaleCachedPlan(errorText(error))) {
            retire(m_statements.take(sql));
            continue;
        }
        throw statementError(error, sql);
    }
}

void Database::giveBack(std::shared_ptr<QSqlQuery>&& q, const QString& cacheKey)
{
    if (!q)
        return;
    if (!cacheKey.isEmpty()) {
        auto it = m_statements.constFind(cacheKey);
        if (it != m_statements.constEnd() && *it == q) {
            q->finish(); // stays prepared; a SQLite statement ends its read
            q.reset();
            return;
        }
    }
    retire(std::move(q));
}

void Database::retire(std::shared_ptr<QSqlQuery>&& q)
{
    // Dropping a prepared statement deallocates it on the server, which a
    // failed PostgreSQL transaction refuses: it would stay there for good.
    if (q && q.use_count() == 1 && m_spec.kind == DbKind::PostgreSQL && m_depth > 0)
        m_retired.push_back(std::move(q));
    q.reset();
}

void Database::transactionEnded(bool committed)
{
    // Statements prepared after DDL that was rolled back may name what is
    // gone again.
    if (!committed && m_schemaChangedInTransaction)
        clearStatementCache();
    if (m_depth == 0)
        m_schemaChangedInTransaction = false;
    // The transaction can run statements again (or there is none): the
    // statements kept for it can be deallocated now.
    m_retired.clear();
}

void Database::clearStatementCache()
{
    forgetPostgresStatements(false);
    finalizeSqliteStatements();
    if (m_sqliteReadsActive == 0)
        finalizeSqliteReads();
    auto statements = std::move(m_statements);
    m_statements.clear();
    for (auto it = statements.begin(); it != statements.end(); ++it)
        retire(std::move(*it));
    clearSchemaCache();
    // SQLite prepares against the schema it read last and only notices a
    // change made elsewhere when the statement runs; the driver then reads
    // more columns than it made room for. A read of the schema table brings
    // the connection's schema up to date first.
    if (m_spec.kind == DbKind::SQLite && isOpen())
        scalar(QStringLiteral("select count(*) from sqlite_master"));
}

int Database::cachedStatementCount() const
{
    return int(m_statements.size() + m_sqliteStatements.size() + m_pg->names.size());
}

namespace {
std::atomic<quint64> g_schemaLookups{1};
} // namespace

quint64 schemaLookupGeneration()
{
    return g_schemaLookups.load(std::memory_order_relaxed);
}

void Database::clearSchemaCache()
{
    g_schemaLookups.fetch_add(1, std::memory_order_relaxed);
    m_columns.clear();
    m_columnOrder.clear();
    m_rowStatements.clear();
}

void Database::schemaChanged()
{
    clearStatementCache();
    if (m_depth > 0)
        m_schemaChangedInTransaction = true;
}

int Database::exec(const QString& sql, const Params& params)
{
    if (m_spec.kind == DbKind::SQLite)
        if (const std::optional<int> rows = writeSqlite(sql, params, false))
            return *rows;
    if (m_spec.kind == DbKind::PostgreSQL) {
        // The commit goes in the round trip of what is held, and answers
        // for all of it.
        if (PgNative::sendWithHeld(*this, sql, params))
            return 0;
        if (const std::optional<int> rows = writePostgres(sql, params, false))
            return *rows;
    }
    int rows = 0;
    {
        Query q = run(sql, params);
        rows = q.qt().numRowsAffected();
    }
    if (isSchemaChange(sql))
        schemaChanged();
    return rows;
}

void Database::execHeld(const QString& sql, const Params& params)
{
    if (m_spec.kind == DbKind::PostgreSQL && PgNative::hold(*this, sql, params, false))
        return;
    exec(sql, params);
}

int Database::write(const QString& sql, const Params& params, bool prebound)
{
    if (m_spec.kind == DbKind::SQLite)
        if (const std::optional<int> rows = writeSqlite(sql, params, prebound))
            return *rows;
    if (m_spec.kind == DbKind::PostgreSQL)
        if (const std::optional<int> rows = writePostgres(sql, params, prebound))
            return *rows;
    return run(sql, params, prebound).qt().numRowsAffected();
}

void Database::writeHeld(const QString& sql, const Params& params, bool prebound)
{
    if (m_spec.kind == DbKind::PostgreSQL && PgNative::hold(*this, sql, params, prebound))
        return;
    write(sql, params, prebound);
}

void Database::finalizeSqliteStatements()
{
    for (void* st : std::as_const(m_sqliteStatements))
        sqlite3_finalize(static_cast<sqlite3_stmt*>(st));
    m_sqliteStatements.clear();
}

void Database::finalizeSqliteReads()
{
    for (void* st : std::as_const(m_sqliteReads))
        sqlite3_finalize(static_cast<sqlite3_stmt*>(st));
    m_sqliteReads.clear();
}

namespace {

DbError sqliteError(sqlite3* handle, int code, const QString& sql)
{
    const auto* text = static_cast<const char16_t*>(sqlite3_errmsg16(handle));
    return DbError(QString::fromUtf16(text), sql, QString::number(code));
}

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
sqlite3_stmt* keptSqliteStatement(sqlite3* handle, QHash<QString, void*>& cache, const QString& sql,
                                  FinalizeAll&& finalizeAll)
{
    if (auto it = cache.constFind(sql); it != cache.constEnd())
        return static_cast<sqlite3_stmt*>(*it);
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

std::optional<ChangeMark> Database::changeMark()
{
    ChangeMark mark;
    const bool read = readSqlite(QStringLiteral("pragma data_version"), {}, [&mark](const SqliteRow& row) {
        mark.othersCommits = row.integer(0);
        return false;
    });
    if (!read)
        return std::nullopt;
    mark.connection = m_sqliteOpening;
    mark.ownChanges = sqlite3_total_changes64(static_cast<sqlite3*>(m_sqliteHandle));
    return mark;
}

std::optional<int> Database::writeSqlite(const QString& sql, const Params& params, bool prebound)
{
    auto* handle = static_cast<sqlite3*>(m_sqliteHandle);
    if (!handle)
        return std::nullopt; // not open: Qt's path says why
    sqlite3_stmt* st = keptSqliteStatement(handle, m_sqliteStatements, sql, [this] { finalizeSqliteStatements(); });
    if (!st)
        return std::nullopt;
    ++m_statementsRun;
    if (sqlite3_bind_parameter_count(st) != params.size())
        throw DbError(QStringLiteral("Parameter count mismatch"), sql);
    // The values as bound stay alive until the statement is reset.
    QVariantList bound;
    if (!prebound) {
        bound.reserve(params.size());
        for (const QVariant& v : params)
            bound << bindable(v);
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

int Database::exec(const QString& sql, const CellValue* values, qsizetype count)
{
    auto* handle = static_cast<sqlite3*>(m_sqliteHandle);
    sqlite3_stmt* st = m_spec.kind == DbKind::SQLite && handle
                           ? keptSqliteStatement(handle, m_sqliteStatements, sql,
                                                 [this] { finalizeSqliteStatements(); })
                           : nullptr;
    if (!st) {
        Params params;
        params.reserve(count);
        for (qsizetype i = 0; i < count; ++i)
            params << values[i].toVariant();
        return exec(sql, params);
    }
    ++m_statementsRun;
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
                throw DbError(nulCharacterMessage());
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
        made[size_t(i)] = bindable(v.toVariant());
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
                if (!hasStoredDateTimeForm(dt)) { // made bindable above: NULL
                    rc = sqlite3_bind_null(st, at);
                    break;
                }
                char text[kStoredDateTimeLength];
                writeStoredDateTime(dt, text);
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

bool Database::readSqlite(const QString& sql, const Params& params, const std::function<bool(const SqliteRow&)>& row,
                          const std::function<void(const SqliteRow&)>& noRows)
{
    auto* handle = static_cast<sqlite3*>(m_sqliteHandle);
    if (m_spec.kind != DbKind::SQLite || !handle)
        return false;
    sqlite3_stmt* st = nullptr;
    bool kept = true;
    if (auto it = m_sqliteReads.constFind(sql); it != m_sqliteReads.constEnd())
        st = static_cast<sqlite3_stmt*>(*it);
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
            if (m_sqliteReads.size() >= kStatementCacheLimit && m_sqliteReadsActive == 0)
                finalizeSqliteReads();
            m_sqliteReads.insert(sql, st);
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
    } done{st, kept, m_sqliteReadsActive};
    ++m_sqliteReadsActive;
    ++m_statementsRun;
    if (sqlite3_bind_parameter_count(st) != params.size())
        throw DbError(QStringLiteral("Parameter count mismatch"), sql);
    QVariantList bound;
    bound.reserve(params.size());
    for (const QVariant& v : params)
        bound << bindable(v);
    Utf8Texts texts(bound);
    for (int i = 0; i < bound.size(); ++i) {
        const int rc = bindSqlite(st, i + 1, bound.at(i), texts);
        if (rc != SQLITE_OK)
            throw sqliteError(handle, rc, sql);
    }
    const SqliteRow view(st, m_sqliteUtf8);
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

void readRows(Database& db, const QString& sql, const Params& params, const std::function<bool(const ValueAt&)>& row)
{
    const bool native = db.kind() == DbKind::PostgreSQL
                            ? db.readPostgres(sql, params, [&row](const PgRow& r) {
                                  return row([&r](int i) { return r.value(i); });
                              })
                            : db.readSqlite(sql, params, [&row](const SqliteRow& r) {
                                  return row([&r](int i) { return r.value(i); });
                              });
    if (native)
        return;
    Query q = db.query(sql, params);
    while (q.next())
        if (!row([&q](int i) { return q.value(i); }))
            return;
}

Query Database::query(const QString& sql, const Params& params)
{
    const int recoveries = m_recoveries;
    try {
        return run(sql, params);
    } catch (const DbError&) {
        // The connection was lost and is open again: a plain read outside a
        // transaction runs once more.
        if (m_recoveries == recoveries || !isPlainRead(sql))
            throw;
    }
    return run(sql, params);
}

QVariant Database::scalar(const QString& sql, const Params& params)
{
    QVariant first;
    if (readSqlite(sql, params, [&first](const SqliteRow& row) {
            first = row.value(0);
            return false;
        }))
        return first;
    if (readPostgres(sql, params, [&first](const PgRow& row) {
            first = row.value(0);
            return false;
        }))
        return first;
    Query q = query(sql, params);
    if (!q.next())
        return {};
    return q.value(0);
}

// --- schema look-ups --------------------------------------------------------

namespace {

// The value of a default given as a plain literal: a text ("'F'", "''" on
// SQLite; "'F'::character varying" on PostgreSQL) of a varchar or text
// column (a char column pads it), a number ("0", "1.5") of a numeric one;
// invalid for any other default.
QVariant literalDefault(const QString& typeName, const QVariant& given)
{
    if (given.isNull())
        return {};
    const QString text = given.toString().trimmed();
    static const QStringList textTypes{QStringLiteral("varchar"), QStringLiteral("character varying"),
                                       QStringLiteral("text"), QStringLiteral("nvarchar")};
    if (textTypes.contains(typeName)) {
        static const QRegularExpression literal(
            QStringLiteral("^'((?:[^']|'')*)'(?:::(?:character varying|text))?$"));
        const QRegularExpressionMatch m = literal.match(text);
        return m.hasMatch() ? QVariant(m.captured(1).replace(QStringLiteral("''"), QStringLiteral("'"))) : QVariant();
    }
    if (typeName == QLatin1String("numeric")) {
        static const QRegularExpression number(QStringLiteral("^-?[0-9]{1,18}(?:\\.[0-9]{1,18})?$"));
        if (number.match(text).hasMatch())
            return QVariant::fromValue(Decimal::fromString(text));
    }
    return {};
}

} // namespace

const QHash<QString, ColumnInfo>& Database::columnMap(const QString& table)
{
    // Kept under the lower-case name and under each spelling asked for, so
    // that a name asked for again is found without making its lower case.
    auto it = m_columns.constFind(table);
    if (it != m_columns.constEnd())
        return *it;
    const QString key = table.toLower();
    it = m_columns.constFind(key);
    if (it != m_columns.constEnd())
        return *m_columns.insert(table, *it);
    QHash<QString, ColumnInfo> map;
    QStringList order;
    if (m_spec.kind == DbKind::SQLite) {
        Query q = query(QStringLiteral("select name, type, dflt_value from pragma_table_info(?)"), {table});
        while (q.next()) {
            ColumnInfo c;
            c.name = q.value(0).toString();
            const QString declared = q.value(1).toString();
            c.typeName = declared.section(u'(', 0, 0).trimmed().toLower();
            c.scale = scaleOfSqliteType(declared);
            c.width = widthOfSqliteType(declared);
            c.hasDefault = !q.value(2).isNull();
            c.literalDefault = literalDefault(c.typeName, q.value(2));
            map.insert(c.name.toLower(), c);
            map.insert(c.name, c); // as declared: found without a lower case
            order << c.name;
        }
    } else {
        Query q = query(QStringLiteral(
                            "select column_name, data_type, numeric_scale, character_maximum_length, "
                            "column_default from information_schema.columns "
                            "where table_schema=current_schema() and table_name=lower(cast(? as varchar)) "
                            "order by ordinal_position"),
                        {table});
        while (q.next()) {
            ColumnInfo c;
            c.name = q.value(0).toString();
            c.typeName = q.value(1).toString().toLower();
            if (c.typeName == QLatin1String("numeric"))
                c.scale = q.value(2).isNull() ? 18 : q.value(2).toInt();
            if (!q.value(3).isNull())
                c.width = q.value(3).toInt();
            c.hasDefault = !q.value(4).isNull();
            c.literalDefault = literalDefault(c.typeName, q.value(4));
            map.insert(c.name.toLower(), c);
            order << c.name;
        }
    }
    m_columnOrder.insert(key, order);
    m_columns.insert(key, map);
    return *m_columns.insert(table, map);
}

bool Database::tableExists(const QString& table)
{
    return !columnMap(table).isEmpty();
}

QList<ColumnInfo> Database::columns(const QString& table)
{
    const auto& map = columnMap(table);
    QList<ColumnInfo> list;
    for (const QString& name : m_columnOrder.value(table.toLower()))
        list << map.value(name.toLower());
    return list;
}

std::optional<ColumnInfo> Database::column(const QString& table, const QString& column)
{
    const ColumnInfo* found = findColumn(table, column);
    return found ? std::optional<ColumnInfo>(*found) : std::nullopt;
}

const ColumnInfo* Database::findColumn(const QString& table, const QString& column)
{
    const auto& map = columnMap(table);
    auto it = map.constFind(column);
    if (it == map.constEnd())
        it = map.constFind(column.toLower());
    return it == map.constEnd() ? nullptr : &*it;
}

// --- row helpers ------------------------------------------------------------

namespace {

struct CheckedColumns {
    QStringList names;
    QList<int> scales;
};

CheckedColumns checkColumns(Database& db, const QString& table, const QStringList& names)
{
    Dialect::checkedIdentifier(table);
    if (!db.tableExists(table))
        throw DbError(QStringLiteral("表%1不存在！").arg(table));
    CheckedColumns out;
    for (const QString& n : names) {
        const ColumnInfo* c = db.findColumn(table, n);
        if (!c)
            throw DbError(QStringLiteral("表%1中没有列%2！").arg(table, n));
        out.names << Dialect::checkedIdentifier(c->name);
        out.scales << c->scale;
    }
    return out;
}

QStringList namesOf(const Values& values)
{
    QStringList n;
    for (const auto& v : values)
        n << v.first;
    return n;
}

} // namespace

const Database::RowStatement& Database::rowStatement(const QString& table, const QStringList& setColumns,
                                                     const Values& where, char kind)
{
    // The key names the statement's shape: kind, table, columns and which
    // conditions are "is null".
    QString key;
    key.reserve(64);
    key += QLatin1Char(kind);
    key += table;
    key += QLatin1Char('|');
    key += setColumns.join(u',');
    key += QLatin1Char('|');
    for (const auto& w : where) {
        key += w.first;
        key += w.second.isNull() ? QLatin1Char('~') : QLatin1Char(',');
    }
    auto it = m_rowStatements.constFind(key);
    if (it != m_rowStatements.constEnd())
        return *it;

    const CheckedColumns s = checkColumns(*this, table, setColumns);
    const CheckedColumns w = checkColumns(*this, table, namesOf(where));
    RowStatement st;
    QStringList conds;
    for (int i = 0; i < w.names.size(); ++i)
        conds << w.names[i] + (where[i].second.isNull() ? QStringLiteral(" is null") : QStringLiteral("=?"));
    const QString whereText = conds.isEmpty() ? QString() : QStringLiteral(" where ") + conds.join(QStringLiteral(" and "));
    if (kind == 'i') {
        const QStringList marks(s.names.size(), QStringLiteral("?"));
        st.sql = QStringLiteral("insert into %1(%2) values(%3)").arg(table, s.names.join(u','), marks.join(u','));
    } else if (kind == 'u') {
        QStringList assigns;
        for (const QString& n : s.names)
            assigns << n + QStringLiteral("=?");
        st.sql = QStringLiteral("update %1 set %2").arg(table, assigns.join(u',')) + whereText;
    } else {
        st.sql = QStringLiteral("delete from %1").arg(table) + whereText;
    }
    st.scales = s.scales;
    for (int i = 0; i < w.names.size(); ++i)
        if (!where[i].second.isNull())
            st.scales << w.scales[i];
    return *m_rowStatements.insert(key, st);
}

Params Database::boundRow(const RowStatement& st, const Values& set, const Values& where) const
{
    Params params;
    params.reserve(st.scales.size());
    int i = 0;
    for (const auto& v : set)
        params << bindable(v.second, st.scales.at(i++));
    for (const auto& w : where)
        if (!w.second.isNull())
            params << bindable(w.second, st.scales.at(i++));
    return params;
}

void Database::execWhenFree(const QString& sql)
{
    for (int attempt = 0;; ++attempt) {
        try {
            exec(sql);
            return;
        } catch (const DbError& e) {
            if (attempt >= 50 || !e.message().contains(QLatin1String("being accessed")))
                throw;
            QThread::msleep(100);
        }
    }
}

void Database::insertRow(const QString& table, const Values& values)
{
    const RowStatement& st = rowStatement(table, namesOf(values), {}, 'i');
    const QString sql = st.sql;
    writeHeld(sql, boundRow(st, values, {}), true);
}

int Database::updateRows(const QString& table, const Values& set, const Values& where)
{
    if (set.isEmpty())
        return 0;
    const RowStatement& st = rowStatement(table, namesOf(set), where, 'u');
    const QString sql = st.sql;
    return write(sql, boundRow(st, set, where), true);
}

int Database::deleteRows(const QString& table, const Values& where)
{
    const RowStatement& st = rowStatement(table, {}, where, 'd');
    const QString sql = st.sql;
    return write(sql, boundRow(st, {}, where), true);
}

RowInserter::RowInserter(Database& db, const QString& table, const QStringList& columns) : m_db(db)
{
    const Database::RowStatement& st = db.rowStatement(table, columns, {}, 'i');
    m_sql = st.sql;
    m_scales = st.scales;
}

void RowInserter::insert(const QVariantList& values)
{
    if (values.size() != m_scales.size())
        throw DbError(QStringLiteral("插入的值个数与列数不符"), m_sql);
    Params bound;
    bound.reserve(values.size());
    for (int i = 0; i < values.size(); ++i)
        bound << m_db.bindable(values[i], m_scales[i]);
    m_db.writeHeld(m_sql, bound, true);
}

namespace {
// Rows of one multi-row insert by default, and the most values one statement
// binds (PostgreSQL takes 65535, SQLite builds since 3.32 take 32766).
constexpr int kBulkChunkRows = 500;
constexpr int kBulkMaxValues = 30000;
// PostgreSQL's array form: rows a statement carries (one parameter per column).
constexpr int kBulkArrayRows = 20000;
int g_bulkChunkRowsForTests = 0;
} // namespace

void BulkInserter::setChunkRowsForTests(int rows)
{
    g_bulkChunkRowsForTests = rows > 0 ? rows : 0;
}

// PostgreSQL: the element type a column's array is cast to in a bulk insert
// (texts go as text and take the column's own type on assignment); empty
// when the column has no array form here.
static QString arrayElementType(const QString& typeName)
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

ColumnArrays::ColumnArrays(const Database& db, int columns)
    : m_db(db), m_columns(columns), m_uniform(size_t(std::max(columns, 0)), true)
{
    for (int i = 0; i < columns; ++i) {
        m_arrays.append(QStringLiteral("{"));
        m_first.append(QString());
    }
}

template <class Fill>
void ColumnArrays::addRow(const Fill& fill)
{
    // Kept in members: a row costs no allocation of its own.
    m_rowStart.resize(size_t(m_columns));
    for (int i = 0; i < m_columns; ++i)
        m_rowStart[size_t(i)] = m_arrays[i].size();
    m_uniformBefore = m_uniform;
    try {
        fill();
    } catch (...) {
        for (int i = 0; i < m_columns; ++i) {
            m_arrays[i].truncate(m_rowStart[size_t(i)]);
            if (m_rows == 0)
                m_first[i] = QString();
        }
        m_uniform = m_uniformBefore;
        throw;
    }
    ++m_rows;
}

namespace {

// A column's array text holding only its first element ("{e") as the text
// of `rows` such elements ("{e,e,...").
QString spreadFirst(const QString& array, int rows)
{
    const QStringView element = QStringView(array).mid(1);
    QString spread;
    spread.reserve(1 + qsizetype(rows) * (element.size() + 1));
    spread.append(u'{').append(element);
    for (int r = 1; r < rows; ++r)
        spread.append(u',').append(element);
    return spread;
}

} // namespace

QString ColumnArrays::arrayText(int i) const
{
    // A column alike in every row holds its first element only.
    if (m_uniform[size_t(i)] && m_rows > 1)
        return spreadFirst(m_arrays[i], m_rows) + u'}';
    return m_arrays[i] + u'}';
}

void ColumnArrays::appendText(int i, QStringView text, bool quoted)
{
    // Each value goes straight into its column's text, which grows by one
    // resize a value. A column alike in every row so far holds only the
    // first row's value (nothing is written for the next ones), and is
    // written out once a row differs.
    const bool wasUniform = m_uniform[size_t(i)];
    if (text.isNull()) {
        if (m_rows > 0 && !m_first[i].isNull())
            m_uniform[size_t(i)] = false;
        text = u"NULL";
        quoted = false;
    } else if (m_rows == 0) {
        m_first[i] = text.isEmpty() ? QStringLiteral("") : text.toString();
    } else if (m_uniform[size_t(i)] && (m_first[i].isNull() || QStringView(m_first[i]) != text)) {
        m_uniform[size_t(i)] = false;
    }
    if (m_rows > 0 && m_uniform[size_t(i)])
        return; // as the first row's (checked when it came)
    if (m_rows > 1 && wasUniform)
        m_arrays[i] = spreadFirst(m_arrays[i], m_rows);
    // An element of a text: quoted, its quotes and backslashes escaped
    // (one pass counts them and refuses a NUL character).
    qsizetype escapes = 0;
    if (quoted) {
        for (const QChar c : text) {
            if (c.unicode() == 0)
                throw DbError(Database::nulCharacterMessage());
            if (c == u'"' || c == u'\\')
                ++escapes;
        }
    }
    QString& a = m_arrays[i];
    const qsizetype at = a.size();
    a.resize(at + (m_rows > 0 ? 1 : 0) + text.size() + escapes + (quoted ? 2 : 0));
    QChar* out = a.data() + at;
    if (m_rows > 0)
        *out++ = u',';
    if (!quoted) {
        std::copy(text.begin(), text.end(), out);
        return;
    }
    *out++ = u'"';
    if (escapes == 0) {
        out = std::copy(text.begin(), text.end(), out);
    } else {
        for (const QChar c : text) {
            if (c == u'"' || c == u'\\')
                *out++ = u'\\';
            *out++ = c;
        }
    }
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
    char16_t wide[Decimal::TextCapacity];
    for (int k = 0; k < length; ++k)
        wide[k] = char16_t(digits[k]);
    appendText(i, QStringView(wide, length), false);
}

void ColumnArrays::appendInteger(int i, qint64 value)
{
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
                appendText(i, given.toBool() ? u"1" : u"0", false);
            } else if (type == QMetaType::Int || type == QMetaType::LongLong) {
                appendInteger(i, given.toLongLong());
            } else {
                appendBound(i, m_db.bindable(given)); // refuses a NUL character
            }
        }
    });
}

void ColumnArrays::add(const CellValue* cells, qsizetype count, const int* scales)
{
    addRow([&] {
        for (int i = 0; i < m_columns; ++i) {
            if (i >= count) {
                appendText(i, QStringView(), false);
                continue;
            }
            const CellValue& cell = cells[i];
            const int scale = scales ? scales[i] : -1;
            switch (cell.kind()) {
            case CellValue::Kind::Null:
                appendText(i, QStringView(), false);
                break;
            case CellValue::Kind::Integer: // bound as it is, whatever the scale
                appendInteger(i, cell.integer());
                break;
            case CellValue::Kind::Decimal: {
                char digits[Decimal::TextCapacity];
                const Decimal d = scale >= 0 ? cell.decimal().rounded(scale) : cell.decimal();
                appendDigits(i, digits, d.writeText(digits));
                break;
            }
            case CellValue::Kind::Text:
            case CellValue::Kind::Latin1: {
                // A text for a column without a scale goes as it is (a text
                // for a numeric column is read as a number by bindable()).
                QString made;
                QStringView text = cell.text();
                if (cell.kind() == CellValue::Kind::Latin1) {
                    made = QString(cell.latin1());
                    text = cell.latin1().isNull() ? QStringView() : made.isNull() ? QStringView(u"") : QStringView(made);
                }
                if (scale >= 0 && !text.isEmpty())
                    appendBound(i, m_db.bindable(QVariant(text.toString()), scale));
                else
                    appendText(i, text, true);
                break;
            }
            case CellValue::Kind::DateTime:
                appendBound(i, m_db.bindable(QVariant(cell.dateTime()), scale));
                break;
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
    if (m_rows == 0 || !m_uniform[size_t(column)] || column < m_arraysKept)
        return false;
    // At least one column stays an array, so that the source keeps its rows.
    if (column == 0 && m_arraysKept == 0) {
        for (int i = 1; i < m_columns; ++i)
            if (!m_uniform[size_t(i)])
                return true;
        return false;
    }
    return true;
}

QString ColumnArrays::foldedSource(const QStringList& elementTypes) const
{
    // Built by appending (this runs for every statement over arrays).
    QString items, arrays, names;
    for (int i = 0; i < m_columns; ++i) {
        const QString type = i < elementTypes.size() ? elementTypes.at(i) : QStringLiteral("text");
        const QString number = QString::number(i);
        if (folded(i)) {
            items.append(QLatin1String("cast(? as ")).append(type).append(QLatin1String(") as c")).append(number);
        } else {
            items.append(QLatin1String("u.c")).append(number);
            if (!arrays.isEmpty())
                arrays.append(u','), names.append(u',');
            arrays.append(QLatin1String("cast(? as ")).append(type).append(QLatin1String("[])"));
            names.append(u'c').append(number);
        }
        items.append(u',');
    }
    return QLatin1String("(select ") + items + QLatin1String("u.n from unnest(") + arrays
           + QLatin1String(") with ordinality as u(") + names + QLatin1String(",n)) v");
}

Params ColumnArrays::foldedParams() const
{
    // The scalars come first: the select list precedes the arrays in the text.
    Params scalars, arrays;
    for (int i = 0; i < m_columns; ++i) {
        if (folded(i))
            scalars << (m_first[i].isNull() ? QVariant() : QVariant(m_first[i]));
        else
            arrays << arrayText(i);
    }
    return scalars + arrays;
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

// SQLite: the pending values of a chunk as bindSqlite binds them, without a
// QVariant each: NULL, a whole number, a double or a text. A text is copied
// as UTF-8 into one buffer of the chunk when it is added (so the caller's
// text need not outlive add()), ends with a NUL and is bound in place as
// Utf8Texts binds it; a column's text equal to the one added last in it is
// taken again, so that the shared-column check finds it at once. Any other
// value (bytes, a text that is not valid UTF-16) is kept as bindable() gave
// it and bound through bindSqlite.
struct BulkInserter::SqliteValues {
    enum class Type : quint8 { Null, Integer, Real, Text, Other };
    struct Value {
        Type type = Type::Null;
        qint32 length = 0; // Text: its UTF-8 bytes, without the NUL
        union {
            qint64 integer = 0;
            double real;
            qsizetype at; // Text: its first byte in utf8; Other: its index in others
        };
    };
    // Longer texts are kept as Other (Value::length holds 32 bits).
    static constexpr qsizetype kLongestText = qsizetype(1) << 28;

    explicit SqliteValues(int columns) : lastText(size_t(columns), -1) {}

    void addNull() { values.emplace_back(); }
    void addInteger(qint64 n)
    {
        Value v;
        v.type = Type::Integer;
        v.integer = n;
        values.push_back(v);
    }
    void addReal(double d)
    {
        Value v;
        v.type = Type::Real;
        v.real = d;
        values.push_back(v);
    }
    // A decimal rounded to the column's scale, as boundDecimal gives it.
    void addDecimal(Decimal d, int scale)
    {
        if (scale >= 0)
            d = d.rounded(scale);
        qint64 whole = 0;
        double real = 0;
        if (sqliteNumber(d, whole, real))
            addInteger(whole);
        else
            addReal(real);
    }
    void addOther(const QVariant& bound)
    {
        Value v;
        v.type = Type::Other;
        v.at = others.size();
        others << bound;
        values.push_back(v);
    }
    // A text that is not null; false (nothing added) when it is not valid
    // UTF-16 or too long, which the caller then adds as Other.
    bool addText(int column, QStringView text)
    {
        if (text.size() > kLongestText)
            return false;
        char* start = room(encoder.requiredSpace(text.size()) + 1);
        char* end = encoder.appendToBuffer(start, text);
        if (encoder.hasError()) {
            encoder.resetState();
            return false;
        }
        endText(column, start, end);
        return true;
    }
    void addLatin1(int column, QLatin1StringView text)
    {
        char* start = room(text.size() * 2 + 1);
        char* out = start;
        for (const char c : text) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x80) {
                *out++ = c;
            } else {
                *out++ = char(0xc0 | (u >> 6));
                *out++ = char(0x80 | (u & 0x3f));
            }
        }
        endText(column, start, out);
    }
    // A value as Database::bindable gives it, typed as bindSqlite binds it.
    void addBound(int column, const QVariant& v)
    {
        if (!v.isValid() || v.isNull())
            return addNull();
        switch (v.typeId()) {
        case QMetaType::QString: {
            const auto* text = static_cast<const QString*>(v.constData());
            if (text->isNull())
                return addNull();
            if (!addText(column, *text))
                addOther(v);
            return;
        }
        case QMetaType::QByteArray:
            if (static_cast<const QByteArray*>(v.constData())->isNull())
                return addNull();
            return addOther(v);
        case QMetaType::Int:
        case QMetaType::Bool:
            return addInteger(v.toInt());
        case QMetaType::Double:
            return addReal(v.toDouble());
        case QMetaType::UInt:
        case QMetaType::LongLong:
            return addInteger(v.toLongLong());
        default:
            return addOther(v);
        }
    }
    // Drops the values from `size` on (a row refused half way).
    void truncate(size_t size)
    {
        values.resize(std::min(values.size(), size));
        for (qsizetype& last : lastText)
            if (last >= qsizetype(size))
                last = -1;
    }
    void clear()
    {
        values.clear();
        used = 0;
        others.clear();
        std::fill(lastText.begin(), lastText.end(), -1);
    }

    int bind(sqlite3_stmt* st, int index, const Value& v, std::optional<Utf8Texts>& otherTexts) const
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
    QVariant toVariant(const Value& v) const
    {
        switch (v.type) {
        case Type::Null: return {};
        case Type::Integer: return QVariant(qlonglong(v.integer));
        case Type::Real: return QVariant(v.real);
        case Type::Text: return QVariant(QString::fromUtf8(utf8.constData() + v.at, v.length));
        case Type::Other: return others.at(v.at);
        }
        return {};
    }

    // Whether two values bind alike: both NULL, or of one type and equal (a
    // double bit for bit, bytes and texts kept as Other by their contents).
    bool alike(const Value& a, const Value& b) const
    {
        if (a.type != b.type)
            return false;
        switch (a.type) {
        case Type::Null:
            return true;
        case Type::Integer:
            return a.integer == b.integer;
        case Type::Real:
            return std::memcmp(&a.real, &b.real, sizeof(double)) == 0;
        case Type::Text:
            return a.length == b.length
                   && (a.at == b.at || std::memcmp(utf8.constData() + a.at, utf8.constData() + b.at, size_t(a.length)) == 0);
        case Type::Other: {
            const QVariant& x = others.at(a.at);
            const QVariant& y = others.at(b.at);
            if (x.typeId() != y.typeId())
                return false;
            if (x.typeId() == QMetaType::QByteArray)
                return *static_cast<const QByteArray*>(x.constData()) == *static_cast<const QByteArray*>(y.constData());
            if (x.typeId() == QMetaType::QString)
                return *static_cast<const QString*>(x.constData()) == *static_cast<const QString*>(y.constData());
            return false;
        }
        }
        return false;
    }
    // Which columns of the pending rows bind alike in every row and are bound
    // once, in the select list of the insert (sharedColumnsText). A bill's
    // lines share most columns (the bill, the goods, prices, dates), which
    // are then neither bound nor copied once per row. Empty when no column
    // is shared.
    std::vector<char> sharedColumns(int rows, int columns) const
    {
        if (rows < 2 || columns < 2)
            return {};
        std::vector<char> shared(size_t(columns), 1);
        int sharedCount = columns;
        for (int r = 1; r < rows && sharedCount > 0; ++r) {
            const size_t at = size_t(r) * size_t(columns);
            for (int c = 0; c < columns; ++c) {
                if (shared[size_t(c)] && !alike(values[at + size_t(c)], values[size_t(c)])) {
                    shared[size_t(c)] = 0;
                    --sharedCount;
                }
            }
        }
        if (sharedCount == 0)
            return {};
        if (sharedCount == columns) // the rows' source keeps one column
            shared[0] = 0;
        return shared;
    }

    std::vector<Value> values; // the pending rows' values, row after row
    QByteArray utf8;           // the texts, each ending with a NUL; its size is the room
    qsizetype used = 0;        // bytes of utf8 in use
    QVariantList others;
    std::vector<qsizetype> lastText; // per column: the index in values of its text added last, -1 none
    QStringEncoder encoder{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};

private:
    char* room(qsizetype bytes)
    {
        if (used + bytes > utf8.size())
            utf8.resize(std::max({used + bytes, utf8.size() * 2, qsizetype(4096)}));
        return utf8.data() + used;
    }
    // The text just written at [start, end): refused with a NUL character,
    // taken again when it equals the column's text added last, else kept.
    void endText(int column, const char* start, char* end)
    {
        const qsizetype length = end - start;
        if (std::memchr(start, 0, size_t(length)))
            throw DbError(Database::nulCharacterMessage());
        const qsizetype last = lastText[size_t(column)];
        if (last >= 0) {
            const Value previous = values[size_t(last)];
            if (previous.length == length && std::memcmp(utf8.constData() + previous.at, start, size_t(length)) == 0) {
                values.push_back(previous);
                return;
            }
        }
        *end = '\0';
        Value v;
        v.type = Type::Text;
        v.length = qint32(length);
        v.at = used;
        used += length + 1;
        lastText[size_t(column)] = qsizetype(values.size());
        values.push_back(v);
    }
};

BulkInserter::~BulkInserter() = default;

const Database::RowStatement& Database::bulkStatement(const QString& table, const QStringList& columns)
{
    const RowStatement& cached = rowStatement(table, columns, {}, 'i');
    if (cached.arrayFormKnown || kind() != DbKind::PostgreSQL)
        return cached;
    // The cache's own entry (rowStatement returned it), filled in once.
    RowStatement& st = const_cast<RowStatement&>(cached);
    st.arrayFormKnown = true;
    QStringList types, names;
    for (const QString& c : columns) {
        const ColumnInfo* info = findColumn(table, c);
        const QString type = info ? arrayElementType(info->typeName) : QString();
        if (type.isEmpty())
            return st;
        types << type;
        names << QStringLiteral("v.c%1").arg(names.size());
    }
    // "insert into T(cols) select v.c0,... from <the arrays> order by v.n"
    st.arraySql = st.sql.left(st.sql.lastIndexOf(QStringLiteral(" values("))) + QStringLiteral(" select ")
                  + names.join(u',') + QStringLiteral(" from ");
    st.arrayTypes = types;
    return st;
}

BulkInserter::BulkInserter(Database& db, const QString& table, const QStringList& columns) : m_db(db)
{
    const Database::RowStatement& st = db.bulkStatement(table, columns);
    m_scales = st.scales;
    // The checked statement reads "insert into T(cols) values(?,...)".
    const qsizetype values = st.sql.lastIndexOf(QStringLiteral(" values("));
    m_head = st.sql.left(values + 7);
    m_marks = st.sql.mid(values + 7);
    const int perRow = std::max<int>(1, int(m_scales.size()));
    int chunk = g_bulkChunkRowsForTests > 0 ? g_bulkChunkRowsForTests : kBulkChunkRows;
    if (!st.arraySql.isEmpty()) {
        m_arraySql = st.arraySql;
        m_arrayTypes = st.arrayTypes;
        if (g_bulkChunkRowsForTests == 0)
            chunk = kBulkArrayRows;
    }
    m_chunkRows = m_arraySql.isEmpty() ? std::max(1, std::min(chunk, kBulkMaxValues / perRow)) : chunk;
    if (db.kind() == DbKind::SQLite) {
        m_sqlite = std::make_unique<SqliteValues>(int(m_scales.size()));
        // Room for two full chunks of typed values, the bytes one chunk of
        // QVariants took: glibc raises its mmap and trim thresholds once such
        // a block is freed, and with less room here a process saving bills
        // took two to seven times the page faults, its other work slowed too.
        m_sqlite->values.reserve(size_t(std::min(m_chunkRows, kBulkChunkRows) * perRow * 2));
    } else if (m_arraySql.isEmpty()) {
        // (Over arrays the rows go into ColumnArrays, not here.)
        m_pending.reserve(std::min(m_chunkRows, kBulkChunkRows) * perRow);
    }
}

QString BulkInserter::sqlFor(int rows) const
{
    QString sql;
    sql.reserve(m_head.size() + rows * (m_marks.size() + 1));
    sql += m_head;
    for (int i = 0; i < rows; ++i) {
        if (i > 0)
            sql += u',';
        sql += m_marks;
    }
    return sql;
}

void BulkInserter::add(const QVariantList& values)
{
    if (values.size() != m_scales.size())
        throw DbError(QStringLiteral("插入的值个数与列数不符"), m_head);
    const qsizetype start = m_sqlite ? qsizetype(m_sqlite->values.size()) : m_pending.size();
    try {
        if (m_sqlite) {
            for (int i = 0; i < values.size(); ++i)
                m_sqlite->addBound(i, m_db.bindable(values[i], m_scales.at(i)));
        } else if (!m_arraySql.isEmpty()) {
            Params bound;
            bound.reserve(values.size());
            for (int i = 0; i < values.size(); ++i)
                bound << m_db.bindable(values[i], m_scales[i]);
            pendingArrays().add(bound);
        } else {
            for (int i = 0; i < values.size(); ++i)
                m_pending << m_db.bindable(values[i], m_scales[i]);
        }
    } catch (...) {
        dropPendingFrom(start);
        throw;
    }
    if (++m_pendingRows >= m_chunkRows)
        flush();
}

void BulkInserter::add(const CellValue* cells, qsizetype count)
{
    if (count != m_scales.size())
        throw DbError(QStringLiteral("插入的值个数与列数不符"), m_head);
    const qsizetype start = m_sqlite ? qsizetype(m_sqlite->values.size()) : m_pending.size();
    try {
        if (m_sqlite)
            addSqlite(cells, count);
        else if (!m_arraySql.isEmpty())
            pendingArrays().add(cells, count, m_scales.constData()); // a refused value leaves nothing
        else
            addPending(cells, count);
    } catch (...) {
        dropPendingFrom(start);
        throw;
    }
    if (++m_pendingRows >= m_chunkRows)
        flush();
}

void BulkInserter::dropPendingFrom(qsizetype start)
{
    if (m_sqlite)
        m_sqlite->truncate(size_t(start));
    else
        m_pending.resize(start);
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

void BulkInserter::addPending(const CellValue* cells, qsizetype count)
{
    if (m_lastTexts.size() != count)
        m_lastTexts = QVariantList(count);
    for (qsizetype i = 0; i < count; ++i) {
        const CellValue& cell = cells[i];
        const int scale = m_scales[i];
        switch (cell.kind()) {
        case CellValue::Kind::Null:
            m_pending << QVariant();
            continue;
        case CellValue::Kind::Integer:
            m_pending << QVariant(qlonglong(cell.integer())); // bound as it is, whatever the scale
            continue;
        case CellValue::Kind::Decimal:
            m_pending << boundDecimal(cell.decimal(), scale, m_db.kind());
            continue;
        case CellValue::Kind::Text:
        case CellValue::Kind::Latin1: {
            // A text for a column without a scale goes as it is (a text for
            // a numeric column is read as a number by bindable()).
            char16_t wide[16];
            QStringView text;
            QString made;
            if (cell.kind() == CellValue::Kind::Text) {
                text = cell.text();
            } else if (cell.latin1().isNull()) {
                text = QStringView(); // NULL, as the cell's value
            } else if (cell.latin1().size() <= qsizetype(std::size(wide))) {
                const QLatin1StringView l = cell.latin1();
                for (qsizetype k = 0; k < l.size(); ++k)
                    wide[k] = char16_t(static_cast<unsigned char>(l.data()[k]));
                text = QStringView(wide, l.size());
            } else {
                made = QString(cell.latin1());
                text = made;
            }
            if (scale >= 0 && !text.isEmpty()) {
                m_pending << m_db.bindable(QVariant(text.toString()), scale);
                m_lastTexts[i] = QVariant();
                continue;
            }
            const QVariant& last = m_lastTexts.at(i);
            if (!text.isEmpty() && last.isValid() && QStringView(*static_cast<const QString*>(last.constData())) == text) {
                m_pending << last; // checked when it was first bound
                continue;
            }
            if (text.contains(QChar(0)))
                throw DbError(Database::nulCharacterMessage());
            QVariant bound(made.isNull() ? text.toString() : made);
            m_lastTexts[i] = bound;
            m_pending << std::move(bound);
            continue;
        }
        case CellValue::Kind::DateTime:
            m_pending << m_db.bindable(QVariant(cell.dateTime()), scale);
            continue;
        case CellValue::Kind::Variant:
            m_pending << m_db.bindable(cell.variant(), scale);
            continue;
        }
    }
}

ColumnArrays& BulkInserter::pendingArrays()
{
    if (!m_arrays)
        m_arrays = std::make_unique<ColumnArrays>(m_db, int(m_scales.size()));
    return *m_arrays;
}

void BulkInserter::flushArrays()
{
    const std::unique_ptr<ColumnArrays> arrays = std::move(m_arrays);
    if (!arrays)
        return;
    m_db.writeHeld(m_arraySql + arrays->foldedSource(m_arrayTypes) + QStringLiteral(" order by v.n"),
                   arrays->foldedParams(), true);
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

void BulkInserter::flush()
{
    if (m_pendingRows == 0)
        return;
    if (m_sqlite) {
        flushSqlite();
        return;
    }
    if (!m_arraySql.isEmpty()) {
        m_pendingRows = 0;
        flushArrays();
        return;
    }
    // PostgreSQL with a column that has no array form: multi-row inserts.
    if (m_pendingRows == m_chunkRows && m_fullSql.isEmpty())
        m_fullSql = sqlFor(m_chunkRows);
    m_db.writeHeld(m_pendingRows == m_chunkRows ? m_fullSql : sqlFor(m_pendingRows), m_pending, true);
    m_pending.clear();
    m_pendingRows = 0;
}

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
    auto* handle = static_cast<sqlite3*>(m_db.m_sqliteHandle);
    sqlite3_stmt* st = handle ? keptSqliteStatement(handle, m_db.m_sqliteStatements, sql,
                                                    [this] { m_db.finalizeSqliteStatements(); })
                              : nullptr;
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
    // Bound where they are, as writeSqlite binds the same values.
    ++m_db.m_statementsRun;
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
    finishSqliteWrite(handle, st, sql);
    p.clear();
    m_pendingRows = 0;
}

// --- cells ---------------------------------------------------------------------

CellValue CellValue::ofInteger(qint64 value)
{
    CellValue c;
    c.m_kind = Kind::Integer;
    c.m_integer = value;
    return c;
}

CellValue CellValue::ofDecimal(const Decimal& value)
{
    CellValue c;
    c.m_kind = Kind::Decimal;
    c.m_decimal = value;
    return c;
}

CellValue CellValue::ofText(QStringView text)
{
    CellValue c;
    c.m_kind = Kind::Text;
    c.m_text = text;
    return c;
}

CellValue CellValue::ofLatin1(QLatin1StringView text)
{
    CellValue c;
    c.m_kind = Kind::Latin1;
    c.m_latin1 = text;
    return c;
}

CellValue CellValue::ofShortText(const char16_t* chars, int length)
{
    Q_ASSERT(length >= 0 && length <= ShortTextLength);
    CellValue c;
    c.m_kind = Kind::Text;
    std::copy(chars, chars + length, c.m_chars);
    c.m_short = quint8(length + 1);
    return c;
}

CellValue CellValue::ofDateTime(const QDateTime* value)
{
    CellValue c;
    c.m_kind = Kind::DateTime;
    c.m_dateTime = value;
    return c;
}

CellValue CellValue::ofVariant(const QVariant* value)
{
    CellValue c;
    c.m_kind = Kind::Variant;
    c.m_variant = value;
    return c;
}

QVariant CellValue::toVariant() const
{
    switch (m_kind) {
    case Kind::Null: return {};
    case Kind::Integer: return QVariant(qlonglong(m_integer));
    case Kind::Decimal: return QVariant::fromValue(m_decimal);
    case Kind::Text: return QVariant(text().toString());
    case Kind::Latin1: return QVariant(QString(m_latin1));
    case Kind::DateTime: return QVariant(*m_dateTime);
    case Kind::Variant: return *m_variant;
    }
    return {};
}

// --- date-times ---------------------------------------------------------------

QString storedDateTimeText(const QDateTime& dt)
{
    if (!hasStoredDateTimeForm(dt))
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    char16_t text[kStoredDateTimeLength];
    writeStoredDateTime(dt, text);
    return QString(reinterpret_cast<const QChar*>(text), kStoredDateTimeLength);
}

QDateTime parseStoredDateTime(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.metaType().id() == QMetaType::QDate)
        return value.toDate().startOfDay();
    const QString s = value.toString().trimmed();
    static const char* formats[] = {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-ddTHH:mm:ss",
                                    "yyyy-MM-ddTHH:mm:ss.zzz", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"};
    for (const char* f : formats) {
        const QDateTime dt = QDateTime::fromString(s, QLatin1String(f));
        if (dt.isValid())
            return dt;
    }
    return QDateTime::fromString(s, Qt::ISODate);
}

} // namespace lc::db
