#pragma once
// "商品价签打印" (menu 价签打印): the operator's queue of price tags.

#include "masterdata/forms/LabelWindow.h"

namespace lc {

class TFormPrintJQ : public LabelWindow {
    Q_OBJECT
public:
    explicit TFormPrintJQ(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr)
        : LabelWindow(dm, ui, LabelKind::PriceTag, parent)
    {
    }
};

} // namespace lc
