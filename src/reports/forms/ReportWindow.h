#pragma once

#include "core/WindowRegistry.h"
#include "reports/ReportDefinition.h"

#include <QWidget>

#include <functional>
#include <memory>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QVBoxLayout;
class QDateEdit;
class QLabel;
class QLineEdit;
class QToolBar;
class QAction;

namespace lc {

class DataGrid;
class Interaction;
struct ListRow;
struct LoginState;
namespace db {
class Database;
}
class RecordSet;
class SearchBar;
class TFormDM;
class WindowHost;

namespace print {
class PrintJob;
}

namespace reports {

// Pieces the report windows share.
// A code list into a combo: the names shown, the codes as item data, the first chosen.
void fillCodeCombo(QComboBox* box, const QList<ListRow>& rows);
// A date box shown "yyyy-MM-dd" with a calendar.
QDateEdit* reportDateEdit(QWidget* parent, const QDate& date);
// The cost columns of a definition as the grid layout names them ("[ZJE][ZSE]").
QString costFieldList(const ReportDefinition& def);
// The period list's choice put into the two date boxes.
void applyPeriodChoice(const QComboBox* periods, QDateEdit* from, QDateEdit* to, const QDate& today);
// Runs the definition into `set` under the wait cursor: a start after the end
// is refused, a failing query reported; `done` runs after a successful run.
// Returns whether it ran.
// The ranking choice (排行榜类型) of a definition, one radio button per item
// with its index as id; items ranking by a cost column are disabled without
// the cost right.
QGroupBox* rankingChoice(const ReportDefinition& def, const LoginState& state, QWidget* parent, QButtonGroup*& buttons);
// Orders a result by a ranking item's field (places in IsMC, largest
// first), or without one by Sort and the key.
void applyReportRanking(RecordSet& set, const ReportDefinition& def, const QString& field);
bool runReportInto(db::Database& db, const LoginState& state, Interaction& ui, const ReportDefinition& def,
                   const ReportFilters& filters, RecordSet& set, const std::function<void()>& done);

// A window factory for a report window class made from (dm, ui, host, parent).
template <typename Form>
WindowFactory reportWindowFactory()
{
    return [](const WindowRequest& r) -> QWidget* { return new Form(*r.dm, *r.ui, r.host, r.parent); };
}

// Shows the printout `makeJob` gives (preview first); a failure is reported.
void showReportPrintout(const std::function<std::unique_ptr<print::PrintJob>()>& makeJob, Interaction& ui,
                        QWidget* parent);

// The report window frame: a tool bar, the filter panel the definition asks
// for, a read-only grid over the computed result and the actions every
// report shares (汇总, 图表, 条件, 导出, 打印, 格式, 退出, the grid's double
// click). All figures come from the ReportEngine; the window gathers the
// filters and shows the result. A report window is a ReportDefinition.
class ReportWindow : public QWidget {
    Q_OBJECT
public:
    ReportWindow(const ReportDefinition& def, TFormDM& dm, Interaction& ui, WindowHost* host,
                 QWidget* parent = nullptr);
    ~ReportWindow() override;

    const ReportDefinition& definition() const { return m_def; }
    // Another definition with the same filters (a choice that changes the
    // columns): the result is prepared anew and empty.
    void setDefinition(const ReportDefinition& def);
    RecordSet& result() const { return *ClientDataSet1; }
    DataGrid* grid() const { return DBGridEh1; }

    // The filters as chosen now.
    ReportFilters filters() const;
    // The filters a report window adds of its own (values of its sources).
    virtual void addFilterValues(ReportFilters&) const {}
    QString groupingText() const;
    // The condition in force (empty until set through 条件).
    const SqlFilter& condition() const { return m_condition; }
    void setCondition(const SqlFilter& condition) { m_condition = condition; }

    // Tool-bar actions.
    void tbHZClick();
    void tbChartClick();
    void tbTJClick();
    void tbDCClick();
    void tbPrintClick();
    void tbPrintFormatClick();
    // 表栏: the operator's column layout (windows that offer it).
    void tbBLClick();
    // The layout name of the grid: the window's name when it offers 表栏, else none.
    QString layoutName() const;
    // The grouping combo changed.
    void ComboBox1Change();
    // A double click on a row of the result.
    virtual void gridDoubleClick();
    // The ranking choice (-1 without one); setting it re-ranks what is shown.
    int rankingIndex() const;
    void setRankingIndex(int index);
    void applyRanking();
    // The period of the last summing (invalid before it).
    QDate lastFrom() const { return m_from; }
    QDate lastTo() const { return m_to; }
    Interaction& interaction() const { return m_ui; }
    TFormDM& dataModule() const { return m_dm; }
    // The goods list of reports over one goods item: search and choose.
    void searchGoodsList();

    // The printout of the result: the report's print format when it has
    // one, else the plain table (title, period header, footer "制表日期：").
    std::unique_ptr<print::PrintJob> printJob();
    // Title of export and print.
    virtual QString printTitle() const;

    // Whether export and print have a result to give.
    bool hasResult() const;

    QLineEdit* TextBox = nullptr; // the contained-text box of a search report (LabeledEdit_CHKH)
    QDateEdit* DateTimePicker1 = nullptr;
    QDateEdit* DateTimePicker2 = nullptr;
    QComboBox* ComboBox_sd = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QComboBox* DBLookupComboBox_CK = nullptr;
    QComboBox* DBLookupComboBox_LB = nullptr;
    QComboBox* DBLookupComboBox_PP = nullptr;
    QGroupBox* RadioGroup1 = nullptr;
    SearchBar* GoodsSearch = nullptr;
    DataGrid* GoodsGrid = nullptr;
    RecordSet* SQL_BM_SP = nullptr;
    QAction* tbHZ = nullptr;
    QAction* tbChart = nullptr;
    QAction* tbTJ = nullptr;
    QAction* tbDC = nullptr;
    QAction* tbPrint = nullptr;
    QAction* tbPrintFormat = nullptr;
    QAction* tbBL = nullptr;
    QAction* tbExit = nullptr;

protected:
    // The first line of the filter panel, for a window's own filters.
    QHBoxLayout* filterRow() const { return m_filterRow; }
    // A further line of the filter panel (made on first use), under the first.
    QHBoxLayout* secondFilterRow();
    // Whether the summing may run (a window's own checks; false stops it).
    virtual bool maySum() { return true; }
    // After each summing and ranking.
    virtual void afterSumming() {}
    // Print variables of a window's own for its print format.
    virtual void addPrintVariables(print::PrintJob&) const {}

private:
    void buildFilters(QWidget* panel);
    void fillLists();
    void periodChanged();
    QString comboCode(QComboBox* box) const;

    ReportDefinition m_def;
    TFormDM& m_dm;
    Interaction& m_ui;
    WindowHost* m_host;
    SqlFilter m_condition;
    QDate m_from, m_to; // of the last summing
    QString m_searched; // the text of the last search
    bool m_ran = false; // a search has run
    QButtonGroup* m_rankButtons = nullptr;
    QHBoxLayout* m_filterRow = nullptr;
    QHBoxLayout* m_secondRow = nullptr;
    QVBoxLayout* m_filterRows = nullptr;
    RecordSet* ClientDataSet1 = nullptr;
    DataGrid* DBGridEh1 = nullptr;
};

} // namespace reports
} // namespace lc
