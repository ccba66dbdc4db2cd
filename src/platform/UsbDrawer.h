#pragma once

#include "platform/PortDevices.h"

#include <QByteArray>
#include <QLibrary>
#include <QString>

#include <memory>

namespace lc {

// The USB cash drawer's port: load it, then for the channel name ("USB1"):
// is the printer connected, send the drawer command. Two kinds: the device
// files of the station's USB channels (the default) and a vendor port
// library named in the station's settings.
class UsbDrawerPort {
public:
    virtual ~UsbDrawerPort() = default;
    // False (with errorString()) when the port cannot be used at all.
    virtual bool load() = 0;
    virtual QString errorString() const = 0;
    virtual int getUsbPort() = 0;
    virtual bool isConnect(const QString& channel) = 0;
    // Throws DeviceError (platform/ReceiptPort.h) when the bytes could not
    // be sent and the port can tell.
    virtual void sendData(const QString& channel, const QByteArray& bytes) = 0;
};

// The port of the station's settings: the library `devices.usbLibrary` when
// one is named, else the device files `devices.usb`. `baud` is used when a
// channel's device is a serial port (a USB serial adapter).
std::unique_ptr<UsbDrawerPort> makeUsbDrawerPort(const PortDevices& devices, qint32 baud);

// The device files USB1..USB3. A channel is connected when its device
// exists and opens for writing; the command is appended to a printer's
// device file, or sent at the baud rate when the device is a terminal.
class UsbDevicePort : public UsbDrawerPort {
public:
    UsbDevicePort(const PortDevices& devices, qint32 baud);
    bool load() override { return true; }
    QString errorString() const override { return {}; }
    int getUsbPort() override { return 0; }
    bool isConnect(const QString& channel) override;
    void sendData(const QString& channel, const QByteArray& bytes) override;

private:
    PortDevices m_devices;
    qint32 m_baud;
};

// A vendor port library of the USB cash drawer, loaded at run time. A library of this
// kind exports, with C linkage:
//   int           GetUSBPort(void);
//   unsigned char IsConnect(const char* port);               // non-zero: connected
//   int           SendData(const char* port, const unsigned char* data, int length);
//   int           GetCOMMax(void);
//   int           GetLPTMax(void);
//   int           ClosePort(const char* port);
// Port names are passed as zero-terminated GBK text. The first three are
// required; the others are looked up but never called.
class UsbPortLibrary : public UsbDrawerPort {
public:
    // `path` empty: libPortApi.so in the program's folder.
    explicit UsbPortLibrary(const QString& path = {});
    ~UsbPortLibrary();
    UsbPortLibrary(const UsbPortLibrary&) = delete;
    UsbPortLibrary& operator=(const UsbPortLibrary&) = delete;

    static QString defaultPath();

    // Loads the library and binds the entry points; false (with
    // errorString()) when it cannot be loaded or lacks a required one.
    bool load() override;
    bool isLoaded() const { return m_isConnect != nullptr; }
    QString errorString() const override { return m_error; }
    void unload();

    int getUsbPort() override;
    bool isConnect(const QString& port) override;
    // The library's answer is not examined.
    void sendData(const QString& port, const QByteArray& bytes) override;

private:
    using GetUsbPortFn = int (*)();
    using IsConnectFn = unsigned char (*)(const char*);
    using SendDataFn = int (*)(const char*, const unsigned char*, int);

    QLibrary m_lib;
    QString m_error;
    GetUsbPortFn m_getUsbPort = nullptr;
    IsConnectFn m_isConnect = nullptr;
    SendDataFn m_sendData = nullptr;
};

} // namespace lc
