/*
 * Places two widgets side by side while their size hints fit the width, and one below the other
 * when they do not. A resize decides through fits(), and arrange() rebuilds the grid only when the
 * answer changes.
 */
#include "core/forms/WrapRow.h"

#include <QGridLayout>
#include <QResizeEvent>

namespace lc {

WrapRow::WrapRow(QWidget* first, QWidget* second, QWidget* parent)
    : QWidget(parent), m_grid(new QGridLayout(this)), m_first(first), m_second(second)
{
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setVerticalSpacing(4);
    m_grid->setHorizontalSpacing(8);
    arrange(false);
}

bool WrapRow::fits(int width) const
{
    // Hints of 300 and 200 with the spacing of 8 need 508: a width of 508 fits, 507 wraps.
    return m_first->sizeHint().width() + m_grid->horizontalSpacing() + m_second->sizeHint().width() <= width;
}

void WrapRow::arrange(bool wrapped)
{
    // Set before updateGeometry(), as the size hints the parent then asks for depend on it.
    m_wrapped = wrapped;
    m_grid->removeWidget(m_first);
    m_grid->removeWidget(m_second);
    m_grid->setColumnStretch(1, 0);
    if (wrapped) {
        m_grid->addWidget(m_first, 0, 0, 1, 3, Qt::AlignLeft);
        m_grid->addWidget(m_second, 1, 0, 1, 3, Qt::AlignLeft);
    } else {
        m_grid->addWidget(m_first, 0, 0, Qt::AlignLeft);
        m_grid->addWidget(m_second, 0, 2, Qt::AlignRight);
        // The empty middle column takes the spare width and pushes the second widget to the right
        // edge.
        m_grid->setColumnStretch(1, 1);
    }
    updateGeometry();
}

QSize WrapRow::sizeHint() const
{
    const QSize a = m_first->sizeHint();
    const QSize b = m_second->sizeHint();
    if (m_wrapped)
        return {qMax(a.width(), b.width()), a.height() + m_grid->verticalSpacing() + b.height()};
    return {a.width() + m_grid->horizontalSpacing() + b.width(), qMax(a.height(), b.height())};
}

QSize WrapRow::minimumSizeHint() const
{
    const QSize a = m_first->sizeHint();
    const QSize b = m_second->sizeHint();
    const int height = m_wrapped ? a.height() + m_grid->verticalSpacing() + b.height() : qMax(a.height(), b.height());
    // Only the wider widget counts, even on one line; asking for both widths would keep a parent
    // layout from making the row narrow enough to wrap.
    return {qMax(a.width(), b.width()), height};
}

void WrapRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool wrap = !fits(event->size().width());
    if (wrap != m_wrapped)
        arrange(wrap);
}

} // namespace lc
