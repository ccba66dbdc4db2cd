/*
 * Shows log rows of a chosen date range in a grid, with printing, export and clearing. One
 * RecordSet, m_set, is shared by the grid, the filter, the printout and the export. tbHZClick
 * fills it and then applies the filter; typing in the filter box narrows the loaded rows without
 * another query. Printing and export do nothing until the set is open, and a successful clearing
 * runs the query again. The query, print, export and clear handlers each begin with rightMissing,
 * while closing needs no right.
 */
#include "shell/SystemLogForm.h"

#include "core/DataModule.h"
#include "core/Dates.h"
#include "core/Interaction.h"
#include "core/LogViewer.h"
#include "core/MenuTree.h"
#include "core/RecordSet.h"
#include "core/db/DbError.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "print/forms/PrintOutput.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace lc::shell {

namespace {
const QString kRight = QStringLiteral("FZ_LOG");
} // namespace

TFormSystemLog::TFormSystemLog(TFormDM& dm, Interaction& ui, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_ui(ui), m_set(new RecordSet(&ui, this))
{
    setObjectName(QStringLiteral("FormSystemLog"));
    setWindowTitle(QStringLiteral("系统日志"));

    auto* buttons = new QHBoxLayout;
    auto button = [this, buttons](const char* name, const char* caption) {
        return addRowButton(this, buttons, name, QString::fromUtf8(caption));
    };
    connect(button("tbHZ", "汇总[&H]"), &QPushButton::clicked, this, &TFormSystemLog::tbHZClick);
    connect(button("tbPrint", "打印[&P]"), &QPushButton::clicked, this, &TFormSystemLog::tbPrintClick);
    connect(button("tbExport", "导出[&O]"), &QPushButton::clicked, this, &TFormSystemLog::tbExportClick);
    connect(button("tbClear", "清空[&C]"), &QPushButton::clicked, this, &TFormSystemLog::tbClearClick);
    connect(button("tbExit", "退出[&E]"), &QPushButton::clicked, this, &QWidget::close);
    buttons->addStretch();

    // The server's date is preferred for the starting period; the workstation's clock stands in
    // only when the login state holds no valid server date. listTitle and printList choose their
    // date the same way.
    const QDate today = dm.state().serverToday.isValid() ? dm.state().serverToday : QDate::currentDate();
    const PeriodInputs period = makePeriodInputs(this, today);
    ComboBox_SD = period.period;
    DateTimePicker1 = period.from;
    DateTimePicker2 = period.to;
    ComboBox_GL = new QComboBox(this);
    ComboBox_GL->setObjectName(QStringLiteral("ComboBox_GL"));
    ComboBox_GL->addItems(logFilterCaptions());
    Edit_GL = new QLineEdit(this);
    Edit_GL->setObjectName(QStringLiteral("Edit_GL"));
    // Connected only after the items are added and Edit_GL exists: adding items to an empty combo
    // box moves its index from -1 to 0, and the handler would then use an edit not yet created.
    // Clearing a non-empty edit emits textChanged, so applyFilter runs at once with the new field
    // and a text meant for the old field is dropped.
    connect(ComboBox_GL, &QComboBox::currentIndexChanged, this, [this] { Edit_GL->clear(); });
    connect(Edit_GL, &QLineEdit::textChanged, this, &TFormSystemLog::applyFilter);

    auto* conditions = new QHBoxLayout;
    conditions->addWidget(new QLabel(QStringLiteral("日期范围："), this));
    conditions->addWidget(ComboBox_SD);
    conditions->addWidget(DateTimePicker1);
    conditions->addWidget(new QLabel(QStringLiteral("至"), this));
    conditions->addWidget(DateTimePicker2);
    conditions->addSpacing(24);
    conditions->addWidget(new QLabel(QStringLiteral("过滤："), this));
    conditions->addWidget(ComboBox_GL);
    conditions->addWidget(Edit_GL, 1);

    DBGrid1 = new DataGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setRecordSet(m_set);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addLayout(conditions);
    layout->addWidget(DBGrid1, 1);
}

TFormSystemLog::~TFormSystemLog() = default;

// True means the right is lacking and the user has already been told, so callers simply return.
// The login state is asked on every call, not remembered from when the window opened.
bool TFormSystemLog::rightMissing()
{
    if (menuRightHeld(m_dm.state(), kRight))
        return false;
    m_ui.message(kPromptCaption, QStringLiteral("对不起，您没有[系统日志]的使用权限！\n\n请在[系统维护->权限设置->菜单]中设置！"),
                 MsgIcon::Warning);
    return true;
}

void TFormSystemLog::tbHZClick()
{
    if (rightMissing())
        return;
    try {
        openSystemLog(*m_set, m_dm.main(), DateTimePicker1->date(), DateTimePicker2->date());
    } catch (const std::exception& e) {
        // The return below skips column sizing and filtering, so the failure message is the last
        // thing this click does.
        m_ui.message(kPromptCaption, QStringLiteral("查询失败！原因：") + db::failureText(e),
                     MsgIcon::Warning);
        return;
    }
    DBGrid1->view()->resizeColumnsToContents();
    // A text typed before the first query had no effect, because applyFilter returns while the set
    // is closed. Applying it here makes the fresh rows agree with what the filter box shows.
    applyFilter();
}

void TFormSystemLog::applyFilter()
{
    if (!m_set->isOpen())
        return;
    // The combo index is cast straight to LogFilterField, so the order of logFilterCaptions() must
    // match the order of that enum. A caption inserted in one place only would make the filter
    // test the wrong field.
    m_set->setFilter(logFilter(static_cast<LogFilterField>(ComboBox_GL->currentIndex()), Edit_GL->text()));
}

QString TFormSystemLog::listTitle() const
{
    const QDate today = m_dm.state().serverToday.isValid() ? m_dm.state().serverToday : QDate::currentDate();
    return systemLogTitle(windowTitle(), today);
}

void TFormSystemLog::tbPrintClick()
{
    // The right is tested before the open set, so a user without it gets the message even when
    // nothing is loaded. With the right but no query yet, the click ends silently.
    if (rightMissing() || !m_set->isOpen())
        return;
    printList();
}

void TFormSystemLog::printList()
{
    const QDate today = m_dm.state().serverToday.isValid() ? m_dm.state().serverToday : QDate::currentDate();
    // The subtitle joins the two picker dates into one range text; the print date goes in
    // separately as the next argument.
    print::printDataSetTable(listTitle(),
                             QStringLiteral("日期范围:") + DateTimePicker1->date().toString(QStringLiteral("yyyy-MM-dd")) +
                                 QStringLiteral("至") + DateTimePicker2->date().toString(QStringLiteral("yyyy-MM-dd")),
                             QStringLiteral("制表日期：") + today.toString(QStringLiteral("yyyy-MM-dd")), 0, 1, false, 9,
                             *m_set, this);
}

void TFormSystemLog::tbExportClick()
{
    if (rightMissing() || !m_set->isOpen())
        return;
    exportToExcel(*m_set, listTitle(), m_ui, this, QStringLiteral("黑体"), 18);
}

void TFormSystemLog::tbClearClick()
{
    if (rightMissing())
        return;
    if (!m_ui.ask(kPromptCaption, clearLogQuestion(), false, MsgIcon::Question))
        return;
    try {
        clearSystemLog(m_dm.main(), m_dm.state());
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, QStringLiteral("清空失败！原因：") + e.message(), MsgIcon::Warning);
        // Without this return the query below would run after a failed clearing and replace the
        // rows on screen.
        return;
    }
    // Querying again, instead of emptying the set, shows what the log really holds after the
    // clearing. It goes through the whole handler, so the right, the picker dates and the filter
    // text are applied anew.
    tbHZClick();
}

// A plain QWidget does not close on Escape as a QDialog does, so that is added here. Other keys
// must go on to the base class to keep their usual handling.
void TFormSystemLog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace lc::shell
