/*
 * Runs the monthly wage window, its two small list dialogs and the yearly summary window. The main
 * window leaves the work to a WageSheet, which holds the rows and the state of the month; a button
 * calls the sheet, and on success SetState() sets the controls again from that state. A change of
 * year or month goes through ShowGZ(), which loads the sheet and binds the grid anew. Handlers
 * about to save, calculate or print first commit the open cell editor, since a value still being
 * typed is not yet in the rows.
 */
#include "books/forms/GZ_MainForm.h"

#include "books/Wages.h"
#include "books/forms/BooksWindows.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/DbError.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "core/forms/RecordNavigator.h"
#include "masterdata/forms/ListWindowParts.h"
#include "platform/IniFile.h"
#include "print/DataSource.h"
#include "print/PrintFormats.h"
#include "print/PrintJob.h"
#include "print/ReportTemplate.h"
#include "print/TablePrint.h"
#include "print/forms/PrintFormat_ALLForm.h"
#include "print/forms/PrintOutput.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace lc::books {

namespace {

// The constructor reads the two station settings from this section and closeEvent() writes them
// back, so both must use the same name.
const QString kIniSection = QStringLiteral("GZ");
// Printing loads its format by this key and the format set-up opens with the same one, so a layout
// changed there is the one printJob() finds.
const QString kReport = QStringLiteral("GZ001");

QToolBar* toolBar(QWidget* parent)
{
    auto* bar = new QToolBar(parent);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->setMovable(false);
    return bar;
}

QLineEdit* readOnlyBox(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    e->setMinimumWidth(130);
    return e;
}

// Prefers the server's date, so a station with a wrong clock still opens on the right month; the
// local date is used only when the server's is not valid.
QDate today(const TFormDM& dm)
{
    return dm.state().serverToday.isValid() ? dm.state().serverToday : QDate::currentDate();
}

// An amount becomes a decimal with two places and the "0.00" format; any other field is text and
// keeps the default scale and format.
RecordField summaryField(const QString& name, const QString& label, bool amount, int width)
{
    RecordField f;
    f.name = name;
    f.label = label;
    f.type = amount ? FieldType::Decimal : FieldType::Text;
    if (amount) {
        f.scale = 2;
        f.displayFormat = QStringLiteral("0.00");
    }
    f.displayWidth = width;
    return f;
}

// True means the user accepts losing the unsaved changes; both callers stay open on false.
bool askClose(Interaction& ui)
{
    return ui.ask(QStringLiteral("提示"), QStringLiteral("数据没有保存，您确信要退出吗"), false);
}

} // namespace

// --- 工资管理 ----------------------------------------------------------------------------------------

