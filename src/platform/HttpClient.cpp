/*
 * Sends GET and empty-bodied POST requests and turns their outcome into an HttpResult with either
 * a body or a Chinese failure text. send() waits in a nested event loop, while start() returns at
 * once and reports through a callback, which needs a running event loop. Both go through issue(),
 * which sets the time limit and prevents repeats, and through resultOf(). They share one count of
 * pending requests, which waitForPending() watches. A separate helper encodes form text by its GBK
 * bytes.
 */
#include "platform/HttpClient.h"

#include "platform/GbkCodec.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace lc {

// Works on bytes, not characters: "中" is D6 D0 in GBK and becomes "%d6%d0". A space becomes '+',
// so a real '+' has to go out as "%2b". A second byte of a character that falls in the ASCII
// letters is written as that letter.
QByteArray gbkFormEncode(const QString& text)
{
    static const char hex[] = "0123456789abcdef";
    const QByteArray bytes = toGbk(text);
    QByteArray out;
    // Three output bytes for one input byte is the worst case, so the buffer does not grow in the
    // loop.
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
            QByteArrayView("!$'()*-.@_").contains(c)) {
            out += c;
        } else if (b == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0x0f];
        }
    }
    return out;
}

QString httpFailureText(const QUrl& url, int networkError, int status)
{
    QString kind;
    switch (static_cast<QNetworkReply::NetworkError>(networkError)) {
    case QNetworkReply::ConnectionRefusedError:
        kind = QStringLiteral("连接被拒绝");
        break;
    case QNetworkReply::HostNotFoundError:
        kind = QStringLiteral("找不到服务器");
        break;
    case QNetworkReply::TimeoutError:
        kind = QStringLiteral("连接超时");
        break;
    // The timer set in issue() ends a request by aborting it, which arrives here as a
    // cancellation; hence the text names both causes.
    case QNetworkReply::OperationCanceledError:
        kind = QStringLiteral("请求已取消或超时");
        break;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ContentReSendError: // closed without an answer; not sent again
        kind = QStringLiteral("服务器关闭了连接");
        break;
    case QNetworkReply::SslHandshakeFailedError:
        kind = QStringLiteral("安全连接失败");
        break;
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        kind = QStringLiteral("重定向过多或不安全");
        break;
    case QNetworkReply::ProtocolUnknownError:
        kind = QStringLiteral("不支持的地址");
        break;
    default:
        // HTTP errors without a case of their own are told by status, such as 404; without a
        // status only Qt's error number is left to show.
        kind = status > 0 ? QStringLiteral("服务器返回HTTP %1").arg(status)
                          : QStringLiteral("网络错误(%1)").arg(networkError);
    }
    QString host = url.host();
    // port() is -1 when the address names none, so only an explicit port is shown. Path and query
    // stay out of the message.
    if (url.port() > 0)
        host += u':' + QString::number(url.port());
    return host.isEmpty() ? kind : kind + QStringLiteral("（") + host + QStringLiteral("）");
}

HttpClient::HttpClient(int timeoutMs, QByteArray userAgent)
    : m_timeoutMs(timeoutMs), m_userAgent(std::move(userAgent))
{
}

HttpClient::~HttpClient() = default;

namespace {

// An empty request body that cannot be sent again: it never resets, and
// seeks to its start only before it was read.
class SentOnceBody : public QIODevice {
public:
    SentOnceBody() { open(QIODevice::ReadOnly); }
    // Random access with a known size of 0 spares Qt from buffering the body to learn its length.
    bool isSequential() const override { return false; }
    qint64 size() const override { return 0; }
    bool reset() override { return false; }
    bool seek(qint64 pos) override { return pos == 0 && !m_read && this->pos() == 0 && QIODevice::seek(pos); }

protected:
    qint64 readData(char*, qint64) override
    {
        // Set although no byte is handed out: the attempt to read is what marks the body as used.
        m_read = true;
        return 0;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    bool m_read = false;
};

} // namespace

QNetworkReply* HttpClient::issue(HttpMethod method, const QUrl& url)
{
    if (!m_manager)
        m_manager = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(url);
    // Redirects are followed, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(m_timeoutMs);
    if (!m_userAgent.isEmpty())
        request.setRawHeader("User-Agent", m_userAgent);
    // Qt sends a request a second time when the server closes the
    // connection without answering; a service's request is not safe to
    // repeat (a GET sends an SMS batch). Its empty body cannot be read a
    // second time, so Qt ends the request with ContentReSendError instead
    // (a redirect is still followed).
    auto* body = new SentOnceBody;
    QNetworkReply* reply = nullptr;
    if (method == HttpMethod::Get) {
        // sendCustomRequest() lets a GET carry the body device, so the rule against repeating
        // holds for it as for a POST.
        reply = m_manager->sendCustomRequest(request, QByteArrayLiteral("GET"), body);
    } else {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        reply = m_manager->post(request, body);
    }
    // Qt reads the body while the request runs, so it has to live as long as the reply and is
    // deleted with it.
    body->setParent(reply);
    // The whole request, not only a silent stretch of it, is bounded.
    auto* timer = new QTimer(reply);
    // As a child of the reply the timer goes with it. An abort still emits finished(), so a
    // timeout reaches send() and start() by the ordinary path.
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    timer->start(m_timeoutMs);
    return reply;
}

namespace {

// Success needs both no Qt error and a 2xx status: a 304 without an error still counts as a
// failure. The status is 0 when no answer came.
HttpResult resultOf(QNetworkReply* reply, const QUrl& url)
{
    HttpResult r;
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && r.status >= 200 && r.status < 300) {
        r.ok = true;
        r.body = reply->readAll();
    } else {
        r.failure = httpFailureText(url, reply->error(), r.status);
    }
    return r;
}

} // namespace

HttpResult HttpClient::send(HttpMethod method, const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return {false, 0, {}, QStringLiteral("服务地址无效")};
    QNetworkReply* reply = issue(method, url);
    ++m_pending;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not emit the signal again, and the loop would then
    // never quit. While it runs, other events are handled, callbacks of start() among them.
    if (!reply->isFinished())
        loop.exec(m_userInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    --m_pending;
    HttpResult r = resultOf(reply, url);
    reply->deleteLater();
    return r;
}

void HttpClient::start(HttpMethod method, const QUrl& url, std::function<void(const HttpResult&)> done)
{
    if (!url.isValid() || url.host().isEmpty()) {
        // Still reported later, as every other ending is.
        QTimer::singleShot(0, [done] { done({false, 0, {}, QStringLiteral("服务地址无效")}); });
        return;
    }
    QNetworkReply* reply = issue(method, url);
    ++m_pending;
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, url, done] {
        // Counted down before the callback runs, so a waitForPending() called from there does not
        // wait for its own request.
        --m_pending;
        const HttpResult r = resultOf(reply, url);
        reply->deleteLater();
        done(r);
    });
}

void HttpClient::abort()
{
    if (!m_manager)
        return;
    // Replies are children of the manager, so those of send() and start() are both found. Aborting
    // emits finished(), which can run callbacks from within this loop; finished replies still
    // awaiting deletion are passed over.
    for (QNetworkReply* reply : m_manager->findChildren<QNetworkReply*>())
        if (reply->isRunning())
            reply->abort();
}

bool HttpClient::waitForPending(int waitMs)
{
    QElapsedTimer clock;
    clock.start();
    // Events run in slices of about 20 ms, after which count and clock are looked at again, so the
    // wait can overrun by a slice. With a limit of 0 it only reports whether requests are pending.
    while (m_pending > 0 && clock.elapsed() < waitMs) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return m_pending == 0;
}

} // namespace lc
