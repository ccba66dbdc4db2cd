/*
 * Builds the inputs of a bill header and keeps them in step with the document. A choice in a list
 * goes through take() into the header's code and name fields, while read() goes the other way and
 * shows the document in the inputs. Bound amounts are stored by takeTypedAmount() as they are
 * typed; writeAmounts() handles text that was not accepted then, and amountsTaken() tells whether
 * a box still differs from the document. List choices and amounts are written only while the bill
 * is open and not approved.
 */
#include "bills/forms/PurchaseHeader.h"

#include "bills/BillDocument.h"
#include "bills/LineEntry.h"
#include "bills/PurchaseOrder.h"
#include "bills/SettlementLines.h"
#include "bills/forms/PartnerPanel.h"
#include "core/RecordSet.h"
#include "core/DataModule.h"
#include "core/LoginState.h"
#include "core/Lookups.h"
#include "core/Pickers.h"
#include "core/LinePricing.h"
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
constexpr int kEditTag = 9;
}

PurchaseHeader::PurchaseHeader(TFormDM& dm, Interaction& ui, BillDocument& doc, QWidget* window,
                               const QList<int>& methodTypes)
    : QObject(window)
    , m_dm(dm)
    , m_ui(ui)
    , m_doc(doc)
{
    Partner = new PartnerPanel(PickerContext{dm.main(), dm.state(), ui, window}, doc, window);
    DBLookupComboboxEh_BM = combo(window, "DBLookupComboboxEh_BM", 10);
    DBLookupComboboxEh_JBR = combo(window, "DBLookupComboboxEh_JBR", 8);
    DBLookupComboboxEh_JSFS = combo(window, "DBLookupComboboxEh_JSFS", 10);
    // One try covers both lists, so a failure while reading departments also skips the settlement
    // methods. Each item shows "code name" and carries the bare code as its data; take() and
    // select() depend on that form.
    try {
        for (const ListRow& r : openDepartmentList(dm.main(), dm.state(), ListMode::Permitted))
            DBLookupComboboxEh_BM->addItem(r.code + QLatin1Char(' ') + r.plainName, r.code);
        for (const SettlementMethod& m : settlementMethods(dm.main(), methodTypes))
            DBLookupComboboxEh_JSFS->addItem(m.code + QLatin1Char(' ') + m.name, m.code);
    } catch (const std::exception&) {
        // the lists stay empty; the checks name what is missing
    }
    connect(Partner, &PartnerPanel::partnerTaken, this, &PurchaseHeader::changed);
    // The three lists listen to activated, which Qt emits for a user's choice but not for
    // setCurrentIndex(). That lets read() select items without writing them back to the document.
    connect(DBLookupComboboxEh_BM, &QComboBox::activated, this, [this] {
        if (take(DBLookupComboboxEh_BM, "BMBM", "BMMC"))
            fillHandlers(DBLookupComboboxEh_BM->currentData().toString());
    });
    connect(DBLookupComboboxEh_JBR, &QComboBox::activated, this,
            [this] { take(DBLookupComboboxEh_JBR, "JBRBM", "JBRMC"); });
    connect(DBLookupComboboxEh_JSFS, &QComboBox::activated, this, [this] {
        if (take(DBLookupComboboxEh_JSFS, "JSFSBM", "JSFSMC")) // the settlement lines follow the method
            Q_EMIT changed();
    });
}

// The label is created under the widget's parent, so the widget needs its parent before this call.
void PurchaseHeader::labelled(QHBoxLayout* row, const char* text, QWidget* widget)
{
    auto* label = new QLabel(QString::fromUtf8(text), widget->parentWidget());
    label->setBuddy(widget);
    row->addWidget(label);
    row->addWidget(widget);
}

// The width follows the given character count rather than the longest item, so long department or
// method names cannot stretch the header row.
QComboBox* PurchaseHeader::combo(QWidget* owner, const char* name, int chars)
{
    auto* box = new QComboBox(owner);
    box->setObjectName(QLatin1String(name));
    box->setMinimumContentsLength(chars);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setWidgetTag(box, kEditTag);
    return box;
}

