/*
 * Lets the user choose goods: keeps the ticked codes, and opens two variants of the goods list,
 * one of enabled goods and one of goods joined with their stock in a warehouse. Both lists inherit
 * category and search from GoodsList and replace how a page is opened. The stock list copies its
 * request, the login's stock setting and the current search into a query; one builder turns that
 * into the select for the rows and again for their count. The column functions then decide which
 * prices and quantities a request leaves hidden.
 */
#include "masterdata/GoodsPickers.h"

#include "core/CodeTree.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/db/DbError.h"

#include <limits>

namespace lc {

// --- ticks -----------------------------------------------------------------------------------

bool TickedCodes::toggle(const QString& code)
{
    if (code.isEmpty())
        return false;
    // m_set answers whether a code is ticked and m_codes keeps the order of ticking; every change
    // must touch both. The result is the new state: ticking A gives true, ticking it again false.
    if (m_set.remove(code)) {
        m_codes.removeOne(code);
        return false;
    }
    m_set.insert(code);
    m_codes.append(code);
    return true;
}

void TickedCodes::tickAll(const QStringList& codes)
{
    for (const QString& code : codes) {
        // Empty codes and codes already ticked are skipped, so a code is listed once and keeps its
        // earlier place.
        if (!code.isEmpty() && !m_set.contains(code)) {
            m_set.insert(code);
            m_codes.append(code);
        }
    }
}

void TickedCodes::untickAll(const QStringList& codes)
{
    for (const QString& code : codes) {
        // The set is asked first, so the list is searched only for codes that are really ticked.
        if (m_set.remove(code))
            m_codes.removeOne(code);
    }
}

QStringList TickedCodes::choice(const QString& currentCode) const
{
    // Ticks win over the current row, which counts only when nothing is ticked; with neither, the
    // choice is empty.
    if (!m_codes.isEmpty())
        return m_codes;
    if (currentCode.isEmpty())
        return {};
    return {currentCode};
}

QStringList codesOfRows(const RecordSet& rows)
{
    QStringList out;
    out.reserve(rows.rowCount());
    // One entry per row in row order, empty codes included; tickAll and untickAll pass over those.
    for (int i = 0; i < rows.rowCount(); ++i)
        out << rows.row(i).text(QStringLiteral("BM"));
    return out;
}

// --- the goods picker ----------------------------------------------------------------------

GoodsPickList::GoodsPickList(db::Database& db, LoginState& state, Interaction& ui, const GoodsRequest& request)
    : GoodsList(db, state, ui)
    , m_login(state)
    , m_supplier(request.supplier == AddNewGoodsMarker ? QString() : request.supplier)
    , m_addNew(request.supplier == AddNewGoodsMarker)
    , m_single(request.single)
{
    setHideDisabled(true);
}

SqlCondition GoodsPickList::baseCondition() const
{
    // Disabled goods stay out whatever the hide-disabled switch says. The supplier narrows the
    // list only when the login asks for it and the request names one; the add-new marker was
    // already turned into an empty supplier by the constructor.
    SqlCondition c{QStringLiteral("QY_FLAG='T'"), {}};
    if (m_login.limitGoodsBySupplier && !m_supplier.isEmpty())
        c = c && SqlCondition{QStringLiteral("GHSBM=?"), {m_supplier}};
    return c;
}

QString GoodsPickList::rowProblem(int row)
{
    const RecordRow r = records().row(row);
    // The first empty field in this order is the one reported, so a row lacking both category and
    // attribute names the category.
    for (const auto& [field, label] : {std::pair{"BM", "商品编码"}, std::pair{"LB", "商品类别"}, std::pair{"SXBM", "商品属性"}})
        if (r.text(QLatin1String(field)).isEmpty())
            return missingFieldText(QString::fromUtf8(label), false);
    return {};
}

void GoodsPickList::openPage(PageState& state)
{
    // When adding goods, paging is replaced by a single row: the highest code that meets the
    // list's conditions. The page state is therefore set by hand to one page, or to none when
    // nothing matches.
    if (!m_addNew) {
        GoodsList::openPage(state);
        return;
    }
    const PagedQuery q = listQuery();
    QStringList fields;
    for (const QString& f : q.fields)
        fields << db::Dialect::checkedIdentifier(f);
    QString sql = QStringLiteral("select ") + (fields.isEmpty() ? QStringLiteral("*") : fields.join(u','))
                  + QStringLiteral(" from BM_SP");
    if (!q.where.isEmpty())
        sql += QStringLiteral(" where ") + q.where.text;
    sql += QStringLiteral(" order by BM desc") + m_db.dialect().limit(1);
    records().setReadOnly(QStringLiteral("LB"), true);
    records().open(m_db, sql, q.where.params);
    state.pageNo = 1;
    state.recordCount = records().rowCount();
    state.pageCount = records().rowCount() > 0 ? 1 : 0;
}

// --- the goods-with-stock picker ---------------------------------------------------------------

SqlCondition stockGoodsSelect(const db::Dialect& dialect, const StockGoodsQuery& query, const QString& selectPart)
{
    // A left join keeps goods without a stock row, whose SL is then null; the inner join drops
    // them. Order kind XDD keeps every goods too, but without negative stock allowed it still sums
    // only positive rows: 5 and -2 give 5, where the other setting gives 3.
    const bool everyGoods = query.allowNegativeStock || query.billKind == QLatin1String("XDD");
    SqlCondition c;
    c.text = selectPart + QStringLiteral(" from BM_SP S") +
             (everyGoods ? QStringLiteral(" left join") : QStringLiteral(" inner join")) +
             QStringLiteral(" (select SPBM,sum(KCSL) as SL from KC_KCDTB where CKBM=?") +
             (query.allowNegativeStock ? QString() : QStringLiteral(" and KCSL>0")) +
             QStringLiteral(" group by SPBM) K on S.BM=K.SPBM where S.QY_FLAG='T'");
    // The warehouse is bound first because its placeholder stands in the joined subselect, ahead
    // of those of the category and search conditions.
    c.params << query.warehouse;
    const SqlCondition more = categoryCondition(dialect, QStringLiteral("S.LB"), query.category) &&
                              goodsFilter(dialect, query.searchLabel, query.searchText, QStringLiteral("S"), 0);
    if (!more.isEmpty()) {
        c.text += QStringLiteral(" and ") + more.text;
        c.params += more.params;
    }
    return c;
}

void openStockGoodsPage(RecordSet& set, db::Database& db, const StockGoodsQuery& query, PageState& state)
{
    const db::Dialect& dialect = db.dialect();
    // The picker's own columns in their order (the summed quantity after the
    // unit), no other goods field.
    const SqlCondition rows = stockGoodsSelect(
        dialect, query,
        QStringLiteral("select S.BM,S.TM,S.MC,S.PZMC,S.CDMC,S.PPMC,S.SXMC,S.BXQX,S.JLDW,K.SL,S.JJ,S.PFJ,S.LSJ,S.HYJ,"
                       "S.P1,S.P2,S.P3,S.P4,S.P5,S.ZP_FLAG,S.DZ_FLAG,S.JF_FLAG,S.JP,S.HWBH"));
    QString sql = rows.text + QStringLiteral(" order by S.BM");
    if (state.pageSize > 0) {
        // Page 3 of 20 rows starts at offset 40, and a page number below 1 counts as 1. The
        // product is taken in 64 bits so that the range check sees the true value before it is
        // narrowed to int.
        const qint64 offset = qint64(state.pageSize) * (std::max(state.pageNo, 1) - 1);
        if (offset > std::numeric_limits<int>::max())
            throw db::DbError(QStringLiteral("页码超出范围：%1").arg(state.pageNo));
        sql += dialect.limit(state.pageSize, int(offset));
    }
    set.open(db, sql, rows.params);
    if (set.rowCount() == 0) {
        state.recordCount = 0;
        state.pageCount = 0;
        return;
    }
    if (state.pageSize > 0) {
        // Built from the same query as the rows, so the count follows the same join and
        // conditions. Without a page size everything was read and the row count serves.
        const SqlCondition count = stockGoodsSelect(dialect, query, QStringLiteral("select count(*)"));
        state.recordCount = db.scalar(count.text, count.params).toLongLong();
        state.pageCount = pageCountFor(state.recordCount, state.pageSize);
    } else {
        state.recordCount = set.rowCount();
        state.pageCount = 1;
    }
}

StockGoodsPickList::StockGoodsPickList(db::Database& db, LoginState& state, Interaction& ui,
                                       const StockGoodsRequest& request)
    : GoodsList(db, state, ui), m_login(state), m_request(request)
{
    records().setVisible(QStringLiteral("HWBH"), true); // the place, last of the picker's columns
}

void StockGoodsPickList::openPage(PageState& state)
{
    StockGoodsQuery q;
    q.warehouse = m_request.warehouse;
    q.billKind = m_request.billKind;
    q.allowNegativeStock = m_login.allowNegativeStock;
    q.category = category();
    q.searchLabel = searchLabel();
    q.searchText = searchText();
    openStockGoodsPage(records(), m_db, q, state);
    RecordSet& rs = records();
    rs.setLabel(QStringLiteral("SL"), QStringLiteral("数量"));
    // Done after opening, when the set has its fields; runtime fields are left as they are.
    for (int i = 0; i < rs.fieldCount(); ++i) {
        if (!rs.field(i).runtime)
            rs.setReadOnly(rs.field(i).name, true);
    }
}

QString stockPickerPriceColumn(const QString& requested)
{
    static const QStringList prices{QStringLiteral("PFJ"), QStringLiteral("LSJ"), QStringLiteral("HYJ"),
                                    QStringLiteral("P1"),  QStringLiteral("P2"),  QStringLiteral("P3"),
                                    QStringLiteral("P4"),  QStringLiteral("P5")};
    // " p2 " becomes P2, CBJJ stands for LSJ, and a name outside the list gives an empty string,
    // meaning no particular price.
    QString price = requested.trimmed().toUpper();
    if (price == QLatin1String("CBJJ"))
        price = QStringLiteral("LSJ");
    return prices.contains(price) ? price : QString();
}

QStringList stockPickerHiddenColumns(const StockGoodsRequest& request, const LoginState& state)
{
    QStringList hidden{QStringLiteral("JJ")};
    const QString price = stockPickerPriceColumn(request.priceColumn);
    for (const char* p : {"PFJ", "HYJ", "P1", "P2", "P3", "P4", "P5"}) {
        const QString f = QString::fromLatin1(p);
        const bool defaultHidden = f.startsWith(u'P') && f != QLatin1String("PFJ");
        // Without a requested price P1 to P5 are hidden, while PFJ and HYJ stay. With one, every
        // other price of this loop is hidden: P2 leaves only P2 of them. LSJ is not in the loop
        // and so is never hidden here.
        if (price.isEmpty() ? defaultHidden : f != price)
            hidden << f;
    }
    // checkOtherRight returns true when the right is missing, so the quantity is hidden only for
    // XSD bills of a login that hides cost and lacks POS_SEE_KCSL.
    if (state.hideCost && request.billKind == QLatin1String("XSD") &&
        checkOtherRight(state, QStringLiteral("POS_SEE_KCSL"), nullptr))
        hidden << QStringLiteral("SL");
    return hidden;
}

} // namespace lc
