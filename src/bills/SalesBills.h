#pragma once
// The sales bills of the back office: the sales issue (XSD), the sales
// order (XDD), the sales return (XTD) and the replenishment request (BHD),
// GUI-free. The issue, the order and the return are priced by the one
// sale-pricing engine, which their descriptors' attachHooks give to the
// document (BillDocument::salePricing) with the sales rules as hooks and
// checks: a BillController over the descriptor alone keeps every sales rule.
// `SalesBill` is a convenience over such a controller (scan box, copying,
// the manager's sign-off); it holds no rule.

#include "bills/BillController.h"
#include "bills/SalePricing.h"
#include "bills/SourceBills.h"

#include <memory>

namespace lc::bills {

class LineEntry;

// 销售出库单 (XSD): goods of one warehouse sold to a customer.
// Money: the received amount SK with change ZL (MoneyModel::CashReceived),
// settlement lines of every method type, allocation mode 2.
// Approval: the card check, the floor prices and, for an operator who may
// sell below cost and is warned, the below-cost question come before the
// transaction (approvalQuestions); inside it the floor price and the cost
// are checked without asking (a refusal in the same words), then every goods
// line goes out of stock at its cost XSCB (last line first, fee goods
// skipped), the receivable YINSYE += WJS and the member's consumption,
// points and card payment (updateMemberPoints). After the commit a member
// gets the consumption SMS (a post-commit action; nothing is sent while
// the station has no SMS client). Un-approval reverses all of it and is
// refused with a voucher (PZH) or a later settlement (EJS != XJS).
// A member (DWLX 3) with stored value (YUSYE not 0) taken as the customer
// of an unapproved bill switches its method JSFSBM to the first active
// stored-value method (type 2), which rebuilds the settlement lines.
const BillDescriptor& salesIssueBill();

// 销售订货单 (XDD): a customer's order with an advance YJS (at most ZHJ,
// cash or deposit, one settlement line). Approval: WJS := YJS (empty
// without an advance) and YUSYE += YJS; un-approval is refused by PZH, a
// used advance (WJS != YJS) and a replenishment request made from it.
// Lines keep the warehouse's stock KCSL when entered.
const BillDescriptor& salesOrderBill();
// The order window's sales history: the customer's last ten sales issue
// lines of the goods, approved or not, newest first (RQ, SL, DJ, JE,
// JBRMC, ID, BZ, SE, HJ).
void openCustomerSalesHistory(db::Database& db, RecordSet& history, const QString& customer, const QString& goods);

// 销售补货单 (BHD): what the warehouse needs to fulfil a sales order, a
// modal bill. Approval only sets the stamp.
const BillDescriptor& replenishmentBill();

// 销售退货单 (XTD): goods a customer brings back. Money: amount due with the
// refund paid now XJS (WJS := YJS - XJS, refused below 0), settlement lines
// of every method type, allocation mode 1. Goods from the goods list, serials
// typed. Approval (last line first, fee goods skipped): stock in at XSCB with
// the duplicate-serial check, the payable YINFYE += WJS, and the member's
// consumption, points and card taken back (updateMemberPoints reversed).
// The points BCJF of a return never raise a member's points (never below 0).
const BillDescriptor& salesReturnBill();

// Asked before a sale's approval transaction: the floor price DJ_ZDJ of
// every priced line (refused); with CanLowPrice and WarnBelowCost, its
// stock row's cost CBJJ above the price asks `belowCostText` (No stops).
// Without them the cost is checked inside the transaction only (refused
// without CanLowPrice). Gifts and fee goods pass. A refusal is shown after
// `refusalPrefix` (the approval's "...失败！原因：").
BillQuestion salePriceQuestion(const QString& belowCostText, const QString& refusalPrefix = {});

// The member card taken with the card hot key for this bill and customer
// (SalePricing::takenCard), empty when none: what HYKH prints then.
QString takenMemberCard(const BillDocument& doc);

// The texts.
QString floorPriceMessage(const Decimal& floor);    // "当前行商品的售价低于最低售价(60)！"
QString belowCostMessage();                         // "当前行商品的售价低于成本均价！"
QString belowCostQuestion();                        // "...，您确信要销售吗？"
QString cardAmountAboveReceivedMessage();           // "[储值卡]结算金额不能大于[收款]金额！"
QString orderReplenishedMessage(const QString& id); // "该单已生成销售补货单(..)，不能取消审核！"
QString refundAboveDueMessage();                    // "[本次现付]不能大于[应付]！"
QString copiedCustomerMissingMessage();             // "参考单据中的客户不存在！"
QString noPackageMessage(const QString& text);      // "无符合条件的套餐类型[X]！"

// The right keys the sales bills check.
namespace SalesRights {
inline const char* const memberEntry = "HY_SG";     // type the customer code
inline const char* const wholesale = "CanUsePFJ";   // sell wholesale
inline const char* const prices = "SJTZ";           // change sale prices and discounts
inline const char* const reduction = "JETJ";        // change the reduction and the amount due
inline const char* const lowPrice = "CanLowPrice";  // sell below the stock cost
} // namespace SalesRights

// The sales rules the descriptors of the issue, the order and the return
// keep (attachHooks and checks), whatever drives the bill:
//  - a typed change of a line's quantity, price, discount or amount runs
//    the line recalculation and the engine's calculate(row); prices,
//    discounts and amounts typed without SJTZ, and the reduction (on the
//    issue) typed without JETJ, are refused with the missing-right message;
//  - a gift tick (ZP) recalculates the line as a quantity change, so a
//    gift line's amounts are 0;
//  - a new bill date RQ sets every warranty end BXQZ := RQ + 30 days for
//    each month of BXQX;
//  - a change of the customer or the sale type loads the customer's terms
//    and re-prices the lines;
//  - goods set on a line (by the line entry, a pick, a copy) are priced by
//    the engine once;
//  - a wholesale bill (LX 批发) is refused at the save without CanUsePFJ;
//  - the issue's and the return's saves run the engine's settlement check
//    (J0..J6, DXJF, BCJF; a return's points never raise the member's).
// SalesBill: a bill of those kinds driven from code or its window: the scan
// box, copying from another sales bill and the manager's sign-off over the
// controller; a new bill gets the sale type of the station ("零售" without
// CanUsePFJ).
class SalesBill {
public:
    SalesBill(db::Database& db, LoginState& state, Interaction& ui, const BillDescriptor& descriptor);
    // Over a controller the caller keeps (a bill window's). Goods the
    // window's line entry puts into a line are priced by the engine too
    // (the colour, serial, supplier and cost the entry found are kept).
    explicit SalesBill(BillController& controller);
    ~SalesBill();