QLineEdit* PurchaseHeader::edit(QWidget* owner, const char* name, int chars)
{
    auto* e = new QLineEdit(owner);
    e->setObjectName(QLatin1String(name));
    // The limit is measured in zeros of the current font plus two for the frame and margins: chars
    // = 10 gives the width of 12 zeros. It limits the box's width, not the length of the text.
    e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * (chars + 2));
    setWidgetTag(e, kEditTag);
    return e;
}

QLabel* PurchaseHeader::amount(QWidget* owner, const char* name)
{
    auto* label = new QLabel(owner);
    label->setObjectName(QLatin1String(name));
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("0000000.00")));
    return label;
}

QComboBox* PurchaseHeader::termBox(QWidget* owner)
{
    QComboBox* box = combo(owner, "DBComboBox_QX", 4);
    box->setEditable(true);
    box->addItems({QStringLiteral("30"), QStringLiteral("50"), QStringLiteral("100"), QStringLiteral("270"),
                   QStringLiteral("360")});
    return box;
}

// Both pointers are outputs: the caller's variables are overwritten with the new widgets, which
// belong to owner.
void PurchaseHeader::addInvoiceInputs(QHBoxLayout* row, QWidget* owner, QComboBox*& kind, QLineEdit*& number,
                                      int numberChars)
{
    kind = combo(owner, "ComboBox_PJLX", 8);
    kind->addItems({QStringLiteral("收据"), QStringLiteral("普通发票"), QStringLiteral("增值税发票")});
    labelled(row, "票据类型：", kind);
    number = edit(owner, "DBEdit_PJHM", numberChars);
    labelled(row, "票据号码：", number);
}

QPushButton* PurchaseHeader::allocationButton(QWidget* owner, bool disabledWhenApproved)
{
    auto* button = new QPushButton(QStringLiteral("结算金额分配(&F)"), owner);
    button->setObjectName(QStringLiteral("btAssignJE"));
    if (disabledWhenApproved)
        setWidgetTag(button, kEditTag);
    return button;
}

// The handler keeps a reference to entry, so entry must live as long as the box can be toggled.
// The price switch is set before the supplier is entered again, so that entry already runs under
// the new setting. The call goes to the service and not through the panel's enterCode(), so the
// panel does not emit partnerTaken for it.
QCheckBox* PurchaseHeader::lastPriceBox(LineEntry& entry)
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

bool PurchaseHeader::editable() const
{
    return m_doc.isOpen() && !m_doc.isApproved();
}

// An empty code, or one that is not in the list, gives index -1 and leaves the box blank rather
// than on some other item.
void PurchaseHeader::select(QComboBox* box, const QString& code)
{
    box->setCurrentIndex(code.isEmpty() ? -1 : box->findData(code));
}

bool PurchaseHeader::take(QComboBox* box, const char* codeField, const char* nameField)
{
    if (!editable() || box->currentIndex() < 0)
        return false;
    m_doc.setValue(QString::fromLatin1(codeField), box->currentData());
    // The name is everything after the first space of the item text: "01 Main Store" gives "Main
    // Store". A name may therefore contain spaces, but a code may not.
    m_doc.setValue(QString::fromLatin1(nameField), box->currentText().section(u' ', 1).trimmed());
    return true;
}

// Refills the list for one department and then selects the header's handler again. JBRBM is only
// read here; a handler outside the new list shows as a blank box.
void PurchaseHeader::fillHandlers(const QString& department)
{
    DBLookupComboboxEh_JBR->clear();
    try {
        for (const ListRow& r : purchaseHandlers(m_dm.main(), department))
            DBLookupComboboxEh_JBR->addItem(r.code + QLatin1Char(' ') + r.plainName, r.code);
    } catch (const std::exception&) {
    }
    select(DBLookupComboboxEh_JBR, m_doc.text(QStringLiteral("JBRBM")));
}

