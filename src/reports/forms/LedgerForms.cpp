/*
 * Builds the accounting report windows (ledger, account balances, trial balance, income statement,
 * balance sheet) and the dialog that edits the last two's line definitions. A shared base lays out
 * toolbar, filters and grid and owns one record set; each report's constructor adds its fields,
 * opens the set empty and only then binds the grid. A run reads the dates, asks books::Ledgers for
 * rows inside guarded(), and on success stores the dates, refills the set and calls markRan().
 * Printing and export ask hasResult() first, then work from that set and the stored dates, not
 * from the inputs. The account tree loads one level at a time.
 */
#include "reports/forms/LedgerForms.h"

#include "bills/OpeningAccounts.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/WindowRegistry.h"
#include "core/db/DbError.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "core/forms/GridLayout.h"
#include "print/PrintFormats.h"
#include "print/TablePrint.h"
#include "print/forms/PrintFormat_ALLForm.h"
#include "print/forms/PrintOutput.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace lc::reports {

using books::Amount;

namespace {

const QString kHint = QStringLiteral("提示：");

// An amount that holds nothing leaves the field as appendRow() left it, so "no figure" stays
// distinct from a zero, which is written like other values.
void put(RecordSet& set, int row, const QString& field, const Amount& a)
{
    if (a)
        set.setDecimal(row, field, *a);
}

void putText(RecordSet& set, int row, const QString& field, const QString& text)
{
    set.setValue(row, field, text);
}

// A line without a number keeps its field unset instead of showing 0.
// StatementDefinitionDialog::tbSaveClick() makes the reverse conversion and reads null or 0 back
// as no number.
void putLine(RecordSet& set, int row, const QString& field, const std::optional<int>& line)
{
    if (line)
        set.setValue(row, field, qint64(*line));
}

} // namespace

// --- the shared frame -------------------------------------------------------------------

BooksReportWindow::BooksReportWindow(TFormDM& dm, Interaction& ui, WindowHost* host, const QString& windowClass,
                                     const QString& caption, const QString& printKey, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_ui(ui), m_host(host), m_printKey(printKey)
{
    // The object name is more than a label: the balance sheet passes objectName() as the key for
    // loading and setting up its grid layout, so changing the string would separate it from
    // layouts kept under the old one.
    setObjectName(windowClass);
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    ToolBar1 = new QToolBar(this);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(ToolBar1);
    auto* panel = new QWidget(this);
    m_filters = new QHBoxLayout(panel);
    m_filters->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    // Stretch 1 gives the body the spare height, while toolbar and filter row keep their own. The
    // grid created below is not placed here: each derived constructor adds it to m_body itself, so
    // that the tree can go in first and stand to its left.
    m_body = new QHBoxLayout;
    layout->addLayout(m_body, 1);
    ClientDataSet1 = new RecordSet(&ui, this);
    DBGridEh1 = new DataGrid(this);
    DBGridEh1->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The figures are only looked at: arrows move in them, Tab goes on to
    // the window's inputs (the dates).
    DBGridEh1->view()->setTabKeyNavigation(false);
    EnterNavigator::install(this);
}

// Optional part of the frame, called by the ledger and the income statement. The bar lands below
// the body even when the body is still empty, because m_body is already in the outer layout.
void BooksReportWindow::addProgressBar()
{
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // The range 0 to 1 with value 0 draws an empty bar; in Qt a range of 0 to 0 would draw the
    // moving busy indicator instead.
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    ProgressBar1->setMaximumHeight(14);
    ProgressBar1->setTextVisible(false);
    // The cast relies on the constructor having installed a QVBoxLayout as the window's top
    // layout. Replacing that layout type means changing this line too.
    static_cast<QVBoxLayout*>(layout())->addWidget(ProgressBar1);
}

// Sets value and maximum to the same number, so the bar jumps to full when a run has ended;
// nothing moves it during the run. Windows that never called addProgressBar() have no bar, and the
// call does nothing there.
void BooksReportWindow::showDone(int steps)
{
    if (ProgressBar1) {
        ProgressBar1->setRange(0, steps);
        ProgressBar1->setValue(steps);
    }
}

BooksReportWindow::~BooksReportWindow() = default;

// Gives the window its from and to dates and the period box. Needs m_filters, so it can only run
// after the base constructor. The balance sheet does not call it, since it has a single cut-off
// date.
void BooksReportWindow::addRangeInputs()
{
    const PeriodInputs p = makePeriodInputs(this, m_dm.state().serverToday);
    ComboBox_sd = p.period;
    DateTimePicker1 = p.from;
    DateTimePicker2 = p.to;
    // The default start is the first of the month of the server's date, not the client's: with
    // serverToday at 2024-03-17 it becomes 2024-03-01. The end date keeps what makePeriodInputs()
    // gave it.
    const QDate today = m_dm.state().serverToday;
    DateTimePicker1->setDate(QDate(today.year(), today.month(), 1));
    m_filters->addWidget(new QLabel(QStringLiteral("日期范围："), this));
    m_filters->addWidget(DateTimePicker1);
    m_filters->addWidget(new QLabel(QStringLiteral("至"), this));
    m_filters->addWidget(DateTimePicker2);
    m_filters->addWidget(ComboBox_sd);
}

// Mind the argument order: this helper takes size before width, while createRuntimeField() takes
// width before size. textField("ZY", ..., 50, 30) therefore makes a field of size 50 shown 30
// wide.
void BooksReportWindow::textField(const QString& name, const QString& label, int size, int width, bool visible)
{
    ClientDataSet1->createRuntimeField(name, label, visible, width, size, 1);
}

// The two-decimal format is set as a display format, apart from the value; put() hands over the
// decimal as the ledger computed it.
void BooksReportWindow::amountField(const QString& name, const QString& label, bool visible)
{
    ClientDataSet1->createRuntimeField(name, label, visible, 10, 0, 8);
    ClientDataSet1->setDisplayFormat(name, QStringLiteral("0.00"));
}

// An invalid date becomes an empty string, so a report that never sets one of its dates prints a
// blank there.
QString BooksReportWindow::dateText(const QDate& d) const
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// Runs a piece of database work under the wait cursor and turns its failure into a message and a
// false result. Callers fill a local variable inside the work and return on false, so the rows,
// dates and title of the previous run stay on screen unchanged.
bool BooksReportWindow::guarded(const std::function<void()>& work)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    try {
        work();
    } catch (const books::BooksError& e) {
        // Errors raised by the accounting rules are shown in their own words; database errors get
        // the "query failed" prefix. Other exception types are not handled here.
        error = e.message();
    } catch (const db::DbError& e) {
        error = QStringLiteral("查询失败！原因：") + e.message();
    }
    // The cursor is restored before the message opens, otherwise the message box would sit under
    // the wait cursor.
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty())
        m_ui.message(kHint, error, MsgIcon::Warning);
    return error.isEmpty();
}

// Supplies the named values that a print template can refer to. printJob() calls it on the
// template route only; the plain table gets its dates through tableOptions(). Reports with further
// variables define their own version.
void BooksReportWindow::setVariables(print::PrintJob& job) const
{
    job.setVariable(QStringLiteral("起始日期"), dateText(m_from));
    job.setVariable(QStringLiteral("截止日期"), dateText(m_to));
}

