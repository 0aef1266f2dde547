/*
 * Finds the user's running applications by polling /proc and signals the differences between
 * polls. `ProcApplicationWatcher` starts polls from a timer and runs `ProcWatchTable::poll` off
 * its own thread; the table lists processes, names them, groups them into applications and
 * compares these with the previous poll. Back in `pollNow`, the result goes to
 * `ProcApplicationsSeen`, which serves readers under a mutex, and only then out as signals. The
 * table has no lock, so at most one poll may run at a time.
 */
#include "meeting/detection/ProcApplicationWatcher.h"

#include "core/Clock.h"
#include "core/ErrnoName.h"
#include "core/Log.h"
#include "core/ThreadPoolTask.h"
#include "meeting/detection/KnownCommunicationApps.h"
#include "meeting/detection/MeetingEvidenceCollector.h"
#include "meeting/detection/ProcParentProcess.h"
#include "platform/apps/ApplicationIdentifiers.h"
#include "platform/apps/XdgDesktopEntries.h"
#include "platform/process/ProcessInstances.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kProcWatcherTag = u"ApplicationWatcher";

// A process as the last poll saw it. A pid is the same process only while
// its start time stays, and the same program only while its executable
// stays (an exec keeps the pid).
struct ProcWatchedProcess {
    quint64 startTime = 0;
    QString executablePath;
    // The application it belongs to; empty for a process that is none.
    QString applicationKey;
    MeetingEvidenceApplication application;
};

// Everything one poll hands back to the watcher, so that the watcher never has to read the table
// itself.
struct ProcWatchPoll {
    std::vector<MeetingEvidenceApplication> running;
    std::vector<MeetingEvidenceApplication> launched;
    std::vector<MeetingEvidenceApplication> terminated;
    // The naming of every executable that runs, by its path.
    QHash<QString, ProcApplicationIdentity> identities;
    // /proc could not be listed: the last answer stands.
    bool unreadable = false;
    // The errno of the failed listing. It stays 0 when a poll fails by an exception, which is how
    // `pollNow` tells the two apart.
    int error = 0;
};

std::optional<quint64> procWatchStartTime(qint32 pid) {
    const QByteArray stat = procStatLine(pid);
    // Fields are counted from behind the process name because the name may itself contain spaces
    // and parentheses, which would shift a count from the start of the line.
    const std::optional<QByteArrayView> field = procStatFieldAfterName(stat, 19);
    if (!field || field->isEmpty())
        return std::nullopt;
    bool ok = false;
    const quint64 ticks = field->toULongLong(&ok);
    return ok ? std::optional<quint64>(ticks) : std::nullopt;
}

// Accepts only entries of /proc that are plain positive numbers: "1234" gives 1234, while "self",
// "0" and "" give none.
std::optional<qint32> procWatchPidOfEntry(const char* name) {
    qint64 value = 0;
    if (*name == '\0')
        return std::nullopt;
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9')
            return std::nullopt;
        value = value * 10 + (*c - '0');
        // Checked after each digit, so `value` is at most INT_MAX before the next multiplication
        // and cannot overflow 64 bits however long the name is.
        if (value > INT_MAX)
            return std::nullopt;
    }
    return value > 0 ? std::optional<qint32>(static_cast<qint32>(value)) : std::nullopt;
}

// The poll's state, handed to one thread-pool job at a time.
class ProcWatchTable {
public:
    explicit ProcWatchTable(QStringList dataDirectories)
        : m_entries(std::move(dataDirectories)), m_user(::geteuid()),
          m_ownExecutable(ProcessInstances::executablePath(::getpid()).value_or(QString())) {}

    ProcWatchPoll poll();

private:
    ProcApplicationIdentity identify(const QString& executablePath);
    // Orders by start time, since pids wrap around and a lower one may be newer. The pid only
    // breaks ties, which keeps the order strict for processes started in the same tick.
    static bool precedes(const ProcWatchedProcess& a, qint32 pidA, const ProcWatchedProcess& b, qint32 pidB) {
        return a.startTime != b.startTime ? a.startTime < b.startTime : pidA < pidB;
    }

    XdgDesktopEntries m_entries;
    uid_t m_user;
    QString m_ownExecutable;
    // The processes of the last successful poll, by pid; a process found unchanged is carried over
    // from here without being named again.
    QHash<qint32, ProcWatchedProcess> m_processes;
    // The first process of each application, as last published.
    QHash<QString, MeetingEvidenceApplication> m_applications;
    QHash<QString, ProcApplicationIdentity> m_identities;
};

