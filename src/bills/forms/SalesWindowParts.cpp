/*
 * Holds the pieces that the sales windows share: input boxes that depend on the operator's rights,
 * the customer and type of a new bill, member cards, and copying from another bill. The functions
 * keep no state of their own apart from the registered record window. They work on the document,
 * header and SalesBill passed in, and several connect lambdas that hold these by reference, so the
 * objects must outlive the widgets.
 */
#include "bills/forms/SalesWindowParts.h"
#include "core/db/DbError.h"

#include "bills/SalePricing.h"
#include "bills/SalesBills.h"
#include "bills/forms/PartnerPanel.h"
#include "bills/forms/HeaderBinder.h"
#include "bills/forms/PartnerBillHeader.h"
#include "core/DataModule.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "core/Pickers.h"
#include "core/Rights.h"
#include "core/forms/FormHelpers.h"

#include <QAction>
#include <QComboBox>
#include <QToolBar>
#include <QHBoxLayout>
#include <QLineEdit>

namespace lc::bills {

// One slot for the whole program, returned by reference so that a caller can assign the window
// into it. While empty it tests false.
PartnerReportWindow& consumptionRecordWindow()
{
    static PartnerReportWindow slot;
    return slot;
}

QAction* addConsumptionButton(QToolBar* bar, TFormDM& dm, Interaction& ui, QWidget* owner,
                              std::function<QString()> partner)
{
    QAction* a = bar->addAction(QStringLiteral("消费[&X]"));
    a->setObjectName(QStringLiteral("tbXF"));
    // Read once, when the button is made, so a window registered later does not enable a button
    // that already exists.
    a->setEnabled(bool(consumptionRecordWindow()));
    // The customer is asked for at each click, so the action follows the bill's current one;
    // without a customer nothing opens.
    QObject::connect(a, &QAction::triggered, owner, [&dm, &ui, owner, partner] {
        if (consumptionRecordWindow() && !partner().isEmpty())
            consumptionRecordWindow()(dm, ui, partner(), owner);
    });
    return a;
}

bool holdsSalesRight(const LoginState& state, const char* key)
{
    return !checkOtherRight(state, QString::fromLatin1(key), nullptr);
}

void lockInput(QLineEdit* box)
{
    box->setReadOnly(true);
    // A read-only box can still take focus, hence the separate policy.
    box->setFocusPolicy(Qt::NoFocus);
    box->setStyleSheet(QStringLiteral("background: #e0e0e0"));
}

void lockCustomerCode(PartnerBillHeader& header, const LoginState& state)
{
    if (!holdsSalesRight(state, SalesRights::memberEntry))
        lockInput(header.partner()->codeBox());
}

QComboBox* addSaleTypeBox(QHBoxLayout* row, QWidget* owner, const LoginState& state)
{
    QComboBox* box = PartnerBillHeader::combo(owner, "DBComboBox_LX", 5);
    // Both types are added even if the box gets locked, so it can still show the bill's own type.
    box->addItems({QStringLiteral("批发"), QStringLiteral("零售")});
    PartnerBillHeader::labelled(row, "销售类型：", box);
    if (!holdsSalesRight(state, SalesRights::wholesale)) {
        setWidgetTag(box, 0);
        box->setEnabled(false);
    }
    return box;
}

void fillNewSale(BillDocument& doc, PartnerBillHeader& header, SalesBill& sales, const LoginState& state, bool walkIn)
{
    doc.setValue(QStringLiteral("LX"), sales.saleType());
    // A bill that already has a customer keeps it. With no default customer, `walkIn` true gives
    // 40001 and false leaves DWBM empty, which also skips fillNewBill.
    if (doc.text(QStringLiteral("DWBM")).isEmpty())
        doc.setValue(QStringLiteral("DWBM"), !state.defaultCustomer.isEmpty() || !walkIn ? state.defaultCustomer
                                                                                       : QStringLiteral("40001"));
    if (!doc.text(QStringLiteral("DWBM")).isEmpty())
        header.fillNewBill();
}

void takeMemberCard(const PickerContext& ctx, PartnerBillHeader& header, SalesBill& sales)
{
    QString member, card;
    if (!inputMemberCard(ctx, member, card) || member.isEmpty())
        return;
    // The card is kept only if the header took its member; otherwise it would belong to a customer
    // the bill does not have.
    if (header.partner()->enterCode(member) == PartnerOutcome::Taken)
        sales.pricing().setTakenCard(card);
}

void bindSaleType(HeaderBinder& binder, SalesBill& sales, QComboBox* box)
{
    // The fallback index is looked up here, so the box must have its items before it is bound.
    binder.choice(box, QStringLiteral("LX"), box->findText(QStringLiteral("零售")));
    // `activated` fires for the user's choice only, so showing another bill does not change the
    // station's type.
    QObject::connect(box, &QComboBox::activated, box, [&sales, box] {
        if (sales.document().text(QStringLiteral("LX")) == box->currentText()) // the bill took it
            sales.setSaleType(box->currentText());
    });
}

void copyChosenSale(TFormDM& dm, Interaction& ui, QWidget* owner, SalesBill& sales, const CopySource& source)
{
    try {
        BillDocument& doc = sales.document();
        // The request carries the bill's customer. A cancelled picker leaves the bill as it is.
        const ReferenceBillRequest request{doc.text(QStringLiteral("DWBM")), source.headerTable, source.caption, 0,
                                           &dm.defaultIni()};
        QString number;
        if (chooseReferenceBill(PickerContext{dm.main(), dm.state(), ui, owner}, request, number))
            sales.copyFrom(source, number);
    } catch (const std::exception& e) {
        ui.message(QStringLiteral("提示："), db::failureText(e), MsgIcon::Warning);
    }
}

} // namespace lc::bills
