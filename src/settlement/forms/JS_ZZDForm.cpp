/*
 * Builds the window for moving money between two accounts, a bill with header fields and no
 * visible lines. Both account boxes are filled from one read of the permitted accounts, and a
 * choice in either goes through takeAccount, which writes the subject under that side's field
 * prefix and then refreshes the bound boxes. The binder links the remaining boxes to the header
 * record. When the window sits in a dialog, an accepted close also ends the dialog.
 */
#include "settlement/forms/JS_ZZDForm.h"
#include "core/db/DbError.h"

#include "bills/BillDocument.h"
#include "bills/forms/HeaderBinder.h"
#include "bills/forms/PartnerBillHeader.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"
#include "core/forms/MemoBox.h"
#include "settlement/OtherBills.h"
#include "settlement/forms/HeaderBoxes.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTreeView>
#include <QToolBar>
#include <QVBoxLayout>

namespace lc::settlement {

using bills::BillDocument;
using bills::PartnerBillHeader;

TFormJS_ZZD::TFormJS_ZZD(TFormDM& dm, Interaction& ui, QWidget* parent)
    : TBillWindow(dm, ui, fundTransferBill(), parent)
{
    setObjectName(QStringLiteral("FormJS_ZZD"));
    auto* root = static_cast<QVBoxLayout*>(layout());
    headerRow()->addStretch(1);
    // A header only: no lines, no export; 热键[&H] moves to the main tool bar.
    DBGridEh1->hide();
    ToolBar2->hide();
    // With ToolBar2 hidden its hot-key action would be out of sight, so it is also added to the
    // bar that stays visible.
    if (QAction* hotKey = ToolBar2->findChild<QAction*>(QStringLiteral("tbHotKey")))
        ToolBar1->addAction(hotKey);
    if (QAction* dc = ToolBar1->findChild<QAction*>(QStringLiteral("tbDC")))
        dc->setVisible(false);

    DBLookupComboboxEh_ZCZH = PartnerBillHeader::combo(this, "DBLookupComboboxEh_ZCZH", 24);
    DBLookupComboboxEh_ZRZH = PartnerBillHeader::combo(this, "DBLookupComboboxEh_ZRZH", 24);
    QList<SubjectRow> accountList;
    try {
        accountList = accountsOfRoles(dm.main(), fundTransferRoles());
    } catch (const std::exception&) {
        // the lists stay empty; the checks name what is missing
    }
    // The drop-downs list code and name, each name indented by its level.
    for (QComboBox* box : {DBLookupComboboxEh_ZCZH, DBLookupComboboxEh_ZRZH}) {
        // Each box gets its own model, owned by the box, with the code in column 0 and the name in
        // column 1.
        auto* model = new QStandardItemModel(0, 2, box);
        // as_const keeps the loop from detaching the implicitly shared list.
        for (const SubjectRow& r : std::as_const(accountList)) {
            auto* code = new QStandardItem(r.code);
            // The code is stored again under UserRole because currentData() reads that role by
            // default, and takeAccount depends on it.
            code->setData(r.code, Qt::UserRole);
            model->appendRow({code, new QStandardItem(r.name)});
        }
        // The tree view is used because the standard drop-down list shows a single column; without
        // decoration and header it looks like a plain two-column list.
        auto* view = new QTreeView(box);
        view->setRootIsDecorated(false);
        view->setHeaderHidden(true);
        view->setAllColumnsShowFocus(true);
        box->setModel(model);
        box->setView(view);
        box->setModelColumn(0);
        view->resizeColumnToContents(0);
        // The list is made wide enough for the code column plus 24 digits of name: with a 60-pixel
        // code column and 7-pixel digits, 60 + 168 = 228 pixels. The model must be set by then, or
        // the column would have no contents to measure.
        view->setMinimumWidth(view->columnWidth(0) + view->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 24);
        // Setting a filled model selects its first entry, so the index is cleared; otherwise an
        // account would appear chosen before the bill names one.
        box->setCurrentIndex(-1);
    }
    stZC = new QLabel(this);
    stZR = new QLabel(this);
    // The sample text is used for measuring and is not shown; it reserves room for an account name
    // while the labels are still empty.
    for (QLabel* l : {stZC, stZR})
        l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("银行存款 - 工商银行")));

    auto* accounts = new QVBoxLayout;
    auto* paying = new QHBoxLayout;
    PartnerBillHeader::labelled(paying, "付款帐户：", DBLookupComboboxEh_ZCZH);
    paying->addWidget(stZC, 1);
    accounts->addLayout(paying);
    auto* receiving = new QHBoxLayout;
    PartnerBillHeader::labelled(receiving, "收款帐户：", DBLookupComboboxEh_ZRZH);
    receiving->addWidget(stZR, 1);
    accounts->addLayout(receiving);

    auto* money = new QHBoxLayout;
    DBEdit_JE = PartnerBillHeader::edit(this, "DBEdit_JE", 12);
    DBEdit_JE->setMaxLength(10);
    PartnerBillHeader::labelled(money, "金    额：", DBEdit_JE);
    DBEdit_ZPH = PartnerBillHeader::edit(this, "DBEdit_ZPH", 20);
    PartnerBillHeader::labelled(money, "支票号：", DBEdit_ZPH);
    money->addStretch(1);
    accounts->addLayout(money);

    auto* people = new QHBoxLayout;
    m_boxes = new HeaderBoxes(dm, m_controller.document(), binder(), this);
    PartnerBillHeader::labelled(people, "部门：", m_boxes->department());
    PartnerBillHeader::labelled(people, "经办人：", m_boxes->handler());
    people->addStretch(1);
    accounts->addLayout(people);
    root->insertLayout(2, accounts);

    // The prefix tells the two sides apart: "ZC_" leads to ZC_KMBM and ZC_KMQC, "ZR_" to ZR_KMBM
    // and ZR_KMQC, the same fields that are bound below.
    connect(DBLookupComboboxEh_ZCZH, &QComboBox::activated, this,
            [this] { takeAccount(DBLookupComboboxEh_ZCZH, QStringLiteral("ZC_")); });
    connect(DBLookupComboboxEh_ZRZH, &QComboBox::activated, this,
            [this] { takeAccount(DBLookupComboboxEh_ZRZH, QStringLiteral("ZR_")); });
    bills::HeaderBinder& b = binder();
    b.codeShown(DBLookupComboboxEh_ZCZH, QStringLiteral("ZC_KMBM"));
    b.codeShown(DBLookupComboboxEh_ZRZH, QStringLiteral("ZR_KMBM"));
    b.text(stZC, QStringLiteral("ZC_KMQC"));
    b.text(stZR, QStringLiteral("ZR_KMQC"));
    b.money(DBEdit_JE, QStringLiteral("JE"), QStringLiteral("金额"));
    b.text(DBEdit_ZPH, QStringLiteral("ZPH"));
    resize(640, 300);
    SetState();
}

