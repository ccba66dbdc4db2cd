#pragma once
// The goods categories (BM_SPLB) of one parent, as the category window lists
// them: codes that extend the parent's code, the save checks, the delete
// checks and the push of margins, commissions and points rules to the goods.

#include "masterdata/CategoryCodeList.h"

namespace lc {

class GoodsCategories : public CategoryCodeList {
public:
    GoodsCategories(db::Database& db, Interaction& ui);

    // "更新[&U]": asks, then for every listed category (last to first)
    // writes the margins, commission rates and points rule that are set (0
    // counts as set) to every goods item whose LB begins with its code. All
    // in one transaction; "更新成功！" or "更新失败！原因：" + the error.
    bool pushToGoods();

    // The columns pushed, in order.
    static QStringList pushedColumns();

protected:
    QString usesOf(const QString& code) override;
};

} // namespace lc
