#pragma once
// The record navigator under a grid of records: first, prior, next, last,
// insert and delete. List windows and bill dialogs share it.

#include <QWidget>

#include <functional>

class QPushButton;

namespace lc {

class DataGrid;

// "DBNavigator1": first, prior, next, last, insert and delete on a grid's
// rows. Insert and delete go to the window's handlers (the list's rules).
class RecordNavigator : public QWidget {
    Q_OBJECT
public:
    RecordNavigator(DataGrid* grid, QWidget* parent = nullptr);

    void onInsert(std::function<void()> handler) { m_insert = std::move(handler); }
    void onDelete(std::function<void()> handler) { m_delete = std::move(handler); }

    QPushButton* insertButton() const { return m_insertButton; }
    QPushButton* deleteButton() const { return m_deleteButton; }

private:
    void go(int row);

    DataGrid* m_grid;
    std::function<void()> m_insert;
    std::function<void()> m_delete;
    QPushButton* m_insertButton;
    QPushButton* m_deleteButton;
};

// Moves the grid to a row of its set and shows it (the current cell keeps
// its column).
void showGridRow(DataGrid& grid, int row);

} // namespace lc
