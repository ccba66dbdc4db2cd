/*
 * Moves a grid through the rows of its record set and passes insert and delete on to the window's
 * handlers. A move button works out a target row from the set's current row and row count, go()
 * commits the open editor, and showGridRow moves both the set and the view. Targets are not
 * checked where they are computed, as showGridRow drops a row outside the set.
 */
#include "core/forms/RecordNavigator.h"

#include "core/RecordSet.h"
#include "core/forms/DataGrid.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>

namespace lc {

void showGridRow(DataGrid& grid, int row)
{
    RecordSet* set = grid.recordSet();
    // This check is what stops the buttons at the ends: prior on row 0 asks for -1, next on the
    // last of 5 rows asks for 5, and both are ignored, as is any move in an empty set.
    if (!set || row < 0 || row >= set->rowCount())
        return;
    set->setCurrentRow(row);
    QTableView* view = grid.view();
    QAbstractItemModel* model = view->model();
    int column = view->currentIndex().isValid() ? view->currentIndex().column() : -1;
    // Without a current cell, the first visible column is taken; if all are hidden, qMax below
    // turns -1 into column 0.
    if (column < 0) {
        for (int c = 0; c < model->columnCount(); ++c) {
            if (!view->isColumnHidden(c)) {
                column = c;
                break;
            }
        }
    }
    const QModelIndex index = model->index(row, qMax(column, 0));
    view->setCurrentIndex(index);
    view->scrollTo(index);
}

RecordNavigator::RecordNavigator(DataGrid* grid, QWidget* parent)
    : QWidget(parent)
    , m_grid(grid)
    , m_insertButton(new QPushButton(QStringLiteral("新增")))
    , m_deleteButton(new QPushButton(QStringLiteral("删除")))
{
    setObjectName(QStringLiteral("DBNavigator1"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    struct Move {
        const char* caption;
        const char* tip;
        std::function<int(int, int)> target; // (current, count) -> row
    };
    const Move moves[] = {
        {"|◀", "首条", [](int, int) { return 0; }},
        {"◀", "上条", [](int cur, int) { return cur - 1; }},
        {"▶", "下条", [](int cur, int) { return cur + 1; }},
        {"▶|", "末条", [](int, int n) { return n - 1; }},
    };
    for (const Move& m : moves) {
        auto* b = new QPushButton(QString::fromUtf8(m.caption));
        b->setToolTip(QString::fromUtf8(m.tip));
        b->setFixedWidth(36);
        b->setFocusPolicy(Qt::NoFocus);
        // Copied because moves is local to the constructor, while the click handler lives on.
        auto target = m.target;
        connect(b, &QPushButton::clicked, this, [this, target] {
            // Looked up at the click, so a set given to the grid later is followed.
            RecordSet* set = m_grid->recordSet();
            if (!set)
                return;
            go(target(set->currentRow(), set->rowCount()));
        });
        layout->addWidget(b);
    }
    m_insertButton->setObjectName(QStringLiteral("btInsert"));
    m_deleteButton->setObjectName(QStringLiteral("btDelete"));
    m_insertButton->setToolTip(QStringLiteral("新增一行"));
    m_deleteButton->setToolTip(QStringLiteral("删除当前行"));
    layout->addSpacing(6);
    layout->addWidget(m_insertButton);
    layout->addWidget(m_deleteButton);
    connect(m_insertButton, &QPushButton::clicked, this, [this] {
        if (m_insert)
            m_insert();
    });
    connect(m_deleteButton, &QPushButton::clicked, this, [this] {
        if (m_delete)
            m_delete();
    });
}

void RecordNavigator::go(int row)
{
    // Committed before the move, while the grid is still on the row being edited.
    m_grid->commitEditor();
    showGridRow(*m_grid, row);
}

} // namespace lc
