/*
 * Builds the SQL texts that SQLite and PostgreSQL need written differently, choosing by the kind
 * given to the constructor. Nothing is run here: the caller puts the fragments into its statement
 * and binds the values in the order the placeholders appear. Table, column and alias names built
 * into a text go through checkedIdentifier, while expressions are inserted as given and must
 * already be valid SQL. Where an engine has no need of a clause or setting the text is empty, and
 * the yes-or-no methods tell callers which way of working the engine offers.
 */
#include "core/db/Dialect.h"

#include "core/db/DbError.h"

#include <QSet>

namespace lc::db {

// SQLite's 'now' is UTC until 'localtime' shifts it. PostgreSQL's localtimestamp is the start of
// the transaction, so there the statements of one transaction all get the same time.
QString Dialect::now() const
{
    return isSqlite() ? QStringLiteral("datetime('now','localtime')")
                      : QStringLiteral("localtimestamp(0)");
}

// The leading space lets the clause be appended directly to a select. An offset of 0 or below is
// left out: (20, 0) gives " limit 20", (20, 40) gives " limit 20 offset 40".
QString Dialect::limit(int count, int offset) const
{
    QString s = QStringLiteral(" limit %1").arg(count);
    if (offset > 0)
        s += QStringLiteral(" offset %1").arg(offset);
    return s;
}

QString Dialect::datePart(DatePart part, const QString& expr) const
{
    if (isSqlite()) {
        const char* f = "%Y";
        switch (part) {
        case DatePart::Year: f = "%Y"; break;
        case DatePart::Month: f = "%m"; break;
        case DatePart::Day: f = "%d"; break;
        case DatePart::Hour: f = "%H"; break;
        case DatePart::Minute: f = "%M"; break;
        case DatePart::Second: f = "%S"; break;
        }
        // Both values go in with one arg() call, so a percent sign inside one of them is not taken
        // for a marker. strftime returns text, and the cast makes a number of it: '03' for March
        // becomes 3, as on PostgreSQL.
        return QStringLiteral("cast(strftime('%1',%2) as integer)").arg(QLatin1String(f), expr);
    }
    const char* p = "year";
    switch (part) {
    case DatePart::Year: p = "year"; break;
    case DatePart::Month: p = "month"; break;
    case DatePart::Day: p = "day"; break;
    case DatePart::Hour: p = "hour"; break;
    case DatePart::Minute: p = "minute"; break;
    case DatePart::Second: p = "second"; break;
    }
    return QStringLiteral("cast(extract(%1 from %2) as integer)").arg(QLatin1String(p), expr);
}

// The SQLite form cuts the first ten characters, so the expression must yield text that starts
// with yyyy-MM-dd: '2024-03-05 14:07:09' becomes '2024-03-05'.
QString Dialect::dateText(const QString& expr) const
{
    return isSqlite() ? QStringLiteral("substr(%1,1,10)").arg(expr)
                      : QStringLiteral("to_char(%1,'YYYY-MM-DD')").arg(expr);
}

QString Dialect::position(const QString& haystack, const QString& needle) const
{
    return isSqlite() ? QStringLiteral("instr(%1,%2)").arg(haystack, needle)
                      : QStringLiteral("strpos(%1,%2)").arg(haystack, needle);
}

QString Dialect::likeCi(const QString& expr) const
{
    // SQLite's like ignores case for ASCII letters, which is what codes and
    // pinyin initials hold; PostgreSQL needs ilike.
    return isSqlite() ? QStringLiteral("%1 like ? escape '\\'").arg(expr)
                      : QStringLiteral("%1 ilike ? escape '\\'").arg(expr);
}

// Makes the user's text literal before adding wildcards, relying on the escape clause that likeCi
// writes. The text 50%_a with Contains becomes %50\%\_a%, which finds exactly those characters. An
// empty text with Contains gives %%, which matches any value but null.
QString Dialect::likePattern(const QString& text, LikeMatch match)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    for (QChar c : text) {
        // The backslash must be escaped too, or one typed by the user would change the meaning of
        // the character after it.
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    switch (match) {
    case LikeMatch::Contains: return u'%' + escaped + u'%';
    case LikeMatch::StartsWith: return escaped + u'%';
    case LikeMatch::EndsWith: return u'%' + escaped;
    case LikeMatch::Exact: return escaped;
    }
    return escaped;
}

// Both sides are folded by the database, so the caller binds the value as typed. SQLite's built-in
// lower() folds ASCII letters only, and a null expression matches nothing.
QString Dialect::equalsCi(const QString& expr) const
{
    return QStringLiteral("lower(%1)=lower(%2)").arg(expr, textParam());
}

// With key id and columns id, name on table t this gives "insert into t(id,name) values(?,?) on
// conflict(id) do update set name=excluded.name". The placeholders follow `columns` alone, so a
// key column must be listed there as well to get its value. Both engines need a unique index or
// primary key on exactly the key columns for the conflict clause.
QString Dialect::upsert(const QString& table, const QStringList& keyColumns,
                        const QStringList& columns) const
{
    QStringList cols, marks, sets, keys;
    for (const QString& c : columns) {
        cols << checkedIdentifier(c);
        marks << QStringLiteral("?");
    }
    for (const QString& k : keyColumns)
        keys << checkedIdentifier(k);
    // The names were checked in the first loop, so they can be inserted directly. Keys are
    // compared without case because unquoted SQL names are: key ID also keeps column id out of the
    // update.
    for (const QString& c : columns) {
        if (!keyColumns.contains(c, Qt::CaseInsensitive))
            sets << QStringLiteral("%1=excluded.%1").arg(c);
    }
    QString sql = QStringLiteral("insert into %1(%2) values(%3) on conflict(%4) do ")
                      .arg(checkedIdentifier(table), cols.join(u','), marks.join(u','),
                           keys.join(u','));
    // With key columns only there is nothing to update, and an empty set list would be a syntax
    // error, so an existing row is left as it is.
    sql += sets.isEmpty() ? QStringLiteral("nothing") : QStringLiteral("update set ") + sets.join(u',');
    return sql;
}

// Gives the right-hand side of an assignment, with one placeholder on either kind. On SQLite 0.1 +
// 0.2 would be stored as 0.30000000000000004; rounding to scale 2 keeps 0.3, so errors do not
// build up over many updates. `scale` has no effect on PostgreSQL.
QString Dialect::addTo(const QString& column, int scale) const
{
    const QString c = checkedIdentifier(column);
    if (isSqlite())
        return QStringLiteral("round(coalesce(%1,0)+?,%2)").arg(c).arg(scale);
    return QStringLiteral("coalesce(%1,0)+cast(? as numeric)").arg(c);
}

QString Dialect::decimalParam() const
{
    return isSqlite() ? QStringLiteral("?") : QStringLiteral("cast(? as numeric)");
}

QString Dialect::textParam() const
{
    return isSqlite() ? QStringLiteral("?") : QStringLiteral("cast(? as varchar)");
}

QString Dialect::integerParam() const
{
    return isSqlite() ? QStringLiteral("?") : QStringLiteral("cast(? as integer)");
}

bool Dialect::isPlainIdentifier(const QString& name)
{
    // [A-Za-z_][A-Za-z0-9_]{0,62}: checked for every name a statement is
    // built with, so by hand rather than by a regular expression.
    if (name.isEmpty() || name.size() > 63)
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        // A digit is refused only in first place: a1 passes, 1a does not. Letters outside ASCII
        // are refused everywhere, so the 63 characters are also 63 bytes, PostgreSQL's usual limit
        // for a name.
        if (!letter && (i == 0 || c < u'0' || c > u'9'))
            return false;
    }
    return true;
}

