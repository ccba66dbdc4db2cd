#pragma once

#include "bills/BillDescriptor.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace lc::bills {

// Guards shared by the bill kinds. The controller runs a kind's guards before
// its questions and runs them again inside the approval transaction, right
// after the stamp has locked the header row, so a refusal holds even when
// another station changed the bill meanwhile. Guards of un-approval read the
// stored header row (a voucher number or a settlement written since the
// window loaded the bill counts); the field checks read the document.

// The check texts.
QString missingFieldMessage(const QString& caption); // "还没有填写[仓库]呢！"
QString samePairMessage(const QString& first, const QString& second); // "[调出仓库]与[调入仓库]不能相同！"
QString voucherMessage();          // "该单已记帐，取消审核前，请先反记帐(编制)！"
QString laterSettlementMessage();  // "该单已有其它相关结算记录，不能取消审核！"
QString confirmedMessage(const QString& action); // "该单已[确认调入]，取消审核前，请先取消[确认调入]！"

// Un-approval of a bill in the books: the stored header's PZH is set. A
// header table without PZH passes.
BillGuard voucherGuard(const QString& message = voucherMessage());

// Later settlements by amount: the stored header's settledField differs from
// ownField (NULL counts as 0). EJS/XJS on most kinds, WJS/YJS on orders,
// WJS/ZJE on advance receipts and payments.
BillGuard settledAmountGuard(const QString& settledField = QStringLiteral("EJS"),
                             const QString& ownField = QStringLiteral("XJS"),
                             const QString& message = laterSettlementMessage());

// Later settlements by reference: an approved settlement bill of one of the
// kinds (code_ZB with SH 'T' and its lines code_MX) has a line with
// DJLX = this bill's base kind ("XSD" for "XSD_POS") and DJID = this bill.
BillGuard settlementReferenceGuard(const QStringList& settlementKinds,
                                   const QString& message = laterSettlementMessage());

// References: a row of another bill's table names this bill in `field`
// ("select ID from RKD_ZB where ID_DHD=?"); the message's %1 becomes the
// referring bill's number, the first in number order
// ("该单已被采购入库单(%1)引用，不能取消审核！").
BillGuard referenceGuard(const QString& table, const QString& field, const QString& messageTemplate);

// Confirmations: the stored header's flag field is 'T' (a transfer confirmed
// by the receiving store: QR). `when`, if given, decides whether the guard
// applies under the login's settings (confirmTransferIn).
BillGuard confirmationGuard(const QString& flagField, const QString& message,
                            std::function<bool(const LoginState&)> when = {});

// Shift handovers: the stored header's ID_JBD names the handover that counted
// the bill (a till or back-office sale, a return, a top-up). Its money is in
// that handover's figures, which never change, so the bill stays approved.
// A header table without ID_JBD passes.
BillGuard handedOverGuard();
QString handedOverMessage(const QString& handover); // "该单已被交接班单(%1)交班，不能取消审核！"

// Field checks on the document, for approval guards of kinds that approve
// without a save in front: a field that must be filled, and two fields that
// must differ when both are filled.
BillGuard requiredFieldGuard(const QString& field, const QString& message);
BillGuard differentFieldsGuard(const QString& first, const QString& second, const QString& message);


// Orders: the approval guard of a bill copied from a purchase order (the
// receipt). When the header's `orderField` (ID_DHD) names an order, that
// order must exist and be approved. Inside the approval transaction it locks
// the order's header row first, so an un-approval of the order running at
// the same time either commits before (and the bill is refused) or waits
// until the bill is committed (and is then refused by the order's reference
// guard).
BillGuard orderApprovedGuard(const QString& orderField = QStringLiteral("ID_DHD"),
                             const QString& orderTable = QStringLiteral("DHD_ZB"));
// Its refusal while the order (`order`) is not an approved order
// (un-approved meanwhile, or gone).
QString orderNotApprovedMessage(const QString& order);

} // namespace lc::bills
