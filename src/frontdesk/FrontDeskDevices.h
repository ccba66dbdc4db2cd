#pragma once

#include "core/Decimal.h"
#include "platform/CustomerDisplay.h"
#include "platform/VoiceAnnouncer.h"
#include "print/Receipts.h"

#include <QObject>
#include <QString>

#include <memory>

// The front desk's devices for the sale windows: the customer display, the
// voice announcer and the cash drawer. Every call returns at once: the
// devices are driven on worker threads (one for each device, each keeping
// the order of the calls), and failures come back as messages shown on the
// caller's thread through its Interaction. Create, use and destroy it on the
// window's (user-interface) thread.
namespace lc {

class Interaction;
class JobQueue;
class ProgramHome;
struct LoginState;

struct FrontDeskDeviceSettings {
    QString displayModel; // Default.ini Public GXType (empty: no display)
    QString displayPort;  // Default.ini Public GXPort ("COM1".."COM8")
    DrawerSettings drawer;
    QString soundFolder; // the announcer's <name>.wav files
};

// The station's settings from the login state; the sound files are the
// program home's Sound/.
FrontDeskDeviceSettings frontDeskDeviceSettings(const LoginState& state, const ProgramHome& home);

class FrontDeskDevices : public QObject {
    Q_OBJECT
public:
    // `displayLink` and `player` replace the serial port and the system's
    // sound output (tests); null: the real ones.
    FrontDeskDevices(const FrontDeskDeviceSettings& settings, Interaction& ui,
                     std::unique_ptr<DisplayLink> displayLink = nullptr, std::unique_ptr<SoundPlayer> player = nullptr,
                     QObject* parent = nullptr);
    // Closes the display; drops announcements that have not started.
    ~FrontDeskDevices() override;

    // Opens the display's port when a display is set up and not open yet.
    // A port that cannot be opened shows "打开" + port + "端口(顾显)失败！"
    // (caption "提示："); the window works on without the display. No display
    // set up: nothing, and nothing is shown.
    void openDisplay();
    // Shows an amount (rounded to cents, its last eight characters) with the
    // mode's indicator; nothing while the display is not open.
    void showAmount(DisplayMode mode, const Decimal& amount);
    // After a settle: clears the display (a LANPOS display shows 0.00).
    void clearDisplay();
    void closeDisplay();

    // Announces the word ("总计", "收款", "找零") and the amount in Chinese
    // capitals; nothing for an amount of 0. Announcements play one at a time,
    // in the order asked for.
    void announce(const QString& word, const Decimal& amount);

    // Opens the cash drawer on the station's channel with its command; a
    // failure is shown as openCashDrawer shows it. drawerDone follows.
    void openDrawer();

    // Waits until everything asked so far has reached the devices (tests;
    // the messages then come with the next events processed).
    void waitUntilIdle();

Q_SIGNALS:
    // After each openDrawer, on the caller's thread: whether the command went out.
    void drawerDone(bool opened);

private:
    void showMessage(const QString& caption, const QString& text);

    FrontDeskDeviceSettings m_settings;
    Interaction& m_ui;
    std::unique_ptr<CustomerDisplay> m_display; // used only on m_displayQueue's thread
    std::unique_ptr<VoiceAnnouncer> m_announcer;
    std::unique_ptr<JobQueue> m_displayQueue;
    std::unique_ptr<JobQueue> m_drawerQueue;
};

} // namespace lc
