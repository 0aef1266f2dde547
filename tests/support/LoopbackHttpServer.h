#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

// An HTTP/1.1 server on 127.0.0.1 for one test, plain or over TLS. It answers
// each request by path from what the test put up (404 otherwise), closes the
// connection after each answer and records every request. A HEAD request
// gets the head a GET would get, without the body.
//
// It runs on a thread of its own, so a client on the test thread can block
// without stalling it. Every public method may be called from any thread.
class LoopbackHttpServer {
public:
    enum class Scheme { http, https };

    // A fixed answer, sent whatever the request asks for.
    struct Response {
        int status = 200;
        QByteArray body;
        // Without it the body ends when the connection closes.
        bool sendContentLength = true;
        QList<std::pair<QByteArray, QByteArray>> headers;
    };

    // Assigned to a header override, leaves that header out of the answer.
    struct Omitted {
        template <typename T>
        operator std::optional<std::optional<T>>() const {
            return std::optional<T>();
        }
    };
    static constexpr Omitted omitted{};

    // How one answer departs from the normal one. Unset fields keep it; a
    // header override holds the text to send, or `omitted`. Every field has
    // an initializer, or GCC 12 warns about each one a designated
    // initializer leaves out.
    struct Fault {
        // Answers with this status and `body` (empty when unset) instead of
        // the content; the validators are sent unless overridden below.
        std::optional<int> status{};
        std::optional<QByteArray> body{};
        // The connection closes once this many body bytes are sent.
        std::optional<qint64> closeAfterBodyBytes{};
        // The body holds after this many bytes, the connection open, until
        // releaseStalls(), the client goes away or the server is destroyed.
        std::optional<qint64> stallAfterBodyBytes{};
        // A slow body: `chunkBytes`, then a pause of `chunkDelay`, again.
        std::chrono::milliseconds chunkDelay{0};
        qint64 chunkBytes = 4096;
        // This many '#' bytes follow the body, beyond its declared length.
        qint64 extraBodyBytes = 0;
        // The whole first line, e.g. "HTTP/1.1 200 Fine"; the answer is
        // otherwise made as for the status it would have had.
        std::optional<QByteArray> statusLine{};
        std::optional<std::optional<qint64>> contentLength{};
        std::optional<std::optional<QByteArray>> contentRange{};
        std::optional<std::optional<QByteArray>> etag{};
        std::optional<std::optional<QByteArray>> lastModified{};
        QList<std::pair<QByteArray, QByteArray>> headers{};
    };

    // Content served with byte ranges: 200, 206 for `Range: bytes=N-` or
    // `bytes=N-M` while an `If-Range` (if any) matches the strong `etag` or
    // `lastModified` exactly, 416 from the end on.
    struct Resource {
        QByteArray data{};
        // When set, the content is this file, read in chunks as the socket
        // drains; `data` is then ignored.
        QString file{};
        // Sent verbatim when not empty; a weak one starts with "W/".
        QByteArray etag{};
        QByteArray lastModified{};
        // Applied to every answer that no scripted fault replaces.
        Fault fault{};
    };

    struct ReceivedRequest {
        QByteArray method;
        // Path and query, as on the request line.
        QString target;
        // Names lower-cased; repeated fields joined with ", ".
        QHash<QByteArray, QByteArray> headers;
        // As far as its Content-Length declared it.
        QByteArray body;
    };

    LoopbackHttpServer() : LoopbackHttpServer(Scheme::http) {}
    // Throws when it cannot listen or, for https, when TLS is not available.
    explicit LoopbackHttpServer(Scheme scheme);
    // Closes every open connection, stalled ones too, and joins the thread.
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // "http://127.0.0.1:<port>" (or "https://…") followed by `path`.
    QUrl url(const QString& path = {}) const;
    // What a client trusts to reach the https server; empty for http.
    QList<QSslCertificate> certificateAuthorities() const;
    // The certificate as a PEM file; empty for http.
    QString certificatePath() const;

    void serve(const QString& path, const Response& response);
    void serve(const QString& path, const QByteArray& body) { serve(path, Response{200, body, true, {}}); }
    // Replaces whatever `path` served before.
    void serveResource(const QString& path, Resource resource);
    // The next request of `path` meets `fault` instead of the resource's own;
    // faults scripted one after another meet the following requests in order.
    void scriptNext(const QString& path, Fault fault);
    // Lets every stalled body that has been answered go on, and keeps those
    // not yet at their stall from stopping there.
    void releaseStalls();

    QList<ReceivedRequest> receivedRequests() const;
    // Request targets (path and query) in arrival order.
    QStringList requests() const;
    int requestCount(const QString& path) const;
    // Body bytes handed to the socket for the latest request of `path`.
    qint64 bodyBytesSent(const QString& path) const;
    // Connections accepted (past the TLS handshake) and not yet closed.
    int openConnectionCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    Scheme m_scheme;
    quint16 m_port = 0;
};
