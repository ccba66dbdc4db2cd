#pragma once

#include "core/Decimal.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

#include <optional>
#include <utility>

namespace lc {
class Interaction;
class RecordSet;
struct LoginState;
namespace db {
class Database;
}
} // namespace lc

namespace lc::bills {

struct BillDescriptor;

// The repair bill as a document kind for printing and for the collection's
// split over several accounts: WXD_ZB with its parts WXD_MX and settlement
// lines WXD_JS (methods 0, 1, 9, allocation mode 1, settled amount SK), print
// kind and title "维修单", YJS as the amount. Repair bills are not in the
// dispatcher; the desk's steps (RepairDesk) are their only writers.
const BillDescriptor& repairBill();

// 维修单 (WXD): one repair bill per device brought in. The header WXD_ZB
// carries three states that change only through the steps below:
//   WXZT 待维修 -> 维修中 -> 已完工, FCZT 未返厂 -> 返厂中 -> 已返回,
//   QJZT 未取机 -> 已取机 (SH 'T' once handed back).
// Every step is one transaction that first re-reads and locks the header
// under the state it requires (a bill another station moved meanwhile is
// refused), checks the operator's right on the handler itself, and shows a
// failure as "<action>失败！原因：<reason>" with nothing changed.
namespace repair {
QString waiting();      // 待维修
QString inRepair();     // 维修中
QString finished();     // 已完工
QString notSent();      // 未返厂
QString atFactory();    // 返厂中
QString returned();     // 已返回
QString notCollected(); // 未取机
QString collected();    // 已取机
} // namespace repair

// The header fields the registration edits (the rest belongs to the steps).
const QStringList& repairRegistrationFields();

// A part or fee line of the parts issue (WXD_MX).
struct RepairPart {
    QString goodsCode, goodsName, config, origin, attribute, attributeName, colourCode, colourName, unit;
    Decimal quantity, price, cost; // SL, DJ, CBJJ
};

// The customer and device of the latest approved sale of a serial number.
struct SerialSale {
    QString customerCode, customerName, address, phone;
    QString goodsCode, goodsName, config, origin, colourName, unit;
    Decimal quantity;
    QDate saleDate;
    QDate warrantyEnd; // invalid without a warranty date
};

// What the hand-back with payment takes.
struct RepairPayment {
    Decimal reduction; // TJE
    Decimal received;  // SK
    QString methodCode;
    struct Line {
        QString methodCode;
        Decimal amount;
    };
    // The settlement lines as split by the cashier; empty: one line of the
    // chosen method with the payment, the change taken off the cash line.
    QList<Line> lines;
};

// The money a payment gives (YJS, XJS=EJS, WJS, ZL).
struct RepairMoney {
    Decimal due, paid, open, change;
};
RepairMoney repairMoney(const Decimal& total, const RepairPayment& payment);

// The look-ups of the desk and of the registration.
std::optional<SerialSale> findSerialSale(db::Database& db, const QString& serial);
// Fills the registration's customer (when it has no name yet) and device
// (when it has no device name yet) from the sale; BXQN 'T' when the warranty
// ends on or after `registered`.
void applySerialSale(QVariantMap& header, const SerialSale& sale, const QDate& registered);

// Which list of the desk.
enum class RepairList { InRepair, Waiting, All };
struct RepairListFilter {
    QString repairState;  // WXZT, empty: any (of the list)
    QString factoryState; // FCZT, empty: any
    QString collectState; // QJZT, empty: any
    QDate from, to;       // All: the registration dates
    QString warehouse;    // All: CKBM, empty: every warehouse the operator may see
};

class RepairDesk {
public:
    RepairDesk(db::Database& db, const LoginState& state, Interaction& ui);

    // The rows of a list (WXD_ZB columns), newest first for the repairs.
    QList<QVariantMap> list(RepairList which, const RepairListFilter& filter = {});
    std::optional<QVariantMap> load(const QString& id);
    // A fresh registration: number (the next one drawn, or `id` when given),
    // ZDR, CKBM, the three first states.
    std::optional<QVariantMap> newRegistration(const QString& id = {});
    // Whether the operator may open this bill (See; another operator's bill
    // SEE_ALL_DJ; a new number Add). Shows the refusal.
    bool mayOpen(const QString& id, bool stored);

    // Registration: checks, then inserts (new) or updates a bill still
    // waiting; ZY := "维修[" + SPMC + "]". Returns false after showing why.
    bool saveRegistration(QVariantMap& header, bool isNew);
    // Deletes a waiting bill with its lines and settlement lines (right Delete).
    bool remove(const QString& id);

