/*
 * Lets the instance lock decide which process is the primary, and carries a later launch's request
 * to it over a Unix stream socket. In the primary, claim() opens the listener, and event-loop
 * notifiers take each connection through one length-prefixed JSON frame, a signal, an answer byte
 * and the close. In the other process, forward() does the sending half, blocking its caller, and
 * returns a short failure reason, empty on success. Both sides compute the socket path from the
 * lock's state folder, so they need no other arrangement. The lock has to be tried before
 * forwarding, since only a lock known to be held elsewhere makes forward() wait for a socket that
 * is not there yet.
 */
#include "platform/instance/LocalSocketSingleInstance.h"

#include "core/ErrnoName.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "core/SocketPeer.h"
#include "platform/instance/InstanceLock.h"
#include "platform/instance/OpenedFileURIs.h"
#include "platform/instance/UnixSocketPeer.h"
#include "platform/tempdir/PrivateTemporaryFolders.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <map>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kLocalSocketSingleInstanceTag = u"SingleInstance";
constexpr qsizetype kHeaderBytes = 4;
constexpr char kDelivered = 0x06;
// Once this queue is full, a non-blocking connect fails with EAGAIN, which forward() reports as
// no_answer.
constexpr int kBacklog = 16;
constexpr std::chrono::milliseconds kConnectRetryInterval{50};

// Puts the JSON's length in front, highest byte first. The 22 bytes of {"request":"activate"} go
// out as 00 00 00 16 (hex) and then the text, 26 bytes in all. No size limit is applied here;
// forward() checks it before it connects.
QByteArray encodeFrame(const QJsonObject& request) {
    const QByteArray json = QJsonDocument(request).toJson(QJsonDocument::Compact);
    const auto length = static_cast<quint32>(json.size());
    QByteArray frame;
    frame.reserve(kHeaderBytes + json.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        frame.append(static_cast<char>((length >> shift) & 0xff));
    frame.append(json);
    return frame;
}

QByteArray encodeRequest(const QStringList& fileURIs) {
    QJsonObject request;
    if (fileURIs.isEmpty()) {
        request.insert(u"request"_s, u"activate"_s);
    } else {
        request.insert(u"request"_s, u"open"_s);
        request.insert(u"uris"_s, QJsonArray::fromStringList(fileURIs));
    }
    return encodeFrame(request);
}

QByteArray encodeActionRequest(const QString& actionId) {
    return encodeFrame(QJsonObject{{u"request"_s, u"action"_s}, {u"name"_s, actionId}});
}

// Needs at least kHeaderBytes bytes in the frame, which readFrom() checks first. The cast to
// unsigned char keeps a byte of 0x80 or more from being sign-extended over the higher bits. Bytes
// 00 00 01 02 give 258.
quint32 declaredLength(const QByteArray& frame) {
    quint32 length = 0;
    for (int i = 0; i < kHeaderBytes; ++i)
        length = (length << 8) | static_cast<unsigned char>(frame.at(i));
    return length;
}

// One of three kinds: with `action` set the other fields do not count; otherwise `activate`
// decides, and `uris` is non-empty exactly when it is false.
struct Request {
    bool activate = true;
    QStringList uris;
    // A desktop action by its id; the primary decides what it knows.
    std::optional<QString> action;
};

// Only the three exact shapes; the files are absolute file URIs, so nothing
// depends on the working folder of either process and every byte of a name
// arrives.
std::optional<Request> decodeRequest(QByteArrayView json) {
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // A missing or non-string kind turns into an empty string, matches none of the three kinds and
    // ends in nullopt.
    const QString kind = object.value(u"request"_s).toString();
    if (kind == u"activate"_s)
        return Request {};
    if (kind == u"action"_s) {
        if (!object.value(u"name"_s).isString())
            return std::nullopt;
        Request request;
        request.activate = false;
        request.action = object.value(u"name"_s).toString();
        return request;
    }
    if (kind != u"open"_s || !object.value(u"uris"_s).isArray())
        return std::nullopt;
    Request request;
    request.uris = normalizedLocalFileURIs(object.value(u"uris"_s).toVariant().toStringList());
    // Opening nothing still brings the application forward, as Open does.
    request.activate = request.uris.isEmpty();
    return request;
}

// Waits for `events` on `fd` until the deadline; false on time-out.
bool waitFor(int fd, short events, const QDeadlineTimer& deadline) {
    for (;;) {
        pollfd entry {fd, events, 0};
        // The remaining time is taken anew on each round, so signals that interrupt poll do not
        // prolong the wait. The lower bound of 0 matters because poll takes a negative time-out as
        // endless.
        const int result = ::poll(&entry, 1, static_cast<int>(std::max<qint64>(0, deadline.remainingTime())));
        if (result > 0)
            return true;
        if (result == 0)
            return false;
        // Any other poll failure counts as ready, as does a hang-up above, so the caller tries its
        // send or recv and judges by that result instead of reporting a time-out.
        if (errno != EINTR)
            return true;
    }
}

} // namespace

