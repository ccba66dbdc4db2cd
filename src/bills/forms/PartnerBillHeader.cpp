/*
 * Supplies the header inputs that partner bills have in common, and static helpers with which
 * other windows build widgets of the same look. The constructor creates the partner panel and
 * three boxes and ties them to the document through the binder. From then on the document is the
 * shared state: a new department refills the handler list, and a new partner redraws the panel.
 * Hot keys and new-bill defaults write to the document or go through the panel's service, and
 * changed() tells the window about a partner taken or a discount entered.
 */
#include "bills/forms/PartnerBillHeader.h"

#include "bills/BillDocument.h"
#include "bills/LineEntry.h"
#include "bills/HeaderPartner.h"
#include "bills/SettlementLines.h"
#include "bills/forms/HeaderBinder.h"
#include "bills/forms/PartnerPanel.h"
#include "core/RecordSet.h"
#include "core/DataModule.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/Pickers.h"
#include "core/Rounding.h"
#include "core/Interaction.h"
#include "core/forms/FormHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVariant>

#include <optional>

namespace lc::bills {

namespace {
// Tag put on the inputs built here. allocationButton sets it only for a button that is to be
// disabled on approved bills.
constexpr int kEditTag = 9;
}

// The window is the parent of this object and of its widgets, so Qt deletes them together with it.
PartnerBillHeader::PartnerBillHeader(TFormDM& dm, Interaction& ui, BillDocument& doc, HeaderBinder& binder,
                               QWidget* window, const QList<int>& methodTypes)
    : QObject(window)
    , m_dm(dm)
    , m_ui(ui)
    , m_doc(doc)
{
    Partner = new PartnerPanel(PickerContext{dm.main(), dm.state(), ui, window}, doc, window);
    DBLookupComboboxEh_BM = combo(window, "DBLookupComboboxEh_BM", 10);
    DBLookupComboboxEh_JBR = combo(window, "DBLookupComboboxEh_JBR", 8);
    DBLookupComboboxEh_JSFS = combo(window, "DBLookupComboboxEh_JSFS", 10);
    // One try covers both lists, so a failure in the departments leaves the settlement methods
    // empty too. The handler box is not filled here, because its content depends on the bill's
    // department.
    try {
        for (const ListRow& r : openDepartmentList(dm.main(), dm.state(), ListMode::Permitted))
            DBLookupComboboxEh_BM->addItem(r.code + QLatin1Char(' ') + r.plainName, r.code);
        for (const SettlementMethod& m : settlementMethods(dm.main(), methodTypes))
            DBLookupComboboxEh_JSFS->addItem(m.code + QLatin1Char(' ') + m.name, m.code);
    } catch (const std::exception&) {
        // the lists stay empty; the checks name what is missing
    }
    // One signal is connected straight to another: a partner taken in the panel is passed on as
    // changed().
    connect(Partner, &PartnerPanel::partnerTaken, this, &PartnerBillHeader::changed);
    binder.code(DBLookupComboboxEh_BM, QStringLiteral("BMBM"), QStringLiteral("BMMC"));
    binder.code(DBLookupComboboxEh_JBR, QStringLiteral("JBRBM"), QStringLiteral("JBRMC"));
    binder.code(DBLookupComboboxEh_JSFS, QStringLiteral("JSFSBM"), QStringLiteral("JSFSMC"));
    // The handler list is the department's; the panel shows the partner's
    // code, name and balances.
    binder.watch({QStringLiteral("BMBM")}, [this] { fillHandlers(m_doc.text(QStringLiteral("BMBM"))); });
    binder.watch({QStringLiteral("DWBM"), QStringLiteral("DWMC")}, [this] { Partner->showPartner(); });
    binder.focusInput(Partner->codeBox(), QStringLiteral("DWBM"));
}

// The label takes its parent from the widget, so both belong to the same window. The text must be
// UTF-8.
void PartnerBillHeader::labelled(QHBoxLayout* row, const char* text, QWidget* widget)
{
    auto* label = new QLabel(QString::fromUtf8(text), widget->parentWidget());
    label->setBuddy(widget);
    row->addWidget(label);
    row->addWidget(widget);
}

QComboBox* PartnerBillHeader::combo(QWidget* owner, const char* name, int chars)
{
    auto* box = new QComboBox(owner);
    box->setObjectName(QLatin1String(name));
    box->setMinimumContentsLength(chars);
    // With this policy the width follows the given number of characters and not the longest item,
    // so long names do not stretch the header.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setWidgetTag(box, kEditTag);
    return box;
}

QLineEdit* PartnerBillHeader::edit(QWidget* owner, const char* name, int chars)
{
    auto* e = new QLineEdit(owner);
    e->setObjectName(QLatin1String(name));
    // The limit is two digit widths above the requested length: 12 characters give a box at most
    // 14 digits wide.
    e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * (chars + 2));
    keepDigitsVisible(e, qMin(chars, 8)); // an amount such as 3000.00 stays whole
    setWidgetTag(e, kEditTag);
    return e;
}

