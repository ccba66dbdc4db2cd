/*
 * Resolves what a bill kind leaves unsaid. A value set in the descriptor wins; an empty one falls
 * back to a default chosen by the partner role or the warehouse mode. Nothing is cached, so each
 * call reads the fields as they are then. The free functions build values for a descriptor to
 * hold: a save check and the usual totals.
 */
#include "bills/BillDescriptor.h"

namespace lc::bills {

BillCheck documentCheck(std::function<QString(BillDocument&)> check, const QString& field)
{
    // Both captures are held by value because the returned check outlives this call and the
    // default `field` is a temporary.
    return [check = std::move(check), field](const BillCheckContext& ctx) -> BillRefusal {
        // The field is filled in even on a pass; an empty message alone makes refused() false. The
        // row stays -1, so the cursor goes to the header.
        return {check(ctx.doc), field};
    };
}

QList<int> BillDescriptor::approvalRows(int lineCount) const
{
    QList<int> rows;
    rows.reserve(lineCount);
    // Three lines give 0, 1, 2 or, for LastToFirst, 2, 1, 0; no lines give an empty list.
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

QStringList BillDescriptor::partnerBalanceFieldsOrDefault() const
{
    if (!partnerBalanceFields.isEmpty())
        return partnerBalanceFields;
    if (partnerRole == QLatin1String("GHS"))
        return {QStringLiteral("YUFYE"), QStringLiteral("YINFYE"), QStringLiteral("YINSYE")};
    if (partnerRole == QLatin1String("KH"))
        return {QStringLiteral("YUSYE"), QStringLiteral("YINSYE"), QStringLiteral("YINFYE")};
    return {QStringLiteral("YUSYE"), QStringLiteral("YUFYE"), QStringLiteral("YINSYE"), QStringLiteral("YINFYE")};
}

QStringList BillDescriptor::warehouseCaptionTexts() const
{
    // Returned as set, without matching its length to the warehouse mode.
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

namespace lc::bills {

QString BillDescriptor::baseKind() const
{
    return billKindOf(kind);
}

// The pointer leads into fieldWrites, so it lasts only while that list is unchanged. Names match
// case-sensitively, the first of duplicates wins, and an unknown name gives nullptr.
const HeaderFieldWrite* BillDescriptor::fieldWrite(const QString& name) const
{
    for (const HeaderFieldWrite& w : fieldWrites)
        if (w.name == name)
            return &w;
    return nullptr;
}

const BillStamp* BillDescriptor::stamp(const QString& name) const
{
    for (const BillStamp& s : stamps)
        if (s.name == name)
            return &s;
    return nullptr;
}

QList<LineTotal> standardTotals()
{
    // Values are placed by LineTotal's member order; swapping its QString members would still
    // compile but misdirect the sums.
    return {{QStringLiteral("SL"), QStringLiteral("ZSL"), QStringLiteral("总数量"), FooterFormat::Quantity},
            {QStringLiteral("JE"), QStringLiteral("ZJE"), QStringLiteral("总金额"), FooterFormat::Money},
            {QStringLiteral("SE"), QStringLiteral("ZSE"), QStringLiteral("总税额"), FooterFormat::Money},
            {QStringLiteral("HJ"), QStringLiteral("ZHJ"), QStringLiteral("总合计"), FooterFormat::Money},
            {QStringLiteral("ZKJE"), QStringLiteral("ZZK"), QStringLiteral("总折扣"), FooterFormat::Money}};
}

} // namespace lc::bills
