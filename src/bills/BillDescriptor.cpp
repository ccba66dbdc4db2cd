#include "bills/BillDescriptor.h"

namespace lc::bills {

QList<int> BillDescriptor::approvalRows(int lineCount) const
{
    QList<int> rows;
    rows.reserve(lineCount);
    for (int i = 0; i < lineCount; ++i)
        rows.append(approvalOrder == LineOrder::FirstToLast ? i : lineCount - 1 - i);
    return rows;
}

QString BillDescriptor::partnerCaptionText() const
{
    if (!partnerCaption.isEmpty())
        return partnerCaption;
    if (partnerRole == QLatin1String("GHS"))
        return QStringLiteral("供货商");
    if (partnerRole == QLatin1String("KH"))
        return QStringLiteral("客户");
    if (partnerRole == QLatin1String("JXS"))
        return QStringLiteral("经销商");
    return QStringLiteral("往来单位");
}

QStringList BillDescriptor::warehouseCaptionTexts() const
{
    if (!warehouseCaptions.isEmpty())
        return warehouseCaptions;
    switch (warehouses) {
    case WarehouseMode::None:
        return {};
    case WarehouseMode::One:
        return {QStringLiteral("仓库")};
    case WarehouseMode::Pair:
        return {QStringLiteral("调出仓库"), QStringLiteral("调入仓库")};
    }
    return {};
}

QString BillDescriptor::partnerFieldOrDefault() const
{
    return partnerField.isEmpty() ? QStringLiteral("DWBM") : partnerField;
}

} // namespace lc::bills
