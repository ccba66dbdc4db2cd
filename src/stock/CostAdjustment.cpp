/*
 * Clears amounts left on stock rows without quantity by means of a bill, and edits single stock
 * rows directly. The generator copies such rows of one warehouse from KC_KCDTB into the bill's
 * lines; stock changes only when approval runs the descriptor's posting effect on them. The editor
 * needs no bill: a row is loaded by warehouse, goods, colour and serial, and the save reads it
 * again inside its transaction, updates it and logs both states. The line hooks and the generator
 * depend on each other through the document's RecalcGuard.
 */
#include "stock/CostAdjustment.h"
#include "core/db/DbError.h"

#include "bills/ApprovalEffects.h"
#include "bills/BillDocument.h"
#include "bills/BillTotals.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/Rounding.h"
#include "core/SystemLog.h"
#include "core/db/Database.h"
#include "core/db/Transaction.h"
#include "engines/StockPosting.h"
#include "stock/StockBills.h"

namespace lc::stock {

using namespace lc::bills;

namespace {

BillDescriptor makeCostAdjustment()
{
    BillDescriptor d = stockBillKind("TZD", "库存成本差额调整单");
    // These lines carry an amount and no quantity, so the SL total of stockBillKind is replaced,
    // not extended.
    d.totals = {{QStringLiteral("JE"), QStringLiteral("ZJE"), QStringLiteral("总金额"), FooterFormat::Money}};
    d.lineMissing = nullptr;
    d.noLinesMessage = QStringLiteral("还没有填商品明细呢！");
    // Unlike the shared defaults this appends no blank line, since generateCostAdjustment supplies
    // the lines.
    d.newBillDefaults = [](BillDocument& doc, const LoginState& state) {
        doc.setValue(QStringLiteral("CKBM"), state.defaultWarehouse);
        setOperatorDefaults(doc, state);
    };
    d.attachHooks = [](BillDocument& doc, db::Database&, const LoginState&, Interaction&) {
        // The lines are the generator's alone: no insert or delete while the
        // program is not filling them.
        RecordSet& lines = doc.lines();
        BillDocument* pdoc = &doc;
        // recalcAllowed() is false while a RecalcGuard is held, so only code holding one, as
        // generateCostAdjustment does, gets an insert or delete accepted.
        lines.beforeInsert([pdoc](RecordSet&, int) {
            return pdoc->recalcAllowed() ? Verdict::refuse() : Verdict::accept();
        });
        lines.beforeDelete([pdoc](RecordSet&, int) {
            return pdoc->recalcAllowed() ? Verdict::refuse() : Verdict::accept();
        });
    };
    // Sending out the row's own amount brings it to zero for either sign: a KCJE of 3.20 goes out
    // as 3.20, one of -3.20 goes out as -3.20 and so raises the row to 0.
    d.effects = {stockPostingEffect([](const BillDocument& doc, int r) -> std::optional<StockMovement> {
        StockMovement m = stockLineMovement(doc, r, QStringLiteral("CKBM"), StockDirection::Out, QStringLiteral("JE"));
        m.move = StockMove::AmountOnly;
        m.checkNegativeStock = false;
        m.checkRepeatSerial = false;
        return m;
    })};
    d.printNeedsCompanyData = false;
    d.printTitle = QStringLiteral("库存成本差异调整单");
    // Removes the keys for the goods column, the goods, colour and serial input and the line
    // deletion, because the lines are not entered by hand.
    d.hotKeys.erase(std::remove_if(d.hotKeys.begin(), d.hotKeys.end(),
                                   [](const BillHotKey& k) {
                                       return k.command == 361 || k.command == 402 || k.command == 403
                                              || k.command == 405 || k.command == 801;
                                   }),
                    d.hotKeys.end());
    return d;
}

} // namespace

const BillDescriptor& costAdjustmentBill()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const BillDescriptor d = makeCostAdjustment();
    return d;
}