// Call this after the constructor has filled the method list, since the method's name is taken
// from there. A supplier already on the bill takes precedence over the station's default and is
// entered again.
void PurchaseHeader::fillNewBill()
{
    try {
        // The station's default supplier when it is an active partner; else
        // the bill starts without one.
        const QString code = m_doc.text(QStringLiteral("DWBM")).isEmpty() ? m_dm.state().defaultSupplier
                                                                          : m_doc.text(QStringLiteral("DWBM"));
        Partner->service().enter(code, PartnerEntry::Programmatic);
        // Fills the name only when the code is set and the name is still empty, so an existing
        // name is kept. A code that is not in the list leaves the name empty.
        if (!m_doc.text(QStringLiteral("JSFSBM")).isEmpty() && m_doc.text(QStringLiteral("JSFSMC")).isEmpty()) {
            const int i = DBLookupComboboxEh_JSFS->findData(m_doc.text(QStringLiteral("JSFSBM")));
            if (i >= 0)
                m_doc.setValue(QStringLiteral("JSFSMC"), DBLookupComboboxEh_JSFS->itemText(i).section(u' ', 1).trimmed());
        }
    } catch (const std::exception&) {
        // the checks name what is still missing
    }
}

// The result tells whether the action was recognised, not whether it changed anything: a cancelled
// discount prompt still returns true. The window's own entries are appended after the built-in
// ones, so a built-in action wins when names are equal.
bool PurchaseHeader::runHotKey(const QString& action, const QList<std::pair<const char*, QWidget*>>& more)
{
    QList<std::pair<const char*, QWidget*>> focus = {{"focusPartner", Partner->codeBox()},
                                                     {"focusHandler", DBLookupComboboxEh_JBR},
                                                     {"focusSettlement", DBLookupComboboxEh_JSFS}};
    focus += more;
    for (const auto& [name, widget] : focus)
        if (action == QLatin1String(name)) {
            widget->setFocus();
            return true;
        }
    if (action == QLatin1String("billDiscount")) {
        // 整单折扣: every line takes it (the kind's ZDZK hook re-prices them).
        const std::optional<QString> text =
            m_ui.inputText(QStringLiteral("整单折扣"), QStringLiteral("请输入整单折扣："), m_doc.text(QStringLiteral("ZDZK")));
        if (!text || !editable())
            return true;
        const std::optional<Decimal> typed = Decimal::tryParse(text->trimmed());
        // Text that does not parse as a number, including an empty one, sets the discount to 100;
        // a parsed number is rounded first.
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

QString PurchaseHeader::moneyText(const BillDocument& doc, const char* field)
{
    const QString f = QString::fromLatin1(field);
    // The open check comes first, so neither the value nor header row 0 is read without a bill. A
    // stored zero is shown as "0.00"; only a null gives an empty text.
    return !doc.isOpen() || doc.value(f).isNull() ? QString() : doc.header().row(0).decimal(f).toString(2);
}

// Writes only when the texts differ, so showing a value again does not count as a change to the
// document. A null and an empty string compare equal here, so an empty input does not replace a
// null.
void PurchaseHeader::putText(BillDocument& doc, const char* field, const QVariant& value)
{
    const QString f = QString::fromLatin1(field);
    if (doc.value(f).toString() != value.toString())
        doc.setValue(f, value);
}

namespace {
// What a bound amount box last showed of the document: the bill and the text.
constexpr const char* kShownBill = "shownBill";
// Both marks are kept as dynamic properties on the box itself. showAmount() compares them with the
// document to tell a text still being typed from an outdated one.
constexpr const char* kShownText = "shownText";

// Whether a box's text stands for the document's value of the field.
bool sameAmount(const BillDocument& doc, const QString& field, const QString& text)
{
    const QVariant value = doc.value(field);
    // Empty text matches only a null value, so clearing a box that held 0.00 counts as a change.
    if (text.isEmpty() || value.isNull())
        return text.isEmpty() && value.isNull();
    // Numbers are compared by value and not by spelling, so "5.5" equals a stored 5.50. Text that
    // is no number never matches.
    const std::optional<Decimal> typed = Decimal::tryParse(text);
    return typed && *typed == Decimal::fromVariant(value);
}
} // namespace

// textEdited fires for the user's typing but not for setText(), so a redraw does not feed back
// into the document. The handler holds its own copy of the entry, because references into the list
// may not survive later appends. The field and label pointers are stored as given, so they must
// outlive this object, as string literals do.
void PurchaseHeader::bindAmount(QLineEdit* box, const char* field, const char* label)
{
    m_amounts.append({box, field, label});
    const Amount a = m_amounts.last();
    connect(box, &QLineEdit::textEdited, this, [this, a] { takeTypedAmount(a); });
}

// Runs at each edit and stays silent about text it cannot take, since a number is often incomplete
// while it is typed. The document then keeps its last accepted amount.
void PurchaseHeader::takeTypedAmount(const Amount& a)
{
    if (!editable() || a.box->isReadOnly() || !a.box->isEnabled())
        return;
    const QString field = QString::fromLatin1(a.field);
    const QString text = a.box->text().trimmed();
    RecordSet& header = m_doc.header();
    if (header.fieldIndex(field) < 0 || sameAmount(m_doc, field, text)
        || !numericTextError(header.field(field), text, QString::fromUtf8(a.label)).isEmpty())
        return; // unchanged, or not an amount yet: writeAmounts tells
    // A cleared box stores a null, not zero, in keeping with sameAmount().
    header.setValue(0, field, text.isEmpty() ? QVariant() : QVariant(text));
    a.box->setProperty(kShownBill, m_doc.number());
    // Records the document's formatted value, not the typed text. After "12" is accepted the mark
    // is "12.00"; if the next keystroke makes the text unacceptable, the document still gives
    // "12.00", and showAmount() leaves the typing alone.
    a.box->setProperty(kShownText, moneyText(m_doc, a.field));
}

// Goes through the boxes the user can edit and passes on those that still differ from the
// document, together with the label that names the amount. Boxes whose field this header lacks are
// skipped.
void PurchaseHeader::writeAmounts()
{
    if (!editable())
        return;
    for (const Amount& a : std::as_const(m_amounts)) {
        const QString field = QString::fromLatin1(a.field);
        if (a.box->isReadOnly() || !a.box->isEnabled() || m_doc.header().fieldIndex(field) < 0
            || sameAmount(m_doc, field, a.box->text().trimmed()))
            continue;
        setNumericFieldText(m_doc.header(), 0, field, a.box->text(), QString::fromUtf8(a.label));
    }
}

// A closed or approved bill counts as taken, because its boxes are not written. Otherwise one
// editable box that differs from the document is enough for false.
bool PurchaseHeader::amountsTaken() const
{
    if (!editable())
        return true;
    for (const Amount& a : m_amounts)
        if (!a.box->isReadOnly() && a.box->isEnabled()
            && !sameAmount(m_doc, QString::fromLatin1(a.field), a.box->text().trimmed()))
            return false;
    return true;
}

void PurchaseHeader::showAmount(const Amount& a)
{
    const QString shown = moneyText(m_doc, a.field);
    const QString text = a.box->text().trimmed();
    // Typed text is kept only for the bill it was typed on. With another bill, or none open, both
    // tests below fail and the box is overwritten.
    const bool sameBill = m_doc.isOpen() && a.box->property(kShownBill).toString() == m_doc.number();
    // The typed text stands for the document's amount ("12" for 12.00): kept.
    if (sameBill && sameAmount(m_doc, QString::fromLatin1(a.field), text))
        return;
    // A text typed that is no amount yet, while the document holds what the
    // box showed before: kept for writeAmounts to judge.
    if (sameBill && a.box->isModified() && a.box->property(kShownText).toString() == shown)
        return;
    // setText() also clears the modified flag, so isModified() above is true only when the user
    // has typed since the last redraw. If the document's amount changed meanwhile, say from 12.00
    // to 15.00, unfinished typing gives way to the new amount.
    a.box->setText(shown);
    a.box->setProperty(kShownBill, m_doc.isOpen() ? m_doc.number() : QString());
    a.box->setProperty(kShownText, shown);
}

void PurchaseHeader::showAmounts()
{
    for (const Amount& a : std::as_const(m_amounts))
        showAmount(a);
}

// Call this when the document was loaded or changed elsewhere. The handler list depends on the
// department, so it is rebuilt from the document's BMBM each time before its item is selected.
void PurchaseHeader::read()
{
    showAmounts();
    Partner->showPartner();
    select(DBLookupComboboxEh_BM, m_doc.text(QStringLiteral("BMBM")));
    fillHandlers(m_doc.text(QStringLiteral("BMBM")));
    if (m_doc.header().fieldIndex(QStringLiteral("JSFSBM")) >= 0) // a write-off has no method
        select(DBLookupComboboxEh_JSFS, m_doc.text(QStringLiteral("JSFSBM")));
}

} // namespace lc::bills
