/*
 * Starts a runner program with a socket as its stdin and stdout and a pipe as its stderr, then
 * trades frames with it under deadlines. Sending, receiving and a full exchange all go through one
 * poll loop, pump(), which moves the frame out, reads one frame back and counts stderr on the
 * side. An exchange that times out, is stopped or breaks the protocol kills the runner, because a
 * half-moved frame leaves the stream unusable. Every ending passes through reap(), which sets
 * m_end; from then on pump(), kill() and waitForExit() do nothing more to the process.
 */
#include "runtimes/onnxspeech/client/SpeechRunnerProcess.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <future>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The time a runner whose stdin closed gets to leave by itself before it is
// killed: it only frees its model.
constexpr std::chrono::milliseconds kExitGrace = std::chrono::seconds(2);
// Limits both the stack buffer for stderr and how far a payload grows per read, so memory follows
// the bytes that arrive and not the length a header announces.
constexpr size_t kReadChunkBytes = 64 * 1024;

// Every runner is started from this one thread, which never ends: the death
// signal a runner asks for follows the thread that started it, and the
// engines' worker threads come and go while their models stay loaded.
class SpawnThread {
public:
    // The object is never deleted: its detached thread goes on using the mutex and the queue while
    // static objects are destroyed at exit.
    static SpawnThread& shared() {
        static SpawnThread* const thread = new SpawnThread;
        return *thread;
    }

    template <typename Job>
    auto run(Job job) -> decltype(job()) {
        // A packaged_task can only be moved while std::function needs something copyable, so the
        // queue holds a shared pointer to it.
        auto task = std::make_shared<std::packaged_task<decltype(job())()>>(std::move(job));
        auto answer = task->get_future();
        {
            std::lock_guard lock(m_mutex);
            m_jobs.emplace_back([task] { (*task)(); });
        }
        m_wake.notify_one();
        // Blocks until the job has run, so a job may capture the caller's locals by reference. A
        // job that called run() itself would wait for its own thread for ever.
        return answer.get();
    }

private:
    SpawnThread() {
        std::thread([this] { loop(); }).detach();
    }

    void loop() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_jobs.empty(); });
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            // Runs with the mutex released, so other callers can queue jobs while a runner is
            // being started.
            job();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
};

// On failure `pid` stays -1 and `error` holds the errno; on success the two descriptors belong to
// whoever receives this.
struct Spawned {
    pid_t pid = -1;
    int channel = -1;
    int stderrPipe = -1;
    int error = 0;
};

