#pragma once
// What the front-desk sale and the front-desk return share, GUI-free: the
// counter's other rights, the member card check before posting, the
// salesperson step and the member card taken by hot key 408.

#include "bills/BillController.h"
#include "bills/HeaderPartner.h"

#include <QString>

namespace lc::frontdesk {

// The other rights the counter windows look up once when they open.
struct PosRights {
    bool seeStock = false;      // POS_SEE_KCSL: the stock column of the goods look-up
    bool typeCustomer = false;  // HY_SG: the customer code box
    bool wholesale = false;     // CanUsePFJ
    bool deleteGoods = false;   // POS_DeleteSP
    bool arrears = false;       // POS_AllowArrears
    bool changeSalesperson = false; // POS_ChangeYYY
    bool prices = false;        // SJTZ
    bool reduction = false;     // JETJ
    bool consumption = false;   // POS_SEE_XFJL
    bool prePrint = false;      // POS_PrePrint
};
PosRights readPosRights(const LoginState& state);

// Before a counter bill is posted: the member card that pays or takes the
// refund, when the bill has a stored-value amount J2 or a card was taken
// for it (`takenCard`): the taken card, else the member's card in use; no
// card passes (the save already refuses stored value without one). An
// expired or blocked card is refused in the card dialog's words; a card
// with a password asks for it ("密码验证"), a wrong one is refused with
// "密码错!". False stops the posting; every refusal is shown. Throws
// db::DbError.
bool posMemberCardUsable(bills::BillController& c, const QString& takenCard);

// The counter's first save check: the bill's RQ := the server's date and
// time (so a bill held one day and settled the next is dated when it is
// settled, and the day's lists find it), its due date `dueField` := that
// day plus the days of `termField`. A server that cannot be asked refuses
// the save ("保存失败！原因：...").
bills::BillCheck posDateAtSave(const QString& termField, const QString& dueField);
// After a save of the counter: the login's serverToday := the day of the
// bill's RQ, the server's day the save read (lists that start on today,
// such as the held bills, then find the bill).
void posFollowSavedDay(bills::BillController& c);

// The salesperson typed into the salesperson box: the employees of the
// bill's store (MRCK empty or starting with the store) by code or login
// name; one is taken, else the picker "营业员" opens with the text. The
// bill's JBRBM, JBRMC, BMBM and BMMC follow. False when nothing was taken.
bool posEnterSalesperson(bills::BillController& c, const QString& text);
// The salesperson picker over the employees of the bill's store.
bool posChooseSalesperson(bills::BillController& c);
// The operator's department name (BM_BM), empty when it has none.
QString posDepartmentName(bills::BillController& c);

// The customer typed (code, initials, phone, mobile) or given by the
// program (exact code) through the bill's header partner; the salesperson
// and the department stay whoever the customer is. Empty text: nothing.
bills::PartnerOutcome posEnterCustomer(bills::HeaderPartner& customer, bills::BillDocument& doc, const QString& text,
                                       bool typed);

// The member card dialog (hot key 408): the member's code and the card
// number; false when cancelled or nothing chosen.
bool posChooseMemberCard(bills::BillController& c, QString& member, QString& card);

} // namespace lc::frontdesk
