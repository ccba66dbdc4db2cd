/*
 * Runs the shift handover dialog at the counter: it shows the shift's bills, settlement and cash,
 * takes the receiver and password, confirms, prints and leads on to the shift lists. Figures and
 * saving belong to the ShiftHandover object, and the window binds its boxes and grids to that
 * object's record sets once build() has succeeded. Typed values go into the header as the clerk
 * types. Confirming first checks the amounts with commitTyped(), then calls confirm() with the
 * password. Closing passes through done(), which hands a confirmed shift over to the desk.
 */
#include "frontdesk/forms/XS_JBDForm.h"
#include "core/db/DbError.h"

#include "bills/forms/BillPrint.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/Rights.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"
#include "frontdesk/ShiftHandover.h"
#include "frontdesk/forms/ShiftViewForms.h"
#include "platform/IniFile.h"
#include "print/Receipts.h"
#include "print/forms/PrintFormat_ALLForm.h"
#include "print/PrintJob.h"
#include "print/ReportTemplate.h"
#include "print/forms/PrintOutput.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace lc::frontdesk {

namespace {

// The INI section that keeps the print tick. The constructor reads it and done() writes it, so
// both must use this one name.
const QString kSection = QStringLiteral("JBD");

QLineEdit* makeEdit(QWidget* owner, const char* name, bool readOnly)
{
    auto* e = new QLineEdit(owner);
    e->setObjectName(QLatin1String(name));
    // A read-only box also gives up the focus, so Tab passes it by and the clerk lands on boxes
    // that take input. The grey ground shows the difference.
    if (readOnly) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        e->setStyleSheet(QStringLiteral("background: #e8e8e8"));
    }
    return e;
}

QPushButton* makeButton(QWidget* owner, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, owner);
    b->setObjectName(QLatin1String(name));
    // Qt makes push buttons in a dialog auto-default, and Enter in an input would then click one.
    // Here Enter has to move from field to field.
    b->setAutoDefault(false);
    return b;
}

// Enter in the receiver's open list chooses the receiver (the list's own
// work) and then moves on to the password, as Enter on the closed box does;
// the clerk types the password next.
class ReceiverListEnter : public QObject {
public:
    // The box is the QObject parent, so the filter is deleted with it. It watches the list view,
    // because key presses in the open list arrive there and not at the box.
    ReceiverListEnter(QComboBox* box, QWidget* next) : QObject(box), m_box(box), m_next(next)
    {
        box->view()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The move waits in the event queue until the list has dealt with this key press. The
        // checks are made then: a list still open, or no receiver chosen, leaves the focus where
        // it is. Tying the call to this object drops it if the filter is gone by that time.
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (m_next && !m_box->view()->isVisible() && m_box->currentIndex() >= 0)
                        m_next->setFocus(Qt::TabFocusReason);
                },
                Qt::QueuedConnection);
        // False lets the key go on to the list. Swallowing it here would mean that Enter chooses
        // no receiver.
        return false;
    }

private:
    QComboBox* m_box;
    // The password box is not owned here; the guarded pointer turns null if that box is destroyed
    // first.
    QPointer<QWidget> m_next;
};

QString moneyText(const RecordRow& row, const QString& field)
{
    // Null gives an empty box and zero gives 0.00, so the clerk can tell a missing amount from
    // none. An amount of 12.5 shows as 12.50.
    return row.isNull(field) ? QString() : row.decimal(field).toString(2);
}

} // namespace

