/*
 * Builds the partner report windows (running accounts, price protection and rebate accounts, the
 * unsettled bills list) and the modal dialogs with one partner's open items. The windows share
 * addPartnerBox(), which ties a code box, a picker button and a name label together. Each window
 * adds its boxes in the constructor and turns them into filters in addFilterValues(); some also
 * rebuild the definition before summing or set footers and formats after it. The dialogs stand
 * apart from this: they query once, in the constructor, and then only show, export or print the
 * result.
 */
#include "reports/forms/PartnerReportForms.h"

#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/Pickers.h"
#include "core/RecordSet.h"
#include "core/WindowRegistry.h"
#include "core/db/DbError.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "masterdata/GoodsLookups.h"
#include "print/TablePrint.h"
#include "reports/BillQueries.h"
#include "reports/ReportEngine.h"
#include "reports/forms/CX_TJForm.h"
#include "reports/forms/JS103Form.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace lc::reports {

namespace {


// A null box reads as an empty code, so a window that lacks one of the boxes can use the same
// filter code.
QString editCode(const QLineEdit* edit)
{
    return edit ? edit->text().trimmed() : QString();
}

} // namespace

PartnerBox addPartnerBox(QWidget* window, QHBoxLayout* row, const QString& caption, const QString& editName,
                         const QString& buttonName, const QString& nameName, const QString& pickerKind,
                         const QString& notFound, TFormDM& dm, Interaction& ui, const CodeLookup* lookup)
{
    PartnerBox box;
    auto* label = new QLabel(caption, window);
    box.edit = new QLineEdit(window);
    box.edit->setObjectName(editName);
    box.edit->setMaximumWidth(110);
    label->setBuddy(box.edit);
    box.button = new QPushButton(QStringLiteral("…"), window);
    box.button->setObjectName(buttonName);
    box.button->setFixedWidth(28);
    // Without focus on click, the button does not make the edit lose focus. A half-typed code is
    // thus not looked up just before the picker opens.
    box.button->setFocusPolicy(Qt::NoFocus);
    box.name = new QLabel(window);
    box.name->setObjectName(nameName);
    box.name->setMinimumWidth(120);
    row->addWidget(label);
    row->addWidget(box.edit);
    row->addWidget(box.button);
    row->addWidget(box.name);
    QLineEdit* edit = box.edit;
    QLabel* name = box.name;
    // The handler below keeps a reference to this lookup, as it does to dm and ui, so a lookup
    // passed in must live as long as the window.
    const CodeLookup& by = lookup ? *lookup : partnerLookup();
    // Typing makes the shown name stale, so it is cleared at once; a name on screen belongs to the
    // code beside it.
    QObject::connect(edit, &QLineEdit::textEdited, name, &QLabel::clear);
    QObject::connect(edit, &QLineEdit::editingFinished, window, [=, &dm, &ui, &by] {
        // editingFinished comes with Return and again when the focus leaves. Only text the user
        // has changed is looked up, and an empty box needs no lookup.
        if (!edit->isModified() || edit->text().trimmed().isEmpty())
            return;
        // Reset before the lookup, so that another editingFinished arriving during or after it
        // finds nothing to do.
        edit->setModified(false);
        lookUpEntry(PickerContext{dm.main(), dm.state(), ui, window}, edit, name, by, true, notFound, LookupBy::Typed);
        // Nothing chosen: the box is emptied and the filter not applied.
        if (name->text().isEmpty())
            edit->clear();
    });
    QObject::connect(box.button, &QPushButton::clicked, window, [=, &dm, &ui] {
        QString code, chosen;
        if (choosePartner(PickerContext{dm.main(), dm.state(), ui, window}, code, chosen, pickerKind)) {
            // setText() clears the modified flag and sends no textEdited, so the picked code is
            // not looked up again and the name set next stays.
            edit->setText(code);
            name->setText(chosen);
        }
    });
    return box;
}

// --- the purchase and sales running accounts ---------------------------------------------------

