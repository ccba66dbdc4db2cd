/*
 * Carries a repair bill in WXD_ZB from registration through assignment, factory trip and parts to
 * the hand-back, and back again through the cancel steps. Methods that write check a right first
 * and then work inside run(), one transaction whose body throws PostingRefused to stop before the
 * commit. The three state columns are the shared state: a state step names the state it expects in
 * its where clause and is refused unless exactly one row changed. Saving parts moves stock and
 * leaves the totals on the header; the hand-back reads them, stores the settlement and books the
 * open amount on the customer's receivable.
 */
#include "bills/Repair.h"

#include "bills/BillStore.h"

#include "bills/BillDescriptor.h"
#include "bills/BillGuards.h"
#include "bills/LineChecks.h"
#include "core/Interaction.h"
#include "core/RecordSet.h"
#include "core/LoginState.h"
#include "core/Rights.h"
#include "core/Rounding.h"
#include "core/db/Database.h"
#include "core/db/DbError.h"
#include "core/db/Transaction.h"
#include "engines/Balances.h"
#include "engines/BillNumbers.h"
#include "engines/LinePricing.h"
#include "engines/StockPosting.h"

#include <QDateTime>
#include <stdexcept>
#include <QSqlRecord>

namespace lc::bills {

namespace repair {
// These texts are the values stored in WXD_ZB and compared in the where clauses below, not just
// captions. Changing one would leave stored bills in a state that no step matches. WXZT takes the
// first three, FCZT the next three, QJZT the last two.
QString waiting() { return QStringLiteral("待维修"); }
QString inRepair() { return QStringLiteral("维修中"); }
QString finished() { return QStringLiteral("已完工"); }
QString notSent() { return QStringLiteral("未返厂"); }
QString atFactory() { return QStringLiteral("返厂中"); }
QString returned() { return QStringLiteral("已返回"); }
QString notCollected() { return QStringLiteral("未取机"); }
QString collected() { return QStringLiteral("已取机"); }
} // namespace repair

QString repairNotInStateMessage() { return QStringLiteral("该单的状态已经改变，请刷新后再操作！"); }
// Shown when EJS and XJS differ on a bill whose hand-back is being cancelled.
QString handBackSettledMessage() { return QStringLiteral("该单已有其它相关结算记录，不能取消取机！"); }
QString repairBookedMessage() { return voucherMessage(); }
QString unknownMethodMessage(const QString& code)
{
    return QStringLiteral("结算方式[%1]不存在或已停用！").arg(code);
}

QString noPartnerCodeMessage(const QString& customer)
{
    return QStringLiteral("客户[%1]没有往来单位编码，不能欠款！").arg(customer);
}

namespace {


// An invalid date becomes a null value, so the column is cleared; a valid one is stored as
// midnight of that day.
QVariant day(const QDate& d) { return d.isValid() ? QVariant(QDateTime(d, QTime(0, 0))) : QVariant(); }

// Null counts as zero. Sums over no rows and amounts that were never filled rely on this.
Decimal dec(const QVariant& v) { return v.isNull() ? Decimal() : Decimal::fromVariant(v); }

// Keys are put in upper case, so lookups such as "WXZT" work whatever case the driver reports. Two
// columns of the same name would collapse into one entry, the later winning.
QVariantMap rowMap(const db::Query& q)
{
    QVariantMap m;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        m.insert(rec.fieldName(i).toUpper(), q.value(i));
    return m;
}

// A step's precondition failed in the database: the bill is not in the
// state the step needs (moved by another station, or gone).
QList<QVariantMap> readRows(db::Database& db, const QString& sql, const QVariantList& params = {})
{
    QList<QVariantMap> rows;
    db::Query q = db.query(sql, params);
    while (q.next())
        rows.append(rowMap(q));
    return rows;
}

// Meant for bodies under run(): the throw skips the commit, and run() shows the text to the user.
// Being noreturn, it lets callers go on without an else branch.
[[noreturn]] void refuse(const QString& text) { throw PostingRefused(text); }

// Turns parts into stock movements. The value of a movement is quantity times the cost kept with
// the part, rounded: 3 pieces at 12.50 give 37.50. Stored parts being put back and new parts being
// taken out both pass through here, so a part returns at the value it left with.
QList<StockLineInput> stockLines(const QList<RepairPart>& parts)
{
    QList<StockLineInput> out;
    for (const RepairPart& p : parts)
        out.append({p.goodsCode, p.colourCode, p.colourName, p.attribute, p.quantity,
                    roundMoney(QString(), p.quantity * p.cost, nullptr)});
    return out;
}

} // namespace

// Built once, on the first call, and shared from then on; the reference stays valid until the
// program ends.
const BillDescriptor& repairBill()
{
    static const BillDescriptor d = [] {
        BillDescriptor k;
        k.kind = QStringLiteral("WXD");
        k.caption = QStringLiteral("维修单");
        k.headerTable = QStringLiteral("WXD_ZB");
        k.lineTable = QStringLiteral("WXD_MX");
        k.lineKeyField = QStringLiteral("SPBM");
        // The collection's split over several accounts (mode 1) works on
        // the settlement lines of a document of this kind.
        k.settlementTable = QStringLiteral("WXD_JS");
        // The same three kinds are written into the queries of paymentMethods() and
        // handBackWithPayment(); a change here has to be made there too.
        k.settlementMethodTypes = {0, 1, 9};
        k.settledAmountField = QStringLiteral("SK");
        k.allocationMode = 1;
        k.printKind = QStringLiteral("WXD");
        k.printTitle = QStringLiteral("维修单");
        k.printAmountField = QStringLiteral("YJS");
        return k;
    }();
    return d;
}

// The only header fields that saveRegistration() takes from the form for an edit, ZY apart. The
// states, the maker and the approval flag are left out on purpose of the where clauses: they move
// through the steps, not through an edit of the registration.
const QStringList& repairRegistrationFields()
{
    static const QStringList fields = {
        QStringLiteral("RQ"),   QStringLiteral("CKBM"), QStringLiteral("CKMC"), QStringLiteral("DWBM"),
        QStringLiteral("DWMC"), QStringLiteral("DWDZ"), QStringLiteral("LXDH"), QStringLiteral("SKQX"),
        QStringLiteral("KHSM"), QStringLiteral("SPBM"), QStringLiteral("SPMC"), QStringLiteral("PZMC"),
        QStringLiteral("CDMC"), QStringLiteral("YSMC"), QStringLiteral("CHKH"), QStringLiteral("JLDW"),
        QStringLiteral("SPSL"), QStringLiteral("GMRQ"), QStringLiteral("BXQZ"), QStringLiteral("BXQN"),
        QStringLiteral("GZMS"), QStringLiteral("BZ")};
    return fields;
}

// Splits a payment into paid, open and change; open and change are never both set. With a total of
// 100 and a reduction of 10 the due amount is 90: receiving 50 gives paid 50 and open 40,
// receiving 150 gives paid 90 and change 60. Receiving exactly 90 takes the first branch and
// leaves both at zero.
RepairMoney repairMoney(const Decimal& total, const RepairPayment& payment)
{
    RepairMoney m;
    m.due = total - payment.reduction;
    if (m.due >= payment.received) {
        m.paid = payment.received;
        m.open = m.due - payment.received;
    } else {
        m.paid = m.due;
        m.change = payment.received - m.due;
    }
    return m;
}

// Looks up the latest approved sale of a serial number: the rows come newest first and only the
// first is read. The left join keeps a sale whose customer has no BM_WLDW row; address and phone
// are then empty. A blank serial finds nothing.
std::optional<SerialSale> findSerialSale(db::Database& db, const QString& serial)
{
    if (serial.trimmed().isEmpty())
        return std::nullopt;
    db::Query q = db.query(
        QStringLiteral("select Z.DWBM,Z.DWMC,Z.RQ,W.DZ,W.DH,M.SPBM,M.SPMC,M.PZMC,M.CDMC,M.YSMC,M.JLDW,M.SL,"
                       "M.BXQZ from XSD_ZB Z join XSD_MX M on M.ID=Z.ID left join BM_WLDW W on W.BM=Z.DWBM "
                       "where M.CHKH=? and Z.SH='T' order by Z.RQ desc,Z.ID desc,M.XH desc"),
        {serial});
    if (!q.next())
        return std::nullopt;
    // Values are read by position, so the order of the select list and these indexes must change
    // together.
    SerialSale s;
    s.customerCode = q.value(0).toString();
    s.customerName = q.value(1).toString();
    s.saleDate = q.value(2).toDate();
    s.address = q.value(3).toString();
    s.phone = q.value(4).toString();
    s.goodsCode = q.value(5).toString();
    s.goodsName = q.value(6).toString();
    s.config = q.value(7).toString();
    s.origin = q.value(8).toString();
    s.colourName = q.value(9).toString();
    s.unit = q.value(10).toString();
    s.quantity = dec(q.value(11));
    s.warrantyEnd = q.value(12).toDate();
    return s;
}

// Fills the customer and the device as two separate blocks, each only when its name is still
// empty, so a name already typed is not replaced. Within a block all fields are overwritten, for
// example a phone typed before the customer's name.
void applySerialSale(QVariantMap& h, const SerialSale& s, const QDate& registered)
{
    if (h.value(QStringLiteral("DWMC")).toString().isEmpty()) {
        h[QStringLiteral("DWBM")] = s.customerCode;
        h[QStringLiteral("DWMC")] = s.customerName;
        h[QStringLiteral("DWDZ")] = s.address;
        h[QStringLiteral("LXDH")] = s.phone;
    }
    if (h.value(QStringLiteral("SPMC")).toString().isEmpty()) {
        h[QStringLiteral("SPBM")] = s.goodsCode;
        h[QStringLiteral("SPMC")] = s.goodsName;
        h[QStringLiteral("PZMC")] = s.config;
        h[QStringLiteral("CDMC")] = s.origin;
        h[QStringLiteral("YSMC")] = s.colourName;
        h[QStringLiteral("JLDW")] = s.unit;
        h[QStringLiteral("SPSL")] = s.quantity.toVariant();
        h[QStringLiteral("GMRQ")] = s.saleDate.toString(QStringLiteral("yyyy-MM-dd"));
        h[QStringLiteral("BXQZ")] = s.warrantyEnd.isValid() ? s.warrantyEnd.toString(QStringLiteral("yyyy-MM-dd"))
                                                            : QString();
        // A warranty that ends on the registration day still counts. The flag is only ever raised
        // here; the "F" it starts from comes from newRegistration().
        if (s.warrantyEnd.isValid() && s.warrantyEnd >= registered)
            h[QStringLiteral("BXQN")] = QStringLiteral("T");
    }
}

RepairDesk::RepairDesk(db::Database& db, const LoginState& state, Interaction& ui)
    : m_db(db), m_state(state), m_ui(ui)
{
}

// The check's result is negated: a true result there means refused. It gets the user interface
// passed in.
bool RepairDesk::right(int action)
{
    return !checkBillRight(m_state, QStringLiteral("WXD"), BillAction(action), &m_ui);
}

// Runs the body as one unit. A throw leaves the try block before commit() is reached, and the
// transaction object is already destroyed when the message is shown, so it is not held open while
// the user reads. Only refusals and database errors become a message and false; other exceptions
// pass on to the caller.
bool RepairDesk::run(const QString& action, const std::function<void()>& body)
{
    try {
        db::Transaction t(m_db);
        body();
        t.commit();
        return true;
    } catch (const PostingRefused& e) {
        m_ui.message(kPromptCaption, action + QStringLiteral("失败！原因：") + e.message(), MsgIcon::Warning);
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, action + QStringLiteral("失败！原因：") + e.message(), MsgIcon::Warning);
    }
    return false;
}

