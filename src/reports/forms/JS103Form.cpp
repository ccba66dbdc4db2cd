/*
 * Shows a paged list of partners with their balances, filtered by partner kind, debt direction and
 * a search text, with totals in the footer. The filter widgets and the pager both lead to load,
 * which passes the choices to m_list; that fills SQL_ZB, the record set shared by the grid, the
 * analysis buttons, export and printing. The flag m_wholeTotals carries from a pager signal to the
 * next load whether the footer sums the whole selection or just the rows shown. The constructor
 * must finish the widgets, the loader and the starting choices before it triggers the first load.
 */
#include "reports/forms/JS103Form.h"
#include "reports/forms/MoneyReportForms.h"

#include "core/AmountInWords.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/DbError.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "core/forms/PagerBar.h"
#include "core/forms/SearchBar.h"
#include "platform/IniFile.h"
#include "print/PrintFormats.h"
#include "print/PrintJob.h"
#include "print/TablePrint.h"
#include "print/forms/PrintFormat_ALLForm.h"
#include "reports/forms/PartnerReportForms.h"
#include "reports/forms/ReportWindow.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace lc::reports {

namespace {

// Section name under which the page size is read at the start and written on closing; both must
// use the same one.
const QString kWindowName = QStringLiteral("FormJS103");
const QString kReportKey = QStringLiteral("JS103");
// The four balance fields, used both for the two-decimal display format and for the footer
// columns.
const QStringList kAmounts{QStringLiteral("YUSYE"), QStringLiteral("YUFYE"), QStringLiteral("YINSYE"), QStringLiteral("YINFYE")};

// The id is the enum value of the choice, which kindChoice and debtChoice cast back, so no
// separate mapping from button to choice exists.
QRadioButton* radio(QGroupBox* group, QHBoxLayout* row, QButtonGroup* buttons, const char* name, const char* caption, int id)
{
    auto* b = new QRadioButton(QString::fromUtf8(caption), group);
    b->setObjectName(QLatin1String(name));
    buttons->addButton(b, id);
    row->addWidget(b);
    return b;
}

} // namespace

