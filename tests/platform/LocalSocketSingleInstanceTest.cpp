/*
 * Checks how a later launch reaches the running primary over a Unix socket. The process that takes
 * the InstanceLock serves the socket; a later one gets false from claim() and forwards files, a
 * launcher action or a bare activation. The fixture keeps both sides in one process, so the
 * primary answers on the test's thread while blocking calls wait on another. Requests are JSON
 * behind a four-byte length; an accepted one is answered with the byte 0x06 and becomes a signal
 * on the primary. Raw sockets and forked children play the malformed, impatient and foreign peers.
 */
#include "platform/instance/LocalSocketSingleInstance.h"
#include "support/HangBound.h"

#include "core/LinuxFileOps.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "platform/instance/InstanceLock.h"
#include "support/LogCapture.h"
#include "support/OtherUserChild.h"
#include "support/PrintTo.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Puts the length in front, most significant byte first: the 22 bytes of {"request":"activate"}
// get 00 00 00 16. Passing `declared` makes the header claim another length than the bytes that
// follow.
QByteArray framed(const QByteArray& json, std::optional<quint32> declared = std::nullopt) {
    const quint32 length = declared.value_or(static_cast<quint32>(json.size()));
    QByteArray frame;
    for (int shift = 24; shift >= 0; shift -= 8)
        frame.append(static_cast<char>((length >> shift) & 0xff));
    return frame + json;
}

// The path has to be shorter than sun_path, which is 108 bytes on Linux; the zeroed struct
// supplies the terminator.
sockaddr_un addressOf(const QString& path) {
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    std::memcpy(address.sun_path, encoded.constData(), static_cast<size_t>(encoded.size()));
    return address;
}

// A path that cannot be examined gives 0, so a missing folder fails the check for 0700.
mode_t folderModeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// Connecting and sending need no turn of the primary's event loop: the
// backlog and the socket buffer take them.
int connectAndSend(const QString& path, const QByteArray& bytes) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(path);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot connect");
    // MSG_NOSIGNAL turns a peer that has closed into an error; otherwise SIGPIPE would end the
    // whole test program. A partial send counts as a failure too.
    if (::send(fd, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL) != bytes.size())
        throw std::runtime_error("cannot send");
    // The caller owns the descriptor and has to close it.
    return fd;
}

// What a client that sends `bytes` hears back: the answer byte, -1 when the
// primary closes without one, -2 when nothing comes within a minute.
std::future<int> sendRaw(const QString& path, const QByteArray& bytes) {
    // Done on the calling thread, so a failed connection throws straight into the test; only the
    // wait for the answer moves to another thread, which then closes the descriptor.
    const int fd = connectAndSend(path, bytes);
    return std::async(std::launch::async, [fd] {
        pollfd entry {fd, POLLIN, 0};
        int answer = -2;
        if (::poll(&entry, 1, kHangBoundMs) > 0) {
            char byte = 0;
            // An end of stream and a receive error both give -1. The cast keeps a byte such as
            // 0xff at 255, where a signed char would turn it into that same -1.
            answer = ::recv(fd, &byte, 1, 0) == 1 ? static_cast<unsigned char>(byte) : -1;
        }
        ::close(fd);
        return answer;
    });
}

// To be called before get(): blocking on the future at once would hold the very thread the primary
// answers on, and neither side would get any further. The wait of 0 ms only looks whether the
// result is there.
template <typename T>
bool readyWhileServing(std::future<T>& future) {
    return spinUntil([&] { return future.wait_for(0ms) == std::future_status::ready; });
}

} // namespace

// Puts the state and runtime folders of a test under one TempDir and builds the lock and instance
// pairs that stand for separate processes. The TempDir belongs to the fixture, so it outlives the
// pairs a test body holds.
class LocalSocketSingleInstanceTest : public ::testing::Test {
protected:
    QString stateFolder() const { return m_dir.file(u"state"_s); }
    QString runtimeRoot() const { return m_dir.file(u"runtime"_s); }

