#pragma once

#include "frontdesk/PosReturn.h"
#include "frontdesk/forms/PosCounterWindow.h"

namespace lc::frontdesk {

// 前台退货: the till's window in its return direction (TPosCounterWindow),
// the name the registry, the menu and the shift's bill list open.
class TFormXS_THD_POS : public TPosCounterWindow {
    Q_OBJECT
public:
    // `billNo` empty: a new bill (automatic numbering) or an empty number
    // box; a number: the window opens on that bill (CreateForBill).
    TFormXS_THD_POS(TFormDM& dm, Interaction& ui, const QString& billNo = {}, QWidget* parent = nullptr);

    PosReturn& pos() { return static_cast<PosReturn&>(counter()); }
};

// Opens the front-desk return modally on bill `billId` (the shift's bill
// list; an empty id starts as the menu does) in a dialog frame owned by
// `owner`, and returns when it is closed. False, with the refusal shown,
// when the operator lacks the menu right of 前台退货.
bool openPosReturnForBill(TFormDM& dm, Interaction& ui, QWidget* owner, const QString& billId);

} // namespace lc::frontdesk
