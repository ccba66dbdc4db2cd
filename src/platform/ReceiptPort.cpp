/*
 * Sends bytes to receipt printers and drawers by two routes: straight into a device file, or
 * through the lp program as a raw job. Port names are first turned into an index into the
 * PortDevices arrays, so a name outside the known ranges yields no path. The lookups answer
 * nullopt, while the sending functions report failure by throwing DeviceError with the text to
 * show.
 */
#include "platform/ReceiptPort.h"

#include "platform/IoFailure.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace lc {

namespace {

// The 1-based number of a port name "<prefix><n>" with n in 1..max.
std::optional<int> portNumber(const QString& port, QLatin1String prefix, int max)
{
    // " lpt2 " is trimmed to "lpt2", four characters for a three-letter prefix, and gives 2.
    // "LPT10" fails on its length, so max can be 9 at most.
    const QString p = port.trimmed();
    if (p.size() != prefix.size() + 1 || !p.startsWith(prefix, Qt::CaseInsensitive))
        return std::nullopt;
    const QChar digit = p.back();
    if (digit < QLatin1Char('1') || digit > QLatin1Char('0' + max))
        return std::nullopt;
    return digit.unicode() - '0';
}

QString openFailed(const QString& port)
{
    return QStringLiteral("未能打开") + port + QStringLiteral("端口！");
}

// Applied to the start and to the finish of lp separately.
constexpr int kLpTimeoutMs = 30000;

} // namespace

// The limit passed to portNumber() must equal the array's size, here and in the two functions
// below, because n - 1 indexes it unchecked. A blank setting counts as no device.
std::optional<QString> lptDevice(const PortDevices& devices, const QString& port)
{
    const auto n = portNumber(port, QLatin1String("LPT"), 3);
    if (!n || devices.lpt[*n - 1].trimmed().isEmpty())
        return std::nullopt;
    return devices.lpt[*n - 1].trimmed();
}

std::optional<QString> comDevice(const PortDevices& devices, const QString& port)
{
    const auto n = portNumber(port, QLatin1String("COM"), 8);
    if (!n || devices.com[*n - 1].trimmed().isEmpty())
        return std::nullopt;
    return devices.com[*n - 1].trimmed();
}

std::optional<QString> usbDevice(const PortDevices& devices, const QString& port)
{
    const auto n = portNumber(port, QLatin1String("USB"), 3);
    if (!n || devices.usb[*n - 1].trimmed().isEmpty())
        return std::nullopt;
    return devices.usb[*n - 1].trimmed();
}

void writeToPrinterPort(const PortDevices& devices, const QString& port, const QByteArray& bytes)
{
    const auto device = lptDevice(devices, port);
    if (!device)
        throw DeviceError(openFailed(port));
    writeToDeviceFile(*device, port, bytes);
}

void writeToDeviceFile(const QString& device, const QString& port, const QByteArray& bytes)
{
    QFile f(device);
    // Append: a device ignores it, and a plain file standing in for a
    // printer keeps everything sent to it.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly | QIODevice::Unbuffered))
        throw DeviceError(openFailed(port));
    // A short write is a failure too. Bytes the device took before it stay sent, so a retry may
    // repeat output.
    if (f.write(bytes) != bytes.size() || !f.flush())
        throw DeviceError(openFailed(port) + QLatin1Char('\n') + fileFailureText(f));
}

bool isValidPrinterName(const QString& name)
{
    if (name.isEmpty() || name.size() > 127 || name.startsWith(QLatin1Char('-')))
        return false;
    for (const QChar c : name) {
        // Codes up to 0x20 cover the blank and the control characters. The leading '-' is refused
        // above because lp could take such a name for an option.
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || c == QLatin1Char('/') || c == QLatin1Char('#')
            || c == QLatin1Char('\\') || c == QLatin1Char('"') || c == QLatin1Char('\''))
            return false;
    }
    return true;
}

// Checks the name and finds the program before starting anything, then feeds lp and judges it by
// its exit.
void sendRawPrintJob(const PortDevices& devices, const QString& printer, const QByteArray& bytes)
{
    const QString failed = QStringLiteral("没有正确安装打印机驱动程序！");
    const QString name = printer.trimmed();
    if (!name.isEmpty() && !isValidPrinterName(name))
        throw DeviceError(failed + QLatin1Char('\n') + QStringLiteral("打印机名称[%1]无效。").arg(name));
    QString program = devices.lpProgram.trimmed();
    if (program.isEmpty())
        program = QStringLiteral("lp");
    if (!QFileInfo(program).isAbsolute())
        program = QStandardPaths::findExecutable(program);
    // The message shows the configured name, since program is empty after a failed PATH search.
    if (program.isEmpty() || !QFileInfo(program).isExecutable())
        throw DeviceError(failed + QLatin1Char('\n')
                          + QStringLiteral("找不到打印程序[%1]。").arg(devices.lpProgram.trimmed()));

    QStringList args{QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("raw")};
    // Without -d, lp picks the default printer itself.
    if (!name.isEmpty())
        args << QStringLiteral("-d") << name;
    args << QStringLiteral("--");  // nothing after this is an option
    QProcess lp;
    lp.setProgram(program);
    lp.setArguments(args);
    lp.start(QIODevice::ReadWrite);
    if (!lp.waitForStarted(kLpTimeoutMs))
        throw DeviceError(failed + QLatin1Char('\n') + processFailureText(lp));
    lp.write(bytes);
    // lp is given no file names and reads standard input to its end; without closing the channel
    // it would wait for more until the time-out.
    lp.closeWriteChannel();
    if (!lp.waitForFinished(kLpTimeoutMs)) {
        lp.kill();
        // Gives the killed process a moment to end before the QProcess is destroyed.
        lp.waitForFinished(1000);
        throw DeviceError(failed + QLatin1Char('\n') + QStringLiteral("打印程序没有响应。"));
    }
    // The exit code means something only after a normal exit, so a crash is tested first.
    if (lp.exitStatus() != QProcess::NormalExit || lp.exitCode() != 0) {
        const QString detail = QString::fromLocal8Bit(lp.readAllStandardError()).trimmed();
        throw DeviceError(detail.isEmpty() ? failed : failed + QLatin1Char('\n') + detail);
    }
}

} // namespace lc
