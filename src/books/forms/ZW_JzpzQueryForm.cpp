/*
 * Shows stored vouchers for a date range and lets the user print, export or open them. tbHZClick
 * turns the filter controls into a VoucherFilter and fills m_list, the record set that the grid
 * and the other commands share. Until one query has succeeded m_listed stays false, and printing,
 * exporting and opening a row return at once. Printing passes from tbPrintClick through
 * printVoucherRows to printVoucher for one voucher at a time, and ends in the replaceable
 * printOutput hook.
 */
#include "books/forms/ZW_JzpzQueryForm.h"

#include "bills/forms/BillPrint.h"
#include "books/VoucherQuery.h"
#include "books/forms/BooksWindows.h"
#include "core/DataModule.h"
#include "core/Dates.h"
#include "core/GridColumn.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/WindowRegistry.h"
#include "core/db/DbError.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "print/PrintJob.h"
#include "print/PrintVariables.h"
#include "print/ReportTemplate.h"
#include "print/forms/PrintFormat_ALLForm.h"
#include "print/forms/PrintOutput.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <array>
#include <optional>

namespace lc::books {

namespace {

// The rights check, the format lookup and the format setup all take this key, so the format a user
// sets up is the one tbPrintClick looks up.
const QString kPrintKind = QStringLiteral("JZPZ");

// The order matters beyond the display: the constructor takes SH by its position, listColumns[8],
// so a column inserted above it means changing that index. DJLX is hidden but must stay, because
// DBGridEh1DblClick reads it to find the source bill.
constexpr std::array listColumns{
    GridColumn{.field = "ID", .title = "凭证编号", .width = 20, .button = true},
    GridColumn{.field = "RQ", .title = "编制日期", .width = 11, .format = ColumnFormat::Date},
    GridColumn{.field = "PZZ", .title = "凭证字", .width = 6},
    GridColumn{.field = "FJS", .title = "附件数量", .width = 8},
    GridColumn{.field = "ZDR", .title = "制单人", .width = 10},
    GridColumn{.field = "SHR", .title = "审核人", .width = 10},
    GridColumn{.field = "DJMC", .title = "原始单据|类型", .width = 14},
    GridColumn{.field = "DJID", .title = "原始单据|编号", .width = 20},
    GridColumn{.field = "SH", .title = "审核", .width = 5},
    GridColumn{.field = "DJLX", .title = "来源", .shown = false},
    GridColumn{.field = "PZH", .title = "凭证号", .shown = false},
};

QDateEdit* queryDateBox(QWidget* parent, const QDate& date, const char* name)
{
    auto* e = new QDateEdit(date, parent);
    e->setObjectName(QLatin1String(name));
    e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    e->setCalendarPopup(true);
    return e;
}

} // namespace

// Builds the controls, then the record set and the grid on top of it, and last the default
// printOutput. The host may be null; double clicks then open nothing, while the rest of the window
// works without it.
TFormZW_JzpzQuery::TFormZW_JzpzQuery(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_ui(ui), m_host(host)
{
    setObjectName(QStringLiteral("FormZW_JzpzQuery"));
    setWindowTitle(QStringLiteral("凭证查询"));
    auto* layout = new QVBoxLayout(this);

    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbHZ = bar->addAction(QStringLiteral("汇总[&H]"), this, &TFormZW_JzpzQuery::tbHZClick);
    tbPrint = bar->addAction(QStringLiteral("打印[&P]"), this, &TFormZW_JzpzQuery::tbPrintClick);
    tbPrintFormat = bar->addAction(QStringLiteral("格式[&G]"), this, &TFormZW_JzpzQuery::tbPrintFormatClick);
    tbDC = bar->addAction(QStringLiteral("导出[&O]"), this, &TFormZW_JzpzQuery::tbDCClick);
    tbExit = bar->addAction(QStringLiteral("退出[&E]"), this, &QWidget::close);
    layout->addWidget(bar);

    // Both date boxes start on the server's date, so a wrong clock on the workstation does not
    // shift the query; the local date serves only when the server's is not valid.
    const QDate today = dm.state().serverToday.isValid() ? dm.state().serverToday : QDate::currentDate();
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("日期范围："), this));
    DateTimePicker1 = queryDateBox(this, today, "DateTimePicker1");
    DateTimePicker2 = queryDateBox(this, today, "DateTimePicker2");
    top->addWidget(DateTimePicker1);
    top->addWidget(new QLabel(QStringLiteral("至"), this));
    top->addWidget(DateTimePicker2);
    ComboBox_sd = new QComboBox(this);
    ComboBox_sd->setObjectName(QStringLiteral("ComboBox_sd"));
    ComboBox_sd->addItems(fillPeriodCombo());
    ComboBox_sd->setMaxVisibleItems(PeriodComboVisibleItems);
    top->addWidget(ComboBox_sd);
    top->addSpacing(12);
    top->addWidget(new QLabel(QStringLiteral("凭证字："), this));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems({QString(), QStringLiteral("记"), QStringLiteral("收"), QStringLiteral("付"), QStringLiteral("转")});
    ComboBox1->setMinimumContentsLength(4);
    top->addWidget(ComboBox1);
    top->addSpacing(12);
    auto* state = new QGroupBox(QStringLiteral("凭证状态"), this);
    state->setObjectName(QStringLiteral("RadioGroup1"));
    auto* stateRow = new QHBoxLayout(state);
    stateRow->setContentsMargins(6, 0, 6, 0);
    RadioAll = new QRadioButton(QStringLiteral("全部"), state);
    RadioAudited = new QRadioButton(QStringLiteral("已审核"), state);
    RadioUnaudited = new QRadioButton(QStringLiteral("未审核"), state);
    RadioAll->setChecked(true);
    for (QRadioButton* r : {RadioAll, RadioAudited, RadioUnaudited})
        stateRow->addWidget(r);
    top->addWidget(state);
    top->addStretch(1);
    layout->addLayout(top);
    // The activated signal comes only from a choice by the user, not from code that changes the
    // combo. The lambda starts from the dates now in the boxes and writes them back only if
    // setPeriodDates returns true, so a text it does not accept leaves the range alone.
    connect(ComboBox_sd, &QComboBox::activated, this, [this] {
        QDate a = DateTimePicker1->date(), b = DateTimePicker2->date();
        if (setPeriodDates(ComboBox_sd->currentText(), m_dm.state().serverToday, a, b)) {
            DateTimePicker1->setDate(a);
            DateTimePicker2->setDate(b);
        }
    });

