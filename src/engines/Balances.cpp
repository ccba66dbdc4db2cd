/*
 * Moves a partner's four balances and a member's points, level and card totals, all kept on one
 * BM_WLDW row. Both writers need an open transaction and leave commit or rollback to the caller.
 * adjustPartnerBalance either lets a single update compute the new values in SQL or, where the
 * dialect holds no writes, locks the row, calculates in a Balances and writes it back.
 * updateMemberPoints takes the lock-and-read way on both databases, since its refusals depend on
 * the new totals. Whenever a balance moves, WLYE is recalculated in the same update, so the two
 * cannot drift apart.
 */
#include "engines/Balances.h"

#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/Rounding.h"
#include "core/RowLocks.h"
#include "core/ServerClock.h"
#include "core/db/Database.h"
#include "core/db/ReadRows.h"

#include <algorithm>
#include <stdexcept>

namespace lc {

namespace {

const QString kPartners = QStringLiteral("BM_WLDW");

void requireTransaction(db::Database& db, const char* who)
{
    // A row lock lasts only as long as its transaction. Outside one it would be gone before the
    // update, and another station could change the row in between.
    if (db.transactionDepth() == 0)
        throw std::logic_error(std::string(who) + " must run inside the caller's transaction");
}

// Scale of a BM_WLDW column (numeric(16,4) in the shipped dictionary).
int scaleOf(db::Database& db, const QString& column)
{
    const auto info = db.column(kPartners, column);
    // Scale 0 is kept as a real scale (whole numbers); only an unknown column or a negative scale
    // falls back to 4.
    return info && info->scale >= 0 ? info->scale : 4;
}

// Reads the partner row for change: locked on PostgreSQL; SQLite's write
// transaction (begun immediate) already excludes other writers.
db::Query lockPartner(db::Database& db, const QString& columns, const QString& code)
{
    // The column list is pasted into the SQL, so pass fixed names only; the partner code is bound.
    return db.query(QStringLiteral("select %1 from BM_WLDW where BM=?").arg(columns) + db.dialect().lockClause(),
                    {code});
}

struct Balances {
    Decimal receivable, advanceReceived, payable, advancePaid;

