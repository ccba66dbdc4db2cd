/*
 * Draws one value column of a result set as a bar, pie or line chart, with radio buttons to switch
 * the kind and the column. Both choices end in draw, which reads the points from the set again and
 * builds a whole new chart rather than altering the old one. The ids of the radio buttons link the
 * widgets to the data: they are Kind values in one group and indexes into m_fields in the other.
 */
#include "reports/forms/ChartForm.h"

#include "core/RecordSet.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QButtonGroup>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QPieSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <QValueAxis>

namespace lc::reports {

namespace {
// Indexed by Kind, so the order must stay Bar, Pie, Line; the chart title uses these texts as
// well.
const char* const kKindCaptions[] = {"柱状", "饼状", "曲线"};
}

TFormChart::TFormChart(const QString& title, const QString& labelField, const QString& valueField, RecordSet& set,
                       bool hideCost, QWidget* parent)
    : QDialog(parent), m_set(set), m_title(title), m_label(labelField)
{
    setObjectName(QStringLiteral("FormChart"));
    setWindowTitle(title + QStringLiteral("分析"));
    resize(900, 560);
    auto* top = new QHBoxLayout(this);
    m_view = new QChartView(this);
    m_view->setRenderHint(QPainter::Antialiasing);
    top->addWidget(m_view, 1);

    auto* side = new QVBoxLayout;
    auto* kindBox = new QGroupBox(QStringLiteral("图表类型"), this);
    auto* kindLayout = new QHBoxLayout(kindBox);
    m_kinds = new QButtonGroup(this);
    for (int k = 0; k < 3; ++k) {
        auto* b = new QRadioButton(QString::fromUtf8(kKindCaptions[k]), kindBox);
        m_kinds->addButton(b, k);
        kindLayout->addWidget(b);
    }
    // Matches the initial m_kind, which is Bar.
    m_kinds->button(0)->setChecked(true);
    side->addWidget(kindBox);

    auto* valueBox = new QGroupBox(QStringLiteral("数据类型"), this);
    auto* valueLayout = new QVBoxLayout(valueBox);
    m_values = new QButtonGroup(this);
    // Filled once and left alone afterwards, as the button ids below are positions in this list.
    m_fields = chartFields(set, hideCost);
    for (int i = 0; i < m_fields.size(); ++i) {
        auto* b = new QRadioButton(m_fields[i].title, valueBox);
        m_values->addButton(b, i);
        valueLayout->addWidget(b);
    }
    valueLayout->addStretch(1);
    side->addWidget(valueBox, 1);
    auto* exit = new QPushButton(QStringLiteral("退出[&E]"), this);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    side->addWidget(exit);
    top->addLayout(side);

    // idClicked comes only from a user's click, not from setChecked, so setKind and setValueField
    // can check buttons without calling themselves again.
    connect(m_kinds, &QButtonGroup::idClicked, this, [this](int id) { setKind(Kind(id)); });
    connect(m_values, &QButtonGroup::idClicked, this, [this](int id) { setValueField(m_fields.value(id).name); });

    // When the result matches no offered field, no button is checked; when it is empty, draw shows
    // only the title and background.
    m_value = initialChartField(m_fields, valueField);
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name == m_value)
            m_values->button(i)->setChecked(true);
    draw();
}

TFormChart::~TFormChart() = default;

void TFormChart::setKind(Kind kind)
{
    m_kind = kind;
    if (auto* b = m_kinds->button(int(kind)))
        b->setChecked(true);
    draw();
}

// Matches the name without regard to case and keeps the list's own spelling. An unknown name
// leaves the current field in place and merely redraws.
void TFormChart::setValueField(const QString& field)
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(field, Qt::CaseInsensitive) == 0) {
            m_value = m_fields[i].name;
            m_values->button(i)->setChecked(true);
        }
    draw();
}

QString TFormChart::chartTitle() const
{
    return m_title + QString::fromUtf8(kKindCaptions[m_kind]) + QStringLiteral("图");
}

