#pragma once

#include "accountset/DataClearing.h"

#include <QHash>
#include <QWidget>

#include <functional>

class QCheckBox;
class QTableWidget;

namespace lc::accountset {

// The table list of the clearing and transfer windows: a box per table
// category that ticks all its tables, and the grid 表名, 表说明, 选中, 类别
// whose ticks are the only thing the user changes. Shows a TableChoice and
// writes every tick into it.
class TableChoicePanel : public QWidget {
    Q_OBJECT
public:
    // `categories`: the category types that get a box, in order.
    TableChoicePanel(TableChoice& choice, const QList<int>& categories, QWidget* parent = nullptr);

    // Runs instead of setting the ticks when a category box is clicked (the
    // clearing window warns first); it must set them in the choice. The
    // grid follows afterwards.
    void setCategoryHandler(std::function<void(int type, bool ticked)> handler) { m_handler = std::move(handler); }

    QTableWidget* grid() const { return m_grid; }
    QCheckBox* categoryBox(int type) const { return m_boxes.value(type); }
    // Ticks one row as the user's click on its check box does.
    void setTicked(int row, bool ticked);
    // Shows the choice's ticks again.
    void refresh();

private:
    TableChoice& m_choice;
    QTableWidget* m_grid;
    QHash<int, QCheckBox*> m_boxes;
    std::function<void(int, bool)> m_handler;
    bool m_filling = false;
};

} // namespace lc::accountset