// The state behind both roles. forward() reads the owner's path, the lock's state and the waits,
// but not the listener, the connections or their ids; those belong to the event loop's side.
struct LocalSocketSingleInstance::Impl {
    // Known by a serial number rather than the descriptor, whose number the
    // next connection may get while this one's objects still wait for deletion.
    struct Connection {
        // Not owned by `context`: finish() and stopServing() close it by hand.
        int fd = -1;
        QByteArray received;
        // Owns the notifier and the time-out; deleted on a later turn, since
        // a connection ends inside their own signals.
        QObject* context = nullptr;
        QSocketNotifier* notifier = nullptr;
    };

    Impl(LocalSocketSingleInstance& owner, InstanceLock& lock, FileOps& files, const QString& root, Waits waits)
        : owner(owner), lock(lock), files(files), root(QDir::cleanPath(root)), waits(waits) {}

    void serve();
    void stopServing();
    void acceptPending();
    void readFrom(quint64 id);
    void finish(quint64 id, QStringView why = {});
    void deliver(quint64 id, const Request& request);
    // The reason a framed request was not delivered; empty once it was.
    QString forward(const QByteArray& frame);

    LocalSocketSingleInstance& owner;
    InstanceLock& lock;
    FileOps& files;
    QString root;
    Waits waits;
    // Non-negative only while the socket is listening; isServing() and the early returns rely on
    // that.
    int listenFd = -1;
    std::unique_ptr<QSocketNotifier> listenNotifier;
    std::map<quint64, Connection> connections;
    quint64 nextConnectionId = 1;
};

// Does nothing when already serving. Each failure is logged and leaves listenFd at -1; claim()
// still returns true then, so the process stays primary but cannot be reached through the socket.
void LocalSocketSingleInstance::Impl::serve() {
    if (listenFd >= 0)
        return;
    const QString path = owner.socketPath();
    try {
        PrivateTemporaryFolders(files, root).folder(kFolderName.toString());
    } catch (const TemporaryFolderError& error) {
        logLine(kLocalSocketSingleInstanceTag, u"cannot serve the local socket: %1"_s.arg(error.logDetail()));
        return;
    }
    // A Unix socket address has room for only about a hundred bytes of path, so a deep runtime
    // folder can fail here.
    const std::optional<sockaddr_un> address = SocketPeer::socketAddress(path);
    if (!address) {
        logLine(kLocalSocketSingleInstanceTag, u"cannot serve the local socket: the path is too long"_s);
        return;
    }
    // The lock is ours, so a socket file there was left by a primary that died.
    if (files.unlink(address->sun_path) != 0 && errno != ENOENT) {
        logLine(kLocalSocketSingleInstanceTag, u"cannot serve the local socket: unlink errno=%1"_s.arg(errnoName(errno)));
        return;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        logLine(kLocalSocketSingleInstanceTag, u"cannot serve the local socket: socket errno=%1"_s.arg(errnoName(errno)));
        return;
    }
    // bind creates the socket file and fails on one that exists, hence the unlink before it. On
    // failure errno is logged before close can change it.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 || ::listen(fd, kBacklog) != 0) {
        logLine(kLocalSocketSingleInstanceTag, u"cannot serve the local socket: errno=%1"_s.arg(errnoName(errno)));
        ::close(fd);
        return;
    }
    // Stored only now that listening has succeeded, so the error paths above have just the local
    // descriptor to close.
    listenFd = fd;
    listenNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(listenNotifier.get(), &QSocketNotifier::activated, &owner, [this] { acceptPending(); });
}

