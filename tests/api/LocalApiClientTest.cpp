/*
 * Runs the command-line side's LocalApiClient against a scripted Unix socket server and checks
 * which exit and message each failure ends with. A test starts a listener in the fixture's private
 * folder, publishes a discovery file naming its socket and nonce, then calls the client, which
 * finds the server through that file alone. The scripted server works on its own thread and
 * records every connection before it replies, so a test can inspect the requests once its call has
 * returned. The remaining tests spoil one link of that chain at a time: the folder, the discovery
 * file, the socket, its owner or the answer.
 */
#include "cli/LocalApiClient.h"

#include "api/protocol/DiscoveryInfo.h"
#include "api/protocol/LocalApiPaths.h"
#include "cli/HelperFailure.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "LocalApiServerHarness.h"
#include "support/HangBound.h"
#include "support/OtherUserChild.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The first nonce also goes into the socket's file name. The second only ever appears in the
// discovery file and in requests, because the restarted program is played under the same socket
// path.
const QString kFirstNonce = u"AAAAAAAA-0000-4000-8000-000000000001"_s;
const QString kSecondNonce = u"BBBBBBBB-0000-4000-8000-000000000002"_s;
// The refusal that makes the client read the discovery file again and retry. Its message is also
// what the client reports when the retry is refused too.
const QByteArray kStaleReply =
    R"({"id":1,"ok":false,"error":{"code":"not_ready","message":"Serving instance changed; refresh discovery and retry"}})";

// What one connection of the fake instance saw.
struct Seen {
    QJsonObject request;
    // The client's write side was still open once its request had arrived.
    bool writeSideOpen = false;
};

// A stand-in for the program's socket: answers each connection's one line
// with the next reply of its script, on a thread of its own.
class FakeInstance {
public:
    using Answer = std::function<QByteArray(const QJsonObject& request)>;

    // The script's length is the number of connections that get served: one answer each, in order
    // of arrival. The socket is bound and listening before the constructor returns, so a client
    // may connect at once, even if the thread has not run yet.
    FakeInstance(const QString& baseFolder, std::vector<Answer> script)
        : m_socketPath(baseFolder + u'/' + LocalAPI::socketFileName(::getpid(), kFirstNonce)) {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = unixAddressOf(m_socketPath);
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 4) != 0)
            throw std::runtime_error("cannot listen");
        // Started last, when the listener is ready and all members exist, since serve() uses the
        // lock and the list declared after the thread. The script is moved into the closure and
        // lives as long as the thread does.
        m_thread = std::thread([this, script = std::move(script)] { serve(script); });
    }
    // Shutting the listener down wakes a thread still waiting in poll(), whose accept then fails
    // and ends serve(), so unused answers do not hold up the join. The descriptor is closed only
    // after the join, because the thread uses it until then.
    ~FakeInstance() {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
        ::unlink(QFile::encodeName(m_socketPath).constData());
    }

    const QString& socketPath() const { return m_socketPath; }
    // Returns a copy made under the lock, so the caller can read it while the thread goes on
    // recording.
    std::vector<Seen> seen() {
        std::lock_guard lock(m_lock);
        return m_seen;
    }

private:
    void serve(const std::vector<Answer>& script) {
        for (const Answer& answer : script) {
            pollfd ready{m_listener, POLLIN, 0};
            // With no connection within the bound the thread ends instead of waiting for good, and
            // the answers left in the script are not given.
            if (::poll(&ready, 1, kHangBoundMs) != 1)
                return;
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            QByteArray received;
            char chunk[4096];
            // A stream socket may deliver the line in pieces, so reading goes on until the line
            // feed. End of input or an error ends the loop as well, and the connection is still
            // recorded.
            while (!received.contains('\n')) {
                const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0)
                    break;
                received.append(chunk, n);
            }
            // Input that does not parse as a JSON object leaves the request empty, which then
            // fails a test's comparison rather than stopping the thread.
            Seen seen;
            seen.request = QJsonDocument::fromJson(received.left(received.indexOf('\n'))).object();
            // End of input would read as 0 here; an open side has nothing yet.
            seen.writeSideOpen = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT) < 0 && errno == EAGAIN;
            {
                // Recorded before the reply is sent: once the client has its answer, seen() is
                // sure to hold this connection. The lock is released again before the answer runs.
                std::lock_guard lock(m_lock);
                m_seen.push_back(seen);
            }
            // The answer runs to its end before any byte goes out, so whatever it changes, such as
            // the discovery file, is in place when the client reads the reply. The line feed added
            // here ends the reply.
            const QByteArray reply = answer(seen.request) + '\n';
            ::send(fd, reply.constData(), static_cast<size_t>(reply.size()), MSG_NOSIGNAL);
            ::close(fd);
        }
    }

    QString m_socketPath;
    int m_listener = -1;
    std::thread m_thread;
    // Guards the list of connections, which the serving thread appends to and the test's thread
    // copies.
    std::mutex m_lock;
    std::vector<Seen> m_seen;
};

