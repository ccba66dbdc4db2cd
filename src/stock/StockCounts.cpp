/*
 * Turns a physical stock count into a bill of differences against the book (KC_KCDTB) and posts
 * them. The count starts either as preparation rows, typed, scanned or imported and then stored in
 * PDD_FB, or as a copy of the book itself; a generator writes the bill's lines from one of the
 * two. The preparation generator reads the stored table, so rows must be saved before it runs. On
 * a line, SPSL is the count, ZMSL the book, SL and JE the difference, and FLAG decides whether it
 * counts in totals, print and approval. The approval's save drops unselected lines before the
 * posting runs.
 */
#include "stock/StockCounts.h"
#include "core/db/DbError.h"

#include "bills/ApprovalEffects.h"
#include "bills/BillDocument.h"
#include "bills/BillTotals.h"
#include "bills/OpeningBills.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/Rounding.h"
#include "core/db/Database.h"
#include "core/db/Dialect.h"
#include "core/db/Transaction.h"
#include "engines/LinePricing.h"
#include "engines/StockPosting.h"
#include "masterdata/GoodsLookups.h"
#include "stock/StockBills.h"

#include <QHash>
#include <algorithm>

namespace lc::stock {

using namespace lc::bills;

namespace {

const QString kFLAG = QStringLiteral("FLAG");
const QString kT = QStringLiteral("T");

// Anything but exactly "T" is unselected, an empty FLAG included.
bool selected(const RecordRow& line)
{
    return line.text(kFLAG) == kT;
}

// The document's switch "skip the book check" (off unless set): a window
// setting kept with the document, so it goes with it.
const QString kBookUnchecked = QStringLiteral("CountBookUnchecked");

// The line of a count: the goods fields of a BM_SP row (S.*).
void fillGoods(RecordSet& lines, int r, const db::Query& q, const QString& codeColumn)
{
    lines.setValue(r, QStringLiteral("SPBM"), q.value(codeColumn));
    for (const char* f : {"SPMC", "PZMC", "CDMC", "SXBM", "SXMC", "JLDW", "HWBH"}) {
        const QString field = QString::fromLatin1(f);
        // The caller's select decides which goods columns exist; a column it lacks is skipped and
        // the line's field stays as it was.
        if (q.record().indexOf(field) >= 0)
            lines.setValue(r, field, q.value(field));
    }
}

// One price column of one goods from BM_SP; 0 when the goods has no row there. The column name is
// built into the SQL text, where a bound parameter can't stand, hence checkedIdentifier.
Decimal goodsField(db::Database& db, const QString& field, const QString& goods)
{
    db::Query q = db.query(QStringLiteral("select ") + db::Dialect::checkedIdentifier(field)
                               + QStringLiteral(" as P from BM_SP where BM=?"),
                           {goods});
    return q.next() ? q.decimal(QStringLiteral("P")) : Decimal();
}

// Extends a query that must already have a where clause and name BM_SP as S. It appends to params
// in the order of its own "?" marks, so a caller adds parameters for later marks only after this
// call.
void appendCategoryAndLocation(db::Database& db, QString& sql, db::Params& params, const QString& category,
                               const QString& location)
{
    if (!location.trimmed().isEmpty()) {
        sql += QStringLiteral(" and ") + db.dialect().likeCi(QStringLiteral("S.HWBH"));
        params << db::Dialect::likePattern(location.trimmed(), db::LikeMatch::StartsWith);
    }
    // Category codes nest by length, so matching the start takes the sub-categories too: "01" also
    // finds "0102". The "all" row adds no condition.
    if (!category.isEmpty() && category != allRowCode()) {
        sql += QStringLiteral(" and ") + db.dialect().likeCi(QStringLiteral("S.LB"));
        params << db::Dialect::likePattern(category, db::LikeMatch::StartsWith);
    }
}

// Asks before a generator replaces lines; then empties them.
bool clearForGenerator(BillDocument& doc, Interaction& ui)
{
    // Call this after countMayGenerate: the delete hook refuses on an approved bill, and the loop
    // below ends only when the rows really go. An empty bill is cleared without a question.
    RecordSet& lines = doc.lines();
    if (lines.rowCount() > 0
        && !ui.ask(QStringLiteral("提示："), QStringLiteral("您确信要重新生成该盘点单明细吗?"), false))
        return false;
    while (lines.rowCount() > 0)
        lines.deleteRow(lines.rowCount() - 1);
    return true;
}

// Runs after the generator's guard and batch have ended, since the line hooks were kept quiet
// while lines were written and the totals are still those of the old lines.
void finishGenerator(BillDocument& doc, Interaction& ui)
{
    if (doc.lines().rowCount() > 0)
        doc.lines().setCurrentRow(0);
    recalcCountTotals(doc, &ui);
}

// The posting: every selected line's SL and JE into its stock row; first,
// while approving with the check on, every row must still hold ZMSL.
ApprovalEffect countPosting()
{
    return [](ApprovalContext& ctx) {
        const RecordSet& lines = ctx.doc.lines();
        // FLAG is not tested in this posting. It relies on the descriptor's check, which has
        // deleted the unselected lines at the approval's save.
        const QList<int> order = ctx.doc.descriptor().approvalRows(lines.rowCount());
        const QString warehouse = ctx.doc.text(QStringLiteral("CKBM"));
        // The comparison covers all lines before a movement is built, so one changed stock row
        // refuses the whole approval. Taking an approval back skips it, because by then the stock
        // already contains the posted differences.
        if (ctx.approve && countBookCheck(ctx.doc)) {
            for (int r : order) {
                const RecordRow line = lines.row(r);
                if (line.text(QStringLiteral("SPBM")).isEmpty())
                    continue;
                db::Query q = ctx.db.query(
                    QStringLiteral("select KCSL from KC_KCDTB where CKBM=? and SPBM=? and YSBM=? and CHKH=?"),
                    {warehouse, line.text(QStringLiteral("SPBM")), line.text(QStringLiteral("YSBM")),
                     line.text(QStringLiteral("CHKH"))});
                // A stock row that doesn't exist counts as quantity 0, which is what a goods
                // counted without any book stock expects.
                const Decimal now = q.next() ? q.decimal(QStringLiteral("KCSL")) : Decimal();
                if (now != line.decimal(QStringLiteral("ZMSL")))
                    throw PostingRefused(countBookChangedMessage(now));
            }
        }
        // All movements go in the direction In, and the sign of SL tells surplus from loss: a book
        // of 10 and a count of 8 give -2 into stock. Taking the approval back posts the same
        // movements reversed.
        QList<StockMovement> moves;
        for (int r : order) {
            // A serial counted into stock is refused when it is in stock
            // elsewhere (as on every bill).
            StockMovement m = stockLineMovement(ctx.doc, r, QStringLiteral("CKBM"), StockDirection::In,
                                                QStringLiteral("JE"));
            moves << (ctx.approve ? m : m.reversed());
        }
        // Left out when the approval is taken back, as that puts no newly counted serials into
        // stock.
        if (ctx.approve)
            refuseControlSerials(moves);
        StockPosting(ctx.db, StockRules::from(ctx.state, &ctx.ui)).post(moves, ctx.actionText);
    };
}

// A selected line: the goods must have the colour and serial it needs (an
// unselected one is never posted and goes at the approval).
QString countLineMissing(const BillDocument& doc, int r)
{
    const RecordRow line = doc.lines().row(r);
    QString missing;
    if (!selected(line))
        return missing;
    if (canEnterSerialNo(line, nullptr, false) && line.text(QStringLiteral("CHKH")).isEmpty())
        missing = QStringLiteral("串号卡号");
    // Runs second and overwrites the first result, so a line that lacks both serial and colour is
    // reported for its colour.
    if (canEnterColour(line, nullptr, false) && line.text(QStringLiteral("YSBM")).isEmpty())
        missing = QStringLiteral("颜色");
    return missing;
}

// Wires the rules that keep a line's difference and the header totals in step while the user
// edits. The hooks hold a pointer to doc and a reference to ui, so both must outlive them.
void attachCountHooks(BillDocument& doc, Interaction& ui)
{
    RecordSet& lines = doc.lines();
    BillDocument* pdoc = &doc;
    // The lines are counts of one warehouse: another one empties them, after
    // a Yes when there are any; a No keeps the warehouse.
    doc.header().beforeChange({QStringLiteral("CKBM")}, [pdoc, &ui](RecordSet&, const FieldChange&) {
        if (pdoc->lines().rowCount() == 0 || ui.ask(QStringLiteral("提示："), countWarehouseQuestion(), false))
            return Verdict::accept();
        return Verdict::refuse();
    });
    // Runs only once the question above was accepted or not needed, and empties the lines of the
    // former warehouse.
    doc.header().afterChange({QStringLiteral("CKBM")}, [pdoc, &ui](RecordSet&, const FieldChange&) {
        RecordSet& rows = pdoc->lines();
        if (rows.rowCount() == 0)
            return;
        {
            // Keeps the line hooks from recomputing totals during the deletes; the scope closes
            // first, then one recalculation covers them all.
            BillDocument::RecalcGuard quiet(*pdoc);
            RecordSet::Batch batch(rows);
            while (rows.rowCount() > 0)
                rows.deleteRow(rows.rowCount() - 1);
        }
        recalcCountTotals(*pdoc, &ui);
    });
    // The number is the row count after the insert, so the third line added to an empty bill gets
    // 3.
    lines.afterInsert([](RecordSet& set, int r) { set.setValue(r, QStringLiteral("XH"), set.rowCount()); });
    // Together with the delete hook below this fixes the set of lines once the bill is approved.
    lines.beforeInsert([pdoc](RecordSet&, int) { return pdoc->isApproved() ? Verdict::refuse() : Verdict::accept(); });
    lines.beforeDelete([pdoc](RecordSet&, int) { return pdoc->isApproved() ? Verdict::refuse() : Verdict::accept(); });
    // 选择 holds T or F.
    lines.beforeChange({kFLAG}, [](RecordSet&, const FieldChange& c) {
        // An empty value passes as well and leaves the line unselected.
        const QString v = c.newValue.toString();
        return v == kT || v == QLatin1String("F") || v.isEmpty() ? Verdict::accept()
                                                                 : Verdict::refuse(QStringLiteral("[选择]只能是T或F！"));
    });
    // A counted quantity selects the line and gives the difference.
    lines.afterChange({QStringLiteral("SPSL")}, [pdoc, &ui](RecordSet& set, const FieldChange& c) {
        // The generators and fillCountLineFromStock write SPSL themselves under a RecalcGuard and
        // decide on SL and JE on their own; without this test the hook would overwrite their
        // choice.
        if (!pdoc->recalcAllowed())
            return;
        const RecordRow row = set.row(c.row);
        // With ZMSL 10, SPSL 8 and DJ 2.50 the difference SL is -2 and JE is -5.00. Typing a count
        // equal to the book also selects the line, with a difference of 0.
        const Decimal diff = row.decimal(QStringLiteral("SPSL")) - row.decimal(QStringLiteral("ZMSL"));
        set.setValue(c.row, kFLAG, kT);
        set.setDecimal(c.row, QStringLiteral("SL"), diff);
        set.setDecimal(c.row, QStringLiteral("JE"),
                       roundMoney(QStringLiteral("盈亏金额"), row.decimal(QStringLiteral("DJ")) * diff, &ui));
        // Needed besides the hook on FLAG and JE: when DJ is 0, JE can stay the same while SL, and
        // with it ZSL, has changed.
        recalcCountTotals(*pdoc, &ui);
    });
    lines.afterChange({QStringLiteral("DJ")}, [pdoc, &ui](RecordSet& set, const FieldChange& c) {
        if (!pdoc->recalcAllowed())
            return;
        const RecordRow row = set.row(c.row);
        // A null SL means that no difference was worked out for this line yet, so a new price must
        // not give it an amount. Otherwise writing JE is enough, since the hook on JE below renews
        // the totals.
        if (row.isNull(QStringLiteral("SL")))
            return;
        set.setDecimal(c.row, QStringLiteral("JE"),
                       roundMoney(QStringLiteral("盈亏金额"),
                                  row.decimal(QStringLiteral("DJ")) * row.decimal(QStringLiteral("SL")), &ui));
    });
    // Covers a line ticked or unticked by hand and an amount that changed through the price.
    // recalcCountTotals writes only header fields, so it doesn't set this hook off again.
    lines.afterChange({kFLAG, QStringLiteral("JE")}, [pdoc, &ui](RecordSet&, const FieldChange&) {
        if (pdoc->recalcAllowed())
            recalcCountTotals(*pdoc, &ui);
    });
}

// Starts from the common one-warehouse kind and replaces what a count does differently; what isn't
// set here keeps the value stockBillKind gave it.
BillDescriptor makeCount()
{
    BillDescriptor d = stockBillKind("PDD", "盘点单");
    // The count has no summary box.
    d.hotKeys.erase(std::remove_if(d.hotKeys.begin(), d.hotKeys.end(),
                                   [](const BillHotKey& k) { return k.command == 351; }),
                    d.hotKeys.end());
    d.totals = {{QStringLiteral("SL"), QString(), QString(), FooterFormat::Quantity},
                {QStringLiteral("JE"), QString(), QString(), FooterFormat::Money}};
    d.recalcTotals = [](BillDocument& doc) { recalcCountTotals(doc, nullptr); };
    d.lineMissing = countLineMissing;
    d.newBillDefaults = [](BillDocument& doc, const LoginState& state) {
        doc.setValue(QStringLiteral("CKBM"), state.defaultWarehouse);
        setOperatorDefaults(doc, state);
    };
    // The shared beforeSave must be taken out before the next statement replaces it, because the
    // new one calls it.
    const auto summary = d.beforeSave;
    d.beforeSave = [summary](BillDocument& doc) {
        // The shared summary names the first goods line, so it is built only when there is a line.
        if (doc.lines().rowCount() > 0)
            summary(doc);
        // Totals are worked out again at the save itself, so the stored header matches the lines
        // even after changes made under a guard.
        recalcCountTotals(doc, nullptr);
    };
    // The approval's save removes the unselected lines for good; a plain
    // save keeps a count in progress as it is.
    d.checks = {[](const BillCheckContext& ctx) -> BillRefusal {
        if (ctx.reason != SaveReason::Approval)
            return {};
        RecordSet& lines = ctx.doc.lines();
        // Goes from the last row up, so a delete doesn't shift the rows still to be tested. The
        // check itself refuses nothing.
        for (int r = lines.rowCount() - 1; r >= 0; --r)
            if (!selected(lines.row(r)))
                lines.deleteRow(r);
        return {};
    }};
    // Printing follows the same rule as totals and posting: an unselected line is left off the
    // paper.
    d.printedLine = [](const RecordRow& line) { return selected(line); };
    d.printTitle = QStringLiteral("盘点单");
    d.attachHooks = [](BillDocument& doc, db::Database&, const LoginState&, Interaction& ui) { attachCountHooks(doc, ui); };
    d.effects = {countPosting()};
    d.lineEntry.price = LinePriceSource::StockCost;
    d.lineEntry.serials = SerialSource::Stock;
    d.lineEntry.stockJoin = false;
    d.lineEntry.refuseFeeGoods = false;
    return d;
}

} // namespace

// Built on the first call and then shared; the reference stays valid for the rest of the run.
const BillDescriptor& countBill()
{
    static const BillDescriptor d = makeCount();
    return d;
}

// Shares the transfer's table of price kinds, so an empty or unknown option gives CBJJ, the stock
// cost.
QString countValuationField(const QString& option)
{
    const QString field = transferPriceField(option);
    return field;
}

// Without a row in GG_XTBL the option is empty, and the count is then valued at cost.
QString readCountValuationField(db::Database& db)
{
    db::Query q = db.query(QStringLiteral("select DJ_PDD from GG_XTBL"));
    return countValuationField(q.next() ? q.text(QStringLiteral("DJ_PDD")) : QString());
}

void setCountBookCheck(BillDocument& doc, bool check)
{
    // Stored the other way round: the flag means "don't check", so a document on which it was
    // never set has the check on.
    doc.setFlag(kBookUnchecked, !check, BillDocument::FlagLife::Window);
}

bool countBookCheck(const BillDocument& doc)
{
    return !doc.flag(kBookUnchecked);
}

QString countWarehouseQuestion()
{
    return QStringLiteral("更换仓库将清空该盘点单的全部明细，您确信要更换[仓库]吗?");
}

// Both ways out that the text offers work: an unselected line is deleted before the posting
// compares, and a new generation reads ZMSL afresh.
QString countBookChangedMessage(const Decimal& stockQuantity)
{
    return QStringLiteral("当前行商品的[帐面数量]发生变化，其值(即当前库存数量)为") + stockQuantity.normalized().toString()
           + QStringLiteral("。\n\n建议在该盘点单中取消选择该商品或重新生成盘点单。");
}

// Common gate of both generators. A closed or approved bill is turned down silently, a missing
// warehouse with a message; either way the existing lines are still untouched.
bool countMayGenerate(const BillDocument& doc, Interaction& ui)
{
    if (!doc.isOpen() || doc.isApproved())
        return false;
    if (doc.text(QStringLiteral("CKBM")).isEmpty()) {
        ui.message(QStringLiteral("提示："), QStringLiteral("请先填写[仓库]！"), MsgIcon::Warning);
        return false;
    }
    return true;
}

// Writes lines only for goods whose count differs from the book. Returns -1 when refused or
// cancelled with the old lines kept, otherwise the number of lines written; 0 means that no
// difference was found, and the bill is then empty.
int generateCountFromPreparation(db::Database& db, BillDocument& doc, const QString& valuationField, Interaction& ui)
{
    if (!countMayGenerate(doc, ui) || !clearForGenerator(doc, ui))
        return -1;
    const QString warehouse = doc.text(QStringLiteral("CKBM"));
    const bool byCost = valuationField == QLatin1String("CBJJ");
    RecordSet& lines = doc.lines();
    int written = 0;
    {
        BillDocument::RecalcGuard quiet(doc);
        RecordSet::Batch batch(lines);
        // The rows are read first: one connection runs one statement at a time.
        RecordSet prepared;
        prepared.open(db, QStringLiteral("select * from PDD_FB where CKBM=? order by XH"), {warehouse});
        // A goods counted in several rows (scanned at two places) is compared
        // with its book once, with the sum of its rows; it keeps the place and
        // the fields of its first row.
        QList<std::pair<int, Decimal>> counted; // first row, summed quantity
        // Maps a goods code to its place in "counted", not to its row in "prepared". Rows A 3, B
        // 2, A 4 give counted = (row 0, 7), (row 1, 2) and byGoods A to 0, B to 1.
        QHash<QString, qsizetype> byGoods;
        for (int p = 0; p < prepared.rowCount(); ++p) {
            const RecordRow prep = prepared.row(p);
            const QString goods = prep.text(QStringLiteral("SPBM"));
            if (goods.isEmpty())
                continue;
            const auto at = byGoods.constFind(goods);
            if (at == byGoods.constEnd()) {
                byGoods.insert(goods, counted.size());
                counted.append({p, prep.decimal(QStringLiteral("SPSL"))});
            } else {
                counted[*at].second = counted[*at].second + prep.decimal(QStringLiteral("SPSL"));
            }
        }
        for (const auto& [p, quantity] : counted) {
            const RecordRow prep = prepared.row(p);
            const QString goods = prep.text(QStringLiteral("SPBM"));
            Decimal left = quantity;
            // A sale price belongs to the goods and is read once here. A cost belongs to the stock
            // row and is taken there, so by cost a goods without stock rows gets DJ and JE 0.
            const Decimal price = byCost ? Decimal() : goodsField(db, valuationField, goods);
            struct StockRow {
                QString colour, colourName, serial;
                Decimal quantity, cost, amount;
            };
            QList<StockRow> stock;
            Decimal book;
            // Rows at zero are left out, negative ones stay in the book sum. The order by colour
            // and serial settles which row comes last and therefore takes the difference below.
            db::Query q = db.query(QStringLiteral("select YSBM,YSMC,CHKH,KCSL,CBJJ,KCJE from KC_KCDTB where CKBM=? "
                                                  "and SPBM=? and KCSL<>0 order by YSBM,CHKH"),
                                   {warehouse, goods});
            while (q.next()) {
                stock.append({q.text(QStringLiteral("YSBM")), q.text(QStringLiteral("YSMC")),
                              q.text(QStringLiteral("CHKH")), q.decimal(QStringLiteral("KCSL")),
                              q.decimal(QStringLiteral("CBJJ")), q.decimal(QStringLiteral("KCJE"))});
                book = book + stock.last().quantity;
            }
            // Compared as a whole per goods, because preparation rows have no colour or serial.
            // Equal totals write no line, however the stock is spread over its rows.
            if (book == left)
                continue;
            // Begins a selected line with the goods fields of the first preparation row. "written"
            // counts lines, so a goods with three stock rows adds 3.
            auto newLine = [&]() {
                const int r = lines.appendRow();
                for (const char* f : {"SPBM", "SPMC", "PZMC", "CDMC", "SXBM", "SXMC", "JLDW", "HWBH"})
                    lines.setValue(r, QString::fromLatin1(f), prep.value(QString::fromLatin1(f)));
                lines.setValue(r, kFLAG, kT);
                ++written;
                return r;
            };
            // Nothing in the book: the whole count is surplus, so SL equals SPSL and ZMSL stays
            // unset.
            if (stock.isEmpty()) {
                const int r = newLine();
                lines.setDecimal(r, QStringLiteral("DJ"), price);
                lines.setDecimal(r, QStringLiteral("SPSL"), left);
                lines.setDecimal(r, QStringLiteral("SL"), left);
                lines.setDecimal(r, QStringLiteral("JE"), roundMoney(QStringLiteral("盈亏金额"), price * left, &ui));
                continue;
            }
            for (int i = 0; i < stock.size(); ++i) {
                const StockRow& s = stock.at(i);
                const int r = newLine();
                const Decimal p = byCost ? s.cost : price;
                lines.setValue(r, QStringLiteral("YSBM"), s.colour);
                lines.setValue(r, QStringLiteral("YSMC"), s.colourName);
                lines.setValue(r, QStringLiteral("CHKH"), s.serial);
                lines.setDecimal(r, QStringLiteral("DJ"), p);
                lines.setDecimal(r, QStringLiteral("ZMSL"), s.quantity);
                lines.setDecimal(r, QStringLiteral("KCJE"), s.amount);
                // All rows but the last are taken as counted in full and get no SL or JE; the last
                // one takes the rest. Stock rows of 5 and 3 with a count of 10: the first line
                // gets SPSL 5 and leaves 5, the last gets SPSL 5 against ZMSL 3 and SL 2, which is
                // 10 less the book of 8.
                if (i + 1 < stock.size()) {
                    lines.setDecimal(r, QStringLiteral("SPSL"), s.quantity);
                    left = left - s.quantity;
                } else {
                    const Decimal diff = left - s.quantity;
                    lines.setDecimal(r, QStringLiteral("SPSL"), left);
                    lines.setDecimal(r, QStringLiteral("SL"), diff);
                    lines.setDecimal(r, QStringLiteral("JE"), roundMoney(QStringLiteral("盈亏金额"), p * diff, &ui));
                }
            }
        }
    }
    finishGenerator(doc, ui);
    if (written == 0)
        ui.message(QStringLiteral("提示："),
                   QStringLiteral("盘点准备表中所有商品的实盘数量与帐面数量相同，恭喜你，盘点顺利完成！"));
    return written;
}

// Lists the warehouse's book as lines with SPSL equal to ZMSL, unselected and without a
// difference. Nothing is posted until the user enters a count, which selects the line through the
// SPSL hook. Returns -1 when refused or cancelled, otherwise the lines written.
int generateCountFromBook(db::Database& db, BillDocument& doc, const CountBookFilter& filter,
                          const QString& valuationField, Interaction& ui)
{
    if (!countMayGenerate(doc, ui) || !clearForGenerator(doc, ui))
        return -1;
    const QString field = db::Dialect::checkedIdentifier(valuationField);
    // The price comes out as P in both cases: the cost from the stock row K, a sale price from the
    // goods row S.
    const bool byCost = field == QLatin1String("CBJJ");
    QString sql = QStringLiteral("select S.BM,S.MC as SPMC,S.PZMC,S.CDMC,S.SXBM,S.SXMC,S.JLDW,S.HWBH,")
                  + (byCost ? QStringLiteral("K.CBJJ") : QStringLiteral("S.") + field)
                  + QStringLiteral(" as P,K.YSBM,K.YSMC,K.CHKH,K.KCSL,K.KCJE from BM_SP S,KC_KCDTB K "
                                   "where S.BM=K.SPBM and K.CKBM=?");
    // Parameters follow the "?" marks from left to right: the warehouse first, then whatever the
    // category and location conditions add.
    db::Params params{doc.text(QStringLiteral("CKBM"))};
    if (!filter.withNonPositive)
        sql += QStringLiteral(" and K.KCSL>0");
    appendCategoryAndLocation(db, sql, params, filter.category, filter.location);
    sql += QStringLiteral(" order by S.LB,S.BM,K.YSBM,K.CHKH");
    db::Query q = db.query(sql, params);
    RecordSet& lines = doc.lines();
    int written = 0;
    {
        BillDocument::RecalcGuard quiet(doc);
        RecordSet::Batch batch(lines);
        // The query is still being read while lines are added, so the loop body must not start
        // another statement on this connection.
        while (q.next()) {
            const int r = lines.appendRow();
            fillGoods(lines, r, q, QStringLiteral("BM"));
            for (const char* f : {"YSBM", "YSMC", "CHKH"})
                lines.setValue(r, QString::fromLatin1(f), q.value(QString::fromLatin1(f)));
            lines.setDecimal(r, QStringLiteral("DJ"), q.decimal(QStringLiteral("P")));
            lines.setDecimal(r, QStringLiteral("ZMSL"), q.decimal(QStringLiteral("KCSL")));
            lines.setDecimal(r, QStringLiteral("SPSL"), q.decimal(QStringLiteral("KCSL")));
            lines.setDecimal(r, QStringLiteral("KCJE"), q.decimal(QStringLiteral("KCJE")));
            lines.setValue(r, kFLAG, QStringLiteral("F"));
            ++written;
        }
    }
    finishGenerator(doc, ui);
    return written;
}

// Changes FLAG alone; counts and differences survive, so unselecting and selecting again brings
// back the same totals. The guard saves a recalculation per line, and one follows at the end.
void selectCountLines(BillDocument& doc, bool on, Interaction* ui)
{
    if (!doc.isOpen() || doc.isApproved())
        return;
    RecordSet& lines = doc.lines();
    {
        BillDocument::RecalcGuard quiet(doc);
        RecordSet::Batch batch(lines);
        for (int r = 0; r < lines.rowCount(); ++r)
            lines.setValue(r, kFLAG, on ? kT : QStringLiteral("F"));
    }
    recalcCountTotals(doc, ui);
}

// Sums SL and JE over the selected lines into ZSL and ZJE. Selected lines with SL 2 and -5 beside
// an unselected one with 4 give ZSL -3. An approved bill is left alone, so its header keeps the
// posted totals.
void recalcCountTotals(BillDocument& doc, Interaction* ui)
{
    if (!doc.isOpen() || doc.isApproved())
        return;
    Decimal quantity;
    Decimal amount;
    const RecordSet& lines = doc.lines();
    for (int r = 0; r < lines.rowCount(); ++r) {
        const RecordRow line = lines.row(r);
        if (!selected(line))
            continue;
        quantity = quantity + line.decimal(QStringLiteral("SL"));
        amount = amount + line.decimal(QStringLiteral("JE"));
    }
    // The header writes run under a guard of their own, so callers needn't hold one.
    BillDocument::RecalcGuard quiet(doc);
    doc.header().setDecimal(0, QStringLiteral("ZSL"), roundMoney(QStringLiteral("总数量"), quantity, ui));
    doc.header().setDecimal(0, QStringLiteral("ZJE"), roundMoney(QStringLiteral("总金额"), amount, ui));
}

// Fills a line whose goods was just entered with its book values. A row out of range or without
// goods changes nothing. The header totals aren't renewed here; the next count entered or the save
// does that.
void fillCountLineFromStock(db::Database& db, BillDocument& doc, int row, const QString& valuationField)
{
    RecordSet& lines = doc.lines();
    if (row < 0 || row >= lines.rowCount())
        return;
    const RecordRow line = lines.row(row);
    const QString goods = line.text(QStringLiteral("SPBM"));
    if (goods.isEmpty())
        return;
    // The row of the line's colour and serial; a line without either takes
    // the goods' only stock row.
    RecordSet stock;
    stock.open(db, QStringLiteral("select YSBM,YSMC,CHKH,KCSL,CBJJ,KCJE from KC_KCDTB where CKBM=? and SPBM=?"),
               {doc.text(QStringLiteral("CKBM")), goods});
    int found = -1;
    const bool bare = line.text(QStringLiteral("YSBM")).isEmpty() && line.text(QStringLiteral("CHKH")).isEmpty();
    // Colour and serial must both be equal, and two empty values count as equal.
    for (int i = 0; i < stock.rowCount() && found < 0; ++i)
        if (stock.row(i).text(QStringLiteral("YSBM")) == line.text(QStringLiteral("YSBM"))
            && stock.row(i).text(QStringLiteral("CHKH")) == line.text(QStringLiteral("CHKH")))
            found = i;
    // With several stock rows a bare line stays unmatched, because picking one would be a guess.
    if (found < 0 && bare && stock.rowCount() == 1)
        found = 0;
    BillDocument::RecalcGuard quiet(doc);
    lines.setValue(row, kFLAG, kT);
    // A difference left from the line's former goods must not stay. The guard above matters here:
    // otherwise setting SPSL below would run the hook and write a difference again.
    lines.setValue(row, QStringLiteral("SL"), QVariant());
    lines.setValue(row, QStringLiteral("JE"), QVariant());
    // A sale price is set before the test for a stock row, so goods without stock get one too. The
    // cost can come only from a stock row and is set at the end.
    if (valuationField != QLatin1String("CBJJ"))
        lines.setDecimal(row, QStringLiteral("DJ"), goodsField(db, valuationField, goods));
    if (found < 0)
        return;
    const RecordRow s = stock.row(found);
    lines.setValue(row, QStringLiteral("YSBM"), s.value(QStringLiteral("YSBM")));
    lines.setValue(row, QStringLiteral("YSMC"), s.value(QStringLiteral("YSMC")));
    lines.setValue(row, QStringLiteral("CHKH"), s.value(QStringLiteral("CHKH")));
    lines.setDecimal(row, QStringLiteral("ZMSL"), s.decimal(QStringLiteral("KCSL")));
    // The count starts at the book quantity; the difference appears once the user changes it.
    lines.setDecimal(row, QStringLiteral("SPSL"), s.decimal(QStringLiteral("KCSL")));
    lines.setDecimal(row, QStringLiteral("KCJE"), s.decimal(QStringLiteral("KCJE")));
    if (valuationField == QLatin1String("CBJJ"))
        lines.setDecimal(row, QStringLiteral("DJ"), s.decimal(QStringLiteral("CBJJ")));
}

// --- preparation rows -------------------------------------------------------------------------

namespace {

const char* const kGoodsCopy[] = {"SPMC", "PZMC", "CDMC", "SXBM", "SXMC", "JLDW", "HWBH"};

void copyGoods(RecordSet& rows, int r, const RecordRow& goods)
{
    rows.setValue(r, QStringLiteral("SPBM"), goods.value(QStringLiteral("BM")));
    rows.setValue(r, QStringLiteral("SPMC"), goods.value(QStringLiteral("MC")));
    for (const char* f : kGoodsCopy) {
        const QString field = QString::fromLatin1(f);
        // The goods table calls the name MC, not SPMC; it was copied above, and a source row
        // needn't have a column SPMC.
        if (field != QLatin1String("SPMC"))
            rows.setValue(r, field, goods.value(field));
    }
}

// The order is a contract with savePreparationRows, which supplies CKBM and XH itself and reads
// the other values from index 2 on. A new column goes after these two.
const QStringList& preparationColumns()
{
    static const QStringList c = {QStringLiteral("CKBM"), QStringLiteral("XH"),   QStringLiteral("SPBM"),
                                  QStringLiteral("SPMC"), QStringLiteral("PZMC"), QStringLiteral("CDMC"),
                                  QStringLiteral("SXBM"), QStringLiteral("SXMC"), QStringLiteral("JLDW"),
                                  QStringLiteral("SPSL"), QStringLiteral("HWBH")};
    return c;
}

} // namespace

void openPreparationRows(db::Database& db, RecordSet& rows, const QString& warehouse)
{
    rows.open(db, QStringLiteral("select * from PDD_FB where CKBM=? order by XH"), {warehouse});
}

// Replaces the warehouse's stored list as a whole. Delete and inserts share one transaction, so a
// failure halfway doesn't commit a partial list; the rows on screen are reloaded only after
// success.
bool savePreparationRows(db::Database& db, RecordSet& rows, const QString& warehouse, Interaction& ui)
{
    try {
        db::Transaction tx(db);
        db.exec(QStringLiteral("delete from PDD_FB where CKBM=?"), {warehouse});
        db::RowInserter insert(db, QStringLiteral("PDD_FB"), preparationColumns());
        int xh = 0;
        for (int r = 0; r < rows.rowCount(); ++r) {
            const RecordRow row = rows.row(r);
            if (row.text(QStringLiteral("SPBM")).isEmpty())
                continue;
            // XH is given afresh without gaps: goods, blank, goods are stored as 1 and 2. The
            // warehouse comes from the argument, not from the row.
            QVariantList values{warehouse, ++xh};
            for (int i = 2; i < preparationColumns().size(); ++i)
                values << row.value(preparationColumns().at(i));
            insert.insert(values);
        }
        tx.commit();
    } catch (const std::exception& e) {
        ui.message(QStringLiteral("提示："), QStringLiteral("保存失败！原因：") + db::failureText(e),
                   MsgIcon::Warning);
        return false;
    }
    const int current = rows.currentRow();
    openPreparationRows(db, rows, warehouse);
    // Blank rows vanish at the reload, so the old position may lie past the end: row 4 of five
    // with two blanks becomes row 2 of three. An empty list has no valid range to clamp to and is
    // skipped.
    if (rows.rowCount() > 0)
        rows.setCurrentRow(qBound(0, current, rows.rowCount() - 1));
    ui.message(QStringLiteral("提示："), QStringLiteral("保存成功！"));
    return true;
}

namespace {
bool addPreparationGoodsBy(const PickerContext& ctx, RecordSet& rows, const QString& text, LookupBy by, bool scan)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || !rows.isOpen())
        return false;
    RecordSet matches;
    openLookupMatches(ctx.db, matches, goodsLookup(), t, by);
    if (matches.rowCount() == 0) {
        ctx.ui.message(QStringLiteral("提示："), QStringLiteral("无符合条件的商品！"), MsgIcon::Warning);
        return false;
    }
    if (matches.rowCount() > 1 && pickGoodsFromMatches(ctx, matches, QString()))
        return false;
    // Without a current row among the matches the first one is used.
    const RecordRow goods = matches.row(qMax(0, matches.currentRow()));
    int r = rows.currentRow();
    const bool currentHasGoods = r >= 0 && r < rows.rowCount() && !rows.row(r).text(QStringLiteral("SPBM")).isEmpty();
    // Scanning a goods that is already listed adds 1 to its row instead of adding a row. A current
    // row without goods is filled first, without this search; should the goods then stand in two
    // rows, the preparation generator sums them.
    if (scan && currentHasGoods) {
        const int found = rows.locate({QStringLiteral("SPBM")}, {goods.value(QStringLiteral("BM"))});
        if (found >= 0)
            return rows.setDecimal(found, QStringLiteral("SPSL"),
                                   rows.row(found).decimal(QStringLiteral("SPSL")) + Decimal(1));
        r = rows.appendRow();
    } else if (r < 0 || r >= rows.rowCount()) {
        r = rows.appendRow();
    }
    // Covers an append that gave no row.
    if (r < 0)
        return false;
    // Without scan this replaces the goods of the current row and leaves its SPSL as it is; a
    // scanned goods starts at 1.
    copyGoods(rows, r, goods);
    if (scan)
        rows.setDecimal(r, QStringLiteral("SPSL"), Decimal(1));
    return true;
}
} // namespace

