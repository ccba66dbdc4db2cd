/*
 * Gives table grids a cell delegate with picker buttons and an Enter key that moves on, and a set
 * of line navigation buttons. Painting and mouse handling share buttonRect, so the area drawn is
 * the area that reacts. The line buttons go through bindLineButton, which commits the open editor,
 * runs the action and returns the focus to the grid, in that order.
 */
#include "core/forms/TableGridParts.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableWidget>

namespace lc {

namespace {

QRect buttonRect(const QRect& cell)
{
    // The button is as wide as the cell is high, but takes at most half of a narrow cell. A cell
    // at 0,0 of 100 by 24 gives w = 24 and a button from x 76 to 98 and y 1 to 22, one pixel
    // inside the cell's edges.
    const int w = std::min(cell.height(), cell.width() / 2);
    return QRect(cell.right() - w + 1, cell.top() + 1, w - 1, cell.height() - 2);
}

} // namespace

ButtonCellDelegate::ButtonCellDelegate(std::function<void()> next, std::function<bool(int column)> hasButton,
                                         std::function<void(int row, int column)> clicked, QObject* parent)
    : QStyledItemDelegate(parent), m_next(std::move(next)), m_hasButton(std::move(hasButton)), m_clicked(std::move(clicked))
{
}

void ButtonCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!m_hasButton || !m_hasButton(index.column())) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem cell = option;
    const QRect button = buttonRect(option.rect);
    // The normal cell content ends just left of the button, so long text does not run under it.
    cell.rect.setRight(button.left() - 1);
    QStyledItemDelegate::paint(painter, cell, index);
    QStyleOptionButton b;
    b.rect = button;
    b.text = QStringLiteral("…");
    b.state = QStyle::State_Enabled | QStyle::State_Raised;
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &b, painter, option.widget);
}

bool ButtonCellDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    const QEvent::Type t = event->type();
    if (m_hasButton && m_hasButton(index.column())
        && (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease || t == QEvent::MouseButtonDblClick)) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton && buttonRect(option.rect).contains(me->position().toPoint())) {
            // Only the release calls the handler, but press and double click are consumed too, so
            // that they do not open the cell's editor.
            if (t == QEvent::MouseButtonRelease && m_clicked)
                m_clicked(index.row(), index.column());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool ButtonCellDelegate::eventFilter(QObject* object, QEvent* event)
{
    // The view installs the delegate as event filter on its editors, so object is the editor here.
    // Without m_next, Enter is left to the base class.
    if (event->type() == QEvent::KeyPress && m_next) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            auto* editor = qobject_cast<QWidget*>(object);
            // The order matters: the data is read while the editor is still open, and m_next moves
            // on only after the cell is written and closed. Returning true keeps the base class
            // from handling Enter a second time.
            Q_EMIT commitData(editor);
            Q_EMIT closeEditor(editor, NoHint);
            m_next();
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

LineMoves addLineMoves(QBoxLayout* row, QTableWidget* grid, QWidget* parent)
{
    LineMoves m;
    auto add = [&](QPushButton*& b, const char* name, const QString& text, const QString& tip, std::function<int()> target) {
        b = new QPushButton(text, parent);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        b->setAutoDefault(false);
        b->setMaximumWidth(b->fontMetrics().horizontalAdvance(text) + 16);
        bindLineButton(b, grid, [grid, target] {
            const int r = target();
            if (r >= 0 && r < grid->rowCount())
                grid->setCurrentCell(r, std::max(0, grid->currentColumn()));
        });
        row->addWidget(b);
    };
    add(m.first, "btFirstLine", QStringLiteral("|<"), QStringLiteral("第一行"), [] { return 0; });
    add(m.prior, "btPriorLine", QStringLiteral("<"), QStringLiteral("上一行"), [grid] { return grid->currentRow() - 1; });
    add(m.next, "btNextLine", QStringLiteral(">"), QStringLiteral("下一行"), [grid] { return grid->currentRow() + 1; });
    add(m.last, "btLastLine", QStringLiteral(">|"), QStringLiteral("最后一行"), [grid] { return grid->rowCount() - 1; });
    return m;
}

void bindLineButton(QPushButton* button, QTableWidget* grid, std::function<void()> action)
{
    button->setFocusPolicy(Qt::NoFocus);
    QObject::connect(button, &QPushButton::clicked, grid, [grid, action = std::move(action)] {
        commitCellEditor(grid);
        if (action)
            action();
        grid->setFocus();
    });
}

bool commitCellEditor(QTableWidget* grid)
{
    const QModelIndex index = grid->currentIndex();
    // Only the current cell is looked at; an editor open in another cell is not found.
    QWidget* editor = index.isValid() ? grid->indexWidget(index) : nullptr;
    QAbstractItemDelegate* delegate = grid->itemDelegateForIndex(index);
    if (!editor || !delegate)
        return false;
    // The view writes the cell on commitData, so this has to come before the editor is closed.
    Q_EMIT delegate->commitData(editor);
    Q_EMIT delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

} // namespace lc
