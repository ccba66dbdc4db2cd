#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QAbstractItemModel;

namespace lc {
class RecordSet;
}

namespace lc::print {

// The rows a template reads under one data-set name (SQL_ZB, SQL_MX, ...).
// Field names compare ignoring case. Values are what the set holds (QString,
// qint64, lc::Decimal, QDateTime, QByteArray); NULL is an invalid QVariant.
class DataSource {
public:
    virtual ~DataSource() = default;
    virtual int rowCount() const = 0;
    virtual QStringList fieldNames() const = 0;
    virtual QString fieldLabel(int field) const { return fieldNames().value(field); }
    virtual bool hasField(const QString& name) const;
    virtual QVariant value(int row, const QString& field) const = 0;
    // As a grid shows it (decimals to their scale); the value's text by default.
    virtual QString displayText(int row, const QString& field) const;
    // The row the data set stands on (a bill header's only row, the line a
    // variable handler reads); -1 when there is none.
    virtual int currentRow() const = 0;
    // Moves the set while a row is printed, so handlers reading the set's
    // current row see it.
    virtual void setCurrentRow(int row) = 0;
    // Whether a field holds numbers (right-aligned in table printouts).
    virtual bool isNumeric(const QString& field) const;
    // Hints of table printouts: visible fields and their widths in characters.
    virtual bool isVisible(const QString& field) const { Q_UNUSED(field); return true; }
    virtual int displayWidth(const QString& field) const { Q_UNUSED(field); return 0; }
    // Decimals a numeric field shows; -1 when not known.
    virtual int scale(const QString& field) const { Q_UNUSED(field); return -1; }
};

// A RecordSet as a data source (its visible rows).
class RecordSetSource final : public DataSource {
public:
    explicit RecordSetSource(RecordSet& set);
    int rowCount() const override;
    QStringList fieldNames() const override;
    QString fieldLabel(int field) const override;
    bool hasField(const QString& name) const override;
    QVariant value(int row, const QString& field) const override;
    QString displayText(int row, const QString& field) const override;
    int currentRow() const override;
    void setCurrentRow(int row) override;
    bool isNumeric(const QString& field) const override;
    bool isVisible(const QString& field) const override;
    int displayWidth(const QString& field) const override;
    int scale(const QString& field) const override;

private:
    QPointer<RecordSet> m_set;
};

// Any table model (a grid's model): fields are its columns, named by the
// RecordSetModel field-name role when the model has it, else by the header
// text; values by the value role when present, else the edit role.
class ModelSource final : public DataSource {
public:
    explicit ModelSource(const QAbstractItemModel& model, int currentRow = 0);
    int rowCount() const override;
    QStringList fieldNames() const override;
    QString fieldLabel(int field) const override;
    QVariant value(int row, const QString& field) const override;
    QString displayText(int row, const QString& field) const override;
    int currentRow() const override { return m_current; }
    void setCurrentRow(int row) override { m_current = row; }
    bool isNumeric(const QString& field) const override;
    bool isVisible(const QString& field) const override;
    int displayWidth(const QString& field) const override;

private:
    int column(const QString& field) const;
    const QAbstractItemModel& m_model;
    QStringList m_names;
    int m_current;
};

// Rows built in code: one list of values per row.
class ListSource final : public DataSource {
public:
    ListSource(const QStringList& fields, const QList<QVariantList>& rows);
    int rowCount() const override { return int(m_rows.size()); }
    QStringList fieldNames() const override { return m_fields; }
    QVariant value(int row, const QString& field) const override;
    int currentRow() const override { return m_current; }
    void setCurrentRow(int row) override { m_current = row; }

private:
    QStringList m_fields;
    QList<QVariantList> m_rows;
    int m_current = 0;
};

// A value as text: decimals with their scale, date-times "yyyy-MM-dd HH:mm:ss"
// ("yyyy-MM-dd" at midnight), NULL and binary as empty text.
QString valueText(const QVariant& value);
// A value formatted by a template format (see Expression.h); an empty format
// gives valueText.
QString formatValue(const QVariant& value, const QString& format);

} // namespace lc::print