    // A process's pair: each has its own open lock file, as separate processes would.
    struct Process {
        // Declared before the instance that is built on it, so it is destroyed after it.
        std::unique_ptr<InstanceLock> lock;
        std::unique_ptr<LocalSocketSingleInstance> instance;
    };
    Process process(FileOps& files = LinuxFileOps::shared()) { return process(stateFolder(), files); }
    // Builds the pair without claiming anything. When claim() or acquire() runs is left to the
    // test, which lets one of them stop between taking the lock and serving.
    Process process(const QString& folder, FileOps& files = LinuxFileOps::shared()) {
        Process p;
        p.lock = std::make_unique<InstanceLock>(files, folder);
        // The program's bounds are a few seconds; a test process on a
        // loaded machine can take that long to answer itself, so the waits
        // here only bound a hang.
        p.instance = std::make_unique<LocalSocketSingleInstance>(*p.lock, files, runtimeRoot(),
                                                                 LocalSocketSingleInstance::Waits{kHangBound, kHangBound});
        return p;
    }
    // An empty folder stands for stateFolder(), which a default argument cannot call. The checks
    // are EXPECTs because gtest's ASSERTs need a function that returns void.
    Process primary(const QString& folder = {}) {
        Process p = process(folder.isEmpty() ? stateFolder() : folder);
        EXPECT_TRUE(p.instance->claim());
        EXPECT_TRUE(p.instance->isServing());
        return p;
    }

    // forwardToPrimary blocks, and the primary answers on this thread.
    bool forward(LocalSocketSingleInstance& second, const QStringList& paths) {
        // Capturing by reference holds because get() below waits for the thread before this
        // function returns.
        std::future<bool> forwarded = std::async(std::launch::async, [&] { return second.forwardToPrimary(paths); });
        EXPECT_TRUE(readyWhileServing(forwarded));
        return forwarded.get();
    }

    TempDir m_dir;
};

TEST_F(LocalSocketSingleInstanceTest, secondLaunchHandsOverFileURIsOrABareActivation) {
    Process first = primary();
    QSignalSpy opened(first.instance.get(), &SingleInstance::openRequested);
    QSignalSpy activated(first.instance.get(), &SingleInstance::activateRequested);
    // Kept apart from the instance, since the path is needed once more after the instance is gone.
    const QFileInfo socket(first.instance->socketPath());
    EXPECT_EQ(socket.path(), runtimeRoot() + u"/murmurscribe"_s);
    EXPECT_EQ(folderModeOf(socket.path()), 0700u);

    Process second = process();
    EXPECT_FALSE(second.instance->claim());
    EXPECT_FALSE(second.instance->isServing());
    // A name that is no UTF-8 keeps its bytes; what names no local file is left out.
    ASSERT_TRUE(forward(*second.instance, {u"file:///data/with%20space/%C3%A4.wav"_s, u"file:///data/caf%E9.wav"_s,
                                           u"relative/clip.m4a"_s, u"file://otherhost/a.wav"_s}));
    EXPECT_TRUE(second.instance->forwardFailure().isEmpty());
    ASSERT_EQ(opened.count(), 1);
    // Of four names two arrive, together in one signal: %E9 is no valid UTF-8 and still passes
    // unchanged, while the relative path and the URI with another host are dropped.
    EXPECT_EQ(opened.at(0).at(0).toStringList(),
              (QStringList{u"file:///data/with%20space/%C3%A4.wav"_s, u"file:///data/caf%E9.wav"_s}));
    EXPECT_EQ(activated.count(), 0);

    // An empty list is the bare activation: it raises the other signal and leaves the count of
    // opened lists where it was.
    ASSERT_TRUE(forward(*second.instance, {}));
    EXPECT_EQ(activated.count(), 1);
    EXPECT_EQ(opened.count(), 1);

    // A primary that goes away in order takes its socket with it.
    first.instance.reset();
    // The static exists() asks the disk again, where the QFileInfo object could answer from what
    // it cached earlier.
    EXPECT_FALSE(QFileInfo::exists(socket.filePath()));
}

// A launcher action is handed over by its id, and only as a name: a request
// without one is refused and nothing runs.
TEST_F(LocalSocketSingleInstanceTest, secondLaunchHandsOverALauncherActionByItsId) {
    Process first = primary();
    QSignalSpy actions(first.instance.get(), &SingleInstance::actionRequested);
    QSignalSpy activated(first.instance.get(), &SingleInstance::activateRequested);
    Process second = process();
    EXPECT_FALSE(second.instance->claim());
    // This call blocks just as forwardToPrimary does, so it too runs on another thread while this
    // one serves.
    std::future<bool> forwarded =
        std::async(std::launch::async, [&] { return second.instance->forwardActionToPrimary(u"stop-recording"_s); });
    ASSERT_TRUE(readyWhileServing(forwarded));
    ASSERT_TRUE(forwarded.get());
    ASSERT_EQ(actions.count(), 1);
    EXPECT_EQ(actions.at(0).at(0).toString(), u"stop-recording"_s);
    EXPECT_EQ(activated.count(), 0);

    // One request lacks the name and the other has a number in its place. Both end in a closed
    // connection without an answer byte.
    for (const QByteArray& bytes : {framed(R"({"request":"action"})"), framed(R"({"request":"action","name":7})")}) {
        std::future<int> answer = sendRaw(first.instance->socketPath(), bytes);
        ASSERT_TRUE(readyWhileServing(answer));
        EXPECT_EQ(answer.get(), -1) << bytes.constData();
    }
    EXPECT_EQ(actions.count(), 1);
}

