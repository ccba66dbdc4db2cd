#include "bills/BillTotals.h"

#include "bills/BillDocument.h"
#include "core/AmountInWords.h"
#include "core/LinePricing.h"
#include "core/LoginState.h"
#include "core/Rounding.h"

namespace lc::bills {

Decimal lineSum(const BillDocument& doc, const QString& field)
{
    const RecordSet& lines = doc.lines();
    Decimal sum;
    if (!lines.isOpen() || lines.fieldIndex(field) < 0)
        return sum;
    for (int r = 0; r < lines.rowCount(); ++r)
        sum += lines.row(r).decimal(field); // NULL adds 0
    return sum;
}

void computeTotals(BillDocument& doc, Interaction* ui)
{
    const BillDescriptor& d = doc.descriptor();
    if (!doc.isOpen() || doc.isApproved() || (d.totals.isEmpty() && d.lineDiscount == LineDiscount::None))
        return;
    const BillDocument::RecalcGuard quiet(doc);
    RecordSet& lines = doc.lines();
    if (d.lineDiscount != LineDiscount::None && lines.isOpen() && lines.fieldIndex(QStringLiteral("ZKJE")) >= 0) {
        const bool purchase = d.lineDiscount == LineDiscount::Purchase;
        for (int r = 0; r < lines.rowCount(); ++r)
            setLineDiscountAmount(lines, r, purchase);
    }
    const RecordSet& header = doc.header();
    for (const LineTotal& t : d.totals) {
        if (t.headerField.isEmpty() || header.fieldIndex(t.headerField) < 0)
            continue;
        const Decimal sum = lineSum(doc, t.lineField);
        const Decimal value = t.label.isEmpty() ? sum : roundMoney(t.label, sum, ui);
        if (header.row(0).isNull(t.headerField) || header.row(0).decimal(t.headerField) != value)
            doc.setValue(t.headerField, value.toVariant());
    }
}

std::optional<QString> totalFooterText(const BillDocument& doc, const QString& field, const LoginState& state)
{
    for (const LineTotal& t : doc.descriptor().totals) {
        if (t.footer == FooterFormat::None || t.lineField.compare(field, Qt::CaseInsensitive) != 0)
            continue;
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
    if (!doc.isOpen() || doc.isApproved() || !doc.recalcAllowed())
        return;
    computeTotals(doc, ui);
    if (doc.descriptor().recalcTotals)
        doc.descriptor().recalcTotals(doc);
}

} // namespace lc::bills