// Gives each test a fresh temporary directory with the program's folder inside it, and the means
// to publish a discovery record there.
class LocalApiClientTest : public ::testing::Test {
protected:
    LocalApiClientTest() {
        QDir().mkpath(baseFolder());
        // Owner-only access, mode 0700, is what the client demands of the folder. With a wider
        // mode it would refuse before it came to what a test is about.
        QFile::setPermissions(baseFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString baseFolder() const { return m_dir.path() + u"/murmurscribe"_s; }

    // Replaces the whole record, so a later call plays a restarted program. The pid is the test's
    // own, as in the socket names built here. The file is closed on return, so the next reader
    // finds the full record.
    void publish(const QString& nonce, const QString& socketPath, bool apiEnabled = true) const {
        DiscoveryInfo info;
        info.protocolVersion = LocalAPI::protocolVersion;
        info.appVersion = u"1.0"_s;
        info.appBuild = u"1"_s;
        info.pid = ::getpid();
        info.instanceNonce = nonce;
        info.apiEnabled = apiEnabled;
        info.socketPath = socketPath;
        info.executablePath = u"/usr/bin/murmurscribe"_s;
        QFile file(LocalAPI::discoveryFilePath(baseFolder()));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(info.encode().value()) < 0)
            throw std::runtime_error("cannot write the discovery file");
    }

    // The exit and message a failing call ends with.
    static std::pair<HelperExit, QString> failureOf(const std::function<void()>& call) {
        // Only a HelperFailure is turned into a result; any other exception passes through and
        // fails the test.
        try {
            call();
        } catch (const HelperFailure& failure) {
            return {failure.exit(), failure.message()};
        }
        // A call that did not fail yields success and an empty message, which matches none of the
        // failures the tests expect.
        return {HelperExit::success, QString()};
    }

    TempDir m_dir;
};

} // namespace

TEST_F(LocalApiClientTest, sendsTheNonceAndKeepsItsWriteSideOpenUntilTheReply) {
    FakeInstance instance(baseFolder(), {[](const QJsonObject&) {
                              return QByteArray(R"({"id":1,"ok":true,"result":{"items":[]}})");
                          }});
    publish(kFirstNonce, instance.socketPath());
    LocalApiClient client(baseFolder());
    const QJsonObject result = client.call(APIMethod::historyList, QJsonObject{{u"limit"_s, 5}});
    // The caller gets the content of "result" alone, without the id and ok around it.
    EXPECT_EQ(result, (QJsonObject{{u"items"_s, QJsonArray()}}));
    const std::vector<Seen> seen = instance.seen();
    ASSERT_EQ(seen.size(), 1u);
    // The whole object is compared, so an extra or a missing field in the request fails the test
    // as well.
    EXPECT_EQ(seen[0].request, (QJsonObject{{u"id"_s, 1},
                                            {u"method"_s, u"history.list"_s},
                                            {u"instanceNonce"_s, kFirstNonce},
                                            {u"params"_s, QJsonObject{{u"limit"_s, 5}}}}));
    EXPECT_TRUE(seen[0].writeSideOpen) << "the program drops a connection whose input ended, reply and all";
}