// Two libraries in one session (another XDG_STATE_HOME, one runtime folder):
// each primary serves a socket of its own, neither replaces the other's, and
// a launch reaches the primary of its own library only.
TEST_F(LocalSocketSingleInstanceTest, primariesOfTwoStateFoldersInOneRuntimeFolderEachServeTheirOwnSocket) {
    const QString otherFolder = m_dir.file(u"other-state"_s);
    Process first = primary();
    Process other = primary(otherFolder);
    EXPECT_NE(first.instance->socketPath(), other.instance->socketPath());
    // The sockets share a folder and differ only in their file names, so it is the name that keeps
    // the two libraries apart.
    EXPECT_EQ(QFileInfo(first.instance->socketPath()).path(), QFileInfo(other.instance->socketPath()).path());
    QSignalSpy firstOpened(first.instance.get(), &SingleInstance::openRequested);
    QSignalSpy otherOpened(other.instance.get(), &SingleInstance::openRequested);

    // Built on the default state folder, the one `first` serves, so only that primary may hear
    // from it.
    Process second = process();
    ASSERT_FALSE(second.instance->claim());
    ASSERT_TRUE(forward(*second.instance, {u"file:///data/a.wav"_s}));
    EXPECT_EQ(firstOpened.count(), 1);
    EXPECT_EQ(otherOpened.count(), 0);

    // The other primary's orderly end leaves the first one's socket alone.
    const QString otherSocket = other.instance->socketPath();
    other.instance.reset();
    EXPECT_FALSE(QFileInfo::exists(otherSocket));
    EXPECT_TRUE(QFileInfo::exists(first.instance->socketPath()));
    ASSERT_TRUE(forward(*second.instance, {u"file:///data/b.wav"_s}));
    EXPECT_EQ(firstOpened.count(), 2);
}

// A state folder reached through a link is the same library, with the same socket.
TEST_F(LocalSocketSingleInstanceTest, theSocketIsNamedByTheStateFoldersCanonicalPath) {
    ASSERT_TRUE(QDir().mkpath(stateFolder()));
    const QString link = m_dir.file(u"state-link"_s);
    ASSERT_TRUE(QFile::link(stateFolder(), link));
    const QString socket = LocalSocketSingleInstance::socketPathFor(runtimeRoot(), stateFolder());
    EXPECT_EQ(LocalSocketSingleInstance::socketPathFor(runtimeRoot(), link), socket);
    // A trailing slash or "/." is only another spelling of the same folder, so it must not split
    // one library into two sockets.
    EXPECT_EQ(LocalSocketSingleInstance::socketPathFor(runtimeRoot() + u"/"_s, stateFolder() + u"/."_s), socket);
    EXPECT_NE(LocalSocketSingleInstance::socketPathFor(runtimeRoot(), m_dir.file(u"other-state"_s)), socket);
    // The file name has 30 characters however long the state folder's path is, which matters
    // because a socket address has so little room for a path.
    EXPECT_TRUE(QFileInfo(socket).fileName().contains(QRegularExpression(u"^instance-[0-9a-f]{16}\\.sock$"_s)))
        << socket.toStdString();
}

TEST_F(LocalSocketSingleInstanceTest, withoutAPrimaryTheHandOverFailsAtOnce) {
    Process second = process();
    // Nobody holds the lock here, so there is no primary whose socket is worth waiting for; the
    // next test has the lock held and expects the wait. The call can block this thread because
    // nothing has to be served.
    EXPECT_FALSE(second.instance->forwardToPrimary({u"file:///data/a.wav"_s}));
    EXPECT_EQ(second.instance->forwardFailure(), u"not_served"_s);
}

