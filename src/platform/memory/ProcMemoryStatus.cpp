/*
 * Reads one size from a proc file on demand and, once asked, runs a thread that turns kernel
 * pressure events into handler calls. The watch call opens two triggers and a stop descriptor,
 * gathers them in a Watcher, and keeps that Watcher only when all three opened. The thread sleeps
 * in poll on the three; destroying the Watcher wakes it through the stop descriptor and joins it
 * before closing them.
 */
#include "platform/memory/ProcMemoryStatus.h"

#include "core/ErrnoName.h"
#include "core/Log.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Stalls of 200 ms within a 2 s window: windows of whole 2 s are what the
// kernel allows unprivileged processes.
constexpr char kWarningTrigger[] = "some 200000 2000000";
constexpr char kCriticalTrigger[] = "full 200000 2000000";

// Returns a descriptor that must stay open, since closing it removes the trigger. On failure it
// returns -1 with errno telling why.
int openTrigger(const QByteArray& path, const char* trigger) {
    const int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::write(fd, trigger, std::strlen(trigger) + 1) < 0) {
        // close may overwrite errno, which the caller logs.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace

struct ProcMemoryStatus::Watcher {
    int warning = -1;
    int critical = -1;
    int stop = -1;
    std::thread thread;

    ~Watcher() {
        if (thread.joinable()) {
            // An eventfd takes writes of exactly eight bytes. The join must come before the
            // closes, or the thread could poll descriptors already closed or reused; it also means
            // the handler must not destroy this object.
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(stop, &one, sizeof one);
            thread.join();
        }
        for (int fd : {warning, critical, stop})
            if (fd >= 0)
                ::close(fd);
    }

    void run(const std::function<void(Pressure)>& handler) const {
        ::pthread_setname_np(::pthread_self(), "murmur-memory");
        pollfd fds[3] = {{stop, POLLIN, 0}, {warning, POLLPRI, 0}, {critical, POLLPRI, 0}};
        for (;;) {
            if (::poll(fds, 3, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[0].revents)
                return;
            // A trigger that reports an error is gone for good (its file went away).
            if ((fds[1].revents | fds[2].revents) & (POLLERR | POLLNVAL))
                return;
            // When both triggers fire in one wake-up, only critical is delivered.
            if (fds[2].revents & POLLPRI)
                handler(Pressure::critical);
            else if (fds[1].revents & POLLPRI)
                handler(Pressure::warning);
        }
    }
};

ProcMemoryStatus::ProcMemoryStatus() : ProcMemoryStatus(u"/proc"_s) {}

ProcMemoryStatus::ProcMemoryStatus(QString procRoot) : m_procRoot(std::move(procRoot)) {}

ProcMemoryStatus::~ProcMemoryStatus() = default;

double ProcMemoryStatus::residentMemoryMB() const {
    QFile statm(m_procRoot + u"/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readLine().simplified().split(' ');
    bool ok = false;
    // The second field counts resident pages: 1280 pages of 4096 bytes give 5.0 MiB.
    const qint64 pages = fields.size() >= 2 ? fields.at(1).toLongLong(&ok) : 0;
    if (!ok || pages < 0)
        return 0;
    return static_cast<double>(pages) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1'048'576.0;
}

bool ProcMemoryStatus::watchPressure(std::function<void(Pressure)> handler) {
    // A second call keeps the first handler and drops the new one.
    if (m_watcher)
        return true;
    const QByteArray path = QFile::encodeName(m_procRoot + u"/pressure/memory"_s);
    auto watcher = std::make_unique<Watcher>();
    watcher->warning = openTrigger(path, kWarningTrigger);
    // Skipped after a failed warning trigger, so one check covers both and errno is still that of
    // the first failure.
    watcher->critical = watcher->warning >= 0 ? openTrigger(path, kCriticalTrigger) : -1;
    if (watcher->critical < 0) {
        logLine(u"ProcMemoryStatus", u"memory pressure is not watched errno=%1"_s.arg(errnoName(errno)));
        return false;
    }
    watcher->stop = ::eventfd(0, EFD_CLOEXEC);
    if (watcher->stop < 0) {
        logLine(u"ProcMemoryStatus", u"memory pressure is not watched errno=%1"_s.arg(errnoName(errno)));
        return false;
    }
    // The Watcher stays at its heap address when the unique_ptr moves, so the thread's pointer
    // remains good.
    Watcher* raw = watcher.get();
    raw->thread = std::thread([raw, handler = std::move(handler)] { raw->run(handler); });
    m_watcher = std::move(watcher);
    return true;
}
