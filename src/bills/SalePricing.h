#pragma once
// Sale pricing, GUI-free, over the open bill of a sales kind (sales issue,
// sales return, sales order, the front desk): which price and discount a
// goods line takes for the bill's customer, store and day, the single-item
// promotions (gift lines and cash reductions, kept in place), the tiered
// whole-bill reduction, the line and header totals, the settlement sums and
// the member points a sale earns, and the whole-bill discount.
//
// The bill: header (CKBM store, RQ date, LX sale type, DWBM customer, TJE,
// the totals, J0..J6, DXJF, BCJF, ZDZK), goods lines (the XSD_MX fields; a
// field the line table lacks is skipped) and settlement lines (LX, JSJE,
// DXJF). Master data is only read: BM_SP, SP_PRICE, the approved price
// adjustments TJD_ZB/TJD_MX, BM_WLDW, BM_ZPCX, KC_KCDTB, HY_CARD. Every
// statement has a fixed text with bound values, so each is prepared once per
// connection and reused.
//
// The engine writes several fields of a line under the document's
// recalculation switch and lets the engines' line recalculation run only where
// it names it; a window calls, after a change of a line price, quantity or
// amount, recalcBillLine and then calculate(row).

#include "bills/LineEngine.h"
#include "core/Decimal.h"
#include "engines/StockPosting.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace lc {
class Interaction;
class RecordRow;
class RecordSet;
struct LoginState;
namespace db {
class Database;
class Query;
}
} // namespace lc

namespace lc::bills {

class BillDocument;

// The average costs CBJJ of stock rows, read in one statement for all the
// keys (the warehouse, goods, colour and serial of StockRowId::of: no colour
// or serial is ''), in the order of `keys`: nullopt for a key without a
// stock row or without a cost.
QList<std::optional<Decimal>> stockRowCosts(db::Database& db, const QList<StockRowId>& keys);

// The price column and discount a bill's customer is priced with.
struct SaleTerms {
    QString priceColumn = QStringLiteral("LSJ"); // PFJ, LSJ, HYJ, P1..P5
    Decimal discount = Decimal(100);              // % on discountable lines; 100 = none
    bool member = false;                          // BM_WLDW.DWLX = 3
    bool doublePoints = false;                    // the member's SB_FLAG
};

// The customer's terms:
//  - a member (kind 3): discount SYZK (0 counts as 100), the column named by
//    SYJG ("批发价", "零售价", "会员价", "售价一".."售价五"); an empty or
//    unknown name prices from PFJ;
//  - anyone else: no discount, PFJ for the sale type "批发", else LSJ;
//  - a store-wide rate below 100 and below that discount replaces it.
SaleTerms saleTerms(int partnerKind, const QString& memberPriceName, const Decimal& memberDiscount, bool doublePoints,
                    const QString& saleType, const Decimal& storeDiscountRate);

// One promotion of BM_ZPCX.
struct Promotion {
    QString code;      // BM
    QString kind;      // LX: "0" single item, "1" tiered whole-bill reduction
    Decimal minQty;    // MZSL
    Decimal minAmount; // MZJE
    Decimal cashOff;   // ZSJE per time the threshold is reached
    QString giftGoods; // ZPBM
    QString giftColour, giftColourName;
    Decimal giftQty; // ZPSL per time
    std::array<Decimal, 3> tierAmount{}, tierOff{}; // JE1..JE3, ZS1..ZS3
};

// The promotions in use whose period (QSSJ to the whole JZSJ day) covers a
// moment; looked up by code, case-insensitively.
class LivePromotions {
public:
    void load(db::Database& db, const QDateTime& now);
    const Promotion* find(const QString& code) const;
    const QList<Promotion>& all() const { return m_all; }

private:
    QList<Promotion> m_all;
};

class SalePricing : public LineEngine {
public:
    SalePricing(db::Database& db, const LoginState& state, Interaction& ui, BillDocument& doc);
    ~SalePricing() override;
    SalePricing(const SalePricing&) = delete;
    SalePricing& operator=(const SalePricing&) = delete;

    // Once when the window opens: the live promotions at `now`.
    void loadPromotions(const QDateTime& now);
    const LivePromotions& promotions() const { return m_promotions; }

    const SaleTerms& terms() const { return m_terms; }
    void setTerms(const SaleTerms& terms) { m_terms = terms; }
    // The terms of the header's customer DWBM and sale type LX (BM_WLDW);
    // false, terms unchanged, when the customer is unknown.
    bool loadCustomerTerms();
    // The terms the bill's lines were priced with: those read for the
    // bill's present customer and sale type when they were taken, else
    // (a bill opened from the database, a customer changed without a read)
    // read now. What the save's checks settle the bill with.
    bool customerTermsAsTaken();

