#pragma once

#include "core/RecordSet.h"

#include <QAbstractTableModel>
#include <QPointer>

namespace lc {

// A RecordSet as a Qt table model: one row per visible row, one column per
// field (hidden fields too; views hide them by VisibleRole). The set stays
// the owner of the data and of every rule:
// - DisplayRole is the field's display text (decimals by display format or
//   scale, dates by format); EditRole the exact value (decimals as text with
//   the field's scale, date-times as QDateTime); Flag fields show a check box
//   (CheckStateRole, "T" checked) and no text. Numbers are right-aligned.
// - Editing goes through RecordSet::setText (text) or setValue (check
//   boxes, other editor values), so hooks run and refusals are shown; the
//   edited row becomes the set's current row. Read-only fields, Binary
//   fields and Flag text are not editable.
// - insertRows/removeRows insert and delete through the set (row hooks run);
//   sort() sorts the set.
// - A batch of the set (appendRows, RecordSet::Batch) is one rowsInserted
//   and one dataChanged over its rows.
// The custom roles below answer in data() for a cell and in headerData() for
// a column. A model follows the set's signals: a reset when its fields
// change, a layout change (keeping columns and the rows that remain) when
// rows are placed again.
class RecordSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        FieldNameRole = Qt::UserRole + 1, // QString
        TagRole,                          // int
        ScaleRole,                        // int, -1 when none
        VisibleRole,                      // bool
        ReadOnlyRole,                     // bool
        WidthRole,                        // int: most characters of a Text field, -1 when unlimited
        DisplayWidthRole,                 // int: preferred width in characters, 0 when unset
        FieldTypeRole,                    // int: lc::FieldType
        ValueRole,                        // the cell's value as the set holds it (Decimal, qint64, ...)
    };

    explicit RecordSetModel(RecordSet* set, QObject* parent = nullptr);

    RecordSet* recordSet() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool insertRows(int row, int count, const QModelIndex& parent = {}) override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // A set with a fetcher (RecordSet::setFetcher) is read as the view scrolls.
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QVariant fieldData(int column, int role) const;
    bool guarded(const std::function<bool()>& action);
    void beforeLayout();
    void afterLayout();

    QPointer<RecordSet> m_set;
    QModelIndexList m_layoutIndexes;
    QList<quint64> m_layoutRowIds;
};

} // namespace lc
