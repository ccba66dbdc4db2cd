#pragma once

#include "frontdesk/PosSale.h"
#include "frontdesk/forms/PosCounterWindow.h"

namespace lc::frontdesk {

// 前台销售: the till's window in its sale direction (TPosCounterWindow), the
// name the registry, the menu and the shift's bill list open.
class TFormXS_XSD_POS : public TPosCounterWindow {
    Q_OBJECT
public:
    // `billNo` empty: a new bill (automatic numbering) or an empty number box.
    TFormXS_XSD_POS(TFormDM& dm, Interaction& ui, const QString& billNo = {}, QWidget* parent = nullptr);

    PosSale& pos() { return static_cast<PosSale&>(counter()); }
};

} // namespace lc::frontdesk
