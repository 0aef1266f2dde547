/*
 * Turns ticks of the watchdog thread into stall records. Each tick copies the latest pong, lets
 * the detector judge it, posts a new ping to the GUI thread if the detector wants one, and acts on
 * the event it returns. A stall's start samples the stack and creates a record id; later
 * checkpoints and the recovery update the record with that id. All log and file work for these
 * events goes through one serial queue, which keeps start, checkpoints and end in order. Ticks do
 * nothing until attachMainThread has succeeded.
 */
#include "diagnosticsreport/MainThreadStallReporter.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "core/SerialExecutor.h"
#include "diagnostics/FixedDecimal.h"
#include "diagnostics/MainThreadStallSummary.h"
#include "diagnostics/StallWatchdogSettings.h"
#include "diagnosticsreport/MainThreadStackCapture.h"
#include "platform/settings/SettingsStore.h"
#include "platform/stackcapture/MainThreadStackSampler.h"

#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <cmath>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {


} // namespace

// The QObject belongs to the thread that constructs it, and that is where pings will run, so this
// must be the GUI thread.
MainThreadStallReporter::MainThreadStallReporter(Services services)
    : m_services(std::move(services)), m_mainThread(std::make_unique<QObject>()),
      m_monitorState(u"not_started"_s),
      m_queue(std::make_unique<SerialExecutor>(u"com.murmurscribe.stall-report"_s)) {
    if (!m_services.blockCurrentThread)
        m_services.blockCurrentThread = [](std::chrono::seconds span) { std::this_thread::sleep_for(span); };
}

MainThreadStallReporter::~MainThreadStallReporter() {
    // Queued pings die with their context before anything they use goes.
    m_mainThread.reset();
    // Queued jobs copy the store and the version but point at the capture, so the capture must
    // still exist here.
    m_queue.reset();
}

QUuid MainThreadStallReporter::launchID() {
    // A local static is initialised once even when threads arrive together, so all callers get the
    // same id.
    static const QUuid id = QUuid::createUuid();
    return id;
}

QString MainThreadStallReporter::monitorState() const {
    std::lock_guard lock(m_stateLock);
    return m_monitorState;
}

QStringList MainThreadStallReporter::summaryLines() const {
    // Loads the store at each call; a stall whose job is still queued is not in the lines yet.
    return stallSummaryLines(m_services.store.load(), launchID(), monitorState());
}

void MainThreadStallReporter::setActivityProvider(ActivityProvider provider) {
    // Assigned without a lock, so call it on the GUI thread, where handlePong reads it.
    m_activityProvider = std::move(provider);
}

void MainThreadStallReporter::attachMainThread() {
    // Repeated calls after a success do nothing; after a failure the flag is still false and the
    // next call tries again.
    if (m_monitoring.load())
        return;
    const bool prepared = m_services.capture.prepareCurrentThread();
    setMonitorState(prepared ? u"active"_s : u"no_main_thread_port"_s);
    // Released after the capture's own set-up: the watchdog thread reads it
    // with acquire before its first capture.
    m_monitoring.store(prepared, std::memory_order_release);
}

void MainThreadStallReporter::setMonitorState(const QString& state) {
    std::lock_guard lock(m_stateLock);
    m_monitorState = state;
}

void MainThreadStallReporter::tick(bool quitRequested, bool enforcementSuspended, double monotonicSeconds) {
    if (!m_monitoring.load(std::memory_order_acquire))
        return;
    quint64 pongSeq = 0;
    double pongAt = 0;
    MainThreadStallActivity activity;
    {
        // One lock for all three values, so they belong to the same pong. It is released before
        // the stack is sampled.
        std::lock_guard lock(m_pongLock);
        pongSeq = m_latestPongSeq;
        pongAt = m_latestPongAt;
        activity = m_latestActivity;
    }
    // Pong number 0 means that none has come yet and is passed as no answer, not as an answer at
    // time 0.
    const MainThreadStallDetector::Step step = m_detector.evaluate(
        pongSeq == 0 ? std::nullopt : std::optional<quint64>(pongSeq), pongAt, std::nullopt, monotonicSeconds);
    if (step.ping) {
        const quint64 sequence = *step.ping;
        // Queued, so it waits until the GUI thread's event loop is free; that delay is what the
        // detector measures. A direct call would answer from the watchdog thread.
        QMetaObject::invokeMethod(m_mainThread.get(), [this, sequence] { handlePong(sequence); }, Qt::QueuedConnection);
    }

    using Kind = MainThreadStallDetector::EventKind;
    switch (step.event.kind) {
    case Kind::none:
        return;
    case Kind::stallBegan:
        // The activity is that of the last pong, since a stalled GUI thread cannot be asked now.
        handleStallBegan(step.event.seconds, quitRequested, enforcementSuspended, activity);
        return;
    case Kind::stillStalled: {
        if (!m_currentRecordID)
            return;
        const QUuid id = *m_currentRecordID;
        const double elapsed = step.event.seconds;
        const MainThreadStallStore store = m_services.store;
        m_queue->post([store, id, elapsed] {
            // Whole seconds, cut off and not rounded: 12.9 prints as 12.
            logLine(kStallWatchdogTag, u"Main thread still unresponsive after %1s"_s.arg(
                                           QString::number(static_cast<qint64>(std::trunc(elapsed)))));
            store.update(id, elapsed, false);
        });
        return;
    }
    case Kind::recovered: {
        if (!m_currentRecordID)
            return;
        // Takes the id and clears it in one step, so a later event cannot change the finished
        // record.
        const QUuid id = *std::exchange(m_currentRecordID, std::nullopt);
        const double duration = step.event.seconds;
        const MainThreadStallStore store = m_services.store;
        m_queue->post([store, id, duration] {
            logLine(kStallWatchdogTag, u"Main thread recovered after %1s"_s.arg(formatTenths(duration)));
            store.update(id, duration, true);
        });
        return;
    }
    }
}

