/*
 * Builds the code lists, typed-text look-ups, summaries and opening balances that other code reads
 * from the database. SQL is put together as text, with names passed through checkedIdentifier
 * where they come from the caller, and values bound in the same order as their placeholders. The
 * warehouse and department lists share one path: a rights filter is chosen by mode, enabled rows
 * are read, an empty default code in the LoginState is filled, and names are indented last. The
 * bill summary is split into a read, a name step and a text step, which billSummary chains.
 */
#include "core/Lookups.h"

#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/ReadRows.h"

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

// The select must deliver BM, MC and CC under those names. The name starts out equal to the plain
// one; treeListRows adds the indentation later.
QList<ListRow> readList(db::Database& db, const QString& sql, const db::Params& params)
{
    QList<ListRow> rows;
    db::Query q = db.query(sql, params);
    while (q.next()) {
        ListRow r;
        r.code = q.text(QStringLiteral("BM"));
        r.plainName = q.text(QStringLiteral("MC"));
        // A null CC counts as the top level, so the row is shown without indentation.
        r.level = q.isNull(QStringLiteral("CC")) ? 0 : int(q.integer(QStringLiteral("CC")));
        r.name = r.plainName;
        rows.append(r);
    }
    return rows;
}

// The filter text lands after an existing where condition, so it has to begin with "and", as both
// callers request. Its values follow the "T" in params because its placeholders follow the one for
// QY_FLAG.
QList<ListRow> openCodeList(db::Database& db, const QString& table, const SqlFilter& filter,
                            QString& defaultCode, bool withAll)
{
    QString sql = QStringLiteral("select BM,MC,CC from ") + table + QStringLiteral(" where QY_FLAG=?");
    db::Params params{QStringLiteral("T")};
    filter.appendTo(sql, params);
    sql += QStringLiteral(" order by BM");
    QList<ListRow> rows = readList(db, sql, params);
    // defaultCode refers to a field of the caller's LoginState, so this changes the login state
    // itself. The rows are already filtered by rights, so the default is one the mode lets
    // through; with no rows it stays empty.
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
    // The name is rebuilt from plainName rather than extended, so a second pass does not indent
    // twice. Level 2 gives 8 blanks, and a negative level counts as 0.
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
    // Import falls on the filtered side here, while openWarehouseList leaves it unfiltered; the
    // two conditions are not interchangeable.
    const SqlFilter filter = mode != ListMode::Unfiltered
        ? departmentRightFilter(state, QStringLiteral("BM"), QStringLiteral("and"))
        : SqlFilter{};
    return openCodeList(db, QStringLiteral("BM_BM"), filter, state.operatorDept, mode == ListMode::WithAll);
}

QList<ListRow> withAdminRow(QList<ListRow> rows, const LoginState& state)
{
    // The comparison is exact, including case. The row goes to the end of the list whatever its
    // code, and keeps level 0.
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
    // The star is no identifier, so it is let through before the names are checked one by one.
    if (names.trimmed() == QLatin1String("*"))
        return QStringLiteral("*");
    QStringList out;
    // Empty parts are dropped and blanks trimmed: "BM,, MC" becomes "BM,MC".
    for (const QString& n : names.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << db::Dialect::checkedIdentifier(n.trimmed());
    return out.join(QLatin1Char(','));
}

} // namespace

