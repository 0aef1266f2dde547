/*
 * Turns device events, stall ticks and debounced topology checks into at most one recovery episode
 * at a time. The detectors meet in routeProblemDetected, which begins an episode through the host,
 * keeps the problem for later or refuses it on budget. An episode takes the engine out with
 * takeEngineForEpisode, brings a started stream in with adoptEngine and reopens the gate with
 * finishEpisode. All of them share m_state under m_routeLock, a non-recursive mutex, so it is
 * released before a detector enters routeProblemDetected and before the host begins an episode or
 * reports a receipt.
 */
#include "meeting/capture/MeetingMicrophoneRouteRecovery.h"
#include "meeting/capture/MeetingMicrophoneLog.h"

#include "core/Log.h"
#include "meeting/capture/MeetingMicrophoneRestartPolicy.h"

#include <algorithm>
#include <utility>

namespace {


// Reasons that speak of a possibly better source rather than of trouble in the current stream;
// once the budget is spent, a running stream survives them.
bool isTopologyReason(MeetingMicrophoneRestartReason reason) {
    return reason == MeetingMicrophoneRestartReason::defaultInputChanged
        || reason == MeetingMicrophoneRestartReason::topologyChangedAfterFailure
        || reason == MeetingMicrophoneRestartReason::selectedDeviceReturned;
}

} // namespace

MeetingMicrophoneRouteRecovery::MeetingMicrophoneRouteRecovery(MeetingMicrophoneRouteHost& host, const Clock& clock,
                                                               TimerSource& timers)
    : m_host(host), m_clock(clock), m_timers(timers) {}

MeetingMicrophoneRouteRecovery::~MeetingMicrophoneRouteRecovery() {
    removeRouteListeners();
}

// Gives the new capture start a full episode budget. The in-flight flag must be cleared here too,
// because finishEpisode refuses a stale generation and so leaves the flag set when a stopped
// episode ends.
void MeetingMicrophoneRouteRecovery::resetForStart(std::optional<QString> explicitIntentUid) {
    std::lock_guard lock(m_routeLock);
    m_state.explicitIntentUid = std::move(explicitIntentUid);
    m_state.episodeInFlight = false;
    m_state.pendingEpisodeReason.reset();
    m_state.hasGivenUp = false;
    m_state.budgetExhaustionReported = false;
    m_state.episodeCount = 0;
    m_state.lastFailedDeviceId.reset();
    m_state.sawDeviceListChange = false;
}

bool MeetingMicrophoneRouteRecovery::adoptEngine(const AdoptedEngine& engine, qint64 generation) {
    std::lock_guard lock(m_routeLock);
    if (!m_host.isCurrentGeneration(generation))
        return false;
    m_state.hasEngine = true;
    // The source actually connected wins over the requested one, since later topology checks
    // compare new candidates with this value.
    m_state.effectiveDeviceId = engine.currentDeviceId ? engine.currentDeviceId : engine.requestedDeviceId;
    m_state.effectiveCategory = engine.category;
    // A rate or channel count that could not be read is stored as absent, so an episode does not
    // take 0 for a real previous format.
    m_state.segmentSampleRate = engine.sampleRate > 0 ? std::optional<double>(engine.sampleRate) : std::nullopt;
    m_state.segmentChannelCount =
        engine.channelCount != 0 ? std::optional<qint64>(engine.channelCount) : std::nullopt;
    // A started stream ends the given-up state, which lets checkStall judge it. An episode in
    // flight stays so until finishEpisode.
    m_state.hasGivenUp = false;
    return true;
}

void MeetingMicrophoneRouteRecovery::installRouteListeners(qint64 generation) {
    // The first tick comes one interval after the start, as a fresh segment
    // is owed that long before it can be judged.
    auto timer = m_timers.repeating(MeetingMicrophoneRestartPolicy::kStallTimerInterval, nullptr,
                                    [this, generation] { checkStall(generation); });
    // Declared outside the locked block so that a replaced timer is destroyed only after the lock
    // is released.
    std::unique_ptr<TimerSource::Timer> old;
    {
        std::lock_guard lock(m_routeLock);
        old = std::exchange(m_stallTimer, std::move(timer));
    }
}

