/*
 * Builds the read-only list windows of the shift views on one shared frame of tool bar and grid. A
 * window turns its filter inputs into a query, fills its record set inside run(), and lets
 * showRows() bind that set to the grid; when the run fails, a message appears and the binding is
 * skipped. Printing and export work from the same record set, once built() allows it. A derived
 * constructor adds its own tools before finishTools() and puts its filter row between tool bar and
 * grid. Double clicks lead on to settlement lines, returns, top-ups or sales.
 */
#include "frontdesk/forms/ShiftViewForms.h"
#include "core/db/DbError.h"
#include "frontdesk/forms/XS_THD_POSForm.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/RecordSet.h"
#include "core/WindowRegistry.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "frontdesk/ShiftHandover.h"
#include "frontdesk/ShiftViews.h"
#include "frontdesk/forms/XS_XSD_POSForm.h"
#include "print/forms/PrintOutput.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace lc::frontdesk {

namespace {


// The server's date wins, so a counter with a wrong clock still starts on the shop's day. The
// local date stands in when the login state holds no valid one.
QDate todayOf(const LoginState& state)
{
    return state.serverToday.isValid() ? state.serverToday : QDate::currentDate();
}

// The clerk sees the name, while the code travels as item data for findData() and currentData().
// Rows are appended, so a box should be filled once.
void fillCodes(QComboBox* box, const QList<ListRow>& rows)
{
    for (const ListRow& r : rows)
        box->addItem(r.name, r.code);
}

// 汇总类型: 未交班单据 (checked) or 今日单据.
QGroupBox* periodChoice(QWidget* owner, QRadioButton*& unhanded, QRadioButton*& today)
{
    // Both radio buttons have this box as parent, so Qt makes them exclude each other without a
    // button group. The references hand them to the caller, whose query tests just the today
    // button and otherwise takes the bills not handed over.
    auto* box = new QGroupBox(QStringLiteral("汇总类型"), owner);
    box->setObjectName(QStringLiteral("RadioGroup1"));
    auto* row = new QHBoxLayout(box);
    unhanded = new QRadioButton(QStringLiteral("未交班单据"), box);
    today = new QRadioButton(QStringLiteral("今日单据"), box);
    unhanded->setChecked(true);
    row->addWidget(unhanded);
    row->addWidget(today);
    return box;
}

} // namespace

// --- the frame ---------------------------------------------------------------------------------

ShiftViewWindow::ShiftViewWindow(TFormDM& dm, Interaction& ui, const QString& caption, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_ui(ui), m_rows(std::make_unique<RecordSet>(&ui))
{
    setWindowTitle(caption);
    // The tool bar gets index 0 and the grid index 1. Derived constructors cast layout() back to
    // QVBoxLayout and insert their filter row at index 1, which pushes the grid down, so the
    // layout type and this order must stay.
    auto* root = new QVBoxLayout(this);
    m_tools = new QToolBar(this);
    m_tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    root->addWidget(m_tools);
    DBGridEh1 = new DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setViewOnly(true);
    root->addWidget(DBGridEh1, 1);
    resize(960, 560);
}

// Defaulted here and not in the header, because destroying the unique_ptr needs the complete
// RecordSet, which the header just declares.
ShiftViewWindow::~ShiftViewWindow() = default;

// Tools appear on the bar in the order they are added.
QAction* ShiftViewWindow::addTool(const char* name, const QString& caption)
{
    QAction* a = m_tools->addAction(caption);
    a->setObjectName(QLatin1String(name));
    return a;
}

// Called after a window has added its own tools, so print, export and exit come last. Exit goes to
// reject(), the same way out as Esc.
void ShiftViewWindow::finishTools()
{
    connect(addTool("tbPrint", QStringLiteral("打印[&P]")), &QAction::triggered, this, &ShiftViewWindow::tbPrintClick);
    connect(addTool("tbDC", QStringLiteral("导出[&O]")), &QAction::triggered, this, &ShiftViewWindow::tbDCClick);
    connect(addTool("tbExit", QStringLiteral("退出[&E]")), &QAction::triggered, this, &QDialog::reject);
}

// The answer false tells the caller to skip showRows() and leave its own state as it was.
bool ShiftViewWindow::run(const std::function<void()>& build)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        build();
    } catch (const std::exception& e) {
        // Override cursors stack, so each way out restores once. Here it happens before the
        // message, or the clerk would face it with the wait cursor.
        QApplication::restoreOverrideCursor();
        m_ui.message(kPromptCaption, db::failureText(e), MsgIcon::Warning);
        return false;
    }
    QApplication::restoreOverrideCursor();
    return true;
}

