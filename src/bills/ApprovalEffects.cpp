/*
 * Carries out what approving or un-approving a bill does to stock, partner balances, member
 * points, settled amounts and order quantities. The factories return an ApprovalEffect that later
 * runs on an ApprovalContext, whose approve flag sets the sign, so one effect serves both
 * directions. Effects that walk the bill's lines take them in the descriptor's approvalRows order.
 * lockApprovalRows takes the partner and goods rows and can note which partners are members, which
 * mayBeMember uses to skip needless work. No transaction is begun or ended here: when an effect
 * throws, the caller must roll back what was already written.
 */
#include "bills/ApprovalEffects.h"

#include "bills/BillDocument.h"
#include "core/LoginState.h"
#include "core/RowLocks.h"
#include "core/RecordSet.h"
#include "core/ThreadKept.h"
#include "core/db/Database.h"
#include "core/db/ReadRows.h"
#include "engines/Balances.h"
#include "engines/LinePricing.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace lc::bills {

void lockApprovalRows(db::Database& db, const BillDocument& doc, QHash<QString, bool>* members)
{
    if (db.dialect().lockClause().isEmpty())
        return; // the write transaction holds the whole database
    // Partners are locked before goods. Keep that order, since two approvals taking the tables in
    // opposite order could wait for each other.
    const BillDescriptor& d = doc.descriptor();
    const QString partnerField = d.partnerFieldOrDefault();
    const QString goodsField = QStringLiteral("SPBM");
    QStringList partners;
    if (doc.header().fieldIndex(partnerField) >= 0)
        partners << doc.text(partnerField).trimmed();
    const RecordSet& lines = doc.lines();
    const bool open = d.hasLines() && lines.isOpen();
    const int partnerAt = open ? lines.fieldIndex(d.lineKeyField) : -1;
    // Line partners count only on bills whose line key is DWBM itself; on other bills just the
    // header's partner is locked.
    const bool partnerLines = open && d.lineKeyField.compare(QLatin1String("DWBM"), Qt::CaseInsensitive) == 0
                              && partnerAt >= 0;
    // Goods rows are locked only when the descriptor says the bill's effects write them; otherwise
    // the index stays -1 and the lock call below gets a count of 0.
    const int goodsAt = open && d.effectsWriteGoods ? lines.fieldIndex(goodsField) : -1;
    const bool goodsLines = open && goodsAt >= 0;
    for (int r = 0; partnerLines && r < lines.rowCount(); ++r)
        partners << lines.row(r).text(partnerAt).trimmed();
    if (members)
        lockRowsByCode(db, QStringLiteral("BM_WLDW"), partners, QStringLiteral("DWLX"),
                       [members](const QString& code, const QVariant& kind) {
                           // Kind 3 marks a member and a null kind does not. A code never reported
                           // here stays out of the map, and mayBeMember then answers true for it.
                           members->insert(code, !kind.isNull() && kind.toInt() == 3);
                       });
    else
        lockRowsByCode(db, QStringLiteral("BM_WLDW"), partners);
    // The goods codes are read where the lines hold them (no text made per line).
    RecordRow::TextBuffer buffer;
    lockRowsByCode(db, QStringLiteral("BM_SP"), goodsLines ? lines.rowCount() : 0, [&](qsizetype r) {
        return lines.row(int(r)).textView(goodsAt, buffer).trimmed();
    });
}

QString RepeatedText::operator()(const RecordSet& lines, const RecordRow& line)
{
    // The column index is found once and kept, so an object must serve record sets of one layout
    // only. When the field is absent the index stays -1 and the text is read by name on each call.
    if (m_index < 0)
        m_index = lines.fieldIndex(m_field);
    if (m_index < 0)
        return line.text(m_field);
    return at(line, m_index, [&] { return line.text(m_index); });
}

// The warehouse and the column positions are read once for the whole bill, which spares a search
// by name on each line. Build a new object when the header's warehouse or the line columns change.
GoodsLineMovements::GoodsLineMovements(const BillDocument& doc, StockDirection direction,
                                       const QString& amountField, const QString& warehouseField)
    : m_doc(doc),
      m_direction(direction),
      m_warehouse(doc.text(warehouseField)),
      m_amountField(amountField),
      m_quantity(doc.lines().fieldIndex(QStringLiteral("SL"))),
      m_amount(doc.lines().fieldIndex(amountField))
{
}

