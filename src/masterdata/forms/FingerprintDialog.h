#pragma once
// The wait while the fingerprint program runs: a modal progress window
// ("指纹") the user may cancel, and the two calls the employee window and
// the attendance sign-in use.

#include "masterdata/Fingerprint.h"

#include <QProgressDialog>

namespace lc {

class FingerprintWaitDialog : public QProgressDialog, public FingerprintProgress {
    Q_OBJECT
public:
    explicit FingerprintWaitDialog(QWidget* parent = nullptr);

    void begin(const QString& text) override;
    bool stillWaiting() override;
    void end() override;
};

// EnrollFingerprint and VerifyFingerprint with the wait window.
FingerprintResult enrollFingerprint(QWidget* parent, const FingerprintSettings& settings, Interaction& ui);
FingerprintResult verifyFingerprint(QWidget* parent, const FingerprintSettings& settings, Interaction& ui,
                                    const QString& fingerprint);

} // namespace lc
