#pragma once

#include <QWidget>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

namespace lc {
class DataGrid;
class Interaction;
class RecordSet;
class TFormDM;
} // namespace lc

namespace lc::shell {

// 系统日志: lists the operation log GG_LOG of a date range (newest first),
// filters it in memory, prints, exports and clears it. Every handler tests
// the menu right FZ_LOG itself.
class TFormSystemLog : public QWidget {
    Q_OBJECT
public:
    TFormSystemLog(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);
    ~TFormSystemLog() override;

    RecordSet& records() const { return *m_set; }
    DataGrid* grid() const { return DBGrid1; }
    QComboBox* periodCombo() const { return ComboBox_SD; }
    QDateEdit* fromDate() const { return DateTimePicker1; }
    QDateEdit* toDate() const { return DateTimePicker2; }
    QComboBox* filterCombo() const { return ComboBox_GL; }
    QLineEdit* filterEdit() const { return Edit_GL; }

public Q_SLOTS:
    void tbHZClick();
    void tbPrintClick();
    void tbExportClick();
    void tbClearClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool rightMissing();
    void applyFilter();
    QString listTitle() const;
    // Prints the list as a table (title, date range, print date) through
    // the print layer's table printout.
    void printList();

    TFormDM& m_dm;
    Interaction& m_ui;
    RecordSet* m_set;
    DataGrid* DBGrid1;
    QComboBox* ComboBox_SD;
    QDateEdit* DateTimePicker1;
    QDateEdit* DateTimePicker2;
    QComboBox* ComboBox_GL;
    QLineEdit* Edit_GL;
};

} // namespace lc::shell
