#include "core/DataModule.h"

#include "core/Interaction.h"
#include "core/SystemLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QThread>

namespace lc {

namespace {
const QString kPublic = QStringLiteral("Public");
}

// ---------------------------------------------------------------------------

QString Branding::brandWord(int brandNo)
{
    switch (brandNo) {
    case 0:
        return QStringLiteral("朔棠");
    case 1:
        return QStringLiteral("澄溪");
    case 2:
        return QStringLiteral("岚川");
    default:
        return {};
    }
}

QString Branding::applicationTitle() const
{
    return productTitle + u'[' + editionLabel + u']';
}

Branding Branding::read(const IniFile& defaultIni)
{
    Branding b;
    b.brandNo = defaultIni.readInteger(kPublic, QStringLiteral("SoftType"), 2);
    if (!b.isValid())
        return b;
    b.productTitle = brandWord(b.brandNo) +
                     defaultIni.readString(kPublic, QStringLiteral("SoftName%1").arg(b.brandNo), defaultProductName());
    b.editionLabel = defaultIni.readString(kPublic, b.brandNo == 1 ? QStringLiteral("VerType1") : QStringLiteral("VerType2"),
                                           defaultEditionName());
    return b;
}

// ---------------------------------------------------------------------------

TFormDM::TFormDM(const ProgramHome& home)
    : m_home(home), m_defaultIni(std::make_unique<IniFile>(home.defaultIni())),
      m_printFormatIni(std::make_unique<IniFile>(home.printFormatIni())), m_branding(Branding::read(*m_defaultIni))
{
    m_state.brandNo = m_branding.brandNo;
}

TFormDM::~TFormDM()
{
    closeAllData();
}

bool TFormDM::isConnected() const
{
    return m_main && m_main->isOpen();
}

db::Database& TFormDM::main()
{
    if (!m_main)
        throw db::DbError(QStringLiteral("没有连接账套数据库！"));
    return *m_main;
}

bool TFormDM::closeMain(int waitMs)
{
    if (!m_main)
        return true;
    m_main->close();
    // Qt closes synchronously; the wait only guards a driver that does not.
    QElapsedTimer clock;
    clock.start();
    while (m_main->isOpen() && clock.elapsed() < waitMs) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
        QThread::msleep(50);
    }
    const bool closed = !m_main->isOpen();
    m_main.reset();
    return closed;
}

void TFormDM::connectMain(const db::ConnectionSpec& spec)
{
    closeMain();
    auto db = std::make_unique<db::Database>(spec);
    db->open();
    // The server shows the station beside the connection, so that one that
    // holds others up (a restore waiting for a table) can be named.
    if (db->kind() == db::DbKind::PostgreSQL && !m_state.hostName.isEmpty())
        db->scalar(QStringLiteral("select set_config('application_name', ?, false)"), {m_state.hostName.left(63)});
    m_main = std::move(db);
}

bool TFormDM::isConnectionFailure(const QString& message)
{
    static const QStringList words = {
        QStringLiteral("连接失败"),
        QStringLiteral("server closed the connection"),
        QStringLiteral("no connection to the server"),
        QStringLiteral("terminating connection"),
        QStringLiteral("connection to server"),
        QStringLiteral("could not connect"),
        QStringLiteral("could not receive data from server"),
        QStringLiteral("could not send data to server"),
        QStringLiteral("Connection refused"),
    };
    for (const QString& w : words)
        if (message.contains(w, Qt::CaseInsensitive))
            return true;
    return false;
}

bool TFormDM::reconnectAfterError(const db::DbError& error, Interaction& ui)
{
    if (!m_main || !isConnectionFailure(error.message()))
        return false;
    const db::ConnectionSpec spec = m_main->spec();
    try {
        if (!closeMain())
            throw db::DbError(QStringLiteral("断开数据库连接超时！"));
        connectMain(spec);
        return true;
    } catch (const db::DbError& e) {
        ui.message(QStringLiteral("错误"), QStringLiteral("重连数据库发生错误：\n") + e.message(), MsgIcon::Error);
        // Keep the description so that a later reconnect can try again.
        m_main = std::make_unique<db::Database>(spec);
        return false;
    }
}

db::Database& TFormDM::registry()
{
    if (!m_registry || !m_registry->isOpen()) {
        auto zt = std::make_unique<db::Database>(db::ConnectionSpec::sqlite(m_home.registryPath()));
        zt->open();
        m_registry = std::move(zt);
    }
    return *m_registry;
}

void TFormDM::closeRegistry()
{
    if (m_registry)
        m_registry->close();
    m_registry.reset();
}

bool TFormDM::isRegistryOpen() const
{
    return m_registry && m_registry->isOpen();
}

void TFormDM::closeAllData()
{
    closeMain();
    closeRegistry();
}

bool TFormDM::isLocalServer(const QString& host, const QString& hostName)
{
    const QString h = host.trimmed();
    if (h.isEmpty() || h.startsWith(u'/') || h.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(h);
    if (!address.isNull())
        return address.isLoopback();
    return !hostName.isEmpty() && h.compare(hostName, Qt::CaseInsensitive) == 0;
}

bool TFormDM::backupMayBeOffered() const
{
    if (!m_main)
        return false;
    if (m_main->kind() == db::DbKind::SQLite)
        return true;
    return isLocalServer(m_main->spec().host, m_state.hostName);
}

void TFormDM::shutDown()
{
    if (isConnected())
        writeSystemLog(*m_main, m_state, QStringLiteral("退出系统(后台)"));
    // The updater's keys; there is no updater to refresh or start here, the
    // keys are kept for the stations that share this file with one.
    try {
        IniFile& ini = *m_defaultIni;
        const QString path2 = ini.readString(QStringLiteral("Update2"), QStringLiteral("Path"));
        ini.writeString(QStringLiteral("Update1"), QStringLiteral("URL"), m_state.serviceBaseUrl);
        ini.writeString(QStringLiteral("Update1"), QStringLiteral("Path"), path2);
        ini.writeString(QStringLiteral("Update2"), QStringLiteral("URL"), m_state.serviceBaseUrl);
    } catch (const IniFileError&) {
        // A read-only settings file must not keep the program from closing.
    }
    closeAllData();
}

} // namespace lc
