#pragma once

#include "reports/forms/BillQueryDialogs.h"
#include "reports/SalesReports.h"
#include "reports/forms/ReportWindow.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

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

// 供货商销售分析表: the goods of the supplier chosen on the left (a double
// click sums), with an optional settlement method and the zero-sales filter.
class TFormXS104 : public ReportWindow {
    Q_OBJECT
public:
    TFormXS104(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);
    void addFilterValues(ReportFilters& f) const override;
    // The supplier list searched again with the search bar's field and text.
    void searchSuppliers();
    void CheckBox1Click();

    SearchBar* SupplierSearch = nullptr;
    DataGrid* DBGridEh_Left = nullptr;
    RecordSet* SQL_BM_WLDW = nullptr;
    QComboBox* DBLookupComboBox_JSFS = nullptr;
    QCheckBox* CheckBox1 = nullptr;

protected:
    bool maySum() override;
    void afterSumming() override;
    void addPrintVariables(print::PrintJob& job) const override;

private:
    QString m_supplierName; // of the last summing
};

// 滞销商品明细表: goods in stock whose sales pass the chosen test.
class TFormXS105 : public ReportWindow {
    Q_OBJECT
public:
    TFormXS105(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);
    void addFilterValues(ReportFilters& f) const override;

    QRadioButton* rb1 = nullptr; // =
    QRadioButton* rb2 = nullptr; // <
    QRadioButton* rb3 = nullptr; // <=
    QLineEdit* Edit_XL = nullptr;

protected:
    bool maySum() override;
};

// 商品销售流向表: one goods item's sales lines with the customers.
class TFormXS106 : public ReportWindow {
    Q_OBJECT
public:
    TFormXS106(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);
};

// 员工提成明细表 under the account set's commission method; 提成分析 or a
// double click opens the detail of the row's employee.
class TFormXS107 : public ReportWindow {
    Q_OBJECT
public:
    TFormXS107(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);
    void addFilterValues(ReportFilters& f) const override;
    void gridDoubleClick() override;
    void BitBtn_FXClick();
    int method() const { return m_method; }

    QPushButton* BitBtn_FX = nullptr;

private:
    TFormXS107(int method, TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent);
    int m_method;
};

// 提成分析: the lines behind one employee's commission; modal.
class TFormCX_TCFX : public ReportDialog {
    Q_OBJECT
public:
    TFormCX_TCFX(db::Database& db, const LoginState& state, Interaction& ui, int method, const QString& employee,
                 const QDate& from, const QDate& to, QWidget* parent = nullptr);
    void tbDCClick();
    void tbPrintClick();

    QAction* tbDC = nullptr;
    QAction* tbPrint = nullptr;
    QAction* tbExit = nullptr;
};

// 销售开单日报表: one day by hour, ranked and charted.
class TFormXS108 : public ReportWindow {
    Q_OBJECT
public:
    TFormXS108(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);

protected:
    void addPrintVariables(print::PrintJob& job) const override;
};

// 销售收款明细表: takings per person and settlement method; the person kind
// is remembered by the station.
class TFormXS109 : public ReportWindow {
    Q_OBJECT
public:
    TFormXS109(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);
    ~TFormXS109() override;
    // A person kind chosen: the columns' title and an empty grid.
    void RB1Click();

    QRadioButton* RB1 = nullptr; // 按经办人汇总
    QRadioButton* RB3 = nullptr; // 按审核人汇总
    QRadioButton* RB2 = nullptr; // 按制单人汇总

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TFormXS109(const QList<ReceiptMethod>& methods, bool byHandler, TFormDM& dm, Interaction& ui, WindowHost* host,
               QWidget* parent);
    QList<ReceiptMethod> m_methods;
};

// Registers the sales report windows by class.
void registerSalesReportWindows(WindowRegistry& registry);

} // namespace reports
} // namespace lc