QString Dialect::checkedIdentifier(const QString& name)
{
    if (!isPlainIdentifier(name))
        throw DbError(QStringLiteral("非法的名称：%1").arg(name));
    return name;
}

// Quotes keep the case as typed, where PostgreSQL would fold an unquoted MyDb to mydb. The check
// has already refused a quote character inside the name, so none needs doubling.
QString Dialect::quotedDatabaseName(const QString& name)
{
    checkedIdentifier(name);
    return u'"' + name + u'"';
}

bool Dialect::isReservedWord(const QString& name)
{
    // Words reserved by either kind that would make a plain column or table
    // name fail; the dictionary is checked against this list.
    static const QSet<QString> words = {
        QStringLiteral("all"),       QStringLiteral("analyse"),   QStringLiteral("analyze"),
        QStringLiteral("and"),       QStringLiteral("any"),       QStringLiteral("array"),
        QStringLiteral("as"),        QStringLiteral("asc"),       QStringLiteral("between"),
        QStringLiteral("both"),      QStringLiteral("by"),        QStringLiteral("case"),
        QStringLiteral("cast"),      QStringLiteral("check"),     QStringLiteral("collate"),
        QStringLiteral("column"),    QStringLiteral("constraint"), QStringLiteral("create"),
        QStringLiteral("cross"),     QStringLiteral("current_date"), QStringLiteral("current_time"),
        QStringLiteral("current_timestamp"), QStringLiteral("current_user"), QStringLiteral("default"),
        QStringLiteral("deferrable"), QStringLiteral("delete"),   QStringLiteral("desc"),
        QStringLiteral("distinct"),  QStringLiteral("do"),        QStringLiteral("drop"),
        QStringLiteral("else"),      QStringLiteral("end"),       QStringLiteral("escape"),
        QStringLiteral("except"),    QStringLiteral("exists"),    QStringLiteral("false"),
        QStringLiteral("fetch"),     QStringLiteral("for"),       QStringLiteral("foreign"),
        QStringLiteral("from"),      QStringLiteral("full"),      QStringLiteral("grant"),
        QStringLiteral("group"),     QStringLiteral("having"),    QStringLiteral("in"),
        QStringLiteral("index"),     QStringLiteral("initially"), QStringLiteral("inner"),
        QStringLiteral("insert"),    QStringLiteral("intersect"), QStringLiteral("into"),
        QStringLiteral("is"),        QStringLiteral("join"),      QStringLiteral("key"),
        QStringLiteral("leading"),   QStringLiteral("left"),      QStringLiteral("like"),
        QStringLiteral("limit"),     QStringLiteral("localtime"), QStringLiteral("localtimestamp"),
        QStringLiteral("natural"),   QStringLiteral("not"),       QStringLiteral("null"),
        QStringLiteral("offset"),    QStringLiteral("on"),        QStringLiteral("only"),
        QStringLiteral("or"),        QStringLiteral("order"),     QStringLiteral("outer"),
        QStringLiteral("placing"),   QStringLiteral("primary"),   QStringLiteral("references"),
        QStringLiteral("returning"), QStringLiteral("right"),     QStringLiteral("select"),
        QStringLiteral("session_user"), QStringLiteral("set"),    QStringLiteral("some"),
        QStringLiteral("symmetric"), QStringLiteral("table"),     QStringLiteral("then"),
        QStringLiteral("to"),        QStringLiteral("trailing"),  QStringLiteral("true"),
        QStringLiteral("union"),     QStringLiteral("unique"),    QStringLiteral("update"),
        QStringLiteral("user"),      QStringLiteral("using"),     QStringLiteral("values"),
        QStringLiteral("variadic"),  QStringLiteral("when"),      QStringLiteral("where"),
        QStringLiteral("window"),    QStringLiteral("with"),
    };
    // The list is in lower case and must stay so, since the name is lowered before the lookup.
    // checkedIdentifier does not ask this list: "order" passes there.
    return words.contains(name.toLower());
}

