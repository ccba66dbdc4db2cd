/*
 * Holds the steps the point-of-sale windows share around a bill: dating it at save, reading
 * rights, checking a member card, and entering salesperson and customer. They work on the
 * controller's open document and write header fields straight into it. The entry functions first
 * make sure the document is open and not approved, and report whether anything was taken. Choices
 * that need the user go through the pickers or the controller's Interaction.
 */
#include "frontdesk/PosCommon.h"

#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/Rights.h"
#include "core/ServerClock.h"
#include "core/db/Database.h"
#include "core/db/Dialect.h"
#include "core/db/DbError.h"
#include "engines/MemberCards.h"

namespace lc::frontdesk {

using namespace lc::bills;

// Returns a check that keeps its own copies of the two field names, as it runs later, at save
// time. The due date is the server's day plus the term in days, at midnight: a term of 30 on 1
// March gives 31 March 00:00. An empty term counts as 0, so the bill is due the same day.
BillCheck posDateAtSave(const QString& termField, const QString& dueField)
{
    return [termField, dueField](const BillCheckContext& ctx) -> BillRefusal {
        QDateTime now;
        try {
            // Read before anything is written, so a failed read refuses the save with RQ and the
            // due date untouched.
            now = readServerDateTime(ctx.db);
        } catch (const db::DbError& e) {
            return {QStringLiteral("保存失败！原因：") + e.message()};
        }
        ctx.doc.setValue(QStringLiteral("RQ"), now);
        const QDate day = now.date();
        ctx.doc.setValue(dueField, QDateTime(day.addDays(ctx.doc.value(termField).toInt()), QTime(0, 0)));
        return {};
    };
}

// Moves the session's day to the date of the bill, so later checks that use serverToday, such as
// the card check below, follow it. A bill without a valid RQ leaves the day as it was.
void posFollowSavedDay(BillController& c)
{
    const QDateTime date = c.document().value(QStringLiteral("RQ")).toDateTime();
    if (date.isValid())
        c.state().serverToday = date.date();
}

PosRights readPosRights(const LoginState& s)
{
    // The result of checkOtherRight is negated: a field becomes true when that call has nothing to
    // object.
    auto holds = [&s](const char* key) { return !checkOtherRight(s, QString::fromLatin1(key), nullptr); };
    PosRights r;
    r.seeStock = holds("POS_SEE_KCSL");
    r.typeCustomer = holds("HY_SG");
    r.wholesale = holds("CanUsePFJ");
    r.deleteGoods = holds("POS_DeleteSP");
    r.arrears = holds("POS_AllowArrears");
    r.changeSalesperson = holds("POS_ChangeYYY");
    r.prices = holds("SJTZ");
    r.reduction = holds("JETJ");
    r.consumption = holds("POS_SEE_XFJL");
    r.prePrint = holds("POS_PrePrint");
    return r;
}

// Answers whether the bill may go on with its member card. Checks run from cheap to intrusive:
// whether a card matters at all, then its validity and state, and the password prompt last, so
// nobody types a password for a card that is refused anyway.
bool posMemberCardUsable(BillController& c, const QString& takenCard)
{
    BillDocument& doc = c.document();
    db::Database& db = c.database();
    const QVariant j2 = doc.value(QStringLiteral("J2"));
    // A bill whose J2 is null, zero or negative needs no card check, unless a card was taken
    // explicitly.
    if ((j2.isNull() || Decimal::fromVariant(j2) <= Decimal()) && takenCard.isEmpty())
        return true;
    // A taken card goes before the one in use for the bill's customer.
    const auto card =
        takenCard.isEmpty() ? memberCardInUse(db, doc.text(QStringLiteral("DWBM"))) : findMemberCard(db, takenCard);
    if (!card)
        return true;
    Interaction& ui = c.interaction();
    // Validity and state in the card dialog's words.
    const CardInputCheck check = checkCardInput(db, card->cardNo, c.state().serverToday);
    if (!check.refusal.isEmpty()) {
        ui.message(QStringLiteral("提示："), check.refusal, MsgIcon::Warning);
        return false;
    }
    if (!card->hasPassword)
        return true;
    const auto typed = ui.inputText(QStringLiteral("密码验证"), QStringLiteral("请输入会员卡密码："), {}, true);
    // Cancelling the prompt stops the bill without a further message.
    if (!typed)
        return false;
    // Validity and state have already passed above, so a refusal at this point is reported as a
    // wrong password.
    if (!memberCardRefusal(db, *card, c.state().serverToday, *typed).isEmpty()) {
        ui.message(QStringLiteral("提示"), QStringLiteral("密码错!"), MsgIcon::Warning);
        return false;
    }
    return true;
}

namespace {

// Writes employee and department together, so codes and names on the bill stay in step; the
// department's name is looked up from its code.
void setSalesperson(BillController& c, const QString& code, const QString& name, const QString& dept)
{
    BillDocument& doc = c.document();
    doc.setValue(QStringLiteral("JBRBM"), code);
    doc.setValue(QStringLiteral("JBRMC"), name);
    doc.setValue(QStringLiteral("BMBM"), dept);
    doc.setValue(QStringLiteral("BMMC"), c.database().scalar(QStringLiteral("select MC from BM_BM where BM=?"), {dept}));
}

bool editable(const BillController& c)
{
    return c.document().isOpen() && !c.document().isApproved();
}

} // namespace

bool posEnterSalesperson(BillController& c, const QString& input)
{
    const QString text = input.trimmed();
    if (!editable(c) || text.isEmpty())
        return false;
    db::Database& db = c.database();
    const QString store = c.document().text(QStringLiteral("CKBM"));
    QString code, name, dept;
    // Matches the exact code or part of DLMC, among employees with no default store or one that
    // begins with the bill's store. Two rows are enough to tell a unique hit from an ambiguous
    // one, hence the limit. The parameters follow the order of the question marks.
    db::Query q = db.query(
        QStringLiteral("select BM,MC,SSBM from BM_YG where (BM=? or ") + db.dialect().likeCi(QStringLiteral("DLMC"))
            + QStringLiteral(") and (MRCK is null or MRCK=? or MRCK like ?)") + db.dialect().limit(2),
        {text, db::Dialect::likePattern(text, db::LikeMatch::Contains), QString(),
         db::Dialect::likePattern(store, db::LikeMatch::StartsWith)});
    int found = 0;
    while (q.next()) {
        if (++found == 1) {
            code = q.text(QStringLiteral("BM"));
            name = q.text(QStringLiteral("MC"));
            dept = q.text(QStringLiteral("SSBM"));
        }
    }
    // Exactly one hit is taken without asking. None or several open the picker with the typed
    // text, and cancelling it leaves the bill unchanged.
    if (found != 1
        && !chooseEmployee(PickerContext{db, c.state(), c.interaction()}, code, name, dept, QStringLiteral("营业员"),
                           store, {}, text))
        return false;
    setSalesperson(c, code, name, dept);
    return true;
}

bool posChooseSalesperson(BillController& c)
{
    if (!editable(c))
        return false;
    QString code, name, dept;
    if (!chooseEmployee(PickerContext{c.database(), c.state(), c.interaction()}, code, name, dept,
                        QStringLiteral("营业员"), c.document().text(QStringLiteral("CKBM"))))
        return false;
    setSalesperson(c, code, name, dept);
    return true;
}

QString posDepartmentName(BillController& c)
{
    const QString dept = c.state().operatorDept;
    // An operator without a department gets an empty name, with no query.
    if (dept.isEmpty())
        return {};
    return c.database().scalar(QStringLiteral("select MC from BM_BM where BM=?"), {dept}).toString();
}

PartnerOutcome posEnterCustomer(HeaderPartner& customer, BillDocument& doc, const QString& text, bool typed)
{
    if (!doc.isOpen() || doc.isApproved() || text.trimmed().isEmpty())
        return PartnerOutcome::Nothing;
    // Entering a customer must not change who made the sale, so these four fields are remembered
    // before the entry and put back after it, whatever its outcome.
    const QStringList kept{QStringLiteral("JBRBM"), QStringLiteral("JBRMC"), QStringLiteral("BMBM"),
                           QStringLiteral("BMMC")};
    QVariantList before;
    for (const QString& f : kept)
        before << doc.value(f);
    const PartnerOutcome outcome =
        customer.enter(text.trimmed(), typed ? PartnerEntry::Typed : PartnerEntry::Programmatic);
    for (int i = 0; i < kept.size(); ++i)
        if (doc.value(kept.at(i)) != before.at(i))
            doc.setValue(kept.at(i), before.at(i));
    return outcome;
}

bool posChooseMemberCard(BillController& c, QString& member, QString& card)
{
    if (!editable(c))
        return false;
    // A confirmed dialog that yields no member still counts as nothing chosen.
    return inputMemberCard(PickerContext{c.database(), c.state(), c.interaction()}, member, card) && !member.isEmpty();
}

} // namespace lc::frontdesk
