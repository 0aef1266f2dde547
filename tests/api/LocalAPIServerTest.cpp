#include "api/server/LocalAPIServer.h"

#include "LocalApiServerHarness.h"
#include "api/protocol/DiscoveryInfo.h"
#include "core/DurableFile.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "support/OtherUserChild.h"
#include "support/PrintTo.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kWaitingLine = u"[LocalAPI] Another instance owns the API; waiting for ownership"_s;
const QString kRepublishedLine = u"[LocalAPI] Re-published discovery after ownership drift"_s;

mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

std::optional<DiscoveryInfo> discoveryIn(const QString& baseFolder) {
    QFile file(LocalAPI::discoveryFilePath(baseFolder));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return DiscoveryInfo::decode(file.readAll());
}

bool discoveryNames(const QString& baseFolder, const ServerUnderTest& server) {
    const std::optional<DiscoveryInfo> discovery = discoveryIn(baseFolder);
    return discovery && discovery->pid == server.instance.processID &&
           discovery->instanceNonce == server.instance.instanceNonce;
}

// A socket file as a process leaves it behind: bound, then never closed
// down properly.
void leaveSocketFile(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = unixAddressOf(path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

// The lock as another instance holds it: an open file description of its own.
int holdLock(const QString& baseFolder) {
    const int fd = ::open(QFile::encodeName(LocalAPI::lockFilePath(baseFolder)).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The lock once its holder in this process lets it go: the server releases
// it on its own thread a little after the effect a test waits for (the
// discovery file, the log line), so a single try can come in between.
int holdLockOnceFree(const QString& baseFolder) {
    int fd = -1;
    spinUntil([&] {
        fd = holdLock(baseFolder);
        return fd >= 0;
    });
    return fd;
}

// A process id no process can have.
qint32 deadProcessID() {
    QFile limit(u"/proc/sys/kernel/pid_max"_s);
    if (!limit.open(QIODevice::ReadOnly))
        return 0;
    return limit.readAll().trimmed().toInt() + 1;
}

} // namespace

class LocalAPIServerTest : public ::testing::Test {
protected:
    QString baseFolder() const { return m_dir.path() + u"/murmurscribe"_s; }
    std::unique_ptr<ServerUnderTest> serving(FileOps& files = LinuxFileOps::shared()) {
        auto server = std::make_unique<ServerUnderTest>(baseFolder(), true, files);
        server->control->configure();
        EXPECT_TRUE(spinUntil([&] { return m_log.contains(server->listeningLine()); }));
        return server;
    }

    TempDir m_dir;
    LogCapture m_log;
};

TEST_F(LocalAPIServerTest, publishesWhereItServesAndKeepsEveryFilePrivate) {
    const auto server = serving();
    const std::optional<DiscoveryInfo> discovery = discoveryIn(baseFolder());
    ASSERT_TRUE(discovery);
    EXPECT_EQ(discovery->protocolVersion, 3);
    EXPECT_EQ(discovery->appVersion, u"1.2.3"_s);
    EXPECT_EQ(discovery->pid, ::getpid());
    EXPECT_EQ(discovery->instanceNonce, server->instance.instanceNonce);
    EXPECT_TRUE(discovery->apiEnabled);
    EXPECT_EQ(discovery->socketPath,
              baseFolder() + u"/api-%1-%2.sock"_s.arg(::getpid()).arg(server->instance.instanceNonce.left(8) +
                                                                         server->instance.instanceNonce.mid(9, 4)));
    EXPECT_EQ(discovery->executablePath, u"/usr/bin/murmurscribe"_s);
    EXPECT_GT(discovery->publishedAt, 0);

    EXPECT_EQ(modeOf(baseFolder()), S_IFDIR | 0700);
    EXPECT_EQ(modeOf(LocalAPI::lockFilePath(baseFolder())), S_IFREG | 0600);
    EXPECT_EQ(modeOf(LocalAPI::discoveryFilePath(baseFolder())), S_IFREG | 0600);
    EXPECT_EQ(modeOf(server->socketPath()), S_IFSOCK | 0600);
}

// Two instances over one folder: the second waits, saying so once however
// often it retries, and serves once the first stops serving.
TEST_F(LocalAPIServerTest, secondInstanceWaitsOnceAndServesAfterTheFirstStops) {
    for (const bool byShutdown : {false, true}) {
        SCOPED_TRACE(byShutdown ? "shutdown" : "disable");
        m_log.clear();
        auto first = serving();
        FaultInjectingFileOps files;
        ServerUnderTest second(baseFolder(), true, files);
        second.control->configure();
        // The first try and two retries, all refused the lock.
        ASSERT_TRUE(spinUntil([&] { return files.count(FileOps::Op::flock) >= 3; }));
        EXPECT_FALSE(m_log.contains(second.listeningLine()));

        if (byShutdown)
            first->control->shutdown();
        else
            first->control->disable();
        ASSERT_TRUE(spinUntil([&] { return m_log.contains(second.listeningLine()); }));
        EXPECT_EQ(m_log.count(kWaitingLine), 1);
        const std::optional<DiscoveryInfo> discovery = discoveryIn(baseFolder());
        ASSERT_TRUE(discovery);
        EXPECT_EQ(discovery->instanceNonce, second.instance.instanceNonce);
        EXPECT_EQ(discovery->socketPath, second.socketPath());
        EXPECT_TRUE(discovery->apiEnabled);
        RawClient client(second.socketPath());
        second.control->shutdown();
        first.reset();
    }
}

TEST_F(LocalAPIServerTest, republishesADiscoveryFileThatWasRemovedOrTakenOver) {
    const auto server = serving();
    DiscoveryInfo foreign = *discoveryIn(baseFolder());
    foreign.instanceNonce = u"0D6B2F4A-1111-4222-8333-444455556666"_s;
    for (const bool removed : {true, false}) {
        SCOPED_TRACE(removed ? "removed" : "taken over");
        m_log.clear();
        if (removed)
            ASSERT_TRUE(QFile::remove(LocalAPI::discoveryFilePath(baseFolder())));
        else
            writeFileDurably(LocalAPI::discoveryFilePath(baseFolder()), foreign.encode().value());
        ASSERT_TRUE(spinUntil([&] { return m_log.contains(kRepublishedLine); }));
        EXPECT_TRUE(discoveryNames(baseFolder(), *server));
        EXPECT_TRUE(discoveryIn(baseFolder())->apiEnabled);
    }
}

TEST_F(LocalAPIServerTest, disableWhileWaitingOnlyStopsWaiting) {
    const auto first = serving();
    ServerUnderTest second(baseFolder(), true);
    second.control->configure();
    ASSERT_TRUE(spinUntil([&] { return m_log.contains(kWaitingLine); }));
    m_log.clear();
    second.control->disable();
    second.control->shutdown();
    EXPECT_EQ(m_log.countStartingWith(u"[LocalAPI] "_s), 0) << m_log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(discoveryNames(baseFolder(), *first));
}

// With the setting off an instance publishes apiEnabled false while the
// lock is free; at quit it removes that file only when the lock is still
// free and the file still names it.
TEST_F(LocalAPIServerTest, shutdownWhileIdleRemovesItsDiscoveryOnlyWhenTheLockIsFree) {
    struct Case {
        const char* name;
        bool lockHeldElsewhere;
        bool fileNamesAnother;
        bool removed;
    };
    const Case cases[] = {
        {"lock free", false, false, true},
        {"lock held elsewhere", true, false, false},
        {"file of another instance", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerUnderTest server(baseFolder(), false);
        server.control->configure();
        ASSERT_TRUE(spinUntil([&] { return discoveryNames(baseFolder(), server); }));
        EXPECT_FALSE(discoveryIn(baseFolder())->apiEnabled);
        if (c.fileNamesAnother) {
            DiscoveryInfo foreign = *discoveryIn(baseFolder());
            foreign.instanceNonce = u"0D6B2F4A-1111-4222-8333-444455556666"_s;
            writeFileDurably(LocalAPI::discoveryFilePath(baseFolder()), foreign.encode().value());
        }
        const int lock = c.lockHeldElsewhere ? holdLockOnceFree(baseFolder()) : -1;
        ASSERT_EQ(c.lockHeldElsewhere, lock >= 0);
        server.control->shutdown();
        EXPECT_EQ(QFileInfo::exists(LocalAPI::discoveryFilePath(baseFolder())), !c.removed);
        if (lock >= 0)
            ::close(lock);
        QFile::remove(LocalAPI::discoveryFilePath(baseFolder()));
    }
}

// Only a socket named as an endpoint, of a process that no longer exists,
// is stale; the lock and discovery files are never touched.
TEST_F(LocalAPIServerTest, sweepsOnlySocketsThatExitedProcessesLeftBehind) {
    const qint32 dead = deadProcessID();
    ASSERT_GT(dead, 1);
    ASSERT_TRUE(QDir().mkpath(baseFolder()));
    ASSERT_TRUE(QFile::setPermissions(baseFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    struct Case {
        QString name;
        bool socket;
        bool removed;
    };
    const Case cases[] = {
        {u"api-%1-ABCDEF012345.sock"_s.arg(dead), true, true},
        {u"api-%1-abcdef012346.sock"_s.arg(dead), false, false},
        {u"api-12-34-56.sock"_s, true, false},
        {u"api-%1-34-56.sock"_s.arg(dead), true, false},
        {u"api-x-1.sock"_s, true, false},
        {u"api-1-ABC.sock"_s, true, false},
        {u"api-77-XYZ.sock"_s, true, false},
        {u"api-%1-XYZ.sock"_s.arg(dead), true, false},
        {u"api-%1-.sock"_s.arg(dead), true, false},
        {u"api-%1-ABD.sock"_s.arg(::getppid()), true, false},
        {u"api-%1-ABC.sock"_s.arg(::getpid()), true, false},
    };
    for (const Case& c : cases) {
        const QString path = baseFolder() + u'/' + c.name;
        if (c.socket) {
            leaveSocketFile(path);
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
    // The lock file as an exited instance leaves it: there before the
    // sweep, so that what is looked at after it is what the sweep left.
    QFile lockFile(LocalAPI::lockFilePath(baseFolder()));
    ASSERT_TRUE(lockFile.open(QIODevice::WriteOnly));
    lockFile.close();
    ServerUnderTest server(baseFolder(), false);
    server.control->configure();
    ASSERT_TRUE(spinUntil([&] { return m_log.countStartingWith(u"[LocalAPI] Removed "_s) > 0; }));
    EXPECT_EQ(m_log.count(u"[LocalAPI] Removed 1 stale endpoint(s) of exited instances"_s), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(QFileInfo::exists(baseFolder() + u'/' + c.name), !c.removed);
    }
    EXPECT_TRUE(QFileInfo::exists(LocalAPI::lockFilePath(baseFolder())));
}

// The path with its terminating zero must fit the 108 bytes of a socket
// address here.
TEST_F(LocalAPIServerTest, servesOnlyWhenTheSocketPathFitsTheAddress) {
    for (const qsizetype length : {qsizetype(107), qsizetype(108)}) {
        SCOPED_TRACE(length);
        const QString nameOfSocket = LocalAPI::socketFileName(::getpid(), u"00000000-0000-0000-0000-000000000000");
        const qsizetype folderLength = length - 1 - nameOfSocket.size();
        const QString base = m_dir.path() + u'/' + QString(folderLength - m_dir.path().size() - 1, u'd');
        ASSERT_EQ(base.size() + 1 + nameOfSocket.size(), length);
        m_log.clear();
        ServerUnderTest server(base, true);
        ASSERT_EQ(QFile::encodeName(server.socketPath()).size(), length);
        server.control->configure();
        const QString tooLong = u"[LocalAPI] Socket path too long (108 > 107)"_s;
        ASSERT_TRUE(spinUntil([&] { return m_log.contains(server.listeningLine()) || m_log.contains(tooLong); }));
        const bool fits = length == 107;
        EXPECT_EQ(m_log.contains(server.listeningLine()), fits);
        EXPECT_EQ(QFileInfo::exists(server.socketPath()), fits);
        if (!fits) {
            // Idle: the lock is free for another instance, and nothing
            // tells clients to come.
            const int lock = holdLockOnceFree(base);
            EXPECT_GE(lock, 0);
            ::close(lock);
            EXPECT_FALSE(QFileInfo::exists(LocalAPI::discoveryFilePath(base)));
        }
        server.control->shutdown();
    }
}

TEST_F(LocalAPIServerTest, refusesAConnectionOfAnotherUser) {
    const auto server = serving();
    FakeRequestHandler handler;
    server->control->setRequestHandler(&handler);
    const sockaddr_un address = unixAddressOf(server->socketPath());
    const QByteArray request = server->request(1);

    const std::optional<int> clientExit = OtherUserChild::sendUnanswered(address, request);
    if (clientExit == OtherUserChild::kOtherUserUnavailable && !qEnvironmentVariableIsSet("CI"))
        GTEST_SKIP() << "this system does not let a child keep its capabilities under another user id";
    EXPECT_EQ(clientExit, 0);
    // The server logs the refusal on its own thread after it closed the
    // socket, which may be after the child saw the close and ended.
    const QString refused = u"[LocalAPI] Refused a connection of another user"_s;
    ASSERT_TRUE(spinUntil([&] { return m_log.contains(refused); }));
    EXPECT_EQ(m_log.count(refused), 1);
    EXPECT_TRUE(handler.seenIds.isEmpty());

    // A client of this user is served as before.
    RawClient own(server->socketPath());
    ASSERT_TRUE(own.send(server->request(2)));
    EXPECT_EQ(own.idsUntil({2}), (QList<qint64>{2}));
}

// The server's thread runs only while the server holds something: none when
// the setting is off (once the disabled discovery is out), one while it
// serves, and again after it stopped, with each step as before.
TEST_F(LocalAPIServerTest, runsItsThreadOnlyWhileItServesOrHoldsTheLock) {
    ServerUnderTest server(baseFolder(), false);
    FakeRequestHandler handler;
    server.control->setRequestHandler(&handler);
    EXPECT_FALSE(server.control->runsServerThread());
    server.control->configure();
    ASSERT_TRUE(spinUntil([&] { return discoveryNames(baseFolder(), server) && !server.control->runsServerThread(); }));
    EXPECT_FALSE(discoveryIn(baseFolder())->apiEnabled);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        m_log.clear();
        server.settings.setValue(u"localAPIEnabled"_s, true);
        server.control->enable();
        ASSERT_TRUE(spinUntil([&] { return m_log.contains(server.listeningLine()); }));
        EXPECT_TRUE(server.control->runsServerThread());
        {
            RawClient client(server.socketPath());
            ASSERT_TRUE(client.send(server.request(round + 1)));
            EXPECT_EQ(client.idsUntil({round + 1}), (QList<qint64>{round + 1}));
        }
        server.settings.setValue(u"localAPIEnabled"_s, false);
        server.control->disable();
        ASSERT_TRUE(spinUntil([&] { return !server.control->runsServerThread(); }));
        EXPECT_FALSE(QFileInfo::exists(server.socketPath()));
        ASSERT_TRUE(discoveryNames(baseFolder(), server));
        EXPECT_FALSE(discoveryIn(baseFolder())->apiEnabled);
    }
    server.control->shutdown();
    EXPECT_FALSE(QFileInfo::exists(LocalAPI::discoveryFilePath(baseFolder())));
}