QString Dialect::lockClause() const
{
    return m_kind == DbKind::PostgreSQL ? QStringLiteral(" for update") : QString();
}

QString Dialect::shareLockClause() const
{
    return m_kind == DbKind::PostgreSQL ? QStringLiteral(" for share") : QString();
}

bool Dialect::hasColumnArrays() const
{
    return m_kind == DbKind::PostgreSQL;
}

bool Dialect::holdsWrites() const
{
    return m_kind == DbKind::PostgreSQL;
}

bool Dialect::hasRowTransactions() const
{
    return m_kind == DbKind::PostgreSQL;
}

// Needed for outer joins, where PostgreSQL refuses to lock the side that may be null. The alias is
// checked on PostgreSQL only; SQLite ignores it.
QString Dialect::lockClauseOf(const QString& alias) const
{
    return m_kind == DbKind::PostgreSQL ? QStringLiteral(" for update of ") + checkedIdentifier(alias) : QString();
}

// This is a whole statement, not a clause, so the caller must skip it when empty. PostgreSQL
// releases the lock at commit or rollback; there is no unlock to call.
QString Dialect::transactionLock() const
{
    return m_kind == DbKind::PostgreSQL ? QStringLiteral("select pg_advisory_xact_lock(?,?)") : QString();
}

QString Dialect::today() const
{
    return isSqlite() ? QStringLiteral("date('now','localtime')") : QStringLiteral("current_date");
}

