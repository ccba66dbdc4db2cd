/*
 * Opens, loses and reopens connections, runs statements, writes rows and converts stored values,
 * over SQLite or PostgreSQL. Most calls are offered to the Engine first; what it declines goes
 * through run() to a Qt statement, usually one kept in a cache under its text. The row helpers
 * build their SQL from the table's columns, which are read once and kept until the schema cache is
 * cleared. Statement cache, schema maps, transaction depth and the lost mark belong together:
 * closing a connection empties the statements before the connection goes.
 */
#include "core/db/Database.h"
#include "core/db/ApartReads.h"
#include "core/db/Engine.h"
#include "core/db/PgNative.h"
#include "core/db/ReadRows.h"
#include "core/db/SchemaLookups.h"
#include "core/db/SqliteEngine.h"

#include <QAtomicInt>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <utility>

namespace lc::db {

using namespace detail;

namespace {
// Gives each Database a connection name of its own. Qt keeps connections in one list by name, and
// adding a name a second time would replace the first connection.
QAtomicInt g_connectionCounter;
} // namespace

namespace detail {

// Prefers the database's own words, then Qt's combined text, then the driver's, and takes the
// first that is not blank.
QString errorText(const QSqlError& e)
{
    QString t = e.databaseText().trimmed();
    if (t.isEmpty())
        t = e.text().trimmed();
    if (t.isEmpty())
        t = e.driverText().trimmed();
    return t;
}

DbError statementError(const QSqlError& e, const QString& sql, const QString& file)
{
    return DbError(errorText(e), sql, e.nativeErrorCode(), file);
}

// Looks at the first word only: "  CREATE table X" counts, a statement that starts with a comment
// does not. exec() empties its caches on a yes.
bool isSchemaChange(const QString& sql)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(create|alter|drop)\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(sql).hasMatch();
}

} // namespace detail

// A statement that only reads, so running it again after a reconnect
// changes nothing.
bool isPlainRead(const QString& sql)
{
    static const QRegularExpression read(QStringLiteral("^\\s*select\\b"), QRegularExpression::CaseInsensitiveOption);
    // A select can still change something: nextval and setval move a sequence, and "select ...
    // into" makes a table. The words also count inside a quoted text, which only means that such a
    // read is not run again.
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

// Leaves the password out. An empty host reads as localhost and a port of 0 or less as 5432, for
// example "PostgreSQL u@localhost:5432/db".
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
    // Gives the statement back to the Database it came from, so a Query that still holds one must
    // not outlive its Database.
    release();
}

// The source loses its owner along with the statement, so its destructor gives nothing back and
// the statement returns to the cache once.
Query::Query(Query&& other) noexcept
    : m_query(std::move(other.m_query)), m_owner(std::exchange(other.m_owner, nullptr)),
      m_cacheKey(std::move(other.m_cacheKey))
{
}

