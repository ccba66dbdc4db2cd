/*
 * Works out a bill line's prices, discount and amounts from the value that changed, and tells
 * which goods take a colour or a serial number. Both recalculation entries run through
 * recalcUnderSwitch, which holds the switch off, wraps the row in a Line and passes it to
 * recalcLine. recalcLinePrices uses the same derive functions, chosen by the configured rule, and
 * leaves the switch to its caller. The steps hand values on through the row itself, so their order
 * matters. Where setAmounts runs it comes last, as it multiplies the stored prices.
 */
#include "engines/LinePricing.h"

#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Rounding.h"

#include <algorithm>

namespace lc {

namespace {

const Decimal Hundred(100);

// The line fields the rules read and write.
enum LineField { YJ, YJ_HS, DJ, DJ_HS, ZK, JE, HJ, SE, SL, RT, ZP, WDSL, YDSL, LineFieldCount };

// The enum value is the index, so the names must stand in the order of LineField; a field added
// there needs its name at the same position here.
const QString& nameOf(LineField field)
{
    static const QString names[LineFieldCount] = {
        QStringLiteral("YJ"), QStringLiteral("YJ_HS"), QStringLiteral("DJ"), QStringLiteral("DJ_HS"),
        QStringLiteral("ZK"), QStringLiteral("JE"),    QStringLiteral("HJ"), QStringLiteral("SE"),
        QStringLiteral("SL"), QStringLiteral("RT"),    QStringLiteral("ZP"), QStringLiteral("WDSL"),
        QStringLiteral("YDSL"),
    };
    return names[field];
}

// The labels range messages give the line fields (empty for the others).
const QString& labelOf(LineField field)
{
    // Only the first eight fields have a text; the remaining entries are default-constructed empty
    // strings. The labelled fields must therefore stay at the front of LineField.
    static const QString labels[LineFieldCount] = {
        QStringLiteral("原价"), QStringLiteral("含税原价"), QStringLiteral("单价"), QStringLiteral("含税单价"),
        QStringLiteral("折扣"), QStringLiteral("金额"),     QStringLiteral("价税合计"), QStringLiteral("税额"),
    };
    return labels[field];
}

// One line of a record set, with the rounding rules of the login state.
// Every read goes to the set, so a value stored by one step (after the
// field's own scale) is what the next step sees. Each field is looked up by
// name once; a missing one goes by name every time, which throws as before.
class Line {
public:
    // Keeps references to the set and the login state, so both must outlive the Line.
    Line(RecordSet& set, int row, const LoginState& state)
        : m_set(set), m_row(row), m_state(state), m_ui(set.interaction())
    {
        std::fill(std::begin(m_index), std::end(m_index), Unknown);
    }

    Decimal get(LineField field) const
    {
        const int i = index(field);
        const RecordRow line = m_set.row(m_row);
        return i >= 0 ? line.decimal(i) : line.decimal(nameOf(field));
    }
    bool isGift() const
    {
        // A set without ZP has no gift lines; unlike get, a missing field does not throw here.
        const int i = index(ZP);
        return i >= 0 && m_set.row(m_row).flag(i);
    }
    // 1 + RT/100
    Decimal taxFactor() const { return Decimal(1) + get(RT) / Hundred; }

    // Each takes the exact value and rounds it once.
    void setRounded(LineField field, int decimals, const Decimal& exact)
    {
        setRaw(field, roundToDecimals(decimals, labelOf(field), exact, m_ui));
    }
    void setPrice(LineField field, const Decimal& exact) { setRounded(field, m_state.priceDecimals, exact); }
    void setDiscount(LineField field, const Decimal& exact) { setRounded(field, m_state.discountDecimals, exact); }
    void setMoney(LineField field, const Decimal& exact) { setRounded(field, 2, exact); }
    void setSalesAmount(LineField field, const Decimal& exact) { setRounded(field, m_state.amountDecimals, exact); }
    // Stores the value as given, without the rounding and range rule the other setters apply.
    void setRaw(LineField field, const Decimal& value)
    {
        const int i = index(field);
        if (i >= 0)
            m_set.setValue(m_row, i, QVariant::fromValue(value));
        else
            m_set.setDecimal(m_row, nameOf(field), value);
    }