QLabel* PartnerBillHeader::amount(QWidget* owner, const char* name)
{
    auto* label = new QLabel(owner);
    label->setObjectName(QLatin1String(name));
    // Space for seven digits and two decimals is reserved from the start, so the row does not
    // shift when an amount appears.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("0000000.00")));
    return label;
}

// The box is editable, so the five terms are only offers and another one can be typed.
QComboBox* PartnerBillHeader::termBox(QWidget* owner)
{
    QComboBox* box = combo(owner, "DBComboBox_QX", 4);
    box->setEditable(true);
    box->addItems({QStringLiteral("30"), QStringLiteral("50"), QStringLiteral("100"), QStringLiteral("270"),
                   QStringLiteral("360")});
    return box;
}

// kind and number are references to the caller's own pointers, which hold the new widgets after
// the call.
void PartnerBillHeader::addInvoiceInputs(QHBoxLayout* row, QWidget* owner, QComboBox*& kind, QLineEdit*& number,
                                      int numberChars)
{
    kind = combo(owner, "ComboBox_PJLX", 8);
    kind->addItems({QStringLiteral("收据"), QStringLiteral("普通发票"), QStringLiteral("增值税发票")});
    labelled(row, "票据类型：", kind);
    number = edit(owner, "DBEdit_PJHM", numberChars);
    labelled(row, "票据号码：", number);
}

QPushButton* PartnerBillHeader::allocationButton(QWidget* owner, bool disabledWhenApproved)
{
    auto* button = new QPushButton(QStringLiteral("结算金额分配(&F)"), owner);
    button->setObjectName(QStringLiteral("btAssignJE"));
    if (disabledWhenApproved)
        setWidgetTag(button, kEditTag);
    return button;
}

// Switching the box on in an editable bill also enters the current partner again, so that this
// entry runs with the setting already in force. Switching it off only resets the setting. The
// lambda keeps a reference to entry, which must outlive the box.
QCheckBox* PartnerBillHeader::lastPriceBox(LineEntry& entry)
{
    auto* box = new QCheckBox(QStringLiteral("使用当前供货商最近一次供货价格"), Partner->parentWidget());
    box->setObjectName(QStringLiteral("CheckBox_Price"));
    connect(box, &QCheckBox::toggled, this, [this, &entry](bool on) {
        entry.setSupplierLastPrice(on);
        if (on && editable())
            Partner->service().enter(m_doc.text(QStringLiteral("DWBM")), PartnerEntry::Programmatic);
    });
    return box;
}

// A null discount is passed on as 100, the same value runHotKey stores for text it cannot read.
// The header row is read only while the document is open.
void PartnerBillHeader::followBillDiscount(HeaderBinder& binder, LineEntry& entry)
{
    binder.watch({QStringLiteral("ZDZK")}, [this, &entry] {
        if (m_doc.isOpen())
            entry.setBillDiscount(m_doc.value(QStringLiteral("ZDZK")).isNull()
                                      ? Decimal(100)
                                      : m_doc.header().row(0).decimal(QStringLiteral("ZDZK")));
    });
}

bool PartnerBillHeader::editable() const
{
    return m_doc.isOpen() && !m_doc.isApproved();
}

