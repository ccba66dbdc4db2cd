#pragma once
// The rules of the two goods pickers: the ticks that survive paging and come
// back in ticking order; the goods picker's list (active goods, limited by
// the supplier when the account set says so, the add-new mode that shows
// only the category's highest code); the goods-with-stock picker's list
// (the goods of a category joined with their summed stock in one
// warehouse, paged in code order) and the columns it hides.

#include "core/PagedList.h"
#include "core/Pickers.h"
#include "masterdata/GoodsList.h"

#include <QSet>
#include <QStringList>

namespace lc {

class RecordSet;
struct LoginState;

// The codes ticked in a picker, in ticking order.
class TickedCodes {
public:
    bool isTicked(const QString& code) const { return m_set.contains(code); }
    // Ticks an unticked code (appended) or unticks a ticked one; returns
    // whether it is ticked now. An empty code is never ticked.
    bool toggle(const QString& code);
    // "全选(&C)": appends the codes not yet ticked, in the given order.
    void tickAll(const QStringList& codes);
    // "全撤(&R)": unticks the given codes.
    void untickAll(const QStringList& codes);
    const QStringList& codes() const { return m_codes; }
    // What the picker hands back: the ticks, else the current code (nothing
    // when that is empty too).
    QStringList choice(const QString& currentCode) const;

private:
    QStringList m_codes;
    QSet<QString> m_set;
};

// The codes of the rows of a set (field BM), in row order.
QStringList codesOfRows(const RecordSet& rows);

// The marker of item 0 with which a caller asks for a new goods item.
inline const QString AddNewGoodsMarker = QStringLiteral("@@AddNewCode@@");

// The goods picker's list: the goods window's rules over the active goods.
class GoodsPickList : public GoodsList {
public:
    GoodsPickList(db::Database& db, LoginState& state, Interaction& ui, const GoodsRequest& request);

    bool addNewMode() const { return m_addNew; }
    bool singleChoice() const { return m_single; }
    // Opens page state.pageNo; in add-new mode only the highest code of the
    // category and search (no paging; the counts become 0 or 1).
    void openPage(PageState& state) override;

protected:
    // QY_FLAG 'T'; with LimitGoodsBySupplier and a supplier code, GHSBM equal.
    SqlCondition baseCondition() const override;
    // The code, else the category ("商品类别"), else the attribute: the
    // picker names the most important missing field of a row.
    QString rowProblem(int row) override;

private:
    const LoginState& m_login;
    QString m_supplier;
    bool m_addNew = false;
    bool m_single = false;
};

// The list of the goods-with-stock picker.
struct StockGoodsQuery {
    QString warehouse;
    QString billKind;           // "XSD", "XDD", ...
    bool allowNegativeStock = false;
    QString category = QStringLiteral("%"); // a tree datum
    QString searchLabel;
    QString searchText;
};

// The page's select: BM_SP S joined with the summed stock (SL) of the
// warehouse: only goods with stock (positive rows only, unless negative
// stock is allowed) for every kind but a sales order ("XDD"), which, like
// any kind when negative stock is allowed, lists every goods item with an
// empty quantity where there is no stock row. Code order; a page is the
// rows after the previous pages in that order (exact for any codes).
SqlCondition stockGoodsSelect(const db::Dialect& dialect, const StockGoodsQuery& query, const QString& selectPart);
// Opens page state.pageNo with its counts (both 0 for an empty page).
// Throws db::DbError.
void openStockGoodsPage(RecordSet& set, db::Database& db, const StockGoodsQuery& query, PageState& state);

// The goods-with-stock picker's list: read-only goods rows with their
// quantity SL "数量" in the request's warehouse.
class StockGoodsPickList : public GoodsList {
public:
    StockGoodsPickList(db::Database& db, LoginState& state, Interaction& ui, const StockGoodsRequest& request);
    const StockGoodsRequest& request() const { return m_request; }
    // openStockGoodsPage with the chosen category and search.
    void openPage(PageState& state) override;

protected:
    bool mayWrite() override { return false; }

private:
    const LoginState& m_login;
    StockGoodsRequest m_request;
};

// The price column a caller names, "CBJJ" read as "LSJ"; empty when it is
// none of PFJ, LSJ, HYJ, P1..P5.
QString stockPickerPriceColumn(const QString& requested);
// Which of the list's optional columns are hidden: JJ always unless the
// operator may see costs (then only hidden by default); of the sale prices
// all but the requested one and LSJ (without a request P1..P5); SL for a
// sales delivery when the operator lacks POS_SEE_KCSL and may not see costs.
QStringList stockPickerHiddenColumns(const StockGoodsRequest& request, const LoginState& state);

} // namespace lc
