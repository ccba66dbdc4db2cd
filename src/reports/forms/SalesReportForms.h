#pragma once

#include "reports/forms/BillQueryDialogs.h"
#include "reports/forms/ReportWindow.h"

class QAction;
class QButtonGroup;
class QGroupBox;

namespace lc {

class WindowRegistry;

namespace reports {

// 销售订单汇总表 and 销售订单明细表: approved sales orders by grouping and per goods.
class TFormXS001 : public ReportWindow {
    Q_OBJECT
public:
    TFormXS001(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);
};
class TFormXS002 : public ReportWindow {
    Q_OBJECT
public:
    TFormXS002(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);
};

// 销售开单汇总表: sales, repair parts and returns by the chosen grouping.
class TFormXS101 : public ReportWindow {
    Q_OBJECT
public:
    TFormXS101(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);
};

// 销售开单明细表: the same per goods item with its stock; F1 on a goods row
// opens its colour ranking for the period and warehouse of the last summing.
class TFormXS102 : public ReportWindow {
    Q_OBJECT
public:
    TFormXS102(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);
    // F1: the colour ranking of the current row's goods (none on the totals row).
    void showColourRanking();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// 商品分颜色销售情况排行榜: one goods item's sales less returns by colour,
// ranked by the chosen figure; modal, opened by the sales detail.
class TFormXS103 : public ReportDialog {
    Q_OBJECT
public:
    // The period, the chosen warehouse (empty: all permitted) and the goods
    // item; `rankingIndex` is the caller's choice (beyond the last item: the
    // margin rate).
    TFormXS103(db::Database& db, const LoginState& state, Interaction& ui, const QDate& from, const QDate& to,
               const QString& warehouse, const QString& goods, const QString& goodsName, int rankingIndex,
               QWidget* parent = nullptr);
    int rankingIndex() const;
    void setRankingIndex(int index);
    void tbPrintClick();
    void tbDCClick();

    QGroupBox* RadioGroup1 = nullptr;
    QAction* tbPrint = nullptr;
    QAction* tbDC = nullptr;
    QAction* tbExit = nullptr;

private:
    QButtonGroup* m_buttons = nullptr;
};

// Registers the sales report windows by class.
void registerSalesReportWindows(WindowRegistry& registry);

} // namespace reports
} // namespace lc
