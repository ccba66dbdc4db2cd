/*
 * Builds the checks that can refuse a bill's approval or un-approval, along with their message
 * texts. A factory captures field names, table names and the message in a lambda; running that
 * lambda returns an empty string to let the bill pass, or the message to refuse it. The
 * un-approval checks query the database by the document's number, most of them through
 * storedHeader, while the plain field checks read only the document in memory. orderApprovedGuard
 * uses both: the order's number comes from the document, its state from the database.
 */
#include "bills/BillGuards.h"

#include "bills/BillDocument.h"
#include "core/Decimal.h"
#include "core/LoginState.h"
#include "core/db/Database.h"

namespace lc::bills {

namespace {

// Table and field names are spliced into the SQL text because a placeholder can only stand for a
// value, so they go through the dialect's identifier check first.
QString guardIdent(const QString& name)
{
    return db::Dialect::checkedIdentifier(name);
}

// The stored header row of the document's bill, with the fields asked for;
// an invalid query position (next() false) when the row is gone.
db::Query storedHeader(db::Database& db, const BillDocument& doc, const QStringList& fields)
{
    QStringList columns;
    for (const QString& f : fields)
        columns << guardIdent(f);
    return db.query(QStringLiteral("select %1 from %2 where ID=?")
                        .arg(columns.join(QLatin1Char(',')), guardIdent(doc.descriptor().headerTable)),
                    {doc.number()});
}

} // namespace

QString missingFieldMessage(const QString& caption)
{
    return QStringLiteral("还没有填写[%1]呢！").arg(caption);
}

QString samePairMessage(const QString& first, const QString& second)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the first caption
    // would not be replaced by the second.
    return QStringLiteral("[%1]与[%2]不能相同！").arg(first, second);
}

QString voucherMessage()
{
    return QStringLiteral("该单已记帐，取消审核前，请先反记帐(编制)！");
}

QString laterSettlementMessage()
{
    return QStringLiteral("该单已有其它相关结算记录，不能取消审核！");
}

QString confirmedMessage(const QString& action)
{
    // One arg() call fills both places, since it replaces every occurrence of the marker.
    return QStringLiteral("该单已[%1]，取消审核前，请先取消[%1]！").arg(action);
}

BillGuard voucherGuard(const QString& message)
{
    // Captured by value: the guard runs after this factory has returned, when a reference to its
    // parameter could dangle.
    return [message](db::Database& db, const LoginState&, const BillDocument& doc) -> QString {
        // Asked before the select, which would fail on a header table that lacks the column.
        if (!db.column(doc.descriptor().headerTable, QStringLiteral("PZH")))
            return {};
        db::Query q = storedHeader(db, doc, {QStringLiteral("PZH")});
        if (!q.next() || q.text(QStringLiteral("PZH")).trimmed().isEmpty())
            return {};
        return message;
    };
}

BillGuard settledAmountGuard(const QString& settledField, const QString& ownField, const QString& message)
{
    return [settledField, ownField, message](db::Database& db, const LoginState&, const BillDocument& doc) -> QString {
        db::Query q = storedHeader(db, doc, {settledField, ownField});
        if (!q.next())
            return {};
        // A difference in either direction refuses: 150 settled against 100 of its own, or 80
        // against 100; 100 against 100 passes.
        return q.decimal(settledField) != q.decimal(ownField) ? message : QString();
    };
}

BillGuard settlementReferenceGuard(const QStringList& settlementKinds, const QString& message)
{
    return [settlementKinds, message](db::Database& db, const LoginState&, const BillDocument& doc) -> QString {
        for (const QString& kind : settlementKinds) {
            const QString header = guardIdent(kind + QStringLiteral("_ZB"));
            const QString lines = guardIdent(kind + QStringLiteral("_MX"));
            db::Query q = db.query(QStringLiteral("select M.ID from %1 M,%2 Z where Z.ID=M.ID and Z.SH='T' "
                                                  "and M.DJLX=? and M.DJID=?")
                                           .arg(lines, header)
                                       + db.dialect().limit(1),
                                   {doc.descriptor().baseKind(), doc.number()});
            // One approved line is enough, so the remaining kinds are not queried.
            if (q.next())
                return message;
        }
        return {};
    };
}

