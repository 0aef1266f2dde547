#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <stdexcept>
#include <utility>

// A tiny HTTP/1.1 server on 127.0.0.1 for one test: it answers GET requests
// by path from what the test put up (404 otherwise), closes each connection
// after its answer and records every request target.
class LoopbackHttpServer {
public:
    struct Response {
        int status = 200;
        QByteArray body;
        // Without it the body ends when the connection closes.
        bool sendContentLength = true;
        QList<std::pair<QByteArray, QByteArray>> headers;
    };

    LoopbackHttpServer() {
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            throw std::runtime_error("cannot listen on the loopback interface");
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
    }

    // "http://127.0.0.1:<port>" followed by `path`.
    QUrl url(const QString& path = {}) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

    void serve(const QString& path, Response response) { m_responses.insert(path, std::move(response)); }
    void serve(const QString& path, const QByteArray& body) { serve(path, Response{200, body, true, {}}); }

    // Request targets (path and query) in arrival order.
    QStringList requests() const { return m_requests; }
    int requestCount(const QString& path) const {
        int n = 0;
        for (const QString& target : m_requests)
            n += QUrl(target).path() == path ? 1 : 0;
        return n;
    }

private:
    void accept() {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
        }
    }

    void read(QTcpSocket* socket) {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        m_buffers.remove(socket);
        const QString target = requestLine.size() >= 2 ? QString::fromLatin1(requestLine.at(1)) : QString();
        m_requests.append(target);
        const auto found = m_responses.constFind(QUrl(target).path());
        const Response response = found != m_responses.cend() ? *found : Response{404, "not found", true, {}};

        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
        if (response.sendContentLength)
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        for (const auto& [name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head + response.body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QString, Response> m_responses;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QStringList m_requests;
};
