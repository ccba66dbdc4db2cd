#include "core/Lookups.h"

#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/ReadRows.h"
#include "core/db/Transaction.h"

#include <QRegularExpression>

#include <algorithm>

namespace lc {

namespace {


ListRow allRow()
{
    ListRow r;
    r.code = allRowCode();
    r.name = allRowName();
    r.plainName = r.name;
    return r;
}

QList<ListRow> readList(db::Database& db, const QString& sql, const db::Params& params)
{
    QList<ListRow> rows;
    db::Query q = db.query(sql, params);
    while (q.next()) {
        ListRow r;
        r.code = q.text(QStringLiteral("BM"));
        r.plainName = q.text(QStringLiteral("MC"));
        r.level = q.isNull(QStringLiteral("CC")) ? 0 : int(q.integer(QStringLiteral("CC")));
        r.name = r.plainName;
        rows.append(r);
    }
    return rows;
}

QList<ListRow> openCodeList(db::Database& db, const QString& table, const SqlFilter& filter,
                            QString& defaultCode, bool withAll)
{
    QString sql = QStringLiteral("select BM,MC,CC from ") + table + QStringLiteral(" where QY_FLAG=?");
    db::Params params{QStringLiteral("T")};
    filter.appendTo(sql, params);
    sql += QStringLiteral(" order by BM");
    QList<ListRow> rows = readList(db, sql, params);
    if (defaultCode.isEmpty() && !rows.isEmpty())
        defaultCode = rows.first().code;
    return treeListRows(std::move(rows), withAll);
}

} // namespace

QString allRowCode()
{
    return QStringLiteral("%");
}

QString allRowName()
{
    return QStringLiteral("全部");
}

QList<ListRow> treeListRows(QList<ListRow> rows, bool withAll)
{
    for (ListRow& r : rows)
        r.name = QString(4 * qMax(0, r.level), QLatin1Char(' ')) + r.plainName;
    if (withAll)
        rows.prepend(allRow());
    return rows;
}

QList<ListRow> openWarehouseList(db::Database& db, LoginState& state, ListMode mode)
{
    const bool filtered = mode == ListMode::Permitted || mode == ListMode::WithAll;
    const SqlFilter filter = filtered ? warehouseRightFilter(state, QStringLiteral("BM"), QStringLiteral("and"))
                                      : SqlFilter{};
    return openCodeList(db, QStringLiteral("BM_CK"), filter, state.defaultWarehouse, mode == ListMode::WithAll);
}

QList<ListRow> openDepartmentList(db::Database& db, LoginState& state, ListMode mode)
{
    const SqlFilter filter = mode != ListMode::Unfiltered
        ? departmentRightFilter(state, QStringLiteral("BM"), QStringLiteral("and"))
        : SqlFilter{};
    return openCodeList(db, QStringLiteral("BM_BM"), filter, state.operatorDept, mode == ListMode::WithAll);
}

QList<ListRow> withAdminRow(QList<ListRow> rows, const LoginState& state)
{
    if (state.loginName == QLatin1String("admin")) {
        ListRow r;
        r.code = state.operatorCode;
        r.name = state.operatorName;
        r.plainName = state.operatorName;
        rows.append(r);
    }
    return rows;
}

namespace {

// "A,B" with every name checked; "*" stays.
QString checkedList(const QString& names)
{
    if (names.trimmed() == QLatin1String("*"))
        return QStringLiteral("*");
    QStringList out;
    for (const QString& n : names.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << db::Dialect::checkedIdentifier(n.trimmed());
    return out.join(QLatin1Char(','));
}

} // namespace

void openLookupMatches(db::Database& db, RecordSet& matches, const CodeLookup& lookup, const QString& text,
                       LookupBy by)
{
    const db::Dialect& d = db.dialect();
    QStringList terms;
    db::Params params;
    if (by == LookupBy::Code) {
        terms << db::Dialect::checkedIdentifier(lookup.keyColumn) + QStringLiteral("=?");
        params << text;
    } else if (lookup.table == QLatin1String("BM_SP") && !lookup.codeColumns.isEmpty()
               && (lookup.initialsColumns.isEmpty() || lookup.initialsColumns == QStringList{QStringLiteral("JP")})) {
        // The goods: the same rows gathered through the indexes.
        const QString key = d.rowKey(db::Dialect::checkedIdentifier(lookup.keyColumn));
        terms << key + QStringLiteral(" in (")
                + goodsTypedKeys(db, key, lookup.codeColumns, !lookup.initialsColumns.isEmpty(), text, params)
                + QLatin1Char(')');
    } else {
        for (const QString& c : lookup.codeColumns) {
            terms << db::Dialect::checkedIdentifier(c) + QStringLiteral("=?");
            params << text;
        }
        const QString pattern = db::Dialect::likePattern(text, db::LikeMatch::Contains);
        for (const QString& c : lookup.initialsColumns) {
            terms << d.likeCi(db::Dialect::checkedIdentifier(c));
            params << pattern;
        }
    }
    QString sql = QStringLiteral("select ") + checkedList(lookup.columns) + QStringLiteral(" from ")
        + db::Dialect::checkedIdentifier(lookup.table) + QStringLiteral(" where (") + terms.join(QStringLiteral(" or "))
        + QLatin1Char(')');
    if (lookup.enabledOnly) {
        sql += QStringLiteral(" and QY_FLAG=?");
        params << QStringLiteral("T");
    }
    sql += QStringLiteral(" order by ") + checkedList(lookup.orderBy);
    matches.open(db, sql, params);
}

const CodeLookup& goodsLookup()
{
    static const CodeLookup l = [] {
        CodeLookup g;
        g.table = QStringLiteral("BM_SP");
        g.codeColumns = {QStringLiteral("TM"), QStringLiteral("BM")};
        g.initialsColumns = {QStringLiteral("JP")};
        g.enabledOnly = true;
        g.orderBy = QStringLiteral("LB,BM");
        return g;
    }();
    return l;
}

namespace {

const QString kInitialsTable = QStringLiteral("BM_SP_JP");
// PostgreSQL: the goods a trigram may have for the search to go through the
// trigram table (beyond it, reading every goods row is cheaper).
constexpr int kCommonTrigram = 2000;
// The trigrams of a searched text counted to find its rarest (any of them
// finds every goods that holds the text).
constexpr int kTrigramsCounted = 16;

bool sqliteHas(db::Database& db, const QString& type, const QString& name)
{
    return db.scalar(QStringLiteral("select count(*) from sqlite_master where type=? and name=?"), {type, name}).toInt() > 0;
}

// PostgreSQL: BM_SP_JP holds a row (TRG, BM) for every distinct three
// characters TRG of each goods' lower(JP); texts shorter than three have
// none. Inserted and deleted goods are written once a statement, from its
// transition table, so that an import of many goods costs one set-based
// statement (in trigram order, so that the rows of a trigram lie together);
// a changed JP or a renamed code (one goods at a time) row by row, the rows
// of both codes made again from the goods as they are then, so that codes
// swapped in one statement end right too. Other goods updates (prices,
// stock flags) fire nothing.
// The trigrams of `text` in `from` keyed by `key` (expressions).
QString pgTrigrams(const QString& key, const QString& from, const QString& text)
{
    return QStringLiteral("select distinct substr(L.S,I,3) as TRG,cast(%1 as text) as BM from %2 "
                          "cross join lateral (select lower(%3) as S) L "
                          "cross join lateral generate_series(1,length(L.S)-2) I")
        .arg(key, from, text);
}
const QString kPgFunction = QStringLiteral("BM_SP_JP_SYNC");
const QStringList& pgTriggers()
{
    static const QStringList t{kInitialsTable + QStringLiteral("_AI"), kInitialsTable + QStringLiteral("_AD"),
                               kInitialsTable + QStringLiteral("_AU"), kInitialsTable + QStringLiteral("_AT")};
    return t;
}

bool pgInitialsIndexComplete(db::Database& db)
{
    if (!db.tableExists(kInitialsTable))
        return false;
    db::Params names{QStringLiteral("BM_SP")};
    QStringList marks;
    for (const QString& t : pgTriggers()) {
        names << t.toLower();
        marks << QStringLiteral("cast(? as name)");
    }
    const int triggers = db.scalar(QStringLiteral("select count(*) from pg_trigger where tgrelid=to_regclass(cast(? as text)) "
                                                  "and tgname in (%1)")
                                       .arg(marks.join(u',')),
                                   names)
                             .toInt();
    return triggers == pgTriggers().size();
}

void makePgInitialsIndex(db::Database& db)
{
    const QStringList& triggers = pgTriggers();
    for (const QString& t : triggers)
        db.exec(QStringLiteral("drop trigger if exists %1 on BM_SP").arg(t));
    db.exec(QStringLiteral("drop table if exists ") + kInitialsTable);
    db.exec(QStringLiteral("drop function if exists %1()").arg(kPgFunction));
    db.exec(QStringLiteral("create table %1 (TRG text not null, BM text not null, primary key (TRG, BM))").arg(kInitialsTable));
    const QString table = kInitialsTable;
    const QString added = pgTrigrams(QStringLiteral("N.BM"), QStringLiteral("BM_SP_JP_NEW N"), QStringLiteral("N.JP"));
    const QString removed = pgTrigrams(QStringLiteral("O.BM"), QStringLiteral("BM_SP_JP_OLD O"), QStringLiteral("O.JP"));
    const QString before = pgTrigrams(QStringLiteral("OLD.BM"), QStringLiteral("(select OLD.JP as JP) R"), QStringLiteral("R.JP"));
    const QString now = pgTrigrams(QStringLiteral("G.BM"), QStringLiteral("BM_SP G"), QStringLiteral("G.JP"))
                        + QStringLiteral(" where G.BM in (OLD.BM,NEW.BM)");
    const QString body = QStringLiteral("begin\n"
                                        "  if TG_OP = 'INSERT' then\n"
                                        "    insert into %1(TRG,BM) %2 order by 1,2;\n"
                                        "  elsif TG_OP = 'DELETE' then\n"
                                        "    delete from %1 J using (%3) X where J.TRG=X.TRG and J.BM=X.BM;\n"
                                        "  elsif TG_OP = 'UPDATE' then\n"
                                        "    delete from %1 J using (%4) X where J.TRG=X.TRG and J.BM=X.BM;\n"
                                        "    insert into %1(TRG,BM) %5 on conflict do nothing;\n"
                                        "  else\n"
                                        "    truncate %1;\n"
                                        "  end if;\n"
                                        "  return null;\n"
                                        "end")
                             .arg(table, added, removed, before, now);
    db.exec(QStringLiteral("create function %1() returns trigger language plpgsql as $body$\n%2\n$body$").arg(kPgFunction, body));
    db.exec(QStringLiteral("create trigger %1 after insert on BM_SP referencing new table as BM_SP_JP_NEW "
                           "for each statement execute procedure %2()")
                .arg(triggers.at(0), kPgFunction));
    db.exec(QStringLiteral("create trigger %1 after delete on BM_SP referencing old table as BM_SP_JP_OLD "
                           "for each statement execute procedure %2()")
                .arg(triggers.at(1), kPgFunction));
    db.exec(QStringLiteral("create trigger %1 after update of JP,BM on BM_SP for each row "
                           "when (OLD.JP is distinct from NEW.JP or OLD.BM is distinct from NEW.BM) "
                           "execute procedure %2()")
                .arg(triggers.at(2), kPgFunction));
    db.exec(QStringLiteral("create trigger %1 after truncate on BM_SP for each statement execute procedure %2()")
                .arg(triggers.at(3), kPgFunction));
    db.exec(QStringLiteral("insert into %1(TRG,BM) %2 order by 1,2")
                .arg(table, pgTrigrams(QStringLiteral("G.BM"), QStringLiteral("BM_SP G"), QStringLiteral("G.JP"))));
    db.exec(QStringLiteral("analyze ") + table);
}

} // namespace

bool ensureGoodsInitialsIndex(db::Database& db, bool* made)
{
    if (made)
        *made = false;
    if (!db.findColumn(QStringLiteral("BM_SP"), QStringLiteral("JP")))
        return false;
    if (!db.dialect().isSqlite()) {
        // PostgreSQL: a table of trigrams kept by triggers of our own (a
        // trigram index would need the pg_trgm extension, which then goes
        // into every backup, and a restore by another login than the
        // extension's owner fails on it).
        if (pgInitialsIndexComplete(db))
            return true;
        try {
            db::Transaction step(db);
            makePgInitialsIndex(db);
            step.commit();
        } catch (const db::DbError&) {
            // A server without plpgsql, or a login that may not make it:
            // the searches read every goods row, never a table left behind
            // that no trigger keeps any more.
            try {
                db.exec(QStringLiteral("drop table if exists ") + kInitialsTable);
            } catch (const db::DbError&) {
            }
            return false;
        }
        if (made)
            *made = true;
        return true;
    }
    const QStringList triggers{kInitialsTable + QStringLiteral("_AI"), kInitialsTable + QStringLiteral("_AD"),
                               kInitialsTable + QStringLiteral("_AU")};
    bool complete = sqliteHas(db, QStringLiteral("table"), kInitialsTable);
    for (const QString& t : triggers)
        complete = complete && sqliteHas(db, QStringLiteral("trigger"), t);
    if (complete)
        return true;
    // Missing in part (the goods table was rebuilt, which drops its
    // triggers): made anew from the goods as they are.
    try {
        db::Transaction step(db);
        for (const QString& t : triggers)
            db.exec(QStringLiteral("drop trigger if exists ") + t);
        db.exec(QStringLiteral("drop table if exists ") + kInitialsTable);
        db.exec(QStringLiteral("create virtual table %1 using fts5(JP, tokenize='trigram')").arg(kInitialsTable));
        const QString put = QStringLiteral("insert or replace into %1(rowid,JP) values(new.rowid,new.JP);").arg(kInitialsTable);
        const QString drop = QStringLiteral("delete from %1 where rowid=old.rowid;").arg(kInitialsTable);
        db.exec(QStringLiteral("create trigger %1 after insert on BM_SP begin %2 end").arg(triggers.at(0), put));
        db.exec(QStringLiteral("create trigger %1 after delete on BM_SP begin %2 end").arg(triggers.at(1), drop));
        db.exec(QStringLiteral("create trigger %1 after update of JP on BM_SP begin %2 %3 end").arg(triggers.at(2), drop, put));
        db.exec(QStringLiteral("insert into %1(rowid,JP) select rowid,JP from BM_SP").arg(kInitialsTable));
        step.commit();
        if (made)
            *made = true;
        return true;
    } catch (const db::DbError&) {
        // A library without FTS5 or its trigram tokenizer.
        return false;
    }
}

QString goodsInitialsKeys(db::Database& db, const QString& key, const QString& text, bool caseless, db::Params& params)
{
    const QString like = caseless ? QStringLiteral("JP like ? escape '\\'") : db.dialect().likeCi(QStringLiteral("JP"));
    const QString k = db::Dialect::checkedIdentifier(key);
    // The trigram tables find texts of three characters or more; what they
    // find is a superset (SQLite's case folding is wider than like's,
    // PostgreSQL's rows hold lower(JP), which ilike compares), so like
    // decides among it.
    if (text.toUcs4().size() >= 3 && db.tableExists(kInitialsTable)) {
        if (db.dialect().isSqlite()) {
            QString phrase = text;
            phrase.replace(u'"', QStringLiteral("\"\""));
            params << QString(u'"' + phrase + u'"') << db::Dialect::likePattern(text, db::LikeMatch::Contains);
            return QStringLiteral("select %1 from BM_SP where rowid in (select rowid from %2 where %2 match ?) and ")
                       .arg(k, kInitialsTable)
                + like;
        }
        // The goods holding the text's rarest trigram (every goods that
        // contains the text holds each of its trigrams), the like deciding
        // among them. Reading the goods of every trigram instead costs the
        // goods of the commonest (a brand's initials shared by most goods).
        // The trigrams are the triggers' own select (pgTrigrams); each
        // is counted up to kCommonTrigram goods, bound as it is, so that the
        // server plans each count knowing how common the trigram is (an
        // index read that stops at the limit, not a bitmap of every row).
        // Where even the rarest is that common, the like over every goods
        // row is cheaper than looking each of them up.
        QStringList trigrams;
        db::Query split = db.query(QStringLiteral("select TRG from (%1) T")
                                       .arg(pgTrigrams(QStringLiteral("''"), QStringLiteral("(select cast(? as text) as V) X"),
                                                       QStringLiteral("X.V"))),
                                   {text});
        while (split.next() && trigrams.size() < kTrigramsCounted)
            trigrams << split.value(0).toString();
        QStringList counts;
        db::Params bound;
        for (const QString& t : std::as_const(trigrams)) {
            counts << QStringLiteral("(select count(*) from (select 1 from %1 where TRG=? limit %2) C)")
                          .arg(kInitialsTable)
                          .arg(kCommonTrigram);
            bound << t;
        }
        int rarest = -1;
        if (!counts.isEmpty()) {
            db::Query counted = db.query(QStringLiteral("select ") + counts.join(u','), bound);
            if (counted.next()) {
                for (int i = 0; i < trigrams.size(); ++i) {
                    const int n = counted.value(i).toInt();
                    if (n < kCommonTrigram && (rarest < 0 || n < counted.value(rarest).toInt()))
                        rarest = i;
                }
            }
        }
        if (rarest >= 0) {
            params << trigrams.at(rarest) << db::Dialect::likePattern(text, db::LikeMatch::Contains);
            // An array, so that the server looks the few goods up by their
            // key rather than reading every goods row against the like.
            return QStringLiteral("select %1 from BM_SP where BM=any(array(select BM from %2 where TRG=?)) and ")
                       .arg(k, kInitialsTable)
                + like;
        }
    }
    params << db::Dialect::likePattern(text, db::LikeMatch::Contains);
    return QStringLiteral("select %1 from BM_SP where ").arg(k) + like;
}

QString goodsTypedKeys(db::Database& db, const QString& key, const QStringList& codeColumns, bool initials,
                       const QString& text, db::Params& params)
{
    const QString k = db::Dialect::checkedIdentifier(key);
    QStringList selects;
    for (const QString& c : codeColumns) {
        selects << QStringLiteral("select %1 from BM_SP where %2=?").arg(k, db::Dialect::checkedIdentifier(c));
        params << text;
    }
    if (initials) {
        // Text without letters matches alike with and without case, and
        // PostgreSQL's plain like is several times cheaper than ilike.
        const bool caseless = std::all_of(text.begin(), text.end(), [](QChar c) {
            return c.unicode() < 0x80 && !c.isLetter();
        });
        selects << goodsInitialsKeys(db, k, text, caseless, params);
    }
    return selects.join(QStringLiteral(" union all "));
}

const CodeLookup& colourLookup()
{
    static const CodeLookup l = [] {
        CodeLookup c;
        c.table = QStringLiteral("BM_YS");
        c.columns = QStringLiteral("BM,MC");
        c.codeColumns = {QStringLiteral("BM")};
        c.initialsColumns = {QStringLiteral("MC"), QStringLiteral("JP")};
        return c;
    }();
    return l;
}

const CodeLookup& partnerLookup()
{
    static const CodeLookup l = [] {
        CodeLookup p;
        p.table = QStringLiteral("BM_WLDW");
        p.codeColumns = {QStringLiteral("BM")};
        p.initialsColumns = {QStringLiteral("JP")};
        return p;
    }();
    return l;
}

std::optional<ListRow> firstEnabledRow(db::Database& db, const QString& table)
{
    db::Query q = db.query(QStringLiteral("select BM,MC from ") + db::Dialect::checkedIdentifier(table)
                               + QStringLiteral(" where QY_FLAG=? order by BM") + db.dialect().limit(1),
                           {QStringLiteral("T")});
    if (!q.next())
        return std::nullopt;
    ListRow r;
    r.code = q.text(QStringLiteral("BM"));
    r.plainName = q.text(QStringLiteral("MC"));
    r.name = r.plainName;
    return r;
}

QString getCodeByName(db::Database& db, const QString& table, const QString& name)
{
    db::Query q = db.query(QStringLiteral("select BM from ") + db::Dialect::checkedIdentifier(table)
                               + QStringLiteral(" where MC=? order by BM") + db.dialect().limit(1),
                           {name});
    return q.next() ? q.text(QStringLiteral("BM")) : QString();
}

QString getNameByCode(db::Database& db, const QString& table, const QVariant& code)
{
    if (code.isNull() || code.toString().isEmpty())
        return {};
    try {
        const QString sql = QStringLiteral("select MC from ") + db::Dialect::checkedIdentifier(table)
            + QStringLiteral(" where BM=?");
        db::Query q = db.query(sql, {code.toString()});
        if (q.next())
            return q.text(QStringLiteral("MC"));
    } catch (const std::exception&) {
        // a look-up for display only: any failure shows no name
    }
    return {};
}

bool recordExists(db::Database& db, const QString& table, const QString& field, const QVariant& value)
{
    const QString sql = QStringLiteral("select 1 from ") + db::Dialect::checkedIdentifier(table)
        + QStringLiteral(" where ") + db::Dialect::checkedIdentifier(field) + QStringLiteral("=?")
        + db.dialect().limit(1);
    db::Query q = db.query(sql, {value});
    return q.next();
}

bool codeExists(db::Database& db, const QString& table, const QString& code, Interaction* ui)
{
    if (!recordExists(db, table, QStringLiteral("BM"), code))
        return false;
    if (ui)
        ui->message(kPromptCaption, QStringLiteral("该编码已存在!"), MsgIcon::Warning);
    return true;
}

QString getAccountCodeByName(db::Database& db, const QString& roleName)
{
    const QString sql = QStringLiteral("select KMBM from GG_KM where ") + db.dialect().likeCi(QStringLiteral("KMMC"))
        + QStringLiteral(" order by ID") + db.dialect().limit(1);
    db::Query q = db.query(sql, {db::Dialect::likePattern(roleName, db::LikeMatch::EndsWith)});
    return q.next() ? q.text(QStringLiteral("KMBM")) : QString();
}

QString makeWhereClause(const QString& condition)
{
    QString c = condition.trimmed();
    if (c.isEmpty())
        return {};
    if (c.left(3).compare(QLatin1String("and"), Qt::CaseInsensitive) == 0)
        c.remove(0, 3);
    return QStringLiteral(" where ") + c;
}

SqlFilter makeWhereClause(const SqlFilter& condition)
{
    SqlFilter f;
    f.sql = makeWhereClause(condition.sql);
    if (!f.sql.isEmpty())
        f.params = condition.params;
    return f;
}

QString stripTableAliases(const QString& sql)
{
    static const QRegularExpression alias(QStringLiteral("(?<![A-Za-z0-9_])[ZM]\\."));
    QString s = sql;
    s.remove(alias);
    return s;
}

db::Database::Read billSummaryRead(db::Database& db, const QString& kind)
{
    // A row without a name reads as empty text, as no row does not.
    return {QStringLiteral("select coalesce(FullName,'') from GG_PZ where ") + db.dialect().likeCi(QStringLiteral("ShortName"))
                + QStringLiteral(" order by ID") + db.dialect().limit(1),
            {db::Dialect::likePattern(kind, db::LikeMatch::StartsWith)}};
}

std::optional<QString> billSummary(db::Database& db, const QString& kind, const QString& extra)
{
    const db::Database::Read read = billSummaryRead(db, kind);
    // Run at every save: a plan of its own (the table is small, the pattern
    // a fixed prefix) is reused.
    std::optional<QString> found;
    const db::ReusedPlans byKey(db);
    db::readRows(db, read.sql, read.params, [&](const db::ValueAt& value) {
        found = value(0).toString();
        return false;
    });
    if (!found)
        return std::nullopt;
    return billSummaryWith(billKindName(*found), extra);
}

QString billKindName(QString fullName)
{
    fullName.remove(QStringLiteral("单"));
    return fullName;
}

QString billSummaryWith(const QString& kindName, const QString& extra)
{
    return extra.isEmpty() ? kindName : kindName + QStringLiteral("[") + extra + QStringLiteral("]");
}

QStringList distinctValues(db::Database& db, const QString& table, const QString& column,
                           const SqlFilter& condition, bool withAll)
{
    const QString col = db::Dialect::checkedIdentifier(column);
    QString sql = QStringLiteral("select distinct ") + col + QStringLiteral(" from ")
        + db::Dialect::checkedIdentifier(table);
    db::Params params;
    condition.appendTo(sql, params);
    sql += QStringLiteral(" order by ") + col;
    QStringList values;
    if (withAll)
        values << allRowName();
    db::Query q = db.query(sql, params);
    while (q.next()) {
        const QString v = q.value(0).toString();
        if (!v.isEmpty())
            values << v;
    }
    return values;
}

QList<SubjectRow> mergeSubjectOpeningBalances(db::Database& db, QList<SubjectRow> chart, bool indent,
                                              std::optional<int> year)
{
    if (indent) {
        for (SubjectRow& r : chart)
            r.name = QString(2 * qMax(0, r.level), QLatin1Char(' ')) + r.name;
    }
    if (!year)
        return chart;

    // One row per account: its lines of every approved opening bill of the
    // year summed.
    const QString sql = QStringLiteral(
                            "select min(M.KMID) as KMID,max(M.KMBM) as KMBM,max(M.KMMC) as KMMC,max(M.FX) as FX,"
                            "max(M.FL) as FL,max(M.DWBM) as DWBM,max(M.BMBM) as BMBM,max(M.YGBM) as YGBM,"
                            "sum(M.NC_JF) as NC_JF,sum(M.NC_DF) as NC_DF,sum(M.LJ_JF) as LJ_JF,sum(M.LJ_DF) as LJ_DF,"
                            "sum(M.YE_JF) as YE_JF,sum(M.YE_DF) as YE_DF "
                            "from QCKMD_ZB Z,QCKMD_MX M where Z.ID=M.ID and ")
        + db.dialect().datePart(db::DatePart::Year, QStringLiteral("Z.RQ"))
        + QStringLiteral("=? and Z.SH=? and (M.FL is null or M.FL<>?) group by upper(M.KMID) "
                         "order by min(Z.ID),min(M.KMID)");
    db::Query q = db.query(sql, {*year, QStringLiteral("T"), QStringLiteral("*")});
    const QString debit = QStringLiteral("借");
    while (q.next()) {
        const QString kmid = q.text(QStringLiteral("KMID"));
        int at = -1;
        for (int i = 0; i < chart.size(); ++i) {
            if (chart[i].id.compare(kmid, Qt::CaseInsensitive) == 0) {
                at = i;
                break;
            }
        }
        if (at < 0) {
            SubjectRow r;
            r.id = kmid;
            r.code = q.text(QStringLiteral("KMBM"));
            r.name = q.text(QStringLiteral("KMMC"));
            r.direction = q.text(QStringLiteral("FX"));
            r.parent = q.text(QStringLiteral("FL"));
            r.byPartner = !q.text(QStringLiteral("DWBM")).isEmpty();
            r.byDepartment = !q.text(QStringLiteral("BMBM")).isEmpty();
            r.byEmployee = !q.text(QStringLiteral("YGBM")).isEmpty();
            chart.append(r);
            at = int(chart.size()) - 1;
        }
        SubjectRow& row = chart[at];
        const Decimal ncJf = q.decimal(QStringLiteral("NC_JF"), 2);
        const Decimal ncDf = q.decimal(QStringLiteral("NC_DF"), 2);
        const Decimal yeJf = q.decimal(QStringLiteral("YE_JF"), 2);
        const Decimal yeDf = q.decimal(QStringLiteral("YE_DF"), 2);
        row.openingDebit += ncJf;
        row.openingCredit += ncDf;
        row.yearDebit += q.decimal(QStringLiteral("LJ_JF"), 2);
        row.yearCredit += q.decimal(QStringLiteral("LJ_DF"), 2);
        const bool isDebit = q.text(QStringLiteral("FX")) == debit;
        const Decimal n = isDebit ? ncJf - ncDf : ncDf - ncJf;
        const Decimal y = isDebit ? yeJf - yeDf : yeDf - yeJf;
        if (!n.isZero())
            row.opening = n;
        if (!y.isZero())
            row.balance = y;
    }
    return chart;
}

} // namespace lc
