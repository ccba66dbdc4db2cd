#include "bills/forms/BillWindow.h"

#include "core/DataModule.h"
#include "core/LoginState.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "core/forms/HotKeyFilter.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace lc::bills {

namespace {
constexpr int kBillEditTag = 5; // inputs that follow the approval state
}

TBillWindow::TBillWindow(TFormDM& dm, Interaction& ui, const BillDescriptor& descriptor, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_ui(ui), m_controller(dm.main(), dm.state(), ui, descriptor)
{
    setWindowTitle(descriptor.caption);
    auto* root = new QVBoxLayout(this);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto addAction = [&](const char* name, const QString& text, void (TBillWindow::*handler)()) {
        QAction* a = ToolBar1->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, handler);
    };
    addAction("tbSave", QStringLiteral("保存[&S]"), &TBillWindow::tbSaveClick);
    addAction("tbADD", QStringLiteral("新增[&A]"), &TBillWindow::tbADDClick);
    addAction("tbDelete", QStringLiteral("删除[&D]"), &TBillWindow::tbDeleteClick);
    addAction("tbDC", QStringLiteral("导出[&O]"), &TBillWindow::tbDCClick);
    QAction* exit = ToolBar1->addAction(QStringLiteral("退出[&E]"));
    exit->setObjectName(QStringLiteral("tbExit"));
    connect(exit, &QAction::triggered, this, &QWidget::close);
    root->addWidget(ToolBar1);

    m_headerRow = new QHBoxLayout;
    m_headerRow->addWidget(new QLabel(QStringLiteral("单号："), this));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    ComboBox1->setMinimumContentsLength(16);
    m_headerRow->addWidget(ComboBox1);
    m_headerRow->addWidget(new QLabel(QStringLiteral("日期："), this));
    DateTimePicker1 = new QDateEdit(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setDate(dm.state().serverToday.isValid() ? dm.state().serverToday : QDate::currentDate());
    setWidgetTag(DateTimePicker1, kBillEditTag);
    m_headerRow->addWidget(DateTimePicker1);
    root->addLayout(m_headerRow);

    auto* textRow = new QHBoxLayout;
    textRow->addWidget(new QLabel(QStringLiteral("摘要："), this));
    Edit_ZY = new QLineEdit(this);
    Edit_ZY->setReadOnly(true);
    textRow->addWidget(Edit_ZY, 1);
    textRow->addWidget(new QLabel(QStringLiteral("备注："), this));
    Edit_BZ = new QLineEdit(this);
    Edit_BZ->setObjectName(QStringLiteral("Edit_BZ"));
    setWidgetTag(Edit_BZ, kBillEditTag);
    textRow->addWidget(Edit_BZ, 2);
    root->addLayout(textRow);

    ToolBar2 = new QToolBar(this);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setToolButtonStyle(Qt::ToolButtonTextOnly);
    root->addWidget(ToolBar2);

    DBGridEh1 = new DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setRecordSet(&m_controller.document().lines());
    root->addWidget(DBGridEh1, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("制单人："), this));
    Label_ZDR = new QLabel(this);
    Label_ZDR->setMinimumWidth(80);
    bottom->addWidget(Label_ZDR);
    bottom->addWidget(new QLabel(QStringLiteral("审核人："), this));
    Label_SHR = new QLabel(this);
    Label_SHR->setMinimumWidth(80);
    bottom->addWidget(Label_SHR);
    bottom->addStretch(1);
    btOK = new QPushButton(QStringLiteral("审核通过(&T)"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btNotOK = new QPushButton(QStringLiteral("取消审核(&Q)"), this);
    btNotOK->setObjectName(QStringLiteral("btNotOK"));
    connect(btOK, &QPushButton::clicked, this, &TBillWindow::btOKClick);
    connect(btNotOK, &QPushButton::clicked, this, &TBillWindow::btNotOKClick);
    bottom->addWidget(btOK);
    bottom->addWidget(btNotOK);
    root->addLayout(bottom);

    connect(ComboBox1, &QComboBox::editTextChanged, this, [this] {
        if (!m_loading)
            ComboBox1Change();
    });
    connect(ComboBox1->lineEdit(), &QLineEdit::editingFinished, this, &TBillWindow::ComboBox1Exit);
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Exit(); });

    HotKeyFilter::install(this, dm.main(), descriptor.kind, [this](int command) {
        const QString action = m_controller.hotKeyAction(command);
        if (!action.isEmpty())
            runHotKey(action);
    });
    fillNumbers();
    SetState();
}

TBillWindow::~TBillWindow() = default;

void TBillWindow::fillNumbers()
{
    const QString text = ComboBox1->currentText();
    m_loading = true;
    ComboBox1->clear();
    try {
        ComboBox1->addItems(m_controller.store().numbers());
    } catch (const std::exception&) {
        // the list is a convenience; typing a number still works
    }
    ComboBox1->setEditText(text);
    m_loading = false;
}

