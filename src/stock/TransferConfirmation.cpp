/*
 * Lists the transfers an operator may receive, reads the lines of one, and turns a transfer's
 * confirmation on or off. Listing builds one parameterised query from the filter and the
 * operator's warehouse rights. Confirming checks the right, asks the user, then stamps, loads and
 * posts in a single transaction, and every caught refusal or error ends as a warning and a false
 * result.
 */
#include "stock/TransferConfirmation.h"

#include "bills/BillDocument.h"
#include "bills/BillStore.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Dialect.h"
#include "core/db/Transaction.h"
#include "engines/StockPosting.h"
#include "stock/StockBills.h"

#include <QTime>

namespace lc::stock {

using namespace lc::bills;

// The wording is reused in the question, the approval context and the outcome message, so a change
// here shows in all three.
QString confirmAction(bool on)
{
    return on ? QStringLiteral("确认调入") : QStringLiteral("取消确认");
}

void openTransfersToConfirm(db::Database& db, const LoginState& state, RecordSet& out, const TransferListFilter& f)
{
    QString sql = QStringLiteral("select * from DBD_ZB where SH=?");
    db::Params params{QStringLiteral("T")};
    const QString code = f.warehouse.trimmed();
    // A blank code or the all-warehouses code adds no condition. Any other is a prefix: 01 matches
    // warehouses 01 and 0102.
    if (!code.isEmpty() && code != allRowCode()) {
        sql += QStringLiteral(" and ") + db.dialect().likeCi(QStringLiteral("DRCKBM"));
        params << db::Dialect::likePattern(code, db::LikeMatch::StartsWith);
    }
    // The operator's warehouses, whatever the list shows.
    warehouseRightFilter(state, QStringLiteral("DRCKBM"), QStringLiteral("and")).appendTo(sql, params);
    // Placeholders bind by position, so params must grow in the same order as the sql text.
    sql += QStringLiteral(" and QR=? and RQ between ? and ? order by RQ,ID");
    // The last day counts in full: a transfer stamped 15:00 on the end date is still listed.
    params << (f.confirmed ? QStringLiteral("T") : QStringLiteral("F")) << QDateTime(f.from, QTime(0, 0, 0))
           << QDateTime(f.to, QTime(23, 59, 59));
    out.open(db, sql, params);
}

void openTransferLines(db::Database& db, RecordSet& out, const QString& number)
{
    out.open(db, QStringLiteral("select * from DBD_MX where ID=? order by XH"), {number});
}

bool confirmTransfer(db::Database& db, const LoginState& state, Interaction& ui, const QString& number, bool on)
{
    const QString action = confirmAction(on);
    const QString caption = QStringLiteral("提示：");
    if (number.isEmpty())
        return false;
    // A true result here means the right is refused, so it ends the call.
    if (checkBillRight(state, QStringLiteral("DBD"), on ? BillAction::OK : BillAction::NotOK, &ui))
        return false;
    if (!ui.ask(QStringLiteral("提示"), QStringLiteral("您确信要执行[%1]吗?").arg(action), false))
        return false;
    const BillDescriptor& d = transferBill();
    const BillStamp* stamp = d.stamp(QStringLiteral("confirmIn"));
    QString failure;
    try {
        BillDocument doc(d, &ui);
        BillStore store(db, d);
        db::Transaction tr(db);
        // Locks the header and takes it only from the other state: a second
        // station confirming the same transfer finds nothing to stamp.
        store.stampFlag(number, *stamp, on, state.operatorName);
        // Loaded after the stamp, so the effects work on the bill as already stamped.
        store.load(doc, number);
        ApprovalContext ctx{db, state, ui, doc, on, action};
        // An effect that throws leaves the commit below unreached.
        for (const ApprovalEffect& effect : stamp->effects)
            effect(ctx);
        tr.commit();
    } catch (const PostingRefused& e) {
        failure = e.message();
    } catch (const BillRefused& e) {
        failure = e.message();
    } catch (const db::DbError& e) {
        failure = e.message();
    } catch (const RecordSetError& e) {
        failure = e.message();
    }
    if (!failure.isEmpty()) {
        ui.message(caption, action + QStringLiteral("失败！原因：") + failure, MsgIcon::Warning);
        return false;
    }
    ui.message(caption, action + QStringLiteral("成功！"));
    return true;
}

} // namespace lc::stock
