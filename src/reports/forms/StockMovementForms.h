#pragma once

#include "reports/StockMovements.h"

#include <QWidget>

#include <memory>

class QAction;
class QButtonGroup;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QProgressBar;

namespace lc {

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

// The windows over the stock movements: 商品库存分析表 (TFormKc005) and
// 商品增减变动表 (TFormKc007) share one frame (dates, period, warehouse,
// category, brand and a choice); the figures come from StockMovements.
class StockMovementWindow : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Analysis, Changes };
    StockMovementWindow(Kind kind, TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);

    RecordSet& result() const { return *ClientDataSet1; }
    DataGrid* grid() const { return DBGridEh1; }
    MovementFilters filters() const;

    void tbHZClick();
    void tbTZClick(); // 台帐: the goods ledger of the current row
    void tbDCClick();
    void tbPrintClick();
    std::unique_ptr<print::PrintJob> printJob();
    QString printTitle() const;

    QAction* tbHZ = nullptr;
    QAction* tbTZ = nullptr;
    QAction* tbDC = nullptr;
    QAction* tbPrint = nullptr;
    QAction* tbPrintFormat = nullptr;
    QAction* tbExit = nullptr;
    QDateEdit* DateTimePicker1 = nullptr;
    QDateEdit* DateTimePicker2 = nullptr;
    QComboBox* ComboBox_sd = nullptr;
    QComboBox* DBLookupComboBox_CK = nullptr;
    QComboBox* DBLookupComboBox_LB = nullptr;
    QComboBox* DBLookupComboBox_PP = nullptr;
    QGroupBox* RadioGroup1 = nullptr;
    QButtonGroup* radioItems = nullptr;
    QProgressBar* ProgressBar1 = nullptr;

private:
    QString reportKey() const;
    int choice() const;

    Kind m_kind;
    TFormDM& m_dm;
    Interaction& m_ui;
    WindowHost* m_host;
    QDate m_from, m_to; // of the last summing
    bool m_summed = false;
    RecordSet* ClientDataSet1 = nullptr;
    DataGrid* DBGridEh1 = nullptr;
};

class TFormKc005 : public StockMovementWindow {
    Q_OBJECT
public:
    TFormKc005(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);
};

class TFormKc007 : public StockMovementWindow {
    Q_OBJECT
public:
    TFormKc007(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);
};

// 商品调拨明细表: the transfers of a range per goods item, out of and/or into
// a warehouse.
class TFormKc009 : public QWidget {
    Q_OBJECT
public:
    TFormKc009(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);
    RecordSet& result() const { return *ClientDataSet1; }
    void tbHZClick();
    // The print format KC009 over the result, else the plain table.
    std::unique_ptr<print::PrintJob> printJob();

    QAction* tbHZ = nullptr;
    QAction* tbDC = nullptr;
    QAction* tbPrint = nullptr;
    QAction* tbPrintFormat = nullptr;
    QAction* tbExit = nullptr;
    QDateEdit* DateTimePicker1 = nullptr;
    QDateEdit* DateTimePicker2 = nullptr;
    QComboBox* ComboBox_sd = nullptr;
    QComboBox* DBLookupComboBox_DCCK = nullptr;
    QComboBox* DBLookupComboBox_DRCK = nullptr;
    QComboBox* DBLookupComboBox_LB = nullptr;

private:
    TFormDM& m_dm;
    Interaction& m_ui;
    QDate m_from, m_to;
    RecordSet* ClientDataSet1 = nullptr;
    DataGrid* DBGridEh1 = nullptr;
};

// 商品进销存台帐: the movements of one goods item with the running balance,
// and 重摊成本 on its current row. One window for the whole program.
class TFormCX_TZ : public QWidget {
    Q_OBJECT
public:
    TFormCX_TZ(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);
    ~TFormCX_TZ() override;

    // The window open now, if any.
    static TFormCX_TZ* instance();
    // Opens the ledger (through the menu item KC_TZ, so its menu right
    // holds) for goods `code`: the warehouse unless "%", the colour when
    // given and listed, the dates when given, and sums.
    static void showForGoods(WindowHost* host, const QString& code, const QString& warehouse,
                             const QString& colour = {}, const QDate& from = {}, const QDate& to = {});

    RecordSet& result() const { return *ClientDataSet1; }
    RecordSet& goodsList() const { return *SQL_BM_SP; }
    DataGrid* grid() const { return DBGridEh2; }
    void tbHZClick();
    void tbUpdateCBClick();
    void tbDCClick();
    void tbPrintClick();
    void goodsChanged(); // the colour list of the current goods item
    void searchGoods();
    void chooseGoods(const QString& code);
    void setWarehouse(const QString& code);

    QAction* tbHZ = nullptr;
    QAction* tbPrint = nullptr;
    QAction* tbDC = nullptr;
    QAction* tbUpdateCB = nullptr;
    QAction* tbExit = nullptr;
    SearchBar* GoodsFilter = nullptr;
    QComboBox* DBLookupComboBox_CK = nullptr;
    QDateEdit* DateTimePicker1 = nullptr;
    QDateEdit* DateTimePicker2 = nullptr;
    RecordSet* SQL_YS = nullptr;      // the colours of the goods item and "全部"
    DataGrid* DBGridEh3 = nullptr;
    QLineEdit* LabeledEdit_CHKH = nullptr;
    QProgressBar* ProgressBar1 = nullptr;

private:
    TFormDM& m_dm;
    Interaction& m_ui;
    WindowHost* m_host;
    LedgerFilters m_ran; // of the last summary
    QString m_goodsName;
    RecordSet* SQL_BM_SP = nullptr;
    RecordSet* ClientDataSet1 = nullptr;
    DataGrid* DBGridEh1 = nullptr;
    DataGrid* DBGridEh2 = nullptr;
};

// Registers the movement report windows by class.
void registerStockMovementWindows(WindowRegistry& registry);

} // namespace reports
} // namespace lc
