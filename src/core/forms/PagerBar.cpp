/*
 * Keeps the paging state of a list and turns input into page loads. A button click becomes a page
 * number through movedPage, is announced with pageRequested and goes on to showPage, which lets
 * the loader fill in a copy of the state and hands the result to setState. A changed page size
 * takes the same road from page 1. Without a loader, the page turns only when the owner answers
 * the signal with setState.
 */
#include "core/forms/PagerBar.h"

#include "core/RecordSet.h"
#include "core/db/Database.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <limits>

namespace lc {

void updatePagerControls(QAbstractButton* first, QAbstractButton* prior, QAbstractButton* next,
                         QAbstractButton* last, QLabel* info, const PageState& state)
{
    const PagerView v = pagerView(state);
    if (first)
        first->setEnabled(v.firstEnabled);
    if (prior)
        prior->setEnabled(v.priorEnabled);
    if (next)
        next->setEnabled(v.nextEnabled);
    if (last)
        last->setEnabled(v.lastEnabled);
    if (info) {
        // The text is written only when the label is to be seen; a hidden label keeps its earlier
        // text.
        if (v.labelVisible)
            info->setText(v.labelText);
        info->setVisible(v.labelVisible);
    }
}

PagerBar::PagerBar(QWidget* parent)
    : QWidget(parent)
    , m_first(new QPushButton(QStringLiteral("首页")))
    , m_prior(new QPushButton(QStringLiteral("上页")))
    , m_next(new QPushButton(QStringLiteral("下页")))
    , m_last(new QPushButton(QStringLiteral("尾页")))
    , m_label(new QLabel(QStringLiteral("第?页 共?页 记录总数：?")))
    , m_pageSize(new QLineEdit(QStringLiteral("0")))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* sizeLabel = new QLabel(QStringLiteral("每页显示行数："));
    sizeLabel->setBuddy(m_pageSize);
    m_pageSize->setToolTip(QStringLiteral("值为[0]时不分页"));
    m_pageSize->setMaxLength(6);
    m_pageSize->setAlignment(Qt::AlignRight);
    m_pageSize->setFixedWidth(m_pageSize->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
    layout->addWidget(sizeLabel);
    layout->addWidget(m_pageSize);
    layout->addSpacing(8);
    // With autoDefault on, Enter in a dialog could press one of these buttons.
    for (QPushButton* b : {m_first, m_prior, m_next, m_last}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::TabFocus);
        layout->addWidget(b);
    }
    layout->addSpacing(8);
    layout->addWidget(m_label);
    layout->addStretch(1);

    connect(m_first, &QPushButton::clicked, this, [this] { move(PageMove::First); });
    connect(m_prior, &QPushButton::clicked, this, [this] { move(PageMove::Prior); });
    connect(m_next, &QPushButton::clicked, this, [this] { move(PageMove::Next); });
    connect(m_last, &QPushButton::clicked, this, [this] { move(PageMove::Last); });
    // editingFinished comes on Enter and again when the box loses the focus; takePageSize ignores
    // the repeat because the size is then unchanged.
    connect(m_pageSize, &QLineEdit::editingFinished, this, [this] { takePageSize(); });
    setState(m_state);
}

void PagerBar::setState(const PageState& state)
{
    m_state = state;
    m_pageSize->setText(QString::number(state.pageSize));
    updatePagerControls(m_first, m_prior, m_next, m_last, m_label, state);
}

void PagerBar::setPageSizeLimit(bool forcePaging, int limit)
{
    m_forcePaging = forcePaging;
    m_limit = limit;
}

void PagerBar::setLoader(Loader loader) { m_loader = std::move(loader); }

void PagerBar::showPage(int pageNo)
{
    if (!m_loader)
        return;
    // The loader works on a copy, so m_state is replaced only after the load, with whatever page
    // number and counts the loader wrote.
    PageState s = m_state;
    s.pageNo = std::max(pageNo, 1);
    m_loader(s);
    setState(s);
}

void PagerBar::showCounts(const PageState& state)
{
    // Counts that arrive late are dropped: those for page 2 change nothing once page 3 is shown.
    if (!m_state.countPending || state.countPending || state.pageNo != m_state.pageNo
        || state.pageSize != m_state.pageSize)
        return;
    setState(state);
}

void PagerBar::move(PageMove move)
{
    const int page = movedPage(m_state, move);
    Q_EMIT pageRequested(page);
    showPage(page);
}

void PagerBar::takePageSize()
{
    // A text that is no integer counts as 0 (no paging); forced paging
    // still applies to what was typed.
    bool ok = false;
    const qint64 number = m_pageSize->text().trimmed().toLongLong(&ok);
    const qint64 typed = std::clamp<qint64>(ok ? number : 0, 0, std::numeric_limits<int>::max());
    const int size = effectivePageSize(int(typed), m_forcePaging, m_limit);
    // Written back even when the size stays the same. With forced paging, a limit of 100 and 100
    // in use, typing 500 puts 100 back in the box and loads nothing.
    m_pageSize->setText(QString::number(size));
    if (size == m_state.pageSize)
        return;
    // Set before the signal, so a handler that reads state() finds the new size and page 1.
    m_state.pageSize = size;
    m_state.pageNo = 1;
    Q_EMIT pageSizeChanged(size);
    if (m_loader)
        showPage(1);
    else
        updatePagerControls(m_first, m_prior, m_next, m_last, m_label, m_state);
}

} // namespace lc