// The order is widgets, build(), bindings, tab order. When build() answers false the window still
// opens, but its boxes stay unbound and the confirm button is off.
TFormXS_JBD::TFormXS_JBD(TFormDM& dm, Interaction& ui, const QString& desk, WindowHost* host, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_ui(ui), m_desk(desk), m_host(host),
      m_shift(std::make_unique<ShiftHandover>(dm.main(), dm.state(), dm.defaultIni(), ui))
{
    setObjectName(QStringLiteral("FormXS_JBD"));
    setWindowTitle(QStringLiteral("交接班单") + u'-' + dm.state().operatorName);
    auto* root = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    Edit_ID = makeEdit(this, "Edit_ID", true);
    DBEdit_RQ = makeEdit(this, "DBEdit_RQ", true);
    DBEdit_BZ = makeEdit(this, "DBEdit_BZ", false);
    // Caps the remark that goes into the header's BZ field at 100 characters.
    DBEdit_BZ->setMaxLength(100);
    top->addWidget(new QLabel(QStringLiteral("单据编号："), this));
    top->addWidget(Edit_ID, 2);
    top->addWidget(new QLabel(QStringLiteral("日期："), this));
    top->addWidget(DBEdit_RQ, 1);
    auto* remark = new QLabel(QStringLiteral("备注："), this);
    remark->setBuddy(DBEdit_BZ);
    top->addWidget(remark);
    top->addWidget(DBEdit_BZ, 4);
    root->addLayout(top);

    auto* bills = new QGroupBox(QStringLiteral("开单情况"), this);
    auto* billsLayout = new QVBoxLayout(bills);
    DBGridEh1 = new DataGrid(bills);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setViewOnly(true);
    billsLayout->addWidget(DBGridEh1);
    DBGridEh1->setMaximumHeight(140); // the three kinds and the titles
    root->addWidget(bills);

    auto* middle = new QHBoxLayout;
    auto* methods = new QGroupBox(QStringLiteral("结算情况"), this);
    auto* methodsLayout = new QVBoxLayout(methods);
    DBGridEh2 = new DataGrid(methods);
    DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
    DBGridEh2->setViewOnly(true);
    methodsLayout->addWidget(DBGridEh2);
    middle->addWidget(methods, 3);

    auto* right = new QVBoxLayout;
    auto* cash = new QGroupBox(QStringLiteral("本班现金"), this);
    auto* cashGrid = new QGridLayout(cash);
    DBEdit_CSJE = makeEdit(cash, "DBEdit_CSJE", false);
    DBEdit_YYJE = makeEdit(cash, "DBEdit_YYJE", true);
    DBEdit_QXJE = makeEdit(cash, "DBEdit_QXJE", true);
    DBEdit_LCXJ = makeEdit(cash, "DBEdit_LCXJ", false);
    const QList<std::pair<QString, QLineEdit*>> cashRows = {{QStringLiteral("初始现金："), DBEdit_CSJE},
                                                            {QStringLiteral("营业现金："), DBEdit_YYJE},
                                                            {QStringLiteral("现金合计："), DBEdit_QXJE},
                                                            {QStringLiteral("留存现金："), DBEdit_LCXJ}};
    for (int i = 0; i < cashRows.size(); ++i) {
        auto* l = new QLabel(cashRows.at(i).first, cash);
        l->setBuddy(cashRows.at(i).second);
        cashGrid->addWidget(l, i, 0);
        cashGrid->addWidget(cashRows.at(i).second, i, 1);
    }
    right->addWidget(cash);

    auto* identity = new QGroupBox(QStringLiteral("身份验证"), this);
    auto* idGrid = new QGridLayout(identity);
    DBLookupComboboxEh_GBR = new QComboBox(identity);
    DBLookupComboboxEh_GBR->setObjectName(QStringLiteral("DBLookupComboboxEh_GBR"));
    DBLookupComboboxEh_GBR->setMinimumWidth(150);
    DBEdit_GBR = makeEdit(identity, "DBEdit_GBR", true);
    Edit_Password = makeEdit(identity, "Edit_Password", false);
    Edit_Password->setEchoMode(QLineEdit::Password);
    auto* receiverLabel = new QLabel(QStringLiteral("接班人："), identity);
    receiverLabel->setBuddy(DBLookupComboboxEh_GBR);
    auto* passwordLabel = new QLabel(QStringLiteral("密码："), identity);
    passwordLabel->setBuddy(Edit_Password);
    idGrid->addWidget(receiverLabel, 0, 0);
    idGrid->addWidget(DBLookupComboboxEh_GBR, 0, 1);
    idGrid->addWidget(DBEdit_GBR, 0, 2);
    idGrid->addWidget(passwordLabel, 1, 0);
    idGrid->addWidget(Edit_Password, 1, 1, 1, 2);
    right->addWidget(identity);
    right->addStretch(1);
    middle->addLayout(right, 2);
    root->addLayout(middle, 1);

    CheckBox1 = new QCheckBox(QStringLiteral("点击[确认交班]时直接打印交(接)班单"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // Unticked as long as the INI file has no entry; done() writes the clerk's choice back.
    CheckBox1->setChecked(dm.defaultIni().readBool(kSection, QStringLiteral("print"), false));
    auto* checkRow = new QHBoxLayout;
    checkRow->addWidget(CheckBox1);
    checkRow->addStretch(1);
    checkRow->addWidget(new QLabel(QStringLiteral("(F8-弹出钱箱)"), this));
    root->addLayout(checkRow);

    auto* buttons = new QHBoxLayout;
    btJB = makeButton(this, "btJB", QStringLiteral("确认交班(&J)"));
    btPrint = makeButton(this, "btPrint", QStringLiteral("打印交(接)班单(&P)"));
    btJBJL = makeButton(this, "btJBJL", QStringLiteral("交接班记录(&L)"));
    btDJMX = makeButton(this, "btDJMX", QStringLiteral("单据明细表(&D)"));
    btSPMX = makeButton(this, "btSPMX", QStringLiteral("商品明细表(&S)"));
    btSCGD = makeButton(this, "btSCGD", QStringLiteral("删除挂单(&D)"));
    btGS = makeButton(this, "btGS", QStringLiteral("格式(&G)"));
    btTC = makeButton(this, "btTC", QStringLiteral("退出(&E)"));
    for (QPushButton* b : {btJB, btPrint, btJBJL, btDJMX, btSPMX, btSCGD, btGS, btTC})
        buttons->addWidget(b);
    root->addLayout(buttons);
    // Printing waits for a confirmed handover, after which btJBClick() enables the button.
    btPrint->setEnabled(false);

    connect(btJB, &QPushButton::clicked, this, &TFormXS_JBD::btJBClick);
    connect(btPrint, &QPushButton::clicked, this, &TFormXS_JBD::btPrintClick);
    connect(btGS, &QPushButton::clicked, this, &TFormXS_JBD::btGSClick);
    connect(btSCGD, &QPushButton::clicked, this, &TFormXS_JBD::btSCGDClick);
    connect(btJBJL, &QPushButton::clicked, this, &TFormXS_JBD::btJBJLClick);
    connect(btDJMX, &QPushButton::clicked, this, &TFormXS_JBD::btDJMXClick);
    connect(btSPMX, &QPushButton::clicked, this, &TFormXS_JBD::btSPMXClick);
    // Leaving this way still passes through done(), which turns the rejection into acceptance when
    // the shift was handed over.
    connect(btTC, &QPushButton::clicked, this, &QDialog::reject);

    // An exception is shown and not passed on, so the constructor carries on and the window opens
    // with its list buttons and exit working.
    try {
        m_built = m_shift->build();
    } catch (const std::exception& e) {
        m_ui.message(kPromptCaption, db::failureText(e), MsgIcon::Warning);
    }
    btJB->setEnabled(m_built);
    if (m_built) {
        RecordSet& header = m_shift->header();
        Edit_ID->setText(m_shift->number());
        DBEdit_RQ->setText(header.current().dateTime(QStringLiteral("RQ")).toString(QStringLiteral("yyyy-MM-dd")));
        // An emptied remark is stored as null, not as an empty text.
        connect(DBEdit_BZ, &QLineEdit::textChanged, this, [this](const QString& text) {
            m_shift->header().setValue(m_shift->header().currentRow(), QStringLiteral("BZ"),
                                       text.isEmpty() ? QVariant() : QVariant(text));
        });
        // Binding copies each field into its box, so it has to follow build(). BBYE is the field
        // behind 留存现金, and commitTyped() picks its label by that name.
        bindMoney(DBEdit_CSJE, QStringLiteral("CSJE"));
        bindMoney(DBEdit_YYJE, QStringLiteral("YYJE"));
        bindMoney(DBEdit_QXJE, QStringLiteral("QXJE"));
        bindMoney(DBEdit_LCXJ, QStringLiteral("BBYE"));
        // When the float may not be changed, read-only makes commitTyped() pass over the box, and
        // disabling it keeps the focus away.
        if (!m_shift->floatEditable()) {
            DBEdit_CSJE->setReadOnly(true);
            DBEdit_CSJE->setEnabled(false);
        }
        RecordSet& receivers = m_shift->receivers();
        for (int i = 0; i < receivers.rowCount(); ++i) {
            const RecordRow r = receivers.row(i);
            DBLookupComboboxEh_GBR->addItem(r.text(QStringLiteral("BM")) + u' ' + r.text(QStringLiteral("MC")),
                                            r.text(QStringLiteral("BM")));
        }
        // Adding the first item made it current, so the choice is cleared and the clerk has to
        // pick a receiver on purpose. This stands before the connect, so clearing does not call
        // chooseReceiver().
        DBLookupComboboxEh_GBR->setCurrentIndex(-1);
        connect(DBLookupComboboxEh_GBR, &QComboBox::currentIndexChanged, this, [this](int index) {
            // Index -1 is passed on as an empty code. The box beside the list is then filled from
            // the header, so it shows what chooseReceiver() left in GBR and not the text that was
            // clicked.
            m_shift->chooseReceiver(index >= 0 ? DBLookupComboboxEh_GBR->itemData(index).toString() : QString());
            DBEdit_GBR->setText(m_shift->header().current().text(QStringLiteral("GBR")));
        });
        DBGridEh1->setRecordSet(&m_shift->summary());
        DBGridEh2->setRecordSet(&m_shift->methods());
        // Both fields stay in the set and lose just their column.
        for (const char* hidden : {"ID", "XH"})
            m_shift->methods().setVisible(QLatin1String(hidden), false);
        // The first two titles share the part before the bar. Titles go through fromUtf8 because
        // they are Chinese text in char literals, while the field names are plain ASCII.
        const QList<std::pair<const char*, const char*>> titles = {
            {"BM", "结算方式|编码"}, {"MC", "结算方式|名称"}, {"SK", "收款"}, {"TK", "退款"}, {"YE", "余额"}};
        for (const auto& [field, title] : titles)
            m_shift->methods().setLabel(QLatin1String(field), QString::fromUtf8(title));
        for (const QString& f : {QStringLiteral("SK"), QStringLiteral("TK"), QStringLiteral("YE")})
            m_shift->methods().setDisplayFormat(f, QStringLiteral("0.00"));
        for (const QString& f : {QStringLiteral("SXJ"), QStringLiteral("TXJ"), QStringLiteral("YJS"),
                                 QStringLiteral("EJS"), QStringLiteral("WJS"), QStringLiteral("TJE"),
                                 QStringLiteral("ZZK")})
            m_shift->summary().setDisplayFormat(f, QStringLiteral("0.00"));
        // One try covers both grids, so a failure at the first means that the second layout is not
        // attempted.
        try {
            DBGridEh1->applyGridLayout(m_dm.main(), m_dm.state(), {});
            DBGridEh2->applyGridLayout(m_dm.main(), m_dm.state(), {});
        } catch (const std::exception&) {
            // the decimal formats are a convenience
        }
        DBGridEh2->setGridFooter(QStringLiteral("MC"), {QStringLiteral("SK"), QStringLiteral("TK"), QStringLiteral("YE")});
        DBGridEh1->setColumnWidth(DBGridEh1->columnOf(QStringLiteral("MC")), 110);
        const QList<std::pair<const char*, int>> widths = {{"BM", 70}, {"MC", 110}, {"SK", 85}, {"TK", 85}, {"YE", 85}};
        // Widths come after the layout call so that these are the ones that hold. A column the
        // grid lacks gives a negative index and is passed over.
        for (const auto& [field, width] : widths)
            if (const int c = DBGridEh2->columnOf(QLatin1String(field)); c >= 0)
                DBGridEh2->setColumnWidth(c, width);
    }
    // Enter walks the inputs a clerk fills: receiver, password, the cash
    // left, the float, the remark.
    setTabOrder(DBLookupComboboxEh_GBR, Edit_Password);
    // Each call starts at the widget where the one before ended. Qt needs the pairs in this order,
    // or the chain breaks.
    setTabOrder(Edit_Password, DBEdit_LCXJ);
    setTabOrder(DBEdit_LCXJ, DBEdit_CSJE);
    setTabOrder(DBEdit_CSJE, DBEdit_BZ);
    setTabOrder(DBEdit_BZ, btJB);
    EnterNavigator::install(this);
    // No pointer is kept, since the receiver box owns the filter.
    new ReceiverListEnter(DBLookupComboboxEh_GBR, Edit_Password);
    resize(860, 560);
    // The walk starts at the receiver, the first input in the tab order above.
    DBLookupComboboxEh_GBR->setFocus();
}

TFormXS_JBD::~TFormXS_JBD() = default;

// An amount box over a header field: typed text reaches the field at once
// (a text that is no number yet waits), changes of the field show in the box.
void TFormXS_JBD::bindMoney(QLineEdit* box, const QString& field)
{
    // commitTyped() goes through this list, so an amount box bound in some other way would escape
    // its check.
    m_money.append({box, field});
    RecordSet& header = m_shift->header();
    box->setText(moneyText(header.current(), field));
    box->setAlignment(Qt::AlignRight);
    // textEdited reports typing and not setText(), so the refresh further down cannot write back
    // into the header. Each keystroke counts: typing 125 stores 1, then 12, then 125.
    if (!box->isReadOnly()) {
        connect(box, &QLineEdit::textEdited, this, [this, field](const QString& text) {
            RecordSet& h = m_shift->header();
            const QString t = text.trimmed();
            // An emptied box means null. A text that does not parse changes nothing: after 12, a
            // stray x leaves 12 in the field while the box reads 12x, and commitTyped() stops the
            // handover there.
            if (t.isEmpty())
                h.setValue(h.currentRow(), field, QVariant());
            else if (const auto value = Decimal::tryParse(t))
                h.setValue(h.currentRow(), field, QVariant::fromValue(*value));
        });
    }
    // The box is the context object, so this connection ends when the box is destroyed.
    connect(&header, &RecordSet::valueChanged, box, [this, box, field](int row, int f) {
        RecordSet& h = m_shift->header();
        // The signal also reports other rows and fields, which do not concern this box. A box with
        // the focus is left alone too, or a typed 5 would turn into 5.00 while the clerk is still
        // typing.
        if (row != h.currentRow() || h.field(f).name != field || box->hasFocus())
            return;
        box->setText(moneyText(h.current(), field));
    });
}

// Every typed amount must be a number before the handover is saved.
bool TFormXS_JBD::commitTyped()
{
    for (const auto& [box, field] : m_money) {
        const QString t = box->text().trimmed();
        // Read-only boxes hold no typed text, and an empty box is a valid null. The rest must
        // parse: a bad text did not reach the field, so the handover would be saved with the older
        // value.
        if (box->isReadOnly() || t.isEmpty() || Decimal::tryParse(t))
            continue;
        // Two labels are enough, because of the four bound boxes just BBYE and CSJE can be typed
        // in.
        const QString label = field == QLatin1String("BBYE") ? QStringLiteral("留存现金") : QStringLiteral("初始现金");
        m_ui.message(kPromptCaption, QStringLiteral("[%1]的值[%2]不是合法的数字！").arg(label, t), MsgIcon::Warning);
        // The check stops at the first bad amount and puts the clerk back into that box.
        box->setFocus();
        return false;
    }
    return true;
}

void TFormXS_JBD::btJBClick()
{
    // A click after a finished handover stops at isDone(). commitTyped() comes last because it can
    // show a message and move the focus, which makes sense just for a handover still open.
    if (!m_built || m_shift->isDone() || !commitTyped())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // On false the inputs stay enabled with what was typed, so the clerk can correct and confirm
    // again.
    const bool done = m_shift->confirm(Edit_Password->text());
    QApplication::restoreOverrideCursor();
    if (!done)
        return;
    // btPrintClick() catches its own printing errors and shows them, so a failed print does not
    // keep the lines below from locking the inputs of a shift that is already confirmed.
    if (CheckBox1->isChecked())
        btPrintClick();
    btJB->setEnabled(false);
    btPrint->setEnabled(true);
    // Handed over: only printing and closing remain.
    for (QWidget* input : std::initializer_list<QWidget*>{DBLookupComboboxEh_GBR, Edit_Password, DBEdit_CSJE, DBEdit_LCXJ, DBEdit_BZ})
        input->setEnabled(false);
    // Read again so that the box shows the number the shift carries after confirm().
    Edit_ID->setText(m_shift->number());
    m_ui.message(kPromptCaption, QStringLiteral("交(接)班成功！"), MsgIcon::Information);
}

void TFormXS_JBD::btPrintClick()
{
    try {
        // The format is looked up at each print, so a choice made through btGSClick() counts from
        // the next one. Without a file name nothing is printed and no message appears.
        const bills::BillPrintFormat format = bills::billPrintFormat(m_dm.main(), m_dm.state(), m_dm.home(),
                                                                     m_dm.printFormatIni(), QStringLiteral("JBD"));
        if (format.fileName.isEmpty())
            return;
        // The file name decides the route. A report template becomes a print job with the header
        // as SQL_ZB and the settlement lines as SQL_MX, the names under which the job knows them.
        // Any other file is read as a receipt format and gets the same two sets.
        if (print::isTemplateFileName(format.fileName)) {
            print::PrintJob job(print::ReportTemplate::load(format.fileName));
            job.addRecordSet(QStringLiteral("SQL_ZB"), m_shift->header());
            job.addRecordSet(QStringLiteral("SQL_MX"), m_shift->methods());
            // Variables the job asks for by name are answered by the shift object, so the printout
            // draws on the same handover as the window.
            job.setVariableCallback(
                [this](const QString& name, const print::PrintContext&) { return m_shift->printVariable(name); });
            job.setTitle(QStringLiteral("交(接)班单"));
            print::showPrintout(job, format.preview, 1, this, &m_ui);
        } else {
            printReceipt(readReceiptFormat(format.fileName), m_shift->header(), m_shift->methods(), m_dm.state(),
                         &m_dm.main(), m_ui);
        }
    } catch (const std::exception& e) {
        m_ui.message(kPromptCaption, QStringLiteral("打印失败！原因：") + db::failureText(e),
                     MsgIcon::Warning);
    }
}

void TFormXS_JBD::btGSClick()
{
    // JBD is the same key that btPrintClick() looks up, so the two must change together.
    print::openPrintFormatSetup(m_dm, m_ui, QStringLiteral("DJ"), QStringLiteral("JBD"), this);
}

void TFormXS_JBD::btSCGDClick()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_shift->deleteHeldBills();
    QApplication::restoreOverrideCursor();
}

void TFormXS_JBD::btJBJLClick()
{
    // True means the right is refused. A database error during the check is shown and ends the
    // click as well, so the list does not open on an unclear answer.
    try {
        if (checkOtherRight(m_dm.state(), m_dm.main(), QStringLiteral("POS_SEE_JJBJL"), &m_ui))
            return;
    } catch (const db::DbError& e) {
        m_ui.message(kPromptCaption, e.message(), MsgIcon::Warning);
        return;
    }
    TFormXS201 list(m_dm, m_ui, this);
    list.exec();
}

void TFormXS_JBD::btDJMXClick()
{
    // The goods list hangs on the same right, QT_XSMX. The host goes along to the bill list, which
    // needs it to open a top-up bill.
    if (shiftMenuRightMissing(m_dm.state(), QStringLiteral("QT_XSMX"), QStringLiteral("销售明细"), m_ui))
        return;
    TFormXS202 list(m_dm, m_ui, m_host, this);
    list.exec();
}

void TFormXS_JBD::btSPMXClick()
{
    // The goods list opens no bills, so it gets no host.
    if (shiftMenuRightMissing(m_dm.state(), QStringLiteral("QT_XSMX"), QStringLiteral("销售明细"), m_ui))
        return;
    TFormXS203 list(m_dm, m_ui, this);
    list.exec();
}

void TFormXS_JBD::keyPressEvent(QKeyEvent* event)
{
    // Just plain F8 opens the drawer. With Shift, Ctrl or Alt the key goes to QDialog, which also
    // deals with Esc.
    if (event->key() == Qt::Key_F8 && event->modifiers() == Qt::NoModifier) {
        openCashDrawer(drawerSettings(m_dm.state()), m_ui);
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFormXS_JBD::done(int result)
{
    // The exit button, Esc and the window's close button arrive here through reject(), so one
    // place covers them all. m_handedOver keeps handOver() to a single call should done() run
    // again.
    if (m_shift->isDone() && !m_handedOver) {
        m_shift->handOver(m_desk);
        m_handedOver = true;
    }
    try {
        m_dm.defaultIni().writeBool(kSection, QStringLiteral("print"), CheckBox1->isChecked());
    } catch (const std::exception&) {
        // the box's choice is a convenience
    }
    // After a handover the result is Accepted even if the clerk left by the exit button, so
    // whoever ran the dialog can tell that the shift has ended. Otherwise the given result stands.
    QDialog::done(m_handedOver ? int(QDialog::Accepted) : result);
}

} // namespace lc::frontdesk
