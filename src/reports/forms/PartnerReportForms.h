#pragma once
// The windows of the partner lists and the running accounts: 商品销售流水帐
// and 商品采购流水帐 (TFormCX_LSZ_XS/_CG), the four price-protection and
// rebate running accounts (TFormCX_LSZ_GHS_BJ ...), the unsettled bills list
// 未结清业务单据清册 (TFormJS108) and the four open-item dialogs 应收账款分析 ...
// 预付账款分析 (TFormJS301..304). Their rules are reports/PartnerReports.h's.

#include "core/Lookups.h"
#include "reports/PartnerReports.h"
#include "reports/forms/ReportWindow.h"

#include <QDialog>

#include <functional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;

namespace lc {

class WindowRegistry;

namespace reports {

// A partner code box with its picker button and name, as the report
// windows have them: leaving the box looks the text up (code or initials;
// none found: `notFound`, and the box and name are emptied; several: the
// user chooses); typing clears the name; the button opens the partner picker
// of `pickerKind`.
struct PartnerBox {
    QLineEdit* edit = nullptr;
    QPushButton* button = nullptr;
    QLabel* name = nullptr;
};
PartnerBox addPartnerBox(QWidget* window, QHBoxLayout* row, const QString& caption, const QString& editName,
                         const QString& buttonName, const QString& nameName, const QString& pickerKind,
                         const QString& notFound, TFormDM& dm, Interaction& ui, const CodeLookup* lookup = nullptr);

// 商品销售流水帐 / 商品采购流水帐.
class RunningAccountWindow : public ReportWindow {
    Q_OBJECT
public:
    RunningAccountWindow(RunningAccount kind, TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent);

    void addFilterValues(ReportFilters& f) const override;
    // 条件: the condition builder over the result's fields.
    void conditionClick();

    QLineEdit* Edit_KHBM = nullptr; // sales only
    QLabel* StaticText_KHMC = nullptr;
    QPushButton* btChoiceKH = nullptr;
    QLineEdit* Edit_GHSBM = nullptr;
    QLabel* StaticText_GHSMC = nullptr;
    QPushButton* btChoiceGHS = nullptr;
    QCheckBox* CheckBox1 = nullptr; // 未结清
    QCheckBox* CheckBox2 = nullptr; // 已结清

protected:
    void afterSumming() override;

private:
    RunningAccount m_kind;
};

class TFormCX_LSZ_XS : public RunningAccountWindow {
    Q_OBJECT
public:
    TFormCX_LSZ_XS(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr)
        : RunningAccountWindow(RunningAccount::Sales, dm, ui, host, parent)
    {
    }
};

class TFormCX_LSZ_CG : public RunningAccountWindow {
    Q_OBJECT
public:
    TFormCX_LSZ_CG(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr)
        : RunningAccountWindow(RunningAccount::Purchase, dm, ui, host, parent)
    {
    }
};

// The price-protection and rebate running accounts.
class PriceAccountWindow : public ReportWindow {
    Q_OBJECT
public:
    PriceAccountWindow(PriceAccount kind, TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent);

    void addFilterValues(ReportFilters& f) const override;

    QLineEdit* Edit_WLDW = nullptr;
    QPushButton* btWLDW = nullptr;
    QLabel* stWLDW = nullptr;

protected:
    void afterSumming() override;
};

#define LC_PRICE_ACCOUNT_WINDOW(Class, Kind)                                                                  \
    class Class : public PriceAccountWindow {                                                                 \
    public:                                                                                                   \
        Class(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr)                      \
            : PriceAccountWindow(PriceAccount::Kind, dm, ui, host, parent)                                    \
        {                                                                                                     \
        }                                                                                                     \
    };
LC_PRICE_ACCOUNT_WINDOW(TFormCX_LSZ_GHS_BJ, SupplierProtection)
LC_PRICE_ACCOUNT_WINDOW(TFormCX_LSZ_GHS_FL, SupplierRebate)
LC_PRICE_ACCOUNT_WINDOW(TFormCX_LSZ_JXS_BJ, DealerProtection)
LC_PRICE_ACCOUNT_WINDOW(TFormCX_LSZ_JXS_FL, DealerRebate)
#undef LC_PRICE_ACCOUNT_WINDOW

// 未结清业务单据清册.
class TFormJS108 : public ReportWindow {
    Q_OBJECT
public:
    TFormJS108(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);

    void addFilterValues(ReportFilters& f) const override;
    QString printTitle() const override;
    PartnerBalance kind() const;
    void RadioGroup1Click();

    QGroupBox* RadioGroup1 = nullptr; // 款项类型
    QButtonGroup* KindButtons = nullptr;
    QCheckBox* CheckBox1 = nullptr;   // 仅汇总已过结算期单据
    QLineEdit* Edit_WLDW = nullptr;
    QPushButton* btWLDW = nullptr;
    QLabel* stWLDW = nullptr;

protected:
    bool maySum() override;
};

// The open items behind one balance of one partner: a modal list made
// whole when it is created (导出, 打印, 退出).
class OpenItemsDialog : public QDialog {
    Q_OBJECT
public:
    OpenItemsDialog(PartnerBalance balance, TFormDM& dm, Interaction& ui, const QString& partner, const QString& name,
                    QWidget* parent);
    ~OpenItemsDialog() override;

    RecordSet& result() const { return *ClientDataSet1; }
    DataGrid* grid() const { return DBGridEh1; }
    void tbDCClick();
    void tbPrintClick();

    QAction* tbDC = nullptr;
    QAction* tbPrint = nullptr;
    QAction* tbExit = nullptr;
    QLabel* StatusBar1 = nullptr; // the advance-received list's note

private:
    TFormDM& m_dm;
    Interaction& m_ui;
    RecordSet* ClientDataSet1 = nullptr;
    DataGrid* DBGridEh1 = nullptr;
};

#define LC_OPEN_ITEMS_DIALOG(Class, Kind)                                                                     \
    class Class : public OpenItemsDialog {                                                                    \
    public:                                                                                                   \
        Class(TFormDM& dm, Interaction& ui, const QString& partner, const QString& name, QWidget* parent = nullptr) \
            : OpenItemsDialog(PartnerBalance::Kind, dm, ui, partner, name, parent)                            \
        {                                                                                                     \
        }                                                                                                     \
    };
LC_OPEN_ITEMS_DIALOG(TFormJS301, Receivable)
LC_OPEN_ITEMS_DIALOG(TFormJS302, Payable)
LC_OPEN_ITEMS_DIALOG(TFormJS303, AdvanceReceived)
LC_OPEN_ITEMS_DIALOG(TFormJS304, AdvancePaid)
#undef LC_OPEN_ITEMS_DIALOG

// Shows the open-item dialog of a balance for a partner modally (the four
// analysis buttons of the partner balances list).
void showOpenItems(PartnerBalance balance, TFormDM& dm, Interaction& ui, const QString& partner, const QString& name,
                   QWidget* parent);

// The windows above and the partner balances list, in the registry.
void registerPartnerReportWindows(WindowRegistry& registry);

} // namespace reports
} // namespace lc