bool addPreparationGoods(const PickerContext& ctx, RecordSet& rows, const QString& text, bool scan)
{
    return addPreparationGoodsBy(ctx, rows, text, LookupBy::Typed, scan);
}

bool pickPreparationGoods(const PickerContext& ctx, RecordSet& rows)
{
    QStringList selection;
    if (!rows.isOpen() || !chooseGoods(ctx, selection) || selection.isEmpty())
        return false;
    bool first = true;
    for (const QString& code : selection) {
        // The first goods chosen goes into the current row, the others into new ones. The new row
        // must be made current, since addPreparationGoodsBy writes to the current row.
        if (!first || rows.currentRow() < 0 || rows.currentRow() >= rows.rowCount())
            rows.setCurrentRow(rows.appendRow());
        first = false;
        addPreparationGoodsBy(ctx, rows, code, LookupBy::Code, false);
    }
    return true;
}

QString preparationHotKeyHint()
{
    return QStringLiteral("F1-输入焦点定位[商品编码] F2-输入焦点定位[商品条码] F3-选择商品 F4-搜索商品");
}

// Builds the text shown after an import: the number of rows taken, then one line for each kind of
// problem that occurred. Quantities taken as 1 are listed too, although those rows were imported.
QString CollectorImport::report() const
{
    QStringList parts{QStringLiteral("导入完成：共%1行。").arg(rows.size())};
    auto numbers = [](const QList<int>& list) {
        QStringList s;
        for (int n : list)
            s << QString::number(n);
        return s.join(QLatin1Char(','));
    };
    if (!defaultedQuantity.isEmpty())
        parts << QStringLiteral("数量为空或为0，按1计：第%1行。").arg(numbers(defaultedQuantity));
    if (!emptyBarcode.isEmpty())
        parts << QStringLiteral("条码为空，已跳过：第%1行。").arg(numbers(emptyBarcode));
    if (!unknown.isEmpty())
        parts << QStringLiteral("该条码无符合条件的商品与之对应，已跳过：") + unknown.join(QStringLiteral("；"));
    if (!malformed.isEmpty())
        parts << QStringLiteral("数量不是数值，已跳过：") + malformed.join(QStringLiteral("；"));
    return parts.join(QLatin1Char('\n'));
}

