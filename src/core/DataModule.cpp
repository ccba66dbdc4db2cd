/*
 * Keeps what one run shares: the settings files, the login state and two database connections, one
 * to the account set and one to the registry. The account set is opened by connectMain and
 * reopened in place by reopenMain, called from the database's reconnect handler or through
 * reconnectAfterError; the registry opens on first use. shutDown writes a log entry, then the
 * updater keys, then closes both connections, and the destructor closes whatever is left.
 */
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
    // An invalid number returns with both titles empty, so callers must test isValid before
    // showing them. With brand 2 the keys read next are SoftName2 and VerType2.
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
    // The initializer list reads the branding through m_defaultIni, so that member must stay
    // declared before m_branding.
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
    // Tests for the object, not for an open connection: after a failed reopen callers still get
    // the closed one, whose next statement tries again.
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
    // User input stays excluded while events run, so no click can start work on a connection that
    // is closing.
    while (m_main->isOpen() && clock.elapsed() < waitMs) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
        QThread::msleep(50);
    }
    const bool closed = !m_main->isOpen();
    // Dropped even when it still reports open. References obtained from main() dangle from here
    // on, unlike after reopenMain.
    m_main.reset();
    return closed;
}

void TFormDM::nameStation(db::Database& db)
{
    // The server shows the station beside the connection, so that one that
    // holds others up (a restore waiting for a table) can be named.
    const QString setting = db.dialect().sessionNameSetting();
    if (!setting.isEmpty() && !m_state.hostName.isEmpty())
        db.scalar(setting, {m_state.hostName.left(63)});
}

void TFormDM::connectMain(const db::ConnectionSpec& spec)
{
    closeMain();
    // Held in a local until opened and named; if either step throws, m_main stays empty instead of
    // holding a half-ready connection.
    auto db = std::make_unique<db::Database>(spec);
    db->open();
    nameStation(*db);
    db->setReconnectHandler([this](db::Database&) { return reopenMain(); });
    m_main = std::move(db);
}

bool TFormDM::reopenMain()
{
    if (!m_main)
        return false;
    try {
        // open() closes the connection first and waits for nothing: Qt
        // closes synchronously.
        m_main->open();
        // The name belongs to the server session, so a new session needs it again.
        nameStation(*m_main);
        return true;
    } catch (const db::DbError& e) {
        const QString text = QStringLiteral("重连数据库发生错误：\n") + e.message();
        if (m_ui)
            m_ui->message(QStringLiteral("错误"), text, MsgIcon::Error);
        else
            qWarning("lanchuan: %s", qUtf8Printable(text));
        return false;
    }
}

bool TFormDM::reconnectAfterError(const db::DbError& error, Interaction& ui)
{
    if (!m_main || !isConnectionFailure(error.message()))
        return false;
    // Messages go to the caller's ui for this one attempt. reopenMain turns a DbError into false,
    // so the old pointer is put back after a failed reopen too.
    Interaction* const before = m_ui;
    m_ui = &ui;
    const bool reopened = reopenMain();
    m_ui = before;
    return reopened;
}

db::Database& TFormDM::registry()
{
    if (!m_registry || !m_registry->isOpen()) {
        // m_registry is replaced once open() has succeeded. That destroys a closed predecessor, so
        // references to the old object end here.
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
    // A numeric address is settled by the loopback test alone; the host name is compared for other
    // texts.
    const QHostAddress address(h);
    if (!address.isNull())
        return address.isLoopback();
    return !hostName.isEmpty() && h.compare(hostName, Qt::CaseInsensitive) == 0;
}

bool TFormDM::backupMayBeOffered() const
{
    if (!m_main)
        return false;
    // Stays a branch on the kind: where the set lives (a local file), not a question to the engine.
    if (m_main->kind() == db::DbKind::SQLite)
        return true;
    return isLocalServer(m_main->spec().host, m_state.hostName);
}

void TFormDM::shutDown()
{
    // The log entry needs the main connection, so it must come before closeAllData.
    if (isConnected())
        writeSystemLog(*m_main, m_state, QStringLiteral("退出系统(后台)"));
    // The updater's keys; there is no updater to refresh or start here, the
    // keys are kept for the stations that share this file with one.
    try {
        IniFile& ini = *m_defaultIni;
        // Path is copied from Update2 to Update1, while both sections get the same URL.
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
