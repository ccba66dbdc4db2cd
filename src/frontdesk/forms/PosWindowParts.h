#pragma once
// What the counter windows (前台销售, 前台退货) share on screen: the title
// panel with the shop's advertising word, the print of a counter bill
// (receipt or report) and the dialog frame they are shown in.

#include "frontdesk/PosSale.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

class QFrame;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace lc {
class Decimal;
class Interaction;
class TFormDM;
struct PickerContext;
} // namespace lc

namespace lc::frontdesk {

struct PosTitlePanel {
    QFrame* panel = nullptr;
    QLabel* image = nullptr; // Image_Title: the program's title (else `fallback`)
    QLabel* title = nullptr; // lbTitle: the advertising word in its font and colour
    PosBanner banner;        // with the announcement MSG
};
// The title panel inserted at the top of `root`.
PosTitlePanel addPosTitlePanel(QVBoxLayout* root, QWidget* owner, TFormDM& dm, const QString& fallback);

// Prints a counter bill with the print format of `printKind`: a receipt
// format (.jcf) on the receipt printer as many times as the format's copies
// (true when printed), any other format through the report printer (which
// reports itself; false). False without a format.
bool printPosBill(TFormDM& dm, Interaction& ui, bills::BillDocument& doc, QWidget* owner, const QString& printKind,
                  const QString& costList);

// A counter window shown in a dialog frame of its own: the frame goes when
// the window has closed.
void closePosFrame(QWidget* window);

// A hot key's focus action: when `action` names one of `boxes`, that box
// takes the focus if it can, and the answer is true.
bool focusNamedBox(const QString& action, const QList<std::pair<const char*, QWidget*>>& boxes);

// 整单折扣 by hot key: the percentage asked, starting from `current`; a
// text that is no number gives 100. Nothing when cancelled.
std::optional<Decimal> askBillDiscount(const PickerContext& ctx, const QString& current);

} // namespace lc::frontdesk
