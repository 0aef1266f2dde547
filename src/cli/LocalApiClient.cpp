/*
 * Sends one request to the running program over its Unix socket and brings back the result record.
 * call drives the rest: it sets one deadline, has readDiscovery check the folder and the discovery
 * file, lets exchange send a line and read a line, and has readReply take that apart. The nonce
 * read from the discovery file travels inside the request, so the line is built anew for each
 * attempt. A connection that cannot be made surfaces as Unreachable and stays inside call; other
 * failures leave as HelperFailure.
 */
#include "cli/LocalApiClient.h"

#include "api/protocol/APIErrorPayload.h"
#include "api/protocol/LocalApiJson.h"
#include "api/protocol/LocalApiPaths.h"
#include "cli/HelperFailure.h"
#include "core/FileDescriptors.h"
#include "core/FileOps.h"
#include "core/LinuxFileOps.h"
#include "core/PrivateFolder.h"
#include "core/SocketPeer.h"

#include <QDeadlineTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

// What the helper waits for and until when, for the connect, the send and
// the reply together.
struct AnswerWait {
    // Set once per call and shared by both attempts, so a retry gets only the time that is left.
    QDeadlineTimer deadline;
    // The whole span, kept for the message of noAnswer: the deadline itself only tells what
    // remains.
    std::chrono::milliseconds within;
    QString asked;
};

namespace {

// A connection carries a single request, so a constant id will do; readReply does not look at it.
constexpr qint64 kRequestId = 1;
// Far above any discovery record; a larger file is not one.
constexpr qint64 kDiscoveryFileLimit = 1 << 20;
// Compared with the reply's message as a whole in isStaleInstance. A change to the wording on one
// side alone would end the retry.
const QString kStaleInstanceMessage = u"Serving instance changed; refresh discovery and retry"_s;

[[noreturn]] void nothingServing(const QString& message) { throw HelperFailure(HelperExit::nothingServing, message); }

// strerror answers in the encoding of the locale, hence fromLocal8Bit.
QString systemError(int errorNumber) { return QString::fromLocal8Bit(std::strerror(errorNumber)); }

[[noreturn]] void notAFolder(const QString& folder) {
    nothingServing(u"%1 is not a folder (it is a link or a file), so it is not Murmurscribe's; not connecting"_s.arg(folder));
}

// Four octal digits with leading zeros: 0755 gives "0755", and a sticky 01777 gives "1777". The
// mask drops the file type bits.
QString modeText(mode_t mode) { return u"%1"_s.arg(mode & 07777, 4, 8, QLatin1Char(u'0')); }

// Closes the socket on every way out.
class Socket {
public:
    // A failed socket() leaves -1 in m_fd; exchange looks at fd() before it uses it, and the
    // destructor skips the close.
    Socket() : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Rounds up at each unit, so the text never names less time than was allowed: 90.5 s gives "91 s",
// 150 s gives "3 min", 7201 s gives "3 h". The larger units start at two, which is why 119 s is
// still told in seconds.
QString durationText(std::chrono::milliseconds span) {
    const qint64 seconds = std::chrono::ceil<std::chrono::seconds>(span).count();
    if (seconds < 120)
        return u"%1 s"_s.arg(seconds);
    if (seconds < 7200)
        return u"%1 min"_s.arg((seconds + 59) / 60);
    return u"%1 h"_s.arg((seconds + 3599) / 3600);
}

[[noreturn]] void noAnswer(const AnswerWait& wait) {
    throw HelperFailure(HelperExit::noAnswer,
                        u"Murmurscribe did not answer `%1` within %2"_s.arg(wait.asked, durationText(wait.within)));
}

// Never less than 1 ms. A zero time-out would mean no limit at all for SO_SNDTIMEO, and poll would
// return at once. Rounding up keeps waitFor from waking just short of the deadline and spinning.
std::chrono::milliseconds remainingOf(const QDeadlineTimer& deadline) {
    return std::max(std::chrono::milliseconds(1),
                    std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()));
}

// Splits into whole seconds and microseconds, as tv_usec has to stay below a million: 1500 ms
// becomes 1 s and 500000 µs.
timeval timevalOf(std::chrono::milliseconds span) {
    timeval value {};
    value.tv_sec = static_cast<time_t>(span.count() / 1000);
    value.tv_usec = static_cast<suseconds_t>((span.count() % 1000) * 1000);
    return value;
}

// Until `fd` is ready for `events`; past the deadline the helper gives up.
void waitFor(int fd, short events, const AnswerWait& wait) {
    for (;;) {
        if (wait.deadline.hasExpired())
            noAnswer(wait);
        pollfd entry{fd, events, 0};
        // The time is worked out again in each round, so a wait broken by a signal does not start
        // over with the full span. A result of 0 goes round once more and ends at the deadline
        // check.
        const int ready = ::poll(&entry, 1, static_cast<int>(remainingOf(wait.deadline).count()));
        // An error of poll other than EINTR also returns: the send or recv that the caller tries
        // next has to report what is wrong.
        if (ready > 0 || (ready < 0 && errno != EINTR))
            return;
    }
}

// Why a connection could not be made, kept apart from the failures of a
// made connection: only this one is worth a second discovery read.
struct Unreachable {
    // Thrown before any byte of the request is sent, so trying again cannot carry out a request
    // twice.
    QString message;
};

// One reply taken apart: `result` is filled when `ok` is true, `code` and `message` when it is
// false.
struct Reply {
    bool ok = false;
    QJsonObject result;
    std::optional<APIErrorCode> code;
    QString message;
};

// Throws only when the line is not a JSON object. A refusal comes back as a Reply with ok false,
// because call has to tell a changed instance from the other refusals first. A missing `ok` counts
// as a refusal, and a missing `result` gives an empty object.
Reply readReply(const QByteArray& line) {
    const std::optional<QJsonObject> object = LocalApiJson::parseObject(line);
    if (!object)
        throw HelperFailure(HelperExit::apiError, u"Murmurscribe's reply could not be read"_s);
    Reply reply;
    reply.ok = object->value(u"ok"_s).toBool(false);
    if (reply.ok) {
        reply.result = object->value(u"result"_s).toObject();
        return reply;
    }
    const QJsonObject error = object->value(u"error"_s).toObject();
    // A code this build does not know need not stop the helper: the message is enough for the
    // user, and only isStaleInstance looks at the code.
    reply.code = apiErrorCodeFromRawValue(error.value(u"code"_s).toString());
    reply.message = error.value(u"message"_s).toString();
    if (reply.message.isEmpty())
        reply.message = u"Murmurscribe refused the request"_s;
    return reply;
}

bool isStaleInstance(const Reply& reply) {
    // The code alone is not enough: notReady with another message is an ordinary refusal and
    // reaches the user. An empty `code` compares unequal.
    return !reply.ok && reply.code == APIErrorCode::notReady && reply.message == kStaleInstanceMessage;
}

QByteArray requestLine(APIMethod method, const QJsonObject& params, const QString& nonce) {
    QJsonObject request{{u"id"_s, kRequestId}, {u"method"_s, apiMethodName(method)}, {u"instanceNonce"_s, nonce}};
    // Empty parameters are left out instead of being sent as an empty object.
    if (!params.isEmpty())
        request.insert(u"params"_s, params);
    const std::optional<QByteArray> line = LocalApiJson::writeCompact(request);
    if (!line)
        throw HelperFailure(HelperExit::usage, u"The request cannot be written"_s);
    // The line feed is what ends the request, since exchange keeps its write side open until the
    // reply.
    return *line + '\n';
}

} // namespace

