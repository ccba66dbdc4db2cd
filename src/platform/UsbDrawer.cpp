#include "platform/UsbDrawer.h"

#include "platform/GbkCodec.h"

#include <QCoreApplication>
#include <QDir>

namespace lc {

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
        m_error = m_lib.errorString();
        return false;
    }
    m_getUsbPort = reinterpret_cast<GetUsbPortFn>(m_lib.resolve("GetUSBPort"));
    auto isConnect = reinterpret_cast<IsConnectFn>(m_lib.resolve("IsConnect"));
    m_sendData = reinterpret_cast<SendDataFn>(m_lib.resolve("SendData"));
    if (!m_getUsbPort || !isConnect || !m_sendData) {
        m_error = QStringLiteral("%1 lacks GetUSBPort, IsConnect or SendData").arg(m_lib.fileName());
        unload();
        return false;
    }
    m_isConnect = isConnect;
    return true;
}

void UsbPortLibrary::unload()
{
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

bool UsbPortLibrary::sendData(const QString& port, const QByteArray& bytes)
{
    if (!m_sendData)
        return false;
    const QByteArray name = toGbk(port);
    m_sendData(name.constData(), reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()));
    return true;
}

} // namespace lc
