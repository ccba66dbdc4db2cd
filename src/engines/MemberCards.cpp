/*
 * Looks up member cards, decides whether one may be used, and fills in new ones. A MemberCard
 * tells only whether a password exists; checkCardPassword reads the stored one from the table when
 * it is needed. memberCardRefusal and checkCardInput give their verdict as text for the user,
 * empty when the card is accepted, and both test expiry before state.
 */
#include "engines/MemberCards.h"

#include "core/Interaction.h"
#include "core/Passwords.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "platform/CardReaders.h"
#include "platform/IniFile.h"

#include <QDateTime>

namespace lc {

namespace {

// The trailing blank is needed, as the callers append their where clause directly.
const QString kColumns = QStringLiteral("select CARD,KHBM,KHMC,STATE,YXQZ,MM from HY_CARD ");

std::optional<MemberCard> readCard(db::Query& q)
{
    if (!q.next())
        return std::nullopt;
    MemberCard c;
    c.cardNo = q.text(QStringLiteral("CARD"));
    c.memberCode = q.text(QStringLiteral("KHBM"));
    c.memberName = q.text(QStringLiteral("KHMC"));
    c.state = q.text(QStringLiteral("STATE")).trimmed();
    c.validUntil = q.dateTime(QStringLiteral("YXQZ")).date();
    c.hasPassword = !q.text(QStringLiteral("MM")).isEmpty();
    return c;
}

} // namespace

QString cardStateInUse()
{
    return QStringLiteral("在用");
}

std::optional<MemberCard> findMemberCard(db::Database& db, const QString& cardNo)
{
    db::Query q = db.query(kColumns + QStringLiteral("where CARD=?"), {cardNo});
    return readCard(q);
}

std::optional<MemberCard> memberCardInUse(db::Database& db, const QString& memberCode)
{
    // A member may have several cards in use; the order by makes the choice the first in CARD
    // order rather than an arbitrary row.
    db::Query q = db.query(kColumns + QStringLiteral("where KHBM=? and STATE=? order by CARD") + db.dialect().limit(1),
                           {memberCode, cardStateInUse()});
    return readCard(q);
}

bool checkCardPassword(db::Database& db, const QString& cardNo, const QString& typed)
{
    db::Query q = db.query(QStringLiteral("select MM from HY_CARD where CARD=?"), {cardNo});
    if (!q.next())
        return false;
    const QString stored = q.text(QStringLiteral("MM"));
    // A card without a password is used without one.
    if (stored.isEmpty())
        return true;
    if (!verifyPassword(typed, stored))
        return false;
    // A stored value that is not a hash yet is replaced once the typed password has matched it.
    // The condition on the old MM keeps the update from overwriting a password changed in the
    // meantime.
    if (!isPasswordHash(stored))
        upgradeStoredPassword(db, QStringLiteral("update HY_CARD set MM=? where CARD=? and MM=?"), typed,
                              {cardNo, stored});
    return true;
}

void setCardPassword(db::Database& db, const QString& cardNo, const QString& plain)
{
    // An empty password is stored empty and not hashed, because checkCardPassword takes an empty
    // MM to mean that none is needed; a hash would not be empty.
    db.exec(QStringLiteral("update HY_CARD set MM=? where CARD=?"),
            {plain.isEmpty() ? QString() : hashPassword(plain), cardNo});
}

QString memberCardRefusal(db::Database& db, const MemberCard& card, const QDate& today, const QString& typedPassword)
{
    // A card without an expiry date counts as expired. The last day still counts: validUntil equal
    // to today passes.
    if (card.validUntil.isNull() || card.validUntil < today)
        return QStringLiteral("该会员卡已过有效期！");
    if (card.state != cardStateInUse())
        return QStringLiteral("该会员卡已[%1]，不能使用！").arg(card.state);
    // Comes last, so a card refused for its date or state does not get as far as the password.
    if (card.hasPassword && !checkCardPassword(db, card.cardNo, typedPassword))
        return QStringLiteral("会员卡密码错误！");
    return {};
}

CardInputCheck checkCardInput(db::Database& db, const QString& text, const QDate& today)
{
    CardInputCheck c;
    // The lookup uses the number taken from the swipe, not the raw text, and cardNo is filled in
    // even when the card is refused.
    c.cardNo = swipedCardNumber(text.trimmed());
    c.card = findMemberCard(db, c.cardNo);
    if (!c.card)
        c.refusal = QStringLiteral("该会员卡号不存在！");
    else if (c.card->validUntil.isNull() || c.card->validUntil < today)
        c.refusal = QStringLiteral("该会员卡号已过期！\r\r有效期至：") + c.card->validUntil.toString(QStringLiteral("yyyy-MM-dd"));
    else if (c.card->state != cardStateInUse())
        c.refusal = QStringLiteral("该会员卡号已") + c.card->state + QStringLiteral("！");
    return c;
}

QString noCardInUseMessage()
{
    return QStringLiteral("该会员没有在用的会员卡！");
}

int cardValidityDays(const IniFile& defaultIni)
{
    return defaultIni.readInteger(QStringLiteral("HY"), QStringLiteral("YXQX"), 365);
}

int cardValidityDays(const QDate& issued, const QDate& validUntil)
{
    // The order of the dates does not matter: 1 and 31 January give 30 either way.
    return int(qAbs(issued.daysTo(validUntil)));
}

void rememberCardValidity(IniFile& defaultIni, int days)
{
    defaultIni.writeInteger(QStringLiteral("HY"), QStringLiteral("YXQX"), days);
}

void setNewCardDefaults(RecordSet& cards, int row, const QDate& today, int validityDays, const QString& operatorName)
{
    cards.setValue(row, QStringLiteral("FKRQ"), QDateTime(today, QTime(0, 0)));
    // Both dates are stored at midnight. Issued on 1 January with 30 days, the card runs to 31
    // January, from which cardValidityDays gets 30 again.
    cards.setValue(row, QStringLiteral("YXQZ"), QDateTime(today.addDays(validityDays), QTime(0, 0)));
    cards.setValue(row, QStringLiteral("STATE"), cardStateInUse());
    cards.setValue(row, QStringLiteral("CZY"), operatorName);
}

std::optional<MemberCardChoice> typedMemberCard(const PickerContext& ctx)
{
    const std::optional<QString> typed =
        ctx.ui.inputText(QStringLiteral("会员卡号输入"), QStringLiteral("请输入会员卡号："), QString(), false);
    const QString card = typed ? typed->trimmed() : QString();
    // A cancelled prompt and a blank entry end alike, without a message.
    if (card.isEmpty())
        return std::nullopt;
    const QVariant member = ctx.db.scalar(QStringLiteral("select KHBM from HY_CARD where CARD=?"), {card});
    if (member.isNull()) {
        ctx.ui.message(QStringLiteral("提示："), QStringLiteral("该会员卡不存在！"), MsgIcon::Warning);
        return std::nullopt;
    }
    return MemberCardChoice{member.toString(), card};
}

} // namespace lc