LocalApiClient::LocalApiClient(QString baseFolder) : LocalApiClient(std::move(baseFolder), LinuxFileOps::shared()) {}

LocalApiClient::LocalApiClient(QString baseFolder, FileOps& files)
    : m_baseFolder(std::move(baseFolder)), m_files(files) {}

// The checks the server makes of the folder before it puts anything there,
// without the server's repairs: what is wrong here is not the helper's to mend.
void LocalApiClient::checkFolder() const {
    const QByteArray encoded = QFile::encodeName(m_baseFolder);
    // With O_NOFOLLOW and O_DIRECTORY a link or a plain file at the path fails to open, with ELOOP
    // or ENOTDIR, instead of leading elsewhere.
    const int fd = m_files.open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
    // Copied at once, because later calls may overwrite errno before the branches below read it.
    const int openError = errno;
    const FileOpsDescriptor folder(m_files, fd);
    if (fd < 0) {
        // A missing folder is the plain case of a program that has not run yet, so the message
        // names the discovery file and not a fault of the folder.
        if (openError == ENOENT)
            nothingServing(u"Murmurscribe is not running (no %1); start it and try again"_s.arg(
                LocalAPI::discoveryFilePath(m_baseFolder)));
        if (openError == ELOOP || openError == ENOTDIR)
            notAFolder(m_baseFolder);
        nothingServing(u"Murmurscribe's folder %1 cannot be opened (%2)"_s.arg(m_baseFolder, systemError(openError)));
    }
    struct stat info {};
    // Asks about the opened descriptor, so the owner and mode belong to the very folder that was
    // opened, even if the path is changed meanwhile.
    if (m_files.fstat(fd, &info) != 0)
        nothingServing(u"Murmurscribe's folder %1 cannot be opened (%2)"_s.arg(m_baseFolder, systemError(errno)));
    switch (privateFolderState(info)) {
    case PrivateFolderState::isPrivate:
        return;
    case PrivateFolderState::notAFolder:
        // No break is needed: notAFolder does not return, and neither does nothingServing in the
        // cases below.
        notAFolder(m_baseFolder);
    case PrivateFolderState::otherOwner:
        nothingServing(u"Murmurscribe's folder %1 belongs to another user (uid %2); not connecting"_s.arg(m_baseFolder)
                           .arg(info.st_uid));
    case PrivateFolderState::otherMode:
        nothingServing(u"Murmurscribe's folder %1 has mode %2, not 0700; not connecting"_s.arg(
            m_baseFolder, modeText(info.st_mode)));
    }
}

