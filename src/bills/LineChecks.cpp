#include "bills/LineChecks.h"

#include "bills/BillDocument.h"
#include "core/RecordSet.h"
#include "engines/LinePricing.h"

namespace lc::bills {

QString lineMissingMessage(const QString& caption)
{
    return QStringLiteral("当前行的[") + caption + QStringLiteral("]还没有填写呢！");
}

QString goodsLineMissing(const BillDocument& doc, int r)
{
    const RecordSet& lines = doc.lines();
    const RecordRow line = lines.row(r);
    // A text tested in place where the set has the field (a missing one is
    // refused by its name, as text() refuses it).
    const auto empty = [&](const QString& field) {
        const int f = lines.fieldIndex(field);
        return f >= 0 ? line.textEquals(f, QStringView()) : line.text(field).isEmpty();
    };
    QString missing; // a later check overrides an earlier one
    const int quantity = lines.fieldIndex(QStringLiteral("SL"));
    if (quantity >= 0 ? line.isNull(quantity) || line.decimal(quantity).isZero() : line.isNull(QStringLiteral("SL")))
        missing = QStringLiteral("数量");
    RecordRow::TextBuffer buffer;
    const QStringView attribute = goodsAttribute(line, buffer);
    if (canEnterSerialNo(attribute, nullptr, false) && empty(QStringLiteral("CHKH")))
        missing = QStringLiteral("串号卡号");
    if (canEnterColour(attribute, nullptr, false) && empty(QStringLiteral("YSBM")))
        missing = QStringLiteral("颜色");
    return missing;
}

} // namespace lc::bills
