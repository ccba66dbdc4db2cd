#pragma once

#include "masterdata/forms/CodeTableForm.h"

namespace lc {

// "商品颜色": the colours, a modal dialog of the code-table build.
class TFormZL_YS : public TFormCodeTable {
    Q_OBJECT
public:
    TFormZL_YS(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
};

} // namespace lc