// Gives back a record only after the folder, the file's type and owner, its content and the socket
// path have passed in that order; each failed step throws with its own reason. call uses it again
// before a retry, so the second record goes through the same checks.
DiscoveryInfo LocalApiClient::readDiscovery() const {
    checkFolder();
    const QString path = LocalAPI::discoveryFilePath(m_baseFolder);
    const QByteArray encoded = QFile::encodeName(path);
    // O_NOFOLLOW makes a link in the file's place fail with ELOOP, which gets its own message
    // below.
    const FileOpsDescriptor file(m_files, m_files.open(encoded.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0));
    if (file.fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            nothingServing(u"Murmurscribe is not running (no %1); start it and try again"_s.arg(path));
        if (error == ELOOP)
            nothingServing(u"Murmurscribe's discovery file %1 is a link, which Murmurscribe never makes; not "
                           u"connecting"_s.arg(path));
        nothingServing(u"Murmurscribe's discovery file %1 cannot be read (%2)"_s.arg(path, systemError(error)));
    }
    struct stat status {};
    if (m_files.fstat(file.fd, &status) != 0)
        nothingServing(u"Murmurscribe's discovery file %1 cannot be read (%2)"_s.arg(path, systemError(errno)));
    // A folder can be opened read-only without an error, so it has to be told apart here, before
    // the read.
    if (S_ISDIR(status.st_mode))
        nothingServing(u"Murmurscribe's discovery file %1 cannot be read: it is a folder"_s.arg(path));
    if (!S_ISREG(status.st_mode))
        nothingServing(u"Murmurscribe's discovery file %1 cannot be read: it is not a plain file"_s.arg(path));
    if (status.st_uid != ::geteuid())
        nothingServing(u"Murmurscribe's discovery file %1 belongs to another user (uid %2); not connecting"_s.arg(path)
                           .arg(status.st_uid));
    QByteArray bytes;
    // readUpTo hands its error back as a value, so errno is not consulted here.
    if (const int error = readUpTo(m_files, file.fd, kDiscoveryFileLimit, bytes); error != 0)
        nothingServing(u"Murmurscribe's discovery file %1 cannot be read (%2)"_s.arg(path, systemError(error)));
    const std::optional<DiscoveryInfo> info = DiscoveryInfo::decode(bytes);
    if (!info)
        nothingServing(u"Murmurscribe's discovery file %1 holds no discovery record; start Murmurscribe again"_s.arg(path));
    // Told apart from a program that is not running, as the user has to change a setting and not
    // start anything.
    if (!info->apiEnabled)
        nothingServing(u"Murmurscribe's local API is off; turn it on in Murmurscribe's settings"_s);
    // A record that points elsewhere could hand the request, and the files
    // it names, to another process.
    if (!LocalAPI::isEndpointPathInFolder(info->socketPath, m_baseFolder))
        nothingServing(u"The discovery file names a socket outside %1; not connecting"_s.arg(m_baseFolder));
    return *info;
}

