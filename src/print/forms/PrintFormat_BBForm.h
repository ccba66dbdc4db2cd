/*
 * Fixes the list window to report formats, so that it can be created without naming a kind.
 */
#pragma once

#include "print/forms/PrintFormatListForm.h"

namespace lc::print {

// "业务报表打印格式设置 ( 全局打印格式 )"
class TFormPrintFormat_BB : public PrintFormatListForm {
    Q_OBJECT
public:
    TFormPrintFormat_BB(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr)
        : PrintFormatListForm(FormatKind::Report, dm, ui, parent)
    {
    }
};


} // namespace lc::print
