#pragma once

#include "reports/BillQueries.h"

#include <QWidget>

#include <memory>

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QToolButton;

namespace lc {

class DataGrid;
class Interaction;
class RecordSet;
class TFormDM;
class WindowHost;
class WindowRegistry;

namespace print {
class PrintJob;
}

namespace reports {

// 业务单据查找: the kinds of the account set on the left, the header list of
// the chosen kind on the right (its own columns, empty until 汇总), the
// period, warehouse, goods, partner and approval filters the kind takes, and
// a double click opening the bill through the dispatcher. The lists come from
// billFinder(); the window gathers the filters and shows the result.
class TFormCX_FindDJ : public QWidget {
    Q_OBJECT
public:
    TFormCX_FindDJ(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);
    ~TFormCX_FindDJ() override;

    const QString& table() const { return m_table; }
    const ReportDefinition& definition() const { return m_def; }
    RecordSet& result() const { return *m_result; }
    DataGrid* grid() const { return DBGridEh2; }
    ReportFilters filters() const;

    // Choosing a kind: its empty column set, the filters it takes, the condition dropped.
    void selectKind(int row);
    void tbHZClick();
    void tbTJClick();
    void tbPrintClick();
    void tbDCClick();
    void gridDoubleClick();
    std::unique_ptr<print::PrintJob> printJob();

    QListWidget* DBGridEh1 = nullptr;
    DataGrid* DBGridEh2 = nullptr;
    QDateEdit* DateTimePicker1 = nullptr;
    QDateEdit* DateTimePicker2 = nullptr;
    QComboBox* ComboBox_sd = nullptr;
    QComboBox* DBLookupComboBox_CK = nullptr;
    QLineEdit* Edit_SPBM = nullptr;
    QLabel* stSPMC = nullptr;
    QToolButton* btCode = nullptr;
    QLineEdit* Edit_WLDW = nullptr;
    QLabel* stWLDW = nullptr;
    QToolButton* btWLDW = nullptr;
    QRadioButton* RadioAll = nullptr;
    QRadioButton* RadioApproved = nullptr;
    QRadioButton* RadioWaiting = nullptr;
    QAction* tbHZ = nullptr;
    QAction* tbTJ = nullptr;
    QAction* tbPrint = nullptr;
    QAction* tbDC = nullptr;
    QAction* tbExit = nullptr;

private:
    void periodChanged();
    void goodsExit(bool byCode);
    void partnerExit();
    void btCodeClick();
    void btWLDWClick();

    TFormDM& m_dm;
    Interaction& m_ui;
    WindowHost* m_host;
    QList<BillFinderKind> m_kinds;
    QString m_table;
    ReportDefinition m_def;
    SqlFilter m_condition;
    bool m_ran = false;
    RecordSet* m_result = nullptr;
};

// Registers 业务单据查找 by class.
void registerBillFinderWindow(WindowRegistry& registry);

} // namespace reports
} // namespace lc
