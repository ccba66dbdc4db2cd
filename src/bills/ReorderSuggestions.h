#pragma once
// Reorder suggestions for a purchase order (the order window's 智能订货):
// goods below their minimum stock, ordered up to their maximum; or goods and
// colours sold on approved sales bills of the last N days, ordered in the
// quantity sold. GUI-free; nothing is written to the database.
#include "core/Decimal.h"
#include "core/Lookups.h"

#include <QList>
#include <QString>

namespace lc {
struct LoginState;
namespace db {
class Database;
}
} // namespace lc

namespace lc::bills {

class BillDocument;

enum class SuggestionBasis {
    StockLimits, // BM_SP.MIN_KC / MAX_KC against the stock of all warehouses
    Sales,       // the quantity sold in the last N days
};

// Which goods may be proposed: a category (with its sub-categories) and a
// brand, each "%" or empty for all, and the order's supplier (used only
// with the login's limitGoodsBySupplier).
struct SuggestionFilter {
    QString category;
    QString brand;
    QString supplier;
};

// One proposed order line.
struct SuggestionRow {
    QString goods, name, configuration, origin, unit; // SPBM, SPMC, PZMC, CDMC, JLDW
    QString attribute, attributeName;                 // SXBM, SXMC
    QString colour, colourName;                       // YSBM, YSMC (sales basis)
    Decimal maxStock, minStock, stock;                // MAXSL, MINSL, KCSL (stock basis)
    Decimal quantity;                                 // DHSL
    Decimal price;                                    // DHDJ: GZJ when above 0, else JJ
    Decimal taxRate;                                  // RT
};

// Enabled goods with a positive maximum whose stock (summed over all
// warehouses; goods without any stock row are not proposed) is below their
// minimum: quantity := maximum - stock. By category and code.
QList<SuggestionRow> suggestFromStockLimits(db::Database& db, const LoginState& state, const SuggestionFilter& filter);
// Goods and colours on approved sales bills (XSD) dated from `days` days
// before the login's server day up to that day, quantities summed (returns
// not subtracted); with a category, brand or supplier filter only enabled
// goods. By category and code.
QList<SuggestionRow> suggestFromSales(db::Database& db, const LoginState& state, const SuggestionFilter& filter,
                                      int days);
// The days box's text as a number of days: a text that is not a whole
// number of days (0 or more) becomes 30.
int suggestionDays(const QString& text);
// Whether the proposal may show its prices: only to users who may see costs.
bool suggestionShowsPrice(const LoginState& state);

// The filter lists: active goods categories as a tree and active brands,
// each with the "all" row ("%", "全部") on top.
QList<ListRow> suggestionCategories(db::Database& db);
QList<ListRow> suggestionBrands(db::Database& db);

// Adds the proposal to an open order that is not approved, in its order:
// each row with a quantity above 0 fills the current line when that has no
// goods, else a new line: goods fields, colour, SL and WDSL := the
// quantity, RT, ZK 100, the purchase-price rule's field := the price, and
// the line re-priced; then the totals. Returns the number of lines added.
int addSuggestedLines(BillDocument& doc, const QList<SuggestionRow>& rows, const LoginState& state);

} // namespace lc::bills