Query& Query::operator=(Query&& other) noexcept
{
    if (this != &other) {
        // The statement held so far goes back first; overwriting it would bypass giveBack() and
        // its care for open transactions.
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

// A column the result does not have throws, so a misspelt name is not mistaken for an empty value.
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

// A date-time is put into the stored form, because QVariant's own conversion would write a T
// between date and time. Callers thus read the same text whether the driver gives a QDateTime or a
// string.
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
    // A numeric column can arrive as text such as "12.00", which QVariant's own conversion to an
    // integer would turn into 0; Decimal reads it as a number.
    if (v.metaType().id() == QMetaType::QString)
        return Decimal::fromString(v.toString()).toInt64();
    return v.toLongLong();
}

Decimal Query::decimal(const QString& column, int scale) const
{
    const Decimal d = Decimal::fromVariant(value(column));
    // A negative scale means the digits are taken as they were stored.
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
      m_engine(Engine::create(*this))
{
}

Database::~Database()
{
    close();
}

QSqlDatabase Database::qt() const
{
    // The false keeps Qt from opening the connection merely because it is asked for. A closed one
    // must show as closed, or run() could not tell that it was lost.
    return QSqlDatabase::database(m_connectionName, false);
}

bool Database::isOpen() const
{
    return QSqlDatabase::contains(m_connectionName) && qt().isOpen();
}

void Database::open()
{
    close();
    m_engine->open(m_spec.timeoutSeconds > 0 ? m_spec.timeoutSeconds : 15);
    // Set here as well as in close(), which returns early when Qt's list no longer has the
    // connection. That is the state after dropLostConnection(), so the lost mark would otherwise
    // outlive a successful open.
    m_depth = 0;
    m_lost = false;
    clearSchemaCache();
}

void Database::close()
{
    // The worker's connection goes first: it stops what it runs.
    m_apart.reset();
    // The next connection may try a worker again, whatever happened to the last one.
    m_apartFailed = false;
    // Statements go before their connection.
    m_engine->forgetStatements(true);
    m_statements.clear();
    m_retired.clear();
    m_schemaChangedInTransaction = false;
    clearSchemaCache();
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    {
        // The handle lives in a block of its own: Qt warns that a connection is still in use when
        // removeDatabase() is called while a QSqlDatabase for it exists.
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_depth = 0;
    m_lost = false;
    clearSchemaCache();
}

// --- reads run apart -------------------------------------------------------------

namespace {

// Lifts only the condition about CPUs in readsApart(). An open transaction, a lost connection or a
// database that a second connection cannot reach still keeps the read here.
std::atomic<bool> g_apartOnOneCpu{false};

} // namespace

void Database::setReadsApartOnOneCpuForTests(bool on)
{
    g_apartOnOneCpu = on;
}

bool Database::sendsEarly() const
{
    return m_engine && m_engine->holdsWrites() && m_engine->serverRunsBeside();
}

bool Database::readsApart() const
{
    // A second session does not see what this one has not committed, so a read inside a
    // transaction has to stay on this connection. m_apartFailed is set once the worker could not
    // connect and holds until close().
    if (m_depth > 0 || m_lost || m_apartFailed || !isOpen())
        return false;
    // The server counts on a CPU of its own, often on a machine of its own;
    // not one of this machine held to this thread's one CPU, where the
    // second session would only take turns with this one.
    if (kind() == DbKind::PostgreSQL)
        return g_apartOnOneCpu || m_engine->serverRunsBeside();
    // In WAL mode a reader can work beside a writer. A name starting with a colon, such as
    // ":memory:", is no file, and an in-memory database belongs to the connection that made it, so
    // a second connection would not find the same data.
    return m_spec.writeAheadLog && !m_spec.filePath.isEmpty() && !m_spec.filePath.startsWith(u':')
           && !m_spec.filePath.startsWith(QLatin1String("file:"))
           && (QThread::idealThreadCount() > 1 || g_apartOnOneCpu);
}

std::unique_ptr<ApartRead> Database::scalarApart(const QString& sql, const Params& params, ApartDone done)
{
    auto job = std::make_shared<detail::ApartJob>();
    // Without a worker `done` is called right here, before the caller has the returned ApartRead.
    // A callback must therefore not rely on that object being stored already.
    if (!readsApart()) {
        QVariant value;
        try {
            value = scalar(sql, params);
        } catch (const DbError& e) {
            done(QVariant(), &e);
            return std::make_unique<ApartRead>(std::move(job));
        }
        done(value, nullptr);
        return std::make_unique<ApartRead>(std::move(job));
    }
    job->sql = sql;
    job->params = params;
    job->bound.reserve(params.size());
    // Converted on this thread, since bindable() asks the Database's engine and the worker uses
    // only its own connection. A text with a NUL character throws from here and does not reach
    // `done`.
    for (const QVariant& v : params)
        job->bound << bindable(v);
    job->done = std::move(done);
    if (!m_apart)
        m_apart = std::make_unique<detail::ApartReader>(*this);
    m_apart->post(job);
    return std::make_unique<ApartRead>(std::move(job));
}

int Database::apartReadsPending() const
{
    return m_apart ? m_apart->pending() : 0;
}

bool Database::apartConnectionOpen() const
{
    return m_apart && m_apart->connectionOpen();
}

// --- lost connections -------------------------------------------------------------

bool Database::isConnectionFailure(const QString& message)
{
    // Phrases of the server and of libpq that mean the connection itself is gone, searched
    // anywhere in the message and in any case. A translated message matches none of them, which is
    // why run() also asks isOpen().
    static const QLatin1String words[] = {
        QLatin1String("server closed the connection"), QLatin1String("no connection to the server"),
        QLatin1String("terminating connection"),       QLatin1String("connection to server"),
        QLatin1String("could not connect"),            QLatin1String("could not receive data from server"),
        QLatin1String("could not send data to server"), QLatin1String("connection has been closed unexpectedly"),
        QLatin1String("Connection refused"),
    };
    if (message.contains(QStringLiteral("连接失败")) || message == lostConnectionMessage()
        || message.startsWith(QStringLiteral("无法连接数据库服务器")) || message.startsWith(QStringLiteral("与数据库服务器的连接已经断开")))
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
    // close() sets the depth to 0 and clears the lost mark, so it has to come before the two lines
    // that set them.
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
    qWarning("lanchuan: the database connection was lost: %s", qUtf8Printable(e.serverText()));
    return DbError(lostConnectionMessage(), e.sql(), e.code());
}

// Once the connection breaks during a commit nobody here can tell whether the server carried it
// out. The caller gets an error even if the connection could be reopened, and the commit is not
// sent again.
void Database::loseCommitAnswer()
{
    dropLostConnection();
    if (reopenLostConnection())
        ++m_recoveries;
    throw DbError(lostConnectionMessage(), QStringLiteral("commit"));
}

bool Database::reopenLostConnection()
{
    // Reopening waits until no transaction is open. The earlier statements of a transaction ended
    // with the old session, and a new connection in the middle would run the remaining ones on
    // their own.
    if (!m_lost || !m_reconnect || m_depth != 0)
        return false;
    const bool reopened = m_reconnect(*this) && isOpen();
    // A failed attempt leaves the mark set, so the next run() tries again.
    m_lost = !reopened;
    return reopened;
}

QString Database::nulCharacterMessage()
{
    return QStringLiteral("文本中含有不允许的空字符！");
}

// Brings a value into the form that is stored: a decimal as the engine wants it, a date or
// date-time as text, a boolean as 1 or 0. A scale of 0 or more is that of the target column, so
// the text "1.239" for a column of scale 2 is bound as 1.24. A negative scale means no rounding,
// and a text then stays a text.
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
        // An empty text is passed on even for a numeric column, so it is not turned into a number
        // here.
        if (scale < 0 || text->isEmpty())
            return value; // a text bound as it is
    }
    // A decimal, or a text of digits for a column with a scale.
    if (type == QMetaType::QString || value.metaType() == QMetaType::fromType<Decimal>())
        return m_engine->boundDecimal(scale >= 0 ? Decimal::fromVariant(value).rounded(scale) : Decimal::fromVariant(value));
    // A double becomes a Decimal first and is then rounded like one. The inner call takes the
    // branch above, so it goes one level deep.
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
// PostgreSQL's words when the result columns of a prepared statement are no longer those it was
// prepared with.
bool isStaleCachedPlan(const QString& error)
{
    return error.contains(QLatin1String("cached plan must not change result type"));
}
} // namespace

std::shared_ptr<QSqlQuery> Database::newStatement(const QString& sql)
{
    auto q = std::make_shared<QSqlQuery>(qt());
    // Qt wants this set before the statement runs. Rows are then read once, from first to last,
    // and the result need not keep those already passed.
    q->setForwardOnly(true);
    if (!q->prepare(sql))
        throw statementError(q->lastError(), sql, m_spec.filePath);
    return q;
}

// Runs a statement and deals with a connection that is gone before it or breaks during it. A
// statement that met the break fails even if the connection is open again, because a write may
// already have reached the server. m_recoveries tells query() that a plain read can be repeated.
Query Database::run(const QString& sql, const Params& params, bool prebound)
{
    ++m_statementsRun;
    if (!isOpen()) {
        // Closed by close() the connection is gone from Qt's list; still
        // there but closed, it ended without us (the server ended it, the
        // network dropped it, the client library gave it up): it is lost.
        if (QSqlDatabase::contains(m_connectionName) && !m_lost)
            dropLostConnection();
        // Nothing has been sent yet at this point, so after a successful reopening the statement
        // simply runs and no recovery is counted.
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
        if (!isConnectionFailure(e.serverText()) && isOpen())
            throw;
        const DbError said = lostConnectionError(e);
        // Without a reconnect function the connection is left alone and only the message changes
        // to the program's own.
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
    // The engine's own path first (PostgreSQL: through libpq, with what
    // HeldWrites holds in the statement's round trip); before a statement
    // of Qt's driver, what is held goes on its own.
    if (std::optional<Query> q = m_engine->query(sql, params, prebound))
        return std::move(*q);
    m_engine->sendHeld();
    // PostgreSQL cannot prepare transaction control or DDL, and a statement
    // without values goes there in one round trip anyway.
    const bool prepared = !params.isEmpty() || m_engine->preparesWithoutValues(sql);
    // Goes round twice at most: the `continue` below is taken in the first round only.
    for (int attempt = 0;; ++attempt) {
        // Made before the statement is chosen, so that a throw further down still gives the
        // statement back through the Query's destructor.
        Query result(this, nullptr, QString());
        if (!prepared) {
            result.m_query = std::make_shared<QSqlQuery>(qt());
            result.m_query->setForwardOnly(true);
            if (!result.m_query->exec(sql))
                throw statementError(result.m_query->lastError(), sql, m_spec.filePath);
            return result;
        }
        // The use count shows whether a cached statement is free: 1 means that only the cache
        // holds it, while a Query still reading from it makes it 2.
        auto it = m_statements.constFind(sql);
        if (it == m_statements.constEnd()) {
            // Prepared before the cache is touched. A failing prepare changes nothing there, and
            // when a full cache is emptied as a whole, the new statement is not yet in it and
            // stays.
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
        // Values marked prebound went through bindable() with the scale of their column; the
        // others are converted here without one.
        for (int i = 0; i < params.size(); ++i)
            result.m_query->bindValue(i, prebound ? params.at(i) : bindable(params.at(i)));
        if (result.m_query->exec())
            return result;
        const QSqlError error = result.m_query->lastError();
        // Another connection changed a table under a cached statement: outside
        // a transaction it is prepared again once.
        if (attempt == 0 && !result.m_cacheKey.isEmpty() && m_depth == 0 && isStaleCachedPlan(errorText(error))) {
            // Taken out of the cache first. When `result` ends with this round, giveBack() no
            // longer finds the statement and drops it, and the second round prepares a new one.
            // Inside a PostgreSQL transaction this would not help, as the failure makes the server
            // refuse further statements.
            retire(m_statements.take(sql));
            continue;
        }
        throw statementError(error, sql, m_spec.filePath);
    }
}

void Database::giveBack(std::shared_ptr<QSqlQuery>&& q, const QString& cacheKey)
{
    if (!q)
        return;
    if (!cacheKey.isEmpty()) {
        // The statement itself is compared, not only its text: the cache may have been cleared and
        // filled again with another statement of the same text while this one was being read.
        auto it = m_statements.constFind(cacheKey);
        if (it != m_statements.constEnd() && *it == q) {
            q->finish(); // stays prepared; a SQLite statement ends its read
            // With this share gone the count is back at 1, the sign that the statement is free for
            // the next run.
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
    if (q && q.use_count() == 1 && m_depth > 0 && m_engine->keepsDroppedStatements())
        m_retired.push_back(std::move(q));
    q.reset();
}

void Database::transactionEnded(bool committed)
{
    // Statements prepared after DDL that was rolled back may name what is
    // gone again.
    if (!committed && m_schemaChangedInTransaction)
        clearStatementCache();
    // While an outer transaction is still open the mark stays, because its rollback can still undo
    // the schema change.
    if (m_depth == 0)
        m_schemaChangedInTransaction = false;
    // The transaction can run statements again (or there is none): the
    // statements kept for it can be deallocated now.
    m_retired.clear();
}

void Database::clearStatementCache()
{
    m_engine->forgetStatements(false);
    // Moved out before anything is dropped, so the member is already empty while the statements
    // go. One that a Query is still reading loses only the cache's share; it is retired when that
    // Query gives it back.
    auto statements = std::move(m_statements);
    m_statements.clear();
    for (auto it = statements.begin(); it != statements.end(); ++it)
        retire(std::move(*it));
    clearSchemaCache();
    if (isOpen())
        m_engine->statementCacheCleared();
}

int Database::cachedStatementCount() const
{
    return int(m_statements.size()) + m_engine->keptStatementCount();
}

namespace {
// Counts the clearings over all Databases of the process. Whoever keeps something worked out from
// a schema can store the number with it and look again once it differs.
std::atomic<quint64> g_schemaLookups{1};
} // namespace

quint64 schemaLookupGeneration()
{
    return g_schemaLookups.load(std::memory_order_relaxed);
}

// The row statements are built from the columns, so the maps are emptied together. Pointers from
// findColumn() and references from columnMap() or rowStatement() end here, and a full statement
// cache leads here too, not just a schema change.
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
    // The commit goes in the round trip of what is held, and answers for
    // all of it.
    if (m_engine->commitWithHeld(sql, params))
        return 0;
    if (const std::optional<int> rows = m_engine->write(sql, params, false))
        return *rows;
    int rows = 0;
    {
        // The Query ends with this block, so its statement is back in the cache before
        // schemaChanged() empties it.
        Query q = run(sql, params);
        rows = q.qt().numRowsAffected();
    }
    if (isSchemaChange(sql))
        schemaChanged();
    return rows;
}

void Database::execHeld(const QString& sql, const Params& params)
{
    // A held write goes to the server with a later statement. Returning from here without an error
    // therefore does not mean that the write has succeeded.
    if (m_engine->hold(sql, params, false))
        return;
    exec(sql, params);
}

// For the statements the row helpers build: unlike exec() it looks neither for a commit nor for a
// schema change. `prebound` says that the values have already been through bindable().
int Database::write(const QString& sql, const Params& params, bool prebound)
{
    if (const std::optional<int> rows = m_engine->write(sql, params, prebound))
        return *rows;
    return run(sql, params, prebound).qt().numRowsAffected();
}

void Database::writeHeld(const QString& sql, const Params& params, bool prebound)
{
    if (m_engine->hold(sql, params, prebound))
        return;
    write(sql, params, prebound);
}

int Database::exec(const QString& sql, const CellValue* values, qsizetype count, const int* scales)
{
    // The engine can take the cells as they are. Only when it declines are they turned into
    // QVariants, rounded to `scales` if that is given.
    if (const std::optional<int> rows = m_engine->write(sql, values, count, scales))
        return *rows;
    Params params;
    params.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        params << (scales ? bindable(values[i].toVariant(), scales[i]) : values[i].toVariant());
    return exec(sql, params);
}

std::optional<ChangeMark> Database::changeMark()
{
    return m_engine->changeMark();
}

void Database::followIdentity(const QString& table, const QString& column)
{
    m_engine->followIdentity(table, column);
}

bool Database::readSqlite(const QString& sql, const Params& params, const std::function<bool(const SqliteRow&)>& row,
                          const std::function<void(const SqliteRow&)>& noRows)
{
    return m_engine->readSqlite(sql, params, row, noRows);
}

bool Database::readPostgres(const QString& sql, const Params& params, const std::function<bool(const PgRow&)>& row)
{
    return m_engine->readPostgres(sql, params, row);
}

void Database::readAhead(const QList<Read>& reads)
{
    m_engine->readAhead(reads);
}

void Database::lockRows(const QString& sql, const Params& params, const std::function<void(const PgRow&)>& rows)
{
    // Three ways, in this order: the engine holds the statement and passes the rows on when it
    // runs; the rows are read at once through the PostgreSQL reader; or the statement is only run
    // and hands out no rows.
    if (m_engine->holdWithRows(sql, params, rows, true))
        return;
    if (rows && readPostgres(sql, params, [&rows](const PgRow& row) {
            rows(row);
            return true;
        }))
        return;
    query(sql, params);
}

void Database::execReturning(const QString& sql, const Params& params, const std::function<void(const ValueAt&)>& rows)
{
    // Kept with the held write: called when it ran, after this returned.
    if (m_engine->holdWithRows(sql, params, [rows](const PgRow& row) { rows([&row](int i) { return row.value(i); }); },
                               false))
        return;
    readRows(*this, sql, params, [&rows](const ValueAt& value) {
        rows(value);
        return true;
    });
}

void Database::execExpecting(const QString& sql, const Params& params, int rows, const Shortfall& shortfall)
{
    m_engine->execExpecting(sql, params, rows, shortfall);
}

// Passes the rows one at a time, through the engine's own reader or, when that declines, through a
// Query. `row` returns false to stop early. The ValueAt it gets refers to the current row, so it
// must not be kept after the call.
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
    // A changed count after an error means that run() lost the connection and has it back. With
    // any other error, say a misspelt column, the count is the same and the error is passed on.
    // Since reopening needs a depth of 0, no read is repeated inside a transaction.
    const int recoveries = m_recoveries;
    try {
        return run(sql, params);
    } catch (const DbError&) {
        // The connection was lost and is open again: a plain read outside a
        // transaction runs once more.
        if (m_recoveries == recoveries || !isPlainRead(sql))
            throw;
    }
    // A second failure goes to the caller; there is no third try.
    return run(sql, params);
}

QVariant Database::scalar(const QString& sql, const Params& params)
{
    // Stays an invalid QVariant when there is no row. The callbacks below return false after the
    // first row, so the rest is not read.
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

namespace detail {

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
        // "'it''s'::character varying" gives it's: the quotes around the text and the cast go, and
        // a doubled quote becomes a single one. A call such as "now()" does not match and gives an
        // invalid value.
        static const QRegularExpression literal(
            QStringLiteral("^'((?:[^']|'')*)'(?:::(?:character varying|text))?$"));
        const QRegularExpressionMatch m = literal.match(text);
        return m.hasMatch() ? QVariant(m.captured(1).replace(QStringLiteral("''"), QStringLiteral("'"))) : QVariant();
    }
    if (typeName == QLatin1String("numeric")) {
        // Takes "0" or "-1.50", with up to 18 digits on either side of the point. An exponent, a
        // cast or a function call is not a plain literal and falls through.
        static const QRegularExpression number(QStringLiteral("^-?[0-9]{1,18}(?:\\.[0-9]{1,18})?$"));
        if (number.match(text).hasMatch())
            return QVariant::fromValue(Decimal::fromString(text));
    }
    return {};
}

} // namespace detail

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
    // tableExists() takes an empty map as no such table, and the empty map is kept like any other.
    // The answer stays no until the schema cache is cleared.
    m_engine->readColumns(table, map, order);
    m_columnOrder.insert(key, order);
    m_columns.insert(key, map);
    // The returned reference leads into m_columns. Looking up another table can move the entries
    // and a clearing removes them, so it is for immediate use.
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
    // The hash has no order of its own, so the sequence the engine gave is kept beside it, under
    // the table's lower-case name only.
    for (const QString& name : m_columnOrder.value(table.toLower()))
        list << map.value(name.toLower());
    return list;
}

std::optional<ColumnInfo> Database::column(const QString& table, const QString& column)
{
    const ColumnInfo* found = findColumn(table, column);
    return found ? std::optional<ColumnInfo>(*found) : std::nullopt;
}

// Tries the name as given and then its lower case, so "MRKH" finds "mrkh". The pointer leads into
// the cached map and ends when the schema cache is cleared; column() returns a copy for longer
// use.
const ColumnInfo* Database::findColumn(const QString& table, const QString& column)
{
    const auto& map = columnMap(table);
    auto it = map.constFind(column);
    if (it == map.constEnd()) {
        // The map holds lower-case names and the code asks in upper case: a
        // short ASCII name is lowered on the stack (no copy on the heap).
        constexpr qsizetype kShort = 64;
        QChar lowered[kShort];
        const QChar* in = column.constData();
        bool ascii = column.size() <= kShort;
        for (qsizetype i = 0; ascii && i < column.size(); ++i) {
            const char16_t c = in[i].unicode();
            // The first character outside ASCII ends the loop, and the whole name is then lowered
            // by Qt.
            ascii = c < 0x80;
            lowered[i] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c);
        }
        it = map.constFind(ascii ? QString::fromRawData(lowered, column.size()) : column.toLower());
    }
    return it == map.constEnd() ? nullptr : &*it;
}