// Turns a sheet with the barcode in column 0 and the quantity in column 1 into rows with goods
// codes. A bad row is noted and skipped without stopping the rest, and nothing is written to the
// database.
CollectorImport readCollectorSheet(db::Database& db, const Sheet& sheet)
{
    CollectorImport result;
    // The first row that holds anything is the titles' row (an export of our
    // own may put an empty title row above it).
    int titles = 0;
    while (titles < sheet.rows.size()) {
        const SheetRow& row = sheet.rows.at(titles);
        if (std::any_of(row.begin(), row.end(), [](const SheetCell& c) { return !c.isEmpty(); }))
            break;
        ++titles;
    }
    // Indexes start at 0, while messages use the sheet's numbering from 1. With an empty row on
    // top and the titles at index 1, data starts at index 2 and is reported as row 3. In a sheet
    // without content the loop doesn't run.
    for (int i = titles + 1; i < sheet.rows.size(); ++i) {
        const int sheetRow = i + 1;
        const QString barcode = sheet.cell(i, 0).text.trimmed();
        if (barcode.isEmpty()) {
            // A row with neither barcode nor quantity is passed over silently; a quantity without
            // a barcode is reported.
            if (!sheet.cell(i, 1).isEmpty())
                result.emptyBarcode << sheetRow;
            continue;
        }
        const SheetCell& qty = sheet.cell(i, 1);
        Decimal quantity;
        bool defaulted = false;
        if (qty.isEmpty()) {
            defaulted = true;
        } else {
            const std::optional<Decimal> parsed = Decimal::tryParse(qty.text.trimmed());
            if (!parsed) {
                result.malformed << QStringLiteral("第%1行：数量[%2]").arg(sheetRow).arg(qty.text);
                continue;
            }
            quantity = *parsed;
            // Zero is treated like an empty quantity and becomes 1 below. A negative number is
            // kept as it is.
            defaulted = quantity.isZero();
        }
        // When several goods share the barcode, the one with the lowest code is taken.
        db::Query q = db.query(QStringLiteral("select BM from BM_SP where TM=? order by BM"), {barcode});
        if (!q.next()) {
            result.unknown << QStringLiteral("第%1行：条码[%2]").arg(sheetRow).arg(barcode);
            continue;
        }
        // Noted only after the barcode was found, so a skipped row isn't also listed as taken with
        // 1.
        if (defaulted) {
            quantity = Decimal(1);
            result.defaultedQuantity << sheetRow;
        }
        result.rows.append({sheetRow, barcode, q.text(QStringLiteral("BM")), quantity});
    }
    return result;
}