void MeetingMicrophoneRouteRecovery::removeRouteListeners() {
    std::unique_ptr<TimerSource::Timer> stall;
    std::unique_ptr<TimerSource::Timer> work;
    {
        std::lock_guard lock(m_routeLock);
        stall = std::move(m_stallTimer);
        work = std::move(m_topologyWork);
    }
    // Handles are dropped outside the lock: a timer's action takes it.
}

// Not debounced, unlike the topology events; repeats during an episode collapse into its one
// pending reason.
void MeetingMicrophoneRouteRecovery::configurationChanged(qint64 generation) {
    routeProblemDetected(MeetingMicrophoneRestartReason::configurationChange, generation);
}

void MeetingMicrophoneRouteRecovery::deviceAliveChanged(std::optional<bool> alive, qint64 generation) {
    if (!alive || !*alive)
        routeProblemDetected(MeetingMicrophoneRestartReason::deviceDied, generation);
}

void MeetingMicrophoneRouteRecovery::defaultInputChanged(qint64 generation) {
    scheduleTopologyCheck(false, generation);
}

void MeetingMicrophoneRouteRecovery::deviceListChanged(qint64 generation) {
    scheduleTopologyCheck(true, generation);
}

void MeetingMicrophoneRouteRecovery::scheduleTopologyCheck(bool isDeviceList, qint64 generation) {
    std::unique_ptr<TimerSource::Timer> replaced;
    {
        std::lock_guard lock(m_routeLock);
        if (!m_host.isCurrentGeneration(generation))
            return;
        // The flag outlives the timer that is replaced below. With a list change at 0 ms and a
        // default change at 300 ms, one check runs at 800 ms and still knows that the list
        // changed.
        if (isDeviceList)
            m_state.sawDeviceListChange = true;
        // A burst of device events ends in one check after the last of them.
        replaced = std::exchange(m_topologyWork,
                                 m_timers.singleShot(MeetingMicrophoneRestartPolicy::kTopologyDebounce, nullptr,
                                                     [this, generation] { checkTopology(generation); }));
    }
}

void MeetingMicrophoneRouteRecovery::checkTopology(qint64 generation) {
    std::optional<QString> carried;
    {
        std::lock_guard lock(m_routeLock);
        if (!m_host.isCurrentGeneration(generation))
            return;
        // The intent is copied so that the host can be asked without the route lock. The answer
        // comes from the GUI thread, which could itself be waiting for this lock. A stop in the
        // meantime is caught by the generation check in evaluateTopology.
        carried = m_state.explicitIntentUid;
    }
    const MeetingMicrophoneRouteTargetSnapshot snapshot = m_host.targetSnapshot(carried);
    evaluateTopology(snapshot, generation);
}

