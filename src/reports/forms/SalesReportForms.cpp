/*
 * Binds each sales report definition to a window or modal dialog and adds the controls that its
 * report needs. The ReportWindow subclasses pass a definition up and then work through the base's
 * hooks: maySum checks or tidies input before a run, addFilterValues puts the window's own choices
 * into the filters, afterSumming adjusts the fresh result and addPrintVariables feeds the print
 * format. Two dialogs are opened from a row of a result, the colour ranking from TFormXS102 and
 * the commission detail from TFormXS107. Values that a definition depends on are read before the
 * base is constructed, through delegating constructors. The registration at the end makes the
 * windows available by class name.
 */
#include "reports/forms/SalesReportForms.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/WindowRegistry.h"
#include "core/forms/DataGrid.h"
#include "core/Pickers.h"
#include "core/db/DbError.h"
#include "core/forms/FormHelpers.h"
#include "core/forms/SearchBar.h"
#include "engines/CommissionBands.h"
#include "platform/IniFile.h"
#include "print/PrintJob.h"
#include "print/TablePrint.h"
#include "reports/ReportLists.h"
#include "reports/SalesReports.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QRadioButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace lc::reports {

TFormXS001::TFormXS001(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : ReportWindow(salesOrderSummary(), dm, ui, host, parent)
{
}

TFormXS002::TFormXS002(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : ReportWindow(salesOrderDetail(), dm, ui, host, parent)
{
}

TFormXS101::TFormXS101(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : ReportWindow(salesSummary(), dm, ui, host, parent)
{
}

TFormXS102::TFormXS102(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : ReportWindow(salesDetail(), dm, ui, host, parent)
{
    // The window sees the keys before the grid: F1 is the colour ranking.
    grid()->view()->installEventFilter(this);
}

// Watches the grid's view, where the constructor installed this window as filter. F1 is consumed
// by returning true, so the view never handles it; any other event goes on to the base. The cast
// to QKeyEvent is valid only because the event type is tested first.
bool TFormXS102::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
        showColourRanking();
        return true;
    }
    return ReportWindow::eventFilter(watched, event);
}

// Opens the ranking for the current row and does nothing when there is no row, no summing has run
// yet or the row has no goods code, as on the totals row. The period is that of the last summing,
// not what the date boxes show now, so the dialog covers the same days as the figures in the grid.
void TFormXS102::showColourRanking()
{
    const RecordRow r = result().current();
    if (!r.isValid() || !lastFrom().isValid())
        return;
    const QString goods = r.value(QStringLiteral("SPBM")).toString();
    if (goods.isEmpty())
        return;
    const QString warehouse = DBLookupComboBox_CK ? DBLookupComboBox_CK->currentData().toString() : QString();
    // The caller's ranking index is handed over as it is; the dialog clamps it to its own list of
    // rankings.
    TFormXS103 dialog(dataModule().main(), dataModule().state(), interaction(), lastFrom(), lastTo(), warehouse, goods,
                      r.value(QStringLiteral("SPMC")).toString(), rankingIndex(), this);
    dialog.exec();
}

namespace {
// A free function because the filters are an argument to the base constructor, which runs before
// any member of the dialog exists.
ReportFilters colourFilters(const QDate& from, const QDate& to, const QString& warehouse, const QString& goods)
{
    ReportFilters f;
    f.from = from;
    f.to = to;
    f.warehouse = warehouse;
    f.goods = goods;
    return f;
}
} // namespace

TFormXS103::TFormXS103(db::Database& db, const LoginState& state, Interaction& ui, const QDate& from, const QDate& to,
                       const QString& warehouse, const QString& goods, const QString& goodsName, int rankingIndex,
                       QWidget* parent)
    : ReportDialog(colourRanking(), colourFilters(from, to, warehouse, goods), db, state, ui, parent)
{
    setWindowTitle(goodsName + QStringLiteral(" - 分颜色销售情况排行榜"));
    auto* top = new QHBoxLayout;
    // rankingChoice sets m_buttons through its reference parameter, so this must come before
    // setRankingIndex and the connect below, which both use the group.
    RadioGroup1 = rankingChoice(m_def, state, this, m_buttons);
    top->addWidget(RadioGroup1);
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbPrint = bar->addAction(QStringLiteral("打印[&P]"), this, &TFormXS103::tbPrintClick);
    tbDC = bar->addAction(QStringLiteral("导出[&O]"), this, &TFormXS103::tbDCClick);
    tbExit = bar->addAction(QStringLiteral("退出[&E]"), this, &QDialog::reject);
    top->addStretch(1);
    top->addWidget(bar);
    // Puts the choice and the tool bar above what the base dialog laid out. The cast relies on the
    // base having a QVBoxLayout as its top layout.
    static_cast<QVBoxLayout*>(layout())->insertLayout(0, top);
    // Orders the result for the first showing. The later connect does not loop back: idClicked
    // comes from a user's click, not from the setChecked call in setRankingIndex.
    setRankingIndex(rankingIndex);
    connect(m_buttons, &QButtonGroup::idClicked, this, &TFormXS103::setRankingIndex);
    resize(1000, 400);
}

int TFormXS103::rankingIndex() const
{
    return m_buttons->checkedId();
}

// Checks the button and reorders the rows already loaded, without a new query. The index is
// clamped into the list: with three rankings, 7 becomes 2 and -1 becomes 0. The definition must
// have at least one ranking, since the clamp needs an upper bound of 0 or more.
void TFormXS103::setRankingIndex(int index)
{
    index = std::clamp(index, 0, int(m_def.rankings.size()) - 1);
    m_buttons->button(index)->setChecked(true);
    applyReportRanking(*ClientDataSet1, m_def, m_def.rankings[index].field);
}

void TFormXS103::tbPrintClick()
{
    // The job is built inside the callback, so that a failure while building it is reported by
    // showReportPrintout.
    showReportPrintout(
        [this] {
            print::TableOptions o;
            o.title = windowTitle();
            // The footer carries the server's day from the login state, not the clock of this
            // station.
            o.pageFooter = QStringLiteral("制表日期：") + m_state.serverToday.toString(QStringLiteral("yyyy-MM-dd"));
            o.titleAlignment = 1;
            o.landscape = true;
            o.paperSize = 9;
            // Printing starts from the first row; this moves the current row of the same record
            // set that the grid shows.
            ClientDataSet1->first();
            return print::tableJob(std::make_shared<print::RecordSetSource>(*ClientDataSet1), o);
        },
        m_ui, this);
}

void TFormXS103::tbDCClick()
{
    exportToExcel(*ClientDataSet1, windowTitle(), m_ui, this, QStringLiteral("黑体"), 18);
}

// Extends the standard frame with a settlement method, a zero-sales check box and a supplier list
// beside the result. It relies on the definition giving a ranking group, because the check box is
// added to the layout around RadioGroup1.
TFormXS104::TFormXS104(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : ReportWindow(supplierSales(), dm, ui, host, parent)
{
    // Inserting at count - 1 keeps the row's last item last. The count is read anew for each
    // widget: with 5 items the label goes to index 4, then with 6 the combo goes to index 5, right
    // after it.
    filterRow()->insertWidget(filterRow()->count() - 1, new QLabel(QStringLiteral("结算方式："), this));
    DBLookupComboBox_JSFS = new QComboBox(this);
    DBLookupComboBox_JSFS->setObjectName(QStringLiteral("DBLookupComboBox_JSFS"));
    filterRow()->insertWidget(filterRow()->count() - 1, DBLookupComboBox_JSFS);
    CheckBox1 = new QCheckBox(QStringLiteral("不显示销售数量零的商品"), this);
    connect(CheckBox1, &QCheckBox::clicked, this, &TFormXS104::CheckBox1Click);
    RadioGroup1->parentWidget()->layout()->addWidget(CheckBox1);

    // The suppliers on the left, the result on the right.
    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    SupplierSearch = new SearchBar(left);
    SupplierSearch->setFields(SearchBar::Kind::Partners, 0);
    // This local name hides the base's filterRow() for the rest of the constructor, so additions
    // to the base's row have to stay above it.
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(new QLabel(QStringLiteral("过    滤："), left));
    filterRow->addWidget(SupplierSearch, 1);
    leftLayout->addLayout(filterRow);
    SQL_BM_WLDW = new RecordSet(&ui, this);
    DBGridEh_Left = new DataGrid(left);
    DBGridEh_Left->setObjectName(QStringLiteral("DBGridEh_Left"));
    DBGridEh_Left->setToolTip(QStringLiteral("双击汇总"));
    DBGridEh_Left->setViewOnly(true);
    leftLayout->addWidget(DBGridEh_Left);
    auto* split = new QSplitter(this);
    // The splitter must take the grid's place while the grid is still in the layout. Adding the
    // grid to the splitter first would move it out of the layout and leave replaceWidget nothing
    // to replace.
    layout()->replaceWidget(grid(), split);
    split->addWidget(left);
    split->addWidget(grid());
    split->setStretchFactor(1, 3);
    split->setSizes({260, 900});
    connect(SupplierSearch, &SearchBar::searchRequested, this, &TFormXS104::searchSuppliers);
    connect(DBGridEh_Left->view(), &QTableView::doubleClicked, this, [this] { tbHZClick(); });
    try {
        // The list is read before the combo is touched, so a database error leaves the combo empty
        // and the window still opens; the method filter is then an empty string.
        fillCodeCombo(DBLookupComboBox_JSFS, settlementMethodList(dm.main()));
    } catch (const db::DbError& e) {
        ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
    }
    searchSuppliers();
    DBGridEh_Left->setRecordSet(SQL_BM_WLDW);
}

// Reloads the supplier list into the same record set that the left grid shows. A database error is
// reported and goes no further, so it cannot break off the constructor, which also calls this.
void TFormXS104::searchSuppliers()
{
    try {
        loadSupplierList(dataModule().main(), SupplierSearch->fieldLabel(), SupplierSearch->text(), *SQL_BM_WLDW);
    } catch (const db::DbError& e) {
        interaction().message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
    }
}

// Gives the report the code of the supplier row and the chosen method. The list may not be open if
// its loading failed, so that is tested before the current row is asked for; without a row the
// supplier is an empty string.
void TFormXS104::addFilterValues(ReportFilters& f) const
{
    const RecordRow r = SQL_BM_WLDW->isOpen() ? SQL_BM_WLDW->current() : RecordRow();
    f.values.insert(QStringLiteral("supplier"), r.isValid() ? r.value(QStringLiteral("BM")).toString() : QString());
    f.values.insert(QStringLiteral("method"), DBLookupComboBox_JSFS->currentData().toString());
}

// Refuses to sum without a supplier. It also keeps the supplier's name at this moment, so the
// printout names the supplier that was summed even if another row is selected afterwards.
bool TFormXS104::maySum()
{
    const RecordRow r = SQL_BM_WLDW->isOpen() ? SQL_BM_WLDW->current() : RecordRow();
    if (!r.isValid() || r.value(QStringLiteral("BM")).toString().isEmpty()) {
        interaction().message(QStringLiteral("提示："), QStringLiteral("请选择供货商！"), MsgIcon::Information);
        return false;
    }
    m_supplierName = r.value(QStringLiteral("MC")).toString();
    return true;
}

// A new run refills the result, so the zero-sales filter has to be applied again according to the
// check box.
void TFormXS104::afterSumming()
{
    showSoldOnly(result(), CheckBox1->isChecked());
}

// Applies the filter to the rows already there, with no new query.
void TFormXS104::CheckBox1Click()
{
    showSoldOnly(result(), CheckBox1->isChecked());
}

void TFormXS104::addPrintVariables(print::PrintJob& job) const
{
    job.setVariable(QStringLiteral("供货商"), m_supplierName);
    job.setVariable(QStringLiteral("GHS"), m_supplierName); // as templates name it
}

TFormXS105::TFormXS105(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : ReportWindow(slowMoving(), dm, ui, host, parent)
{
    auto* row = filterRow();
    // The position is fixed once, before anything is inserted, and the widgets then take at to at
    // + 4. With 5 items at is 4, the five widgets get 4 to 8 and the former last item ends at 9.
    const int at = row->count() - 1;
    row->insertWidget(at, new QLabel(QStringLiteral("销量："), this));
    rb1 = new QRadioButton(QStringLiteral("="), this);
    rb2 = new QRadioButton(QStringLiteral("<"), this);
    rb3 = new QRadioButton(QStringLiteral("<="), this);
    // The three buttons share a parent, so Qt keeps just one of them checked. The starting test is
    // "<=" against 0.
    rb3->setChecked(true);
    Edit_XL = new QLineEdit(QStringLiteral("0"), this);
    Edit_XL->setObjectName(QStringLiteral("Edit_XL"));
    Edit_XL->setMaximumWidth(80);
    row->insertWidget(at + 1, rb1);
    row->insertWidget(at + 2, rb2);
    row->insertWidget(at + 3, rb3);
    row->insertWidget(at + 4, Edit_XL);
    connect(Edit_XL, &QLineEdit::returnPressed, this, &ReportWindow::tbHZClick);
}

bool TFormXS105::maySum()
{
    // A figure that is no number is taken, and shown, as 0.
    Edit_XL->setText(slowMovingQuantity(Edit_XL->text()));
    return true;
}

void TFormXS105::addFilterValues(ReportFilters& f) const
{
    f.values.insert(QStringLiteral("op"), rb1->isChecked()   ? QStringLiteral("=")
                                          : rb2->isChecked() ? QStringLiteral("<")
                                                             : QStringLiteral("<="));
    // Normalised here as well, since filters() can be called without maySum having rewritten the
    // box.
    f.values.insert(QStringLiteral("quantity"), slowMovingQuantity(Edit_XL->text()));
}

TFormXS106::TFormXS106(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : ReportWindow(salesDestination(), dm, ui, host, parent)
{
    grid()->setToolTip(QString());
}

namespace {
// Runs before the window exists, because the method decides which definition the base gets. On a
// database error the message is shown and method 0 is used, so the window still opens.
int accountSetCommissionMethod(TFormDM& dm, Interaction& ui)
{
    try {
        return commissionMethod(dm.main());
    } catch (const db::DbError& e) {
        ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
        return 0;
    }
}
} // namespace

// Delegates so that the method is read once and serves both the definition and m_method.
TFormXS107::TFormXS107(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : TFormXS107(accountSetCommissionMethod(dm, ui), dm, ui, host, parent)
{
}

TFormXS107::TFormXS107(int method, TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : ReportWindow(commission(method), dm, ui, host, parent), m_method(method)
{
    BitBtn_FX = new QPushButton(QStringLiteral("提成分析[&F]"), this);
    BitBtn_FX->setObjectName(QStringLiteral("BitBtn_FX"));
    filterRow()->insertWidget(filterRow()->count() - 1, BitBtn_FX);
    connect(BitBtn_FX, &QPushButton::clicked, this, &TFormXS107::BitBtn_FXClick);
}

void TFormXS107::addFilterValues(ReportFilters& f) const
{
    // Replaces the whole map, so values put in earlier are dropped. The period in f must already
    // be set, because the commission filters are worked out from it.
    f.values = commissionFilters(dataModule().state(), f.from, f.to).values;
}

void TFormXS107::gridDoubleClick()
{
    BitBtn_FXClick();
}

void TFormXS107::BitBtn_FXClick()
{
    const RecordRow r = result().current();
    // The totals row and a row without an employee open nothing.
    if (!r.isValid() || r.value(QStringLiteral("BM")).toString().isEmpty())
        return;
    const ReportFilters f = filters();
    // The detail gets the method this window was built with, so its lines follow the same rule as
    // the summary row.
    TFormCX_TCFX detail(dataModule().main(), dataModule().state(), interaction(), m_method,
                        r.value(QStringLiteral("BM")).toString(), f.from, f.to, this);
    detail.exec();
}

namespace {
ReportFilters detailFilters(const QString& employee, const QDate& from, const QDate& to)
{
    ReportFilters f;
    f.from = from;
    f.to = to;
    f.values.insert(QStringLiteral("employee"), employee);
    return f;
}
} // namespace

TFormCX_TCFX::TFormCX_TCFX(db::Database& db, const LoginState& state, Interaction& ui, int method,
                           const QString& employee, const QDate& from, const QDate& to, QWidget* parent)
    : ReportDialog(commissionDetail(method), detailFilters(employee, from, to), db, state, ui, parent)
{
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbDC = bar->addAction(QStringLiteral("导出[&O]"), this, &TFormCX_TCFX::tbDCClick);
    tbPrint = bar->addAction(QStringLiteral("打印[&P]"), this, &TFormCX_TCFX::tbPrintClick);
    tbExit = bar->addAction(QStringLiteral("退出[&E]"), this, &QDialog::reject);
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, bar);
    DBGridEh1->setToolTip(m_def.gridHint);
    DBGridEh1->setViewOnly(true);
    connect(DBGridEh1->view(), &QTableView::doubleClicked, this, [this] {
        const RecordRow r = ClientDataSet1->current();
        // Rows without a goods code, such as a totals row, open no picture.
        if (r.isValid() && !r.value(QStringLiteral("SPBM")).toString().isEmpty())
            showGoodsPicture(PickerContext{m_db, m_state, m_ui, this}, r.value(QStringLiteral("SPBM")).toString());
    });
    // Adds the maximized flag and leaves the other state flags as they are.
    setWindowState(windowState() | Qt::WindowMaximized);
}

void TFormCX_TCFX::tbDCClick()
{
    exportToExcel(*ClientDataSet1, windowTitle(), m_ui, this, QStringLiteral("黑体"), 18);
}

// Prints the detail as a plain table in its present row order; title alignment and orientation
// stay at the defaults of TableOptions.
void TFormCX_TCFX::tbPrintClick()
{
    showReportPrintout(
        [this] {
            print::TableOptions o;
            o.title = windowTitle();
            o.pageFooter = QStringLiteral("制表日期：") + m_state.serverToday.toString(QStringLiteral("yyyy-MM-dd"));
            o.paperSize = 9;
            ClientDataSet1->first();
            return print::tableJob(std::make_shared<print::RecordSetSource>(*ClientDataSet1), o);
        },
        m_ui, this);
}

TFormXS108::TFormXS108(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : ReportWindow(hourlySales(), dm, ui, host, parent)
{
}

// Gives the print format the day of the last summing as text with a midnight time, under two
// variable names. The date box may have been changed since and is not consulted.
void TFormXS108::addPrintVariables(print::PrintJob& job) const
{
    const QString day = lastFrom().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
    job.setVariable(QStringLiteral("开单日期"), day);
    job.setVariable(QStringLiteral("KDRQ"), day); // as templates name it
}

namespace {
// Section and key of the remembered choice; the constructor reads and closeEvent writes the same
// entry, so both must use these names.
const QString kReceiptSection = QStringLiteral("XS109");
const QString kReceiptKey = QStringLiteral("SumType");

// The definition's columns depend on this list, so it is fetched before the base is built. On a
// database error the list is empty and the window opens after the message.
QList<ReceiptMethod> receiptMethodsOf(TFormDM& dm, Interaction& ui)
{
    try {
        return receiptMethods(dm.main());
    } catch (const db::DbError& e) {
        ui.message(QStringLiteral("提示："), e.message(), MsgIcon::Warning);
        return {};
    }
}
} // namespace

// Reads the methods and the remembered choice once, then delegates. With no saved entry the
// default is true, which selects the handler.
TFormXS109::TFormXS109(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : TFormXS109(receiptMethodsOf(dm, ui), dm.defaultIni().readBool(kReceiptSection, kReceiptKey, true), dm, ui, host,
                 parent)
{
}

TFormXS109::TFormXS109(const QList<ReceiptMethod>& methods, bool byHandler, TFormDM& dm, Interaction& ui,
                       WindowHost* host, QWidget* parent)
    : ReportWindow(salesReceipts(methods, byHandler ? ReceiptPerson::Handler : ReceiptPerson::Maker), dm, ui, host,
                   parent),
      m_methods(methods)
{
    RB1 = new QRadioButton(QStringLiteral("按经办人汇总"), this);
    RB3 = new QRadioButton(QStringLiteral("按审核人汇总"), this);
    RB2 = new QRadioButton(QStringLiteral("按制单人汇总"), this);
    auto* row = filterRow();
    int at = row->count() - 1;
    // The post-increment places the buttons in the order of this list, ahead of the row's last
    // item.
    for (QRadioButton* b : {RB1, RB3, RB2}) {
        row->insertWidget(at++, b);
        // The clicked signal is not sent by the setChecked call below, so opening the window does
        // not rebuild the definition that the base was just given.
        connect(b, &QRadioButton::clicked, this, &TFormXS109::RB1Click);
    }
    (byHandler ? RB1 : RB2)->setChecked(true);
}

TFormXS109::~TFormXS109() = default;

// Changing the person changes the columns, so the definition is replaced and the result is empty
// until the next summing. The methods kept from opening are used again, without a query.
void TFormXS109::RB1Click()
{
    const ReceiptPerson person = RB1->isChecked()   ? ReceiptPerson::Handler
                                 : RB3->isChecked() ? ReceiptPerson::Approver
                                                    : ReceiptPerson::Maker;
    setDefinition(salesReceipts(m_methods, person));
}

void TFormXS109::closeEvent(QCloseEvent* event)
{
    // One boolean is stored: true for RB1, false for either of the other two. A stored false opens
    // the window with RB2 checked.
    dataModule().defaultIni().writeBool(kReceiptSection, kReceiptKey, RB1->isChecked());
    ReportWindow::closeEvent(event);
}

// The names are the keys by which windows are requested, so each must match its class. The factory
// needs a public constructor taking (dm, ui, host, parent). TFormXS103 and TFormCX_TCFX are not
// registered: they need a period and a goods item or employee, which their opening windows supply.
void registerSalesReportWindows(WindowRegistry& registry)
{
    registry.registerWindow(QStringLiteral("TFormXS001"), reportWindowFactory<TFormXS001>());
    registry.registerWindow(QStringLiteral("TFormXS002"), reportWindowFactory<TFormXS002>());
    registry.registerWindow(QStringLiteral("TFormXS101"), reportWindowFactory<TFormXS101>());
    registry.registerWindow(QStringLiteral("TFormXS102"), reportWindowFactory<TFormXS102>());
    registry.registerWindow(QStringLiteral("TFormXS104"), reportWindowFactory<TFormXS104>());
    registry.registerWindow(QStringLiteral("TFormXS105"), reportWindowFactory<TFormXS105>());
    registry.registerWindow(QStringLiteral("TFormXS106"), reportWindowFactory<TFormXS106>());
    registry.registerWindow(QStringLiteral("TFormXS107"), reportWindowFactory<TFormXS107>());
    registry.registerWindow(QStringLiteral("TFormXS108"), reportWindowFactory<TFormXS108>());
    registry.registerWindow(QStringLiteral("TFormXS109"), reportWindowFactory<TFormXS109>());
}

} // namespace lc::reports