// Builds the where clause and its parameters side by side, so each added condition must append its
// value in the same order. Values are bound; only field names from the fixed table below go into
// the text.
QList<QVariantMap> RepairDesk::list(RepairList which, const RepairListFilter& f)
{
    QString sql = QStringLiteral("select * from WXD_ZB where ");
    QVariantList params;
    switch (which) {
    case RepairList::InRepair:
        // Every bill not finished, which includes those still waiting to be assigned.
        sql += QStringLiteral("WXZT<>?");
        params << repair::finished();
        break;
    case RepairList::Waiting:
        // Waiting here means waiting for the customer: repaired but not yet collected.
        sql += QStringLiteral("WXZT=? and QJZT=?");
        params << repair::finished() << repair::notCollected();
        break;
    case RepairList::All:
        sql += QStringLiteral("RQ between ? and ?");
        // The upper bound is the last second of the day, so bills with a time of day on the final
        // date are included.
        params << day(f.from) << QDateTime(f.to, QTime(23, 59, 59));
        if (!f.warehouse.isEmpty()) {
            sql += QStringLiteral(" and CKBM=?");
            params << f.warehouse;
        } else {
            // With no warehouse chosen, the list is narrowed by the login's warehouse rights
            // instead.
            warehouseRightFilter(m_state, QStringLiteral("CKBM"), QStringLiteral("and")).appendTo(sql, params);
        }
        break;
    }
    // Optional filters on top of the chosen list; an empty one adds nothing. They can contradict
    // the list, for example finished together with InRepair, and then the result is empty.
    const std::pair<const char*, QString> states[] = {
        {"WXZT", f.repairState}, {"FCZT", f.factoryState}, {"QJZT", f.collectState}};
    for (const auto& [field, value] : states)
        if (!value.isEmpty()) {
            sql += QStringLiteral(" and %1=?").arg(QLatin1String(field));
            params << value;
        }
    sql += which == RepairList::InRepair ? QStringLiteral(" order by RQ desc,ID desc") : QStringLiteral(" order by RQ,ID");
    return readRows(m_db, sql, params);
}

