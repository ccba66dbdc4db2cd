#pragma once

#include "platform/PortDevices.h"

#include <QByteArray>
#include <QString>

#include <memory>

// The customer-facing pole display of eight digits on a serial port. Two
// command families are known, chosen by the display's model name; the port
// is opened at the model's baud rate (8N1) and keeps open until closed.
namespace lc {

enum class DisplayFamily { None, Led8, Lanpos };

// What an amount is shown as: the indicator lit beside it.
enum class DisplayMode { Plain = 1, Total = 2, Received = 3, Change = 4, Clear = 5 };

// LED8: every model whose name occurs within "DIY PD-LED8,VT-LED8CV,HK-VC110";
// LANPOS: "LANPOS IC-851"; anything else (an empty name too): None.
DisplayFamily displayFamily(const QString& model);
// 2400 for a name within "DIY PD-LED8,VT-LED8CV", 9600 within
// "LANPOS IC-851,HK-VC110", otherwise 0.
int displayBaud(const QString& model);
// The eight characters shown for an amount written with two decimals
// ("85.00", "-3.50"): its last eight characters at most.
QByteArray displayAmountText(const QString& amountWithTwoDecimals);
// The bytes that show an amount in a mode (empty for the family None).
QByteArray displayBytes(DisplayFamily family, DisplayMode mode, const QString& amountWithTwoDecimals);

// How bytes reach a display: open a port at a baud rate, send, close.
class DisplayLink {
public:
    virtual ~DisplayLink() = default;
    virtual bool open(const QString& device, int baud) = 0;
    virtual void send(const QByteArray& bytes) = 0;
    virtual void close() = 0;
};

// The serial-port link (Qt SerialPort, 8N1, no flow control). A send waits
// until the bytes have left, at most a second; a display that stops
// answering just shows nothing new.
class SerialDisplayLink : public DisplayLink {
public:
    SerialDisplayLink();
    ~SerialDisplayLink() override;
    bool open(const QString& device, int baud) override;
    void send(const QByteArray& bytes) override;
    void close() override;

private:
    struct Port;
    std::unique_ptr<Port> m_port;
};

// One display as a station has it set up: its model ([Public] GXType) and
// port name ([Public] GXPort, "COM1".."COM8", led to a device by the
// station's port list). Not thread-safe: use it from one thread.
class CustomerDisplay {
public:
    CustomerDisplay(const QString& model, const QString& port, const PortDevices& devices,
                    std::unique_ptr<DisplayLink> link = nullptr);
    ~CustomerDisplay();

    // Whether the station has a display at all (model and port both set).
    bool isConfigured() const;
    // Opens the port when configured and not open yet. False when the
    // display is configured but could not be opened (the port name maps to
    // no device, or the device would not open); see openFailureText().
    bool open();
    bool isOpen() const { return m_open; }
    // "打开" + port + "端口(顾显)失败！"
    QString openFailureText() const;
    // Sends the amount in a mode; nothing while the display is not open.
    void show(DisplayMode mode, const QString& amountWithTwoDecimals);
    void close();

private:
    QString m_model;
    QString m_port;
    PortDevices m_devices;
    std::unique_ptr<DisplayLink> m_link;
    bool m_open = false;
};

} // namespace lc
