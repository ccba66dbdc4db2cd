#pragma once
// "商品类别": the goods categories of the selected tree node, their codes,
// margins, commission rates and points rules, and the push of these to the
// goods. A child window on the tree-window base; the rules are those of
// GoodsCategories.

#include "masterdata/forms/OrgForms.h"

namespace lc {

class GoodsCategories;

class TFormZL_SPLB : public TFormCodeTree {
    Q_OBJECT
public:
    TFormZL_SPLB(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    GoodsCategories& categories();
    // "更新[&U]": the categories' margins, rates and points rule to their goods.
    void tbUpdateClick();
};

} // namespace lc
