#pragma once

#include "reports/forms/ReportWindow.h"

namespace lc {

class WindowRegistry;

namespace reports {

// 串号卡号追踪: the serial tracking definition of this account set on the
// report frame (the text box LabeledEdit_CHKH, Enter searches, a double click
// opens the bill through the dispatcher).
class TFormCX_FindCH : public ReportWindow {
public:
    TFormCX_FindCH(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);
};

// Registers the bill-side query windows by class.
void registerBillQueryWindows(WindowRegistry& registry);

} // namespace reports
} // namespace lc
