#pragma once
// 应收应付账款明细表 (TFormJS103): the partners with their four balances and
// the net balance, by kind, direction of the debt and a search, a page at a
// time; the four analysis buttons open the open items of the current
// partner, a double click the partner analysis. The rules are
// reports/PartnerBalances.h's.

#include "reports/PartnerBalances.h"
#include "reports/PartnerReports.h"

#include <QWidget>

#include <memory>

class QAction;
class QButtonGroup;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace lc {

class DataGrid;
class Interaction;
class PagerBar;
class RecordSet;
class SearchBar;
class TFormDM;
class WindowHost;

namespace print {
class PrintJob;
}

namespace reports {

class TFormJS103 : public QWidget {
    Q_OBJECT
public:
    TFormJS103(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);
    ~TFormJS103() override;

    RecordSet& list() const { return *SQL_ZB; }
    DataGrid* grid() const { return DBGridEh1; }
    PagerBar* pager() const { return m_pager; }
    SearchBar* search() const { return m_search; }
    PartnerBalanceList& balances() { return *m_list; }

    // A radio button of either group, or a new search text: page 1, the
    // totals of the rows shown.
    void RB10Click();
    // The analysis buttons and the double click.
    void openItemsOf(PartnerBalance balance);
    void DBGridEh1DblClick();
    void tbDCClick();
    void tbPrintClick();
    void tbPrintFormatClick();
    // The printout: the report's print format (JS103), else the plain table
    // titled with the caption, A4 landscape.
    std::unique_ptr<print::PrintJob> printJob();

    QRadioButton* RB10 = nullptr; // 全部
    QRadioButton* RB11 = nullptr; // 供货商
    QRadioButton* RB12 = nullptr; // 经销商
    QRadioButton* RB13 = nullptr; // VIP会员
    QRadioButton* RB14 = nullptr; // 普通客户
    QRadioButton* RB20 = nullptr; // 全部
    QRadioButton* RB21 = nullptr; // 我欠对方
    QRadioButton* RB22 = nullptr; // 对方欠我
    QRadioButton* RB23 = nullptr; // 互不欠款
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QPushButton* BitBtn3 = nullptr;
    QPushButton* BitBtn4 = nullptr;
    QAction* tbDC = nullptr;
    QAction* tbPrint = nullptr;
    QAction* tbPrintFormat = nullptr;
    QAction* tbExit = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    PartnerKindChoice kindChoice() const;
    DebtChoice debtChoice() const;
    // Loads the page the pager asks for; the totals over the whole selection
    // after a page or page-size change, else over the rows shown.
    void load(PageState& state);
    void showTotals(const PartnerBalanceTotals& totals);

    TFormDM& m_dm;
    Interaction& m_ui;
    WindowHost* m_host;
    RecordSet* SQL_ZB = nullptr;
    DataGrid* DBGridEh1 = nullptr;
    SearchBar* m_search = nullptr;
    PagerBar* m_pager = nullptr;
    QButtonGroup* m_kinds = nullptr;
    QButtonGroup* m_debts = nullptr;
    std::unique_ptr<PartnerBalanceList> m_list;
    bool m_wholeTotals = false; // the next load sums the whole selection
};

} // namespace reports
} // namespace lc