TEST_F(LocalApiClientTest, retriesOnceWithTheNonceTheDiscoveryNamesAfterTheInstanceChanged) {
    // The program restarted under the same socket name between the read
    // of the discovery file and the request.
    std::unique_ptr<FakeInstance> instance;
    // Captures the pointer by reference because the instance does not exist yet. It is first used
    // when a connection arrives, after the assignment below. Publishing comes before the refusal,
    // so a client that rereads the file on refusal finds the second nonce.
    const auto republishThenRefuse = [&](const QJsonObject&) {
        publish(kSecondNonce, instance->socketPath());
        return kStaleReply;
    };
    // The second answer checks the nonce itself: a retry that repeated the first nonce would be
    // refused again and the call would throw.
    instance = std::make_unique<FakeInstance>(
        baseFolder(), std::vector<FakeInstance::Answer>{republishThenRefuse, [](const QJsonObject& request) {
                                                            return request.value(u"instanceNonce"_s) == kSecondNonce
                                                                       ? QByteArray(R"({"id":1,"ok":true,"result":{"ok":true}})")
                                                                       : kStaleReply;
                                                        }});
    publish(kFirstNonce, instance->socketPath());
    LocalApiClient client(baseFolder());
    EXPECT_EQ(client.call(APIMethod::modelsSelect, QJsonObject{{u"id"_s, u"parakeet"_s}}),
              (QJsonObject{{u"ok"_s, true}}));
    const std::vector<Seen> seen = instance->seen();
    ASSERT_EQ(seen.size(), 2u);
    // The order shows the path taken: the first request carries the nonce read at the start, the
    // second the one published while the first was being answered.
    EXPECT_EQ(seen[0].request.value(u"instanceNonce"_s).toString(), kFirstNonce);
    EXPECT_EQ(seen[1].request.value(u"instanceNonce"_s).toString(), kSecondNonce);
}

TEST_F(LocalApiClientTest, givesUpAfterTheSecondRefusalWithTheProgramsMessage) {
    const auto stale = [](const QJsonObject&) { return kStaleReply; };
    const auto refused = [](const QJsonObject&) {
        return QByteArray(R"({"id":1,"ok":false,"error":{"code":"not_found","message":"No transcripts yet"}})");
    };
    {
        // One answer more than the two requests expected, so a third attempt would be served and
        // counted rather than left waiting.
        FakeInstance instance(baseFolder(), {stale, stale, stale});
        publish(kFirstNonce, instance.socketPath());
        LocalApiClient client(baseFolder());
        EXPECT_EQ(failureOf([&] { client.call(APIMethod::status, {}); }),
                  std::make_pair(HelperExit::apiError, u"Serving instance changed; refresh discovery and retry"_s));
        EXPECT_EQ(instance.seen().size(), 2u) << "one retry, not more";
    }
    {
        // A code other than not_ready is final. The spare answer again lets a wrong retry show up
        // as a count of 2.
        FakeInstance instance(baseFolder(), {refused, refused});
        publish(kFirstNonce, instance.socketPath());
        LocalApiClient client(baseFolder());
        EXPECT_EQ(failureOf([&] { client.call(APIMethod::historyGet, {}); }),
                  std::make_pair(HelperExit::apiError, u"No transcripts yet"_s));
        EXPECT_EQ(instance.seen().size(), 1u) << "a refusal is not retried";
    }
}

