#include "support/LoopbackHttpServer.h"

#include "support/TestTlsCertificate.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QMetaObject>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <mutex>
#include <stdexcept>

namespace {

// Bodies can be hundreds of megabytes: they are read and queued in pieces of
// this size while the socket drains, never whole.
constexpr qint64 kLoopbackChunkBytes = 256 * 1024;
// Bounds what is buffered while the blank line that ends the head has not come; a body after it
// may be larger.
constexpr qsizetype kLoopbackMaxHeadBytes = 64 * 1024;

using Server = LoopbackHttpServer;

// What the test put up and what the server saw, shared by the test thread and
// the server thread.
struct LoopbackState {
    // Guards all the fields below. It is held for short lookups and updates, not while files are
    // read or sockets written.
    mutable std::mutex mutex;
    QHash<QString, Server::Resource> resources;
    // Faults for the coming requests of a path, used up one per request from the front; once the
    // list is empty the resource's own fault applies again.
    QHash<QString, QList<Server::Fault>> scripted;
    QList<Server::ReceivedRequest> received;
    // Per path, the serial number of its latest request and that request's
    // body bytes, so an older connection of the same path cannot overwrite it.
    QHash<QString, std::pair<quint64, qint64>> bodyBytes;
    // Raised before use, so the first request gets 1 and 0 is never a request's serial.
    quint64 nextSerial = 0;
    int openConnections = 0;
};

// The answer to one request, decided when its head arrived.
struct LoopbackAnswer {
    QByteArray head;
    QByteArray data;
    QString file;
    // The body is `length` bytes from `offset` on, taken from `file` when that is set and from
    // `data` otherwise. For bytes 900 to 999 of a resource, offset is 900 and length 100.
    qint64 offset = 0;
    qint64 length = 0;
    Server::Fault fault;
    // A HEAD request: the head says what a GET would get, no body follows.
    bool headOnly = false;
};

QByteArray loopbackReasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 410: return "Gone";
    case 412: return "Precondition Failed";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Digits only, so a sign, a blank or an empty text is refused. Eighteen digits always fit a
// qint64, so the conversion cannot overflow.
std::optional<qint64> loopbackDecimal(QByteArrayView text) {
    if (text.isEmpty() || text.size() > 18 || !std::all_of(text.begin(), text.end(), [](char c) {
            return c >= '0' && c <= '9';
        }))
        return std::nullopt;
    return text.toLongLong();
}

struct LoopbackRange {
    qint64 first = 0;
    std::optional<qint64> last;
};

// Only the single forms "bytes=N-" and "bytes=N-M"; anything else is ignored,
// as a server that does not understand a Range header must.
std::optional<LoopbackRange> loopbackParseRange(const QByteArray& value) {
    const QByteArray text = value.trimmed();
    if (!text.startsWith("bytes="))
        return std::nullopt;
    const QByteArrayView spec = QByteArrayView(text).sliced(6);
    const qsizetype dash = spec.indexOf('-');
    if (dash < 0)
        return std::nullopt;
    // A suffix form such as "bytes=-500" has nothing before the dash and is ignored here; a list
    // such as "bytes=0-1,5-6" fails below, because "1,5-6" is not a number.
    const std::optional<qint64> first = loopbackDecimal(spec.first(dash));
    if (!first)
        return std::nullopt;
    const QByteArrayView lastText = spec.sliced(dash + 1);
    if (lastText.isEmpty())
        return LoopbackRange{*first, std::nullopt};
    const std::optional<qint64> last = loopbackDecimal(lastText);
    if (!last || *last < *first)
        return std::nullopt;
    return LoopbackRange{*first, last};
}

// The Content-Length of a request head; 0 when there is none.
qint64 loopbackDeclaredBodyLength(const QByteArray& head) {
    // Trimming also takes off the '\r' that splitting at '\n' leaves behind. The first matching
    // line wins; a value that is no number or is negative counts as 0.
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
            return std::max<qint64>(line.mid(colon + 1).trimmed().toLongLong(), 0);
    }
    return 0;
}

// Decides whether a Range may be honoured: yes without an If-Range header, otherwise only when the
// header equals the resource's ETag or Last-Modified byte for byte. A weak ETag (W/) never
// matches. When this fails the client gets the whole resource with status 200, as it would after
// the resource changed.
bool loopbackIfRangeHolds(const Server::ReceivedRequest& request, const Server::Resource& resource) {
    const auto ifRange = request.headers.constFind("if-range");
    if (ifRange == request.headers.cend())
        return true;
    const bool strongEtag = !resource.etag.isEmpty() && !resource.etag.startsWith("W/");
    return (strongEtag && *ifRange == resource.etag) ||
           (!resource.lastModified.isEmpty() && *ifRange == resource.lastModified);
}

