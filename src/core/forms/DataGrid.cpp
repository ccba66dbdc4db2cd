#include "core/forms/DataGrid.h"

#include "core/LoginState.h"
#include "core/RecordSet.h"
#include "core/RecordSetModel.h"
#include "core/db/Database.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QList>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace lc {

namespace {

bool isNumericType(FieldType t)
{
    return t == FieldType::Decimal || t == FieldType::Integer;
}

QString upper(const QString& s)
{
    return s.toUpper();
}

} // namespace

namespace detail {

// --- titles shown and their colours -----------------------------------------------

class GridProxyModel : public QIdentityProxyModel {
public:
    GridProxyModel(DataGrid* grid) : QIdentityProxyModel(grid), m_grid(grid) {}

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || !m_grid->m_set || section < 0
            || section >= m_grid->m_set->fieldCount())
            return QIdentityProxyModel::headerData(section, orientation, role);
        const RecordField& f = m_grid->m_set->field(section);
        switch (role) {
        case Qt::DisplayRole: {
            // "颜色|编码": a title in two lines (the upper part names the group).
            QString title = m_grid->columnTitle(section);
            return title.replace(u'|', u'\n');
        }
        case Qt::ForegroundRole: {
            const QColor c = m_grid->titleColor(section);
            return c.isValid() ? QVariant(QBrush(c)) : QVariant();
        }
        case Qt::TextAlignmentRole:
            if (isNumericType(f.type))
                return int(Qt::AlignRight | Qt::AlignVCenter);
            if (f.type == FieldType::Flag)
                return int(Qt::AlignCenter);
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return QIdentityProxyModel::headerData(section, orientation, role);
        }
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::ForegroundRole && m_grid->m_cellTextColour && index.isValid()) {
            const QColor c = m_grid->m_cellTextColour(index.row(), index.column());
            if (c.isValid())
                return QBrush(c);
        }
        if (role == Qt::TextAlignmentRole && !m_grid->m_alignments.isEmpty() && index.isValid() && m_grid->m_set
            && index.column() < m_grid->m_set->fieldCount()) {
            const auto found = m_grid->m_alignments.constFind(m_grid->m_set->field(index.column()).name.toUpper());
            if (found != m_grid->m_alignments.constEnd())
                return int(*found);
        }
        if (role == Qt::ForegroundRole && m_grid->m_rowTextColour && index.isValid()) {
            const QColor c = m_grid->m_rowTextColour(index.row());
            if (c.isValid())
                return QBrush(c);
        }
        return QIdentityProxyModel::data(index, role);
    }

    void titlesChanged()
    {
        if (columnCount() > 0)
            Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    }

private:
    DataGrid* m_grid;
};

// --- the row and column titles ------------------------------------------------------

// A header whose size hint is kept: the view asks for it whenever it lays
// out its rows again, which it does after every row added one at a time,
// and Qt's own hint measures titles anew each time (text shaped for every
// one). The kept hint goes with a change of the titles, the model, the font
// or the style; a subclass drops it when what else it was measured over
// changes.
class KeptHintHeader : public QHeaderView {
public:
    KeptHintHeader(Qt::Orientation orientation, QWidget* parent) : QHeaderView(orientation, parent)
    {
        // As QTableView makes its own.
        setSectionsClickable(true);
        setHighlightSections(true);
    }

    void setModel(QAbstractItemModel* model) override
    {
        if (this->model())
            disconnect(this->model(), nullptr, this, nullptr);
        QHeaderView::setModel(model);
        forget();
        m_sizes.clear();
        m_shared = nullptr;
        if (model) {
            connect(model, &QAbstractItemModel::headerDataChanged, this, &KeptHintHeader::forget);
            connect(model, &QAbstractItemModel::modelReset, this, &KeptHintHeader::forget);
            connect(model, &QAbstractItemModel::layoutChanged, this, &KeptHintHeader::forget);
        }
    }

protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
            forget();
            m_sizes.clear();
            m_shared = nullptr;
        }
        QHeaderView::changeEvent(event);
    }

    void forget() const { m_hint = QSize(); }
    QSize keptHint() const
    {
        if (!m_hint.isValid())
            m_hint = QHeaderView::sizeHint();
        return m_hint;
    }

    // A title's size as Qt measures it (its text shaped in the bold header
    // font), kept by what it depends on: the text, and whether the sort
    // indicator is shown; the font and the style drop them all. A model
    // reset or one title changed makes Qt measure every title again; a
    // title with a font, an icon or a size of its own is measured each time.
    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        const QAbstractItemModel* titles = model();
        if (!titles || titles->headerData(logicalIndex, orientation(), Qt::SizeHintRole).isValid()
            || titles->headerData(logicalIndex, orientation(), Qt::FontRole).isValid()
            || titles->headerData(logicalIndex, orientation(), Qt::DecorationRole).isValid())
            return QHeaderView::sectionSizeFromContents(logicalIndex);
        QHash<QString, QSize>& sizes = keptSizes();
        const QString key = sizeKey(titles->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString());
        auto found = sizes.constFind(key);
        if (found == sizes.cend())
            found = sizes.insert(key, QHeaderView::sectionSizeFromContents(logicalIndex));
        return *found;
    }

    // The sizes kept for this header's font, style, direction and sort
    // indicator. In the program's own style they are kept for every grid
    // (the same titles and row numbers come back in every window); a
    // header in a style of its own (a style sheet) keeps its own.
    QHash<QString, QSize>& keptSizes() const
    {
        if (m_sizesSorted != isSortIndicatorShown()) {
            m_sizesSorted = isSortIndicatorShown();
            m_sizes.clear();
            m_shared = nullptr;
        }
        if (style() != QApplication::style() && !m_sharesSizes)
            return m_sizes;
        if (!m_shared) {
            static QHash<QString, QHash<QString, QSize>> shared;
            m_shared = &shared[QApplication::style()->name() + u'|' + measuringFont().key() + u'|'
                               + QString::number(int(orientation())) + (m_sizesSorted ? u'^' : u'-')];
        }
        return *m_shared;
    }

public:
    // The titles of the frozen columns' view: its height follows the main
    // view's titles, so it takes their sizes (in the program's style) rather
    // than measuring every title again in its own style sheet's.
    void setSharesSizes(bool shares)
    {
        m_sharesSizes = shares;
        m_shared = nullptr;
    }

protected:
    // What a title's size is kept by: its text, or a class of texts that
    // all take the same room.
    virtual QString sizeKey(const QString& text) const { return text; }

    // The font Qt measures titles in.
    QFont measuringFont() const
    {
        QFont f = font();
        f.setBold(true);
        return f;
    }

private:
    mutable QSize m_hint;
    mutable QHash<QString, QSize> m_sizes;
    mutable QHash<QString, QSize>* m_shared = nullptr; // in the kept sizes of every grid
    mutable bool m_sizesSorted = false;
    bool m_sharesSizes = false;
};

// The row titles are the row numbers 1..n: their width changes only with
// the number of digits of n, so the hint is measured once per digit count.
class GridRowHeader : public KeptHintHeader {
public:
    explicit GridRowHeader(QWidget* parent) : KeptHintHeader(Qt::Vertical, parent) {}

