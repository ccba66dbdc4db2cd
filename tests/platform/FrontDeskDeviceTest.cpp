// The customer display's bytes and baud rates (read back from a
// pseudo-terminal), the USB drawer channel's device files, and the voice
// announcer's order through a recording player.
#include "platform/CustomerDisplay.h"
#include "platform/ProgramHome.h"
#include "platform/QtSoundPlayer.h"
#include "platform/ReceiptPort.h"
#include "platform/UsbDrawer.h"
#include "platform/VoiceAnnouncer.h"
#include "support/PseudoTerminal.h"
#include "support/RecordingSoundPlayer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

using namespace lc;
using lc::test::PlayLog;
using lc::test::PseudoTerminal;
using lc::test::RecordingSoundPlayer;

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Family and baud are decided separately: a bare "LANPOS" gets 9600 baud but no family, while
// "POS-58" and an empty model get neither.
TEST(CustomerDisplayCommands, FamilyAndBaudByModel)
{
    struct Case {
        const char* model;
        DisplayFamily family;
        int baud;
    } const cases[] = {
        {"VT-LED8CV", DisplayFamily::Led8, 2400},   {"DIY PD-LED8", DisplayFamily::Led8, 2400},
        {"HK-VC110", DisplayFamily::Led8, 9600},    {"LANPOS IC-851", DisplayFamily::Lanpos, 9600},
        {"", DisplayFamily::None, 0},               {"POS-58", DisplayFamily::None, 0},
        {"LANPOS", DisplayFamily::None, 9600},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(displayFamily(QString::fromUtf8(c.model)), c.family) << c.model;
        EXPECT_EQ(displayBaud(QString::fromUtf8(c.model)), c.baud) << c.model;
    }
}

TEST(CustomerDisplayCommands, BytesOfEachFamilyAndMode)
{
    struct Case {
        DisplayFamily family;
        DisplayMode mode;
        const char* amount;
        // Adjacent literals join into one string and only separate the parts for the reader. For
        // 85.00 the middle part is its ASCII digits, 38 35 2e 30 30. An empty string means that
        // nothing is sent.
        const char* bytes; // hexadecimal
    } const cases[] = {
        // ESC "QA" amount CR, then the LED8 indicator 2, 3 or 4; FF clears.
        {DisplayFamily::Led8, DisplayMode::Total, "85.00", "1b5141" "38352e3030" "0d1b7332"},
        {DisplayFamily::Led8, DisplayMode::Received, "100.00", "1b5141" "3130302e3030" "0d1b7333"},
        {DisplayFamily::Led8, DisplayMode::Change, "15.00", "1b5141" "31352e3030" "0d1b7334"},
        {DisplayFamily::Led8, DisplayMode::Clear, "0.00", "0c"},
        {DisplayFamily::Led8, DisplayMode::Plain, "-3.50", "1b5141" "2d332e3530" "0d"},
        // LANPOS: two indicator pairs before the amount in modes 2 and 4.
        {DisplayFamily::Lanpos, DisplayMode::Total, "85.00", "1b0c1b7302011b0c1b730500" "1b5141" "38352e3030" "0d"},
        {DisplayFamily::Lanpos, DisplayMode::Change, "15.00", "1b0c1b7305011b0c1b730200" "1b5141" "31352e3030" "0d"},
        {DisplayFamily::Lanpos, DisplayMode::Received, "15.00", "1b5141" "31352e3030" "0d"},
        {DisplayFamily::Lanpos, DisplayMode::Clear, "0.00", "1b5141" "302e3030" "0d"},
        // Only the last eight characters fit.
        {DisplayFamily::Led8, DisplayMode::Total, "123456789.50", "1b5141" "35363738392e3530" "0d1b7332"},
        {DisplayFamily::None, DisplayMode::Total, "85.00", ""},
    };
    // Both sides are compared as hex so that a failure prints readable bytes. The long amount
    // 123456789.50 has twelve characters, and its last eight, 56789.50, are expected.
    for (const Case& c : cases)
        EXPECT_EQ(displayBytes(c.family, c.mode, QString::fromUtf8(c.amount)).toHex(), QByteArray(c.bytes))
            << int(c.family) << ' ' << int(c.mode) << ' ' << c.amount;
}

