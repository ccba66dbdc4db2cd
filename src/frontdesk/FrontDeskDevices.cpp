/*
 * Drives the customer display and the cash drawer through one job queue each and hands spoken
 * amounts to the announcer, so the window's thread does not wait for a device. Jobs capture `this`
 * and what they need by value. What they have to tell comes back through queued calls that run on
 * this object's thread. The destructor depends on that arrangement: it ends the queues before the
 * objects their jobs use.
 */
#include "frontdesk/FrontDeskDevices.h"

#include "core/AmountInWords.h"
#include "core/Interaction.h"
#include "core/LoginState.h"
#include "platform/JobQueue.h"
#include "platform/ProgramHome.h"
#include "platform/QtSoundPlayer.h"

#include <QMetaObject>

namespace lc {

FrontDeskDeviceSettings frontDeskDeviceSettings(const LoginState& state, const ProgramHome& home)
{
    FrontDeskDeviceSettings s;
    s.displayModel = state.displayType;
    s.displayPort = state.displayPort;
    s.drawer = drawerSettings(state);
    s.soundFolder = home.soundDir();
    return s;
}

// Without a given player the Qt sound player is made here, while a null displayLink is passed on
// to CustomerDisplay as it is.
FrontDeskDevices::FrontDeskDevices(const FrontDeskDeviceSettings& settings, Interaction& ui,
                                   std::unique_ptr<DisplayLink> displayLink, std::unique_ptr<SoundPlayer> player,
                                   QObject* parent)
    : QObject(parent),
      m_settings(settings),
      m_ui(ui),
      m_display(std::make_unique<CustomerDisplay>(settings.displayModel, settings.displayPort,
                                                  settings.drawer.devices, std::move(displayLink))),
      m_announcer(std::make_unique<VoiceAnnouncer>(settings.soundFolder,
                                                   player ? std::move(player) : makeQtSoundPlayer())),
      m_displayQueue(std::make_unique<JobQueue>(QStringLiteral("customer display"))),
      m_drawerQueue(std::make_unique<JobQueue>(QStringLiteral("cash drawer")))
{
}

FrontDeskDevices::~FrontDeskDevices()
{
    // The close is posted behind any display jobs still waiting. Both queues are then ended here,
    // while m_display and this object still exist, because their jobs use them.
    closeDisplay();
    m_displayQueue.reset(); // runs the close, then ends its thread
    m_drawerQueue.reset();
    m_announcer.reset();
}

void FrontDeskDevices::showMessage(const QString& caption, const QString& text)
{
    // From a worker: shown on this object's thread; dropped if it is gone.
    QMetaObject::invokeMethod(
        this, [this, caption, text] { m_ui.message(caption, text, MsgIcon::Warning); }, Qt::QueuedConnection);
}

void FrontDeskDevices::openDisplay()
{
    if (!m_display->isConfigured())
        return;
    m_displayQueue->post([this] {
        if (!m_display->open())
            showMessage(QStringLiteral("提示："), m_display->openFailureText());
    });
}

void FrontDeskDevices::showAmount(DisplayMode mode, const Decimal& amount)
{
    if (!m_display->isConfigured())
        return;
    // The text is made before posting, so the job carries a finished string: 12.5 goes out as
    // "12.50".
    const QString text = amount.toString(2);
    m_displayQueue->post([this, mode, text] { m_display->show(mode, text); });
}

void FrontDeskDevices::clearDisplay()
{
    // Going through showAmount keeps the clear in order behind the amounts already queued, and
    // skips it when no display is configured.
    showAmount(DisplayMode::Clear, Decimal());
}

void FrontDeskDevices::closeDisplay()
{
    m_displayQueue->post([this] { m_display->close(); });
}

void FrontDeskDevices::announce(const QString& word, const Decimal& amount)
{
    // Zero is dropped before any conversion, so a sale without change stays silent.
    if (amount.isZero())
        return;
    QString capitals;
    try {
        capitals = amountInWords(amount);
    } catch (const AmountTooLargeForWords&) {
        return; // no amount a till takes; nothing to say
    }
    m_announcer->announce(word, capitals);
}

void FrontDeskDevices::openDrawer()
{
    // The job works on its own copy of the drawer settings, not on the member.
    const DrawerSettings drawer = m_settings.drawer;
    m_drawerQueue->post([this, drawer] {
        const auto failure = sendDrawerCommand(drawer);
        if (failure)
            showMessage(QStringLiteral("提示"), *failure);
        const bool opened = !failure;
        // Queued after the failure message from the same thread, so the message is delivered
        // before drawerDone(false).
        QMetaObject::invokeMethod(this, [this, opened] { Q_EMIT drawerDone(opened); }, Qt::QueuedConnection);
    });
}

void FrontDeskDevices::waitUntilIdle()
{
    m_displayQueue->waitUntilIdle();
    m_drawerQueue->waitUntilIdle();
    m_announcer->waitUntilIdle();
}

} // namespace lc