StockMovement GoodsLineMovements::operator()(int row)
{
    StockMovement m;
    fill(row, m);
    return m;
}

void GoodsLineMovements::fill(int row, StockMovement& m)
{
    // Fills everything but the stamps, which stay as the caller left them; postGoodsLines sets
    // them afterwards.
    const RecordSet& lines = m_doc.lines();
    const RecordRow line = lines.row(row);
    m.warehouse = m_warehouse;
    m.goodsCode = m_goods(lines, line);
    m.colourCode = m_colour(lines, line);
    m.colourName = m_colourName(lines, line);
    m.serialNo = m_serial(lines, line);
    m.attribute = m_attribute(lines, line);
    // An index of -1 means the column was not found at construction, and the value is then asked
    // for by name.
    m.quantity = m_quantity >= 0 ? line.decimal(m_quantity) : line.decimal(QStringLiteral("SL"));
    m.amount = m_amount >= 0 ? line.decimal(m_amount) : line.decimal(m_amountField);
    m.direction = m_direction;
}

namespace {

// Room for up to 100,000 movements is kept; the values go at once.
void releaseMovements(std::unique_ptr<QList<StockMovement>>& moves)
{
    // QList::clear keeps the capacity, so a usual list is refilled without new memory, while an
    // unusually large one is given back.
    if (moves->capacity() > 100000)
        moves.reset();
    else
        moves->clear();
}
using KeptMovements = ThreadKept<QList<StockMovement>, releaseMovements>;

// Appends a line's movement as the approval (`approve`) or the un-approval
// (reversed) posts it, moved into the list rather than through a copy.
void appendPosted(QList<StockMovement>& moves, StockMovement&& m, bool approve)
{
    // The values change sign or side through reversed(), so callers build each movement as for an
    // approval and never look at the flag themselves.
    if (approve)
        moves.append(std::move(m));
    else
        moves.append(m.reversed());
}

// Posts the movements `add(row, moves)` appends for each line, in the
// descriptor's line order, each reversed on un-approval.
template <class Add>
void postLineMovements(ApprovalContext& ctx, Add&& add)
{
    // The list of the last posting of this thread is filled again (a
    // large bill's movements are a few megabytes).
    KeptMovements kept;
    QList<StockMovement>& moves = kept.get();
    const BillDescriptor& d = ctx.doc.descriptor();
    // The rows come in the descriptor's order, not simply from 0 up, and the movements are posted
    // in that same order.
    const QList<int> rows = d.approvalRows(ctx.doc.lines().rowCount());
    // Room for one movement a line, which is enough for the common kinds.
    moves.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        add(rows.at(i), moves);
        // A kind that moves stock twice a line (the transfer: out of one
        // warehouse, into the other) gets room for all of them at once: a
        // large bill's list is not copied into fresh memory as it grows.
        if (i == 0 && moves.size() > 1)
            moves.reserve(moves.size() * rows.size());
    }
    // Tested on approval only and before anything is posted, so a refusal leaves the stock
    // unwritten and an un-approval is not held up by it.
    if (ctx.approve)
        refuseControlSerials(moves);
    // All movements of the bill go to the posting in one call, after every line has been read.
    StockPosting(ctx.db, StockRules::from(ctx.state)).post(moves, ctx.actionText);
}

} // namespace

ApprovalEffect stockPostingEffect(LineMovement lineMovement)
{
    // The line function is captured by value, so the effect may be kept and run long after this
    // call. A line for which it returns no movement posts nothing.
    return [lineMovement](ApprovalContext& ctx) {
        postLineMovements(ctx, [&](int r, QList<StockMovement>& moves) {
            if (std::optional<StockMovement> m = lineMovement(ctx.doc, r))
                appendPosted(moves, std::move(*m), ctx.approve);
        });
    };
}

void postGoodsLines(ApprovalContext& ctx, GoodsLineMovements& lines, const StockStamps& stamps)
{
    postLineMovements(ctx, [&](int r, QList<StockMovement>& moves) {
        // The movement is built inside the list, with no temporary to copy. The reference is valid
        // only until the next element is added.
        StockMovement& m = moves.emplaceBack();
        lines.fill(r, m);
        // Set before the reversal, so that reversed() works from the complete movement.
        m.stamps = stamps;
        if (!ctx.approve)
            m = m.reversed();
    });
}