void loopbackAddHeader(QByteArray& head, const QByteArray& name, const std::optional<QByteArray>& value) {
    if (value)
        head += name + ": " + *value + "\r\n";
}

// Tells three cases apart: an empty outer optional keeps the normal value, a set outer one with an
// empty inner one drops the header, and a set inner one replaces the value.
template <typename T>
std::optional<T> loopbackOverridden(const std::optional<std::optional<T>>& override, std::optional<T> normal) {
    return override ? *override : normal;
}

LoopbackAnswer loopbackAnswer(const Server::ReceivedRequest& request, const Server::Resource& resource,
                              const Server::Fault& fault) {
    LoopbackAnswer answer;
    answer.fault = fault;
    int status = 200;
    std::optional<QByteArray> contentRange;

    // A fault with a status replaces the whole answer: the resource and any Range header are not
    // looked at.
    if (fault.status) {
        status = *fault.status;
        answer.data = fault.body.value_or(QByteArray());
        answer.length = answer.data.size();
    } else {
        // The size is taken anew for each request, so a file that a test changes between two
        // requests is served at its new size.
        qint64 total = resource.data.size();
        if (!resource.file.isEmpty()) {
            const QFileInfo info(resource.file);
            if (!info.isFile()) {
                status = 500;
                answer.data = "the resource file is missing";
                total = answer.data.size();
            } else {
                answer.file = resource.file;
                total = info.size();
            }
        } else {
            answer.data = resource.data;
        }
        answer.length = total;
        const auto rangeHeader = request.headers.constFind("range");
        // The status check keeps a range from being applied to the 500 message about a missing
        // file.
        const std::optional<LoopbackRange> range =
            status == 200 && rangeHeader != request.headers.cend() ? loopbackParseRange(*rangeHeader) : std::nullopt;
        if (range && loopbackIfRangeHolds(request, resource)) {
            // An empty resource ends here for every range, as even offset 0 is not below a total
            // of 0. The length of 0 keeps the resource's data out of the 416 answer.
            if (range->first >= total) {
                status = 416;
                answer.length = 0;
                contentRange = "bytes */" + QByteArray::number(total);
            } else {
                // An open or too large end is cut to the last byte. With a total of 1000, both
                // "bytes=900-" and "bytes=900-5000" give last 999, length 100 and "bytes
                // 900-999/1000".
                const qint64 last = std::min(range->last.value_or(total - 1), total - 1);
                status = 206;
                answer.offset = range->first;
                answer.length = last - range->first + 1;
                contentRange = "bytes " + QByteArray::number(range->first) + '-' + QByteArray::number(last) + '/' +
                               QByteArray::number(total);
            }
        }
    }

    answer.head = fault.statusLine.value_or("HTTP/1.1 " + QByteArray::number(status) + ' ' +
                                            loopbackReasonPhrase(status)) +
                  "\r\n";
    // The override changes the header alone. The number of body bytes sent still follows
    // answer.length and the body faults, so a test can make the two disagree.
    const std::optional<qint64> length = loopbackOverridden(fault.contentLength, std::optional(answer.length));
    loopbackAddHeader(answer.head, "Content-Length",
                      length ? std::optional(QByteArray::number(*length)) : std::nullopt);
    loopbackAddHeader(answer.head, "Content-Range", loopbackOverridden(fault.contentRange, contentRange));
    const auto unlessEmpty = [](const QByteArray& value) {
        return value.isEmpty() ? std::nullopt : std::optional(value);
    };
    loopbackAddHeader(answer.head, "ETag", loopbackOverridden(fault.etag, unlessEmpty(resource.etag)));
    loopbackAddHeader(answer.head, "Last-Modified",
                      loopbackOverridden(fault.lastModified, unlessEmpty(resource.lastModified)));
    for (const auto& [name, value] : fault.headers)
        loopbackAddHeader(answer.head, name, value);
    // One connection carries one answer and is then closed, which also marks the end of the body
    // for a client that got no Content-Length.
    answer.head += "Connection: close\r\n\r\n";
    return answer;
}

