/*
 * Computes a bill's declared totals from its lines, stores them in the header and formats the grid
 * footers. The work is driven by the descriptor's totals list, so one loop serves every kind of
 * bill. Both public compute functions end in the same internal routine and differ only in which
 * lines get a new discount amount.
 */
#include "bills/BillTotals.h"

#include "bills/BillDocument.h"
#include "core/AmountInWords.h"
#include "core/LoginState.h"
#include "core/Rounding.h"
#include "engines/LinePricing.h"

#include <algorithm>

namespace lc::bills {

Decimal lineSum(const BillDocument& doc, const QString& field)
{
    return doc.lineSum(field);
}

namespace {

// The totals with the line discounts of the lines first..last (none when
// first > last).
void computeTotals(BillDocument& doc, Interaction* ui, int first, int last)
{
    const BillDescriptor& d = doc.descriptor();
    if (!doc.isOpen() || doc.isApproved() || (d.totals.isEmpty() && d.lineDiscount == LineDiscount::None))
        return;
    const BillDocument::RecalcGuard quiet(doc);
    RecordSet& lines = doc.lines();
    if (d.lineDiscount != LineDiscount::None && lines.isOpen() && lines.fieldIndex(QStringLiteral("ZKJE")) >= 0) {
        // Runs before the sums below, because a total may add up the discount amounts written
        // here.
        setLineDiscountAmounts(lines, first, last, d.lineDiscount == LineDiscount::Purchase);
    }
    const RecordSet& header = doc.header();
    for (const LineTotal& t : d.totals) {
        const int field = t.headerField.isEmpty() ? -1 : header.fieldIndex(t.headerField);
        if (field < 0)
            continue;
        const Decimal sum = lineSum(doc, t.lineField);
        const Decimal value = t.label.isEmpty() ? sum : roundMoney(t.label, sum, ui);
        const RecordRow h = header.row(0);
        // An unchanged value is not written again, but a null header field is filled even when the
        // sum is 0.
        if (h.isNull(field) || h.decimal(field) != value)
            doc.setValue(t.headerField, value.toVariant());
    }
}

} // namespace

void computeTotals(BillDocument& doc, Interaction* ui)
{
    computeTotals(doc, ui, 0, doc.lines().isOpen() ? doc.lines().rowCount() - 1 : -1);
}

void computeTotalsAfterLineChange(BillDocument& doc, Interaction* ui, int changedLine)
{
    computeTotals(doc, ui, changedLine, changedLine);
}

std::optional<QString> totalFooterText(const BillDocument& doc, const QString& field, const LoginState& state)
{
    for (const LineTotal& t : doc.descriptor().totals) {
        if (t.footer == FooterFormat::None || t.lineField.compare(field, Qt::CaseInsensitive) != 0)
            continue;
        // A closed bill gives an empty text, not nullopt, so the caller can still tell that the
        // field has a footer.
        if (!doc.isOpen())
            return QString();
        const int decimals = t.footer == FooterFormat::Quantity ? state.qtyDecimals : 2;
        return formatNumberText(12, decimals, false, lineSum(doc, t.lineField));
    }
    return std::nullopt;
}

QStringList totalFooterFields(const BillDescriptor& descriptor)
{
    QStringList fields;
    for (const LineTotal& t : descriptor.totals)
        if (t.footer != FooterFormat::None)
            fields << t.lineField;
    return fields;
}

void recalcBillTotals(BillDocument& doc, Interaction* ui)
{
    // computeTotals does not look at the switch itself, so this test is what keeps programmatic
    // fills quiet.
    if (!doc.isOpen() || doc.isApproved() || !doc.recalcAllowed())
        return;
    // The declared totals come first so that the kind's hook can build on them.
    computeTotals(doc, ui);
    if (doc.descriptor().recalcTotals)
        doc.descriptor().recalcTotals(doc);
}

} // namespace lc::bills