LineMovement goodsLineMovement(const QString& amountField, StockDirection direction)
{
    // A new GoodsLineMovements is made for each line, so the header and columns are looked up each
    // time; postGoodsLines shares one object over the whole bill.
    return [amountField, direction](const BillDocument& doc, int r) -> std::optional<StockMovement> {
        return GoodsLineMovements(doc, direction, amountField)(r);
    };
}

ApprovalEffect stockPostingEffect(LineMovements lineMovements)
{
    // A line may give several movements or none. They keep their order within the line, and each
    // is reversed on its own at un-approval.
    return [lineMovements](ApprovalContext& ctx) {
        postLineMovements(ctx, [&](int r, QList<StockMovement>& moves) {
            for (StockMovement& m : lineMovements(ctx.doc, r))
                appendPosted(moves, std::move(m), ctx.approve);
        });
    };
}

namespace {

int scaleOf(db::Database& db, const QString& table, const QString& column)
{
    // Decimal places of a column as the database reports them, with 4 when the column is unknown
    // or has no scale.
    const auto info = db.column(table, column);
    return info && info->scale >= 0 ? info->scale : 4;
}

// One kind of opening balance, matched by its exact text, with the partner columns that its lines
// change.
struct KindColumns {
    QString kind;
    QList<QPair<QString, QString>> adds; // partner column <- line field
};

const QList<KindColumns>& partnerKinds()
{
    // One line may feed several columns. A 会员充值 line with YJS 500, EJS 120 and WJS 380 adds 500 to
    // CARD_CZ, 120 to CARD_XF and 380 to both CARD_YE and YUSYE.
    static const QList<KindColumns> kinds = {
        {QStringLiteral("应收账款"), {{QStringLiteral("YINSYE"), QStringLiteral("WJS")}}},
        {QStringLiteral("应付账款"), {{QStringLiteral("YINFYE"), QStringLiteral("WJS")}}},
        {QStringLiteral("预收账款"), {{QStringLiteral("YUSYE"), QStringLiteral("WJS")}}},
        {QStringLiteral("预付账款"), {{QStringLiteral("YUFYE"), QStringLiteral("WJS")}}},
        {QStringLiteral("会员充值"),
         {{QStringLiteral("CARD_CZ"), QStringLiteral("YJS")},
          {QStringLiteral("CARD_XF"), QStringLiteral("EJS")},
          {QStringLiteral("CARD_YE"), QStringLiteral("WJS")},
          {QStringLiteral("YUSYE"), QStringLiteral("WJS")}}},
        {QStringLiteral("会员积分"),
         {{QStringLiteral("LJJF"), QStringLiteral("YJS")},
          {QStringLiteral("DXJF"), QStringLiteral("EJS")},
          {QStringLiteral("SYJF"), QStringLiteral("WJS")}}},
        {QStringLiteral("累计消费"), {{QStringLiteral("LJXF"), QStringLiteral("WJS")}}},
    };
    return kinds;
}

} // namespace

ApprovalEffect openingPartnerBalanceEffect()
{
    return [](ApprovalContext& ctx) {
        const RecordSet& lines = ctx.doc.lines();
        const QList<int> rows = ctx.doc.descriptor().approvalRows(lines.rowCount());
        // Every partner of the bill is locked first, in code order.
        QStringList partners;
        // Collected over all lines before the first update; locking line by line would take the
        // rows in bill order and could deadlock with another approval.
        for (int r : rows)
            partners << lines.row(r).text(QStringLiteral("DWBM"));
        lockPartners(ctx.db, partners);
        for (int r : rows) {
            const RecordRow line = lines.row(r);
            const QString partner = line.text(QStringLiteral("DWBM"));
            if (partner.isEmpty())
                continue;
            const QString kind = line.text(QStringLiteral("KXLX"));
            // The text of KXLX picks the entry; a kind that is not in the table changes no column.
            for (const KindColumns& k : partnerKinds()) {
                if (k.kind != kind)
                    continue;
                for (const auto& [column, field] : k.adds) {
                    const Decimal amount = line.decimal(field);
                    if (amount.isZero())
                        continue;
                    if (balanceFieldFromColumn(column)) {
                        // The four balance columns: WLYE is recomputed under the row lock.
                        adjustPartnerBalance(ctx.db, partner, column, ctx.approve, amount);
                    } else {
                        const QString table = QStringLiteral("BM_WLDW");
                        // The column is changed relative to its stored value, by the amount on
                        // approval and by its negative on un-approval: 300 adds 300, then takes
                        // 300 off again. Exactly one row must be hit, otherwise the partner does
                        // not exist and the posting is refused.
                        if (ctx.db.exec(QStringLiteral("update BM_WLDW set %1=%2 where BM=?")
                                            .arg(column, ctx.db.dialect().addTo(column, scaleOf(ctx.db, table, column))),
                                        {QVariant::fromValue(ctx.approve ? amount : -amount), partner})
                            != 1)
                            throw PostingRefused(missingPartnerMessage(partner));
                    }
                }
            }
        }
    };
}

