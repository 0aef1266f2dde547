#include "platform/stackcapture/MainThreadStackSampler.h"

#include "support/PrivateFuseMount.h"
#include "support/PrintTo.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace MainThreadStackSampler;

// Functions a sampled thread stays in, found again by their exported
// symbols (the test program exports its own).
extern "C" [[gnu::noinline]] void stackCaptureParkedFunction(const std::function<void()>& wait);
extern "C" [[gnu::noinline]] void stackCaptureOtherParkedFunction(const std::function<void()>& wait);
extern "C" [[gnu::noinline]] void stackCaptureDeepFunction(int depth, const std::function<void()>& wait);

extern "C" void stackCaptureParkedFunction(const std::function<void()>& wait) {
    wait();
    asm volatile("" ::: "memory");
}

extern "C" void stackCaptureOtherParkedFunction(const std::function<void()>& wait) {
    wait();
    asm volatile("" ::: "memory");
}

extern "C" void stackCaptureDeepFunction(int depth, const std::function<void()>& wait) {
    if (depth > 0)
        stackCaptureDeepFunction(depth - 1, wait);
    else
        wait();
    asm volatile("" ::: "memory");
}

namespace {

// Steps the test and a sampled thread agree on, without sleeping.
class StackHandshake {
public:
    void reach(int step) {
        std::lock_guard guard(m_lock);
        m_step = std::max(m_step, step);
        m_changed.notify_all();
    }
    void awaitStep(int step) {
        std::unique_lock guard(m_lock);
        m_changed.wait(guard, [&] { return m_step >= step; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_step = 0;
};

// A thread made ready for sampling that runs `body` and reports its target.
class StackThread {
public:
    explicit StackThread(std::function<void(StackHandshake&)> body)
        : m_thread([this, body = std::move(body)] {
              m_target = prepareCurrentThread();
              m_handshake.reach(1);
              body(m_handshake);
          }) {
        m_handshake.awaitStep(1);
    }
    ~StackThread() { join(); }
    void join() {
        if (m_thread.joinable())
            m_thread.join();
    }
    std::optional<Target> target() const { return m_target; }
    StackHandshake& handshake() { return m_handshake; }

private:
    StackHandshake m_handshake;
    std::optional<Target> m_target;
    std::thread m_thread;
};

// The function an address lies in, by the loader's symbols: the first
// frame is where the thread was, the others are return addresses.
void* stackFunctionAt(quintptr address, bool isReturnAddress) {
    Dl_info info = {};
    if (!::dladdr(reinterpret_cast<void*>(isReturnAddress ? address - 1 : address), &info))
        return nullptr;
    return info.dli_saddr;
}

int stackFramesIn(std::span<const quintptr> frames, void* function) {
    int found = 0;
    for (size_t i = 0; i < frames.size(); ++i)
        if (stackFunctionAt(frames[i], i > 0) == function)
            ++found;
    return found;
}

// A capture a loaded machine delayed past the wait is taken again: what is
// tested is what a capture returns, not how quickly the thread answered.
std::variant<int, CaptureError> stackCaptureDespiteLoad(const Target& target, Buffers& buffers) {
    for (int attempt = 0;; ++attempt) {
        auto result = capture(target, buffers);
        const auto* error = std::get_if<CaptureError>(&result);
        if (!error || error->kind != CaptureErrorKind::signalTimeout || attempt == 200)
            return result;
    }
}

int stackCount(const std::variant<int, CaptureError>& result) {
    if (const auto* error = std::get_if<CaptureError>(&result)) {
        ADD_FAILURE() << "capture failed: " << failureStatus(*error).toStdString();
        return 0;
    }
    return std::get<int>(result);
}

// A wait on a condition (a futex in the kernel) until the test releases it.
std::function<void()> stackWaitFor(StackHandshake& handshake, int ready, int release) {
    return [&handshake, ready, release] {
        handshake.reach(ready);
        handshake.awaitStep(release);
    };
}

void* stackSymbol(void (*function)(const std::function<void()>&)) {
    return reinterpret_cast<void*>(function);
}

} // namespace

TEST(MainThreadStackSampler, capturesTheFunctionAParkedThreadWaitsIn) {
    StackThread thread([](StackHandshake& handshake) {
        stackCaptureParkedFunction(stackWaitFor(handshake, 2, 3));
    });
    ASSERT_TRUE(thread.target().has_value());
    thread.handshake().awaitStep(2);
    Buffers buffers;
    const int count = stackCount(stackCaptureDespiteLoad(*thread.target(), buffers));
    thread.handshake().reach(3);
    thread.join();

    ASSERT_GT(count, 0);
    const auto frames = buffers.frames(count);
    EXPECT_EQ(stackFramesIn(frames, stackSymbol(&stackCaptureParkedFunction)), 1);
    // The thread's own start lies below the parked function, so the walk
    // went on past it rather than stopping at the interrupted frame.
    EXPECT_GT(count, 3);
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_NE(frames[i], frames[i - 1]) << "frame " << i;
}

TEST(MainThreadStackSampler, refusesToSampleTheCallingThreadWithoutSignalling) {
    const std::optional<Target> self = prepareCurrentThread();
    ASSERT_TRUE(self.has_value());
    Buffers buffers(8);
    const auto result = capture(*self, buffers);
    ASSERT_TRUE(std::holds_alternative<CaptureError>(result));
    EXPECT_EQ(std::get<CaptureError>(result), (CaptureError{CaptureErrorKind::sameThread, 0}));
    EXPECT_EQ(failureStatus(std::get<CaptureError>(result)), u"same_thread"_s);
    // A handler that had run would have written the interrupted address.
    for (const quintptr frame : buffers.frames(8))
        EXPECT_EQ(frame, 0u);
}

TEST(MainThreadStackSampler, reportsTheErrorNameForAThreadThatHasEnded) {
    StackThread thread([](StackHandshake&) {});
    ASSERT_TRUE(thread.target().has_value());
    thread.join();
    Buffers buffers;
    // The join returns as the thread lets go of its memory, a moment before
    // the kernel task is gone; a signal queued to it then is never handled.
    const auto result = stackCaptureDespiteLoad(*thread.target(), buffers);
    ASSERT_TRUE(std::holds_alternative<CaptureError>(result));
    EXPECT_EQ(std::get<CaptureError>(result), (CaptureError{CaptureErrorKind::signalFailed, ESRCH}));
    EXPECT_EQ(failureStatus(std::get<CaptureError>(result)), u"thread_signal_failed(errno=ESRCH)"_s);
}

TEST(MainThreadStackSampler, failureStatusNamesEachCase) {
    const struct {
        CaptureError error;
        QString text;
    } cases[] = {
        {{CaptureErrorKind::sameThread, 0}, u"same_thread"_s},
        {{CaptureErrorKind::signalFailed, EPERM}, u"thread_signal_failed(errno=EPERM)"_s},
        {{CaptureErrorKind::signalFailed, EINVAL}, u"thread_signal_failed(errno=EINVAL)"_s},
        {{CaptureErrorKind::signalTimeout, 0}, u"thread_signal_timeout"_s},
    };
    for (const auto& row : cases)
        EXPECT_EQ(failureStatus(row.error), row.text);
}

TEST(MainThreadStackSampler, neverStoresMoreThanTheCapacityAndFormatsTheFirst48) {
    StackThread thread([](StackHandshake& handshake) {
        stackCaptureDeepFunction(150, stackWaitFor(handshake, 2, 3));
    });
    ASSERT_TRUE(thread.target().has_value());
    thread.handshake().awaitStep(2);
    Buffers full(kFrameCapacity);
    Buffers one(1);
    const int fullCount = stackCount(stackCaptureDespiteLoad(*thread.target(), full));
    const int oneCount = stackCount(stackCaptureDespiteLoad(*thread.target(), one));
    thread.handshake().reach(3);
    thread.join();

    // 150 calls deep: every slot is used and none more.
    EXPECT_EQ(fullCount, kFrameCapacity);
    EXPECT_EQ(oneCount, 1);
    EXPECT_EQ(full.frames(1000).size(), size_t(kFrameCapacity));
    const auto deep = reinterpret_cast<void*>(&stackCaptureDeepFunction);
    EXPECT_GE(stackFramesIn(full.frames(fullCount), deep), kFrameCapacity / 2);
    const QStringList texts = formatFrames(full.frames(fullCount), kFormattedFrameLimit);
    ASSERT_EQ(texts.size(), kFormattedFrameLimit);
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_TRUE(texts[i].startsWith(u'#' + QString::number(i) + u' ')) << texts[i].toStdString();
}

TEST(MainThreadStackSampler, formatsImagesOffsetsAndForeignSymbols) {
    const auto inLibc = reinterpret_cast<quintptr>(::dlsym(RTLD_DEFAULT, "getpid"));
    ASSERT_NE(inLibc, 0u);
    Dl_info libc = {};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(inLibc), &libc), 0);
    const QString libcOffset = QString::number(inLibc - quintptr(libc.dli_fbase), 16);
    const QString libcSymbol = QString::fromLatin1(libc.dli_sname);
    const auto ownCode = reinterpret_cast<quintptr>(&stackCaptureParkedFunction) + 4;
    Dl_info own = {};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(ownCode), &own), 0);
    // Exported, so the loader knows its name: the text must still leave it out.
    ASSERT_NE(own.dli_sname, nullptr);
    const QString ownName = QFileInfo(QFile::symLinkTarget(u"/proc/self/exe"_s)).fileName();
    const QString ownOffset = QString::number(ownCode - quintptr(own.dli_fbase), 16);

    const quintptr addresses[] = {inLibc, inLibc + 1, 0x10, ownCode, 0x10};
    const QStringList texts = formatFrames(addresses, 10);
    const QStringList expected = {
        u"#0 libc.so.6 +0x"_s + libcOffset + u' ' + libcSymbol + u" + 0"_s,
        // Looked up one byte back, counted from the address itself.
        u"#1 libc.so.6 +0x"_s + QString::number(inLibc + 1 - quintptr(libc.dli_fbase), 16) + u' ' + libcSymbol +
            u" + 1"_s,
        u"#2 ??? 0x10"_s,
        u"#3 "_s + ownName + u" +0x"_s + ownOffset,
        u"#4 ??? 0x10"_s,
    };
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(ownName, u"platform_stackcapture_tests"_s);
    EXPECT_EQ(formatFrames(addresses, 2), expected.mid(0, 2));
    EXPECT_TRUE(formatFrames(addresses, 0).isEmpty());
}

