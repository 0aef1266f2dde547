// Two local API clients that try to make the program hold what they send:
// one writes 100 MB without a line feed, the other 100 MB of status lines
// and never reads a reply, while a third sends a status request now and
// then and waits for each reply. Reports how far each flood got before the
// server closed it, how the third was served, and how much the peak
// resident size grew over the run (goal: at most 100 MiB).
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "ProcessProbes.h"

#include "api/LocalApiInstance.h"
#include "api/LocalApiRequestHandler.h"
#include "api/protocol/APIEnvelope.h"
#include "api/protocol/LocalApiJson.h"
#include "api/protocol/LocalApiPaths.h"
#include "api/server/LocalApiServerControl.h"
#include "core/LinuxFileOps.h"
#include "fakes/platform/FakeSettingsStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 kFloodBytes = 100'000'000;
constexpr double kGoalMebibytes = 100;

// Answers every request at once with a reply of a status result's size.
class StatusSizedHandler final : public LocalApiRequestHandler {
public:
    QCoro::Task<QByteArray> handle(LocalApiRequest request) override {
        static const QJsonObject result = [] {
            QJsonObject status;
            for (int i = 0; i < 24; ++i)
                status.insert(u"field%1"_s.arg(i), u"a value of about thirty bytes"_s);
            return status;
        }();
        co_return APIEnvelope::encodeResponse(request.head.id, result);
    }
};

int connectTo(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    std::memcpy(address.sun_path, encoded.constData(), std::min<size_t>(encoded.size(), sizeof address.sun_path - 1));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

QByteArray statusLine(qint64 id, const QString& nonce) {
    return LocalApiJson::writeCompact(QJsonObject{{u"id"_s, id}, {u"method"_s, u"status"_s}, {u"instanceNonce"_s, nonce}})
               .value() +
           '\n';
}

struct Flood {
    qint64 sent = 0;
    bool closedByServer = false;
};

// Writes `total` bytes made of `pattern` repeated, from one small buffer,
// until they are written or the server closes.
Flood flood(int fd, const QByteArray& pattern, qint64 total) {
    QByteArray chunk;
    while (chunk.size() < 65536)
        chunk += pattern;
    Flood result;
    while (result.sent < total) {
        const size_t wanted = size_t(std::min<qint64>(chunk.size(), total - result.sent));
        const ssize_t n = ::send(fd, chunk.constData(), wanted, MSG_NOSIGNAL);
        if (n > 0) {
            result.sent += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            result.closedByServer = true;
            break;
        }
    }
    if (!result.closedByServer) {
        // All written: the server may still close once it has read it.
        pollfd entry {fd, POLLRDHUP, 0};
        result.closedByServer = ::poll(&entry, 1, 10000) > 0;
    }
    return result;
}

// Resets the peak resident size, so that VmHWM measures from here on.
void resetPeak() {
    QFile clear(u"/proc/self/clear_refs"_s);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    const QString baseFolder = folder.filePath(u"murmurscribe"_s);
    FakeSettingsStore settings(QMap<QString, QVariant>{{u"localAPIEnabled"_s, true}});
    const LocalApiInstance instance = LocalApiInstance::forThisProcess(u"/usr/bin/murmurscribe"_s, u"0"_s);
    StatusSizedHandler handler;
    LocalApiServerControl server(instance, settings, LinuxFileOps::shared(), baseFolder);
    server.setRequestHandler(&handler);
    server.configure();
    const QString socketPath = baseFolder + u'/' + LocalAPI::socketFileName(instance.processID, instance.instanceNonce);
    QDeadlineTimer serving(std::chrono::seconds(30));
    int probe = -1;
    while ((probe = connectTo(socketPath)) < 0 && !serving.hasExpired())
        QThread::msleep(10);
    if (probe < 0) {
        std::printf("local_api_flood: the server did not start\n");
        return 1;
    }
    ::close(probe);

    // The same in a smoke run: less would not reach either limit.
    const qint64 floodBytes = kFloodBytes;
    const int unterminatedFd = connectTo(socketPath);
    const int unreadFd = connectTo(socketPath);
    const int servedFd = connectTo(socketPath);
    resetPeak();
    const qint64 residentBefore = bench::statusKilobytes("VmRSS:");

    std::atomic<int> floodsRunning = 2;
    Flood unterminated;
    Flood unread;
    std::thread unterminatedClient([&] {
        unterminated = flood(unterminatedFd, QByteArray(4096, 'x'), floodBytes);
        --floodsRunning;
    });
    std::thread unreadClient([&] {
        unread = flood(unreadFd, statusLine(1, instance.instanceNonce), floodBytes);
        --floodsRunning;
    });
    std::atomic<int> served = 0;
    std::atomic<int> unanswered = 0;
    std::atomic<qint64> slowestMicroseconds = 0;
    std::atomic<bool> servedClientDone = false;
    std::thread servedClient([&] {
        QByteArray received;
        for (qint64 id = 1; floodsRunning > 0; ++id) {
            const auto start = std::chrono::steady_clock::now();
            const QByteArray line = statusLine(id, instance.instanceNonce);
            if (::send(servedFd, line.constData(), size_t(line.size()), MSG_NOSIGNAL) != line.size())
                break;
            bool answered = false;
            while (!answered) {
                pollfd entry {servedFd, POLLIN, 0};
                if (::poll(&entry, 1, 30000) <= 0)
                    break;
                char buffer[4096];
                const ssize_t n = ::recv(servedFd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                received.append(buffer, n);
                answered = received.contains('\n');
            }
            if (!answered) {
                ++unanswered;
                break;
            }
            received.remove(0, received.indexOf('\n') + 1);
            ++served;
            const qint64 took = std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::steady_clock::now() - start).count();
            slowestMicroseconds = std::max<qint64>(slowestMicroseconds, took);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        servedClientDone = true;
    });

    // The handler answers on this thread, so it serves until the served
    // client has its last reply too: that one may be asked for just as the
    // floods end.
    QDeadlineTimer hang(std::chrono::minutes(10));
    while ((floodsRunning > 0 || !servedClientDone) && !hang.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const qint64 peakGrowthKilobytes = bench::statusKilobytes("VmHWM:") - residentBefore;
    unterminatedClient.join();
    unreadClient.join();
    servedClient.join();
    server.shutdown();
    for (const int fd : {unterminatedFd, unreadFd, servedFd})
        ::close(fd);

    const double growthMebibytes = double(peakGrowthKilobytes) / 1024.0;
    std::printf("local_api_flood: unterminated client: %lld of %lld bytes written, %s\n",
                static_cast<long long>(unterminated.sent), static_cast<long long>(floodBytes),
                unterminated.closedByServer ? "closed by the server" : "still open");
    std::printf("local_api_flood: unread client: %lld of %lld bytes of status lines written, %s\n",
                static_cast<long long>(unread.sent), static_cast<long long>(floodBytes),
                unread.closedByServer ? "closed by the server" : "still open");
    std::printf("local_api_flood: served client: %d replies, %d unanswered, slowest %.1f ms\n", served.load(),
                unanswered.load(), double(slowestMicroseconds.load()) / 1000.0);
    const bool held = bench::reportGoal(
        {"peak resident growth under the floods", kGoalMebibytes, "MiB", bench::GoalBound::AtMost, 1}, growthMebibytes);
    const bool closedBoth = unterminated.closedByServer && unread.closedByServer;
    const bool servedThird = served > 0 && unanswered == 0;
    return closedBoth && servedThird && held ? 0 : 1;
}