    int priceDecimals() const { return m_state.priceDecimals; }
    int discountDecimals() const { return m_state.discountDecimals; }
    int amountDecimals() const { return m_state.amountDecimals; }

    // JE, HJ, SE from DJ, DJ_HS and SL.
    void setAmounts(bool purchase)
    {
        // SE is the difference of the stored amounts, not rate times amount, so on purchases,
        // where all three are in cents, JE + SE gives HJ. DJ 3.33, DJ_HS 3.76 and SL 3 give JE
        // 9.99, HJ 11.28 and SE 1.29.
        if (purchase) {
            setMoney(JE, get(DJ) * get(SL));
            setMoney(HJ, get(DJ_HS) * get(SL));
            setMoney(SE, get(HJ) - get(JE));
        } else if (isGift()) {
            // Only the amounts of a gift are cleared; its prices and discount stay on the line.
            setRaw(JE, Decimal());
            setRaw(SE, Decimal());
            setRaw(HJ, Decimal());
        } else {
            setSalesAmount(JE, get(SL) * get(DJ));
            setSalesAmount(HJ, get(DJ_HS) * get(SL));
            setMoney(SE, get(HJ) - get(JE));
        }
    }

private:
    // Must differ from what fieldIndex returns for a missing field, or index would search for that
    // field again on every call.
    static constexpr int Unknown = -2;

    // The index is kept for the life of the Line and not refreshed, so the set's fields must not
    // be rearranged meanwhile.
    int index(LineField field) const
    {
        int& i = m_index[field];
        if (i == Unknown)
            i = m_set.fieldIndex(nameOf(field));
        return i;
    }