TFormJS103::TFormJS103(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_ui(ui), m_host(host)
{
    setObjectName(QStringLiteral("TFormJS103"));
    setWindowTitle(QStringLiteral("应收应付账款明细表"));
    auto* layout = new QVBoxLayout(this);

    // The search, the two choices and the four analysis buttons.
    auto* top = new QHBoxLayout;
    m_search = new SearchBar(this);
    m_search->setFields(SearchBar::Kind::Partners, 0);
    m_search->fieldBox()->setObjectName(QStringLiteral("ComboBox_FilterItems"));
    m_search->textEdit()->setObjectName(QStringLiteral("Edit_FilterContent"));
    top->addWidget(m_search);
    auto* kinds = new QGroupBox(QStringLiteral("单位类型"), this);
    auto* kindRow = new QHBoxLayout(kinds);
    kindRow->setContentsMargins(4, 0, 4, 0);
    m_kinds = new QButtonGroup(kinds);
    RB10 = radio(kinds, kindRow, m_kinds, "RB10", "全部", int(PartnerKindChoice::All));
    RB11 = radio(kinds, kindRow, m_kinds, "RB11", "供货商", int(PartnerKindChoice::Supplier));
    RB12 = radio(kinds, kindRow, m_kinds, "RB12", "经销商", int(PartnerKindChoice::Dealer));
    RB14 = radio(kinds, kindRow, m_kinds, "RB14", "普通客户", int(PartnerKindChoice::Customer));
    RB13 = radio(kinds, kindRow, m_kinds, "RB13", "VIP会员", int(PartnerKindChoice::Member));
    top->addWidget(kinds);
    auto* debts = new QGroupBox(QStringLiteral("欠款类型"), this);
    auto* debtRow = new QHBoxLayout(debts);
    debtRow->setContentsMargins(4, 0, 4, 0);
    m_debts = new QButtonGroup(debts);
    RB21 = radio(debts, debtRow, m_debts, "RB21", "我欠对方", int(DebtChoice::WeOwe));
    RB22 = radio(debts, debtRow, m_debts, "RB22", "对方欠我", int(DebtChoice::TheyOwe));
    RB20 = radio(debts, debtRow, m_debts, "RB20", "全部", int(DebtChoice::All));
    RB23 = radio(debts, debtRow, m_debts, "RB23", "互不欠款", int(DebtChoice::Even));
    RB20->setChecked(true);
    top->addWidget(debts);
    top->addStretch(1);
    layout->addLayout(top);

    auto* buttons = new QHBoxLayout;
    // Each entry holds the address of a button member, so the loop can create the button and store
    // it in one go.
    const struct {
        QPushButton** button;
        const char* name;
        const char* caption;
        PartnerBalance balance;
    } analyses[] = {{&BitBtn1, "BitBtn1", "(&1)应收账款分析", PartnerBalance::Receivable},
                    {&BitBtn2, "BitBtn2", "(&2)应付账款分析", PartnerBalance::Payable},
                    {&BitBtn3, "BitBtn3", "(&3)预收账款分析", PartnerBalance::AdvanceReceived},
                    {&BitBtn4, "BitBtn4", "(&4)预付账款分析", PartnerBalance::AdvancePaid}};
    for (const auto& a : analyses) {
        *a.button = new QPushButton(QString::fromUtf8(a.caption), this);
        (*a.button)->setObjectName(QLatin1String(a.name));
        // Copied so that the lambda holds its own value; the table itself is gone when the
        // constructor returns.
        const PartnerBalance balance = a.balance;
        connect(*a.button, &QPushButton::clicked, this, [this, balance] { openItemsOf(balance); });
        buttons->addWidget(*a.button);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);

    // The window owns the set as a child object. m_list, which works on it, is a member and so is
    // destroyed before the window's children are.
    SQL_ZB = new RecordSet(&ui, this);
    m_list = std::make_unique<PartnerBalanceList>(dm.main(), dm.state(), *SQL_ZB);
    // Titles and formats, kept for every open.
    const struct {
        const char* field;
        const char* title;
    } titles[] = {{"BM", "编码"},
                  {"MC", "名称"},
                  {"DZ", "地址"},
                  {"DH", "电话"},
                  {"SJ", "手机"},
                  {"YUSYE", "往来余额|预收账款"},
                  {"YUFYE", "往来余额|预付账款"},
                  {"YINSYE", "往来余额|应收账款"},
                  {"YINFYE", "往来余额|应付账款"},
                  {"XYTS", "信用天数"},
                  {"XYJE", "信用金额"}};
    for (const auto& t : titles)
        SQL_ZB->setLabel(QLatin1String(t.field), QString::fromUtf8(t.title));
    for (const QString& f : kAmounts + QStringList{QStringLiteral("XYJE")})
        SQL_ZB->setDisplayFormat(f, QStringLiteral("0.00"));
    // Kept out of the grid, though the fields remain in the set.
    SQL_ZB->setVisible(QStringLiteral("WLYE"), false);
    SQL_ZB->setVisible(QStringLiteral("DWLX"), false);

    DBGridEh1 = new DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setToolTip(QStringLiteral("双击 － 应收应付账款分析"));
    DBGridEh1->setViewOnly(true);
    DBGridEh1->setFieldAlignment(QStringLiteral("HJYE"), Qt::AlignRight | Qt::AlignVCenter);
    DBGridEh1->setFieldAlignment(QStringLiteral("XYTS"), Qt::AlignCenter);
    // Only the HJYE cell of a row that m_list marks is red; other cells return an invalid colour.
    // The column is looked up by name on each call because it is moved after the first load.
    DBGridEh1->setCellTextColour([this](int row, int column) {
        return column == DBGridEh1->columnOf(QStringLiteral("HJYE")) && m_list->isRed(row) ? QColor(Qt::red) : QColor();
    });
    layout->addWidget(DBGridEh1, 1);
    // Put off to the next turn of the event loop, so the view has finished handling the mouse
    // event before another window opens.
    connect(DBGridEh1->view(), &QTableView::doubleClicked, this,
            [this] { QTimer::singleShot(0, this, &TFormJS103::DBGridEh1DblClick); });

    // The pager and the tool buttons at the foot.
    auto* foot = new QHBoxLayout;
    m_pager = new PagerBar(this);
    m_pager->pageSizeEdit()->setObjectName(QStringLiteral("Edit_PageSize"));
    m_pager->firstButton()->setObjectName(QStringLiteral("spFirst"));
    m_pager->priorButton()->setObjectName(QStringLiteral("spPrior"));
    m_pager->nextButton()->setObjectName(QStringLiteral("spNext"));
    m_pager->lastButton()->setObjectName(QStringLiteral("spLast"));
    m_pager->pageLabel()->setObjectName(QStringLiteral("lbPageTotal"));
    foot->addWidget(m_pager);
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbDC = bar->addAction(QStringLiteral("导出[&O]"), this, &TFormJS103::tbDCClick);
    tbPrint = bar->addAction(QStringLiteral("打印[&P]"), this, &TFormJS103::tbPrintClick);
    tbPrintFormat = bar->addAction(QStringLiteral("格式[&G]"), this, &TFormJS103::tbPrintFormatClick);
    tbExit = bar->addAction(QStringLiteral("退出[&E]"), this, &QWidget::close);
    foot->addStretch(1);
    foot->addWidget(bar);
    layout->addLayout(foot);

    // A page or page-size change sums the whole selection; a choice the rows shown.
    connect(m_pager, &PagerBar::pageRequested, this, [this] { m_wholeTotals = true; });
    connect(m_pager, &PagerBar::pageSizeChanged, this, [this] { m_wholeTotals = true; });
    // From here on the pager can call load, so the grid, the list and both button groups must
    // already exist.
    m_pager->setLoader([this](PageState& state) { load(state); });
    // Kind, debt and search share one handler. As idClicked reports only user clicks, the
    // setChecked calls in this constructor start no load.
    connect(m_kinds, &QButtonGroup::idClicked, this, &TFormJS103::RB10Click);
    connect(m_debts, &QButtonGroup::idClicked, this, &TFormJS103::RB10Click);
    connect(m_search, &SearchBar::searchRequested, this, &TFormJS103::RB10Click);

    const LoginState& state = dm.state();
    RB11->setEnabled(maySeePartnerKind(state, PartnerKindChoice::Supplier));
    RB12->setEnabled(maySeePartnerKind(state, PartnerKindChoice::Dealer));
    RB13->setEnabled(maySeePartnerKind(state, PartnerKindChoice::Member));
    PageState start;
    // A missing or negative setting becomes 0, which load treats as no paging: a stored 50 stays
    // 50, while -5 turns into 0.
    start.pageSize = std::max(dm.defaultIni().readInteger(kWindowName, QStringLiteral("PageSize"), 0), 0);
    // Set before the first load, so that one already uses the saved page size.
    m_pager->setState(start);
    // The first load: the first kind the user may see.
    m_kinds->button(int(firstPartnerKind(state)))->setChecked(true);
    RB10Click();
    EnterNavigator::install(this);
    m_search->textEdit()->setFocus();
}

TFormJS103::~TFormJS103() = default;

// checkedId is -1 while no button is checked; the lower bound turns that into the choice with the
// value 0, so the cast never sees a negative number.
PartnerKindChoice TFormJS103::kindChoice() const
{
    return PartnerKindChoice(std::max(m_kinds->checkedId(), 0));
}

// Falls back to the value 0 in the same way as kindChoice.
DebtChoice TFormJS103::debtChoice() const
{
    return DebtChoice(std::max(m_debts->checkedId(), 0));
}

// Runs for any change of kind, debt or search. It returns to page 1 because the page shown before
// may not exist in the new selection, and clears the flag so that the footer sums the loaded rows.
void TFormJS103::RB10Click()
{
    m_wholeTotals = false;
    m_pager->showPage(1);
}

// The pager's loader: passes the current choices on, fills the set, then refreshes the footer.
// With a page size of 50, moving to the next page shows the totals of the whole selection, while
// choosing another kind shows the sum of the rows loaded for page 1. A database error is reported
// as a message and leaves the footer as it was.
void TFormJS103::load(PageState& state)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // Read from the widgets at every load, so paging also picks up search text that was edited
        // since the last search.
        m_list->setChoices(kindChoice(), debtChoice(), m_search->fieldLabel(), m_search->text());
        m_list->load(state);
        // Happens once, after the first load that succeeds, because the columns are looked up by
        // name and need the set's fields. If that load fails the grid stays without a set and the
        // next one tries again.
        if (!DBGridEh1->recordSet()) {
            DBGridEh1->setRecordSet(SQL_ZB);
            DBGridEh1->setFrozenColumns(2);
            // The net balance closes the balances, before the credit columns.
            DBGridEh1->moveColumn(DBGridEh1->columnOf(QStringLiteral("HJYE")),
                                  DBGridEh1->columnPosition(DBGridEh1->columnOf(QStringLiteral("XYTS"))));
        }
        // Without paging the rows shown are the whole selection: summed in SQL
        // rather than by reading every row.
        showTotals(m_wholeTotals || state.pageSize == 0 ? m_list->selectionTotals() : m_list->loadedTotals());
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
    // Cleared after a failed load too, so one pager signal affects one load only.
    m_wholeTotals = false;
    QApplication::restoreOverrideCursor();
}

