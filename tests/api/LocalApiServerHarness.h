#pragma once

#include "api/LocalApiInstance.h"
#include "api/LocalApiRequestHandler.h"
#include "api/protocol/APIEnvelope.h"
#include "api/protocol/LocalApiJson.h"
#include "api/protocol/LocalApiPaths.h"
#include "api/server/LocalApiServerControl.h"
#include "core/LinuxFileOps.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "support/HangBound.h"
#include "support/LogCapture.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QList>

#include <coroutine>
#include <cstring>
#include <list>
#include <memory>
#include <optional>
#include <stdexcept>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// A request handler on the test's thread: answers each request with its id
// at once, or holds the replies until the test lets them go.
class FakeRequestHandler final : public LocalApiRequestHandler {
public:
    QList<qint64> seenIds;
    bool holdReplies = false;
    // The result of every request; {"echo": id} by default.
    std::function<QJsonObject(const LocalApiRequest&)> result = [](const LocalApiRequest& request) {
        return QJsonObject{{QStringLiteral("echo"), request.head.id}};
    };

    QCoro::Task<QByteArray> handle(LocalApiRequest request) override {
        seenIds.append(request.head.id);
        if (holdReplies) {
            Hold& hold = m_held.emplace_back();
            hold.id = request.head.id;
            co_await HoldAwaiter{&hold};
        }
        co_return APIEnvelope::encodeResponse(request.head.id, result(request));
    }

    qsizetype heldCount() const { return static_cast<qsizetype>(m_held.size()); }
    // Lets the held reply of `id` go; false when none is held.
    bool release(qint64 id) {
        for (auto it = m_held.begin(); it != m_held.end(); ++it) {
            if (it->id != id)
                continue;
            const std::coroutine_handle<> waiter = it->waiter;
            m_held.erase(it);
            waiter.resume();
            return true;
        }
        return false;
    }

private:
    struct Hold {
        qint64 id = 0;
        std::coroutine_handle<> waiter;
    };
    struct HoldAwaiter {
        Hold* hold;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { hold->waiter = waiter; }
        void await_resume() const noexcept {}
    };
    std::list<Hold> m_held;
};

inline sockaddr_un unixAddressOf(const QString& path) {
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    std::memcpy(address.sun_path, encoded.constData(), std::min<size_t>(encoded.size(), sizeof address.sun_path - 1));
    return address;
}

// A client on a raw socket. Its waits turn the test thread's event loop,
// where the fake handler answers.
class RawClient {
public:
    explicit RawClient(const QString& socketPath) {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = unixAddressOf(socketPath);
        if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot connect to the local API");
    }
    ~RawClient() { ::close(m_fd); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    int fd() const { return m_fd; }

    // All of `bytes`; false when the server closed first.
    bool send(QByteArrayView bytes) {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.data() + sent, static_cast<size_t>(bytes.size() - sent),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += n;
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                QCoreApplication::processEvents();
                pollfd entry {m_fd, POLLOUT, 0};
                ::poll(&entry, 1, 5);
            } else {
                return false;
            }
        }
        return true;
    }
    void shutdownWriting() { ::shutdown(m_fd, SHUT_WR); }

    // The next reply line, parsed; none once the server closed or nothing
    // came within the hang bound.
    std::optional<QJsonObject> nextReply() {
        std::optional<QJsonObject> reply;
        spinUntil([&] {
            readAvailable();
            const qsizetype lineFeed = m_received.indexOf('\n');
            if (lineFeed >= 0) {
                reply = LocalApiJson::parseObject(QByteArrayView(m_received).first(lineFeed));
                m_received.remove(0, lineFeed + 1);
                if (!reply)
                    reply = QJsonObject{{QStringLiteral("unreadable"), true}};
                return true;
            }
            return m_ended;
        });
        return reply;
    }
    // The ids of replies until every one of `ids` came, in arrival order.
    QList<qint64> idsUntil(const QList<qint64>& ids) {
        QList<qint64> arrived;
        auto missing = [&] {
            return std::any_of(ids.begin(), ids.end(), [&](qint64 id) { return !arrived.contains(id); });
        };
        while (missing()) {
            const std::optional<QJsonObject> reply = nextReply();
            if (!reply)
                break;
            arrived.append(reply->value(QStringLiteral("id")).toInteger(-1));
        }
        return arrived;
    }
    // Waits until the server has closed the connection; the bytes it wrote
    // before are read and counted.
    bool waitForEnd() {
        return spinUntil([&] {
            readAvailable();
            return m_ended;
        });
    }
    // Whether the server has closed its side, without waiting or reading.
    bool peerHasClosed() const {
        pollfd entry {m_fd, POLLRDHUP, 0};
        return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP)) != 0;
    }
    // Whether a byte waits to be read, without waiting.
    bool hasBytesWaiting() const {
        char byte = 0;
        return !m_received.isEmpty() || ::recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
    }
    qint64 bytesRead() const { return m_bytesRead; }

private:
    void readAvailable() {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                m_received.append(buffer, n);
                m_bytesRead += n;
                continue;
            }
            // A reset counts as the end too: the server closed with input unread.
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                m_ended = true;
            return;
        }
    }

    int m_fd = -1;
    QByteArray m_received;
    qint64 m_bytesRead = 0;
    bool m_ended = false;
};

// A request line for `instance`, with its line feed.
inline QByteArray requestLine(qint64 id, const QString& nonce, const QString& method = QStringLiteral("status")) {
    return LocalApiJson::writeCompact(QJsonObject{{QStringLiteral("id"), id},
                                                  {QStringLiteral("method"), method},
                                                  {QStringLiteral("instanceNonce"), nonce}})
               .value() +
           '\n';
}

// One instance of the program's server over a base folder, as the app
// builds it, with "localAPIEnabled" as given.
struct ServerUnderTest {
    ServerUnderTest(const QString& baseFolder, bool enabled, FileOps& files = LinuxFileOps::shared())
        : baseFolder(baseFolder),
          settings(QMap<QString, QVariant>{{QStringLiteral("localAPIEnabled"), enabled}}),
          instance(LocalApiInstance::forThisProcess(QStringLiteral("/usr/bin/murmurscribe"), QStringLiteral("1.2.3"))),
          control(std::make_unique<LocalApiServerControl>(instance, settings, files, baseFolder)) {}

    QString socketPath() const {
        return baseFolder + u'/' + LocalAPI::socketFileName(instance.processID, instance.instanceNonce);
    }
    QString listeningLine() const {
        return QStringLiteral("[LocalAPI] Listening on %1 (instance %2)").arg(socketPath(), instance.instanceNonce);
    }
    QByteArray request(qint64 id) const { return requestLine(id, instance.instanceNonce); }

    QString baseFolder;
    FakeSettingsStore settings;
    LocalApiInstance instance;
    std::unique_ptr<LocalApiServerControl> control;
};