    QSize sizeHint() const override
    {
        int digits = 0;
        for (int n = count(); n > 0; n /= 10)
            ++digits;
        if (digits != m_digits) {
            m_digits = digits;
            forget();
        }
        return keptHint();
    }

protected:
    // A grid that hides some rows of its set (two grids showing one set
    // apart) numbers the rows it shows, 1..n, rather than the set's rows.
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        if (hiddenSectionCount() == 0) {
            QHeaderView::paintSection(painter, rect, logicalIndex);
            return;
        }
        int shown = 0;
        for (int i = 0; i <= logicalIndex; ++i)
            if (!isSectionHidden(i))
                ++shown;
        QStyleOptionHeader opt;
        initStyleOptionForIndex(&opt, logicalIndex);
        opt.rect = rect;
        opt.text = QString::number(shown);
        painter->save();
        style()->drawControl(QStyle::CE_Header, &opt, painter, this);
        painter->restore();
    }

    // Row numbers of as many digits take the same room in a font whose
    // digits are all as wide (as a grid's fonts have them): one is measured
    // for all, not each of a page's 200.
    QString sizeKey(const QString& text) const override
    {
        const bool number = !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
            return c >= u'0' && c <= u'9';
        });
        if (!number || !evenDigits())
            return text;
        return QStringLiteral("#%1").arg(text.size());
    }

    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            m_evenDigits.reset();
        KeptHintHeader::changeEvent(event);
    }

private:
    bool evenDigits() const
    {
        if (!m_evenDigits) {
            const QFontMetricsF metrics(measuringFont());
            const qreal zero = metrics.horizontalAdvance(u'0');
            bool even = true;
            for (char16_t d = u'1'; d <= u'9' && even; ++d)
                even = metrics.horizontalAdvance(QChar(d)) == zero;
            m_evenDigits = even;
        }
        return *m_evenDigits;
    }

    mutable int m_digits = -1;
    mutable std::optional<bool> m_evenDigits;
};

// The column titles' hint (their height) depends besides the titles only on
// which of them are hidden and on the sort indicator.
class GridColumnHeader : public KeptHintHeader {
public:
    explicit GridColumnHeader(QWidget* parent) : KeptHintHeader(Qt::Horizontal, parent) {}

    QSize sizeHint() const override
    {
        Key now = key();
        if (now != m_key) {
            m_key = std::move(now);
            forget();
        }
        return keptHint();
    }

private:
    struct Key {
        QList<bool> hidden;
        bool sortShown = false;
        int sortSection = -1;
        Qt::SortOrder sortOrder = Qt::AscendingOrder;
        bool operator==(const Key&) const = default;
    };

    Key key() const
    {
        Key k;
        k.hidden.resize(count());
        for (int i = 0; i < count(); ++i)
            k.hidden[i] = isSectionHidden(i);
        k.sortShown = isSortIndicatorShown();
        k.sortSection = sortIndicatorSection();
        k.sortOrder = sortIndicatorOrder();
        return k;
    }

    mutable Key m_key;
};

// --- the table views ------------------------------------------------------------------

class GridView : public QTableView {
public:
    GridView(DataGrid* grid, bool frozen, QWidget* parent) : QTableView(parent), m_grid(grid), m_isFrozen(frozen)
    {
        auto* titles = new GridColumnHeader(this);
        titles->setSharesSizes(frozen);
        setHorizontalHeader(titles);
        setVerticalHeader(new GridRowHeader(this));
    }

    // Commits an open editor; false when the model refused the value.
    bool commitOpen(bool* refused)
    {
        if (state() != EditingState)
            return true;
        QWidget* editor = indexWidget(currentIndex());
        if (!editor)
            return true;
        m_lastCommit = true;
        {
            QScopedValueRollback committing(m_committing, true);
            commitData(editor);
        }
        if (!m_lastCommit) {
            *refused = true;
            return false;
        }
        closeEditor(editor, QAbstractItemDelegate::NoHint);
        return true;
    }
    bool editing() const { return state() == EditingState; }
    void noteCommit(bool ok) { m_lastCommit = ok; }
    // Inside commitOpen: the editor is written and closed at once.
    bool committing() const { return m_committing; }

    // Enter in a cell of a grid that adds rows: the cell is written and the
    // cursor goes on as with Tab; a refused value keeps the cell in edit.
    void enterInEditor()
    {
        bool refused = false;
        if (!commitOpen(&refused))
            return;
        goTo(m_grid->nextEditableCell(currentIndex()), true);
    }

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        const QModelIndex current = currentIndex();
        if (!m_grid->m_rowAdder || !current.isValid() || !model())
            return QTableView::moveCursor(action, modifiers);
        if (action == MoveNext && !(modifiers & Qt::ShiftModifier)) {
            const QModelIndex next = m_grid->nextEditableCell(current);
            return next.isValid() ? next : QTableView::moveCursor(action, modifiers);
        }
        if (action == MoveDown && current.row() == model()->rowCount() - 1) {
            // The cell being typed counts: a line just filled is not blank.
            bool refused = false;
            if (!commitOpen(&refused))
                return current;
            const QModelIndex added = m_grid->addedRowCell(current.row());
            return added.isValid() ? added : current;
        }
        return QTableView::moveCursor(action, modifiers);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        const QModelIndex current = currentIndex();
        const Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeypadModifier;
        // An empty grid of lines: Down or "+" adds the first line.
        if (m_grid->m_rowAdder && !editing() && model() && model()->rowCount() == 0
            && (held == Qt::NoModifier || held == Qt::ShiftModifier)
            && (event->key() == Qt::Key_Down || event->key() == Qt::Key_Plus)) {
            goTo(m_grid->addedRowCell(-1), false);
            event->accept();
            return;
        }
        if (m_grid->m_rowAdder && !editing() && current.isValid()) {
            // "+" of the main keys comes with Shift on most layouts.
            if (event->key() == Qt::Key_Plus && (held == Qt::NoModifier || held == Qt::ShiftModifier)) {
                goTo(m_grid->addedRowCell(current.row()), false);
                event->accept();
                return;
            }
            if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && held == Qt::NoModifier) {
                if (const QModelIndex next = m_grid->nextEditableCell(current); next.isValid()) {
                    goTo(next, false);
                    event->accept();
                    return;
                }
            }
        }
        QTableView::keyPressEvent(event);
    }

    // The view made its current cell without selecting it (its first one,
    // taken as the focus comes in): the cell is selected, so that it is drawn
    // as the current cell is wherever keys move it. Without this a cell of a
    // frozen column, which the main view leaves to the frozen columns' view,
    // would show no mark at all.
    void focusInEvent(QFocusEvent* event) override
    {
        QTableView::focusInEvent(event);
        const QModelIndex current = currentIndex();
        if (current.isValid() && selectionModel() && !selectionModel()->hasSelection())
            selectionModel()->select(current, selectionBehavior() == SelectRows
                                                  ? QItemSelectionModel::Select | QItemSelectionModel::Rows
                                                  : QItemSelectionModel::Select);
    }

private:
    void goTo(const QModelIndex& cell, bool edit)
    {
        if (!cell.isValid())
            return;
        selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
        if (edit && (cell.flags() & Qt::ItemIsEditable))
            this->edit(cell);
    }