// Names an executable, from the cache if possible. The result may lack an identifier, and then the
// process normally counts as no application.
ProcApplicationIdentity ProcWatchTable::identify(const QString& executablePath) {
    const auto cached = m_identities.constFind(executablePath);
    if (cached != m_identities.cend())
        return *cached;
    // The executable's own file name: the kernel's "comm" stops at 15 bytes.
    const qsizetype slash = executablePath.lastIndexOf(u'/');
    const QString fileName = executablePath.sliced(slash + 1);
    const std::optional<DesktopEntry> entry = m_entries.entryForExecutable(fileName);
    ProcApplicationIdentity identity;
    // The first source that answers wins: this application's own path, then the table of known
    // programs, then the desktop entry. The own path is compared in full, so another program with
    // the same file name is not mistaken for this one.
    if (!m_ownExecutable.isEmpty() && executablePath == m_ownExecutable)
        identity.bundleIdentifier = ApplicationIdentifiers::kOwn.toString();
    else if (std::optional<QString> known = KnownCommunicationApps::applicationIDForExecutable(fileName))
        identity.bundleIdentifier = std::move(known);
    else if (entry && !entry->id.isEmpty())
        identity.bundleIdentifier = entry->id;
    // The name is chosen independently of the identifier: a known program still takes its desktop
    // entry's name, and without one the file name serves.
    identity.localizedName = entry && !entry->name.isEmpty() ? entry->name : fileName;
    m_identities.insert(executablePath, identity);
    return identity;
}

ProcWatchPoll ProcWatchTable::poll() {
    ProcWatchPoll result;
    // New or changed desktop entries may name processes that run already.
    const bool entriesChanged = m_entries.refreshIfChanged();
    if (entriesChanged)
        m_identities.clear();
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        // Leaves `m_processes` and `m_applications` as they were, so the next successful poll is
        // compared with the last successful one and a failed listing does not look like every
        // application ending.
        result.unreadable = true;
        result.error = errno;
        return result;
    }
    QHash<qint32, ProcWatchedProcess> seen;
    seen.reserve(m_processes.size() + 16);
    while (const dirent* entry = ::readdir(proc)) {
        const std::optional<qint32> pid = procWatchPidOfEntry(entry->d_name);
        if (!pid)
            continue;
        struct stat info {};
        // A process that ended since `readdir` fails the lookup and is passed over, as is one
        // owned by another user.
        if (::fstatat(::dirfd(proc), entry->d_name, &info, 0) != 0 || info.st_uid != m_user)
            continue;
        const std::optional<quint64> startTime = procWatchStartTime(*pid);
        // Kernel threads and zombies have no executable; a process that went
        // meanwhile has neither.
        const std::optional<QString> executable = ProcessInstances::executablePath(*pid);
        if (!startTime || !executable || executable->isEmpty())
            continue;
        const auto known = m_processes.constFind(*pid);
        // Both comparisons are needed: the start time catches a reused pid, the path an exec.
        // After a change of desktop entries nothing is carried over, because the old naming may no
        // longer hold.
        if (!entriesChanged && known != m_processes.cend() && known->startTime == *startTime &&
            known->executablePath == *executable) {
            seen.insert(*pid, *known);
            continue;
        }
        ProcWatchedProcess process;
        process.startTime = *startTime;
        process.executablePath = *executable;
        const ProcApplicationIdentity identity = identify(*executable);
        process.application = MeetingEvidenceApplication{*pid, identity.bundleIdentifier, identity.localizedName};
        // Such a process is keyed by itself rather than by its identifier, so it launches and ends
        // apart from other processes of the same application. Pid 4321 with start time 98765 gets
        // the key "process:4321:98765".
        if (KnownCommunicationApps::namesZoomMeetingProcess(identity.localizedName))
            process.applicationKey = u"process:%1:%2"_s.arg(*pid).arg(*startTime);
        else if (identity.bundleIdentifier)
            process.applicationKey = u"id:"_s + *identity.bundleIdentifier;
        seen.insert(*pid, std::move(process));
    }
    ::closedir(proc);

    // Each application is shown by its earliest process still running.
    QHash<QString, qint32> firstProcess;
    // Processes without a key stay in `seen`, so they need no new naming at the next poll, but
    // they do not become applications.
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
        if (it->applicationKey.isEmpty())
            continue;
        const auto current = firstProcess.constFind(it->applicationKey);
        if (current == firstProcess.cend() || precedes(*it, it.key(), seen.value(*current), *current))
            firstProcess.insert(it->applicationKey, it.key());
    }
    std::vector<qint32> order;
    order.reserve(static_cast<size_t>(firstProcess.size()));
    for (const qint32 pid : std::as_const(firstProcess))
        order.push_back(pid);
    // Hash order is arbitrary; sorting puts `running` and `launched` in order of start.
    std::sort(order.begin(), order.end(),
              [&](qint32 a, qint32 b) { return precedes(seen.value(a), a, seen.value(b), b); });

    QHash<QString, MeetingEvidenceApplication> applications;
    for (const qint32 pid : order) {
        const ProcWatchedProcess& process = seen.value(pid);
        applications.insert(process.applicationKey, process.application);
        result.running.push_back(process.application);
        // Compared by key, not by pid. If pids 100 and 200 share a key and 100 ends, neither
        // signal is due and the application is shown by 200 from then on.
        if (!m_applications.contains(process.applicationKey))
            result.launched.push_back(process.application);
    }
    for (auto it = m_applications.cbegin(); it != m_applications.cend(); ++it) {
        // Reports the entry stored by the previous poll. An application that ended and came back
        // under the same identifier between two polls is in both tables, so it is not reported.
        if (!applications.contains(it.key()))
            result.terminated.push_back(*it);
    }
    std::sort(result.terminated.begin(), result.terminated.end(),
              [](const MeetingEvidenceApplication& a, const MeetingEvidenceApplication& b) {
                  return a.processID < b.processID;
              });
    // Only the executables still running are remembered, so that a long
    // session of builds and tests in ever new folders does not grow it.
    QHash<QString, ProcApplicationIdentity> identities;
    for (const ProcWatchedProcess& process : std::as_const(seen)) {
        const auto cached = m_identities.constFind(process.executablePath);
        if (cached != m_identities.cend())
            identities.insert(cached.key(), *cached);
    }
    m_identities = std::move(identities);
    // Shares the table until the next poll names a new executable.
    result.identities = m_identities;
    // The tables are replaced last, since the steps above compare them with the new state and
    // still read `seen`.
    m_processes = std::move(seen);
    m_applications = std::move(applications);
    return result;
}

} // namespace

