/*
 * Works out what to reorder and puts it on a bill. Suggestions come either from goods whose total
 * stock is below their minimum or from the quantities sold in recent days; both queries share
 * goodsConditions for the filter and goodsRow for the goods' data and price. The resulting rows go
 * to addSuggestedLines, which turns them into priced lines and then updates the totals.
 */
#include "bills/ReorderSuggestions.h"

#include "bills/BillDocument.h"
#include "bills/BillTotals.h"
#include "bills/LineEntry.h"
#include "core/LoginState.h"
#include "core/db/Database.h"
#include "core/db/Dialect.h"
#include "engines/LinePricing.h"

namespace lc::bills {

namespace {

// Blank text and a lone "%" both mean that the filter does not narrow the goods.
bool chosen(const QString& code)
{
    return !code.trimmed().isEmpty() && code.trimmed() != QLatin1String("%");
}

// The goods conditions of the filter on BM_SP columns prefixed `alias`, with
// their bound values; empty when nothing narrows the goods.
QString goodsConditions(db::Database& db, const LoginState& state, const SuggestionFilter& filter,
                        const QString& alias, db::Params& params)
{
    // Each piece begins with "and", so the caller's SQL must already have a condition before it.
    // Values are appended in the order of the text; `params` must already hold those of earlier
    // placeholders.
    QString sql;
    // The category matches by its beginning, so 01 also takes in 0102; the brand below must match
    // exactly.
    if (chosen(filter.category)) {
        sql += QStringLiteral(" and ") + db.dialect().likeCi(alias + QStringLiteral("LB"));
        params << db::Dialect::likePattern(filter.category.trimmed(), db::LikeMatch::StartsWith);
    }
    if (chosen(filter.brand)) {
        sql += QStringLiteral(" and ") + alias + QStringLiteral("PPBM=?");
        params << filter.brand.trimmed();
    }
    // Depends on the login's setting alone, not on whether the filter names a supplier.
    if (state.limitGoodsBySupplier) {
        sql += QStringLiteral(" and ") + alias + QStringLiteral("GHSBM=?");
        params << filter.supplier.trimmed();
    }
    return sql;
}

SuggestionRow goodsRow(const db::Query& q)
{
    SuggestionRow r;
    r.goods = q.text(QStringLiteral("BM"));
    r.name = q.text(QStringLiteral("MC"));
    r.configuration = q.text(QStringLiteral("PZMC"));
    r.origin = q.text(QStringLiteral("CDMC"));
    r.unit = q.text(QStringLiteral("JLDW"));
    r.attribute = q.text(QStringLiteral("SXBM"));
    r.attributeName = q.text(QStringLiteral("SXMC"));
    // GZJ is used when above 0, otherwise JJ: GZJ 11.8 with JJ 12.5 gives 11.8, GZJ 0 gives 12.5.
    const Decimal tracked = q.decimal(QStringLiteral("GZJ"));
    r.price = tracked > Decimal() ? tracked : q.decimal(QStringLiteral("JJ"));
    r.taxRate = q.decimal(QStringLiteral("RT"));
    return r;
}

// The columns goodsRow reads by name, so the two must change together. The prefix requires BM_SP
// to be aliased S in the query.
const char* const kGoodsColumns = "S.BM,S.MC,S.PZMC,S.CDMC,S.JLDW,S.SXBM,S.SXMC,S.GZJ,S.JJ,S.RT";

} // namespace

QList<SuggestionRow> suggestFromStockLimits(db::Database& db, const LoginState& state, const SuggestionFilter& filter)
{
    db::Params params{QStringLiteral("T")};
    const QString conditions = goodsConditions(db, state, filter, QStringLiteral("S."), params);
    // Stock is summed over all rows of a goods code, and the inner join lists only goods that have
    // such rows. Stock equal to the minimum is not yet a reason to order.
    db::Query q = db.query(QStringLiteral("select %1,S.MAX_KC,S.MIN_KC,K.KCSL from BM_SP S "
                                          "inner join (select SPBM,sum(KCSL) as KCSL from KC_KCDTB group by SPBM) K "
                                          "on S.BM=K.SPBM where S.MAX_KC>0 and S.MIN_KC>K.KCSL and S.QY_FLAG=?%2 "
                                          "order by S.LB,S.BM")
                               .arg(QLatin1String(kGoodsColumns), conditions),
                           params);
    QList<SuggestionRow> rows;
    while (q.next()) {
        SuggestionRow r = goodsRow(q);
        r.maxStock = q.decimal(QStringLiteral("MAX_KC"));
        r.minStock = q.decimal(QStringLiteral("MIN_KC"));
        r.stock = q.decimal(QStringLiteral("KCSL"));
        // Fills up to the maximum, not just the minimum: maximum 50, minimum 10 and stock 4
        // suggest 46. A maximum below the stock gives a negative quantity, which addSuggestedLines
        // skips.
        r.quantity = r.maxStock - r.stock;
        rows << r;
    }
    return rows;
}

QList<SuggestionRow> suggestFromSales(db::Database& db, const LoginState& state, const SuggestionFilter& filter,
                                      int days)
{
    // The server's date is preferred; this computer's clock serves only when it is not valid.
    const QDate today = state.serverToday.isValid() ? state.serverToday : QDate::currentDate();
    // The end is exclusive, midnight after today, so today's sales count in full. With 30 days the
    // window covers today and the 30 days before it; a negative number counts as 0, today only.
    db::Params params{QDateTime(today.addDays(-qMax(days, 0)), QTime(0, 0)), QDateTime(today.addDays(1), QTime(0, 0)),
                      QStringLiteral("T")};
    // Kept apart from `params` because these values belong to the inner select on BM_SP, which is
    // added only when there are conditions. That select has no alias, hence the empty prefix.
    db::Params goodsParams{QStringLiteral("T")};
    const QString conditions = goodsConditions(db, state, filter, QString(), goodsParams);
    QString sql = QStringLiteral("select %1,X.YSBM,X.YSMC,X.DHSL from BM_SP S inner join ("
                                 "select M.SPBM,M.YSBM,M.YSMC,sum(M.SL) as DHSL from XSD_ZB Z,XSD_MX M "
                                 "where Z.ID=M.ID and Z.RQ>=? and Z.RQ<? and Z.SH=?")
                      .arg(QLatin1String(kGoodsColumns));
    if (!conditions.isEmpty()) {
        sql += QStringLiteral(" and M.SPBM in (select BM from BM_SP where QY_FLAG=?") + conditions + QStringLiteral(")");
        params += goodsParams;
    }
    // Grouped by colour as well, so goods sold in two colours give two rows, each with its own
    // quantity.
    sql += QStringLiteral(" group by M.SPBM,M.YSBM,M.YSMC) X on S.BM=X.SPBM order by S.LB,S.BM,X.YSBM");
    db::Query q = db.query(sql, params);
    QList<SuggestionRow> rows;
    while (q.next()) {
        SuggestionRow r = goodsRow(q);
        r.colour = q.text(QStringLiteral("YSBM"));
        r.colourName = q.text(QStringLiteral("YSMC"));
        r.quantity = q.decimal(QStringLiteral("DHSL"));
        rows << r;
    }
    return rows;
}

// "7" gives 7 and "0" gives 0; empty text, "abc" and "-3" give 30.
int suggestionDays(const QString& text)
{
    bool ok = false;
    const int days = text.trimmed().toInt(&ok);
    return ok && days >= 0 ? days : 30;
}

QList<ListRow> suggestionCategories(db::Database& db)
{
    QList<ListRow> rows;
    db::Query q = db.query(QStringLiteral("select BM,MC,CC from BM_SPLB where QY_FLAG=? order by BM"), {QStringLiteral("T")});
    while (q.next())
        rows << ListRow{q.text(QStringLiteral("BM")), q.text(QStringLiteral("MC")), q.text(QStringLiteral("MC")),
                        int(q.integer(QStringLiteral("CC")))};
    return treeListRows(rows, true);
}

QList<ListRow> suggestionBrands(db::Database& db)
{
    QList<ListRow> rows;
    db::Query q = db.query(QStringLiteral("select BM,MC from BM_PP where QY_FLAG=? order by BM"), {QStringLiteral("T")});
    while (q.next())
        rows << ListRow{q.text(QStringLiteral("BM")), q.text(QStringLiteral("MC")), q.text(QStringLiteral("MC")), 0};
    return treeListRows(rows, true);
}

// Concerns display only: the suggestion rows carry their price either way.
bool suggestionShowsPrice(const LoginState& state)
{
    return !state.hideCost;
}

// Returns the number of lines added, 0 when the bill is closed or already approved. Rows with a
// quantity of 0 or less are passed over and not counted.
int addSuggestedLines(BillDocument& doc, const QList<SuggestionRow>& rows, const LoginState& state)
{
    if (!doc.isOpen() || doc.isApproved())
        return 0;
    RecordSet& lines = doc.lines();
    const QString priceField = priceRuleField(state.purchasePriceRule);
    // Not every line set has the colour fields, so they are written only where present.
    const bool colours = lines.fieldIndex(QStringLiteral("YSBM")) >= 0;
    int added = 0;
    {
        // The block's end matters: the guard and the batch must both be gone before the totals are
        // calculated below.
        const BillDocument::RecalcGuard quiet(doc);
        const RecordSet::Batch batch(lines);
        for (const SuggestionRow& s : rows) {
            if (s.quantity <= Decimal())
                continue;
            // The current line is used if it has no goods yet, so the blank line of a new bill is
            // filled rather than left behind. Otherwise a line is appended.
            int r = lines.currentRow();
            if (r < 0 || !lines.row(r).text(QStringLiteral("SPBM")).isEmpty())
                r = lines.appendRow();
            lines.setValue(r, QStringLiteral("SPBM"), s.goods);
            lines.setValue(r, QStringLiteral("SPMC"), s.name);
            lines.setValue(r, QStringLiteral("PZMC"), s.configuration);
            lines.setValue(r, QStringLiteral("CDMC"), s.origin);
            lines.setValue(r, QStringLiteral("SXBM"), s.attribute);
            lines.setValue(r, QStringLiteral("SXMC"), s.attributeName);
            lines.setValue(r, QStringLiteral("JLDW"), s.unit);
            if (colours) {
                lines.setValue(r, QStringLiteral("YSBM"), s.colour);
                lines.setValue(r, QStringLiteral("YSMC"), s.colourName);
            }
            lines.setDecimal(r, QStringLiteral("SL"), s.quantity);
            lines.setDecimal(r, QStringLiteral("WDSL"), s.quantity);
            lines.setDecimal(r, QStringLiteral("RT"), s.taxRate);
            lines.setDecimal(r, QStringLiteral("ZK"), Decimal(100));
            lines.setDecimal(r, priceField, s.price);
            // Comes after quantity, tax rate, ZK and price, because it calculates from what the
            // line holds at this point.
            recalcLinePrices(lines, r, PriceMode::Purchase, false, Decimal(), Decimal(), state);
            // Makes the filled line current, so the next suggestion finds goods on it and appends
            // a line instead of overwriting this one.
            lines.setCurrentRow(r);
            ++added;
        }
    }
    // Once for all lines, and not at all when nothing was added.
    if (added > 0)
        recalcBillTotals(doc, nullptr);
    return added;
}

} // namespace lc::bills
