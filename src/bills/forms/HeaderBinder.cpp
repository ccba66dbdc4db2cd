/*
 * Keeps the header's widgets and the bill document in step in both directions. A widget's change
 * signal runs take, which stores the value in row 0 of the header; the record set's signals run
 * showField or showAll, which fill the widgets through show. Two members keep these paths from
 * feeding each other: m_showing is above zero while widgets are being filled, so take ignores
 * their signals, and m_taking names the binding being stored, so its widget is not rewritten under
 * the user's hands. Typed text that cannot be stored stays in its box until commitTyped tries once
 * more and reports whether all of it was taken.
 */
#include "bills/forms/HeaderBinder.h"

#include "bills/BillDocument.h"
#include "core/Decimal.h"
#include "core/NumericEntry.h"
#include "core/RecordSet.h"
#include "core/forms/MemoBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QVariant>

#include <optional>

namespace lc::bills {

namespace {
// The formats ending in Shown are for display only; take stores nothing for them. add receives the
// format as an int because this enum is local to the file.
enum Format { Text, Memo, TextShown, Money, MoneyShown, Number, Date, Check, Choice, Index, Code, CodeShown };

// Checks are stored as these letters, and show ticks a box for exactly "T"; an empty or different
// value shows unticked.
const QString kTrue = QStringLiteral("T");
const QString kFalse = QStringLiteral("F");
} // namespace

struct HeaderBinder::Binding {
    // Turns null when the widget is destroyed, so a binding may outlive its widget; show and
    // editable test for that first.
    QPointer<QWidget> widget;
    Format format = Text;
    QString field;
    QString nameField;          // Code
    QPointer<QLabel> nameLabel; // Code
    QString label;              // Money: the field's name in messages
    int decimals = 2;           // Money
    int fallback = -1;          // Choice, Index
    int notices = 0;            // value changes of the field while it is taken

