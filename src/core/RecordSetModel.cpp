/*
 * Shows a RecordSet to Qt views as a flat table and sends edits back to the set. The constructor
 * connects the set's change signals to the model's begin/end calls, so row changes reach the views
 * whether they came through the model or from elsewhere. The methods that edit therefore only call
 * the set and leave the notifications to those signals. Cell edits, row inserts and deletes and
 * fetching run inside guarded(), which turns an exception into a message and a false result. The
 * set is held by a QPointer, so methods test it before use and answer as an empty table once it is
 * gone.
 */
#include "core/RecordSetModel.h"
#include "core/db/DbError.h"

#include "core/Interaction.h"

namespace lc {

namespace {

bool isNumeric(FieldType t)
{
    return t == FieldType::Decimal || t == FieldType::Integer;
}

} // namespace

// Each "about to" signal of the set must come before its change and the matching signal after it,
// because Qt requires begin and end calls to enclose the change. The set must not be null, as
// connect() needs a sender.
RecordSetModel::RecordSetModel(RecordSet* set, QObject* parent) : QAbstractTableModel(parent), m_set(set)
{
    connect(set, &RecordSet::aboutToBeReset, this, [this] { beginResetModel(); });
    connect(set, &RecordSet::wasReset, this, [this] { endResetModel(); });
    connect(set, &RecordSet::layoutAboutToChange, this, &RecordSetModel::beforeLayout);
    connect(set, &RecordSet::layoutChanged, this, &RecordSetModel::afterLayout);
    connect(set, &RecordSet::rowsAboutToBeInserted, this,
            [this](int first, int last) { beginInsertRows({}, first, last); });
    connect(set, &RecordSet::rowsInserted, this, [this] { endInsertRows(); });
    connect(set, &RecordSet::rowAboutToBeRemoved, this, [this](int row) { beginRemoveRows({}, row, row); });
    connect(set, &RecordSet::rowRemoved, this, [this] { endRemoveRows(); });
    connect(set, &RecordSet::valueChanged, this, [this](int row, int field) {
        const QModelIndex i = index(row, field);
        Q_EMIT dataChanged(i, i);
    });
    // One dataChanged covers the rectangle from the first to the last row. Without fields the
    // right corner would be column -1, which gives no valid index, so nothing is sent.
    connect(set, &RecordSet::valuesChanged, this, [this](int first, int last) {
        if (columnCount() > 0)
            Q_EMIT dataChanged(index(first, 0), index(last, columnCount() - 1));
    });
    // Field properties answer as cell roles too (see fieldData), so the column's cells are
    // announced along with its header.
    connect(set, &RecordSet::fieldChanged, this, [this](int field) {
        Q_EMIT headerDataChanged(Qt::Horizontal, field, field);
        if (rowCount() > 0)
            Q_EMIT dataChanged(index(0, field), index(rowCount() - 1, field));
    });
    // Qt clears QPointers before it emits destroyed, so m_set is already null here and rowCount()
    // gives 0. The reset makes views drop their rows instead of asking for data that no longer
    // exists.
    connect(set, &QObject::destroyed, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

RecordSet* RecordSetModel::recordSet() const
{
    return m_set;
}

int RecordSetModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a table have no children, so the count below one is
    // 0.
    return parent.isValid() || !m_set ? 0 : m_set->rowCount();
}

int RecordSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_set ? 0 : m_set->fieldCount();
}

// Answers the roles that depend on the column alone, shared by data() and headerData(). Callers
// must have checked m_set and the column range, since neither is tested here.
QVariant RecordSetModel::fieldData(int column, int role) const
{
    const RecordField& f = m_set->field(column);
    switch (role) {
    case FieldNameRole:
        return f.name;
    case TagRole:
        return f.tag;
    case ScaleRole:
        return f.scale;
    case VisibleRole:
        return f.visible;
    case ReadOnlyRole:
        return f.readOnly;
    case WidthRole:
        return f.width;
    case DisplayWidthRole:
        return f.displayWidth;
    case FieldTypeRole:
        return int(f.type);
    case Qt::TextAlignmentRole:
        if (isNumeric(f.type))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant RecordSetModel::data(const QModelIndex& index, int role) const
{
    // checkIndex() with IndexIsValid turns away invalid indexes, indexes of another model and
    // positions outside the table, so the row and column below can be used directly.
    if (!m_set || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const int column = index.column();
    const RecordField& f = m_set->field(column);
    const RecordRow row = m_set->row(index.row());
    switch (role) {
    case Qt::DisplayRole:
        // A Flag cell gives no text; its state is answered under CheckStateRole instead.
        return f.type == FieldType::Flag ? QVariant() : QVariant(row.displayText(column));
    case Qt::EditRole: {
        const QVariant v = row.value(column);
        // Null values and binary content give an empty variant, so an editor has nothing to start
        // from.
        if (!v.isValid() || v.isNull() || f.type == FieldType::Binary)
            return {};
        if (f.type == FieldType::DateTime) {
            // The format is cleared on a copy, which leaves the field's own display format as it
            // was.
            RecordField exact = f; // the whole value, never cut to the display format
            exact.displayFormat.clear();
            return formatFieldValue(exact, v);
        }
        return row.text(f.name);
    }
    case Qt::CheckStateRole:
        if (f.type != FieldType::Flag)
            return {};
        return row.flag(f.name) ? Qt::Checked : Qt::Unchecked;
    case ValueRole:
        return row.value(column);
    default:
        return fieldData(column, role);
    }
}

// Row headers count from 1, so section 0 shows 1. Column headers show the field's label and pass
// other roles to fieldData().
QVariant RecordSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!m_set)
        return {};
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    if (section < 0 || section >= m_set->fieldCount())
        return {};
    if (role == Qt::DisplayRole)
        return m_set->field(section).displayLabel();
    return fieldData(section, role);
}

Qt::ItemFlags RecordSetModel::flags(const QModelIndex& index) const
{
    if (!m_set || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return Qt::NoItemFlags;
    const RecordField& f = m_set->field(index.column());
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // This test comes before the Flag test, so a read-only Flag field still shows its check box
    // but cannot be toggled.
    if (f.readOnly || f.type == FieldType::Binary)
        return fl;
    if (f.type == FieldType::Flag)
        return fl | Qt::ItemIsUserCheckable;
    return fl | Qt::ItemIsEditable;
}

// Runs an action on the set and gives back its result. Database errors, set errors and other
// standard exceptions become a warning and false, so they do not travel on into Qt's event and
// view code; other thrown types still pass through. An action that returns false without throwing
// shows no message here.
bool RecordSetModel::guarded(const std::function<bool()>& action)
{
    QString error;
    try {
        return action();
    } catch (const db::DbError& e) {
        error = e.message();
    } catch (const RecordSetError& e) {
        error = e.message();
    } catch (const std::exception& e) {
        error = db::failureText(e);
    }
    // The set is tested again because the action may have ended its life, and a set without an
    // interaction fails silently.
    if (m_set && m_set->interaction())
        m_set->interaction()->message(QStringLiteral("提示"), error, MsgIcon::Warning);
    return false;
}

// Check states and edited values take separate paths, each permitted by its own flag from flags().
// A Flag cell is refused under EditRole because it is checkable but not editable.
bool RecordSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!m_set || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    const int row = index.row();
    const int column = index.column();
    const Qt::ItemFlags fl = flags(index);
    if (role == Qt::CheckStateRole) {
        if (!fl.testFlag(Qt::ItemIsUserCheckable))
            return false;
        // Qt::Checked is 2, so callers must pass a Qt::CheckState: 0 and 1 both store "F".
        const bool checked = value.toInt() == Qt::Checked;
        return guarded([&] {
            // The row becomes current before the value is written, so code that runs during the
            // write finds the set on the edited row.
            m_set->setCurrentRow(row);
            return m_set->setValue(row, column, checked ? QStringLiteral("T") : QStringLiteral("F"));
        });
    }
    if (role != Qt::EditRole || !fl.testFlag(Qt::ItemIsEditable))
        return false;
    return guarded([&] {
        m_set->setCurrentRow(row);
        // Text goes through setText(), and so does an invalid variant, as an empty string. Typed
        // values from other editors go to setValue() unchanged.
        if (!value.isValid() || value.metaType().id() == QMetaType::QString)
            return m_set->setText(row, column, value.toString());
        return m_set->setValue(row, column, value);
    });
}

// A row equal to rowCount() appends. If the set refuses one row the result is false, but rows
// inserted before it stay.
bool RecordSetModel::insertRows(int row, int count, const QModelIndex& parent)
{
    if (!m_set || parent.isValid() || row < 0 || row > rowCount() || count < 1)
        return false;
    return guarded([&] {
        for (int i = 0; i < count; ++i) {
            if (m_set->insertRow(row + i) < 0)
                return false;
        }
        return true;
    });
}

bool RecordSetModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (!m_set || parent.isValid() || row < 0 || count < 1 || row + count > rowCount())
        return false;
    return guarded([&] {
        for (int i = 0; i < count; ++i) {
            // The index stays the same because the following rows move up after each delete. With
            // row 2 and count 3, index 2 is deleted three times, which removes the old rows 2, 3
            // and 4. A refusal stops the loop, and rows already deleted stay deleted.
            if (!m_set->deleteRow(row))
                return false;
        }
        return true;
    });
}

bool RecordSetModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_set && m_set->canFetchMore();
}