// Replaces the rows on screen by the sheet's content without asking. The file is read completely
// first, so an unreadable one leaves the rows as they were. The result isn't stored until
// savePreparationRows runs.
bool importCollectorFile(db::Database& db, RecordSet& rows, const QString& path, Interaction& ui)
{
    CollectorImport data;
    try {
        data = readCollectorSheet(db, readFirstSheet(path));
    } catch (const SheetReadError& e) {
        ui.message(QStringLiteral("提示："), QStringLiteral("导入失败！原因：") + e.message(), MsgIcon::Warning);
        return false;
    }
    // The goods of the good rows, read once each.
    QHash<QString, RecordSet*> goods;
    // Owns the record sets that the hash only points to, so it must live as long as the hash is
    // used. Growing the vector moves the pointers, not the sets.
    std::vector<std::unique_ptr<RecordSet>> owned;
    for (const CollectorRow& row : std::as_const(data.rows)) {
        if (goods.contains(row.goodsCode))
            continue;
        auto set = std::make_unique<RecordSet>();
        set->open(db,
                  QStringLiteral("select BM,MC,PZMC,CDMC,SXBM,SXMC,JLDW,HWBH from BM_SP where BM=?"),
                  {row.goodsCode});
        goods.insert(row.goodsCode, set.get());
        owned.push_back(std::move(set));
    }
    {
        RecordSet::Batch batch(rows);
        while (rows.rowCount() > 0)
            rows.deleteRow(rows.rowCount() - 1);
        // A barcode that occurs twice gives two rows here; the preparation generator adds them up.
        for (const CollectorRow& row : std::as_const(data.rows)) {
            const int r = rows.appendRow();
            if (r < 0)
                break;
            // Row 0 is expected to exist, since the code was read from BM_SP a moment earlier.
            copyGoods(rows, r, goods.value(row.goodsCode)->row(0));
            rows.setDecimal(r, QStringLiteral("SPSL"), row.quantity);
        }
    }
    if (rows.rowCount() > 0)
        rows.setCurrentRow(0);
    // Skipped barcodes and bad numbers raise a warning; defaulted quantities or empty barcodes
    // alone are mentioned in a plain message.
    ui.message(QStringLiteral("提示："), data.report(),
               data.unknown.isEmpty() && data.malformed.isEmpty() ? MsgIcon::Information : MsgIcon::Warning);
    return true;
}

