/*
 * Serves canned HTTP replies in-process: each new connection's readyRead feeds answer(), which
 * gathers bytes per socket until the blank line ending the header, looks the decoded code up in
 * replies and closes the connection. It works through signals, so the object's thread must run its
 * event loop while a request is out. Fill replies or set silent before the request; codes and
 * userAgents can be read afterwards.
 */
#pragma once

// The online address service on loopback: answers
// GET /api/erp/GetServerDynIp?compCode=<code> from a table; a code that is
// not in it gets "null". silent: accepts the connection and never answers.
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

namespace lc::test {

class AddressService : public QObject {
public:
    QHash<QString, QString> replies;
    bool silent = false;
    QStringList codes;       // the decoded codes asked for
    QStringList userAgents;

    AddressService()
    {
        // No port is given, so the system picks a free one; baseUrl() reads it back.
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection())
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { answer(s); });
        });
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    void answer(QTcpSocket* s)
    {
        // A request may arrive in several pieces, so a partial header waits here for the next
        // readyRead.
        m_pending[s] += s->readAll();
        const QByteArray request = m_pending[s];
        if (!request.contains("\r\n\r\n") || silent)
            return;
        m_pending.remove(s);
        // 11 is the length of "user-agent:"; trimmed() also drops the '\r' that splitting at '\n'
        // leaves.
        for (const QByteArray& line : request.split('\n'))
            if (line.toLower().startsWith("user-agent:"))
                userAgents << QString::fromLatin1(line.mid(11).trimmed());
        const QUrl url(QStringLiteral("http://x") + QString::fromLatin1(request.split(' ').value(1)));
        QByteArray body = "null";
        if (url.path() == QLatin1String("/api/erp/GetServerDynIp")) {
            const QString code = QUrlQuery(url).queryItemValue(QStringLiteral("compCode"), QUrl::FullyDecoded);
            codes << code;
            if (replies.contains(code))
                body = replies.value(code).toUtf8();
        }
        s->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        s->disconnectFromHost();
    }
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_pending;
};

} // namespace lc::test