// Records the request and decides its answer.
LoopbackAnswer loopbackRecordAndAnswer(LoopbackState& state, const Server::ReceivedRequest& request,
                                       const QString& path, quint64& serial) {
    Server::Resource resource;
    Server::Fault fault;
    {
        // One lock covers recording the request, taking its serial and picking its fault, so the
        // order of the received list, the serials and the scripted faults agree with each other.
        std::lock_guard lock(state.mutex);
        state.received.append(request);
        serial = ++state.nextSerial;
        state.bodyBytes.insert(path, {serial, 0});
        const auto found = state.resources.constFind(path);
        if (found != state.resources.cend())
            resource = *found;
        auto scripted = state.scripted.find(path);
        // A scripted fault replaces the resource's fault completely; the two are not merged.
        fault = scripted != state.scripted.end() && !scripted->isEmpty() ? scripted->takeFirst() : resource.fault;
        // A path nobody put up gets a 404, unless its scripted fault brings a status. Other
        // settings of that fault, such as a stall, still shape the 404.
        if (found == state.resources.cend() && !fault.status) {
            fault.status = 404;
            fault.body = fault.body.value_or("not found");
        }
    }
    // Works on copies with the lock released, since the answer may have to ask the file system.
    return loopbackAnswer(request, resource, fault);
}

class LoopbackListener;

// One accepted connection: reads the request head, then sends the answer as
// the socket drains, shaped by its fault. Lives on the server thread.
class LoopbackConnection final : public QObject {
public:
    LoopbackConnection(LoopbackState& state, QTcpSocket* socket, LoopbackListener* listener);
    ~LoopbackConnection() override;

    void releaseStall();

private:
    void read();
    void answer(const QByteArray& head, const QByteArray& body);
    void pump();
    qint64 queuedBytes() const;
    QByteArray nextBodyBytes(qint64 count);

    LoopbackState& m_state;
    LoopbackListener* m_listener;
    QTcpSocket* m_socket;
    QTimer m_pause;
    QByteArray m_buffer;
    QString m_path;
    quint64 m_serial = 0;
    std::optional<LoopbackAnswer> m_answer;
    QFile m_file;
    // Body bytes handed to the socket so far, counted from the answer's offset and including
    // filler; the head is not counted.
    qint64 m_sent = 0;
    // Set when the stall point is reached and cleared only by releaseStall(); until then drained
    // bytes do not restart the sending.
    bool m_stalled = false;
    bool m_done = false;
};

// The listening socket and its connections, on the server thread.
class LoopbackListener final : public QObject {
public:
    LoopbackListener(LoopbackState& state, Server::Scheme scheme) : m_state(state), m_scheme(scheme) {}

    // Returns the port, 0 when it cannot listen.
    quint16 listen(const QSslConfiguration& tls) {
        // The server object is made here and not in the constructor, because listen() runs on the
        // server thread and the sockets must belong to that thread.
        if (m_scheme == Server::Scheme::https) {
            auto server = std::make_unique<QSslServer>();
            server->setSslConfiguration(tls);
            m_server = std::move(server);
        } else {
            m_server = std::make_unique<QTcpServer>();
        }
        QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] { accept(); });
        // Port 0 lets the system choose a free port, so servers of parallel tests do not collide.
        return m_server->listen(QHostAddress::LocalHost, 0) ? m_server->serverPort() : 0;
    }

    void releaseStalls() {
        for (LoopbackConnection* connection : std::as_const(m_connections))
            connection->releaseStall();
    }

    void shutDown() {
        // The server goes first so that no new connection can be accepted while the existing ones
        // are deleted.
        m_server.reset();
        // Each connection's destructor removes itself from m_connections through forget(), so the
        // deletion must walk a copy.
        const QList<LoopbackConnection*> connections = m_connections;
        qDeleteAll(connections);
    }

    void forget(LoopbackConnection* connection) { m_connections.removeOne(connection); }

private:
    void accept() {
        // Takes all waiting sockets, as several may be pending by the time the signal is handled.
        while (QTcpSocket* socket = m_server->nextPendingConnection())
            m_connections.append(new LoopbackConnection(m_state, socket, this));
    }

    LoopbackState& m_state;
    Server::Scheme m_scheme;
    std::unique_ptr<QTcpServer> m_server;
    QList<LoopbackConnection*> m_connections;
};

