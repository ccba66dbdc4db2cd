#pragma once

#include "core/Pickers.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lc {

class DataGrid;
class RecordSet;

namespace bills {

// "参考单据 - " + kind caption: the approved bills of one kind in a period
// (optionally only the partner's), or every bill whose number begins with
// the typed text; the chosen bill's number goes back to the bill window,
// which copies its lines. Mode 1 hides the number panel, mode 2 the note,
// the partner check and the dates. The lists come from bills/ReferenceBills.
class TFormCX_CKDJ : public QDialog {
    Q_OBJECT
public:
    TFormCX_CKDJ(const PickerContext& ctx, const ReferenceBillRequest& request);
    ~TFormCX_CKDJ() override;

    static std::unique_ptr<TFormCX_CKDJ> CreateForBillKind(const PickerContext& ctx,
                                                           const ReferenceBillRequest& request);

    // The chosen bill number; empty until a bill was chosen.
    QString chosenNumber() const { return m_chosen; }
    RecordSet& records() const { return *SQL_ZB; }

    // "汇总": the approved bills of the period.
    void btHZClick();
    // Leaving the number box with a number: the bills whose number begins with it.
    void Edit_IDExit();
    // "选中[&O]", double-click, Ctrl+Enter: the current row's number, then OK.
    void btOKClick();

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showList();

    PickerContext m_ctx;
    ReferenceBillRequest m_request;
    QString m_chosen;
    QString m_searched; // the number the list was last searched by

    RecordSet* SQL_ZB = nullptr;
    QLineEdit* Edit_ID = nullptr;
    QLabel* Label_Note = nullptr;
    QCheckBox* CheckBox_WLDW = nullptr;
    QComboBox* ComboBox_SD = nullptr;
    QDateEdit* DateTimePicker1 = nullptr;
    QDateEdit* DateTimePicker2 = nullptr;
    QPushButton* btHZ = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btExit = nullptr;
    DataGrid* DBGridEh1 = nullptr;
};

} // namespace bills

// Fills the reference-bill and receipt-line slots of PickerWindows::global()
// when empty (registerBillWindows calls it).
void installReferencePickers();

} // namespace lc