// Leaves -1 behind, which makes a second call harmless and marks the descriptor as closed for the
// poll loops.
void closeDescriptor(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

Spawned spawnRunner(const QByteArray& program) {
    Spawned spawned;
    int channel[2];
    // Close-on-exec is set as the descriptors are created, so a program started by another thread
    // at that moment cannot inherit them.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) {
        spawned.error = errno;
        return spawned;
    }
    int stderrPipe[2];
    if (::pipe2(stderrPipe, O_CLOEXEC) != 0) {
        spawned.error = errno;
        ::close(channel[0]);
        ::close(channel[1]);
        return spawned;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // One socket serves as both stdin and stdout. The copies made by dup2 lack the close-on-exec
    // flag, so these three survive the exec while the originals do not.
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, stderrPipe[1], STDERR_FILENO);
    // Nothing else of the program's reaches the runner.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A pool thread's blocked signals and an ignored SIGPIPE are no state to hand on.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGUSR1, SIGUSR2, SIGXFSZ})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char* const argv[] = {const_cast<char*>(program.constData()), nullptr};
    // posix_spawn returns the error number instead of setting errno. The child's ends are closed
    // here afterwards in either case: while this process held a copy of them, the runner's exit
    // would not show as end of file.
    spawned.error = ::posix_spawn(&spawned.pid, program.constData(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(channel[1]);
    ::close(stderrPipe[1]);
    if (spawned.error != 0) {
        ::close(channel[0]);
        ::close(stderrPipe[0]);
        spawned.pid = -1;
        return spawned;
    }
    // The program's end never blocks, so every wait is a poll with a bound.
    ::fcntl(channel[0], F_SETFL, ::fcntl(channel[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(stderrPipe[0], F_SETFL, ::fcntl(stderrPipe[0], F_GETFL) | O_NONBLOCK);
    spawned.channel = channel[0];
    spawned.stderrPipe = stderrPipe[0];
    return spawned;
}

// Rounds up, so 0.4 ms left becomes 1 and not 0, which would make poll spin until the deadline. A
// passed deadline gives 0. 90 seconds left gives 60000; the callers loop and ask again for the
// rest.
int pollMilliseconds(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<std::int64_t>(left, 0, 60'000));
}

}  // namespace

std::unique_ptr<SpeechRunnerProcess> SpeechRunnerProcess::start(const QString& program, int& error) {
    const QByteArray path = QFile::encodeName(program);
    const Spawned spawned = SpawnThread::shared().run([&path] { return spawnRunner(path); });
    error = spawned.error;
    if (spawned.pid < 0)
        return nullptr;
    return std::unique_ptr<SpeechRunnerProcess>(
        new SpeechRunnerProcess(spawned.pid, spawned.channel, spawned.stderrPipe));
}

// Takes over the child and both descriptors; from here on this object closes and reaps them.
SpeechRunnerProcess::SpeechRunnerProcess(pid_t pid, int channel, int stderrPipe)
    : m_pid(pid), m_channel(channel), m_stderr(stderrPipe) {}

SpeechRunnerProcess::~SpeechRunnerProcess() {
    finish();
    closeDescriptor(m_stderr);
}

// If the runner leaves within the grace time, waitForExit() has reaped it and m_end is set;
// otherwise it is killed. Either way m_end is set on return.
void SpeechRunnerProcess::finish() {
    waitForExit(kExitGrace);
    if (!m_end)
        kill();
}

// Reads until the pipe is empty, which ends the loop only because the descriptor is non-blocking.
void SpeechRunnerProcess::drainStderr() {
    char buffer[kReadChunkBytes];
    for (;;) {
        const ssize_t got = ::read(m_stderr, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0) {
            // At end of file the descriptor must leave the poll sets: a hung-up pipe reports an
            // event at once each time, and the loops would spin.
            closeDescriptor(m_stderr);
            return;
        }
        if (got < 0)
            return;
        m_stderrBytes += got;
        m_stderrLines += std::count(buffer, buffer + got, '\n');
    }
}

// The check on m_end matters beyond saving work: once a process is reaped its pid may be given to
// another one, which the signal would then hit.
void SpeechRunnerProcess::kill() {
    if (m_end)
        return;
    // Set before reaping, because reap() copies it into m_end to tell a kill by the program from
    // the runner's own end.
    m_killing = true;
    ::kill(m_pid, SIGKILL);
    reap();
}

// Waits without a bound, so it is called only after SIGKILL was sent or the process descriptor
// reported the exit.
void SpeechRunnerProcess::reap() {
    closeDescriptor(m_channel);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_end = WIFSIGNALED(status) ? End{true, WTERMSIG(status), m_killing} : End{false, WEXITSTATUS(status), m_killing};
}

// Returns with m_end still empty when the runner did not leave in time; finish() relies on that to
// decide on the kill.
void SpeechRunnerProcess::waitForExit(std::chrono::milliseconds bound) {
    if (m_end)
        return;
    // Closing the socket is the request to leave: the runner reads end of file on its stdin.
    closeDescriptor(m_channel);
    // Glibc 2.36's <sys/pidfd.h> declares pidfd_open without C linkage.
    const int process = int(::syscall(SYS_pidfd_open, m_pid, 0));
    // Without a process descriptor there is no bounded wait here, so finish() goes straight to the
    // kill.
    if (process < 0)
        return;
    const Clock::time_point deadline = Clock::now() + bound;
    for (;;) {
        // The runner may still write on its way out; a full pipe must not hold it.
        pollfd ready[2] = {{process, POLLIN, 0}, {m_stderr, POLLIN, 0}};
        const int polled = ::poll(ready, m_stderr >= 0 ? 2 : 1, pollMilliseconds(deadline));
        if (polled < 0 && errno != EINTR)
            break;
        if (polled > 0 && ready[0].revents != 0) {
            reap();
            break;
        }
        if (polled > 0 && ready[1].revents != 0)
            drainStderr();
        if (Clock::now() >= deadline)
            break;
    }
    ::close(process);
}

SpeechRunnerProcess::Exchange SpeechRunnerProcess::exchange(SpeechRunnerFrameKind kind, QByteArrayView payload,
                                                            std::chrono::milliseconds bound) {
    // pump() gets views only, so the header has to live in this local until the call returns.
    const QByteArray header = speechRunnerFrameHeader(kind, quint32(payload.size()));
    return pump({header, payload}, true, Clock::now() + bound, -1);
}

SpeechRunnerProcess::Outcome SpeechRunnerProcess::send(SpeechRunnerFrameKind kind, QByteArrayView payload,
                                                       std::chrono::steady_clock::time_point deadline, int stop) {
    // Here `answered` means that the socket took the whole frame, not that the runner has read or
    // acted on it.
    const QByteArray header = speechRunnerFrameHeader(kind, quint32(payload.size()));
    return pump({header, payload}, false, deadline, stop).outcome;
}

SpeechRunnerProcess::Exchange SpeechRunnerProcess::receive(std::chrono::steady_clock::time_point deadline,
                                                           int stop) {
    // With no parts to send, pump() stops sending on its first pass and only reads.
    return pump({}, true, deadline, stop);
}

SpeechRunnerProcess::Exchange SpeechRunnerProcess::pump(std::initializer_list<QByteArrayView> frame,
                                                        bool awaitAnswer, Clock::time_point deadline, int stop) {
    Exchange exchange;
    // The default outcome is already `ended`, so a call on a reaped runner returns without
    // touching the closed socket.
    if (m_end)
        return exchange;
    const std::vector<QByteArrayView> parts(frame);
    size_t part = 0;
    qsizetype sent = 0;
    bool sending = true;
    QByteArray answerHeader;
    bool haveHeader = false;

    for (;;) {
        // Moves on past finished parts and also past empty ones: after the header of a frame
        // without payload, the same loop skips the empty second part.
        while (sending && part < parts.size() && sent == parts[part].size()) {
            ++part;
            sent = 0;
        }
        sending = sending && part < parts.size();
        if (!sending && !awaitAnswer) {
            exchange.outcome = Outcome::answered;
            return exchange;
        }
        // Checked on each pass before waiting, so a runner that keeps writing to stderr cannot
        // stretch the deadline.
        if (Clock::now() >= deadline) {
            kill();
            exchange.outcome = Outcome::timedOut;
            return exchange;
        }
        // The stop descriptor stays readable once written, for every call after.
        pollfd ready[3] = {{m_channel, short(POLLIN | (sending ? POLLOUT : 0)), 0}, {stop, POLLIN, 0},
                           {m_stderr, POLLIN, 0}};
        // A `stop` of -1 is ignored by poll. Input on the channel is watched even while sending,
        // so that an early word from the runner or its hang-up is noticed.
        const int polled = ::poll(ready, m_stderr >= 0 ? 3 : 2, pollMilliseconds(deadline));
        if (polled < 0 && errno != EINTR) {
            kill();
            exchange.outcome = Outcome::ended;
            return exchange;
        }
        // A timeout or an interrupted wait goes back to the top, where the deadline is judged
        // again.
        if (polled <= 0)
            continue;
        // Handled before the channel, so a stop wins over an answer that became readable in the
        // same poll.
        if (ready[1].revents != 0) {
            kill();
            exchange.outcome = Outcome::stopped;
            return exchange;
        }
        // Emptied during the exchange as well, since a runner blocked on a full stderr pipe would
        // never answer.
        if (m_stderr >= 0 && ready[2].revents != 0)
            drainStderr();
        if (sending && (ready[0].revents & POLLOUT)) {
            // MSG_NOSIGNAL turns a write to a closed socket into an error code; otherwise SIGPIPE
            // could end the whole program.
            const ssize_t wrote = ::send(m_channel, parts[part].data() + sent, size_t(parts[part].size() - sent),
                                         MSG_NOSIGNAL | MSG_DONTWAIT);
            if (wrote > 0)
                sent += wrote;
            else if (wrote < 0 && errno != EINTR && errno != EAGAIN)
                // The runner is going; its end shows on the read side.
                sending = false;
        }
        if (!(ready[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        // The same read fills the header first and then the payload, so a frame may arrive cut at
        // any point.
        QByteArray& into = haveHeader ? exchange.payload : answerHeader;
        const qsizetype wanted =
            haveHeader ? qsizetype(exchange.header.payloadBytes) : kSpeechRunnerFrameHeaderBytes;
        const qsizetype had = into.size();
        // Never asks for more than the current frame still lacks, so bytes of a following frame
        // stay in the socket for the next call. A payload of 150000 bytes takes at least three
        // reads: 65536, 65536 and 18928.
        const qsizetype room = std::min<qsizetype>(wanted - had, qsizetype(kReadChunkBytes));
        into.resize(had + room);
        const ssize_t got = room > 0 ? ::recv(m_channel, into.data() + had, size_t(room), MSG_DONTWAIT) : 0;
        // Cuts the buffer back to what really arrived; after an error it is as long as before.
        into.resize(had + std::max<ssize_t>(got, 0));
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0 && room > 0) {
            // The runner's end closed: it exited or was killed (or, were it
            // some other program, closed its stdout and may linger).
            finish();
            exchange.outcome = Outcome::ended;
            return exchange;
        }
        if (!awaitAnswer) {
            // A runner says nothing while it is sent a frame.
            kill();
            exchange.outcome = Outcome::unreadable;
            return exchange;
        }
        if (!haveHeader && answerHeader.size() == kSpeechRunnerFrameHeaderBytes) {
            const std::optional<SpeechRunnerFrameHeader> parsed = speechRunnerFrameHeaderFromBytes(answerHeader);
            if (!parsed) {
                kill();
                exchange.outcome = Outcome::unreadable;
                return exchange;
            }
            exchange.header = *parsed;
            haveHeader = true;
        }
        // Tested in the same pass that completes the header, so an answer without payload is
        // finished at once instead of waiting for bytes that will not come.
        if (haveHeader && exchange.payload.size() == qsizetype(exchange.header.payloadBytes)) {
            // A runner answers only what it read whole.
            if (sending) {
                kill();
                exchange.outcome = Outcome::unreadable;
                return exchange;
            }
            exchange.outcome = Outcome::answered;
            return exchange;
        }
    }
}