LoopbackConnection::LoopbackConnection(LoopbackState& state, QTcpSocket* socket, LoopbackListener* listener)
    : QObject(listener), m_state(state), m_listener(listener), m_socket(socket) {
    {
        std::lock_guard lock(m_state.mutex);
        ++m_state.openConnections;
    }
    // Sockets from nextPendingConnection() are children of the server. Taking this one over ties
    // its life to the connection; otherwise shutDown() would delete it along with the server and
    // leave m_socket dangling.
    m_socket->setParent(this);
    m_pause.setSingleShot(true);
    QObject::connect(&m_pause, &QTimer::timeout, this, [this] { pump(); });
    QObject::connect(m_socket, &QTcpSocket::readyRead, this, [this] { read(); });
    QObject::connect(m_socket, &QTcpSocket::bytesWritten, this, [this] { pump(); });
    if (auto* tls = qobject_cast<QSslSocket*>(m_socket))
        QObject::connect(tls, &QSslSocket::encryptedBytesWritten, this, [this] { pump(); });
    // Deletion is always deferred: these signals can fire inside read() or pump(), which still use
    // the object afterwards, and even inside this constructor, before accept() has put the
    // connection in its list.
    QObject::connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    QObject::connect(m_socket, &QTcpSocket::errorOccurred, this, &QObject::deleteLater);
    // The signals above do not repeat what happened before they were connected, so a socket that
    // has already closed or already holds data is dealt with by hand.
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        deleteLater();
    else if (m_socket->bytesAvailable() > 0)
        read();
}

LoopbackConnection::~LoopbackConnection() {
    // The socket is deleted after this object's members; it must not call
    // back into them as it closes.
    QObject::disconnect(m_socket, nullptr, this, nullptr);
    m_listener->forget(this);
    std::lock_guard lock(m_state.mutex);
    --m_state.openConnections;
}

void LoopbackConnection::releaseStall() {
    if (!m_answer)
        return;
    // The stall is removed even when it has not been reached yet, so the running answer will not
    // stop there later. A connection whose request is still incomplete keeps whatever stall its
    // answer will get.
    m_answer->fault.stallAfterBodyBytes.reset();
    if (m_stalled) {
        m_stalled = false;
        pump();
    }
}

void LoopbackConnection::read() {
    // Whatever follows the head is read and dropped: closing with unread
    // data would reset the connection and could cost the client its answer.
    if (m_answer) {
        m_socket->readAll();
        return;
    }
    m_buffer += m_socket->readAll();
    const qsizetype end = m_buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_buffer.size() > kLoopbackMaxHeadBytes)
            m_socket->abort();
        return;
    }
    // A request body (an upload) is awaited whole, so that the test can
    // read what was sent.
    const qint64 declared = loopbackDeclaredBodyLength(m_buffer.left(end));
    // The 4 is the blank line "\r\n\r\n". With a head of 100 bytes and a Content-Length of 20, the
    // answer waits until 124 bytes are buffered.
    if (m_buffer.size() - end - 4 < declared)
        return;
    answer(m_buffer.left(end), m_buffer.mid(end + 4, declared));
    m_buffer.clear();
}

void LoopbackConnection::answer(const QByteArray& head, const QByteArray& body) {
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    Server::ReceivedRequest request;
    // value() yields an empty array when a part is missing, so a malformed request line is
    // recorded and answered like any other request.
    request.method = requestLine.value(0);
    request.target = QString::fromLatin1(requestLine.value(1));
    request.body = body;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = lines.at(i).left(colon).trimmed().toLower();
        const QByteArray value = lines.at(i).mid(colon + 1).trimmed();
        // Names are stored in lower case, which the lookups of "range" and "if-range" rely on.
        // Repeated headers are joined: "a" and then "b" become "a, b".
        QByteArray& field = request.headers[name];
        field = field.isEmpty() ? value : field + ", " + value;
    }
    // Resources, scripted faults and byte counts are keyed by the path without its query; the
    // recorded target keeps the query.
    m_path = QUrl(request.target).path();

    m_answer = loopbackRecordAndAnswer(m_state, request, m_path, m_serial);
    m_answer->headOnly = request.method == "HEAD";
    if (!m_answer->file.isEmpty() && !m_answer->headOnly) {
        m_file.setFileName(m_answer->file);
        // The file is positioned once, and nextBodyBytes() then reads on from there. If it cannot
        // be opened, the connection breaks off before any head is sent.
        if (!m_file.open(QIODevice::ReadOnly) || !m_file.seek(m_answer->offset)) {
            m_socket->abort();
            return;
        }
    }
    m_socket->write(m_answer->head);
    pump();
}