// Collects alternative conditions in terms and their values in params, then joins the terms with
// "or". Each branch must add its values in the order its placeholders appear, since they are
// matched by position.
void openLookupMatches(db::Database& db, RecordSet& matches, const CodeLookup& lookup, const QString& text,
                       LookupBy by)
{
    const db::Dialect& d = db.dialect();
    QStringList terms;
    db::Params params;
    if (by == LookupBy::Code) {
        terms << db::Dialect::checkedIdentifier(lookup.keyColumn) + QStringLiteral("=?");
        params << text;
    } else if (lookup.typedKeys && !lookup.codeColumns.isEmpty()
               && (lookup.initialsColumns.isEmpty() || lookup.initialsColumns == QStringList{QStringLiteral("JP")})) {
        // The goods: the same rows gathered through the indexes.
        const QString key = d.rowKey(db::Dialect::checkedIdentifier(lookup.keyColumn));
        // This is the only term in this branch, so whatever values typedKeys puts into params come
        // first, ahead of the "T" added below.
        terms << key + QStringLiteral(" in (")
                + lookup.typedKeys(db, key, lookup.codeColumns, !lookup.initialsColumns.isEmpty(), text, params)
                + QLatin1Char(')');
    } else {
        // With code columns TM and BM and initials columns JP and MC, this yields four terms, and
        // params holds the text twice, then the pattern twice.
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
    // The parentheses around the joined terms matter: "and" binds tighter than "or", so without
    // them the QY_FLAG condition would restrict only the last term.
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

std::optional<ListRow> firstEnabledRow(db::Database& db, const QString& table)
{
    // Only BM and MC are read, so the level stays 0 and both name fields hold the same text.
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
    // Several rows may share a name; the order makes the lowest code win, so the answer is
    // repeatable.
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
        // The name check runs inside the try, so an exception it throws also ends as an empty name
        // instead of reaching the display code.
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
    // Selects a constant and stops at one row, because only the presence of a row counts. The
    // value is bound as the QVariant it came in.
    const QString sql = QStringLiteral("select 1 from ") + db::Dialect::checkedIdentifier(table)
        + QStringLiteral(" where ") + db::Dialect::checkedIdentifier(field) + QStringLiteral("=?")
        + db.dialect().limit(1);
    db::Query q = db.query(sql, {value});
    return q.next();
}

bool codeExists(db::Database& db, const QString& table, const QString& code, Interaction* ui)
{
    // The result does not depend on ui: without one, a code that exists is still reported as true,
    // just silently.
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
    // Trimming comes first so that a leading "and" is found at position 0. For example " and BM=?"
    // loses its outer blank, then the "and", and ends up behind " where ".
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
    // Values are taken over only when there is text to hold their placeholders; an empty condition
    // must not bring along stray values.
    if (!f.sql.isEmpty())
        f.params = condition.params;
    return f;
}

QString stripTableAliases(const QString& sql)
{
    // The look-behind demands that no letter, digit or underscore stands before the alias:
    // "Z.ID=M.ID" becomes "ID=ID", while "XZ.ID" stays. Lower-case "z." is not matched.
    static const QRegularExpression alias(QStringLiteral("(?<![A-Za-z0-9_])[ZM]\\."));
    QString s = sql;
    s.remove(alias);
    return s;
}

// billSummary takes the name from column 0 of this read, so the select list and the single-row
// limit must stay in step with it.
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
    // Lives to the end of the function, so it has to be created before the read it is meant to
    // cover.
    const db::ReusedPlans byKey(db);
    db::readRows(db, read.sql, read.params, [&](const db::ValueAt& value) {
        found = value(0).toString();
        return false;
    });
    // No row and a row with an empty name differ: the first gives nullopt, the second an empty
    // name that still gets its "[extra]".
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
    // The kind name "销售" with extra "A1" gives "销售[A1]"; without extra the name is returned as it
    // is.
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
    // Added before reading, so the list has this entry even when the table yields nothing.
    if (withAll)
        values << allRowName();
    db::Query q = db.query(sql, params);
    while (q.next()) {
        const QString v = q.value(0).toString();
        // A null column value turns into empty text, so this one test drops both nulls and empty
        // strings.
        if (!v.isEmpty())
            values << v;
    }
    return values;
}

QList<SubjectRow> mergeSubjectOpeningBalances(db::Database& db, QList<SubjectRow> chart, bool indent,
                                              std::optional<int> year)
{
    // Indentation comes before the year check, so it also applies when no year is given. Accounts
    // appended further down are not indented.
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
    // The values follow the placeholders: the year, the SH flag, then the FL value to leave out. A
    // null FL is kept by its own test in the SQL, because a comparison with null would drop the
    // line.
    db::Query q = db.query(sql, {*year, QStringLiteral("T"), QStringLiteral("*")});
    const QString debit = QStringLiteral("借");
    while (q.next()) {
        const QString kmid = q.text(QStringLiteral("KMID"));
        int at = -1;
        for (int i = 0; i < chart.size(); ++i) {
            // The SQL groups by the upper-case ID but returns one of the spellings found, so the
            // match with the chart has to ignore case too.
            if (chart[i].id.compare(kmid, Qt::CaseInsensitive) == 0) {
                at = i;
                break;
            }
        }
        // An account missing from the chart takes its texts from the bill lines. Its three flags
        // are set when at least one of its lines carries a partner, department or employee code.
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
        // The reference is taken only after a possible append, which may move the list's elements
        // and would leave an earlier reference dangling.
        SubjectRow& row = chart[at];
        const Decimal ncJf = q.decimal(QStringLiteral("NC_JF"), 2);
        const Decimal ncDf = q.decimal(QStringLiteral("NC_DF"), 2);
        const Decimal yeJf = q.decimal(QStringLiteral("YE_JF"), 2);
        const Decimal yeDf = q.decimal(QStringLiteral("YE_DF"), 2);
        // These four totals are added to what the chart row already holds, whereas opening and
        // balance below are replaced.
        row.openingDebit += ncJf;
        row.openingCredit += ncDf;
        row.yearDebit += q.decimal(QStringLiteral("LJ_JF"), 2);
        row.yearCredit += q.decimal(QStringLiteral("LJ_DF"), 2);
        // The direction comes from the bill lines' FX, not from the chart row's own direction
        // field.
        const bool isDebit = q.text(QStringLiteral("FX")) == debit;
        // Sums of 100 debit and 30 credit give 70 for a debit account and -70 for any other.
        const Decimal n = isDebit ? ncJf - ncDf : ncDf - ncJf;
        const Decimal y = isDebit ? yeJf - yeDf : yeDf - yeJf;
        // A net of zero leaves the value the chart row came with; the same holds for the balance.
        if (!n.isZero())
            row.opening = n;
        if (!y.isZero())
            row.balance = y;
    }
    return chart;
}

QString yearEndSummary()
{
    return QStringLiteral("年初结转");
}

bool yearEndBillsExist(db::Database& db, const QDate& from, const QDate& to)
{
    // Both limits are midnight and the upper one is excluded: from 2024-01-01 to 2025-01-01 covers
    // all of 2024-12-31 but nothing of 2025. The "%" lets further text follow the summary.
    const db::Params range{QString(yearEndSummary() + QLatin1Char('%')), QDateTime(from, QTime(0, 0)),
                           QDateTime(to, QTime(0, 0))};
    // One hit in one table is enough, so the remaining tables are not queried. The names are
    // constants here and go into the SQL without a check.
    for (const char* table : {"QCWLD_ZB", "QCKMD_ZB", "QCKCD_ZB"}) {
        const QString sql = QStringLiteral("select count(*) from ") + QLatin1String(table)
                            + QStringLiteral(" where ZY like ? and RQ>=? and RQ<?");
        if (db.scalar(sql, range).toInt() > 0)
            return true;
    }
    return false;
}

} // namespace lc
