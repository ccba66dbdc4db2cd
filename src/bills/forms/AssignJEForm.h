#pragma once

#include <QDialog>
#include <QHash>

#include <memory>

class QLabel;
class QPushButton;

namespace lc {

class DataGrid;
class RecordSet;

namespace bills {

class SettlementAllocation;

// "结算金额分配": the bill's settlement lines in a grid (XH "序号", MC
// "结算方式", JSJE "结算金额" with the footer "合计" and the rest "余款",
// PH "票据号码"), edited in place through a SettlementAllocation. Buttons
// "确定(F1或+)", "重置(F2)" and "积分兑现金(F2)" (F3). Every way of closing
// (OK, "+", F1, Esc, the close button) goes through
// SettlementAllocation::finish and keeps the amounts; a refusal keeps the
// dialog open. Enter in the grid moves to the next line (after the last
// back to the first).
class TFormAssignJE : public QDialog {
    Q_OBJECT
public:
    TFormAssignJE(QWidget* owner, SettlementAllocation& allocation);
    ~TFormAssignJE() override;

    static std::unique_ptr<TFormAssignJE> CreateForBill(QWidget* owner, SettlementAllocation& allocation);

    DataGrid* grid() const { return DBGridEh1; }
    QString restText() const;
    void btOKClick();
    void btResetClick();
    void btExchangeClick();

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshFooters();
    void selectAmount(int row);

    SettlementAllocation& m_allocation;
    RecordSet& m_lines;
    int m_textHook = -1;
    int m_changeHook = -1;
    struct FieldLook {
        bool visible;
        bool readOnly;
        QString label;
    };
    QHash<QString, FieldLook> m_saved;

    DataGrid* DBGridEh1 = nullptr;
    QLabel* stRest = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btReset = nullptr;
    QPushButton* btExchange = nullptr;
};

} // namespace bills

// Fills the allocation slot (bills::allocationDialog) with TFormAssignJE
// when nobody filled it.
void installAllocationDialog();

} // namespace lc
