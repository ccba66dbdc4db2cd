/*
 * Sends one block of bytes through a serial port opened for just this call, returning once the
 * port object reports nothing left to write. Failures leave as a DeviceError, and the port, a
 * local object, is closed on that way too.
 */
#include "platform/SerialLink.h"

#include "platform/IoFailure.h"
#include "platform/ReceiptPort.h"

#include <QSerialPort>

namespace lc {

namespace {
// Limits a single wait for progress, not the whole transfer.
constexpr int kWriteTimeoutMs = 3000;
}

void SerialLink::send(const QString& device, qint32 baud, const QByteArray& bytes)
{
    if (baud <= 0)
        throw DeviceError(QStringLiteral("波特率[%1]无效。").arg(baud));
    QSerialPort port;
    port.setPortName(device);
    if (!port.open(QIODevice::ReadWrite))
        throw DeviceError(serialPortFailureText(port));
    if (!port.setBaudRate(baud) || !port.setDataBits(QSerialPort::Data8) || !port.setParity(QSerialPort::NoParity)
        || !port.setStopBits(QSerialPort::OneStop) || !port.setFlowControl(QSerialPort::NoFlowControl))
        throw DeviceError(serialPortFailureText(port));
    qint64 written = 0;
    // write() may take fewer bytes than offered, so the rest is offered again.
    while (written < bytes.size()) {
        const qint64 n = port.write(bytes.constData() + written, bytes.size() - written);
        if (n < 0)
            throw DeviceError(serialPortFailureText(port));
        written += n;
    }
    while (port.bytesToWrite() > 0) {
        if (!port.waitForBytesWritten(kWriteTimeoutMs))
            throw DeviceError(serialPortFailureText(port));
    }
    port.flush();
    port.close();
}

} // namespace lc
