#pragma once

#include "bills/Repair.h"

#include <QDialog>
#include <QWidget>

#include <memory>

class QTabWidget;
class QLineEdit;
class QComboBox;
class QPushButton;
class QDateEdit;
class QLabel;

namespace lc {
class DataGrid;
class Interaction;
class RecordSet;
class TFormDM;
} // namespace lc

namespace lc::bills {

// The date dialog of the desk's factory steps ("请输入返厂日期").
class TFormSH_InputDate : public QDialog {
    Q_OBJECT
public:
    TFormSH_InputDate(const QString& item, const QDate& today, QWidget* parent = nullptr);
    QDate date() const;
    QDateEdit* picker() const { return m_date; }

private:
    QDateEdit* m_date;
};

// 售后维修: the repair desk. Three tabs over WXD_ZB: the devices in repair
// with the repair steps, the finished devices waiting to be collected with
// the hand-back, and a query of every repair bill with the cancel of a
// hand-back. Each step calls RepairDesk (one transaction) and reloads.
class TFormSH_Main : public QWidget {
    Q_OBJECT
public:
    TFormSH_Main(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    ~TFormSH_Main() override;

    // The handlers (public for tests).
    void PcMainChange();
    void btAddClick();
    void openRegistration(const QString& id);
    void btAssignClick();
    void btSendFactoryClick();
    void btComeFromFactoryClick();
    void btGetGoodsClick();
    void btRepairFinishedClick();
    void btCancelRepairClick();
    void btDeleteClick();
    void btReceiveMoneyClick();
    void btNoneMoneyClick();
    void btRepairAgainClick();
    void btGoodsDetailClick();
    void btCancelGiveClick();
    void btChoiceWXRYClick();
    void repairerEntered();
    // The repair-measure picker (BM_WXCS) of the current tab-1 row.
    void btChoiceWXCSClick();
    // "表栏(&B)": the column set-up of the shown tab's grid (layouts
    // "SH_WX", "SH_QJ", "SH_CX", per operator).
    void btTableColumnClick();
    void btPrintReportClick();
    // Writes the shown list to `path` (the export's file, asked for when empty).
    bool btExportReportClick(const QString& path = {});
    QString listTitle() const;
    // The period list of the query tab ("本年": 1 January to today).
    void ComboBox_sdChange(const QString& period);
    QDate queryFrom() const;
    QDate queryTo() const;

    QTabWidget* tabs() const { return m_tabs; }
    DataGrid* grid(int tab) const { return m_grids[tab]; }
    // The rows the tab's grid shows (after its quick filter).
    int rowCount(int tab) const;
    // The quick filter of tabs 1 and 2: the field list and the text.
    QComboBox* filterItems(int tab) const { return m_filterItems[tab]; }
    QLineEdit* filterText(int tab) const { return m_filterTexts[tab]; }
    // The current row's bill number of the shown tab.
    QString currentId() const;
    void selectBill(const QString& id);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void fillGrid(int tab, const QList<QVariantMap>& rows);
    void applyQuickFilter(int tab);
    void rowChanged();
    bool writePendingEdit();
    std::optional<QDate> askDate(const QString& item);

    TFormDM& m_dm;
    Interaction& m_ui;
    RepairDesk m_desk;
    QTabWidget* m_tabs;
    DataGrid* m_grids[3] {};
    RecordSet* m_sets[3] {};
    QList<QVariantMap> m_rows[3];
    // The quick filters of tabs 1 and 2.
    QComboBox* m_filterItems[2] {};
    QLineEdit* m_filterTexts[2] {};
    // Tab 1.
    QComboBox* m_stateFilter;
    QComboBox* m_factoryFilter;
    QLineEdit* m_statement; // KHSM, read-only
    QLineEdit* m_fault;     // GZMS, read-only
    QLineEdit* m_measure;
    QLineEdit* m_repairerCode;
    QLabel* m_repairerName;
    QPushButton* m_pickMeasureButton;
    QPushButton* m_pickRepairerButton;
    QString m_editId; // the row the two boxes show
    QPushButton *m_assignButton, *m_sendToFactoryButton, *m_backFromFactoryButton, *m_partsButton, *m_finishButton,
        *m_cancelRepairButton, *m_deleteButton;
    // Tab 2.
    QPushButton *m_collectButton, *m_collectOnCreditButton, *m_repairAgainButton, *m_chargesButton;
    // Tab 3.
    QDateEdit *m_queryFrom, *m_queryTo;
    QComboBox *m_queryStore, *m_queryRepairState, *m_queryFactoryState, *m_queryCollectState;
    QPushButton *m_queryChargesButton, *m_cancelCollectButton;
};

} // namespace lc::bills