// Builds the printout in one of two ways: from the print format found under m_printKey, or, when
// there is none, as a plain table of the record set. The preview pointer may be null when the
// caller does not need the answer.
std::unique_ptr<print::PrintJob> BooksReportWindow::printJob(bool* preview)
{
    print::PrintFormats formats(m_dm.main(), m_dm.state(), m_dm.home(), m_dm.printFormatIni());
    print::ResolvedFormat resolved;
    std::optional<print::ReportTemplate> tpl = formats.loadReportPrintFormat(m_printKey, &resolved);
    // Without a format the answer is always a preview; with one, the format's own flag decides.
    if (preview)
        *preview = !tpl || resolved.preview;
    if (tpl) {
        auto job = std::make_unique<print::PrintJob>(std::move(*tpl));
        job->addRecordSet(QStringLiteral("DS_ZB"), *ClientDataSet1);
        job->setVariable(QStringLiteral("TITLE"), printTitle());
        setVariables(*job);
        return job;
    }
    print::TableOptions o = tableOptions();
    // The title is set here after tableOptions() returns, so a report's tableOptions() need not
    // set one, and a title it did set would be overwritten.
    o.title = printTitle();
    // Moves the set to its first row before the table source is built, which also moves the
    // current row in the window.
    ClientDataSet1->first();
    return print::tableJob(std::make_shared<print::RecordSetSource>(*ClientDataSet1), o);
}

void BooksReportWindow::tbPrintClick()
{
    // Stops before the first successful run. This matters for the two statements, whose grids
    // already show definition lines on opening although there are no figures to print.
    if (!hasResult())
        return;
    try {
        // A print format without its preview flag prints one copy at once.
        bool preview = true;
        std::unique_ptr<print::PrintJob> job = printJob(&preview);
        // Three outcomes: a preview opens; a direct print succeeds and is confirmed; or
        // printDocument() returns false and no success message appears.
        if (preview)
            print::showPrintout(*job, true, 1, this, &m_ui);
        else if (print::printDocument(*job, this, 1, false, nullptr, &m_ui))
            m_ui.message(kHint, QStringLiteral("打印完成！"), MsgIcon::Information);
    } catch (const std::exception& e) {
        // std::exception is caught here, wider than in guarded(), because building and printing a
        // document can fail for reasons other than the database.
        m_ui.message(kHint, db::failureText(e), MsgIcon::Warning);
    }
}

void BooksReportWindow::tbPrintFormatClick()
{
    // Uses the same key that printJob() loads by, so the format set up here is the one the next
    // printout picks up. It needs no result, so a format can be arranged before the first run.
    print::openPrintFormatSetup(m_dm, m_ui, QStringLiteral("BB"), m_printKey, this);
}

void BooksReportWindow::tbDCClick()
{
    if (hasResult())
        exportToExcel(*ClientDataSet1, printTitle(), m_ui, this, QStringLiteral("黑体"), 18);
}

// --- the account tree ---------------------------------------------------------------------

