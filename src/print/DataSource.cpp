/*
 * Gives print code one way to read rows by row number and field name, whether they come from a
 * record set, a table model or lists built in code. An out-of-range row or an unknown field gives
 * an invalid QVariant or empty text, not an error. Typed values come from value(); displayText()
 * gives the text a grid would show. valueText() and formatValue() turn a typed value into text,
 * the second by a template format, falling back to the first when the format or value doesn't fit.
 * The record set and the model are referred to, not copied, so the model must outlive its source.
 */
#include "print/DataSource.h"

#include "core/Decimal.h"
#include "core/RecordSet.h"
#include "core/RecordSetModel.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QRegularExpression>

namespace lc::print {

// Scans fieldNames(), so it works for a source that only supplies the list; RecordSetSource
// overrides it with an index lookup.
bool DataSource::hasField(const QString& name) const
{
    for (const QString& f : fieldNames())
        if (f.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString DataSource::displayText(int row, const QString& field) const
{
    return valueText(value(row, field));
}

bool DataSource::isNumeric(const QString& field) const
{
    // The first value that isn't NULL decides for the whole column: with NULL, NULL, 12 the third
    // row answers. A column without values, or a source without rows, counts as not numeric.
    for (int r = 0; r < rowCount(); ++r) {
        const QVariant v = value(r, field);
        if (!v.isValid() || v.isNull())
            continue;
        return v.metaType() == QMetaType::fromType<Decimal>() || v.typeId() == QMetaType::LongLong
            || v.typeId() == QMetaType::Int;
    }
    return false;
}

// --- RecordSetSource ------------------------------------------------------------

RecordSetSource::RecordSetSource(RecordSet& set) : m_set(&set) {}

int RecordSetSource::rowCount() const
{
    // A closed or destroyed set has no rows, so the range checks in value() and displayText() turn
    // down any row before the set is asked for it.
    return m_set && m_set->isOpen() ? m_set->rowCount() : 0;
}

QStringList RecordSetSource::fieldNames() const
{
    QStringList names;
    if (m_set)
        for (int i = 0; i < m_set->fieldCount(); ++i)
            names.append(m_set->field(i).name);
    return names;
}

QString RecordSetSource::fieldLabel(int field) const
{
    return m_set && field >= 0 && field < m_set->fieldCount() ? m_set->field(field).displayLabel() : QString();
}

bool RecordSetSource::hasField(const QString& name) const
{
    return m_set && m_set->fieldIndex(name) >= 0;
}

QVariant RecordSetSource::value(int row, const QString& field) const
{
    if (!m_set || row < 0 || row >= rowCount() || m_set->fieldIndex(field) < 0)
        return {};
    return m_set->row(row).value(field);
}

QString RecordSetSource::displayText(int row, const QString& field) const
{
    if (!m_set || row < 0 || row >= rowCount())
        return {};
    const int i = m_set->fieldIndex(field);
    if (i < 0)
        return {};
    // Flags print as a tick or as nothing, so the stored flag text doesn't reach the page.
    if (m_set->field(i).type == FieldType::Flag)
        return m_set->row(row).flag(field) ? QStringLiteral("√") : QString();
    return m_set->row(row).displayText(i);
}

int RecordSetSource::currentRow() const
{
    return m_set ? m_set->currentRow() : -1;
}

void RecordSetSource::setCurrentRow(int row)
{
    // An out-of-range row leaves the set where it was. The move is made on the shared set itself,
    // so a caller that needs the old position back must take it from currentRow() first.
    if (m_set && row >= 0 && row < rowCount())
        m_set->setCurrentRow(row);
}

bool RecordSetSource::isNumeric(const QString& field) const
{
    // Decided by the declared field type, so unlike the base version the answer doesn't depend on
    // the rows and holds for an empty set.
    if (!m_set)
        return false;
    const int i = m_set->fieldIndex(field);
    return i >= 0 && (m_set->field(i).type == FieldType::Decimal || m_set->field(i).type == FieldType::Integer);
}

bool RecordSetSource::isVisible(const QString& field) const
{
    // A destroyed set gives index -1, and the test on i then keeps m_set from being dereferenced.
    const int i = m_set ? m_set->fieldIndex(field) : -1;
    return i >= 0 && m_set->field(i).visible;
}

int RecordSetSource::displayWidth(const QString& field) const
{
    const int i = m_set ? m_set->fieldIndex(field) : -1;
    return i >= 0 ? m_set->field(i).displayWidth : 0;
}

int RecordSetSource::scale(const QString& field) const
{
    const int i = m_set ? m_set->fieldIndex(field) : -1;
    // -1 keeps "no scale known" apart from a decimal field with scale 0.
    return i >= 0 && m_set->field(i).type == FieldType::Decimal ? m_set->field(i).scale : -1;
}

// --- ModelSource --------------------------------------------------------------------

ModelSource::ModelSource(const QAbstractItemModel& model, int currentRow) : m_model(model), m_current(currentRow)
{
    // Names are taken once, here; columns added or renamed later are not noticed. Each column must
    // append exactly one name, because column() uses the position in m_names as the model's column
    // number.
    for (int c = 0; c < model.columnCount(); ++c) {
        QString name = model.headerData(c, Qt::Horizontal, RecordSetModel::FieldNameRole).toString();
        if (name.isEmpty())
            name = model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        // A column with neither name nor header text gets a numbered one counted from 1, so column
        // 0 becomes COL1 and can still be addressed.
        if (name.isEmpty())
            name = QStringLiteral("COL%1").arg(c + 1);
        m_names.append(name);
    }
}

int ModelSource::rowCount() const
{
    return m_model.rowCount();
}

QStringList ModelSource::fieldNames() const
{
    return m_names;
}

QString ModelSource::fieldLabel(int field) const
{
    return m_model.headerData(field, Qt::Horizontal, Qt::DisplayRole).toString();
}

int ModelSource::column(const QString& field) const
{
    // The first match wins: of two columns with the same header text, the second can't be reached
    // by name.
    for (int c = 0; c < m_names.size(); ++c)
        if (m_names[c].compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

QVariant ModelSource::value(int row, const QString& field) const
{
    const int c = column(field);
    if (c < 0 || row < 0 || row >= rowCount())
        return {};
    const QModelIndex i = m_model.index(row, c);
    // The value role comes first because it can carry the typed value. An invalid answer, whether
    // the role is unsupported or the cell is empty, falls through to the edit role.
    const QVariant v = m_model.data(i, RecordSetModel::ValueRole);
    if (v.isValid())
        return v;
    return m_model.data(i, Qt::EditRole);
}

QString ModelSource::displayText(int row, const QString& field) const
{
    const int c = column(field);
    if (c < 0 || row < 0 || row >= rowCount())
        return {};
    const QModelIndex i = m_model.index(row, c);
    // A cell with a check state prints as a tick or as nothing and its display text is ignored; a
    // partially checked cell prints as nothing.
    const QVariant check = m_model.data(i, Qt::CheckStateRole);
    if (check.isValid())
        return check.toInt() == Qt::Checked ? QStringLiteral("√") : QString();
    return m_model.data(i, Qt::DisplayRole).toString();
}

bool ModelSource::isNumeric(const QString& field) const
{
    const int c = column(field);
    if (c < 0)
        return false;
    // An alignment set on the header settles the question without reading cells; only without one
    // are the values examined.
    const QVariant a = m_model.headerData(c, Qt::Horizontal, Qt::TextAlignmentRole);
    if (a.isValid())
        return (a.toInt() & Qt::AlignRight) != 0;
    return DataSource::isNumeric(field);
}

bool ModelSource::isVisible(const QString& field) const
{
    const int c = column(field);
    if (c < 0)
        return false;
    const QVariant v = m_model.headerData(c, Qt::Horizontal, RecordSetModel::VisibleRole);
    // A model that doesn't know the visible role counts as showing the column.
    return !v.isValid() || v.toBool();
}

int ModelSource::displayWidth(const QString& field) const
{
    const int c = column(field);
    return c < 0 ? 0 : m_model.headerData(c, Qt::Horizontal, RecordSetModel::DisplayWidthRole).toInt();
}

// --- ListSource --------------------------------------------------------------------------

ListSource::ListSource(const QStringList& fields, const QList<QVariantList>& rows) : m_fields(fields), m_rows(rows) {}

QVariant ListSource::value(int row, const QString& field) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    // A row shorter than the field list is allowed: QList::value() gives an invalid QVariant for
    // the cells it lacks.
    for (int c = 0; c < m_fields.size(); ++c)
        if (m_fields[c].compare(field, Qt::CaseInsensitive) == 0)
            return m_rows[row].value(c);
    return {};
}

// --- values --------------------------------------------------------------------------------

QString valueText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (value.metaType() == QMetaType::fromType<Decimal>())
    {
        const Decimal d = value.value<Decimal>();
        return d.toString(d.scale());
    }
    // Decimal is handled before the switch because a custom type's id is assigned at run time and
    // can't be a case label.
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (dt.time() == QTime(0, 0))
            return dt.toString(QStringLiteral("yyyy-MM-dd"));
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    // Without this case toString() would decode the bytes as UTF-8 and print them.
    case QMetaType::QByteArray:
        return {};
    default:
        return value.toString();
    }
}

namespace {

QString groupThousands(const QString& digits)
{
    QString out;
    const int n = int(digits.size());
    // A comma goes in wherever the digits left are a multiple of three: for 1234567 before i=1 (6
    // left) and i=4 (3 left), giving 1,234,567. The i > 0 test stops 123456 from starting with a
    // comma. The input must be bare digits, without sign or point.
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += u',';
        out += digits[i];
    }
    return out;
}

} // namespace

QString formatValue(const QVariant& value, const QString& format)
{
    if (format.isEmpty() || !value.isValid() || value.isNull())
        return valueText(value);
    // Dates take the format as a Qt date pattern and leave here, so the number patterns below
    // don't apply to them.
    const bool isDate = value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate;
    if (isDate)
        return value.typeId() == QMetaType::QDate ? value.toDate().toString(format)
                                                  : value.toDateTime().toString(format);
    // "0.00" fixed places; "0.##" up to two places, trailing zeros dropped.
    static const QRegularExpression pattern(QStringLiteral("^([#,]*0*)(?:\\.(0*)(#*))?$"));
    static const QRegularExpression places(QStringLiteral("^\\d{1,2}$"));
    int decimals = -1;
    int optional = 0;
    bool grouped = false;
    if (places.match(format).hasMatch()) {
        decimals = format.toInt();
    } else if (const auto m = pattern.match(format); m.hasMatch()) {
        // "#,##0.00" gives 2 fixed places, 0 optional and grouping; "0.##" gives 0 fixed and 2
        // optional. Of the part before the point only a comma matters: "000" doesn't pad with
        // zeros.
        decimals = int(m.captured(2).size());
        optional = int(m.captured(3).size());
        grouped = m.captured(1).contains(u',');
    }
    // decimals is still -1 when neither pattern matched; such a format, or one with more places
    // than Decimal allows, prints the plain text.
    if (decimals < 0 || decimals + optional > Decimal::MaxScale)
        return valueText(value);
    // Going through text lets integers, decimals and numeric strings share one path; text that is
    // no number prints unchanged.
    const auto d = Decimal::tryParse(valueText(value));
    if (!d)
        return valueText(value);
    // Rounds to the most places allowed, then drops at most `optional` zeros, so the fixed places
    // stay. With "0.##" 12.5 goes 12.50, 12.5; with "0.0#" 3 goes 3.00, 3.0.
    QString text = d->rounded(decimals + optional).toString(decimals + optional);
    for (int i = 0; i < optional && text.endsWith(u'0'); ++i)
        text.chop(1);
    // With no fixed places every decimal may be gone: 12.00 has become "12." and loses its point
    // here.
    if (text.endsWith(u'.'))
        text.chop(1);
    if (grouped) {
        // The sign is set aside because groupThousands() would count it as a digit: -123456 would
        // come out as -,123,456.
        const bool negative = text.startsWith(u'-');
        if (negative)
            text.remove(0, 1);
        const int point = int(text.indexOf(u'.'));
        const QString whole = point < 0 ? text : text.left(point);
        text = groupThousands(whole) + (point < 0 ? QString() : text.mid(point));
        if (negative)
            text.prepend(u'-');
    }
    return text;
}

} // namespace lc::print
