#pragma once

#include "core/Decimal.h"
#include "engines/StockPosting.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace lc {

class RecordRow;
struct LoginState;
namespace db {
class Database;
}

// Refusals of updateMemberPoints.
class MemberRefused : public PostingRefused {
public:
    enum class Reason { NotEnoughPoints, NotEnoughCardMoney };
    MemberRefused(Reason reason, const QString& message) : PostingRefused(message), m_reason(reason) {}
    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};

// The four balance columns of a partner (BM_WLDW).
enum class BalanceField {
    Receivable,      // YINSYE 应收
    AdvanceReceived, // YUSYE 预收 (also a member's stored-value card money)
    Payable,         // YINFYE 应付
    AdvancePaid,     // YUFYE 预付
};

QString balanceColumn(BalanceField field);
// "YINSYE", "YUSYE", "YINFYE" or "YUFYE" (any case); nullopt otherwise.
std::optional<BalanceField> balanceFieldFromColumn(const QString& column);

// "往来单位[X]不存在！"; for an empty code "还没有填写[往来单位]呢！".
QString missingPartnerMessage(const QString& partnerCode);

// Adds (add true) or subtracts the amount to the partner's balance field and
// sets WLYE := YINSYE - YUSYE - YINFYE + YUFYE, exactly, under a row lock.
// An amount of 0 changes nothing. A partner row that does not exist (or an
// empty code) throws PostingRefused with missingPartnerMessage: money owed
// is never booked on no one. Inside the caller's transaction; never commits.
// PostgreSQL, while a HeldWrites holds: the update is held, and a missing
// partner fails the statement it goes with (a DbError with that message;
// the transaction cannot commit).
void adjustPartnerBalance(db::Database& db, const QString& partnerCode, BalanceField field, bool add,
                          const Decimal& amount);
// The same with the column name; an unknown name throws std::invalid_argument.
void adjustPartnerBalance(db::Database& db, const QString& partnerCode, const QString& field, bool add,
                          const Decimal& amount);

// Locks the partner rows of the given codes (duplicates and empty codes
// ignored) in ascending code order, as stock rows are locked in key order:
// two stations that change the same partners in different orders then wait
// for each other instead of deadlocking. Call it before the first change of
// a posting that touches several partners. Inside the caller's transaction;
// SQLite's write transaction already excludes other writers.
void lockPartners(db::Database& db, QStringList codes);

// What a member bill contributes (header fields YJS, BCJF, DXJF, J2).
struct MemberBillAmounts {
    Decimal amountDue;      // YJS
    Decimal pointsEarned;   // BCJF
    Decimal pointsRedeemed; // DXJF
    Decimal cardPayment;    // J2

    static MemberBillAmounts fromRow(const RecordRow& header);
};

struct MemberRules {
    int pointsDecimals = 2;
    QDate today; // ZJXFRQ on approval; invalid: the server's date
    bool allowShortfall = false; // LoginState::allowMemberShortfall: nothing refused

    static MemberRules from(const LoginState& state);
};

// The refusals of updateMemberPoints, `who` naming the member ("会员甲(M1)").
QString cardShortfallMessage(const QString& who);
QString pointsShortfallMessage(const QString& who);

// Books a member bill on the member (apply true: approval) or takes it back
// (apply false: un-approval): consumption, points, remaining points, the
// level when automatic upgrades are on, and a card payment. Partners that
// are not members (DWLX <> 3) and unknown codes are left alone. Throws
// MemberRefused when redeemed points exceed what remains or, on approval, a
// card payment exceeds the card balance (unless rules.allowShortfall); the
// caller rolls back. Inside the caller's transaction; never commits.
void updateMemberPoints(db::Database& db, const QString& memberCode, const MemberBillAmounts& bill, bool apply,
                        const MemberRules& rules);

} // namespace lc
