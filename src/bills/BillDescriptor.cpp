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

} // namespace lc::bills