std::optional<QVariantMap> RepairDesk::load(const QString& id)
{
    db::Query q = m_db.query(QStringLiteral("select * from WXD_ZB where ID=?"), {id});
    if (!q.next())
        return std::nullopt;
    return rowMap(q);
}

// Decides whether the window may show a bill. A bill not yet stored needs the right to add. A
// stored one opens for its maker, and for others only with SEE_ALL_DJ; that right is not asked
// about when the maker is the operator.
bool RepairDesk::mayOpen(const QString& id, bool stored)
{
    if (!right(int(BillAction::See)))
        return false;
    if (!stored)
        return right(int(BillAction::Add));
    const QString maker = m_db.scalar(QStringLiteral("select ZDR from WXD_ZB where ID=?"), {id}).toString();
    return maker == m_state.operatorName
           || !checkOtherRight(m_state, m_db, QStringLiteral("SEE_ALL_DJ"), &m_ui);
}

// Prepares the header in memory only; nothing is inserted until saveRegistration(). A typed number
// is taken as it is, otherwise the next one is fetched, and an empty number ends the attempt.
std::optional<QVariantMap> RepairDesk::newRegistration(const QString& typed)
{
    if (!right(int(BillAction::Add)))
        return std::nullopt;
    const QString id =
        typed.isEmpty() ? getNextBillNo(m_db, m_state, QStringLiteral("WXD"), QStringLiteral("WXD_ZB"), &m_ui) : typed;
    if (id.isEmpty())
        return std::nullopt;
    QVariantMap h;
    h[QStringLiteral("ID")] = id;
    h[QStringLiteral("RQ")] = day(m_state.serverToday);
    h[QStringLiteral("ZDR")] = m_state.operatorName;
    h[QStringLiteral("SHR")] = QString();
    h[QStringLiteral("CKBM")] = m_state.defaultWarehouse;
    // The starting point of all three states. saveRegistration() stores them with the insert, and
    // the first steps look for exactly these values.
    h[QStringLiteral("WXZT")] = repair::waiting();
    h[QStringLiteral("FCZT")] = repair::notSent();
    h[QStringLiteral("QJZT")] = repair::notCollected();
    h[QStringLiteral("BXQN")] = QStringLiteral("F");
    h[QStringLiteral("SPSL")] = 1;
    h[QStringLiteral("SH")] = QStringLiteral("F");
    return h;
}

// Inserts a new registration or updates one that is still waiting. The required fields are checked
// before the right, and the first blank one is reported. The header passed in is changed: ZY is
// set even when the save is then refused.
bool RepairDesk::saveRegistration(QVariantMap& h, bool isNew)
{
    const std::pair<const char*, const char*> required[] = {
        {"CKBM", "仓库"}, {"DWMC", "客户"}, {"LXDH", "电话"}, {"SPMC", "商品名称"}, {"GZMS", "故障描述"}};
    for (const auto& [field, caption] : required)
        if (h.value(QLatin1String(field)).toString().trimmed().isEmpty()) {
            m_ui.message(kPromptCaption, missingFieldMessage(QString::fromUtf8(caption)), MsgIcon::Warning);
            return false;
        }
    if (!right(int(isNew ? BillAction::Add : BillAction::See)))
        return false;
    const QString id = h.value(QStringLiteral("ID")).toString();
    // The summary is cut to 50 characters after the brackets are added. The opening part takes 3,
    // so a goods name longer than 46 loses its end or the closing bracket.
    h[QStringLiteral("ZY")] = QString(QStringLiteral("维修[") + h.value(QStringLiteral("SPMC")).toString()
                                      + QStringLiteral("]")).left(50);
    db::Values values;
    // A field missing from the map is not written, so on an update its stored value stays.
    for (const QString& f : repairRegistrationFields())
        if (h.contains(f))
            values.append({f, h.value(f)});
    values.append({QStringLiteral("ZY"), h.value(QStringLiteral("ZY"))});
    return run(QStringLiteral("保存"), [&] {
        if (isNew) {
            values.append({QStringLiteral("ID"), id});
            // Only the insert writes maker, approval and states; an edit never touches them.
            for (const char* f : {"ZDR", "SHR", "WXZT", "FCZT", "QJZT", "SH"})
                values.append({QLatin1String(f), h.value(QLatin1String(f))});
            m_db.insertRow(QStringLiteral("WXD_ZB"), values);
            // The number is recorded in the same transaction as the row, so the two are committed
            // together.
            saveBillSerial(m_db, m_state, QStringLiteral("WXD"), id);
        } else if (m_db.updateRows(QStringLiteral("WXD_ZB"), values,
                                   {{QStringLiteral("ID"), id}, {QStringLiteral("WXZT"), repair::waiting()}})
                   != 1) {
            refuse(repairNotInStateMessage());
        }
    });
}