public:

    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override
    {
        if (m_isFrozen || m_grid->frozenColumns() == 0 || !index.isValid()) {
            QTableView::scrollTo(index, hint);
            return;
        }
        const int frozenWidth = m_frozenWidth;
        QScrollBar* h = horizontalScrollBar();
        const int before = h->value();
        QTableView::scrollTo(index, hint);
        if (m_frozenColumn.contains(index.column())) {
            h->setValue(before); // a frozen cell is always in sight
            return;
        }
        const QRect r = visualRect(index);
        if (r.left() < frozenWidth)
            h->setValue(h->value() - (frozenWidth - r.left()));
    }

    int m_frozenWidth = 0;
    QSet<int> m_frozenColumn;

private:
    DataGrid* m_grid;
    bool m_isFrozen;
    bool m_lastCommit = true;
    bool m_committing = false;
};

// --- cells: check boxes, buttons, editors ----------------------------------------------

class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(DataGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    QRect buttonRect(const QRect& cell, const QString& caption, const QFont& font) const
    {
        // The caption's width, measured once per caption and font (every
        // cell of the column shows it).
        if (caption != m_measuredCaption || font != m_measuredFont) {
            m_measuredCaption = caption;
            m_measuredFont = font;
            m_captionWidth = QFontMetrics(font).horizontalAdvance(caption);
        }
        const int w = std::min(cell.width(), std::max(m_captionWidth + 10, cell.height()));
        return QRect(cell.right() - w + 1, cell.top() + 1, w - 1, cell.height() - 2);
    }

    static QRect checkRect(const QStyleOptionViewItem& option)
    {
        const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, option.widget);
        const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, &option, option.widget);
        return QRect(option.rect.center().x() - w / 2, option.rect.center().y() - h / 2, w, h);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // A cell of the main view that the frozen columns' view covers
        // whole is not seen: it is not drawn.
        if (this == m_grid->m_delegate && m_grid->m_view->m_frozenWidth > 0 && !m_grid->m_frozenView->isHidden()
            && option.rect.right() < m_grid->m_view->m_frozenWidth)
            return;
        const int type = index.data(RecordSetModel::FieldTypeRole).toInt();
        const int column = index.column();
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        // The frozen columns' view has a style sheet of its own for its
        // border alone: its cells are drawn as the main view's style draws
        // them.
        if (this == m_grid->m_frozenDelegate)
            style = m_grid->m_view->style();
        if (type == int(FieldType::Flag)) {
            const bool checked = (opt.features & QStyleOptionViewItem::HasCheckIndicator) && opt.checkState == Qt::Checked;
            opt.features &= ~(QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay);
            opt.text.clear();
            paintCell(painter, opt, style);
            QStyleOptionViewItem box = opt;
            box.rect = checkRect(option);
            box.state &= ~(QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange);
            box.state |= checked ? QStyle::State_On : QStyle::State_Off;
            if (!(index.flags() & Qt::ItemIsUserCheckable))
                box.state &= ~QStyle::State_Enabled;
            style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, opt.widget);
            return;
        }
        paintCell(painter, opt, style);
        if (m_grid->isButtonColumn(column)) {
            const QString caption = m_grid->buttonCaption(column);
            QStyleOptionButton b;
            b.rect = buttonRect(option.rect, caption, option.font);
            b.text = caption;
            b.state = QStyle::State_Enabled | QStyle::State_Raised;
            style->drawControl(QStyle::CE_PushButton, &b, painter, option.widget);
        }
    }

    // A cell as the style draws an item of a view (CE_ItemViewItem), its
    // options made (initStyleOption).
    static void paintCell(QPainter* painter, const QStyleOptionViewItem& opt, const QStyle* style)
    {
        if (!paintPlainCell(painter, opt, style))
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    }

    // QCommonStyle lays out the text of an item it draws some five times:
    // for the places of its check box, icon and text (three, each measuring
    // the text), to elide it and to draw it; in a grid that is most of the
    // time a window takes to show its first page. A cell of one line of
    // text (or none) without check box or icon, not the current one, in a
    // table (whose text takes the whole cell), in the Fusion style (which
    // draws items as QCommonStyle does) is drawn here as that style draws
    // it, pixel for pixel, with its text laid out once (twice when it is
    // elided): background, then the text in the cell less its margins,
    // aligned as the cell says, elided as the view says. False for any
    // other cell, which the style draws.
    static bool paintPlainCell(QPainter* painter, const QStyleOptionViewItem& opt, const QStyle* style)
    {
        constexpr auto kOwnParts = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration
                                   | QStyleOptionViewItem::WrapText;
        if ((opt.features & kOwnParts) || (opt.state & (QStyle::State_HasFocus | QStyle::State_Editing))
            || !opt.showDecorationSelected || !opt.icon.isNull()
            || (opt.decorationPosition != QStyleOptionViewItem::Left
                && opt.decorationPosition != QStyleOptionViewItem::Right)
            || qstrcmp(style->metaObject()->className(), "QFusionStyle") != 0
            || opt.text.contains(QChar(0x9c))) // (variants of a text the metrics pick from)
            return false;
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, opt.widget) + 1;
        const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
        QTextOption textOption;
        textOption.setWrapMode(QTextOption::ManualWrap);
        textOption.setTextDirection(opt.direction);
        textOption.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));
        std::optional<QTextLayout> text;
        if (!opt.text.isEmpty()) {
            text.emplace(opt.text, opt.font);
            if (!layOutOneLine(*text, textOption, textRect.width()))
                return false; // lines of their own
        }
        painter->save();
        painter->setClipRect(opt.rect, Qt::IntersectClip);
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, opt.widget);
        if (text) {
            QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
            if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
                group = QPalette::Inactive;
            painter->setPen(opt.palette.color(
                group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
            // Vertically the text's own height (its fonts') places it, also
            // when it is drawn elided.
            const QRect placed = QStyle::alignedRect(Qt::LayoutDirectionAuto, opt.displayAlignment,
                                                     text->boundingRect().size().toSize(), textRect);
            const QPointF at(textRect.x(), placed.top());
            if (text->lineAt(0).naturalTextWidth() > textRect.width()) {
                QTextLayout elided(QFontMetrics(opt.font).elidedText(opt.text, opt.textElideMode, textRect.width()),
                                   opt.font);
                layOutOneLine(elided, textOption, textRect.width());
                elided.draw(painter, at);
            } else {
                text->draw(painter, at);
            }
        }
        painter->restore();
        return true;
    }

    // Lays `layout` out in one line `width` wide; false when its text makes
    // more lines. The shaped text is kept for drawing (QTextLayout drops it
    // at endLayout otherwise, and shapes the text again to draw it).
    static bool layOutOneLine(QTextLayout& layout, const QTextOption& option, int width)
    {
        layout.setCacheEnabled(true);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, 0));
        }
        const bool one = line.isValid() && !layout.createLine().isValid();
        layout.endLayout();
        return one;
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        const int type = index.data(RecordSetModel::FieldTypeRole).toInt();
        if (type == int(FieldType::Flag)) {
            if (!(index.flags() & Qt::ItemIsUserCheckable) || !(index.flags() & Qt::ItemIsEnabled))
                return false;
            bool toggle = false;
            if (event->type() == QEvent::MouseButtonRelease) {
                auto* me = static_cast<QMouseEvent*>(event);
                toggle = me->button() == Qt::LeftButton && option.rect.contains(me->position().toPoint());
            } else if (event->type() == QEvent::MouseButtonDblClick) {
                return true; // no editor for a check box
            } else if (event->type() == QEvent::KeyPress) {
                const int key = static_cast<QKeyEvent*>(event)->key();
                toggle = key == Qt::Key_Space || key == Qt::Key_Select;
            }
            if (!toggle)
                return false;
            const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            return true;
        }
        if (m_grid->isButtonColumn(index.column())
            && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease
                || event->type() == QEvent::MouseButtonDblClick)) {
            auto* me = static_cast<QMouseEvent*>(event);
            const QRect button = buttonRect(option.rect, m_grid->buttonCaption(index.column()), option.font);
            if (me->button() == Qt::LeftButton && button.contains(me->position().toPoint())) {
                if (event->type() == QEvent::MouseButtonRelease && m_grid->m_set)
                    Q_EMIT m_grid->buttonClicked(index.row(), m_grid->m_set->field(index.column()).name);
                return true;
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = keptEditor(parent, option, index);
        if (!editor)
            editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            if (!m_editorAlignment)
                m_editorAlignment = line->alignment();
            const int width = index.data(RecordSetModel::WidthRole).toInt();
            const int type = index.data(RecordSetModel::FieldTypeRole).toInt();
            line->setMaxLength(type == int(FieldType::Text) && width > 0 ? width : kNoMaxLength);
            line->setAlignment(isNumericType(FieldType(type)) ? Qt::AlignRight | Qt::AlignVCenter : *m_editorAlignment);
            line->setFrame(false);
            m_made = line;
            m_madeColumn = index.column();
            m_madeWidth = option.rect.width();
        }
        return editor;
    }

    // The line editor of a cell that closes is kept for the next cell of
    // its column (a scanner opens and closes a cell per number, and making
    // a QLineEdit costs more than the rest of the number's way in). It is
    // emptied, which also forgets what Undo would bring back.
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override
    {
        auto* line = qobject_cast<QLineEdit*>(editor);
        if (!line || line != m_made || m_kept) {
            QStyledItemDelegate::destroyEditor(editor, index);
            return;
        }
        line->setText(QString());
        m_kept = line;
        m_keptColumn = m_madeColumn;
        m_keptWidth = m_madeWidth;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            // The value written from an editor that closes right after
            // (commitOpen) need not be shown in it; text it shows already
            // is not laid out again.
            if (const GridView* view = viewOf(editor); view && view->committing())
                return;
            const QString text = index.data(Qt::EditRole).toString();
            if (line->text() != text)
                line->setText(text);
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    bool eventFilter(QObject* object, QEvent* event) override
    {
        // Enter in a cell of a grid that adds rows goes on as Tab does.
        if (event->type() == QEvent::KeyPress && m_grid->m_rowAdder) {
            const auto* key = static_cast<QKeyEvent*>(event);
            auto* editor = qobject_cast<QWidget*>(object);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && editor) {
                if (auto* view = viewOf(editor)) {
                    view->enterInEditor();
                    return true;
                }
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

    static GridView* viewOf(QWidget* editor)
    {
        return dynamic_cast<GridView*>(editor->parentWidget() ? editor->parentWidget()->parentWidget() : nullptr);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        bool ok = true;
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            // Unchanged text is no change (it would only reformat the value).
            if (line->text() != index.data(Qt::EditRole).toString())
                ok = model->setData(index, line->text(), Qt::EditRole);
        } else {
            QStyledItemDelegate::setModelData(editor, model, index);
        }
        if (auto* view = viewOf(editor))
            view->noteCommit(ok);
    }

private:
    // The kept editor for a cell of the column and width it was made for
    // (Qt's line editor widens with its text from the width it first had),
    // in the same view; nullptr otherwise. One that does not fit goes.
    QWidget* keptEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        QLineEdit* line = m_kept;
        m_kept = nullptr;
        if (!line)
            return nullptr;
        if (line->parentWidget() != parent || m_keptColumn != index.column() || m_keptWidth != option.rect.width()) {
            line->deleteLater(); // it may still be handling the key that closed it
            return nullptr;
        }
        line->setMaximumWidth(QWIDGETSIZE_MAX); // as a new one: the widening starts again
        return line;
    }

    static constexpr int kNoMaxLength = 32767; // QLineEdit's own

    DataGrid* m_grid;
    mutable QPointer<QLineEdit> m_kept;
    mutable int m_keptColumn = -1;
    mutable int m_keptWidth = -1;
    mutable QPointer<QLineEdit> m_made; // the editor made or handed out last
    mutable int m_madeColumn = -1;
    mutable int m_madeWidth = -1;
    mutable std::optional<Qt::Alignment> m_editorAlignment; // a new line editor's
    mutable QString m_measuredCaption;
    mutable QFont m_measuredFont;
    mutable int m_captionWidth = 0;
};

