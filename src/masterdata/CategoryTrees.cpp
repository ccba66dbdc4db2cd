/*
 * Reads category rows level by level for the trees, and finds the category values that goods or
 * partners carry without a matching category. The two source functions at the end bundle these
 * loaders into callbacks, so a tree runs a query only when it needs a level. Loading a top level
 * can also write: withFirstCategory() inserts a starting category when the read finds nothing.
 * Statements and their parameters are built side by side, because the placeholders are matched by
 * position.
 */
#include "masterdata/CategoryTrees.h"

#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Dialect.h"

namespace lc {

namespace {

// Serves both as the filter value and as the flag of the inserted first category, so that the new
// row is found by the second read in every mode.
const QString kCategoryInUse = QStringLiteral("T");

// Appends its value to params as well as returning the text, so it has to be called when the
// parameters of all earlier placeholders are in place and its text must come right after them.
QString inUseLine(int mode, db::Params& params)
{
    if (mode <= 0)
        return {};
    params << kCategoryInUse;
    return QStringLiteral(" and QY_FLAG=?");
}

// Runs read; when it finds nothing, writes the first category and reads
// again. A failed write (another station was quicker) is only an error when
// the table is still empty afterwards.
template <typename Read>
QList<CategoryRow> withFirstCategory(db::Database& db, const QString& table, const db::Values& first, Read read)
{
    QList<CategoryRow> rows = read();
    if (!rows.isEmpty())
        return rows;
    try {
        db.insertRow(table, first);
    } catch (const db::DbError&) {
        rows = read();
        // Nothing to show even now, so the failure of the insert itself is passed on to the
        // caller.
        if (rows.isEmpty())
            throw;
        return rows;
    }
    // Read back rather than built from the inserted values, so the caller gets the rows in the
    // same form and order as on any later load.
    return read();
}

// Turns a stored category value into a node: "99" gives the caption "99.请归类" and the datum "99".
// Null, empty and "%" get markers of their own, since an empty datum names nothing and "%" already
// stands for the root.
TreeNodeItem uncategorisedItem(const QVariant& lb)
{
    const QString text = lb.isNull() ? QString() : lb.toString();
    QString datum = text;
    if (text.isEmpty())
        datum = TreeDatum::NoCategory;
    else if (text == QStringLiteral("%"))
        datum = TreeDatum::PercentCategory;
    return {datum + QStringLiteral(".请归类"), datum};
}

QList<TreeNodeItem> uncategorisedFrom(db::Query q)
{
    QList<TreeNodeItem> items;
    while (q.next()) {
        const TreeNodeItem item = uncategorisedItem(q.value(0));
        if (!items.contains(item)) // null and empty fold together
            items << item;
    }
    return items;
}

} // namespace

QList<CategoryRow> loadTopCategories(db::Database& db, const QString& table, int mode)
{
    const QString t = db::Dialect::checkedIdentifier(table);
    auto read = [&] {
        // Built inside the reader because withFirstCategory() may run it twice, and each run must
        // start with an empty parameter list.
        db::Params params;
        QString sql;
        if (mode == 3) {
            sql = QStringLiteral("select BM,MC,QY_FLAG from %1 where QY_FLAG=?").arg(t);
            params << kCategoryInUse;
        } else {
            sql = QStringLiteral("select BM,MC,FL,QY_FLAG from %1 where FL=?").arg(t);
            params << TopLevelParent;
            sql += inUseLine(mode, params);
        }
        return readCategoryRows(db.query(sql + QStringLiteral(" order by BM"), params));
    };
    db::Values first{{QStringLiteral("BM"), QStringLiteral("01")},
                     {QStringLiteral("MC"), FirstCategoryName},
                     {QStringLiteral("QY_FLAG"), kCategoryInUse}};
    // Mode 3 does not read FL, so the first row is written without it; in the other modes the row
    // needs the top-level parent, or the second read would miss it.
    if (mode != 3)
        first.append({QStringLiteral("FL"), TopLevelParent});
    return withFirstCategory(db, t, first, read);
}

// No first category is written here: an empty result is the normal answer for a lowest category.
QList<CategoryRow> loadChildCategories(db::Database& db, const QString& table, const QString& parentCode,
                                       int mode)
{
    db::Params params{parentCode};
    QString sql =
        QStringLiteral("select BM,MC,FL,QY_FLAG from %1 where FL=?").arg(db::Dialect::checkedIdentifier(table));
    sql += inUseLine(mode, params);
    return readCategoryRows(db.query(sql + QStringLiteral(" order by BM"), params));
}

QList<CategoryRow> loadTopPartnerCategories(db::Database& db, int partnerKind, int mode)
{
    auto read = [&] {
        db::Params params{partnerKind, TopLevelParent};
        QString sql = QStringLiteral("select BM,MC,LX,FL,QY_FLAG from BM_DWLB where LX=? and FL=?");
        sql += inUseLine(mode, params);
        return readCategoryRows(db.query(sql + QStringLiteral(" order by BM"), params));
    };
    db::Values first;
    // The kind leads the code, so kind 2 starts with "201" and the first categories of different
    // kinds do not collide in the one table.
    first.append(qMakePair(QStringLiteral("BM"), QVariant(QString::number(partnerKind) + QStringLiteral("01"))));
    first.append({QStringLiteral("MC"), FirstCategoryName});
    first.append(qMakePair(QStringLiteral("LX"), QVariant(partnerKind)));
    first.append({QStringLiteral("FL"), TopLevelParent});
    first.append({QStringLiteral("QY_FLAG"), kCategoryInUse});
    return withFirstCategory(db, QStringLiteral("BM_DWLB"), first, read);
}

QList<CategoryRow> loadChildPartnerCategories(db::Database& db, int partnerKind, const QString& parentCode,
                                              int mode)
{
    db::Params params{partnerKind, parentCode};
    QString sql = QStringLiteral("select BM,MC,FL,QY_FLAG from BM_DWLB where LX=? and FL=?");
    sql += inUseLine(mode, params);
    return readCategoryRows(db.query(sql + QStringLiteral(" order by BM"), params));
}

// For goods with LB 01, 01, 03 and null the walk yields 01, 03 and a closing null, because min()
// finds nothing above 03; that null ends the recursion and is filtered out. min() also passes over
// null rows, so the last branch of the union adds the null node only when such goods exist.
QList<TreeNodeItem> uncategorisedNodes(db::Database& db, const QString& table)
{
    if (table.compare(QStringLiteral("BM_SPLB"), Qt::CaseInsensitive) != 0)
        return {};
    // The distinct categories of the goods are walked through the index on
    // LB, one look-up per category in use (each the least above the last),
    // rather than by reading every goods row; a null category is one more
    // look-up.
    return uncategorisedFrom(db.query(QStringLiteral(
        "with recursive C(LB) as (select min(LB) from BM_SP union all"
        " select (select min(S.LB) from BM_SP S where S.LB>C.LB) from C where C.LB is not null)"
        " select LB from C where LB is not null and LB not in (select BM from BM_SPLB)"
        " union all select null where exists (select 1 from BM_SP where LB is null) order by 1")));
}

// The kind is bound four times, once for each placeholder: the start of the walk, its step, the
// known categories and the test for null.
QList<TreeNodeItem> uncategorisedPartnerNodes(db::Database& db, int partnerKind)
{
    // As the goods' above, through the index on (DWLX, LB): the categories
    // in use by partners of the kind, one look-up each, rather than every
    // partner row of the kind read.
    return uncategorisedFrom(db.query(
        QStringLiteral("with recursive C(LB) as (select min(LB) from BM_WLDW where DWLX=? union all"
                       " select (select min(W.LB) from BM_WLDW W where W.DWLX=? and W.LB>C.LB) from C"
                       " where C.LB is not null)"
                       " select LB from C where LB is not null and LB not in (select BM from BM_DWLB where LX=?)"
                       " union all select null where exists (select 1 from BM_WLDW where DWLX=? and LB is null)"
                       " order by 1"),
        {partnerKind, partnerKind, partnerKind, partnerKind}));
}

CategorySource codeCategorySource(db::Database& db, const QString& table, int mode)
{
    db::Database* source = &db;
    CategorySource s;
    s.top = [source, table, mode] { return loadTopCategories(*source, table, mode); };
    s.uncategorised = [source, table] { return uncategorisedNodes(*source, table); };
    // The flat list of mode 3 already holds the lower categories, so a children reader would show
    // them a second time.
    if (mode != 3) {
        s.children = [source, table, mode](const QString& parent) {
            return loadChildCategories(*source, table, parent, mode);
        };
    }
    return s;
}

CategorySource partnerCategorySource(db::Database& db, int partnerKind, int mode)
{
    db::Database* source = &db;
    CategorySource s;
    s.top = [source, partnerKind, mode] { return loadTopPartnerCategories(*source, partnerKind, mode); };
    s.uncategorised = [source, partnerKind] { return uncategorisedPartnerNodes(*source, partnerKind); };
    // Set in every mode: for partners, mode 3 filters like any other positive mode and still reads
    // one level at a time.
    s.children = [source, partnerKind, mode](const QString& parent) {
        return loadChildPartnerCategories(*source, partnerKind, parent, mode);
    };
    return s;
}

} // namespace lc
