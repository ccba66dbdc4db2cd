#pragma once

// Bill-line pricing (list and net prices with and without tax, discount, tax
// rate, quantity and the three amounts) and the goods-attribute rules for
// colour and serial entry. The checks on typed numbers are core/NumericEntry.h.
//
// Line fields (the `_MX` columns of every bill kind that prices goods):
//   YJ "原价" list price, YJ_HS "含税原价" list price with tax,
//   DJ "单价" net price, DJ_HS "含税单价" net price with tax,
//   ZK "折扣" discount in percent of the list price (100 = none),
//   RT tax rate in percent, SL quantity,
//   JE "金额" amount, HJ "价税合计" amount with tax, SE "税额" tax,
//   ZP gift flag (sales amounts 0), YDSL/WDSL delivered/open quantity on order
//   lines, SXBM goods attribute letter, YSBM colour code, ZKJE discount amount.
// The labels in quotes are the ones range messages name.
//
// Arithmetic is exact: every derived value is computed exactly and rounded
// once, half away from zero, to the configured decimals (prices PriceDecimals,
// discounts DiscountDecimals, sales amounts AmountDecimals, purchase amounts
// and tax 2), with the range rule of roundToDecimals (out of range: message,
// value 0). Values are read back from the line after each step, so a step
// sees what the one before it stored (after the field's own scale).

#include "core/Decimal.h"
#include "core/RecordSet.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace lc {

class Interaction;
struct LoginState;

// The switch that lets line edits be recalculated. Allowed while nothing
// holds it off; a RecalcSwitch::Off blocks it for its lifetime (a line filled
// by the program, an import, the recalculation itself) and lets it go on
// every exit, exceptions included. Offs nest: the switch is allowed again
// when the last one ends. A bill document owns one switch; everything that
// recalculates on its lines reads that one.
class RecalcSwitch {
public:
    RecalcSwitch() = default;
    RecalcSwitch(const RecalcSwitch&) = delete;
    RecalcSwitch& operator=(const RecalcSwitch&) = delete;

    bool allowed() const { return m_blocked == 0; }

    class Off {
    public:
        explicit Off(RecalcSwitch& sw) : m_switch(sw) { ++m_switch.m_blocked; }
        ~Off() { --m_switch.m_blocked; }
        Off(const Off&) = delete;
        Off& operator=(const Off&) = delete;

    private:
        RecalcSwitch& m_switch;
    };

private:
    int m_blocked = 0;
};

// Re-derives line `row` after the user changed `changedField` (one of YJ, DJ,
// YJ_HS, DJ_HS, ZK, RT, HJ, SL_DH for the quantity of an order line, or any
// other name such as SL: amounts only). f = 1 + RT/100 and z = ZK are read
// before anything changes.
//   YJ:    YJ_HS = YJ*f, DJ = z*YJ/100, DJ_HS = f*DJ
//   DJ:    DJ_HS = f*DJ; ZK = DJ/YJ*100 when YJ != 0, else YJ = DJ/z*100 when
//          z > 0; then YJ_HS = f*YJ
//   YJ_HS: YJ = YJ_HS/f, DJ_HS = z*YJ_HS/100, DJ = DJ_HS/f
//   DJ_HS: DJ = DJ_HS/f; ZK = DJ_HS/YJ_HS*100 when YJ_HS != 0, else
//          YJ_HS = DJ_HS/z*100 when z > 0; then YJ = YJ_HS/f
//   ZK:    DJ = z*YJ/100, DJ_HS = f*DJ
//   RT:    YJ_HS = f*YJ, DJ_HS = f*DJ
//   HJ:    DJ_HS = HJ/SL when SL != 0; DJ = DJ_HS/f; YJ_HS = DJ_HS/z*100 when
//          z != 0; YJ = YJ_HS/f; JE = HJ/f; SE = HJ - JE
//   SL_DH: WDSL = SL - YDSL
// Then, unless the change was JE, SE or HJ, the amounts: JE = DJ*SL,
// HJ = DJ_HS*SL, SE = HJ - JE (a sales gift line gets 0 in all three; a
// purchase gift line is priced like any other). A change of JE or SE sets
// HJ = SE + JE only.
// Runs only while `recalc` is allowed; holds it off while working, so the
// changes it makes do not start it again through the window's change hooks,
// and lets it go however it ends. Range messages go through the set's Interaction.
// `purchase` chooses purchase amounts (cents) over sales amounts
// (AmountDecimals, gift lines). A tax rate of -100 makes f zero: a division
// by it throws DecimalDivisionByZero.
void recalcBillLine(RecordSet& lines, int row, const QString& changedField, RecalcSwitch& recalc, bool purchase,
                    const LoginState& state);
