/*
 * Shows the lines of one purchase receipt for marking and returns the receipt's number. A number
 * typed in the box or taken from the reference-bill picker goes to loadLines, which fills the
 * record set and notes the number in m_loaded. An open set together with m_loaded tells which
 * receipt the list belongs to, and btOKClick writes marks only when that is the receipt named in
 * the box. Every way of changing the box therefore closes the set and clears m_loaded.
 */
#include "bills/forms/CX_RKDForm.h"

#include "bills/ReferenceBills.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/db/DbError.h"
#include "core/forms/DataGrid.h"
#include "core/forms/FormHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace lc::bills {

TFormCX_RKD::TFormCX_RKD(const PickerContext& ctx) : QDialog(ctx.owner), m_ctx(ctx)
{
    setObjectName(QStringLiteral("FormCX_RKD"));
    setWindowTitle(QStringLiteral("从[采购入库单]中选取商品"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    SQL_MX = new RecordSet(&ctx.ui, this);
    SQL_MX->setObjectName(QStringLiteral("SQL_MX"));
    // The receipt's lines stay as they are: only their marks change here.
    SQL_MX->beforeInsert([this](RecordSet&, int) { return m_loading ? Verdict::accept() : Verdict::refuse(); });
    SQL_MX->beforeDelete([](RecordSet&, int) { return Verdict::refuse(); });

    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("采购入库单编号："), this);
    Edit_ID = new QLineEdit(this);
    Edit_ID->setObjectName(QStringLiteral("Edit_ID"));
    label->setBuddy(Edit_ID);
    btCK = new QToolButton(this);
    btCK->setObjectName(QStringLiteral("btCK"));
    btCK->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    btCK->setToolTip(QStringLiteral("参考单据"));
    top->addWidget(label);
    top->addWidget(Edit_ID);
    top->addWidget(btCK);
    btAll = addRowButton(this, top, "btAll", QStringLiteral("全选"));
    btNone = addRowButton(this, top, "btNone", QStringLiteral("全撤"));
    top->addStretch();
    btOK = addRowButton(this, top, "btOK", QStringLiteral("确定[&O]"));
    btExit = addRowButton(this, top, "btExit", QStringLiteral("退出[&E]"));
    root->addLayout(top);

    DBGridEh1 = new DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setRecordSet(SQL_MX);
    root->addWidget(DBGridEh1, 1);

    // The lines on show belong to the number before the edit, so they go at the first keystroke;
    // marks not yet written go with them.
    connect(Edit_ID, &QLineEdit::textEdited, this, [this] {
        SQL_MX->close();
        m_loaded.clear();
    });
    connect(Edit_ID, &QLineEdit::editingFinished, this, &TFormCX_RKD::Edit_IDExit);
    connect(btCK, &QToolButton::clicked, this, &TFormCX_RKD::btCKClick);
    connect(btAll, &QPushButton::clicked, this, &TFormCX_RKD::btAllClick);
    connect(btNone, &QPushButton::clicked, this, &TFormCX_RKD::btNoneClick);
    connect(btOK, &QPushButton::clicked, this, &TFormCX_RKD::btOKClick);
    connect(btExit, &QPushButton::clicked, this, &QDialog::reject);
    resize(760, 420);
}

TFormCX_RKD::~TFormCX_RKD() = default;

// Opens the lines first and lays out the grid afterwards. m_loaded is set between the two, so an
// error in the layout leaves it filled while the set is closed; that is why its users also test
// isOpen.
void TFormCX_RKD::loadLines(const QString& number)
{
    // The insert hook accepts rows only while this is set. It is cleared after the catch block, so
    // a database error does not leave the list open to inserts.
    m_loading = true;
    try {
        openReceiptLines(*SQL_MX, m_ctx.db, number);
        m_loaded = number;
        DBGridEh1->applyGridLayout(m_ctx.db, m_ctx.state, QString());
        DBGridEh1->markEditableColumns();
    } catch (const db::DbError& e) {
        SQL_MX->close();
        m_ctx.ui.message(QStringLiteral("提示："), QStringLiteral("读取入库单明细失败！原因：") + e.message(),
                         MsgIcon::Warning);
    }
    m_loading = false;
}

// Leaving the box with the number already loaded must not read the lines again, as that would
// replace marks the user has set but not yet confirmed.
void TFormCX_RKD::Edit_IDExit()
{
    const QString number = Edit_ID->text().trimmed();
    if (number.isEmpty() || (number == m_loaded && SQL_MX->isOpen()))
        return;
    loadLines(number);
}

void TFormCX_RKD::btCKClick()
{
    ReferenceBillRequest request;
    request.headerTable = QStringLiteral("RKD_ZB");
    request.caption = QStringLiteral("采购入库单");
    request.mode = 1;
    // A copy with this dialog as owner, so the picker opens above it and not above the window
    // behind.
    PickerContext ctx = m_ctx;
    ctx.owner = this;
    QString number;
    chooseReferenceBill(ctx, request, number);
    // setText does not emit textEdited, so the handler that drops the old lines does not run and
    // the next two statements do its work. If the picker gave no number, box and list both end up
    // empty.
    Edit_ID->setText(number);
    SQL_MX->close();
    m_loaded.clear();
    if (!number.isEmpty())
        loadLines(number);
}

// The cell being edited is closed first; if it refuses its text, no line is marked. btNoneClick
// follows the same rule.
void TFormCX_RKD::btAllClick()
{
    if (DBGridEh1->commitEditor())
        markAllReceiptLines(*SQL_MX, true);
}

void TFormCX_RKD::btNoneClick()
{
    if (DBGridEh1->commitEditor())
        markAllReceiptLines(*SQL_MX, false);
}

// Marks are written only if the list on show belongs to the number in the box. If its lines could
// not be read, the number is still returned and nothing is written.
void TFormCX_RKD::btOKClick()
{
    const QString number = Edit_ID->text().trimmed();
    if (number.isEmpty() || !DBGridEh1->commitEditor())
        return;
    if (SQL_MX->isOpen() && m_loaded == number)
        saveReceiptMarks(*SQL_MX);
    m_number = number;
    accept();
}

} // namespace lc::bills
