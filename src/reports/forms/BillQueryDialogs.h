#pragma once

#include "core/Pickers.h"
#include "reports/ReportDefinition.h"

#include <QDialog>

class QDateEdit;
class QLineEdit;
class QPushButton;

namespace lc {

class DataGrid;
class Interaction;
class RecordSet;
struct LoginState;

namespace db {
class Database;
}

namespace reports {

// A modal window over one definition's result: a read-only grid, filled
// when it is made (a database failure is shown and leaves the grid empty).
class ReportDialog : public QDialog {
    Q_OBJECT
public:
    ReportDialog(const ReportDefinition& def, const ReportFilters& filters, db::Database& db, const LoginState& state,
                 Interaction& ui, QWidget* parent = nullptr);
    RecordSet& result() const { return *ClientDataSet1; }
    DataGrid* grid() const { return DBGridEh1; }
    // Runs the definition again with other filters.
    void run(const ReportFilters& filters);

protected:
    ReportDefinition m_def;
    db::Database& m_db;
    const LoginState& m_state;
    Interaction& m_ui;
    RecordSet* ClientDataSet1 = nullptr;
    DataGrid* DBGridEh1 = nullptr;
};

// 结算历程: how one bill has been settled (bill kind code, bill number).
class TFormCX_JSLC : public ReportDialog {
    Q_OBJECT
public:
    TFormCX_JSLC(db::Database& db, const LoginState& state, Interaction& ui, const QString& kind, const QString& billNo,
                 QWidget* parent = nullptr);
};

// 客户超期未付款记录: a customer's overdue receivables when a sale takes the
// customer. "继续销售(&O)" (only with `mayContinue`) accepts, "停止销售(&C)"
// and any other close reject.
class TFormCX_CQWFKJL : public ReportDialog {
    Q_OBJECT
public:
    TFormCX_CQWFKJL(db::Database& db, const LoginState& state, Interaction& ui, const QString& partner,
                    const QString& name, bool mayContinue, QWidget* parent = nullptr);
    bool hasOverdueItems() const;

    QPushButton* BitBtn1 = nullptr; // 继续销售(&O)
    QPushButton* BitBtn2 = nullptr; // 停止销售(&C)
};

// 商品采购入库记录 / 商品销售出库记录: one goods item's records of a period
// (1 January to today at first), 汇总 again, the partner filter (rows whose
// DWMC contains the text; the totals row hidden while it filters) and export.
class TFormCX_GoodsRecords : public ReportDialog {
    Q_OBJECT
public:
    TFormCX_GoodsRecords(db::Database& db, const LoginState& state, Interaction& ui, const GoodsRecordRequest& request,
                         QWidget* parent = nullptr);
    void tbHZClick();
    void tbDCClick();
    void filterChanged();

    QDateEdit* DateTimePicker1 = nullptr;
    QDateEdit* DateTimePicker2 = nullptr;
    QLineEdit* Edit_Filter = nullptr;

private:
    GoodsRecordRequest m_request;
};

// 商品库存分布: one goods item's stock by permitted warehouse.
class TFormKc006 : public ReportDialog {
    Q_OBJECT
public:
    TFormKc006(db::Database& db, const LoginState& state, Interaction& ui, const GoodsRecordRequest& request,
               QWidget* parent = nullptr);
};

// Puts the two windows where the bill windows ask for them: the settlement
// history viewer of TBillWindow's 结算历程, the overdue list slot of the
// sales partner check and the goods-record slot (showGoodsRecord).
void installBillQueryViewers();

} // namespace reports
} // namespace lc
