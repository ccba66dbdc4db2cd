#include "reports/ReportLists.h"

#include "core/PagedList.h"
#include "core/RecordSet.h"

namespace lc::reports {

QList<ListRow> readCodeRows(db::Query& q, bool tree)
{
    QList<ListRow> rows;
    while (q.next()) {
        ListRow r;
        r.code = q.text(QStringLiteral("BM"));
        r.name = r.plainName = q.text(QStringLiteral("MC"));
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

void loadGoodsList(db::Database& db, const QString& label, const QString& text, RecordSet& set)
{
    static const QList<std::tuple<const char*, const char*, int, int, bool>> fields = {
        {"BM", "商品编码", 30, 10, true},  {"MC", "商品名称", 50, 30, true}, {"PZMC", "配置", 20, 15, true},
        {"CDMC", "产地", 20, 15, true},    {"SXBM", "属性编码", 1, 4, false}, {"SXMC", "属性", 10, 15, true},
        {"JLDW", "单位", 4, 4, true},
    };
    if (!set.isOpen()) {
        for (const auto& [name, label, size, width, visible] : fields)
            set.createRuntimeField(QLatin1String(name), QString::fromUtf8(label), visible, width, size, 1);
        set.openEmpty();
    }
    set.clearRows();
    RecordSet::Batch batch(set);
    db::Query q = searchGoods(db, label, text, 0);
    QList<QVariantList> rows;
    while (q.next()) {
        QVariantList r;
        for (const auto& f : fields)
            r << q.value(QLatin1String(std::get<0>(f)));
        rows << r;
    }
    set.appendRows(int(rows.size()), [&](RecordSet& s, int row, int index) {
        for (int i = 0; i < int(fields.size()); ++i)
            s.setValue(row, i, rows[index][i]);
    });
    set.acceptChanges();
    set.first();
}

} // namespace lc::reports