    // The three price sources of goods, in the terms' column:
    // the special price of the newest approved price adjustment (by bill
    // date) of the store or of every store ('%') whose period covers
    // `day`; the store's SP_PRICE row; 0 when none (NULL counts 0). Lines
    // are priced for the sale's own date RQ (today when it has none).
    Decimal specialPrice(const QString& goods, const QDate& day);
    Decimal storePrice(const QString& goods);
    struct Price {
        Decimal value;
        bool special = false; // a special price: no discount, no points
    };
    // The first of special, store and goods price that is not 0 (special and
    // store price read in one statement).
    Price linePrice(const QString& goods, const Decimal& goodsPrice, const QDate& day);

    // Fills line `row` from the goods: goods fields, warranty end, flags, tax
    // rate, cost, retail and floor price, the single stock row's colour,
    // serial, supplier and cost, then the price into the rule's field with
    // the discount, the line recalculated and the totals (calculate(row)).
    // False, line unchanged, when there is no such goods.
    // A line that keeps the stock KCSL (the order) takes the warehouse's
    // stock of its goods and colour with the same read of the stock.
    bool fillGoods(int row, const QString& goodsCode);
    // The same from a goods row the caller has read already (BM_SP's
    // columns: a line entry's look-up): the goods are not read again.
    bool fillGoodsRow(int row, const RecordRow& goods) override;
    // The same from a serial number: the goods of the first stock row of the
    // store with that serial in stock, whose colour, supplier and cost the
    // line takes with the serial; the warranty runs 30 days a month. False,
    // line unchanged, when the store has no such serial in stock.
    bool fillSerial(int row, const QString& serial);

    // Whether goods lines come from the store's stock (the issue, the
    // order: a single stock row of the goods gives colour, serial, supplier
    // and cost). Off (the return, whose goods come back from the customer):
    // a typed line costs the goods' purchase price JJ, takes no serial and,
    // when its goods take a colour, the first active colour; the customer's
    // terms have no store-wide discount.
    void setLinesFromStock(bool on) { m_linesFromStock = on; }
    // The cost of a sales line: CBJJ of the store's stock row of the goods,
    // colour and serial, or the goods' purchase price JJ when that is 0.
    Decimal stockCost(const QString& goods, const QString& colour, const QString& serial);

    // After the customer changed: every line re-priced (a special price
    // switches DZ and JF off), the promotions applied again, the totals.
    void repriceLines();

    // The single-item promotion of line `row`: gift or reduction line added
    // or updated in place, or removed when the threshold is not met.
    void applyItemPromotion(int row);
    // Removes the gift and reduction lines line `row`'s goods was given.
    void deleteGifts(int row);
    // TJE := the tiered reductions (also 0, replacing a typed one).
    void applyTieredReduction();

    // Line costs, margins, discount amounts, header totals and the point
    // sums. `changedRow` >= 0: after a change of that line, whose promotion
    // and the tiered reduction are applied first; -1: after a bulk change.
    // Each line's share is kept and the sums run: only lines changed since
    // the last calculation (any of the fields the shares come from, rows
    // added or removed) are worked out again, so a line costs the same
    // however long the bill is.
    void calculate(int changedRow = -1);
    Decimal pointsBase() const { return m_pointsBase; }
    Decimal rulePoints() const { return m_rulePoints; }

    // Before saving: J0, J1, J2, J3, J6 and DXJF from the settlement lines,
    // points-to-cash lines given their redeemed points, then the points
    // earned BCJF. The refusal (the header untouched), empty when it passed.
    QString settlementRefusal();
    // The same, the refusal shown; false after one.
    bool checkSettlement();
    // The points of a return, at the till and in the back office alike (the
    // points taken back from the member): round((points base - J3) / amount
    // per point) + rule points, written whatever its sign (0 and below too),
    // doubled for a double-points member; the expense J6 is not taken off.
    // Off: a sale's points, only above 0, the expense J6 taken off too.
    void setReturnPoints(bool on) { m_returnPoints = on; }

    // KCSL := the warehouse's stock of line `row`'s goods and colour, on
    // lines that keep it.
    void fillStockQuantity(int row);

    // While the engine fills a line, the document's own goods and colour
    // hooks stay out of its way (filling()); a Scope holds it.
    bool filling() const { return m_filling > 0; }
    class FillScope {
    public:
        explicit FillScope(SalePricing& p) : m_pricing(p) { ++m_pricing.m_filling; }
        ~FillScope() { --m_pricing.m_filling; }
        FillScope(const FillScope&) = delete;
        FillScope& operator=(const FillScope&) = delete;

    private:
        SalePricing& m_pricing;
    };
    // Prices a signer approved (the manager's sign-off) go in without the
    // operator's price right.
    bool signing() const { return m_signing; }
    void setSigning(bool on) { m_signing = on; }
    // Told after a line was filled from goods or a serial (the amount due
    // follows the new totals); set by the kind that owns the engine.
    std::function<void(int row)> lineFilled;

    // The whole-bill discount ZDZK on every discountable line.
    void applyBillDiscount(const Decimal& percent);

