/*
 * Turns serial numbers into bill lines and keeps track of the numbers a list already holds.
 * spreadSerialNumbers builds one set of values per number and hands it to spreadLines, which fills
 * the given line and appends copies of it. For a range, makeSerialBatch checks the two ends and
 * keeps just the bounds; serialBatchForList shows refusals, asks about large batches and looks for
 * repeats before it hands the numbers out. SerialListIndex counts numbers by normal form and
 * follows the record set through its hooks and signals, so its counts hold as long as each change
 * to the set reaches add, remove or rebuild.
 */
#include "bills/SerialLines.h"

#include "bills/BillDocument.h"
#include "core/Interaction.h"
#include "core/RecordSet.h"
#include "engines/SerialNumbers.h"

#include <QHash>

#include <utility>

namespace lc::bills {

int spreadLines(BillDocument& doc, int row, const QList<LineValues>& values)
{
    RecordSet& lines = doc.lines();
    if (values.isEmpty() || row < 0 || row >= lines.rowCount())
        return 0;

    // Destroyed in reverse order: the batch on the lines ends first, while recalculation is still
    // held back.
    BillDocument::RecalcGuard quiet(doc);
    RecordSet::Batch batch(lines);
    // The line as it stands is the pattern of every further line.
    QList<std::pair<int, QVariant>> pattern;
    // Read before fill(row, 0) changes the line. Otherwise a field that the first entry alone
    // names would reach every copy.
    const RecordRow source = lines.row(row);
    for (int f = 0; f < lines.fieldCount(); ++f) {
        const QString& name = lines.field(f).name;
        const QVariant value = source.value(f);
        // ID and XH belong to one line and are not copied. Null values are left out too, so those
        // fields stay as the new row has them.
        if (name.compare(QLatin1String("ID"), Qt::CaseInsensitive) != 0
            && name.compare(QLatin1String("XH"), Qt::CaseInsensitive) != 0 && !value.isNull())
            pattern.append({f, value});
    }
    // The values by field index, fields the lines lack left out.
    QList<QList<std::pair<int, QVariant>>> indexed;
    indexed.reserve(values.size());
    for (const LineValues& line : values) {
        QList<std::pair<int, QVariant>> own;
        for (const auto& [field, value] : line) {
            const int f = lines.fieldIndex(field);
            if (f >= 0)
                own.append({f, value});
        }
        // Appended even when no field matched, so that indexed.at(i) still belongs to
        // values.at(i).
        indexed.append(own);
    }
    const auto fill = [&](int r, int index) {
        for (const auto& [field, value] : std::as_const(indexed.at(index)))
            lines.setValue(r, field, value);
    };
    fill(row, 0);
    const int xh = lines.fieldIndex(QStringLiteral("XH"));
    // Entry 0 went into the existing line, hence one append fewer and index + 1 below: three
    // entries append two lines, which take entries 1 and 2.
    return lines.appendRows(int(values.size()) - 1, [&](RecordSet& set, int r, int index) {
        // Numbered as lines appended one by one are: every line of the batch
        // is in the set when the insert hooks run.
        if (xh >= 0)
            set.setValue(r, xh, qint64(r + 1));
        for (const auto& [field, value] : std::as_const(pattern))
            set.setValue(r, field, value);
        // After the pattern, so the entry's own value wins where both set a field.
        fill(r, index + 1);
    });
}

// With a quantity of 1 the amount equals the price, so DJ is read once and written as JE on each
// line. When no number is left after normalSerial, spreadLines gets an empty list and the line
// stays untouched. The result counts appended lines, not numbers: three numbers give 2, a single
// one gives 0 although the line was filled.
int spreadSerialNumbers(BillDocument& doc, int row, const QStringList& numbers)
{
    RecordSet& lines = doc.lines();
    if (row < 0 || row >= lines.rowCount())
        return 0;
    const QVariant price = lines.row(row).value(QStringLiteral("DJ"));
    const QVariant one = qint64(1);
    QList<LineValues> values;
    values.reserve(numbers.size());
    for (const QString& s : numbers) {
        const QString t = normalSerial(s);
        if (!t.isEmpty())
            values.append({{QStringLiteral("CHKH"), t}, {QStringLiteral("SL"), one}, {QStringLiteral("JE"), price}});
    }
    return spreadLines(doc, row, values);
}

namespace {

constexpr qsizetype kShortestBatchNumber = 15;
constexpr int kHeadLength = 8;
constexpr int kCounterLength = 6;

// Accepts exactly six ASCII digits, so toInt on the text can neither fail nor overflow.
bool isCounter(const QString& text)
{
    if (text.size() != kCounterLength)
        return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

// Computed from the bounds without building the list. With from 124 and to 126 it is 4: the start
// and three counters. With to below from it is 1, the start alone.
qsizetype SerialBatch::size() const
{
    if (start.isEmpty())
        return 0;
    return 1 + (to >= from ? qsizetype(to) - from + 1 : 0);
}

QStringList SerialBatch::numbers() const
{
    QStringList list;
    if (start.isEmpty())
        return list;
    list.reserve(size());
    list << start;
    // Counters are padded back to six digits: 42 becomes "000042" between head and tail, which
    // keeps every generated number at 15 characters.
    for (int value = from; value <= to; ++value)
        list << head + QStringLiteral("%1").arg(value, kCounterLength, 10, QLatin1Char('0')) + tail;
    return list;
}

// Splits both ends by position. Start 123456780001235 and end 123456780001255 share the head
// 12345678 and the tail 5; their counters are 000123 and 000125, so from is 124, to is 125 and the
// batch holds three numbers.
SerialBatch makeSerialBatch(const QString& start, const QString& end)
{
    SerialBatch batch;
    if (start.isEmpty() || end.isEmpty())
        return batch;
    if (start.size() < kShortestBatchNumber) {
        batch.refusal = QStringLiteral("[起始串号]不正确(少于15位)，请重新输入。");
        return batch;
    }
    if (end.size() < kShortestBatchNumber) {
        batch.refusal = QStringLiteral("[截止串号]不正确(少于15位)，请重新输入。");
        return batch;
    }
    if (start.left(kHeadLength) != end.left(kHeadLength)) {
        batch.refusal = QStringLiteral("[起始串号]与[截止串号]的前8位不同，不能批量输入。");
        return batch;
    }
    if (start.back() != end.back()) {
        batch.refusal = QStringLiteral("[起始串号]与[截止串号]的最后一位不同，不能批量输入。");
        return batch;
    }
    // Set only once every refusal is behind, since an empty start means an empty batch. A bad
    // counter below returns with from 0 and to -1, which leaves the start number alone.
    batch.start = start;
    const QString first = start.mid(kHeadLength, kCounterLength);
    const QString last = end.mid(kHeadLength, kCounterLength);
    for (const QString& counter : {first, last}) {
        if (!isCounter(counter)) {
            batch.failure = QStringLiteral("[%1]不是有效的整数").arg(counter);
            return batch;
        }
    }
    batch.head = start.left(kHeadLength);
    batch.tail = start.right(1);
    // The start number is listed as it was typed, so counting begins one above it. An end counter
    // at or below the start's generates nothing further.
    batch.from = first.toInt() + 1;
    batch.to = last.toInt();
    return batch;
}

QString serialBatchQuestion(qsizetype count)
{
    return QStringLiteral("本次批量输入将生成[%1]个串号卡号，您确信要继续吗?").arg(count);
}

QString serialRepeatMessage(const QString& number, int row)
{
    return QStringLiteral("您输入的串号卡号[") + number + QStringLiteral("]已在第[") + QString::number(row)
           + QStringLiteral("]行存在，请重输！");
}

SerialBatchInput serialBatchForList(const QString& start, const QString& end, const QStringList& listed,
                                    Interaction& ui)
{
    const QString caption = QStringLiteral("提示：");
    SerialBatchInput input;
    const SerialBatch batch = makeSerialBatch(start, end);
    if (!batch.refusal.isEmpty()) {
        ui.message(caption, batch.refusal, MsgIcon::Warning);
        input.refused = true;
        return input;
    }
    if (batch.size() == 0)
        return input;
    // Asked from the computed size, before any number is generated. Exactly 10000 numbers pass
    // without a question, and a No returns an empty list that is not marked refused.
    if (batch.size() > kSerialBatchQuestionAbove && !ui.ask(caption, serialBatchQuestion(batch.size()), false))
        return input;
    QHash<QString, int> rows; // number -> its row, the first one holding it
    rows.reserve(listed.size());
    // Runs from the last row to the first because insert replaces an earlier entry: a number in
    // rows 2 and 5 ends up with row 2. The strings are compared exactly as listed.
    for (int i = int(listed.size()) - 1; i >= 0; --i)
        if (!listed.at(i).isEmpty())
            rows.insert(listed.at(i), i + 1);
    QStringList numbers = batch.numbers();
    for (const QString& number : std::as_const(numbers)) {
        const auto at = rows.constFind(number);
        if (at != rows.constEnd()) {
            ui.message(caption, serialRepeatMessage(number, *at), MsgIcon::Warning);
            input.refused = true;
            return input;
        }
    }
    // Handed over only after the whole batch was compared, so a repeat never leaves part of it in
    // the result.
    input.numbers = std::move(numbers);
    if (!batch.failure.isEmpty())
        input.failure = QStringLiteral("批量输入失败！原因：") + batch.failure;
    return input;
}

// --- the numbers of a serial list ----------------------------------------------------------

SerialListIndex::SerialListIndex(RecordSet& set, const QString& field)
    : QObject(&set), m_set(set), m_fieldName(field), m_field(set.fieldIndex(field))
{
    // Thrown before any hook is installed, so the set keeps no reference to an index that was
    // never finished.
    if (m_field < 0)
        throw RecordSetError(QStringLiteral("没有字段[%1]！").arg(field));
    // Values stored one by one (typed, set, a batch's fill), whichever hook
    // or batch stores them; new rows come empty, rows read from a database
    // come with their values.
    set.afterChange(
        {field},
        [this](RecordSet&, const FieldChange& change) {
            // Old value out, new value in. Storing the same number again leaves its count
            // unchanged.
            remove(change.oldValue);
            add(change.newValue);
        },
        true);
    connect(&set, &RecordSet::rowsInserted, this, [this](int first, int last) {
        for (int r = first; m_field >= 0 && r <= last; ++r)
            add(m_set.row(r).value(m_field));
    });
    // The row must still be there, since its value tells which count to lower.
    connect(&set, &RecordSet::rowAboutToBeRemoved, this, [this](int row) {
        if (m_field >= 0)
            remove(m_set.row(row).value(m_field));
    });
    // Rows placed again (a filter shows others) or replaced: counted afresh.
    connect(&set, &RecordSet::wasReset, this, &SerialListIndex::rebuild);
    connect(&set, &RecordSet::layoutChanged, this, &SerialListIndex::rebuild);
    rebuild();
}

bool SerialListIndex::contains(const QString& number) const
{
    const QString normal = normalSerial(number);
    return !normal.isEmpty() && m_counts.contains(normal);
}

// The hash answers for unlisted numbers, so rows are scanned only for a number known to be
// present.
int SerialListIndex::rowOf(const QString& number) const
{
    const QString normal = normalSerial(number);
    if (normal.isEmpty() || m_field < 0 || !m_counts.contains(normal))
        return -1;
    for (int r = 0; r < m_set.rowCount(); ++r) {
        if (normalSerial(m_set.row(r).value(m_field).toString()) == normal)
            return r;
    }
    return -1;
}

// Counts rows and does not merely note presence: a number held by two rows must stay listed when
// one of them goes.
void SerialListIndex::add(const QVariant& value)
{
    const QString normal = normalSerial(value.toString());
    if (!normal.isEmpty())
        ++m_counts[normal];
}

// The entry is erased when its count reaches zero, because contains() and size() look at keys and
// not at counts. A value that was never counted, such as an empty one, changes nothing.
void SerialListIndex::remove(const QVariant& value)
{
    const QString normal = normalSerial(value.toString());
    const auto at = m_counts.find(normal);
    if (at != m_counts.end() && --*at <= 0)
        m_counts.erase(at);
}

void SerialListIndex::rebuild()
{
    m_counts.clear();
    // A reopen may have placed the field elsewhere (or dropped it).
    m_field = m_set.isOpen() ? m_set.fieldIndex(m_fieldName) : -1;
    // Without the field the index stays empty, and the insert and remove handlers skip their work
    // until a later rebuild finds it again.
    if (m_field < 0)
        return;
    m_counts.reserve(m_set.rowCount());
    for (int r = 0; r < m_set.rowCount(); ++r)
        add(m_set.row(r).value(m_field));
}

} // namespace lc::bills
