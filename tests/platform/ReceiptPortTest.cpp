// Receipt printer ports: only the known port names reach a device, the
// device files get the bytes as sent, and the "驱动" port hands a raw job to
// lp (a fake program here) without a shell.
#include "platform/ReceiptPort.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lc;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    // Without the execute bit the fake lp could not be started; the owner's bit is added to the
    // permissions the file already has.
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

class ReceiptPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The third entry is empty, which gives LPT3 no device. The two others are paths only: the
        // files do not exist until a test creates them.
        devices.lpt = {dir.filePath(QStringLiteral("lp0")), dir.filePath(QStringLiteral("lp1")), QString()};
        devices.lpProgram = dir.filePath(QStringLiteral("lp"));
    }
    // A fake lp that records its arguments and the job, then exits with `code`.
    void fakeLp(int code, const char* complaint = "")
    {
        // The script writes its arguments one per line to "args" and its standard input to "job",
        // replacing the earlier record on each run. The complaint is placed between single quotes,
        // so it must not contain one itself.
        const QByteArray script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + dir.filePath(QStringLiteral("args")).toUtf8()
                                  + "'\ncat > '" + dir.filePath(QStringLiteral("job")).toUtf8() + "'\nprintf '%s' '"
                                  + complaint + "' >&2\nexit " + QByteArray::number(code) + "\n";
        writeFile(devices.lpProgram, script, true);
    }
    QTemporaryDir dir;
    PortDevices devices;
};

TEST_F(ReceiptPortTest, OnlyKnownPortNamesMapToTheirDevices)
{
    // The list counts from zero, so entry 2 is COM3.
    devices.com[2] = QStringLiteral("/dev/pts/7");
    // " lpt2 " shows that case and outer spaces do not matter. "LPT12" must not pass as LPT1 with
    // something after it, and a path is refused even when it ends in a valid name.
    struct Case {
        const char* port;
        const char* device; // "" = refused
    } const cases[] = {
        {"LPT1", "lp0"}, {" lpt2 ", "lp1"}, {"LPT3", ""},       {"LPT4", ""},   {"LPT0", ""},
        {"LPT", ""},     {"LPT12", ""},     {"/etc/passwd", ""}, {"../LPT1", ""}, {"COM1", ""},
    };
    for (const Case& c : cases) {
        const auto got = lptDevice(devices, QString::fromUtf8(c.port));
        if (*c.device)
            EXPECT_EQ(got, dir.filePath(QString::fromUtf8(c.device))) << c.port;
        else
            EXPECT_FALSE(got.has_value()) << c.port;
    }
    EXPECT_EQ(comDevice(devices, QStringLiteral("COM3")), QStringLiteral("/dev/pts/7"));
    // SetUp leaves the serial entries alone, so this is the built-in device for COM1.
    EXPECT_EQ(comDevice(devices, QStringLiteral("com1")), QStringLiteral("/dev/ttyS0"));
    EXPECT_FALSE(comDevice(devices, QStringLiteral("COM9")).has_value());
    EXPECT_FALSE(comDevice(devices, QStringLiteral("LPT1")).has_value());
}

TEST_F(ReceiptPortTest, LptWritesAppendToAnExistingDeviceOnly)
{
    // The port file has to exist first, because writing to a port does not create it.
    writeFile(devices.lpt[0], {});
    // The literal is split because "\x26A" would be read as one longer hex escape. The lengths are
    // explicit: 5 bytes here and 3 in the next job, 8 together when the second is appended and
    // does not overwrite.
    writeToPrinterPort(devices, QStringLiteral("LPT1"), QByteArray("\x1C\x26" "A\r\n", 5));
    writeToPrinterPort(devices, QStringLiteral("LPT1"), QByteArray("\x1B\x70\x07", 3));
    EXPECT_EQ(readAll(devices.lpt[0]), QByteArray("\x1C\x26" "A\r\n\x1B\x70\x07", 8));

    // A missing device is not created as a plain file.
    try {
        writeToPrinterPort(devices, QStringLiteral("LPT2"), "x");
        FAIL() << "no error";
    } catch (const DeviceError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("未能打开LPT2端口！"));
    }
    EXPECT_FALSE(QFile::exists(devices.lpt[1]));
    for (const char* port : {"LPT3", "LPT9", "/tmp/x"}) {
        try {
            writeToPrinterPort(devices, QString::fromUtf8(port), "x");
            ADD_FAILURE() << port;
        } catch (const DeviceError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("未能打开%1端口！").arg(QString::fromUtf8(port)));
        }
    }
}

TEST_F(ReceiptPortTest, RawJobGoesToLpThroughStandardInput)
{
    fakeLp(0);
    const QByteArray job("\x1C\x26\xC9\xCC\xC6\xB7\r\n\x1C\x2E", 10); // "商品" in GBK
    sendRawPrintJob(devices, QStringLiteral("Receipt_1"), job);
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("job"))), job);
    // The "--" ends the options, and with no file name after it lp takes the job from standard
    // input.
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("args"))), QByteArray("-s\n-o\nraw\n-d\nReceipt_1\n--\n"));

    // No name: the default printer.
    sendRawPrintJob(devices, QString(), "x");
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("args"))), QByteArray("-s\n-o\nraw\n--\n"));
}

TEST_F(ReceiptPortTest, RawJobFailuresNameTheReason)
{
    const QString failed = QStringLiteral("没有正确安装打印机驱动程序！");
    // Returns the message of the error, or an empty string if nothing was thrown, which then fails
    // the comparisons below.
    const auto error = [&](const QString& printer) {
        try {
            sendRawPrintJob(devices, printer, "x");
        } catch (const DeviceError& e) {
            return e.message();
        }
        return QString();
    };
    fakeLp(1, "lp: The printer or class does not exist.");
    // What lp wrote to its error output follows the general message on a new line.
    EXPECT_EQ(error(QStringLiteral("Nope")), failed + QStringLiteral("\nlp: The printer or class does not exist."));

    // Names that are no printer names never reach lp.
    QFile::remove(dir.filePath(QStringLiteral("args")));
    for (const char* name : {"a b", "-o", "a/b", "x;rm -rf ~", "a#1"}) {
        EXPECT_TRUE(error(QString::fromUtf8(name)).startsWith(failed)) << name;
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("args"))));

    devices.lpProgram = dir.filePath(QStringLiteral("no-such-lp"));
    // An empty printer name is valid and means the default printer, so this call gets as far as
    // starting the program and fails there.
    EXPECT_TRUE(error({}).startsWith(failed + QStringLiteral("\n找不到打印程序")));
}

} // namespace
