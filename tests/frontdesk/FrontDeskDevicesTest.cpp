// The front desk's device facade as the sale window uses it: amounts reach the
// customer display (bytes and baud read back from a pseudo-terminal), the
// drawer opens on the USB channel without holding the caller, announcements
// keep their order, and the shipped sound files cover every amount and
// decode.
#include "core/AmountInWords.h"
#include "frontdesk/FrontDeskDevices.h"
#include "platform/ProgramHome.h"
#include "support/PseudoTerminal.h"
#include "support/RecordingSoundPlayer.h"
#include "support/ScriptedInteraction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lc;
using lc::test::PlayLog;
using lc::test::PseudoTerminal;
using lc::test::RecordingSoundPlayer;
using lc::test::ScriptedInteraction;

namespace {

QString shippedSounds()
{
    return QDir(ProgramHome::shippedDataDir()).filePath(QStringLiteral("Sound"));
}

class FrontDeskDevicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(tty.isValid());
        settings.soundFolder = shippedSounds();
        settings.drawer.command = QStringLiteral("07");
    }
    std::unique_ptr<FrontDeskDevices> devices()
    {
        return std::make_unique<FrontDeskDevices>(settings, ui, nullptr, std::make_unique<RecordingSoundPlayer>(log));
    }
    // Lets everything asked reach the devices and the messages come back.
    void settle(FrontDeskDevices& d)
    {
        d.waitUntilIdle();
        QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    PseudoTerminal tty;
    FrontDeskDeviceSettings settings;
    ScriptedInteraction ui;
    std::shared_ptr<PlayLog> log = std::make_shared<PlayLog>();
};

TEST_F(FrontDeskDevicesTest, AmountsReachTheDisplayInTheModesFamily)
{
    settings.displayModel = QStringLiteral("LANPOS IC-851");
    settings.displayPort = QStringLiteral("COM3");
    settings.drawer.devices.com[2] = tty.slavePath();
    auto d = devices();
    d->openDisplay();
    d->showAmount(DisplayMode::Change, Decimal::fromString(u"15"));
    d->showAmount(DisplayMode::Total, Decimal::fromString(u"123456789.5"));
    d->clearDisplay();
    settle(*d);
    EXPECT_EQ(tty.baud(), 9600);
    const QByteArray expected = QByteArray::fromHex("1b0c1b7305011b0c1b730200" "1b5141" "31352e3030" "0d"
                                                    "1b0c1b7302011b0c1b730500" "1b5141" "35363738392e3530" "0d"
                                                    "1b5141" "302e3030" "0d");
    EXPECT_EQ(tty.read(expected.size()).toHex(), expected.toHex());
    EXPECT_TRUE(ui.shown().isEmpty());

    // LED8 after a settle: the single byte FF; amounts are rounded to cents.
    d.reset();
    settings.displayModel = QStringLiteral("DIY PD-LED8");
    d = devices();
    d->openDisplay();
    d->showAmount(DisplayMode::Received, Decimal::fromString(u"99.995"));
    d->clearDisplay();
    settle(*d);
    EXPECT_EQ(tty.baud(), 2400);
    const QByteArray led8 = QByteArray::fromHex("1b5141" "3130302e3030" "0d1b7333" "0c");
    EXPECT_EQ(tty.read(led8.size()).toHex(), led8.toHex());
}

TEST_F(FrontDeskDevicesTest, ADisplayThatWillNotOpenIsReportedOnce)
{
    settings.displayModel = QStringLiteral("VT-LED8CV");
    settings.displayPort = QStringLiteral("COM5");
    settings.drawer.devices.com[4] = dir.filePath(QStringLiteral("no-such-tty"));
    auto d = devices();
    d->openDisplay();
    d->showAmount(DisplayMode::Total, Decimal::fromString(u"85"));
    settle(*d);
    ASSERT_EQ(ui.shown().size(), 1);
    EXPECT_EQ(ui.shown().first().caption, QStringLiteral("提示："));
    EXPECT_EQ(ui.lastText(), QStringLiteral("打开COM5端口(顾显)失败！"));

    // No display set up: nothing opened, nothing shown.
    ui.clear();
    settings.displayModel.clear();
    d = devices();
    d->openDisplay();
    d->showAmount(DisplayMode::Total, Decimal::fromString(u"85"));
    settle(*d);
    EXPECT_TRUE(ui.shown().isEmpty());
}

