/*
 * Shows a TableChoice as a grid and keeps the two in step, with the row number as the link: grid
 * row r is table r of the choice. A tick in the grid is written to the choice through itemChanged,
 * while a category box changes the choice first and refresh() then copies the ticks back to the
 * grid. m_filling marks the panel's own changes so that they are not written back.
 */
#include "accountset/forms/TableChoicePanel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace lc::accountset {

namespace {
constexpr int kTickColumn = 2;
}

TableChoicePanel::TableChoicePanel(TableChoice& choice, const QList<int>& categories, QWidget* parent)
    : QWidget(parent), m_choice(choice)
{
    auto* group = new QGroupBox(QStringLiteral("数据类别"), this);
    auto* boxes = new QGridLayout(group);
    int i = 0;
    for (int type : categories) {
        auto* box = new QCheckBox(categoryCaption(type), group);
        box->setObjectName(QStringLiteral("CheckBox%1").arg(type));
        // clicked reports only a press of the box, not a setChecked from code, so setting a box in
        // code ticks no tables.
        connect(box, &QCheckBox::clicked, this, [this, type](bool ticked) {
            if (m_handler)
                m_handler(type, ticked);
            else
                m_choice.setCategory(type, ticked);
            refresh();
        });
        // Four boxes to a row: the sixth, i = 5, lands in row 1, column 1.
        boxes->addWidget(box, i / 4, i % 4);
        m_boxes.insert(type, box);
        ++i;
    }

    m_grid = new QTableWidget(0, 4, this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setHorizontalHeaderLabels(
        {QStringLiteral("表名"), QStringLiteral("表说明"), QStringLiteral("选中"), QStringLiteral("类别")});
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->setVisible(false);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 8);
    m_grid->setColumnWidth(0, 120);
    m_grid->setColumnWidth(kTickColumn, 48);
    m_grid->setColumnWidth(3, 80);
    m_grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    const QList<DictionaryTable>& tables = m_choice.tables();
    m_grid->setRowCount(int(tables.size()));
    m_filling = true;
    for (int r = 0; r < tables.size(); ++r) {
        m_grid->setItem(r, 0, new QTableWidgetItem(tables[r].name));
        m_grid->setItem(r, 1, new QTableWidgetItem(tables[r].displayName));
        auto* tick = new QTableWidgetItem;
        // These flags leave out editing and selecting but keep the check box clickable, which the
        // grid's NoEditTriggers does not prevent.
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        m_grid->setItem(r, kTickColumn, tick);
        m_grid->setItem(r, 3, new QTableWidgetItem(categoryCaption(tables[r].category)));
    }
    m_filling = false;
    connect(m_grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!m_filling && item->column() == kTickColumn)
            m_choice.setTicked(item->row(), item->checkState() == Qt::Checked);
    });
    // Gives the tick cells their first check state; an item without one shows no check box.
    refresh();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(group);
    layout->addWidget(m_grid, 1);
}

void TableChoicePanel::setTicked(int row, bool ticked)
{
    // A row outside the grid has no item and is ignored. m_filling is false here, so a changed
    // state goes through itemChanged into the choice, as a click would.
    if (QTableWidgetItem* item = m_grid->item(row, kTickColumn))
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void TableChoicePanel::refresh()
{
    // setCheckState fires itemChanged for each cell that changes, and the flag keeps those signals
    // from writing to the choice while it is being read.
    m_filling = true;
    for (int r = 0; r < m_grid->rowCount(); ++r)
        m_grid->item(r, kTickColumn)->setCheckState(m_choice.isTicked(r) ? Qt::Checked : Qt::Unchecked);
    m_filling = false;
}

} // namespace lc::accountset
