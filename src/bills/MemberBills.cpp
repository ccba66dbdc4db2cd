/*
 * Builds the descriptors of the two member bills, the top-up and the points redemption, and
 * answers the queries their windows need. Each descriptor bundles defaults, field hooks, save
 * checks and the posting that approval and un-approval run, so the bill framework drives the flow
 * and the code here supplies the steps. While a bill is edited, hooks fill in names and amounts or
 * refuse points; at save, checks look at the header again; at approval, the effects change the
 * member's row in BM_WLDW. The same effects undo the posting with the sign turned round. History
 * and choice lists only read.
 */
#include "bills/MemberBills.h"

#include "engines/MemberMessages.h"

#include "bills/ApprovalEffects.h"
#include "bills/BillController.h"
#include "bills/BillDocument.h"
#include "bills/BillGuards.h"
#include "bills/BillHotKeyTables.h"
#include "bills/SettlementLines.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/RecordSet.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "engines/Balances.h"
#include "engines/MemberCards.h"

#include <algorithm>

namespace lc::bills {

namespace {

const QString kDWBM = QStringLiteral("DWBM"), kJE = QStringLiteral("JE"), kZS = QStringLiteral("ZS"),
              kHJ = QStringLiteral("HJ"), kLXBM = QStringLiteral("LXBM"), kMemberDXJF = QStringLiteral("DXJF"),
              kJBRBM = QStringLiteral("JBRBM"), kJBRMC = QStringLiteral("JBRMC");

Decimal headerDecimal(const BillDocument& doc, const QString& field)
{
    return Decimal::fromVariant(doc.value(field));
}

// The scale comes from the database's own column definition and feeds the addTo expressions of the
// postings. A column that is not found, or one with a negative scale, counts as 4 decimals.
int columnScale(db::Database& db, const QString& table, const QString& column)
{
    const auto info = db.column(table, column);
    return info && info->scale >= 0 ? info->scale : 4;
}

// The summary: the print format's name of the kind with the member's name.
BillCheck summaryCheck(const QString& kind)
{
    // This check refuses nothing: it uses the save to write ZY and returns an empty refusal. It
    // stands last in both check lists, after the checks that can refuse. Without a summary from
    // billSummary, ZY keeps what it has.
    return [kind](const BillCheckContext& c) -> BillRefusal {
        if (std::optional<QString> zy = billSummary(c.db, kind, c.doc.text(QStringLiteral("DWMC")))) {
            // truncate counts UTF-16 units: a summary of 60 keeps its first 50, a shorter one is
            // unchanged.
            zy->truncate(50);
            c.doc.setValue(QStringLiteral("ZY"), *zy);
        }
        return {};
    };
}

// The handler's name follows the handler's code, however it was set.
void followHandlerName(BillDocument& doc, db::Database& db)
{
    // The header keeps the hook after this function has returned, so the hook holds pointers to
    // the document and the database. Both must live as long as the header can still report
    // changes.
    db::Database* conn = &db;
    BillDocument* d = &doc;
    doc.header().afterChange({kJBRBM}, [d, conn](RecordSet& h, const FieldChange& c) {
        // A closed or approved bill keeps the handler name it holds, even if the employee has been
        // renamed since.
        if (!d->isOpen() || d->isApproved())
            return;
        try {
            const QVariant name =
                conn->scalar(QStringLiteral("select MC from BM_YG where BM=?"), {h.row(c.row).text(kJBRBM)});
            // A code that names no employee empties the name, so code and name never point to
            // different people. Writing JBRMC does not start this hook again, because it listens
            // to JBRBM alone.
            h.setValue(c.row, kJBRMC, name.isNull() ? QString() : name.toString());
        } catch (const db::DbError&) {
        }
    });
}

// The hot keys both member bills have (range = the kind).
QList<BillHotKey> memberBillHotKeys()
{
    using W = BillHotKey::When;
    const auto key = [](int command, W when, const char* action) {
        return BillHotKey{command, when, QString::fromLatin1(action)};
    };
    // Keys that edit or approve work only before approval. Un-approval needs When::Open instead,
    // since the bill it acts on is already approved.
    return {key(101, W::Always, "focusNumber"),           key(421, W::Always, "printFormatSetup"),
            key(701, W::Always, "priorBill"),             key(702, W::Always, "nextBill"),
            key(102, W::OpenNotApproved, "focusDate"),    key(121, W::OpenNotApproved, "focusPartner"),
            key(161, W::OpenNotApproved, "focusHandler"), key(352, W::OpenNotApproved, "focusRemark"),
            key(401, W::OpenNotApproved, "pickPartner"),  key(501, W::OpenNotApproved, "approve"),
            key(502, W::Open, "unapprove")};
}

// The member, the handler and the dialog style both member bills share.
void memberBillBasics(BillDescriptor& d)
{
    d.lineTable.clear();
    d.partnerField = kDWBM;
    d.partnerRole = QStringLiteral("KH");
    d.partnerRequired = true;
    d.partnerCaption = QStringLiteral("会员客户");
    d.partnerBalanceFields = {QStringLiteral("YUSYE")};
    // The print texts are copied from the caption here, so a descriptor must set its caption
    // before it calls memberBillBasics. A caption set later would leave both texts empty.
    d.printTitle = d.caption;
    d.printExtraText = d.caption;
    d.dialogStyle = true;
}

BillCheck handlerCheck()
{
    return documentCheck(
        [](BillDocument& doc) {
            return doc.text(kJBRBM).isEmpty() ? missingFieldMessage(QStringLiteral("经办人")) : QString();
        },
        kJBRBM);
}

// The name is written after the code, so the name from the login is the one that stands, whatever
// a hook on the code looked up in between.
void operatorHandles(BillDocument& doc, const LoginState& state)
{
    doc.setValue(kJBRBM, state.operatorCode);
    doc.setValue(kJBRMC, state.operatorName);
}

// --- top-up ------------------------------------------------------------------------

void applyTopUpKind(BillDocument& doc, db::Database& db, const QString& kind)
{
    // A known kind overwrites the amount and the bonus together. With CZJE 500 and ZSJE 50 the
    // bill gets JE 500 and ZS 50, and beforeSave makes HJ 550.
    db::Query q = db.query(QStringLiteral("select MC,CZJE,ZSJE from BM_CZLX where BM=?"), {kind});
    if (!q.next()) {
        doc.setValue(QStringLiteral("LXMC"), QString());
        // An empty or unknown kind clears the bonus but leaves JE alone, so a typed amount
        // survives. With ZS at 0, topUpAmountLocked also lets the amount be edited again.
        doc.setValue(kZS, Decimal().toVariant());
        return;
    }
    doc.setValue(QStringLiteral("LXMC"), q.text(QStringLiteral("MC")));
    doc.setValue(kJE, q.decimal(QStringLiteral("CZJE")).toVariant());
    doc.setValue(kZS, q.decimal(QStringLiteral("ZSJE")).toVariant());
}

void attachTopUpHooks(BillDocument& doc, db::Database& db, const LoginState&, Interaction&)
{
    db::Database* conn = &db;
    BillDocument* d = &doc;
    doc.header().afterChange({kLXBM}, [d, conn](RecordSet& h, const FieldChange& c) {
        // Without this test a change of LXBM on an approved bill would replace amounts that have
        // already been posted with the kind's present ones.
        if (!d->isOpen() || d->isApproved())
            return;
        try {
            applyTopUpKind(*d, *conn, h.row(c.row).text(kLXBM));
        } catch (const db::DbError&) {
        }
    });
    followHandlerName(doc, db);
}

// The money of a top-up is spent through the member's card: the customer
// must be a member (DWLX 3) with a card in use that has not expired, or the
// till would refuse the stored-value method and the money could never be
// spent. Empty when the card is usable.
QString topUpCardRefusal(db::Database& db, const QString& member, const QDate& today)
{
    if (member.isEmpty())
        return {}; // the member's own check tells
    // An unknown member code gives a null value, which toInt turns into 0, so it is refused here
    // like an ordinary customer.
    if (db.scalar(QStringLiteral("select DWLX from BM_WLDW where BM=?"), {member}).toInt() != 3)
        return QStringLiteral("普通客户不能充值！");
    const std::optional<MemberCard> card = memberCardInUse(db, member);
    if (!card)
        return noCardInUseMessage();
    // A card without an end date counts as expired. The end date itself is still valid: a card
    // that ends on the 31st passes on the 31st and is refused the day after. If the server's date
    // is not known, the comparison is skipped.
    if (card->validUntil.isNull() || (today.isValid() && card->validUntil < today))
        return QStringLiteral("该会员卡已过有效期！");
    return {};
}

// CARD_CZ, CARD_YE and YUSYE (with WLYE) of the member move by HJ.
ApprovalEffect topUpEffect()
{
    return [](ApprovalContext& c) {
        const QString member = c.doc.text(kDWBM);
        const Decimal total = headerDecimal(c.doc, kHJ);
        // The total goes in unsigned here, with c.approve giving the direction. The update below
        // has no such flag and carries the direction in the sign of its amount.
        adjustPartnerBalance(c.db, member, BalanceField::AdvanceReceived, c.approve, total);
        if (total.isZero())
            return;
        const db::Dialect& d = c.db.dialect();
        const int scale = columnScale(c.db, QStringLiteral("BM_WLDW"), QStringLiteral("CARD_CZ"));
        const QVariant by = (c.approve ? total : -total).toVariant();
        // Each addTo expression takes one bound value, so the amount is passed twice before the
        // member code; the order must match the placeholders. For a total of 550, approval binds
        // 550 and un-approval -550.
        c.db.exec(QStringLiteral("update BM_WLDW set CARD_CZ=%1,CARD_YE=%2 where BM=?")
                      .arg(d.addTo(QStringLiteral("CARD_CZ"), scale), d.addTo(QStringLiteral("CARD_YE"), scale)),
                  {by, by, member});
    };
}

BillDescriptor makeTopUpBill()
{
    BillDescriptor d;
    d.kind = QStringLiteral("CZD");
    d.caption = QStringLiteral("充值单");
    d.headerTable = QStringLiteral("CZD_ZB");
    memberBillBasics(d);
    d.settlementTable = QStringLiteral("CZD_JS");
    d.settlementMode = SettlementLineMode::Own;
    // The settlement covers what the member pays, not what is credited: with JE 500 and ZS 50 the
    // settlement line is 500, while the card gains 550.
    d.settledAmountField = kJE;
    d.settlementLines = SettlementLines::ExactlyOne;
    d.settlementMethodTypes = {0, 1};
    // Without a default method at the station JSFSBM stays empty, and the save check then asks for
    // one.
    d.newBillDefaults = [](BillDocument& doc, const LoginState& state) {
        operatorHandles(doc, state);
        if (!state.defaultSettlement.isEmpty())
            doc.setValue(QStringLiteral("JSFSBM"), state.defaultSettlement);
    };
    // Only the kind's code is written here; the hook on LXBM brings the name, amount and bonus.
    // With no enabled kind the bill starts without one.
    d.newBillDefaultsFromData = [](BillDocument& doc, db::Database& db, const LoginState&) {
        const QVariant first =
            db.scalar(QStringLiteral("select BM from BM_CZLX where QY_FLAG='T' order by BM") + db.dialect().limit(1));
        if (!first.isNull())
            doc.setValue(kLXBM, first.toString());
    };
    // The approval posts HJ, not JE and ZS, so the total is derived anew at each save to follow
    // the last edit of either.
    d.beforeSave = [](BillDocument& doc) {
        doc.setValue(kHJ, (headerDecimal(doc, kJE) + headerDecimal(doc, kZS)).toVariant());
    };
    d.checks = {[](const BillCheckContext& c) -> BillRefusal {
                    const QString refusal = topUpCardRefusal(c.db, c.doc.text(kDWBM), c.state.serverToday);
                    if (refusal.isEmpty())
                        return {};
                    return {refusal, kDWBM};
                },
                documentCheck(
                    [](BillDocument& doc) {
                        // Zero is reported as a field not filled in, a negative amount with its
                        // own message, so 0 and -5 give different texts.
                        const Decimal je = headerDecimal(doc, kJE);
                        if (je.isZero())
                            return missingFieldMessage(QStringLiteral("充值金额"));
                        if (je.isNegative())
                            return QStringLiteral("[充值金额]不能小于零！");
                        return QString();
                    },
                    kJE),
                documentCheck(
                    [](BillDocument& doc) {
                        return doc.text(QStringLiteral("JSFSBM")).isEmpty()
                                   ? missingFieldMessage(QStringLiteral("结算方式"))
                                   : QString();
                    },
                    QStringLiteral("JSFSBM")),
                handlerCheck(),
                settledAmountCheck(), summaryCheck(QStringLiteral("CZD"))};
    d.attachHooks = attachTopUpHooks;
    // Again inside the approval: the card may have been stopped since the save.
    d.approvalGuards = {[](db::Database& db, const LoginState& state, const BillDocument& doc) {
        return topUpCardRefusal(db, doc.text(kDWBM), state.serverToday);
    }};
    d.effects = {topUpEffect()};
    d.unapprovalGuards = {voucherGuard(QStringLiteral("该单已记帐，取消审核前，请先反记帐！")), handedOverGuard()};
    // The top-up message, after the commit: it goes out without holding
    // the approval, and a failure is reported with the bill staying approved.
    d.afterCommit = {{QStringLiteral("发送短信"),
                      [](BillController& c) {
                          MemberMessages* messages = memberMessages();
                          const BillDocument& doc = c.document();
                          const QString member = doc.text(kDWBM).trimmed();
                          // Nothing is sent when there is no message service or no member. The
                          // amount handed over is HJ, so it includes the bonus.
                          if (messages && !member.isEmpty())
                              messages->sendTopUp(c.database(), member, headerDecimal(doc, kHJ));
                          return QString();
                      },
                      true, false}};
    d.printKind = QStringLiteral("CZD");
    // The print format gets the amount paid, without the bonus.
    d.printAmountField = kJE;
    d.voucherButton = true;

    using W = BillHotKey::When;
    // The shared keys are assigned first and the top-up's own are appended; the other way round,
    // the assignment would drop the appended ones.
    d.hotKeys = memberBillHotKeys();
    d.hotKeys += {{172, W::OpenNotApproved, QStringLiteral("focusTopUpKind")},
                  {333, W::OpenNotApproved, QStringLiteral("focusAmount")},
                  {341, W::OpenNotApproved, QStringLiteral("focusSettlement")}};
    return d;
}

// --- redemption --------------------------------------------------------------------

QString redemptionRefusal(db::Database& db, const QString& member, const Decimal& points)
{
    // The order matters: zero passes before the member is looked at, so the points can be cleared
    // on a bill without a member. Only a positive number needs a member and a database read. With
    // 300 points remaining, 300 is accepted and 301 refused.
    if (points.isNegative())
        return QStringLiteral("[兑现积分]不能小于零！");
    if (points.isZero())
        return {};
    if (member.isEmpty())
        return QStringLiteral("请先选择会员客户！");
    if (points > remainingPoints(db, member))
        return QStringLiteral("[兑现积分]不能大于[剩余积分]！");
    return {};
}

void attachRedemptionHooks(BillDocument& doc, db::Database& db, const LoginState&, Interaction&)
{
    db::Database* conn = &db;
    BillDocument* d = &doc;
    // The hook runs before the value is stored, so it must test c.newValue; the document still
    // holds the old points. If the database cannot be read, the change is refused with the error's
    // text, since the limit is then unknown.
    doc.header().beforeChange({kMemberDXJF}, [d, conn](RecordSet&, const FieldChange& c) {
        if (!d->isOpen() || d->isApproved() || !d->recalcAllowed())
            return Verdict::accept();
        try {
            const QString refusal =
                redemptionRefusal(*conn, d->text(kDWBM), Decimal::fromVariant(c.newValue));
            return refusal.isEmpty() ? Verdict::accept() : Verdict::refuse(refusal);
        } catch (const db::DbError& e) {
            return Verdict::refuse(e.message());
        }
    });
    followHandlerName(doc, db);
}

// SYJF -> DXJF by the bill's points, re-checked against what remains.
ApprovalEffect redemptionEffect()
{
    return [](ApprovalContext& c) {
        const QString member = c.doc.text(kDWBM);
        const Decimal points = headerDecimal(c.doc, kMemberDXJF);
        if (points.isZero())
            return;
        // The lock comes before the read, so that two approvals for one member cannot both count
        // the same points. With 300 left and two bills of 200, the second one reads 100.
        lockPartners(c.db, {member});
        db::Query q = c.db.query(QStringLiteral("select SYJF from BM_WLDW where BM=?"), {member});
        if (!q.next())
            throw PostingRefused(missingPartnerMessage(member));
        // Only approval is limited, as un-approval gives points back. The setting
        // allowMemberShortfall lets the approval go through and SYJF fall below zero.
        if (c.approve && points > q.decimal(QStringLiteral("SYJF")) && !c.state.allowMemberShortfall)
            throw PostingRefused(QStringLiteral("[兑现积分]不能大于[剩余积分]！"));
        const db::Dialect& d = c.db.dialect();
        const int scale = columnScale(c.db, QStringLiteral("BM_WLDW"), QStringLiteral("SYJF"));
        // The two columns move by opposite amounts, so their sum stays the same: approving 200
        // points adds 200 to DXJF and takes 200 from SYJF.
        const Decimal by = c.approve ? points : -points;
        c.db.exec(QStringLiteral("update BM_WLDW set DXJF=%1,SYJF=%2 where BM=?")
                      .arg(d.addTo(QStringLiteral("DXJF"), scale), d.addTo(QStringLiteral("SYJF"), scale)),
                  {by.toVariant(), (-by).toVariant(), member});
    };
}

BillDescriptor makeRedemptionBill()
{
    BillDescriptor d;
    d.kind = QStringLiteral("DFD");
    d.caption = QStringLiteral("兑现积分单");
    d.headerTable = QStringLiteral("DFD_ZB");
    memberBillBasics(d);
    d.newBillDefaults = operatorHandles;
    d.checks = {handlerCheck(),
                [](const BillCheckContext& c) -> BillRefusal {
                    // The points were checked when typed; the member may have changed since.
                    if (c.doc.isApproved())
                        return {};
                    // An approved bill has already left with no refusal, because its points are
                    // gone from SYJF. A member who had 300 and redeemed 200 has 100 left, and
                    // comparing 200 with 100 would wrongly refuse the bill.
                    return {redemptionRefusal(c.db, c.doc.text(kDWBM), headerDecimal(c.doc, kMemberDXJF)), kMemberDXJF};
                },
                summaryCheck(QStringLiteral("DFD"))};
    d.attachHooks = attachRedemptionHooks;
    d.effects = {redemptionEffect()};
    d.printKind = QStringLiteral("DFD");

    d.hotKeys = memberBillHotKeys();
    return d;
}

} // namespace

// The descriptor is built at the first call and then shared by every top-up bill for the rest of
// the run. Its functions therefore must not keep anything that belongs to a single bill.
const BillDescriptor& topUpBill()
{
    static const BillDescriptor d = makeTopUpBill();
    return d;
}

bool topUpAmountLocked(const BillDocument& doc)
{
    // The test reads the bonus on the bill, not the kind's row, so a later change to the kind does
    // not affect a saved bill.
    return headerDecimal(doc, kZS) > Decimal();
}

const BillDescriptor& redemptionBill()
{
    static const BillDescriptor d = makeRedemptionBill();
    return d;
}

// This is a plain read without a lock, good enough for checks during entry and save. The approval
// effect reads SYJF itself once it holds the lock.
Decimal remainingPoints(db::Database& db, const QString& memberCode)
{
    db::Query q = db.query(QStringLiteral("select SYJF from BM_WLDW where BM=?"), {memberCode});
    return q.next() ? q.decimal(QStringLiteral("SYJF")) : Decimal();
}

QList<RedemptionRow> redemptionHistory(db::Database& db, const QString& memberCode)
{
    QList<RedemptionRow> rows;
    // Sales and returns have the same columns, so one query serves both. A table name cannot be a
    // bound parameter; it is inserted as text from this fixed list.
    for (const char* table : {"XSD_ZB", "XTD_ZB"}) {
        const bool isReturn = QLatin1String(table) == QLatin1String("XTD_ZB");
        db::Query q = db.query(QStringLiteral("select ID,RQ,DXJF,J3,JBRMC,BZ from %1 where DWBM=? and DXJF>0 and SH=?")
                                   .arg(QLatin1String(table)),
                               {memberCode, QStringLiteral("T")});
        while (q.next()) {
            RedemptionRow r;
            r.date = q.dateTime(QStringLiteral("RQ"));
            r.kind = isReturn ? QStringLiteral("销售退货单") : QStringLiteral("销售出库单");
            r.billNo = q.text(QStringLiteral("ID"));
            r.points = q.decimal(QStringLiteral("DXJF"));
            r.cash = q.decimal(QStringLiteral("J3"));
            // Returns are stored with positive figures and turned negative here, so a sale of 100
            // points and its full return add up to 0 in the total row.
            if (isReturn) {
                r.points = -r.points;
                r.cash = -r.cash;
            }
            r.hasCash = true;
            r.content = QStringLiteral("用积分兑换现金");
            r.handler = q.text(QStringLiteral("JBRMC"));
            r.remark = q.text(QStringLiteral("BZ"));
            rows.append(r);
        }
    }
    // Unlike the query above, this one has no DXJF>0 condition, so approved bills with zero points
    // are listed too. Their rows leave hasCash false, and their cash stays at its default and adds
    // nothing to the total.
    db::Query q = db.query(QStringLiteral("select ID,RQ,DXJF,DXNR,JBRMC,BZ from DFD_ZB where DWBM=? and SH=?"),
                           {memberCode, QStringLiteral("T")});
    while (q.next()) {
        RedemptionRow r;
        r.date = q.dateTime(QStringLiteral("RQ"));
        r.kind = QStringLiteral("兑现积分单");
        r.billNo = q.text(QStringLiteral("ID"));
        r.points = q.decimal(QStringLiteral("DXJF"));
        r.content = q.text(QStringLiteral("DXNR"));
        r.handler = q.text(QStringLiteral("JBRMC"));
        r.remark = q.text(QStringLiteral("BZ"));
        rows.append(r);
    }
    // Bill numbers are compared as text, so "10" comes before "9" on the same date. Rows equal in
    // both keep the order they were read in: sales, returns, redemption bills.
    std::stable_sort(rows.begin(), rows.end(), [](const RedemptionRow& a, const RedemptionRow& b) {
        return a.date != b.date ? a.date < b.date : a.billNo < b.billNo;
    });
    // The total is built after the sort and appended last; its null date would otherwise sort it
    // to the top. A member without redemptions still gets this one row, with zeros.
    RedemptionRow total;
    total.kind = QStringLiteral("合  计");
    total.hasCash = true;
    for (const RedemptionRow& r : rows) {
        total.points += r.points;
        total.cash += r.cash;
    }
    rows.append(total);
    return rows;
}

QList<std::pair<QString, QString>> memberBillChoices(db::Database& db, MemberBillList list)
{
    // Both queries return the same two columns and take the same flag, so one loop reads either
    // table.
    const QString sql = list == MemberBillList::Handlers
                            ? QStringLiteral("select BM,MC from BM_YG where QY_FLAG=? order by BM")
                            : QStringLiteral("select BM,MC from BM_CZLX where QY_FLAG=? order by BM");
    QList<std::pair<QString, QString>> rows;
    db::Query q = db.query(sql, {QStringLiteral("T")});
    while (q.next())
        rows.append({q.text(QStringLiteral("BM")), q.text(QStringLiteral("MC"))});
    return rows;
}

} // namespace lc::bills
