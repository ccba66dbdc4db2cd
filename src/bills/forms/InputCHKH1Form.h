#pragma once

#include "bills/SerialLines.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>

class QLineEdit;
class QPushButton;
class QWidget;

namespace lc {

class DataGrid;
class Interaction;
class RecordNavigator;
class RecordSet;

namespace bills {

// "[串号.卡号]输入窗口": the serial or card numbers of one incoming line, one
// per row of ClientDataSet_CHKH, typed one by one or made as a batch (the
// batch panel only for goods of attribute "S"). On OK the rows hold the
// non-empty numbers in list order.
class TFormInputCHKH1 : public QDialog {
    Q_OBJECT
public:
    TFormInputCHKH1(QWidget* owner, Interaction& ui, const QString& attribute, const QString& current);
    ~TFormInputCHKH1() override;

    // The dialog for one line: its goods attribute (SXBM) and its current
    // number, the list's first row, with the number column selected.
    static std::unique_ptr<TFormInputCHKH1> CreateForLine(QWidget* owner, Interaction& ui, const QString& attribute,
                                                          const QString& current);

    RecordSet& records() const { return *ClientDataSet_CHKH; }
    DataGrid* grid() const { return DBGridEh1; }
    // The numbers of the list in its order (after OK: none empty).
    QStringList serials() const;

    // "批量输入(&I)": the batch of the two boxes (serialBatchForList) after
    // the list's rows, its first number into an empty current row.
    void BitBtn1Click();
    // "全部删除(&D)": every row goes.
    void BitBtn2Click();
    // "确定(&O)" and the key "+": posts the open edit, drops the rows without
    // a number and closes with OK. Nothing when the open edit is refused.
    void BitBtn_OKClick();
    // Whether `text` is already in the list (the row being edited counts
    // too), compared in the normal form; shows which row holds it. An empty
    // number never repeats. Costs the same however long the list is.
    bool CheckRepeat(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool handleKey(QWidget* receiver, QKeyEvent* event);
    // A new row at the end, its number cell in edit.
    void appendRow();
    void editNumber(int row);
    void renumber();

    Interaction& m_ui;
    bool m_batchShown = false;
    bool m_bulkDelete = false;

    RecordSet* ClientDataSet_CHKH = nullptr;
    SerialListIndex* m_serials = nullptr; // the list's numbers, a child of the set
    QWidget* Panel_Top = nullptr;
    QLineEdit* LabeledEdit_CH1 = nullptr;
    QLineEdit* LabeledEdit_CH2 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    DataGrid* DBGridEh1 = nullptr;
    RecordNavigator* DBNavigator1 = nullptr;
    QPushButton* BitBtn_OK = nullptr;
};

} // namespace bills

// Fills the serial-number slots of the picker registry (serialInput with
// TFormInputCHKH1, serialPick with TFormInputCHKH2), leaving slots that are
// filled already. Bills reach the dialogs through inputSerials and
// pickStockSerials only.
void installSerialDialogs();

} // namespace lc
