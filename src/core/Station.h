#pragma once

#include <QString>
#include <QUrl>

namespace lc {

class IniFile;
struct LoginState;

// This station's identity and its way to the online services.
//
// Default.ini settings read here (section Service; none is built into the
// code beyond these defaults, all may be changed per station):
//   Line1Url .. Line5Url   base address of the online services of each
//                          service line (GG_ZT.LineNo); defaults
//                          http://line1.service.lanchuan.example .. line5
//                          (the reserved .example domain: no service is
//                          reached until a station configures one)
//   TimeoutSeconds         how long one service request may take, default 5
//   ComPasswordPrefix      put before GG_ZT.UserPass when the database user
//                          name contains "_com"; default empty
// and section Public key LineNo (the line used when an account set names none).
namespace station {
inline constexpr char kSection[] = "Service";
inline constexpr int kLines = 5;
QString defaultLineUrl(int line);
// The fixed User-Agent the address service expects.
inline constexpr char kUserAgent[] = "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Win64; x64; Trident/5.0)";
} // namespace station

// HostName := this computer's host name (at most 100 characters); HostIp :=
// the last IPv4 address the host name resolves to, preferring one that is not
// a loopback address; "0.0.0.0" when it resolves to none.
void readHostNameAndIp(LoginState& state);

// Line 0 or below: the line of Public/LineNo (default 1). Lines 1..5 set
// ServiceBaseUrl to that line's setting; any other line leaves it unchanged.
// Returns whether it was set.
bool setServiceBaseUrl(LoginState& state, const IniFile& defaultIni, int lineNo);

// The body of an HTTP GET (redirects followed) as UTF-8 text; empty on any
// error, on a status other than 2xx and when no answer came within
// timeoutMs. Waits in a local event loop (needs a QCoreApplication).
QString httpGetText(const QUrl& url, int timeoutMs);

// GET of base + "/api/erp/" + name + "?" + query.
QString callErpService(const QString& serviceBaseUrl, const QString& name, const QString& query, int timeoutMs);

// How long one service request may wait (Service/TimeoutSeconds, 1..60).
int serviceTimeoutMs(const IniFile& defaultIni);

// A server name may be a company code of the online address service (it then
// contains ".org" or ".top", optionally followed by ",port"): the code is
// looked up and replaced by the address the service gives, the port kept.
// serverName is always trimmed and lower-cased in place. Returns 0 when the
// name is usable, 1 when the look-up failed (no answer, "null", or a reply
// that is no host address).
int resolveServerDynIp(QString& serverName, const QString& serviceBaseUrl, int timeoutMs);

// The database password sent for an account set's user: user names holding
// "md5" (case-sensitive) send the upper-case MD5 of the stored password;
// else names holding "_com" send Service/ComPasswordPrefix + the password;
// others the stored password itself.
QString databasePassword(const QString& userId, const QString& userPass, const IniFile& defaultIni);

// A URL as it may appear in messages and logs: without user name and password.
QString displayUrl(const QUrl& url);

} // namespace lc
