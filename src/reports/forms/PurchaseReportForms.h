#pragma once

#include "reports/forms/ReportWindow.h"

namespace lc {

class WindowRegistry;

namespace reports {

// The purchase reports: each window is its definition on the report frame.
#define LC_REPORT_WINDOW(Class)                                                                       \
    class Class : public ReportWindow {                                                               \
    public:                                                                                           \
        Class(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);             \
    };
LC_REPORT_WINDOW(TFormCG001) // 采购订单汇总表
LC_REPORT_WINDOW(TFormCG002) // 采购订单明细表
LC_REPORT_WINDOW(TFormCG101) // 采购开单汇总表
LC_REPORT_WINDOW(TFormCG102) // 采购开单明细表
LC_REPORT_WINDOW(TFormCG103) // 商品进价分析表
#undef LC_REPORT_WINDOW

// Registers the report windows by class.
void registerReportWindows(WindowRegistry& registry);

} // namespace reports
} // namespace lc