std::vector<MeetingEvidenceApplication> ProcApplicationsSeen::runningApplications() const {
    // The list is copied while the lock is held, so the caller's copy is unaffected by a later
    // `publish`.
    const QMutexLocker lock(&m_mutex);
    return m_running;
}

std::optional<ProcApplicationIdentity> ProcApplicationsSeen::identityOfExecutable(const QString& executablePath) const {
    const QMutexLocker lock(&m_mutex);
    const auto found = m_identitiesByExecutable.constFind(executablePath);
    if (found == m_identitiesByExecutable.cend())
        return std::nullopt;
    return *found;
}

void ProcApplicationsSeen::publish(std::vector<MeetingEvidenceApplication> running,
                                   QHash<QString, ProcApplicationIdentity> identitiesByExecutable) {
    // One lock covers both assignments, so a reader on another thread never meets a half-replaced
    // list or table.
    const QMutexLocker lock(&m_mutex);
    m_running = std::move(running);
    m_identitiesByExecutable = std::move(identitiesByExecutable);
}

struct ProcApplicationWatcher::Impl {
    Impl(TimerSource& timers, QStringList dataDirectories)
        : timers(timers), table(std::make_shared<ProcWatchTable>(std::move(dataDirectories))),
          seen(std::make_shared<ProcApplicationsSeen>()) {}

    TimerSource& timers;
    std::shared_ptr<ProcWatchTable> table;
    std::unique_ptr<TimerSource::Timer> timer;
    MeetingEvidenceCollector* captures = nullptr;
    // Set from the start of a poll until its result is back; it is what gives `table` to one job
    // at a time.
    bool pollInFlight = false;
    // Becomes true with the first successful poll and stays so, even across `stop` and `start`.
    bool tookStock = false;
    bool unreadableLogged = false;
    // Shared with the holders of `applicationsSeen`, for whom the last published answer remains
    // readable after the watcher is gone.
    std::shared_ptr<ProcApplicationsSeen> seen;
};

ProcApplicationWatcher::ProcApplicationWatcher(TimerSource& timers, QObject* parent)
    : ProcApplicationWatcher(timers, XdgDesktopEntries::defaultDataDirectories(), parent) {}

