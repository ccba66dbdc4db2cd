/*
 * Shows attendance records and their summary in two dialogs that share one base. The base builds
 * the period and store filters, the grid and the buttons; on 汇总 it gathers the filter, checks the
 * right and calls the derived runQuery, which fills the shared record set. Export and print work
 * on that set and are let through only after a query has succeeded. The period is remembered at
 * that moment, so the printed header tells what was queried, not what the date boxes show later.
 */
#include "books/forms/KQ_ReportForms.h"

#include "books/Attendance.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/Lookups.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/DbError.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "print/forms/PrintOutput.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace lc::books {

namespace {


// Prefers the server's date from the login state; the PC's clock is used only when that date is
// not valid.
QDate todayOf(const LoginState& state)
{
    return state.serverToday.isValid() ? state.serverToday : QDate::currentDate();
}

// Shows names but keeps codes as item data, which the filters read back. The row for all is chosen
// at first; if the list lacks it, findData gives -1 and nothing is chosen.
void fillCodeBox(QComboBox* box, const QList<ListRow>& rows)
{
    box->clear();
    for (const ListRow& r : rows)
        box->addItem(r.name, r.code);
    box->setCurrentIndex(box->findData(allRowCode()));
}

} // namespace

AttendanceReportDialog::AttendanceReportDialog(TFormDM& dm, Interaction& ui, const QString& objectName,
                                               const QString& caption, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_ui(ui), m_set(new RecordSet(&ui, this))
{
    setObjectName(objectName);
    setWindowTitle(caption);

    auto* buttons = new QHBoxLayout;
    connect(addRowButton(this, buttons, "tbHZ", QStringLiteral("汇总[&H]")), &QPushButton::clicked, this,
            &AttendanceReportDialog::tbHZClick);
    connect(addRowButton(this, buttons, "tbDC", QStringLiteral("导出[&O]")), &QPushButton::clicked, this,
            &AttendanceReportDialog::tbDCClick);
    connect(addRowButton(this, buttons, "tbPrint", QStringLiteral("打印[&P]")), &QPushButton::clicked, this,
            &AttendanceReportDialog::tbPrintClick);
    connect(addRowButton(this, buttons, "tbExit", QStringLiteral("退出[&E]")), &QPushButton::clicked, this,
            &QDialog::reject);
    buttons->addStretch();

    const PeriodInputs period = makePeriodInputs(this, todayOf(dm.state()));
    ComboBox_sd = period.period;
    ComboBox_sd->setObjectName(QStringLiteral("ComboBox_sd"));
    DateTimePicker1 = period.from;
    DateTimePicker2 = period.to;
    DBLookupComboBox_CK = new QComboBox(this);
    DBLookupComboBox_CK->setObjectName(QStringLiteral("DBLookupComboBox_CK"));
    DBLookupComboBox_CK->setMinimumContentsLength(10);
    try {
        fillCodeBox(DBLookupComboBox_CK, openWarehouseList(dm.main(), dm.state(), ListMode::WithAll));
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, QStringLiteral("读取门店失败！原因：") + e.message(), MsgIcon::Warning);
    }

    // No stretch at the end, because the derived constructors add to this row and close it
    // themselves.
    m_filters = new QHBoxLayout;
    m_filters->addWidget(new QLabel(QStringLiteral("日期："), this));
    m_filters->addWidget(ComboBox_sd);
    m_filters->addWidget(DateTimePicker1);
    m_filters->addWidget(new QLabel(QStringLiteral("至"), this));
    m_filters->addWidget(DateTimePicker2);
    m_filters->addSpacing(12);
    auto* storeLabel = new QLabel(QStringLiteral("门店："), this);
    storeLabel->setBuddy(DBLookupComboBox_CK);
    m_filters->addWidget(storeLabel);
    m_filters->addWidget(DBLookupComboBox_CK);

    DBGridEh1 = new DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setRecordSet(m_set);
    DBGridEh1->setViewOnly(true);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addLayout(m_filters);
    layout->addWidget(DBGridEh1, 1);
    resize(960, 560);
}

// Grid and record set are both children of the dialog and are deleted after this body; detaching
// first keeps the grid from reaching a set that may go before it.
AttendanceReportDialog::~AttendanceReportDialog()
{
    DBGridEh1->setRecordSet(nullptr);
}

// Each way out restores the wait cursor exactly once, as override cursors stack; on failure this
// comes before the message, so the message box doesn't show the wait cursor.
void AttendanceReportDialog::tbHZClick()
{
    AttendanceFilter f;
    f.from = DateTimePicker1->date();
    f.to = DateTimePicker2->date();
    f.store = DBLookupComboBox_CK->currentData().toString();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        if (attendanceRightMissing(m_dm.main(), m_dm.state(), m_ui)) {
            QApplication::restoreOverrideCursor();
            return;
        }
        runQuery(f);
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        m_ui.message(kPromptCaption, QStringLiteral("查询失败！原因：") + db::failureText(e),
                     MsgIcon::Warning);
        return;
    }
    QApplication::restoreOverrideCursor();
    // Reached only after a successful query; a refused or failed one leaves these three as they
    // were. If March was queried and the boxes are then set to April, a print still says March.
    m_loaded = true;
    m_lastFrom = f.from;
    m_lastTo = f.to;
}