    QLineEdit* edit() const { return qobject_cast<QLineEdit*>(widget.data()); }
    MemoBox* memo() const { return qobject_cast<MemoBox*>(widget.data()); }
    // The text in a typed box (a line edit or a memo).
    QString typedText() const { return memo() ? memo()->text() : edit()->text(); }
    QLabel* shown() const { return qobject_cast<QLabel*>(widget.data()); }
    QComboBox* list() const { return qobject_cast<QComboBox*>(widget.data()); }
    // The formats whose box can hold text the record has not taken. They are the ones commitTyped
    // goes through, and a refusal leaves their text standing.
    bool typed() const { return format == Text || format == Memo || format == Money; }
};

HeaderBinder::HeaderBinder(BillDocument& doc, QObject* parent) : QObject(parent), m_doc(doc)
{
    RecordSet& header = doc.header();
    // Another bill (or none): what was typed belongs to the bill before.
    auto showBill = [this] {
        // The modified mark makes show spare what the user typed. If it survived a change of bill,
        // a half-typed amount would stay in the box in place of the next bill's value. The plain
        // showAll handlers below leave the mark alone, because there the bill is still the same.
        for (const auto& b : m_bindings)
            if (QLineEdit* e = b->edit())
                e->setModified(false);
            else if (MemoBox* m = b->memo())
                m->setModified(false);
        showAll();
    };
    connect(&header, &RecordSet::wasReset, this, showBill);
    connect(&header, &RecordSet::layoutChanged, this, showBill);
    connect(&header, &RecordSet::rowsInserted, this, [this] { showAll(); });
    connect(&header, &RecordSet::rowRemoved, this, [this] { showAll(); });
    connect(&header, &RecordSet::valuesChanged, this, [this] { showAll(); });
    connect(&header, &RecordSet::valueChanged, this, [this](int row, int field) {
        if (row == 0)
            showField(m_doc.header().field(field).name);
    });
}

HeaderBinder::~HeaderBinder() = default;

// Each binding is allocated on its own, because the signal handlers keep references to it and
// these must stay valid as m_bindings grows.
HeaderBinder::Binding& HeaderBinder::add(QWidget* widget, int format, const QString& field)
{
    auto b = std::make_unique<Binding>();
    b->widget = widget;
    b->format = static_cast<Format>(format);
    b->field = field;
    m_bindings.push_back(std::move(b));
    return *m_bindings.back();
}

void HeaderBinder::focusInput(QWidget* input, const QString& field)
{
    m_focusInputs.append({field, input});
}

// Finds the widget to focus for a field, ignoring case. Labels and boxes that merely display are
// passed over; inputs registered through focusInput come second, so a bound input wins.
QWidget* HeaderBinder::inputOf(const QString& field) const
{
    for (const auto& b : m_bindings)
        if (b->widget && !b->shown() && b->format != TextShown && b->format != MoneyShown
            && b->field.compare(field, Qt::CaseInsensitive) == 0)
            return b->widget;
    for (const auto& [name, input] : m_focusInputs)
        if (input && name.compare(field, Qt::CaseInsensitive) == 0)
            return input;
    return nullptr;
}

void HeaderBinder::text(QLineEdit* box, const QString& field)
{
    Binding& b = add(box, Text, field);
    connect(box, &QLineEdit::textChanged, this, [this, &b] { take(b); });
}

void HeaderBinder::text(MemoBox* box, const QString& field)
{
    Binding& b = add(box, Memo, field);
    connect(box, &QPlainTextEdit::textChanged, this, [this, &b] { take(b); });
}

void HeaderBinder::text(QLabel* label, const QString& field)
{
    add(label, TextShown, field);
}

void HeaderBinder::money(QLineEdit* box, const QString& field, const QString& label, int decimals)
{
    Binding& b = add(box, Money, field);
    b.label = label;
    b.decimals = decimals;
    connect(box, &QLineEdit::textChanged, this, [this, &b] { take(b); });
}

void HeaderBinder::money(QLabel* label, const QString& field, int decimals)
{
    add(label, MoneyShown, field).decimals = decimals;
}

void HeaderBinder::number(QComboBox* box, const QString& field)
{
    Binding& b = add(box, Number, field);
    // Covers both picking a list entry and typing in the combo's edit field.
    connect(box, &QComboBox::currentTextChanged, this, [this, &b] { take(b); });
}

void HeaderBinder::date(QDateEdit* box, const QString& field)
{
    Binding& b = add(box, Date, field);
    connect(box, &QDateEdit::dateChanged, this, [this, &b] { take(b); });
}

void HeaderBinder::check(QCheckBox* box, const QString& field)
{
    Binding& b = add(box, Check, field);
    connect(box, &QCheckBox::toggled, this, [this, &b] { take(b); });
}

void HeaderBinder::choice(QComboBox* box, const QString& field, int fallback)
{
    Binding& b = add(box, Choice, field);
    b.fallback = fallback;
    connect(box, &QComboBox::currentIndexChanged, this, [this, &b] { take(b); });
}

void HeaderBinder::index(QComboBox* box, const QString& field, int fallback)
{
    Binding& b = add(box, Index, field);
    b.fallback = fallback;
    connect(box, &QComboBox::currentIndexChanged, this, [this, &b] { take(b); });
}

// Items need the code as their data and, where a name field is given, a text of the form "code
// name", since take cuts the name out of that text.
void HeaderBinder::code(QComboBox* box, const QString& codeField, const QString& nameField, QLabel* nameLabel)
{
    Binding& b = add(box, Code, codeField);
    b.nameField = nameField;
    b.nameLabel = nameLabel;
    connect(box, &QComboBox::currentIndexChanged, this, [this, &b] { take(b); });
}

void HeaderBinder::codeShown(QComboBox* box, const QString& codeField)
{
    add(box, CodeShown, codeField);
}

// The follower runs when one of its fields changes and also on every showAll, so it has to cope
// with a closed document. What it sets in bound widgets is not stored.
void HeaderBinder::watch(const QStringList& fields, std::function<void()> follow)
{
    m_watches.append({fields, std::move(follow)});
}

// Decides whether a change in the widget may reach the bill. Disabled and read-only widgets count
// as not editable, so a change made in them by program is not stored either.
bool HeaderBinder::editable(const Binding& b) const
{
    if (!b.widget || !b.widget->isEnabled() || !m_doc.isOpen() || m_doc.isApproved()
        || m_doc.header().fieldIndex(b.field) < 0)
        return false;
    if (const MemoBox* m = b.memo())
        return !m->isReadOnly();
    const QLineEdit* e = b.edit();
    return !e || !e->isReadOnly();
}

QString HeaderBinder::valueText(const Binding& b) const
{
    // A null amount gives an empty text, which keeps "not entered" apart from zero.
    if (b.format == Money || b.format == MoneyShown)
        return m_doc.value(b.field).isNull() ? QString()
                                             : m_doc.header().row(0).decimal(b.field).toString(b.decimals);
    if (b.format == Number)
        return m_doc.value(b.field).isNull() ? QString() : m_doc.text(b.field);
    return m_doc.text(b.field);
}

// Tells whether the box already says what the bill holds. Amounts are compared as numbers, so a
// typed "100.00" stands for a stored 100, and an empty box stands for null but not for 0. Other
// text must match exactly, spaces included. Widgets that are not text boxes hold no pending text
// and always count as matching.
bool HeaderBinder::standsFor(const Binding& b) const
{
    if (const MemoBox* m = b.memo())
        return m->text() == m_doc.text(b.field);
    const QLineEdit* e = b.edit();
    if (!e)
        return true;
    const QString text = e->text().trimmed();
    if (b.format != Money)
        return e->text() == m_doc.text(b.field);
    const QVariant value = m_doc.value(b.field);
    if (text.isEmpty() || value.isNull())
        return text.isEmpty() && value.isNull();
    const std::optional<Decimal> typed = Decimal::tryParse(text);
    return typed && *typed == Decimal::fromVariant(value);
}

void HeaderBinder::show(Binding& b)
{
    if (!b.widget)
        return;
    const bool open = m_doc.isOpen();
    if (open && m_doc.header().fieldIndex(b.field) < 0)
        return; // this kind's header has no such field
    // A counter and not a flag, because showing can nest: a watcher that sets a field leads back
    // here while the outer call is still under way.
    ++m_showing;
    switch (b.format) {
    case Text:
    case Money: {
        QLineEdit* e = b.edit();
        if (b.format == Text && open) {
            // A width of zero or less means the field sets no limit; 32767 is QLineEdit's own
            // default and lifts a limit left by an earlier field definition.
            const RecordField& f = m_doc.header().field(b.field);
            e->setMaxLength(f.width > 0 ? f.width : 32767);
        }
        // A typed text that still stands for the value keeps its form and
        // cursor; one that is no amount yet waits for commitTyped.
        const bool waiting = b.format == Money && open && e->isModified()
                             && !numericTextError(m_doc.header().field(b.field), e->text().trimmed(), b.label).isEmpty();
        if (!(open && e->isModified() && standsFor(b)) && !waiting) {
            const QString text = open ? valueText(b) : QString();
            // setText moves the cursor to the end and clears the modified mark, so it is skipped
            // when nothing would change.
            if (e->text() != text)
                e->setText(text);
        }
        break;
    }
    case Memo: {
        MemoBox* m = b.memo();
        if (open) {
            const RecordField& f = m_doc.header().field(b.field);
            m->setMaxLength(f.width > 0 ? f.width : 32767);
        }
        m->setText(open ? valueText(b) : QString());
        break;
    }
    case TextShown:
    case MoneyShown:
        if (QLabel* l = b.shown())
            l->setText(open ? valueText(b) : QString());
        else if (QLineEdit* e = b.edit())
            e->setText(open ? valueText(b) : QString());
        break;
    case Number:
        b.list()->setEditText(open ? valueText(b) : QString());
        break;
    case Date: {
        // A date box cannot be empty, so with no valid date it keeps the day it was showing.
        const QDateTime value = m_doc.value(b.field).toDateTime();
        if (open && value.isValid())
            static_cast<QDateEdit*>(b.widget.data())->setDate(value.date());
        break;
    }
    case Check:
        static_cast<QCheckBox*>(b.widget.data())->setChecked(open && m_doc.text(b.field) == kTrue);
        break;
    case Choice: {
        QComboBox* box = b.list();
        // A text missing from the list, or a closed bill, gives the fallback; with a fallback of
        // -1 nothing is selected.
        const int i = open ? box->findText(m_doc.text(b.field)) : -1;
        box->setCurrentIndex(i >= 0 ? i : b.fallback);
        break;
    }
    case Index:
        if (open) {
            QComboBox* box = b.list();
            bool ok = false;
            // In a box of three entries "2" selects the last one, while "3", "-1" and text that is
            // no number all give the fallback.
            const int i = m_doc.text(b.field).trimmed().toInt(&ok);
            box->setCurrentIndex(ok && i >= 0 && i < box->count() ? i : b.fallback);
        }
        break;
    case Code:
    case CodeShown: {
        const QString code = open ? m_doc.text(b.field).trimmed() : QString();
        QComboBox* box = b.list();
        // findData returns -1 for a code that is not in the list, so the box shows blank instead
        // of a wrong entry; the bill keeps its code.
        box->setCurrentIndex(code.isEmpty() ? -1 : box->findData(code));
        if (b.nameLabel)
            b.nameLabel->setText(open && !b.nameField.isEmpty() ? m_doc.text(b.nameField) : QString());
        break;
    }
    }
    --m_showing;
}

void HeaderBinder::showField(const QString& field)
{
    for (const auto& b : m_bindings) {
        // A code binding also answers to its name field, but only if it has a label that shows the
        // name.
        const bool named = b->field.compare(field, Qt::CaseInsensitive) == 0
                           || (b->nameLabel && b->nameField.compare(field, Qt::CaseInsensitive) == 0);
        if (!named)
            continue;
        if (b.get() == m_taking) {
            ++b->notices; // the first is its own store; a second is a hook's
            continue;
        }
        show(*b);
    }
    ++m_showing; // what a watcher sets in bound widgets is no choice of the user
    for (const Watch& w : std::as_const(m_watches))
        if (w.fields.contains(field, Qt::CaseInsensitive))
            w.follow();
    --m_showing;
}

// Leaves out the binding being stored, whose widget holds the newer value, and then runs all
// watchers, whatever fields they name.
void HeaderBinder::showAll()
{
    for (const auto& b : m_bindings)
        if (b.get() != m_taking)
            show(*b);
    ++m_showing;
    for (const Watch& w : std::as_const(m_watches))
        w.follow();
    --m_showing;
}

// Stores what the user has put into a widget. It returns at once while widgets are being filled,
// while another store is under way or when the bill may not be changed; without the first test,
// showing a bill would write its values back and set off the record's hooks.
void HeaderBinder::take(Binding& b)
{
    if (m_showing > 0 || m_taking || !editable(b))
        return;
    RecordSet& header = m_doc.header();
    bool stored = true;
    m_taking = &b;
    b.notices = 0;
    switch (b.format) {
    case Text:
    case Memo:
        if (!standsFor(b))
            stored = header.setText(0, b.field, b.typedText());
        break;
    case Money: {
        const QString text = b.edit()->text().trimmed();
        if (standsFor(b) || !numericTextError(header.field(b.field), text, b.label).isEmpty())
            break; // unchanged, or no amount yet: commitTyped tells
        stored = header.setText(0, b.field, text);
        break;
    }
    case Number: {
        const int days = b.list()->currentText().trimmed().toInt();
        // Compared as text so that null, which reads as an empty string, differs from "0" and an
        // entered 0 is stored.
        if (m_doc.value(b.field).toString() != QString::number(days))
            stored = header.setValue(0, b.field, days);
        break;
    }
    case Date: {
        // The day is stored as midnight, and the comparison uses the same form, so a day the bill
        // already holds is not written again.
        const QDateTime day(static_cast<QDateEdit*>(b.widget.data())->date(), QTime(0, 0));
        if (m_doc.value(b.field).toDateTime() != day)
            stored = header.setValue(0, b.field, day);
        break;
    }
    case Check:
        stored = header.setValue(0, b.field, static_cast<QCheckBox*>(b.widget.data())->isChecked() ? kTrue : kFalse);
        break;
    case Choice:
        // Index -1 means nothing is selected; a cleared box therefore leaves the stored value as
        // it is.
        if (b.list()->currentIndex() >= 0)
            stored = header.setValue(0, b.field, b.list()->currentText());
        break;
    case Index:
        if (b.list()->currentIndex() >= 0)
            stored = header.setValue(0, b.field, QString::number(b.list()->currentIndex()));
        break;
    case Code: {
        QComboBox* box = b.list();
        if (box->currentIndex() < 0)
            break;
        stored = header.setValue(0, b.field, box->currentData());
        // The name follows only an accepted code: "A01 North Store" stores "North Store", all that
        // comes after the first space. With a name label bound, the code's notice and the name's
        // make two, so the check at the end calls show and the label is brought up to date.
        if (stored && !b.nameField.isEmpty())
            header.setValue(0, b.nameField, box->currentText().section(u' ', 1).trimmed());
        break;
    }
    case TextShown:
    case MoneyShown:
    case CodeShown:
        break;
    }
    // One notice is the store itself and needs no redisplay. If a hook turns a typed 12.345 into
    // 12.35, there are two; the text no longer stands for the value, and show rewrites the box.
    m_taking = nullptr;
    // A refused choice shows the bill's value again; a refused typed text
    // stays for the user to mend. A value a hook changed again shows too.
    if (b.typed() ? stored && b.notices > 1 : !stored || b.notices > 1)
        show(b);
}

// Goes through the typed boxes whose text differs from the bill and tries to store each. It does
// not stop at the first failure, so the remaining boxes still get their attempt.
bool HeaderBinder::commitTyped()
{
    bool all = true;
    for (const auto& b : m_bindings) {
        if (!b->typed() || !editable(*b) || standsFor(*b))
            continue;
        RecordSet& header = m_doc.header();
        const QString text = b->format == Money ? b->edit()->text().trimmed() : b->typedText();
        // Set during the store so that the change signal does not rewrite the box; a text that is
        // refused stays there to be corrected.
        m_taking = b.get();
        if (b->format == Money && !checkNumericText(header, b->field, text, b->label))
            header.setText(0, b->field, text);
        else if (b->format == Text || b->format == Memo)
            header.setText(0, b->field, text);
        m_taking = nullptr;
        // Judged by comparing box and bill again, not by setText's result, so a value that was
        // refused or that a hook altered also makes the answer false.
        all = all && standsFor(*b);
    }
    return all;
}

} // namespace lc::bills
