/*
 * Shows amounts on a customer display attached to a serial port. The model name decides two
 * separate things: the command family, from which displayBytes builds the byte sequence, and the
 * baud rate, with which CustomerDisplay opens its link. show() sends nothing until open() has
 * succeeded, and it reports no result. SerialDisplayLink is the link used when the constructor is
 * given none.
 */
#include "platform/CustomerDisplay.h"

#include "platform/ReceiptPort.h"

#include <QSerialPort>

namespace lc {

namespace {

// Family and speed are listed separately because they do not coincide: HK-VC110 takes the LED8
// commands but runs at 9600 baud. A new model needs an entry in both groups.
const QString kLed8Models = QStringLiteral("DIY PD-LED8,VT-LED8CV,HK-VC110");
const QString kLanposModel = QStringLiteral("LANPOS IC-851");
const QString kSlowModels = QStringLiteral("DIY PD-LED8,VT-LED8CV");
const QString kFastModels = QStringLiteral("LANPOS IC-851,HK-VC110");
constexpr int kAmountWidth = 8;
constexpr int kSendTimeoutMs = 1000;

QByteArray bytes(std::initializer_list<unsigned char> list)
{
    QByteArray b;
    for (unsigned char c : list)
        b.append(char(c));
    return b;
}

// ESC "QA" amount CR: writes the amount.
QByteArray writeAmount(const QString& amount)
{
    return bytes({0x1B, 0x51, 0x41}) + displayAmountText(amount) + bytes({0x0D});
}

} // namespace

DisplayFamily displayFamily(const QString& model)
{
    // contains() searches for a substring, and an empty text is found in any string, so an empty
    // model must be sorted out first.
    if (model.isEmpty())
        return DisplayFamily::None;
    if (kLed8Models.contains(model))
        return DisplayFamily::Led8;
    if (model == kLanposModel)
        return DisplayFamily::Lanpos;
    return DisplayFamily::None;
}

int displayBaud(const QString& model)
{
    if (model.isEmpty())
        return 0;
    if (kSlowModels.contains(model))
        return 2400;
    if (kFastModels.contains(model))
        return 9600;
    return 0;
}

// Keeps the last eight characters, so the decimals stay: "12.50" passes whole, while "123456.78"
// becomes "23456.78".
QByteArray displayAmountText(const QString& amountWithTwoDecimals)
{
    const QString text = amountWithTwoDecimals.trimmed();
    return text.right(kAmountWidth).toLatin1();
}

QByteArray displayBytes(DisplayFamily family, DisplayMode mode, const QString& amount)
{
    switch (family) {
    case DisplayFamily::None:
        return {};
    case DisplayFamily::Led8:
        switch (mode) {
        case DisplayMode::Total:
            // The amount comes first, then ESC "s" and a digit for the indicator. A total of 12.50
            // is sent as 1B 51 41, "12.50", 0D, 1B 73 32.
            return writeAmount(amount) + bytes({0x1B, 0x73, 0x32});
        case DisplayMode::Received:
            return writeAmount(amount) + bytes({0x1B, 0x73, 0x33});
        case DisplayMode::Change:
            return writeAmount(amount) + bytes({0x1B, 0x73, 0x34});
        case DisplayMode::Clear:
            return bytes({0x0C});
        case DisplayMode::Plain:
            return writeAmount(amount);
        }
        break;
    case DisplayFamily::Lanpos:
        // ESC FF ESC "s" n m: indicator n (02 total, 05 change) on (01) or off (00).
        switch (mode) {
        case DisplayMode::Total:
            // Switches one indicator on and the other off, since the one from the previous step
            // would otherwise stay lit.
            return bytes({0x1B, 0x0C, 0x1B, 0x73, 0x02, 0x01, 0x1B, 0x0C, 0x1B, 0x73, 0x05, 0x00}) + writeAmount(amount);
        case DisplayMode::Change:
            return bytes({0x1B, 0x0C, 0x1B, 0x73, 0x05, 0x01, 0x1B, 0x0C, 0x1B, 0x73, 0x02, 0x00}) + writeAmount(amount);
        // No indicator command is sent in these modes, so the lamps stay as the last total or
        // change left them.
        case DisplayMode::Received:
        case DisplayMode::Clear:
        case DisplayMode::Plain:
            return writeAmount(amount);
        }
        break;
    }
    return {};
}

// --- the serial link ---------------------------------------------------------------------------

struct SerialDisplayLink::Port {
    QSerialPort serial;
};

SerialDisplayLink::SerialDisplayLink() = default;

SerialDisplayLink::~SerialDisplayLink()
{
    close();
}

bool SerialDisplayLink::open(const QString& device, int baud)
{
    // The old connection is dropped first, even if the new settings turn out to be unusable.
    close();
    // displayBaud gives 0 for an unknown model, which ends here.
    if (baud <= 0)
        return false;
    auto port = std::make_unique<Port>();
    port->serial.setPortName(device);
    if (!port->serial.open(QIODevice::ReadWrite))
        return false;
    // Set on the open port, so a setting the driver refuses is noticed. On failure the local
    // object is destroyed, and that closes the port again.
    if (!port->serial.setBaudRate(baud) || !port->serial.setDataBits(QSerialPort::Data8)
        || !port->serial.setParity(QSerialPort::NoParity) || !port->serial.setStopBits(QSerialPort::OneStop)
        || !port->serial.setFlowControl(QSerialPort::NoFlowControl))
        return false;
    m_port = std::move(port);
    return true;
}

void SerialDisplayLink::send(const QByteArray& data)
{
    if (!m_port || data.isEmpty())
        return;
    m_port->serial.write(data);
    // write() only fills a buffer, so the bytes are pushed out here without relying on an event
    // loop. A wait of 1000 ms without progress ends the loop, so a dead display cannot block the
    // caller for good.
    while (m_port->serial.bytesToWrite() > 0) {
        if (!m_port->serial.waitForBytesWritten(kSendTimeoutMs))
            break;
    }
}

void SerialDisplayLink::close()
{
    if (m_port) {
        m_port->serial.close();
        m_port.reset();
    }
}

// --- the display -------------------------------------------------------------------------------

CustomerDisplay::CustomerDisplay(const QString& model, const QString& port, const PortDevices& devices,
                                 std::unique_ptr<DisplayLink> link)
    : m_model(model.trimmed()), m_port(port.trimmed()), m_devices(devices), m_link(std::move(link))
{
    // A caller may pass its own link; without one the real serial port is used.
    if (!m_link)
        m_link = std::make_unique<SerialDisplayLink>();
}

CustomerDisplay::~CustomerDisplay()
{
    close();
}

bool CustomerDisplay::isConfigured() const
{
    return !m_model.isEmpty() && !m_port.isEmpty();
}

bool CustomerDisplay::open()
{
    if (!isConfigured())
        return false;
    // A repeated call keeps the existing connection.
    if (m_open)
        return true;
    // Only the names COM1..COM8 lead anywhere: the station's list says which
    // device each of them is.
    const auto device = comDevice(m_devices, m_port);
    if (!device)
        return false;
    // m_open follows the link's result, so after a failure show() stays silent and open() can be
    // tried again.
    m_open = m_link->open(*device, displayBaud(m_model));
    return m_open;
}

QString CustomerDisplay::openFailureText() const
{
    return QStringLiteral("打开") + m_port + QStringLiteral("端口(顾显)失败！");
}

void CustomerDisplay::show(DisplayMode mode, const QString& amountWithTwoDecimals)
{
    if (!m_open)
        return;
    m_link->send(displayBytes(displayFamily(m_model), mode, amountWithTwoDecimals));
}

void CustomerDisplay::close()
{
    if (m_open) {
        m_link->close();
        m_open = false;
    }
}

} // namespace lc