namespace {

QString ident(const QString& name)
{
    // Table and column names cannot be bound as parameters, so they pass this check before they
    // become part of a statement.
    return db::Dialect::checkedIdentifier(name);
}

// "update T set EJS=EJS+?, WJS=WJS+? where <where>": the settled part moves
// by `amount` and the open part by its negative, relative to what is stored.
int moveSettled(db::Database& db, const QString& table, const Decimal& amount, const QString& where,
                const db::Params& whereParams)
{
    const QString t = ident(table);
    // The order must follow the marks of the statement: EJS, WJS, then those of the where clause.
    // An amount of 100 on EJS 50 and WJS 250 gives 150 and 150, so their sum never changes.
    db::Params params{QVariant::fromValue(amount), QVariant::fromValue(-amount)};
    params += whereParams;
    return db.exec(QStringLiteral("update %1 set EJS=%2, WJS=%3 where %4")
                       .arg(t, db.dialect().addTo(QStringLiteral("EJS"), scaleOf(db, table, QStringLiteral("EJS"))),
                            db.dialect().addTo(QStringLiteral("WJS"), scaleOf(db, table, QStringLiteral("WJS"))), where),
                   params);
}

} // namespace

std::function<bool(const BillDocument&)> headerFlagSet(const QString& field)
{
    // Only the text T counts as set; an empty field or any other text is unset.
    return [field](const BillDocument& doc) { return doc.text(field).trimmed() == QLatin1String("T"); };
}

QList<BalanceMove> standardBalanceMoves(const QString& kind)
{
    // Each move names the balance column, the header amount, whether approval subtracts it, and an
    // optional condition. A kind not handled below gets an empty list, with which
    // partnerBalanceEffect moves nothing.
    const QString yins = QStringLiteral("YINSYE"), yus = QStringLiteral("YUSYE"), yinf = QStringLiteral("YINFYE"),
                  yuf = QStringLiteral("YUFYE");
    const QString wjs = QStringLiteral("WJS"), yjs = QStringLiteral("YJS"), zje = QStringLiteral("ZJE");
    if (kind == QLatin1String("RKD") || kind == QLatin1String("XTD") || kind == QLatin1String("ZCD")
        || kind == QLatin1String("KBD") || kind == QLatin1String("KFD"))
        return {{yinf, wjs}};
    if (kind == QLatin1String("THD") || kind == QLatin1String("XSD") || kind == QLatin1String("SRD")
        || kind == QLatin1String("GBD") || kind == QLatin1String("GFD"))
        return {{yins, wjs}};
    // An order's advance moves the balance only when there is one (above
    // 0), as only then is it opened (WJS) to the settlement bills.
    const auto hasAdvance = [yjs](const BillDocument& doc) { return doc.header().row(0).decimal(yjs) > Decimal(); };
    if (kind == QLatin1String("DHD"))
        return {{yuf, yjs, false, hasAdvance}};
    if (kind == QLatin1String("XDD"))
        return {{yus, yjs, false, hasAdvance}};
    // The two conditions are exact opposites, so a bill follows either the advance move or the
    // allocation moves, never both.
    const auto advance = headerFlagSet(QStringLiteral("BJ"));
    const auto allocation = [advance](const BillDocument& doc) { return !advance(doc); };
    // With BJ set, a ZJE of 500 raises YUSYE by 500. Without it, YSE 300 and YFE 50 lower YINSYE
    // by 300 and YUFYE by 50.
    if (kind == QLatin1String("SKD"))
        return {{yus, zje, false, advance},
                {yins, QStringLiteral("YSE"), true, allocation},
                {yuf, QStringLiteral("YFE"), true, allocation}};
    // The mirror image of SKD: the advance goes to YUFYE, and the allocation lowers YINFYE by YFE
    // and YUSYE by YSE.
    if (kind == QLatin1String("FKD"))
        return {{yuf, zje, false, advance},
                {yinf, QStringLiteral("YFE"), true, allocation},
                {yus, QStringLiteral("YSE"), true, allocation}};
    return {};
}