    BillController& controller() { return *m_controllerPtr; }
    BillDocument& document() { return m_controllerPtr->document(); }
    // The document's engine (the descriptor's attachHooks made it).
    SalePricing& pricing();

    // The station's sale type for new bills (Default.ini [XSD]/[XDD] LX).
    void setSaleType(const QString& saleType) { m_saleType = saleType; }
    QString saleType() const;

    // Goods into line `row` (the engine's fillGoods; an order line also
    // takes the warehouse's stock KCSL). False when there is no such goods.
    bool enterGoods(int row, const QString& code);
    // The scan box, into the current line when it has no goods yet, else
    // the first empty line or a new one (taken away again when nothing is
    // found). A text of 14 characters or more is a serial of the warehouse's
    // stock ("该[串号卡号]在库存中不存在！"); a shorter one is looked up as
    // the goods column does (`entry`, the window's; without one a line entry
    // of the bill's own): barcode, code or pinyin initials, only goods with
    // stock in the warehouse unless negative stock is allowed, the match
    // list when several goods match, "无符合条件的商品！" when none does. A
    // short text that names no goods by code or barcode but a serial in the
    // warehouse's stock is that serial (short card numbers).
    bool scan(const QString& text, LineEntry* entry = nullptr);

    // The package type of line `row` (TCBM with its name TCMC) from the code
    // list "套餐类型"; also on an approved sales issue, whose save keeps it.
    // A package typed into TCBM is looked up by code or pinyin initials (the
    // code list on several matches, noPackageMessage on none).
    bool pickPackage(int row);