ProcApplicationWatcher::ProcApplicationWatcher(TimerSource& timers, QStringList dataDirectories, QObject* parent)
    : MeetingWorkspace(parent), m_impl(std::make_unique<Impl>(timers, std::move(dataDirectories))) {}

ProcApplicationWatcher::~ProcApplicationWatcher() = default;

void ProcApplicationWatcher::pollBesideCaptures(MeetingEvidenceCollector& collector) {
    // Only the address is kept, so the collector must still exist whenever a poll starts.
    m_impl->captures = &collector;
}

void ProcApplicationWatcher::start() {
    if (m_impl->timer)
        return;
    m_impl->timer = m_impl->timers.repeating(kPollInterval, this, [this] { pollNow(); });
    // Polls at once, so the first list does not have to wait for a whole interval.
    pollNow();
}

void ProcApplicationWatcher::stop() {
    // Ends only the timer. A poll under way still finishes, publishes and signals, and after a
    // restart the first poll reports what changed during the pause.
    m_impl->timer.reset();
}

bool ProcApplicationWatcher::isWatching() const {
    return m_impl->timer != nullptr;
}

void ProcApplicationWatcher::ensureWatching() {
    if (!isWatching())
        start();
}

QCoro::Task<> ProcApplicationWatcher::pollNow() {
    // A tick that falls into a running poll is dropped, not queued; the next tick catches up.
    if (m_impl->pollInFlight)
        co_return;
    m_impl->pollInFlight = true;
    // The watcher may be destroyed while the coroutine is suspended, so this guard is checked
    // before any member is used again.
    const QPointer<ProcApplicationWatcher> self(this);
    ProcWatchPoll result;
    try {
        // The table goes to one job at a time (pollInFlight), and the job
        // keeps it alive should the watcher go first.
        if (MeetingEvidenceCollector* const captures = m_impl->captures) {
            // The task returned by `runBesideCaptures` carries no value, so the result travels
            // through a shared object, which the job also keeps alive for as long as it may write
            // to it.
            auto polled = std::make_shared<ProcWatchPoll>();
            auto job = [table = m_impl->table, polled] { *polled = table->poll(); };
            QCoro::Task<> beside = captures->runBesideCaptures(std::move(job));
            co_await std::move(beside);
            result = std::move(*polled);
        } else {
            auto job = [table = m_impl->table] { return table->poll(); };
            result = co_await runOnThreadPool(std::move(job));
        }
    } catch (const std::exception& error) {
        logLine(kProcWatcherTag, u"poll failed: %1"_s.arg(QString::fromUtf8(error.what())));
        // An exception is turned into an unreadable result so that control still reaches the reset
        // of `pollInFlight`; if it escaped, each later poll would return at once.
        result.unreadable = true;
    } catch (...) {
        logLine(kProcWatcherTag, u"poll failed"_s);
        result.unreadable = true;
    }
    if (!self)
        co_return;
    m_impl->pollInFlight = false;
    if (result.unreadable) {
        if (result.error != 0 && !m_impl->unreadableLogged)
            logLine(kProcWatcherTag, u"cannot list /proc errno=%1"_s.arg(errnoName(result.error)));
        // Remembers that a listing error was logged, so a lasting failure does not write a line at
        // every poll. The flag is not reset by a later success.
        m_impl->unreadableLogged = m_impl->unreadableLogged || result.error != 0;
        co_return;
    }
    // Published before the signals, so a slot that calls `runningApplications` already gets the
    // new list.
    m_impl->seen->publish(std::move(result.running), std::move(result.identities));
    const bool firstPoll = !m_impl->tookStock;
    m_impl->tookStock = true;
    // The first successful poll only takes stock: to an empty table every application looks
    // launched, though they were running before.
    if (firstPoll)
        co_return;
    for (const MeetingEvidenceApplication& application : result.terminated) {
        Q_EMIT applicationTerminated(application);
        // A slot may delete the watcher, so the guard is tested after each signal; `result`
        // belongs to the coroutine and outlives it.
        if (!self)
            co_return;
    }
    for (const MeetingEvidenceApplication& application : result.launched) {
        Q_EMIT applicationLaunched(application);
        if (!self)
            co_return;
    }
}

std::vector<MeetingEvidenceApplication> ProcApplicationWatcher::runningApplications() const {
    return m_impl->seen->runningApplications();
}

std::shared_ptr<const ProcApplicationsSeen> ProcApplicationWatcher::applicationsSeen() const {
    return m_impl->seen;
}
