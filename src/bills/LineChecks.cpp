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
    const RecordRow line = doc.lines().row(r);
    QString missing; // a later check overrides an earlier one
    if (line.isNull(QStringLiteral("SL")) || line.decimal(QStringLiteral("SL")).isZero())
        missing = QStringLiteral("数量");
    if (canEnterSerialNo(line, nullptr, false) && line.text(QStringLiteral("CHKH")).isEmpty())
        missing = QStringLiteral("串号卡号");
    if (canEnterColour(line, nullptr, false) && line.text(QStringLiteral("YSBM")).isEmpty())
        missing = QStringLiteral("颜色");
    return missing;
}

} // namespace lc::bills