    // "参考": copies a sales order or sales issue into this sales issue. The
    // lines are re-priced for the bill's customer unless the operator holds
    // SJTZ (a source's prices pass only with the right to change prices);
    // serials are never copied. Returns the lines copied. A sales return
    // copies an approved sales issue's customer and lines as sold (prices
    // and costs), refused ("参考单据中的客户不存在！", -1) when that customer
    // no longer exists.
    int copyFrom(const CopySource& source, const QString& number);

    // The manager sign-off (店长签单): the signer (code and password) must
    // be an active employee of the bill's store (BM_YG.MRCK empty or the
    // store's code first) holding SJTZ; the password is checked through the
    // core (hashed). Then the signed prices (line -> DJ) go into the lines
    // under the signer's authority (the operator needs no SJTZ for them), and
    // the bill is saved with QDR := the signer's name. The bill must be saved
    // and not approved; a refusal changes nothing.
    bool signOff(const QString& signerCode, const QString& password, const QList<std::pair<int, Decimal>>& prices = {});
    // The refusal of a signer, empty when the signer may sign (name out).
    QString signerRefusal(const QString& signerCode, const QString& password, QString* signerName);

private:
    db::Database& m_db;
    LoginState& m_state;
    Interaction& m_ui;
    std::unique_ptr<BillController> m_controller; // when owned
    BillController* m_controllerPtr = nullptr;
    QString m_saleType = QStringLiteral("零售");
};

// The manager's sign-off window's work (店长签单优惠), GUI-free, over a
// saved sale that is not approved: its own list of the bill's lines
// (lines(): XH, SPBM, SPMC, PZMC, CDMC, YSMC, JLDW, SL, YJ, YJ_HS, ZK, DJ,
// DJ_HS, JE, SE, HJ; no line can be added or removed) where the original
// price YJ, the discount ZK, the price DJ and the amount JE are typed. Each
// typed value goes into the bill's line under the signer's authority (the
// operator needs no SJTZ for it) and the bill's pricing engine recalculates
// that line; an amount typed goes in as the price JE / SL. The list then
// shows the line as the bill has it, so price and amount stay consistent. The signer is found among the employees of the
// bill's store; confirm() checks the signer (password, SJTZ through the
// rights layer) and saves the prices with QDR; drop() gives the bill its
// saved values back.
class SaleSignOff {
public:
    explicit SaleSignOff(SalesBill& sale);
    ~SaleSignOff();

    RecordSet& lines() { return *m_lines; }
    static QStringList editableFields(); // YJ, ZK, DJ, JE
    // False when the bill is not saved, or approved: nothing may be changed.
    bool isOpen() const;

    // The signer code typed (Edit_UserCodeExit): the employees of the bill's
    // store (MRCK empty or beginning with the bill's CKBM) whose code is the
    // text or whose login name contains it. Exactly one fills code and name;
    // otherwise the employee picker opens (title "签单人", the store, the
    // text as filter). False when nothing was chosen (code kept, name empty).
    bool findSigner(const QString& text, QString& code, QString& name);
    // The picker button btYG: the store's employees, no filter.
    bool chooseSigner(QString& code, QString& name);

    // 确认: SalesBill::signOff with the prices already in the bill. On a
    // refusal the message is shown and every typed value stays.
    bool confirm(const QString& signerCode, const QString& password);
    // 退出: the bill gets back what it had when the sign-off began.
    void drop();

private:
    int documentRow(int row) const;
    void showLine(int row);

    SalesBill& m_sale;
    std::unique_ptr<RecordSet> m_lines;
    bool m_syncing = false;
    bool m_changed = false;
};

// The replenishment request of an approved sales order: the request that
// already names the order (BHD_ZB.ID_XDD) when there is one, else a new
// request (number drawn for BHD) whose lines are the order's lines whose
// quantity exceeds the stock recorded on them when the order was taken
// (XDD_MX.KCSL), with SL := the order's quantity minus the warehouse's
// present stock, only where that is above 0, priced at the order line's
// retail price DJ_LSJ.
// The request is stored (not approved). Returns its number; empty with
// the refusal shown when the order is not approved or nothing is short
// ("该订单的商品库存充足，无需补货！").
QString generateReplenishment(db::Database& db, LoginState& state, Interaction& ui, const QString& orderNo);
QString nothingToReplenishMessage();

} // namespace lc::bills