TEST(MainThreadStackSampler, sanitizedTextKeepsPrintableAsciiWithinTheLimit) {
    const QString hundredTwenty(120, u'a');
    const struct {
        QString input;
        int limit;
        QString expected;
    } cases[] = {
        {u"libfoo.so"_s, 64, u"libfoo.so"_s},
        {u"lib/foo"_s, 64, u"lib%2Ffoo"_s},
        {u"caf\u00e9 \u65e5"_s, 64, u"caf? ?"_s},
        // One scalar outside the basic plane is one "?".
        {u"a\U0001F600b"_s, 64, u"a?b"_s},
        {u"tab\there\x7f~ "_s, 64, u"tab?here?~ "_s},
        {hundredTwenty, 120, hundredTwenty},
        {hundredTwenty + u"bcd"_s, 120, hundredTwenty + u"…"_s},
        // The cut comes at the first character after the limit is reached.
        {u"ab/cd"_s, 3, u"ab%2F…"_s},
        {u"abc"_s, 0, u"…"_s},
        {QString(), 64, QString()},
    };
    for (const auto& row : cases)
        EXPECT_EQ(sanitizedText(row.input, row.limit), row.expected) << row.input.toStdString();
}

TEST(MainThreadStackSampler, aHandlerThatRunsAfterItsCaptureGaveUpLeavesTheNextCaptureIntact) {
    const int sampled = signalNumber();
    StackThread thread([sampled](StackHandshake& handshake) {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, sampled);
        ::pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
        stackCaptureParkedFunction(stackWaitFor(handshake, 2, 3));
        // The signal still pending is delivered before this call returns.
        ::pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
        handshake.reach(4);
        stackCaptureOtherParkedFunction(stackWaitFor(handshake, 5, 6));
    });
    ASSERT_TRUE(thread.target().has_value());
    thread.handshake().awaitStep(2);
    Buffers buffers;
    const auto timedOut = capture(*thread.target(), buffers);
    ASSERT_TRUE(std::holds_alternative<CaptureError>(timedOut));
    EXPECT_EQ(failureStatus(std::get<CaptureError>(timedOut)), u"thread_signal_timeout"_s);

    thread.handshake().reach(3);
    thread.handshake().awaitStep(5);
    // The late handler wrote nothing into the slots...
    for (const quintptr frame : buffers.frames(kFrameCapacity))
        ASSERT_EQ(frame, 0u);
    // ...and left no post: this capture waits for its own handler and
    // finds the thread where it is now.
    const int count = stackCount(stackCaptureDespiteLoad(*thread.target(), buffers));
    thread.handshake().reach(6);
    thread.join();
    ASSERT_GT(count, 0);
    EXPECT_EQ(stackFramesIn(buffers.frames(count), stackSymbol(&stackCaptureOtherParkedFunction)), 1);
    EXPECT_EQ(stackFramesIn(buffers.frames(count), stackSymbol(&stackCaptureParkedFunction)), 0);
}