// Deletes a bill only while it is waiting and not approved. The header goes first because its
// where clause carries that test; the settlement and part lines follow only if it matched.
bool RepairDesk::remove(const QString& id)
{
    if (!right(int(BillAction::Delete)))
        return false;
    return run(QStringLiteral("删除"), [&] {
        if (m_db.exec(QStringLiteral("delete from WXD_ZB where ID=? and WXZT=? and SH='F'"), {id, repair::waiting()})
            != 1)
            refuse(repairNotInStateMessage());
        m_db.exec(QStringLiteral("delete from WXD_JS where ID=?"), {id});
        m_db.exec(QStringLiteral("delete from WXD_MX where ID=?"), {id});
    });
}

// The common form of a state change. Test and change are one statement, so of two stations making
// the same move only one finds the expected state; the other is refused. The optional follow-up
// runs in the same transaction, after the state has changed, and can still refuse the whole step.
bool RepairDesk::stateStep(const QString& action, const QString& sql, const QVariantList& params,
                           const std::function<void()>& then)
{
    if (!right(int(BillAction::Add)))
        return false;
    return run(action, [&] {
        if (m_db.exec(sql, params) != 1)
            refuse(repairNotInStateMessage());
        if (then)
            then();
    });
}

// Saves the repair measure and the repairer without moving the state. The row count is not tested:
// for a finished bill nothing is written and the result is still true.
bool RepairDesk::saveDeskFields(const QString& id, const QString& measure, const QString& code,
                                const QString& name)
{
    if (!right(int(BillAction::Add)))
        return false;
    return run(QStringLiteral("保存"), [&] {
        m_db.exec(QStringLiteral("update WXD_ZB set WXCS=?,JBRBM=?,JBRMC=? where ID=? and WXZT<>?"),
                  {measure.left(250), code, name, id, repair::finished()});
    });
}

// Moves a bill from waiting to in repair and names its repairer. A second assignment is refused,
// since the bill is no longer waiting.
bool RepairDesk::assign(const QString& id, const QString& code, const QString& name)
{
    if (code.trimmed().isEmpty()) {
        m_ui.message(kPromptCaption, QStringLiteral("还没有指定[维修人员]呢！"), MsgIcon::Warning);
        return false;
    }
    return stateStep(QStringLiteral("派工"),
                     QStringLiteral("update WXD_ZB set WXZT=?,JBRBM=?,JBRMC=? where ID=? and WXZT=?"),
                      {repair::inRepair(), code, name, id, repair::waiting()});
}

// Accepts a bill that is waiting, which then counts as in repair at once, or one in repair that
// was not sent before. After a return FCZT is no longer "not sent", so a second trip within the
// same repair is refused.
bool RepairDesk::sendToFactory(const QString& id, const QDate& date)
{
    return stateStep(QStringLiteral("返厂维修"),
                     QStringLiteral("update WXD_ZB set WXZT=?,FCZT=?,FCRQ=? where ID=? and "
                                     "(WXZT=? or (WXZT=? and FCZT=?))"),
                      {repair::inRepair(), repair::atFactory(), day(date), id, repair::waiting(), repair::inRepair(),
                       repair::notSent()});
}

// Only the factory state changes; the bill stays in repair until finish().
bool RepairDesk::backFromFactory(const QString& id, const QDate& date)
{
    return stateStep(QStringLiteral("返厂返回"),
                     QStringLiteral("update WXD_ZB set FCZT=?,FHRQ=? where ID=? and WXZT=? and FCZT=?"),
                      {repair::returned(), day(date), id, repair::inRepair(), repair::atFactory()});
}

// The checks up front exist to give a precise message. They read the bill outside the transaction,
// so the update repeats both conditions and refuses if something changed in between. An unknown
// number returns false without a message.
bool RepairDesk::finish(const QString& id)
{
    const std::optional<QVariantMap> h = load(id);
    if (!h)
        return false;
    if (h->value(QStringLiteral("WXCS")).toString().trimmed().isEmpty()) {
        m_ui.message(kPromptCaption, QStringLiteral("还没有填写[维修措施]呢！"), MsgIcon::Warning);
        return false;
    }
    if (h->value(QStringLiteral("FCZT")).toString() == repair::atFactory()) {
        m_ui.message(kPromptCaption, QStringLiteral("该商品还在返厂维修过程中呢！"), MsgIcon::Warning);
        return false;
    }
    return stateStep(QStringLiteral("维修完成"),
                     QStringLiteral("update WXD_ZB set WXZT=? where ID=? and WXZT=? and FCZT<>? and "
                                     "coalesce(WXCS,'')<>''"),
                      {repair::finished(), id, repair::inRepair(), repair::atFactory()});
}

// Takes a bill in repair back to waiting and clears its totals. Repairer, measure and factory
// dates are left as they are.
bool RepairDesk::cancelRepair(const QString& id)
{
    // The parts go back to the store's stock and are deleted, with the states.
    return stateStep(QStringLiteral("取消维修"),
                     QStringLiteral("update WXD_ZB set WXZT=?,FCZT=?,ZSL=0,ZJE=0,ZCB=0,ZML=0,ZHJ=0,YJS=0,WJS=0 "
                                    "where ID=? and WXZT=?"),
                     {repair::waiting(), repair::notSent(), id, repair::inRepair()}, [&] {
                         const QString store =
                             m_db.scalar(QStringLiteral("select CKBM from WXD_ZB where ID=?"), {id}).toString();
                         // The stored lines are read here, so this must come before the delete
                         // below; the other way round there would be nothing to put back and the
                         // stock would stay short.
                         postStockFromLines(m_db, StockRules::from(m_state), store, QString(), stockLines(parts(id)),
                                            StockLinesMode::PutBack);
                         m_db.exec(QStringLiteral("delete from WXD_MX where ID=?"), {id});
                     });
}