// Prepares the footer texts up front; the grid then asks for them field by field through the
// function set below. The net total depends on the debt choice as well as on the sum, so the
// choice is read here.
void TFormJS103::showTotals(const PartnerBalanceTotals& t)
{
    const DebtChoice debt = debtChoice();
    const QHash<QString, QString> texts{{QStringLiteral("YUSYE"), formatNumberText(12, 2, false, t.yusye)},
                                        {QStringLiteral("YUFYE"), formatNumberText(12, 2, false, t.yufye)},
                                        {QStringLiteral("YINSYE"), formatNumberText(12, 2, false, t.yinsye)},
                                        {QStringLiteral("YINFYE"), formatNumberText(12, 2, false, t.yinfye)},
                                        {QStringLiteral("HJYE"), PartnerBalanceList::netTotalText(t.wlye, debt)}};
    DBGridEh1->setFooterLabelText(QStringLiteral("合 计"));
    // Holds its own copy of the texts, as the grid calls it after this method has returned. The
    // keys are upper case, hence toUpper; a field without a text yields nullopt, which is distinct
    // from an empty text.
    DBGridEh1->setFooterTextFunction([texts](const QString& field) -> std::optional<QString> {
        const auto found = texts.constFind(field.toUpper());
        if (found == texts.constEnd())
            return std::nullopt;
        return *found;
    });
    DBGridEh1->setGridFooter(QStringLiteral("MC"), kAmounts + QStringList{QStringLiteral("HJYE")}, true);
}