qint64 LoopbackConnection::queuedBytes() const {
    // With TLS, bytes leave bytesToWrite() once they are encrypted but may still wait for the
    // network. Both amounts are added, or a large body would pile up in memory unnoticed.
    const auto* tls = qobject_cast<const QSslSocket*>(m_socket);
    return m_socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
}

QByteArray LoopbackConnection::nextBodyBytes(qint64 count) {
    // Past the real length come the extra bytes a fault asked for, as '#' filler. pump() never
    // asks for a piece that crosses this border.
    if (m_sent >= m_answer->length)
        return QByteArray(count, '#');
    if (!m_answer->file.isEmpty())
        return m_file.read(count);
    return m_answer->data.mid(m_answer->offset + m_sent, count);
}

// Sends as much of the body as the queue limit and the fault allow. It is called after the head is
// written, whenever the socket drains, when a pause ends and when a stall is released, so it must
// be able to stop at any point and carry on from m_sent.
void LoopbackConnection::pump() {
    if (!m_answer || m_done || m_stalled || m_pause.isActive() ||
        m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    const Server::Fault& fault = m_answer->fault;
    const bool paced = fault.chunkDelay.count() > 0 && fault.chunkBytes > 0;
    qint64 end = m_answer->length + std::max<qint64>(fault.extraBodyBytes, 0);
    // Closing early cuts the body but leaves the head alone: a declared length of 1000 with a
    // close after 300 gives the client 300 bytes and then the end of the connection.
    if (fault.closeAfterBodyBytes)
        end = std::min(end, *fault.closeAfterBodyBytes);
    if (m_answer->headOnly)
        end = 0;

    while (queuedBytes() < kLoopbackChunkBytes) {
        // Checked before the end of the body, so a stall exactly at the end keeps the connection
        // open with everything sent. A stall of 0 sends the head alone.
        if (fault.stallAfterBodyBytes && m_sent >= *fault.stallAfterBodyBytes) {
            m_stalled = true;
            return;
        }
        if (m_sent >= end) {
            m_done = true;
            // Bytes still queued are written out before the socket closes, unlike with abort(),
            // which discards them.
            m_socket->disconnectFromHost();
            return;
        }
        qint64 count = std::min(kLoopbackChunkBytes, end - m_sent);
        // Each cap stops the piece at the next border. With a length of 10, 5 extra bytes and a
        // stall after 12, the pieces are 10 real bytes, 2 of filler and, after the release, 3
        // more.
        if (m_sent < m_answer->length)
            count = std::min(count, m_answer->length - m_sent);
        if (fault.stallAfterBodyBytes)
            count = std::min(count, *fault.stallAfterBodyBytes - m_sent);
        if (paced)
            count = std::min(count, fault.chunkBytes);
        const QByteArray bytes = nextBodyBytes(count);
        // A short read means that the file shrank or failed after its size was taken; the promised
        // length can no longer be met, so the connection is dropped.
        if (bytes.size() != count) {
            m_socket->abort();
            return;
        }
        m_socket->write(bytes);
        m_sent += count;
        {
            std::lock_guard lock(m_state.mutex);
            auto& [serial, sent] = m_state.bodyBytes[m_path];
            if (serial == m_serial)
                sent = m_sent;
        }
        if (paced) {
            // While the timer runs, calls from drained bytes return at once, so one piece goes out
            // per delay. The close also waits for a last delay after the final piece.
            m_pause.start(fault.chunkDelay);
            return;
        }
    }
}

} // namespace

struct LoopbackHttpServer::Impl {
    LoopbackState state;
    QThread thread;
    LoopbackListener* listener = nullptr;
    QSslCertificate certificate;
    QString certificatePath;

    ~Impl() {
        // The server and its sockets must be deleted on the thread they live on, while its event
        // loop still runs; only then may the thread be stopped. The state outlives this, as the
        // connections' destructors still lock its mutex.
        if (thread.isRunning()) {
            QMetaObject::invokeMethod(
                listener, [this] { listener->shutDown(); }, Qt::BlockingQueuedConnection);
            thread.quit();
            thread.wait();
        }
        // The thread has finished by now, so deleting from here is allowed. The pointer is null
        // when the constructor threw before making the listener.
        delete listener;
    }
};

