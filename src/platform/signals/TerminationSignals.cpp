#include "platform/signals/TerminationSignals.h"

#include "core/Log.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Written from signal context: must not take a lock.
static_assert(std::atomic<int>::is_always_lock_free);
constinit std::atomic<int> g_received{0};
constinit std::atomic<int> g_pipeWrite{-1};
constinit std::atomic<int> g_pipeRead{-1};

extern "C" void onTerminationSignal(int signalNumber) {
    const int savedErrno = errno;
    g_received.store(1, std::memory_order_relaxed);
    const int fd = g_pipeWrite.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signalNumber);
        // A full pipe already holds a wake-up for the GUI thread; losing this
        // byte loses nothing.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

} // namespace

// The pipe and the handlers belong to the process, not to one object.
bool TerminationSignals::installProcessHandlers() {
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] {
        int fds[2];
        if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
            logLine(u"TerminationSignals", u"cannot create the signal pipe errno=%1"_s.arg(QString::fromUtf8(strerrorname_np(errno))));
            return;
        }
        g_pipeRead.store(fds[0]);
        g_pipeWrite.store(fds[1]);

        struct sigaction action = {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int signalNumber : kTerminationSignals) {
            if (::sigaction(signalNumber, &action, nullptr) != 0) {
                logLine(u"TerminationSignals",
                        u"cannot install the handler signal=%1 errno=%2"_s.arg(signalNumber).arg(QString::fromUtf8(strerrorname_np(errno))));
                return;
            }
        }
        installed = true;
    });
    if (!installed)
        return false;
    // The signal mask survives exec: a launcher that blocked these signals
    // would leave the process deaf to them. One that is pending from before
    // is delivered here, into the pipe, and taken with the rest.
    sigset_t mask;
    sigemptyset(&mask);
    for (const int signalNumber : kTerminationSignals)
        sigaddset(&mask, signalNumber);
    ::pthread_sigmask(SIG_UNBLOCK, &mask, nullptr);
    return true;
}

struct TerminationSignals::Impl {
    std::unique_ptr<QSocketNotifier> notifier;
};

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent), m_impl(std::make_unique<Impl>()) {}

// The handlers stay installed: a signal arriving later only sets the flag
// and fills the pipe, which is harmless.
TerminationSignals::~TerminationSignals() = default;

bool TerminationSignals::install() {
    if (!installProcessHandlers())
        return false;
    if (m_impl->notifier)
        return true;
    const int readFd = g_pipeRead.load();
    m_impl->notifier = std::make_unique<QSocketNotifier>(readFd, QSocketNotifier::Read);
    connect(m_impl->notifier.get(), &QSocketNotifier::activated, this, [this, readFd] {
        // Signals that arrived together are one request, as the last of them.
        int last = 0;
        unsigned char bytes[64];
        for (;;) {
            const ssize_t n = ::read(readFd, bytes, sizeof bytes);
            if (n > 0) {
                last = bytes[n - 1];
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            break;
        }
        if (last != 0)
            Q_EMIT terminationRequested(last);
    });
    return true;
}

std::atomic<int>& TerminationSignals::sigtermReceived() {
    return g_received;
}

void TerminationSignals::clearReceived() {
    g_received.store(0);
}
