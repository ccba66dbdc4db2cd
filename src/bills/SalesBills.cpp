#include "bills/SalesBills.h"

#include "bills/ApprovalEffects.h"
#include "bills/BillDocument.h"
#include "bills/BillGuards.h"
#include "bills/BillHotKeyTables.h"
#include "bills/BillTotals.h"
#include "bills/GoodsKinds.h"
#include "bills/MoneyModels.h"
#include "bills/SettlementLines.h"
#include "core/Decimal.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/NumericEntry.h"
#include "core/Passwords.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/Rounding.h"
#include "bills/HeaderPartner.h"
#include "bills/LineEntry.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Dialect.h"
#include "core/db/DbError.h"
#include "engines/Balances.h"
#include "engines/BillNumbers.h"
#include "engines/LinePricing.h"
#include "engines/MemberCards.h"
#include "engines/MemberMessages.h"
#include "engines/SerialNumbers.h"
#include "engines/StockPosting.h"

#include <memory>
#include <optional>
#include <stdexcept>

namespace lc::bills {

QString takenMemberCard(const BillDocument& doc)
{
    const SalePricing* pricing = doc.salePricing();
    return pricing ? pricing->takenCard() : QString();
}

namespace {


// HYKH: the card taken with the card hot key; without one the printout's
// own look-up (the customer's first card).
std::optional<QString> takenCardPrintVariable(const BillDocument& doc, const QString& name)
{
    if (name.trimmed().compare(QLatin1String("HYKH"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QString card = takenMemberCard(doc);
    return card.isEmpty() ? std::nullopt : std::optional<QString>(card);
}

QString key(const char* k)
{
    return QString::fromLatin1(k);
}

// Whether the operator holds an other right (checked silently).
bool holdsRight(const LoginState& state, const QString& rightKey, Interaction*)
{
    return !checkOtherRight(state, rightKey, nullptr);
}

Decimal decOf(const QVariant& v)
{
    return v.isNull() ? Decimal() : Decimal::fromVariant(v);
}

// The engine writes the totals with the recalculation held off; the amount
// due (and the money received, back to 0) follows them here.
void followAmountDue(BillDocument& doc)
{
    if (doc.descriptor().money == MoneyModel::CashReceived && doc.recalcAllowed())
        cashDueChanged(doc);
}

const QStringList kPriceFields = {QStringLiteral("YJ"), QStringLiteral("YJ_HS"), QStringLiteral("ZK"),
                                  QStringLiteral("DJ"), QStringLiteral("DJ_HS"), QStringLiteral("JE"),
                                  QStringLiteral("RT"), QStringLiteral("SE"),    QStringLiteral("HJ"),
                                  QStringLiteral("DZ")};



// --- the sales rules, on the document -------------------------------------------------------

bool anyGoods(const BillDocument& doc)
{
    const RecordSet& lines = doc.lines();
    for (int r = 0; r < lines.rowCount(); ++r)
        if (!lines.row(r).text(QStringLiteral("SPBM")).isEmpty())
            return true;
    return false;
}

// The package types (BM_TCLX) a typed text names: its code, or its pinyin
// initials contain it.
const CodeLookup& packageLookup()
{
    static const CodeLookup l = [] {
        CodeLookup c;
        c.table = QStringLiteral("BM_TCLX");
        c.columns = QStringLiteral("BM,MC");
        c.codeColumns = {QStringLiteral("BM")};
        c.initialsColumns = {QStringLiteral("JP")};
        return c;
    }();
    return l;
}

QString packageCaption()
{
    return QStringLiteral("套餐类型");
}

// A line's package: TCBM and its name TCMC (empty code: none).
void setPackage(RecordSet& lines, int row, const QString& code, const QString& name)
{
    lines.setValue(row, QStringLiteral("TCBM"), code.isEmpty() ? QVariant() : QVariant(code));
    lines.setValue(row, QStringLiteral("TCMC"), name.isEmpty() ? QVariant() : QVariant(name));
}

// The package typed into a line, also on an approved bill: one match is
// taken with its name, several open the code list on the text, none is
// refused; empty text clears the package.
Verdict enterPackage(const PickerContext& ctx, RecordSet& lines, int row, const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        setPackage(lines, row, {}, {});
        return Verdict::accept();
    }
    RecordSet matches;
    try {
        openLookupMatches(ctx.db, matches, packageLookup(), t, LookupBy::Typed);
    } catch (const db::DbError& e) {
        return Verdict::refuse(e.message());
    }
    QString code, name;
    if (matches.rowCount() == 1) {
        code = matches.row(0).text(QStringLiteral("BM"));
        name = matches.row(0).text(QStringLiteral("MC"));
    } else if (matches.rowCount() == 0) {
        return Verdict::refuse(noPackageMessage(t));
    } else if (!chooseCode(ctx, code, name, packageCaption(), QStringLiteral("BM_TCLX"), t) || code.isEmpty()) {
        return Verdict::refuse();
    }
    setPackage(lines, row, code, name);
    return Verdict::accept();
}

// The hooks of the sales kinds (issue, order, return), with the document's
// own sale-pricing engine:
//  - prices, discounts and amounts typed without SJTZ, and the reduction
//    typed without JETJ, are refused with the missing-right message;
//  - a typed change of a line's quantity, price, discount or amount runs
//    the line recalculation (a typed price or amount first kept to the
//    line's decimals, recalcTypedLine) and the engine's calculate(row); a gift tick
//    (ZP) counts as a change of the quantity;
//  - goods set on a line by anyone but the engine are priced by it,
//    keeping the colour, serial, supplier and cost found in stock;
//  - a new bill date moves every warranty end; a new customer or sale type
//    loads the customer's terms and re-prices the lines;
//  - an order line follows its colour's stock KCSL.
void attachSalesHooks(BillDocument& doc, db::Database& db, const LoginState& state, Interaction& ui)
{
    attachLineDefaults(doc);
    const BillDescriptor& descriptor = doc.descriptor();
    BillDocument* pdoc = &doc;
    auto engine = std::make_unique<SalePricing>(db, state, ui, doc);
    SalePricing* pricing = engine.get();
    // Returned goods come from the customer, not from the warehouse's stock;
    // a return's points are the points taken back from the member.
    const bool isReturn = descriptor.baseKind() == QLatin1String("XTD");
    pricing->setLinesFromStock(!isReturn);
    pricing->setReturnPoints(isReturn);
    pricing->lineFilled = [pdoc](int) { followAmountDue(*pdoc); };
    doc.setLineEngine(std::move(engine));
    const LoginState* st = &state;
    db::Database* conn = &db;
    RecordSet& lines = doc.lines();

    lines.beforeChange(kPriceFields, [pdoc, pricing, st, conn](RecordSet&, const FieldChange&) {
        if (pricing->signing() || !pdoc->recalcAllowed() || holdsRight(*st, key(SalesRights::prices), nullptr))
            return Verdict::accept();
        return Verdict::refuse(otherRightRefusal(*conn, key(SalesRights::prices)));
    });
    Interaction* pui = &ui;
    lines.onSetText({QStringLiteral("TCBM")}, [conn, st, pui](RecordSet& set, const FieldChange& c) {
        return enterPackage(PickerContext{*conn, *st, *pui}, set, c.row, c.newValue.toString());
    });
    lines.afterChange({QStringLiteral("SL"), QStringLiteral("YJ"), QStringLiteral("YJ_HS"), QStringLiteral("ZK"),
                       QStringLiteral("DJ"), QStringLiteral("DJ_HS"), QStringLiteral("RT"), QStringLiteral("JE"),
                       QStringLiteral("SE"), QStringLiteral("HJ"), QStringLiteral("ZP")},
                      [pdoc, pricing, st](RecordSet& set, const FieldChange& c) {
                          if (!pdoc->recalcAllowed() || !pdoc->isOpen() || pdoc->isApproved())
                              return;
                          const QString field = c.fieldName == QLatin1String("ZP") ? QStringLiteral("SL") : c.fieldName;
                          recalcTypedLine(set, c.row, field, pdoc->recalcSwitch(), false, *st);
                          pricing->calculate(c.row);
                          followAmountDue(*pdoc);
                      });
    if (descriptor.lineTable == QLatin1String("XDD_MX")) // the lines that keep the stock KCSL
        lines.afterChange({QStringLiteral("YSBM")}, [pdoc, pricing](RecordSet&, const FieldChange& c) {
            if (!pricing->filling() && pdoc->isOpen() && !pdoc->isApproved())
                pricing->fillStockQuantity(c.row);
        });
    // Goods set by anyone but the engine (a copy's own derivation holds the
    // engine's fill scope): the engine prices the line, keeping what was
    // found in stock.
    lines.afterChange({QStringLiteral("SPBM")}, [pdoc, pricing](RecordSet& set, const FieldChange& c) {
        if (pricing->filling() || !pdoc->isOpen() || pdoc->isApproved())
            return;
        const QString goods = set.row(c.row).text(QStringLiteral("SPBM"));
        if (goods.isEmpty())
            return;
        static const QStringList kept = {QStringLiteral("YSBM"), QStringLiteral("YSMC"), QStringLiteral("CHKH"),
                                         QStringLiteral("DWBM"), QStringLiteral("DWMC"), QStringLiteral("CBJJ")};
        QList<std::pair<QString, QVariant>> found;
        for (const QString& f : kept)
            if (set.fieldIndex(f) >= 0 && !set.row(c.row).text(f).isEmpty())
                found.append({f, set.row(c.row).value(f)});
        if (!pricing->fillGoods(c.row, goods))
            return;
        if (found.isEmpty())
            return;
        {
            const SalePricing::FillScope filling(*pricing);
            const BillDocument::RecalcGuard quiet(*pdoc);
            for (const auto& [f, v] : found)
                set.setValue(c.row, f, v);
        }
        pricing->fillStockQuantity(c.row);
        pricing->calculate(c.row);
        followAmountDue(*pdoc);
    });
    // A new bill date moves every warranty end: the date + 30 days for
    // each month of the line's warranty BXQX.
    doc.header().afterChange({QStringLiteral("RQ")}, [pdoc](RecordSet& header, const FieldChange&) {
        RecordSet& l = pdoc->lines();
        const int end = l.fieldIndex(QStringLiteral("BXQZ"));
        const int months = l.fieldIndex(QStringLiteral("BXQX"));
        const QDateTime date = header.row(0).dateTime(QStringLiteral("RQ"));
        if (end < 0 || months < 0 || !date.isValid() || !pdoc->isOpen() || pdoc->isApproved())
            return;
        const BillDocument::RecalcGuard quiet(*pdoc);
        for (int r = 0; r < l.rowCount(); ++r) {
            const Decimal m = l.row(r).decimal(months);
            if (m > Decimal())
                l.setValue(r, end, QDateTime(date.date().addDays(30 * m.toInt64()), QTime(0, 0)));
        }
    });
    doc.header().afterChange({QStringLiteral("DWBM"), QStringLiteral("LX")},
                             [pdoc, pricing](RecordSet&, const FieldChange&) {
                                 if (pricing->filling() || !pdoc->isOpen() || pdoc->isApproved() || !pdoc->recalcAllowed())
                                     return;
                                 pricing->loadCustomerTerms();
                                 if (anyGoods(*pdoc)) {
                                     pricing->repriceLines();
                                     followAmountDue(*pdoc);
                                 }
                             });
}

// A member (DWLX 3) with stored value on the card (YUSYE not 0) taken as
// the customer of an open issue pays by the card: the bill's method becomes
// the first active stored-value method (its change rebuilds the settlement
// lines). Nothing without such a method; a bill being loaded keeps its own.
void preselectStoredValueMethod(db::Database& db, BillDocument& doc)
{
    if (!doc.isOpen() || doc.isApproved() || doc.header().fieldIndex(QStringLiteral("JSFSBM")) < 0)
        return;
    const QString customer = doc.text(QStringLiteral("DWBM")).trimmed();
    if (customer.isEmpty())
        return;
    db::Query q = db.query(QStringLiteral("select DWLX,YUSYE from BM_WLDW where BM=?"), {customer});
    if (!q.next() || q.integer(QStringLiteral("DWLX")) != 3 || q.decimal(QStringLiteral("YUSYE")).isZero())
        return;
    q.qt().finish();
    const QList<SettlementMethod> card = settlementMethods(db, {MethodType::StoredValue}, true);
    if (!card.isEmpty() && doc.text(QStringLiteral("JSFSBM")) != card.first().code)
        doc.setValue(QStringLiteral("JSFSBM"), card.first().code);
}

// The issue's hooks: the sales hooks and the member's stored-value method.
void attachSalesIssueHooks(BillDocument& doc, db::Database& db, const LoginState& state, Interaction& ui)
{
    attachSalesHooks(doc, db, state, ui);
    BillDocument* pdoc = &doc;
    db::Database* conn = &db;
    doc.header().afterChange({QStringLiteral("DWBM")}, [pdoc, conn](RecordSet&, const FieldChange&) {
        if (!pdoc->recalcAllowed())
            return;
        try {
            preselectStoredValueMethod(*conn, *pdoc);
        } catch (const db::DbError&) {
            // the bill keeps its method; the save checks it again
        }
    });
}

// A wholesale bill needs CanUsePFJ.
BillCheck wholesaleCheck()
{
    return [](const BillCheckContext& ctx) -> BillRefusal {
        const BillDocument& d = ctx.doc;
        if (d.header().fieldIndex(QStringLiteral("LX")) >= 0 && d.text(QStringLiteral("LX")) == QStringLiteral("批发")
            && !holdsRight(ctx.state, key(SalesRights::wholesale), nullptr))
            return {otherRightRefusal(ctx.db, key(SalesRights::wholesale)), QStringLiteral("LX")};
        return {};
    };
}

// The engine's settlement check (J0..J6, DXJF, the points BCJF) with the
// customer's terms and the totals as they are now; a return's points never
// raise the member's points.
BillCheck saleSettlementCheck()
{
    return [](const BillCheckContext& ctx) -> BillRefusal {
        BillDocument& d = ctx.doc;
        SalePricing* pricing = d.salePricing();
        if (!pricing)
            return {};
        pricing->customerTermsAsTaken();
        pricing->calculate();
        if (const QString refusal = pricing->settlementRefusal(); !refusal.isEmpty())
            return {refusal, QStringLiteral("JSFSBM")};
        if (d.descriptor().kind == QLatin1String("XTD") && !d.value(QStringLiteral("BCJF")).isNull()
            && decOf(d.value(QStringLiteral("BCJF"))) < Decimal()) {
            const BillDocument::RecalcGuard quiet(d);
            d.setValue(QStringLiteral("BCJF"), QVariant::fromValue(Decimal()));
        }
        return {};
    };
}

QString saleLineMissing(const BillDocument& doc, int r)
{
    const RecordSet& lines = doc.lines();
    const RecordRow line = lines.row(r);
    RecordRow::TextBuffer buffer;
    const QStringView attribute = goodsAttribute(line, buffer);
    QString missing; // a later check overrides an earlier one
    const bool gift = line.textEquals(lines.fieldIndex(QStringLiteral("ZP")), u"T");
    const int quantity = lines.fieldIndex(QStringLiteral("SL"));
    if (!gift && (line.isNull(quantity) || line.decimal(quantity).isZero()))
        missing = QStringLiteral("数量");
    const int serial = lines.fieldIndex(QStringLiteral("CHKH"));
    if (serial >= 0 && canEnterSerialNo(attribute, nullptr, false) && line.textEquals(serial, u""))
        missing = QStringLiteral("串号卡号");
    if (canEnterColour(attribute, nullptr, false) && line.textEquals(lines.fieldIndex(QStringLiteral("YSBM")), u""))
        missing = QStringLiteral("颜色");
    return missing;
}

QString plainLineMissing(const BillDocument& doc, int r)
{
    const RecordRow line = doc.lines().row(r);
    QString missing;
    if (line.isNull(QStringLiteral("SL")) || line.decimal(QStringLiteral("SL")).isZero())
        missing = QStringLiteral("数量");
    if (canEnterColour(line, nullptr, false) && line.text(QStringLiteral("YSBM")).isEmpty())
        missing = QStringLiteral("颜色");
    return missing;
}

// The fields of a sale's lines that its stock movements and price checks
// read, looked up once per bill (a missing one throws RecordSetError when
// it is read).
struct SaleLineFields {
    explicit SaleLineFields(const RecordSet& lines)
        : goods(lines.fieldIndex(QStringLiteral("SPBM"))), colour(lines.fieldIndex(QStringLiteral("YSBM"))),
          colourName(lines.fieldIndex(QStringLiteral("YSMC"))), serial(lines.fieldIndex(QStringLiteral("CHKH"))),
          attribute(lines.fieldIndex(QStringLiteral("SXBM"))), quantity(lines.fieldIndex(QStringLiteral("SL"))),
          cost(lines.fieldIndex(QStringLiteral("XSCB"))), gift(lines.fieldIndex(QStringLiteral("ZP"))),
          price(lines.fieldIndex(QStringLiteral("DJ"))), floor(lines.fieldIndex(QStringLiteral("DJ_ZDJ")))
    {
    }
    int goods, colour, colourName, serial, attribute, quantity, cost, gift, price, floor;
};

// The stock movements of a sale's lines out of the warehouse at their cost
// XSCB (the fields GoodsLineMovements reads, with the amount XSCB), taken
// line after line: a text equal to the one the line before held in the
// same field (compared in place, as textAt gives it) is that text again
// rather than one made anew (a bill's lines share their colours and
// attributes).
class SaleMovements {
public:
    SaleMovements(const QString& warehouse, const SaleLineFields& f) : m_warehouse(warehouse), m_f(f) {}
    StockMovement operator()(const RecordRow& line)
    {
        StockMovement m;
        fill(line, m);
        return m;
    }
    // The same written into `m` (as made by default), where it is kept.
    void fill(const RecordRow& line, StockMovement& m)
    {
        auto text = [&line](RepeatedText& repeated, int field) {
            return repeated.at(line, field, [&] { return line.text(field); });
        };
        m.warehouse = m_warehouse;
        m.goodsCode = text(m_goods, m_f.goods);
        m.colourCode = text(m_colour, m_f.colour);
        m.colourName = text(m_colourName, m_f.colourName);
        m.serialNo = text(m_serial, m_f.serial);
        m.attribute = text(m_attribute, m_f.attribute);
        m.quantity = line.decimal(m_f.quantity);
        m.amount = line.decimal(m_f.cost);
        m.direction = StockDirection::Out;
    }

private:
    QString m_warehouse;
    const SaleLineFields& m_f;
    RepeatedText m_goods, m_colour, m_colourName, m_serial, m_attribute;
};

// Whether the price checks look at a line (`m` its movement): goods that are
// neither a gift nor fee goods.
bool isPriced(const RecordRow& line, const SaleLineFields& f, const StockMovement& m)
{
    return !m.goodsCode.isEmpty() && !isFeeGoods(m.attribute.trimmed()) && !line.textEquals(f.gift, u"T");
}

// The same without the line's movement: its goods read in place, its
// attribute shared with the line before (`attribute`) where it is the same.
bool isPriced(const RecordRow& line, const SaleLineFields& f, RepeatedText& attribute)
{
    if (line.textEquals(f.goods, u""))
        return false;
    const QString& a = attribute.at(line, f.attribute, [&] { return line.text(f.attribute); });
    return !isFeeGoods(a.trimmed()) && !line.textEquals(f.gift, u"T");
}

// The floor price, then the stock cost of each of the priced lines `rows`
// (`costOf(i)`: the average cost of the stock row rows[i] leaves, nullopt
// when none is known). `refuse` gets the refusal; `belowCost` is asked for a
// line below cost when the operator may sell so (false stops).
bool checkSalePrices(const LoginState& state, const BillDocument& doc, const SaleLineFields& f,
                     const QList<int>& rows, const std::function<std::optional<Decimal>(qsizetype)>& costOf,
                     const std::function<void(const QString&)>& refuse, const std::function<bool()>& belowCost)
{
    const RecordSet& lines = doc.lines();
    const bool mayLow = holdsRight(state, key(SalesRights::lowPrice), nullptr);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const RecordRow line = lines.row(rows.at(i));
        const Decimal price = line.decimal(f.price);
        const Decimal floor = line.decimal(f.floor);
        if (floor > price) {
            refuse(floorPriceMessage(floor));
            return false;
        }
        const std::optional<Decimal> cost = costOf(i);
        if (cost && *cost > price) {
            if (!mayLow) {
                refuse(belowCostMessage());
                return false;
            }
            if (state.warnBelowCost && belowCost && !belowCost())
                return false;
        }
    }
    return true;
}

// A bill with a stored-value amount J2: the card taken with the card hot
// key, else the member's card in use, must be usable (validity, state, its
// password asked); a member without a card in use goes on (the member's
// balance decides). False stops the approval.
bool memberCardUsable(db::Database& db, const LoginState& state, Interaction& ui, const BillDocument& doc)
{
    if (decOf(doc.value(QStringLiteral("J2"))) <= Decimal())
        return true;
    const QString taken = takenMemberCard(doc);
    const auto card = taken.isEmpty() ? memberCardInUse(db, doc.text(QStringLiteral("DWBM"))) : findMemberCard(db, taken);
    if (!card)
        return true;
    QString typed;
    if (card->hasPassword) {
        const auto input = ui.inputText(QStringLiteral("密码验证"), QStringLiteral("请输入会员卡密码："), {}, true);
        if (!input)
            return false;
        typed = *input;
    }
    const QString refusal = memberCardRefusal(db, *card, state.serverToday, typed);
    if (!refusal.isEmpty())
        ui.message(kPromptCaption, refusal, MsgIcon::Warning);
    return refusal.isEmpty();
}

} // namespace

BillQuestion salePriceQuestion(const QString& belowCostText, const QString& refusalPrefix)
{
    return [belowCostText, refusalPrefix](db::Database& db, const LoginState& state, Interaction& ui,
                                          const BillDocument& doc) {
        const auto tell = [&ui, &refusalPrefix](const QString& text) {
            ui.message(kPromptCaption, refusalPrefix + text, MsgIcon::Warning);
        };
        const RecordSet& lines = doc.lines();
        const SaleLineFields f(lines);
        // The costs are read here only when a line below cost may be asked
        // about. Otherwise such a line is refused (or passes) inside the
        // transaction, in the same words, on the stock rows the posting
        // reads; the floor prices need no read.
        const bool mayAsk = state.warnBelowCost && holdsRight(state, key(SalesRights::lowPrice), nullptr);
        // The priced lines in the approval order (their movements only
        // where their costs are read).
        const QList<int> approvalRows = doc.descriptor().approvalRows(lines.rowCount());
        QList<int> rows;
        rows.reserve(approvalRows.size());
        if (!mayAsk) {
            RepeatedText attribute;
            for (int r : approvalRows)
                if (isPriced(lines.row(r), f, attribute))
                    rows << r;
            return checkSalePrices(state, doc, f, rows, [](qsizetype) { return std::optional<Decimal>(); }, tell, {});
        }
        SaleMovements movement(doc.text(QStringLiteral("CKBM")), f);
        QList<StockRowId> keys;
        for (int r : approvalRows) {
            const RecordRow line = lines.row(r);
            const StockMovement m = movement(line);
            if (!isPriced(line, f, m))
                continue;
            rows << r;
            keys << StockRowId::of(m);
        }
        const QList<std::optional<Decimal>> costs = stockRowCosts(db, keys); // one statement
        return checkSalePrices(state, doc, f, rows, [&costs](qsizetype i) { return costs.at(i); }, tell,
                               [&ui, belowCostText] { return ui.ask(QStringLiteral("提示"), belowCostText, false); });
    };
}

namespace {

// Asked before the approval transaction: the stored-value card, the floor
// prices, and the cost where a line below it may be asked about.
BillQuestion saleApprovalQuestion()
{
    return [price = salePriceQuestion(belowCostQuestion(), QStringLiteral("审核通过失败！原因："))](
               db::Database& db, const LoginState& state, Interaction& ui, const BillDocument& doc) {
        return memberCardUsable(db, state, ui, doc) && price(db, state, ui, doc);
    };
}

// Every goods line out of stock at its cost XSCB, last line first (fee
// goods skipped); un-approval puts them back. On approval the price checks
// run inside the transaction, without asking (a question was answered
// before it began), on the costs of the stock rows as the posting reads and
// locks them, before it writes anything: each row is read once. A refusal
// is told in its own words (ApprovalRefused).
ApprovalEffect saleStockEffect()
{
    return [](ApprovalContext& ctx) {
        const BillDocument& doc = ctx.doc;
        const RecordSet& lines = doc.lines();
        const SaleLineFields f(lines);
        const QString warehouse = doc.text(QStringLiteral("CKBM"));
        QList<StockMovement> moves;
        QList<int> priced;        // the lines the checks look at, in the approval order
        QList<qsizetype> moveOf;  // priced line -> its movement
        SaleMovements movement(warehouse, f);
        const QList<int> rows = doc.descriptor().approvalRows(lines.rowCount());
        moves.reserve(rows.size());
        priced.reserve(rows.size());
        moveOf.reserve(rows.size());
        for (int r : rows) {
            const RecordRow line = lines.row(r);
            StockMovement& m = moves.emplaceBack(); // made where the list keeps it
            movement.fill(line, m);
            if (ctx.approve && isPriced(line, f, m)) {
                priced << r;
                moveOf << moves.size() - 1;
            }
            if (!ctx.approve)
                m = m.reversed();
        }
        StockPosting posting(ctx.db, StockRules::from(ctx.state));
        if (!ctx.approve) {
            posting.post(moves, ctx.actionText);
            return;
        }
        refuseControlSerials(moves);
        // Told as the approval's failure, in the words the question before
        // the transaction uses.
        const auto refuse = [&ctx](const QString& text) {
            throw ApprovalRefused(ctx.actionText + QStringLiteral("失败！原因：") + text);
        };
        bool checked = false;
        posting.post(moves, ctx.actionText, [&](const std::function<std::optional<Decimal>(qsizetype)>& costOf) {
            checked = true;
            checkSalePrices(ctx.state, doc, f, priced, [&](qsizetype i) { return costOf(moveOf.at(i)); }, refuse, {});
        });
        // No line took part in the posting: the floor prices still hold.
        if (!checked)
            checkSalePrices(ctx.state, doc, f, priced, [](qsizetype) { return std::optional<Decimal>(); }, refuse, {});
    };
}

// The card payment may not exceed the money received.
BillGuard cardAmountGuard()
{
    return [](db::Database&, const LoginState&, const BillDocument& doc) -> QString {
        if (decOf(doc.value(QStringLiteral("SK"))) < decOf(doc.value(QStringLiteral("J2"))))
            return cardAmountAboveReceivedMessage();
        return {};
    };
}

QList<BillHotKey> salesHotKeys()
{
    using W = BillHotKey::When;
    QList<BillHotKey> keys = partnerBillHotKeys();
    keys += {{111, W::OpenNotApproved, QStringLiteral("focusWarehouse")},
             {171, W::OpenNotApproved, QStringLiteral("focusSaleType")},
             {351, W::OpenNotApproved, QStringLiteral("focusSummary")},
             {409, W::OpenNotApproved, QStringLiteral("billDiscount")}};
    return keys;
}

void saleHeaderDefaults(BillDocument& doc, const LoginState& state)
{
    doc.setValue(QStringLiteral("ZDZK"), QVariant::fromValue(Decimal(100)));
    doc.setValue(QStringLiteral("CKBM"), state.defaultWarehouse);
    if (!state.defaultSettlement.isEmpty())
        doc.setValue(QStringLiteral("JSFSBM"), state.defaultSettlement);
    doc.setValue(QStringLiteral("LX"), QStringLiteral("零售"));
    doc.lines().appendRow();
}

// What the sales kinds share: the tables of `prefix`, the customer, one
// warehouse, department, handler and method required, goods lines, the
// line defaults and the print settings.
BillDescriptor salesKind(const char* kind, const char* caption)
{
    BillDescriptor d;
    d.kind = QLatin1String(kind);
    d.caption = QString::fromUtf8(caption);
    d.headerTable = d.kind + QStringLiteral("_ZB");
    d.lineTable = d.kind + QStringLiteral("_MX");
    d.settlementTable = d.kind + QStringLiteral("_JS");
    d.summaryKind = d.kind; // "销售出库[goods]", "销售退货[goods]", "销售订货[goods]"
    d.partnerField = QStringLiteral("DWBM");
    d.partnerRole = QStringLiteral("KH");
    d.partnerRequired = true;
    d.warehouses = WarehouseMode::One;
    d.warehouseFields = {QStringLiteral("CKBM")};
    d.requiredHeader = {{QStringLiteral("BMBM"), missingFieldMessage(QStringLiteral("部门"))},
                        {QStringLiteral("JBRBM"), missingFieldMessage(QStringLiteral("经办人"))},
                        {QStringLiteral("JSFSBM"), missingFieldMessage(QStringLiteral("结算方式"))}};
    d.lineKeyField = QStringLiteral("SPBM");
    d.lineMissing = saleLineMissing;
    d.noLinesMessage = QStringLiteral("还没有填写商品明细呢！");
    d.totals = standardTotals();
    d.footerLabelField = QStringLiteral("SPBM");
    d.attachHooks = attachSalesHooks;
    d.lineEntry.price = LinePriceSource::SaleColumn;
    d.lineEntry.offerNewGoods = false;
    d.printKind = d.kind;
    d.printTitle = d.caption;
    d.printExtraText = d.caption;
    d.printAmountField = QStringLiteral("YJS");
    d.voucherButton = true;
    d.settlementHistoryButton = true;
    d.hotKeys = salesHotKeys();
    return d;
}

// The issue and the return: invoice, station, cost and margin totals.
BillDescriptor saleOrReturnKind(const char* kind, const char* caption, const char* termField, const char* dueField)
{
    BillDescriptor d = salesKind(kind, caption);
    d.partnerTermField = QLatin1String(termField);
    const QString term = d.partnerTermField, due = QLatin1String(dueField);
    d.newBillDefaults = [](BillDocument& doc, const LoginState& state) {
        saleHeaderDefaults(doc, state);
        doc.setValue(QStringLiteral("PJLX"), QStringLiteral("0"));
        doc.setValue(QStringLiteral("JQH"), state.hostName);
    };
    d.beforeSave = [term, due](BillDocument& doc) { setDueDate(doc, term, due); };
    d.totals += {{QStringLiteral("XSCB"), QStringLiteral("ZCB"), QStringLiteral("总成本"), FooterFormat::Money},
                 {QStringLiteral("XSML"), QStringLiteral("ZML"), QStringLiteral("总毛利"), FooterFormat::Money}};
    d.approvalOrder = LineOrder::LastToFirst;
    d.unapprovalGuards = {voucherGuard(), settledAmountGuard(), handedOverGuard()};
    return d;
}

// The consumption message of a member's sale (the amount ZJE, the points
// BCJF, the member's card in use), through the station's member messages.
QString sendConsumptionSms(BillController& c)
{
    MemberMessages* messages = memberMessages();
    const BillDocument& doc = c.document();
    const QString member = doc.text(QStringLiteral("DWBM")).trimmed();
    if (!messages || member.isEmpty())
        return {};
    db::Database& db = c.database();
    if (db.scalar(QStringLiteral("select DWLX from BM_WLDW where BM=?"), {member}).toInt() != 3)
        return {};
    QString cardNo = takenMemberCard(doc);
    if (cardNo.isEmpty())
        if (const auto card = memberCardInUse(db, member))
            cardNo = card->cardNo;
    messages->sendConsumption(db, member, cardNo, decOf(doc.value(QStringLiteral("ZJE"))),
                              decOf(doc.value(QStringLiteral("BCJF"))));
    return {};
}

BillDescriptor makeSalesIssue()
{
    BillDescriptor d = saleOrReturnKind("XSD", "销售出库单", "SKQX", "SKQZ");
    // The lines follow the money received (the money model), not XJS.
    d.settlementMode = SettlementLineMode::None;
    d.settledAmountField = QStringLiteral("XJS");
    d.money = MoneyModel::CashReceived;
    d.allocationMode = 2;
    d.checks = {settledAmountCheck(), wholesaleCheck(), saleSettlementCheck()};
    d.partnerTermFromCreditDays = true;
    d.partnerFallback = BillDescriptor::PartnerFallback::WalkInCustomer;
    d.partnerAdmission = overdueCustomerAdmission();
    d.attachHooks = attachSalesIssueHooks;
    d.lineEntry.serials = SerialSource::Stock;
    d.lineEntry.stockJoin = true;
    // The mobile number and the package are kept up to date after the sale.
    d.approvedLineFields = {QStringLiteral("SJHM"), QStringLiteral("TCBM"), QStringLiteral("TCMC")};
    d.approvalGuards = {cardAmountGuard()};
    d.approvalQuestions = {saleApprovalQuestion()};
    d.effects = {saleStockEffect(), partnerBalanceEffect(standardBalanceMoves(d.kind)), memberPointsEffect()};
    // The consumption SMS of a member, after the commit: a failure is
    // reported and the bill stays approved.
    d.afterCommit = {{QStringLiteral("发送短信"), sendConsumptionSms, true, false}};
    d.printVariable = takenCardPrintVariable;

    using W = BillHotKey::When;
    d.hotKeys += {{163, W::OpenNotApproved, QStringLiteral("focusScan")},
                  {182, W::OpenNotApproved, QStringLiteral("focusCollectionTerm")},
                  {191, W::OpenNotApproved, QStringLiteral("focusInvoiceKind")},
                  {192, W::OpenNotApproved, QStringLiteral("focusInvoiceNumber")},
                  {311, W::OpenNotApproved, QStringLiteral("focusReduction")},
                  {312, W::OpenNotApproved, QStringLiteral("focusReceived")},
                  {405, W::OpenNotApproved, QStringLiteral("inputSerial")},
                  {408, W::OpenNotApproved, QStringLiteral("memberCard")},
                  {410, W::OpenNotApproved, QStringLiteral("stockDistribution")},
                  {430, W::OpenNotApproved, QStringLiteral("managerSignOff")}};
    return d;
}

// WJS := YJS when there is an advance, else empty, on both directions.
ApprovalEffect openAdvanceEffect()
{
    return [](ApprovalContext& ctx) {
        const Decimal advance = decOf(ctx.doc.value(QStringLiteral("YJS")));
        const QVariant open = advance > Decimal() ? QVariant::fromValue(advance) : QVariant();
        ctx.db.exec(QStringLiteral("update XDD_ZB set WJS=? where ID=?"), {open, ctx.doc.number()});
    };
}

BillDescriptor makeSalesOrder()
{
    BillDescriptor d = salesKind("XDD", "销售订货单");
    d.settlementMode = SettlementLineMode::Own;
    d.money = MoneyModel::Advance;
    d.settledAmountField = QStringLiteral("YJS");
    d.settlementMethodTypes = {0, 1};
    d.checks = {advanceLimitCheck(QStringLiteral("预收")), settledAmountCheck(), wholesaleCheck()};
    d.partnerFallback = BillDescriptor::PartnerFallback::WalkInCustomer;
    d.lineMissing = plainLineMissing;
    d.newBillDefaults = saleHeaderDefaults;
    d.approvalOrder = LineOrder::FirstToLast;
    d.effects = {openAdvanceEffect(), partnerBalanceEffect(standardBalanceMoves(d.kind))};
    d.unapprovalGuards = {voucherGuard(), settledAmountGuard(QStringLiteral("WJS"), QStringLiteral("YJS")),
                          referenceGuard(QStringLiteral("BHD_ZB"), QStringLiteral("ID_XDD"),
                                         orderReplenishedMessage(QStringLiteral("%1")))};
    d.printAmountField = QStringLiteral("ZHJ");
    d.hotKeys += {{316, BillHotKey::When::OpenNotApproved, QStringLiteral("focusAdvance")}};
    return d;
}

// The member's consumption, points and card taken back on approval of a
// return, booked again on its un-approval.
ApprovalEffect memberReturnEffect()
{
    return [](ApprovalContext& ctx) {
        const QString member = ctx.doc.text(QStringLiteral("DWBM")).trimmed();
        if (member.isEmpty() || !mayBeMember(ctx, member))
            return;
        updateMemberPoints(ctx.db, member, MemberBillAmounts::fromRow(ctx.doc.header().row(0)), !ctx.approve,
                           MemberRules::from(ctx.state));
    };
}

BillDescriptor makeSalesReturn()
{
    BillDescriptor d = saleOrReturnKind("XTD", "销售退货单", "FKQX", "FKQZ");
    d.settlementMode = SettlementLineMode::Shared;
    d.settledAmountField = QStringLiteral("XJS");
    d.money = MoneyModel::AmountDue;
    d.allocationMode = 1;
    d.checks = {documentCheck(
                    [](BillDocument& doc) -> QString {
                        return decOf(doc.value(QStringLiteral("WJS"))) < Decimal() ? refundAboveDueMessage() : QString();
                    },
                    QStringLiteral("XJS")),
                settledAmountCheck(), wholesaleCheck(), saleSettlementCheck()};
    d.partnerFallback = BillDescriptor::PartnerFallback::None;
    d.lineEntry.serials = SerialSource::Input;
    d.lineEntry.stockJoin = false;
    d.approvalQuestions = {memberCardUsable}; // the card the refund goes to
    d.printVariable = takenCardPrintVariable;
    d.effects = {stockPostingEffect(goodsLineMovement(QStringLiteral("XSCB"), StockDirection::In)),
                 partnerBalanceEffect(standardBalanceMoves(d.kind)), memberReturnEffect()};
    d.printNeedsCompanyData = false;
    using W = BillHotKey::When;
    d.hotKeys += {{181, W::OpenNotApproved, QStringLiteral("focusPaymentTerm")},
                  {191, W::OpenNotApproved, QStringLiteral("focusInvoiceKind")},
                  {192, W::OpenNotApproved, QStringLiteral("focusInvoiceNumber")},
                  {311, W::OpenNotApproved, QStringLiteral("focusReduction")},
                  {322, W::OpenNotApproved, QStringLiteral("focusPaidNow")},
                  {405, W::OpenNotApproved, QStringLiteral("inputSerial")},
                  {408, W::OpenNotApproved, QStringLiteral("memberCard")}};
    return d;
}

BillDescriptor makeReplenishment()
{
    BillDescriptor d;
    d.kind = QStringLiteral("BHD");
    d.caption = QStringLiteral("销售补货单");
    d.headerTable = QStringLiteral("BHD_ZB");
    d.lineTable = QStringLiteral("BHD_MX");
    d.summaryKind = d.kind;
    d.warehouses = WarehouseMode::One;
    d.warehouseFields = {QStringLiteral("CKBM")};
    d.money = MoneyModel::LineAmounts;
    d.requiredHeader = {{QStringLiteral("BMBM"), missingFieldMessage(QStringLiteral("部门"))},
                        {QStringLiteral("JBRBM"), missingFieldMessage(QStringLiteral("经办人"))}};
    d.lineKeyField = QStringLiteral("SPBM");
    d.lineMissing = plainLineMissing;
    d.noLinesMessage = QStringLiteral("还没有填写商品明细呢！");
    d.newBillDefaults = [](BillDocument& doc, const LoginState& state) {
        doc.setValue(QStringLiteral("CKBM"), state.defaultWarehouse);
        doc.setValue(QStringLiteral("BMBM"), state.operatorDept);
        doc.setValue(QStringLiteral("JBRBM"), state.operatorCode);
        doc.setValue(QStringLiteral("JBRMC"), state.operatorName);
        doc.lines().appendRow();
    };
    d.totals = {{QStringLiteral("SL"), QStringLiteral("ZSL"), QStringLiteral("总数量"), FooterFormat::Quantity},
                {QStringLiteral("JE"), QStringLiteral("ZJE"), QStringLiteral("总金额"), FooterFormat::Money}};
    d.footerLabelField = QStringLiteral("SPBM");
    d.attachHooks = [](BillDocument& doc, db::Database&, const LoginState&, Interaction&) {
        BillDocument* pdoc = &doc;
        RecordSet& lines = doc.lines();
        lines.afterInsert([](RecordSet& set, int r) { set.setValue(r, QStringLiteral("XH"), set.rowCount()); });
        lines.beforeInsert([pdoc](RecordSet&, int) { return pdoc->isApproved() ? Verdict::refuse() : Verdict::accept(); });
        lines.beforeDelete([pdoc](RecordSet&, int) { return pdoc->isApproved() ? Verdict::refuse() : Verdict::accept(); });
        // JE := SL x DJ, also while the program fills the line.
        lines.afterChange({QStringLiteral("SL"), QStringLiteral("DJ")}, [](RecordSet& set, const FieldChange& c) {
            const RecordRow row = set.row(c.row);
            set.setDecimal(c.row, QStringLiteral("JE"),
                           roundMoney(QStringLiteral("金额"),
                                      row.decimal(QStringLiteral("SL")) * row.decimal(QStringLiteral("DJ")), nullptr));
        });
    };
    d.lineEntry.price = LinePriceSource::SaleColumn;
    d.lineEntry.stockJoin = false;
    d.lineEntry.offerNewGoods = false;
    d.approvalOrder = LineOrder::FirstToLast;
    d.printKind = d.kind;
    d.printTitle = d.caption;
    d.printExtraText = d.caption;
    d.printAmountField = QStringLiteral("ZJE");
    d.printNeedsCompanyData = false;
    d.dialogStyle = true;
    using W = BillHotKey::When;
    d.hotKeys = {{101, W::Always, QStringLiteral("focusNumber")},
                 {421, W::Always, QStringLiteral("printFormatSetup")},
                 {701, W::Always, QStringLiteral("priorBill")},
                 {702, W::Always, QStringLiteral("nextBill")},
                 {406, W::Open, QStringLiteral("goodsPicture")},
                 {407, W::Open, QStringLiteral("goodsSearch")},
                 {102, W::OpenNotApproved, QStringLiteral("focusDate")},
                 {111, W::OpenNotApproved, QStringLiteral("focusWarehouse")},
                 {161, W::OpenNotApproved, QStringLiteral("focusHandler")},
                 {351, W::OpenNotApproved, QStringLiteral("focusSummary")},
                 {352, W::OpenNotApproved, QStringLiteral("focusRemark")},
                 {361, W::OpenNotApproved, QStringLiteral("focusGoodsColumn")},
                 {402, W::OpenNotApproved, QStringLiteral("pickGoods")},
                 {403, W::OpenNotApproved, QStringLiteral("pickColour")},
                 {501, W::OpenNotApproved, QStringLiteral("approve")},
                 {502, W::Open, QStringLiteral("unapprove")},
                 {801, W::OpenNotApproved, QStringLiteral("deleteLine")}};
    return d;
}

} // namespace

QString floorPriceMessage(const Decimal& floor)
{
    return QStringLiteral("当前行商品的售价低于最低售价(") + floor.toString() + QStringLiteral(")！");
}
QString belowCostMessage()
{
    return QStringLiteral("当前行商品的售价低于成本均价！");
}
QString belowCostQuestion()
{
    return QStringLiteral("当前行商品的售价低于成本均价，您确信要销售吗？");
}
QString cardAmountAboveReceivedMessage()
{
    return QStringLiteral("[储值卡]结算金额不能大于[收款]金额！");
}
QString orderReplenishedMessage(const QString& id)
{
    return QStringLiteral("该单已生成销售补货单(") + id + QStringLiteral(")，不能取消审核！");
}
QString refundAboveDueMessage()
{
    return QStringLiteral("[本次现付]不能大于[应付]！");
}
QString copiedCustomerMissingMessage()
{
    return QStringLiteral("参考单据中的客户不存在！");
}
QString noPackageMessage(const QString& text)
{
    return QStringLiteral("无符合条件的套餐类型[") + text + QStringLiteral("]！");
}
QString nothingToReplenishMessage()
{
    return QStringLiteral("该订单的商品库存充足，无需补货！");
}

const BillDescriptor& salesIssueBill()
{
    static const BillDescriptor d = makeSalesIssue();
    return d;
}
const BillDescriptor& salesOrderBill()
{
    static const BillDescriptor d = makeSalesOrder();
    return d;
}
void openCustomerSalesHistory(db::Database& db, RecordSet& history, const QString& customer, const QString& goods)
{
    history.open(db,
                 QStringLiteral("select Z.RQ,M.SL,M.DJ,M.JE,Z.JBRMC,Z.ID,Z.BZ,M.SE,M.HJ from XSD_ZB Z,XSD_MX M "
                                "where Z.ID=M.ID and Z.DWBM=? and M.SPBM=? order by Z.RQ desc,M.ID desc,M.XH")
                     + db.dialect().limit(10),
                 {customer, goods});
}

const BillDescriptor& salesReturnBill()
{
    static const BillDescriptor d = makeSalesReturn();
    return d;
}
const BillDescriptor& replenishmentBill()
{
    static const BillDescriptor d = makeReplenishment();
    return d;
}

// --- SalesBill ---------------------------------------------------------------------

SalesBill::SalesBill(db::Database& db, LoginState& state, Interaction& ui, const BillDescriptor& descriptor)
    : m_db(db), m_state(state), m_ui(ui),
      m_controller(std::make_unique<BillController>(db, state, ui, descriptor))
{
    m_controllerPtr = m_controller.get();
}

SalesBill::SalesBill(BillController& controller)
    : m_db(controller.database()), m_state(controller.state()), m_ui(controller.interaction()),
      m_controllerPtr(&controller)
{
}

SalesBill::~SalesBill() = default;

SalePricing& SalesBill::pricing()
{
    SalePricing* engine = document().salePricing();
    if (!engine)
        throw std::logic_error("SalesBill over a bill kind without sale pricing");
    return *engine;
}

QString SalesBill::saleType() const
{
    return holdsRight(m_state, key(SalesRights::wholesale), nullptr) && !m_saleType.isEmpty()
               ? m_saleType
               : QStringLiteral("零售");
}

bool SalesBill::enterGoods(int row, const QString& code)
{
    return pricing().fillGoods(row, code);
}

bool SalesBill::scan(const QString& text, LineEntry* entry)
{
    const QString t = text.trimmed();
    BillDocument& doc = document();
    if (t.isEmpty() || !doc.isOpen() || doc.isApproved())
        return false;
    RecordSet& lines = doc.lines();
    int row = lines.currentRow();
    bool appended = false;
    if (row < 0 || !lines.row(row).text(QStringLiteral("SPBM")).isEmpty()) {
        row = lines.firstEmptyRow(QStringLiteral("SPBM"));
        if (row < 0) {
            row = lines.appendRow();
            appended = row >= 0;
        }
    }
    if (row < 0)
        return false;
    const QString store = doc.text(QStringLiteral("CKBM"));
    const QString serial = normalSerial(t);
    bool isSerial = !store.isEmpty() && serial.size() >= 14;
    if (!store.isEmpty() && !isSerial) {
        // A short number in the warehouse's stock that no goods carry as code or barcode.
        isSerial = m_db.query(QStringLiteral("select CHKH from KC_KCDTB where CKBM=? and CHKH=? and KCSL>0")
                                  + m_db.dialect().limit(1),
                              {store, serial})
                       .next()
                   && !m_db.query(QStringLiteral("select BM from BM_SP where (BM=? or TM=?) and QY_FLAG='T'")
                                      + m_db.dialect().limit(1),
                                  {t, t})
                           .next();
    }
    bool taken = false;
    if (isSerial) {
        taken = pricing().fillSerial(row, serial);
        if (!taken)
            m_ui.message(kPromptCaption, QStringLiteral("该[串号卡号]在库存中不存在！"), MsgIcon::Warning);
    } else {
        std::optional<LineEntry> own;
        LineEntry& goods = entry ? *entry : own.emplace(m_db, m_state, m_ui, doc);
        taken = goods.enterGoods(row, t, EntryBy::Scanned);
    }
    if (!taken) {
        if (appended && row < lines.rowCount() && lines.row(row).text(QStringLiteral("SPBM")).isEmpty())
            lines.deleteRow(row);
        return false;
    }
    lines.setCurrentRow(row);
    return true;
}

bool SalesBill::pickPackage(int row)
{
    BillDocument& doc = document();
    RecordSet& lines = doc.lines();
    if (!doc.isOpen() || row < 0 || row >= lines.rowCount() || lines.fieldIndex(QStringLiteral("TCBM")) < 0)
        return false;
    QString code, name;
    if (!chooseCode(PickerContext{m_db, m_state, m_ui}, code, name, packageCaption(), QStringLiteral("BM_TCLX"))
        || code.isEmpty())
        return false;
    setPackage(lines, row, code, name);
    return true;
}

int SalesBill::copyFrom(const CopySource& source, const QString& number)
{
    CopySource s = source;
    // Serials are taken from the stock again, never from another bill.
    s.fields.erase(std::remove_if(s.fields.begin(), s.fields.end(),
                                  [](const FieldCopy& f) { return f.target == QLatin1String("CHKH"); }),
                   s.fields.end());
    const bool isReturn = document().descriptor().baseKind() == QLatin1String("XTD");
    if (isReturn) {
        // An approved sale whose customer still exists.
        db::Query q = m_db.query(QStringLiteral("select X.SH,W.BM from XSD_ZB X left join BM_WLDW W on W.BM=X.DWBM "
                                                "where X.ID=?"),
                                 {number});
        if (!q.next() || q.text(QStringLiteral("SH")).trimmed() != QLatin1String("T"))
            return 0;
        if (q.text(QStringLiteral("BM")).isEmpty()) {
            m_ui.message(kPromptCaption, copiedCustomerMissingMessage(), MsgIcon::Warning);
            return -1;
        }
    }
    const bool keepPrices = isReturn || holdsRight(m_state, key(SalesRights::prices), nullptr);
    SalePricing& engine = pricing();
    engine.loadCustomerTerms();
    const SalePricing::FillScope filling(engine); // the copy's own derivation prices the lines
    const int n = copyLinesFrom(m_db, document(), s, number, [this, &engine, keepPrices, isReturn](BillDocument& doc, int row, const RecordRow&) {
        RecordSet& lines = doc.lines();
        const QString goods = lines.row(row).text(QStringLiteral("SPBM"));
        if (!keepPrices) {
            // The bill's own price for the customer, keeping quantity and colour.
            const QVariant qty = lines.row(row).value(QStringLiteral("SL"));
            const QVariant colour = lines.row(row).value(QStringLiteral("YSBM"));
            const QVariant colourName = lines.row(row).value(QStringLiteral("YSMC"));
            engine.fillGoods(row, goods);
            const BillDocument::RecalcGuard quiet(doc);
            lines.setValue(row, QStringLiteral("YSBM"), colour);
            lines.setValue(row, QStringLiteral("YSMC"), colourName);
            lines.setValue(row, QStringLiteral("SL"), qty);
        }
        if (!isReturn) {
            // The cost the goods leave the stock at: the source's is not
            // copied (an order has none), a sale's own stock row decides.
            const RecordRow line = lines.row(row);
            {
                const BillDocument::RecalcGuard quiet(doc);
                lines.setDecimal(row, QStringLiteral("CBJJ"),
                                 engine.stockCost(goods, line.text(QStringLiteral("YSBM")),
                                                      line.text(QStringLiteral("CHKH"))));
            }
            recalcBillLine(lines, row, QStringLiteral("SL"), doc.recalcSwitch(), false, m_state);
        }
        engine.fillStockQuantity(row);
    });
    engine.calculate();
    m_controllerPtr->recalcTotals();
    followAmountDue(document());
    return n;
}

QString SalesBill::signerRefusal(const QString& signerCode, const QString& password, QString* signerName)
{
    const QString code = signerCode.trimmed();
    if (code.isEmpty())
        return QStringLiteral("请先填写[签单人]！");
    const QString store = document().text(QStringLiteral("CKBM"));
    db::Query q = m_db.query(QStringLiteral("select MC,QY_FLAG,MRCK,QX_QT from BM_YG where BM=?"), {code});
    if (!q.next())
        return QStringLiteral("无符合条件的签单人！");
    const QString home = q.text(QStringLiteral("MRCK")).trimmed();
    if (q.text(QStringLiteral("QY_FLAG")).trimmed() != QLatin1String("T") || (!home.isEmpty() && !home.startsWith(store)))
        return QStringLiteral("[签单人]不是本店在用的员工！");
    const QString name = q.text(QStringLiteral("MC"));
    const QString rights = q.text(QStringLiteral("QX_QT"));
    q.qt().finish();
    if (!checkEmployeePassword(m_db, code, password))
        return QStringLiteral("密码错,请重新填写！");
    if (!rightsListHolds(rights, key(SalesRights::prices)))
        return otherRightRefusal(m_db, key(SalesRights::prices));
    if (signerName)
        *signerName = name;
    return {};
}

bool SalesBill::signOff(const QString& signerCode, const QString& password, const QList<std::pair<int, Decimal>>& prices)
{
    BillDocument& doc = document();
    if (!doc.isOpen() || doc.isNew() || doc.isApproved())
        return false;
    QString name;
    QString refusal;
    try {
        refusal = signerRefusal(signerCode, password, &name);
    } catch (const db::DbError& e) {
        refusal = QStringLiteral("保存失败！原因：") + e.message();
    }
    if (!refusal.isEmpty()) {
        m_ui.message(kPromptCaption, refusal, MsgIcon::Warning);
        return false;
    }
    pricing().setSigning(true);
    for (const auto& [row, price] : prices)
        if (row >= 0 && row < doc.lines().rowCount())
            doc.lines().setDecimal(row, QStringLiteral("DJ"), price);
    pricing().setSigning(false);
    doc.setValue(QStringLiteral("QDR"), name);
    return m_controllerPtr->save(true);
}

// --- the manager's sign-off window ------------------------------------------------------

namespace {
const QStringList kSignOffColumns = {QStringLiteral("XH"),   QStringLiteral("SPBM"),  QStringLiteral("SPMC"),
                                     QStringLiteral("PZMC"), QStringLiteral("CDMC"),  QStringLiteral("YSMC"),
                                     QStringLiteral("JLDW"), QStringLiteral("SL"),    QStringLiteral("YJ"),
                                     QStringLiteral("YJ_HS"), QStringLiteral("ZK"),   QStringLiteral("DJ"),
                                     QStringLiteral("DJ_HS"), QStringLiteral("JE"),   QStringLiteral("SE"),
                                     QStringLiteral("HJ")};
// What the engine may change on a line when one of its prices is typed.
const QStringList kSignOffDerived = {QStringLiteral("YJ"), QStringLiteral("YJ_HS"), QStringLiteral("ZK"),
                                     QStringLiteral("DJ"), QStringLiteral("DJ_HS"), QStringLiteral("JE"),
                                     QStringLiteral("SE"), QStringLiteral("HJ")};
} // namespace

QStringList SaleSignOff::editableFields()
{
    return {QStringLiteral("YJ"), QStringLiteral("ZK"), QStringLiteral("DJ"), QStringLiteral("JE")};
}

SaleSignOff::SaleSignOff(SalesBill& sale) : m_sale(sale), m_lines(std::make_unique<RecordSet>(&sale.controller().interaction()))
{
    BillDocument& doc = sale.document();
    RecordSet& own = doc.lines();
    QList<RecordField> fields;
    for (const QString& name : kSignOffColumns) {
        const int i = own.fieldIndex(name);
        if (i < 0)
            continue;
        RecordField f = own.field(i);
        f.runtime = false;
        f.sourceTable.clear();
        f.sourceColumn.clear();
        f.readOnly = !editableFields().contains(name);
        f.visible = name != QLatin1String("YJ_HS") && name != QLatin1String("DJ_HS") && name != QLatin1String("SE")
                    && name != QLatin1String("HJ");
        fields.append(f);
    }
    for (const RecordField& f : fields)
        m_lines->defineField(f);
    m_lines->openEmpty();
    if (isOpen()) {
        for (int r = 0; r < own.rowCount(); ++r) {
            if (own.row(r).text(QStringLiteral("SPBM")).isEmpty())
                continue;
            const int row = m_lines->appendRow();
            m_syncing = true;
            for (const RecordField& f : fields)
                m_lines->setValue(row, f.name, own.row(r).value(f.name));
            m_syncing = false;
        }
        m_lines->acceptChanges();
    }
    m_lines->beforeInsert([this](RecordSet&, int) { return m_syncing ? Verdict::accept() : Verdict::refuse(); });
    m_lines->beforeDelete([](RecordSet&, int) { return Verdict::refuse(); });
    attachNumericEntry(*m_lines, editableFields());
    m_lines->afterChange(editableFields(), [this](RecordSet& set, const FieldChange& c) {
        if (m_syncing)
            return;
        const int target = documentRow(c.row);
        if (target >= 0 && isOpen()) {
            RecordSet& billLines = m_sale.document().lines();
            QString field = c.fieldName;
            QVariant value = set.row(c.row).value(c.field);
            // An amount typed is the price times the quantity: the price
            // JE / SL (price decimals) goes in and the amount follows it, so
            // price and amount never disagree.
            const Decimal qty = billLines.row(target).decimal(QStringLiteral("SL"));
            if (c.is(QStringLiteral("JE")) && !qty.isZero() && value.isValid()) {
                field = QStringLiteral("DJ");
                value = QVariant::fromValue(
                    roundToDecimals(m_sale.controller().state().priceDecimals, {}, Decimal::fromVariant(value) / qty, nullptr));
            }
            SalePricing& engine = m_sale.pricing();
            const bool wasSigning = engine.signing();
            engine.setSigning(true);
            billLines.setValue(target, field, value);
            engine.setSigning(wasSigning);
            m_changed = true;
        }
        showLine(c.row);
    });
}

SaleSignOff::~SaleSignOff() = default;

bool SaleSignOff::isOpen() const
{
    const BillDocument& doc = m_sale.document();
    return doc.isOpen() && !doc.isNew() && !doc.isApproved();
}

int SaleSignOff::documentRow(int row) const
{
    const QVariant xh = m_lines->row(row).value(QStringLiteral("XH"));
    const RecordSet& own = m_sale.document().lines();
    for (int r = 0; r < own.rowCount(); ++r)
        if (own.row(r).value(QStringLiteral("XH")) == xh)
            return r;
    return -1;
}

// The line as the bill has it now (a refused value goes back, too).
void SaleSignOff::showLine(int row)
{
    const int source = documentRow(row);
    if (source < 0)
        return;
    const RecordRow line = m_sale.document().lines().row(source);
    m_syncing = true;
    for (const QString& f : kSignOffDerived)
        if (m_lines->fieldIndex(f) >= 0)
            m_lines->setValue(row, f, line.value(f));
    m_syncing = false;
}

bool SaleSignOff::findSigner(const QString& text, QString& code, QString& name)
{
    const QString typed = text.trimmed();
    name.clear();
    if (typed.isEmpty())
        return false;
    const QString store = m_sale.document().text(QStringLiteral("CKBM"));
    db::Database& db = m_sale.controller().database();
    QList<std::pair<QString, QString>> found;
    db::Query q = db.query(QStringLiteral("select BM,MC,MRCK from BM_YG where BM=? or ")
                               + db.dialect().likeCi(QStringLiteral("DLMC")) + QStringLiteral(" order by BM"),
                           {typed, db::Dialect::likePattern(typed)});
    while (q.next()) {
        const QString home = q.text(QStringLiteral("MRCK")).trimmed();
        if (home.isEmpty() || home.startsWith(store))
            found.append({q.text(QStringLiteral("BM")), q.text(QStringLiteral("MC"))});
    }
    if (found.size() == 1) {
        code = found.first().first;
        name = found.first().second;
        return true;
    }
    QString department;
    PickerContext ctx{db, m_sale.controller().state(), m_sale.controller().interaction()};
    return chooseEmployee(ctx, code, name, department, QStringLiteral("签单人"), store, {}, typed);
}

bool SaleSignOff::chooseSigner(QString& code, QString& name)
{
    QString department;
    PickerContext ctx{m_sale.controller().database(), m_sale.controller().state(), m_sale.controller().interaction()};
    return chooseEmployee(ctx, code, name, department, QStringLiteral("签单人"),
                          m_sale.document().text(QStringLiteral("CKBM")));
}

bool SaleSignOff::confirm(const QString& signerCode, const QString& password)
{
    if (!m_sale.signOff(signerCode, password))
        return false;
    m_changed = false;
    m_lines->acceptChanges();
    return true;
}

void SaleSignOff::drop()
{
    if (!m_changed)
        return;
    BillDocument& doc = m_sale.document();
    const BillDocument::RecalcGuard quiet(doc);
    doc.lines().rejectChanges();
    if (RecordSet* js = doc.settlement())
        js->rejectChanges();
    doc.header().rejectChanges();
    m_changed = false;
    for (int r = 0; r < m_lines->rowCount(); ++r)
        showLine(r);
}

// --- replenishment -----------------------------------------------------------------

QString generateReplenishment(db::Database& db, LoginState& state, Interaction& ui, const QString& orderNo)
{
    try {
        db::Query order = db.query(QStringLiteral("select SH,CKBM from XDD_ZB where ID=?"), {orderNo});
        if (!order.next() || order.text(QStringLiteral("SH")).trimmed() != QLatin1String("T")) {
            ui.message(kPromptCaption, QStringLiteral("该单还没有审核通过，不能[生成补货单]！"), MsgIcon::Warning);
            return {};
        }
        const QString warehouse = order.text(QStringLiteral("CKBM"));
        order.qt().finish();
        const QString existing =
            db.scalar(QStringLiteral("select ID from BHD_ZB where ID_XDD=? order by ID") + db.dialect().limit(1), {orderNo})
                .toString();
        if (!existing.isEmpty())
            return existing;

        // The order's lines short of the stock recorded on them when the
        // order was taken (KCSL), with the present stock of their goods and
        // colour: the request asks for what the present stock lacks.
        struct Short {
            QVariantList values;
            Decimal qty;
            QVariant price;
        };
        QList<Short> shortLines;
        db::Query l = db.query(
            QStringLiteral("select M.SPBM,M.SPMC,M.PZMC,M.CDMC,M.SXBM,M.SXMC,M.YSBM,M.YSMC,M.JLDW,M.SL,M.KCSL,M.DJ_LSJ,"
                           "(select sum(K.KCSL) from KC_KCDTB K where K.CKBM=? and K.SPBM=M.SPBM and K.YSBM=M.YSBM) as KC "
                           "from XDD_MX M where M.ID=? order by M.XH"),
            {warehouse, orderNo});
        while (l.next()) {
            const Decimal ordered = l.decimal(QStringLiteral("SL"));
            if (ordered <= l.decimal(QStringLiteral("KCSL")))
                continue;
            // Stock that has come in since covers the line: nothing to ask.
            const Decimal need = ordered - l.decimal(QStringLiteral("KC"), 4);
            if (need <= Decimal())
                continue;
            Short s;
            for (const char* f : {"SPBM", "SPMC", "PZMC", "CDMC", "SXBM", "SXMC", "YSBM", "YSMC", "JLDW"})
                s.values << l.value(QLatin1String(f));
            s.qty = need;
            s.price = l.value(QStringLiteral("DJ_LSJ"));
            shortLines << s;
        }
        l.qt().finish();
        if (shortLines.isEmpty()) {
            ui.message(kPromptCaption, nothingToReplenishMessage(), MsgIcon::Information);
            return {};
        }
        BillController c(db, state, ui, replenishmentBill());
        if (!c.newBill())
            return {};
        BillDocument& doc = c.document();
        doc.setValue(QStringLiteral("CKBM"), warehouse);
        doc.setValue(QStringLiteral("ID_XDD"), orderNo);
        RecordSet& lines = doc.lines();
        const QStringList fields = {QStringLiteral("SPBM"), QStringLiteral("SPMC"), QStringLiteral("PZMC"),
                                    QStringLiteral("CDMC"), QStringLiteral("SXBM"), QStringLiteral("SXMC"),
                                    QStringLiteral("YSBM"), QStringLiteral("YSMC"), QStringLiteral("JLDW")};
        for (int i = 0; i < shortLines.size(); ++i) {
            if (i > 0)
                lines.appendRow();
            const int row = lines.rowCount() - 1;
            for (int f = 0; f < fields.size(); ++f)
                lines.setValue(row, fields[f], shortLines[i].values[f]);
            lines.setDecimal(row, QStringLiteral("SL"), shortLines[i].qty);
            lines.setValue(row, QStringLiteral("DJ"), shortLines[i].price);
        }
        c.recalcTotals();
        if (!c.save(true))
            return {};
        return doc.number();
    } catch (const db::DbError& e) {
        ui.message(kPromptCaption, QStringLiteral("生成补货单失败！原因：") + e.message(), MsgIcon::Warning);
        return {};
    }
}

} // namespace lc::bills
