#include "masterdata/GoodsLookups.h"

#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/db/Transaction.h"

#include <algorithm>
#include <tuple>

namespace lc {

const CodeLookup& goodsLookup()
{
    static const CodeLookup l = [] {
        CodeLookup g;
        g.table = QStringLiteral("BM_SP");
        g.codeColumns = {QStringLiteral("TM"), QStringLiteral("BM")};
        g.initialsColumns = {QStringLiteral("JP")};
        g.enabledOnly = true;
        g.orderBy = QStringLiteral("LB,BM");
        g.typedKeys = &goodsTypedKeys;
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

db::Query openPartnerSearch(db::Database& db, const QString& label, const QString& text, int partnerKind)
{
    const SqlCondition c = partnerFilter(db.dialect(), label, text, QString(), 0);
    QString sql = QStringLiteral("select * from BM_WLDW where DWLX=?");
    db::Params params{partnerKind};
    if (!c.isEmpty()) {
        sql += QStringLiteral(" and (") + c.text + u')';
        params += c.params;
    }
    sql += QStringLiteral(" order by BM");
    return db.query(sql, params);
}

db::Query searchGoods(db::Database& db, const QString& label, const QString& text, int mode)
{
    const SqlCondition c = goodsFilter(db.dialect(), label, text, QString(), std::max(mode, 0));
    const QString where = c.isEmpty() ? QString() : QStringLiteral(" where ") + c.text;
    const QString sql = QStringLiteral("select * from BM_SP") + where + QStringLiteral(" order by BM") +
                        db.dialect().limit(GoodsSearchLimit);
    return db.query(sql, c.params);
}

QList<int> hiddenPartnerKinds(const LoginState& state)
{
    QList<int> hidden;
    if (checkOtherRight(state, QStringLiteral("HY_SEE"), nullptr))
        hidden << 3;
    if (checkOtherRight(state, QStringLiteral("SEE_GHS"), nullptr))
        hidden << 1;
    return hidden;
}

bool pickPartnerFromMatches(const PickerContext& ctx, RecordSet& matches)
{
    if (!matches.isOpen() || matches.rowCount() < 2)
        return false;
    const QList<int> hidden = hiddenPartnerKinds(ctx.state);
    if (!hidden.isEmpty() && matches.fieldIndex(QStringLiteral("DWLX")) >= 0) {
        // Only the rows shown lose them, never BM_WLDW.
        matches.setFilter([hidden](const RecordRow& r) {
            return r.isNull(QStringLiteral("DWLX")) || !hidden.contains(int(r.integer(QStringLiteral("DWLX"))));
        });
        matches.first();
    }
    const QList<std::tuple<const char*, const char*, int>> labels{
        {"BM", "编码", 0}, {"MC", "名称", 30}, {"DZ", "地址", 30}, {"DH", "电话", 20}, {"SJ", "手机", 20}};
    QStringList shown;
    for (const auto& [field, label, width] : labels) {
        labelListField(matches, QString::fromLatin1(field), QString::fromUtf8(label), width);
        shown << QString::fromLatin1(field);
    }
    showOnlyFields(matches, shown);
    const bool ok = chooseMatch(ctx, matches, QStringLiteral("<<往来单位>>选择"), false,
                                PickerWindows::global().partnerMatches);
    const RecordRow current = matches.current();
    const QString code = current.isValid() ? current.text(QStringLiteral("BM")) : QString();
    db::Database* db = matches.database() ? matches.database() : &ctx.db;
    matches.setFilter({});
    matches.open(*db, QStringLiteral("select * from BM_WLDW where BM=?"), {code});
    return !ok;
}

} // namespace lc
