/*
 * Defines the loss, overflow and transfer bills and the base descriptor that the other stock kinds
 * start from. stockBillKind fills in the common settings and each maker then changes what differs;
 * approval calls the effects, which turn lines into StockMovement records for the posting engine.
 * A transfer is the involved one: it posts one or two movements a line, and the header field QR
 * records whether the receiving side has been posted, which decides what un-approval takes back.
 * The later functions fill and reprice lines; those that write many hold a RecalcGuard and total
 * the bill once at the end.
 */
#include "stock/StockBills.h"

#include "bills/ApprovalEffects.h"
#include "bills/BillController.h"
#include "bills/BillDocument.h"
#include "bills/BillGuards.h"
#include "bills/BillTotals.h"
#include "bills/GoodsKinds.h"
#include "bills/LineChecks.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/Rights.h"
#include "core/Rounding.h"
#include "core/db/Database.h"
#include "core/db/Dialect.h"
#include "engines/StockPosting.h"

#include <memory>
#include <optional>

namespace lc::stock {

using namespace lc::bills;

namespace {

const QString kSPBM = QStringLiteral("SPBM");

// A transfer has a sending and a receiving warehouse, so it gets two warehouse keys in place of
// the single one.
QList<BillHotKey> stockHotKeys(bool transfer)
{
    using W = BillHotKey::When;
    QList<BillHotKey> keys = {{101, W::Always, QStringLiteral("focusNumber")},
                              {406, W::Open, QStringLiteral("goodsPicture")},
                              {407, W::Open, QStringLiteral("goodsSearch")},
                              {102, W::OpenNotApproved, QStringLiteral("focusDate")},
                              {151, W::OpenNotApproved, QStringLiteral("focusDepartment")},
                              {161, W::OpenNotApproved, QStringLiteral("focusHandler")},
                              {351, W::OpenNotApproved, QStringLiteral("focusSummary")},
                              {352, W::OpenNotApproved, QStringLiteral("focusRemark")},
                              {361, W::OpenNotApproved, QStringLiteral("focusGoodsColumn")},
                              {402, W::OpenNotApproved, QStringLiteral("pickGoods")},
                              {403, W::OpenNotApproved, QStringLiteral("pickColour")},
                              {405, W::OpenNotApproved, QStringLiteral("inputSerial")},
                              {501, W::OpenNotApproved, QStringLiteral("approve")},
                              {502, W::Open, QStringLiteral("unapprove")},
                              {801, W::OpenNotApproved, QStringLiteral("deleteLine")}};
    if (transfer)
        keys << BillHotKey{131, W::OpenNotApproved, QStringLiteral("focusWarehouseOut")}
             << BillHotKey{132, W::OpenNotApproved, QStringLiteral("focusWarehouseIn")}
             << BillHotKey{163, W::OpenNotApproved, QStringLiteral("focusScan")}
             << BillHotKey{410, W::OpenNotApproved, QStringLiteral("stockDistribution")};
    else
        keys << BillHotKey{111, W::OpenNotApproved, QStringLiteral("focusWarehouse")};
    return keys;
}

// What the stock kinds share: header checks after the warehouse(s), lines,
// totals, summary, rights, print, hot keys.
} // namespace

void setOperatorDefaults(BillDocument& doc, const LoginState& state)
{
    doc.setValue(QStringLiteral("JBRBM"), state.operatorCode);
    // Not each kind need have a department column, so its presence is tested; a login without a
    // department leaves the field as it is.
    if (!state.operatorDept.isEmpty() && doc.header().fieldIndex(QStringLiteral("BMBM")) >= 0)
        doc.setValue(QStringLiteral("BMBM"), state.operatorDept);
}

// Callers receive a copy and may change any part of it. Assigning a function such as
// newBillDefaults, beforeSave or attachHooks replaces the shared one completely, so a kind that
// still wants the old behaviour has to call it itself.
BillDescriptor stockBillKind(const char* kind, const char* caption)
{
    BillDescriptor d;
    d.kind = QString::fromLatin1(kind);
    d.caption = QString::fromUtf8(caption);
    // The table names derive from the kind: "BSD" gives BSD_ZB for the header and BSD_MX for the
    // lines.
    d.headerTable = d.kind + QStringLiteral("_ZB");
    d.lineTable = d.kind + QStringLiteral("_MX");
    d.warehouses = WarehouseMode::One;
    d.warehouseFields = {QStringLiteral("CKBM")};
    d.money = MoneyModel::LineAmounts;
    d.requiredHeader = {{QStringLiteral("BMBM"), QStringLiteral("还没有填写[部门]呢！")},
                        {QStringLiteral("JBRBM"), QStringLiteral("还没有填写[经办人]呢！")}};
    d.lineKeyField = kSPBM;
    d.lineMissing = goodsLineMissing;
    d.noLinesMessage = QStringLiteral("还没有填写商品明细呢！");
    d.newBillDefaults = [](BillDocument& doc, const LoginState& state) {
        // A transfer header uses DCCKBM and DRCKBM, so CKBM is filled only where the column
        // exists.
        if (doc.header().fieldIndex(QStringLiteral("CKBM")) >= 0)
            doc.setValue(QStringLiteral("CKBM"), state.defaultWarehouse);
        setOperatorDefaults(doc, state);
        // Gives the user a line to type in; transferAll and fetchAdjustmentCategory fill this
        // blank line before they append others.
        doc.lines().appendRow();
    };
    // The summary: the kind's name without "单", then the first line's goods.
    const QString summary = d.caption;
    d.beforeSave = [summary](BillDocument& doc) {
        QString zy = QString(summary).remove(QStringLiteral("单")) + QLatin1Char('[')
                     + doc.lines().row(0).text(QStringLiteral("SPMC")) + QLatin1Char(']');
        doc.setValue(QStringLiteral("ZY"), zy.left(50));
    };
    d.totals = {{QStringLiteral("SL"), QStringLiteral("ZSL"), QStringLiteral("总数量"), FooterFormat::Quantity},
                {QStringLiteral("JE"), QStringLiteral("ZJE"), QStringLiteral("总金额"), FooterFormat::Money}};
    // A kind that sets its own attachHooks loses this call, which is why makeLoss and makeTransfer
    // repeat it.
    d.attachHooks = [](BillDocument& doc, db::Database&, const LoginState&, Interaction& ui) { attachGoodsLineHooks(doc, ui); };
    d.approvalOrder = LineOrder::LastToFirst;
    d.unapprovalGuards = {voucherGuard()};
    d.printKind = d.kind;
    d.printTitle = d.caption;
    d.printAmountField = QStringLiteral("ZJE");
    d.voucherButton = true;
    d.editNeedsAddRight = true;
    d.hotKeys = stockHotKeys(false);
    d.lineEntry.refuseFeeGoods = true;
    d.lineEntry.offerNewGoods = false;
    return d;
}

// Builds the part of a movement that is the same for each kind; the caller chooses the header
// field of the warehouse, the direction and the line field that supplies the amount, and may then
// adjust the result, as the cost adjustment and the overflow do.
StockMovement stockLineMovement(const BillDocument& doc, int r, const QString& warehouseField,
                                StockDirection direction, const QString& amountField)
{
    const RecordRow line = doc.lines().row(r);
    StockMovement m;
    m.warehouse = doc.text(warehouseField);
    m.goodsCode = line.text(kSPBM);
    m.colourCode = line.text(QStringLiteral("YSBM"));
    m.colourName = line.text(QStringLiteral("YSMC"));
    m.serialNo = line.text(QStringLiteral("CHKH"));
    m.attribute = line.text(QStringLiteral("SXBM"));
    if (doc.lines().fieldIndex(QStringLiteral("SL")) >= 0) // an amount-only kind has none
        m.quantity = line.decimal(QStringLiteral("SL"));
    m.amount = line.decimal(amountField);
    m.direction = direction;
    return m;
}

namespace {

StockMovement lineMovement(const BillDocument& doc, int r, const QString& warehouseField, StockDirection direction,
                           const QString& amountField)
{
    return stockLineMovement(doc, r, warehouseField, direction, amountField);
}

BillDescriptor stockKind(const char* kind, const char* caption)
{
    return stockBillKind(kind, caption);
}

BillDescriptor makeLoss()
{
    BillDescriptor d = stockKind("BSD", "报损单");
    d.printNeedsCompanyData = false;
    d.lineEntry.price = LinePriceSource::StockCost;
    d.lineEntry.serials = SerialSource::Stock;
    d.lineEntry.stockJoin = true;
    d.attachHooks = [](BillDocument& doc, db::Database&, const LoginState&, Interaction& ui) {
        attachGoodsLineHooks(doc, ui);
        // A new line takes the last reason entered.
        auto last = std::make_shared<QString>();
        RecordSet& lines = doc.lines();
        // An empty text means that no reason was entered yet or that the last one was cleared; the
        // new line then stays without one.
        lines.afterInsert([last](RecordSet& set, int r) {
            if (!last->isEmpty())
                set.setValue(r, QStringLiteral("BSYY"), *last);
        });
        lines.afterChange({QStringLiteral("BSYY")}, [last](RecordSet& set, const FieldChange& c) {
            *last = set.row(c.row).text(QStringLiteral("BSYY"));
        });
    };
    d.effects = {stockPostingEffect([](const BillDocument& doc, int r) -> std::optional<StockMovement> {
        return lineMovement(doc, r, QStringLiteral("CKBM"), StockDirection::Out, QStringLiteral("JE"));
    })};
    return d;
}

BillDescriptor makeOverflow()
{
    BillDescriptor d = stockKind("BYD", "报溢单");
    d.printNeedsCompanyData = false;
    // The found goods are priced from the goods' purchase price, where a loss takes the stock
    // cost, and their serials are typed in rather than chosen from stock.
    d.lineEntry.price = LinePriceSource::GoodsPurchase;
    d.lineEntry.serials = SerialSource::Input;
    d.lineEntry.stockJoin = false;
    d.effects = {stockPostingEffect([](const BillDocument& doc, int r) -> std::optional<StockMovement> {
        StockMovement m = lineMovement(doc, r, QStringLiteral("CKBM"), StockDirection::In, QStringLiteral("JE"));
        // The bill's date serves as the receipt date, with the flag asking that only a newly made
        // stock row takes it.
        m.stamps.receiptDate = doc.value(QStringLiteral("RQ")).toDateTime();
        m.stamps.receiptDateOnNewRowOnly = true;
        return m;
    })};
    return d;
}

// Used for the stamp's action and for the un-approval guard's message, so both name the same
// command.
const QString kConfirmOn = QStringLiteral("确认调入");

// The receiving side of a transfer line: into DRCKBM at the amount, with
// the transfer date and the line's receipt date and supplier.
StockMovement receivingMovement(const BillDocument& doc, int r)
{
    // Used when the receipt is confirmed separately. TransferMovements::add builds the same
    // movement for an immediate receipt, so a change to the warehouse, amount or stamps belongs in
    // both.
    StockMovement m = lineMovement(doc, r, QStringLiteral("DRCKBM"), StockDirection::In, QStringLiteral("JE"));
    const RecordRow line = doc.lines().row(r);
    m.warehouseSide = QStringLiteral("调入仓库");
    m.stamps.transferDate = doc.value(QStringLiteral("RQ")).toDateTime();
    // A line without a receipt date leaves the stamp unset.
    if (!line.isNull(QStringLiteral("RKRQ")))
        m.stamps.receiptDate = line.value(QStringLiteral("RKRQ")).toDateTime();
    m.stamps.supplierCode = line.text(QStringLiteral("DWBM"));
    m.stamps.supplierName = line.text(QStringLiteral("DWMC"));
    return m;
}

// A transfer's two movements of each line, for one approval: the sending
// side out of DCCKBM at the line's cost DBCB ("调出仓库"), the receiving
// side as receivingMovement makes it. The header's warehouses and date are
// read once, the lines' fields found once and their repeated texts shared
// (see RepeatedText); the document does not change while its movements are
// made.
class TransferMovements {
public:
    // fieldIndex gives a negative number for a column that does not exist, which add() tests
    // before it reads by position.
    explicit TransferMovements(const BillDocument& doc)
        : m_doc(doc),
          m_sending(doc.text(QStringLiteral("DCCKBM"))),
          m_receiving(doc.text(QStringLiteral("DRCKBM"))),
          m_date(doc.value(QStringLiteral("RQ")).toDateTime()),
          m_quantity(doc.lines().fieldIndex(QStringLiteral("SL"))),
          m_cost(doc.lines().fieldIndex(QStringLiteral("DBCB"))),
          m_amount(doc.lines().fieldIndex(QStringLiteral("JE")))
    {
    }
    const BillDocument& document() const { return m_doc; }

