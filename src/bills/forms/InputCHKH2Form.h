#pragma once

#include "core/Pickers.h"

#include <QDialog>
#include <QList>

#include <memory>

class QLineEdit;
class QPushButton;

namespace lc {

class DataGrid;
class RecordSet;

namespace bills {

// "[串号.卡号]选择窗口": the serial numbers of one goods item in stock in one
// warehouse (rows of KC_KCDTB with KCSL above 0), listed by colour and
// number. Mode 0: several numbers are ticked in the 选择 column; mode 1:
// exactly one number is taken, the one chosen.
class TFormInputCHKH2 : public QDialog {
    Q_OBJECT
public:
    // Reads the stock; throws db::DbError.
    TFormInputCHKH2(const PickerContext& ctx, const SerialPickRequest& request);
    ~TFormInputCHKH2() override;

    // The picker for a bill line: its goods, colour (the list starts on the
    // first row of that colour) and warehouse. Throws db::DbError.
    static std::unique_ptr<TFormInputCHKH2> CreateForLine(const PickerContext& ctx, const SerialPickRequest& request);

    RecordSet& records() const { return *ClientDataSet_CHKH; }
    DataGrid* grid() const { return DBGridEh1; }
    int mode() const { return m_mode; }
    // The ticked rows, in list order, as the choice closed the dialog.
    const QList<SerialStockRow>& chosenRows() const { return m_chosen; }

    // The filter box changed: only numbers containing its text are shown.
    void LabeledEdit_CHKHChange();
    // Takes the ticked rows and closes with OK; `byKey` (double-click, "+"
    // or Enter) and mode 1 tick the current row first. Nothing while the
    // list shows no row.
    void tbChoiceClick(bool byKey = false);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load(const PickerContext& ctx, const SerialPickRequest& request);
    bool handleKey(QWidget* receiver, QKeyEvent* event);
    void moveList(int step);

    int m_mode = 0;
    bool m_loading = false;
    QList<SerialStockRow> m_chosen;

    RecordSet* ClientDataSet_CHKH = nullptr;
    QLineEdit* LabeledEdit_CHKH = nullptr;
    QPushButton* tbChoice = nullptr;
    DataGrid* DBGridEh1 = nullptr;
};

} // namespace bills
} // namespace lc
