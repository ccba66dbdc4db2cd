#pragma once
// Pieces shared by the voucher grids (the voucher lines and the template
// manager): the cell delegate with Enter moving on and picker buttons, the
// line navigator, and the summary typed or picked from the phrase library.

#include <QStyledItemDelegate>

#include <functional>
#include <optional>

class QBoxLayout;
class QPushButton;
class QTableWidget;

namespace lc {
struct PickerContext;
}

namespace lc::books {

// Enter in a cell editor commits the cell and moves on to the next cell.
// The cells of the columns `hasButton` names show a small button at their
// right; a click on it calls `clicked`.
class VoucherCellDelegate : public QStyledItemDelegate {
public:
    VoucherCellDelegate(std::function<void()> next, std::function<bool(int column)> hasButton,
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
// `row` before the insert and delete buttons the window brings.
struct LineMoves {
    QPushButton *first = nullptr, *prior = nullptr, *next = nullptr, *last = nullptr;
};
LineMoves addLineMoves(QBoxLayout* row, QTableWidget* grid, QWidget* parent);

// A typed summary: a phrase code or pinyin initials standing for one
// phrase gives it, several are offered for choice ("摘要", filtered by the
// text), none leave the text as typed. nullopt when the choice was cancelled.
std::optional<QString> typedSummary(const PickerContext& ctx, const QString& text);
// The phrase library's picker ("摘要"): the chosen phrase, nullopt on cancel.
std::optional<QString> choosePhrase(const PickerContext& ctx);

} // namespace lc::books