ApprovalEffect partnerBalanceEffect(const QList<BalanceMove>& moves)
{
    // Columns are checked when the effect is made, so a wrong name fails at setup and not in the
    // middle of an approval. The unchecked dereference below relies on this.
    for (const BalanceMove& m : moves)
        if (!balanceFieldFromColumn(m.column))
            throw std::invalid_argument("not a partner balance column: " + m.column.toStdString());
    return [moves](ApprovalContext& ctx) {
        const QString partner = ctx.doc.text(ctx.doc.descriptor().partnerFieldOrDefault()).trimmed();
        if (partner.isEmpty())
            return;
        // PostgreSQL: the updates go with the next statement (the commit, often).
        const db::HeldWrites held(ctx.db);
        for (const BalanceMove& m : moves) {
            // The condition is evaluated on un-approval as well, so the header fields it reads
            // must still hold what they held at approval, or the reversal would move something
            // else.
            if (m.applies && !m.applies(ctx.doc))
                continue;
            // The comparison yields true for adding. A subtracting move of 300 gives false on
            // approval, so 300 comes off, and true on un-approval, so 300 goes back.
            adjustPartnerBalance(ctx.db, partner, *balanceFieldFromColumn(m.column), ctx.approve != m.subtract,
                                 ctx.doc.header().row(0).decimal(m.amountField));
        }
    };
}

bool mayBeMember(const ApprovalContext& ctx, const QString& partner)
{
    // Locked for this approval, a partner found no member stays none.
    return !ctx.lockedMembers || ctx.lockedMembers->value(partner, true);
}

ApprovalEffect memberPointsEffect(const QString& memberField)
{
    return [memberField](ApprovalContext& ctx) {
        // An empty field name stands for the bill's own partner field, resolved at run time
        // because the descriptor is known only then.
        const QString field = memberField.isEmpty() ? ctx.doc.descriptor().partnerFieldOrDefault() : memberField;
        const QString member = ctx.doc.text(field).trimmed();
        // A partner known not to be a member is left out here, which saves the update.
        if (member.isEmpty() || !mayBeMember(ctx, member))
            return;
        updateMemberPoints(ctx.db, member, MemberBillAmounts::fromRow(ctx.doc.header().row(0)), ctx.approve,
                           MemberRules::from(ctx.state));
    };
}

QString unknownSourceKindMessage(const QString& kind)
{
    return QStringLiteral("[%1]不是可结算的单据类型！").arg(kind);
}

