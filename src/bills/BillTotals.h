#pragma once

#include "bills/BillDescriptor.h"
#include "core/Decimal.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace lc {
class Interaction;
struct LoginState;
} // namespace lc

namespace lc::bills {

class BillDocument;

// The totals a descriptor declares (BillDescriptor::totals), computed one
// way for every kind. Holds the document's recalculation switch off while it
// writes, so the values it stores do not start it again.
//   1. lineDiscount: every line's ZKJE := RoundMoney(YJ x SL) - JE, NULL when
//      not above 0 (setLineDiscountAmount);
//   2. each total with a header field: the sum of the line field over the
//      lines (NULL adds nothing), rounded by roundMoney with the total's label
//      (no label: exact), written when the header has the field.
// Nothing happens on a closed or approved bill.
void computeTotals(BillDocument& doc, Interaction* ui);
// The same after one line changed (changedLine; -1 after a delete): only that
// line's discount is computed again, the other lines' are as they were, and
// the totals come from the document's running sums, so a change costs the
// same however many lines the bill has.
void computeTotalsAfterLineChange(BillDocument& doc, Interaction* ui, int changedLine);

// Everything a line change recalculates on an open bill that is not approved,
// while its switch allows: the declared totals, then the kind's own
// recalcTotals hook. Line entry, copying and the controller all call it.
void recalcBillTotals(BillDocument& doc, Interaction* ui);

// The sum of one line field over the lines.
Decimal lineSum(const BillDocument& doc, const QString& field);

// The grid footer of a line field as declared: the sum with the login's
// quantity decimals (Quantity) or 2 decimals (Money), empty for zero;
// nullopt when no total declares a footer for the field.
std::optional<QString> totalFooterText(const BillDocument& doc, const QString& field, const LoginState& state);
// The line fields with a declared footer.
QStringList totalFooterFields(const BillDescriptor& descriptor);

} // namespace lc::bills