TEST(CustomerDisplayPort, OpensAtTheModelsBaudAndSendsTheBytes)
{
    PseudoTerminal tty;
    ASSERT_TRUE(tty.isValid());
    PortDevices devices;
    // The list counts from zero, so index 1 is COM2.
    devices.com[1] = tty.slavePath();

    CustomerDisplay display(QStringLiteral("VT-LED8CV"), QStringLiteral("COM2"), devices);
    display.show(DisplayMode::Total, QStringLiteral("85.00")); // not open yet: nothing
    ASSERT_TRUE(display.open());
    EXPECT_EQ(tty.baud(), 2400);
    display.show(DisplayMode::Total, QStringLiteral("85.00"));
    display.show(DisplayMode::Clear, QStringLiteral("0.00"));
    // Only the two calls made while open may appear. Had the first show() been sent or kept for
    // later, a second Total would stand where the Clear byte is expected.
    const QByteArray expected = hex("1b514138352e30300d1b7332") + hex("0c");
    EXPECT_EQ(tty.read(expected.size()).toHex(), expected.toHex());
    display.close();
    display.show(DisplayMode::Total, QStringLiteral("1.00"));
    // After close() show() is silent again, so not even one byte may arrive.
    EXPECT_TRUE(tty.read(1, 200).isEmpty());

    // A second display on the same terminal must set its own speed, not keep the 2400 left by the
    // first.
    CustomerDisplay fast(QStringLiteral("HK-VC110"), QStringLiteral("COM2"), devices);
    ASSERT_TRUE(fast.open());
    EXPECT_EQ(tty.baud(), 9600);
}

TEST(CustomerDisplayPort, UnusablePortsAreNotOpened)
{
    PortDevices devices;
    devices.com[0] = QStringLiteral("/nonexistent/tty");
    // COM1 names a device that does not exist and COMX carries no number. Every one of these must
    // make open() return false rather than throw.
    for (const QString& port : {QStringLiteral("COM1"), QStringLiteral("COMX"), QStringLiteral("COM9"),
                                QStringLiteral("COM12")}) {
        CustomerDisplay display(QStringLiteral("VT-LED8CV"), port, devices);
        // Being configured only means that a model and a port are given; it stays true for a port
        // that cannot be opened. The two checks after the loop leave out one of them each.
        EXPECT_TRUE(display.isConfigured());
        EXPECT_FALSE(display.open()) << port.toStdString();
        // The message repeats the port name as it was entered, even when it is no valid port.
        EXPECT_EQ(display.openFailureText(), QStringLiteral("打开") + port + QStringLiteral("端口(顾显)失败！"));
    }
    EXPECT_FALSE(CustomerDisplay(QString(), QStringLiteral("COM1"), devices).isConfigured());
    EXPECT_FALSE(CustomerDisplay(QStringLiteral("HK-VC110"), QString(), devices).isConfigured());
}

TEST(UsbDrawerChannel, DeviceFileOrSerialPort)
{
    QTemporaryDir dir;
    PseudoTerminal tty;
    ASSERT_TRUE(tty.isValid());
    PortDevices devices;
    // The three entries serve as USB1 to USB3: a plain file standing for a printer device, a
    // terminal standing for a serial port, and a path where nothing exists.
    devices.usb = {dir.filePath(QStringLiteral("lp0")), tty.slavePath(), dir.filePath(QStringLiteral("missing"))};
    {
        // Creates the empty device file, since the channel does not create one itself. The block
        // closes it before the channel opens it.
        QFile printer(devices.usb[0]);
        ASSERT_TRUE(printer.open(QIODevice::WriteOnly));
    }
    const QByteArray command = hex("1b70006496");
    const auto port = makeUsbDrawerPort(devices, 4800);
    ASSERT_TRUE(port->load());

    EXPECT_TRUE(port->isConnect(QStringLiteral("USB1")));
    port->sendData(QStringLiteral("USB1"), command);
    QFile printer(devices.usb[0]);
    ASSERT_TRUE(printer.open(QIODevice::ReadOnly));
    // The exact match also shows that the isConnect() before it left no bytes of its own in the
    // file.
    EXPECT_EQ(printer.readAll(), command);

    EXPECT_TRUE(port->isConnect(QStringLiteral("USB2")));
    port->sendData(QStringLiteral("USB2"), command);
    EXPECT_EQ(tty.read(command.size()), command);

    // A missing device is not connected and is never created.
    EXPECT_FALSE(port->isConnect(QStringLiteral("USB3")));
    EXPECT_THROW(port->sendData(QStringLiteral("USB3"), command), DeviceError);
    EXPECT_FALSE(QFile::exists(devices.usb[2]));
    // USB4 lies past the end of the three-entry list and counts as not connected.
    EXPECT_FALSE(port->isConnect(QStringLiteral("USB4")));
}