    RecordSet& m_set;
    int m_row;
    const LoginState& m_state;
    Interaction* m_ui;
    mutable int m_index[LineFieldCount];
};

// a / b rounded once to `places` (no intermediate rounding of the quotient).
Decimal quotient(const Decimal& a, const Decimal& b, int places)
{
    // A quotient such as 100 / 3 has no finite decimal form, so the rounding has to happen in the
    // division. Callers pass the decimals of the setter that takes the result; with more places
    // there, the value would be rounded twice.
    return Decimal::divide(a, b, places);
}

// The derivations shared by the typed-price and the copied-price paths; f and
// z as read before anything changed.
void deriveFromListPrice(Line& l, const Decimal& f, const Decimal& z)
{
    // With YJ 100, RT 13 and ZK 90, YJ_HS becomes 113, DJ 90 and DJ_HS 101.7. DJ_HS is built on
    // the stored DJ and so has to follow it.
    l.setPrice(YJ_HS, l.get(YJ) * f);
    l.setPrice(DJ, quotient(z * l.get(YJ), Hundred, l.priceDecimals()));
    l.setPrice(DJ_HS, f * l.get(DJ));
}

// Keeps DJ and fits the rest to it. With YJ 100, a DJ of 80 gives ZK 80. With YJ 0 the discount is
// kept instead and the list price worked back: DJ 80 at ZK 80 gives YJ 100. If YJ is 0 and z is
// not above 0, there is nothing to divide by and both stay.
void deriveFromNetPrice(Line& l, const Decimal& f, const Decimal& z)
{
    l.setPrice(DJ_HS, f * l.get(DJ));
    const Decimal yj = l.get(YJ);
    if (!yj.isZero())
        l.setDiscount(ZK, quotient(l.get(DJ) * Hundred, yj, l.discountDecimals()));
    else if (z > Decimal())
        l.setPrice(YJ, quotient(l.get(DJ) * Hundred, z, l.priceDecimals()));
    // Has to come last, because YJ may only just have been worked back from DJ.
    l.setPrice(YJ_HS, f * l.get(YJ));
}

// Calculates on the taxed side and divides the tax out afterwards: YJ_HS 113 at RT 13 and ZK 90
// gives YJ 100, DJ_HS 101.7 and DJ 90.
void deriveFromListPriceWithTax(Line& l, const Decimal& f, const Decimal& z)
{
    l.setPrice(YJ, quotient(l.get(YJ_HS), f, l.priceDecimals()));
    l.setPrice(DJ_HS, quotient(z * l.get(YJ_HS), Hundred, l.priceDecimals()));
    l.setPrice(DJ, quotient(l.get(DJ_HS), f, l.priceDecimals()));
}

// `discountDecimals`: the typed path uses DiscountDecimals, the copied-price
// path cents.
void deriveFromNetPriceWithTax(Line& l, const Decimal& f, const Decimal& z, int discountDecimals)
{
    // ZK is found here from the two taxed prices, so DJ_HS 56.5 against YJ_HS 113 gives 50 without
    // the rounding of DJ or YJ entering into it.
    l.setPrice(DJ, quotient(l.get(DJ_HS), f, l.priceDecimals()));
    const Decimal yjHs = l.get(YJ_HS);
    if (!yjHs.isZero())
        l.setRounded(ZK, discountDecimals, quotient(l.get(DJ_HS) * Hundred, yjHs, discountDecimals));
    else if (z > Decimal())
        l.setPrice(YJ_HS, quotient(l.get(DJ_HS) * Hundred, z, l.priceDecimals()));
    // Reads YJ_HS again, since the step above may have filled it in.
    l.setPrice(YJ, quotient(l.get(YJ_HS), f, l.priceDecimals()));
}

// The list prices are the fixed side here; only the two net prices follow the new discount.
void deriveFromDiscount(Line& l, const Decimal& f, const Decimal& z)
{
    l.setPrice(DJ, quotient(z * l.get(YJ), Hundred, l.priceDecimals()));
    l.setPrice(DJ_HS, f * l.get(DJ));
}

bool isSame(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

void showIf(Interaction* ui, bool show, const char* text, MsgIcon icon)
{
    // Without an Interaction the message is dropped, while the caller still returns its refusal.
    // The texts are Chinese literals and need the UTF-8 conversion.
    if (show && ui)
        ui->message(QStringLiteral("提示："), QString::fromUtf8(text), icon);
}

} // namespace

// --- pricing ------------------------------------------------------------------------

namespace {

// recalcBillLine's work, the switch already held.
void recalcLine(Line& l, const QString& changedField, bool purchase)
{
    // Taken before the first store, because a branch may overwrite ZK and the later steps still
    // count on the old value.
    const Decimal f = l.taxFactor();
    const Decimal z = l.get(ZK);
    const QString c = changedField.trimmed();

    if (isSame(c, "YJ")) {
        deriveFromListPrice(l, f, z);
    } else if (isSame(c, "DJ")) {
        deriveFromNetPrice(l, f, z);
    } else if (isSame(c, "YJ_HS")) {
        deriveFromListPriceWithTax(l, f, z);
    } else if (isSame(c, "DJ_HS")) {
        deriveFromNetPriceWithTax(l, f, z, l.discountDecimals());
    } else if (isSame(c, "ZK")) {
        deriveFromDiscount(l, f, z);
    } else if (isSame(c, "RT")) {
        // The prices without tax are the fixed side when the rate changes: RT going from 0 to 13
        // turns a DJ of 100 into a DJ_HS of 113.
        l.setPrice(YJ_HS, f * l.get(YJ));
        l.setPrice(DJ_HS, f * l.get(DJ));
    } else if (isSame(c, "HJ")) {
        // Works backwards from the total. HJ 226 with SL 2, RT 13 and ZK 50 gives DJ_HS 113, DJ
        // 100, YJ_HS 226, YJ 200, JE 200 and SE 26. With SL 0 the stored DJ_HS is kept and the
        // other prices are derived from it.
        const Decimal sl = l.get(SL);
        if (!sl.isZero())
            l.setPrice(DJ_HS, quotient(l.get(HJ), sl, l.priceDecimals()));
        l.setPrice(DJ, quotient(l.get(DJ_HS), f, l.priceDecimals()));
        // The discount stays and the list price gives way. A ZK of 0 cannot be divided by, so
        // YJ_HS then keeps its value.
        if (!z.isZero())
            l.setPrice(YJ_HS, quotient(l.get(DJ_HS) * Hundred, z, l.priceDecimals()));
        l.setPrice(YJ, quotient(l.get(YJ_HS), f, l.priceDecimals()));
        // JE is divided out of HJ, not multiplied up from the rounded DJ, so the price rounding
        // does not reach the amounts.
        if (purchase)
            l.setMoney(JE, quotient(l.get(HJ), f, 2));
        else
            l.setSalesAmount(JE, quotient(l.get(HJ), f, l.amountDecimals()));
        l.setMoney(SE, l.get(HJ) - l.get(JE));
    } else if (isSame(c, "SL_DH")) {
        // SL_DH is no field of the line but the caller's name for a change of SL on an order line;
        // a plain SL leaves WDSL as it is.
        l.setRaw(WDSL, l.get(SL) - l.get(YDSL));
    }

    // An entered amount must survive, so setAmounts is left out for these three. At two price
    // decimals an HJ of 100 for SL 3 gives DJ_HS 33.33, and multiplying back would turn the total
    // into 99.99.
    if (isSame(c, "JE") || isSame(c, "SE"))
        l.setMoney(HJ, l.get(SE) + l.get(JE));
    else if (!isSame(c, "HJ"))
        l.setAmounts(purchase);
}

// The typed field kept to the decimals the line keeps it with: a price to
// PriceDecimals, an amount as the amounts are rounded (JE and HJ to
// AmountDecimals on sales, cents on purchases; SE cents). Other fields stay.
void roundTypedValue(Line& l, const QString& field, bool purchase)
{
    static constexpr LineField prices[] = {YJ, YJ_HS, DJ, DJ_HS};
    for (LineField p : prices)
        if (field.compare(nameOf(p), Qt::CaseInsensitive) == 0) {
            // With two price decimals a typed DJ of 1.005 is stored as 1.01 before DJ_HS is
            // derived from it. At RT 0 both prices are then 1.01, and HJ equals JE.
            l.setPrice(p, l.get(p));
            return;
        }
    for (LineField a : {JE, HJ, SE})
        if (field.compare(nameOf(a), Qt::CaseInsensitive) == 0) {
            if (purchase || a == SE)
                l.setMoney(a, l.get(a));
            else
                l.setSalesAmount(a, l.get(a));
            return;
        }
}

// Both entries: the switch held while the line is worked out.
void recalcUnderSwitch(RecordSet& lines, int row, const QString& changedField, RecalcSwitch& recalc, bool purchase,
                       const LoginState& state, bool typed)
{
    if (!recalc.allowed())
        return;
    // Has to be a named object created before the line is touched; an unnamed temporary would end
    // at once and allow the switch again.
    const RecalcSwitch::Off off(recalc);
    Line l(lines, row, state);
    // Rounding goes first so that recalcLine reads the value the line will keep.
    if (typed)
        roundTypedValue(l, changedField.trimmed(), purchase);
    recalcLine(l, changedField, purchase);
}

} // namespace

void recalcBillLine(RecordSet& lines, int row, const QString& changedField, RecalcSwitch& recalc, bool purchase,
                    const LoginState& state)
{
    recalcUnderSwitch(lines, row, changedField, recalc, purchase, state, false);
}

void recalcTypedLine(RecordSet& lines, int row, const QString& changedField, RecalcSwitch& recalc, bool purchase,
                     const LoginState& state)
{
    recalcUnderSwitch(lines, row, changedField, recalc, purchase, state, true);
}

QString salePriceColumn(const QString& column)
{
    // Returns the spelling of the list, not the caller's text: "p3" gives "P3". A statement built
    // with the result thus contains one of these eight names.
    for (const char* f : {"PFJ", "LSJ", "HYJ", "P1", "P2", "P3", "P4", "P5"})
        if (column.compare(QLatin1String(f), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(f);
    return QStringLiteral("LSJ");
}

void recalcLinePrices(RecordSet& lines, int row, PriceMode mode, bool setDefaults, const Decimal& discount,
                      const Decimal& taxRate, const LoginState& state)
{
    Line l(lines, row, state);
    // The defaults must be in the row before ZK and the tax factor are read below, or the prices
    // would be derived from the old ones. A taxRate of 0 or less keeps the line's own RT.
    if (setDefaults) {
        l.setRaw(ZK, discount);
        if (taxRate > Decimal())
            l.setRaw(RT, taxRate);
    }
    const Decimal z = l.get(ZK);
    const Decimal f = l.taxFactor();

    // Stays empty in the two discount modes, so it matches none of the names and they end in the
    // discount branch.
    QString rule;
    if (mode == PriceMode::Purchase)
        rule = state.purchasePriceRule.trimmed();
    else if (mode == PriceMode::Sale)
        rule = state.salePriceRule.trimmed();

    if (isSame(rule, "YJ")) {
        deriveFromListPrice(l, f, z);
    } else if (isSame(rule, "DJ")) {
        deriveFromNetPrice(l, f, z);
    } else if (isSame(rule, "YJ_HS")) {
        deriveFromListPriceWithTax(l, f, z);
    } else if (isSame(rule, "DJ_HS")) {
        // The 2 applies to ZK alone; the prices are still rounded to PriceDecimals.
        deriveFromNetPriceWithTax(l, f, z, 2);
    } else if (!z.isZero()) {
        // With ZK 0 the copied prices are left alone, as applying it would set DJ to 0.
        deriveFromDiscount(l, f, z);
    }

    l.setAmounts(mode == PriceMode::Purchase || mode == PriceMode::PurchaseDiscount);
}

std::optional<Decimal> lineDiscountAmount(const RecordSet& lines, int row, bool purchase)
{
    const RecordRow line = lines.row(row);
    return lineDiscountAmount(line.decimal(QStringLiteral("YJ")), line.decimal(QStringLiteral("SL")),
                              line.decimal(QStringLiteral("JE")),
                              !purchase && lines.fieldIndex(QStringLiteral("ZP")) >= 0 && line.flag(QStringLiteral("ZP")));
}

std::optional<Decimal> lineDiscountAmount(const Decimal& listPrice, const Decimal& quantity, const Decimal& amount,
                                          bool salesGift)
{
    if (salesGift)
        return std::nullopt;
    // YJ 100, SL 3 and JE 270 give 30. With JE 310 the result is -10, which is reported as no
    // discount.
    const Decimal discount = roundMoney({}, listPrice * quantity, nullptr) - amount;
    if (discount <= Decimal())
        return std::nullopt;
    return discount;
}

void setLineDiscountAmount(RecordSet& lines, int row, bool purchase)
{
    const auto amount = lineDiscountAmount(lines, row, purchase);
    lines.setValue(row, QStringLiteral("ZKJE"), amount ? amount->toVariant() : QVariant());
}

void setLineDiscountAmounts(RecordSet& lines, int first, int last, bool purchase)
{
    const int yj = lines.fieldIndex(QStringLiteral("YJ")), sl = lines.fieldIndex(QStringLiteral("SL"));
    const int je = lines.fieldIndex(QStringLiteral("JE")), zkje = lines.fieldIndex(QStringLiteral("ZKJE"));
    // On purchases the -1 switches the gift test off, since zp >= 0 below then fails.
    const int zp = purchase ? -1 : lines.fieldIndex(QStringLiteral("ZP"));
    // The range may reach past the set at both ends: first -1 starts at row 0, and the loop stops
    // at the last existing row.
    for (int r = std::max(first, 0); r <= last && r < lines.rowCount(); ++r) {
        if (yj < 0 || sl < 0 || je < 0 || zkje < 0) {
            setLineDiscountAmount(lines, r, purchase); // refuses the missing field by its name
            continue;
        }
        const RecordRow line = lines.row(r);
        const auto amount =
            lineDiscountAmount(line.decimal(yj), line.decimal(sl), line.decimal(je), zp >= 0 && line.flag(zp));
        lines.setValue(r, zkje, amount ? amount->toVariant() : QVariant());
    }
}

// --- goods attribute rules ------------------------------------------------------------

QString goodsAttribute(const RecordRow& line)
{
    // The view may lie in this local buffer, so toString has to make its copy before the function
    // returns.
    RecordRow::TextBuffer buffer;
    return goodsAttribute(line, buffer).toString();
}

QStringView goodsAttribute(const RecordRow& line, RecordRow::TextBuffer& buffer)
{
    return line.textView(QStringLiteral("SXBM"), buffer).trimmed();
}

// The comparison is exact and case-sensitive, so the attribute must arrive trimmed. An empty or
// unknown one is allowed.
bool canEnterColour(QStringView attribute, Interaction* ui, bool showMessage)
{
    if (attribute == QLatin1String("K")) {
        showIf(ui, showMessage, "[卡号]类商品不允许输入[颜色]", MsgIcon::Information);
        return false;
    }
    if (attribute == QLatin1String("F")) {
        showIf(ui, showMessage, "[费用]类商品不允许输入[颜色]", MsgIcon::Information);
        return false;
    }
    return true;
}

bool canEnterColour(const RecordRow& line, Interaction* ui, bool showMessage)
{
    // Must live until the inner call returns, because the attribute passed to it may point into
    // this buffer.
    RecordRow::TextBuffer buffer;
    return canEnterColour(goodsAttribute(line, buffer), ui, showMessage);
}

bool canEnterSerialNo(QStringView attribute, Interaction* ui, bool showMessage)
{
    // Letters not listed here, S and K among them, and an empty attribute may take a serial
    // number.
    static const struct {
        const char* attribute;
        const char* message;
    } refused[] = {
        {"P", "[配件]类商品不允许输入[串号卡号]"},
        {"T", "[机套]类商品不允许输入[串号卡号]"},
        {"F", "[费用]类商品不允许输入[串号卡号]"},
        {"Q", "[其它]类商品不允许输入[串号卡号]"},
    };
    for (const auto& r : refused) {
        if (attribute == QLatin1String(r.attribute)) {
            showIf(ui, showMessage, r.message, MsgIcon::Information);
            return false;
        }
    }
    return true;
}

bool canEnterSerialNo(const RecordRow& line, Interaction* ui, bool showMessage)
{
    RecordRow::TextBuffer buffer;
    return canEnterSerialNo(goodsAttribute(line, buffer), ui, showMessage);
}

bool checkColourEntered(const RecordRow& line, Interaction* ui)
{
    // A YSBM of blanks counts as missing. Goods with another attribute pass without a colour.
    if (goodsAttribute(line) == QLatin1String("S") && line.text(QStringLiteral("YSBM")).trimmed().isEmpty()) {
        showIf(ui, true, "请先输入[颜色]！", MsgIcon::Warning);
        return false;
    }
    return true;
}

// Does not trim; the overload taking a line does that first through goodsAttribute.
bool isFeeGoods(const QString& attribute)
{
    return attribute == QLatin1String("F");
}

bool isFeeGoods(const RecordRow& line)
{
    return isFeeGoods(goodsAttribute(line));
}

bool isColourStockGoods(const QString& attribute)
{
    // The empty test has to stand first: contains is true for an empty string, which would put
    // goods without an attribute among P, T and Q.
    return attribute.isEmpty() || !QStringLiteral("PTQ").contains(attribute);
}

bool isColourStockGoods(const RecordRow& line)
{
    return isColourStockGoods(goodsAttribute(line));
}

} // namespace lc