int generateCostAdjustment(db::Database& db, BillDocument& doc, const QString& warehouse, Interaction* ui)
{
    // Tested before anything is written. A result of 0 differs from -1: the old lines are gone,
    // but the warehouse had no residual row.
    if (!doc.isOpen() || doc.isApproved() || warehouse.isEmpty())
        return -1;
    doc.setValue(QStringLiteral("CKBM"), warehouse);
    doc.setValue(QStringLiteral("CKMC"), getNameByCode(db, QStringLiteral("BM_CK"), warehouse).trimmed());
    RecordSet& lines = doc.lines();
    int written = 0;
    {
        // Must be taken before the deletes below. Without it the hooks refuse each delete,
        // rowCount() never falls and the loop does not end.
        BillDocument::RecalcGuard generating(doc);
        RecordSet::Batch batch(lines);
        while (lines.rowCount() > 0)
            lines.deleteRow(lines.rowCount() - 1);
        // The join leaves out stock rows whose goods code is not in BM_SP. Colour and serial come
        // from the stock row, the names from the goods.
        db::Query q = db.query(QStringLiteral("select S.BM,S.MC,S.PZMC,S.CDMC,S.SXBM,K.YSBM,K.YSMC,S.JLDW,K.CHKH,"
                                              "K.KCJE from BM_SP S,KC_KCDTB K where S.BM=K.SPBM and K.CKBM=? "
                                              "and K.KCSL=0 and K.KCJE<>0 order by S.LB,S.BM,K.YSBM,K.CHKH"),
                               {warehouse});
        while (q.next()) {
            // A negative index means no line was added; the remaining rows are dropped and the
            // count covers only filled lines.
            const int r = lines.appendRow();
            if (r < 0)
                break;
            lines.setValue(r, QStringLiteral("XH"), r + 1);
            lines.setValue(r, QStringLiteral("SPBM"), q.value(QStringLiteral("BM")));
            lines.setValue(r, QStringLiteral("SPMC"), q.value(QStringLiteral("MC")));
            for (const char* f : {"PZMC", "CDMC", "SXBM", "YSBM", "YSMC", "JLDW", "CHKH"})
                lines.setValue(r, QString::fromLatin1(f), q.value(QString::fromLatin1(f)));
            lines.setDecimal(r, QStringLiteral("JE"), q.decimal(QStringLiteral("KCJE")));
            ++written;
        }
    }
    if (lines.rowCount() > 0) {
        lines.setCurrentRow(0);
        doc.descriptor().beforeSave(doc);
    }
    // Runs even when no row was found, so that ZJE does not keep the total of the replaced lines.
    recalcBillTotals(doc, ui);
    return written;
}

// --- the stock-row editor ---------------------------------------------------------------------

namespace {
// Key columns are '' when empty, never NULL.
QString keyText(const QString& text)
{
    // In SQL a comparison with NULL matches no row, so a null text in the key would miss the row
    // with the empty colour or serial.
    return text.isNull() ? QStringLiteral("") : text;
}
} // namespace

std::optional<StockRowValues> loadStockRow(db::Database& db, const StockRowKey& key)
{
    db::Query q = db.query(QStringLiteral("select SXBM,YSBM,YSMC,CHKH,KCSL,CBJJ,KCJE from KC_KCDTB "
                                          "where CKBM=? and SPBM=? and YSBM=? and CHKH=?"),
                           {key.warehouse, key.goods, keyText(key.colour), keyText(key.serial)});
    if (!q.next())
        return std::nullopt;
    StockRowValues v;
    v.attribute = q.text(QStringLiteral("SXBM"));
    v.colour = q.text(QStringLiteral("YSBM"));
    v.colourName = q.text(QStringLiteral("YSMC"));
    v.serial = q.text(QStringLiteral("CHKH"));
    v.quantity = q.decimal(QStringLiteral("KCSL"));
    v.cost = q.decimal(QStringLiteral("CBJJ"));
    v.amount = q.decimal(QStringLiteral("KCJE"));
    return v;
}