// --- the footer row ---------------------------------------------------------------------

class GridFooter : public QWidget {
public:
    explicit GridFooter(DataGrid* grid) : QWidget(grid), m_grid(grid)
    {
        setFont(QFont(QStringLiteral("宋体"), 9));
        setAutoFillBackground(false);
    }

    QSize sizeHint() const override { return QSize(100, fontMetrics().height() + 8); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Button));
        if (!m_grid->m_set || !m_grid->m_view->model())
            return;
        QTableView* view = m_grid->m_view;
        const int left = view->frameWidth() + (view->verticalHeader()->isVisible() ? view->verticalHeader()->width() : 0);
        const QColor line = palette().color(QPalette::Mid);
        p.setPen(line);
        p.drawLine(0, 0, width(), 0);
        QHeaderView* header = view->horizontalHeader();
        const int frozenWidth = m_grid->m_frozen > 0 ? m_grid->m_view->m_frozenWidth : 0;
        const auto& frozen = m_grid->m_view->m_frozenColumn;
        // Footer texts overflow into the empty footer cells to their right
        // (a "合计(记录:n)" label wider than its column), so lines are drawn
        // first and texts over them.
        auto spanWidth = [&](int column, const QString& text, int width) {
            const int wanted = p.fontMetrics().horizontalAdvance(text) + 9;
            for (int v = header->visualIndex(column) + 1; width < wanted && v < header->count(); ++v) {
                const int next = header->logicalIndex(v);
                if (header->isSectionHidden(next))
                    continue;
                if (!m_grid->paintedFooterText(next).isEmpty() || frozen.contains(next) != frozen.contains(column))
                    break;
                width += header->sectionSize(next);
            }
            return width;
        };
        auto drawCell = [&](int column, int x, const QRect& clip, bool text) {
            const int w = header->sectionSize(column);
            const QRect cell(x, 1, w, height() - 1);
            p.save();
            p.setClipRect(clip);
            const QString footer = text ? m_grid->paintedFooterText(column) : QString();
            if (!text) {
                p.setPen(line);
                p.drawLine(cell.right(), cell.top(), cell.right(), cell.bottom());
            } else if (!footer.isEmpty()) {
                const RecordField& f = m_grid->m_set->field(column);
                const bool alignedRight = m_grid->m_alignments.value(f.name.toUpper()).testFlag(Qt::AlignRight);
                const bool right = (isNumericType(f.type) || alignedRight) && !footer.startsWith(QStringLiteral("合"));
                const Qt::Alignment a = right ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter;
                QRect area = cell;
                if (!right) {
                    area.setWidth(spanWidth(column, footer, w));
                    p.fillRect(area.adjusted(0, 0, -1, 0), palette().color(QPalette::Button));
                }
                p.setPen(palette().color(QPalette::ButtonText));
                p.drawText(area.adjusted(4, 0, -5, 0), int(a), footer);
            }
            p.restore();
        };
        const QRect scrolled(left + frozenWidth, 0, width() - left - frozenWidth, height());
        for (const bool text : {false, true}) {
            for (int c = 0; c < header->count(); ++c) {
                if (header->isSectionHidden(c) || frozen.contains(c))
                    continue;
                drawCell(c, left + header->sectionViewportPosition(c), scrolled, text);
            }
            if (frozenWidth > 0) {
                int x = left;
                for (int v = 0; v < header->count(); ++v) {
                    const int c = header->logicalIndex(v);
                    if (!frozen.contains(c) || header->isSectionHidden(c))
                        continue;
                    drawCell(c, x, QRect(left, 0, frozenWidth, height()), text);
                    x += header->sectionSize(c);
                }
            }
        }
    }