void LocalSocketSingleInstance::Impl::stopServing() {
    // Deleted now, not later: their notifier and time-out refer to this object.
    for (auto& entry : connections) {
        delete entry.second.context;
        ::close(entry.second.fd);
    }
    connections.clear();
    if (listenFd < 0)
        return;
    // The notifier goes before its descriptor is closed, so it never watches a closed or reused
    // number.
    listenNotifier.reset();
    ::close(listenFd);
    listenFd = -1;
    if (lock.state() == InstanceLock::State::acquired)
        files.unlink(QFile::encodeName(owner.socketPath()).constData());
}

// Gives each accepted descriptor an entry under a new id, and the handlers keep only that id. The
// time-out runs from the accept and is not extended by arriving bytes, so a sender that trickles
// its request is closed after waits.answer too.
void LocalSocketSingleInstance::Impl::acceptPending() {
    UnixSocketPeer::acceptPending(
        listenFd, *listenNotifier,
        [this](int fd) {
            const quint64 id = nextConnectionId++;
            Connection& connection = connections[id];
            connection.fd = fd;
            connection.context = new QObject;
            connection.notifier = new QSocketNotifier(fd, QSocketNotifier::Read, connection.context);
            QObject::connect(connection.notifier, &QSocketNotifier::activated, connection.context,
                             [this, id] { readFrom(id); });
            // A peer that connects and never finishes its request is not kept.
            QTimer::singleShot(waits.answer, connection.context,
                               [this, id] { finish(id, u"closed a connection that sent no complete request in time"); });
        },
        [] { logLine(kLocalSocketSingleInstanceTag, u"refused a connection of another user"_s); });
}

// Runs on each readiness signal and picks up where the last one stopped, as `received` keeps the
// partial frame. For a 22-byte body `wanted` is first 4, then 4 + 22 - 4 = 22, then 0; if just 2
// header bytes have come, it is 2.
void LocalSocketSingleInstance::Impl::readFrom(quint64 id) {
    const auto found = connections.find(id);
    if (found == connections.end())
        return;
    const int fd = found->second.fd;
    // Refers into the map entry, which finish() erases; therefore every finish() below is followed
    // by a return.
    QByteArray& received = found->second.received;
    char buffer[4096];
    for (;;) {
        // Never more than the frame: the sender closes only once it gave up.
        qsizetype wanted = kHeaderBytes - received.size();
        if (received.size() >= kHeaderBytes) {
            const quint32 length = declaredLength(received);
            // Judged as soon as the header is in, before any of the body is read, so `received`
            // never grows past 4 + 1048576 bytes.
            if (length == 0 || length > kMaxRequestBytes) {
                finish(id, u"refused a request of a size out of bounds");
                return;
            }
            wanted = kHeaderBytes + static_cast<qsizetype>(length) - received.size();
        }
        if (wanted == 0)
            break;
        const ssize_t n = ::read(fd, buffer, static_cast<size_t>(std::min<qsizetype>(wanted, sizeof buffer)));
        if (n > 0) {
            received.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Nothing more for now: the connection stays, and the notifier calls again when bytes
        // arrive.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // Reached at the end of the stream (n is 0) or on a read error, both before the frame was
        // complete.
        finish(id, u"dropped an incomplete request");
        return;
    }

    char probe = 0;
    // Looks past the frame without taking anything. A sender still waiting has neither sent more
    // nor closed, so recv returns -1, the one result that goes on to decoding. 0 means the sender
    // has closed or shut down its writing side.
    const ssize_t peeked = ::recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked == 0) {
        finish(id, u"dropped a request whose sender stopped waiting");
        return;
    }
    if (peeked > 0) {
        finish(id, u"refused a request with bytes after its end");
        return;
    }
    const std::optional<Request> request = decodeRequest(QByteArrayView(received).sliced(kHeaderBytes));
    if (!request) {
        finish(id, u"refused a malformed request");
        return;
    }
    deliver(id, *request);
}