void MeetingMicrophoneRouteRecovery::evaluateTopology(const MeetingMicrophoneRouteTargetSnapshot& snapshot,
                                                      qint64 generation) {
    MeetingMicrophoneRestartReason reason = MeetingMicrophoneRestartReason::defaultInputChanged;
    {
        std::lock_guard lock(m_routeLock);
        if (!m_host.isCurrentGeneration(generation))
            return;
        // A changed device list may have brought back the source that failed.
        if (m_state.sawDeviceListChange) {
            // Without a list change the failed source stays barred. If source 9 failed and becomes
            // the default again, nothing happens; after a list change the same candidate raises a
            // problem.
            m_state.lastFailedDeviceId.reset();
            m_state.sawDeviceListChange = false;
        }
        m_state.explicitIntentUid = snapshot.explicitIntentUid;
        const auto alreadyHandled = [this](const std::optional<AudioDeviceId>& device) {
            return device == m_state.effectiveDeviceId || device == m_state.lastFailedDeviceId;
        };
        // After giving up, a topology check asks for a new episode without comparing devices,
        // since even the same source may work now.
        if (m_state.hasGivenUp) {
            reason = MeetingMicrophoneRestartReason::topologyChangedAfterFailure;
        } else if (snapshot.explicitIntentUid && snapshot.explicitDeviceId) {
            reason = MeetingMicrophoneRestartReason::selectedDeviceReturned;
            if (alreadyHandled(snapshot.explicitDeviceId))
                return;
        } else {
            // Also taken when a source was chosen but is missing, so the automatic source is
            // followed in the meantime.
            reason = MeetingMicrophoneRestartReason::defaultInputChanged;
            if (!snapshot.automaticDeviceId || alreadyHandled(snapshot.automaticDeviceId))
                return;
        }
    }
    routeProblemDetected(reason, generation);
}

void MeetingMicrophoneRouteRecovery::checkStall(qint64 generation) {
    {
        std::lock_guard lock(m_routeLock);
        if (!m_host.isCurrentGeneration(generation))
            return;
        // After giving up, silence no longer raises problems; a topology change or a newly adopted
        // stream has to come first.
        if (!m_state.hasEngine || m_state.episodeInFlight || m_state.hasGivenUp)
            return;
    }
    // Read without the route lock. Should an episode begin in this gap, routeProblemDetected only
    // notes the stall as pending.
    const MeetingMicrophoneRouteHost::SegmentTimes times = m_host.segmentTimes();
    const double last = times.lastBufferUptime.value_or(times.segmentStartUptime);
    // A buffer of the previous segment must not stand in for the new one.
    const double reference = std::max(times.segmentStartUptime, last);
    if (m_clock.monotonicSeconds() - reference >= MeetingMicrophoneRestartPolicy::kStallThresholdSeconds)
        routeProblemDetected(MeetingMicrophoneRestartReason::stalled, generation);
}

void MeetingMicrophoneRouteRecovery::routeProblemDetected(MeetingMicrophoneRestartReason reason, qint64 generation) {
    std::unique_lock lock(m_routeLock);
    if (!m_host.isCurrentGeneration(generation))
        return;
    if (m_state.episodeInFlight) {
        // The first problem raised during an episode is followed up after it.
        if (!m_state.pendingEpisodeReason)
            m_state.pendingEpisodeReason = reason;
        return;
    }
    // The count rises when an episode begins, so with a budget of 30 the thirtieth may still run
    // and the next problem lands here.
    if (!MeetingMicrophoneRestartPolicy::episodeAllowed(m_state.episodeCount)) {
        // A working stream is worth more than a switch that can no longer be recovered from, so it
        // goes on recording and the given-up state is not set.
        if (m_state.hasEngine && isTopologyReason(reason) && m_host.engineRunning()) {
            lock.unlock();
            logLine(kMicCaptureLogTag, QStringLiteral("Route recovery skipped reason=%1 cause=episode_budget_exhausted "
                                            "engine_running=true")
                                 .arg(rawText(reason)));
            return;
        }
        m_state.hasGivenUp = true;
        if (m_state.budgetExhaustionReported)
            return;
        // Set before unlocking, so that detectors racing here produce one receipt. adoptEngine
        // leaves the flag alone; resetForStart clears it.
        m_state.budgetExhaustionReported = true;
        MeetingMicrophoneRestartReceipt receipt;
        receipt.reason = reason;
        receipt.outcome = MeetingMicrophoneRestartOutcome::budgetExhausted;
        receipt.attempts = 0;
        receipt.elapsedSeconds = 0;
        receipt.previousCategory = m_state.effectiveCategory;
        lock.unlock();
        logLine(kMicCaptureLogTag, QStringLiteral("⚠️ Route recovery stopped reason=%1 cause=episode_budget_exhausted(%2)")
                             .arg(rawText(reason))
                             .arg(MeetingMicrophoneRestartPolicy::kEpisodesPerCaptureStart));
        m_host.reportRouteRecovery(receipt, m_clock.monotonicSeconds());
        return;
    }
    // Set in the same locked section as the test above, so two detectors cannot both begin an
    // episode.
    m_state.episodeInFlight = true;
    const int episode = ++m_state.episodeCount;
    lock.unlock();
    logLine(kMicCaptureLogTag,
            QStringLiteral("🔁 Route problem detected reason=%1 episode=%2").arg(rawText(reason)).arg(episode));
    // Called unlocked, because an episode that reached takeEngineForEpisode within this call would
    // otherwise lock the mutex twice.
    m_host.beginEpisode(reason, generation);
}