    // Whether the discount of line `row` may be typed ("该商品不允许打折！").
    bool mayDiscount(int row);

    // The member card taken with the card hot key for this bill and its
    // customer: the card checked on approval, named in the member's message
    // and printed as HYKH. Another bill or another customer forgets it; an
    // empty text forgets it at once.
    void setTakenCard(const QString& card);
    QString takenCard() const;

private:
    // The header's sale type LX (empty for a kind without one).
    QString saleType() const;
    // The customer and sale type the terms are read for.
    QString customerTermsKey() const;

    struct Goods;
    struct LineColumns;
    struct LinePart;
    struct LineTotals;
    // Works out line `row`'s share of the totals, writing its XSCB, XSML
    // and ZKJE where they differ.
    LinePart linePart(int row, const LineColumns& c, Interaction& ui);
    const LineColumns& columns();
    // The first two stock rows of goods in the store (fillLine): the first
    // one's colour, name, supplier, its name and serial, cost, stock, and
    // the stock of the goods without colour.
    struct StockRead {
        int rows = 0; // 2: two or more
        QVariantList values;
        Decimal cost, stock, plain;
        // Takes a row's stock columns from `first` on.
        void take(const std::function<QVariant(int)>& valueAt, int first, bool keepsStock);
    };
    StockRead readStock(const QString& goods, bool keepsStock);
    // With `priceDay`, Goods::price is the line price on that day (linePrice);
    // with `stock`, the goods' stock rows come in the same statement.
    bool readGoods(const QString& code, Goods& g, const std::optional<QDate>& priceDay = std::nullopt,
                   StockRead* stock = nullptr);
    QVariantList priceParams(const QString& goods, const QDate& day) const;
    mutable QDate m_priceDay;
    mutable QString m_priceDayText; // priceParams' day as bound
    // readGoods' statement by its shape (price column, with day, stock,
    // stock quantity): made once, not for every line.
    QHash<QString, QString> m_goodsSql;
    // The price from the columns SPECIAL and PERSTORE at `special` and after.
    static Price pickPrice(const std::function<QVariant(int)>& valueAt, int special, const Decimal& goodsPrice);
    void setGoodsFields(int row, const Goods& g);
    struct StockRow {
        QVariantList values; // YSBM, YSMC, DWBM, DWMC, CHKH
        Decimal cost;
    };
    // `stockRead`: the goods' stock rows read already (a line from stock).
    void fillLine(int row, const Goods& g, const std::optional<StockRow>& serialRow,
                  const StockRead* stockRead = nullptr);
    // The goods fields of a BM_SP row in the order readGoods lists them.
    void takeGoods(Goods& g, const std::function<QVariant(int)>& valueAt);
    QString store() const;
    QDate billDate() const;
    QDate today() const;
    bool hasLine(const QString& field) const;
    bool hasHeader(const QString& field) const;
    void set(int row, const QString& field, const QVariant& value);
    void setHeader(const QString& field, const QVariant& value);
    void setHeaderDecimal(const QString& field, const Decimal& value);
    Decimal lineTaxRate(const Decimal& goodsRate) const;
    void reapplyPromotions();

    db::Database& m_db;
    const LoginState& m_state;
    Interaction& m_ui;
    BillDocument& m_doc;
    SaleTerms m_terms;
    QString m_termsKey; // the customer and sale type m_terms were read for
    LivePromotions m_promotions;
    bool m_linesFromStock = true;
    bool m_returnPoints = false;
    int m_filling = 0;
    bool m_signing = false;
    QString m_takenCard;
    QString m_takenBill;   // the bill the card was taken for
    QString m_takenMember; // and its customer then
    Decimal m_pointsBase;
    Decimal m_rulePoints;
    std::shared_ptr<LineColumns> m_columns; // the lines' field indexes, kept while the set keeps its fields
    const void* m_columnsOf = nullptr;
    int m_columnCount = -1;
    int lineField(const QString& field);
    QHash<const QChar*, std::pair<QString, int>> m_fieldByAddress; // see lineField
    // The lines' shares and running sums (calculate), shared with the hooks
    // and signals of the lines that keep them current.
    std::shared_ptr<LineTotals> m_totals;
    QPointer<RecordSet> m_watched;
    QList<int> m_hooks;
    QList<QMetaObject::Connection> m_connections;
    const void* m_fieldsOf = nullptr;
    int m_fieldCount = -1;
};

// Points of a line by its rule JFGZ ("kind-number"): 1 JE / n, 2 n x SL,
// 3 n x JE / 100, 4 n x XSML / 100, rounded to `decimals`; nullopt for a
// rule without "-" (the line's JE counts towards the general rule), 0 for a
// number that is not above 0 or an unknown kind.
std::optional<Decimal> rulePointsOf(const QString& rule, const Decimal& quantity, const Decimal& amount,
                                    const Decimal& margin, int decimals, Interaction* ui);

} // namespace lc::bills