void TFormChart::draw()
{
    auto* chart = new QChart;
    chart->legend()->hide();
    QLinearGradient background(0, 0, 0, 1);
    // Coordinates are fractions of the painted area, so (0,0) to (0,1) runs from top to bottom at
    // any window size.
    background.setCoordinateMode(QGradient::ObjectBoundingMode);
    background.setColorAt(0, QColor(255, 255, 160));
    background.setColorAt(1, QColor(255, 255, 240));
    chart->setBackgroundBrush(background);
    chart->setTitle(chartTitle());
    QFont titleFont = chart->titleFont();
    titleFont.setPointSize(12);
    titleFont.setBold(true);
    chart->setTitleFont(titleFont);
    m_points = m_value.isEmpty() ? QList<ChartPoint>() : chartPoints(m_set, m_label, m_value);

    if (!m_points.isEmpty()) {
        QStringList labels;
        for (const ChartPoint& p : m_points)
            labels << p.label;
        // Zero and negative values get no slice, so the percentages are shares of the positive
        // sum: 30, 10 and -5 give 75.0% and 25.0%.
        if (m_kind == Pie) {
            auto* series = new QPieSeries;
            for (const ChartPoint& p : m_points)
                if (p.value > 0)
                    series->append(p.label, p.value);
            for (QPieSlice* s : series->slices()) {
                s->setLabel(QStringLiteral("%1 %2%").arg(s->label()).arg(s->percentage() * 100, 0, 'f', 1));
                s->setLabelVisible(true);
            }
            chart->addSeries(series);
        } else {
            auto* axisX = new QBarCategoryAxis;
            axisX->append(labels);
            auto* axisY = new QValueAxis;
            // Starting at 0 keeps the zero line on the axis even if all values lie on one side of
            // it.
            double lo = 0, hi = 0;
            for (const ChartPoint& p : m_points) {
                lo = std::min(lo, p.value);
                hi = std::max(hi, p.value);
            }
            // Leaves a tenth of headroom above the highest value for its label: 50 and 200 give 0
            // to 220. If all values are zero the range becomes 0 to 1, so it is never empty; -30
            // and -10 give -30 to 0.
            axisY->setRange(lo, hi > lo ? hi * 1.1 : lo + 1);
            axisY->applyNiceNumbers();
            axisY->setLabelFormat(QStringLiteral("%.0f"));
            // The axes must belong to the chart before a series can attach to them, and likewise
            // each series is added before its attachAxis calls.
            chart->addAxis(axisX, Qt::AlignBottom);
            chart->addAxis(axisY, Qt::AlignLeft);
            if (m_kind == Bar) {
                auto* set = new QBarSet(QString());
                set->setColor(Qt::red);
                set->setLabelColor(Qt::black);
                for (const ChartPoint& p : m_points)
                    *set << p.value;
                auto* series = new QBarSeries;
                series->append(set);
                series->setLabelsVisible(true);
                series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
                chart->addSeries(series);
                series->attachAxis(axisX);
                series->attachAxis(axisY);
            } else {
                auto* series = new QLineSeries;
                series->setColor(Qt::red);
                // The x value is the point's index, because a category axis places its categories
                // at 0, 1, 2 and so on.
                for (int i = 0; i < m_points.size(); ++i)
                    series->append(i, m_points[i].value);
                series->setPointLabelsVisible(true);
                series->setPointLabelsFormat(QStringLiteral("@yPoint"));
                series->setPointLabelsColor(Qt::black);
                // Without this, labels of points near the edge of the plot area would be cut off.
                series->setPointLabelsClipping(false);
                chart->addSeries(series);
                series->attachAxis(axisX);
                series->attachAxis(axisY);
            }
        }
    }
    // setChart hands ownership of the previous chart back to the caller, so it is deleted here,
    // once the view no longer uses it. On the first draw this is the empty chart the view was
    // created with.
    QChart* old = m_view->chart();
    m_view->setChart(chart);
    delete old;
}

} // namespace lc::reports
