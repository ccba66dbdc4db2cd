#pragma once

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;

namespace lc {
class DataGrid;
class Interaction;
class RecordSet;
class TFormDM;
} // namespace lc

namespace lc::frontdesk {

// 提单: the held sales bills of a period (frontdesk/HeldBills.h), to choose
// one for the sale window. Accepted with chosen() holding its number.
class TFormXS_TD : public QDialog {
    Q_OBJECT
public:
    TFormXS_TD(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    ~TFormXS_TD() override;

    QString chosen() const { return m_chosen; }
    RecordSet& bills() { return *m_bills; }

    void tbHZClick();     // 汇总[&H]: the list
    void tbChoiceClick(); // 选中[&O]
    void ComboBox_sdChange();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    TFormDM& m_dm;
    Interaction& m_ui;
    std::unique_ptr<RecordSet> m_bills;
    QString m_chosen;
    QComboBox* ComboBox_sd = nullptr;
    QDateEdit* DateTimePicker1 = nullptr;
    QDateEdit* DateTimePicker2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QComboBox* ComboBox_FilterItems = nullptr;
    QLineEdit* Edit_FilterContent = nullptr;
    DataGrid* DBGridEh1 = nullptr;
};

} // namespace lc::frontdesk
