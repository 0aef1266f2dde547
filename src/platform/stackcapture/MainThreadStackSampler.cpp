#include "platform/stackcapture/MainThreadStackSampler.h"

#include "core/Log.h"
#include "platform/stackcapture/LocalUnwinder.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <dlfcn.h>
#include <mutex>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <type_traits>
#include <ucontext.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace MainThreadStackSampler {

struct Buffers::Impl {
    // Owned, except when a handler that ran past its capture's wait may
    // still be writing into it as the buffers go: then it is left behind.
    quintptr* frames = nullptr;
    int capacity = 0;
    qint64 lastPauseNanoseconds = 0;
};

namespace {

// Offset from SIGRTMIN. glibc keeps its own real-time signals below
// SIGRTMIN; Qt, PulseAudio and the other libraries in the process use none.
// The install still refuses a signal someone else has claimed.
constexpr int kSignalOffset = 6;
// The handler's own frames plus libunwind's cursor and DWARF parsing.
constexpr size_t kAlternateStackBytes = 128 * 1024;

// Set once, before the handler is installed; read only afterwards.
LocalUnwinder g_unwinder;

void loadUnwinder() {
    g_unwinder = localUnwinder();
    if (!g_unwinder.isLoaded())
        logLine(u"MainThreadStackSampler: %1 cannot be loaded; stacks keep the interrupted address only"_s.arg(
            QString::fromLatin1(kLocalUnwinderLibrary)));
}

// What the watchdog and the handler share. One capture at a time in the
// process; `state` says which, and whether its handler has begun or ended:
// generation << 2 | phase.
enum Phase : quint64 { idle = 0, armed = 1, claimed = 2, done = 3 };

constexpr quint64 packed(quint64 generation, Phase phase) {
    return generation << 2 | phase;
}

constexpr Phase phaseOf(quint64 state) {
    return static_cast<Phase>(state & 3);
}

struct Mailbox {
    std::atomic<quint64> state{0};
    std::atomic<quintptr*> frames{nullptr};
    std::atomic<int> capacity{0};
    std::atomic<int> count{0};
    std::atomic<qint64> pauseNanoseconds{0};
    sem_t finished{};
};

static_assert(std::atomic<quint64>::is_always_lock_free);
static_assert(std::atomic<quintptr*>::is_always_lock_free);

constinit Mailbox g_mailbox;
// Serialises captures, and the release of buffers against them.
constinit std::mutex g_captureLock;
// Guarded by g_captureLock.
constinit quint64 g_lastGeneration = 0;

void initialiseMailbox() {
    static std::once_flag once;
    std::call_once(once, [] { ::sem_init(&g_mailbox.finished, 0, 0); });
}

qint64 monotonicNanoseconds() {
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

timespec monotonicDeadline(int milliseconds) {
    timespec deadline {};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += long(milliseconds % 1000) * 1'000'000;
    if (deadline.tv_nsec >= 1'000'000'000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1'000'000'000;
    }
    return deadline;
}

quintptr interruptedAddress(const ucontext_t& context) {
#if defined(__x86_64__)
    return quintptr(context.uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return quintptr(context.uc_mcontext.pc);
#else
#error "the interrupted address of this processor is not known"
#endif
}

// Signal context: no allocation, no lock that the interrupted code could
// hold. The first address is where the thread was interrupted; the walk
// starts in that frame, so neither this handler nor the signal trampoline
// appears.
int unwindInto(ucontext_t* context, quintptr* frames, int capacity) {
    int count = 0;
    const quintptr interrupted = interruptedAddress(*context);
    if (interrupted != 0 && count < capacity)
        frames[count++] = interrupted;
    if (!g_unwinder.isLoaded() || count >= capacity)
        return count;
    unw_cursor_t cursor;
    if (g_unwinder.initLocal2(&cursor, context, UNW_INIT_SIGNAL_FRAME) < 0)
        return count;
    bool walked = false;
    while (count < capacity && g_unwinder.step(&cursor) > 0) {
        unw_word_t address = 0;
        if (g_unwinder.getRegister(&cursor, UNW_REG_IP, &address) < 0 || address == 0)
            break;
        // The seed is not stored twice in a row.
        const bool repeatsSeed = !walked && quintptr(address) == interrupted;
        walked = true;
        if (!repeatsSeed)
            frames[count++] = quintptr(address);
    }
    return count;
}

extern "C" void onSampleSignal(int, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    const qint64 entered = monotonicNanoseconds();
    // Only our own captures, each for its own generation: a signal that
    // arrives after its capture gave up finds the state moved on and
    // neither writes nor posts.
    if (info && info->si_code == SI_QUEUE && info->si_pid == ::getpid()) {
        const auto generation = quint64(reinterpret_cast<quintptr>(info->si_value.sival_ptr));
        quint64 expected = packed(generation, armed);
        if (g_mailbox.state.compare_exchange_strong(expected, packed(generation, claimed),
                                                    std::memory_order_acq_rel)) {
            const int count = unwindInto(static_cast<ucontext_t*>(context),
                                         g_mailbox.frames.load(std::memory_order_relaxed),
                                         g_mailbox.capacity.load(std::memory_order_relaxed));
            g_mailbox.count.store(count, std::memory_order_relaxed);
            g_mailbox.pauseNanoseconds.store(monotonicNanoseconds() - entered, std::memory_order_relaxed);
            g_mailbox.state.store(packed(generation, done), std::memory_order_release);
            ::sem_post(&g_mailbox.finished);
        }
    }
    errno = savedErrno;
}

bool installHandler() {
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] {
        initialiseMailbox();
        loadUnwinder();
        struct sigaction previous = {};
        if (::sigaction(signalNumber(), nullptr, &previous) != 0)
            return;
        const bool isDefault = !(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_DFL;
        if (!isDefault) {
            logLine(u"MainThreadStackSampler: signal SIGRTMIN+%1 already has a handler"_s.arg(kSignalOffset));
            return;
        }
        struct sigaction action = {};
        action.sa_sigaction = onSampleSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_ONSTACK | SA_SIGINFO | SA_RESTART;
        installed = ::sigaction(signalNumber(), &action, nullptr) == 0;
    });
    return installed;
}

// sigaltstack is per thread. A stack set up before (the crash handler's)
// serves as well when it is large enough.
bool ensureAlternateStack() {
    stack_t current = {};
    if (::sigaltstack(nullptr, &current) != 0)
        return false;
    if (!(current.ss_flags & SS_DISABLE) && current.ss_size >= kAlternateStackBytes)
        return true;
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    const size_t bytes = std::max(kAlternateStackBytes, size_t(::sysconf(_SC_SIGSTKSZ)));
    void* memory = ::mmap(nullptr, bytes + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED)
        return false;
    // A guard page below, so an overflow faults instead of writing on.
    ::mprotect(memory, page, PROT_NONE);
    stack_t stack = {};
    stack.ss_sp = static_cast<char*>(memory) + page;
    stack.ss_size = bytes;
    if (::sigaltstack(&stack, nullptr) != 0) {
        ::munmap(memory, bytes + page);
        return false;
    }
    // Kept for the thread's life: the kernel may switch to it at any signal.
    return true;
}

// Waits for the handler of `generation` to post, up to the deadline.
bool awaitFinished(quint64 generation, const timespec& deadline) {
    for (;;) {
        if (::sem_clockwait(&g_mailbox.finished, CLOCK_MONOTONIC, &deadline) == 0) {
            if (g_mailbox.state.load(std::memory_order_acquire) == packed(generation, done))
                return true;
            continue;
        }
        if (errno != EINTR)
            return false;
    }
}

// Before slots are handed out again: a handler that began after its
// capture stopped waiting may still be writing; it is given one more wait,
// and its post is taken out so that the next capture does not read it as
// its own. Called with g_captureLock held.
bool settlePreviousCapture() {
    const quint64 state = g_mailbox.state.load(std::memory_order_acquire);
    if (phaseOf(state) == claimed) {
        const quint64 generation = state >> 2;
        if (!awaitFinished(generation, monotonicDeadline(kSignalWaitMilliseconds)))
            return false;
    }
    while (::sem_trywait(&g_mailbox.finished) == 0) {
    }
    return true;
}

// Takes the armed capture back; false when its handler has already begun.
bool disarm(quint64 generation) {
    quint64 expected = packed(generation, armed);
    return g_mailbox.state.compare_exchange_strong(expected, packed(generation, idle), std::memory_order_acq_rel);
}

bool sendSignal(qint32 threadID, quint64 generation) {
    siginfo_t info = {};
    info.si_signo = signalNumber();
    info.si_code = SI_QUEUE;
    info.si_pid = ::getpid();
    info.si_uid = ::getuid();
    info.si_value.sival_ptr = reinterpret_cast<void*>(quintptr(generation));
    // tgkill with a value: the generation travels with the signal.
    return ::syscall(SYS_rt_tgsigqueueinfo, ::getpid(), threadID, signalNumber(), &info) == 0;
}

} // namespace

Buffers::Buffers(int frameCapacity) : m_impl(std::make_unique<Impl>()) {
    m_impl->capacity = std::max(frameCapacity, 1);
    m_impl->frames = new quintptr[size_t(m_impl->capacity)]();
}

Buffers::~Buffers() {
    std::lock_guard serial(g_captureLock);
    bool inUse = false;
    if (g_mailbox.frames.load(std::memory_order_relaxed) == m_impl->frames) {
        if (!settlePreviousCapture())
            inUse = true;
        else
            g_mailbox.frames.store(nullptr, std::memory_order_relaxed);
    }
    if (!inUse)
        delete[] m_impl->frames;
}

int Buffers::frameCapacity() const {
    return m_impl->capacity;
}

std::span<const quintptr> Buffers::frames(int count) const {
    return {m_impl->frames, size_t(std::clamp(count, 0, m_impl->capacity))};
}

qint64 Buffers::lastPauseNanoseconds() const {
    return m_impl->lastPauseNanoseconds;
}

int signalNumber() {
    return SIGRTMIN + kSignalOffset;
}

std::optional<Target> prepareCurrentThread() {
    if (!installHandler() || !ensureAlternateStack())
        return std::nullopt;
    sigset_t signal;
    sigemptyset(&signal);
    sigaddset(&signal, signalNumber());
    ::pthread_sigmask(SIG_UNBLOCK, &signal, nullptr);
    return Target{qint32(::gettid())};
}

std::variant<int, CaptureError> capture(const Target& target, Buffers& buffers) {
    if (target.threadID == ::gettid())
        return CaptureError{CaptureErrorKind::sameThread, 0};
    initialiseMailbox();
    std::lock_guard serial(g_captureLock);
    if (!settlePreviousCapture())
        return CaptureError{CaptureErrorKind::signalTimeout, 0};

    Buffers::Impl& slots = buffers.impl();
    g_mailbox.frames.store(slots.frames, std::memory_order_relaxed);
    g_mailbox.capacity.store(slots.capacity, std::memory_order_relaxed);
    g_mailbox.count.store(0, std::memory_order_relaxed);
    const quint64 generation = ++g_lastGeneration;
    g_mailbox.state.store(packed(generation, armed), std::memory_order_release);

    if (!sendSignal(target.threadID, generation)) {
        const int error = errno;
        disarm(generation);
        return CaptureError{CaptureErrorKind::signalFailed, error};
    }
    // Blocked in the kernel (an unanswered file read, say), the thread runs
    // no handler until the call returns.
    if (!awaitFinished(generation, monotonicDeadline(kSignalWaitMilliseconds))) {
        if (disarm(generation) || g_mailbox.state.load(std::memory_order_acquire) != packed(generation, done))
            return CaptureError{CaptureErrorKind::signalTimeout, 0};
        // The handler finished just as the wait ended; its post is taken
        // out before the next capture.
    }
    slots.lastPauseNanoseconds = g_mailbox.pauseNanoseconds.load(std::memory_order_relaxed);
    return std::clamp(g_mailbox.count.load(std::memory_order_relaxed), 0, slots.capacity);
}

} // namespace MainThreadStackSampler
