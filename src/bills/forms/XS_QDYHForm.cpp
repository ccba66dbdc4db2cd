/*
 * Lets a signer re-price the lines of a sale in a grid and confirm them with a code and password.
 * The constructor builds a SaleSignOff from the given SalesBill, and the grid works directly on
 * its record set. Typing a signer code only raises a flag; the lookup waits until the field is
 * left or the prices are confirmed, while a picked signer needs no lookup. Confirming closes the
 * dialog only if SaleSignOff agrees, and cancelling goes through reject(), which drops the changes
 * first.
 */
#include "bills/forms/XS_QDYHForm.h"

#include "bills/BillDocument.h"
#include "bills/SalesBills.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"
#include "core/forms/GridLayout.h"
#include "masterdata/forms/ListWindowParts.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace lc::bills {

namespace {
// Names the column layout both where the constructor applies it and where tbSZBLClick sets it up,
// so the two must agree.
const QString kLayoutName = QStringLiteral("XS_QDYH");
}

// dm and ui are kept as references and must outlive the dialog.
TFormXS_QDYH::TFormXS_QDYH(TFormDM& dm, Interaction& ui, SalesBill& sale, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_ui(ui), m_signOff(std::make_unique<SaleSignOff>(sale))
{
    setObjectName(QStringLiteral("FormXS_QDYH"));
    setWindowTitle(QStringLiteral("店长签单优惠"));
    auto* root = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QAction* columns = bar->addAction(QStringLiteral("表栏[&B]"));
    columns->setObjectName(QStringLiteral("tbSZBL"));
    connect(columns, &QAction::triggered, this, &TFormXS_QDYH::tbSZBLClick);
    root->addWidget(bar);
    RecordSet& lines = m_signOff->lines();
    const QList<std::pair<const char*, const char*>> titles = {
        {"XH", "序号"},   {"SPBM", "商品编码"}, {"SPMC", "商品名称"}, {"PZMC", "品种"},
        {"CDMC", "产地"}, {"YSMC", "颜色"},     {"JLDW", "单位"},     {"SL", "数量"},
        {"YJ", "原价"},   {"ZK", "折扣(%)"},    {"DJ", "单价"},       {"JE", "金额"}};
    // A title whose field the record set lacks is skipped, so the list may name more fields than
    // the lines carry.
    for (const auto& [field, title] : titles)
        if (lines.fieldIndex(QLatin1String(field)) >= 0)
            lines.setLabel(QLatin1String(field), QString::fromUtf8(title));
    DBGridEh1 = new DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setRecordSet(&lines);
    DBGridEh1->setFooterLabelText(QStringLiteral("合  计"));
    DBGridEh1->setGridFooter(QStringLiteral("SPBM"),
                             {QStringLiteral("SL"), QStringLiteral("JE"), QStringLiteral("SE"), QStringLiteral("HJ")}, true);
    DBGridEh1->markEditableColumns();
    // XH is in this list too: it gets 80 here and 44 just below, and the narrow width stands
    // because it is set second.
    for (const char* f : {"XH", "SL", "YJ", "ZK", "DJ", "JE"})
        if (int c = DBGridEh1->columnOf(QLatin1String(f)); c >= 0)
            DBGridEh1->setColumnWidth(c, 80);
    if (int c = DBGridEh1->columnOf(QStringLiteral("XH")); c >= 0)
        DBGridEh1->setColumnWidth(c, 44);
    if (int c = DBGridEh1->columnOf(QStringLiteral("SPMC")); c >= 0)
        DBGridEh1->setColumnWidth(c, 180);
    // The discount steps up and down by whole percents.
    setSpinColumn(*DBGridEh1, QStringLiteral("ZK"), 2, 0, 999.99);
    // Runs after the widths above, which would otherwise overwrite the stored ones. Only a
    // database error is swallowed; any other exception leaves the constructor.
    try {
        // The signer's own column layout over the designed one.
        DBGridEh1->applyGridLayout(dm.main(), dm.state(), kLayoutName);
    } catch (const db::DbError&) {
        // the designed columns stay
    }
    root->addWidget(DBGridEh1, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("签单人(F1)："), this));
    Edit_UserCode = new QLineEdit(this);
    Edit_UserCode->setObjectName(QStringLiteral("Edit_UserCode"));
    Edit_UserCode->setMaxLength(20);
    Edit_UserCode->setFixedWidth(90);
    bottom->addWidget(Edit_UserCode);
    btYG = new QPushButton(QStringLiteral("…"), this);
    btYG->setObjectName(QStringLiteral("btYG"));
    btYG->setFixedWidth(24);
    // Without a focus policy the click itself does not take the focus from Edit_UserCode, so it
    // does not end the editing of a half-typed code.
    btYG->setFocusPolicy(Qt::NoFocus);
    bottom->addWidget(btYG);
    Edit_UserName = new QLineEdit(this);
    Edit_UserName->setObjectName(QStringLiteral("Edit_UserName"));
    Edit_UserName->setReadOnly(true);
    Edit_UserName->setFocusPolicy(Qt::NoFocus);
    Edit_UserName->setFixedWidth(100);
    Edit_UserName->setStyleSheet(QStringLiteral("background: #e8e8e8"));
    bottom->addWidget(Edit_UserName);
    bottom->addSpacing(12);
    bottom->addWidget(new QLabel(QStringLiteral("密码："), this));
    Edit_Password = new QLineEdit(this);
    Edit_Password->setObjectName(QStringLiteral("Edit_Password"));
    Edit_Password->setEchoMode(QLineEdit::Password);
    Edit_Password->setFixedWidth(110);
    bottom->addWidget(Edit_Password);
    bottom->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("确认[&O]"), this);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    // With autoDefault off, Enter on a focused button is not taken as a click but reaches
    // keyPressEvent, which moves the focus on.
    ok->setAutoDefault(false);
    auto* quit = new QPushButton(QStringLiteral("退出[&E]"), this);
    quit->setObjectName(QStringLiteral("BitBtn2"));
    quit->setAutoDefault(false);
    bottom->addWidget(ok);
    bottom->addWidget(quit);
    root->addLayout(bottom);
    resize(1000, 480); // the columns fit without scrolling on a 1024-wide screen

    connect(ok, &QPushButton::clicked, this, &TFormXS_QDYH::BitBtn1Click);
    connect(quit, &QPushButton::clicked, this, &TFormXS_QDYH::BitBtn2Click);
    connect(btYG, &QPushButton::clicked, this, &TFormXS_QDYH::btYGClick);
    // textEdited reports typing but not setText, so writing back a found or picked code does not
    // raise the flag. The name is cleared at once, so that an old name never stands beside a new
    // code.
    connect(Edit_UserCode, &QLineEdit::textEdited, this, [this] {
        m_codeChanged = true;
        Edit_UserName->clear();
    });
    connect(Edit_UserCode, &QLineEdit::editingFinished, this, &TFormXS_QDYH::Edit_UserCodeExit);

    // When the sign-off is not open, the lines can be read but neither edited nor confirmed.
    const bool editable = m_signOff->isOpen();
    DBGridEh1->setEditableColumnsReadOnly(!editable);
    ok->setEnabled(editable);
    // Starts on the discount of the first line; with no lines or no such column there is no cell
    // to select.
    if (int c = DBGridEh1->columnOf(QStringLiteral("ZK")); c >= 0 && lines.rowCount() > 0)
        DBGridEh1->view()->setCurrentIndex(DBGridEh1->view()->model()->index(0, c));
}

