/*
 * Loads goods with their prices into one record set, lets them be searched and repriced by
 * percentage, and writes them back. The warehouse given to reload steers everything after it: with
 * "%" the prices shown and saved are the goods' own in BM_SP, otherwise the target prices come
 * from and go to that warehouse's SP_PRICE rows. Repricing changes the loaded rows only, so a save
 * has to follow. Until a reload has opened the record set, repricing and saving return false and a
 * search is merely remembered.
 */
#include "masterdata/PriceManager.h"
#include "core/db/DbError.h"

#include "core/GridColumn.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/NumericEntry.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/Rounding.h"
#include "core/db/Database.h"
#include "core/db/Transaction.h"
#include "masterdata/StorePrices.h"

#include <QHash>

namespace lc {

namespace {

// The list's columns. The widths (characters) keep the four prices in
// sight beside the goods columns in a window 1024 pixels wide.
constexpr GridColumn kPriceColumns[] = {
    {.field = "BM", .title = "商品编码", .width = 11},
    {.field = "MC", .title = "商品名称", .width = 16},
    {.field = "PZMC", .title = "配置", .width = 8},
    {.field = "CDMC", .title = "产地", .width = 6},
    {.field = "JLDW", .title = "单位", .width = 4},
    {.field = "JJ", .title = "进价", .width = 9, .editable = true},
    {.field = "PFJ", .title = "批发价", .width = 9, .editable = true},
    {.field = "LSJ", .title = "零售价", .width = 9, .editable = true},
    {.field = "HYJ", .title = "会员价", .width = 9, .editable = true},
    {.field = "P1", .title = "售价一", .width = 9, .editable = true, .shown = false},
    {.field = "P2", .title = "售价二", .width = 9, .editable = true, .shown = false},
    {.field = "P3", .title = "售价三", .width = 9, .editable = true, .shown = false},
    {.field = "P4", .title = "售价四", .width = 9, .editable = true, .shown = false},
    {.field = "P5", .title = "售价五", .width = 9, .editable = true, .shown = false},
    {.field = "GZJ", .title = "跟踪价", .width = 9, .shown = false},
    {.field = "ZP_FLAG", .title = "赠品", .editable = true},
    {.field = "DZ_FLAG", .title = "打折", .editable = true},
    {.field = "JF_FLAG", .title = "积分", .editable = true}};

} // namespace

// The record set is given BM_SP with key BM as its update table, which serves the save for "%";
// prices of a single warehouse go through separate statements in save().
PriceManager::PriceManager(db::Database& db, LoginState& state, Interaction& ui)
    : m_db(db)
    , m_state(state)
    , m_ui(ui)
    , m_records(std::make_unique<RecordSet>(&ui))
{
    m_records->setUpdateTable(QStringLiteral("BM_SP"), {QStringLiteral("BM")});
    applyGridColumns(*m_records, kPriceColumns); // defined before the first open: titles and widths
}

// Defined here, where RecordSet is a complete type, so that the owned record set can be deleted.
PriceManager::~PriceManager() = default;

// The position in this list is the price kind used by Condition::kind and by the base kind of
// reprice(), so the order must stay in step with priceKindLabels().
const QStringList& PriceManager::priceKinds()
{
    static const QStringList kinds = {QStringLiteral("JJ"), QStringLiteral("PFJ"), QStringLiteral("LSJ"),
                                      QStringLiteral("HYJ"), QStringLiteral("P1"), QStringLiteral("P2"),
                                      QStringLiteral("P3"), QStringLiteral("P4"), QStringLiteral("P5")};
    return kinds;
}

// Parallel to priceKinds(). reprice() also takes the label of target i from position i + 1, which
// passes over the purchase price at position 0.
const QStringList& PriceManager::priceKindLabels()
{
    static const QStringList labels = {QStringLiteral("进价"),   QStringLiteral("批发价"), QStringLiteral("零售价"),
                                       QStringLiteral("会员价"), QStringLiteral("售价一"), QStringLiteral("售价二"),
                                       QStringLiteral("售价三"), QStringLiteral("售价四"), QStringLiteral("售价五")};
    return labels;
}

const QStringList& PriceManager::targets()
{
    return StorePrices::priceFields();
}

// Read once and then kept for the life of this object. The flag is set after the read, so a read
// that throws is tried again on the next call.
const QList<ListRow>& PriceManager::warehouses()
{
    if (!m_warehousesRead) {
        m_warehouses = openWarehouseList(m_db, m_state, ListMode::WithAll);
        m_warehousesRead = true;
    }
    return m_warehouses;
}

// An empty warehouse counts as "%". The conditions compare the goods' own prices in BM_SP, because
// the warehouse's prices are laid over the rows after the query; a row shown may therefore have a
// warehouse price outside the condition.
void PriceManager::reload(const QString& category, const QList<Condition>& conditions, const QString& warehouse)
{
    QString store = warehouse.trimmed();
    if (store.isEmpty())
        store = QStringLiteral("%");
    if (store != QStringLiteral("%")) {
        bool known = false;
        for (const ListRow& w : warehouses())
            known = known || w.code.compare(store, Qt::CaseInsensitive) == 0;
        if (!known) {
            m_ui.message(kPromptCaption, QStringLiteral("仓库[") + store + QStringLiteral("]不在您可用的仓库中！"),
                         MsgIcon::Warning);
            // Closing the record set keeps the previous warehouse's rows from being repriced or
            // saved under the refused code.
            m_records->close();
            m_warehouse = store;
            return;
        }
    }
    m_warehouse = store;

    // The category is matched as a prefix, so "01" becomes "01%" and also takes in "0102". "%" is
    // reduced to an empty prefix, which gives the pattern "%".
    QString prefix = category.trimmed();
    if (prefix == QStringLiteral("%"))
        prefix.clear();
    QString sql = QStringLiteral("select BM,MC,PZMC,CDMC,JLDW,JJ,PFJ,LSJ,HYJ,P1,P2,P3,P4,P5,GZJ,ZP_FLAG,DZ_FLAG,JF_FLAG "
                                 "from BM_SP where LB like ?");
    db::Params params;
    params << QVariant(prefix + QStringLiteral("%"));
    static const QStringList ops = {QStringLiteral("="), QStringLiteral(">"), QStringLiteral("<")};
    for (const Condition& c : conditions) {
        // A condition with an unknown kind or operator, or with a value that is not a number, is
        // skipped without a message, which leaves the list wider.
        if (c.kind < 0 || c.kind >= priceKinds().size() || c.op < 1 || c.op > 3 || !isFloatText(c.value))
            continue;
        // Column and operator come from fixed lists and the value is bound. Kind 2 with operator 2
        // and value 10 adds " and LSJ>?" with 10 as its parameter.
        sql += QStringLiteral(" and ") + priceKinds().at(c.kind) + ops.at(c.op - 1) + QStringLiteral("?");
        params << QVariant::fromValue(Decimal::fromString(c.value.trimmed()));
    }
    sql += QStringLiteral(" and QY_FLAG=? order by LB,BM");
    params << QStringLiteral("T");
    RecordSet& rs = *m_records;
    rs.open(m_db, sql, params);

    applyGridColumns(rs, kPriceColumns);

    if (store != QStringLiteral("%")) {
        // Indexes the loaded rows by lower-case goods code, so one pass over the warehouse's
        // prices finds each row and codes match regardless of case. Goods without an SP_PRICE row
        // keep their BM_SP prices.
        QHash<QString, int> rowOf;
        for (int i = 0; i < rs.rowCount(); ++i)
            rowOf.insert(rs.row(i).text(QStringLiteral("BM")).toLower(), i);
        RecordSet::Batch batch(rs);
        db::Query q = m_db.query(QStringLiteral("select * from SP_PRICE where CKBM=?"), {store});
        while (q.next()) {
            const auto it = rowOf.constFind(q.text(QStringLiteral("SPBM")).toLower());
            if (it == rowOf.constEnd())
                continue;
            for (const QString& f : targets())
                rs.setValue(*it, f, q.value(f));
        }
    }
    // The store's prices are shown, not changes to the goods.
    rs.acceptChanges();
    // Applies the remembered search to the new rows, so a reload keeps the user's filter.
    setSearch(m_searchField, m_searchText);
}

const QStringList& PriceManager::searchFields()
{
    static const QStringList f = {QStringLiteral("BM"), QStringLiteral("MC"), QStringLiteral("PZMC"),
                                  QStringLiteral("CDMC"), QStringLiteral("JLDW")};
    return f;
}

const QStringList& PriceManager::searchFieldLabels()
{
    static const QStringList l = {QStringLiteral("商品编码"), QStringLiteral("商品名称"), QStringLiteral("配置"),
                                  QStringLiteral("产地"), QStringLiteral("单位")};
    return l;
}

// A field number out of range falls back to the goods code. Both values are stored before the open
// check, so a search set while nothing is loaded takes effect at the next reload.
void PriceManager::setSearch(int field, const QString& text)
{
    m_searchField = field >= 0 && field < searchFields().size() ? field : 0;
    m_searchText = text.trimmed();
    RecordSet& rs = *m_records;
    if (!rs.isOpen())
        return;
    if (m_searchText.isEmpty()) {
        rs.setFilter({});
    } else {
        const QString name = searchFields().at(m_searchField);
        const QString wanted = m_searchText;
        rs.setFilter([name, wanted](const RecordRow& r) { return r.text(name).contains(wanted, Qt::CaseInsensitive); });
    }
    rs.first();
}

// Each target price becomes the base price raised or lowered by its percentage. All texts are
// parsed before the first row is touched, so a bad one leaves the prices as they were.
bool PriceManager::reprice(int baseKind, const QStringList& percentTexts)
{
    if (baseKind < 0 || baseKind >= priceKinds().size())
        return false;
    QList<std::optional<Decimal>> factors;
    for (int i = 0; i < targets().size(); ++i) {
        const QString text = percentTexts.value(i).trimmed();
        // An empty or absent text leaves that target alone, whereas "0" gives the factor 1 and
        // copies the rounded base price into it.
        if (text.isEmpty()) {
            factors << std::nullopt;
            continue;
        }
        const std::optional<Decimal> p = Decimal::tryParse(text);
        if (!p) {
            m_ui.message(kPromptCaption, QStringLiteral("调价失败！原因：[调价幅度]在转换成数值时出错。"), MsgIcon::Warning);
            return false;
        }
        // Dividing by 100 moves the point two places, so two more decimals keep the factor exact:
        // "-12.5" has scale 1, gives -0.125 at scale 3 and the factor 0.875, turning a base price
        // of 8.00 into 7.
        factors << Decimal(1) + Decimal::divide(*p, Decimal(100), p->scale() + 2);
    }
    RecordSet& rs = *m_records;
    if (!rs.isOpen())
        return false;
    const QString base = priceKinds().at(baseKind);
    {
        RecordSet::Batch batch(rs);
        for (int row = rs.rowCount() - 1; row >= 0; --row) {
            for (int i = 0; i < targets().size(); ++i) {
                if (!factors.at(i))
                    continue;
                const Decimal value = roundToDecimals(m_state.priceDecimals, priceKindLabels().at(i + 1),
                                                      rs.row(row).decimal(base) * *factors.at(i), &m_ui);
                rs.setDecimal(row, targets().at(i), value);
            }
        }
    }
    m_ui.message(kPromptCaption, QStringLiteral("调价成功！"));
    return true;
}

// For a single warehouse the rows are written whether or not they were edited, so goods that had
// no SP_PRICE row get one holding the prices shown.
bool PriceManager::save()
{
    RecordSet& rs = *m_records;
    if (!rs.isOpen())
        return false;
    // A true result here stops the save.
    if (checkOtherRight(m_state, m_db, QStringLiteral("SPTZ"), &m_ui))
        return false;
    if (m_warehouse == QStringLiteral("%"))
        return rs.save();
    try {
        db::Transaction tx(m_db);
        for (int row = rs.rowCount() - 1; row >= 0; --row) {
            const RecordRow r = rs.row(row);
            db::Values values;
            for (const QString& f : targets())
                values.append({f, r.value(f)});
            const QString code = r.text(QStringLiteral("BM"));
            const int changed = m_db.updateRows(QStringLiteral("SP_PRICE"), values,
                                                {{QStringLiteral("CKBM"), m_warehouse}, {QStringLiteral("SPBM"), code}});
            // No updated row means the warehouse has no price for these goods yet. The key columns
            // are appended only now, since the update carries them in its condition.
            if (changed == 0) {
                values.append({QStringLiteral("CKBM"), m_warehouse});
                values.append({QStringLiteral("SPBM"), code});
                m_db.insertRow(QStringLiteral("SP_PRICE"), values);
            }
        }
        tx.commit();
    } catch (const std::exception& e) {
        m_ui.message(kPromptCaption, QStringLiteral("保存失败！原因：") + db::failureText(e), MsgIcon::Error);
        return false;
    }
    // Reached only after the commit; a failed save returns earlier and leaves the rows' changes
    // pending for another try.
    rs.acceptChanges();
    m_ui.message(kPromptCaption, QStringLiteral("保存成功！"));
    return true;
}

} // namespace lc