// --- what a column holds ---------------------------------------------------

void ColumnFits::check(Database& db, int column, const QVariant& value) const
{
    // `any` is false when no column of the statement has a limit, which spares such a table the
    // work for each value.
    if (!any)
        return;
    // The index is the position in the statement's column list, not in the table.
    const schema::ColumnLimits& l = limits.at(column);
    if (!l.limitsAnything())
        return;
    if (const QString misfit = schema::columnMisfit(l, value); !misfit.isEmpty())
        refuse(db, column, misfit);
}

void ColumnFits::check(Database& db, const QVariantList& values) const
{
    if (!any)
        return;
    for (int i = 0; i < values.size() && i < limits.size(); ++i)
        check(db, i, values.at(i));
}

namespace {

// Why a cell does not fit its column (schema::columnMisfit's answer for its
// value), empty when it fits; a text within its width or a number well
// inside its digits is answered without making one.
inline QString cellMisfit(const schema::ColumnLimits& l, const CellValue& cell)
{
    // The size counts UTF-16 units, which are never fewer than the characters, so a text whose
    // size is within the width fits. A longer one is handed to textMisfit, which has the last
    // word: a character outside the basic plane takes two units.
    switch (cell.kind()) {
    case CellValue::Kind::Null:
    case CellValue::Kind::DateTime:
        return {};
    case CellValue::Kind::Text:
        return l.limitsText() && cell.text().size() > l.width ? schema::textMisfit(l.width, cell.text()) : QString();
    case CellValue::Kind::Latin1:
        return l.limitsText() && cell.latin1().size() > l.width ? schema::textMisfit(l.width, QString(cell.latin1()))
                                                                : QString();
    case CellValue::Kind::Integer:
        // A whole number can be too large as well: numeric(5,2) leaves three digits before the
        // point, so 999 goes in and 1000 does not.
        if (l.limitsNumber()) {
            if (const Decimal d(cell.integer()); !schema::numberWellInside(l.precision, l.scale, d))
                return schema::numberMisfit(l.precision, l.scale, d);
        } else if (l.limitsText() && l.width < 20) { // a whole number's text takes 20 characters at most
            return schema::textMisfit(l.width, QString::number(cell.integer()));
        }
        return {};
    case CellValue::Kind::Decimal:
        return l.limitsNumber() && !schema::numberWellInside(l.precision, l.scale, cell.decimal())
                   ? schema::numberMisfit(l.precision, l.scale, cell.decimal())
                   : QString();
    case CellValue::Kind::Variant:
        return schema::columnMisfit(l, cell.variant());
    }
    return {};
}

} // namespace

