/*
 * Sells at the counter on top of the shared posting of PosCounter. One text from the scan box
 * becomes a quantity, a price, a settlement method or goods on the current bill; settle() then
 * hands the bill to post(), which asks confirmPosting() before the approval and calls posted()
 * after the commit. hold() saves the bill unapproved instead, and take() brings it back.
 * posSaleBill() supplies the bill's rules, among them a guard that repeats the stored-value check
 * of confirmPosting(). Without an editable bill, scanning goods, settling and holding do nothing.
 */
#include "frontdesk/PosSale.h"
#include "core/db/DbError.h"

#include "bills/BillGuards.h"
#include "bills/LineEntry.h"
#include "bills/SalePricing.h"
#include "bills/SettlementLines.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/db/Database.h"
#include "core/db/Dialect.h"
#include "engines/MemberCards.h"
#include "engines/MemberMessages.h"
#include "platform/ColorText.h"
#include "platform/IniFile.h"
#include "print/Receipts.h"

#include <QObject>

namespace lc::frontdesk {

using namespace lc::bills;

namespace {


Decimal saleDec(const QVariant& v)
{
    return v.isNull() ? Decimal() : Decimal::fromVariant(v);
}

// The stored-value payment at most the amount due, before the transaction
// and again inside it.
BillGuard cardAboveDueGuard()
{
    return [](db::Database&, const LoginState&, const BillDocument& doc) -> QString {
        // An equal amount passes: with YJS at 100.00 a J2 of 100.00 is accepted and 100.01 is
        // refused. The empty text returned otherwise lets the approval go on.
        if (saleDec(doc.value(QStringLiteral("J2"))) > saleDec(doc.value(QStringLiteral("YJS"))))
            return PosSale::cardAboveDueMessage();
        return {};
    };
}

// A settled bill has nothing open: WJS reads 0 where the money received
// above the amount due left it empty (the 欠账 box shows nothing then). A new
// bill took the column's default 0 at its insert; a held bill taken back is
// updated and would keep the empty value.
ApprovalEffect settledOpenAmountEffect()
{
    // Acts on approval only. The null test in the update leaves a real open amount alone, so a
    // sale with 20.00 still owed keeps its 20.00.
    return [](ApprovalContext& ctx) {
        if (ctx.approve)
            ctx.db.exec(QStringLiteral("update XSD_ZB set WJS=0 where ID=? and WJS is null"), {ctx.doc.number()});
    };
}

BillDescriptor makePosSale()
{
    BillDescriptor d = makePosBill(PosDirection::Sale, salesIssueBill());
    d.approvalAction = QStringLiteral("落单");
    d.quietApproval = true;
    // This assignment replaces whatever guards makePosBill() set, while the effect below is added
    // to the ones already there.
    d.approvalGuards = {cardAboveDueGuard()};
    d.effects.append(settledOpenAmountEffect());
    // The member card is checked by the sale before the approval (also a card
    // taken by hot key 408); the prices are asked here.
    d.approvalQuestions = {salePriceQuestion(QStringLiteral("当前行商品的售价低于成本均价，您确信要落单吗？"))};
    // The consumption SMS is sent by the sale after the commit, with the card
    // number taken.
    d.afterCommit.clear();
    return d;
}

// "+3": the number after the plus, at most 12 characters.
std::optional<Decimal> plusNumber(const QString& text)
{
    // The limit of 13 counts the plus itself. No value means that the text has another form, and
    // scan() goes on to try the next one.
    if (!text.startsWith(u'+') || text.size() > 13)
        return std::nullopt;
    return Decimal::tryParse(QStringView(text).mid(1));
}

// "12.5": a number with a point, at most 12 characters.
std::optional<Decimal> decimalNumber(const QString& text)
{
    // The point is required because a bare 12 may just as well be a method or goods code, which
    // scan() tries later.
    if (!text.contains(u'.') || text.size() > 12)
        return std::nullopt;
    return Decimal::tryParse(text);
}

} // namespace

const BillDescriptor& posSaleBill()
{
    // Built at the first call and kept until the program ends, so the reference stays valid for
    // its callers.
    static const BillDescriptor d = makePosSale();
    return d;
}

QString PosSale::arrearsRefusal()
{
    return QStringLiteral("有欠款，不能销售！");
}
QString PosSale::arrearsQuestion()
{
    return QStringLiteral("有欠款，您确信要落单吗？");
}
QString PosSale::cardAboveDueMessage()
{
    return QStringLiteral("[储值卡]结算金额不能大于[应收]金额！");
}

// --- the sale -------------------------------------------------------------------

PosSale::PosSale(BillController& controller, PosOptions options, PosDevices devices)
    : PosCounter(PosDirection::Sale, controller, std::move(options), std::move(devices))
{
}

PosSale::PosSale(db::Database& db, LoginState& state, Interaction& ui, PosOptions options, PosDevices devices)
    : PosCounter(PosDirection::Sale, db, state, ui, std::move(options), std::move(devices))
{
}

PosSale::~PosSale() = default;

LineEntry& PosSale::lineEntry()
{
    // An entry set from outside wins and stays the caller's; the sale owns only the one it makes
    // below at first need.
    if (m_entry)
        return *m_entry;
    if (!m_ownEntry) {
        BillController& c = controller();
        m_ownEntry = std::make_unique<LineEntry>(c.database(), c.state(), c.interaction(), document());
    }
    // Set at each call, so a change of the search option takes effect with the next scan.
    m_ownEntry->setInitialsSearch(!options().searchFast);
    return *m_ownEntry;
}

PosBanner readPosBanner(db::Database& db, const QString& companyName)
{
    PosBanner b;
    try {
        db::Query q = db.query(
            QStringLiteral("select Adv_Word, Adv_FontName, Adv_FontSize, Adv_FontColor, MSG from GG_XTBL order by ID"));
        QString word;
        // Only the row with the lowest ID counts. With no row the word stays empty and the company
        // name makes the title.
        if (q.next()) {
            word = q.value(0).toString().trimmed();
            b.fontName = q.value(1).toString().trimmed();
            b.fontSize = qMax(0, q.value(2).toInt());
            b.color = colorFromText(q.value(3).toString());
            b.message = q.value(4).toString();
        }
        b.title = QStringLiteral(" - ") + (word.isEmpty() ? companyName : word);
    } catch (const std::exception&) {
        return {};
    }
    return b;
}

// --- scan box ---------------------------------------------------------------------

PosFocus PosSale::scan(const QString& input, bool* taken)
{
    bool used = false;
    // Every return below goes through this, so the caller's flag gets the value `used` has at that
    // moment.
    const auto done = [&](PosFocus focus) {
        if (taken)
            *taken = used;
        return focus;
    };
    const QString text = input.trimmed();
    const PosFocus onward = options().salespersonRequired ? PosFocus::Salesperson : PosFocus::Received;
    // Tested before editable(), so Enter on an empty box still moves on when the bill can no
    // longer be changed.
    if (text.isEmpty()) {
        used = true;
        return done(onward);
    }
    if (!editable())
        return done(PosFocus::Stay);
    BillDocument& doc = document();
    RecordSet& lines = doc.lines();
    const int row = lines.currentRow();
    // A text of this form ends here even when no line is current or the value is refused; it is
    // then not taken and never read as goods.
    if (const auto qty = plusNumber(text)) {
        if (row >= 0)
            used = lines.setText(row, QStringLiteral("SL"), qty->toString());
        return done(PosFocus::Stay);
    }
    // Without the right to prices a text such as 12.5 is not refused but goes on to the forms
    // below.
    if (rights().prices) {
        if (const auto price = decimalNumber(text)) {
            if (row >= 0)
                used = lines.setText(row, QStringLiteral("DJ"), price->toString());
            return done(PosFocus::Stay);
        }
    }
    if (text.size() <= 2) {
        try {
            for (const SettlementMethod& m : settlementMethods(controller().database(), {})) {
                if (m.code.compare(text, Qt::CaseInsensitive) != 0)
                    continue;
                // A method that is refused keeps the cursor here, and the text is not tried as
                // goods.
                used = chooseMethod(m.code);
                if (!used)
                    return done(PosFocus::Stay);
                if (options().salespersonRequired)
                    return done(PosFocus::Salesperson);
                return done(m.type == MethodType::SeveralAccounts ? PosFocus::Allocation : PosFocus::Received);
            }
        } catch (const db::DbError&) {
            // no method list: read as goods
        }
    }
    used = sales().scan(text, &lineEntry());
    return done(PosFocus::Stay);
}

QList<std::pair<QString, QString>> PosSale::customerBalances() const
{
    // All five captions are returned even without a customer, so the window can count on a fixed
    // list; only the texts stay empty.
    QList<std::pair<QString, QString>> out;
    const RecordSet& p = customer().partner();
    const bool has = p.isOpen() && p.rowCount() > 0 && !document().text(QStringLiteral("DWBM")).isEmpty();
    const std::pair<const char*, const char*> fields[] = {
        {"YUSYE", "预收余额"}, {"YINSYE", "应收余额"}, {"YINFYE", "应付余额"}, {"LJJF", "累计积分"}, {"SYJF", "剩余积分"}};
    for (const auto& [field, caption] : fields) {
        QString text;
        if (has && p.fieldIndex(QLatin1String(field)) >= 0) {
            const Decimal v = p.row(0).decimal(QLatin1String(field));
            if (!v.isZero())
                text = v.toString(2);
        }
        out.append({QString::fromUtf8(caption), text});
    }
    return out;
}

void PosSale::receivedTyped()
{
    if (devices().display && document().isOpen())
        devices().display(3, saleDec(document().value(QStringLiteral("SK"))));
}

void PosSale::receivedLeft()
{
    if (!document().isOpen())
        return;
    const Decimal received = saleDec(document().value(QStringLiteral("SK")));
    const Decimal change = saleDec(document().value(QStringLiteral("ZL")));
    if (devices().display)
        devices().display(4, change);
    // The display above gets the change even when it is zero; the voice leaves out zero amounts.
    if (options().sound && devices().speak) {
        if (!received.isZero())
            devices().speak(QStringLiteral("收款"), received);
        if (!change.isZero())
            devices().speak(QStringLiteral("找零"), change);
    }
}

// --- settle ----------------------------------------------------------------------

bool PosSale::settle(bool exactPayment)
{
    if (!editable())
        return false;
    if (exactPayment)
        document().setValue(QStringLiteral("SK"), document().value(QStringLiteral("YJS")));
    return post();
}

bool PosSale::confirmPosting()
{
    BillDocument& doc = document();
    Interaction& ui = controller().interaction();
    // An empty or negative open amount passes. Above zero the right decides: without it the sale
    // stops here, with it the operator must agree.
    if (saleDec(doc.value(QStringLiteral("WJS"))) > Decimal()) {
        if (!rights().arrears) {
            ui.message(kPromptCaption, arrearsRefusal(), MsgIcon::Warning);
            return false;
        }
        if (!ui.ask(QStringLiteral("提示"), arrearsQuestion(), false))
            return false;
    }
    // The same test as cardAboveDueGuard(), made early so that the operator is told before the
    // member card is asked for.
    if (saleDec(doc.value(QStringLiteral("J2"))) > saleDec(doc.value(QStringLiteral("YJS")))) {
        ui.message(kPromptCaption, cardAboveDueMessage(), MsgIcon::Warning);
        return false;
    }
    return true;
}

void PosSale::posted()
{
    BillController& c = controller();
    BillDocument& doc = document();
    Interaction& ui = c.interaction();
    // Copied now, while the document still holds the posted bill; the next bill replaces these
    // amounts.
    m_previous = {saleDec(doc.value(QStringLiteral("YJS"))), saleDec(doc.value(QStringLiteral("SK"))),
                  saleDec(doc.value(QStringLiteral("ZL")))};
    // The member's consumption message: started, never waited for.
    const QString member = doc.text(QStringLiteral("DWBM"));
    if (MemberMessages* messages = memberMessages(); messages && !member.isEmpty()) {
        try {
            if (c.database().scalar(QStringLiteral("select DWLX from BM_WLDW where BM=?"), {member}).toInt() == 3)
                messages->sendConsumption(c.database(), member, cardNo(), saleDec(doc.value(QStringLiteral("ZJE"))),
                                          saleDec(doc.value(QStringLiteral("BCJF"))));
        } catch (const std::exception& e) {
            ui.message(kPromptCaption, QStringLiteral("发送短信失败！原因：") + db::failureText(e), MsgIcon::Warning);
        }
    }
    if (options().drawerAfterSettle)
        openDrawer();
}

bool PosSale::hold()
{
    if (!editable())
        return false;
    // If the save fails the bill stays at the counter; going on to the next one would lose it.
    if (!controller().save(SaveReason::User, true))
        return false;
    posFollowSavedDay(controller());
    startNext();
    return true;
}

bool PosSale::take(const QString& number)
{
    if (number.trimmed().isEmpty())
        return false;
    // The bill shown before is dropped without a question.
    if (!openNumber(number.trimmed()))
        return false;
    BillDocument& doc = document();
    const QString me = controller().state().operatorName;
    // An approved bill keeps its maker. ZDR also decides whose held bills deleteHeldBills()
    // removes, once the new name is saved.
    if (!doc.isApproved() && doc.text(QStringLiteral("ZDR")) != me)
        doc.setValue(QStringLiteral("ZDR"), me);
    return true;
}

} // namespace lc::frontdesk