    m_list = new RecordSet(&m_ui, this);
    applyGridColumns(*m_list, listColumns);
    // This must follow applyGridColumns, since it defines SH a second time, with the same grid
    // settings but as a flag field.
    RecordField audited = gridField(listColumns[8]); // 审核: a tick for T/F
    audited.type = FieldType::Flag;
    m_list->defineField(audited);
    DBGridEh1 = new DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setToolTip(QStringLiteral("双击 － 打开原始单据"));
    DBGridEh1->setViewOnly(true);
    DBGridEh1->setRecordSet(m_list);
    // Clicking the button in the ID column raises buttonClicked, which leads to openVoucherOfRow;
    // a double click on a row takes the other path, to the source bill.
    DBGridEh1->setButtonColumn(QStringLiteral("ID"));
    layout->addWidget(DBGridEh1, 1);
    connect(DBGridEh1->view(), &QTableView::doubleClicked, this, &TFormZW_JzpzQuery::DBGridEh1DblClick);
    connect(DBGridEh1, &DataGrid::buttonClicked, this, [this](int row, const QString&) { openVoucherOfRow(row); });
    EnterNavigator::install(this);

    // Being a member, the hook can be replaced after construction without touching the printing
    // code. Whatever replaces it has to finish with the job before returning, because the job
    // belongs to printVoucher's stack frame.
    printOutput = [this](print::PrintJob& job, bool preview) {
        if (preview)
            print::showPrintout(job, true, 1, this, &m_ui);
        else
            print::printDocument(job, this, 1, false, nullptr, &m_ui);
    };
}

void TFormZW_JzpzQuery::tbHZClick()
{
    VoucherFilter f;
    f.from = DateTimePicker1->date();
    f.to = DateTimePicker2->date();
    f.word = ComboBox1->currentText().trimmed();
    // RadioAll is not read: when neither of the other two buttons is checked the state falls
    // through to All.
    f.state = RadioAudited->isChecked()     ? VoucherState::Audited
              : RadioUnaudited->isChecked() ? VoucherState::Unaudited
                                            : VoucherState::All;
    // Equal dates pass, so a range from 2024-03-05 to 2024-03-05 is queried, while 2024-03-06 to
    // 2024-03-05 stops here with the current list untouched.
    if (f.from > f.to) {
        m_ui.message(kPromptCaption, QStringLiteral("起始日期不能大于截止日期！"), MsgIcon::Warning);
        return;
    }
    // Override cursors stack in Qt, so this one needs exactly one restore on each way out. The
    // error path restores it before the message, so that the box does not appear under a wait
    // cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        openVoucherList(*m_list, m_dm.main(), f);
        applyGridColumns(*m_list, listColumns, {.onlyListed = true});
        // Reached only when the query succeeded. A DbError leaves the flag as it was: false if no
        // query has worked yet, true if an earlier one did.
        m_listed = true;
    } catch (const db::DbError& e) {
        QApplication::restoreOverrideCursor();
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
        return;
    }
    QApplication::restoreOverrideCursor();
    m_list->first();
}

void TFormZW_JzpzQuery::openVoucherOfRow(int row)
{
    // The row arrives from outside, so it is checked against the current row count before the ID
    // is read.
    if (!m_listed || row < 0 || row >= m_list->rowCount())
        return;
    openVoucher(m_dm, m_ui, m_list->row(row).value(QStringLiteral("ID")).toString(), this);
}