// Provides a folder of empty sound files and a log of what was played. Empty files are enough,
// because the tests compare names and order, not sound.
class VoiceAnnouncerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion in SetUp keeps the test body from running without its folder.
        ASSERT_TRUE(dir.isValid());
        for (const char* name : {"收款", "找零", "壹", "拾", "佰", "元", "整"}) {
            QFile f(QDir(dir.path()).filePath(QString::fromUtf8(name) + QStringLiteral(".wav")));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    QTemporaryDir dir;
    // Shared because the announcer takes ownership of the player, while the test still has to read
    // the log that the player fills.
    std::shared_ptr<PlayLog> log = std::make_shared<PlayLog>();
};

TEST_F(VoiceAnnouncerTest, AnnouncementsPlayWholeInTheOrderAsked)
{
    VoiceAnnouncer voice(dir.path(), std::make_unique<RecordingSoundPlayer>(log));
    // The first argument names one file as a whole, while the amount is split into one file per
    // character: 壹佰元整 asks for 壹, 佰, 元 and 整.
    voice.announce(QStringLiteral("收款"), QStringLiteral("壹佰元整"));
    voice.announce(QStringLiteral("找零"), QStringLiteral("壹拾伍元整")); // no file for 伍: skipped
    voice.announce(QStringLiteral("总计"), QStringLiteral("壹元整"));     // no file for the word
    // Playing happens on another thread, so reading the log without waiting could catch a partial
    // list.
    voice.waitUntilIdle();
    EXPECT_EQ(log->played().join(u' '), QStringLiteral("收款 壹 佰 元 整 找零 壹 拾 元 整 壹 元 整"));
    // The caller must not be held up by sound, so no file may be played on the thread that called
    // announce().
    EXPECT_FALSE(log->playedOnCallerThread);
}

TEST_F(VoiceAnnouncerTest, MissingFolderPlaysNothing)
{
    // Constructing and announcing must both work without the folder; a shop without sound files
    // simply stays silent.
    VoiceAnnouncer voice(dir.filePath(QStringLiteral("none")), std::make_unique<RecordingSoundPlayer>(log));
    voice.announce(QStringLiteral("收款"), QStringLiteral("壹元整"));
    voice.waitUntilIdle();
    EXPECT_TRUE(log->played().isEmpty());
    // Names never leave the folder.
    EXPECT_TRUE(VoiceAnnouncer::soundFiles(dir.path(), QStringLiteral("../收款"), QString()).isEmpty());
}

// The system player on whatever audio this host has (none on a build
// machine): a file it cannot load is not played, and a shipped file
// returns, played or not, instead of holding the announcer.
TEST(QtSoundPlayer, ReturnsWhetherOrNotTheHostHasAudio)
{
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("broken.wav"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFF-not-a-wave");
    }
    // Filled on the announcer's worker and read by the test, hence the mutex. It is shared so that
    // it outlives the player, which is destroyed together with the announcer.
    struct Results {
        std::mutex mutex;
        QList<bool> played;
    };
    auto results = std::make_shared<Results>();
    // Through the announcer, so the player runs on its worker as in the program.
    class Probe : public SoundPlayer {
    public:
        explicit Probe(std::shared_ptr<Results> r) : m_results(std::move(r)) {}
        bool play(const QString& file) override
        {
            // Plays before taking the lock, so the mutex is held only for the append and not for
            // the length of a sound.
            const bool ok = m_player->play(file);
            std::lock_guard lock(m_results->mutex);
            m_results->played << ok;
            return ok;
        }

    private:
        // Created together with Probe on the test's thread, although play() is then called on the
        // worker.
        std::unique_ptr<SoundPlayer> m_player = makeQtSoundPlayer();
        std::shared_ptr<Results> m_results;
    };
    // The copy's result is not checked here: without the file only one sound would be tried, and
    // the count of two below would fail.
    QFile::copy(QDir(ProgramHome::shippedDataDir()).filePath(QStringLiteral("Sound/壹.wav")),
                dir.filePath(QStringLiteral("壹.wav")));
    // The broken file takes the name of the announced word, so it comes first and the good file
    // must still be tried after it.
    QFile::rename(broken, dir.filePath(QStringLiteral("收款.wav")));
    {
        // The inner block destroys the announcer before the results are read.
        VoiceAnnouncer voice(dir.path(), std::make_unique<Probe>(results));
        voice.announce(QStringLiteral("收款"), QStringLiteral("壹"));
        voice.waitUntilIdle();
    }
    std::lock_guard lock(results->mutex);
    // Two entries mean that both calls returned. Only the first result is fixed, as the second
    // depends on the host's audio.
    ASSERT_EQ(results->played.size(), 2);
    EXPECT_FALSE(results->played.first());
}

} // namespace
