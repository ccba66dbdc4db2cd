#pragma once

#include "bills/BillController.h"
#include "bills/forms/BillViewers.h"

#include <QWidget>

#include <functional>

class QAction;
class QComboBox;
class QDateEdit;
class QEventLoop;
class QHBoxLayout;
class QLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolBar;

namespace lc {
class DataGrid;
class HotKeyFilter;
class MemoBox;
class TFormDM;

namespace bills {

struct CopySource;
class HeaderBinder;

// The frame every bill window extends: number box, date, summary and remark,
// the tool bar 保存/新增/删除/导出/(打印)/退出, the line tool bar (navigator
// over the lines, 表栏, 热键), the line grid, the approval buttons, hot keys,
// prior/next bill, Enter to the next input and the close prompt. Every rule
// is the controller's; the header widgets follow the document through the
// window's HeaderBinder (declared once per window). Esc does not close a
// bill window.
// Prints a loaded bill through its kind's print format: the preview, or the
// printer and "打印完成！" (unless `tellDone` is false); a missing format or
// a failure is shown. The caller checks the Print right and saves first.
// `lineCostList` is the line grid's cost list: those columns print empty for
// an operator without the cost right, as the grid hides them
// (makeBillPrintJob). True when the bill was shown or printed.
bool printBillDocument(TFormDM& dm, Interaction& ui, BillDocument& doc, QWidget* parent,
                       const QString& lineCostList = {}, bool tellDone = true);

class TBillWindow : public QWidget, public BillLoader {
    Q_OBJECT
public:
    TBillWindow(TFormDM& dm, Interaction& ui, const BillDescriptor& descriptor, QWidget* parent = nullptr);
    ~TBillWindow() override;

    BillController& controller() { return m_controller; }
    DataGrid* grid() const { return DBGridEh1; }

    // BillLoader
    QString billNumber() const override;
    bool hasPendingChanges() const override;
    void loadBill(const QString& billNo) override;

    // Handlers (public for hot keys and tests).
    void ComboBox1Change();
    void ComboBox1Exit();
    void SetState();
    void tbSaveClick();
    void tbADDClick();
    void tbDeleteClick();
    void tbDCClick();
    void btOKClick();
    void btNotOKClick();
    // "打印[&P]" (only for kinds with a print kind): an open bill, the right
    // Print, a quiet save of a bill not approved, the company data; then the
    // kind's print format is previewed or printed.
    void tbPrintClick();
    // "表栏[&B]": the column set-up of the lines (needs open lines).
    void tbSZBLClick();
    // "热键[&H]": the hot-key definitions of the kind; read again afterwards.
    void tbHotKeyClick();
    // Prior/next bill (hot keys 701/702); asks before dropping edits.
    void stepBill(BillDirection direction);
    // The line navigator's insert and delete (refused silently on an
    // approved bill by the document's hooks).
    void nvInsertClick();
    void nvDeleteClick();
    // Double-click on the grid: the current line's goods picture.
    void DBGridEh1DblClick();
    // "调阅凭证(&L)" (kinds with voucherButton): the registered voucher viewer
    // on the approved bill's PZH; "结算历程(&H)" (settlementHistoryButton): the
    // registered settlement-history viewer. Each is enabled on an approved
    // bill (the voucher one only with a PZH) once its viewer is registered.
    void btDYPZClick();
    void btJSLCClick();
    // Shows the window as a modal dialog (dialog-style kinds such as a
    // top-up opened from another window) and returns when it is closed.
    void execModal();
    // The action a hot-key command runs now: the kind's table first, then the
    // frame's own commands (101 number box, 421 print format, 701/702
    // prior/next); empty when it does not apply.
    QString hotKeyAction(int command) const;

protected:
    // The header row where a kind adds its own inputs (warehouse ...).
    QHBoxLayout* headerRow() const { return m_headerRow; }
    // The row of the summary and the remark (摘要, 备注), which give way to
    // what a kind puts there when the header row is full.
    QHBoxLayout* textRow() const { return m_textRow; }
    // An open bill that is not approved: its lines and header may change.
    bool editable() const;
    // The line that a button or hot key works on: the current one, or a new
    // one when the grid has none. -1 when no line can be had.
    int workingRow();
    // A line's partner button: the partner picker of `kind` on an editable
    // bill; the chosen code, empty when nothing was chosen.
    QString choosePartnerCode(const QString& kind);
    // The partners a code entered into a line names: by code, and for typed
    // text also by initials (any partner kind).
    void openPartnerMatches(RecordSet& partners, const QString& code, bool fromPicker) const;
    // Puts a kind's side panel (a history grid, stock figures) to the right
    // of the line grid, taking a quarter of the width.
    void placeBesideLines(QLayout* side);
    // The line tool bar above the grid (navigator, 表栏, 热键; a kind adds
    // its own buttons such as 导入).
    QToolBar* lineToolBar() const { return ToolBar2; }
    // "参考[&K]" `tbCK` on the line tool bar with one entry per copy source
    // of the kind (`PopupMenu1_` + the source's kind); choosing one calls
    // `choose`. Returns the tool-bar action; its menu() takes a kind's own entries.
    QAction* addReferenceMenu(std::function<void(const CopySource&)> choose);
    // The property that marks a kind's line button as changing the lines: it
    // is enabled only on an open bill that is not approved.
    static constexpr const char* kEditsLines = "editsLines";
    // The header widgets and the document's header row follow each other
    // through this binder: a window declares its (widget, field, format)
    // pairs on it once, in its constructor.
    HeaderBinder& binder() const { return *m_binder; }
    // Shows the bill in the header: a new bill first gets the window's own
    // defaults (fillNewBill, once per new bill), then every bound widget and
    // watcher, then billShown. Called after a load, a new bill, a save, an
    // approval; the binder shows the changes in between by itself.
    void showHeader();
    // A new bill's defaults that come from the window (its lists, Default.ini,
    // the station's partner), once per new bill.
    virtual void fillNewBill() {}
    // What a window shows beside the bound fields after a bill is shown
    // (buttons that follow the bill, the line entry's bill discount).
    virtual void billShown() {}
    virtual void runHotKey(const QString& action);
    // Titles, read-only and editable columns, footer: after each load.
    virtual void prepareGrid() {}
    // The cost columns the column set-up treats as such: those the grid's
    // layout was applied with ("[DJ][JE]").
    virtual QString gridCostList() const;
    // Puts the focus into the grid on the field's column of the current line
    // (the first line when none is current). A window with more than one
    // grid over the lines puts it into the grid that shows that line.
    virtual void focusLineColumn(const QString& field);
    // After a refused save: the cursor on the refused line's field, or on
    // the header field's input (focusHeaderField).
    void focusRefusal(const BillRefusal& refusal);
    // The header field's input as the binder knows it (HeaderBinder::inputOf:
    // a bound input, or the focus input declared for the field, such as the
    // partner's code box), when enabled; a kind's window with inputs of its
    // own answers for them first.
    virtual void focusHeaderField(const QString& field);
    HotKeyFilter* hotKeys() const { return m_hotKeys; }
    // After the controller loaded (or closed) a bill by itself: the number
    // box, the grid, the header inputs and the state follow.
    void showLoaded();
    void closeEvent(QCloseEvent* event) override;

