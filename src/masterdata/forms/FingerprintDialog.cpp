/*
 * Shows a busy window while a FingerprintExchange runs. The two free functions create the window
 * on the stack and hand it to the exchange as its progress object, so it lives just as long as the
 * call.
 */
#include "masterdata/forms/FingerprintDialog.h"

#include <QCoreApplication>

namespace lc {

FingerprintWaitDialog::FingerprintWaitDialog(QWidget* parent) : QProgressDialog(parent)
{
    setObjectName(QStringLiteral("FingerprintWait"));
    setWindowTitle(QStringLiteral("指纹"));
    setCancelButtonText(QStringLiteral("取消(&C)"));
    setRange(0, 0); // no known end: a busy bar
    setWindowModality(Qt::WindowModal);
    setMinimumDuration(0);
    setAutoReset(false);
    setAutoClose(false);
    // Stops the timer QProgressDialog starts for itself, so the window stays hidden until begin()
    // shows it.
    reset();
}

void FingerprintWaitDialog::begin(const QString& text)
{
    setLabelText(text);
    show();
    QCoreApplication::processEvents();
}

bool FingerprintWaitDialog::stillWaiting()
{
    // A click on the cancel button is delivered only while events are processed, so this must come
    // before wasCanceled().
    QCoreApplication::processEvents();
    return !wasCanceled();
}

void FingerprintWaitDialog::end()
{
    hide();
}

FingerprintResult enrollFingerprint(QWidget* parent, const FingerprintSettings& settings, Interaction& ui)
{
    FingerprintWaitDialog wait(parent);
    return FingerprintExchange(settings, ui, &wait).enroll();
}

FingerprintResult verifyFingerprint(QWidget* parent, const FingerprintSettings& settings, Interaction& ui,
                                    const QString& fingerprint)
{
    FingerprintWaitDialog wait(parent);
    return FingerprintExchange(settings, ui, &wait).verify(fingerprint);
}

} // namespace lc