BillGuard referenceGuard(const QString& table, const QString& field, const QString& messageTemplate)
{
    return [table, field, messageTemplate](db::Database& db, const LoginState&, const BillDocument& doc) -> QString {
        // The order makes the number named in the message the same on each run while the rows stay
        // the same.
        db::Query q = db.query(QStringLiteral("select ID from %1 where %2=? order by ID").arg(guardIdent(table), guardIdent(field))
                                   + db.dialect().limit(1),
                               {doc.number()});
        if (!q.next())
            return {};
        // replace() edits in place, so it works on a copy of the captured template; a template
        // without %1 comes out unchanged.
        return QString(messageTemplate).replace(QLatin1String("%1"), q.text(QStringLiteral("ID")));
    };
}

BillGuard confirmationGuard(const QString& flagField, const QString& message,
                            std::function<bool(const LoginState&)> when)
{
    return [flagField, message, when](db::Database& db, const LoginState& state, const BillDocument& doc) -> QString {
        // An empty `when` means the guard applies; one that answers false ends the check before
        // any query.
        if (when && !when(state))
            return {};
        db::Query q = storedHeader(db, doc, {flagField});
        if (!q.next())
            return {};
        return q.text(flagField).trimmed() == QLatin1String("T") ? message : QString();
    };
}

QString handedOverMessage(const QString& handover)
{
    return QStringLiteral("该单已被交接班单(") + handover + QStringLiteral(")交班，不能取消审核！");
}

BillGuard handedOverGuard()
{
    return [](db::Database& db, const LoginState&, const BillDocument& doc) -> QString {
        if (!db.column(doc.descriptor().headerTable, QStringLiteral("ID_JBD")))
            return {};
        db::Query q = storedHeader(db, doc, {QStringLiteral("ID_JBD")});
        if (!q.next())
            return {};
        const QString handover = q.text(QStringLiteral("ID_JBD")).trimmed();
        return handover.isEmpty() ? QString() : handedOverMessage(handover);
    };
}

BillGuard requiredFieldGuard(const QString& field, const QString& message)
{
    return [field, message](db::Database&, const LoginState&, const BillDocument& doc) -> QString {
        // A field holding only spaces counts as not filled.
        return doc.text(field).trimmed().isEmpty() ? message : QString();
    };
}

BillGuard differentFieldsGuard(const QString& first, const QString& second, const QString& message)
{
    return [first, second, message](db::Database&, const LoginState&, const BillDocument& doc) -> QString {
        const QString a = doc.text(first).trimmed();
        const QString b = doc.text(second).trimmed();
        // Testing one side for empty is enough: if only the second is empty the two differ and
        // pass. "01" and "01 " are refused, as both are trimmed.
        return !a.isEmpty() && a == b ? message : QString();
    };
}

QString orderNotApprovedMessage(const QString& order)
{
    return QStringLiteral("该单引用的采购订货单(") + order + QStringLiteral(")尚未审核，不能审核通过！");
}

BillGuard orderApprovedGuard(const QString& orderField, const QString& orderTable)
{
    // Checked while the guard is being built, so the lambda can splice the names as they are.
    const QString field = db::Dialect::checkedIdentifier(orderField);
    const QString table = db::Dialect::checkedIdentifier(orderTable);
    return [field, table](db::Database& db, const LoginState&, const BillDocument& doc) -> QString {
        if (doc.header().fieldIndex(field) < 0)
            return {};
        const QString order = doc.text(field).trimmed();
        if (order.isEmpty())
            return {};
        // In the approval transaction: wait for (and then see) an
        // un-approval of the order that holds its row.
        if (db.transactionDepth() > 0)
            db.exec(QStringLiteral("update %1 set SH=SH where ID=?").arg(table), {order});
        // Must follow the update above, so that the state read is the one left after any wait for
        // the row.
        db::Query q = db.query(QStringLiteral("select SH from %1 where ID=?").arg(table), {order});
        // Only a found row with 'T' passes; an order that is gone falls through to the same
        // refusal as one not approved.
        if (q.next() && q.text(QStringLiteral("SH")).trimmed() == QLatin1String("T"))
            return {};
        return orderNotApprovedMessage(order);
    };
}

} // namespace lc::bills
