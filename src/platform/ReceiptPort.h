#pragma once

#include "platform/PortDevices.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>
#include <stdexcept>

// Output to receipt printers and cash drawers: the parallel ports LPT1..LPT3
// as configured device files, and raw jobs to a CUPS printer (the "驱动"
// port) through the `lp` program.
namespace lc {

// A device could not be opened or written; message() is the text shown.
class DeviceError : public std::runtime_error {
public:
    explicit DeviceError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// The port name of a receipt format that prints through the printer driver.
inline const QString kDriverPort = QStringLiteral("驱动");

// The device file of "LPT1".."LPT3" (case and surrounding blanks ignored);
// nullopt for any other name or an empty setting.
std::optional<QString> lptDevice(const PortDevices& devices, const QString& port);
// The device file of "COM1".."COM8"; nullopt otherwise.
std::optional<QString> comDevice(const PortDevices& devices, const QString& port);

// The device file of "USB1".."USB3"; nullopt otherwise.
std::optional<QString> usbDevice(const PortDevices& devices, const QString& port);

// Appends the bytes to a device file that exists (a missing device is never
// created as a plain file). Throws DeviceError "未能打开" + port + "端口！"
// (with the system's text when writing fails).
void writeToDeviceFile(const QString& device, const QString& port, const QByteArray& bytes);

// Appends the bytes to the device of an LPT port. The device must exist (a
// missing device is never created as a plain file). Throws DeviceError
// "未能打开" + port + "端口！" when the name is not a known port or the
// device cannot be opened or written.
void writeToPrinterPort(const PortDevices& devices, const QString& port, const QByteArray& bytes);

// Sends the bytes as one raw job to a CUPS printer with `lp -o raw` (no
// shell; the bytes go through standard input). An empty printer name means
// the default printer. Throws DeviceError "没有正确安装打印机驱动程序！"
// (followed by lp's own text when there is one) when the program is missing,
// the name is not a printer name, or lp fails.
void sendRawPrintJob(const PortDevices& devices, const QString& printer, const QByteArray& bytes);

// Whether a text can be a CUPS queue name: 1..127 printable characters
// without blanks, '/', '#', '\\', quotes, and not starting with '-'.
bool isValidPrinterName(const QString& name);

}  // namespace lc