// One connection, one request line, one reply line, given back without its line feed. Throws
// Unreachable while there is no connection. Once connected, failures are HelperFailure, which call
// does not catch: the program may already have acted on the request, so it must not be sent again.
QByteArray LocalApiClient::exchange(const DiscoveryInfo& serving, const QByteArray& request,
                                    const AnswerWait& wait) const {
    Socket socket;
    if (socket.fd() < 0)
        throw Unreachable{u"Cannot make a socket: %1"_s.arg(systemError(errno))};
    const std::optional<sockaddr_un> address = SocketPeer::socketAddress(serving.socketPath);
    if (!address)
        throw Unreachable{u"The socket path is too long"_s};
    // A connect waits while the server's backlog is full; the send time-out
    // bounds that wait (a stopped server fills its backlog and never takes
    // from it).
    const timeval connectWithin = timevalOf(remainingOf(wait.deadline));
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_SNDTIMEO, &connectWithin, sizeof connectWithin);
    int connected;
    do {
        // A signal restarts the connect, but not past the deadline; leaving the loop with EINTR
        // therefore means the time is up.
        connected = ::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
    } while (connected != 0 && errno == EINTR && !wait.deadline.hasExpired());
    // EAGAIN is the send time-out running out on a full backlog. A server is there but does not
    // respond, so this is noAnswer and not Unreachable.
    if (connected != 0 && (errno == EAGAIN || errno == EINTR))
        noAnswer(wait);
    if (connected != 0)
        throw Unreachable{u"Cannot connect to Murmurscribe (%1); is it still running?"_s.arg(systemError(errno))};
    // The server's user as it listened: a socket another user put in its
    // place would get the request and the paths it names.
    if (const std::optional<uid_t> peer = SocketPeer::peerUser(socket.fd()); peer != ::geteuid())
        nothingServing(peer ? u"The socket %1 is served by another user (uid %2); not sending anything"_s.arg(
                                  serving.socketPath)
                                  .arg(*peer)
                            : u"Who serves the socket %1 cannot be told; not sending anything"_s.arg(serving.socketPath));
    // A stopped server still takes a connection into its backlog and a
    // request into the socket's buffer: what bounds the wait is the reply.
    ::fcntl(socket.fd(), F_SETFL, ::fcntl(socket.fd(), F_GETFL) | O_NONBLOCK);

    // The write side stays open until the reply: the program drops a
    // connection whose input has ended, with its reply.
    qsizetype sent = 0;
    // send may take only part of the request, so `sent` marks where the next round goes on. With
    // O_NONBLOCK set, a full buffer gives EAGAIN and the wait moves to waitFor, which knows the
    // deadline.
    while (sent < request.size()) {
        const ssize_t n = ::send(socket.fd(), request.constData() + sent, static_cast<size_t>(request.size() - sent),
                                 MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            waitFor(socket.fd(), POLLOUT, wait);
            continue;
        }
        nothingServing(u"Murmurscribe closed the connection (%1)"_s.arg(systemError(errno)));
    }
    QByteArray received;
    char chunk[16384];
    for (;;) {
        // A reply may arrive in several pieces, so the gathered bytes are searched before each
        // further read. Whatever follows the first line feed is dropped.
        const qsizetype lineEnd = received.indexOf('\n');
        if (lineEnd >= 0)
            return received.left(lineEnd);
        const ssize_t n = ::recv(socket.fd(), chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            waitFor(socket.fd(), POLLIN, wait);
            continue;
        }
        if (n < 0)
            nothingServing(u"Murmurscribe closed the connection (%1)"_s.arg(systemError(errno)));
        // The end of the stream before a line feed: a partial line is not passed on as a reply.
        if (n == 0)
            nothingServing(u"Murmurscribe closed the connection before it answered"_s);
        received.append(chunk, n);
    }
}

// Tries at most twice. For example, the first connect is refused, the file now names another
// nonce, and the second attempt uses that one. If its reply again says the instance changed, the
// retry is spent and the message goes to the user as an apiError.
QJsonObject LocalApiClient::call(APIMethod method, const QJsonObject& params, std::chrono::milliseconds within,
                                 const QString& asked) {
    const AnswerWait wait{QDeadlineTimer(within), within, asked.isEmpty() ? apiMethodName(method) : asked};
    DiscoveryInfo serving = readDiscovery();
    for (int attempt = 0;; ++attempt) {
        const bool mayRetry = attempt == 0;
        Reply reply;
        try {
            reply = readReply(exchange(serving, requestLine(method, params, serving.instanceNonce), wait));
        } catch (const Unreachable& unreachable) {
            if (!mayRetry)
                nothingServing(unreachable.message);
            // A program that restarted since the first read has published
            // a new instance; the one read first is gone.
            const DiscoveryInfo again = readDiscovery();
            // The same nonce and the same path mean nothing new was published, so a second attempt
            // would only meet the same socket.
            if (again.instanceNonce == serving.instanceNonce && again.socketPath == serving.socketPath)
                nothingServing(unreachable.message);
            serving = again;
            continue;
        }
        if (isStaleInstance(reply) && mayRetry) {
            // A stale reply is a refusal, so sending the request again under the new nonce does
            // not repeat work.
            serving = readDiscovery();
            continue;
        }
        if (!reply.ok)
            throw HelperFailure(HelperExit::apiError, reply.message);
        return reply.result;
    }
}