void ShiftViewWindow::showRows(const QStringList& sums, const QString& labelField)
{
    // The lists differ in their fields, so a format is set just where the field exists. RQ is cut
    // to the day; SJ keeps the time down to the second.
    if (m_rows->fieldIndex(QStringLiteral("RQ")) >= 0)
        m_rows->setDisplayFormat(QStringLiteral("RQ"), QStringLiteral("yyyy-MM-dd"));
    if (m_rows->fieldIndex(QStringLiteral("SJ")) >= 0)
        m_rows->setDisplayFormat(QStringLiteral("SJ"), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // Binding comes first, because the layout, widths and footer below work on the grid's columns.
    DBGridEh1->setRecordSet(m_rows.get());
    try {
        DBGridEh1->applyGridLayout(m_dm.main(), m_dm.state(), {});
    } catch (const std::exception&) {
        // the decimal formats are a convenience
    }
    // Set after the grid layout so that this width is the one that holds for the longer date and
    // time text.
    if (const int c = DBGridEh1->columnOf(QStringLiteral("SJ")); c >= 0)
        DBGridEh1->setColumnWidth(c, 150);
    // A sum asked for a field this set lacks is dropped: asked for A and B over a set with B
    // alone, the footer sums B.
    QStringList present;
    for (const QString& s : sums)
        if (m_rows->fieldIndex(s) >= 0)
            present << s;
    // An empty label field means no footer, as the goods list and the settlement lines ask for.
    if (!labelField.isEmpty())
        DBGridEh1->setGridFooter(labelField, present);
    if (m_rows->rowCount() > 0)
        m_rows->setCurrentRow(0);
}

void ShiftViewWindow::tbPrintClick()
{
    // built() tells whether a window has a finished list, and isOpen() covers a set that was not
    // opened. Without both the click does nothing.
    if (!built() || !m_rows->isOpen())
        return;
    print::printDataSetTable(windowTitle(), pageHeader(),
                             QStringLiteral("制表日期：") + todayOf(m_dm.state()).toString(QStringLiteral("yyyy-MM-dd")),
                             0, 0, landscape(), 9, *m_rows, this);
}

void ShiftViewWindow::tbDCClick()
{
    if (!built() || !m_rows->isOpen())
        return;
    exportToExcel(*m_rows, windowTitle(), m_ui, this, QStringLiteral("黑体"), 18);
}

// --- 交接班记录 --------------------------------------------------------------------------------

TFormXS201::TFormXS201(TFormDM& dm, Interaction& ui, QWidget* parent)
    : ShiftViewWindow(dm, ui, QStringLiteral("交接班记录"), parent)
{
    setObjectName(QStringLiteral("FormXS201"));
    QAction* hz = addTool("tbHZ", QStringLiteral("汇总[&H]"));
    QAction* open = addTool("tbOpen", QStringLiteral("打开[&D]"));
    finishTools();

    auto* row = new QHBoxLayout;
    const PeriodInputs period = makePeriodInputs(this, todayOf(dm.state()));
    ComboBox_sd = period.period;
    DateTimePicker1 = period.from;
    DateTimePicker2 = period.to;
    ComboBox_sd->setObjectName(QStringLiteral("ComboBox_sd"));
    row->addWidget(ComboBox_sd);
    row->addWidget(new QLabel(QStringLiteral("日期范围："), this));
    row->addWidget(DateTimePicker1);
    row->addWidget(new QLabel(QStringLiteral("至"), this));
    row->addWidget(DateTimePicker2);
    DBLookupComboBox_CK = new QComboBox(this);
    DBLookupComboBox_CK->setObjectName(QStringLiteral("DBLookupComboBox_CK"));
    auto* store = new QLabel(QStringLiteral("门店："), this);
    store->setBuddy(DBLookupComboBox_CK);
    row->addWidget(store);
    row->addWidget(DBLookupComboBox_CK, 1);
    row->addStretch(1);
    static_cast<QVBoxLayout*>(layout())->insertLayout(1, row);

    // If the warehouse list cannot be read, the box stays empty: findData() gives -1, index 0
    // selects nothing in an empty box, and tbHZClick() then asks with allRowCode().
    run([&] { fillCodes(DBLookupComboBox_CK, openWarehouseList(dm.main(), dm.state(), ListMode::WithAll)); });
    const int own = DBLookupComboBox_CK->findData(dm.state().defaultWarehouse);
    DBLookupComboBox_CK->setCurrentIndex(own >= 0 ? own : 0);

    connect(hz, &QAction::triggered, this, &TFormXS201::tbHZClick);
    connect(open, &QAction::triggered, this, &TFormXS201::tbOpenClick);
    connect(DBGridEh1->view(), &QAbstractItemView::doubleClicked, this, &TFormXS201::tbOpenClick);
    // Stands last, when the inputs hold their starting values, so the window opens with its list
    // already filled.
    tbHZClick();
}

QString TFormXS201::pageHeader() const
{
    return QStringLiteral("日期:") + DateTimePicker1->date().toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral("至") + DateTimePicker2->date().toString(QStringLiteral("yyyy-MM-dd"));
}

void TFormXS201::tbHZClick()
{
    const QString store = DBLookupComboBox_CK->currentIndex() >= 0 ? DBLookupComboBox_CK->currentData().toString()
                                                                    : allRowCode();
    if (run([&] {
            openHandoverList(m_dm.main(), m_dm.state(), DateTimePicker1->date(), DateTimePicker2->date(), store, *m_rows);
        }))
        showRows(handoverListSums());
}

void TFormXS201::tbOpenClick()
{
    // A closed set gives a default row, so the test below covers a missing list, a missing current
    // row and a row without an ID.
    const RecordRow r = m_rows->isOpen() ? m_rows->current() : RecordRow();
    if (!r.isValid() || r.text(QStringLiteral("ID")).isEmpty())
        return;
    TFormXS204 lines(m_dm, m_ui, r.text(QStringLiteral("ID")), this);
    lines.exec();
}

// --- 单据明细表 --------------------------------------------------------------------------------

TFormXS202::TFormXS202(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : ShiftViewWindow(dm, ui, QStringLiteral("单据明细表") + u'-' + dm.state().operatorName, parent), m_host(host)
{
    setObjectName(QStringLiteral("FormXS202"));
    QAction* hz = addTool("tbHZ", QStringLiteral("汇总[&H]"));
    finishTools();

    auto* row = new QHBoxLayout;
    row->addWidget(periodChoice(this, m_unhanded, m_today));
    auto* kinds = new QGroupBox(QStringLiteral("单据类型"), this);
    kinds->setObjectName(QStringLiteral("RadioGroup2"));
    auto* kindRow = new QHBoxLayout(kinds);
    auto* group = new QButtonGroup(this);
    // Button id, position in m_kinds and kind number are the same value, which kind() and the
    // query rely on. The double click treats 0 as sales, 1 as returns and 2 as top-ups.
    for (int k = 0; k < kShiftKinds; ++k) {
        auto* b = new QRadioButton(shiftKindCaption(k), kinds);
        group->addButton(b, k);
        kindRow->addWidget(b);
        m_kinds << b;
    }
    m_kinds.first()->setChecked(true);
    row->addWidget(kinds);
    CheckBox1 = new QCheckBox(QStringLiteral("未结算大于零(即欠帐)"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    row->addWidget(CheckBox1);
    row->addStretch(1);
    static_cast<QVBoxLayout*>(layout())->insertLayout(1, row);

    connect(hz, &QAction::triggered, this, &TFormXS202::tbHZClick);
    // idClicked comes from clicks and not from setChecked(), so preselecting a kind by program
    // does not clear the list.
    connect(group, &QButtonGroup::idClicked, this, &TFormXS202::RadioGroup2Click);
    connect(DBGridEh1->view(), &QAbstractItemView::doubleClicked, this, &TFormXS202::DBGridEh1DblClick);
}

int TFormXS202::kind() const
{
    // The position is the answer: with the third button checked this gives 2. With none checked it
    // falls back to 0, sales.
    for (int k = 0; k < m_kinds.size(); ++k)
        if (m_kinds.at(k)->isChecked())
            return k;
    return 0;
}

void TFormXS202::RadioGroup2Click()
{
    // Rows of the former kind must not stand under the new choice. With the set closed and m_built
    // false, print, export and double click do nothing until the next 汇总.
    m_rows->close();
    m_built = false;
    // The debt filter belongs to kinds 0 and 1. For kind 2 the box is hidden but keeps its tick.
    CheckBox1->setVisible(kind() < 2);
}

void TFormXS202::tbHZClick()
{
    ShiftBillQuery q;
    q.period = m_today->isChecked() ? ShiftPeriod::Today : ShiftPeriod::Unhanded;
    q.kind = kind();
    // A hidden box may still be ticked, so visibility counts too: tick it under sales, change to
    // top-ups, and debtOnly is false.
    q.debtOnly = CheckBox1->isVisible() && CheckBox1->isChecked();
    if (!run([&] { openShiftBills(m_dm.main(), m_dm.state(), q, *m_rows); }))
        return;
    // Reached just after a run that worked. The kind is kept with it, because the double click
    // must follow the rows on screen.
    m_built = true;
    m_shownKind = q.kind;
    showRows(shiftBillSums(q.kind));
}

void TFormXS202::DBGridEh1DblClick()
{
    const RecordRow r = m_built && m_rows->isOpen() ? m_rows->current() : RecordRow();
    if (!r.isValid())
        return;
    const QString id = r.text(QStringLiteral("ID"));
    if (id.isEmpty())
        return;
    if (m_shownKind == 1) {
        openShiftReturnBill(m_dm, m_ui, m_host, this, id);
        return;
    }
    if (m_shownKind == 2) {
        // A top-up bill opens through the window host; without a host the double click has no
        // effect.
        if (m_host)
            m_host->openBillByType(QStringLiteral("CZD_ZB"), id);
        return;
    }
    // Sales, front-desk and back-office alike, in the front-desk sale window,
    // which applies its own rights.
    WindowRequest request{&m_dm, &m_ui, m_host, this, {}, id};
    // True means the right is missing, and then the sale window is not even created.
    if (windowRightMissing(QStringLiteral("TFormXS_XSD_POS"), request))
        return;
    // The sale form is a child of this local frame. exec() blocks while it is shown, and leaving
    // the scope destroys both.
    QDialog frame(this);
    auto* sale = new TFormXS_XSD_POS(m_dm, m_ui, id, &frame);
    frame.setWindowTitle(sale->windowTitle());
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sale);
    frame.exec();
}

void openShiftReturnBill(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* owner, const QString& billId)
{
    Q_UNUSED(host);
    // The front-desk return window on that bill (its menu right checked there).
    openPosReturnForBill(dm, ui, owner, billId);
}

// --- 商品明细表 --------------------------------------------------------------------------------

TFormXS203::TFormXS203(TFormDM& dm, Interaction& ui, QWidget* parent)
    : ShiftViewWindow(dm, ui, QStringLiteral("商品明细表") + u'-' + dm.state().operatorName, parent)
{
    setObjectName(QStringLiteral("FormXS203"));
    QAction* hz = addTool("tbHZ", QStringLiteral("汇总[&H]"));
    finishTools();

    auto* row = new QHBoxLayout;
    row->addWidget(periodChoice(this, m_unhanded, m_today));
    m_category = new QComboBox(this);
    m_category->setObjectName(QStringLiteral("DBLookupComboBox_LB"));
    m_brand = new QComboBox(this);
    m_brand->setObjectName(QStringLiteral("DBLookupComboBox_PP"));
    auto* categoryLabel = new QLabel(QStringLiteral("商品类别："), this);
    categoryLabel->setBuddy(m_category);
    auto* brandLabel = new QLabel(QStringLiteral("品牌："), this);
    brandLabel->setBuddy(m_brand);
    row->addWidget(categoryLabel);
    row->addWidget(m_category, 1);
    row->addWidget(brandLabel);
    row->addWidget(m_brand, 1);
    row->addStretch(1);
    static_cast<QVBoxLayout*>(layout())->insertLayout(1, row);
    // One run serves both boxes: if the category list fails, the brand list is not tried. Both
    // then stay empty, and tbHZClick() falls back to allRowCode() for each.
    run([&] {
        fillCodes(m_category, shiftCategoryList(dm.main()));
        fillCodes(m_brand, shiftBrandList(dm.main()));
    });
    // The set is prepared and bound before the first 汇总, and later runs refill this same set.
    prepareShiftGoods(dm.state(), *m_rows);
    DBGridEh1->setRecordSet(m_rows.get());
    EnterNavigator::install(this);
    connect(hz, &QAction::triggered, this, &TFormXS203::tbHZClick);
}

void TFormXS203::tbHZClick()
{
    ShiftGoodsQuery q;
    q.period = m_today->isChecked() ? ShiftPeriod::Today : ShiftPeriod::Unhanded;
    q.category = m_category->currentIndex() >= 0 ? m_category->currentData().toString() : allRowCode();
    q.brand = m_brand->currentIndex() >= 0 ? m_brand->currentData().toString() : allRowCode();
    // The grid is already bound to the set being filled, so painting is off meanwhile. It must
    // come back on before the failure return, or the grid would stay frozen after an error.
    DBGridEh1->setUpdatesEnabled(false);
    const bool ok = run([&] { buildShiftGoods(m_dm.main(), m_dm.state(), q, *m_rows); });
    DBGridEh1->setUpdatesEnabled(true);
    if (!ok)
        return;
    // Fields from index 5 on get two decimals; in a set of nine fields these are 5 to 8. A field
    // inserted before them shifts which ones are formatted.
    for (int i = 5; i < m_rows->fieldCount(); ++i)
        m_rows->setDisplayFormat(m_rows->field(i).name, QStringLiteral("0.00"));
    showRows({}, {});
}

// --- 交(接)班单结算情况 -------------------------------------------------------------------------

TFormXS204::TFormXS204(TFormDM& dm, Interaction& ui, const QString& number, QWidget* parent)
    : ShiftViewWindow(dm, ui, QStringLiteral("交(接)班单结算情况") + QStringLiteral("  单号：") + number, parent)
{
    setObjectName(QStringLiteral("FormXS204"));
    // finishTools() is not called here, so the bar would be empty. Esc or the window frame closes
    // the window.
    m_tools->hide();
    if (run([&] { openHandoverLines(dm.main(), number, *m_rows); })) {
        for (const QString& f : {QStringLiteral("SK"), QStringLiteral("TK"), QStringLiteral("YE")})
            m_rows->setDisplayFormat(f, QStringLiteral("0.00"));
        showRows({}, {});
    }
    // Replaces the 960 by 560 that the shared constructor has set.
    resize(560, 320);
}

} // namespace lc::frontdesk
