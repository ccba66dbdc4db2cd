#pragma once

#include <QWidget>

class QComboBox;
class QDateEdit;
class QRadioButton;
class QToolButton;

namespace lc {
class DataGrid;
class Interaction;
class RecordSet;
class TFormDM;

namespace stock {

// 调入确认: the approved transfers into the operator's warehouses, waiting
// or confirmed, in a date range; the lines of the selected one; confirm
// (the receiving side into stock) or cancel a confirmation.
class TFormKC_DRQR : public QWidget {
    Q_OBJECT
public:
    TFormKC_DRQR(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    ~TFormKC_DRQR() override;

    RecordSet& transfers() const { return *SQL_ZB; }
    RecordSet& lines() const { return *SQL_MX; }

    // "汇总[&H]" (also the two radio buttons): list the transfers.
    void tbHZClick();
    // The selected transfer's lines and the command's caption.
    void SQL_ZBAfterScroll();
    // "确认调入" / "取消确认" of the selected transfer (also a double click).
    void sbCmdClick();

private:
    TFormDM& m_dm;
    Interaction& m_ui;
    RecordSet* SQL_ZB = nullptr;
    RecordSet* SQL_MX = nullptr;
    QDateEdit* DateTimePicker1 = nullptr;
    QDateEdit* DateTimePicker2 = nullptr;
    QComboBox* ComboBox_sd = nullptr;
    QComboBox* DBLookupComboBox_CK = nullptr;
    QRadioButton* rb1 = nullptr;
    QRadioButton* rb2 = nullptr;
    QToolButton* tbHZ = nullptr;
    QToolButton* sbCmd = nullptr;
    QToolButton* tbExit = nullptr;
    DataGrid* DBGridEh1 = nullptr;
    DataGrid* DBGridEh2 = nullptr;
};

} // namespace stock
} // namespace lc