    // Appends the sending movement first and the receiving one, when wanted, after it.
    void add(int r, bool receive, QList<StockMovement>& moves)
    {
        const RecordSet& lines = m_doc.lines();
        const RecordRow line = lines.row(r);
        StockMovement m;
        m.goodsCode = m_goods(lines, line);
        m.colourCode = m_colour(lines, line);
        m.colourName = m_colourName(lines, line);
        m.serialNo = line.text(QStringLiteral("CHKH"));
        m.attribute = m_attribute(lines, line);
        if (m_quantity >= 0) // an amount-only kind has none
            m.quantity = line.decimal(m_quantity);
        // The copy has to be taken here: after the append below m has been moved from, and before
        // this point its warehouse, amount and direction are still unset, so only the goods data
        // is carried over.
        StockMovement in;
        if (receive)
            in = m; // the line's texts, shared
        m.warehouse = m_sending;
        m.amount = m_cost >= 0 ? line.decimal(m_cost) : line.decimal(QStringLiteral("DBCB"));
        m.direction = StockDirection::Out;
        m.warehouseSide = QStringLiteral("调出仓库");
        moves.append(std::move(m));
        if (!receive)
            return;
        // The receiving side enters at the transfer amount, not at the cost. Ten pieces with a
        // cost of 2.00 and a price of 2.50 leave one warehouse at 20.00 and enter the other at
        // 25.00; the 5.00 between them is the line's DBCE.
        in.warehouse = m_receiving;
        in.amount = m_amount >= 0 ? line.decimal(m_amount) : line.decimal(QStringLiteral("JE"));
        in.direction = StockDirection::In;
        in.warehouseSide = QStringLiteral("调入仓库");
        in.stamps.transferDate = m_date;
        if (!line.isNull(QStringLiteral("RKRQ")))
            in.stamps.receiptDate = line.value(QStringLiteral("RKRQ")).toDateTime();
        in.stamps.supplierCode = m_supplierCode(lines, line);
        in.stamps.supplierName = m_supplierName(lines, line);
        moves.append(std::move(in));
    }

private:
    // Held by reference, so the object must not outlive the document.
    const BillDocument& m_doc;
    QString m_sending, m_receiving;
    QDateTime m_date;
    int m_quantity, m_cost, m_amount;
    RepeatedText m_goods{kSPBM}, m_colour{QStringLiteral("YSBM")}, m_colourName{QStringLiteral("YSMC")},
        m_attribute{QStringLiteral("SXBM")}, m_supplierCode{QStringLiteral("DWBM")},
        m_supplierName{QStringLiteral("DWMC")};
};

// Approval posts the sending side and, unless the receiving warehouse must
// confirm, the receiving side; un-approval takes back what the bill's own
// QR says is posted, whatever the option says now. QR follows.
ApprovalEffect transferPosting()
{
    return [](ApprovalContext& ctx) {
        // The two directions ask different sources. If the option was off at approval and is on
        // now, QR is still "T" and the receiving side is taken back as well; reading the option
        // would leave it posted.
        const bool receive = ctx.approve ? !ctx.state.confirmTransferIn
                                         : ctx.doc.text(QStringLiteral("QR")) == QLatin1String("T");
        // Starts empty because the document is first handed over with the first line, and is
        // shared so that copies of the function below use the same object. A new one for each run
        // keeps values of an earlier approval out.
        auto made = std::make_shared<std::optional<TransferMovements>>();
        ApprovalEffect post = stockPostingEffect(LineMovements([receive, made](const BillDocument& doc, int r) {
            // Made for the first line and reused for the others, unless a different document is
            // passed.
            if (!*made || &(*made)->document() != &doc)
                made->emplace(doc);
            QList<StockMovement> moves;
            moves.reserve(2);
            (*made)->add(r, receive, moves);
            return moves;
        }));
        post(ctx);
        // Writes "T" only for an approval that also posted the receiving side; an approval
        // awaiting confirmation and every un-approval write "F". Only the database row changes
        // here, not the open document.
        ctx.db.exec(QStringLiteral("update DBD_ZB set QR=? where ID=?"),
                    {ctx.approve && receive ? QStringLiteral("T") : QStringLiteral("F"), ctx.doc.number()});
    };
}

void keepTransferLineCosts(BillDocument& doc, Interaction& ui)
{
    RecordSet& lines = doc.lines();
    // DBCB := SL x CBJJ, DBCE := JE - DBCB, whenever their inputs change.
    lines.afterChange({QStringLiteral("SL"), QStringLiteral("CBJJ")}, [&ui](RecordSet& set, const FieldChange& c) {
        const RecordRow row = set.row(c.row);
        set.setDecimal(c.row, QStringLiteral("DBCB"),
                       roundMoney(QStringLiteral("调拨成本"),
                                  row.decimal(QStringLiteral("SL")) * row.decimal(QStringLiteral("CBJJ")), &ui));
    });
    // Subtracts the stored DBCB, which is already rounded, so JE equals DBCB plus DBCE.
    lines.afterChange({QStringLiteral("JE"), QStringLiteral("DBCB")}, [&ui](RecordSet& set, const FieldChange& c) {
        const RecordRow row = set.row(c.row);
        set.setDecimal(c.row, QStringLiteral("DBCE"),
                       roundMoney(QStringLiteral("调拨差额"),
                                  row.decimal(QStringLiteral("JE")) - row.decimal(QStringLiteral("DBCB")), &ui));
    });
}

BillDescriptor makeTransfer()
{
    BillDescriptor d = stockKind("DBD", "调拨单");
    d.warehouses = WarehouseMode::Pair;
    d.warehouseFields = {QStringLiteral("DCCKBM"), QStringLiteral("DRCKBM")};
    // Only the sending warehouse gets a default; the receiving one is left to the user. QR starts
    // as "F" because nothing has been received.
    d.newBillDefaults = [](BillDocument& doc, const LoginState& state) {
        doc.setValue(QStringLiteral("DCCKBM"), state.defaultWarehouse);
        setOperatorDefaults(doc, state);
        doc.setValue(QStringLiteral("SYJG"), costPriceKind());
        doc.setValue(QStringLiteral("QR"), QStringLiteral("F"));
        doc.lines().appendRow();
    };
    d.totals << LineTotal{QStringLiteral("DBCB"), QStringLiteral("ZCB"), QStringLiteral("总成本"), FooterFormat::Money}
             << LineTotal{QStringLiteral("DBCE"), QStringLiteral("ZCE"), QStringLiteral("总差额"), FooterFormat::Money};
    d.attachHooks = [](BillDocument& doc, db::Database&, const LoginState&, Interaction& ui) {
        attachGoodsLineHooks(doc, ui);
        keepTransferLineCosts(doc, ui);
    };
    d.lineEntry.price = LinePriceSource::StockCost;
    d.lineEntry.serials = SerialSource::Stock;
    d.lineEntry.stockJoin = true;
    d.lineEntry.warehouseField = QStringLiteral("DCCKBM");
    d.lineEntry.warehouseCaption = QStringLiteral("调出仓库");
    d.lineEntry.costField = QStringLiteral("CBJJ");
    d.lineEntry.stockOrigin = true;
    d.effects = {transferPosting()};
    // Confirmed transfers are taken back by cancelling the confirmation first.
    d.unapprovalGuards = {confirmationGuard(QStringLiteral("QR"), confirmedMessage(kConfirmOn),
                                            [](const LoginState& s) { return s.confirmTransferIn; }),
                          voucherGuard()};
    BillStamp in;
    in.name = QStringLiteral("confirmIn");
    in.flagField = QStringLiteral("QR");
    in.byField = QStringLiteral("QRR");
    in.actionOn = kConfirmOn;
    in.actionOff = QStringLiteral("取消确认");
    in.right.billAction = BillAction::OK;
    // The confirmation posts the receiving movement alone, as the approval has already posted the
    // sending side. QR is the flag of this stamp and also what transferPosting writes, so both
    // record the receipt in one place.
    in.effects = {stockPostingEffect(
        [](const BillDocument& doc, int r) -> std::optional<StockMovement> { return receivingMovement(doc, r); })};
    d.stamps = {in};
    // The window shows QR as approval or un-approval left it.
    PostCommitAction reread;
    reread.caption = QStringLiteral("读取单据");
    reread.onUnapprove = true;
    // The header must be read again because transferPosting updates QR in DBD_ZB and leaves the
    // open document with its old value.
    reread.run = [](BillController& c) {
        c.store().reloadHeader(c.document());
        return QString();
    };
    d.afterCommit = {reread};
    d.hotKeys = stockHotKeys(true);
    return d;
}

CodeLookup lossReasonLookup()
{
    CodeLookup l;
    l.table = QStringLiteral("BM_BSYY");
    l.columns = QStringLiteral("BM,MC");
    l.codeColumns = {QStringLiteral("BM")};
    l.initialsColumns = {QStringLiteral("MC"), QStringLiteral("JP")};
    return l;
}

} // namespace

const BillDescriptor& lossBill()
{
    // Made on first use and kept; hooks and effects are therefore shared by all bills of the kind,
    // and state of a single bill must not be stored in the descriptor.
    static const BillDescriptor d = makeLoss();
    return d;
}

const BillDescriptor& overflowBill()
{
    static const BillDescriptor d = makeOverflow();
    return d;
}

const BillDescriptor& transferBill()
{
    static const BillDescriptor d = makeTransfer();
    return d;
}

// --- loss reasons -----------------------------------------------------------------------------

bool enterLossReason(const PickerContext& ctx, BillDocument& doc, int row, const QString& text)
{
    RecordSet& lines = doc.lines();
    if (!doc.isOpen() || doc.isApproved() || row < 0 || row >= lines.rowCount())
        return false;
    const QString t = text.trimmed();
    // Blank input counts as accepted and leaves the line's present reason alone.
    if (t.isEmpty())
        return true;
    RecordSet reasons;
    openLookupMatches(ctx.db, reasons, lossReasonLookup(), t, LookupBy::Typed);
    // A text that matches no known reason is stored as typed, so reasons outside BM_BSYY are
    // possible.
    if (reasons.rowCount() == 0)
        return lines.setValue(row, QStringLiteral("BSYY"), t);
    // The reason's name is stored, not its code.
    if (reasons.rowCount() == 1)
        return lines.setValue(row, QStringLiteral("BSYY"), reasons.row(0).text(QStringLiteral("MC")));
    QString code;
    QString name;
    // Several matches open the chooser with the typed text. Cancelling it, or a choice without a
    // name, returns false and keeps the old reason.
    if (!chooseCode(ctx, code, name, QStringLiteral("报损原因"), QStringLiteral("BM_BSYY"), t) || name.isEmpty())
        return false;
    return lines.setValue(row, QStringLiteral("BSYY"), name);
}

bool pickLossReason(const PickerContext& ctx, BillDocument& doc, int row)
{
    RecordSet& lines = doc.lines();
    if (!doc.isOpen() || doc.isApproved() || row < 0 || row >= lines.rowCount())
        return false;
    QString code;
    QString name;
    // Opens the chooser without a starting text, so the whole list is offered whatever the line
    // holds.
    if (!chooseCode(ctx, code, name, QStringLiteral("报损原因"), QStringLiteral("BM_BSYY")) || name.isEmpty())
        return false;
    return lines.setValue(row, QStringLiteral("BSYY"), name);
}

QList<ListRow> openHandlerList(db::Database& db, const QString& department)
{
    QList<ListRow> rows;
    db::Query q = db.query(QStringLiteral("select BM,MC from BM_YG where QY_FLAG=? and SSBM=? order by BM"),
                           {QStringLiteral("T"), department});
    while (q.next()) {
        const QString name = q.text(QStringLiteral("MC")).trimmed();
        rows.append(ListRow{q.text(QStringLiteral("BM")), name, name, 0});
    }
    return rows;
}

QList<ListRow> openGoodsCategoryList(db::Database& db)
{
    QList<ListRow> rows;
    db::Query q = db.query(QStringLiteral("select BM,MC from BM_SPLB where QY_FLAG=? order by BM"), {QStringLiteral("T")});
    while (q.next()) {
        const QString code = q.text(QStringLiteral("BM"));
        const QString name = q.text(QStringLiteral("MC")).trimmed();
        // The depth comes from the length of the code, two characters a level: "01" gives 0,
        // "0102" gives 1 and "010203" gives 2. The lower bound keeps an empty code at 0 instead of
        // -1.
        rows.append(ListRow{code, name, name, int(qMax<qsizetype>(0, code.size() / 2 - 1))});
    }
    return treeListRows(rows, true);
}

// --- price kinds ------------------------------------------------------------------------------

const QStringList& transferPriceKinds()
{
    // The position of a name here selects the column in transferPriceField, so both lists have to
    // change together.
    static const QStringList kinds = {QStringLiteral("成本价"), QStringLiteral("批发价"), QStringLiteral("零售价"),
                                      QStringLiteral("会员价"), QStringLiteral("售价一"), QStringLiteral("售价二"),
                                      QStringLiteral("售价三"), QStringLiteral("售价四"), QStringLiteral("售价五")};
    return kinds;
}

QString costPriceKind()
{
    return QStringLiteral("成本价");
}

QString transferPriceField(const QString& kind)
{
    static const QStringList fields = {QStringLiteral("CBJJ"), QStringLiteral("PFJ"), QStringLiteral("LSJ"),
                                       QStringLiteral("HYJ"),  QStringLiteral("P1"),  QStringLiteral("P2"),
                                       QStringLiteral("P3"),   QStringLiteral("P4"),  QStringLiteral("P5")};
    // A name that is not in the list gives -1 and falls back to the first entry, the cost price.
    const qsizetype i = transferPriceKinds().indexOf(kind.trimmed());
    return fields.at(i < 0 ? 0 : i);
}

QString transferSaleColumn(const QString& kind)
{
    // Empty for the cost price, which is not one of the goods' selling price columns.
    const QString field = transferPriceField(kind);
    return field == QLatin1String("CBJJ") ? QString() : field;
}

bool mayTransferAtOtherPrice(const LoginState& state)
{
    // Passes no Interaction, since this only asks whether the right is held.
    return !checkOtherRight(state, QStringLiteral("YJDB"), nullptr);
}

QString startingPriceKind(const LoginState& state, const QString& stored)
{
    // A stored kind is used only if the user holds the right and the name is still known;
    // otherwise the bill starts at cost.
    if (!mayTransferAtOtherPrice(state) || !transferPriceKinds().contains(stored.trimmed()))
        return costPriceKind();
    return stored.trimmed();
}

namespace {

// The sending warehouse's cost of goods and colour (first row), 0 when none.
Decimal sendingCost(db::Database& db, const QString& warehouse, const QString& goods, const QString& colour)
{
    // Goods with several serials can have several costs; ordering by CHKH makes the choice of the
    // one row definite.
    db::Query q = db.query(QStringLiteral("select CBJJ from KC_KCDTB where CKBM=? and SPBM=? and YSBM=? order by CHKH")
                               + db.dialect().limit(1),
                           {warehouse, goods, colour});
    return q.next() ? q.decimal(QStringLiteral("CBJJ")) : Decimal();
}

Decimal goodsPrice(db::Database& db, const QString& field, const QString& goods)
{
    // A column name cannot be bound as a parameter, so it is checked before it becomes part of the
    // SQL. The alias P lets the result be read the same way for each column.
    db::Query q = db.query(QStringLiteral("select ") + db::Dialect::checkedIdentifier(field)
                               + QStringLiteral(" as P from BM_SP where BM=?"),
                           {goods});
    return q.next() ? q.decimal(QStringLiteral("P")) : Decimal();
}

} // namespace

void repriceTransfer(db::Database& db, BillDocument& doc, const QString& kind, Interaction* ui)
{
    if (!doc.isOpen() || doc.isApproved())
        return;
    const QString field = transferPriceField(kind);
    const QString warehouse = doc.text(QStringLiteral("DCCKBM"));
    RecordSet& lines = doc.lines();
    {
        // Held for the whole loop, so the totals are computed once below and not for each changed
        // line.
        BillDocument::RecalcGuard quiet(doc);
        doc.setValue(QStringLiteral("SYJG"), transferPriceKinds().contains(kind) ? kind : costPriceKind());
        RecordSet::Batch batch(lines);
        for (int r = 0; r < lines.rowCount(); ++r) {
            const RecordRow line = lines.row(r);
            const QString goods = line.text(kSPBM);
            if (goods.isEmpty())
                continue;
            // The cost price depends on the warehouse and the colour and comes from the stock row;
            // the other kinds depend on the goods alone. When no row is found the price is 0, and
            // the line's amount becomes 0 with it.
            const Decimal price = field == QLatin1String("CBJJ")
                                      ? sendingCost(db, warehouse, goods, line.text(QStringLiteral("YSBM")))
                                      : goodsPrice(db, field, goods);
            lines.setDecimal(r, QStringLiteral("DJ"), price);
            lines.setDecimal(r, QStringLiteral("JE"),
                             roundMoney(QStringLiteral("金额"), line.decimal(QStringLiteral("SL")) * price, ui));
        }
    }
    recalcBillTotals(doc, ui);
}

int transferAll(db::Database& db, BillDocument& doc, const QString& category, const QString& kind, Interaction* ui)
{
    // Returns 0 here, so a caller cannot tell a closed or approved bill from a warehouse without
    // matching stock.
    if (!doc.isOpen() || doc.isApproved())
        return 0;
    const QString warehouse = doc.text(QStringLiteral("DCCKBM"));
    const QString field = transferPriceField(kind);
    // Reads all the price columns because the one needed is known only from the kind. There is one
    // result row for each stock row, so goods with two colours give two lines.
    QString sql = QStringLiteral("select S.BM,S.MC,S.PZMC,S.CDMC,S.SXBM,S.SXMC,S.JLDW,S.JJ,S.PFJ,S.LSJ,S.HYJ,S.P1,S.P2,"
                                 "S.P3,S.P4,S.P5,K.YSBM,K.YSMC,K.CHKH,K.KCSL,K.CBJJ,K.DWBM,K.DWMC "
                                 "from KC_KCDTB K join BM_SP S on K.SPBM=S.BM where K.CKBM=?");
    db::Params params{warehouse};
    // A category also takes its sub-categories, whose codes begin with its own.
    if (!category.isEmpty() && category != allRowCode()) {
        sql += QStringLiteral(" and ") + db.dialect().likeCi(QStringLiteral("S.LB"));
        params << db::Dialect::likePattern(category, db::LikeMatch::StartsWith);
    }
    // Rows with no quantity or a negative one are not transferred.
    sql += QStringLiteral(" and K.KCSL>0 order by K.SPBM,K.YSBM,K.CHKH");
    db::Query q = db.query(sql, params);
    RecordSet& lines = doc.lines();
    int written = 0;
    {
        BillDocument::RecalcGuard quiet(doc);
        RecordSet::Batch batch(lines);
        while (q.next()) {
            // A blank current line is used for the first stock row. Once filled it no longer
            // passes this test, so the following rows are appended and existing lines are not
            // overwritten.
            int r = lines.currentRow();
            if (r < 0 || r >= lines.rowCount() || !lines.row(r).text(kSPBM).isEmpty())
                r = lines.appendRow();
            if (r < 0)
                break;
            // Each pair is the line's field and the query's column; only the goods code and name
            // differ between the two. DWBM and DWMC pass the stock row's supplier on to the
            // receiving movement.
            for (const auto& [target, source] :
                 {std::pair{"SPBM", "BM"}, {"SPMC", "MC"}, {"PZMC", "PZMC"}, {"CDMC", "CDMC"}, {"SXBM", "SXBM"},
                  {"SXMC", "SXMC"}, {"JLDW", "JLDW"}, {"YSBM", "YSBM"}, {"YSMC", "YSMC"}, {"CHKH", "CHKH"},
                  {"DWBM", "DWBM"}, {"DWMC", "DWMC"}})
                lines.setValue(r, QString::fromLatin1(target), q.value(QString::fromLatin1(source)));
            const Decimal qty = q.decimal(QStringLiteral("KCSL"));
            Decimal cost = q.decimal(QStringLiteral("CBJJ"));
            // A stock cost of zero or less is replaced by the goods' purchase price: CBJJ 0 with
            // JJ 8 gives a cost of 8. At the cost price kind the transfer price below follows the
            // replaced value.
            if (!(cost > Decimal(0)))
                cost = q.decimal(QStringLiteral("JJ"));
            const Decimal price = field == QLatin1String("CBJJ") ? cost : q.decimal(field);
            lines.setDecimal(r, QStringLiteral("SL"), qty);
            lines.setDecimal(r, QStringLiteral("CBJJ"), cost);
            lines.setDecimal(r, QStringLiteral("DJ"), price);
            lines.setDecimal(r, QStringLiteral("JE"), roundMoney(QStringLiteral("金额"), qty * price, ui));
            lines.setDecimal(r, QStringLiteral("DBCB"), roundMoney(QStringLiteral("调拨成本"), qty * cost, ui));
            // Taken from the two stored, rounded amounts so that the three always add up: 3 pieces
            // at a price of 2.50 and a cost of 2.11 give 7.50, 6.33 and 1.17.
            lines.setDecimal(r, QStringLiteral("DBCE"),
                             lines.row(r).decimal(QStringLiteral("JE")) - lines.row(r).decimal(QStringLiteral("DBCB")));
            ++written;
        }
    }
    if (lines.rowCount() > 0)
        lines.setCurrentRow(0);
    // Comes after the guard's block has ended, once for all the added lines.
    recalcBillTotals(doc, ui);
    return written;
}

LineDerivation transferCopyDerivation(db::Database& db, const QString& kind, bool fromReceipt)
{
    const QString field = transferPriceField(kind);
    // The returned function keeps a reference to db, which must outlive it, while the price column
    // is fixed by the kind given now. It expects the goods code and colour to be on the line
    // already.
    return [&db, field, fromReceipt](BillDocument& doc, int row, const RecordRow& source) {
        RecordSet& lines = doc.lines();
        const RecordRow line = lines.row(row);
        const QString goods = line.text(kSPBM);
        if (goods.isEmpty())
            return;
        // The cost is sought in three steps: the receipt line's own CBJJ, then the sending
        // warehouse's stock row, then the goods' purchase price. Each later step runs only while
        // the cost is still zero, so DCCKBM should be set before lines are copied.
        Decimal cost = fromReceipt ? line.decimal(QStringLiteral("CBJJ")) : Decimal();
        if (cost.isZero())
            cost = sendingCost(db, doc.text(QStringLiteral("DCCKBM")), goods, line.text(QStringLiteral("YSBM")));
        if (cost.isZero())
            cost = goodsPrice(db, QStringLiteral("JJ"), goods);
        lines.setDecimal(row, QStringLiteral("CBJJ"), cost);
        // A selling price kind takes the goods' price, even for a receipt. At cost, a receipt line
        // keeps the price and amount of its source, so no rounding difference arises; other
        // sources use the cost found above.
        if (field != QLatin1String("CBJJ")) {
            lines.setDecimal(row, QStringLiteral("DJ"), goodsPrice(db, field, goods));
        } else if (fromReceipt) {
            lines.setDecimal(row, QStringLiteral("DJ"), source.decimal(QStringLiteral("DJ")));
            lines.setDecimal(row, QStringLiteral("JE"), source.decimal(QStringLiteral("JE")));
        } else {
            lines.setDecimal(row, QStringLiteral("DJ"), cost);
        }
    };
}

QString transferStockOfGoods(db::Database& db, const BillDocument& doc)
{
    const RecordSet& lines = doc.lines();
    const int r = lines.currentRow();
    // Without a current line the answer is "0", the same text as for goods with no stock.
    if (r < 0 || r >= lines.rowCount())
        return QStringLiteral("0");
    // Sums over colours and serials, so the figure can be larger than the stock of the line's own
    // colour.
    db::Query q = db.query(QStringLiteral("select sum(KCSL) as S from KC_KCDTB where CKBM=? and SPBM=?"),
                           {doc.text(QStringLiteral("DCCKBM")), lines.row(r).text(kSPBM)});
    return q.next() ? q.decimal(QStringLiteral("S"), 4).normalized().toString() : QStringLiteral("0");
}

} // namespace lc::stock