// Fills in goods fields that are still empty and leaves entered ones alone. HWBH is not among
// them, and a row whose code BM_SP doesn't know stays as it is.
void completePreparationRows(db::Database& db, RecordSet& rows)
{
    RecordSet::Batch batch(rows);
    for (int r = 0; r < rows.rowCount(); ++r) {
        const QString code = rows.row(r).text(QStringLiteral("SPBM"));
        if (code.isEmpty())
            continue;
        db::Query q = db.query(QStringLiteral("select MC,PZMC,CDMC,SXBM,SXMC,JLDW from BM_SP where BM=?"), {code});
        if (!q.next())
            continue;
        for (const auto& [target, source] : {std::pair{"SPMC", "MC"}, {"PZMC", "PZMC"}, {"CDMC", "CDMC"},
                                             {"SXBM", "SXBM"}, {"SXMC", "SXMC"}, {"JLDW", "JLDW"}})
            if (rows.row(r).text(QString::fromLatin1(target)).isEmpty())
                rows.setValue(r, QString::fromLatin1(target), q.value(QString::fromLatin1(source)));
    }
}

// --- missed goods -----------------------------------------------------------------------------

void openMissedPreparationGoods(db::Database& db, RecordSet& rows, const QString& warehouse,
                                const MissedGoodsFilter& filter)
{
    // Lists stock of the warehouse whose goods have no stored preparation row, one row per goods
    // and colour with the serials summed: serials of 1, 1 and 1 in one colour show as 3. Unsaved
    // rows on screen aren't seen by this query.
    QString sql = QStringLiteral("select S.BM,S.MC,S.PZMC,S.CDMC,K.YSBM,K.YSMC,S.JLDW,S.HWBH,sum(K.KCSL) as KCSL "
                                 "from BM_SP S,KC_KCDTB K where S.BM=K.SPBM and K.CKBM=?");
    db::Params params{warehouse};
    appendCategoryAndLocation(db, sql, params, filter.category, filter.location);
    sql += QStringLiteral(" and not exists(select 1 from PDD_FB where CKBM=? and SPBM=K.SPBM) "
                          "group by S.BM,S.MC,S.PZMC,S.CDMC,K.YSBM,K.YSMC,S.JLDW,S.HWBH order by S.BM,K.YSBM");
    // The warehouse is bound a second time, for the subquery; it must follow the filter values
    // because its "?" comes after theirs.
    params << warehouse;
    rows.open(db, sql, params);
}

void openMissedCountGoods(db::Database& db, RecordSet& rows, const QString& billNo, const QString& warehouse,
                          const MissedGoodsFilter& filter)
{
    // Works on single stock rows instead of sums, so that serial, cost and amount can be shown. A
    // row is missed when the bill's stored lines in PDD_MX hold no line with its goods and serial;
    // lines not yet saved don't count.
    QString sql = QStringLiteral("select S.BM,S.MC,S.PZMC,S.CDMC,K.YSBM,K.YSMC,S.JLDW,K.CHKH,K.KCSL,K.CBJJ,K.KCJE,"
                                 "S.HWBH from BM_SP S,KC_KCDTB K where S.BM=K.SPBM and K.CKBM=?");
    db::Params params{warehouse};
    appendCategoryAndLocation(db, sql, params, filter.category, filter.location);
    sql += QStringLiteral(" and not exists(select 1 from PDD_MX where ID=? and SPBM=K.SPBM and CHKH=K.CHKH) "
                          "order by S.LB,S.BM,K.YSBM,K.CHKH");
    params << billNo;
    rows.open(db, sql, params);
}

} // namespace lc::stock
