#pragma once
// "商品条码打印" (menu 条码打印): the operator's queue of barcode labels.

#include "masterdata/forms/LabelWindow.h"

namespace lc {

class TFormPrintTM : public LabelWindow {
    Q_OBJECT
public:
    explicit TFormPrintTM(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr)
        : LabelWindow(dm, ui, LabelKind::Barcode, parent)
    {
    }
};

} // namespace lc