void fillAccountTree(QTreeWidget* tree, bool withAll)
{
    // Each node carries its data in custom roles: UserRole holds the code used to choose or filter
    // accounts, UserRole + 1 the key that loadAccountChildren() queries by, and UserRole + 2 the
    // mark that the node was already asked for. The first two differ for an account (code and id)
    // but are equal for a class root.
    tree->clear();
    tree->setHeaderHidden(true);
    tree->setIndentation(19);
    if (withAll) {
        auto* all = new QTreeWidgetItem(tree, {QStringLiteral("全部")});
        // "%" is the code that TFormZW_KMYEB::ComboBox1Change() reads as "no restriction". The
        // node gets no query key, so loadAccountChildren() stops at its empty path and it never
        // gains children.
        all->setData(0, Qt::UserRole, QStringLiteral("%"));
    }
    static const char* const classes[] = {"资产类", "负债类", "权益类", "成本类", "损益类"};
    // The class number is both the code and the query key: i = 0 gives the node "1.资产类科目" with "1"
    // in both roles. As a code it also works as a prefix, since the balance filter compares the
    // start of the account code.
    for (int i = 0; i < 5; ++i) {
        const QString no = QString::number(i + 1);
        auto* root = new QTreeWidgetItem(
            tree, {no + QStringLiteral(".") + QString::fromUtf8(classes[i]) + QStringLiteral("科目")});
        root->setData(0, Qt::UserRole, no);
        root->setData(0, Qt::UserRole + 1, no);
        // Forces an expander on a root that has no children yet. Without it there would be nothing
        // to open, and itemExpanded, which triggers the loading, could not come from the root's
        // arrow.
        root->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    // Selects 全部 when it was added, otherwise the first class. The windows connect their selection
    // handlers after this, so this first selection does not reach them.
    tree->setCurrentItem(tree->topLevelItem(0));
}

// Loads one level of accounts below a node on first use, then opens it. It is reached from both a
// click and an expansion, so it must tolerate repeated calls for the same node.
void loadAccountChildren(db::Database& db, QTreeWidgetItem* node)
{
    if (!node || node->childCount() > 0 || node->data(0, Qt::UserRole + 2).toBool())
        return;
    // Marked before the query, and needed besides the child count: a node that turns out to have
    // no children would otherwise be queried again on each click. It also ends the nested call
    // that setExpanded() below causes through itemExpanded.
    node->setData(0, Qt::UserRole + 2, true);
    const QString path = node->data(0, Qt::UserRole + 1).toString();
    if (path.isEmpty())
        return;
    for (const bills::AccountNode& a : bills::childAccounts(db, path)) {
        auto* child = new QTreeWidgetItem(node, {a.code + QStringLiteral(".") + a.name});
        child->setData(0, Qt::UserRole, a.code);
        child->setData(0, Qt::UserRole + 1, a.id);
        // A leaf account shows no expander.
        const bool parent = !bills::isLeafAccount(db, a.id);
        child->setChildIndicatorPolicy(parent ? QTreeWidgetItem::ShowIndicator
                                              : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    }
    // The roots start with a forced expander, which has to be taken away once the query shows that
    // nothing is below.
    if (node->childCount() == 0)
        node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
    node->setExpanded(true);
}

namespace {

// The lambda keeps a reference to the database, which must therefore outlive the owner. The owner
// is the connection's context object, so the connection ends with the window.
QTreeWidget* accountTree(QWidget* owner, db::Database& db, bool withAll)
{
    auto* tree = new QTreeWidget(owner);
    tree->setObjectName(QStringLiteral("tv_km"));
    tree->setMinimumWidth(180);
    tree->setMaximumWidth(240);
    fillAccountTree(tree, withAll);
    QObject::connect(tree, &QTreeWidget::itemExpanded, owner, [&db](QTreeWidgetItem* item) { loadAccountChildren(db, item); });
    return tree;
}

} // namespace

// --- 总账 / 明细账 ---------------------------------------------------------------------------

TFormZW_ZZ::TFormZW_ZZ(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent, bool detail)
    : BooksReportWindow(dm, ui, host, detail ? QStringLiteral("TFormZW_MXZ") : QStringLiteral("TFormZW_ZZ"),
                        detail ? QStringLiteral("明细账") : QStringLiteral("总账"),
                        detail ? QStringLiteral("ZW102") : QStringLiteral("ZW101"), parent),
      m_detail(detail)
{
    // One class serves both ledgers: detail selects the window class, caption, print key and extra
    // columns, and m_detail repeats the choice in the request and when the rows are filled.
    tbHZ = ToolBar1->addAction(QStringLiteral("汇总[&H]"), this, &TFormZW_ZZ::tbHZClick);
    tbFzhs = ToolBar1->addAction(QStringLiteral("辅助核算[&F]"), this, &TFormZW_ZZ::tbFzhsClick);
    tbPrint = ToolBar1->addAction(QStringLiteral("打印[&P]"), this, &TFormZW_ZZ::tbPrintClick);
    tbPrintFormat = ToolBar1->addAction(QStringLiteral("格式[&G]"), this, &TFormZW_ZZ::tbPrintFormatClick);
    tbDC = ToolBar1->addAction(QStringLiteral("导出[&O]"), this, &TFormZW_ZZ::tbDCClick);
    tbExit = ToolBar1->addAction(QStringLiteral("退出[&E]"), this, &QWidget::close);
    addRangeInputs();
    lbKMMC = new QLabel(QStringLiteral("会计科目："), this);
    lbKMMC->setObjectName(QStringLiteral("lbKMMC"));
    m_filters->addSpacing(16);
    m_filters->addWidget(lbKMMC, 1);

    addProgressBar();
    // No 全部 node here, because a ledger is requested for one account at a time.
    tv_km = accountTree(this, dm.main(), false);
    tv_km->setToolTip(QStringLiteral("双击 => 选择辅助核算"));
    // One click does two things: currentItemChanged first stores the account, then itemClicked
    // loads its children. A double click goes on to the choice of an auxiliary item for the
    // account just selected.
    connect(tv_km, &QTreeWidget::currentItemChanged, this, [this] { tv_kmChange(); });
    connect(tv_km, &QTreeWidget::itemClicked, this, [this] { tv_kmClick(); });
    connect(tv_km, &QTreeWidget::itemDoubleClicked, this, [this] { tbFzhsClick(); });
    m_body->addWidget(tv_km);
    m_body->addWidget(DBGridEh1, 1);

    ClientDataSet1->createRuntimeField(QStringLiteral("RQ"), QStringLiteral("日期"), true, 10, 10, 9);
    // PZH here and DJMC and DJID below exist only in the detail ledger; tbHZClick() writes them
    // under the same condition, and the two places must change together.
    if (detail)
        textField(QStringLiteral("PZH"), QStringLiteral("凭证编号"), 20, 14);
    textField(QStringLiteral("ZY"), QStringLiteral("摘要"), 50, 30);
    amountField(QStringLiteral("JFJE"), QStringLiteral("借方金额"));
    amountField(QStringLiteral("DFJE"), QStringLiteral("贷方金额"));
    textField(QStringLiteral("FX"), QStringLiteral("方向"), detail ? 6 : 10, 4);
    amountField(QStringLiteral("YE"), QStringLiteral("余额"));
    if (detail) {
        textField(QStringLiteral("DJMC"), QStringLiteral("原始单据|类型"), 20, 10);
        textField(QStringLiteral("DJID"), QStringLiteral("原始单据|编号"), 20, 14);
    }
    ClientDataSet1->openEmpty();
    DBGridEh1->setRecordSet(ClientDataSet1);
    if (detail) {
        DBGridEh1->setToolTip(QStringLiteral("双击 － 打开原始单据"));
        DBGridEh1->setButtonColumn(QStringLiteral("PZH"));
        connect(DBGridEh1, &DataGrid::buttonClicked, this, [this](int row, const QString&) { openVoucher(row); });
        // The zero timer lets the view finish handling the double click before another window is
        // opened from it. With this window as the timer's context, the call is dropped if the
        // window is destroyed first.
        connect(DBGridEh1->view(), &QTableView::doubleClicked, this,
                [this] { QTimer::singleShot(0, this, [this] { DBGridEh1DblClick(); }); });
    }
    // The tree chose its first node before the signals were connected, so the starting account has
    // to be derived by hand.
    tv_kmChange();
}

void TFormZW_ZZ::tv_kmChange()
{
    QTreeWidgetItem* item = tv_km->currentItem();
    // Only nodes with a parent are accounts. Selecting the root "1" leaves m_account empty, while
    // selecting an account below it, say 1001, stores "1001".
    m_account = item && item->parent() ? item->data(0, Qt::UserRole).toString() : QString();
    // The auxiliary item was chosen for the previous account and may not even be of a kind the new
    // one uses, so any change of node drops it.
    m_item = {};
}

void TFormZW_ZZ::tv_kmClick()
{
    loadAccountChildren(m_dm.main(), tv_km->currentItem());
}

void TFormZW_ZZ::tbFzhsClick()
{
    if (m_account.isEmpty())
        return;
    std::optional<books::Account> a;
    // Leaves on either outcome: the query failed, which guarded() has reported, or it ran and
    // found no such account.
    if (!guarded([&] { a = books::Ledgers(m_dm.main()).account(m_account); }) || !a)
        return;
    // Translates the account's auxiliary kind into the code chooseAuxItem() expects. A new kind
    // needs an entry here, or kinds.value() hands the picker an empty code.
    static const QHash<books::AuxItem::Kind, QString> kinds{{books::AuxItem::Kind::Partner, QStringLiteral("DW")},
                                                            {books::AuxItem::Kind::Warehouse, QStringLiteral("CK")},
                                                            {books::AuxItem::Kind::Department, QStringLiteral("BM")},
                                                            {books::AuxItem::Kind::Employee, QStringLiteral("YG")}};
    const books::AuxItem::Kind kind = books::Ledgers::auxKind(*a);
    // An account kept without an auxiliary kind offers nothing to choose, so the button and the
    // double click quietly do nothing.
    if (kind == books::AuxItem::Kind::None)
        return;
    // The picker works on copies. m_item changes only when it returns true, so a cancelled choice
    // keeps the earlier one. The new item has no effect on the rows until the next 汇总.
    QString code = m_item.code, name = m_item.name;
    if (chooseAuxItem(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, code, name, kinds.value(kind), code))
        m_item = {kind, code, name};
}

void TFormZW_ZZ::tbHZClick()
{
    books::Ledger ledger;
    // Fixes account, item and dates once; the same request is used for the query and for m_from
    // and m_to, so the printed period belongs to the rows shown.
    const books::LedgerRequest request{m_account, m_item, DateTimePicker1->date(), DateTimePicker2->date(), m_detail};
    if (!guarded([&] { ledger = books::Ledgers(m_dm.main()).ledger(request); }))
        return;
    m_from = request.from;
    m_to = request.to;
    m_accountName = ledger.accountName;
    // This title serves the window, the printout and the export. An account named 现金 gives 【现金】总账,
    // or 【现金】明细账 in the detail ledger.
    setPrintTitle(QStringLiteral("【") + m_accountName + (m_detail ? QStringLiteral("】明细账") : QStringLiteral("】总账")));
    setWindowTitle(printTitle());
    lbKMMC->setText(QStringLiteral("会计科目：") + m_accountName);
    RecordSet& s = *ClientDataSet1;
    s.clearRows();
    {
        // The inner braces matter: the batch ends with them, before first() moves to the top row.
        RecordSet::Batch batch(s);
        for (const books::LedgerRow& r : ledger.rows) {
            const int row = s.appendRow();
            // Ledger rows may come without a date, and those keep the field unset. A valid date is
            // stored as midnight of that day.
            if (r.date.isValid())
                s.setValue(row, QStringLiteral("RQ"), QDateTime(r.date, QTime(0, 0)));
            if (m_detail) {
                putText(s, row, QStringLiteral("PZH"), r.voucher);
                putText(s, row, QStringLiteral("DJMC"), r.sourceName);
                putText(s, row, QStringLiteral("DJID"), r.sourceBill);
            }
            putText(s, row, QStringLiteral("ZY"), r.summary);
            put(s, row, QStringLiteral("JFJE"), r.debit);
            put(s, row, QStringLiteral("DFJE"), r.credit);
            putText(s, row, QStringLiteral("FX"), r.side);
            put(s, row, QStringLiteral("YE"), r.balance);
        }
    }
    s.first();
    // Any positive number would do, since showDone() uses it as both maximum and value.
    showDone(3);
    markRan();
}

void TFormZW_ZZ::openVoucher(int row)
{
    // Rows without a voucher number have nothing to open, and without a host no window can be
    // opened; both cases end silently.
    const QString id = ClientDataSet1->row(row).text(QStringLiteral("PZH"));
    if (m_host && !id.isEmpty())
        m_host->openBillByType(QStringLiteral("记账凭证"), id);
}

void TFormZW_ZZ::DBGridEh1DblClick()
{
    // Works on the current record, which is invalid when the ledger is empty. Unlike the button in
    // the voucher column it opens the source bill, and it needs both its type and its number.
    const RecordRow r = ClientDataSet1->current();
    if (!r.isValid() || !m_host)
        return;
    const QString type = r.text(QStringLiteral("DJMC")), bill = r.text(QStringLiteral("DJID"));
    if (!type.isEmpty() && !bill.isEmpty())
        m_host->openBillByType(type, bill);
}

print::TableOptions TFormZW_ZZ::tableOptions() const
{
    print::TableOptions o;
    // The period comes from the last successful run, so changing the date inputs afterwards does
    // not alter the printed header.
    o.pageHeader = QStringLiteral("日期:") + dateText(m_from) + QStringLiteral("至") + dateText(m_to);
    o.pageFooter = QStringLiteral("打印日期：") + dateText(m_dm.state().serverToday);
    o.headerAlignment = 0;
    o.titleAlignment = 1;
    return o;
}

void TFormZW_ZZ::setVariables(print::PrintJob& job) const
{
    // The base adds the two dates first; leaving this call out would drop them from the template.
    BooksReportWindow::setVariables(job);
    job.setVariable(QStringLiteral("会计科目"), m_accountName);
}

// --- 科目余额表 -------------------------------------------------------------------------------

TFormZW_KMYEB::TFormZW_KMYEB(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : BooksReportWindow(dm, ui, host, QStringLiteral("TFormZW_KMYEB"), QStringLiteral("科目余额表"),
                        QStringLiteral("ZW201"), parent)
{
    tbHZ = ToolBar1->addAction(QStringLiteral("汇总[&H]"), this, &TFormZW_KMYEB::tbHZClick);
    tbPrint = ToolBar1->addAction(QStringLiteral("打印[&P]"), this, &TFormZW_KMYEB::tbPrintClick);
    tbPrintFormat = ToolBar1->addAction(QStringLiteral("格式[&G]"), this, &TFormZW_KMYEB::tbPrintFormatClick);
    tbDC = ToolBar1->addAction(QStringLiteral("导出[&O]"), this, &TFormZW_KMYEB::tbDCClick);
    tbExit = ToolBar1->addAction(QStringLiteral("退出[&E]"), this, &QWidget::close);
    addRangeInputs();
    m_filters->addSpacing(16);
    m_filters->addWidget(new QLabel(QStringLiteral("科目级别："), this));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    // Index 2 is the entry "3", the deepest level offered, so the table opens with the least
    // hidden.
    ComboBox1->setCurrentIndex(2);
    m_filters->addWidget(ComboBox1);
    m_filters->addStretch(1);

    tv_km = accountTree(this, dm.main(), true);
    connect(tv_km, &QTreeWidget::itemClicked, this, [this] { loadAccountChildren(m_dm.main(), tv_km->currentItem()); });
    // Both selections only change the filter over rows already loaded, without a new query. They
    // are connected after the tree and the box have their starting values, so building the window
    // does not run the filter.
    connect(tv_km, &QTreeWidget::currentItemChanged, this, [this] { ComboBox1Change(); });
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
    m_body->addWidget(tv_km);
    m_body->addWidget(DBGridEh1, 1);

    textField(QStringLiteral("KMBM"), QStringLiteral("科目编码"), 20, 10);
    textField(QStringLiteral("KMMC"), QStringLiteral("科目名称"), 50, 30);
    // KMFX and KMCC are hidden. KMCC must still be filled, because the level filter reads it.
    textField(QStringLiteral("KMFX"), QString(), 2, 2, false);
    ClientDataSet1->createRuntimeField(QStringLiteral("KMCC"), QString(), false, 0, 0, 3);
    const char* const groups[] = {"年初余额", "期初发生", "期初余额", "本期发生", "期末余额", "本年累计"};
    const char* const names[] = {"NCYE", "QCFS", "QCYE", "BQFS", "QMYE", "BNLJ"};
    // The arrays run in parallel: i = 0 gives NCYE_JF under "年初余额|借方" and NCYE_DF under "年初余额|贷方".
    // A new group needs an entry in both arrays, a higher loop limit and its pair of amounts in
    // tbHZClick().
    for (int i = 0; i < 6; ++i) {
        const QString g = QString::fromUtf8(groups[i]);
        amountField(QLatin1String(names[i]) + QStringLiteral("_JF"), g + QStringLiteral("|借方"));
        amountField(QLatin1String(names[i]) + QStringLiteral("_DF"), g + QStringLiteral("|贷方"));
    }
    ClientDataSet1->openEmpty();
    DBGridEh1->setRecordSet(ClientDataSet1);
}

void TFormZW_KMYEB::tbHZClick()
{
    QList<books::BalanceRow> rows;
    const QDate from = DateTimePicker1->date(), to = DateTimePicker2->date();
    // The whole table is fetched whatever the tree and the level box say; they restrict the view
    // afterwards.
    if (!guarded([&] { rows = books::Ledgers(m_dm.main()).balanceTable(from, to); }))
        return;
    m_from = from;
    m_to = to;
    RecordSet& s = *ClientDataSet1;
    // Lifted during the refill, as rows are appended first and given their code and level later.
    // ComboBox1Change() puts the filter back when the rows are complete.
    s.setFilter({});
    s.clearRows();
    {
        RecordSet::Batch batch(s);
        for (const books::BalanceRow& r : rows) {
            const int row = s.appendRow();
            putText(s, row, QStringLiteral("KMBM"), r.code);
            putText(s, row, QStringLiteral("KMMC"), r.name);
            putText(s, row, QStringLiteral("KMFX"), r.side);
            s.setValue(row, QStringLiteral("KMCC"), qint64(r.level));
            // Ties each field name to its amount by pointer, so that a single loop can write the
            // row. The names must match those the constructor puts together from group and suffix.
            const std::pair<const char*, const Amount*> amounts[] = {
                {"NCYE_JF", &r.yearStartDebit}, {"NCYE_DF", &r.yearStartCredit}, {"QCFS_JF", &r.beforeDebit},
                {"QCFS_DF", &r.beforeCredit},   {"QCYE_JF", &r.openingDebit},    {"QCYE_DF", &r.openingCredit},
                {"BQFS_JF", &r.periodDebit},    {"BQFS_DF", &r.periodCredit},    {"QMYE_JF", &r.closingDebit},
                {"QMYE_DF", &r.closingCredit},  {"BNLJ_JF", &r.yearDebit},       {"BNLJ_DF", &r.yearCredit}};
            for (const auto& [field, amount] : amounts)
                put(s, row, QLatin1String(field), *amount);
        }
    }
    // Comes before first(), so that the row made current is chosen with the filter in force.
    ComboBox1Change();
    s.first();
    markRan();
}

void TFormZW_KMYEB::ComboBox1Change()
{
    QTreeWidgetItem* item = tv_km->currentItem();
    const QString code = item ? item->data(0, Qt::UserRole).toString() : QStringLiteral("%");
    const int level = ComboBox1->currentText().toInt();
    // Code and level are captured by value because the filter is still used after this method has
    // returned. A row passes if its KMCC is below the chosen level: choice 2 keeps 0 and 1 and
    // hides 2. The code is matched as a prefix, so node 1001 keeps 1001 and 100101 but not 1002.
    ClientDataSet1->setFilter([code, level](const RecordRow& r) {
        return r.integer(QStringLiteral("KMCC")) < level
            && (code == QStringLiteral("%") || r.text(QStringLiteral("KMBM")).startsWith(code));
    });
}

print::TableOptions TFormZW_KMYEB::tableOptions() const
{
    print::TableOptions o;
    o.pageHeader = QStringLiteral("日期:") + dateText(m_from) + QStringLiteral("至") + dateText(m_to);
    o.pageFooter = QStringLiteral("打印日期：") + dateText(m_dm.state().serverToday);
    o.headerAlignment = 0;
    o.titleAlignment = 1;
    return o;
}

// --- 科目试算平衡表 -----------------------------------------------------------------------------

TFormZW_KMSSPHB::TFormZW_KMSSPHB(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : BooksReportWindow(dm, ui, host, QStringLiteral("TFormZW_KMSSPHB"), QStringLiteral("科目试算平衡表"),
                        QStringLiteral("ZW202"), parent)
{
    tbHZ = ToolBar1->addAction(QStringLiteral("汇总[&H]"), this, &TFormZW_KMSSPHB::tbHZClick);
    tbPrint = ToolBar1->addAction(QStringLiteral("打印[&P]"), this, &TFormZW_KMSSPHB::tbPrintClick);
    tbPrintFormat = ToolBar1->addAction(QStringLiteral("格式[&G]"), this, &TFormZW_KMSSPHB::tbPrintFormatClick);
    tbDC = ToolBar1->addAction(QStringLiteral("导出[&O]"), this, &TFormZW_KMSSPHB::tbDCClick);
    tbExit = ToolBar1->addAction(QStringLiteral("退出[&E]"), this, &QWidget::close);
    addRangeInputs();
    m_filters->addStretch(1);
    m_body->addWidget(DBGridEh1, 1);
    textField(QStringLiteral("KMBM"), QStringLiteral("科目|编码"), 20, 10);
    textField(QStringLiteral("KMMC"), QStringLiteral("科目|名称"), 30, 20);
    // FX is filled by each run but has no visible column.
    textField(QStringLiteral("FX"), QString(), 2, 2, false);
    amountField(QStringLiteral("QCJFYE"), QStringLiteral("期初余额|借方"));
    amountField(QStringLiteral("QCDFYE"), QStringLiteral("期初余额|贷方"));
    amountField(QStringLiteral("BQJFJE"), QStringLiteral("本期发生额|借方"));
    amountField(QStringLiteral("BQDFJE"), QStringLiteral("本期发生额|贷方"));
    amountField(QStringLiteral("QMJFYE"), QStringLiteral("期末余额|借方"));
    amountField(QStringLiteral("QMDFYE"), QStringLiteral("期末余额|贷方"));
    ClientDataSet1->openEmpty();
    DBGridEh1->setRecordSet(ClientDataSet1);
}

void TFormZW_KMSSPHB::tbHZClick()
{
    QList<books::TrialRow> rows;
    const QDate from = DateTimePicker1->date(), to = DateTimePicker2->date();
    // There is no tree or level choice here, so the query depends on the two dates alone and its
    // rows are shown unfiltered.
    if (!guarded([&] { rows = books::Ledgers(m_dm.main()).trialBalance(from, to); }))
        return;
    m_from = from;
    m_to = to;
    RecordSet& s = *ClientDataSet1;
    s.clearRows();
    {
        RecordSet::Batch batch(s);
        for (const books::TrialRow& r : rows) {
            const int row = s.appendRow();
            putText(s, row, QStringLiteral("KMBM"), r.code);
            putText(s, row, QStringLiteral("KMMC"), r.name);
            putText(s, row, QStringLiteral("FX"), r.side);
            put(s, row, QStringLiteral("QCJFYE"), r.openingDebit);
            put(s, row, QStringLiteral("QCDFYE"), r.openingCredit);
            put(s, row, QStringLiteral("BQJFJE"), r.periodDebit);
            put(s, row, QStringLiteral("BQDFJE"), r.periodCredit);
            put(s, row, QStringLiteral("QMJFYE"), r.closingDebit);
            put(s, row, QStringLiteral("QMDFYE"), r.closingCredit);
        }
    }
    s.first();
    markRan();
}

print::TableOptions TFormZW_KMSSPHB::tableOptions() const
{
    print::TableOptions o;
    o.pageHeader = QStringLiteral("日期范围:") + dateText(m_from) + QStringLiteral("至") + dateText(m_to);
    o.headerAlignment = 0;
    o.titleAlignment = 0;
    // Landscape gives more room to the eight visible columns, six of them amounts.
    o.landscape = true;
    return o;
}

// --- 利润表 ------------------------------------------------------------------------------------

TFormZW_LRB::TFormZW_LRB(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : BooksReportWindow(dm, ui, host, QStringLiteral("TFormZW_LRB"), QStringLiteral("利润表"), QStringLiteral("ZW301"),
                        parent)
{
    tbHZ = ToolBar1->addAction(QStringLiteral("汇总[&H]"), this, &TFormZW_LRB::tbHZClick);
    tbDC = ToolBar1->addAction(QStringLiteral("导出[&O]"), this, &TFormZW_LRB::tbDCClick);
    tbPrint = ToolBar1->addAction(QStringLiteral("打印[&P]"), this, &TFormZW_LRB::tbPrintClick);
    tbPrintFormat = ToolBar1->addAction(QStringLiteral("格式[&G]"), this, &TFormZW_LRB::tbPrintFormatClick);
    tbDefine = ToolBar1->addAction(QStringLiteral("定义[&D]"), this, &TFormZW_LRB::tbDefineClick);
    tbExit = ToolBar1->addAction(QStringLiteral("退出[&E]"), this, &QWidget::close);
    addRangeInputs();
    m_filters->addStretch(1);
    m_body->addWidget(DBGridEh1, 1);
    addProgressBar();
    textField(QStringLiteral("XM"), QStringLiteral("项目"), 50, 36);
    ClientDataSet1->createRuntimeField(QStringLiteral("HC"), QStringLiteral("行次"), true, 6, 0, 3);
    amountField(QStringLiteral("BQ"), QStringLiteral("本期数"));
    amountField(QStringLiteral("LJ"), QStringLiteral("本年累计数"));
    textField(QStringLiteral("KMBM"), QStringLiteral("科目编码"), 20, 10, false);
    textField(QStringLiteral("YSF"), QStringLiteral("运算符"), 2, 4, false);
    ClientDataSet1->openEmpty();
    DBGridEh1->setRecordSet(ClientDataSet1);
    // Shows the statement's lines before any run, so the user sees its structure with whatever the
    // definition holds. markRan() is not called, so this view does not count as a result. If the
    // query fails, the list is empty and so is the grid.
    QList<books::IncomeLine> lines;
    guarded([&] { lines = books::Ledgers(m_dm.main()).incomeDefinition(); });
    show(lines);
}

void TFormZW_LRB::show(const QList<books::IncomeLine>& lines)
{
    RecordSet& s = *ClientDataSet1;
    s.clearRows();
    // The batch lasts until the method returns, so the caller's first() already works on the
    // finished rows.
    RecordSet::Batch batch(s);
    for (const books::IncomeLine& l : lines) {
        const int row = s.appendRow();
        putText(s, row, QStringLiteral("XM"), l.item);
        // Items without a line number or without figures keep those cells unset.
        putLine(s, row, QStringLiteral("HC"), l.line);
        put(s, row, QStringLiteral("BQ"), l.period);
        put(s, row, QStringLiteral("LJ"), l.year);
        putText(s, row, QStringLiteral("KMBM"), l.account);
        putText(s, row, QStringLiteral("YSF"), l.op);
    }
}

void TFormZW_LRB::tbHZClick()
{
    QList<books::IncomeLine> lines;
    const QDate from = DateTimePicker1->date(), to = DateTimePicker2->date();
    if (!guarded([&] { lines = books::Ledgers(m_dm.main()).incomeStatement(from, to); }))
        return;
    m_from = from;
    m_to = to;
    show(lines);
    ClientDataSet1->first();
    showDone(int(lines.size()));
    markRan();
}

void TFormZW_LRB::tbDefineClick()
{
    // The dialog is modal and works on its own record set. The rows in this window are not
    // reloaded when it closes.
    TFormZW_LRB_DY dialog(m_dm, m_ui, this);
    dialog.exec();
}

print::TableOptions TFormZW_LRB::tableOptions() const
{
    print::TableOptions o;
    o.pageHeader = QStringLiteral("日期范围:") + dateText(m_from) + QStringLiteral("至") + dateText(m_to);
    o.pageFooter = QStringLiteral("打印日期：") + dateText(m_dm.state().serverToday);
    o.headerAlignment = 0;
    o.titleAlignment = 0;
    return o;
}

void TFormZW_LRB::setVariables(print::PrintJob& job) const
{
    BooksReportWindow::setVariables(job);
    // Adds the company name beside the base's period, for templates that print who prepared the
    // statement.
    job.setVariable(QStringLiteral("编制单位"), m_dm.state().companyName);
}

// --- 资产负债表 ---------------------------------------------------------------------------------

TFormZW_ZCFZB::TFormZW_ZCFZB(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : BooksReportWindow(dm, ui, host, QStringLiteral("TFormZW_ZCFZB"), QStringLiteral("资产负债表"),
                        QStringLiteral("ZW302"), parent)
{
    tbHZ = ToolBar1->addAction(QStringLiteral("汇总[&H]"), this, &TFormZW_ZCFZB::tbHZClick);
    tbDC = ToolBar1->addAction(QStringLiteral("导出[&O]"), this, &TFormZW_ZCFZB::tbDCClick);
    tbPrint = ToolBar1->addAction(QStringLiteral("打印[&P]"), this, &TFormZW_ZCFZB::tbPrintClick);
    tbPrintFormat = ToolBar1->addAction(QStringLiteral("格式[&G]"), this, &TFormZW_ZCFZB::tbPrintFormatClick);
    tbDefine = ToolBar1->addAction(QStringLiteral("定义[&D]"), this, &TFormZW_ZCFZB::tbDefineClick);
    tbSZBL = ToolBar1->addAction(QStringLiteral("表栏[&B]"), this, &TFormZW_ZCFZB::tbSZBLClick);
    tbExit = ToolBar1->addAction(QStringLiteral("退出[&E]"), this, &QWidget::close);
    m_filters->addWidget(new QLabel(QStringLiteral("截止日期："), this));
    // A balance sheet is drawn up for one day, so this window creates its own single date input,
    // starting at the server's date.
    DateTimePicker1 = new QDateEdit(dm.state().serverToday, this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DateTimePicker1->setCalendarPopup(true);
    m_filters->addWidget(DateTimePicker1);
    m_filters->addStretch(1);
    m_body->addWidget(DBGridEh1, 1);
    // Each record holds two independent lines side by side, told apart by the suffix: 1 for assets
    // on the left, 2 for liabilities and equity on the right. show() writes with the same
    // suffixes.
    for (const QString& n : {QStringLiteral("1"), QStringLiteral("2")}) {
        textField(QStringLiteral("KMMC") + n, n == QStringLiteral("1") ? QStringLiteral("资产") : QStringLiteral("负债及所有者权益"),
                  50, 22);
        ClientDataSet1->createRuntimeField(QStringLiteral("HC") + n, QStringLiteral("行次"), true, 5, 0, 3);
        amountField(QStringLiteral("NC") + n, QStringLiteral("年初数"));
        // The debit and credit movements are loaded with each sheet but start hidden.
        amountField(QStringLiteral("JF") + n, QStringLiteral("借方发生额"), false);
        amountField(QStringLiteral("DF") + n, QStringLiteral("贷方发生额"), false);
        amountField(QStringLiteral("YE") + n, QStringLiteral("期末数"));
    }
    ClientDataSet1->openEmpty();
    DBGridEh1->setRecordSet(ClientDataSet1);
    // Applied after the grid has its record set, as the layout concerns its columns. A failure is
    // reported and the window goes on with the columns defined above.
    guarded([this] { DBGridEh1->applyGridLayout(m_dm.main(), m_dm.state(), objectName()); });
    QList<books::SheetRow> rows;
    guarded([&] { rows = books::Ledgers(m_dm.main()).sheetDefinition(); });
    show(rows);
}

void TFormZW_ZCFZB::show(const QList<books::SheetRow>& rows)
{
    RecordSet& s = *ClientDataSet1;
    s.clearRows();
    RecordSet::Batch batch(s);
    for (const books::SheetRow& r : rows) {
        const int row = s.appendRow();
        // Runs the same six writes for both halves; the right line's closing figure, for example,
        // goes to YE2. A half without figures keeps its amount cells unset.
        for (const auto& [n, l] : {std::pair<QString, const books::SheetLine*>{QStringLiteral("1"), &r.left},
                                   std::pair<QString, const books::SheetLine*>{QStringLiteral("2"), &r.right}}) {
            putText(s, row, QStringLiteral("KMMC") + n, l->name);
            putLine(s, row, QStringLiteral("HC") + n, l->line);
            put(s, row, QStringLiteral("NC") + n, l->yearStart);
            put(s, row, QStringLiteral("JF") + n, l->debit);
            put(s, row, QStringLiteral("DF") + n, l->credit);
            put(s, row, QStringLiteral("YE") + n, l->closing);
        }
    }
}

void TFormZW_ZCFZB::tbHZClick()
{
    QList<books::SheetRow> rows;
    const QDate cutOff = DateTimePicker1->date();
    if (!guarded([&] { rows = books::Ledgers(m_dm.main()).balanceSheet(cutOff); }))
        return;
    // Only the end date is stored, which is why this report's header and print variables do not
    // use m_from.
    m_to = cutOff;
    show(rows);
    ClientDataSet1->first();
    markRan();
}

void TFormZW_ZCFZB::tbDefineClick()
{
    TFormZW_ZCFZB_DY dialog(m_dm, m_ui, this);
    dialog.exec();
}

void TFormZW_ZCFZB::tbSZBLClick()
{
    // Uses the key under which the constructor loads the layout, so both refer to the same saved
    // columns.
    showGridSetup(*DBGridEh1, m_dm.main(), m_dm.state(), m_ui, objectName(), {}, this);
}

print::TableOptions TFormZW_ZCFZB::tableOptions() const
{
    print::TableOptions o;
    o.pageHeader = QStringLiteral("截止日期：") + dateText(m_to);
    o.headerAlignment = 0;
    o.titleAlignment = 0;
    o.landscape = true;
    return o;
}

void TFormZW_ZCFZB::setVariables(print::PrintJob& job) const
{
    // The base version is deliberately not called: it would also set a start date, which this
    // report does not have.
    job.setVariable(QStringLiteral("截止日期"), dateText(m_to));
    job.setVariable(QStringLiteral("编制单位"), m_dm.state().companyName);
}

// --- the definition dialogs ------------------------------------------------------------------------

StatementDefinitionDialog::StatementDefinitionDialog(TFormDM& dm, Interaction& ui, bool sheet, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_ui(ui), m_sheet(sheet)
{
    // One dialog serves both definitions. The sheet flag chooses names, size, fields and the calls
    // for loading and saving, so a field added on one side has to be followed through load and
    // save on that same side.
    setObjectName(sheet ? QStringLiteral("TFormZW_ZCFZB_DY") : QStringLiteral("TFormZW_LRB_DY"));
    setWindowTitle(sheet ? QStringLiteral("资产负债表定义") : QStringLiteral("利润表定义"));
    resize(sheet ? 960 : 640, 520);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbSave = bar->addAction(QStringLiteral("保存[&S]"), this, &StatementDefinitionDialog::tbSaveClick);
    tbExit = bar->addAction(QStringLiteral("退出[&E]"), this, &QDialog::reject);
    layout->addWidget(bar);
    SQL_ZB = new RecordSet(&ui, this);
    DBGridEh1 = new DataGrid(this);
    layout->addWidget(DBGridEh1, 1);
    EnterNavigator::install(this);

    RecordSet& s = *SQL_ZB;
    // Hidden, but needed on saving: it carries the id of the definition row that the edited values
    // belong to.
    s.createRuntimeField(QStringLiteral("ID"), QString(), false, 0, 0, 3);
    if (sheet) {
        for (const QString& n : {QStringLiteral("1"), QStringLiteral("2")}) {
            const QString g = n == QStringLiteral("1") ? QStringLiteral("资产类|") : QStringLiteral("负债及所有者权益类|");
            s.createRuntimeField(QStringLiteral("KMBM") + n, g + QStringLiteral("科目编码"), true, 14, 250, 1);
            s.createRuntimeField(QStringLiteral("KMMC") + n, g + QStringLiteral("科目名称"), true, 18, 50, 1);
            s.createRuntimeField(QStringLiteral("HC") + n, g + QStringLiteral("行次"), true, 5, 0, 3);
            s.createRuntimeField(QStringLiteral("GS") + n, g + QStringLiteral("计算公式"), true, 16, 250, 1);
        }
    } else {
        s.createRuntimeField(QStringLiteral("KMBM"), QStringLiteral("科目编码"), true, 12, 20, 1);
        s.createRuntimeField(QStringLiteral("XM"), QStringLiteral("项目"), true, 36, 50, 1);
        s.createRuntimeField(QStringLiteral("HC"), QStringLiteral("行次"), true, 6, 0, 3);
        s.createRuntimeField(QStringLiteral("YSF"), QStringLiteral("运算符"), true, 6, 2, 1);
    }
    s.openEmpty();
    // A failed query is reported and the dialog still opens, with the rows read so far or none.
    try {
        books::Ledgers l(dm.main());
        if (sheet) {
            for (const books::SheetRow& r : l.sheetDefinition()) {
                const int row = s.appendRow();
                s.setValue(row, QStringLiteral("ID"), qint64(r.id));
                for (const auto& [n, line] : {std::pair<QString, const books::SheetLine*>{QStringLiteral("1"), &r.left},
                                              std::pair<QString, const books::SheetLine*>{QStringLiteral("2"), &r.right}}) {
                    s.setValue(row, QStringLiteral("KMBM") + n, line->accounts);
                    s.setValue(row, QStringLiteral("KMMC") + n, line->name);
                    putLine(s, row, QStringLiteral("HC") + n, line->line);
                    s.setValue(row, QStringLiteral("GS") + n, line->formula);
                }
            }
        } else {
            for (const books::IncomeLine& line : l.incomeDefinition()) {
                const int row = s.appendRow();
                s.setValue(row, QStringLiteral("ID"), qint64(line.id));
                s.setValue(row, QStringLiteral("KMBM"), line.account);
                s.setValue(row, QStringLiteral("XM"), line.item);
                putLine(s, row, QStringLiteral("HC"), line.line);
                s.setValue(row, QStringLiteral("YSF"), line.op);
            }
        }
    } catch (const db::DbError& e) {
        ui.message(kHint, QStringLiteral("查询失败！原因：") + e.message(), MsgIcon::Warning);
    }
    // Marks the loaded rows as the unchanged state, so that filling the set does not count as an
    // edit by the user.
    s.acceptChanges();
    s.first();
    // The lines come with the account set: none is added or deleted here.
    s.beforeInsert([](RecordSet&, int) { return Verdict::refuse(); });
    // Both refusals are installed after the rows have been appended, so they apply to the user and
    // not to the loading above.
    s.beforeDelete([](RecordSet&, int) { return Verdict::refuse(); });
    // The operator exists only in the income statement. The test ignores surrounding blanks, so "
    // + " is accepted here and stored as "+" by tbSaveClick(); an empty value is allowed for lines
    // that take no part in a sum.
    if (!sheet)
        s.beforeChange({QStringLiteral("YSF")}, [](RecordSet&, const FieldChange& c) {
            const QString v = c.newValue.toString().trimmed();
            return v.isEmpty() || v == QStringLiteral("+") || v == QStringLiteral("-") || v == QStringLiteral("=")
                ? Verdict::accept()
                : Verdict::refuse(QStringLiteral("运算符只能是“+”、“-”或“=”！"));
        });
    DBGridEh1->setRecordSet(SQL_ZB);
    // The button columns are the account codes; the field name arrives in chooseAccount(), which
    // lets one handler serve both halves of the sheet.
    const QStringList buttons = sheet ? QStringList{QStringLiteral("KMBM1"), QStringLiteral("KMBM2")}
                                      : QStringList{QStringLiteral("KMBM")};
    for (const QString& f : buttons)
        DBGridEh1->setButtonColumn(f);
    connect(DBGridEh1, &DataGrid::buttonClicked, this, &StatementDefinitionDialog::chooseAccount);
}

void StatementDefinitionDialog::chooseAccount(int row, const QString& field)
{
    QString code, fullName;
    // The picked code replaces the whole content of the cell, including codes typed there before.
    // A cancelled picker leaves the cell alone.
    if (chooseAccountSubject(PickerContext{m_dm.main(), m_dm.state(), m_ui, this}, QStringLiteral("1"), {}, code,
                             fullName))
        SQL_ZB->setValue(row, field, code);
}

void StatementDefinitionDialog::tbSaveClick()
{
    hasPendingChanges(*SQL_ZB, this); // writes an open cell editor into the set
    const RecordSet& s = *SQL_ZB;
    // Turns a cell back into an optional line number: null and 0 both mean none, 12 stays 12. A
    // user can thus remove a number by clearing the cell or typing 0.
    auto line = [&s](int row, const QString& field) {
        const RecordRow r = s.row(row);
        return r.isNull(field) || r.integer(field) == 0 ? std::optional<int>() : std::optional<int>(int(r.integer(field)));
    };
    try {
        books::Ledgers l(m_dm.main());
        if (m_sheet) {
            // The complete definition is rebuilt from the set and handed over in one call, not
            // just the changed rows.
            QList<books::SheetRow> rows;
            for (int i = 0; i < s.rowCount(); ++i) {
                const RecordRow r = s.row(i);
                books::SheetRow d;
                d.id = int(r.integer(QStringLiteral("ID")));
                for (const auto& [n, part] : {std::pair<QString, books::SheetLine*>{QStringLiteral("1"), &d.left},
                                              std::pair<QString, books::SheetLine*>{QStringLiteral("2"), &d.right}}) {
                    // Codes and formulas are trimmed, but the name below is kept as typed, so
                    // leading blanks that indent an item survive.
                    part->accounts = r.text(QStringLiteral("KMBM") + n).trimmed();
                    part->name = r.text(QStringLiteral("KMMC") + n);
                    part->line = line(i, QStringLiteral("HC") + n);
                    part->formula = r.text(QStringLiteral("GS") + n).trimmed();
                }
                rows << d;
            }
            l.saveSheetDefinition(rows);
        } else {
            QList<books::IncomeLine> lines;
            for (int i = 0; i < s.rowCount(); ++i) {
                const RecordRow r = s.row(i);
                books::IncomeLine d;
                d.id = int(r.integer(QStringLiteral("ID")));
                d.account = r.text(QStringLiteral("KMBM")).trimmed();
                d.item = r.text(QStringLiteral("XM"));
                d.line = line(i, QStringLiteral("HC"));
                d.op = r.text(QStringLiteral("YSF")).trimmed();
                lines << d;
            }
            l.saveIncomeDefinition(lines);
        }
    } catch (const db::DbError& e) {
        m_ui.message(kHint, QStringLiteral("保存失败！原因：") + e.message(), MsgIcon::Warning);
        // Returns before acceptChanges(), so after a failed save the edits still count as pending
        // and can be saved again.
        return;
    }
    // Only now do the saved values become the unchanged state. The dialog stays open for further
    // edits.
    SQL_ZB->acceptChanges();
    m_ui.message(kHint, QStringLiteral("保存成功！"), MsgIcon::Information);
}

// --- registration ------------------------------------------------------------------------------

void registerLedgerWindows(WindowRegistry& registry)
{
    // Windows are created on request under their class name, the same string the ledger, balance
    // and statement constructors set as object name. The request must supply dm and ui, which are
    // dereferenced here; host is passed on as a pointer and tested before the ledger uses it.
    registry.registerWindow(QStringLiteral("TFormZW_ZZ"), [](const WindowRequest& r) -> QWidget* {
        return new TFormZW_ZZ(*r.dm, *r.ui, r.host, r.parent);
    });
    // The detail ledger is registered under its own name and class, although its behaviour comes
    // from the detail branches of the ledger window above.
    registry.registerWindow(QStringLiteral("TFormZW_MXZ"), [](const WindowRequest& r) -> QWidget* {
        return new TFormZW_MXZ(*r.dm, *r.ui, r.host, r.parent);
    });
    registry.registerWindow(QStringLiteral("TFormZW_KMYEB"), [](const WindowRequest& r) -> QWidget* {
        return new TFormZW_KMYEB(*r.dm, *r.ui, r.host, r.parent);
    });
    registry.registerWindow(QStringLiteral("TFormZW_KMSSPHB"), [](const WindowRequest& r) -> QWidget* {
        return new TFormZW_KMSSPHB(*r.dm, *r.ui, r.host, r.parent);
    });
    registry.registerWindow(QStringLiteral("TFormZW_LRB"), [](const WindowRequest& r) -> QWidget* {
        return new TFormZW_LRB(*r.dm, *r.ui, r.host, r.parent);
    });
    registry.registerWindow(QStringLiteral("TFormZW_ZCFZB"), [](const WindowRequest& r) -> QWidget* {
        return new TFormZW_ZCFZB(*r.dm, *r.ui, r.host, r.parent);
    });
}

} // namespace lc::reports