// Asks whether a query has succeeded, not whether it found rows: an empty result passes.
bool AttendanceReportDialog::haveRows()
{
    if (m_loaded)
        return true;
    m_ui.message(kPromptCaption, QStringLiteral("请先按[汇总]查出数据！"), MsgIcon::Information);
    return false;
}

void AttendanceReportDialog::tbDCClick()
{
    if (!haveRows())
        return;
    exportToExcel(*m_set, windowTitle(), m_ui, this, QStringLiteral("黑体"), 18);
}

void AttendanceReportDialog::tbPrintClick()
{
    if (!haveRows())
        return;
    print::printDataSetTable(windowTitle(), attendancePageHeader(m_lastFrom, m_lastTo),
                             QStringLiteral("制表日期：") + todayOf(m_dm.state()).toString(QStringLiteral("yyyy-MM-dd")), 0,
                             0, true, 9, *m_set, this);
}

// --- 考勤记录 ---------------------------------------------------------------------------------

TFormKQ_MXB::TFormKQ_MXB(TFormDM& dm, Interaction& ui, QWidget* parent)
    : AttendanceReportDialog(dm, ui, QStringLiteral("FormKQ_MXB"), QStringLiteral("考勤记录"), parent)
{
    DBLookupComboBox_YG = new QComboBox(this);
    DBLookupComboBox_YG->setObjectName(QStringLiteral("DBLookupComboBox_YG"));
    DBLookupComboBox_YG->setMinimumContentsLength(8);
    try {
        fillCodeBox(DBLookupComboBox_YG, attendanceEmployees(dm.main()));
    } catch (const db::DbError& e) {
        m_ui.message(QStringLiteral("提示："), QStringLiteral("读取员工失败！原因：") + e.message(), MsgIcon::Warning);
    }
    auto* employeeLabel = new QLabel(QStringLiteral("员工："), this);
    employeeLabel->setBuddy(DBLookupComboBox_YG);
    filterRow()->addSpacing(12);
    filterRow()->addWidget(employeeLabel);
    filterRow()->addWidget(DBLookupComboBox_YG);
    filterRow()->addStretch();

    RB_QDZT = new QGroupBox(QStringLiteral("签到状态"), this);
    RB_QDZT->setObjectName(QStringLiteral("RB_QDZT"));
    m_status = new QButtonGroup(this);
    auto* statusRow = new QHBoxLayout(RB_QDZT);
    statusRow->setContentsMargins(8, 2, 8, 2);
    // The position in this list becomes the button's id: 0 for all, then each status one higher
    // than its index in attendanceStatuses(). No button is checked at the start.
    const QStringList items = QStringList{allRowName()} + attendanceStatuses();
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], RB_QDZT);
        b->setObjectName(QStringLiteral("RB_QDZT_%1").arg(i));
        m_status->addButton(b, i);
        statusRow->addWidget(b);
    }
    statusRow->addStretch();
    // The cast holds only while the base gives the dialog a QVBoxLayout. Buttons and filters are
    // items 0 and 1, so index 2 puts the status box above the grid.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    layout->insertWidget(2, RB_QDZT);
}

// Adds employee and status to a copy of the base's filter. Errors are left to tbHZClick, which
// catches and reports them.
void TFormKQ_MXB::runQuery(const AttendanceFilter& filter)
{
    AttendanceFilter f = filter;
    f.employee = DBLookupComboBox_YG->currentData().toString();
    const int status = m_status->checkedId(); // 0 全部, -1 none chosen
    // Undoes the shift by one: id 2 gives the status at index 1, while 0 and -1 leave the filter's
    // status as it was.
    if (status > 0)
        f.status = attendanceStatuses().value(status - 1);
    openAttendanceRecords(records(), m_dm.main(), m_dm.state(), f);
}

// --- 考勤汇总表 -------------------------------------------------------------------------------

TFormKQ_HZB::TFormKQ_HZB(TFormDM& dm, Interaction& ui, QWidget* parent)
    : AttendanceReportDialog(dm, ui, QStringLiteral("FormKQ_HZB"), QStringLiteral("考勤汇总表"), parent)
{
    // Ends the row the base left open; this report adds no filter of its own.
    filterRow()->addStretch();
    resize(820, 520);
}

void TFormKQ_HZB::runQuery(const AttendanceFilter& filter)
{
    openAttendanceSummary(records(), m_dm.main(), m_dm.state(), filter);
}

} // namespace lc::books