    void read(const db::Query& q)
    {
        receivable = q.decimal(QStringLiteral("YINSYE"));
        advanceReceived = q.decimal(QStringLiteral("YUSYE"));
        payable = q.decimal(QStringLiteral("YINFYE"));
        advancePaid = q.decimal(QStringLiteral("YUFYE"));
    }
    // Returns a reference, so a change made through it is seen by the next net().
    Decimal& at(BalanceField f)
    {
        switch (f) {
        case BalanceField::Receivable: return receivable;
        case BalanceField::AdvanceReceived: return advanceReceived;
        case BalanceField::Payable: return payable;
        case BalanceField::AdvancePaid: return advancePaid;
        }
        throw std::invalid_argument("unknown balance field");
    }
    // Receivable 100, advance received 30, payable 20 and advance paid 5 give 100 - 30 - 20 + 5 =
    // 55.
    Decimal net() const { return receivable - advanceReceived - payable + advancePaid; }
};

QVariant dec(const Decimal& d)
{
    return QVariant::fromValue(d);
}

} // namespace

// Must agree with Balances::read and Balances::at: adjustPartnerBalance changes the member and
// writes the column under this name.
QString balanceColumn(BalanceField field)
{
    switch (field) {
    case BalanceField::Receivable: return QStringLiteral("YINSYE");
    case BalanceField::AdvanceReceived: return QStringLiteral("YUSYE");
    case BalanceField::Payable: return QStringLiteral("YINFYE");
    case BalanceField::AdvancePaid: return QStringLiteral("YUFYE");
    }
    throw std::invalid_argument("unknown balance field");
}

std::optional<BalanceField> balanceFieldFromColumn(const QString& column)
{
    for (BalanceField f : {BalanceField::Receivable, BalanceField::AdvanceReceived, BalanceField::Payable,
                           BalanceField::AdvancePaid}) {
        // Goes through balanceColumn, so the names are not listed twice; " yusye " finds
        // AdvanceReceived.
        if (balanceColumn(f).compare(column.trimmed(), Qt::CaseInsensitive) == 0)
            return f;
    }
    return std::nullopt;
}

void lockPartners(db::Database& db, QStringList codes)
{
    lockRowsByCode(db, kPartners, std::move(codes));
}

QString missingPartnerMessage(const QString& partnerCode)
{
    if (partnerCode.trimmed().isEmpty())
        return QStringLiteral("还没有填写[往来单位]呢！");
    return QStringLiteral("往来单位[%1]不存在！").arg(partnerCode);
}

void adjustPartnerBalance(db::Database& db, const QString& partnerCode, BalanceField field, bool add,
                          const Decimal& amount)
{
    requireTransaction(db, "adjustPartnerBalance");
    // Comes before any look at the row, so a zero amount for a missing partner is not refused.
    if (amount.isZero())
        return;
    if (db.dialect().holdsWrites()) {
        // One statement, so that it can be held: the column moves and WLYE
        // follows from the row as the update finds it under its lock (a
        // change committed meanwhile by another station counts, none is
        // lost), rounded as below.
        const QString column = balanceColumn(field);
        // The cast gives the bare parameter a numeric type, and coalesce counts a null balance as
        // 0.
        const QString moved =
            QStringLiteral("round(coalesce(%1,0)+cast(? as numeric),%2)").arg(column).arg(scaleOf(db, column));
        // An update's expressions see the row's old values. The net must therefore repeat the
        // moved expression for the changed field; with the plain column WLYE would lag one change
        // behind.
        auto term = [&](BalanceField f) {
            return f == field ? moved : QStringLiteral("coalesce(%1,0)").arg(balanceColumn(f));
        };
        // receivable - advance received - payable + advance paid, as Balances::net
        const QString net = term(BalanceField::Receivable) + u'-' + term(BalanceField::AdvanceReceived) + u'-'
                            + term(BalanceField::Payable) + u'+' + term(BalanceField::AdvancePaid);
        // The sign travels in the value, so adding and subtracting share one statement. It is
        // bound twice because the moved expression stands once in the column's assignment and once
        // in the net.
        const QVariant by = dec(add ? amount : -amount);
        const QString sql = QStringLiteral("update BM_WLDW set %1=%2,WLYE=round(%3,%4) where BM=?")
                                .arg(column, moved, net)
                                .arg(scaleOf(db, QStringLiteral("WLYE")));
        if (db::HeldWrites::holding(db)) {
            // Goes with the next statement (the commit, often); a partner
            // that is not there fails it, and the transaction with it.
            db.execExpecting(sql, {by, by, partnerCode}, 1,
                             [partnerCode](int) { return missingPartnerMessage(partnerCode); });
            return;
        }
        // A count other than 1 is how a missing partner shows here, as no select came before.
        if (db.exec(sql, {by, by, partnerCode}) != 1)
            throw PostingRefused(missingPartnerMessage(partnerCode));
        return;
    }
    db::Query q = lockPartner(db, QStringLiteral("YINSYE,YUSYE,YINFYE,YUFYE"), partnerCode);
    if (!q.next())
        throw PostingRefused(missingPartnerMessage(partnerCode));
    Balances b;
    b.read(q);
    const QString column = balanceColumn(field);
    Decimal& target = b.at(field);
    // target refers into b, so b.net() below already includes the rounded new value. With
    // receivable 100 and the rest 0, subtracting 30.5 stores 69.5 in both YINSYE and WLYE.
    target = (add ? target + amount : target - amount).rounded(scaleOf(db, column));
    db.updateRows(kPartners, {{column, dec(target)}, {QStringLiteral("WLYE"), dec(b.net())}},
                  {{QStringLiteral("BM"), partnerCode}});
}

void adjustPartnerBalance(db::Database& db, const QString& partnerCode, const QString& field, bool add,
                          const Decimal& amount)
{
    // An unknown name throws even when the amount is 0, because the name is resolved before the
    // other overload runs.
    const auto f = balanceFieldFromColumn(field);
    if (!f)
        throw std::invalid_argument("not a partner balance field: " + field.toStdString());
    adjustPartnerBalance(db, partnerCode, *f, add, amount);
}

MemberBillAmounts MemberBillAmounts::fromRow(const RecordRow& header)
{
    MemberBillAmounts a;
    a.amountDue = header.decimal(QStringLiteral("YJS"));
    a.pointsEarned = header.decimal(QStringLiteral("BCJF"));
    // On the bill DXJF is what this bill redeems; the partner column of the same name is the
    // running total it is added to.
    a.pointsRedeemed = header.decimal(QStringLiteral("DXJF"));
    a.cardPayment = header.decimal(QStringLiteral("J2"));
    return a;
}

MemberRules MemberRules::from(const LoginState& state)
{
    MemberRules r;
    r.pointsDecimals = state.pointsDecimals;
    r.today = state.serverToday;
    r.allowShortfall = state.allowMemberShortfall;
    return r;
}

QString cardShortfallMessage(const QString& who)
{
    return who + QStringLiteral("的卡中没有足够的金额支付！");
}

QString pointsShortfallMessage(const QString& who)
{
    return who + QStringLiteral("没有足够的[剩余积分]兑现！");
}

// New values are worked out from the locked row and gathered in one set, written by the single
// update at the end. Both refusals come before that update, so a refused bill leaves the member
// row unwritten.
void updateMemberPoints(db::Database& db, const QString& memberCode, const MemberBillAmounts& bill, bool apply,
                        const MemberRules& rules)
{
    requireTransaction(db, "updateMemberPoints");
    db::Query q = lockPartner(db,
                              QStringLiteral("BM,MC,DWLX,LJXF,LJJF,DXJF,SJ_FLAG,CARD_XF,CARD_YE,"
                                             "YINSYE,YUSYE,YINFYE,YUFYE"),
                              memberCode);
    if (!q.next() || q.isNull(QStringLiteral("DWLX")) || q.integer(QStringLiteral("DWLX")) != 3)
        return;

    const QString who = q.text(QStringLiteral("MC")) + u'(' + q.text(QStringLiteral("BM")) + u')';
    const int scale = scaleOf(db, QStringLiteral("LJJF"));
    const Decimal sign = apply ? Decimal(1) : Decimal(-1);
    // Old total plus the signed amount, at the scale of LJJF for whichever column is passed. With
    // LJJF 120 and 15 earned, approval gives 135 and un-approval of the same bill gives 120 again.
    auto moved = [&](const QString& column, const Decimal& by) {
        return (q.decimal(column) + sign * by).rounded(scale);
    };

    const Decimal consumption = moved(QStringLiteral("LJXF"), bill.amountDue);
    const Decimal points = moved(QStringLiteral("LJJF"), bill.pointsEarned);
    const Decimal redeemed = moved(QStringLiteral("DXJF"), bill.pointsRedeemed);
    // Derived from the two new totals, not by moving the old SYJF: 135 earned less 50 redeemed
    // leaves 85.
    const Decimal remaining = roundToDecimals(rules.pointsDecimals, QString(), points - redeemed, nullptr);

    db::Values set{{QStringLiteral("LJXF"), dec(consumption)},
                   {QStringLiteral("LJJF"), dec(points)},
                   {QStringLiteral("DXJF"), dec(redeemed)},
                   {QStringLiteral("SYJF"), dec(remaining)}};
    // Un-approval leaves ZJXFRQ as it is, since the date before this bill is not kept here.
    if (apply) {
        QDate today = rules.today;
        if (!today.isValid()) {
            LoginState clock;
            today = getServerDateTime(db, clock).date();
        }
        set << qMakePair(QStringLiteral("ZJXFRQ"), QVariant(QDateTime(today, QTime(0, 0))));
    }

    // Also checked on un-approval, where earned points are taken back. With 100 earned and 80
    // redeemed in total, undoing a bill that earned 60 and redeemed 10 leaves 40 - 70 = -30 and is
    // refused.
    if (bill.pointsRedeemed > Decimal(0) && remaining < Decimal(0) && !rules.allowShortfall)
        throw MemberRefused(MemberRefused::Reason::NotEnoughPoints, pointsShortfallMessage(who));

    if (q.text(QStringLiteral("SJ_FLAG")).trimmed().compare(QLatin1String("T"), Qt::CaseInsensitive) == 0) {
        // Bands should not overlap; where they do, the highest lower bound wins.
        const QString p = db.dialect().decimalParam();
        // The level follows points earned in total, not those remaining. SX is inclusive, XX
        // exclusive, and XX=0 means no upper bound: at 1000 points the band 0 to 1000 no longer
        // fits, but one starting at 1000 does. Un-approval runs this too, so a level can drop;
        // without a fitting band it stays.
        db::Query level = db.query(QStringLiteral("select BM,JG,ZK from BM_HYJB where SX+XX>0 and SX<=%1 and "
                                                  "(XX>%1 or XX=0) order by SX desc,BM")
                                           .arg(p) +
                                       db.dialect().limit(1),
                                   {dec(points), dec(points)});
        if (level.next()) {
            set << qMakePair(QStringLiteral("HYJB"), level.value(QStringLiteral("BM")))
                << qMakePair(QStringLiteral("SYJG"), level.value(QStringLiteral("JG")))
                << qMakePair(QStringLiteral("SYZK"), dec(level.decimal(QStringLiteral("ZK"))));
        }
    }

    if (bill.cardPayment > Decimal(0)) {
        const Decimal cardSpent = moved(QStringLiteral("CARD_XF"), bill.cardPayment);
        const Decimal cardLeft = moved(QStringLiteral("CARD_YE"), -bill.cardPayment);
        Balances b;
        b.read(q);
        // Card money is part of the advance received, so both fall together. Paying 30 takes
        // CARD_YE and YUSYE from 100 to 70 and raises CARD_XF and WLYE by 30; un-approval reverses
        // all four.
        b.advanceReceived = (b.advanceReceived - sign * bill.cardPayment).rounded(scale);
        if (apply && cardLeft < Decimal(0) && !rules.allowShortfall)
            throw MemberRefused(MemberRefused::Reason::NotEnoughCardMoney, cardShortfallMessage(who));
        set << qMakePair(QStringLiteral("CARD_XF"), dec(cardSpent))
            << qMakePair(QStringLiteral("CARD_YE"), dec(cardLeft))
            << qMakePair(QStringLiteral("YUSYE"), dec(b.advanceReceived))
            << qMakePair(QStringLiteral("WLYE"), dec(b.net()));
    }

    db.updateRows(kPartners, set, {{QStringLiteral("BM"), memberCode}});
}

} // namespace lc
