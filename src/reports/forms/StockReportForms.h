#pragma once

#include "reports/StockReports.h"

#include <QDialog>
#include <QWidget>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;

namespace lc {

class CategoryTreeView;
class DataGrid;
class Interaction;
class RecordSet;
class SearchBar;
class TFormDM;
class WindowHost;
class WindowRegistry;

namespace print {
class PrintJob;
}

namespace reports {

// The stock list windows (商品库存明细表, 商品库存汇总表, 手机库龄分析表): the filters, a page of
// the list, the footer figures of the whole list and the row commands. The
// figures come from StockReports; the window gathers the filters.
class StockListWindow : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Detail, Summary, HandsetAge };
    StockListWindow(Kind kind, TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    StockFilters filters() const;
    const StockTotals& totals() const { return m_totals; }
    RecordSet& result() const { return *SQL_KCDTB; }
    DataGrid* grid() const { return DBGridEh1; }
    int pageNo() const { return m_pageNo; }
    int pageCount() const;
    void setPageSize(int size) { m_pageSize = size; }

    void tbHZClick();             // 汇总: the first page and the totals
    void showPage(int pageNo);    // another page of the last summing
    void tbDeleteClick();         // 删除: the empty stock rows
    void tbBHClick();             // 补货
    void tbShowCHKHClick();       // 查看串号卡号
    void tbDCClick();
    void tbPrintClick();
    void goodsRecord(int which);  // 0 采购记录, 1 销售记录, 2 库存分布
    void stockRowEditor();        // 库存调整
    void supplierTyped();         // the supplier code left the edit
    void chooseSupplier();
    std::unique_ptr<print::PrintJob> printJob();
    // The footer text under a column of the result.
    QString footerText(const QString& field) const;

    QAction* tbHZ = nullptr;
    QAction* tbTZ = nullptr; // 台帐: the goods ledger of the current row
    QAction* tbBH = nullptr;
    QAction* tbDelete = nullptr;
    QAction* tbShowCHKH = nullptr;
    QAction* tbDC = nullptr;
    QAction* tbPrint = nullptr;
    QAction* tbPrintFormat = nullptr;
    QAction* tbBL = nullptr;
    QAction* tbExit = nullptr;
    QComboBox* DBLookupComboBox_CK = nullptr;
    QComboBox* ComboBox1 = nullptr; // 显示类型
    QComboBox* DBLookupComboBox_PP = nullptr;
    QLineEdit* Edit_GHSBM = nullptr;
    QLabel* stGHSMC = nullptr;
    QPushButton* btChoiceGHS = nullptr;
    SearchBar* GoodsFilter = nullptr;
    CategoryTreeView* tv_lb = nullptr;
    QPushButton* btPrior = nullptr;
    QPushButton* btNext = nullptr;
    QLabel* lbPage = nullptr;
    QMenu* PopupMenu1 = nullptr;

private:
    QString reportKey() const;
    QString title() const;
    bool currentGoods(QString& code, QString& name) const;
    void updatePager();
    void openList(RecordSet& set, int pageSize, int pageNo);

    Kind m_kind;
    TFormDM& m_dm;
    Interaction& m_ui;
    WindowHost* m_host;
    StockFilters m_ran;     // the filters of the last summing
    QString m_warehouseText;
    StockTotals m_totals;
    bool m_summed = false;
    int m_pageSize = 200;
    int m_pageNo = 1;
    RecordSet* SQL_KCDTB = nullptr;
    RecordSet* m_printSet = nullptr;
    DataGrid* DBGridEh1 = nullptr;
};

class TFormKc001 : public StockListWindow {
    Q_OBJECT
public:
    TFormKc001(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);
};

class TFormKc002 : public StockListWindow {
    Q_OBJECT
public:
    TFormKc002(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);
};

// 手机库龄分析表: the handsets in stock by age band; warehouse, brand and
// supplier filters, no pages.
class TFormKc004 : public StockListWindow {
    Q_OBJECT
public:
    TFormKc004(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);
};

// 商品[串号卡号]明细表: a goods item's serials in stock, modal.
class TFormShowCHKH : public QDialog {
    Q_OBJECT
public:
    TFormShowCHKH(TFormDM& dm, Interaction& ui, const QString& goods, const QString& goodsName,
                  QWidget* parent = nullptr);
    RecordSet& list() const { return *SQL_CHKH; }

private:
    RecordSet* SQL_CHKH = nullptr;
    DataGrid* DBGridEh1 = nullptr;
};

// 商品库存报警表: the lower or upper stock alarm over the chosen warehouses and
// category.
class TFormKc003 : public QWidget {
    Q_OBJECT
public:
    TFormKc003(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);
    RecordSet& result() const { return *SQL_ZB; }
    DataGrid* grid() const { return DBGridEh1; }
    QString printTitle() const;

    void tbHZClick();
    void tbDCClick();
    void tbPrintClick();

    QAction* tbHZ = nullptr;
    QAction* tbDC = nullptr;
    QAction* tbPrint = nullptr;
    QAction* tbSZBL = nullptr;
    QAction* tbExit = nullptr;
    QComboBox* DBLookupComboBox_ck = nullptr;
    QRadioButton* RB1 = nullptr; // 下限报警
    QRadioButton* RB2 = nullptr; // 上限报警
    CategoryTreeView* tv_lb = nullptr;

private:
    TFormDM& m_dm;
    Interaction& m_ui;
    QString m_kindText; // 下限 / 上限 of the last summing
    RecordSet* SQL_ZB = nullptr;
    DataGrid* DBGridEh1 = nullptr;
};

// Registers the stock report windows by class.
void registerStockReportWindows(WindowRegistry& registry);

} // namespace reports
} // namespace lc