private:
    DataGrid* m_grid;
};

} // namespace detail

using detail::GridDelegate;
using detail::GridFooter;
using detail::GridProxyModel;
using detail::GridView;

// --- DataGrid -------------------------------------------------------------------------------

DataGrid::DataGrid(QWidget* parent) : QWidget(parent)
{
    m_proxy = new GridProxyModel(this);
    m_view = new GridView(this, false, this);
    m_frozenView = new GridView(this, true, m_view);
    // One delegate per view: a view takes the commitData/closeEditor of
    // every delegate it uses, and warns of editors that are not its own.
    m_delegate = new GridDelegate(this);
    m_frozenDelegate = new GridDelegate(this);
    m_footer = new GridFooter(this);
    m_footer->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_footer);

    m_view->setItemDelegate(m_delegate);
    m_frozenView->setItemDelegate(m_frozenDelegate);
    setViewOnly(false);
    for (GridView* v : {m_view, m_frozenView}) {
        v->setSelectionBehavior(QAbstractItemView::SelectItems);
        v->setSelectionMode(QAbstractItemView::SingleSelection);
        v->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        v->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        v->verticalHeader()->setDefaultSectionSize(v->fontMetrics().height() + 8);
        v->verticalHeader()->setMinimumSectionSize(v->fontMetrics().height() + 4);
        v->horizontalHeader()->setSectionsClickable(true);
        v->horizontalHeader()->setHighlightSections(false);
        v->setWordWrap(false);
        v->setAlternatingRowColors(false);
    }
    m_view->horizontalHeader()->setSectionsMovable(true);
    m_view->verticalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_frozenView->setFocusPolicy(Qt::NoFocus);
    m_frozenView->verticalHeader()->hide();
    m_frozenView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozenView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozenView->setFrameShape(QFrame::NoFrame);
    m_frozenView->setStyleSheet(QStringLiteral("QTableView { border-right: 1px solid palette(mid); }"));
    m_frozenView->hide();

    connect(m_frozenView->verticalScrollBar(), &QAbstractSlider::valueChanged, m_view->verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(m_view->verticalScrollBar(), &QAbstractSlider::valueChanged, m_frozenView->verticalScrollBar(),
            &QAbstractSlider::setValue);
    // A view given its rows again (frozen columns set on a scrolled grid)
    // takes the main view's place once it knows how far it scrolls.
    connect(m_frozenView->verticalScrollBar(), &QAbstractSlider::rangeChanged, this,
            [this] { m_frozenView->verticalScrollBar()->setValue(m_view->verticalScrollBar()->value()); });
    connect(m_view->horizontalScrollBar(), &QAbstractSlider::valueChanged, m_footer, qOverload<>(&QWidget::update));

    QHeaderView* header = m_view->horizontalHeader();
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (m_syncing)
            return;
        if (size > 0)
            m_widths.insert(fieldKey(column), size);
        if (m_frozen > 0) {
            m_frozenView->setColumnWidth(column, size);
            updateFrozenGeometry();
        }
        m_footer->update();
    });
    connect(m_frozenView->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (m_syncing || size <= 0)
            return;
        m_view->setColumnWidth(column, size);
    });
    connect(header, &QHeaderView::sectionMoved, this, [this] {
        if (m_syncing)
            return;
        updateFrozen();
        m_footer->update();
    });
    connect(header, &QHeaderView::geometriesChanged, this, [this] {
        updateFrozenGeometry();
        m_footer->update();
    });
    connect(m_view->verticalHeader(), &QHeaderView::geometriesChanged, this, [this] {
        updateFrozenGeometry();
        m_footer->update();
    });
    for (GridView* v : {m_view, m_frozenView})
        connect(v->horizontalHeader(), &QHeaderView::sectionClicked, this, &DataGrid::sortByTitle);
    m_view->installEventFilter(this);
}

DataGrid::~DataGrid()
{
    // Taking a shown grid down closes its window, and the header view then
    // asks the proxy for its titles, which live in this grid's members: the
    // view lets go of the model while they still exist.
    m_view->setModel(nullptr);
}

void DataGrid::setRecordSet(RecordSet* set)
{
    // The signals of the set shown so far and of the view's selection go to
    // this grid once: they are connected again below.
    if (m_set)
        disconnect(m_set, nullptr, this, nullptr);
    if (m_view->selectionModel())
        disconnect(m_view->selectionModel(), nullptr, this, nullptr);
    if (m_model) {
        m_proxy->setSourceModel(nullptr);
        delete m_model;
        m_model = nullptr;
    }
    m_set = set;
    m_paintedSums.clear();
    if (set) {
        m_model = new RecordSetModel(set, this);
        m_proxy->setSourceModel(m_model);
    }
    m_view->setModel(m_proxy);
    if (!set) {
        updateFrozen();
        return;
    }

    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        refreshColumns();
        updateFrozen();
        updateSortIndicator();
        footerChanged();
    });
    connect(m_model, &QAbstractItemModel::dataChanged, this, &DataGrid::footerChanged);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &DataGrid::footerChanged);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &DataGrid::footerChanged);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, [this] {
        updateSortIndicator();
        footerChanged();
    });
    connect(set, &RecordSet::fieldChanged, this, [this](int field) {
        refreshColumn(field);
        footerChanged();
    });
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (m_syncing || !m_set || !current.isValid() || m_set->currentRow() == current.row())
                    return;
                QScopedValueRollback guard(m_syncing, true);
                m_set->setCurrentRow(current.row());
            });
    connect(set, &RecordSet::currentRowChanged, this, [this](int row) {
        if (m_syncing || row < 0 || !m_proxy || row >= m_proxy->rowCount())
            return;
        const QModelIndex cur = m_view->currentIndex();
        if (cur.isValid() && cur.row() == row)
            return;
        QScopedValueRollback guard(m_syncing, true);
        int column = cur.isValid() ? cur.column() : -1;
        if (column < 0 || m_view->isColumnHidden(column)) {
            column = -1;
            for (int v = 0; v < m_view->horizontalHeader()->count() && column < 0; ++v) {
                const int c = m_view->horizontalHeader()->logicalIndex(v);
                if (!m_view->isColumnHidden(c))
                    column = c;
            }
        }
        if (column >= 0)
            m_view->selectionModel()->setCurrentIndex(m_proxy->index(row, column),
                                                      QItemSelectionModel::ClearAndSelect);
    });
    refreshColumns();
    updateFrozen();
    updateSortIndicator();
    footerChanged();
}