    // Desk edits of the repair measure and the repairer, written on their own.
    bool saveDeskFields(const QString& id, const QString& measure, const QString& repairerCode,
                        const QString& repairerName);
    bool assign(const QString& id, const QString& repairerCode, const QString& repairerName);
    bool sendToFactory(const QString& id, const QDate& date);
    bool backFromFactory(const QString& id, const QDate& date);
    bool finish(const QString& id);
    bool cancelRepair(const QString& id);
    bool repairAgain(const QString& id);
    bool handBackOnCredit(const QString& id);
    bool handBackWithPayment(const QString& id, const RepairPayment& payment);
    bool cancelHandBack(const QString& id);

    // Parts issue: the recorded lines, the available quantity of a goods in
    // the store (stock plus this bill's recorded parts of it), the goods a
    // code or initials find, and the save that gives the old parts back and
    // issues the new ones in one transaction.
    QList<RepairPart> parts(const QString& id);
    Decimal available(const QString& id, const QString& warehouse, const QString& goods, const QString& colour);
    // Goods rows (BM, MC, PZMC, CDMC, SXBM, SXMC, JLDW, JJ, LSJ, SL) for the code
    // or initials `text`; only goods in stock or fee goods unless negative
    // stock is allowed.
    QList<QVariantMap> findPartGoods(const QString& id, const QString& warehouse, const QString& text);
    // The same goods in a record set, for the choice among several matches.
    void openPartGoods(RecordSet& matches, const QString& id, const QString& warehouse, const QString& text);
    // A refusal of the goods as a part (phones and cards), or empty.
    static QString partRefusal(const QString& attribute);
    // A refusal of the lines ("当前行的[数量]还没有填写呢！") or empty; lines
    // without goods are dropped.
    static QString checkParts(QList<RepairPart>& lines);
    bool saveParts(const QString& id, QList<RepairPart> lines);

    // Small look-ups of the windows: the stores (BM, MC), the partners whose
    // code is `text` or whose initials contain it (BM, MC, DZ, DH, XYTS), the
    // active settlement methods of types 0, 1, 9 (BM, MC, LX) and the first
    // active colour (BM, MC) a part takes by default.
    QList<QVariantMap> stores();
    QList<QVariantMap> findCustomers(const QString& text);
    // Active goods whose code is `text` or whose initials contain it (BM, MC,
    // PZMC, CDMC, JLDW), by category and code: the repaired device.
    QList<QVariantMap> findDeviceGoods(const QString& text);
    QList<QVariantMap> paymentMethods();
    // Active employees whose code is `text` or whose login name contains it (BM, MC).
    QList<QVariantMap> findRepairers(const QString& text);
    std::optional<QVariantMap> firstColour();
    // The store's average cost of the goods in a colour (CBJJ of its stock
    // row), 0 when there is none.
    Decimal colourCost(const QString& warehouse, const QString& goods, const QString& colour);
    // The names (BM, MC) of a text look-up table (BM_KHSM, BM_PZ, BM_CD, BM_YS,
    // BM_GZMS, BM_WXCS, BM_JLDW) whose code is `text` or whose name or
    // initials contain it; another table throws std::invalid_argument.
    QList<QVariantMap> lookupNames(const QString& table, const QString& text);

private:
    std::pair<QString, QVariantList> partGoodsQuery(const QString& id, const QString& warehouse,
                                                    const QString& text) const;
    bool run(const QString& action, const std::function<void()>& body);
    // A step of the state machine: right Add, then in one transaction a
    // conditional update that must hit the bill's row, then `then`.
    bool stateStep(const QString& action, const QString& sql, const QVariantList& params,
                   const std::function<void()>& then = {});
    bool right(int action);
    QVariantMap lockHeader(const QString& id);

    db::Database& m_db;
    const LoginState& m_state;
    Interaction& m_ui;
};

// The refusals the steps give.
QString repairNotInStateMessage();   // "该单的状态已经改变，请刷新后再操作！"
QString handBackSettledMessage();    // "该单已有其它相关结算记录，不能取消取机！"
QString repairBookedMessage();       // "该单已记帐，..." (voucherMessage)
// A payment on a settlement method that is not offered (missing, inactive or
// of another type).
QString unknownMethodMessage(const QString& code); // "结算方式[X]不存在或已停用！"
// An open amount for a customer typed without a partner code.
QString noPartnerCodeMessage(const QString& customer); // "客户[X]没有往来单位编码，不能欠款！"

} // namespace lc::bills
