#pragma once

#include <QByteArray>
#include <QString>

// A serial device used the way the station's small devices need it (cash
// drawer, customer display): open at a baud rate with 8 data bits, no parity,
// one stop bit and no flow control, send bytes, close.
namespace lc {

class SerialLink {
public:
    // Sends the bytes and waits until they have left (at most a few
    // seconds). Throws DeviceError (platform/ReceiptPort.h) with the system's
    // text when the device cannot be opened, takes no such baud rate, or the
    // bytes cannot be written.
    static void send(const QString& device, qint32 baud, const QByteArray& bytes);
};

} // namespace lc
