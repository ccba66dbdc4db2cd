#include "core/db/Database.h"

#include <QAtomicInt>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>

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

bool isSchemaChange(const QString& sql)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(create|alter|drop)\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(sql).hasMatch();
}

// A statement that only reads, so running it again after a reconnect
// changes nothing.
bool isPlainRead(const QString& sql)
{
    static const QRegularExpression read(QStringLiteral("^\\s*select\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression effects(QStringLiteral("\\b(nextval|setval|into)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    return read.match(sql).hasMatch() && !effects.match(sql).hasMatch();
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

int Query::indexOf(const QString& column) const
{
    const int i = m_q.record().indexOf(column); // case-insensitive
    if (i < 0)
        throw DbError(QStringLiteral("查询结果中没有列：%1").arg(column));
    return i;
}

QVariant Query::value(const QString& column) const
{
    return m_q.value(indexOf(column));
}

bool Query::isNull(const QString& column) const
{
    return m_q.isNull(indexOf(column));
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
      m_connectionName(QStringLiteral("lc_db_%1").arg(g_connectionCounter.fetchAndAddRelaxed(1)))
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
        exec(m_spec.writeAheadLog ? QStringLiteral("pragma journal_mode=WAL")
                                  : QStringLiteral("pragma journal_mode=DELETE"));
        exec(QStringLiteral("pragma synchronous=NORMAL"));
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
    }
    m_depth = 0;
    m_lost = false;
    clearSchemaCache();
}

void Database::close()
{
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
    if (message.contains(QStringLiteral("连接失败")))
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

bool Database::reopenLostConnection()
{
    if (!m_lost || !m_reconnect || m_depth != 0)
        return false;
    const bool reopened = m_reconnect(*this) && isOpen();
    m_lost = !reopened;
    return reopened;
}

void Database::failed(QSqlQuery& q, const QString& sql)
{
    const QString error = errorText(q.lastError());
    if (m_reconnect && isConnectionFailure(error)) {
        q = QSqlQuery(QSqlDatabase()); // the statement goes before its connection
        dropLostConnection();
        if (reopenLostConnection())
            ++m_recoveries;
    }
    throw DbError(error, sql);
}

QVariant Database::bindable(const QVariant& value, int scale) const
{
    if (!value.isValid())
        return value;
    const int type = value.metaType().id();
    if (value.metaType() == QMetaType::fromType<Decimal>() || (scale >= 0 && type == QMetaType::QString
                                                               && !value.toString().isEmpty())) {
        Decimal d = Decimal::fromVariant(value);
        if (scale >= 0)
            d = d.rounded(scale);
        if (m_spec.kind == DbKind::PostgreSQL)
            return d.toString();
        // SQLite keeps numbers as integers or binary doubles: bind the same
        // value its numeric affinity would make of the exact text.
        const Decimal n = d.normalized();
        if (n.scale() == 0 && n.abs() < Decimal(qint64(1) << 53))
            return n.toInt64();
        return n.toString().toDouble();
    }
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

QSqlQuery Database::prepare(const QString& sql, const Params& params)
{
    if (!isOpen() && !reopenLostConnection())
        throw DbError(m_lost ? QStringLiteral("数据库连接已断开，请稍后重试！") : QStringLiteral("数据库没有连接！"), sql);
    QSqlQuery q(qt());
    q.setForwardOnly(true);
    if (!params.isEmpty()) {
        if (!q.prepare(sql))
            failed(q, sql);
        for (const QVariant& p : params)
            q.addBindValue(bindable(p));
    }
    return q;
}

QSqlQuery Database::run(const QString& sql, const Params& params)
{
    QSqlQuery q = prepare(sql, params);
    const bool ok = params.isEmpty() ? q.exec(sql) : q.exec();
    if (!ok)
        failed(q, sql);
    return q;
}

int Database::exec(const QString& sql, const Params& params)
{
    QSqlQuery q = run(sql, params);
    if (isSchemaChange(sql))
        clearSchemaCache();
    return q.numRowsAffected();
}

Query Database::query(const QString& sql, const Params& params)
{
    const int recoveries = m_recoveries;
    try {
        return Query(run(sql, params));
    } catch (const DbError&) {
        // The connection was lost and is open again: a plain read outside a
        // transaction runs once more.
        if (m_recoveries == recoveries || !isPlainRead(sql))
            throw;
    }
    return Query(run(sql, params));
}

QVariant Database::scalar(const QString& sql, const Params& params)
{
    Query q = query(sql, params);
    if (!q.next())
        return {};
    return q.value(0);
}

// --- schema look-ups --------------------------------------------------------

const QHash<QString, ColumnInfo>& Database::columnMap(const QString& table)
{
    const QString key = table.toLower();
    auto it = m_columns.constFind(key);
    if (it != m_columns.constEnd())
        return *it;
    QHash<QString, ColumnInfo> map;
    QStringList order;
    if (m_spec.kind == DbKind::SQLite) {
        Query q = query(QStringLiteral("select name, type from pragma_table_info(?)"), {table});
        while (q.next()) {
            ColumnInfo c;
            c.name = q.value(0).toString();
            const QString declared = q.value(1).toString();
            c.typeName = declared.section(u'(', 0, 0).trimmed().toLower();
            c.scale = scaleOfSqliteType(declared);
            c.width = widthOfSqliteType(declared);
            map.insert(c.name.toLower(), c);
            order << c.name;
        }
    } else {
        Query q = query(QStringLiteral(
                            "select column_name, data_type, numeric_scale, character_maximum_length "
                            "from information_schema.columns "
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
            map.insert(c.name.toLower(), c);
            order << c.name;
        }
    }
    m_columnOrder.insert(key, order);
    return *m_columns.insert(key, map);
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
    const auto& map = columnMap(table);
    auto it = map.constFind(column.toLower());
    if (it == map.constEnd())
        return std::nullopt;
    return *it;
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
        const auto c = db.column(table, n);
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

QString Database::whereClause(const QString& table, const Values& where, Params& params)
{
    const CheckedColumns w = checkColumns(*this, table, namesOf(where));
    QStringList conds;
    for (int i = 0; i < w.names.size(); ++i) {
        if (!where[i].second.isValid() || where[i].second.isNull()) {
            conds << w.names[i] + QStringLiteral(" is null");
        } else {
            conds << w.names[i] + QStringLiteral("=?");
            params << bindable(where[i].second, w.scales[i]);
        }
    }
    return conds.isEmpty() ? QString() : QStringLiteral(" where ") + conds.join(QStringLiteral(" and "));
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
    RowInserter ins(*this, table, namesOf(values));
    QVariantList row;
    for (const auto& v : values)
        row << v.second;
    ins.insert(row);
}

int Database::updateRows(const QString& table, const Values& set, const Values& where)
{
    if (set.isEmpty())
        return 0;
    const CheckedColumns s = checkColumns(*this, table, namesOf(set));
    QStringList assigns;
    Params params;
    for (int i = 0; i < s.names.size(); ++i) {
        assigns << s.names[i] + QStringLiteral("=?");
        params << bindable(set[i].second, s.scales[i]);
    }
    const QString sql = QStringLiteral("update %1 set %2").arg(table, assigns.join(u',')) + whereClause(table, where, params);
    return exec(sql, params);
}

int Database::deleteRows(const QString& table, const Values& where)
{
    checkColumns(*this, table, {});
    Params params;
    const QString sql = QStringLiteral("delete from %1").arg(table) + whereClause(table, where, params);
    return exec(sql, params);
}

RowInserter::RowInserter(Database& db, const QString& table, const QStringList& columns) : m_db(db)
{
    const CheckedColumns c = checkColumns(db, table, columns);
    QStringList marks;
    for (int i = 0; i < c.names.size(); ++i)
        marks << QStringLiteral("?");
    m_sql = QStringLiteral("insert into %1(%2) values(%3)").arg(table, c.names.join(u','), marks.join(u','));
    m_scales = c.scales;
}

void RowInserter::insert(const QVariantList& values)
{
    if (values.size() != m_scales.size())
        throw DbError(QStringLiteral("插入的值个数与列数不符"), m_sql);
    if (!m_query) {
        if (!m_db.isOpen())
            throw DbError(QStringLiteral("数据库没有连接！"), m_sql);
        m_query.emplace(m_db.qt());
        if (!m_query->prepare(m_sql)) {
            QSqlQuery failed = std::move(*m_query);
            m_query.reset();
            m_db.failed(failed, m_sql);
        }
    }
    for (int i = 0; i < values.size(); ++i)
        m_query->bindValue(i, m_db.bindable(values[i], m_scales[i]));
    if (!m_query->exec()) {
        QSqlQuery failed = std::move(*m_query);
        m_query.reset();
        m_db.failed(failed, m_sql);
    }
}

// --- date-times ---------------------------------------------------------------

QString storedDateTimeText(const QDateTime& dt)
{
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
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
