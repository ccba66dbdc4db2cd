#pragma once
// Member cards (HY_CARD, one row per card, key CARD) and the one rule by
// which every window that accepts a card decides whether it may be used: the
// card dialog, the front-desk settlement and return, and the sales bills.

#include "core/Pickers.h"

#include <QDate>
#include <QString>

#include <optional>

namespace lc {

class IniFile;
class RecordSet;
namespace db {
class Database;
}

// HY_CARD.STATE of a card that may be used; the others are "挂失" (reported
// lost) and "停用" (stopped).
QString cardStateInUse(); // "在用"

struct MemberCard {
    QString cardNo;     // CARD
    QString memberCode; // KHBM
    QString memberName; // KHMC
    QString state;      // STATE
    QDate validUntil;   // YXQZ, inclusive; null when never set
    bool hasPassword = false;
};

// The card with this number.
std::optional<MemberCard> findMemberCard(db::Database& db, const QString& cardNo);
// Where only the member is known: the member's card in use (the lowest
// number when there are several).
std::optional<MemberCard> memberCardInUse(db::Database& db, const QString& memberCode);

// A member card's password (HY_CARD.MM of the card `cardNo`), checked and
// upgraded as an employee's: an empty stored value asks for nothing (any typed
// text passes), a plain value found in old data is replaced by its hash after
// a successful check. False when there is no such card.
bool checkCardPassword(db::Database& db, const QString& cardNo, const QString& typed);
// Stores the hash of a card's new password; an empty password clears it.
void setCardPassword(db::Database& db, const QString& cardNo, const QString& plain);

// The usability rule; empty when the card may be used, else the refusal:
//   valid through its YXQZ day: "该会员卡已过有效期！"
//   in use: "该会员卡已[挂失]，不能使用！" (naming the state)
//   a card with a password: the typed one must match it (core Passwords,
//   stored as a salted hash): "会员卡密码错误！"
// A card without a password asks for nothing.
QString memberCardRefusal(db::Database& db, const MemberCard& card, const QDate& today, const QString& typedPassword);

// The card dialog's check of a number typed, swiped (";number?" is cut) or
// read: the card, or the refusal to show (the dialog then clears the number):
//   no such card: "该会员卡号不存在！"
//   expired: "该会员卡号已过期！\r\r有效期至：" + YXQZ
//   not in use: "该会员卡号已" + STATE + "！"
// The password is not asked here: the window that takes the card does that.
struct CardInputCheck {
    QString cardNo; // the number looked up
    std::optional<MemberCard> card;
    QString refusal;
    bool accepted() const { return card && refusal.isEmpty(); }
};
CardInputCheck checkCardInput(db::Database& db, const QString& text, const QDate& today);

// The message when a sale is paid from stored value and the member has no
// card in use.
QString noCardInUseMessage(); // "该会员没有在用的会员卡！"

// Default validity of a new card: Default.ini [HY] YXQX days (365).
int cardValidityDays(const IniFile& defaultIni);
// The validity a user gave one card by editing its expiry: the whole days
// between issue and expiry (absolute, fraction cut off); later cards default
// to it once it is written back (rememberCardValidity).
int cardValidityDays(const QDate& issued, const QDate& validUntil);
void rememberCardValidity(IniFile& defaultIni, int days);

// A new card row: FKRQ today, YXQZ today + `validityDays`, STATE in use, CZY
// the operator's name.
void setNewCardDefaults(RecordSet& cards, int row, const QDate& today, int validityDays,
                        const QString& operatorName);

// The member-card input without a card window: the card number typed into
// ctx.ui's input box ("会员卡号输入") and its member (HY_CARD.KHBM); a card
// not on file is told "该会员卡不存在！". nullopt when cancelled, empty or
// not on file. Throws db::DbError.
std::optional<MemberCardChoice> typedMemberCard(const PickerContext& ctx);

} // namespace lc