QString TBillWindow::billNumber() const
{
    return m_controller.billNumber();
}

bool TBillWindow::hasPendingChanges() const
{
    return m_controller.hasPendingChanges();
}

void TBillWindow::loadBill(const QString& billNo)
{
    m_loading = true;
    ComboBox1->setEditText(billNo);
    m_loading = false;
    ComboBox1Change();
    ComboBox1Exit();
}

void TBillWindow::ComboBox1Change()
{
    m_controller.numberChanged(ComboBox1->currentText());
    SetState();
}

void TBillWindow::ComboBox1Exit()
{
    if (m_controller.numberLeft())
        prepareGrid();
    if (m_controller.billNumber() != ComboBox1->currentText()) {
        m_loading = true;
        ComboBox1->setEditText(m_controller.billNumber());
        m_loading = false;
    }
    readHeader();
    SetState();
}

void TBillWindow::readHeader()
{
    BillDocument& doc = m_controller.document();
    const QDateTime rq = doc.value(QStringLiteral("RQ")).toDateTime();
    if (rq.isValid())
        DateTimePicker1->setDate(rq.date());
    Edit_ZY->setText(doc.text(QStringLiteral("ZY")));
    Edit_BZ->setText(doc.text(QStringLiteral("BZ")));
    Label_ZDR->setText(doc.text(QStringLiteral("ZDR")));
    Label_SHR->setText(doc.text(QStringLiteral("SHR")));
}

void TBillWindow::writeHeader()
{
    BillDocument& doc = m_controller.document();
    if (!doc.isOpen() || doc.isApproved())
        return;
    const QDateTime rq(DateTimePicker1->date(), QTime(0, 0));
    if (doc.value(QStringLiteral("RQ")).toDateTime() != rq)
        doc.setValue(QStringLiteral("RQ"), rq);
    if (doc.text(QStringLiteral("BZ")) != Edit_BZ->text())
        doc.setValue(QStringLiteral("BZ"), Edit_BZ->text());
}

void TBillWindow::SetState()
{
    BillDocument& doc = m_controller.document();
    const bool open = doc.isOpen();
    const bool approved = doc.isApproved();
    btOK->setEnabled(open && !approved);
    btNotOK->setEnabled(open && approved);
    enableFormInputs(this, open && !approved, kBillEditTag);
    if (open && !approved && m_dm.state().noBillDateChange)
        DateTimePicker1->setEnabled(false);
    DBGridEh1->setEditableColumnsReadOnly(approved);
}

void TBillWindow::tbSaveClick()
{
    DBGridEh1->commitEditor();
    writeHeader();
    const bool wasNew = m_controller.document().isNew();
    if (m_controller.save(false) && wasNew)
        fillNumbers();
    readHeader();
}

void TBillWindow::tbADDClick()
{
    DBGridEh1->commitEditor();
    if (m_controller.newBill()) {
        m_loading = true;
        ComboBox1->setEditText(m_controller.billNumber());
        m_loading = false;
        prepareGrid();
    }
    readHeader();
    SetState();
}

void TBillWindow::tbDeleteClick()
{
    if (m_controller.deleteBill()) {
        fillNumbers();
        m_loading = true;
        ComboBox1->setEditText(QString());
        m_loading = false;
    }
    readHeader();
    SetState();
}

void TBillWindow::tbDCClick()
{
    DBGridEh1->commitEditor();
    writeHeader();
    if (m_controller.prepareExport())
        exportToExcel(m_controller.document().lines(),
                      m_dm.state().companyName + m_controller.descriptor().printTitle, m_ui, this,
                      QStringLiteral("黑体"), 18);
}

void TBillWindow::btOKClick()
{
    DBGridEh1->commitEditor();
    writeHeader();
    m_controller.approve();
    readHeader();
    SetState();
}

void TBillWindow::btNotOKClick()
{
    m_controller.unapprove();
    readHeader();
    SetState();
}

void TBillWindow::runHotKey(const QString& action)
{
    if (action == QLatin1String("focusNumber"))
        ComboBox1->setFocus();
    else if (action == QLatin1String("focusDate"))
        DateTimePicker1->setFocus();
    else if (action == QLatin1String("focusRemark"))
        Edit_BZ->setFocus();
    else if (action == QLatin1String("approve") && btOK->isEnabled())
        btOKClick();
    else if (action == QLatin1String("deleteLine")) {
        const int r = DBGridEh1->currentRow();
        if (r >= 0)
            m_controller.document().lines().deleteRow(r);
    } else if (action.startsWith(QLatin1String("focus")))
        DBGridEh1->setFocus();
}

void TBillWindow::closeEvent(QCloseEvent* event)
{
    DBGridEh1->commitEditor();
    writeHeader();
    if (m_controller.hasPendingChanges() && !m_ui.ask(QStringLiteral("提示"), discardQuestion(), false)) {
        event->ignore();
        return;
    }
    m_controller.document().close();
    event->accept();
}

} // namespace lc::bills
