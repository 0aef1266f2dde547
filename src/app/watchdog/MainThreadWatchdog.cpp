#include "app/watchdog/MainThreadWatchdog.h"

#include "core/InFlightEditFlusher.h"
#include "core/Log.h"
#include "models/DeviceMemoryUtil.h"
#include "platform/signals/TerminationSignals.h"

#include <QCoreApplication>
#include <QTimer>

#include <cerrno>
#include <cstdint>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

double clockMonotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void sleepMonotonic(std::chrono::nanoseconds duration) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    timespec remaining{};
    remaining.tv_sec = static_cast<time_t>(seconds.count());
    remaining.tv_nsec = static_cast<long>((duration - seconds).count());
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &remaining, &remaining) == EINTR) {
    }
}

int createDetachedPthread(MainThreadWatchdog::ThreadEntry entry, void* argument) {
    pthread_attr_t attributes;
    int result = pthread_attr_init(&attributes);
    if (result != 0)
        return result;
    result = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (result == 0) {
        pthread_t thread;
        result = pthread_create(&thread, &attributes, entry, argument);
    }
    pthread_attr_destroy(&attributes);
    return result;
}

// The argument carries the exit status.
void* exitBackstop(void* status) {
    sleepMonotonic(std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(MainThreadWatchdog::kForcedExitBackstopSeconds)));
    ::_exit(static_cast<int>(reinterpret_cast<std::intptr_t>(status)));
}

} // namespace

MainThreadWatchdog& MainThreadWatchdog::shared() {
    static MainThreadWatchdog* const instance = new MainThreadWatchdog();
    return *instance;
}

MainThreadWatchdog::MainThreadWatchdog() : MainThreadWatchdog(Hooks{}) {}

MainThreadWatchdog::MainThreadWatchdog(Hooks hooks) : m_hooks(std::move(hooks)) {
    if (!m_hooks.createDetachedThread)
        m_hooks.createDetachedThread = createDetachedPthread;
    if (!m_hooks.monotonicSeconds)
        m_hooks.monotonicSeconds = clockMonotonicSeconds;
}

MainThreadWatchdog::~MainThreadWatchdog() = default;

double MainThreadWatchdog::now() const {
    return m_hooks.monotonicSeconds();
}

void MainThreadWatchdog::start(DeviceMemoryUtil& deviceMemory, StallReporter& stallReporter,
                               StallReporter::ActivityProvider activityProvider) {
    if (m_isRunning.exchange(true))
        return;
    m_deviceMemory = &deviceMemory;
    {
        std::lock_guard lock(m_stallReporterLock);
        m_stallReporter = &stallReporter;
    }
    recordHeartbeat();

    // Qt timers also fire inside nested event loops (modal dialogs, menus).
    m_heartbeatTimer = std::make_unique<QTimer>();
    m_heartbeatTimer->setInterval(kHeartbeatInterval);
    QObject::connect(m_heartbeatTimer.get(), &QTimer::timeout, m_heartbeatTimer.get(), [this] {
        recordHeartbeat();
        if (m_applicationQuitting || QCoreApplication::closingDown())
            markQuitRequested();
    });
    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, m_heartbeatTimer.get(),
                         [this] { m_applicationQuitting = true; });
    m_heartbeatTimer->start();

    stallReporter.setActivityProvider(std::move(activityProvider));
    stallReporter.attachMainThread();

    const int error = m_hooks.createDetachedThread(&MainThreadWatchdog::threadMain, this);
    if (error != 0) {
        logLine(u"Watchdog", u"❌ Failed to create POSIX thread: %1"_s.arg(error));
        stallReporter.setMonitorState(u"watchdog_thread_failed(%1)"_s.arg(error));
    }
}

void MainThreadWatchdog::keepOpenEditDraftsAtForcedExit(const InFlightEditFlusher& edits, OpenEditDraftFile file) {
    if (m_isRunning.load()) {
        logLine(u"Watchdog", u"open edit drafts not kept at a forced exit: the watchdog runs already"_s);
        return;
    }
    m_openEdits = &edits;
    m_openEditDraftFile.emplace(std::move(file));
}

std::optional<MainThreadWatchdog::OpenEditDraftsWritten> MainThreadWatchdog::writeOpenEditDraftsUnlessSaved() const {
    if (!m_openEdits || !m_openEditDraftFile || m_terminationSaved.load())
        return std::nullopt;
    const QList<OpenEditDraft> drafts = m_openEdits->drafts();
    if (drafts.isEmpty())
        return std::nullopt;
    return OpenEditDraftsWritten{drafts.size(), m_openEditDraftFile->write(drafts)};
}

