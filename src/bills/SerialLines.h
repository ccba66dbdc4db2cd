#pragma once
// Serial or card numbers entered for one bill line, GUI-free.

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>

namespace lc {
class Interaction;
class RecordSet;
}

namespace lc::bills {

class BillDocument;

// The values one line of a spread gets on top of the copy (field, value).
using LineValues = QList<std::pair<QString, QVariant>>;

// Spreads `values` over the lines: the first entry is written into line
// `row`, every further one into a copy of that line as it stood before
// (all fields but ID and XH) appended at the end. The copies come in one
// batch (views hear of them once) with the totals quiet; the caller
// recomputes the totals. Fields the lines lack are skipped. Returns how
// many lines were appended (fewer when a line check refuses).
int spreadLines(BillDocument& doc, int row, const QList<LineValues>& values);

// Spreads the numbers over the lines (spreadLines): each line gets its
// number in CHKH, quantity 1 and its price as amount. Empty numbers are
// skipped.
int spreadSerialNumbers(BillDocument& doc, int row, const QStringList& numbers);

// --- a consecutive batch of serial numbers (the input dialog's "批量输入") ---

// What a batch makes of a start and an end number. The rule: both numbers
// at least 15 characters long, the same first 8 and the same last
// character; the counters are characters 9 to 14 (six decimal digits). The
// batch is the start number, then one number per counter value above the
// start's up to the end's: the start's first 8 characters, the counter with
// six digits and the start's last character. Nothing is generated until
// numbers() is asked for.
struct SerialBatch {
    // A check failed (too short, different head or last character): the
    // message to show, nothing is added.
    QString refusal;
    // A counter that is not a number: its error text; the batch is then the
    // start number alone.
    QString failure;
    QString start; // empty: a box was empty or a check refused
    QString head;  // the start's first 8 characters
    QString tail;  // the start's last character
    int from = 0;  // the generated counters, from..to (none when to < from)
    int to = -1;

    // How many numbers the batch holds (the start included).
    qsizetype size() const;
    QStringList numbers() const;
};
SerialBatch makeSerialBatch(const QString& start, const QString& end);

// Above this many numbers a batch is made only after a Yes.
constexpr qsizetype kSerialBatchQuestionAbove = 10000;
QString serialBatchQuestion(qsizetype count); // "本次批量输入将生成[n]个串号卡号，您确信要继续吗?"
// "您输入的串号卡号[" + number + "]已在第[" + row + "]行存在，请重输！"
QString serialRepeatMessage(const QString& number, int row);

// The numbers a batch adds to a list that holds `listed` (row 1 first):
// none when a box is empty; none, after its message, when a check refuses
// or a number of the batch is already listed (serialRepeatMessage with the
// first such number) — both `refused`: the start box takes the focus — or
// when a batch above kSerialBatchQuestionAbove numbers is not confirmed. A
// counter that is not a number gives the start alone and its failure
// ("批量输入失败！原因：..."), shown after the start was added. Messages
// and the question go through `ui` with the caption "提示：".
struct SerialBatchInput {
    QStringList numbers;
    bool refused = false;
    QString failure;
};
SerialBatchInput serialBatchForList(const QString& start, const QString& end, const QStringList& listed,
                                    Interaction& ui);

// The numbers of a list of serial numbers (one a row, in one text field of
// a record set) by their normal form (normalSerial), kept current through
// the set's hooks and signals as rows are added, edited, removed, placed
// again or replaced. Whether a number is listed costs the same however long
// the list is; only a number that is listed is looked for among the rows.
// Empty numbers are not listed. A child of the set.
class SerialListIndex : public QObject {
    Q_OBJECT
public:
    SerialListIndex(RecordSet& set, const QString& field);

    // Whether the number's normal form is in a visible row.
    bool contains(const QString& number) const;
    // The first visible row holding the number's normal form; -1 when none.
    int rowOf(const QString& number) const;
    // How many distinct numbers are listed.
    qsizetype size() const { return m_counts.size(); }

private:
    void add(const QVariant& value);
    void remove(const QVariant& value);
    void rebuild();

    RecordSet& m_set;
    QString m_fieldName;
    int m_field = -1;
    QHash<QString, int> m_counts; // normal form -> rows holding it
};

} // namespace lc::bills