TEST_F(FrontDeskDevicesTest, AnnouncementsKeepTheirOrderAndSkipZero)
{
    auto d = devices();
    // Leaving the received box after 100 paid with 15 change.
    d->announce(QStringLiteral("收款"), Decimal::fromString(u"100"));
    d->announce(QStringLiteral("找零"), Decimal::fromString(u"15"));
    d->announce(QStringLiteral("找零"), Decimal()); // no change: nothing
    d->announce(QStringLiteral("总计"), Decimal::fromString(u"-0.5"));
    settle(*d);
    EXPECT_EQ(log->played().join(u' '), QStringLiteral("收款 壹 佰 元 整 找零 壹 拾 伍 元 整 总计 负 伍 角"));
    EXPECT_FALSE(log->playedOnCallerThread);
}

TEST_F(FrontDeskDevicesTest, DrawerOnTheUsbChannelWithoutHoldingTheCaller)
{
    settings.drawer.devices.usb = {dir.filePath(QStringLiteral("lp0")), tty.slavePath(),
                                   dir.filePath(QStringLiteral("gone"))};
    settings.drawer.baud = QStringLiteral("19200");
    QFile(settings.drawer.devices.usb[0]).open(QIODevice::WriteOnly);
    const QByteArray seven = QByteArray::fromHex("1b70006496");

    settings.drawer.channel = QStringLiteral("USB1");
    QList<bool> done;
    auto d = devices();
    QObject::connect(d.get(), &FrontDeskDevices::drawerDone, [&](bool opened) { done << opened; });
    d->openDrawer();
    settle(*d);
    EXPECT_EQ(done, QList<bool>{true});
    QFile printer(settings.drawer.devices.usb[0]);
    ASSERT_TRUE(printer.open(QIODevice::ReadOnly));
    EXPECT_EQ(printer.readAll(), seven);

    // A USB serial adapter (the port is closed again after the command, and
    // with it go its line settings; the display test reads a baud rate).
    settings.drawer.channel = QStringLiteral("USB2");
    d = devices();
    d->openDrawer();
    settle(*d);
    EXPECT_EQ(tty.read(seven.size()), seven);
    EXPECT_TRUE(ui.shown().isEmpty());

    // A printer that is not there.
    settings.drawer.channel = QStringLiteral("USB3");
    d = devices();
    QObject::connect(d.get(), &FrontDeskDevices::drawerDone, [&](bool opened) { done << opened; });
    d->openDrawer();
    settle(*d);
    EXPECT_EQ(done, (QList<bool>{true, false}));
    EXPECT_EQ(ui.lastText(), QStringLiteral("打印机联机失败！"));
    EXPECT_EQ(ui.shown().last().caption, QStringLiteral("提示"));
}

TEST(ShippedSounds, EveryWordAndCapitalHasAFileThatDecodes)
{
    // The characters of amounts of every shape, the negative sign included.
    QSet<QString> names{QStringLiteral("总计"), QStringLiteral("收款"), QStringLiteral("找零")};
    for (const char* amount : {"0.05", "1234567890.12", "-10.5", "100000", "1001", "987654321.09", "20000000000"})
        for (const QChar c : amountInWords(Decimal::fromString(QString::fromLatin1(amount))))
            names.insert(QString(c));
    EXPECT_EQ(names.size(), 3 + 10 + 8 + 2);

    const QString sox = QStandardPaths::findExecutable(QStringLiteral("sox"));
    ASSERT_FALSE(sox.isEmpty()) << "sox is missing (scripts/setup installs it)";
    const QDir folder(shippedSounds());
    for (const QString& name : names) {
        const QString file = folder.filePath(name + QStringLiteral(".wav"));
        ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
        // Decoded whole to 16 kHz mono; stat reports the length in seconds.
        QProcess p;
        p.start(sox, {file, QStringLiteral("-n"), QStringLiteral("stat")});
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitCode(), 0) << file.toStdString() << p.readAllStandardError().toStdString();
        const QString report = QString::fromLocal8Bit(p.readAllStandardError());
        const QStringList lengthLine = report.split(u'\n').filter(QStringLiteral("Length (seconds)"));
        ASSERT_EQ(lengthLine.size(), 1) << report.toStdString();
        const double seconds = lengthLine.first().section(u':', 1).trimmed().toDouble();
        EXPECT_GT(seconds, 0.05) << file.toStdString();
        EXPECT_LT(seconds, 2.0) << file.toStdString();

        QProcess info;
        info.start(sox, {QStringLiteral("--i"), QStringLiteral("-r"), file});
        ASSERT_TRUE(info.waitForFinished(10000));
        EXPECT_EQ(info.readAllStandardOutput().trimmed(), QByteArray("16000")) << file.toStdString();
    }
}

} // namespace