TFormGZ_Main::TFormGZ_Main(TFormDM& dm, Interaction& ui, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_ui(ui), m_sheet(std::make_unique<WageSheet>(dm.main(), dm.state(), ui))
{
    // The sheet is already built in the initialiser list, so the grid can be bound to its rows
    // here. The order below matters: controls first, then the saved settings, the pay accounts and
    // the wage items, and last ShowGZ(), which reaches SetState() and so touches nearly every
    // control made above.
    setObjectName(QStringLiteral("FormGZ_Main"));
    setWindowTitle(QStringLiteral("工资管理"));
    auto* layout = new QVBoxLayout(this);

    QToolBar* bar = toolBar(this);
    tbSave = bar->addAction(QStringLiteral("保存[&S]"), this, &TFormGZ_Main::tbSaveClick);
    tbJS = bar->addAction(QStringLiteral("计算[&J]"), this, &TFormGZ_Main::tbJSClick);
    tbDC = bar->addAction(QStringLiteral("导出[&O]"), this, &TFormGZ_Main::tbDCClick);
    tbPrint = bar->addAction(QStringLiteral("打印[&P]"), this, &TFormGZ_Main::tbPrintClick);
    tbPrintFormat = bar->addAction(QStringLiteral("格式[&G]"), this, &TFormGZ_Main::tbPrintFormatClick);
    tbReport = bar->addAction(QStringLiteral("报表[&B]"), this, &TFormGZ_Main::tbReportClick);
    tbXM = bar->addAction(QStringLiteral("项目[&X]"), this, &TFormGZ_Main::tbXMClick);
    tbSL = bar->addAction(QStringLiteral("税率[&L]"), this, &TFormGZ_Main::tbSLClick);
    tbExit = bar->addAction(QStringLiteral("退出[&E]"), this, &QWidget::close);
    layout->addWidget(bar);

    auto* top = new QHBoxLayout;
    auto* yearLabel = new QLabel(QStringLiteral("年度："), this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(4);
    Edit1->setFixedWidth(60);
    yearLabel->setBuddy(Edit1);
    auto* monthLabel = new QLabel(QStringLiteral("月份："), this);
    Edit2 = new QSpinBox(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setRange(1, 12);
    Edit2->setFixedWidth(60);
    monthLabel->setBuddy(Edit2);
    top->addWidget(yearLabel);
    top->addWidget(Edit1);
    top->addSpacing(8);
    top->addWidget(monthLabel);
    top->addWidget(Edit2);
    top->addSpacing(12);

    DBGridEh1 = new DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setRecordSet(&m_sheet->rows());
    navigator = new RecordNavigator(DBGridEh1, this);
    // The new row goes in just below the current one: with row 4 current it becomes row 5. Nothing
    // is inserted while the record set is closed, as there are no fields to hold a row.
    navigator->onInsert([this] {
        RecordSet& rows = m_sheet->rows();
        if (rows.isOpen())
            rows.insertRow(rows.currentRow() + 1);
    });
    // A negative current row means that none is selected, and then nothing is deleted.
    navigator->onDelete([this] {
        RecordSet& rows = m_sheet->rows();
        if (rows.isOpen() && rows.currentRow() >= 0)
            rows.deleteRow(rows.currentRow());
    });
    top->addWidget(navigator);
    top->addSpacing(12);
    CheckBox1 = new QCheckBox(QStringLiteral("显示增强功能"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    top->addWidget(CheckBox1);
    top->addStretch(1);
    layout->addLayout(top);
    layout->addWidget(DBGridEh1, 1);

    PopupMenu1 = new QMenu(this);
    miCopy = PopupMenu1->addAction(QStringLiteral("复制数据(&C)"), this, &TFormGZ_Main::miCopyClick);
    miPaste = PopupMenu1->addAction(QStringLiteral("粘贴数据(&P)"), this, &TFormGZ_Main::miPasteClick);
    // Off until miCopyClick() finds that the sheet really holds a copy.
    miPaste->setEnabled(false);
    PopupMenu1->addSeparator();
    miQC1 = PopupMenu1->addAction(QStringLiteral("清除本月数据(&B)"), this, &TFormGZ_Main::miQC1Click);
    miQC2 = PopupMenu1->addAction(QStringLiteral("清除本月所有数据(&S)"), this, &TFormGZ_Main::miQC2Click);
    miQC3 = PopupMenu1->addAction(QStringLiteral("清除所有未审核数据(&A)"), this, &TFormGZ_Main::miQC3Click);
    PopupMenu1->addSeparator();
    miTQ = PopupMenu1->addAction(QStringLiteral("从[基础资料->员工资料]中提取员工(&T)"), this, &TFormGZ_Main::miTQClick);
    DBGridEh1->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area such as this table view Qt gives the point in viewport coordinates.
    // Mapping it through the view itself would shift the menu by the size of the headers.
    connect(DBGridEh1->view(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1->popup(DBGridEh1->view()->viewport()->mapToGlobal(p)); });

    Panel_More = new QWidget(this);
    Panel_More->setObjectName(QStringLiteral("Panel_More"));
    auto* panel = new QHBoxLayout(Panel_More);
    panel->setContentsMargins(0, 0, 0, 0);
    auto group = [&](const QString& caption) {
        auto* g = new QGroupBox(caption, Panel_More);
        panel->addWidget(g);
        return g;
    };
    auto button = [](QWidget* parent, const QString& caption, const char* name) {
        auto* b = new QPushButton(caption, parent);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    QGroupBox* audit = group(QStringLiteral("审核工资"));
    auto* auditRows = new QVBoxLayout(audit);
    btOK = button(audit, QStringLiteral("审核通过(&T)"), "btOK");
    btNotOK = button(audit, QStringLiteral("取消审核(&Q)"), "btNotOK");
    auditRows->addWidget(btOK);
    auditRows->addWidget(btNotOK);
    auditRows->addStretch(1);
    QGroupBox* accrual = group(QStringLiteral("计提工资"));
    auto* accrualRows = new QVBoxLayout(accrual);
    btJT = button(accrual, QStringLiteral("生成计提工资凭证"), "btJT");
    btNotJT = button(accrual, QStringLiteral("删除计提工资凭证"), "btNotJT");
    btDYJT = button(accrual, QStringLiteral("调阅计提工资凭证"), "btDYJT");
    for (QPushButton* b : {btJT, btNotJT, btDYJT})
        accrualRows->addWidget(b);
    QGroupBox* payment = group(QStringLiteral("支付工资"));
    auto* paymentRows = new QGridLayout(payment);
    DBLookupComboboxEh_ZH = new QComboBox(payment);
    DBLookupComboboxEh_ZH->setObjectName(QStringLiteral("DBLookupComboboxEh_ZH"));
    DBLookupComboboxEh_ZH->setMinimumContentsLength(14);
    auto* accountLabel = new QLabel(QStringLiteral("支付帐户："), payment);
    accountLabel->setBuddy(DBLookupComboboxEh_ZH);
    paymentRows->addWidget(accountLabel, 0, 0);
    paymentRows->addWidget(DBLookupComboboxEh_ZH, 0, 1);
    btZF = button(payment, QStringLiteral("生成支付工资凭证"), "btZF");
    btNotZF = button(payment, QStringLiteral("删除支付工资凭证"), "btNotZF");
    btDYZF = button(payment, QStringLiteral("调阅支付工资凭证"), "btDYZF");
    paymentRows->addWidget(btZF, 1, 0, 1, 2);
    paymentRows->addWidget(btNotZF, 2, 0, 1, 2);
    paymentRows->addWidget(btDYZF, 3, 0, 1, 2);
    QGroupBox* other = group(QStringLiteral("其它"));
    auto* otherRows = new QGridLayout(other);
    Edit_ZBR = readOnlyBox(other, "Edit_ZBR");
    Edit_SHR = readOnlyBox(other, "Edit_SHR");
    Edit_PZH_JT = readOnlyBox(other, "Edit_PZH_JT");
    Edit_PZH_ZF = readOnlyBox(other, "Edit_PZH_ZF");
    // Counts the grid rows on past the loop: the four boxes take rows 0 to 3, so line is 4 when
    // the check box below is placed.
    int line = 0;
    for (const auto& [caption, box] : {std::pair{QStringLiteral("制表人："), Edit_ZBR}, std::pair{QStringLiteral("审核人："), Edit_SHR},
                                       std::pair{QStringLiteral("计提工资凭证号："), Edit_PZH_JT},
                                       std::pair{QStringLiteral("支付工资凭证号："), Edit_PZH_ZF}}) {
        otherRows->addWidget(new QLabel(caption, other), line, 0);
        otherRows->addWidget(box, line, 1);
        ++line;
    }
    CheckBox2 = new QCheckBox(QStringLiteral("计提个人所得税"), other);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    otherRows->addWidget(CheckBox2, line, 0, 1, 2);
    panel->addStretch(1);
    layout->addWidget(Panel_More);

    // Both audit buttons share one handler, and the flag tells it which way to go.
    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(true); });
    connect(btNotOK, &QPushButton::clicked, this, [this] { btOKClick(false); });
    connect(btJT, &QPushButton::clicked, this, &TFormGZ_Main::btJTClick);
    connect(btNotJT, &QPushButton::clicked, this, &TFormGZ_Main::btNotJTClick);
    connect(btDYJT, &QPushButton::clicked, this, &TFormGZ_Main::btDYJTClick);
    connect(btZF, &QPushButton::clicked, this, &TFormGZ_Main::btZFClick);
    connect(btNotZF, &QPushButton::clicked, this, &TFormGZ_Main::btNotZFClick);
    connect(btDYZF, &QPushButton::clicked, this, &TFormGZ_Main::btDYZFClick);

    // The settings of the station.
    IniFile& ini = dm.defaultIni();
    CheckBox1->setChecked(ini.readBool(kIniSection, QStringLiteral("More"), false));
    CheckBox2->setChecked(ini.readBool(kIniSection, QStringLiteral("SDS"), false));
    // The toggled signals are connected only further down, so setChecked() above has told nobody;
    // the panel and the sheet must be given the starting values by hand.
    Panel_More->setVisible(CheckBox1->isChecked());
    m_sheet->setTaxEnabled(CheckBox2->isChecked());
    connect(CheckBox1, &QCheckBox::toggled, Panel_More, &QWidget::setVisible);
    connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) { m_sheet->setTaxEnabled(on); });

    EnterNavigator::install(this);
    fillPayAccounts();
    ShowDBGrid();
    // The boxes are filled before their signals are connected below, so this starts no load. The
    // month is loaded once, by the ShowGZ() that ends the constructor.
    const QDate day = today(dm);
    m_loading = true;
    Edit1->setText(QString::number(day.year()));
    Edit2->setValue(day.month());
    m_loading = false;
    // textEdited comes only from the user's typing, not from setText(), while editingFinished also
    // comes when focus merely leaves the box. The flag joins the two: tabbing through an untouched
    // 2024 loads nothing, typing 2023 and leaving loads once.
    connect(Edit1, &QLineEdit::textEdited, this, [this] { m_yearTyped = true; });
    connect(Edit1, &QLineEdit::editingFinished, this, [this] {
        if (m_yearTyped) {
            // Cleared before the load, because a message box shown during it can take the focus
            // and raise editingFinished again; the second call then finds the flag down.
            m_yearTyped = false;
            ShowGZ();
        }
    });
    // A new month is loaded at each change of value, without waiting for the focus to leave as the
    // year box does.
    connect(Edit2, &QSpinBox::valueChanged, this, [this] {
        if (!m_loading)
            ShowGZ();
    });
    ShowGZ();
}

// Defaulted here, where books/Wages.h has made WageSheet a complete type, as unique_ptr needs in
// order to delete it.
TFormGZ_Main::~TFormGZ_Main() = default;

// Each item shows the caption and the code but carries the bare code as its data; that is what
// btZFClick() hands to the sheet and what SetState() searches for. A database error is reported
// and the window still opens.
void TFormGZ_Main::fillPayAccounts()
{
    DBLookupComboboxEh_ZH->clear();
    try {
        for (const PayAccount& a : m_sheet->payAccounts())
            DBLookupComboboxEh_ZH->addItem(a.caption() + QStringLiteral("  ") + a.code, a.code);
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
    }
    // Qt selects the first item added to an empty combo box by itself. This undoes it, so that no
    // account is used for a payment unless the user picked it.
    DBLookupComboboxEh_ZH->setCurrentIndex(-1);
}

// Reads the wage items into the sheet and does not touch the grid. Both callers follow it with
// ShowGZ(), which brings the changed items on screen.
void TFormGZ_Main::ShowDBGrid()
{
    try {
        m_sheet->readItems();
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, QStringLiteral("读取工资项目失败！原因：") + e.message(), MsgIcon::Warning);
    }
}

// Loads the month named by the two boxes. When the sheet refuses, the grid, the buttons and the
// voucher numbers stay as they were.
void TFormGZ_Main::ShowGZ()
{
    if (!m_sheet->load(Edit1->text(), QString::number(Edit2->value())))
        return;
    // Bound again after each load, and before the widths, the pick list and the footer, because
    // those address columns of the rows now in the grid.
    DBGridEh1->setRecordSet(&m_sheet->rows());
    DBGridEh1->setFrozenColumns(2);
    // The amount columns are not fixed but come from the sheet. This list sets their widths and
    // footer totals, and the same call in SetState() decides which can be typed into, so a new
    // wage item needs no change here.
    const QStringList amounts = m_sheet->amountFields();
    for (const QString& f : amounts)
        DBGridEh1->setColumnWidth(DBGridEh1->columnOf(f), 74);
    DBGridEh1->setColumnWidth(DBGridEh1->columnOf(QStringLiteral("BM")), 64);
    DBGridEh1->setColumnWidth(DBGridEh1->columnOf(QStringLiteral("MC")), 90);
    DBGridEh1->setColumnWidth(DBGridEh1->columnOf(QStringLiteral("FYLX")), 80);
    setPickList(*DBGridEh1, QStringLiteral("FYLX"), {adminCostType, salesCostType});
    DBGridEh1->setGridFooter(QStringLiteral("MC"), amounts);
    SetState();
}

// Sets every control that depends on the state of the month. The eight buttons are all switched
// off first, then the state switches on its own few, so a button left out of a case is off. The
// states form a ladder: an accrued month offers deleting the accrual voucher but not btNotOK, so
// the audit can be undone only after the voucher is gone. Call it after any step that may move the
// month along the ladder.
void TFormGZ_Main::SetState()
{
    const WageMonth& m = m_sheet->month();
    const WageMonthState s = m_sheet->state();
    Edit_ZBR->setText(m.maker);
    Edit_SHR->setText(m.auditor);
    Edit_PZH_JT->setText(m.accrualVoucher);
    Edit_PZH_ZF->setText(m.paymentVoucher);
    // Any refresh drops the account picked so far; only the paid case below puts one back.
    DBLookupComboboxEh_ZH->setCurrentIndex(-1);
    DBLookupComboboxEh_ZH->setEnabled(true);
    for (QPushButton* b : {btOK, btNotOK, btJT, btNotJT, btDYJT, btZF, btNotZF, btDYZF})
        b->setEnabled(false);
    const bool editable = s == WageMonthState::NotAudited;
    // Every column but the computed ones is typed into while not audited.
    const QString computed = QStringLiteral("YFXMHJ,SDS,KCXMHJ,SFGZ");
    QStringList typed{QStringLiteral("BM"), QStringLiteral("MC"), QStringLiteral("FYLX")};
    for (const QString& f : m_sheet->amountFields())
        if (!computed.split(u',').contains(f))
            typed << f;
    // The last step of the columns' fate: outside NotAudited the typed ones are locked too, so an
    // audited month cannot be changed from the grid. The navigator, calculate and save follow the
    // same flag.
    DBGridEh1->setColumnsReadOnly(typed.join(u','), !editable, DataGrid::editableTitleColor());
    DBGridEh1->setColumnsReadOnly(computed, true, QColor(Qt::black));
    navigator->insertButton()->setEnabled(editable);
    navigator->deleteButton()->setEnabled(editable);
    tbJS->setEnabled(editable);
    tbSave->setEnabled(editable);
    switch (s) {
    // Without a month state nothing more is enabled, so the eight buttons stay off.
    case WageMonthState::None: break;
    case WageMonthState::NotAudited: btOK->setEnabled(true); break;
    case WageMonthState::Audited:
        btNotOK->setEnabled(true);
        btJT->setEnabled(true);
        break;
    case WageMonthState::Accrued:
        btDYJT->setEnabled(true);
        btNotJT->setEnabled(true);
        btZF->setEnabled(true);
        break;
    case WageMonthState::Paid: {
        btDYJT->setEnabled(true);
        btNotZF->setEnabled(true);
        btDYZF->setEnabled(true);
        // The payment voucher already exists, so the account is shown for information and cannot
        // be changed until the voucher is deleted.
        DBLookupComboboxEh_ZH->setEnabled(false);
        const QString account = m_sheet->paymentAccount();
        // The account of a paid month may be missing from the list filled at the start. It is then
        // added under its bare code, so that it can still be shown. The entry stays in the list,
        // so the next refresh finds it here and does not add it twice. An empty account leaves the
        // box without a choice.
        const int i = DBLookupComboboxEh_ZH->findData(account);
        if (i >= 0)
            DBLookupComboboxEh_ZH->setCurrentIndex(i);
        else if (!account.isEmpty()) {
            DBLookupComboboxEh_ZH->addItem(account, account);
            DBLookupComboboxEh_ZH->setCurrentIndex(DBLookupComboboxEh_ZH->count() - 1);
        }
        break;
    }
    }
}

// The commit puts the value still in the cell editor into the rows, or the save would miss it. The
// controls are refreshed only when the save succeeded.
void TFormGZ_Main::tbSaveClick()
{
    DBGridEh1->commitEditor();
    if (m_sheet->save())
        SetState();
}

void TFormGZ_Main::tbJSClick()
{
    DBGridEh1->commitEditor();
    m_sheet->calculate();
}

// With year 2024 and month 5 the text after the company name is 工资花名册(2024年5月). It takes the
// period of the loaded sheet, not of the boxes, so it matches the rows even when a load was
// refused.
QString TFormGZ_Main::title() const
{
    return m_dm.state().companyName + QStringLiteral("工资花名册(") + m_sheet->month().year + QStringLiteral("年") +
           m_sheet->month().month + QStringLiteral("月)");
}

void TFormGZ_Main::tbDCClick()
{
    // Without a loaded month there are neither rows nor a period for the title.
    if (!m_sheet->isLoaded())
        return;
    DBGridEh1->commitEditor();
    exportToExcel(m_sheet->rows(), title(), m_ui, this, QStringLiteral("黑体"), 18);
}

// Builds the print job in one of two ways: from the report template when one can be loaded, else
// as a plain landscape table of the same rows. The flag behind preview is set on both ways; a null
// pointer means the caller does not want it.
std::unique_ptr<print::PrintJob> TFormGZ_Main::printJob(bool* preview)
{
    print::PrintFormats formats(m_dm.main(), m_dm.state(), m_dm.home(), m_dm.printFormatIni());
    print::ResolvedFormat resolved;
    std::optional<print::ReportTemplate> tpl = formats.loadReportPrintFormat(kReport, &resolved);
    RecordSet& rows = m_sheet->rows();
    // Puts the record set on its first row before a job is made from it, so the current row in the
    // sheet moves to the top.
    rows.first();
    if (preview)
        *preview = !tpl || resolved.preview;
    if (!tpl) {
        print::TableOptions o;
        o.title = title();
        o.landscape = true;
        return print::tableJob(std::make_shared<print::RecordSetSource>(rows), o);
    }
    // The template is moved into the job, so tpl must not be read after this line.
    auto job = std::make_unique<print::PrintJob>(std::move(*tpl));
    // A template refers to the data and the variables by these names, so renaming one here breaks
    // the layouts that use it.
    job->addRecordSet(QStringLiteral("DS_ZB"), rows);
    const WageMonth& m = m_sheet->month();
    job->setVariable(QStringLiteral("title"), m_dm.state().companyName + QStringLiteral("《工资花名册》"));
    job->setVariable(QStringLiteral("年度"), m.year);
    job->setVariable(QStringLiteral("月份"), m.month);
    // Year and month are given a second time under short names, so a template may use either
    // spelling.
    job->setVariable(QStringLiteral("ND"), m.year);
    job->setVariable(QStringLiteral("YF"), m.month);
    return job;
}

void TFormGZ_Main::tbPrintClick()
{
    // As in tbDCClick(), an unloaded month is left alone without a message.
    if (!m_sheet->isLoaded())
        return;
    DBGridEh1->commitEditor();
    try {
        // Starts as true and is then overwritten by printJob(). A preview opens the print window;
        // otherwise the job goes straight to the printer and "done" is shown only when
        // printDocument() reports success.
        bool preview = true;
        std::unique_ptr<print::PrintJob> job = printJob(&preview);
        if (preview)
            print::showPrintout(*job, true, 1, this, &m_ui);
        else if (print::printDocument(*job, this, 1, false, nullptr, &m_ui))
            m_ui.message(kPromptCaption, QStringLiteral("打印完成！"));
    } catch (const std::exception& e) {
        m_ui.message(kPromptCaption, db::failureText(e), MsgIcon::Warning);
    }
}

void TFormGZ_Main::tbPrintFormatClick()
{
    print::openPrintFormatSetup(m_dm, m_ui, QStringLiteral("BB"), kReport, this);
}

// Keeps at most one summary window: a second click brings the open one to the front.
void TFormGZ_Main::tbReportClick()
{
    if (!summary) {
        summary = new TFormGZ_HZB(m_dm, m_ui, this);
        // It has this window as parent, and would be drawn inside it without the Window flag. The
        // parent link also makes it go when this window is destroyed.
        summary->setWindowFlag(Qt::Window);
        // Closing frees the window, so summary must be a pointer that turns null by itself; the
        // test above and the one in closeEvent() both depend on that.
        summary->setAttribute(Qt::WA_DeleteOnClose);
        summary->resize(size());
    }
    summary->show();
    summary->raise();
    summary->activateWindow();
}

// The inner block destroys the dialog and its list before the items are read again. The reload
// happens however the dialog was left, as its result is not looked at.
void TFormGZ_Main::tbXMClick()
{
    {
        TFormGZ_XM dialog(m_dm, m_ui, this);
        dialog.exec();
    }
    ShowDBGrid();
    ShowGZ();
}

// Unlike tbXMClick(), nothing is reloaded or calculated afterwards; the amounts on screen stay
// until the user calculates.
void TFormGZ_Main::tbSLClick()
{
    TFormGZ_SL dialog(m_dm, m_ui, this);
    dialog.exec();
}

void TFormGZ_Main::miCopyClick()
{
    m_sheet->copy();
    // Paste follows whether the sheet holds a copy. ShowGZ() and SetState() leave the item alone,
    // so it stays enabled when another month is loaded.
    miPaste->setEnabled(m_sheet->hasCopy());
}

void TFormGZ_Main::miPasteClick()
{
    DBGridEh1->commitEditor();
    m_sheet->paste();
}

void TFormGZ_Main::miQC1Click()
{
    // Closing the editor first matters here as well: a value left in it could otherwise be written
    // back into the row after the clearing.
    DBGridEh1->commitEditor();
    m_sheet->clearAmounts();
}

void TFormGZ_Main::miQC2Click()
{
    DBGridEh1->commitEditor();
    m_sheet->clearRows();
}

// Success calls ShowGZ() and not just SetState(), because the month on screen may be among those
// cleared and has to be read again.
void TFormGZ_Main::miQC3Click()
{
    if (m_sheet->clearUnaudited())
        ShowGZ();
}

void TFormGZ_Main::miTQClick()
{
    DBGridEh1->commitEditor();
    m_sheet->fetchEmployees();
}

// Handles both directions. The open editor is committed first, so the audit sees the last figure
// typed; a refused step leaves the controls as they are.
void TFormGZ_Main::btOKClick(bool audit)
{
    DBGridEh1->commitEditor();
    if (audit ? m_sheet->audit() : m_sheet->unaudit())
        SetState();
}

// As with the other voucher steps, the state of the month changes only on success, so only then
// are the buttons set again.
void TFormGZ_Main::btJTClick()
{
    if (m_sheet->makeAccrualVoucher())
        SetState();
}

void TFormGZ_Main::btNotJTClick()
{
    if (m_sheet->deleteAccrualVoucher())
        SetState();
}

void TFormGZ_Main::btDYJTClick()
{
    // The number comes from the sheet, not from the text box, and an empty one opens nothing.
    if (!m_sheet->month().accrualVoucher.isEmpty())
        openVoucher(m_dm, m_ui, m_sheet->month().accrualVoucher, this);
}

// With no account picked, currentData() is invalid and the sheet receives an empty string. If the
// step then fails, the focus goes to the account box; a failure with an account picked has another
// cause, so the focus stays.
void TFormGZ_Main::btZFClick()
{
    if (m_sheet->makePaymentVoucher(DBLookupComboboxEh_ZH->currentData().toString()))
        SetState();
    else if (DBLookupComboboxEh_ZH->currentIndex() < 0)
        DBLookupComboboxEh_ZH->setFocus();
}

void TFormGZ_Main::btNotZFClick()
{
    if (m_sheet->deletePaymentVoucher())
        SetState();
}

void TFormGZ_Main::btDYZFClick()
{
    if (!m_sheet->month().paymentVoucher.isEmpty())
        openVoucher(m_dm, m_ui, m_sheet->month().paymentVoucher, this);
}

// The commit comes first, so that a value still being typed counts as a pending change and raises
// the question. Settings are written only once the close is certain, and a failure to write them
// is reported but does not keep the window open.
void TFormGZ_Main::closeEvent(QCloseEvent* event)
{
    DBGridEh1->commitEditor();
    if (m_sheet->hasPendingChanges() && !askClose(m_ui)) {
        event->ignore();
        return;
    }
    IniFile& ini = m_dm.defaultIni();
    try {
        ini.writeBool(kIniSection, QStringLiteral("More"), CheckBox1->isChecked());
        ini.writeBool(kIniSection, QStringLiteral("SDS"), CheckBox2->isChecked());
    } catch (const std::exception& e) {
        m_ui.message(kPromptCaption, db::failureText(e), MsgIcon::Warning);
    }
    // The summary is a separate top-level window and would otherwise stay on screen after this one
    // closes.
    if (summary)
        summary->close();
    event->accept();
}

// --- the two list dialogs ----------------------------------------------------------------------------

WageListDialog::WageListDialog(TFormDM& dm, Interaction& ui, const QString& caption, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_ui(ui)
{
    // Builds the frame shared by the item and rate dialogs. Save, export and print get no action
    // yet, because they need the rows; setList() connects them.
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    QToolBar* bar = toolBar(this);
    tbSave = bar->addAction(QStringLiteral("保存[&S]"));
    tbDC = bar->addAction(QStringLiteral("导出[&O]"));
    tbPrint = bar->addAction(QStringLiteral("打印[&P]"));
    // Leaves through reject(), so the question about unsaved changes is asked here too.
    tbExit = bar->addAction(QStringLiteral("退出[&E]"), this, &QDialog::reject);
    layout->addWidget(bar);
    DBGridEh1 = new DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    navigator = new RecordNavigator(DBGridEh1, this);
    layout->addWidget(navigator);
    layout->addWidget(DBGridEh1, 1);
    resize(560, 420);
}

// Ties the dialog to its rows; a derived constructor calls it once. A second call would connect
// the toolbar again, and one click would then save twice. The rows are kept by pointer and must
// stay alive while the dialog is used.
void WageListDialog::setList(RecordSet& rows, const std::function<bool()>& save)
{
    m_rows = &rows;
    DBGridEh1->setRecordSet(&rows);
    navigator->onInsert([this] { m_rows->insertRow(m_rows->currentRow() + 1); });
    navigator->onDelete([this] {
        if (m_rows->currentRow() >= 0)
            m_rows->deleteRow(m_rows->currentRow());
    });
    // save is captured by value, so the temporary function given by the caller may end with the
    // call. Its result is not used: the dialog stays open whether or not the save worked.
    connect(tbSave, &QAction::triggered, this, [this, save] {
        DBGridEh1->commitEditor();
        save();
    });
    connect(tbDC, &QAction::triggered, this,
            [this] { exportToExcel(*m_rows, windowTitle(), m_ui, this, QStringLiteral("黑体"), 18); });
    connect(tbPrint, &QAction::triggered, this, [this] {
        print::printDataSetTable(windowTitle(), QString(), QString(), 0, 0, true, 9, *m_rows, this);
    });
    DBGridEh1->markEditableColumns();
}

// Asks only when there is something to lose: the tests run left to right, and no rows or no
// pending changes end them before the question. The commit beforehand brings a half-typed cell
// into that test.
bool WageListDialog::mayClose()
{
    DBGridEh1->commitEditor();
    return !m_rows || !m_rows->hasPendingChanges() || askClose(m_ui);
}

void WageListDialog::reject()
{
    if (mayClose())
        QDialog::reject();
}

// Decides by itself and does not pass the event to QDialog::closeEvent(), which would call
// reject() and so put the same question a second time.
void WageListDialog::closeEvent(QCloseEvent* event)
{
    if (mayClose())
        event->accept();
    else
        event->ignore();
}

// Opens the list of wage items and hands its rows and its save to the shared frame. A failed read
// is reported, and the dialog still comes up with whatever rows the list has.
TFormGZ_XM::TFormGZ_XM(TFormDM& dm, Interaction& ui, QWidget* parent)
    : WageListDialog(dm, ui, QStringLiteral("工资项目"), parent), m_list(std::make_unique<WageItemList>(dm.main(), ui))
{
    setObjectName(QStringLiteral("FormGZ_XM"));
    try {
        m_list->open();
    } catch (const db::DbError& e) {
        ui.message(kPromptCaption, QStringLiteral("读取工资项目失败！原因：") + e.message(), MsgIcon::Warning);
    }
    setList(m_list->rows(), [this] { return m_list->save(); });
    DBGridEh1->setColumnWidth(DBGridEh1->columnOf(QStringLiteral("XM")), 160);
}

TFormGZ_XM::~TFormGZ_XM() = default;

// Follows the same steps as TFormGZ_XM with the tax rates: open, report a failure, then setList().
TFormGZ_SL::TFormGZ_SL(TFormDM& dm, Interaction& ui, QWidget* parent)
    : WageListDialog(dm, ui, QStringLiteral("个人所得税税率"), parent), m_list(std::make_unique<TaxRateList>(dm.main(), ui))
{
    setObjectName(QStringLiteral("FormGZ_SL"));
    try {
        m_list->open();
    } catch (const db::DbError& e) {
        ui.message(kPromptCaption, QStringLiteral("读取个人所得税税率失败！原因：") + e.message(), MsgIcon::Warning);
    }
    setList(m_list->rows(), [this] { return m_list->save(); });
}

TFormGZ_SL::~TFormGZ_SL() = default;

// --- 工资汇总表 --------------------------------------------------------------------------------------

TFormGZ_HZB::TFormGZ_HZB(TFormDM& dm, Interaction& ui, QWidget* parent) : QWidget(parent), m_dm(dm), m_ui(ui)
{
    // Both record sets are made once here and kept, and the grid is switched between them, so each
    // report keeps its last figures while the other is shown.
    setObjectName(QStringLiteral("FormGZ_HZB"));
    setWindowTitle(QStringLiteral("工资汇总表"));
    auto* layout = new QVBoxLayout(this);
    QToolBar* bar = toolBar(this);
    tbHZ = bar->addAction(QStringLiteral("汇总[&H]"), this, &TFormGZ_HZB::tbHZClick);
    tbOut = bar->addAction(QStringLiteral("导出[&O]"), this, &TFormGZ_HZB::tbOutClick);
    tbDY = bar->addAction(QStringLiteral("打印[&P]"), this, &TFormGZ_HZB::tbDYClick);
    tbExit = bar->addAction(QStringLiteral("退出[&E]"), this, &QWidget::close);
    layout->addWidget(bar);

    auto* top = new QHBoxLayout;
    auto* yearLabel = new QLabel(QStringLiteral("年度："), this);
    Edit_ND = new QLineEdit(QString::number(today(dm).year()), this);
    Edit_ND->setObjectName(QStringLiteral("Edit_ND"));
    Edit_ND->setMaxLength(4);
    Edit_ND->setFixedWidth(60);
    yearLabel->setBuddy(Edit_ND);
    top->addWidget(yearLabel);
    top->addWidget(Edit_ND);
    top->addSpacing(12);
    auto* kind = new QGroupBox(QStringLiteral("报表类型："), this);
    auto* kindRow = new QHBoxLayout(kind);
    kindRow->setContentsMargins(6, 0, 6, 0);
    RadioPerson = new QRadioButton(QStringLiteral("分人汇总表"), kind);
    RadioMonth = new QRadioButton(QStringLiteral("分月汇总表"), kind);
    RadioPerson->setChecked(true);
    kindRow->addWidget(RadioPerson);
    kindRow->addWidget(RadioMonth);
    top->addWidget(kind);
    top->addStretch(1);
    layout->addLayout(top);

    m_byEmployee = new RecordSet(&ui, this);
    m_byEmployee->defineField(summaryField(QStringLiteral("BM"), QStringLiteral("编码"), false, 8));
    m_byEmployee->defineField(summaryField(QStringLiteral("MC"), QStringLiteral("姓名"), false, 10));
    // One column for each month: m = 3 gives field L3 with the heading 3月. tbHZClick() fills the
    // columns by the same names, so the two must agree.
    for (int m = 1; m <= 12; ++m)
        m_byEmployee->defineField(summaryField(QStringLiteral("L%1").arg(m), QStringLiteral("%1月").arg(m), true, 9));
    m_byEmployee->defineField(summaryField(QStringLiteral("HJ"), QStringLiteral("合计"), true, 10));
    // Opened without rows, so the grid has its headings before the first run and tbHZClick() finds
    // an open set to fill.
    m_byEmployee->openEmpty();
    m_byMonth = new RecordSet(&ui, this);
    m_byMonth->defineField(summaryField(QStringLiteral("YF"), QStringLiteral("月份"), false, 8));
    m_byMonth->defineField(summaryField(QStringLiteral("ZJE"), QStringLiteral("实发工资"), true, 12));
    m_byMonth->openEmpty();

    DBGridEh1 = new DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setViewOnly(true);
    DBGridEh1->setRecordSet(m_byEmployee);
    layout->addWidget(DBGridEh1, 1);
}

// Goes by the radio button at the moment of the call; the grid, the export and the print all take
// their rows through it.
RecordSet& TFormGZ_HZB::shown() const
{
    return RadioPerson->isChecked() ? *m_byEmployee : *m_byMonth;
}

QString TFormGZ_HZB::title() const
{
    return m_dm.state().companyName + (RadioPerson->isChecked() ? RadioPerson->text() : RadioMonth->text());
}

void TFormGZ_HZB::tbHZClick()
{
    const QString year = Edit_ND->text().trimmed();
    try {
        if (RadioPerson->isChecked()) {
            // The query runs before the old rows are cleared, so when it throws, the earlier
            // figures are still there. The monthly branch keeps the same order.
            const QList<WageSummaryRow> rows = wageSummaryByEmployee(m_dm.main(), year);
            m_byEmployee->clearRows();
            // row is the place in the record set and i the index in the query result; the two need
            // not be equal, so each is used only for its own side.
            m_byEmployee->appendRows(int(rows.size()), [&](RecordSet& set, int row, int i) {
                const WageSummaryRow& r = rows[i];
                set.setValue(row, QStringLiteral("BM"), r.code);
                set.setValue(row, QStringLiteral("MC"), r.name);
                // The array counts from 0 and the fields from 1: months[0] goes to L1 and
                // months[11] to L12. A month without a value is left empty and not written as
                // 0.00, which keeps "no wage" apart from a wage of zero.
                for (int m = 0; m < 12; ++m)
                    if (r.months[m])
                        set.setDecimal(row, QStringLiteral("L%1").arg(m + 1), *r.months[m]);
                if (r.total)
                    set.setDecimal(row, QStringLiteral("HJ"), *r.total);
            });
        } else {
            const QList<WageSummaryRow> rows = wageSummaryByMonth(m_dm.main(), year);
            m_byMonth->clearRows();
            m_byMonth->appendRows(int(rows.size()), [&](RecordSet& set, int row, int i) {
                set.setValue(row, QStringLiteral("YF"), rows[i].month);
                if (rows[i].total)
                    set.setDecimal(row, QStringLiteral("ZJE"), *rows[i].total);
            });
        }
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, QStringLiteral("汇总失败！原因：") + e.message(), MsgIcon::Warning);
    }
    // Runs after a failure too, so the grid always ends up on the set that belongs to the chosen
    // report type.
    DBGridEh1->setRecordSet(&shown());
}

void TFormGZ_HZB::tbOutClick()
{
    exportToExcel(shown(), title(), m_ui, this, QStringLiteral("黑体"), 18);
}

void TFormGZ_HZB::tbDYClick()
{
    // The date of printing is taken from the station's clock, not from the server date that
    // today() prefers.
    const QString footer = QStringLiteral("制表日期：") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + u' ';
    print::printDataSetTable(title(), QString(), footer, 0, 1, false, 9, shown(), this);
}

} // namespace lc::books
