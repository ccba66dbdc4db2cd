/*
 * Keeps the amounts of a bill header in step while they are edited, and the settlement lines with
 * them. Hooks on the header's record set drive it: a new ZHJ or TJE gives a new YJS, which puts SK
 * back to zero, and a new SK refills the settlement lines unless they are locked, is split into
 * XJS, EJS, WJS and ZL, and finally has its change taken off a cash line. A typed YJS runs the
 * other way and sets TJE. These writes fire further hooks, so equality tests and the held-off
 * recalculation are what end the chain.
 */
#include "bills/MoneyModels.h"

#include "bills/BillDocument.h"
#include "bills/GoodsKinds.h"
#include "bills/SettlementLines.h"
#include "core/LoginState.h"
#include "core/NumericEntry.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"

namespace lc::bills {

namespace {

const QString kSK = QStringLiteral("SK"), kZL = QStringLiteral("ZL"), kYJS = QStringLiteral("YJS"),
              kXJS = QStringLiteral("XJS"), kEJS = QStringLiteral("EJS"), kWJS = QStringLiteral("WJS"),
              kZHJ = QStringLiteral("ZHJ"), kTJE = QStringLiteral("TJE"), kJSJE = QStringLiteral("JSJE"),
              kDXJF = QStringLiteral("DXJF"), kJSFSBM = QStringLiteral("JSFSBM");

bool has(const RecordSet& set, const QString& field)
{
    return set.fieldIndex(field) >= 0;
}

// The gate of every derivation here: a closed or approved bill keeps its stored amounts, whichever
// hook fires.
bool editable(const BillDocument& doc)
{
    return doc.isOpen() && !doc.isApproved();
}

// ZHJ - TJE, a field the header lacks counting as zero: ZHJ 120 and TJE 20 give 100, and a header
// without TJE gives 120.
Decimal amountDue(const RecordSet& h)
{
    return (has(h, kZHJ) ? h.row(0).decimal(kZHJ) : Decimal()) - (has(h, kTJE) ? h.row(0).decimal(kTJE) : Decimal());
}

void setIfHas(RecordSet& h, const QString& field, const QVariant& value)
{
    if (has(h, field))
        h.setValue(0, field, value);
}

// XJS, EJS, WJS, ZL from SK and YJS; true when ZL changed.
bool deriveFromReceived(RecordSet& h)
{
    // Splits SK against YJS. With YJS 80, SK 50 gives XJS = EJS = 50 and WJS 30; SK 100 gives XJS
    // = EJS = 80 and ZL 20. An exact 80 takes the first branch, so WJS is 0 and ZL is empty. WJS
    // and ZL exclude each other, which is why each branch empties the one it does not fill.
    const Decimal sk = has(h, kSK) ? h.row(0).decimal(kSK) : Decimal();
    const Decimal due = has(h, kYJS) ? h.row(0).decimal(kYJS) : Decimal();
    // Read before the branches overwrite ZL, since the result compares the old change with the new
    // one.
    const QVariant oldChange = has(h, kZL) ? h.row(0).value(kZL) : QVariant();
    if (Decimal::compare(sk, due) <= 0) {
        setIfHas(h, kXJS, QVariant::fromValue(sk));
        setIfHas(h, kEJS, QVariant::fromValue(sk));
        setIfHas(h, kWJS, QVariant::fromValue(due - sk));
        setIfHas(h, kZL, QVariant());
    } else {
        setIfHas(h, kXJS, QVariant::fromValue(due));
        setIfHas(h, kEJS, QVariant::fromValue(due));
        setIfHas(h, kZL, QVariant::fromValue(sk - due));
        setIfHas(h, kWJS, QVariant());
    }
    return has(h, kZL) && h.row(0).value(kZL) != oldChange;
}

// The code of the cash method whose line loses the change.
QString cashMethodCode(db::Database& db, const BillDocument& doc, const LoginState& state)
{
    // Tries the bill's own method, then the station's default, then the first cash method listed.
    // The first two count only when their type is cash. An empty result means there is no cash
    // method, and the caller then leaves the lines alone.
    const std::optional<SettlementMethod> chosen = settlementMethod(db, doc.text(kJSFSBM));
    if (chosen && chosen->type == MethodType::Cash)
        return chosen->code;
    const std::optional<SettlementMethod> fallback = settlementMethod(db, state.defaultSettlement);
    if (fallback && fallback->type == MethodType::Cash)
        return fallback->code;
    const QList<SettlementMethod> cash = settlementMethods(db, {MethodType::Cash});
    return cash.isEmpty() ? QString() : cash.first().code;
}

void takeChangeOffCash(db::Database& db, BillDocument& doc, const LoginState& state)
{
    // Reads ZL from the header, so deriveFromReceived has to run first. With SK 100 and YJS 80, a
    // cash line holding 100 ends at 80, the money really kept.
    RecordSet* js = doc.settlement();
    const Decimal change = doc.header().row(0).decimal(kZL);
    if (!js || !js->isOpen() || change.isZero())
        return;
    QString code;
    try {
        code = cashMethodCode(db, doc, state);
    } catch (const db::DbError&) {
        // A failed lookup ends only this step; the header amounts derived before it stay.
        return;
    }
    if (code.isEmpty())
        return;
    // Only the first line with the code is reduced, so the change is deducted once even if the
    // code occurs twice. Without such a line nothing is written.
    for (int r = 0; r < js->rowCount(); ++r) {
        if (js->row(r).text(QStringLiteral("BM")) == code) {
            js->setDecimal(r, kJSJE, js->row(r).decimal(kJSJE) - change);
            return;
        }
    }
}

// A new amount due: the money received goes back to 0 (SK := 0, or, with
// SK already 0, XJS := EJS := 0 and WJS := the amount due).
void receivedBackToZero(RecordSet& h, const Decimal& due)
{
    // Writing SK is enough when it holds an amount, because its hook empties the lines and derives
    // the other fields. With SK already zero there is no change to react to, so the fields are set
    // directly below.
    if (has(h, kSK) && !h.row(0).decimal(kSK).isZero()) {
        h.setDecimal(0, kSK, Decimal()); // the SK hook settles the rest
        return;
    }
    setIfHas(h, kXJS, QVariant::fromValue(Decimal()));
    setIfHas(h, kEJS, QVariant::fromValue(Decimal()));
    setIfHas(h, kWJS, QVariant::fromValue(due));
}

void receivedChanged(db::Database* db, BillDocument& doc, const LoginState& state)
{
    if (!editable(doc))
        return;
    RecordSet& h = doc.header();
    RecordSet* js = doc.settlement();
    const bool locked = doc.settlementLocked();
    // Unlocked lines are rebuilt from scratch: all amounts are emptied and the whole of SK goes to
    // the first line. Any earlier split over several lines is lost here, so a split that must
    // survive needs the lock.
    if (!locked && js && js->isOpen()) {
        const bool points = has(*js, kDXJF);
        for (int r = js->rowCount() - 1; r >= 0; --r) {
            if (points)
                js->setValue(r, kDXJF, QVariant());
            js->setValue(r, kJSJE, QVariant());
        }
        if (js->rowCount() > 0)
            js->setValue(0, kJSJE, has(h, kSK) ? h.row(0).value(kSK) : QVariant());
    }
    // Has to follow the refill and precede takeChangeOffCash, which needs the new ZL. Refilled
    // lines hold the full SK again, so the change must come off them even when ZL itself did not
    // move.
    const bool changeMoved = deriveFromReceived(h);
    if (db && (!locked || changeMoved))
        takeChangeOffCash(*db, doc, state);
}

} // namespace

void cashDueChanged(BillDocument& doc)
{
    if (!editable(doc))
        return;
    RecordSet& h = doc.header();
    if (!has(h, kYJS))
        return;
    // An unchanged amount due returns early and so keeps the money already received. An empty YJS
    // is still written when the result is 0, so the field does not stay empty.
    const Decimal due = amountDue(h);
    if (!h.row(0).isNull(kYJS) && Decimal::compare(h.row(0).decimal(kYJS), due) == 0)
        return;
    h.setDecimal(0, kYJS, due);
    receivedBackToZero(h, due);
}

void cashReceivedChanged(db::Database& db, BillDocument& doc, const LoginState& state)
{
    receivedChanged(&db, doc, state);
}

void applyCashReceivedModel(BillDocument& doc)
{
    if (!editable(doc))
        return;
    // The amount due goes first because the split below depends on it. The second call is needed
    // even so, as cashDueChanged stops early when YJS already fits.
    cashDueChanged(doc);
    deriveFromReceived(doc.header());
}

QString receivedAmountRefusal(const BillDocument& doc, int methodType, const QString& text)
{
    if (methodType == MethodType::SeveralAccounts)
        return QStringLiteral("使用当前结算方式时,不能直接输入[收款金额],应在[结算金额分配]中操作！");
    // Cash may exceed the amount due because the surplus becomes change. An unknown type (-1) is
    // not cash, so the limit below applies to it.
    if (methodType == MethodType::Cash || text.trimmed().isEmpty())
        return {};
    // Text that is no number passes this test; the SK hook has checked the number before it calls
    // here.
    const std::optional<Decimal> value = Decimal::tryParse(text.trimmed());
    if (value && Decimal::compare(*value, Decimal::fromVariant(doc.value(kYJS))) > 0)
        return QStringLiteral("使用当前结算方式时,[收款金额]不能大于[应收金额]！");
    return {};
}

BillCheck advanceLimitCheck(const QString& caption)
{
    // The caption is captured by value because the returned check runs after this call has ended.
    // Both limits are inclusive: with ZHJ 500, an advance of 0 or 500 passes and 500.01 is
    // refused.
    return [caption](const BillCheckContext& ctx) -> BillRefusal {
        const BillDocument& doc = ctx.doc;
        if (!doc.isOpen())
            return {};
        const Decimal advance = Decimal::fromVariant(doc.value(kYJS));
        const Decimal total = Decimal::fromVariant(doc.value(kZHJ));
        if (advance < Decimal())
            return {QStringLiteral("[") + caption + QStringLiteral("]不能为负数！"), kYJS};
        if (Decimal::compare(advance, total) > 0)
            return {QStringLiteral("[") + caption + QStringLiteral("]不能大于[总合计]！"), kYJS};
        return {};
    };
}

void attachMoneyHooks(BillDocument& doc, db::Database& db, const LoginState& state)
{
    const MoneyModel model = doc.descriptor().money;
    if (model != MoneyModel::CashReceived && model != MoneyModel::AmountDue)
        return;
    // The hooks keep these pointers, so the database and the login state must live as long as the
    // hooks can fire.
    BillDocument* d = &doc;
    db::Database* conn = &db;
    const LoginState* st = &state;
    RecordSet& h = doc.header();
    // The reduction, and an amount due typed (which sets the reduction), need
    // JETJ whatever window or import writes them. The program's own writes
    // run with the recalculation held off; its own amount due ZHJ - TJE
    // always passes.
    h.beforeChange({kTJE}, [d, st, conn](RecordSet&, const FieldChange&) {
        if (!d->recalcAllowed() || mayChangeReduction(*st))
            return Verdict::accept();
        return Verdict::refuse(otherRightRefusal(*conn, QStringLiteral("JETJ")));
    });
    h.beforeChange({kYJS}, [d, st, conn](RecordSet& set, const FieldChange& c) {
        if (!d->recalcAllowed() || mayChangeReduction(*st) || !has(set, kZHJ))
            return Verdict::accept();
        // An emptied amount due counts as 0. Without the right, ZHJ 100 and TJE 10 let only 90
        // through, since any other value would alter the reduction.
        const Decimal typed = c.newValue.isNull() ? Decimal() : Decimal::fromVariant(c.newValue);
        if (Decimal::compare(typed, amountDue(set)) == 0)
            return Verdict::accept();
        return Verdict::refuse(otherRightRefusal(*conn, QStringLiteral("JETJ")));
    });
    // The AmountDue model gets only the two right checks above; the hooks below belong to
    // CashReceived.
    if (model != MoneyModel::CashReceived)
        return;
    h.afterChange({kZHJ, kTJE}, [d](RecordSet&, const FieldChange&) {
        if (d->recalcAllowed())
            cashDueChanged(*d);
    });
    // The amount due typed: the reduction follows, so that YJS = ZHJ - TJE
    // (the program's own YJS, already ZHJ - TJE, changes nothing).
    h.afterChange({kYJS}, [d](RecordSet& set, const FieldChange&) {
        if (!d->recalcAllowed() || !editable(*d) || !has(set, kTJE) || !has(set, kZHJ))
            return;
        const Decimal due = set.row(0).decimal(kYJS);
        if (Decimal::compare(due, amountDue(set)) == 0)
            return;
        {
            // While the guard lives, the write to TJE passes the right check and does not start
            // cashDueChanged. Typing YJS 95 on ZHJ 100 sets TJE to 5.
            const BillDocument::RecalcGuard quiet(*d);
            set.setDecimal(0, kTJE, set.row(0).decimal(kZHJ) - due);
        }
        receivedBackToZero(set, due);
    });
    // Does not ask recalcAllowed, unlike the hooks above, so an SK written by the program also
    // updates the lines and the split.
    h.afterChange({kSK}, [d, conn, st](RecordSet&, const FieldChange&) { receivedChanged(conn, *d, *st); });
    // A new method: a method other than cash takes no more than the amount due.
    h.afterChange({kJSFSBM}, [d, conn, st](RecordSet& set, const FieldChange&) {
        // Capping SK fires the SK hook, which does the rest: SK 100 on YJS 80 becomes 80. When SK
        // stays, receivedChanged is called directly, because the cash line that loses the change
        // can depend on the method.
        if (!editable(*d) || !has(set, kSK))
            return;
        std::optional<SettlementMethod> m;
        try {
            m = settlementMethod(*conn, set.row(0).text(kJSFSBM));
        } catch (const db::DbError&) {
            return;
        }
        const Decimal due = Decimal::fromVariant(set.row(0).value(kYJS));
        if (m && m->type != MethodType::Cash && Decimal::compare(set.row(0).decimal(kSK), due) > 0)
            set.setDecimal(0, kSK, due);
        else
            receivedChanged(conn, *d, *st);
    });
    h.onSetText({kSK}, [d, conn](RecordSet& set, const FieldChange& c) {
        const QString text = c.newValue.toString();
        if (checkNumericText(set, kSK, text, QStringLiteral("收款")))
            return Verdict::refuse();
        // Stays -1 when the method is not found, which receivedAmountRefusal treats as not cash. A
        // database error refuses the input here, as the limit cannot be judged without the type.
        int type = -1;
        try {
            if (const std::optional<SettlementMethod> m = settlementMethod(*conn, set.row(0).text(kJSFSBM)))
                type = m->type;
        } catch (const db::DbError& e) {
            return Verdict::refuse(e.message());
        }
        const QString refusal = receivedAmountRefusal(*d, type, text);
        if (!refusal.isEmpty())
            return Verdict::refuse(refusal);
        // Blank text is stored as an empty value, not as 0. This write is what sets off the SK
        // change hook.
        set.setValue(c.row, kSK, text.trimmed().isEmpty() ? QVariant() : QVariant(text.trimmed()));
        return Verdict::accept();
    });
}

} // namespace lc::bills