RecordSet* DataGrid::recordSet() const
{
    return m_set;
}

RecordSetModel* DataGrid::model() const
{
    return m_model;
}

QTableView* DataGrid::view() const
{
    return m_view;
}

int DataGrid::columnOf(const QString& field) const
{
    return m_set ? m_set->fieldIndex(field) : -1;
}

int DataGrid::currentRow() const
{
    const QModelIndex i = m_view->currentIndex();
    return i.isValid() ? i.row() : -1;
}

QString DataGrid::fieldKey(int column) const
{
    if (!m_set || column < 0 || column >= m_set->fieldCount())
        return {};
    return upper(m_set->field(column).name);
}

bool DataGrid::costHidden(int column) const
{
    return m_hideCost && m_set && column >= 0 && column < m_set->fieldCount()
           && isCostField(m_set->field(column).name, m_extraCost);
}

int DataGrid::defaultWidth(int column) const
{
    const RecordField& f = m_set->field(column);
    const QFontMetrics fm = m_view->fontMetrics();
    const int digit = fm.horizontalAdvance(QLatin1Char('0'));
    int chars = f.displayWidth;
    if (chars <= 0) {
        switch (f.type) {
        case FieldType::Integer: chars = 8; break;
        case FieldType::Decimal: chars = 12; break;
        case FieldType::DateTime: chars = f.displayFormat.isEmpty() || f.displayFormat.size() > 10 ? 19 : 10; break;
        case FieldType::Flag: chars = 4; break;
        case FieldType::Binary: chars = 6; break;
        default: chars = f.width > 0 ? std::clamp(f.width, 4, 24) : 14; break;
        }
    }
    const QFontMetrics hm = m_view->horizontalHeader()->fontMetrics();
    return std::max(chars * digit + 12, hm.horizontalAdvance(columnTitle(column)) + 20);
}

void DataGrid::refreshColumn(int column)
{
    if (!m_set || column < 0 || column >= m_set->fieldCount())
        return;
    const bool hidden = !m_set->field(column).visible || costHidden(column);
    if (hidden && m_set->field(column).visible)
        m_set->setVisible(m_set->field(column).name, false); // the field too: exports skip it
    if (m_view->isColumnHidden(column) != hidden) {
        m_view->setColumnHidden(column, hidden);
        if (!hidden) {
            QScopedValueRollback guard(m_syncing, true);
            m_view->setColumnWidth(column, m_widths.value(fieldKey(column), defaultWidth(column)));
        }
        updateFrozen();
    }
    m_footer->update();
}

void DataGrid::refreshColumns()
{
    if (!m_set)
        return;
    {
        QScopedValueRollback guard(m_syncing, true);
        for (int c = 0; c < m_set->fieldCount(); ++c) {
            const bool hidden = !m_set->field(c).visible || costHidden(c);
            m_view->setColumnHidden(c, hidden);
            m_view->setColumnWidth(c, m_widths.value(fieldKey(c), defaultWidth(c)));
        }
    }
    for (int c = 0; c < m_set->fieldCount(); ++c) {
        if (costHidden(c) && m_set->field(c).visible)
            m_set->setVisible(m_set->field(c).name, false);
    }
    m_proxy->titlesChanged();
}

// --- layout -----------------------------------------------------------------------------------

void DataGrid::applyGridLayout(db::Database& db, const LoginState& state, const QString& layoutName,
                               const QString& extraCostList)
{
    m_layoutName = layoutName;
    m_hideCost = state.hideCost;
    m_extraCost = extraCostList;
    if (!m_set)
        return;
    applyDecimalFormats(*m_set, DecimalFormats::load(db), true);
    GridLayoutData stored;
    if (!layoutName.isEmpty())
        stored = GridLayoutStore::load(db, state.operatorCode, layoutName);
    applyPlacement(placeGridColumns(columnInfos(), stored, state, extraCostList));
}

void DataGrid::setCostRule(bool hideCost, const QString& extraCostList)
{
    m_hideCost = hideCost;
    m_extraCost = extraCostList;
    refreshColumns();
    updateFrozen();
}

QList<GridColumnInfo> DataGrid::columnInfos() const
{
    QList<GridColumnInfo> out;
    if (!m_set)
        return out;
    for (int c = 0; c < m_set->fieldCount(); ++c) {
        const RecordField& f = m_set->field(c);
        GridColumnInfo info;
        info.field = f.name;
        info.title = f.displayLabel();
        info.visible = f.visible && !costHidden(c);
        info.width = columnWidth(c);
        info.tag = f.tag;
        info.position = m_view->horizontalHeader()->visualIndex(c);
        out << info;
    }
    return out;
}

void DataGrid::applyPlacement(const GridPlacement& placement)
{
    if (!m_set)
        return;
    QScopedValueRollback guard(m_syncing, true);
    QHeaderView* header = m_view->horizontalHeader();
    QList<int> byPosition(placement.columns.size(), -1);
    for (const GridColumnPlacement& p : placement.columns) {
        if (p.column < 0 || p.column >= m_set->fieldCount())
            continue;
        const QString key = fieldKey(p.column);
        if (p.title.isEmpty() || p.title == designedTitle(p.column))
            m_titles.remove(key);
        else
            m_titles.insert(key, p.title);
        if (p.width > 0) {
            m_widths.insert(key, p.width);
            m_view->setColumnWidth(p.column, p.width);
        }
        const bool visible = p.visible && !costHidden(p.column);
        if (m_set->field(p.column).visible != visible)
            m_set->setVisible(m_set->field(p.column).name, visible);
        if (p.position >= 0 && p.position < byPosition.size())
            byPosition[p.position] = p.column;
    }
    for (int pos = 0; pos < byPosition.size(); ++pos) {
        const int c = byPosition[pos];
        if (c >= 0 && header->visualIndex(c) != pos)
            header->moveSection(header->visualIndex(c), pos);
    }
    refreshColumns();
    if (placement.frozen >= 0)
        m_frozen = placement.frozen;
    updateFrozen();
    m_footer->update();
}

QString DataGrid::designedTitle(int column) const
{
    if (!m_set || column < 0 || column >= m_set->fieldCount())
        return {};
    return m_set->field(column).displayLabel();
}

QString DataGrid::columnTitle(int column) const
{
    const QString t = m_titles.value(fieldKey(column));
    return t.isEmpty() ? designedTitle(column) : t;
}

void DataGrid::setColumnTitle(int column, const QString& title)
{
    const QString key = fieldKey(column);
    if (key.isEmpty())
        return;
    if (title.trimmed().isEmpty() || title == designedTitle(column))
        m_titles.remove(key);
    else
        m_titles.insert(key, title);
    m_proxy->titlesChanged();
}

int DataGrid::columnWidth(int column) const
{
    if (!m_set || column < 0 || column >= m_set->fieldCount())
        return 0;
    if (m_view->isColumnHidden(column))
        return m_widths.value(fieldKey(column), defaultWidth(column));
    return m_view->columnWidth(column);
}

void DataGrid::setColumnWidth(int column, int width)
{
    if (column < 0 || width <= 0 || !m_set || column >= m_set->fieldCount())
        return;
    m_widths.insert(fieldKey(column), width);
    m_view->setColumnWidth(column, width);
}

bool DataGrid::isColumnShown(int column) const
{
    return m_set && column >= 0 && column < m_set->fieldCount() && !m_view->isColumnHidden(column);
}