RunningAccountWindow::RunningAccountWindow(RunningAccount kind, TFormDM& dm, Interaction& ui, WindowHost* host,
                                           QWidget* parent)
    : ReportWindow(runningAccount(kind), dm, ui, host, parent), m_kind(kind)
{
    const bool sales = kind == RunningAccount::Sales;
    QHBoxLayout* row = secondFilterRow();
    // Only the sales account has a customer box; the purchase account goes straight to the
    // supplier.
    if (sales) {
        const PartnerBox customer =
            addPartnerBox(this, row, QStringLiteral("客    户："), QStringLiteral("Edit_KHBM"), QStringLiteral("btChoiceKH"),
                          QStringLiteral("StaticText_KHMC"), QStringLiteral("KH"), QStringLiteral("无符合条件的客户！"), dm, ui);
        Edit_KHBM = customer.edit;
        btChoiceKH = customer.button;
        StaticText_KHMC = customer.name;
    }
    const PartnerBox supplier =
        addPartnerBox(this, row, QStringLiteral("供 货 商："), QStringLiteral("Edit_GHSBM"), QStringLiteral("btChoiceGHS"),
                      QStringLiteral("StaticText_GHSMC"), QStringLiteral("GHS"), QStringLiteral("无符合条件的供货商！"), dm, ui);
    Edit_GHSBM = supplier.edit;
    btChoiceGHS = supplier.button;
    StaticText_GHSMC = supplier.name;
    CheckBox1 = new QCheckBox(QStringLiteral("未结清(未结算>0)"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox2 = new QCheckBox(QStringLiteral("已结清(未结算=0)"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    row->addWidget(CheckBox1);
    row->addWidget(CheckBox2);
    row->addStretch(1);
    if (sales) {
        // One or the other: ticking one clears the other.
        connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) { if (on) CheckBox2->setChecked(false); });
        // Clearing the other box sends toggled(false), which `if (on)` ignores, so the two
        // handlers cannot set each other off. Both boxes may be clear at once.
        connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) { if (on) CheckBox1->setChecked(false); });
        result().setDisplayFormat(QStringLiteral("RQ"), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    // 条件 offers the result's fields, each on the column it tests.
    if (tbTJ) {
        // Drops every receiver of the action's signal, so the base window's own handler does not
        // run alongside conditionClick().
        disconnect(tbTJ, &QAction::triggered, nullptr, nullptr);
        connect(tbTJ, &QAction::triggered, this, &RunningAccountWindow::conditionClick);
    }
}

void RunningAccountWindow::addFilterValues(ReportFilters& f) const
{
    // The base window's values are copied into the choice first, because the last line replaces
    // `f` as a whole. Any further filter the report should honour has to pass through this struct.
    RunningAccountChoice c;
    c.from = f.from;
    c.to = f.to;
    c.warehouse = f.warehouse;
    c.brand = f.brand;
    c.customer = editCode(Edit_KHBM);
    c.supplier = editCode(Edit_GHSBM);
    c.unsettled = CheckBox1->isChecked();
    c.settled = CheckBox2->isChecked();
    c.condition = f.condition;
    f = runningAccountFilters(m_kind, c);
}

void RunningAccountWindow::conditionClick()
{
    TFormCX_TJ dialog(dataModule(), interaction(), definition().conditionKey, this, runningAccountFields(m_kind));
    // A rejected dialog leaves the condition already set in force.
    if (dialog.exec() != QDialog::Rejected)
        setCondition(dialog.conditionFilter());
}

void RunningAccountWindow::afterSumming()
{
    if (m_kind == RunningAccount::Sales) {
        // The date with its time of day, whole.
        result().setDisplayFormat(QStringLiteral("RQ"), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The width is measured in the grid's own font from a sample as long as the format, 19
        // characters, plus 16 pixels of room.
        grid()->setColumnWidth(grid()->columnOf(QStringLiteral("RQ")),
                               grid()->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + 16);
    }
    // Set after each summing for both kinds; which columns are totalled depends on the kind.
    grid()->setGridFooter(QStringLiteral("DJID"), runningAccountSums(m_kind));
}

// --- the price-protection and rebate running accounts ---------------------------------------------

PriceAccountWindow::PriceAccountWindow(PriceAccount kind, TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : ReportWindow(priceAccount(kind), dm, ui, host, parent)
{
    // Decides the caption, the picker kind and the message together; the two other kinds ask for a
    // dealer instead.
    const bool supplier = kind == PriceAccount::SupplierProtection || kind == PriceAccount::SupplierRebate;
    QHBoxLayout* row = filterRow();
    // Before the stretch that ends the first line.
    auto* own = new QHBoxLayout;
    // The box gets a layout of its own because addPartnerBox() can only append. In a row of 8
    // items it goes to index 7 and the stretch moves to 8.
    row->insertLayout(row->count() - 1, own);
    const PartnerBox box = addPartnerBox(this, own, supplier ? QStringLiteral("供货商：") : QStringLiteral("经销商："),
                                         QStringLiteral("Edit_WLDW"), QStringLiteral("btWLDW"), QStringLiteral("stWLDW"),
                                         supplier ? QStringLiteral("GHS") : QStringLiteral("JXS"),
                                         supplier ? QStringLiteral("无符合条件的供货商！") : QStringLiteral("无符合条件的经销商！"),
                                         dm, ui);
    Edit_WLDW = box.edit;
    btWLDW = box.button;
    stWLDW = box.name;
}

void PriceAccountWindow::addFilterValues(ReportFilters& f) const
{
    // An empty box gives an empty partner code.
    f.partner = editCode(Edit_WLDW);
}

void PriceAccountWindow::afterSumming()
{
    grid()->setGridFooter(QStringLiteral("ID"), {QStringLiteral("SL"), QStringLiteral("JE")});
}

// --- the unsettled bills list ----------------------------------------------------------------------

TFormJS108::TFormJS108(TFormDM& dm, Interaction& ui, WindowHost* host, QWidget* parent)
    : ReportWindow(unsettledBills(dm.main(), PartnerBalance::Receivable, false), dm, ui, host, parent)
{
    QHBoxLayout* row = secondFilterRow();
    RadioGroup1 = new QGroupBox(QStringLiteral("款项类型"), this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    auto* radios = new QHBoxLayout(RadioGroup1);
    radios->setContentsMargins(4, 0, 4, 0);
    KindButtons = new QButtonGroup(RadioGroup1);
    const QStringList kinds = unsettledKindCaptions();
    for (int i = 0; i < kinds.size(); ++i) {
        auto* b = new QRadioButton(kinds[i], RadioGroup1);
        // The button's id is its place in the caption list, and kind() casts it to PartnerBalance.
        // The captions must therefore stay in the order of the enum's values.
        KindButtons->addButton(b, i);
        radios->addWidget(b);
    }
    // Checked before the signal is connected; idClicked comes from clicks only in any case. The
    // first kind is in line with the receivables definition given to the base class.
    KindButtons->button(0)->setChecked(true);
    connect(KindButtons, &QButtonGroup::idClicked, this, &TFormJS108::RadioGroup1Click);
    row->addWidget(RadioGroup1);
    CheckBox1 = new QCheckBox(QStringLiteral("仅汇总已过结算期单据"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    row->addWidget(CheckBox1);
    // Passes its own lookup for typed codes instead of the default partner lookup; the picker
    // button is not affected by it.
    const PartnerBox box = addPartnerBox(this, row, QStringLiteral("往来单位："), QStringLiteral("Edit_WLDW"),
                                         QStringLiteral("btWLDW"), QStringLiteral("stWLDW"), QStringLiteral("GHS"),
                                         QStringLiteral("无符合条件的往来单位！"), dm, ui, &billFinderPartnerLookup());
    Edit_WLDW = box.edit;
    btWLDW = box.button;
    stWLDW = box.name;
    row->addStretch(1);
}

PartnerBalance TFormJS108::kind() const
{
    // checkedId() is -1 when no button is checked; max() turns that into 0, the first kind, so the
    // cast gets a listed value.
    return PartnerBalance(std::max(KindButtons->checkedId(), 0));
}

void TFormJS108::RadioGroup1Click()
{
    // Only receivables and payables have a due date.
    const bool dated = kind() == PartnerBalance::Receivable || kind() == PartnerBalance::Payable;
    // Unticked as well as hidden, so an old tick does not come back into force when the user
    // returns to a dated kind.
    if (!dated)
        CheckBox1->setChecked(false);
    CheckBox1->setVisible(dated);
}

bool TFormJS108::maySum()
{
    try {
        // Kind and tick shape the definition itself and not just its filters, so it is rebuilt
        // before each summing. The tick counts only while its box is visible.
        setDefinition(unsettledBills(dataModule().main(), kind(), CheckBox1->isVisible() && CheckBox1->isChecked()));
    } catch (const db::DbError& e) {
        interaction().message(kPromptCaption, e.message(), MsgIcon::Warning);
        // The message has been shown, and the definition from before stays in place.
        return false;
    }
    return true;
}

void TFormJS108::addFilterValues(ReportFilters& f) const
{
    const QDate cutOff = f.to;
    try {
        // The end date chosen in the window serves as the cut-off, and both dates in `f` are then
        // replaced by the computed ones. If the read throws, none of the assignments below has run
        // and `f` keeps its values.
        const ReportFilters u = unsettledFilters(dataModule().main(), editCode(Edit_WLDW), cutOff, dataModule().state().serverToday);
        f.from = u.from;
        f.to = u.to;
        f.values = u.values;
    } catch (const db::DbError&) {
        // The summing reads the same tables and reports the failure.
    }
}

QString TFormJS108::printTitle() const
{
    // The kind is added because one window prints all of them. checkedButton() can be used
    // directly, since the constructor checks one and an exclusive group keeps one checked.
    return definition().caption + u'-' + KindButtons->checkedButton()->text();
}

// --- the open items of a partner ---------------------------------------------------------------------

OpenItemsDialog::OpenItemsDialog(PartnerBalance balance, TFormDM& dm, Interaction& ui, const QString& partner,
                                 const QString& name, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_ui(ui)
{
    // The name is numbered from the balance: value 0 gives TFormJS301, value 3 gives TFormJS304.
    // Changing the enum's order would change these names.
    setObjectName(QStringLiteral("TFormJS30%1").arg(int(balance) + 1));
    setWindowTitle(openItemsCaption(balance) + u'-' + name);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbDC = bar->addAction(QStringLiteral("导出[&O]"), this, &OpenItemsDialog::tbDCClick);
    tbPrint = bar->addAction(QStringLiteral("打印[&P]"), this, &OpenItemsDialog::tbPrintClick);
    tbExit = bar->addAction(QStringLiteral("退出[&E]"), this, &QDialog::reject);
    layout->addWidget(bar);
    ClientDataSet1 = new RecordSet(&ui, this);
    DBGridEh1 = new DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setViewOnly(true);
    layout->addWidget(DBGridEh1, 1);
    if (balance == PartnerBalance::AdvanceReceived) {
        StatusBar1 = new QLabel(QStringLiteral("说明：预收帐款余额 ＝ 未结算 + 充值 －消费"), this);
        StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
        layout->addWidget(StatusBar1);
    }
    resize(900, 480);

    const ReportDefinition def = openItems(dm.main(), balance);
    ReportEngine engine(dm.main(), dm.state());
    // Prepared outside the try, so the record set has been set up even when the query below fails
    // and the dialog opens without its data.
    engine.prepareResult(def, *ClientDataSet1);
    try {
        engine.run(def, openItemFilters(dm.main(), partner, dm.state().serverToday), *ClientDataSet1);
    } catch (const db::DbError& e) {
        // The failure is reported and construction goes on; the grid is still attached below.
        ui.message(kPromptCaption, QStringLiteral("查询失败！原因：") + e.message(), MsgIcon::Warning);
    }
    ClientDataSet1->first();
    // The grid gets the record set only after the query, and the column layout is applied once the
    // set is attached.
    DBGridEh1->setRecordSet(ClientDataSet1);
    DBGridEh1->applyGridLayout(dm.main(), dm.state(), {});
}

OpenItemsDialog::~OpenItemsDialog() = default;

void OpenItemsDialog::tbDCClick()
{
    // Needs no check for a finished summing, as the query has already run in the constructor.
    exportToExcel(*ClientDataSet1, windowTitle(), m_ui, this, QStringLiteral("黑体"), 18);
}

void OpenItemsDialog::tbPrintClick()
{
    // The table is built inside the function passed on, so it is made when the printout asks for
    // it. The function uses this dialog, which has to stay open meanwhile.
    showReportPrintout(
        [this] {
            print::TableOptions o;
            o.title = windowTitle();
            o.titleAlignment = 0;
            // The footer carries the server's date from the login state, not the local clock.
            o.pageFooter = QStringLiteral("制表日期：") + m_dm.state().serverToday.toString(QStringLiteral("yyyy-MM-dd"));
            o.paperSize = 9;
            // Rewinds the set, as the user may have moved to another row in the grid.
            ClientDataSet1->first();
            return print::tableJob(std::make_shared<print::RecordSetSource>(*ClientDataSet1), o);
        },
        m_ui, this);
}

void showOpenItems(PartnerBalance balance, TFormDM& dm, Interaction& ui, const QString& partner, const QString& name,
                   QWidget* parent)
{
    std::unique_ptr<OpenItemsDialog> dialog;
    // Each balance has its own dialog class over the same base. A new PartnerBalance value needs
    // its own case here, as the pointer starts out null.
    switch (balance) {
    case PartnerBalance::Receivable: dialog = std::make_unique<TFormJS301>(dm, ui, partner, name, parent); break;
    case PartnerBalance::Payable: dialog = std::make_unique<TFormJS302>(dm, ui, partner, name, parent); break;
    case PartnerBalance::AdvanceReceived: dialog = std::make_unique<TFormJS303>(dm, ui, partner, name, parent); break;
    case PartnerBalance::AdvancePaid: dialog = std::make_unique<TFormJS304>(dm, ui, partner, name, parent); break;
    }
    // Blocks until the dialog is closed; the unique_ptr then destroys it, which also takes it off
    // its parent's list of children.
    dialog->exec();
}


void registerPartnerReportWindows(WindowRegistry& registry)
{
    // The registry gets a factory for each name and not a window, so nothing is built or queried
    // here. The open items dialogs are left out because showOpenItems() creates them directly.
    registry.registerWindow(QStringLiteral("TFormCX_LSZ_XS"), reportWindowFactory<TFormCX_LSZ_XS>());
    registry.registerWindow(QStringLiteral("TFormCX_LSZ_CG"), reportWindowFactory<TFormCX_LSZ_CG>());
    registry.registerWindow(QStringLiteral("TFormCX_LSZ_GHS_BJ"), reportWindowFactory<TFormCX_LSZ_GHS_BJ>());
    registry.registerWindow(QStringLiteral("TFormCX_LSZ_GHS_FL"), reportWindowFactory<TFormCX_LSZ_GHS_FL>());
    registry.registerWindow(QStringLiteral("TFormCX_LSZ_JXS_BJ"), reportWindowFactory<TFormCX_LSZ_JXS_BJ>());
    registry.registerWindow(QStringLiteral("TFormCX_LSZ_JXS_FL"), reportWindowFactory<TFormCX_LSZ_JXS_FL>());
    registry.registerWindow(QStringLiteral("TFormJS108"), reportWindowFactory<TFormJS108>());
    registry.registerWindow(QStringLiteral("TFormJS103"), reportWindowFactory<TFormJS103>());
}

} // namespace lc::reports
