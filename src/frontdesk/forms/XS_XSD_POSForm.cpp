/*
 * Fixes the shared counter window to the sale direction, with no further behaviour added here.
 */
#include "frontdesk/forms/XS_XSD_POSForm.h"

namespace lc::frontdesk {

TFormXS_XSD_POS::TFormXS_XSD_POS(TFormDM& dm, Interaction& ui, const QString& billNo, QWidget* parent)
    : TPosCounterWindow(PosDirection::Sale, dm, ui, billNo, parent)
{
}

} // namespace lc::frontdesk