Decimal stockRowAmount(const Decimal& quantity, const Decimal& cost, Interaction* ui)
{
    return roundMoney(QStringLiteral("库存金额"), quantity * cost, ui);
}

QList<ListRow> openActiveColours(db::Database& db)
{
    QList<ListRow> rows;
    db::Query q = db.query(QStringLiteral("select BM,MC from BM_YS where QY_FLAG=? order by BM"), {QStringLiteral("T")});
    while (q.next()) {
        const QString name = q.text(QStringLiteral("MC")).trimmed();
        rows.append(ListRow{q.text(QStringLiteral("BM")), name, name, 0});
    }
    return rows;
}

QString stockRowLogText(const StockRowKey& key, const StockRowValues& before, const StockRowValues& after)
{
    auto n = [](const Decimal& d) { return d.normalized().toString(); };
    // The multi-argument arg() replaces all places in one pass, so a code that itself contains %1
    // is logged as it stands.
    QString text = QStringLiteral("库存调整：仓库[%1]商品[%2]颜色[%3]串号[%4]")
                       .arg(key.warehouse, key.goods, key.colour, key.serial);
    if (after.colour != key.colour || after.serial != key.serial)
        text += QStringLiteral("改为颜色[%1]串号[%2]").arg(after.colour, after.serial);
    text += QStringLiteral("，数量%1→%2，成本%3→%4，金额%5→%6")
                .arg(n(before.quantity), n(after.quantity), n(before.cost), n(after.cost), n(before.amount),
                     n(after.amount));
    return text;
}

bool saveStockRow(db::Database& db, const LoginState& state, Interaction& ui, const StockRowKey& key,
                  const StockRowValues& values)
{
    // A result that tests true means the right is missing.
    if (checkOtherRight(state, db, QStringLiteral("KCTZ"), &ui))
        return false;
    auto fail = [&ui](const QString& reason) {
        ui.message(QStringLiteral("提示："), QStringLiteral("保存失败！原因：") + reason, MsgIcon::Warning);
        return false;
    };
    try {
        db::Transaction tx(db);
        // Read inside the transaction rather than taken from the editor: it supplies the old
        // values for the log and notices a row that has gone.
        const std::optional<StockRowValues> before = loadStockRow(db, key);
        if (!before)
            return fail(QStringLiteral("该库存记录已不存在！"));
        // Asked only when the key changes, as an unchanged key would find the row itself. Null and
        // empty texts compare equal in QString and count as no change.
        if ((values.colour != key.colour || values.serial != key.serial)
            && loadStockRow(db, {key.warehouse, key.goods, values.colour, values.serial}))
            return fail(QStringLiteral("已有相同[颜色]和[串号卡号]的库存记录！"));
        // The condition uses the old key while the values carry the new one. SXBM is not written.
        const int written = db.updateRows(QStringLiteral("KC_KCDTB"),
                                          {{QStringLiteral("YSBM"), keyText(values.colour)},
                                           {QStringLiteral("YSMC"), values.colourName},
                                           {QStringLiteral("CHKH"), keyText(values.serial)},
                                           {QStringLiteral("KCSL"), values.quantity.toVariant()},
                                           {QStringLiteral("CBJJ"), values.cost.toVariant()},
                                           {QStringLiteral("KCJE"), values.amount.toVariant()}},
                                          {{QStringLiteral("CKBM"), key.warehouse},
                                           {QStringLiteral("SPBM"), key.goods},
                                           {QStringLiteral("YSBM"), keyText(key.colour)},
                                           {QStringLiteral("CHKH"), keyText(key.serial)}});
        if (written != 1)
            return fail(QStringLiteral("该库存记录已不存在！"));
        // Logged before the commit, so the change and its entry are stored together or not at all.
        appendSystemLog(db, state, stockRowLogText(key, *before, values));
        tx.commit();
    } catch (const std::exception& e) {
        return fail(db::failureText(e));
    }
    ui.message(QStringLiteral("提示："), QStringLiteral("保存成功！"));
    return true;
}

} // namespace lc::stock
