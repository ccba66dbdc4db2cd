#pragma once

#include "reports/ChartData.h"

#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QPushButton;

class QChart;
class QChartView;

namespace lc {

class RecordSet;

namespace reports {

// "分析图": one value column of a report's result as a bar, pie or line
// chart, a point per row (the totals row left out), labelled by a text
// column. The result set is read, never changed.
class TFormChart : public QDialog {
    Q_OBJECT
public:
    TFormChart(const QString& title, const QString& labelField, const QString& valueField, RecordSet& set,
               bool hideCost, QWidget* parent = nullptr);
    ~TFormChart() override;

    enum Kind { Bar, Pie, Line };
    // Chooses the chart kind and the value field, then draws.
    void setKind(Kind kind);
    void setValueField(const QString& field);
    Kind kind() const { return m_kind; }
    QString valueField() const { return m_value; }
    const QList<ChartField>& offeredFields() const { return m_fields; }
    // The title drawn: title + kind caption + "图" (采购开单情况柱状图).
    QString chartTitle() const;
    // The points drawn last.
    const QList<ChartPoint>& points() const { return m_points; }
    QChartView* chartView() const { return m_view; }

private:
    void draw();

    RecordSet& m_set;
    QString m_title;
    QString m_label;
    QString m_value;
    Kind m_kind = Bar;
    QList<ChartField> m_fields;
    QList<ChartPoint> m_points;
    QChartView* m_view = nullptr;
    QButtonGroup* m_kinds = nullptr;
    QButtonGroup* m_values = nullptr;
};

} // namespace reports
} // namespace lc
