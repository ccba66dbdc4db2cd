#pragma once

#include "books/Ledgers.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace lc {

class DataGrid;
class Interaction;
class RecordSet;
class TFormDM;
class WindowHost;
class WindowRegistry;

namespace print {
class PrintJob;
struct TableOptions;
}

namespace reports {

// The windows of the books' ledgers and statements: each gathers its range,
// asks books::Ledgers for the figures and shows them in a read-only grid on
// an in-memory set that printing and export take as they are.
class BooksReportWindow : public QWidget {
    Q_OBJECT
public:
    BooksReportWindow(TFormDM& dm, Interaction& ui, WindowHost* host, const QString& windowClass,
                      const QString& caption, const QString& printKey, QWidget* parent);
    ~BooksReportWindow() override;

    RecordSet& result() const { return *ClientDataSet1; }
    DataGrid* grid() const { return DBGridEh1; }

    virtual void tbHZClick() = 0;
    void tbDCClick();
    void tbPrintClick();
    void tbPrintFormatClick();
    // The printout: the report's print format when one is set up, else the
    // plain table; `preview` tells whether it is shown before printing.
    std::unique_ptr<print::PrintJob> printJob(bool* preview = nullptr);
    QString printTitle() const { return m_title.isEmpty() ? windowTitle() : m_title; }

    QToolBar* ToolBar1 = nullptr;
    QAction* tbHZ = nullptr;
    QAction* tbDC = nullptr;
    QAction* tbPrint = nullptr;
    QAction* tbPrintFormat = nullptr;
    QAction* tbExit = nullptr;
    QDateEdit* DateTimePicker1 = nullptr;
    QDateEdit* DateTimePicker2 = nullptr;
    QComboBox* ComboBox_sd = nullptr;
    QProgressBar* ProgressBar1 = nullptr; // the ledgers and the income statement

protected:
    // The progress bar at the bottom; showDone fills it after a run.
    void addProgressBar();
    void showDone(int steps);
    // The range boxes (日期范围： from 至 to, the period list) in the filter row.
    void addRangeInputs();
    // Adds a field to the result: decimals shown with two places.
    void textField(const QString& name, const QString& label, int size, int width, bool visible = true);
    void amountField(const QString& name, const QString& label, bool visible = true);
    // Runs `work` under the wait cursor; a refusal or a database failure is
    // shown (caption "提示：", warning icon). Returns whether it went through.
    bool guarded(const std::function<void()>& work);
    virtual print::TableOptions tableOptions() const = 0;
    virtual void setVariables(print::PrintJob& job) const;
    void setPrintTitle(const QString& title) { m_title = title; }
    bool hasResult() const { return m_ran; }
    void markRan() { m_ran = true; }
    QString dateText(const QDate& d) const;

    TFormDM& m_dm;
    Interaction& m_ui;
    WindowHost* m_host;
    QString m_printKey;
    QHBoxLayout* m_filters = nullptr;
    QHBoxLayout* m_body = nullptr;
    RecordSet* ClientDataSet1 = nullptr;
    DataGrid* DBGridEh1 = nullptr;
    QDate m_from, m_to; // of the last run

private:
    QString m_title;
    bool m_ran = false;
};

// The account tree of the ledgers and the balance table: the five class roots
// (and "全部" when asked) with the accounts below them loaded on demand.
// Each node carries its code (Qt::UserRole) and path (Qt::UserRole + 1).
void fillAccountTree(QTreeWidget* tree, bool withAll);
void loadAccountChildren(db::Database& db, QTreeWidgetItem* node);

// 总账 and 明细账.
class TFormZW_ZZ : public BooksReportWindow {
    Q_OBJECT
public:
    TFormZW_ZZ(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr, bool detail = false);

    void tbHZClick() override;
    void tbFzhsClick();
    void tv_kmChange();
    void tv_kmClick();
    // The detail ledger's voucher button and row double click.
    void openVoucher(int row);
    void DBGridEh1DblClick();

    bool detail() const { return m_detail; }
    QString chosenItemCode() const { return m_item.code; }

    QTreeWidget* tv_km = nullptr;
    QLabel* lbKMMC = nullptr;
    QAction* tbFzhs = nullptr;

protected:
    print::TableOptions tableOptions() const override;
    void setVariables(print::PrintJob& job) const override;

private:
    bool m_detail;
    QString m_account;
    books::AuxItem m_item;
    QString m_accountName;
};

class TFormZW_MXZ : public TFormZW_ZZ {
    Q_OBJECT
public:
    TFormZW_MXZ(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr)
        : TFormZW_ZZ(dm, ui, host, parent, true)
    {
    }
};

// 科目余额表.
class TFormZW_KMYEB : public BooksReportWindow {
    Q_OBJECT
public:
    TFormZW_KMYEB(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);
    void tbHZClick() override;
    // The level and branch filter.
    void ComboBox1Change();
    QTreeWidget* tv_km = nullptr;
    QComboBox* ComboBox1 = nullptr;

protected:
    print::TableOptions tableOptions() const override;
};

// 科目试算平衡表.
class TFormZW_KMSSPHB : public BooksReportWindow {
    Q_OBJECT
public:
    TFormZW_KMSSPHB(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);
    void tbHZClick() override;

protected:
    print::TableOptions tableOptions() const override;
};

// 利润表.
class TFormZW_LRB : public BooksReportWindow {
    Q_OBJECT
public:
    TFormZW_LRB(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);
    void tbHZClick() override;
    void tbDefineClick();
    QAction* tbDefine = nullptr;

protected:
    print::TableOptions tableOptions() const override;
    void setVariables(print::PrintJob& job) const override;

private:
    void show(const QList<books::IncomeLine>& lines);
};

// 资产负债表.
class TFormZW_ZCFZB : public BooksReportWindow {
    Q_OBJECT
public:
    TFormZW_ZCFZB(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent = nullptr);
    void tbHZClick() override;
    void tbDefineClick();
    void tbSZBLClick();
    QAction* tbDefine = nullptr;
    QAction* tbSZBL = nullptr;

protected:
    print::TableOptions tableOptions() const override;
    void setVariables(print::PrintJob& job) const override;

private:
    void show(const QList<books::SheetRow>& rows);
};

// The statement definitions: an editable grid of the stored lines (no rows
// added or deleted) and 保存, which writes them in one transaction.
class StatementDefinitionDialog : public QDialog {
    Q_OBJECT
public:
    StatementDefinitionDialog(TFormDM& dm, Interaction& ui, bool sheet, QWidget* parent = nullptr);
    void tbSaveClick();
    // The 科目编码 button of a row.
    void chooseAccount(int row, const QString& field);
    RecordSet* SQL_ZB = nullptr;
    DataGrid* DBGridEh1 = nullptr;
    QAction* tbSave = nullptr;
    QAction* tbExit = nullptr;

private:
    TFormDM& m_dm;
    Interaction& m_ui;
    bool m_sheet;
};

class TFormZW_LRB_DY : public StatementDefinitionDialog {
    Q_OBJECT
public:
    TFormZW_LRB_DY(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr)
        : StatementDefinitionDialog(dm, ui, false, parent)
    {
    }
};

class TFormZW_ZCFZB_DY : public StatementDefinitionDialog {
    Q_OBJECT
public:
    TFormZW_ZCFZB_DY(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr)
        : StatementDefinitionDialog(dm, ui, true, parent)
    {
    }
};

void registerLedgerWindows(WindowRegistry& registry);

} // namespace reports
} // namespace lc