TEST_F(LocalApiClientTest, nothingServesWithoutAUsableDiscoveryOrSocket) {
    // A well-formed path in the right folder on which nothing listens. It serves two cases: with
    // the API switched off the record itself rules the call out, with it on the connection fails.
    const QString inFolder = baseFolder() + u'/' + LocalAPI::socketFileName(::getpid(), kFirstNonce);
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"no discovery file", [] {}},
        {"an unreadable record",
         [&] {
             QFile file(LocalAPI::discoveryFilePath(baseFolder()));
             file.open(QIODevice::WriteOnly);
             // JSON cut off after the key, so the file exists and can be read but yields no
             // record.
             file.write("{\"pid\":");
         }},
        {"the API switched off", [&] { publish(kFirstNonce, inFolder, false); }},
        {"a socket in another folder",
         [&] { publish(kFirstNonce, m_dir.path() + u'/' + LocalAPI::socketFileName(::getpid(), kFirstNonce)); }},
        {"a socket not named as an endpoint", [&] { publish(kFirstNonce, baseFolder() + u"/other.sock"_s); }},
        {"a path that climbs out", [&] { publish(kFirstNonce, baseFolder() + u"/../murmurscribe/api-5-ABC.sock"_s); }},
        {"nobody listening", [&] { publish(kFirstNonce, inFolder); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a discovery file, so the record of the case before cannot
        // decide the outcome.
        QFile::remove(LocalAPI::discoveryFilePath(baseFolder()));
        c.arrange();
        LocalApiClient client(baseFolder());
        const auto [exit, message] = failureOf([&] { client.call(APIMethod::status, {}); });
        EXPECT_EQ(exit, HelperExit::nothingServing) << message.toStdString();
        // The wording is left open here; what matters is that the user is told something along
        // with the exit.
        EXPECT_FALSE(message.isEmpty());
    }
}

// What the server trusts is checked before anything is sent: a folder or a
// discovery file of another user, a folder others can reach or one that is
// a link, each is refused with its reason, and the planted socket behind it
// never sees a byte.
TEST_F(LocalApiClientTest, refusesAFolderOrDiscoveryFileItCannotTrustBeforeItSends) {
    const QString base = baseFolder();
    const QByteArray encodedBase = QFile::encodeName(base);
    const QByteArray discovery = QFile::encodeName(LocalAPI::discoveryFilePath(base));
    // Where the real folder is moved while a link stands in its place. It lies in the same
    // temporary directory, so a rename is enough.
    const QString elsewhere = m_dir.path() + u"/elsewhere"_s;
    struct Case {
        const char* name;
        // False when the case cannot be made here (chown needs root).
        std::function<bool()> arrange;
        std::function<void()> restore;
        QString message;
    };
    // Each case changes one property and keeps the rest valid, so the exact message shows which
    // check refused. Modes are reported as four octal digits: 01777 reads as 1777 and 0750 as
    // 0750.
    const Case cases[] = {
        {"a folder of another user",
         [&] { return ::chown(encodedBase.constData(), OtherUserChild::kNobody, OtherUserChild::kNobody) == 0; },
         [&] { ::chown(encodedBase.constData(), ::geteuid(), ::getegid()); },
         u"Murmurscribe's folder %1 belongs to another user (uid 65534); not connecting"_s.arg(base)},
        {"a folder open to everyone", [&] { return ::chmod(encodedBase.constData(), 01777) == 0; },
         [&] { ::chmod(encodedBase.constData(), 0700); },
         u"Murmurscribe's folder %1 has mode 1777, not 0700; not connecting"_s.arg(base)},
        {"a folder others may read", [&] { return ::chmod(encodedBase.constData(), 0750) == 0; },
         [&] { ::chmod(encodedBase.constData(), 0700); },
         u"Murmurscribe's folder %1 has mode 0750, not 0700; not connecting"_s.arg(base)},
        {"a link in the folder's place",
         [&] { return QDir().rename(base, elsewhere) && QFile::link(elsewhere, base); },
         [&] {
             // Removes the link itself, not the folder it points to, which frees the name for the
             // folder to move back.
             QFile::remove(base);
             QDir().rename(elsewhere, base);
         },
         u"%1 is not a folder (it is a link or a file), so it is not Murmurscribe's; not connecting"_s.arg(base)},
        {"a discovery file of another user",
         [&] { return ::chown(discovery.constData(), OtherUserChild::kNobody, OtherUserChild::kNobody) == 0; },
         [&] { ::chown(discovery.constData(), ::geteuid(), ::getegid()); },
         u"Murmurscribe's discovery file %1 belongs to another user (uid 65534); not connecting"_s.arg(
             LocalAPI::discoveryFilePath(base))},
    };
    // The script has a single answer, kept for the last call of the test. A case that connected
    // would use it up and also leave an entry in seen().
    FakeInstance instance(base, {[](const QJsonObject&) { return QByteArray(R"({"id":1,"ok":true,"result":{}})"); }});
    publish(kFirstNonce, instance.socketPath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Changing an owner usually needs root, so on a developer's machine such a case is passed
        // over, while with CI set it counts as a failure. Nothing was changed then, so nothing is
        // restored.
        if (!c.arrange()) {
            if (qEnvironmentVariableIsSet("CI"))
                ADD_FAILURE() << "cannot set the case up";
            continue;
        }
        LocalApiClient client(base);
        const auto [exit, message] = failureOf([&] { client.call(APIMethod::status, {}); });
        // Undone right after the call, because the cases share one folder and one discovery file
        // and the next must start from a valid state.
        c.restore();
        EXPECT_EQ(exit, HelperExit::nothingServing);
        EXPECT_EQ(message, c.message);
    }
    // Stronger than no request: serve() records a connection even if it ends without a byte, so an
    // empty list means that none was handled.
    EXPECT_TRUE(instance.seen().empty());
    // Put back as it was, the same folder is trusted again.
    LocalApiClient client(base);
    EXPECT_EQ(client.call(APIMethod::status, {}), QJsonObject());
}