void TFormZW_JzpzQuery::DBGridEh1DblClick()
{
    if (!m_listed || !m_host)
        return;
    // The bill is taken from the current record, not from the index the signal carries.
    const RecordRow r = m_list->current();
    if (!r.isValid())
        return;
    // The stored type and number are translated into a table and an id; an empty result means
    // there is no bill to open, and the double click passes silently.
    const VoucherSource source = voucherSourceBill(r.value(QStringLiteral("DJLX")).toString(),
                                                   r.value(QStringLiteral("DJID")).toString());
    if (!source.isEmpty())
        m_host->openBillByType(source.table, source.id);
}

void TFormZW_JzpzQuery::tbPrintFormatClick()
{
    print::openPrintFormatSetup(m_dm, m_ui, QStringLiteral("DJ"), kPrintKind, this);
}

void TFormZW_JzpzQuery::tbDCClick()
{
    if (!m_listed)
        return;
    // The whole result is fetched first, so that the export is not limited to the rows loaded so
    // far.
    m_list->fetchAll();
    exportToExcel(*m_list, QStringLiteral("记账凭证清单"), m_ui, this, QStringLiteral("黑体"), 18);
}

// Loads one voucher, lays it out and hands it to printOutput. The job and its callback refer to
// the local header, lines and debit, so all use of the job must end before this method returns.
// Errors from loading are left to tbPrintClick.
void TFormZW_JzpzQuery::printVoucher(const QString& id, const QString& templateFile, bool preview)
{
    RecordSet header(&m_ui), lines(&m_ui);
    const Decimal debit = openStoredVoucher(header, lines, m_dm.main(), id).debit;
    print::PrintJob job(print::ReportTemplate::load(templateFile));
    job.addRecordSet(QStringLiteral("SQL_ZB"), header);
    job.addRecordSet(QStringLiteral("SQL_MX"), lines);
    db::Database& db = m_dm.main();
    const LoginState& state = m_dm.state();
    // Must be set before layout(), which is where the variables get their values. A variable that
    // is empty, or whose lookup raises a DbError, yields nullopt, so one failed lookup does not by
    // itself abort the voucher.
    job.setVariableCallback([&](const QString& name, const print::PrintContext&) -> std::optional<QString> {
        try {
            const QString v = print::getPrintVariable(db, state, &header, &lines, name, debit, QStringLiteral("记账凭证"));
            if (v == QLatin1String(print::EmptyVariable))
                return std::nullopt;
            return v;
        } catch (const db::DbError&) {
            return std::nullopt;
        }
    });
    job.layout();
    printOutput(job, preview);
}

void TFormZW_JzpzQuery::tbPrintClick()
{
    if (!m_listed || m_list->rowCount() == 0)
        return;
    // A true result means the action is refused, so the command ends here.
    if (checkBillRight(m_dm.state(), kPrintKind, BillAction::Print, &m_ui))
        return;
    try {
        const bills::BillPrintFormat format =
            bills::billPrintFormat(m_dm.main(), m_dm.state(), m_dm.home(), m_dm.printFormatIni(), kPrintKind);
        // No file name has two causes: with no problem text the user is asked to set up a format,
        // otherwise the reason is shown.
        if (format.fileName.isEmpty()) {
            m_ui.message(kPromptCaption,
                         format.problem.isEmpty() ? QStringLiteral("请先设置[记账凭证]的打印格式！")
                                                  : QStringLiteral("打印失败！原因：") + format.problem,
                         MsgIcon::Warning);
            return;
        }
        // Read before fetchAll so that the walk starts at the user's row; with no current row, -1
        // becomes 0. With row 2 current and 5 rows fetched, printVoucherRows receives 2 and 5.
        const int from = std::max(m_list->currentRow(), 0);
        m_list->fetchAll();
        const VoucherPrintWalk walk = printVoucherRows(
            from, m_list->rowCount(),
            [this] { return m_ui.ask(kPromptCaption, QStringLiteral("继续打印下一张凭证吗?"), true, MsgIcon::Question); },
            [&](int row) {
                // Moving the current row first lets the grid show which voucher is being printed
                // when the question about the next one appears.
                m_list->setCurrentRow(row);
                printVoucher(m_list->row(row).value(QStringLiteral("ID")).toString(), format.fileName, format.preview);
            });
        if (walk.lastRow >= 0)
            m_list->setCurrentRow(walk.lastRow);
        // The closing message needs an unstopped walk and at least two vouchers: after a single
        // one, or when the user stops, nothing is shown.
        if (!walk.stopped && walk.printed > 1)
            m_ui.message(kPromptCaption, QStringLiteral("打印完成！"));
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, QStringLiteral("打印失败！原因：") + e.message(), MsgIcon::Warning);
    } catch (const print::TemplateError& e) {
        m_ui.message(kPromptCaption, QStringLiteral("打印失败！原因：") + e.message(), MsgIcon::Warning);
    } catch (const print::PrintError& e) {
        m_ui.message(kPromptCaption, QStringLiteral("打印失败！原因：") + e.message(), MsgIcon::Warning);
    }
}

} // namespace lc::books