// Shared by the four analysis buttons, which differ only in the balance they pass. Does nothing
// when the set is closed, no row is current or the row has no code.
void TFormJS103::openItemsOf(PartnerBalance balance)
{
    const RecordRow r = SQL_ZB->isOpen() ? SQL_ZB->current() : RecordRow();
    const QString code = r.isValid() ? r.value(QStringLiteral("BM")).toString() : QString();
    if (code.isEmpty())
        return;
    showOpenItems(balance, m_dm, m_ui, code, r.value(QStringLiteral("MC")).toString(), this);
}

// Applies the same checks to the current row as openItemsOf, but opens its window through m_host
// instead of as a child of this one.
void TFormJS103::DBGridEh1DblClick()
{
    const RecordRow r = SQL_ZB->isOpen() ? SQL_ZB->current() : RecordRow();
    const QString code = r.isValid() ? r.value(QStringLiteral("BM")).toString() : QString();
    if (code.isEmpty())
        return;
    TFormJS106::showForPartner(m_host, code, r.value(QStringLiteral("MC")).toString());
}

void TFormJS103::tbDCClick()
{
    if (SQL_ZB->isOpen())
        exportToExcel(*SQL_ZB, windowTitle(), m_ui, this, QStringLiteral("黑体"), 18);
}

// Builds the print job from the report's print format if one can be loaded, and otherwise prints a
// plain landscape table titled like the window. Both read the same set, so what is printed follows
// the current filter and page.
std::unique_ptr<print::PrintJob> TFormJS103::printJob()
{
    // Every row of the list, also those a view has not read yet.
    SQL_ZB->fetchAll();
    print::PrintFormats formats(m_dm.main(), m_dm.state(), m_dm.home(), m_dm.printFormatIni());
    print::ResolvedFormat resolved;
    if (std::optional<print::ReportTemplate> tpl = formats.loadReportPrintFormat(kReportKey, &resolved)) {
        auto job = std::make_unique<print::PrintJob>(std::move(*tpl));
        // The name under which the set is made known to the job; it has to stay in step with the
        // name the print formats use.
        job->addRecordSet(QStringLiteral("DS_ZB"), *SQL_ZB);
        return job;
    }
    print::TableOptions o;
    o.title = windowTitle();
    o.titleAlignment = 1;
    o.landscape = true;
    o.paperSize = 9;
    // Goes back to the first row before the table source is made. This moves the set's current
    // row, which the analysis buttons and the double-click also work from.
    SQL_ZB->first();
    return print::tableJob(std::make_shared<print::RecordSetSource>(*SQL_ZB), o);
}

void TFormJS103::tbPrintClick()
{
    // Hands over a function rather than a finished job, so the rows are fetched and the format is
    // loaded only when the job is asked for.
    if (SQL_ZB->isOpen())
        showReportPrintout([this] { return printJob(); }, m_ui, this);
}

void TFormJS103::tbPrintFormatClick()
{
    // Uses the same report key as printJob, so the setup and the printout refer to the same
    // report.
    print::openPrintFormatSetup(m_dm, m_ui, QStringLiteral("BB"), kReportKey, this);
}

// Escape closes the window through close, so closeEvent still runs and the page size is saved;
// other keys get the default handling.
void TFormJS103::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Only the page size is remembered, not the filter choices. Closing the set makes the later isOpen
// checks fail, so export, printing and the analysis buttons do nothing from then on.
void TFormJS103::closeEvent(QCloseEvent* event)
{
    m_dm.defaultIni().writeInteger(kWindowName, QStringLiteral("PageSize"), m_pager->state().pageSize);
    SQL_ZB->close();
    QWidget::closeEvent(event);
}

} // namespace lc::reports