void MainThreadStallReporter::handleStallBegan(double elapsed, bool quitRequested, bool suspended,
                                               MainThreadStallActivity activity) {
    StallStart start;
    // Sampled first and on this thread, while the GUI thread is likely still stuck in the same
    // place; formatting the addresses can wait for the queue.
    std::variant<std::vector<quintptr>, QString> sample = m_services.capture.capture();
    if (auto* addresses = std::get_if<std::vector<quintptr>>(&sample)) {
        start.stackStatus = addresses->empty() ? u"empty"_s : u"captured"_s;
        start.addresses = std::move(*addresses);
    } else {
        // The failure's text becomes the status and the address list stays empty, so the stall is
        // recorded even without a stack.
        start.stackStatus = std::get<QString>(sample);
    }
    if (quitRequested)
        activity.insert(MainThreadStallActivity::quitRequested);
    if (suspended)
        activity.insert(MainThreadStallActivity::watchdogSuspended);
    start.id = QUuid::createUuid();
    // Set before the job is posted. The next tick may already post an update for this id, and the
    // serial queue runs it after the record is saved.
    m_currentRecordID = start.id;
    // A stall is noticed after it began, so its start is dated back: noticed at 1000 with 5
    // seconds elapsed gives 995.
    start.startedAt = m_services.clock.nowSeconds() - elapsed;
    start.elapsed = elapsed;
    start.activity = activity.names();

    const MainThreadStallStore store = m_services.store;
    const MainThreadStackCapture* capture = &m_services.capture;
    const ProgramVersion version = m_services.version;
    m_queue->post([store, capture, version, start = std::move(start)] {
        recordStallStart(store, *capture, version, start);
    });
}

void MainThreadStallReporter::recordStallStart(const MainThreadStallStore& store,
                                               const MainThreadStackCapture& capture, const ProgramVersion& version,
                                               const StallStart& start) {
    logLine(kStallWatchdogTag, u"Main thread unresponsive for %1s; stack=%2 frames=%3 activity=%4"_s.arg(
                                   formatTenths(start.elapsed), start.stackStatus, QString::number(start.addresses.size()),
                                   start.activity.join(u',')));
    MainThreadStallRecord record;
    record.id = start.id;
    record.launchID = launchID();
    record.startedAt = start.startedAt;
    record.durationSeconds = start.elapsed;
    // If the process ends during the stall, the stored record stays unrecovered; the recovery
    // event is what sets it to true.
    record.recovered = false;
    record.appVersion = version.versionOr(u"unknown");
    record.appBuild = version.buildOr(u"unknown");
    record.activity = start.activity;
    record.stackStatus = start.stackStatus;
    record.frames = capture.formatFrames(start.addresses, MainThreadStackSampler::kFormattedFrameLimit);
    // Load, append and save are separate steps. They rely on the serial queue, where no other
    // stall job can run between them.
    store.save(MainThreadStallStore::appending(record, store.load(), MainThreadStallStore::kRecordLimit));
}

void MainThreadStallReporter::handlePong(quint64 sequence) {
    // Asked before the lock is taken, so the provider's code does not run while the watchdog
    // thread waits for the pong fields.
    const MainThreadStallActivity activity =
        m_activityProvider ? MainThreadStallActivity(m_activityProvider()) : MainThreadStallActivity();
    const double now = m_services.clock.monotonicSeconds();
    {
        std::lock_guard lock(m_pongLock);
        m_latestPongSeq = sequence;
        m_latestPongAt = now;
        m_latestActivity = activity;
    }
    // Counts first, so the settings are looked at on pongs 5, 10, 15 and so on, not on each one.
    if (++m_pongCount % kPongsPerDebugCheck == 0)
        simulateStallIfRequested();
}

void MainThreadStallReporter::simulateStallIfRequested() {
    const SettingKey<qint64>& key = StallWatchdogSettings::debugSimulateMainThreadStallSeconds;
    const qint64 requested = key.read(m_services.settings);
    if (requested < 1)
        return;
    // Removed before the block is queued, so one request causes one stall.
    m_services.settings.remove(key.name);
    // Written out before the block, so that a run ended during it does not
    // ask again at the next launch.
    m_services.settings.sync();
    // A request for 300 seconds blocks for 60.
    const qint64 seconds = std::min(requested, kDebugStallLimitSeconds);
    logLine(kStallWatchdogTag, u"Debug: blocking the main thread for %1s (%2)"_s.arg(QString::number(seconds), key.name));
    // Copied into the queued call, which runs as an event of its own after the current pong has
    // returned.
    const std::function<void(std::chrono::seconds)> block = m_services.blockCurrentThread;
    QMetaObject::invokeMethod(
        m_mainThread.get(), [block, seconds] { block(std::chrono::seconds(seconds)); }, Qt::QueuedConnection);
}