// findData gives -1 for an unknown code, and index -1 clears the selection, so the box shows
// nothing instead of keeping the previous entry.
void PartnerBillHeader::select(QComboBox* box, const QString& code)
{
    box->setCurrentIndex(code.isEmpty() ? -1 : box->findData(code));
}

void PartnerBillHeader::fillHandlers(const QString& department)
{
    DBLookupComboboxEh_JBR->clear();
    try {
        for (const ListRow& r : departmentHandlers(m_dm.main(), department))
            DBLookupComboboxEh_JBR->addItem(r.code + QLatin1Char(' ') + r.plainName, r.code);
    } catch (const std::exception&) {
    }
    // clear() has dropped the selection too, so the bill's handler is selected again, even after a
    // failed query. A handler missing from this department's list leaves the box empty.
    select(DBLookupComboboxEh_JBR, m_doc.text(QStringLiteral("JBRBM")));
}

void PartnerBillHeader::fillNewBill()
{
    try {
        // The station's default supplier when it is an active partner; else
        // the bill starts without one.
        const QString code = m_doc.text(QStringLiteral("DWBM")).isEmpty() ? m_dm.state().defaultSupplier
                                                                          : m_doc.text(QStringLiteral("DWBM"));
        // A partner already in the bill is entered again through the service, just as the default
        // supplier would be.
        Partner->service().enter(code, PartnerEntry::Programmatic);
        // A bill may start with a settlement code but no name. The name is then cut from the box's
        // text after the first space: "01 Cash card" gives "Cash card".
        if (!m_doc.text(QStringLiteral("JSFSBM")).isEmpty() && m_doc.text(QStringLiteral("JSFSMC")).isEmpty()) {
            const int i = DBLookupComboboxEh_JSFS->findData(m_doc.text(QStringLiteral("JSFSBM")));
            if (i >= 0)
                m_doc.setValue(QStringLiteral("JSFSMC"), DBLookupComboboxEh_JSFS->itemText(i).section(u' ', 1).trimmed());
        }
    } catch (const std::exception&) {
        // the checks name what is still missing
    }
}

// True means the name was handled here, even if the user cancelled. The built-in names are
// searched before those in more, so they win if a name occurs twice.
bool PartnerBillHeader::runHotKey(const QString& action, const QList<std::pair<const char*, QWidget*>>& more)
{
    QList<std::pair<const char*, QWidget*>> focus = {{"focusPartner", Partner->codeBox()},
                                                     {"focusHandler", DBLookupComboboxEh_JBR},
                                                     {"focusSettlement", DBLookupComboboxEh_JSFS}};
    focus += more;
    for (const auto& [name, widget] : focus)
        if (action == QLatin1String(name)) {
            focusForTyping(widget); // typing replaces what the box holds
            return true;
        }
    if (action == QLatin1String("billDiscount")) {
        // 整单折扣: every line takes it (the kind's ZDZK hook re-prices them).
        const std::optional<QString> text =
            m_ui.inputText(QStringLiteral("整单折扣"), QStringLiteral("请输入整单折扣："), m_doc.text(QStringLiteral("ZDZK")));
        // A cancelled prompt changes nothing. editable() is asked after the prompt has closed, so
        // the bill's state at the moment of writing counts.
        if (!text || !editable())
            return true;
        const std::optional<Decimal> typed = Decimal::tryParse(text->trimmed());
        // Text that does not parse, such as "abc", stores 100; a number such as 85.5 passes
        // through roundMoney first.
        m_doc.setValue(QStringLiteral("ZDZK"),
                       QVariant::fromValue(typed ? roundMoney(QStringLiteral("整单折扣"), *typed, &m_ui) : Decimal(100)));
        Q_EMIT changed();
        return true;
    }
    if (action != QLatin1String("pickPartner"))
        return false;
    Partner->codeBox()->setFocus();
    Partner->btTSClick();
    return true;
}

// A closed document or a null field gives an empty text, which keeps a missing amount apart from
// zero.
QString PartnerBillHeader::moneyText(const BillDocument& doc, const char* field)
{
    const QString f = QString::fromLatin1(field);
    return !doc.isOpen() || doc.value(f).isNull() ? QString() : doc.header().row(0).decimal(f).toString(2);
}

} // namespace lc::bills