void ColumnFits::check(Database& db, const CellValue* cells, qsizetype count, const char* alike) const
{
    if (!any)
        return;
    const qsizetype n = std::min(count, limits.size());
    const schema::ColumnLimits* limit = limits.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const schema::ColumnLimits& l = limit[i];
        // A mark in `alike` skips the cell unseen, so the caller may set it only for a value that
        // has passed this check before.
        if (!l.limitsAnything() || (alike && alike[i]))
            continue;
        // A value plainly inside its column is answered without a string:
        // a bill's line brings many.
        const CellValue& cell = cells[i];
        if (const QString misfit = cellMisfit(l, cell); !misfit.isEmpty())
            refuse(db, int(i), misfit);
    }
}

void ColumnFits::refuse(Database& db, int column, const QString& misfit) const
{
    // The column's own name is the fallback: it stays when the dictionary table is absent, has no
    // caption or cannot be read. The refusal is thrown in each of these cases.
    const QString name = columns.value(column);
    QString caption = name;
    // The caption from the set's dictionary, looked up only for a refusal.
    try {
        if (db.tableExists(QStringLiteral("GG_TB_MX"))) {
            const QVariant sm = db.scalar(
                QStringLiteral("select SM from GG_TB_MX where upper(TableName)=upper(?) and upper(MC)=upper(?)"),
                {table, name});
            caption = schema::columnCaption(sm.toString(), name);
        }
    } catch (const DbError&) {
    }
    // Chooses the error code, so that a caller can tell a text that is too long from a number out
    // of range without reading the message.
    const bool text = limits.value(column).limitsText();
    throw DbError(schema::fieldRefusal(caption, misfit), {},
                  QLatin1String(text ? schema::kTextTooLongState : schema::kNumberOutOfRangeState));
}

