/*
 * Sends cash drawer commands through one of two interchangeable ports, chosen from the station's
 * settings: device files written directly, or functions bound from a vendor library at run time.
 * The device-file port keeps nothing open between calls; it looks up the channel and probes the
 * device afresh each time. The library port needs a successful load() first: until then its
 * queries answer 0 or false and sendData() returns without sending.
 */
#include "platform/UsbDrawer.h"

#include "platform/GbkCodec.h"
#include "platform/ReceiptPort.h"
#include "platform/SerialLink.h"
#include "platform/IoFailure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace lc {

namespace {

enum class DeviceKind { Missing, File, Terminal };

// Whether an existing device file opens for writing, and whether it is a
// terminal (a serial port). Opened without waiting, without creating
// anything and without becoming the controlling terminal, then closed.
DeviceKind deviceKind(const QString& device)
{
    const int fd = ::open(QFile::encodeName(device).constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // Any failed open counts as Missing, so a device that exists but denies writing looks the same
    // as an absent one.
    if (fd < 0)
        return DeviceKind::Missing;
    const bool tty = ::isatty(fd) == 1;
    ::close(fd);
    return tty ? DeviceKind::Terminal : DeviceKind::File;
}

} // namespace

std::unique_ptr<UsbDrawerPort> makeUsbDrawerPort(const PortDevices& devices, qint32 baud)
{
    // A setting of blanks only trims to empty and so selects the device files.
    if (!devices.usbLibrary.trimmed().isEmpty())
        return std::make_unique<UsbPortLibrary>(devices.usbLibrary);
    return std::make_unique<UsbDevicePort>(devices, baud);
}

UsbDevicePort::UsbDevicePort(const PortDevices& devices, qint32 baud)
    : m_devices(devices), m_baud(baud)
{
}

bool UsbDevicePort::isConnect(const QString& channel)
{
    const auto device = usbDevice(m_devices, channel);
    return device && deviceKind(*device) != DeviceKind::Missing;
}

void UsbDevicePort::sendData(const QString& channel, const QByteArray& bytes)
{
    const auto device = usbDevice(m_devices, channel);
    const QString failed = QStringLiteral("未能打开") + channel + QStringLiteral("端口！");
    if (!device)
        throw DeviceError(failed);
    // Missing takes this branch too, which leaves a device that did not open to writeToDeviceFile.
    if (deviceKind(*device) != DeviceKind::Terminal) {
        writeToDeviceFile(*device, channel, bytes);
        return;
    }
    try {
        SerialLink::send(*device, m_baud, bytes);
    } catch (const DeviceError& e) {
        // For USB1 the message is "未能打开USB1端口！", a line break, then the serial link's own reason.
        throw DeviceError(failed + QLatin1Char('\n') + e.message());
    }
}

UsbPortLibrary::UsbPortLibrary(const QString& path)
{
    m_lib.setFileName(path.trimmed().isEmpty() ? defaultPath() : path.trimmed());
}

UsbPortLibrary::~UsbPortLibrary()
{
    unload();
}

QString UsbPortLibrary::defaultPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libPortApi.so"));
}

bool UsbPortLibrary::load()
{
    unload();
    if (!m_lib.load()) {
        m_error = libraryFailureText(m_lib);
        return false;
    }
    m_getUsbPort = reinterpret_cast<GetUsbPortFn>(m_lib.resolve("GetUSBPort"));
    auto isConnect = reinterpret_cast<IsConnectFn>(m_lib.resolve("IsConnect"));
    m_sendData = reinterpret_cast<SendDataFn>(m_lib.resolve("SendData"));
    if (!m_getUsbPort || !isConnect || !m_sendData) {
        m_error = QStringLiteral("动态库[%1]中缺少[GetUSBPort]、[IsConnect]或[SendData]函数").arg(m_lib.fileName());
        unload();
        return false;
    }
    // Set only once all three functions are found, because isLoaded() tests this pointer alone.
    m_isConnect = isConnect;
    return true;
}

void UsbPortLibrary::unload()
{
    // The pointers lead into the library's code and would dangle after it is unloaded, so they are
    // cleared first.
    m_getUsbPort = nullptr;
    m_isConnect = nullptr;
    m_sendData = nullptr;
    if (m_lib.isLoaded())
        m_lib.unload();
}

int UsbPortLibrary::getUsbPort()
{
    return m_getUsbPort ? m_getUsbPort() : 0;
}

bool UsbPortLibrary::isConnect(const QString& port)
{
    if (!m_isConnect)
        return false;
    const QByteArray name = toGbk(port);
    return m_isConnect(name.constData()) != 0;
}

void UsbPortLibrary::sendData(const QString& port, const QByteArray& bytes)
{
    if (!m_sendData)
        return;
    const QByteArray name = toGbk(port);
    // The length goes along with the data, so zero bytes inside a command do not end it.
    m_sendData(name.constData(), reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()));
}

} // namespace lc
