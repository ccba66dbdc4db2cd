/*
 * Fixes the list window to bill formats, which adds the columns for copies and rows per page.
 */
#pragma once

#include "print/forms/PrintFormatListForm.h"

namespace lc::print {

// "单据打印格式设置 ( 全局打印格式 )"
class TFormPrintFormat_DJ : public PrintFormatListForm {
    Q_OBJECT
public:
    TFormPrintFormat_DJ(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr)
        : PrintFormatListForm(FormatKind::Bill, dm, ui, parent)
    {
    }
};


} // namespace lc::print
