/*
 * Supplies a fresh list that ties numeric commands to action names and to the bill state in which
 * they apply, for a bill kind to extend.
 */
#include "bills/BillHotKeyTables.h"

namespace lc::bills {

QList<BillHotKey> partnerBillHotKeys()
{
    using W = BillHotKey::When;
    // Action names are taken as Latin-1, so they must stay plain ASCII to come through unchanged.
    const auto key = [](int command, W when, const char* action) {
        return BillHotKey{command, when, QString::fromLatin1(action)};
    };
    // Commands that edit the bill need it open and not approved; 502 asks only for an open bill,
    // because un-approval is meant for an approved one.
    return {key(101, W::Always, "focusNumber"),
            key(421, W::Always, "printFormatSetup"),
            key(701, W::Always, "priorBill"),
            key(702, W::Always, "nextBill"),
            key(406, W::Open, "goodsPicture"),
            key(407, W::Open, "goodsSearch"),
            key(102, W::OpenNotApproved, "focusDate"),
            key(121, W::OpenNotApproved, "focusPartner"),
            key(161, W::OpenNotApproved, "focusHandler"),
            key(341, W::OpenNotApproved, "focusSettlement"),
            key(352, W::OpenNotApproved, "focusRemark"),
            key(361, W::OpenNotApproved, "focusGoodsColumn"),
            key(401, W::OpenNotApproved, "pickPartner"),
            key(402, W::OpenNotApproved, "pickGoods"),
            key(403, W::OpenNotApproved, "pickColour"),
            key(501, W::OpenNotApproved, "approve"),
            key(502, W::Open, "unapprove"),
            key(801, W::OpenNotApproved, "deleteLine")};
}

} // namespace lc::bills