TFormXS_QDYH::~TFormXS_QDYH() = default;

void TFormXS_QDYH::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        Edit_UserCode->setFocus(Qt::ShortcutFocusReason);
        Edit_UserCode->selectAll();
        return;
    }
    // Enter inside the grid, cell editors included, is left to the default handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !DBGridEh1->isAncestorOf(focusWidget())) {
        focusNextChild(); // Enter moves to the next input outside the grid
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFormXS_QDYH::tbSZBLClick()
{
    // Stores a value still being typed before the columns under the editor can change.
    DBGridEh1->commitEditor();
    showGridSetup(*DBGridEh1, m_dm.main(), m_dm.state(), m_ui, kLayoutName, {}, this);
}

// Runs from editingFinished and again from BitBtn1Click; the flag makes the second call return at
// once. It is cleared before the lookup, so a code that was not found is not searched again until
// someone types. The typed text then stays, with the name empty.
void TFormXS_QDYH::Edit_UserCodeExit()
{
    if (!m_codeChanged)
        return;
    m_codeChanged = false;
    QString code = Edit_UserCode->text().trimmed(), name;
    if (code.isEmpty())
        return;
    if (m_signOff->findSigner(code, code, name)) {
        Edit_UserCode->setText(code);
        Edit_UserName->setText(name);
    }
}

void TFormXS_QDYH::btYGClick()
{
    // A cancelled choice leaves the typed code and its flag as they were.
    QString code, name;
    if (!m_signOff->chooseSigner(code, name))
        return;
    Edit_UserCode->setText(code);
    Edit_UserName->setText(name);
    m_codeChanged = false;
}

// A cell that refuses its value stops the confirmation, so prices are not signed while an edit is
// pending. The code is resolved next, because confirm() reads the text of the field. On refusal
// the dialog stays open with the focus on the code if it is blank, otherwise on the password.
void TFormXS_QDYH::BitBtn1Click()
{
    if (!DBGridEh1->commitEditor())
        return;
    Edit_UserCodeExit();
    if (m_signOff->confirm(Edit_UserCode->text(), Edit_Password->text())) {
        accept();
        return;
    }
    if (Edit_UserCode->text().trimmed().isEmpty())
        Edit_UserCode->setFocus();
    else
        Edit_Password->setFocus();
}

void TFormXS_QDYH::BitBtn2Click()
{
    reject();
}

// QDialog also calls this for Esc and for closing the window, so dropping here covers those ways
// out as well as the button. accept() does not pass through here, so confirmed prices are kept.
void TFormXS_QDYH::reject()
{
    m_signOff->drop();
    QDialog::reject();
}

} // namespace lc::bills