QByteArray MainThreadWatchdog::writeOpenEditDrafts() const {
    const std::optional<OpenEditDraftsWritten> written = writeOpenEditDraftsUnlessSaved();
    if (!written)
        return {};
    // Counts and an errno only: the words stay in the file.
    if (written->error != 0)
        return "[Watchdog] ❌ open edit drafts not written count=" + QByteArray::number(written->count) +
               " errno=" + QByteArray::number(written->error) + '\n';
    return "[Watchdog] open edit drafts written count=" + QByteArray::number(written->count) + '\n';
}

void MainThreadWatchdog::detachStallReporter(StallReporter& stallReporter) {
    std::lock_guard lock(m_stallReporterLock);
    if (m_stallReporter == &stallReporter)
        m_stallReporter = nullptr;
}

void MainThreadWatchdog::recordHeartbeat() {
    const double at = now();
    std::lock_guard lock(m_heartbeatLock);
    m_lastHeartbeat = at;
}

void MainThreadWatchdog::suspend() {
    std::lock_guard lock(m_heartbeatLock);
    m_suspended = true;
}

void MainThreadWatchdog::resume() {
    const double at = now();
    std::lock_guard lock(m_heartbeatLock);
    m_suspended = false;
    m_lastHeartbeat = at;
}

void MainThreadWatchdog::markQuitRequested() {
    std::lock_guard lock(m_quitLock);
    m_quitRequested = true;
}

void MainThreadWatchdog::beginTerminationGrace() {
    std::lock_guard lock(m_quitLock);
    m_inTerminationGrace = true;
}

void MainThreadWatchdog::endTerminationGrace() {
    std::lock_guard lock(m_quitLock);
    m_inTerminationGrace = false;
}

bool MainThreadWatchdog::isQuitRequested() const {
    std::lock_guard lock(m_quitLock);
    return m_quitRequested;
}

void MainThreadWatchdog::markTerminationSaved() {
    m_terminationSaved.store(true);
}

int MainThreadWatchdog::forcedExitStatus() const {
    return m_terminationSaved.load() ? 0 : kUnsavedExitStatus;
}

bool MainThreadWatchdog::isInTerminationGrace() const {
    std::lock_guard lock(m_quitLock);
    return m_inTerminationGrace;
}

bool MainThreadWatchdog::runCycle() {
    WatchdogObservation observation;
    double lastHeartbeat = 0.0;
    {
        std::lock_guard lock(m_heartbeatLock);
        lastHeartbeat = m_lastHeartbeat;
    }
    observation.monotonicSeconds = now();
    observation.heartbeatAgeSeconds = observation.monotonicSeconds - lastHeartbeat;
    {
        std::lock_guard lock(m_quitLock);
        observation.quitRequested = m_quitRequested;
        observation.inTerminationGrace = m_inTerminationGrace;
    }
    observation.sigtermReceived = TerminationSignals::sigtermReceived().load(std::memory_order_relaxed) != 0;
    {
        std::lock_guard lock(m_heartbeatLock);
        observation.suspended = m_suspended;
    }

    if (m_cycle.shouldForceExit(observation)) {
        if (m_hooks.forceExit)
            m_hooks.forceExit();
        else
            forceExitNow();
        return true;
    }
    std::lock_guard lock(m_stallReporterLock);
    if (m_stallReporter)
        m_stallReporter->tick(observation.quitRequested, observation.suspended, observation.monotonicSeconds);
    return false;
}

void* MainThreadWatchdog::threadMain(void* self) {
    // Named so that diagnostics (and tests) can tell it from Qt's threads.
    pthread_setname_np(pthread_self(), "murmur-watchdog");
    static_cast<MainThreadWatchdog*>(self)->cycleLoop();
    return nullptr;
}

void MainThreadWatchdog::cycleLoop() {
    if (!m_isRunning.load())
        return;
    for (;;) {
        sleepMonotonic(kCycleInterval);
        if (runCycle() || !m_isRunning.load())
            return;
    }
}

void MainThreadWatchdog::forceExitNow() {
    // One plain write: no stdio or log lock that the blocked thread may hold.
    static constexpr char kLine[] = "[Watchdog] ⚠️ Forcing exit due to blocked main thread!\n";
    const ssize_t written = ::write(STDERR_FILENO, kLine, sizeof kLine - 1);
    (void)written;
    const int status = forcedExitStatus();
    createDetachedPthread(exitBackstop, reinterpret_cast<void*>(static_cast<std::intptr_t>(status)));
    // Before the sentinels, whose clearing may wait for the settings lock
    // of the blocked thread: the words matter more.
    const QByteArray drafts = writeOpenEditDrafts();
    if (!drafts.isEmpty()) {
        const ssize_t draftsWritten = ::write(STDERR_FILENO, drafts.constData(), static_cast<size_t>(drafts.size()));
        (void)draftsWritten;
    }
    if (m_deviceMemory)
        m_deviceMemory->clearOwnInFlightSentinels();
    ::_exit(status);
}
