#pragma once
// Small pieces for the QTableWidget grids of dialogs that keep their own
// lines (vouchers, templates, repair parts): a cell delegate where Enter
// moves on and chosen columns show a picker button, and the line
// navigator's moves.

#include <QStyledItemDelegate>

#include <functional>

class QBoxLayout;
class QPushButton;
class QTableWidget;

namespace lc {

// Enter in a cell editor commits the cell and moves on (`next`; without
// one Enter only commits). The cells of the columns `hasButton` names show a
// small button at their right; a click on it calls `clicked`.
class ButtonCellDelegate : public QStyledItemDelegate {
public:
    ButtonCellDelegate(std::function<void()> next, std::function<bool(int column)> hasButton,
                       std::function<void(int row, int column)> clicked, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    std::function<void()> m_next;
    std::function<bool(int)> m_hasButton;
    std::function<void(int, int)> m_clicked;
};

// The line navigator's moves (first, prior, next, last line), added to
// `row` before the insert and delete buttons the window brings (bound with
// bindLineButton).
struct LineMoves {
    QPushButton *first = nullptr, *prior = nullptr, *next = nullptr, *last = nullptr;
};
LineMoves addLineMoves(QBoxLayout* row, QTableWidget* grid, QWidget* parent);

// A button of the line navigator: it never takes the focus; a click writes
// the text of an open cell editor into its cell first (as Enter would, so
// nothing typed is lost or lands on another line), runs `action` and leaves
// the focus in the grid, where the keys go on moving.
void bindLineButton(QPushButton* button, QTableWidget* grid, std::function<void()> action);

// Writes the text of the grid's open cell editor into its cell and closes
// the editor; false when no editor was open.
bool commitCellEditor(QTableWidget* grid);

} // namespace lc