    TFormDM& m_dm;
    Interaction& m_ui;
    BillController m_controller;

    QComboBox* ComboBox1 = nullptr;
    QDateEdit* DateTimePicker1 = nullptr;
    QLineEdit* Edit_ZY = nullptr;
    MemoBox* Edit_BZ = nullptr; // remark: Ctrl+Enter starts a new line
    QToolBar* ToolBar1 = nullptr;
    QToolBar* ToolBar2 = nullptr;
    DataGrid* DBGridEh1 = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btNotOK = nullptr;
    QPushButton* btDYPZ = nullptr; // only with voucherButton
    QPushButton* btJSLC = nullptr; // only with settlementHistoryButton
    QLabel* Label_ZDR = nullptr;
    QLabel* Label_SHR = nullptr;

private:
    void fillNumbers();
    // Saves the bill; a bill stored for the first time joins the number list.
    bool saveBill(SaveReason reason, bool quiet);
    // After an action that may have saved a new bill: its number joins the list.
    void listIfStored(bool wasNew);
    // The controller's number into the box (without arming a load).
    void showNumber();
    void buildLineToolBar();
    // After the state changed: when the control that holds the window's
    // focus is no longer enabled and visible, the focus goes to a live one
    // (the lines grid, else the next input, else the number box).
    void keepFocusAlive();
    // A viewer of the approved bill, or the message that there is none yet.
    void openViewer(const BillViewer& viewer, const QString& unavailable);
    QHBoxLayout* m_headerRow = nullptr;
    QHBoxLayout* m_textRow = nullptr;
    HeaderBinder* m_binder = nullptr;
    HotKeyFilter* m_hotKeys = nullptr;
    QList<QAction*> m_navigator;     // first, prior, next, last, insert, delete
    QAction* tbPrint = nullptr;
    QAction* tbSZBL = nullptr;
    QAction* tbHotKey = nullptr;
    bool m_loading = false;
    QEventLoop* m_modalLoop = nullptr; // while execModal runs
};

} // namespace bills
} // namespace lc
