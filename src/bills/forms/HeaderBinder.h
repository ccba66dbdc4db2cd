#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QWidget;

namespace lc {
class MemoBox;
}

namespace lc::bills {

class BillDocument;

// Binds a bill window's header widgets to the document's header row: each
// (widget, field, format) is declared once, and from then on the two follow
// each other.
//
// Widget -> document, at once: a text typed or set (textChanged), an item chosen
// (currentIndexChanged; a list emptied to no item stores nothing), a date
// changed, a box ticked. Only while the bill is open, not approved, and
// the widget is enabled and not read-only. A typed amount that is no number
// yet ("1.", "-") waits silently; a refused value keeps a typed text in its
// box and shows the document's value again in a list, a date or a check box.
// commitTyped() (a save check of the frame) gives every text still waiting
// its message and refuses the save, so no save drops a typed text.
//
// Document -> widget, at once: the header's value changes (totals, money
// model, hooks, a copied bill, a new bill's defaults), its opening, reset and
// closing show in the bound widgets. The widget being typed into is not
// written back while its own change runs (the cursor stays where it is), nor
// afterwards when its text still stands for the document's value ("12" for
// 12.00). Showing, and whatever a watcher does to bound widgets (a list
// filled again), never writes back (a flag, not a signal blocker: the
// window's own listeners still hear the change).
//
// A field the open header lacks leaves its widgets alone. A closed bill shows
// each format's empty form; dates and index lists keep what they show.
class HeaderBinder : public QObject {
    Q_OBJECT
public:
    HeaderBinder(BillDocument& doc, QObject* parent);
    ~HeaderBinder() override;

    // Plain text both ways; the box's length limit follows the column.
    void text(QLineEdit* box, const QString& field);
    // A remark of several lines both ways.
    void text(MemoBox* box, const QString& field);
    // Plain text shown (a read-only box or a label).
    void text(QLabel* label, const QString& field);
    // An amount both ways, shown with `decimals` places (empty for NULL);
    // `label` names the field in the message of a text that is no number.
    void money(QLineEdit* box, const QString& field, const QString& label, int decimals = 2);
    void money(QLabel* label, const QString& field, int decimals = 2);
    // A whole number in an editable list (payment term: typed or chosen).
    void number(QComboBox* box, const QString& field);
    // A date (the time part 00:00:00).
    void date(QDateEdit* box, const QString& field);
    // A check box over a T/F field.
    void check(QCheckBox* box, const QString& field);
    // A list of fixed texts whose text is the value (批发/零售); a value that
    // is none of them shows item `fallback`.
    void choice(QComboBox* box, const QString& field, int fallback);
    // A list whose position is the value, stored as its digit ("0".."n-1");
    // an empty or unknown value shows item `fallback`.
    void index(QComboBox* box, const QString& field, int fallback = 0);
    // A list of codes (item data) with their names ("code name" items): the
    // choice writes the code, then the name (the text after the code) into
    // `nameField` when given; `nameLabel` shows `nameField`.
    void code(QComboBox* box, const QString& codeField, const QString& nameField = {}, QLabel* nameLabel = nullptr);
    // The same list shown only: the window stores a choice through its own
    // rule (an account with its parents), and the list follows the field.
    void codeShown(QComboBox* box, const QString& codeField);

    // An input that stores `field` through a rule of its own (the partner's
    // code box): not bound, but the input a refusal of the field focuses.
    void focusInput(QWidget* input, const QString& field);
    // The input a refusal of `field` puts the cursor into: the first bound
    // widget of the field that takes typing or a choice (not a label), else
    // the focus input declared for it; null when there is none.
    QWidget* inputOf(const QString& field) const;

    // Something of the window that follows fields without being a widget of
    // them (a dependent list, a panel's balances, the line entry's bill
    // discount): called when one of `fields` changes and at every showAll().
    void watch(const QStringList& fields, std::function<void()> follow);

    // Every bound widget and watcher from the document, now.
    void showAll();
    // Texts typed that the document does not hold yet are stored, each
    // refusal with its message; false while any remains (a save check).
    bool commitTyped();

private:
    struct Binding;
    struct Watch {
        QStringList fields;
        std::function<void()> follow;
    };
    Binding& add(QWidget* widget, int format, const QString& field);
    bool editable(const Binding& b) const;
    void show(Binding& b);
    void showField(const QString& field);
    // Widget -> document; refusals as described above.
    void take(Binding& b);
    bool standsFor(const Binding& b) const; // the widget shows the document's value
    QString valueText(const Binding& b) const;

    BillDocument& m_doc;
    std::vector<std::unique_ptr<Binding>> m_bindings;
    QList<Watch> m_watches;
    QList<std::pair<QString, QPointer<QWidget>>> m_focusInputs;
    int m_showing = 0;            // widgets are being set from the document
    Binding* m_taking = nullptr;  // the binding whose value is being stored
};

} // namespace lc::bills