// A socket of another user in the folder: the helper connects, learns the
// server's user from the socket and leaves without sending a byte.
TEST_F(LocalApiClientTest, sendsNothingToASocketServedByAnotherUser) {
    const QString socketPath = baseFolder() + u'/' + LocalAPI::socketFileName(::getpid(), kFirstNonce);
    OtherUserChild::OtherUserListener other(unixAddressOf(socketPath));
    // Where the listener cannot run under another user the test is skipped, but with CI set it
    // fails, so the check cannot go missing there unnoticed.
    if (!other.started()) {
        if (!qEnvironmentVariableIsSet("CI"))
            GTEST_SKIP() << "this system does not let a child keep its capabilities under another user id";
        FAIL() << "the other user's listener did not start";
    }
    // Folder, discovery file and socket name are all in order here, so only the user at the other
    // end of the socket is left to refuse.
    publish(kFirstNonce, socketPath);
    LocalApiClient client(baseFolder());
    EXPECT_EQ(failureOf([&] { client.call(APIMethod::transcribe, QJsonObject{{u"path"_s, u"/secret/memo.wav"_s}}); }),
              std::make_pair(HelperExit::nothingServing,
                             u"The socket %1 is served by another user (uid 65534); not sending anything"_s.arg(
                                 socketPath)));
    // The listener reports through its exit code whether bytes reached it; 0 stands for none.
    EXPECT_EQ(other.exitCode(), 0) << "the other user's server received bytes";
    QFile::remove(socketPath);
}

