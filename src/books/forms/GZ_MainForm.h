#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace lc {

namespace print {
class PrintJob;
}

class DataGrid;
class Interaction;
class RecordSet;
class RecordNavigator;
class TFormDM;

namespace books {

class TaxRateList;
class WageItemList;
class WageSheet;

class TFormGZ_HZB;

// 工资管理: one month's wage sheet (year and month boxes, the grid of the
// month's rows with two-level titles, the pop-up menu of copy, paste,
// clearing and fetching), the panel of audit and voucher buttons, and the
// tool bar opening the item list, the tax brackets and the yearly summary.
// Every rule is WageSheet's; the window gathers input and shows results.
class TFormGZ_Main : public QWidget {
    Q_OBJECT
public:
    TFormGZ_Main(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    ~TFormGZ_Main() override;

    WageSheet& sheet() { return *m_sheet; }

    void ShowDBGrid();
    void ShowGZ();
    void SetState();
    void tbSaveClick();
    void tbJSClick();
    void tbDCClick();
    void tbPrintClick();
    // The roster through the report format "GZ001" (or the plain table
    // without one); `preview` tells whether it goes to the preview.
    std::unique_ptr<print::PrintJob> printJob(bool* preview = nullptr);
    void tbPrintFormatClick();
    void tbReportClick();
    void tbXMClick();
    void tbSLClick();
    void miCopyClick();
    void miPasteClick();
    void miQC1Click();
    void miQC2Click();
    void miQC3Click();
    void miTQClick();
    void btOKClick(bool audit);
    void btJTClick();
    void btNotJTClick();
    void btDYJTClick();
    void btZFClick();
    void btNotZFClick();
    void btDYZFClick();

    QLineEdit* Edit1 = nullptr; // 年度
    QSpinBox* Edit2 = nullptr;  // 月份
    QCheckBox* CheckBox1 = nullptr; // 显示增强功能
    QCheckBox* CheckBox2 = nullptr; // 计提个人所得税
    DataGrid* DBGridEh1 = nullptr;
    RecordNavigator* navigator = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* miCopy = nullptr;
    QAction* miPaste = nullptr;
    QAction* miQC1 = nullptr;
    QAction* miQC2 = nullptr;
    QAction* miQC3 = nullptr;
    QAction* miTQ = nullptr;
    QWidget* Panel_More = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btNotOK = nullptr;
    QPushButton* btJT = nullptr;
    QPushButton* btNotJT = nullptr;
    QPushButton* btDYJT = nullptr;
    QPushButton* btZF = nullptr;
    QPushButton* btNotZF = nullptr;
    QPushButton* btDYZF = nullptr;
    QComboBox* DBLookupComboboxEh_ZH = nullptr; // 支付帐户
    QLineEdit* Edit_ZBR = nullptr;
    QLineEdit* Edit_SHR = nullptr;
    QLineEdit* Edit_PZH_JT = nullptr;
    QLineEdit* Edit_PZH_ZF = nullptr;
    QAction* tbSave = nullptr;
    QAction* tbJS = nullptr;
    QAction* tbDC = nullptr;
    QAction* tbPrint = nullptr;
    QAction* tbPrintFormat = nullptr;
    QAction* tbReport = nullptr;
    QAction* tbXM = nullptr;
    QAction* tbSL = nullptr;
    QAction* tbExit = nullptr;

    // The yearly summary while it is open.
    QPointer<TFormGZ_HZB> summary;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void fillPayAccounts();
    QString title() const;

    TFormDM& m_dm;
    Interaction& m_ui;
    std::unique_ptr<WageSheet> m_sheet;
    bool m_yearTyped = false;
    bool m_loading = false;
};

// The two list dialogs of the wage window: 工资项目 and 个人所得税税率, each a
// grid edited in place with a navigator, 保存, 导出, 打印 and 退出; closing
// with unsaved rows asks first.
class WageListDialog : public QDialog {
    Q_OBJECT
public:
    DataGrid* DBGridEh1 = nullptr;
    RecordNavigator* navigator = nullptr;
    QAction* tbSave = nullptr;
    QAction* tbDC = nullptr;
    QAction* tbPrint = nullptr;
    QAction* tbExit = nullptr;

    void reject() override;

protected:
    WageListDialog(TFormDM& dm, Interaction& ui, const QString& caption, QWidget* parent);
    void setList(RecordSet& rows, const std::function<bool()>& save);
    void closeEvent(QCloseEvent* event) override;

    TFormDM& m_dm;
    Interaction& m_ui;

private:
    bool mayClose();
    RecordSet* m_rows = nullptr;
};

// 工资项目.
class TFormGZ_XM : public WageListDialog {
    Q_OBJECT
public:
    TFormGZ_XM(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    ~TFormGZ_XM() override;
    WageItemList& list() { return *m_list; }

private:
    std::unique_ptr<WageItemList> m_list;
};

// 个人所得税税率.
class TFormGZ_SL : public WageListDialog {
    Q_OBJECT
public:
    TFormGZ_SL(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    ~TFormGZ_SL() override;
    TaxRateList& list() { return *m_list; }

private:
    std::unique_ptr<TaxRateList> m_list;
};

// 工资汇总表: the audited months of a year per employee or per month.
class TFormGZ_HZB : public QWidget {
    Q_OBJECT
public:
    TFormGZ_HZB(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    void tbHZClick();
    void tbOutClick();
    void tbDYClick();
    RecordSet& shown() const;

    QLineEdit* Edit_ND = nullptr;
    QRadioButton* RadioPerson = nullptr;
    QRadioButton* RadioMonth = nullptr;
    DataGrid* DBGridEh1 = nullptr;
    QAction* tbHZ = nullptr;
    QAction* tbOut = nullptr;
    QAction* tbDY = nullptr;
    QAction* tbExit = nullptr;

private:
    QString title() const;

    TFormDM& m_dm;
    Interaction& m_ui;
    RecordSet* m_byEmployee = nullptr;
    RecordSet* m_byMonth = nullptr;
};

} // namespace books
} // namespace lc
