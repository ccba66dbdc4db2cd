#include "bills/BillDocument.h"

#include "bills/BillStore.h"
#include "bills/LineEngine.h"

#include <QHash>

namespace lc::bills {

// Running sums of the declared totals' line fields. They follow every value
// change (the afterChange hook is added first, so the kind's hooks and the
// totals that read the sums run after it), every inserted row (new rows are
// NULL; fetched ones add their values) and every removed row; anything that
// places or replaces the rows as a whole (open, close, sort, filter,
// rejectChanges) drops them, and the next read sums the lines once.
struct BillDocument::LineSums {
    QStringList fields;   // upper case
    QList<Decimal> sums;  // by the place of the field in `fields`: the sum over the visible rows
    bool valid = false;

    static Decimal of(const QVariant& v) { return v.isValid() && !v.isNull() ? Decimal::fromVariant(v) : Decimal(); }
    // The place of a field name in `fields` (-1 when it has none). Names
    // mostly come in upper case already: those are found without a copy.
    int place(const QString& field) const
    {
        for (int i = 0; i < fields.size(); ++i)
            if (fields.at(i) == field)
                return i;
        return int(fields.indexOf(field.toUpper()));
    }
    void addRow(const RecordSet& lines, int row, int sign)
    {
        const RecordRow r = lines.row(row);
        for (int f = 0; f < fields.size(); ++f) {
            const int i = lines.fieldIndex(fields.at(f));
            if (i >= 0)
                sums[f] += sign * r.decimal(i);
        }
    }
    void recompute(const RecordSet& lines)
    {
        sums = QList<Decimal>(fields.size());
        if (lines.isOpen())
            for (int r = 0; r < lines.rowCount(); ++r)
                addRow(lines, r, 1);
        valid = true;
    }
};

void BillDocument::keepLineSums()
{
    m_sums = std::make_unique<LineSums>();
    for (const LineTotal& t : m_descriptor.totals)
        if (!m_sums->fields.contains(t.lineField.toUpper()))
            m_sums->fields << t.lineField.toUpper();
    if (m_sums->fields.isEmpty())
        return;
    RecordSet* lines = m_lines.get();
    LineSums* sums = m_sums.get();
    lines->afterChange(
        m_sums->fields,
        [sums](RecordSet&, const FieldChange& c) {
            if (sums->valid)
                if (const int f = sums->place(c.fieldName); f >= 0)
                    sums->sums[f] += LineSums::of(c.newValue) - LineSums::of(c.oldValue);
        },
        true);
    const auto drop = [sums] { sums->valid = false; };
    QObject::connect(lines, &RecordSet::wasReset, lines, drop);
    QObject::connect(lines, &RecordSet::layoutChanged, lines, drop);
    QObject::connect(lines, &RecordSet::rowsInserted, lines, [sums, lines](int first, int last) {
        if (sums->valid)
            for (int r = first; r <= last; ++r)
                sums->addRow(*lines, r, 1);
    });
    QObject::connect(lines, &RecordSet::rowAboutToBeRemoved, lines, [sums, lines](int row) {
        if (sums->valid)
            sums->addRow(*lines, row, -1);
    });
}

Decimal BillDocument::lineSum(const QString& field) const
{
    const RecordSet& lines = *m_lines;
    if (!lines.isOpen() || lines.fieldIndex(field) < 0)
        return Decimal();
    if (const int f = m_sums ? m_sums->place(field) : -1; f >= 0) {
        if (!m_sums->valid)
            m_sums->recompute(lines);
        return m_sums->sums.at(f);
    }
    Decimal sum;
    for (int r = 0; r < lines.rowCount(); ++r)
        sum += lines.row(r).decimal(field); // NULL adds 0
    return sum;
}

BillDocument::BillDocument(const BillDescriptor& descriptor, Interaction* ui)
    : m_descriptor(descriptor), m_header(std::make_unique<RecordSet>(ui)), m_lines(std::make_unique<RecordSet>(ui)),
      m_stored(std::make_unique<StoredBill>())
{
    m_header->setUpdateTable(descriptor.headerTable, {QStringLiteral("ID")}, {QStringLiteral("SH")});
    // Messages about a header value name it as the window's caption does.
    static const std::pair<const char*, const char*> captions[] = {
        {"ID", "单号"},   {"RQ", "日期"},       {"CKBM", "仓库"},   {"CKMC", "仓库"},   {"DWBM", "往来单位"},
        {"DWMC", "往来单位"}, {"ZY", "摘要"}, {"BZ", "备注"},     {"ZDR", "制单人"}, {"SHR", "审核人"},
        {"JBR", "经办人"}, {"BMBM", "部门"}};
    for (const auto& [field, caption] : captions)
        m_header->setLabel(QLatin1String(field), QString::fromUtf8(caption));
    if (descriptor.hasLines()) {
        QStringList key{QStringLiteral("ID"), descriptor.lineOrder};
        if (!descriptor.lineSideField.isEmpty())
            key.insert(1, descriptor.lineSideField);
        m_lines->setUpdateTable(descriptor.lineTable, key);
        keepLineSums();
    }
    if (!descriptor.settlementTable.isEmpty()) {
        m_settlement = std::make_unique<RecordSet>(ui);
        m_settlement->setUpdateTable(descriptor.settlementTable, {QStringLiteral("ID"), QStringLiteral("XH")});
    }
}

BillDocument::~BillDocument() = default;

void BillDocument::setLineEngine(std::unique_ptr<LineEngine> engine)
{
    m_lineEngine = std::move(engine);
}

bool BillDocument::isApproved() const
{
    return isOpen() && m_header->row(0).flag(QStringLiteral("SH"));
}

bool BillDocument::hasPendingChanges() const
{
    return m_header->hasPendingChanges() || m_lines->hasPendingChanges()
           || (m_settlement && m_settlement->hasPendingChanges());
}

namespace {

QList<QVariantList> valuesOf(const RecordSet* set)
{
    QList<QVariantList> rows;
    if (!set || !set->isOpen())
        return rows;
    const int fields = set->fieldCount();
    rows.reserve(set->rowCount());
    for (int r = 0; r < set->rowCount(); ++r) {
        const RecordRow row = set->row(r);
        QVariantList values;
        values.reserve(fields);
        for (int f = 0; f < fields; ++f)
            values << row.value(f);
        rows << values;
    }
    return rows;
}

} // namespace

void BillDocument::markStarted()
{
    m_started.clear();
    if (m_new && isOpen())
        m_started = {valuesOf(m_header.get()), valuesOf(m_lines.get()), valuesOf(m_settlement.get())};
}

bool BillDocument::untouchedSinceStart() const
{
    if (!m_new || !isOpen() || m_started.size() != 3)
        return false;
    const RecordSet* sets[] = {m_header.get(), m_lines.get(), m_settlement.get()};
    for (int i = 0; i < 3; ++i) {
        // A row added or taken away is a change; a long bill stops here.
        const int rows = sets[i] && sets[i]->isOpen() ? sets[i]->rowCount() : 0;
        if (rows != m_started.at(i).size())
            return false;
    }
    for (int i = 0; i < 3; ++i)
        if (valuesOf(sets[i]) != m_started.at(i))
            return false;
    return true;
}

void BillDocument::close()
{
    m_started.clear();
    m_header->close();
    m_lines->close();
    if (m_settlement)
        m_settlement->close();
    m_number.clear();
    m_new = false;
    *m_stored = StoredBill();
    for (auto it = m_flags.begin(); it != m_flags.end();)
        it = it->life == FlagLife::Bill ? m_flags.erase(it) : std::next(it);
}

void BillDocument::setFlag(const QString& name, bool on, FlagLife life)
{
    m_flags.insert(name, Flag{on, life});
}

QVariant BillDocument::value(const QString& field) const
{
    return isOpen() ? m_header->row(0).value(field) : QVariant();
}

QString BillDocument::text(const QString& field) const
{
    return isOpen() ? m_header->row(0).text(field) : QString();
}

void BillDocument::setValue(const QString& field, const QVariant& value)
{
    if (isOpen())
        m_header->setValue(0, field, value);
}

void setDueDate(BillDocument& doc, const QString& termField, const QString& dueField)
{
    const QDateTime date = doc.value(QStringLiteral("RQ")).toDateTime();
    if (!date.isValid())
        return;
    // A local date-time's arithmetic asks the time zone: a term of no days
    // is the date itself.
    const int days = doc.value(termField).toInt();
    doc.setValue(dueField, days == 0 ? date : date.addDays(days));
}

} // namespace lc::bills
