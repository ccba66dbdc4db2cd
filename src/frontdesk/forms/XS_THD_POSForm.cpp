/*
 * Sets the shared counter window to the return direction and can show it modally for a given bill,
 * once the menu right is confirmed.
 */
#include "frontdesk/forms/XS_THD_POSForm.h"

#include "core/WindowRegistry.h"

#include <QDialog>
#include <QVBoxLayout>

namespace lc::frontdesk {

TFormXS_THD_POS::TFormXS_THD_POS(TFormDM& dm, Interaction& ui, const QString& billNo, QWidget* parent)
    : TPosCounterWindow(PosDirection::Return, dm, ui, billNo, parent)
{
}

bool openPosReturnForBill(TFormDM& dm, Interaction& ui, QWidget* owner, const QString& billId)
{
    // The window's own menu right, as when the menu opens it.
    WindowRequest request;
    request.dm = &dm;
    request.ui = &ui;
    request.parent = owner;
    request.billNo = billId;
    if (windowRightMissing(QStringLiteral("TFormXS_THD_POS"), request))
        return false;
    QDialog frame(owner);
    // Owned by the frame on the stack, so the window is destroyed when this function returns.
    auto* window = new TFormXS_THD_POS(dm, ui, billId, &frame);
    frame.setWindowTitle(window->windowTitle());
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(window);
    // The dialog's result is ignored: true means the window was opened, not that a return was
    // saved.
    frame.exec();
    return true;
}

} // namespace lc::frontdesk
