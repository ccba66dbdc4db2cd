#pragma once

#include "books/VoucherEditor.h"

#include <QWidget>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTableWidgetItem;

namespace lc {
struct PickerContext;
class HotKeyFilter;
class TFormDM;
} // namespace lc

namespace lc::books {

// One voucher on screen: the number, date, word and attachment inputs, the
// lines grid with its totals, the maker and auditor, and the buttons (save,
// new, delete, export, print, exit; audit, un-audit, balance, prior, next).
// A thin view over VoucherEditor: every typed value goes to the editor at
// once and the view shows what the editor holds. The voucher entry window
// and the single voucher window both show one.
class VoucherView : public QWidget {
    Q_OBJECT
public:
    // Grid columns.
    enum Column { ColSummary, ColAccount, ColFullName, ColDebit, ColCredit, ColumnCount };

    // The hot keys of the range "JZPZ" and Ctrl+Up / Ctrl+Down (prior, next)
    // act anywhere in `form`, the window that shows the view (the view
    // itself when none is given).
    VoucherView(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr, QWidget* form = nullptr);

    VoucherEditor& editor() { return m_editor; }
    // Whether a changed number also clears the remembered summary.
    void setNumberChangeClearsSummary(bool on) { m_clearSummaryOnNumber = on; }

    // Loads the number shown in Edit_ID (the loader): rights, an existing
    // voucher or a new one dated as the date box shows.
    void Edit_IDExit();
    // Puts the number into Edit_ID and loads it; with unsaved edits it asks
    // first and keeps the voucher on No.
    bool loadNumber(const QString& number);
    // Shows the editor's state: inputs, grid, totals, buttons.
    void SetVoucherState();

    void tbSaveClick();
    void tbAddClick();
    void tbDeleteClick();
    void tbDCClick();
    void tbPrintClick();
    void btOKClick();
    void btNotOKClick();
    void btBalanceClick();
    void btPriorClick();
    void btNextClick();
    void tbHotKeyClick();
    // A hot-key command of the range "JZPZ" (GG_KEY_HOT numbers).
    void runHotKey(int command);
    // The summary column's button: a phrase of the library into the line
    // (a first line is made when there is none).
    void pickSummary(int row);
    // The account column's button: an account from the chart, then the
    // auxiliary item its accounting asks for.
    void PickSubject(int row);

    QLineEdit* Edit_ID = nullptr;
    QDateEdit* DateTimePicker_RQ = nullptr;
    QPushButton *tbSave = nullptr, *tbADD = nullptr, *tbDelete = nullptr, *tbDC = nullptr, *tbPrint = nullptr,
                *tbExit = nullptr;
    QComboBox* DBComboBox_PZZ = nullptr;
    QSpinBox* DBEdit_FJS = nullptr;
    QPushButton *btInsertLine = nullptr, *btDeleteLine = nullptr, *tbHotKey = nullptr;
    QTableWidget* DBGridEh1 = nullptr;
    QLabel *lbDebitTotal = nullptr, *lbCreditTotal = nullptr;
    QLabel *DBText_ZDR = nullptr, *DBText_SHR = nullptr;
    QPushButton *btOK = nullptr, *btNotOK = nullptr, *btBalance = nullptr, *btPrior = nullptr, *btNext = nullptr;

Q_SIGNALS:
    void exitRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showLines();
    void showRow(int row);
    void showTotals();
    void cellEdited(QTableWidgetItem* item);
    // The editor row of a grid row, appending a line for the blank row at
    // the end; -1 when refused.
    int lineFor(int gridRow);
    void focusProblem(const VoucherEditor::Problem& p);
    void moveToNextCell();
    void deleteCurrentLine();
    // Fills a line from an account the chart holds, asking for the
    // auxiliary item when the account keeps one.
    void fillAccount(int line, const QString& account, const QString& auxKind);
    // Leaving a column with its value empty opens its picker.
    void columnLeft(int row, int column);
    void goToCell(int row, int column);
    PickerContext pickerContext();

    TFormDM& m_dm;
    Interaction& m_ui;
    VoucherEditor m_editor;
    HotKeyFilter* m_hotKeys = nullptr;
    QString m_loadedNumber;
    bool m_showing = false;
    bool m_moving = false; // the view moves the current cell itself
    bool m_clearSummaryOnNumber = true;
};

} // namespace lc::books