LoopbackHttpServer::LoopbackHttpServer(Scheme scheme) : m_impl(std::make_unique<Impl>()), m_scheme(scheme) {
    QSslConfiguration tls;
    if (scheme == Scheme::https) {
        if (!QSslSocket::supportsSsl())
            throw std::runtime_error("Qt has no working TLS backend here (is the OpenSSL plugin installed?)");
        const TestTlsCertificate& certificate = TestTlsCertificate::shared();
        m_impl->certificate = certificate.certificate();
        m_impl->certificatePath = certificate.certificatePath();
        tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(certificate.certificate());
        tls.setPrivateKey(certificate.privateKey());
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    }
    m_impl->listener = new LoopbackListener(m_impl->state, scheme);
    m_impl->listener->moveToThread(&m_impl->thread);
    m_impl->thread.setObjectName(QStringLiteral("LoopbackHttpServer"));
    m_impl->thread.start();
    // Blocks until the server listens, so the port is known when the constructor returns and the
    // captured reference to `tls` stays valid throughout the call.
    QMetaObject::invokeMethod(
        m_impl->listener, [this, &tls] { m_port = m_impl->listener->listen(tls); }, Qt::BlockingQueuedConnection);
    if (m_port == 0)
        throw std::runtime_error("cannot listen on the loopback interface");
}

LoopbackHttpServer::~LoopbackHttpServer() = default;

QUrl LoopbackHttpServer::url(const QString& path) const {
    const QString scheme = m_scheme == Scheme::https ? QStringLiteral("https") : QStringLiteral("http");
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(m_port).arg(path));
}

QList<QSslCertificate> LoopbackHttpServer::certificateAuthorities() const {
    if (m_scheme != Scheme::https)
        return {};
    return {m_impl->certificate};
}

QString LoopbackHttpServer::certificatePath() const {
    return m_impl->certificatePath;
}

void LoopbackHttpServer::serve(const QString& path, const Response& response) {
    Resource resource;
    // The status is always set, so such a path gives the same fixed answer to each request and
    // ignores Range headers; serveResource() is the way to ranges and files.
    resource.fault.status = response.status;
    resource.fault.body = response.body;
    if (!response.sendContentLength)
        resource.fault.contentLength = omitted;
    resource.fault.headers = response.headers;
    serveResource(path, std::move(resource));
}

void LoopbackHttpServer::serveResource(const QString& path, Resource resource) {
    std::lock_guard lock(m_impl->state.mutex);
    // Replaces what the path had before. Answers already under way keep their own copy, and
    // scripted faults for the path stay queued.
    m_impl->state.resources.insert(path, std::move(resource));
}

void LoopbackHttpServer::scriptNext(const QString& path, Fault fault) {
    std::lock_guard lock(m_impl->state.mutex);
    m_impl->state.scripted[path].append(std::move(fault));
}

void LoopbackHttpServer::releaseStalls() {
    LoopbackListener* listener = m_impl->listener;
    // Returns once the stalled connections have resumed. As it waits for the server thread, it
    // must not be called on that thread.
    QMetaObject::invokeMethod(listener, [listener] { listener->releaseStalls(); }, Qt::BlockingQueuedConnection);
}

QList<LoopbackHttpServer::ReceivedRequest> LoopbackHttpServer::receivedRequests() const {
    std::lock_guard lock(m_impl->state.mutex);
    return m_impl->state.received;
}

QStringList LoopbackHttpServer::requests() const {
    QStringList targets;
    for (const ReceivedRequest& request : receivedRequests())
        targets.append(request.target);
    return targets;
}

int LoopbackHttpServer::requestCount(const QString& path) const {
    int n = 0;
    // Compares without the query, so a request for "/a?x=1" counts for "/a".
    for (const ReceivedRequest& request : receivedRequests())
        n += QUrl(request.target).path() == path ? 1 : 0;
    return n;
}

qint64 LoopbackHttpServer::bodyBytesSent(const QString& path) const {
    std::lock_guard lock(m_impl->state.mutex);
    // Counts bytes queued on the socket for the latest request of the path, which may be more than
    // the client has received. A path never requested gives 0.
    return m_impl->state.bodyBytes.value(path).second;
}

int LoopbackHttpServer::openConnectionCount() const {
    // A connection counts until its object is deleted, which happens a little after the socket
    // closes, so a test should wait for the number to fall.
    std::lock_guard lock(m_impl->state.mutex);
    return m_impl->state.openConnections;
}
