#pragma once

#include <QString>

class QWidget;

namespace lc {
class Interaction;
class TFormDM;
} // namespace lc

namespace lc::settlement {

// 摊销历程: the approved amortisations of one prepaid-expense line in a
// modal, read-only list with the amortised total (TFormCX_TXLC).
void showAmortisationHistory(TFormDM& dm, Interaction& ui, const QString& prepaidBill, const QString& subjectCode,
                             QWidget* owner);

} // namespace lc::settlement
