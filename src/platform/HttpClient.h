#pragma once
// HTTP requests for the online services (SMS providers, the address service)
// over Qt Network: redirects followed (never from https down to http), a
// time-out per request, and failures told by their kind and host only, so
// that a URL carrying an account's password never reaches a message or a log.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace lc {

// A form value percent-encoded over its GBK bytes: ASCII letters, digits and
// ! $ ' ( ) * - . @ _ stay, a blank becomes '+', every other byte becomes '%'
// and two lower-case hexadecimal digits. The result holds ASCII only, so no
// value can add a key or a fragment to the request it is put into.
QByteArray gbkFormEncode(const QString& text);

enum class HttpMethod {
    Get,
    PostEmptyForm, // POST with an empty body of type application/x-www-form-urlencoded
};

struct HttpResult {
    bool ok = false; // a 2xx answer came
    int status = 0;  // the HTTP status; 0 when no answer came
    QByteArray body;
    QString failure; // e.g. "连接被拒绝（127.0.0.1:8080）"; empty when ok
};

// One client holds one network manager; requests run on the thread that
// made it (the user-interface thread), so it needs a QCoreApplication.
class HttpClient {
public:
    explicit HttpClient(int timeoutMs = 20000, QByteArray userAgent = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    int timeoutMs() const { return m_timeoutMs; }
    void setUserInputWhileWaiting(bool on) { m_userInput = on; }

    // Sends and waits in a local event loop. The loop takes no user input
    // unless setUserInputWhileWaiting(true): then a modal progress dialog's
    // cancel button can call abort().
    HttpResult send(HttpMethod method, const QUrl& url);
    // Starts the request and returns at once; `done` runs on this thread when
    // the request ends (after the time-out at the latest), never when the
    // client is destroyed first.
    void start(HttpMethod method, const QUrl& url, std::function<void(const HttpResult&)> done);
    // Ends every running request with a "cancelled" failure.
    void abort();
    // Requests started and not yet ended.
    int pending() const { return m_pending; }
    // Runs the event loop until no request is pending or waitMs has passed;
    // whether none is pending.
    bool waitForPending(int waitMs);

private:
    QNetworkReply* issue(HttpMethod method, const QUrl& url);

    int m_timeoutMs;
    QByteArray m_userAgent;
    int m_pending = 0;
    bool m_userInput = false;
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

// The failure of a request as shown to the user: its kind and the host.
QString httpFailureText(const QUrl& url, int networkError, int status);

} // namespace lc
