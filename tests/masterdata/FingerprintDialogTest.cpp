// The fingerprint wait window: shown while the stand-in program runs, gone
// afterwards; its cancel button stops a program that does not end.
#include "masterdata/forms/FingerprintDialog.h"
#include "support/ScriptedInteraction.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace lc;

// Enrols once with the wait window as parent-less dialog, then verifies against a program that
// sleeps 30 seconds. The 20-second limit would end that wait too, so the check for Cancelled
// proves that the button ended it.
TEST(FingerprintDialogTest, WaitShownAndCancelStopsTheProgram)
{
    QTemporaryDir dir;
    FingerprintSettings settings;
    settings.program = dir.filePath(QStringLiteral("Fingerprint"));
    settings.timeoutSeconds = 20;
    ASSERT_TRUE(QFile::copy(QStringLiteral(FAKE_FINGERPRINT), settings.program));
    test::ScriptedInteraction ui;

    qputenv("FAKE_FINGERPRINT_MODE", "enrol");
    const FingerprintResult enrolled = enrollFingerprint(nullptr, settings, ui);
    EXPECT_TRUE(enrolled.ok());
    EXPECT_EQ(enrolled.fingerprint, QStringLiteral("TPL-0123456789AB"));

    qputenv("FAKE_FINGERPRINT_MODE", "hang");
    QString label;
    // Armed before verifyFingerprint, because that call returns only when the wait is over; the
    // ticks run from the event loop during the wait.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, &label] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* wait = qobject_cast<FingerprintWaitDialog*>(w);
            if (!wait || !wait->isVisible())
                continue;
            // Stopped before the click, so no later tick clicks again. deleteLater is needed
            // because the timer is still emitting the signal that runs this lambda.
            timer->stop();
            timer->deleteLater();
            label = wait->labelText();
            if (auto* cancel = wait->findChild<QPushButton*>())
                cancel->click();
            return;
        }
    });
    timer->start();
    const FingerprintResult cancelled = verifyFingerprint(nullptr, settings, ui, QStringLiteral("TPL-0123456789AB"));
    EXPECT_EQ(cancelled.outcome, FingerprintOutcome::Cancelled);
    EXPECT_FALSE(label.isEmpty());
    // Covers both calls: neither a successful enrolment nor a cancelled wait shows a message.
    EXPECT_TRUE(ui.texts().isEmpty());
    qunsetenv("FAKE_FINGERPRINT_MODE");
}