TEST(MainThreadStackSampler, timesOutOnAThreadBlockedInAnUnansweredReadAndLetsItGo) {
    REQUIRE_PRIVATE_FUSE_MOUNT();
    PrivateFuseMount mount({{.name = "stalled.bin", .size = 4096, .mode = PrivateFuseMount::Mode::block, .limit = 0}});
    ASSERT_TRUE(mount.isMounted()) << mount.error().toStdString();
    const QByteArray path = mount.path("stalled.bin");
    ssize_t readBytes = -1;
    StackThread thread([&](StackHandshake&) {
        const int file = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (file < 0)
            return;
        char byte = 0;
        readBytes = ::read(file, &byte, 1);
        ::close(file);
    });
    ASSERT_TRUE(thread.target().has_value());
    ASSERT_TRUE(mount.waitUntilBlocked());

    Buffers buffers;
    const auto result = capture(*thread.target(), buffers);
    ASSERT_TRUE(std::holds_alternative<CaptureError>(result));
    EXPECT_EQ(failureStatus(std::get<CaptureError>(result)), u"thread_signal_timeout"_s);

    ASSERT_TRUE(mount.release());
    thread.join();
    // The read was answered, not broken off by the signal.
    EXPECT_EQ(readBytes, 1);
    for (const quintptr frame : buffers.frames(kFrameCapacity))
        EXPECT_EQ(frame, 0u);
}