// On SQLite the expression appears three times, so a placeholder inside it would have to be bound
// three times there but once on PostgreSQL. For -2.5 the cast gives -2, the comparison -2.5 < -2
// counts as 1, and the result is -3; for 2.5 it is 2 - 0 = 2.
QString Dialect::floor(const QString& expr) const
{
    // SQLite has no floor(): the cast cuts toward zero, one less below zero.
    if (isSqlite())
        return QStringLiteral("(cast(%1 as integer)-(%1<cast(%1 as integer)))").arg(expr);
    return QStringLiteral("floor(%1)").arg(expr);
}

QString Dialect::exactResult(const QString& expr, int places) const
{
    return isSqlite() ? QStringLiteral("round(%1,%2)").arg(expr).arg(places) : expr;
}

// The same result must be used on both sides of the "in", since a rowid never stands for the key
// column's value. On SQLite `keyColumn` is neither used nor checked.
QString Dialect::rowKey(const QString& keyColumn) const
{
    return isSqlite() ? QStringLiteral("rowid") : checkedIdentifier(keyColumn);
}

// SQLite keeps an index name as it was spelled at creation, so both sides are lowered. PostgreSQL
// has already folded unquoted names to lower case, so lowering the bound name is enough.
QString Dialect::indexCountQuery() const
{
    return isSqlite() ? QStringLiteral("select count(*) from sqlite_master where type='index' and lower(name)=lower(?)")
                      : QStringLiteral("select count(*) from pg_indexes where schemaname=current_schema() "
                                       "and indexname=lower(cast(? as varchar))");
}

bool Dialect::altersColumns() const
{
    return m_kind == DbKind::PostgreSQL;
}

bool Dialect::hasLoginRoles() const
{
    return m_kind == DbKind::PostgreSQL;
}

// "set local" ends with the transaction and has no effect outside one, so it has to be run again
// in each transaction that wants it.
QString Dialect::reusePlansSetting() const
{
    return m_kind == DbKind::PostgreSQL ? QStringLiteral("set local plan_cache_mode to auto") : QString();
}

// set_config is used because PostgreSQL's set command takes no bound parameters. The false makes
// the name hold for the session instead of the current transaction only.
QString Dialect::sessionNameSetting() const
{
    return m_kind == DbKind::PostgreSQL ? QStringLiteral("select set_config('application_name', ?, false)")
                                        : QString();
}

} // namespace lc::db