// Reopens a finished bill as long as it has not been collected. Parts and totals stay, and
// saveParts() accepts the bill again.
bool RepairDesk::repairAgain(const QString& id)
{
    return stateStep(QStringLiteral("重新修理"),
                     QStringLiteral("update WXD_ZB set WXZT=? where ID=? and WXZT=? and QJZT=?"),
                     {repair::inRepair(), id, repair::finished(), repair::notCollected()});
}

namespace {
// The hand-back stamp shared by both kinds; locks the row.
void stampHandBack(db::Database& db, const LoginState& state, const QString& id)
{
    // Runs first in both hand-backs. The conditions allow it once per bill, and the row stays
    // locked for the amounts read and written after it.
    if (db.exec(QStringLiteral("update WXD_ZB set QJZT=?,SH='T',SHR=?,QJRQ=? where ID=? and WXZT=? and QJZT=? "
                               "and SH='F'"),
                {repair::collected(), state.operatorName, day(state.serverToday), id, repair::finished(),
                 repair::notCollected()})
        != 1)
        refuse(repairNotInStateMessage());
    // The payment deadline is the server day plus the bill's credit days; with SKQX empty the
    // value is 0 and the deadline is today.
    const int days = db.scalar(QStringLiteral("select SKQX from WXD_ZB where ID=?"), {id}).toInt();
    db.exec(QStringLiteral("update WXD_ZB set SKQZ=? where ID=?"), {day(state.serverToday.addDays(days)), id});
}

// The open amount on the customer's receivable. A customer typed without a
// partner code cannot owe anything: refused, as is a code that names no partner.
void bookOpenAmount(db::Database& db, const QString& id, bool add)
{
    // Reads WJS back from the bill, so on a hand-back the header amounts must be written before
    // this is called. With add false the same amount is taken off again.
    db::Query q = db.query(QStringLiteral("select DWBM,DWMC,WJS from WXD_ZB where ID=?"), {id});
    if (!q.next())
        return;
    const QString customer = q.value(0).toString().trimmed();
    const Decimal open = dec(q.value(2));
    if (customer.isEmpty() && !open.isZero())
        refuse(noPartnerCodeMessage(q.value(1).toString()));
    adjustPartnerBalance(db, customer, BalanceField::Receivable, add, open);
}
} // namespace

// Hands the device back with nothing paid: the whole due amount YJS becomes the open amount. XJS
// and EJS both become 0, which is what lets cancelHandBack() accept the bill later.
bool RepairDesk::handBackOnCredit(const QString& id)
{
    if (!right(int(BillAction::OK)))
        return false;
    return run(QStringLiteral("欠款取机"), [&] {
        stampHandBack(m_db, m_state, id);
        m_db.exec(QStringLiteral("update WXD_ZB set XJS=0,EJS=0,J0=0,J1=0,SK=null,ZL=null,WJS=YJS where ID=?"), {id});
        m_db.exec(QStringLiteral("delete from WXD_JS where ID=?"), {id});
        bookOpenAmount(m_db, id, true);
        recordApprovalOrder(m_db, QStringLiteral("WXD_ZB"), id); // last: numbered after what it locked
    });
}

