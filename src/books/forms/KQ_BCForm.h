#pragma once

#include "masterdata/forms/CodeTableForm.h"

namespace lc::books {

// 基础资料－考勤班次: the shifts (books::ShiftList) in the small code-list
// dialog: code, name, start and end time; save, export, print, exit.
class TFormKQ_BC : public TFormCodeTable {
    Q_OBJECT
public:
    TFormKQ_BC(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
};

} // namespace lc::books