std::optional<MeetingMicrophoneRouteRecovery::EpisodeBeginning>
MeetingMicrophoneRouteRecovery::takeEngineForEpisode(qint64 generation) {
    std::lock_guard lock(m_routeLock);
    if (!m_host.isCurrentGeneration(generation))
        return std::nullopt;
    EpisodeBeginning beginning;
    // Clearing the flag keeps checkStall quiet while no stream is adopted. The device and format
    // stay in the state, so topology checks still count that source as handled.
    beginning.hadEngine = std::exchange(m_state.hasEngine, false);
    beginning.previousSampleRate = m_state.segmentSampleRate;
    beginning.previousChannelCount = m_state.segmentChannelCount;
    beginning.previousCategory = m_state.effectiveCategory;
    beginning.previousDeviceId = m_state.effectiveDeviceId;
    beginning.carriedIntentUid = m_state.explicitIntentUid;
    return beginning;
}

// Of two calls in a row only the first returns true, unless adoptEngine ran in between.
bool MeetingMicrophoneRouteRecovery::detachEngine(qint64 generation) {
    std::lock_guard lock(m_routeLock);
    if (!m_host.isCurrentGeneration(generation) || !m_state.hasEngine)
        return false;
    m_state.hasEngine = false;
    return true;
}

void MeetingMicrophoneRouteRecovery::setExplicitIntent(std::optional<QString> uid, qint64 generation) {
    std::lock_guard lock(m_routeLock);
    if (m_host.isCurrentGeneration(generation))
        m_state.explicitIntentUid = std::move(uid);
}

// Bars the source from topology checks until a device list change, a restarted outcome or a new
// capture start; an absent device lifts the bar.
void MeetingMicrophoneRouteRecovery::recordFailedDevice(std::optional<AudioDeviceId> device, qint64 generation) {
    std::lock_guard lock(m_routeLock);
    if (m_host.isCurrentGeneration(generation))
        m_state.lastFailedDeviceId = device;
}

std::optional<MeetingMicrophoneRouteRecovery::EpisodeEnd>
MeetingMicrophoneRouteRecovery::finishEpisode(MeetingMicrophoneRestartOutcome outcome, qint64 generation) {
    std::lock_guard lock(m_routeLock);
    if (!m_host.isCurrentGeneration(generation))
        return std::nullopt;
    m_state.episodeInFlight = false;
    // An outcome other than failed clears the given-up state, but only a restart forgets the
    // failed source.
    m_state.hasGivenUp = outcome == MeetingMicrophoneRestartOutcome::failed;
    if (outcome == MeetingMicrophoneRestartOutcome::restarted)
        m_state.lastFailedDeviceId.reset();
    // The pending problem is handed over once and not raised here. The in-flight flag is already
    // down, so a caller that passes it to routeProblemDetected can begin the next episode, within
    // the budget.
    return EpisodeEnd{std::exchange(m_state.pendingEpisodeReason, std::nullopt)};
}

MeetingMicrophoneRouteRecovery::State MeetingMicrophoneRouteRecovery::state() const {
    std::lock_guard lock(m_routeLock);
    return m_state;
}
