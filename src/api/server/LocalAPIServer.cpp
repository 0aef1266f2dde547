/*
 * Runs the local API's endpoint on a Unix socket. start takes a file lock, binds and listens, then
 * publishes a discovery record naming the socket; if the lock cannot be taken, a timer calls start
 * again. stop closes the socket and its connections, withdraws the record and gives the lock back
 * last, so another instance taking over does not meet a half-finished withdrawal. Requests leave
 * through m_dispatch and their replies return by connection id, so a connection may be gone by
 * then. A descriptor of -1 or a null timer means "not held", which lets start and stop be called
 * repeatedly.
 */
#include "api/server/LocalAPIServer.h"

#include "api/protocol/DiscoveryInfo.h"
#include "api/protocol/LocalApiPaths.h"
#include "api/server/LocalApiConnection.h"
#include "core/DurableFile.h"
#include "core/Error.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "core/Redaction.h"
#include "core/SocketPeer.h"
#include "platform/instance/UnixSocketPeer.h"
#include "platform/tempdir/PrivateTemporaryFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kLocalApiTag = u"LocalAPI";
constexpr int kListenBacklog = 8;

// One byte of sun_path stays reserved for the terminating NUL: the 108 bytes Linux has allow paths
// of 107.
static_assert(sizeof(sockaddr_un::sun_path) - 1 == LocalAPI::kMaximumSocketPathBytes);

QString systemErrorText(int errorNumber) {
    char buffer[256];
    // This is the GNU strerror_r, which may return a static string and leave the buffer untouched,
    // so the returned pointer is read and not the buffer.
    return QString::fromLocal8Bit(::strerror_r(errorNumber, buffer, sizeof buffer));
}

// The runtime folder is outside the home folder and logged as it is; the
// fallback under the home folder is not.
QString loggablePath(const QString& path) {
    const QString home = QDir::cleanPath(QDir::homePath());
    // The slash after the home folder keeps siblings out: with home /home/ab, /home/ab/x is
    // redacted and /home/abc/x is not.
    return home != u"/"_s && path.startsWith(home + u'/') ? redactedPath(path) : path;
}

// Timers and notifiers may be dropped inside their own signal.
template <typename T>
void dropLater(T*& object) {
    // The caller's pointer becomes null at once although the object lives until the event loop
    // deletes it, so null checks elsewhere already treat it as gone. A null pointer is accepted.
    if (!object)
        return;
    if constexpr (std::is_same_v<T, QTimer>)
        object->stop();
    else
        object->setEnabled(false);
    object->deleteLater();
    object = nullptr;
}

// A process that exists, whoever it belongs to, keeps its endpoint.
bool processExists(qint32 processID) {
    // Signal 0 delivers nothing; kill only reports whether the process could be signalled.
    return ::kill(processID, 0) == 0 || errno == EPERM;
}

} // namespace

LocalAPIServer::LocalAPIServer(LocalApiInstance instance, FileOps& files, const QString& baseFolder, Dispatch dispatch)
    : m_instance(std::move(instance)), m_files(files), m_baseFolder(QDir::cleanPath(baseFolder)),
      m_dispatch(std::move(dispatch)) {}

// Closes descriptors only. The socket file and the discovery record stay on disk unless stop ran
// before.
LocalAPIServer::~LocalAPIServer() {
    if (m_listenerFd >= 0)
        ::close(m_listenerFd);
    if (m_ownershipLockFd >= 0)
        m_files.close(m_ownershipLockFd);
}

QString LocalAPIServer::socketPath() const {
    // Process ID and nonce are both in the name, so instances sharing the folder bind different
    // paths.
    return m_baseFolder + u'/' + LocalAPI::socketFileName(m_instance.processID, m_instance.instanceNonce);
}

void LocalAPIServer::setEnabledSetting(bool enabled) {
    m_enabledSetting = enabled;
}

void LocalAPIServer::configure(bool enabled) {
    // Stored before start runs, since start and waitForOwnership both return early while the
    // setting is off.
    m_enabledSetting = enabled;
    sweepStaleEndpoints();
    if (enabled)
        start();
    else
        publishDisabledDiscovery();
}

// The folder comes first: 0700, this user's, no link, so that nobody else
// can reach the lock, the discovery file or a socket between its bind and
// its chmod.
bool LocalAPIServer::ensureBaseFolder(const QString& failurePrefix) {
    try {
        const QFileInfo folder(m_baseFolder);
        // The path is split into parent and last component because the helper makes a named folder
        // inside a given one. Its Error becomes false here, so callers need no handler.
        PrivateTemporaryFolders(m_files, folder.path()).folder(folder.fileName());
        return true;
    } catch (const Error& error) {
        if (!failurePrefix.isEmpty())
            logLine(kLocalApiTag, failurePrefix + error.logDetail());
        return false;
    }
}

