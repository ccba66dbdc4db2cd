#pragma once

#include <QByteArray>
#include <QLibrary>
#include <QString>

// The USB cash drawer's port library, loaded at run time. A library of this
// kind exports, with C linkage:
//   int           GetUSBPort(void);
//   unsigned char IsConnect(const char* port);               // non-zero: connected
//   int           SendData(const char* port, const unsigned char* data, int length);
//   int           GetCOMMax(void);
//   int           GetLPTMax(void);
//   int           ClosePort(const char* port);
// Port names are passed as zero-terminated GBK text. The first three are
// required; the others are looked up but never called.
namespace lc {

class UsbPortLibrary {
public:
    // `path` empty: libPortApi.so in the program's folder.
    explicit UsbPortLibrary(const QString& path = {});
    ~UsbPortLibrary();
    UsbPortLibrary(const UsbPortLibrary&) = delete;
    UsbPortLibrary& operator=(const UsbPortLibrary&) = delete;

    static QString defaultPath();

    // Loads the library and binds the entry points; false (with
    // errorString()) when it cannot be loaded or lacks a required one.
    bool load();
    bool isLoaded() const { return m_isConnect != nullptr; }
    QString errorString() const { return m_error; }
    void unload();

    int getUsbPort();
    bool isConnect(const QString& port);
    bool sendData(const QString& port, const QByteArray& bytes);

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