// Writes the chosen account into row 0 of the header under the given prefix. It returns early when
// the bill is not editable or nothing is selected; past that point the boxes are refreshed whether
// or not setSubject threw.
void TFormJS_ZZD::takeAccount(QComboBox* box, const QString& prefix)
{
    if (!editable() || box->currentIndex() < 0)
        return;
    BillDocument& doc = m_controller.document();
    try {
        setSubject(m_dm.main(), doc.header(), 0, prefix, box->currentData().toString());
    } catch (const std::exception& e) {
        m_ui.message(QStringLiteral("提示："), db::failureText(e), MsgIcon::Warning);
    }
    binder().showAll(); // a refused account: the list shows the bill's again
}

// Defined here and not inline, like handler(), because the header only forward-declares
// HeaderBoxes and calling its members needs the full type.
QComboBox* TFormJS_ZZD::department() const
{
    return m_boxes->department();
}

QComboBox* TFormJS_ZZD::handler() const
{
    return m_boxes->handler();
}

void TFormJS_ZZD::runHotKey(const QString& action)
{
    const QList<std::pair<const char*, QWidget*>> focus = {{"focusPayingAccount", DBLookupComboboxEh_ZCZH},
                                                           {"focusReceivingAccount", DBLookupComboboxEh_ZRZH},
                                                           {"focusDepartment", m_boxes->department()},
                                                           {"focusHandler", m_boxes->handler()},
                                                           {"focusSummary", Edit_ZY},
                                                           {"focusRemark", Edit_BZ}};
    // The table is built anew on each call from the current widgets; a match sets the focus and
    // stops, anything else goes to the base window.
    for (const auto& [name, widget] : focus)
        if (action == QLatin1String(name)) {
            widget->setFocus();
            return;
        }
    TBillWindow::runHotKey(action);
}

void TFormJS_ZZD::closeEvent(QCloseEvent* event)
{
    // The base class goes first because it decides whether the event is accepted. If the close is
    // refused, the frame must stay open around the window; with no parent, or a parent that is not
    // a QDialog, nothing more happens.
    TBillWindow::closeEvent(event);
    // Shown inside a dialog frame (from the menu): the frame closes with it.
    if (event->isAccepted())
        if (auto* frame = qobject_cast<QDialog*>(parentWidget()))
            frame->reject();
}

} // namespace lc::settlement