// Hands the device back against a payment, in a fixed order: stamp and lock, work out the money,
// write the settlement lines, write the header, then book what is left open. A refusal at any
// point undoes none of it by hand; the commit is simply not reached.
bool RepairDesk::handBackWithPayment(const QString& id, const RepairPayment& p)
{
    if (!right(int(BillAction::OK)))
        return false;
    return run(QStringLiteral("保存"), [&] {
        stampHandBack(m_db, m_state, id);
        // Read after the stamp, so the total belongs to the locked row. It is the sum that
        // saveParts() left, before any reduction.
        const Decimal total = dec(m_db.scalar(QStringLiteral("select ZHJ from WXD_ZB where ID=?"), {id}));
        const RepairMoney money = repairMoney(total, p);
        // The settlement lines: as split, or the payment on the chosen
        // method with the change taken off a cash line. A method that is
        // not offered refuses the hand-back: money is never stored without
        // the line that says where it went.
        auto method = [&](const QString& code) -> std::optional<QVariantMap> {
            db::Query q = m_db.query(QStringLiteral("select BM,MC,KM1BM,KM2BM,KM3BM,KMBM,KMQC,LX from BM_JSFS "
                                                    "where BM=? and QY_FLAG='T' and LX in (0,1,9)"),
                                     {code});
            if (!q.next())
                return std::nullopt;
            return rowMap(q);
        };
        auto offered = [&](const QString& code) {
            std::optional<QVariantMap> m = method(code);
            if (!m)
                refuse(unknownMethodMessage(code));
            return *m;
        };
        // A blank method passes only when nothing was received and nothing was split; the bill
        // then gets no settlement line and the due amount stays open.
        if (p.methodCode.trimmed().isEmpty() && (!p.received.isZero() || !p.lines.isEmpty()))
            refuse(missingFieldMessage(QStringLiteral("结算方式")));
        QList<std::pair<QVariantMap, Decimal>> lines;
        if (!p.lines.isEmpty()) {
            // The method of the header is checked as well, although the amounts lie on the split
            // lines, because its code and name are stored on the bill.
            offered(p.methodCode);
            for (const RepairPayment::Line& l : p.lines)
                lines.append({offered(l.methodCode), l.amount});
        } else if (!p.methodCode.trimmed().isEmpty()) {
            const QVariantMap m = offered(p.methodCode);
            if (m.value(QStringLiteral("LX")).toInt() == 9) {
                // Several accounts: a line per cash and deposit method, the
                // payment on the operator's default method (else the first).
                for (const QVariantMap& other : paymentMethods())
                    if (other.value(QStringLiteral("LX")).toInt() != 9)
                        lines.append({*method(other.value(QStringLiteral("BM")).toString()), Decimal()});
                int on = 0;
                for (int i = 0; i < lines.size(); ++i)
                    if (lines[i].first.value(QStringLiteral("BM")).toString() == m_state.defaultSettlement)
                        on = i;
                // Without a cash or bank line there is nowhere to record the money. If nothing was
                // received, the hand-back goes on without lines.
                if (lines.isEmpty() && !p.received.isZero())
                    refuse(QStringLiteral("结算方式[%1]没有可以分配的现金或银行帐户！").arg(p.methodCode));
                if (!lines.isEmpty())
                    lines[on].second = p.received;
            } else {
                lines.append({m, p.received});
            }
        }
        // The lines hold what was received, the bill counts only what was kept, so the change has
        // to come off. Received 150 in cash with 60 change leaves a cash line of 90.
        if (money.change != Decimal()) {
            bool taken = false;
            for (auto& [row, amount] : lines)
                if (row.value(QStringLiteral("LX")).toInt() == 0) {
                    amount = amount - money.change;
                    taken = true;
                    break;
                }
            // No cash line to take it from, as when 150 arrived by bank: a cash line of -60 is
            // added, so the lines still sum to the 90 paid.
            if (!taken) {
                const QString cash = m_db.scalar(QStringLiteral("select BM from BM_JSFS where QY_FLAG='T' and LX=0 "
                                                                "order by BM")).toString();
                if (auto m = cash.isEmpty() ? std::nullopt : method(cash))
                    lines.append({*m, -money.change});
            }
        }
        Decimal j0, j1;
        m_db.exec(QStringLiteral("delete from WXD_JS where ID=?"), {id});
        int xh = 0;
        // Amounts are added up per kind after the change was taken off: kind 0 into J0, kind 1
        // into J1. In the bank example J0 is -60 and J1 is 150.
        for (const auto& [row, amount] : lines) {
            db::Values v{{QStringLiteral("ID"), id}, {QStringLiteral("XH"), ++xh}, {QStringLiteral("JSJE"), amount.toVariant()}};
            for (const char* f : {"BM", "MC", "KM1BM", "KM2BM", "KM3BM", "KMBM", "KMQC", "LX"})
                v.append({QLatin1String(f), row.value(QLatin1String(f))});
            m_db.insertRow(QStringLiteral("WXD_JS"), v);
            const int lx = row.value(QStringLiteral("LX")).toInt();
            if (lx == 0)
                j0 = j0 + amount;
            else if (lx == 1)
                j1 = j1 + amount;
        }
        const QString methodName =
            m_db.scalar(QStringLiteral("select MC from BM_JSFS where BM=?"), {p.methodCode}).toString();
        // XJS and EJS start out equal. cancelHandBack() compares them to see whether anything was
        // settled since.
        m_db.exec(QStringLiteral("update WXD_ZB set TJE=?,YJS=?,SK=?,ZL=?,XJS=?,EJS=?,WJS=?,J0=?,J1=?,JSFSBM=?,"
                                 "JSFSMC=? where ID=?"),
                  {p.reduction.toVariant(), money.due.toVariant(), p.received.toVariant(), money.change.toVariant(),
                   money.paid.toVariant(), money.paid.toVariant(), money.open.toVariant(), j0.toVariant(),
                   j1.toVariant(), p.methodCode, methodName, id});
        bookOpenAmount(m_db, id, true);
        recordApprovalOrder(m_db, QStringLiteral("WXD_ZB"), id); // last: numbered after what it locked
    });
}

// Reopens a collected bill. The update comes first to lock the row, and the checks after it throw,
// so a refused cancel leaves the bill collected.
bool RepairDesk::cancelHandBack(const QString& id)
{
    if (!right(int(BillAction::NotOK)))
        return false;
    return run(QStringLiteral("取消取机"), [&] {
        if (m_db.exec(QStringLiteral("update WXD_ZB set QJZT=?,SH='F',SHR='' where ID=? and QJZT=? and SH='T'"),
                      {repair::notCollected(), id, repair::collected()})
            != 1)
            refuse(repairNotInStateMessage());
        db::Query q = m_db.query(QStringLiteral("select EJS,XJS,PZH from WXD_ZB where ID=?"), {id});
        q.next();
        // A bill that carries a voucher number is not reopened.
        if (!q.value(2).toString().trimmed().isEmpty())
            refuse(repairBookedMessage());
        // EJS no longer equal to XJS means the bill's settled amount moved after the hand-back,
        // and the receivable can't simply be reversed.
        if (dec(q.value(0)) != dec(q.value(1)))
            refuse(handBackSettledMessage());
        // Takes off the receivable the same WJS that the hand-back booked. The settlement lines
        // stay for now; both kinds of hand-back delete them before going on.
        bookOpenAmount(m_db, id, false);
    });
}

// Reads the stored part lines in line order, with the cost recorded when they were taken.
// saveParts() and cancelRepair() use this list to return the stock.
QList<RepairPart> RepairDesk::parts(const QString& id)
{
    QList<RepairPart> out;
    db::Query q = m_db.query(QStringLiteral("select SPBM,SPMC,PZMC,CDMC,SXBM,SXMC,YSBM,YSMC,JLDW,SL,DJ,CBJJ "
                                            "from WXD_MX where ID=? order by XH"),
                             {id});
    while (q.next()) {
        RepairPart p;
        p.goodsCode = q.value(0).toString();
        p.goodsName = q.value(1).toString();
        p.config = q.value(2).toString();
        p.origin = q.value(3).toString();
        p.attribute = q.value(4).toString();
        p.attributeName = q.value(5).toString();
        p.colourCode = q.value(6).toString();
        p.colourName = q.value(7).toString();
        p.unit = q.value(8).toString();
        p.quantity = dec(q.value(9));
        p.price = dec(q.value(10));
        p.cost = dec(q.value(11));
        out.append(p);
    }
    return out;
}

