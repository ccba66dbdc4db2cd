#include "core/Station.h"

#include "core/LoginState.h"
#include "core/Passwords.h"
#include "platform/HttpClient.h"
#include "platform/IniFile.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QRegularExpression>

namespace lc {

QString station::defaultLineUrl(int line)
{
    return QStringLiteral("http://line%1.service.lanchuan.example").arg(line);
}

void readHostNameAndIp(LoginState& state)
{
    state.hostIp = QStringLiteral("0.0.0.0");
    state.hostName = QHostInfo::localHostName().left(100);
    if (state.hostName.isEmpty())
        return;
    const QHostInfo info = QHostInfo::fromName(state.hostName);
    QString any, outside;
    for (const QHostAddress& a : info.addresses()) {
        if (a.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        any = a.toString();
        if (!a.isLoopback())
            outside = any;
    }
    if (!outside.isEmpty())
        state.hostIp = outside;
    else if (!any.isEmpty())
        state.hostIp = any;
}

bool setServiceBaseUrl(LoginState& state, const IniFile& defaultIni, int lineNo)
{
    if (lineNo <= 0)
        lineNo = defaultIni.readInteger(QStringLiteral("Public"), QStringLiteral("LineNo"), 1);
    if (lineNo < 1 || lineNo > station::kLines)
        return false;
    state.serviceBaseUrl = defaultIni.readString(QLatin1String(station::kSection),
                                                 QStringLiteral("Line%1Url").arg(lineNo),
                                                 station::defaultLineUrl(lineNo));
    return true;
}

int serviceTimeoutMs(const IniFile& defaultIni)
{
    const int s = defaultIni.readInteger(QLatin1String(station::kSection), QStringLiteral("TimeoutSeconds"), 5);
    return qBound(1, s, 60) * 1000;
}

QString displayUrl(const QUrl& url)
{
    return url.toDisplayString(QUrl::RemoveUserInfo);
}

QString httpGetText(const QUrl& url, int timeoutMs)
{
    if (!url.isValid() || url.scheme().isEmpty())
        return {};
    HttpClient client(timeoutMs, QByteArray(station::kUserAgent));
    const HttpResult r = client.send(HttpMethod::Get, url);
    return r.ok ? QString::fromUtf8(r.body) : QString();
}

QString callErpService(const QString& serviceBaseUrl, const QString& name, const QString& query, int timeoutMs)
{
    QString base = serviceBaseUrl.trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    if (base.isEmpty())
        return {};
    return httpGetText(QUrl(base + QStringLiteral("/api/erp/") + name + u'?' + query), timeoutMs);
}

int resolveServerDynIp(QString& serverName, const QString& serviceBaseUrl, int timeoutMs)
{
    serverName = serverName.trimmed();
    // Only the test ignores case: a host name or socket folder is passed on as written.
    const QString lower = serverName.toLower();
    if (!lower.contains(QLatin1String(".org")) && !lower.contains(QLatin1String(".top")))
        return 0;
    QString code = lower;
    QString port;
    const int comma = code.indexOf(u',');
    if (comma >= 0) {
        port = code.mid(comma);
        code = code.left(comma);
    }
    const QString reply =
        callErpService(serviceBaseUrl, QStringLiteral("GetServerDynIp"),
                       QStringLiteral("compCode=") + QString::fromLatin1(QUrl::toPercentEncoding(code)), timeoutMs)
            .trimmed();
    // Only a host name, an address or a socket folder is taken: an error
    // page that came with a success status must not become a server name.
    static const QRegularExpression hostLike(QStringLiteral("^[A-Za-z0-9._:/\\[\\]-]{1,200}$"));
    if (reply.isEmpty() || reply == QLatin1String("null") || !hostLike.match(reply).hasMatch())
        return 1;
    serverName = reply + port;
    return 0;
}

QString databasePassword(const QString& userId, const QString& userPass, const IniFile& defaultIni)
{
    if (userId.contains(QLatin1String("md5")))
        return md5HexUpper(userPass);
    if (userId.contains(QLatin1String("_com")))
        return defaultIni.readString(QLatin1String(station::kSection), QStringLiteral("ComPasswordPrefix")) +
               userPass;
    return userPass;
}

} // namespace lc