// The lock says the file's primary is gone: a socket file, a plain file or a
// socket nobody listens on any more is replaced.
// A primary takes the lock first thing and serves the socket a moment later;
// a launch in between waits for it instead of giving up.
TEST_F(LocalSocketSingleInstanceTest, aLaunchWhileThePrimaryStartsWaitsForItsSocket) {
    Process starting = process();
    // Takes the lock without claim(), which leaves the process in the gap where it is the primary
    // but has no socket yet.
    ASSERT_EQ(starting.lock->acquire(), InstanceLock::State::acquired);
    Process second = process();
    ASSERT_FALSE(second.instance->claim());
    QSignalSpy opened(starting.instance.get(), &SingleInstance::openRequested);

    std::future<bool> forwarded =
        std::async(std::launch::async, [&] { return second.instance->forwardToPrimary({u"file:///data/a.wav"_s}); });
    // A timeout is the wanted result: the launch is still waiting after 150 ms. Blocking this
    // thread is harmless so far, as nothing is being served.
    EXPECT_EQ(forwarded.wait_for(150ms), std::future_status::timeout) << "gave up before the primary served";
    // The process already holds its own lock, and claim() has to accept that and go on to serve.
    ASSERT_TRUE(starting.instance->claim());
    ASSERT_TRUE(readyWhileServing(forwarded));
    EXPECT_TRUE(forwarded.get());
    ASSERT_EQ(opened.count(), 1);
}

TEST_F(LocalSocketSingleInstanceTest, primaryReplacesWhatADeadPrimaryLeftBehind) {
    const QString folder = runtimeRoot() + u"/murmurscribe"_s;
    // Both processes of a turn end with it, so the second turn starts with the lock free again.
    for (const bool plainFile : {false, true}) {
        SCOPED_TRACE(plainFile ? "plain file" : "socket file");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = LocalSocketSingleInstance::socketPathFor(runtimeRoot(), stateFolder());
        if (plainFile) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        } else {
            // bind() creates the socket file, and closing the descriptor does not remove it. What
            // stays behind is a name that refuses connections, as after a crash.
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            const sockaddr_un address = addressOf(path);
            ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
            ::close(fd);
        }
        Process first = primary();
        QSignalSpy activated(first.instance.get(), &SingleInstance::activateRequested);
        Process second = process();
        EXPECT_TRUE(forward(*second.instance, {}));
        EXPECT_EQ(activated.count(), 1);
    }
}

