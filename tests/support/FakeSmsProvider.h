#pragma once

// An SMS provider on loopback for the tests: it keeps every request as it
// came (method, the target with its query as raw bytes, headers, body) and
// answers from a queue of replies (the last one again once the queue is
// down to one). A reply may be silent (the connection stays open and no
// answer comes), a hang-up (the connection is closed without an answer) or
// a redirect.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

namespace lc::test {

class FakeSmsProvider : public QObject {
public:
    struct Reply {
        QByteArray body;
        int status = 200;
        QByteArray location{}; // a redirect's target path
        bool silent = false;
        bool hangUp = false;
    };
    struct Request {
        QByteArray method;
        QByteArray target; // path and query as sent
        QByteArray contentType;
        QByteArray body;
        // The value of a query key as sent (still percent-encoded).
        QByteArray raw(const QByteArray& key) const
        {
            const QByteArray query = target.mid(target.indexOf('?') + 1);
            for (const QByteArray& pair : query.split('&'))
                if (pair.startsWith(QByteArray(key + "=")))
                    return pair.mid(key.size() + 1);
            return {};
        }
        QByteArray path() const { return target.left(target.indexOf('?')); }
    };

    QList<Reply> replies{{"1"}};
    QList<Request> requests;

    FakeSmsProvider()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection())
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { answer(s); });
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    void reply(QByteArray body, int status = 200) { replies = {{std::move(body), status}}; }

private:
    void answer(QTcpSocket* s)
    {
        QByteArray& data = m_pending[s];
        data += s->readAll();
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Request r;
        qsizetype length = 0;
        const QList<QByteArray> lines = data.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.target = first.value(1);
        for (const QByteArray& line : lines.mid(1)) {
            const QByteArray lower = line.toLower();
            if (lower.startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
            if (lower.startsWith("content-type:"))
                r.contentType = line.mid(13).trimmed();
        }
        if (data.size() < end + 4 + length)
            return;
        r.body = data.mid(end + 4, length);
        m_pending.remove(s);
        requests << r;
        const Reply reply = replies.size() > 1 ? replies.takeFirst() : replies.value(0);
        if (reply.silent)
            return;
        if (reply.hangUp) {
            s->disconnectFromHost();
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + (reply.status < 400 ? " OK" : " Error") + "\r\n";
        if (!reply.location.isEmpty())
            head += "Location: " + reply.location + "\r\n";
        s->write(head + "Content-Type: text/plain; charset=gbk\r\nContent-Length: " +
                 QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body);
        s->disconnectFromHost();
    }
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_pending;
};

} // namespace lc::test
