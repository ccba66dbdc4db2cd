/*
 * Reads code tables and search results for the report windows. The code lists share one path:
 * enabledRows binds the enabled flag to the `?` of the given SQL, readCodeRows turns the records
 * into ListRows, and treeListRows completes them. The goods and supplier lists take an open query
 * from the shared searches instead, and fillList copies it into the caller's RecordSet. A closed
 * set gets its fields on the first fill; later fills replace the rows and keep the fields.
 */
#include "reports/ReportLists.h"

#include "core/PagedList.h"
#include "core/RecordSet.h"
#include "masterdata/GoodsLookups.h"

namespace lc::reports {

QList<ListRow> readCodeRows(db::Query& q, bool tree)
{
    QList<ListRow> rows;
    while (q.next()) {
        ListRow r;
        r.code = q.text(QStringLiteral("BM"));
        r.name = r.plainName = q.text(QStringLiteral("MC"));
        // CC is fetched only for a tree, because the flat queries do not select it; their rows get
        // level 0.
        r.level = tree ? int(q.integer(QStringLiteral("CC"))) : 0;
        rows << r;
    }
    return rows;
}

namespace {

QList<ListRow> enabledRows(db::Database& db, const QString& sql, bool tree)
{
    db::Query q = db.query(sql, {QStringLiteral("T")});
    return treeListRows(readCodeRows(q, tree), true);
}

} // namespace

QList<ListRow> categoryList(db::Database& db)
{
    return enabledRows(db, QStringLiteral("select BM,MC,CC from BM_SPLB where QY_FLAG=? order by BM"), true);
}

QList<ListRow> brandList(db::Database& db)
{
    return enabledRows(db, QStringLiteral("select BM,MC from BM_PP where QY_FLAG=? order by BM"), false);
}

QList<ListRow> settlementMethodList(db::Database& db)
{
    return enabledRows(db, QStringLiteral("select BM,MC from BM_JSFS where QY_FLAG=? order by BM"), false);
}

QList<ListRow> singleAccountMethodList(db::Database& db)
{
    return enabledRows(db, QStringLiteral("select BM,MC from BM_JSFS where QY_FLAG=? and LX<9 order by BM"), false);
}

QList<ListRow> employeeList(db::Database& db)
{
    return enabledRows(db, QStringLiteral("select BM,MC from BM_YG where QY_FLAG=? order by BM"), false);
}

namespace {

struct ListField {
    const char* name;
    const char* label;
    int size;
    int width;
    bool visible;
};

// The rows of `q` into `set` (prepared with `fields` when closed).
void fillList(db::Query& q, const QList<ListField>& fields, RecordSet& set)
{
    // An open set keeps the fields it has. They must stand in the order of `fields`, since the
    // values below are written by position.
    if (!set.isOpen()) {
        for (const ListField& f : fields)
            set.createRuntimeField(QLatin1String(f.name), QString::fromUtf8(f.label), f.visible, f.width, f.size, 1);
        set.openEmpty();
    }
    set.clearRows();
    RecordSet::Batch batch(set);
    QList<QVariantList> rows;
    while (q.next()) {
        QVariantList r;
        for (const ListField& f : fields)
            r << q.value(QLatin1String(f.name));
        rows << r;
    }
    // The count has to be known before appending, so the query is first read to its end. `index`
    // picks the buffered row and `row` is its place in the set.
    set.appendRows(int(rows.size()), [&](RecordSet& s, int row, int index) {
        for (int i = 0; i < int(fields.size()); ++i)
            s.setValue(row, i, rows[index][i]);
    });
    set.acceptChanges();
    set.first();
}

} // namespace

void loadGoodsList(db::Database& db, const QString& label, const QString& text, RecordSet& set)
{
    static const QList<ListField> fields = {
        {"BM", "商品编码", 30, 10, true},  {"MC", "商品名称", 50, 30, true}, {"PZMC", "配置", 20, 15, true},
        {"CDMC", "产地", 20, 15, true},    {"SXBM", "属性编码", 1, 4, false}, {"SXMC", "属性", 10, 15, true},
        {"JLDW", "单位", 4, 4, true},
    };
    db::Query q = searchGoods(db, label, text, 0);
    fillList(q, fields, set);
}

void loadSupplierList(db::Database& db, const QString& label, const QString& text, RecordSet& set)
{
    static const QList<ListField> fields = {{"BM", "编码", 15, 8, true}, {"MC", "名称", 50, 20, true}};
    db::Query q = openPartnerSearch(db, label, text, 1);
    fillList(q, fields, set);
}

} // namespace lc::reports