TEST_F(LocalSocketSingleInstanceTest, refusesRequestsOfAnyOtherShape) {
    struct Case {
        const char* name;
        QByteArray bytes;
        // True when the primary accepts the request with its answer byte, false when it closes the
        // connection without one.
        bool answered;
        int activations;
        // Empty means that no openRequested may come at all, not that one comes with an empty
        // list.
        QStringList opened;
    };
    // The oversized case declares one byte more than the bound but sends only two, so it has to be
    // refused by the number alone, without waiting for the rest. An open request without a `uris`
    // list is refused, whereas one whose entries all fall away is answered and counts as a bare
    // activation.
    const Case cases[] = {
        {"empty request", framed({}), false, 0, {}},
        {"declared size over the bound", framed("{}", LocalSocketSingleInstance::kMaxRequestBytes + 1), false, 0, {}},
        {"not JSON", framed("{\"request\":"), false, 0, {}},
        {"not an object", framed("[\"activate\"]"), false, 0, {}},
        {"a request it does not know", framed(R"({"request":"quit"})"), false, 0, {}},
        {"open without files", framed(R"({"request":"open"})"), false, 0, {}},
        {"open with paths in place of URIs", framed(R"({"request":"open","paths":["/data/a.wav"]})"), false, 0, {}},
        {"bytes after the request", framed(R"({"request":"activate"})") + "x", false, 0, {}},
        {"only names of no local file", framed(R"({"request":"open","uris":["a.wav","file:../b.wav","file://host/c"]})"),
         true, 1, {}},
        {"some local files", framed(R"({"request":"open","uris":["a.wav","file:///data/./b%FF.wav",7,"file:///x%00y"]})"),
         true, 0, {u"file:///data/b%FF.wav"_s}},
    };
    // One primary takes all the cases in turn, so a refused request must not keep it from serving
    // the next.
    Process first = primary();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New spies for each case, so the counts start at zero.
        QSignalSpy opened(first.instance.get(), &SingleInstance::openRequested);
        QSignalSpy activated(first.instance.get(), &SingleInstance::activateRequested);
        std::future<int> answer = sendRaw(first.instance->socketPath(), c.bytes);
        ASSERT_TRUE(readyWhileServing(answer));
        // A primary that stays silent gives -2, which matches neither value, so a hang is not
        // taken for a refusal.
        EXPECT_EQ(answer.get(), c.answered ? 0x06 : -1);
        EXPECT_EQ(activated.count(), c.activations);
        EXPECT_EQ(opened.count(), c.opened.isEmpty() ? 0 : 1);
        if (!c.opened.isEmpty() && opened.count() == 1) {
            // One of four entries is left in the last case: "a.wav" is relative, 7 is no string
            // and %00 would put a NUL into the path. The "/./" is folded away, while %FF keeps its
            // byte.
            EXPECT_EQ(opened.at(0).at(0).toStringList(), c.opened);
        }
    }
}

// A launch that timed out has told its user that nothing happened.
TEST_F(LocalSocketSingleInstanceTest, dropsARequestWhoseSenderStoppedWaiting) {
    Process first = primary();
    QSignalSpy opened(first.instance.get(), &SingleInstance::openRequested);
    LogCapture log;
    ::close(connectAndSend(first.instance->socketPath(), framed(R"({"request":"open","uris":["file:///data/a.wav"]})")));
    // The log line shows that the primary has dealt with the request. Without waiting for it, the
    // count below would be zero merely because nothing had been read yet.
    ASSERT_TRUE(spinUntil([&] { return log.contains(u"[SingleInstance] dropped a request whose sender stopped waiting"_s); }));
    EXPECT_EQ(opened.count(), 0);
}

TEST_F(LocalSocketSingleInstanceTest, talksToNoPeerOfAnotherUser) {
    Process first = primary();
    QSignalSpy activated(first.instance.get(), &SingleInstance::activateRequested);
    LogCapture log;
    const sockaddr_un primaryAddress = addressOf(first.instance->socketPath());
    const QByteArray request = framed(R"({"request":"activate"})");

    // A client of another user gets no answer and changes nothing.
    const std::optional<int> clientExit = OtherUserChild::sendUnanswered(primaryAddress, request);
    // Skips only where CI is not set. On a CI machine the same result goes on to the comparison
    // with 0 below, so the test cannot drop out there unnoticed.
    if (clientExit == OtherUserChild::kOtherUserUnavailable && !qEnvironmentVariableIsSet("CI"))
        GTEST_SKIP() << "this system does not let a child keep its capabilities under another user id";
    EXPECT_EQ(clientExit, 0);
    EXPECT_EQ(log.count(u"[SingleInstance] refused a connection of another user"_s), 1);
    EXPECT_EQ(activated.count(), 0);
    // Takes the socket file away, so the child below can bind the same path.
    first.instance.reset();

    // A server of another user gets nothing from a launch of ours.
    const QString path = LocalSocketSingleInstance::socketPathFor(runtimeRoot(), stateFolder());
    const sockaddr_un foreignAddress = addressOf(path);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t server = ::fork();
    ASSERT_GE(server, 0);
    if (server == 0) {
        // Comes before listen(), because on Linux a connecting peer is shown the credentials the
        // listening socket had at that call.
        OtherUserChild::becomeNobodyKeepingAccess();
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Leaving without writing to the pipe makes the parent's read return 0, so a failed setup
        // fails the test instead of hanging it.
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&foreignAddress), sizeof foreignAddress) != 0 || ::listen(fd, 1) != 0)
            ::_exit(4);
        [[maybe_unused]] const ssize_t written = ::write(ready[1], "r", 1);
        const int peer = ::accept(fd, nullptr, nullptr);
        char byte = 0;
        // A result of 0 means that the launch connected and closed without sending a byte, the
        // only outcome that exits with 0. A byte received, or a failed accept(), exits with 1.
        const ssize_t got = peer >= 0 ? ::read(peer, &byte, 1) : -1;
        ::_exit(got == 0 ? 0 : 1);
    }
    ::close(ready[1]);
    char byte = 0;
    // The child writes only after listen(), so from here on the launch finds a server to connect
    // to.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    Process second = process();
    EXPECT_FALSE(second.instance->forwardToPrimary({u"file:///data/a.wav"_s}));
    EXPECT_EQ(second.instance->forwardFailure(), u"other_user"_s);
    EXPECT_EQ(OtherUserChild::exitCode(server), 0);
}

TEST_F(LocalSocketSingleInstanceTest, withoutAUsableLockRunsAloneAndServesNothing) {
    FaultInjectingFileOps files;
    // The fault hits the making of the state folder, so the lock is unavailable rather than held
    // by another process.
    files.failNext(FileOps::Op::mkdir, EACCES);
    LogCapture log;
    Process alone = process(files);
    // True although no lock is held: a launch that cannot lock still runs. It serves no socket and
    // does not even make the runtime folder.
    EXPECT_TRUE(alone.instance->claim());
    EXPECT_FALSE(alone.instance->holdsLock());
    EXPECT_FALSE(alone.instance->isServing());
    EXPECT_EQ(log.countStartingWith(u"[SingleInstance] cannot take the instance lock errno=EACCES path="_s), 1);
    EXPECT_FALSE(QFileInfo::exists(runtimeRoot() + u"/murmurscribe"_s));
}