// How many pieces this bill may take. Its own recorded parts have already left the stock but are
// put back first when the parts are saved, so they count as available: 2 in stock and 3 on the
// bill give 5. No rows on either side count as 0.
Decimal RepairDesk::available(const QString& id, const QString& warehouse, const QString& goods,
                              const QString& colour)
{
    const Decimal stock = dec(m_db.scalar(
        QStringLiteral("select sum(KCSL) from KC_KCDTB where CKBM=? and SPBM=? and coalesce(YSBM,'')=?"),
        {warehouse, goods, colour}));
    const Decimal recorded = dec(m_db.scalar(
        QStringLiteral("select sum(SL) from WXD_MX where ID=? and SPBM=? and coalesce(YSBM,'')=?"), {id, goods, colour}));
    return stock + recorded;
}

// Builds the search once for both the plain list and the record set, so the two find the same
// goods. Parameters follow the order of the placeholders: warehouse, bill, exact code, pattern.
std::pair<QString, QVariantList> RepairDesk::partGoodsQuery(const QString& id, const QString& warehouse,
                                                           const QString& text) const
{
    const db::Dialect& d = m_db.dialect();
    // Stock of the store plus what this bill already took, per goods.
    QString sql = QStringLiteral(
                      "select S.BM,S.MC,S.PZMC,S.CDMC,S.SXBM,S.SXMC,S.JLDW,S.JJ,S.LSJ,"
                      "coalesce(K.SL,0)+coalesce(R.SL,0) as SL from BM_SP S "
                      "left join (select SPBM,sum(KCSL) as SL from KC_KCDTB where CKBM=? group by SPBM) K on K.SPBM=S.BM "
                      "left join (select SPBM,sum(SL) as SL from WXD_MX where ID=? group by SPBM) R on R.SPBM=S.BM "
                      "where S.QY_FLAG='T' and (S.BM=? or %1)")
                      .arg(d.likeCi(QStringLiteral("S.JP")));
    // Stock and bill quantities are summed per goods in subqueries before the join; joining the
    // raw rows would multiply the quantities when both sides have several.
    QVariantList params{warehouse, id, text, db::Dialect::likePattern(text)};
    // Unless negative stock is allowed, goods with nothing left are hidden, except those of
    // attribute "F". Goods whose last pieces are on this very bill still show, since they count in
    // SL.
    if (!m_state.allowNegativeStock)
        sql += QStringLiteral(" and (coalesce(K.SL,0)+coalesce(R.SL,0)>0 or S.SXBM='F')");
    sql += QStringLiteral(" order by S.LB,S.BM");
    return {sql, params};
}

QList<QVariantMap> RepairDesk::findPartGoods(const QString& id, const QString& warehouse, const QString& text)
{
    const auto [sql, params] = partGoodsQuery(id, warehouse, text);
    return readRows(m_db, sql, params);
}

// Same search as findPartGoods(), opened in the caller's record set instead of returned as rows.
void RepairDesk::openPartGoods(RecordSet& matches, const QString& id, const QString& warehouse, const QString& text)
{
    const auto [sql, params] = partGoodsQuery(id, warehouse, text);
    matches.open(m_db, sql, params);
}

// Returns the refusal text for attributes "S" and "K", and an empty text when the part may be
// used.
QString RepairDesk::partRefusal(const QString& attribute)
{
    if (attribute == QLatin1String("S") || attribute == QLatin1String("K"))
        return QStringLiteral("[维修领料]时不允许输入[手机]和[卡类]商品！");
    return {};
}

// Drops lines without goods and checks the rest; an empty result means accepted. The caller's list
// is replaced only then, so after a refusal it still holds what was typed.
QString RepairDesk::checkParts(QList<RepairPart>& lines)
{
    QList<RepairPart> kept;
    for (const RepairPart& p : lines) {
        if (p.goodsCode.trimmed().isEmpty())
            continue;
        if (p.quantity == Decimal())
            return lineMissingMessage(QStringLiteral("数量"));
        if (canEnterColour(p.attribute, nullptr, false) && p.colourCode.isEmpty())
            return lineMissingMessage(QStringLiteral("颜色"));
        kept.append(p);
    }
    lines = kept;
    return {};
}

