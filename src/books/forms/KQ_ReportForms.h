#pragma once
// The two lists over the attendance records, opened modally from the clock
// window: 考勤记录 (TFormKQ_MXB, the records of a date range by store,
// employee and status) and 考勤汇总表 (TFormKQ_HZB, per store and employee
// the count of each status). Both load nothing until "汇总[&H]"; the queries
// are books::openAttendanceRecords / openAttendanceSummary.

#include <QDate>
#include <QDialog>

#include <memory>

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QHBoxLayout;
class QRadioButton;

namespace lc {

class DataGrid;
class Interaction;
class RecordSet;
class TFormDM;

namespace books {

struct AttendanceFilter;

// The frame both lists share: tool bar, period and store filters, the grid,
// export and print of the last query.
class AttendanceReportDialog : public QDialog {
    Q_OBJECT
public:
    ~AttendanceReportDialog() override;

    RecordSet& records() const { return *m_set; }
    DataGrid* grid() const { return DBGridEh1; }
    QComboBox* periodBox() const { return ComboBox_sd; }
    QDateEdit* fromDate() const { return DateTimePicker1; }
    QDateEdit* toDate() const { return DateTimePicker2; }
    QComboBox* storeBox() const { return DBLookupComboBox_CK; }

    void tbHZClick();
    void tbDCClick();
    void tbPrintClick();

protected:
    AttendanceReportDialog(TFormDM& dm, Interaction& ui, const QString& objectName, const QString& caption,
                           QWidget* parent);
    // The filter row, for the window's own boxes after the store box.
    QHBoxLayout* filterRow() const { return m_filters; }
    // Runs the window's query (throws db::DbError).
    virtual void runQuery(const AttendanceFilter& filter) = 0;

    TFormDM& m_dm;
    Interaction& m_ui;

private:
    // The rows of the last query, or a message that there are none yet.
    bool haveRows();

    RecordSet* m_set;
    DataGrid* DBGridEh1;
    QComboBox* ComboBox_sd;
    QDateEdit* DateTimePicker1;
    QDateEdit* DateTimePicker2;
    QComboBox* DBLookupComboBox_CK;
    QHBoxLayout* m_filters;
    bool m_loaded = false;
    QDate m_lastFrom;
    QDate m_lastTo;
};

// 考勤记录
class TFormKQ_MXB : public AttendanceReportDialog {
    Q_OBJECT
public:
    TFormKQ_MXB(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

    QComboBox* employeeBox() const { return DBLookupComboBox_YG; }
    // The status item; -1 while none is chosen (as "全部").
    QButtonGroup* statusGroup() const { return m_status; }

protected:
    void runQuery(const AttendanceFilter& filter) override;

private:
    QComboBox* DBLookupComboBox_YG;
    QGroupBox* RB_QDZT;
    QButtonGroup* m_status;
};

// 考勤汇总表
class TFormKQ_HZB : public AttendanceReportDialog {
    Q_OBJECT
public:
    TFormKQ_HZB(TFormDM& dm, Interaction& ui, QWidget* parent = nullptr);

protected:
    void runQuery(const AttendanceFilter& filter) override;
};

} // namespace books
} // namespace lc