// Also the slot of the retry timer, so it must tolerate repeated calls: it does nothing while
// already listening or while the setting is off. A failure after the lock is taken arms no new
// retry; the server then stays down until it is started or configured again.
void LocalAPIServer::start() {
    if (!m_enabledSetting || m_listenerFd >= 0)
        return;
    if (!ensureBaseFolder(u"Cannot create base directory: "_s))
        return;
    if (!acquireOwnershipLock()) {
        waitForOwnership();
        return;
    }
    // The lock is held now. This may run inside the timer's own timeout, hence no direct delete.
    dropLater(m_ownershipRetry);

    const QString path = socketPath();
    const QByteArray encodedPath = QFile::encodeName(path);
    // bind fails with EADDRINUSE on any existing file, even a socket nobody listens on, so a
    // leftover of the same name goes first.
    m_files.unlink(encodedPath.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        logLine(kLocalApiTag, u"socket() failed: "_s + systemErrorText(errno));
        runStartFailureTail();
        return;
    }
    const std::optional<sockaddr_un> address = SocketPeer::socketAddress(path);
    if (!address) {
        logLine(kLocalApiTag, u"Socket path too long (%1 > %2)"_s.arg(encodedPath.size()).arg(LocalAPI::kMaximumSocketPathBytes));
        ::close(fd);
        runStartFailureTail();
        return;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        // The error text is made before close, which may overwrite errno.
        logLine(kLocalApiTag, u"bind() failed: "_s + systemErrorText(errno));
        ::close(fd);
        runStartFailureTail();
        return;
    }
    ::chmod(encodedPath.constData(), 0600);
    // Clients can connect only once listen succeeds, so the chmod above comes before the first of
    // them.
    if (::listen(fd, kListenBacklog) != 0) {
        logLine(kLocalApiTag, u"listen() failed: "_s + systemErrorText(errno));
        ::close(fd);
        m_files.unlink(encodedPath.constData());
        runStartFailureTail();
        return;
    }
    // From here on the server counts as listening; the failure paths above close the local
    // descriptor and leave the member at -1.
    m_listenerFd = fd;
    m_acceptNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    QObject::connect(m_acceptNotifier, &QSocketNotifier::activated, this, [this] { acceptPendingConnections(); });
    // Published after listen, so a client that reads the record finds a socket that already
    // accepts connections.
    publishDiscovery(true);
    startOwnershipMonitor();
    logLine(kLocalApiTag, u"Listening on %1 (instance %2)"_s.arg(loggablePath(path), m_instance.instanceNonce));
}

// Common end of a start that failed while holding the lock. If the discovery file still names this
// instance, it is rewritten as disabled so clients are not sent to a dead socket; then the lock is
// freed for another instance.
void LocalAPIServer::runStartFailureTail() {
    if (m_ownershipLockFd < 0)
        return;
    if (discoveryNamesThisInstance())
        publishDiscovery(false);
    releaseOwnershipLock();
}

bool LocalAPIServer::acquireOwnershipLock() {
    // Opening the file again would conflict with the lock this instance already holds, so holding
    // it counts as success.
    if (m_ownershipLockFd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(LocalAPI::lockFilePath(m_baseFolder));
    // O_NOFOLLOW makes the open fail if the lock's name is a symbolic link. The file is created
    // when absent and its content is not used.
    const int fd = m_files.open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        logLine(kLocalApiTag, u"Cannot open ownership lock: "_s + systemErrorText(errno));
        return false;
    }
    // flock belongs to the open file description: the system drops it when
    // the process ends in any way, and a second open in this very process
    // conflicts with it as another process's would.
    if (m_files.flock(fd, LOCK_EX | LOCK_NB) != 0) {
        m_files.close(fd);
        // Not logged: with another holder this is the ordinary result of each retry, once a
        // second.
        return false;
    }
    m_ownershipLockFd = fd;
    return true;
}

// The lock file itself stays in place. Were it unlinked, one instance could hold a lock on the
// removed file while another locks a new one of the same name.
void LocalAPIServer::releaseOwnershipLock() {
    if (m_ownershipLockFd < 0)
        return;
    m_files.flock(m_ownershipLockFd, LOCK_UN);
    m_files.close(m_ownershipLockFd);
    m_ownershipLockFd = -1;
}

void LocalAPIServer::waitForOwnership() {
    // Each failed retry comes back here through start; the existing timer is kept, so the log line
    // appears once per wait.
    if (m_ownershipRetry || !m_enabledSetting)
        return;
    m_ownershipRetry = new QTimer(this);
    m_ownershipRetry->setInterval(kOwnershipRetryInterval);
    QObject::connect(m_ownershipRetry, &QTimer::timeout, this, [this] { start(); });
    m_ownershipRetry->start();
    logLine(kLocalApiTag, u"Another instance owns the API; waiting for ownership");
}