void RecordSetModel::fetchMore(const QModelIndex& parent)
{
    if (!parent.isValid() && m_set)
        guarded([&] {
            m_set->fetchMore();
            return true;
        });
}

void RecordSetModel::sort(int column, Qt::SortOrder order)
{
    if (!m_set)
        return;
    // Qt views pass column -1 for "no sorting", which becomes an empty key list.
    if (column < 0 || column >= m_set->fieldCount()) {
        m_set->sort({});
        return;
    }
    m_set->sort({SortKey{m_set->field(column).name, order == Qt::AscendingOrder}});
}

QHash<int, QByteArray> RecordSetModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractTableModel::roleNames();
    names.insert(FieldNameRole, "fieldName");
    names.insert(TagRole, "tag");
    names.insert(ScaleRole, "scale");
    names.insert(VisibleRole, "visible");
    names.insert(ReadOnlyRole, "readOnly");
    names.insert(WidthRole, "width");
    names.insert(DisplayWidthRole, "displayWidth");
    names.insert(FieldTypeRole, "fieldType");
    names.insert(ValueRole, "value");
    return names;
}

// Rows placed again: persistent indexes (selection, current cell) follow
// their rows; those of rows that are gone become invalid.
void RecordSetModel::beforeLayout()
{
    // Emitted before the list is taken, because selection models and proxies may create persistent
    // indexes in answer to this signal, and those must be moved as well.
    Q_EMIT layoutAboutToBeChanged();
    m_layoutIndexes = persistentIndexList();
    m_layoutRowIds.clear();
    // Row ids are stored in step with m_layoutIndexes, since row numbers lose their meaning once
    // the rows are placed again.
    for (const QModelIndex& i : std::as_const(m_layoutIndexes))
        m_layoutRowIds << m_set->rowId(i.row());
}

// Finds the new row of each saved index by its row id. If the ids 7, 8, 9 become 9, 7, an index on
// row 0 moves to row 1, and one on row 1 becomes invalid.
void RecordSetModel::afterLayout()
{
    QHash<quint64, int> rows;
    for (int r = 0; r < m_set->rowCount(); ++r)
        rows.insert(m_set->rowId(r), r);
    QModelIndexList moved;
    for (int k = 0; k < m_layoutIndexes.size(); ++k) {
        const auto it = rows.constFind(m_layoutRowIds[k]);
        moved << (it == rows.constEnd() ? QModelIndex() : index(*it, m_layoutIndexes[k].column()));
    }
    // Both lists must have the same length and order, which is why a lost row adds an invalid
    // index instead of being skipped. The change has to be done before layoutChanged, when views
    // read their indexes again.
    changePersistentIndexList(m_layoutIndexes, moved);
    m_layoutIndexes.clear();
    m_layoutRowIds.clear();
    Q_EMIT layoutChanged();
}

} // namespace lc
