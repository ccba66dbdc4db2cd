/*
 * Fills the goods lines of a bill from typed, scanned, picked or imported input. Goods found by
 * enterGoods() go to the document's line engine, where the kind is priced from a sale column and
 * has one, or to takeGoods(), which copies the fields and hands over to priceNewLine(). Colour and
 * serial entries then refine the line from stock and may change its cost. The descriptor's
 * LineEntryRules choose the branch at each step. Fields that belong together are written under a
 * RecalcGuard, which keeps the document's own recalculation quiet, and the totals follow
 * afterwards. The interactive entries begin by testing that the bill is open and not approved.
 */
#include "bills/LineEntry.h"

#include "bills/BillDocument.h"
#include "bills/BillTotals.h"
#include "bills/LineEngine.h"
#include "bills/SerialLines.h"
#include "core/ImportMap.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/Pickers.h"
#include "core/Rounding.h"
#include "core/db/Database.h"
#include "core/db/Dialect.h"
#include "engines/LinePricing.h"
#include "engines/SerialNumbers.h"
#include "masterdata/GoodsLookups.h"

#include <QHash>

#include <algorithm>

#include <memory>
#include <optional>

namespace lc::bills {

namespace {


// The goods fields a line copies, by line field <- goods field.
const QList<std::pair<QString, QString>>& goodsFields()
{
    // takeGoods() and completeImported() both walk this list. A goods column added here must also
    // be added to the select in completeImported(), which names its columns one by one.
    static const QList<std::pair<QString, QString>> f = {
        {QStringLiteral("SPBM"), QStringLiteral("BM")},     {QStringLiteral("SPMC"), QStringLiteral("MC")},
        {QStringLiteral("PZMC"), QStringLiteral("PZMC")}, {QStringLiteral("CDMC"), QStringLiteral("CDMC")},
        {QStringLiteral("SXBM"), QStringLiteral("SXBM")}, {QStringLiteral("SXMC"), QStringLiteral("SXMC")},
        {QStringLiteral("JLDW"), QStringLiteral("JLDW")}};
    return f;
}

// The purchase base price of goods: the tracked price GZJ, else JJ.
Decimal purchaseBase(const RecordRow& goods)
{
    // With GZJ 0 and JJ 12.50 the base is 12.50; with GZJ 11 it is 11, whatever JJ says.
    const Decimal gzj = goods.decimal(QStringLiteral("GZJ"));
    return gzj.isZero() ? goods.decimal(QStringLiteral("JJ")) : gzj;
}

} // namespace

// A stock row a line takes its colour, serial, supplier and cost from.
struct StockPick {
    // A cost of 0 means that none is known, and priceNewLine() then falls back on the goods' own
    // price. Empty supplier fields leave the line's supplier as it is.
    QString colourCode, colourName, serial, supplierCode, supplierName;
    Decimal cost;
    QVariant receiptDate; // RKRQ, with stockOrigin
};

QString feeGoodsRefusal()
{
    return QStringLiteral("本单中不允许输入[费用]！");
}

LineEntry::LineEntry(db::Database& db, const LoginState& state, Interaction& ui, BillDocument& doc)
    : m_db(db), m_state(state), m_ui(ui), m_doc(doc)
{
}

const LineEntryRules& LineEntry::rules() const
{
    return m_doc.descriptor().lineEntry;
}

// Built anew for each use, so the pickers get the owner window that is set at that moment.
PickerContext LineEntry::context() const
{
    return PickerContext{m_db, m_state, m_ui, m_owner};
}

bool LineEntry::editable() const
{
    return m_doc.isOpen() && !m_doc.isApproved();
}

// The line tables of the kinds differ in their columns, so optional fields are tested before they
// are read or written.
bool LineEntry::has(const QString& field) const
{
    return m_doc.lines().fieldIndex(field) >= 0;
}

// Skips a field the kind's lines lack without any notice. Fields an entry depends on, such as
// SPBM, are therefore written to the lines directly.
void LineEntry::set(int row, const QString& field, const QVariant& value)
{
    if (has(field))
        m_doc.lines().setValue(row, field, value);
}

// A header without the warehouse field gives the same empty text as an unfilled one, so
// warehouseMissing() refuses both.
QString LineEntry::warehouse() const
{
    return m_doc.header().fieldIndex(rules().warehouseField) >= 0 ? m_doc.text(rules().warehouseField) : QString();
}

// True means missing, and the user has then been told and the focus request sent; callers only
// have to stop. The row must exist.
bool LineEntry::goodsMissing(int row)
{
    if (!m_doc.lines().row(row).text(QStringLiteral("SPBM")).isEmpty())
        return false;
    m_ui.message(kPromptCaption, QStringLiteral("请先输入[商品编码]！"), MsgIcon::Warning);
    if (focusWanted)
        focusWanted(row, QStringLiteral("SPBM"));
    return true;
}

bool LineEntry::warehouseMissing()
{
    if (!warehouse().isEmpty())
        return false;
    m_ui.message(kPromptCaption, QStringLiteral("请先填写[%1]！").arg(rules().warehouseCaption), MsgIcon::Warning);
    // Row -1 stands for the header: the focus goes to a header field, not to a cell of the lines.
    if (focusWanted)
        focusWanted(-1, rules().warehouseField);
    return true;
}

void LineEntry::recalcTotals()
{
    recalcBillTotals(m_doc, &m_ui);
}

// --- goods -------------------------------------------------------------------------------

bool LineEntry::lookupGoods(RecordSet& goods, const QString& text, EntryBy by)
{
    // Scanned text is looked up like typed text, so a barcode matches; only a picked entry is
    // taken as an exact code.
    const LookupBy how = by == EntryBy::Picked ? LookupBy::Code : LookupBy::Typed;
    if (!rules().stockJoin) {
        if (m_initialsSearch) {
            openLookupMatches(m_db, goods, goodsLookup(), text, how);
        } else {
            // The shared lookup is constant, so the search without initials works on a copy with
            // those columns removed.
            CodeLookup exact = goodsLookup();
            exact.initialsColumns.clear();
            openLookupMatches(m_db, goods, exact, text, how);
        }
        return goods.rowCount() > 0;
    }
    // Active goods with the warehouse's stock; unless negative stock is
    // allowed, only goods in stock (and fee goods, refused afterwards). The
    // stock is summed for the matching goods only (the stock key begins with
    // warehouse and goods), so a look-up costs the same however large the
    // warehouse's stock is.
    const bool negative = m_state.allowNegativeStock;
    // The parameters must follow the order of the question marks: warehouse, then the goods text
    // or whatever goodsTypedKeys appends, then T, then F. Moving a clause means moving its
    // parameter too.
    db::Params params{warehouse()};
    QString sql = QStringLiteral("select * from (select S.*,(select sum(K.KCSL) from KC_KCDTB K "
                                 "where K.CKBM=? and K.SPBM=S.BM");
    // The condition is inside the sum, so negative stock rows do not reduce it: rows of 5 and -2
    // give 5, not 3.
    if (!negative)
        sql += QStringLiteral(" and K.KCSL>0");
    sql += QStringLiteral(") as KCSL from BM_SP S where ");
    if (how == LookupBy::Code) {
        sql += QStringLiteral("S.BM=?");
        params << text;
    } else {
        // The keys of the goods whose barcode or code is the text, or whose
        // initials contain it, gathered term by term: barcode and code
        // through their indexes, the initials through the goods' trigram
        // table where the set has one (SQLite), else in a pass that reads
        // nothing else (SQLite: their index). Written as one OR, SQLite reads every
        // goods row in full, and PostgreSQL costs the stock sub-select for
        // every goods row, so high that it compiles the statement (JIT) at
        // each scan, hundreds of milliseconds.
        const QString key = m_db.dialect().rowKey(QStringLiteral("BM"));
        sql += QStringLiteral("S.%1 in (").arg(key)
            + goodsTypedKeys(m_db, key, {QStringLiteral("TM"), QStringLiteral("BM")}, m_initialsSearch, text, params);
        sql += QLatin1Char(')');
    }
    sql += QStringLiteral(" and S.QY_FLAG=?) G");
    params << QStringLiteral("T");
    // Goods without a stock row have a null KCSL, which fails the comparison and drops them. The
    // test stands outside the inner select because KCSL is only computed there.
    if (!negative) {
        sql += QStringLiteral(" where (G.KCSL>0 or G.SXBM=?)");
        params << QStringLiteral("F");
    }
    sql += QStringLiteral(" order by G.LB,G.BM");
    goods.open(m_db, sql, params);
    return goods.rowCount() > 0;
}

// True means the line has taken the entry. False covers a refusal, a cancelled list and a search
// without result; in these cases the user has been told where a message is due.
bool LineEntry::enterGoods(int row, const QString& text, EntryBy by)
{
    RecordSet& lines = m_doc.lines();
    if (!editable() || row < 0 || row >= lines.rowCount())
        return false;
    const QString code = text.trimmed();
    // Emptying the cell clears the goods code alone; it starts no lookup and asks for no
    // warehouse.
    if (code.isEmpty())
        return lines.setValue(row, QStringLiteral("SPBM"), QVariant());
    // The stock lookup binds the warehouse, so without one every search would come back empty and
    // wrongly offer to add new goods.
    if (rules().stockJoin && warehouseMissing())
        return false;
    const PickerContext ctx = context();
    RecordSet goods;
    if (!lookupGoods(goods, code, by)) {
        if (by == EntryBy::Picked)
            return false; // a chosen code that is gone (or inactive) is not offered for adding again
        if (!rules().offerNewGoods) {
            m_ui.message(kPromptCaption, QStringLiteral("无符合条件的商品！"), MsgIcon::Warning);
            return false;
        }
        if (!m_ui.ask(kPromptCaption, QStringLiteral("无符合条件的商品,您打算现在添加吗?"), false))
            return false;
        // The list works both ways: it carries the request to the picker and brings the chosen
        // codes back.
        QStringList selection{QStringLiteral("@@AddNewCode@@"), QStringLiteral("0")};
        if (!chooseGoods(ctx, selection) || selection.isEmpty())
            return false;
        // Entered as Picked, which returns false on a miss instead of asking again, so this call
        // cannot go round in a loop.
        return enterGoods(row, selection.first(), EntryBy::Picked);
    }
    std::optional<QString> priceColumns;
    // The price column set on this entry goes before the one in the rules. Kinds with another
    // price source pass no column to the match list.
    if (rules().price == LinePriceSource::SaleColumn)
        priceColumns = salePriceColumn(m_salePriceColumn.isEmpty() ? rules().salePriceColumn : m_salePriceColumn);
    if (goods.rowCount() > 1 && pickGoodsFromMatches(ctx, goods, priceColumns))
        return false; // the match list was cancelled
    // A single match may have no current row yet, so a negative index is read as row 0.
    const RecordRow chosen = goods.row(goods.currentRow() < 0 ? 0 : goods.currentRow());
    // The test is needed even after a stock lookup, because that search lets fee goods through
    // without stock.
    if (rules().refuseFeeGoods && isFeeGoods(chosen.text(QStringLiteral("SXBM")))) {
        m_ui.message(kPromptCaption, feeGoodsRefusal(), MsgIcon::Warning);
        return false;
    }
    // A line priced from a sale column is filled by the document's line
    // engine, when its kind has one, from the goods read here: it reads the
    // stock and the price once, nothing twice.
    if (LineEngine* engine = m_doc.lineEngine(); engine && rules().price == LinePriceSource::SaleColumn) {
        // The engine replaces both takeGoods() and priceNewLine() for this line, and it leaves the
        // line unchanged when it returns false.
        if (!engine->fillGoodsRow(row, chosen))
            return false;
        autoSerials(row);
        return true;
    }
    std::optional<StockPick> stock;
    if (rules().stockJoin) {
        // Every stock row of the goods in the warehouse, empty ones too: a
        // single one gives colour, serial and cost at once.
        const bool origin = rules().stockOrigin;
        // Two rows are enough to know that the choice is not unique, hence the limit of 2. With
        // stockOrigin empty stock rows are left out, so one filled row beside an empty one still
        // counts as single.
        db::Query q = m_db.query(QStringLiteral("select YSBM,YSMC,CHKH,CBJJ,RKRQ,DWBM,DWMC from KC_KCDTB where CKBM=? and SPBM=?")
                                     + (origin ? QStringLiteral(" and KCSL>0") : QString()) + m_db.dialect().limit(2),
                                 {warehouse(), chosen.text(QStringLiteral("BM"))});
        if (q.next()) {
            StockPick s{q.text(QStringLiteral("YSBM")), q.text(QStringLiteral("YSMC")), q.text(QStringLiteral("CHKH")),
                        {}, {}, q.decimal(QStringLiteral("CBJJ")), {}};
            if (origin) {
                s.supplierCode = q.text(QStringLiteral("DWBM"));
                s.supplierName = q.text(QStringLiteral("DWMC"));
                s.receiptDate = q.value(QStringLiteral("RKRQ"));
            }
            // The values are copied into `s` before this call moves the query on. If the goods lie
            // there in red and in blue, a second row exists, no pick is made, and colour and
            // serial stay open for the user.
            if (!q.next())
                stock = s;
        }
    }
    // The order matters: autoSerials() looks at the colour and serial that takeGoods() has just
    // written.
    takeGoods(row, chosen, stock);
    autoSerials(row);
    return true;
}

// Asks for serials only while both colour and serial are empty, that is, when no single stock row
// has settled them.
void LineEntry::autoSerials(int row)
{
    const RecordRow line = m_doc.lines().row(row);
    if (m_state.autoSerialInput && rules().stockJoin && line.text(QStringLiteral("YSBM")).isEmpty()
        && line.text(QStringLiteral("CHKH")).isEmpty())
        inputSerials(row);
}

// Makes the line a fresh one for these goods with quantity 1, whatever it held before, and ends by
// pricing it. `stock` is empty when no single stock row was found.
void LineEntry::takeGoods(int row, const RecordRow& goods, const std::optional<StockPick>& stock)
{
    RecordSet& lines = m_doc.lines();
    {
        // Quantity, tax rate and texts are written one after another; without the guard the hooks
        // could recalculate from a half-filled line. The block ends before priceNewLine(), which
        // sets its own guards.
        BillDocument::RecalcGuard quiet(m_doc);
        for (const auto& [lineField, goodsField] : goodsFields())
            set(row, lineField, goods.value(goodsField));
        // The line may have held other goods, whose colour, serial and list prices must not stay
        // beside the new code.
        for (const char* f : {"YSBM", "YSMC", "CHKH", "YJ", "YJ_HS"})
            set(row, QString::fromLatin1(f), QVariant());
        if (has(QStringLiteral("RT"))) {
            // The goods' own rate goes first: with a default of 13, goods with rate 9 keep 9 and
            // goods with rate 0 get 13. A default of 0 leaves 0.
            Decimal rate = goods.decimal(QStringLiteral("RT"));
            if (rate.isZero() && m_state.defaultTaxRate > Decimal(0))
                rate = m_state.defaultTaxRate;
            lines.setDecimal(row, QStringLiteral("RT"), rate);
        }
        set(row, QStringLiteral("SL"), qint64(1));
        if (stock) {
            set(row, QStringLiteral("YSBM"), stock->colourCode);
            set(row, QStringLiteral("YSMC"), stock->colourName);
            set(row, QStringLiteral("CHKH"), stock->serial);
            // Serial entry fills the date for kinds without stockOrigin too, so the rule is tested
            // again here.
            if (rules().stockOrigin)
                set(row, QStringLiteral("RKRQ"), stock->receiptDate);
            // A pick without a supplier leaves the line's supplier fields alone instead of
            // emptying them.
            if (!stock->supplierCode.isEmpty()) {
                set(row, QStringLiteral("DWBM"), stock->supplierCode);
                set(row, QStringLiteral("DWMC"), stock->supplierName);
            }
        } else if (!rules().stockJoin && canEnterColour(goods.text(QStringLiteral("SXBM")), nullptr, false)) {
            // Without stock to choose from, goods that take a colour are given the first active
            // one, which the user can change.
            if (const std::optional<ListRow> colour = firstEnabledRow(m_db, QStringLiteral("BM_YS"))) {
                set(row, QStringLiteral("YSBM"), colour->code);
                set(row, QStringLiteral("YSMC"), colour->plainName);
            }
        }
        // Comes after the goods code is stored, because proposeSalePrices() reads the code from
        // the line to find the store's own prices.
        if (rules().proposeSalePrices)
            proposeSalePrices(row, goods.value(QStringLiteral("PFJ")), goods.value(QStringLiteral("LSJ")),
                              goods.value(QStringLiteral("HYJ")));
    }
    // Without a stock pick the cost passed on is 0, which priceNewLine() takes as unknown.
    priceNewLine(row, goods, stock ? stock->cost : Decimal());
}

// Sets the first price of a line that takeGoods() has just filled. Each branch ends in
// recalcTotals(), directly or through writePrice(), because the fields before it were written with
// the hooks quiet.
void LineEntry::priceNewLine(int row, const RecordRow& goods, const Decimal& stockCost)
{
    switch (rules().price) {
    case LinePriceSource::None:
        recalcTotals();
        return;
    case LinePriceSource::GoodsPurchase:
        writePrice(row, QStringLiteral("DJ"), goods.decimal(QStringLiteral("JJ")));
        return;
    case LinePriceSource::StockCost: {
        const Decimal cost = stockCost.isZero() ? goods.decimal(QStringLiteral("JJ")) : stockCost;
        // With a cost field the cost is kept apart from the price: for cost 80 and a sale price of
        // 100, the cost field gets 80 and DJ 100 when a sale column is set; without one both get
        // 80.
        if (!rules().costField.isEmpty()) {
            {
                BillDocument::RecalcGuard quiet(m_doc);
                set(row, rules().costField, QVariant::fromValue(cost));
            }
            if (!m_salePriceColumn.isEmpty()) {
                writePrice(row, QStringLiteral("DJ"), goods.decimal(salePriceColumn(m_salePriceColumn)));
                return;
            }
        }
        writePrice(row, QStringLiteral("DJ"), cost);
        return;
    }
    case LinePriceSource::PurchaseRule: {
        // supplierLastPrice() does not just report a price, it also writes the earlier prices,
        // discount and rate to the line. A result above 0 therefore means that only the amounts
        // remain to be worked out.
        if (m_supplierLastPrice && supplierLastPrice(row) > Decimal(0)) {
            {
                BillDocument::RecalcGuard quiet(m_doc);
                // Amounts from the quantity and the copied prices, while the
                // document's own switch keeps its hooks quiet.
                RecalcSwitch once;
                recalcBillLine(m_doc.lines(), row, QStringLiteral("SL"), once, true, m_state);
            }
            recalcTotals();
            return;
        }
        {
            // The discount has to be on the line before writePrice(), which derives the other
            // prices from the price and this discount.
            BillDocument::RecalcGuard quiet(m_doc);
            set(row, QStringLiteral("ZK"), QVariant::fromValue(m_billDiscount));
        }
        // The rule names the field that takes the base price; repriceLines(), called by
        // writePrice(), then derives the rest for this kind.
        writePrice(row, priceRuleField(m_state.purchasePriceRule), purchaseBase(goods));
        return;
    }
    case LinePriceSource::SaleColumn: {
        {
            BillDocument::RecalcGuard quiet(m_doc);
            set(row, QStringLiteral("ZK"), QVariant::fromValue(m_billDiscount));
            // An unknown cost is not written, so CBJJ is not overwritten with 0.
            if (!stockCost.isZero())
                set(row, QStringLiteral("CBJJ"), QVariant::fromValue(stockCost));
        }
        const QString column = salePriceColumn(m_salePriceColumn.isEmpty() ? rules().salePriceColumn : m_salePriceColumn);
        // The column says which price of the goods is read, the rule which price field of the line
        // receives it; the two are set independently.
        writePrice(row, priceRuleField(m_state.salePriceRule), goods.decimal(column));
        return;
    }
    }
}

// Used when a colour or serial has settled the stock row after the line was priced. Callers skip a
// cost of 0, so a known price is not wiped out.
void LineEntry::writeStockCost(int row, const Decimal& cost)
{
    if (rules().costField.isEmpty()) {
        // In a sale-priced kind the cost belongs in CBJJ and the sale price stays; in other kinds
        // without a cost field the cost is itself the price DJ.
        writePrice(row, rules().price == LinePriceSource::SaleColumn ? QStringLiteral("CBJJ") : QStringLiteral("DJ"), cost);
        return;
    }
    {
        BillDocument::RecalcGuard quiet(m_doc);
        set(row, rules().costField, QVariant::fromValue(cost));
    }
    // With a sale column set, DJ is a sale price and must not follow the cost; without one DJ
    // takes the cost and the line is priced again.
    if (m_salePriceColumn.isEmpty())
        writePrice(row, QStringLiteral("DJ"), cost);
    else
        recalcTotals();
}

// The query must stand on a stock row and have selected RKRQ, DWBM and DWMC, which is why the
// colour and serial queries name these columns for every kind.
void LineEntry::takeOrigin(int row, const db::Query& q)
{
    if (!rules().stockOrigin)
        return;
    BillDocument::RecalcGuard quiet(m_doc);
    set(row, QStringLiteral("RKRQ"), q.value(QStringLiteral("RKRQ")));
    set(row, QStringLiteral("DWBM"), q.value(QStringLiteral("DWBM")));
    set(row, QStringLiteral("DWMC"), q.value(QStringLiteral("DWMC")));
}

// Stores one price and lets repriceLines() bring the line into step with it. The totals come last,
// since they depend on the new amounts.
void LineEntry::writePrice(int row, const QString& field, const Decimal& price)
{
    RecordSet& lines = m_doc.lines();
    {
        BillDocument::RecalcGuard quiet(m_doc);
        lines.setDecimal(row, field, price);
        repriceLines(row, row);
    }
    recalcTotals();
}

// Works on the rows from `from` to `to`, both included, and stops at the last line. When `from` is
// greater than `to` nothing happens; callers use this when no line was appended: with 5 lines and
// 0 appended the range is 5 to 4. `from` must not be negative.
void LineEntry::repriceLines(int from, int to)
{
    RecordSet& lines = m_doc.lines();
    // writePrice() and completeImported() already hold a guard when they call this, so guards have
    // to work nested.
    BillDocument::RecalcGuard quiet(m_doc);
    for (int r = from; r <= to && r < lines.rowCount(); ++r) {
        switch (rules().price) {
        case LinePriceSource::PurchaseRule:
            recalcLinePrices(lines, r, PriceMode::Purchase, false, Decimal(), Decimal(), m_state);
            break;
        case LinePriceSource::SaleColumn:
            recalcLinePrices(lines, r, PriceMode::Sale, false, Decimal(), Decimal(), m_state);
            break;
        default:
            if (rules().purchaseAmounts) {
                // The stock cost as a purchase price: the other prices and
                // the amounts follow DJ as when it is typed.
                RecalcSwitch once;
                recalcBillLine(lines, r, QStringLiteral("DJ"), once, true, m_state);
                break;
            }
            // JE := SL x DJ, as the stock kinds keep it.
            if (has(QStringLiteral("JE")))
                lines.setDecimal(r, QStringLiteral("JE"),
                                 roundMoney(QStringLiteral("金额"),
                                            lines.row(r).decimal(QStringLiteral("SL"))
                                                * lines.row(r).decimal(QStringLiteral("DJ")),
                                            &m_ui));
            break;
        }
    }
}

// Returns how many of the chosen goods were taken, which may be fewer than were picked, since each
// one passes through enterGoods() and can be refused there.
int LineEntry::pickGoods(int row)
{
    if (!editable())
        return 0;
    if (rules().stockJoin && warehouseMissing())
        return 0;
    const PickerContext ctx = context();
    QStringList selection;
    bool chosen = false;
    if (rules().stockJoin) {
        QString column;
        if (rules().price == LinePriceSource::SaleColumn)
            column = salePriceColumn(m_salePriceColumn.isEmpty() ? rules().salePriceColumn : m_salePriceColumn);
        // On the way in the list holds warehouse, price column and bill kind, in this order;
        // afterwards it holds the chosen goods codes. The column is empty unless the kind is
        // priced from a sale column.
        selection = {warehouse(), column, m_doc.descriptor().kind};
        chosen = chooseStockGoods(ctx, selection);
    } else {
        chosen = chooseGoods(ctx, selection);
    }
    if (!chosen)
        return 0;
    RecordSet& lines = m_doc.lines();
    // The line is appended only after the choice, so a cancelled picker leaves no blank line
    // behind.
    if (row < 0 || row >= lines.rowCount())
        row = lines.appendRow();
    int filled = 0;
    for (int i = 0; i < selection.size(); ++i) {
        // The first code goes to the given row, each further one to a new line at the end. With 5
        // lines and three codes chosen on row 2, the goods go to rows 2, 5 and 6.
        if (i > 0)
            row = lines.appendRow();
        // A negative row means that the set refused another line; the remaining codes are then
        // dropped.
        if (row < 0)
            break;
        if (enterGoods(row, selection.at(i), EntryBy::Picked))
            ++filled;
    }
    return filled;
}

// --- colour ------------------------------------------------------------------------------

bool LineEntry::enterColour(int row, const QString& text)
{
    // The result says whether the cell's entry is finished, not whether a colour was stored. False
    // is left for a row that cannot be edited and for a text that led to no colour.
    RecordSet& lines = m_doc.lines();
    if (!editable() || row < 0 || row >= lines.rowCount())
        return false;
    if (goodsMissing(row))
        return true; // nothing stored; the goods column comes first
    if (!canEnterColour(lines.row(row), &m_ui, true))
        return true; // the goods take no colour, whatever is typed
    const QString t = text.trimmed();
    // Code and name are cleared together, so no colour name stays behind without its code.
    if (t.isEmpty()) {
        lines.setValue(row, QStringLiteral("YSBM"), QVariant());
        set(row, QStringLiteral("YSMC"), QVariant());
        return true;
    }
    RecordSet colours;
    openLookupMatches(m_db, colours, colourLookup(), t, LookupBy::Typed);
    QString code;
    QString name;
    // Only a single match is taken without asking. No match and several matches both open the
    // chooser with the typed text; for stock kinds it also gets the goods and the warehouse.
    if (colours.rowCount() == 1) {
        code = colours.row(0).text(QStringLiteral("BM"));
        name = colours.row(0).text(QStringLiteral("MC"));
    } else {
        const PickerContext ctx = context();
        const bool chosen = rules().stockJoin
            ? chooseColour(ctx, code, name, lines.row(row).text(QStringLiteral("SPBM")), warehouse(), t)
            : chooseCode(ctx, code, name, QStringLiteral("商品颜色"), QStringLiteral("BM_YS"), t);
        if (!chosen || code.isEmpty())
            return false;
    }
    takeColour(row, code, name);
    return true;
}

// Unlike enterColour(), this returns true only when a colour was really taken.
bool LineEntry::pickColour(int row)
{
    RecordSet& lines = m_doc.lines();
    if (!editable() || row < 0 || row >= lines.rowCount() || goodsMissing(row))
        return false;
    if (!canEnterColour(lines.row(row), &m_ui, true))
        return false;
    const PickerContext ctx = context();
    QString code;
    QString name;
    const bool chosen = rules().stockJoin
        ? chooseColour(ctx, code, name, lines.row(row).text(QStringLiteral("SPBM")), warehouse())
        : chooseCode(ctx, code, name, QStringLiteral("商品颜色"), QStringLiteral("BM_YS"));
    if (!chosen || code.isEmpty())
        return false;
    takeColour(row, code, name);
    return true;
}

// Shared end of typed and picked colours. The goods code must already be on the line, since the
// stock row is looked up by it.
void LineEntry::takeColour(int row, const QString& code, const QString& name)
{
    RecordSet& lines = m_doc.lines();
    lines.setValue(row, QStringLiteral("YSBM"), code);
    set(row, QStringLiteral("YSMC"), name);
    // Tested after the colour is stored, and only for kinds that work from stock. The lowest CHKH
    // decides when the colour has several stock rows, so the same row is found each time.
    if (rules().stockJoin && isColourStockGoods(lines.row(row))) {
        // The colour's stock cost.
        db::Query q = m_db.query(QStringLiteral("select CBJJ,RKRQ,DWBM,DWMC from KC_KCDTB where CKBM=? and SPBM=? and YSBM=? order by CHKH")
                                     + m_db.dialect().limit(1),
                                 {warehouse(), lines.row(row).text(QStringLiteral("SPBM")), code});
        if (q.next()) {
            // The origin is taken even when the stock row has no cost; the cost alone depends on
            // not being 0.
            takeOrigin(row, q);
            const Decimal cost = q.decimal(QStringLiteral("CBJJ"));
            if (!cost.isZero())
                writeStockCost(row, cost);
        }
    }
    // Comes last, because the serial picker searches with the colour just stored.
    if (m_state.autoSerialInput)
        inputSerials(row);
}

// --- serial or card numbers --------------------------------------------------------------------

bool LineEntry::enterSerial(int row, const QString& text, EntryBy /*by: every way in is checked alike*/)
{
    // As with colours, true can mean that nothing was stored and the entry is simply over. False
    // is for a refused serial or a row that cannot be edited.
    RecordSet& lines = m_doc.lines();
    if (!editable() || row < 0 || row >= lines.rowCount())
        return false;
    // Tests the text as it came in, before normalSerial() changes it.
    if (serialHasControl(text)) {
        m_ui.message(kPromptCaption, serialControlRefusal(), MsgIcon::Warning);
        return false;
    }
    const QString t = normalSerial(text);
    if (lines.row(row).text(QStringLiteral("SPBM")).isEmpty()) {
        // On a line without goods, a serial in a stock kind is enough to find the goods, so the
        // whole line is filled from it.
        if (rules().stockJoin && !t.isEmpty())
            return serialFirst(row, t);
        goodsMissing(row);
        return true; // nothing stored; the goods column comes first
    }
    if (!canEnterSerialNo(lines.row(row), &m_ui, true))
        return true; // the goods take no serial; nothing is stored
    // Kinds without stock have nothing to compare the serial with and store it as it is; an
    // emptied serial is stored as null in every kind.
    if (!rules().stockJoin || t.isEmpty())
        return lines.setValue(row, QStringLiteral("CHKH"), t.isEmpty() ? QVariant() : QVariant(t));
    // The stock row is found by warehouse, goods, colour and serial together, so a missing colour
    // would make a serial that is in stock look unknown.
    if (!checkColourEntered(lines.row(row), &m_ui)) {
        if (focusWanted)
            focusWanted(row, QStringLiteral("YSBM"));
        return true;
    }
    const RecordRow line = lines.row(row);
    db::Query q = m_db.query(QStringLiteral("select CBJJ,RKRQ,DWBM,DWMC from KC_KCDTB where CKBM=? and SPBM=? and YSBM=? and CHKH=?"),
                             {warehouse(), line.text(QStringLiteral("SPBM")), line.text(QStringLiteral("YSBM")), t});
    const bool inStock = q.next();
    // Where negative stock is allowed, an unknown serial is accepted; the line then keeps its
    // present price and origin, as there is no stock row to read them from.
    if (!inStock && !m_state.allowNegativeStock) {
        m_ui.message(kPromptCaption, QStringLiteral("该[串号卡号]在库存中不存在！"), MsgIcon::Warning);
        return false;
    }
    lines.setValue(row, QStringLiteral("CHKH"), t);
    if (inStock) {
        takeOrigin(row, q);
        const Decimal cost = q.decimal(QStringLiteral("CBJJ"));
        if (!cost.isZero())
            writeStockCost(row, cost);
    }
    return true;
}

// Finds the goods from a serial in stock and fills the line with goods, colour, supplier and cost
// at once. enterSerial() uses it on a line without goods and scan() for long texts.
bool LineEntry::serialFirst(int row, const QString& typed)
{
    if (warehouseMissing())
        return false;
    // scan() passes the text merely trimmed, so the serial is normalised here, also for callers
    // that have done it already.
    const QString serial = normalSerial(typed);
    // Only rows with stock in the current warehouse count. If goods share a serial, the lowest
    // goods code and then the lowest colour win.
    db::Query q = m_db.query(QStringLiteral("select SPBM,YSBM,YSMC,DWBM,DWMC,CBJJ,RKRQ from KC_KCDTB "
                                            "where CHKH=? and KCSL>0 and CKBM=? order by SPBM,YSBM")
                                 + m_db.dialect().limit(1),
                             {serial, warehouse()});
    const bool found = q.next();
    RecordSet goods;
    if (found) {
        // Goods that are no longer active may still lie in stock, so the lookup is copied and its
        // active-only condition switched off.
        CodeLookup anyGoods = goodsLookup();
        anyGoods.enabledOnly = false;
        openLookupMatches(m_db, goods, anyGoods, q.text(QStringLiteral("SPBM")), LookupBy::Code);
    }
    // Reached when no stock row was found and also when its goods are gone from the goods table;
    // in the second case `found` is true and the plain message is shown.
    if (goods.rowCount() == 0) {
        // With stockOrigin, in stock elsewhere is told apart from not in stock at all.
        const bool elsewhere = !found && rules().stockOrigin
            && m_db.query(QStringLiteral("select CKBM from KC_KCDTB where CHKH=? and KCSL>0") + m_db.dialect().limit(1),
                          {serial})
                   .next();
        m_ui.message(kPromptCaption,
                     elsewhere ? QStringLiteral("该[串号卡号]对应的商品不在当前[%1]中！").arg(rules().warehouseCaption)
                               : QStringLiteral("该[串号卡号]在库存中不存在！"),
                     MsgIcon::Warning);
        return false;
    }
    const RecordRow g = goods.row(0);
    if (rules().refuseFeeGoods && isFeeGoods(g.text(QStringLiteral("SXBM")))) {
        m_ui.message(kPromptCaption, feeGoodsRefusal(), MsgIcon::Warning);
        return false;
    }
    const StockPick s{q.text(QStringLiteral("YSBM")), q.text(QStringLiteral("YSMC")), serial,
                      q.text(QStringLiteral("DWBM")), q.text(QStringLiteral("DWMC")), q.decimal(QStringLiteral("CBJJ")),
                      q.value(QStringLiteral("RKRQ"))};
    // No autoSerials() follows, because the serial that started the entry is already on the line.
    takeGoods(row, g, s);
    return true;
}

// Spreads several serials over the row and newly appended lines and returns the number appended. A
// refusal or a cancelled window returns 0 as well, so 0 alone does not tell what happened.
int LineEntry::inputSerials(int row)
{
    RecordSet& lines = m_doc.lines();
    if (!editable() || row < 0 || row >= lines.rowCount() || goodsMissing(row))
        return 0;
    if (!canEnterSerialNo(lines.row(row), nullptr, false))
        return 0;
    const PickerContext ctx = context();
    const RecordRow line = lines.row(row);
    int appended = 0;
    if (rules().serials == SerialSource::Stock) {
        if (warehouseMissing())
            return 0;
        // The colour is passed as it stands on the line and may still be empty; the chosen stock
        // rows bring their own colours.
        const SerialPickRequest request{warehouse(), line.text(QStringLiteral("SPBM")), line.text(QStringLiteral("YSBM")),
                                        m_serialPickMode};
        QList<SerialStockRow> chosen;
        if (!pickStockSerials(ctx, request, chosen) || chosen.isEmpty())
            return 0;
        appended = spreadStockSerials(row, chosen);
    } else {
        // The lc:: prefix is needed: without it the name would mean this member function.
        QStringList serials;
        if (!lc::inputSerials(ctx, line.text(QStringLiteral("SXBM")), line.text(QStringLiteral("CHKH")), serials))
            return 0;
        appended = spreadSerialNumbers(m_doc, row, serials);
        // For these kinds the amounts are derived again on the first row and on the appended ones,
        // which stand at the end of the lines. The others are left as the spread made them.
        if (rules().price == LinePriceSource::PurchaseRule || rules().price == LinePriceSource::SaleColumn) {
            repriceLines(row, row);
            repriceLines(lines.rowCount() - appended, lines.rowCount() - 1);
        }
    }
    // One recalculation after all lines are in place serves both branches.
    recalcTotals();
    return appended;
}

// Builds one set of values per chosen stock row and lets spreadLines() place them. Each line has
// quantity 1, so its amount equals its price.
int LineEntry::spreadStockSerials(int row, const QList<SerialStockRow>& chosen)
{
    const bool saleCost = rules().price == LinePriceSource::SaleColumn;
    // Read before the lines are spread, because it is the substitute price for serials whose stock
    // row has no cost.
    const QVariant price = m_doc.lines().row(row).value(QStringLiteral("DJ"));
    QList<LineValues> values;
    values.reserve(chosen.size());
    for (const SerialStockRow& s : chosen) {
        LineValues v{{QStringLiteral("YSBM"), s.colourCode},
                     {QStringLiteral("YSMC"), s.colourName},
                     {QStringLiteral("CHKH"), s.serial},
                     {QStringLiteral("SL"), qint64(1)}};
        // A stock row without a supplier adds no supplier fields, so it does not blank out what
        // the line has.
        if (!s.supplierCode.isEmpty())
            v << std::pair{QStringLiteral("DWBM"), QVariant(s.supplierCode)}
              << std::pair{QStringLiteral("DWMC"), QVariant(s.supplierName)};
        const Decimal cost = Decimal::fromString(s.cost);
        if (!rules().costField.isEmpty()) {
            // The transfer: the cost beside the price; DJ stays the sale price of a sale-price kind.
            if (!cost.isZero())
                v << std::pair{rules().costField, QVariant::fromValue(cost)};
            if (rules().stockOrigin && s.receiptDate.isValid())
                v << std::pair{QStringLiteral("RKRQ"), QVariant(s.receiptDate)};
            if (m_salePriceColumn.isEmpty()) {
                // With 50 on the original line, a serial that cost 48 gets DJ and JE 48, and one
                // without a cost gets 50 for both.
                const QVariant p = cost.isZero() ? price : QVariant::fromValue(cost);
                v << std::pair{QStringLiteral("DJ"), p} << std::pair{QStringLiteral("JE"), p};
            }
        } else if (saleCost) {
            // Only the cost differs between the serials of a sale; the prices and amounts are
            // derived by repriceLines() below.
            if (!cost.isZero())
                v << std::pair{QStringLiteral("CBJJ"), QVariant::fromValue(cost)};
        } else {
            const QVariant p = cost.isZero() ? price : QVariant::fromValue(cost);
            v << std::pair{QStringLiteral("DJ"), p} << std::pair{QStringLiteral("JE"), p};
        }
        values.append(v);
    }
    const int appended = spreadLines(m_doc, row, values);
    // The other kinds need no pricing here, since DJ and JE were either given with the values or
    // left on purpose.
    if (saleCost) {
        RecordSet& lines = m_doc.lines();
        repriceLines(row, row);
        repriceLines(lines.rowCount() - appended, lines.rowCount() - 1);
    }
    return appended;
}

// --- the line supplier ------------------------------------------------------------------------

bool LineEntry::enterSupplier(int row, const QString& text, bool fromPicker)
{
    // Sets or clears the supplier of a single line. True also covers clearing; false means that no
    // supplier was taken.
    RecordSet& lines = m_doc.lines();
    if (!editable() || row < 0 || row >= lines.rowCount())
        return false;
    const QString code = text.trimmed();
    // The kind's lines must have DWBM, while the name DWMC is optional.
    auto setSupplier = [&](const QVariant& bm, const QVariant& mc) {
        lines.setValue(row, QStringLiteral("DWBM"), bm);
        set(row, QStringLiteral("DWMC"), mc);
    };
    if (code.isEmpty()) {
        setSupplier(QVariant(), QVariant());
        return true;
    }
    RecordSet partners;
    openLookupMatches(m_db, partners, partnerLookup(), code, fromPicker ? LookupBy::Code : LookupBy::Typed);
    if (partners.rowCount() == 0) {
        if (fromPicker)
            return false; // a chosen partner that is gone leaves the line as it was
        m_ui.message(kPromptCaption, QStringLiteral("无符合条件的供货商！"), MsgIcon::Warning);
        // A typed code without a match empties the supplier, so the previous one is not kept under
        // a text the user has replaced.
        setSupplier(QVariant(), QVariant());
        return false;
    }
    // A cancelled list leaves the line as it was rather than taking whichever
    // partner the list was reopened on.
    if (partners.rowCount() > 1 && (pickPartnerFromMatches(context(), partners) || partners.rowCount() == 0))
        return false;
    const RecordRow partner = partners.row(partners.currentRow() < 0 ? 0 : partners.currentRow());
    setSupplier(partner.value(QStringLiteral("BM")), partner.value(QStringLiteral("MC")));
    return true;
}

bool LineEntry::pickSupplier(int row)
{
    if (!editable())
        return false;
    QString code;
    QString name;
    // Unlike the match list, choosePartner returns true when a partner was chosen. GHS asks for
    // the supplier role.
    if (!choosePartner(context(), code, name, QStringLiteral("GHS")) || code.isEmpty())
        return false;
    RecordSet& lines = m_doc.lines();
    // Appending waits until a supplier is chosen, so cancelling does not leave an empty line.
    if (row < 0 || row >= lines.rowCount())
        row = lines.appendRow();
    // The chosen code is looked up again as an exact code, which also brings the name and skips
    // the no-match message.
    return row >= 0 && enterSupplier(row, code, true);
}

// --- the scan box -------------------------------------------------------------------------------

bool LineEntry::scan(int row, const QString& text)
{
    // Takes one scan into a line without goods. The length decides the way: a 13-character barcode
    // goes to enterGoods(), a 15-character serial to serialFirst().
    RecordSet& lines = m_doc.lines();
    const QString t = text.trimmed();
    if (!editable() || t.isEmpty())
        return false;
    // A row outside the lines means the current one, which may itself be negative when there is
    // none.
    if (row < 0 || row >= lines.rowCount())
        row = lines.currentRow();
    bool appended = false;
    // A line that already has goods is not overwritten; the scan gets a new line instead.
    // `appended` remembers this for the clean-up after a refusal.
    if (row < 0 || !lines.row(row).text(QStringLiteral("SPBM")).isEmpty()) {
        row = lines.appendRow();
        appended = row >= 0;
    }
    if (row < 0)
        return false;
    // Codes and barcodes are short; serial numbers have 14 characters or more.
    const bool taken = t.size() < 14 ? enterGoods(row, t, EntryBy::Scanned) : serialFirst(row, t);
    // Removes only a line this scan has added and that is still without goods. The row is tested
    // again because the entry may have changed the number of lines.
    if (!taken && appended && row < lines.rowCount() && lines.row(row).text(QStringLiteral("SPBM")).isEmpty())
        lines.deleteRow(row);
    return taken;
}

// --- prices ---------------------------------------------------------------------------------------

Decimal LineEntry::supplierLastPrice(int row)
{
    // Returns the price last paid to this supplier for the goods and, as a side effect, writes
    // that line's prices, discount and rate to the row. A result of 0 sends priceNewLine() to the
    // goods' own price.
    RecordSet& lines = m_doc.lines();
    const QString supplier = m_doc.text(m_doc.descriptor().partnerFieldOrDefault());
    const QString goods = lines.row(row).text(QStringLiteral("SPBM"));
    if (supplier.isEmpty() || goods.isEmpty())
        return Decimal();
    // Table names cannot be bound as parameters, so they pass through checkedIdentifier before
    // they join the statement. The newest bill wins, and the higher ID decides between bills with
    // the same date.
    const QString sql = QStringLiteral("select M.YJ,M.YJ_HS,M.DJ,M.DJ_HS,M.ZK,M.RT from ")
        + db::Dialect::checkedIdentifier(rules().lastPriceHeaderTable) + QStringLiteral(" Z join ")
        + db::Dialect::checkedIdentifier(rules().lastPriceLineTable)
        + QStringLiteral(" M on Z.ID=M.ID where Z.DWBM=? and M.SPBM=? order by Z.RQ desc,Z.ID desc")
        + m_db.dialect().limit(1);
    db::Query q = m_db.query(sql, {supplier, goods});
    if (!q.next())
        return Decimal();
    {
        BillDocument::RecalcGuard quiet(m_doc);
        // All six are copied as they were, not derived from each other, so the earlier prices
        // return without new rounding.
        for (const char* f : {"YJ", "YJ_HS", "ZK", "DJ", "DJ_HS", "RT"}) {
            const QString field = QString::fromLatin1(f);
            set(row, field, QVariant::fromValue(q.decimal(field)));
        }
    }
    // The query still stands on its row. The field returned is the one the purchase rule names, so
    // a bill with 0 in that field does not count as a last price.
    return q.decimal(priceRuleField(m_state.purchasePriceRule));
}

// Puts the three sale prices on the line as proposals; fields the kind lacks are skipped by set().
void LineEntry::proposeSalePrices(int row, const QVariant& pfj, const QVariant& lsj, const QVariant& hyj)
{
    QVariant prices[3] = {pfj, lsj, hyj};
    const QString store = warehouse();
    if (m_perStoreSalePrices && !store.isEmpty()) {
        db::Query q = m_db.query(QStringLiteral("select PFJ,LSJ,HYJ from SP_PRICE where CKBM=? and SPBM=?"),
                                 {store, m_doc.lines().row(row).text(QStringLiteral("SPBM"))});
        // A store row replaces all three prices together, including those that are 0 in it; they
        // are not mixed with the goods' own prices.
        if (q.next()) {
            prices[0] = QVariant::fromValue(q.decimal(QStringLiteral("PFJ")));
            prices[1] = QVariant::fromValue(q.decimal(QStringLiteral("LSJ")));
            prices[2] = QVariant::fromValue(q.decimal(QStringLiteral("HYJ")));
        }
    }
    BillDocument::RecalcGuard quiet(m_doc);
    set(row, QStringLiteral("PFJ"), prices[0]);
    set(row, QStringLiteral("LSJ"), prices[1]);
    set(row, QStringLiteral("HYJ"), prices[2]);
}

// --- import ----------------------------------------------------------------------------------------

void LineEntry::completeImported(int fromRow)
{
    // Completes rows an import has just added, from `fromRow` to the end. What the sheet supplied
    // goes first: only empty texts and zero prices or amounts are filled in.
    RecordSet& lines = m_doc.lines();
    if (fromRow < 0)
        fromRow = 0;
    if (fromRow >= lines.rowCount())
        return;
    const LinePriceSource source = rules().price;
    // The field whose value decides whether a row came with a price; it follows the same rules as
    // a line entered by hand.
    QString priceField = QStringLiteral("DJ");
    if (source == LinePriceSource::PurchaseRule)
        priceField = priceRuleField(m_state.purchasePriceRule);
    else if (source == LinePriceSource::SaleColumn)
        priceField = priceRuleField(m_state.salePriceRule);
    const bool priced = source != LinePriceSource::None && has(priceField);
    // Lines with an HJ column carry an amount including tax, which a sheet may leave out although
    // it gives JE.
    const bool taxed = has(QStringLiteral("HJ"));

    // A sheet names the same goods and colours many times: each is read once
    // (the goods by one prepared statement, inactive goods included).
    struct Goods {
        QList<std::pair<QString, QVariant>> fields; // line field, value
        Decimal base;                               // the price a line of 0 takes
    };
    // An unknown code is remembered as an empty entry, so it is queried once as well.
    QHash<QString, std::optional<Goods>> goodsByCode;
    const QString column =
        salePriceColumn(m_salePriceColumn.isEmpty() ? rules().salePriceColumn : m_salePriceColumn);
    // Must name each goods column that goodsFields() lists, apart from BM, plus the columns the
    // base price is read from.
    const QString goodsSql = QStringLiteral("select MC,PZMC,CDMC,SXBM,SXMC,JLDW,JJ,GZJ,") + column
        + QStringLiteral(" from BM_SP where BM=?");
    // The reference points into the hash and holds only until the next insertion. The loop below
    // asks once per row and finishes with the result before it asks again.
    const auto goodsOf = [&](const QString& code) -> const std::optional<Goods>& {
        auto it = goodsByCode.find(code);
        if (it != goodsByCode.end())
            return *it;
        std::optional<Goods> found;
        db::Query q = m_db.query(goodsSql, {code});
        if (q.next()) {
            Goods g;
            // SPBM is left out because it is the search key: the line has it already and the
            // select does not return it.
            for (const auto& [lineField, goodsField] : goodsFields())
                if (lineField != QLatin1String("SPBM"))
                    g.fields.append({lineField, q.value(goodsField)});
            if (source == LinePriceSource::SaleColumn) {
                g.base = q.decimal(column);
            } else {
                const Decimal gzj = q.decimal(QStringLiteral("GZJ"));
                g.base = gzj.isZero() ? q.decimal(QStringLiteral("JJ")) : gzj;
            }
            found = g;
        }
        return *goodsByCode.insert(code, found);
    };
    // One map for each direction. Names and codes that were not found are kept with an empty
    // value, so they are not looked up again.
    QHash<QString, QString> colourCodes; // by name
    QHash<QString, QString> colourNames; // by code
    const QString colours = QStringLiteral("BM_YS");

    {
        BillDocument::RecalcGuard quiet(m_doc);
        RecordSet::Batch batch(lines);
        for (int r = fromRow; r < lines.rowCount(); ++r) {
            const QString code = lines.row(r).text(QStringLiteral("SPBM"));
            // A row without a goods code is left exactly as it was imported.
            if (code.isEmpty())
                continue;
            const std::optional<Goods>& goods = goodsOf(code);
            if (goods)
                for (const auto& [field, value] : goods->fields)
                    if (lines.row(r).text(field).isEmpty())
                        set(r, field, value);
            const QString colourCode = lines.row(r).text(QStringLiteral("YSBM"));
            const QString colourName = lines.row(r).text(QStringLiteral("YSMC"));
            // Whichever half of the colour is missing is found from the other. Rows with both or
            // neither are left alone, and so is a colour the table does not know.
            if (colourCode.isEmpty() && !colourName.isEmpty()) {
                if (!colourCodes.contains(colourName))
                    colourCodes.insert(colourName, getCodeByName(m_db, colours, colourName));
                if (const QString bm = colourCodes.value(colourName); !bm.isEmpty())
                    set(r, QStringLiteral("YSBM"), bm);
            } else if (!colourCode.isEmpty() && colourName.isEmpty()) {
                if (!colourNames.contains(colourCode))
                    colourNames.insert(colourCode, getNameByCode(m_db, colours, colourCode));
                if (const QString mc = colourNames.value(colourCode); !mc.isEmpty())
                    set(r, QStringLiteral("YSMC"), mc);
            }
            if (!goods || !priced)
                continue;
            // Also used for a row that has a price but no amount: the price then stays and just
            // the rest is derived from it.
            const auto priceFromGoods = [&] {
                if (lines.row(r).decimal(priceField).isZero())
                    lines.setDecimal(r, priceField, goods->base);
                if (source == LinePriceSource::PurchaseRule || source == LinePriceSource::SaleColumn)
                    recalcLinePrices(lines, r,
                                     source == LinePriceSource::PurchaseRule ? PriceMode::Purchase : PriceMode::Sale,
                                     true, m_billDiscount, m_state.defaultTaxRate, m_state);
                else
                    repriceLines(r, r);
            };
            // In a taxed kind, price 0 takes the base price; price 10 with JE 0 keeps 10 and
            // derives the amounts; JE 100 with SE 13 and HJ 0 gives HJ 113. Lines without HJ that
            // have a price keep their imported amounts.
            if (lines.row(r).decimal(priceField).isZero()) {
                priceFromGoods();
            } else if (taxed) {
                const Decimal je = lines.row(r).decimal(QStringLiteral("JE"));
                if (je.isZero())
                    priceFromGoods();
                else if (lines.row(r).decimal(QStringLiteral("HJ")).isZero())
                    lines.setDecimal(r, QStringLiteral("HJ"),
                                     roundMoney(QStringLiteral("价税合计"), je + lines.row(r).decimal(QStringLiteral("SE")),
                                                &m_ui));
            }
        }
    }
    // Done once after the loop, because the guard has kept the hooks quiet for all rows.
    recalcTotals();
}

// Tests each row of a sheet before it becomes a line; an empty text accepts the row, any other
// text is the reason for refusing it.
ImportRowRules LineEntry::importRules() const
{
    ImportRowRules rules;
    rules.skipRefused = true;
    // The function is handed out and may be called after this object is gone, so it holds the
    // database pointer and not `this`. The database must outlive it.
    db::Database* db = &m_db;
    // Shared ownership lets copies of the function use one cache, so each goods code is queried
    // once for the whole import.
    auto known = std::make_shared<QHash<QString, bool>>(); // goods code -> exists
    rules.check = [db, known](QVariantMap& values) -> QString {
        QString goods;
        // The loop has no step of its own: erase() already returns the next entry, so that branch
        // continues without the increment at the end.
        for (auto it = values.begin(); it != values.end();) {
            if (it.key().compare(QLatin1String("SPBM"), Qt::CaseInsensitive) == 0) {
                goods = it.value().toString().trimmed();
                // The trimmed code is written back, so the line stores the same text that is
                // checked below.
                it.value() = goods;
            } else if (it.key().compare(QLatin1String("CHKH"), Qt::CaseInsensitive) == 0) {
                const QString serial = normalSerial(it.value().toString());
                // A control character refuses the whole row at once, before its goods code is
                // looked up.
                if (serialHasControl(serial))
                    return serialControlRefusal();
                if (serial.isEmpty()) {
                    // An empty serial is removed from the row, not passed on as an empty value.
                    it = values.erase(it);
                    continue;
                }
                it.value() = serial;
            }
            ++it;
        }
        // Catches both a sheet without the column and a blank cell, since `goods` is empty in
        // either case.
        if (goods.isEmpty())
            return QStringLiteral("[商品编码]不能为空！");
        auto found = known->constFind(goods);
        // Only the existence of the code is asked for, so inactive goods pass, in line with
        // completeImported(), which reads them too.
        if (found == known->cend())
            found = known->insert(goods, db->query(QStringLiteral("select BM from BM_SP where BM=?"), {goods}).next());
        return *found ? QString() : QStringLiteral("[商品编码]的值[%1]不存在！").arg(goods);
    };
    return rules;
}

// Turns a setting into one of four field names, ignoring case and outer blanks: " yj_hs " gives
// YJ_HS. An empty or unknown rule gives DJ. The result comes from the fixed list and not from the
// setting's own text, so callers can use it as a field name.
QString priceRuleField(const QString& rule)
{
    for (const char* f : {"YJ", "DJ", "YJ_HS", "DJ_HS"})
        if (rule.trimmed().compare(QLatin1String(f), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(f);
    return QStringLiteral("DJ");
}

} // namespace lc::bills
