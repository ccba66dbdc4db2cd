#pragma once

#include "core/Decimal.h"
#include "reports/MoneyReports.h"
#include "reports/forms/ReportWindow.h"

#include <QWidget>

#include <memory>

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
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

// 收款付款情况汇总表: each kind's receipts and payments per grouping.
class TFormJS101 : public ReportWindow {
    Q_OBJECT
public:
    TFormJS101(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);
};

// The handler, maker and approver lists of the receipts and payments
// windows ("全部" first); the maker and approver filter by the name shown.
struct PersonBoxes {
    QComboBox* handler = nullptr;
    QComboBox* maker = nullptr;
    QComboBox* approver = nullptr;
    MoneyPersons persons() const;
    // Sets each box whose value is not "%" in `persons` (codes).
    void copyInto(PersonBoxes& other) const;
};

// 收款付款情况明细表: the same per settlement method; a double click on a
// method's row opens 收款付款情况分析表 for it.
class TFormJS102 : public ReportWindow {
    Q_OBJECT
public:
    TFormJS102(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);
    void addFilterValues(ReportFilters& f) const override;
    void gridDoubleClick() override;

    QComboBox* DBLookupComboBox_JBR = nullptr;
    QComboBox* DBLookupComboBox_ZDR = nullptr;
    QComboBox* DBLookupComboBox_SHR = nullptr;

private:
    WindowHost* m_host;
};

// 收款付款情况分析表: bill by bill, filtered by kind, settlement method and
// persons; a double click opens the bill.
class TFormJS107 : public ReportWindow {
    Q_OBJECT
public:
    TFormJS107(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);
    ~TFormJS107() override;
    static TFormJS107* instance();
    // Opens the analysis (through its menu item, so its right holds) for
    // settlement method `method` over [from, to] with the persons of
    // `persons` that are chosen there, and sums.
    static void showForMethod(WindowHost* host, const QString& method, const PersonBoxes& persons, const QDate& from,
                              const QDate& to);

    void addFilterValues(ReportFilters& f) const override;
    // The method filter by code, also for a method the list does not offer.
    void setMethod(const QString& code);
    PersonBoxes personBoxes() const;

    QComboBox* ComboBox_DJLX = nullptr;
    QComboBox* DBLookupComboBox_JSFS = nullptr;
    QComboBox* DBLookupComboBox_JBR = nullptr;
    QComboBox* DBLookupComboBox_ZDR = nullptr;
    QComboBox* DBLookupComboBox_SHR = nullptr;

protected:
    bool maySum() override;
    void addPrintVariables(print::PrintJob& job) const override;

private:
    QString m_kind;   // the kind the definition holds
    QString m_method; // a method set by code that the list lacks
};

// 应收应付账款分析表: the partner's (or every partner's) bills with the
// running balances of the four accounts. One window for the whole program.
class TFormJS106 : public QWidget {
    Q_OBJECT
public:
    TFormJS106(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);
    ~TFormJS106() override;

    // The window open now, if any.
    static TFormJS106* instance();
    // Opens the analysis for partner `code` (named `name`) through its menu
    // item (so its menu right holds): a window already open keeps its
    // dates, a new one covers this month; then sums. Nothing happens for
    // an empty code.
    static void showForPartner(WindowHost* host, const QString& code, const QString& name);

    RecordSet& result() const { return *ClientDataSet1; }
    DataGrid* grid() const { return DBGridEh1; }
    Decimal netBalance() const { return m_net; }

    void tbHZClick();
    void tbDCClick();
    void tbPrintClick();
    void tbPrintFormatClick();
    void Edit_WLDWExit(); // looks the typed partner up
    void btWLDWClick();
    void gridDoubleClick();
    std::unique_ptr<print::PrintJob> printJob();

    QAction* tbHZ = nullptr;
    QAction* tbDC = nullptr;
    QAction* tbPrint = nullptr;
    QAction* tbPrintFormat = nullptr;
    QAction* tbExit = nullptr;
    QDateEdit* DateTimePicker1 = nullptr;
    QDateEdit* DateTimePicker2 = nullptr;
    QComboBox* ComboBox_sd = nullptr;
    QLineEdit* Edit_WLDW = nullptr;
    QLabel* stWLDW = nullptr;
    QToolButton* btWLDW = nullptr;

private:
    TFormDM& m_dm;
    Interaction& m_ui;
    WindowHost* m_host;
    Decimal m_net;
    bool m_summed = false;
    RecordSet* ClientDataSet1 = nullptr;
    DataGrid* DBGridEh1 = nullptr;
};

// Registers the receipts and payments windows and the partner analysis.
void registerMoneyReportWindows(WindowRegistry& registry);

} // namespace reports
} // namespace lc