// Emits one signal, then answers. The byte goes out after the emit returns, so directly connected
// receivers have run by the time the sender learns of success.
void LocalSocketSingleInstance::Impl::deliver(quint64 id, const Request& request) {
    if (request.action)
        Q_EMIT owner.actionRequested(*request.action);
    else if (request.activate)
        Q_EMIT owner.activateRequested();
    else
        Q_EMIT owner.openRequested(request.uris);
    // The receivers may have ended the connection (a destruction).
    const auto found = connections.find(id);
    if (found == connections.end())
        return;
    // The result is ignored because the request has been acted on and cannot be taken back.
    // MSG_NOSIGNAL keeps a sender that has left from ending this process with SIGPIPE.
    [[maybe_unused]] const ssize_t sent = ::send(found->second.fd, &kDelivered, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    finish(id);
}

// The one way a single connection ends, whether answered, refused or timed out; an empty `why`
// logs nothing. An id already gone is ignored, so a late call does no harm.
void LocalSocketSingleInstance::Impl::finish(quint64 id, QStringView why) {
    const auto found = connections.find(id);
    if (found == connections.end())
        return;
    if (!why.isEmpty())
        logLine(kLocalSocketSingleInstanceTag, why);
    // Off before the descriptor is closed: the next connection may get its number.
    found->second.notifier->setEnabled(false);
    // Takes the notifier and the pending time-out along, as both hang on the context.
    found->second.context->deleteLater();
    ::close(found->second.fd);
    connections.erase(found);
}

QString LocalSocketSingleInstance::Impl::forward(const QByteArray& frame) {
    // The same bound the primary applies, checked here so that an oversized request fails with its
    // own reason before anything is sent.
    if (frame.size() - kHeaderBytes > kMaxRequestBytes)
        return u"too_large"_s;
    const std::optional<sockaddr_un> address = SocketPeer::socketAddress(owner.socketPath());
    if (!address)
        return u"path_too_long"_s;

    // Both clocks start here, so waiting for the socket uses up answer time: with the default
    // waits, 900 ms of retries leave 2100 ms for sending and the answer.
    const QDeadlineTimer deadline(waits.answer);
    const QDeadlineTimer servedBy(waits.primaryServes);
    // `done` captures this by reference, so it closes the socket of the current attempt.
    int fd = -1;
    // The reason the hand-over failed, or empty once it was delivered.
    const auto done = [&fd](QString failure) {
        ::close(fd);
        return failure;
    };
    for (;;) {
        // A new socket for each attempt, as one whose connect failed cannot be relied on for
        // another.
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return u"error:"_s + errnoName(errno);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0)
            break;
        const int error = errno;
        // A full backlog: the primary has not been accepting for a while.
        if (error == EAGAIN)
            return done(u"no_answer"_s);
        // These two mean that nobody listens yet: no socket file, or a file without a listener
        // behind it. Other errors would not go away by waiting.
        if (error != ENOENT && error != ECONNREFUSED)
            return done(u"error:"_s + errnoName(error));
        // The primary takes the lock first thing and serves the socket only
        // once its start-up has come that far: while the lock is held, a
        // launch in between waits for the socket rather than fail.
        if (lock.state() != InstanceLock::State::heldElsewhere || servedBy.hasExpired())
            return done(u"not_served"_s);
        ::close(fd);
        fd = -1;
        // With the default waits, 1000 ms at 50 ms a step makes about 20 attempts.
        QThread::msleep(static_cast<unsigned long>(kConnectRetryInterval.count()));
    }
    // Paths go only to a process of this user's.
    if (!SocketPeer::isSameUser(fd))
        return done(u"other_user"_s);

    // The socket is non-blocking, so send may take only part of a large frame; `sent` marks where
    // the next call goes on, and a full buffer is waited out under the deadline.
    qsizetype sent = 0;
    while (sent < frame.size()) {
        const ssize_t n = ::send(fd, frame.constData() + sent, static_cast<size_t>(frame.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            if (!waitFor(fd, POLLOUT, deadline))
                return done(u"no_answer"_s);
            continue;
        }
        // Typically the primary has closed the connection before reading everything, as it does
        // for a frame it refuses.
        return done(u"rejected"_s);
    }
    for (;;) {
        // Giving up closes the socket, and that is how the primary sees that it must drop a
        // request it has not yet read.
        if (!waitFor(fd, POLLIN, deadline))
            return done(u"no_answer"_s);
        char answer = 0;
        const ssize_t n = ::recv(fd, &answer, 1, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n == 1 && answer == kDelivered)
            return done({});
        // A connection closed without the answer byte ends here; that is how the primary turns
        // down a request.
        return done(u"rejected"_s);
    }
}

LocalSocketSingleInstance::LocalSocketSingleInstance(InstanceLock& lock, FileOps& files, const QString& runtimeRoot,
                                                     QObject* parent)
    : LocalSocketSingleInstance(lock, files, runtimeRoot, Waits{}, parent) {}

LocalSocketSingleInstance::LocalSocketSingleInstance(InstanceLock& lock, FileOps& files, const QString& runtimeRoot,
                                                     Waits waits, QObject* parent)
    : SingleInstance(parent), m_impl(std::make_unique<Impl>(*this, lock, files, runtimeRoot, waits)) {}

// The lock and the FileOps are held by reference and used here to remove the socket file, so both
// must outlive this object.
LocalSocketSingleInstance::~LocalSocketSingleInstance() {
    m_impl->stopServing();
}

bool LocalSocketSingleInstance::claim() {
    // The start has tried the lock already: a lock it could not use is not
    // tried again now that the settings are open (another process could
    // have taken it meanwhile, and this one would hand over too late).
    InstanceLock& lock = m_impl->lock;
    switch (lock.state() == InstanceLock::State::notTried ? lock.acquire() : lock.state()) {
    case InstanceLock::State::heldElsewhere:
        return false;
    case InstanceLock::State::acquired:
        m_impl->serve();
        return true;
    // acquire() never results in notTried; the label only completes the switch.
    case InstanceLock::State::notTried:
    case InstanceLock::State::unavailable:
        break;
    }
    logLine(kLocalSocketSingleInstanceTag, u"cannot take the instance lock %1; running as the only instance, not reachable over the local socket"_s
                      .arg(m_impl->lock.failureDetail()));
    // True without a lock, so the program still starts; holdsLock() and isServing() are both false
    // in this case.
    return true;
}

// A list of which normalizing leaves nothing is sent as an activate request, so the primary still
// comes forward.
bool LocalSocketSingleInstance::forwardToPrimary(const QStringList& fileURIs) {
    const QString failure = m_impl->forward(encodeRequest(normalizedLocalFileURIs(fileURIs)));
    setForwardFailure(failure);
    return failure.isEmpty();
}

// The id is not checked on either side of the socket: true means that the primary has emitted it,
// not that it knows the action.
bool LocalSocketSingleInstance::forwardActionToPrimary(const QString& actionId) {
    const QString failure = m_impl->forward(encodeActionRequest(actionId));
    setForwardFailure(failure);
    return failure.isEmpty();
}

void LocalSocketSingleInstance::stopServing() {
    m_impl->stopServing();
}

bool LocalSocketSingleInstance::holdsLock() const {
    return m_impl->lock.state() == InstanceLock::State::acquired;
}

bool LocalSocketSingleInstance::isServing() const {
    return m_impl->listenFd >= 0;
}

QString LocalSocketSingleInstance::socketPath() const {
    return socketPathFor(m_impl->root, m_impl->lock.folder());
}

QString LocalSocketSingleInstance::socketPathFor(const QString& runtimeRoot, const QString& stateFolder) {
    // Empty when the folder does not exist; the fallback then cleans the path but resolves no
    // links. Both processes must arrive at the same string or they would use different sockets;
    // trying the lock first creates the folder.
    QString folder = QFileInfo(stateFolder).canonicalFilePath();
    if (folder.isEmpty())
        folder = QDir::cleanPath(QDir(stateFolder).absolutePath());
    // Eight bytes of the digest give 16 hex digits, so the file name has 9 + 16 + 5 = 30
    // characters however long the state folder's path is, which helps it fit a socket address.
    const QByteArray digest = QCryptographicHash::hash(QFile::encodeName(folder), QCryptographicHash::Sha256);
    return QDir::cleanPath(runtimeRoot) + u'/' + kFolderName.toString() + u"/instance-"_s +
           QString::fromLatin1(digest.first(8).toHex()) + u".sock"_s;
}