// Replaces all parts of a bill in repair: old parts back to stock, new ones out, lines rewritten,
// totals renewed. The list is taken by value because checkParts() removes the empty lines from it.
bool RepairDesk::saveParts(const QString& id, QList<RepairPart> lines)
{
    const QString refusal = checkParts(lines);
    if (!refusal.isEmpty()) {
        m_ui.message(kPromptCaption, refusal, MsgIcon::Warning);
        return false;
    }
    if (!right(int(BillAction::Add)))
        return false;
    return run(QStringLiteral("保存"), [&] {
        // Locks the header while it is in repair.
        if (m_db.exec(QStringLiteral("update WXD_ZB set WXZT=WXZT where ID=? and WXZT=?"), {id, repair::inRepair()}) != 1)
            refuse(repairNotInStateMessage());
        const QString store = m_db.scalar(QStringLiteral("select CKBM from WXD_ZB where ID=?"), {id}).toString();
        const StockRules rules = StockRules::from(m_state);
        // Old parts go back before the new ones are taken. With 0 in stock and 2 on the bill,
        // saving the same 2 again first raises the stock to 2 and then takes it to 0; the other
        // order would need stock that is not there. The old lines must still be stored at this
        // point.
        postStockFromLines(m_db, rules, store, QString(), stockLines(parts(id)), StockLinesMode::PutBack);
        postStockFromLines(m_db, rules, store, QStringLiteral("维修领料"), stockLines(lines), StockLinesMode::TakeOut);
        m_db.exec(QStringLiteral("delete from WXD_MX where ID=?"), {id});
        Decimal sl, je, cb, ml;
        QStringList accessories;
        int xh = 0;
        for (const RepairPart& p : lines) {
            // Amount and cost are rounded per line and the margin is their difference, so the
            // header totals match the sum of the lines. For 2 pieces at price 30 and cost 20:
            // amount 60, cost 40, margin 20.
            const Decimal amount = roundMoney(QStringLiteral("金额"), p.quantity * p.price, nullptr);
            const Decimal cost = roundMoney(QStringLiteral("销售成本"), p.quantity * p.cost, nullptr);
            const Decimal margin = amount - cost;
            m_db.insertRow(QStringLiteral("WXD_MX"),
                           {{QStringLiteral("ID"), id}, {QStringLiteral("XH"), ++xh},
                            {QStringLiteral("SPBM"), p.goodsCode}, {QStringLiteral("SPMC"), p.goodsName},
                            {QStringLiteral("PZMC"), p.config}, {QStringLiteral("CDMC"), p.origin},
                            {QStringLiteral("SXBM"), p.attribute}, {QStringLiteral("SXMC"), p.attributeName},
                            {QStringLiteral("YSBM"), p.colourCode}, {QStringLiteral("YSMC"), p.colourName},
                            {QStringLiteral("JLDW"), p.unit}, {QStringLiteral("SL"), p.quantity.toVariant()},
                            {QStringLiteral("DJ"), p.price.toVariant()}, {QStringLiteral("JE"), amount.toVariant()},
                            {QStringLiteral("CBJJ"), p.cost.toVariant()}, {QStringLiteral("XSCB"), cost.toVariant()},
                            {QStringLiteral("XSML"), margin.toVariant()}});
            sl = sl + p.quantity;
            je = je + amount;
            cb = cb + cost;
            ml = ml + margin;
            // Only parts of attribute "P" are named in the measure, the first three at most.
            if (p.attribute == QLatin1String("P") && accessories.size() < 3)
                accessories.append(QStringLiteral("[") + p.goodsName + QStringLiteral("]"));
        }
        // The amount of the parts is the total, the due and the open amount alike; a reduction or
        // payment comes in only at the hand-back. An empty list sets all of them to 0.
        QString sql = QStringLiteral("update WXD_ZB set ZSL=?,ZJE=?,ZCB=?,ZML=?,ZHJ=?,YJS=?,WJS=?");
        QVariantList params{sl.toVariant(), je.toVariant(), cb.toVariant(), ml.toVariant(),
                            je.toVariant(), je.toVariant(), je.toVariant()};
        // With at least one such part the measure is replaced by a text like 更换[屏幕][电池]等配件, cut to
        // 250 characters, even if one was typed. Without any, the stored measure stays.
        if (!accessories.isEmpty()) {
            sql += QStringLiteral(",WXCS=?");
            params << QString(QStringLiteral("更换") + accessories.join(QString()) + QStringLiteral("等配件")).left(250);
        }
        sql += QStringLiteral(" where ID=?");
        params << id;
        m_db.exec(sql, params);
    });
}

QList<QVariantMap> RepairDesk::stores()
{
    return readRows(m_db, QStringLiteral("select BM,MC from BM_CK order by BM"));
}

// Matches the exact code or a pattern on JP; the text is therefore bound twice, once plain and
// once as a pattern. The other searches below work the same way.
QList<QVariantMap> RepairDesk::findCustomers(const QString& text)
{
    return readRows(m_db,
                    QStringLiteral("select BM,MC,DZ,DH,XYTS from BM_WLDW where BM=? or %1 order by BM")
                        .arg(m_db.dialect().likeCi(QStringLiteral("JP"))),
                    {text, db::Dialect::likePattern(text)});
}

// Goods for the device brought in, so unlike the part search it looks at no stock, only at the
// enabled flag.
QList<QVariantMap> RepairDesk::findDeviceGoods(const QString& text)
{
    return readRows(m_db,
                    QStringLiteral("select BM,MC,PZMC,CDMC,JLDW from BM_SP where QY_FLAG='T' and (BM=? or %1) "
                                   "order by LB,BM")
                        .arg(m_db.dialect().likeCi(QStringLiteral("JP"))),
                    {text, db::Dialect::likePattern(text)});
}

QList<QVariantMap> RepairDesk::findRepairers(const QString& text)
{
    return readRows(m_db,
                    QStringLiteral("select BM,MC from BM_YG where BM=? or %1 order by BM")
                        .arg(m_db.dialect().likeCi(QStringLiteral("DLMC"))),
                    {text, db::Dialect::likePattern(text)});
}

// Also the source of the lines when a payment goes to several accounts; the order by code decides
// which line is first when the operator's default method is not among them.
QList<QVariantMap> RepairDesk::paymentMethods()
{
    return readRows(m_db,
                    QStringLiteral("select BM,MC,LX from BM_JSFS where QY_FLAG='T' and LX in (0,1,9) order by BM"));
}

// The table name can't be bound and goes into the SQL text, so only names from this fixed list are
// let through; others throw, and nothing is queried.
QList<QVariantMap> RepairDesk::lookupNames(const QString& table, const QString& text)
{
    static const QStringList tables = {QStringLiteral("BM_KHSM"), QStringLiteral("BM_PZ"),   QStringLiteral("BM_CD"),
                                       QStringLiteral("BM_YS"),   QStringLiteral("BM_GZMS"), QStringLiteral("BM_WXCS"),
                                       QStringLiteral("BM_JLDW")};
    if (!tables.contains(table))
        throw std::invalid_argument("not a look-up table");
    const db::Dialect& d = m_db.dialect();
    const QString pattern = db::Dialect::likePattern(text);
    return readRows(m_db,
                    QStringLiteral("select BM,MC from %1 where BM=? or %2 or %3 order by BM")
                        .arg(table, d.likeCi(QStringLiteral("MC")), d.likeCi(QStringLiteral("JP"))),
                    {text, pattern, pattern});
}

// A colour can have several stock rows; the first by CHKH supplies the cost. Without a cost the
// result is 0.
Decimal RepairDesk::colourCost(const QString& warehouse, const QString& goods, const QString& colour)
{
    return dec(m_db.scalar(QStringLiteral("select CBJJ from KC_KCDTB where CKBM=? and SPBM=? and YSBM=? order by CHKH"),
                           {warehouse, goods, colour}));
}

// The enabled colour with the lowest code, or nothing when no colour is enabled.
std::optional<QVariantMap> RepairDesk::firstColour()
{
    db::Query q = m_db.query(QStringLiteral("select BM,MC from BM_YS where QY_FLAG='T' order by BM"));
    if (!q.next())
        return std::nullopt;
    return rowMap(q);
}

} // namespace lc::bills
