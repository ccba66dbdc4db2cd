#include "interchange/StoreMerge.h"

namespace lc::interchange {

StoreMerge::StoreMerge(db::Database& source, db::Database& destination)
    : source_(source), destination_(destination) {}

MergeResult StoreMerge::merge(const QVector<ExchangedTable>&) {
    MergeResult result;
    result.error = QStringLiteral("门店数据合并尚未完成");
    return result;
}

}  // namespace lc::interchange