void LocalAPIServer::startOwnershipMonitor() {
    if (m_ownershipMonitor)
        return;
    m_ownershipMonitor = new QTimer(this);
    m_ownershipMonitor->setInterval(kOwnershipDriftInterval);
    QObject::connect(m_ownershipMonitor, &QTimer::timeout, this, [this] { checkOwnershipDrift(); });
    m_ownershipMonitor->start();
}

// A missing, unreadable or undecodable discovery file counts as drift just like one naming another
// instance. The timer thus also repeats a publication that failed in start, about two seconds
// later.
void LocalAPIServer::checkOwnershipDrift() {
    if (m_listenerFd < 0 || m_ownershipLockFd < 0 || discoveryNamesThisInstance())
        return;
    publishDiscovery(true);
    logLine(kLocalApiTag, u"Re-published discovery after ownership drift");
}

// Gives an empty result for a file that is absent, a symbolic link or not fully readable, without
// telling these apart.
std::optional<DiscoveryInfo> LocalAPIServer::readDiscovery() const {
    const QByteArray path = QFile::encodeName(LocalAPI::discoveryFilePath(m_baseFolder));
    const int fd = m_files.open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes;
    const int failure = readToEnd(m_files, fd, bytes);
    m_files.close(fd);
    if (failure != 0)
        return std::nullopt;
    return DiscoveryInfo::decode(bytes);
}

bool LocalAPIServer::discoveryNamesThisInstance() const {
    const std::optional<DiscoveryInfo> discovery = readDiscovery();
    // The process ID alone would not do, since the system reuses numbers; the nonce tells this run
    // from an earlier one.
    return discovery && discovery->pid == m_instance.processID &&
           discovery->instanceNonce == m_instance.instanceNonce;
}

// Callers hold the ownership lock, as otherwise two instances could overwrite each other's record.
// Failures are logged and not reported back, so the listener keeps running without a fresh record.
void LocalAPIServer::publishDiscovery(bool apiEnabled) {
    const QString failurePrefix = u"Cannot write discovery file: "_s;
    if (!ensureBaseFolder(failurePrefix))
        return;
    DiscoveryInfo discovery;
    discovery.protocolVersion = LocalAPI::protocolVersion;
    discovery.appVersion = m_instance.appVersion;
    discovery.appBuild = m_instance.appBuild;
    discovery.pid = m_instance.processID;
    discovery.instanceNonce = m_instance.instanceNonce;
    discovery.apiEnabled = apiEnabled;
    discovery.socketPath = socketPath();
    discovery.executablePath = m_instance.executablePath;
    // Seconds since the epoch with a fraction: 1500 ms becomes 1.5.
    discovery.publishedAt = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    const std::optional<QByteArray> bytes = discovery.encode();
    if (!bytes) {
        logLine(kLocalApiTag, failurePrefix + u"the record cannot be encoded"_s);
        return;
    }
    try {
        writeFileDurably(LocalAPI::discoveryFilePath(m_baseFolder), *bytes, m_files);
    } catch (const Error& error) {
        logLine(kLocalApiTag, failurePrefix + error.logDetail());
    }
}

void LocalAPIServer::publishDisabledDiscovery() {
    if (!ensureBaseFolder(u"Cannot create base directory: "_s))
        return;
    // When another instance holds the lock, the record is that instance's to write and is left
    // alone.
    if (!acquireOwnershipLock())
        return;
    publishDiscovery(false);
    releaseOwnershipLock();
}

void LocalAPIServer::removeOwnedDiscovery() {
    // Checked right before the unlink, so a record that another instance has published stays.
    if (!discoveryNamesThisInstance())
        return;
    const QByteArray path = QFile::encodeName(LocalAPI::discoveryFilePath(m_baseFolder));
    if (m_files.unlink(path.constData()) != 0 && errno != ENOENT)
        logLine(kLocalApiTag, u"Cannot remove owned discovery file: "_s + systemErrorText(errno));
}

