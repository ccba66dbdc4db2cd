/*
 * Offers a field and a search text, builds the list's condition from them and decides when to ask
 * for a new search. In live mode a text change restarts a single-shot timer, whose timeout emits
 * searchRequested; otherwise Enter emits it directly. The signal carries no data, so the receiver
 * reads condition() afterwards.
 */
#include "core/forms/SearchBar.h"

#include "core/forms/FormHelpers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>

namespace lc {

namespace {

void fillSearchFields(QComboBox* box, const QStringList& labels)
{
    if (!box)
        return;
    // Without the block, refilling the box would run fieldChanged, which clears the text and asks
    // for a search.
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(labels);
    box->setCurrentIndex(0);
}

} // namespace

void fillPartnerSearchFields(QComboBox* box, int mode) { fillSearchFields(box, partnerSearchLabels(mode)); }

void fillGoodsSearchFields(QComboBox* box, int mode) { fillSearchFields(box, goodsSearchLabels(mode)); }

SearchBar::SearchBar(QWidget* parent)
    : QWidget(parent)
    , m_delay(new QTimer(this))
    , m_fields(new QComboBox)
    , m_text(new QLineEdit)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("过滤："));
    label->setBuddy(m_fields);
    m_fields->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_text->setClearButtonEnabled(true);
    m_text->setMinimumWidth(m_text->fontMetrics().horizontalAdvance(QStringLiteral("0")) * 24);
    layout->addWidget(label);
    layout->addWidget(m_fields);
    layout->addWidget(m_text, 1);

    setFields(Kind::Partners, 0);
    setLive(true);
    m_delay->setSingleShot(true);
    m_delay->setInterval(DefaultLiveDelay);
    connect(m_delay, &QTimer::timeout, this, &SearchBar::searchRequested);
    connect(m_fields, &QComboBox::currentIndexChanged, this, [this] { fieldChanged(); });
    // With the default 300 ms, changes at 0, 200 and 350 ms give one search, at 650 ms.
    connect(m_text, &QLineEdit::textChanged, this, [this] {
        if (m_live)
            m_delay->start(); // a search still waiting is replaced by this one
    });
    connect(m_text, &QLineEdit::returnPressed, this, [this] {
        if (!m_live)
            Q_EMIT searchRequested();
    });
}

void SearchBar::setFields(Kind kind, int mode)
{
    m_kind = kind;
    m_mode = mode;
    if (kind == Kind::Goods)
        fillGoodsSearchFields(m_fields, mode);
    else
        fillPartnerSearchFields(m_fields, mode);
}

void SearchBar::setLive(bool live)
{
    m_live = live;
    // A search still waiting is dropped, not run early.
    if (!live && m_delay)
        m_delay->stop();
    // Without live search the text keeps Enter for itself.
    setWidgetTag(m_text, live ? 0 : KeepEnterTag);
}

void SearchBar::setLiveDelay(int ms)
{
    m_delay->setInterval(std::max(ms, 0));
}

int SearchBar::liveDelay() const
{
    return m_delay->interval();
}

bool SearchBar::isSearchPending() const
{
    return m_delay->isActive();
}

QString SearchBar::fieldLabel() const { return m_fields->currentText(); }

QString SearchBar::text() const { return m_text->text(); }

SqlCondition SearchBar::condition(const db::Dialect& dialect, const QString& alias) const
{
    // The filter is told the label's text, not its index, so the box must hold the labels of the
    // same kind and mode; setFields sets all three together.
    return m_kind == Kind::Goods ? goodsFilter(dialect, fieldLabel(), text(), alias, m_mode)
                                 : partnerFilter(dialect, fieldLabel(), text(), alias, m_mode);
}

void SearchBar::fieldChanged()
{
    // Another field starts an empty search. A text that was there filtered
    // the list, so the list is shown again without it.
    if (m_text->text().isEmpty())
        return;
    {
        // The clearing must not restart the timer through textChanged, or a live bar would search
        // a second time after the signal below.
        const QSignalBlocker block(m_text);
        m_text->clear();
    }
    m_delay->stop();
    Q_EMIT searchRequested();
}

} // namespace lc