// A discovery file that is there but cannot be read says why, not that
// nothing runs.
TEST_F(LocalApiClientTest, saysWhyTheDiscoveryFileCannotBeRead) {
    const QString path = LocalAPI::discoveryFilePath(baseFolder());
    struct Case {
        const char* name;
        std::function<void(FaultInjectingFileOps&)> arrange;
        QString message;
    };
    // The expected text carries the cause: the system's words for an injected error, or the
    // client's own words for a folder, a link, a broken record or no file.
    const Case cases[] = {
        {"permission denied",
         [&](FaultInjectingFileOps& files) {
             publish(kFirstNonce, baseFolder() + u"/api-5-ABC.sock"_s);
             // The fault is tied to this path and to opening. publish() writes through QFile
             // rather than through these file operations, so only the client meets the fault.
             files.failPath(FileOps::Op::open, path, EACCES);
         },
         u"Murmurscribe's discovery file %1 cannot be read (Permission denied)"_s.arg(path)},
        {"a read error",
         [&](FaultInjectingFileOps& files) {
             publish(kFirstNonce, baseFolder() + u"/api-5-ABC.sock"_s);
             // Lets the open succeed and fails the read that follows, which must be reported just
             // like a failed open.
             files.failNext(FileOps::Op::read, EIO);
         },
         u"Murmurscribe's discovery file %1 cannot be read (Input/output error)"_s.arg(path)},
        {"a folder in its place", [&](FaultInjectingFileOps&) { QDir().mkdir(path); },
         u"Murmurscribe's discovery file %1 cannot be read: it is a folder"_s.arg(path)},
        {"a link in its place",
         [&](FaultInjectingFileOps&) { QFile::link(m_dir.path() + u"/planted.json"_s, path); },
         u"Murmurscribe's discovery file %1 is a link, which Murmurscribe never makes; not connecting"_s.arg(path)},
        {"no record in it",
         [&](FaultInjectingFileOps&) {
             QFile file(path);
             file.open(QIODevice::WriteOnly);
             file.write("{\"pid\":");
         },
         u"Murmurscribe's discovery file %1 holds no discovery record; start Murmurscribe again"_s.arg(path)},
        {"none at all", [](FaultInjectingFileOps&) {},
         u"Murmurscribe is not running (no %1); start it and try again"_s.arg(path)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left a file, a link or a folder at this path. The first call
        // removes a file or a link, the second an empty folder, and the one that does not apply
        // has no effect.
        QFile::remove(path);
        QDir().rmdir(path);
        // New for each case, so a fault that was not used up cannot reach the next one.
        FaultInjectingFileOps files;
        c.arrange(files);
        LocalApiClient client(baseFolder(), files);
        EXPECT_EQ(failureOf([&] { client.call(APIMethod::status, {}); }),
                  std::make_pair(HelperExit::nothingServing, c.message));
    }
}

// A stopped or hung program still takes a connection into its backlog and
// a request into the socket's buffer; the helper gives up on the reply at
// its time-out and says what it waited for. A full backlog bounds the
// connect the same way.
TEST_F(LocalApiClientTest, givesUpAtItsTimeOutOnAProgramThatNeverAnswers) {
    using namespace std::chrono_literals;
    const QString socketPath = baseFolder() + u'/' + LocalAPI::socketFileName(::getpid(), kFirstNonce);
    const sockaddr_un address = unixAddressOf(socketPath);
    struct Case {
        const char* name;
        // Accepts every connection and holds it unanswered.
        bool accepts;
        // Another connection fills the backlog first.
        bool backlogFull;
    };
    const Case cases[] = {
        {"accepted, never answered", true, false},
        {"in the backlog, never accepted", false, false},
        {"the backlog full", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The socket file outlives its closed listener, and bind() fails on a path that exists, so
        // the file of the case before has to go first.
        QFile::remove(socketPath);
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listener, 0), 0);
        // Connections kept open until the client has given up. Closing one earlier would give the
        // client an end of input instead of a silence to time out on.
        std::vector<int> held;
        if (c.backlogFull) {
            // A backlog of 0 holds one connection that nobody accepts.
            const int filler = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            ASSERT_EQ(::connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
            held.push_back(filler);
        }
        std::atomic<bool> done = false;
        std::thread acceptor;
        if (c.accepts) {
            acceptor = std::thread([&] {
                while (!done) {
                    // Waits in steps of 10 ms, so the thread notices soon after the call that it
                    // is done, even if no further connection comes.
                    pollfd ready{listener, POLLIN, 0};
                    if (::poll(&ready, 1, 10) == 1)
                        held.push_back(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
                }
            });
        }
        publish(kFirstNonce, socketPath);
        LocalApiClient client(baseFolder());
        // The limit of 300 ms appears as "1 s" in the message, which gives whole seconds. The last
        // argument is the name the message quotes for what was asked.
        EXPECT_EQ(failureOf([&] { client.call(APIMethod::status, {}, 300ms, u"status"_s); }),
                  std::make_pair(HelperExit::noAnswer, u"Murmurscribe did not answer `status` within 1 s"_s));
        // The flag has to be set before the join, or the acceptor would loop on. After the join
        // the list belongs to this thread alone, so it is read and closed without a lock.
        done = true;
        if (acceptor.joinable())
            acceptor.join();
        for (const int fd : held)
            ::close(fd);
        ::close(listener);
    }
    QFile::remove(socketPath);
}