// --- row helpers ------------------------------------------------------------

namespace {

// Parallel lists with one entry for each name asked for, in the order asked. `limited` is true as
// soon as one column has a limit, and becomes ColumnFits::any.
struct CheckedColumns {
    QStringList names;
    QList<int> scales;
    QList<schema::ColumnLimits> limits;
    bool limited = false;
};

CheckedColumns checkColumns(Database& db, const QString& table, const QStringList& names)
{
    // Names become part of the SQL text, where they cannot be bound as values. So the table must
    // be a proper identifier and exist, and each column has to be found in it.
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
        schema::ColumnLimits l;
        l.width = c->width;
        // A numeric column without a precision is left without number limits.
        if (c->isNumeric() && c->precision > 0) {
            l.precision = c->precision;
            l.scale = c->scale;
        }
        out.limited = out.limited || l.limitsAnything();
        out.limits << l;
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
    // An update of MC in BM_YG where BM has a value gets the key "uBM_YG|MC|BM,"; with a null BM
    // it ends in "BM~". The two need different SQL, since a comparison with null by "=" matches no
    // row.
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
    // Without conditions the text stays empty, and the update or delete then covers every row of
    // the table.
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
    // The scales follow the question marks: first the set columns, then the conditions that bind a
    // value. In "update T set A=? where B=? and C is null" they are those of A and B; boundRow()
    // walks the values in the same order.
    st.scales = s.scales;
    st.fits = ColumnFits{table, s.names, s.limits, s.limited};
    for (int i = 0; i < w.names.size(); ++i)
        if (!where[i].second.isNull())
            st.scales << w.scales[i];
    // A reference into the cache: the next new shape or a clearing can end it. The callers copy
    // what they need before they run anything.
    return *m_rowStatements.insert(key, st);
}

Params Database::boundRow(const RowStatement& st, const Values& set, const Values& where) const
{
    Params params;
    params.reserve(st.scales.size());
    // Runs on from the set values into the conditions, matching the order of st.scales. Only the
    // set values are checked against the column limits; the conditions store nothing.
    int i = 0;
    for (const auto& v : set) {
        // The check needs a Database it may query, because a refusal looks up the column's
        // caption; hence the cast in this const method.
        if (st.fits.any)
            st.fits.check(const_cast<Database&>(*this), i, v.second);
        params << bindable(v.second, st.scales.at(i++));
    }
    for (const auto& w : where)
        if (!w.second.isNull())
            params << bindable(w.second, st.scales.at(i++));
    return params;
}

// Repeats a statement that fails because others are still using the object: up to 51 tries with
// pauses of 100 ms, so about five seconds of waiting, during which this thread is blocked. Any
// other error is thrown at once.
void Database::execWhenFree(const QString& sql)
{
    for (int attempt = 0;; ++attempt) {
        try {
            exec(sql);
            return;
        } catch (const DbError& e) {
            if (attempt >= 50 || !e.serverText().contains(QLatin1String("being accessed")))
                throw;
            QThread::msleep(100);
        }
    }
}

void Database::insertRow(const QString& table, const Values& values)
{
    const RowStatement& st = rowStatement(table, namesOf(values), {}, 'i');
    // A copy, because running the statement can fill and empty the statement cache, which clears
    // the row statements as well; `st` would then refer to nothing.
    const QString sql = st.sql;
    writeHeld(sql, boundRow(st, values, {}), true);
}

int Database::updateRows(const QString& table, const Values& set, const Values& where)
{
    // An update without columns would be no valid SQL; it counts as nothing changed, and the table
    // name is not even checked.
    if (set.isEmpty())
        return 0;
    const RowStatement& st = rowStatement(table, namesOf(set), where, 'u');
    const QString sql = st.sql;
    // Written at once and not held, since the caller wants the number of rows.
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
    // Everything needed is copied out of the cache entry, so the inserter goes on working after
    // the schema cache is cleared.
    const Database::RowStatement& st = db.rowStatement(table, columns, {}, 'i');
    m_sql = st.sql;
    m_scales = st.scales;
    m_fits = st.fits;
}

void RowInserter::insert(const QVariantList& values)
{
    if (values.size() != m_scales.size())
        throw DbError(QStringLiteral("插入的值个数与列数不符"), m_sql);
    // The limits are tested on the values as given, before they are rounded and converted for
    // binding.
    m_fits.check(m_db, values);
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

// Does not write what is still pending. Rows added after the last full chunk reach the database
// only if the caller ends with flush().
BulkInserter::~BulkInserter() = default;

// An empty answer means that the column is unknown or that its type has no array form.
QString Database::arrayElementType(const QString& table, const QString& column)
{
    const ColumnInfo* info = findColumn(table, column);
    return info ? m_engine->arrayElementType(info->typeName) : QString();
}

const Database::RowStatement& Database::bulkStatement(const QString& table, const QStringList& columns)
{
    const RowStatement& cached = rowStatement(table, columns, {}, 'i');
    if (cached.arrayFormKnown || !m_engine->writesColumnArrays())
        return cached;
    // The cache's own entry (rowStatement returned it), filled in once.
    RowStatement& st = const_cast<RowStatement&>(cached);
    // Set before the types are known, so that a table with an unsuitable column is not examined
    // again for each new inserter.
    st.arrayFormKnown = true;
    QStringList types, names;
    for (const QString& c : columns) {
        // One column without an array type rules the form out for the whole table: arraySql stays
        // empty, and BulkInserter then uses multi-row inserts.
        const QString type = arrayElementType(table, c);
        if (type.isEmpty())
            return st;
        types << type;
        // Numbered by the names already in the list, so the columns become v.c0, v.c1 and so on.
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
    m_fits = st.fits;
    // The checked statement reads "insert into T(cols) values(?,...)".
    const qsizetype values = st.sql.lastIndexOf(QStringLiteral(" values("));
    // The 7 is the length of " values". The head becomes "insert into T(A,B) values" and the marks
    // "(?,?)", which sqlFor() repeats for each row.
    m_head = st.sql.left(values + 7);
    m_marks = st.sql.mid(values + 7);
    // At least 1, because the chunk size is found by dividing by it.
    const int perRow = std::max<int>(1, int(m_scales.size()));
    int chunk = g_bulkChunkRowsForTests > 0 ? g_bulkChunkRowsForTests : kBulkChunkRows;
    if (!st.arraySql.isEmpty()) {
        m_arraySql = st.arraySql;
        m_arrayTypes = st.arrayTypes;
        if (g_bulkChunkRowsForTests == 0)
            chunk = kBulkArrayRows;
    }
    // A chunk must stay within the values one statement may bind. With 80 columns 30000 / 80
    // allows 375 rows, fewer than the usual 500; with 20 columns it would allow 1500 and 500
    // stands. The array form binds one parameter for each column, so there only the row count
    // matters.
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

// For three rows of two columns the result ends in "values(?,?),(?,?),(?,?)".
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
    m_fits.check(m_db, values);
    // The fill level before this row. If a value in the middle is refused, the catch below cuts
    // back to it, so no half row shifts the values of the rows after it.
    const qsizetype start = m_sqlite ? qsizetype(m_sqlite->values.size()) : m_pending.size();
    try {
        if (m_sqlite) {
            for (int i = 0; i < values.size(); ++i)
                m_sqlite->addBound(i, m_db.bindable(values[i], m_scales.at(i)));
        } else if (!m_arraySql.isEmpty()) {
            // The row is converted in full before the arrays see it, so a value that bindable()
            // refuses leaves them as they were.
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
    // The row that fills the chunk sends it. An error from the write can thus come out of add(),
    // although it concerns earlier rows.
    if (++m_pendingRows >= m_chunkRows)
        flush();
}

void BulkInserter::add(const CellValue* cells, qsizetype count, const char* alike)
{
    if (count != m_scales.size())
        throw DbError(QStringLiteral("插入的值个数与列数不符"), m_head);
    m_fits.check(m_db, cells, count, alike);
    const qsizetype start = m_sqlite ? qsizetype(m_sqlite->values.size()) : m_pending.size();
    try {
        if (m_sqlite)
            addSqlite(cells, count);
        else if (!m_arraySql.isEmpty())
            pendingArrays().add(cells, count, m_scales.constData(), alike); // a refused value leaves nothing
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

void BulkInserter::addPending(const CellValue* cells, qsizetype count)
{
    // One slot for each column with the text bound last there. Rows in sequence often repeat a
    // text, and reusing the QVariant shares its string instead of making a new one.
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
            m_pending << m_db.m_engine->boundDecimal(scale >= 0 ? cell.decimal().rounded(scale) : cell.decimal());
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
                // Up to 16 characters are widened on the stack, so a repeated short text is
                // recognised without making a QString.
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
                // The value just bound may be a number. The slot is emptied because the comparison
                // below casts whatever valid value it holds to a QString.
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
            // A longer Latin-1 text has already been made into a QString and is reused; otherwise
            // the view is copied, as it may point into the stack buffer.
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

// Made with the first row after a flush, since flushArrays() takes the previous object away.
ColumnArrays& BulkInserter::pendingArrays()
{
    if (!m_arrays)
        m_arrays = std::make_unique<ColumnArrays>(m_db, int(m_scales.size()));
    return *m_arrays;
}

void BulkInserter::flushArrays()
{
    // Moved out before the write, so the inserter is empty whether the write succeeds or throws.
    const std::unique_ptr<ColumnArrays> arrays = std::move(m_arrays);
    if (!arrays)
        return;
    const QString sql = m_arraySql + arrays->foldedSource(m_arrayTypes) + QStringLiteral(" order by v.n");
    // The engine may take the arrays as they are; if it declines, they are turned into ordinary
    // bound values.
    if (!m_db.m_engine->holdFolded(sql, *arrays))
        m_db.writeHeld(sql, arrays->foldedParams(), true);
}

void BulkInserter::flush()
{
    // With nothing pending no statement is sent, so a closing flush() does no harm when the last
    // add() has just sent a full chunk.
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
    // Full chunks share one text and so one prepared statement; a shorter remainder gets its own.
    // With chunks of 500, 1200 rows go as 500, 500 and, on the final flush(), 200.
    m_db.writeHeld(m_pendingRows == m_chunkRows ? m_fullSql : sqlFor(m_pendingRows), m_pending, true);
    m_pending.clear();
    m_pendingRows = 0;
}

// The texts are copied into strings of their own, so the QVariant stays good after the buffer the
// cell refers to is gone.
QVariant CellValue::toVariant() const
{
    switch (m_kind) {
    case Kind::Null: return {};
    case Kind::Integer: return QVariant(qlonglong(m_v.integer));
    case Kind::Decimal: return QVariant::fromValue(m_v.decimal);
    case Kind::Text: return QVariant(text().toString());
    case Kind::Latin1: return QVariant(QString(m_v.latin1));
    case Kind::DateTime: return QVariant(*m_v.dateTime);
    case Kind::Variant: return *m_v.variant;
    }
    return {};
}

// --- date-times ---------------------------------------------------------------

QString storedDateTimeText(const QDateTime& dt)
{
    char16_t text[kStoredDateTimeLength];
    // The quick writer fills the buffer without Qt's formatter; a date-time it declines goes
    // through the formatter.
    if (!writeStoredDateTime(dt, text))
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return QString(reinterpret_cast<const QChar*>(text), kStoredDateTimeLength);
}

namespace {

// The digits at [at, at + n) as a number, -1 when one is not an ASCII digit.
int fixedDigits(QStringView s, qsizetype at, qsizetype n)
{
    int v = 0;
    for (qsizetype i = at; i < at + n; ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

} // namespace

namespace detail {

// Reads the three fixed forms by position: "2024-05-01", "2024-05-01 08:30:00" and the latter with
// ".250" behind it, of 10, 19 and 23 characters. Anything else gives nullopt, and
// parseStoredDateTime() goes on to the slower formats. The length is tested first, as the
// positions are read without further checks.
std::optional<QDateTime> readStoredDateTime(QStringView s)
{
    const qsizetype n = s.size();
    if ((n != 10 && n != 19 && n != 23) || s[4] != u'-' || s[7] != u'-')
        return std::nullopt;
    const QDate date(fixedDigits(s, 0, 4), fixedDigits(s, 5, 2), fixedDigits(s, 8, 2));
    // A year that is not made of digits arrives as -1, which QDate accepts as a year before our
    // era; the test for a year below 1 catches it. A month or day of -1 is invalid anyway.
    if (!date.isValid() || date.year() < 1)
        return std::nullopt;
    QTime time(0, 0);
    if (n > 10) {
        if ((s[10] != u' ' && s[10] != u'T') || s[13] != u':' || s[16] != u':' || (n == 23 && s[19] != u'.'))
            return std::nullopt;
        const int h = fixedDigits(s, 11, 2), m = fixedDigits(s, 14, 2), sec = fixedDigits(s, 17, 2);
        // Milliseconds exist only in the long form, where position 20 follows the point.
        const int ms = n == 23 ? fixedDigits(s, 20, 3) : 0;
        if (h < 0 || m < 0 || sec < 0 || ms < 0 || !QTime::isValid(h, m, sec, ms))
            return std::nullopt;
        time = QTime(h, m, sec, ms);
    }
    QDateTime dt(date, time);
    if (!dt.isValid() || dt.date() != date || dt.time() != time)
        return std::nullopt; // a local time the clock skips
    return dt;
}

} // namespace detail

QDateTime parseStoredDateTime(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime();
    // A bare date becomes the first moment of its day, which need not be 00:00 where the clock
    // skips midnight.
    if (value.metaType().id() == QMetaType::QDate)
        return value.toDate().startOfDay();
    const QString s = value.toString().trimmed();
    // A list of many dates reads them here: the common forms without the
    // format parser (a hundred times dearer a value).
    if (const std::optional<QDateTime> dt = detail::readStoredDateTime(s))
        return *dt;
    // For forms the quick reader does not take, such as "2024-05-01 08:30". They are tried in
    // order and the first valid result is returned.
    static const char* formats[] = {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-ddTHH:mm:ss",
                                    "yyyy-MM-ddTHH:mm:ss.zzz", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"};
    for (const char* f : formats) {
        const QDateTime dt = QDateTime::fromString(s, QLatin1String(f));
        if (dt.isValid())
            return dt;
    }
    // The last attempt. A text that is no date either way comes back as an invalid QDateTime, not
    // as an error, so the caller has to test it.
    return QDateTime::fromString(s, Qt::ISODate);
}

} // namespace lc::db