ApprovalEffect sourceSettlementEffect(const SourceSettlement& sources)
{
    return [sources](ApprovalContext& ctx) {
        const RecordSet& lines = ctx.doc.lines();
        const QString partner = ctx.doc.text(ctx.doc.descriptor().partnerFieldOrDefault()).trimmed();
        for (int r : ctx.doc.descriptor().approvalRows(lines.rowCount())) {
            const RecordRow line = lines.row(r);
            const Decimal amount = line.decimal(sources.amountField);
            // Tested before the kind, so a line left without an amount is not refused for an
            // unknown kind.
            if (amount.isZero())
                continue;
            const Decimal by = ctx.approve ? amount : -amount;
            const QString kind = line.text(sources.kindField).trimmed();
            const QString number = line.text(sources.numberField);
            // The kind becomes part of a table name, and only after it is found in the configured
            // list: kind XSD, if listed, settles the row of XSD_ZB whose ID is the line's number.
            if (sources.billKinds.contains(kind)) {
                moveSettled(ctx.db, kind + QStringLiteral("_ZB"), by, QStringLiteral("ID=?"), {number});
                continue;
            }
            const auto opening = std::find_if(sources.openingKinds.begin(), sources.openingKinds.end(),
                                              [&](const auto& k) { return k.first == kind; });
            // Neither a listed bill nor an opening balance: the exception ends the whole approval,
            // including lines already handled.
            if (opening == sources.openingKinds.end())
                throw PostingRefused(unknownSourceKindMessage(kind));
            // The newest opening bill's line is the one settled.
            QStringList marks;
            // Number and partner come first, then one value for each mark in the list, in the
            // order the statement names them.
            db::Params params{number, partner};
            for (const QString& balanceKind : opening->second) {
                marks << QStringLiteral("?");
                params << balanceKind;
            }
            // An empty list would produce "in ()", which is not valid SQL.
            if (marks.isEmpty())
                continue;
            db::Query q = ctx.db.query(QStringLiteral("select ID,XH from %1 where DJID=? and DWBM=? and KXLX in (%2) "
                                                      "order by ID desc,XH")
                                               .arg(ident(sources.openingTable), marks.join(QLatin1Char(',')))
                                           + ctx.db.dialect().limit(1),
                                       params);
            if (!q.next())
                continue;
            // ID and XH together name the single line found above. The number alone could hit
            // lines of several opening bills.
            moveSettled(ctx.db, sources.openingTable, by, QStringLiteral("ID=? and XH=?"),
                        {q.text(QStringLiteral("ID")), q.integer(QStringLiteral("XH"))});
        }
    };
}

ApprovalEffect orderQuantitiesEffect(const OrderLink& link)
{
    return [link](ApprovalContext& ctx) {
        const QString order = ctx.doc.text(link.orderField).trimmed();
        // A bill made without an order has nothing to update.
        if (order.isEmpty())
            return;
        const QString table = ident(link.orderLineTable);
        const db::Dialect& dialect = ctx.db.dialect();
        const RecordSet& lines = ctx.doc.lines();
        // Both columns are optional on a bill kind, so they are looked up once and their absence
        // is handled at each line.
        const bool hasAttribute = lines.fieldIndex(QStringLiteral("SXBM")) >= 0;
        const bool hasColour = lines.fieldIndex(QStringLiteral("YSBM")) >= 0;
        for (int r : ctx.doc.descriptor().approvalRows(lines.rowCount())) {
            const RecordRow line = lines.row(r);
            const QString goods = line.text(QStringLiteral("SPBM")).trimmed();
            // Fee lines and lines without goods are not counted against the order.
            if (goods.isEmpty() || (hasAttribute && isFeeGoods(line.text(QStringLiteral("SXBM")))))
                continue;
            const Decimal qty = line.decimal(link.quantityField);
            if (qty.isZero())
                continue;
            db::Query q = ctx.db.query(QStringLiteral("select XH from %1 where ID=? and %2 and %3 order by XH")
                                               .arg(table, dialect.equalsCi(QStringLiteral("SPBM")),
                                                    dialect.equalsCi(QStringLiteral("coalesce(YSBM,'')")))
                                           + dialect.limit(1),
                                       {order, goods, hasColour ? line.text(QStringLiteral("YSBM")).trimmed() : QString()});
            // Goods that the order does not contain leave it unchanged.
            if (!q.next())
                continue;
            const Decimal by = ctx.approve ? qty : -qty;
            // What is added to the done quantity leaves the open one. For 10 ordered and 3 done, a
            // line of 4 makes it 7 done and 3 open, and un-approval returns to 3 and 7. Each
            // column is given its own scale, as the two may differ.
            ctx.db.exec(QStringLiteral("update %1 set %2=%3, %4=%5 where ID=? and XH=?")
                            .arg(table, ident(link.doneField),
                                 dialect.addTo(link.doneField, scaleOf(ctx.db, link.orderLineTable, link.doneField)),
                                 ident(link.openField),
                                 dialect.addTo(link.openField, scaleOf(ctx.db, link.orderLineTable, link.openField))),
                        {QVariant::fromValue(by), QVariant::fromValue(-by), order, q.integer(QStringLiteral("XH"))});
        }
    };
}

} // namespace lc::bills