// The same after the user typed `changedField` into the line (a bill
// window's grid, the till's scan box): the typed value is first kept to the
// decimals the line keeps it with, as a derived one would be (a price YJ,
// YJ_HS, DJ, DJ_HS to PriceDecimals; JE and HJ to the amounts' decimals, SE
// to cents), so that a price typed with more decimals books no tax at 0%
// (HJ = JE). A price copied into the line (goods, stock cost) goes through
// recalcBillLine and is kept as it is.
void recalcTypedLine(RecordSet& lines, int row, const QString& changedField, RecalcSwitch& recalc, bool purchase,
                     const LoginState& state);

// How recalcLinePrices re-prices a line.
enum class PriceMode {
    Purchase,         // "JJ": keeps the price PurchasePriceRule names, purchase amounts
    Sale,             // "SJ": keeps the price SalePriceRule names, sales amounts
    PurchaseDiscount, // "ZK": DJ from YJ and ZK, purchase amounts
    SaleDiscount,     // "ZK_XS": DJ from YJ and ZK, sales amounts
};

// The goods' sale-price column ("PFJ", "LSJ", "HYJ", "P1".."P5", any case),
// safe to put into a statement; "LSJ" for anything else.
QString salePriceColumn(const QString& column);

// Re-derives line `row` after a price was copied into it (goods, price list,
// member level, store-wide or bill discount). With `setDefaults`, ZK :=
// `discount` and, when `taxRate` > 0, RT := `taxRate` first. The price named
// by the mode's rule ("YJ", "DJ", "YJ_HS" or "DJ_HS") is kept and the others
// derived from it as recalcBillLine does for that field, except that the
// "DJ_HS" rule rounds ZK to 2 decimals; any other rule, and the discount
// modes, set DJ = ZK*YJ/100 and DJ_HS = f*DJ when ZK != 0. Then the amounts
// (purchase: cents; sales: AmountDecimals, gift lines 0). The caller holds
// its RecalcSwitch off around this, as the changes fire the line's hooks.
void recalcLinePrices(RecordSet& lines, int row, PriceMode mode, bool setDefaults, const Decimal& discount,
                      const Decimal& taxRate, const LoginState& state);

// The discount amount ZKJE of a line: RoundMoney(YJ*SL) - JE, or nothing
// (NULL in the line, not 0) when that is not above 0 or, on sales lines
// (`purchase` false), when the line is a gift.
std::optional<Decimal> lineDiscountAmount(const RecordSet& lines, int row, bool purchase);
// The same from the line's values.
std::optional<Decimal> lineDiscountAmount(const Decimal& listPrice, const Decimal& quantity, const Decimal& amount,
                                          bool salesGift);
// Stores lineDiscountAmount in ZKJE (NULL when there is none).
void setLineDiscountAmount(RecordSet& lines, int row, bool purchase);
// The same for the rows first..last (those there are), each field found once.
void setLineDiscountAmounts(RecordSet& lines, int first, int last, bool purchase);

// --- goods attribute rules ------------------------------------------------------
// Attribute letters (BM_SP.SXBM, joined into the line as SXBM): S phone,
// P accessory, T case, K card number, F fee, Q other. Messages use the caption
// "提示：" and are shown only when `showMessage` is set and `ui` is given.

// The line's attribute letter (SXBM, trimmed), as the rules below read it.
QString goodsAttribute(const RecordRow& line);
// The same as a view, without a copy on the heap (RecordRow::textView).
QStringView goodsAttribute(const RecordRow& line, RecordRow::TextBuffer& buffer);
// False for K ("[卡号]类商品不允许输入[颜色]") and F ("[费用]类商品不允许输入[颜色]").
bool canEnterColour(QStringView attribute, Interaction* ui, bool showMessage);
bool canEnterColour(const RecordRow& line, Interaction* ui, bool showMessage);
// False for P, T, F and Q ("[配件]类商品不允许输入[串号卡号]" and so on).
bool canEnterSerialNo(QStringView attribute, Interaction* ui, bool showMessage);
bool canEnterSerialNo(const RecordRow& line, Interaction* ui, bool showMessage);
// False, with the warning "请先输入[颜色]！", for a phone (S) line without YSBM.
bool checkColourEntered(const RecordRow& line, Interaction* ui);
// Fee goods (F) carry no stock.
bool isFeeGoods(const QString& attribute);
bool isFeeGoods(const RecordRow& line);
// Goods whose stock is kept per colour: every attribute but P, T and Q (an
// empty one included).
bool isColourStockGoods(const QString& attribute);
bool isColourStockGoods(const RecordRow& line);

} // namespace lc