int DataGrid::columnPosition(int column) const
{
    return m_view->horizontalHeader()->visualIndex(column);
}

void DataGrid::moveColumn(int column, int position)
{
    QHeaderView* header = m_view->horizontalHeader();
    if (column < 0 || column >= header->count())
        return;
    header->moveSection(header->visualIndex(column), std::clamp(position, 0, header->count() - 1));
}

void DataGrid::setFrozenColumns(int count)
{
    m_frozen = std::max(0, count);
    updateFrozen();
    m_footer->update();
}

void DataGrid::attachFrozenView(bool attach)
{
    QAbstractItemModel* wanted = attach ? m_proxy : nullptr;
    if (m_frozenView->model() == wanted)
        return;
    m_frozenView->setModel(wanted);
    if (attach)
        m_frozenView->setSelectionModel(m_view->selectionModel()); // shared
    // The view makes a selection model of its own for each new model: only
    // the one in use stays.
    const auto made = m_frozenView->findChildren<QItemSelectionModel*>(Qt::FindDirectChildrenOnly);
    for (QItemSelectionModel* selection : made)
        if (selection != m_frozenView->selectionModel())
            delete selection;
    if (!attach)
        return;
    QHeaderView* main = m_view->horizontalHeader();
    QHeaderView* frozen = m_frozenView->horizontalHeader();
    frozen->setSortIndicatorShown(main->isSortIndicatorShown());
    frozen->setSortIndicator(main->sortIndicatorSection(), main->sortIndicatorOrder());
}

void DataGrid::updateFrozen()
{
    m_view->m_frozenColumn.clear();
    if (!m_set || m_frozen <= 0 || m_set->fieldCount() == 0) {
        // Without frozen columns the second view holds no rows: it does no
        // work as rows come and go or the current cell moves.
        attachFrozenView(false);
        m_frozenView->hide();
        m_view->m_frozenWidth = 0;
        m_footer->update();
        return;
    }
    QScopedValueRollback guard(m_syncing, true);
    attachFrozenView(true);
    QHeaderView* main = m_view->horizontalHeader();
    QHeaderView* frozen = m_frozenView->horizontalHeader();
    int shown = 0;
    for (int v = 0; v < main->count(); ++v) {
        const int c = main->logicalIndex(v);
        if (frozen->visualIndex(c) != v)
            frozen->moveSection(frozen->visualIndex(c), v);
        const bool isShown = !main->isSectionHidden(c);
        const bool keep = isShown && shown < m_frozen;
        if (keep) {
            ++shown;
            m_view->m_frozenColumn.insert(c);
            m_frozenView->setColumnWidth(c, main->sectionSize(c));
        }
        m_frozenView->setColumnHidden(c, !keep);
    }
    m_frozenView->setVisible(shown > 0);
    updateFrozenGeometry();
}

void DataGrid::updateFrozenGeometry()
{
    if (m_frozen <= 0 || !m_frozenView->isVisibleTo(m_view)) {
        m_view->m_frozenWidth = 0;
        return;
    }
    int width = 0;
    for (int c : std::as_const(m_view->m_frozenColumn))
        width += m_view->columnWidth(c);
    m_view->m_frozenWidth = width;
    const int left = m_view->frameWidth() + (m_view->verticalHeader()->isVisible() ? m_view->verticalHeader()->width() : 0);
    m_frozenView->setGeometry(left, m_view->frameWidth(), width,
                              m_view->viewport()->height() + m_view->horizontalHeader()->height());
    m_frozenView->horizontalHeader()->setFixedHeight(m_view->horizontalHeader()->height());
    for (int r = 0; m_proxy && r < m_proxy->rowCount() && r < 1; ++r)
        m_frozenView->setRowHeight(r, m_view->rowHeight(r));
}

void DataGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateFrozenGeometry();
}

bool DataGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        updateFrozenGeometry();
    return QWidget::eventFilter(watched, event);
}

// --- titles and read-only columns ---------------------------------------------------------

void DataGrid::setTitleColor(const QString& field, const QColor& color)
{
    if (color.isValid())
        m_titleColors.insert(upper(field), color);
    else
        m_titleColors.remove(upper(field));
    m_proxy->titlesChanged();
}

QColor DataGrid::titleColor(int column) const
{
    return m_titleColors.value(fieldKey(column));
}

void DataGrid::setColumnsReadOnly(const QString& fieldList, bool readOnly, const QColor& titleColor)
{
    if (!m_set)
        return;
    for (const QString& name : setFieldsReadOnly(*m_set, fieldList, readOnly)) {
        if (titleColor.isValid())
            m_titleColors.insert(upper(name), titleColor);
    }
    m_proxy->titlesChanged();
}

void DataGrid::markEditableColumns()
{
    if (!m_set)
        return;
    for (int c = 0; c < m_set->fieldCount(); ++c) {
        const RecordField& f = m_set->field(c);
        if (!f.readOnly && f.type != FieldType::Binary)
            m_titleColors.insert(upper(f.name), editableTitleColor());
    }
    m_proxy->titlesChanged();
}

void DataGrid::setEditableColumnsReadOnly(bool readOnly)
{
    if (!m_set)
        return;
    for (int c = 0; c < m_set->fieldCount(); ++c) {
        const RecordField& f = m_set->field(c);
        if (f.tag == gridtag::KeepReadOnly || titleColor(c) != editableTitleColor())
            continue;
        m_set->setReadOnly(f.name, readOnly);
    }
}

void DataGrid::showPriceColumns(const QString& visibleList)
{
    if (!m_set)
        return;
    LoginState state;
    state.hideCost = m_hideCost;
    showPriceFields(*m_set, visibleList, state);
}

// --- footer ---------------------------------------------------------------------------------

void DataGrid::setViewOnly(bool viewOnly)
{
    const QAbstractItemView::EditTriggers triggers =
        viewOnly ? QAbstractItemView::NoEditTriggers
                 : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                       | QAbstractItemView::SelectedClicked;
    for (GridView* v : {m_view, m_frozenView})
        v->setEditTriggers(triggers);
}

void DataGrid::setRowTextColour(RowColour colour)
{
    m_rowTextColour = std::move(colour);
    m_view->viewport()->update();
    if (m_frozenView)
        m_frozenView->viewport()->update();
}

void DataGrid::setCellTextColour(CellColour colour)
{
    m_cellTextColour = std::move(colour);
    m_view->viewport()->update();
    if (m_frozenView)
        m_frozenView->viewport()->update();
}

void DataGrid::setFieldAlignment(const QString& field, Qt::Alignment alignment)
{
    m_alignments.insert(field.toUpper(), alignment);
    m_view->viewport()->update();
}

void DataGrid::setGridFooter(const QString& labelField, const QStringList& sumFields, bool plain)
{
    m_footerOn = true;
    m_footerLabel = labelField;
    m_footerSums = sumFields;
    m_footerPlain = plain;
    m_paintedSums.clear();
    m_footer->show();
    m_footer->update();
}

void DataGrid::clearGridFooter()
{
    m_footerOn = false;
    m_footer->hide();
}

bool DataGrid::hasFooter() const
{
    return m_footerOn;
}