// With removeDiscovery the record is deleted, otherwise it is rewritten as disabled. The retry
// timer goes first, or its next tick could start the server again after the stop.
void LocalAPIServer::stop(bool removeDiscovery) {
    dropLater(m_ownershipRetry);
    dropLater(m_ownershipMonitor);
    if (m_listenerFd < 0 && m_ownershipLockFd < 0) {
        // Without a lock file this instance never published anything, and
        // the lock is not made just to find that out.
        const bool mayHavePublished = QFileInfo::exists(LocalAPI::lockFilePath(m_baseFolder));
        if (removeDiscovery && mayHavePublished && acquireOwnershipLock()) {
            removeOwnedDiscovery();
            releaseOwnershipLock();
        }
        return;
    }
    // The notifier is switched off before its descriptor closes, as the number may be reused at
    // once.
    dropLater(m_acceptNotifier);
    if (m_listenerFd >= 0)
        ::close(m_listenerFd);
    m_listenerFd = -1;
    m_files.unlink(QFile::encodeName(socketPath()).constData());
    // The map is emptied before the loop. Each close queues a removeConnection that will then find
    // no entry, so the deletion is arranged here.
    for (const auto& [id, connection] : std::exchange(m_connections, {})) {
        connection->close();
        connection->deleteLater();
    }
    if (removeDiscovery) {
        removeOwnedDiscovery();
    } else if (m_ownershipLockFd >= 0 && discoveryNamesThisInstance()) {
        publishDiscovery(false);
    }
    // Only now, with the record dealt with, may a waiting instance get the lock.
    releaseOwnershipLock();
    logLine(kLocalApiTag, u"Stopped");
}

void LocalAPIServer::sweepStaleEndpoints() {
    // A folder that fails its check is not looked into; start says why.
    if (!ensureBaseFolder({}))
        return;
    const QByteArray folder = QFile::encodeName(m_baseFolder);
    DIR* listing = ::opendir(folder.constData());
    if (!listing)
        return;
    // Names are collected before anything is unlinked, because changing a folder during readdir
    // leaves it open which entries are still returned.
    QStringList names;
    while (const dirent* entry = ::readdir(listing))
        names.append(QFile::decodeName(entry->d_name));
    ::closedir(listing);
    std::sort(names.begin(), names.end());

    int removed = 0;
    for (const QString& name : std::as_const(names)) {
        const std::optional<qint32> processID = LocalAPI::endpointProcessID(name);
        // Skips names that are no endpoint, this instance's own process ID, and processes still
        // running.
        if (!processID || *processID == m_instance.processID || processExists(*processID))
            continue;
        const QByteArray path = QFile::encodeName(m_baseFolder + u'/' + name);
        struct stat info {};
        // lstat does not follow links, so a symbolic link or regular file with an endpoint's name
        // is kept.
        if (m_files.lstat(path.constData(), &info) != 0 || !S_ISSOCK(info.st_mode))
            continue;
        if (m_files.unlink(path.constData()) == 0)
            ++removed;
    }
    if (removed > 0)
        logLine(kLocalApiTag, u"Removed %1 stale endpoint(s) of exited instances"_s.arg(removed));
}

void LocalAPIServer::acceptPendingConnections() {
    UnixSocketPeer::acceptPending(
        m_listenerFd, *m_acceptNotifier,
        [this](int fd) {
            // Ids rise from 1 and are not reused, so a late reply cannot reach a newer connection.
            const quint64 id = m_nextConnectionId++;
            auto* connection = new LocalApiConnection(*this, id, fd);
            m_connections.emplace(id, connection);
            connection->start();
        },
        [] { logLine(kLocalApiTag, u"Refused a connection of another user"); });
}

void LocalAPIServer::dispatch(quint64 connectionId, LocalApiRequest request) {
    m_dispatch(connectionId, std::move(request));
}

// dropLater clears the pointers at once, so a timer or notifier merely awaiting deletion does not
// count.
bool LocalAPIServer::holdsNothing() const {
    return m_listenerFd < 0 && m_ownershipLockFd < 0 && m_connections.empty() && !m_ownershipRetry
           && !m_ownershipMonitor && !m_acceptNotifier;
}

void LocalAPIServer::deliverReply(quint64 connectionId, const QByteArray& reply) {
    // A connection closed while its request was being handled is no longer found, and the reply is
    // dropped.
    const auto found = m_connections.find(connectionId);
    if (found != m_connections.end())
        found->second->replyArrived(reply);
}

bool LocalAPIServer::changeHeldInput(qsizetype from, qsizetype to) {
    // Replaces one connection's share in the total. With 67,000,000 held, growing from 1,000 to
    // 200,000 would give 67,199,000, above the limit of 67,108,864: false, and the total stays.
    // Shrinking always succeeds, so a closing connection can give its share back.
    const qsizetype total = m_heldInput - from + to;
    if (to > from && total > LocalApiConnection::kMaximumInputBytesOfAllConnections)
        return false;
    m_heldInput = total;
    return true;
}

void LocalAPIServer::removeConnectionLater(quint64 connectionId) {
    // Queued because the connection calls this from inside its own close, whose callers still use
    // the object afterwards.
    QMetaObject::invokeMethod(this, [this, connectionId] { removeConnection(connectionId); }, Qt::QueuedConnection);
}

void LocalAPIServer::removeConnection(quint64 connectionId) {
    const auto found = m_connections.find(connectionId);
    if (found == m_connections.end())
        return;
    found->second->deleteLater();
    m_connections.erase(found);
}