void DataGrid::footerChanged()
{
    m_paintedSums.clear();
    if (!m_footerOn)
        return;
    m_footer->update();
    // Once the changes of this turn are in: a total wider than its column
    // widens the column (a clipped "3000.00" reads ".00").
    if (!m_footerFitQueued) {
        m_footerFitQueued = true;
        QMetaObject::invokeMethod(this, &DataGrid::fitFooterColumns, Qt::QueuedConnection);
    }
}

int DataGrid::footerTextWidth(const QString& text) const
{
    return m_footer->fontMetrics().horizontalAdvance(text) + 10; // the cell's margins and its line
}

void DataGrid::fitFooterColumns()
{
    m_footerFitQueued = false;
    if (!m_footerOn || !m_set)
        return;
    for (int c = 0; c < m_set->fieldCount(); ++c) {
        if (m_view->isColumnHidden(c) || !m_footerSums.contains(m_set->field(c).name, Qt::CaseInsensitive))
            continue;
        const int wanted = footerTextWidth(paintedFooterText(c));
        if (m_view->columnWidth(c) < wanted)
            m_view->setColumnWidth(c, wanted);
    }
}

Decimal DataGrid::columnSum(int column) const
{
    Decimal sum;
    if (!m_set || column < 0 || column >= m_set->fieldCount())
        return sum;
    const FieldType type = m_set->field(column).type;
    if (!isNumericType(type))
        return sum;
    for (int r = 0; r < m_set->rowCount(); ++r)
        sum += m_set->row(r).decimal(column); // NULL adds 0
    return sum;
}

QString DataGrid::footerText(int column) const
{
    return footerText(column, nullptr);
}

QString DataGrid::paintedFooterText(int column)
{
    return footerText(column, &m_paintedSums);
}

QString DataGrid::footerText(int column, QHash<int, Decimal>* sums) const
{
    if (!m_footerOn || !m_set || column < 0 || column >= m_set->fieldCount())
        return {};
    const RecordField& f = m_set->field(column);
    if (!m_footerLabel.isEmpty() && f.name.compare(m_footerLabel, Qt::CaseInsensitive) == 0) {
        if (m_footerPlain)
            return m_footerText.isEmpty() ? QStringLiteral("合计") : m_footerText;
        return QStringLiteral("合计(记录:") + QString::number(m_set->rowCount()) + u')';
    }
    if (!m_footerSums.contains(f.name, Qt::CaseInsensitive))
        return {};
    // The window's own text first: also under a text column it lists.
    if (m_footerFunction)
        if (const std::optional<QString> text = m_footerFunction(f.name))
            return *text;
    if (!isNumericType(f.type))
        return {};
    Decimal sum;
    if (sums) {
        auto at = sums->constFind(column);
        if (at == sums->constEnd())
            at = sums->insert(column, columnSum(column));
        sum = *at;
    } else {
        sum = columnSum(column);
    }
    if (f.type == FieldType::Integer)
        return sum.toString();
    return formatFieldValue(f, sum.toVariant());
}

QString DataGrid::footerText(const QString& field) const
{
    return footerText(columnOf(field));
}

// --- cells ------------------------------------------------------------------------------------

void DataGrid::setButtonColumn(const QString& field, const QString& caption)
{
    if (caption.isNull())
        m_buttons.remove(upper(field));
    else
        m_buttons.insert(upper(field), caption);
    m_view->viewport()->update();
    m_frozenView->viewport()->update();
}

bool DataGrid::isButtonColumn(int column) const
{
    return m_buttons.contains(fieldKey(column));
}

QString DataGrid::buttonCaption(int column) const
{
    return m_buttons.value(fieldKey(column));
}

// --- sorting ------------------------------------------------------------------------------------

void DataGrid::sortByTitle(int column)
{
    if (!m_set || !m_set->isOpen() || column < 0 || column >= m_set->fieldCount())
        return;
    if (m_set->field(column).type == FieldType::Binary)
        return;
    if (!commitEditor())
        return;
    const QList<SortKey> keys = m_set->sortKeys();
    const bool showsAscending = keys.size() == 1 && keys.first().ascending
                                && keys.first().field.compare(m_set->field(column).name, Qt::CaseInsensitive) == 0;
    const Qt::SortOrder order = showsAscending ? Qt::DescendingOrder : Qt::AscendingOrder;
    m_model->sort(column, order);
    updateSortIndicator();
    Q_EMIT sorted(column, order);
}

void DataGrid::updateSortIndicator()
{
    int column = -1;
    Qt::SortOrder order = Qt::AscendingOrder;
    if (m_set) {
        const QList<SortKey> keys = m_set->sortKeys();
        if (!keys.isEmpty()) {
            column = m_set->fieldIndex(keys.first().field);
            order = keys.first().ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
        }
    }
    for (GridView* v : {m_view, m_frozenView}) {
        v->horizontalHeader()->setSortIndicatorShown(column >= 0);
        v->horizontalHeader()->setSortIndicator(column, order);
    }
}

// --- editing ------------------------------------------------------------------------------------

bool DataGrid::commitEditor()
{
    bool refused = false;
    for (GridView* v : {m_view, m_frozenView}) {
        if (!v->commitOpen(&refused))
            return false;
    }
    return true;
}

QList<int> DataGrid::editableColumns(int row) const
{
    QList<int> columns;
    if (!m_set || row < 0 || row >= m_proxy->rowCount())
        return columns;
    const QHeaderView* header = m_view->horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        if (m_view->isColumnHidden(c))
            continue;
        if (m_proxy->index(row, c).flags() & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable))
            columns << c;
    }
    return columns;
}

QModelIndex DataGrid::addedRowCell(int after)
{
    // A grid with nothing to type into (lines shown only) gets no lines.
    if (!m_rowAdder || (after >= 0 && editableColumns(after).isEmpty()))
        return {};
    const int row = m_rowAdder(after);
    if (row < 0 || row >= m_proxy->rowCount())
        return {};
    const QList<int> columns = editableColumns(row);
    return columns.isEmpty() ? QModelIndex() : m_proxy->index(row, columns.first());
}

QModelIndex DataGrid::nextEditableCell(const QModelIndex& current)
{
    const int row = current.row();
    const QList<int> columns = editableColumns(row);
    if (columns.isEmpty()) // nothing to type into (an approved bill): the view's own move
        return {};
    const int at = columns.indexOf(current.column());
    if (at >= 0 && at + 1 < columns.size())
        return m_proxy->index(row, columns.at(at + 1));
    if (at < 0) { // from a read-only cell: the next editable one to its right
        const QHeaderView* header = m_view->horizontalHeader();
        const int place = header->visualIndex(current.column());
        for (int c : columns)
            if (header->visualIndex(c) > place)
                return m_proxy->index(row, c);
    }
    if (row + 1 < m_proxy->rowCount()) {
        const QList<int> next = editableColumns(row + 1);
        return next.isEmpty() ? m_proxy->index(row + 1, current.column()) : m_proxy->index(row + 1, next.first());
    }
    const QModelIndex added = addedRowCell(row);
    return added.isValid() ? added : current;
}

bool DataGrid::isEditing() const
{
    return m_view->editing() || m_frozenView->editing();
}

bool DataGrid::hasPendingChanges()
{
    commitEditor();
    return m_set && m_set->hasPendingChanges();
}

bool DataGrid::save(bool quiet)
{
    if (!m_set || !commitEditor())
        return false;
    return m_set->save(quiet);
}

void DataGrid::headerTitlesChanged()
{
    m_proxy->titlesChanged();
}

} // namespace lc
