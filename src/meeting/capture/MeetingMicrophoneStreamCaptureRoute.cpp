/*
 * Keeps a capture on a working microphone by turning stream and device events into calls on
 * m_recovery and by giving a recovery episode the operations it needs on segments and streams. An
 * episode can retire the current segment, restart the old stream or start another, read the
 * segment's progress and tear streams down. m_episodeEngines holds the streams in its hands, with
 * the retired one under handle 0, while m_engine is the one feeding the track. Both are guarded by
 * m_lock, and the generation tells work for the present start from leftovers of an earlier one.
 */
#include "meeting/capture/MeetingMicrophoneStreamCapture.h"
#include "meeting/capture/MeetingMicrophoneStreamCapturePrivate.h"

#include "core/CancelledError.h"
#include "core/Log.h"
#include "core/TimerSleep.h"
#include "meeting/capture/MeetingMicrophoneLog.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <utility>

using namespace Qt::Literals::StringLiterals;

// The answer is a snapshot and can be out of date once the lock is released, so code that changes
// state must compare the generation again under its own lock.
bool MeetingMicrophoneStreamCapture::isCurrentGeneration(qint64 generation) const {
    std::lock_guard lock(m_lock);
    return m_startGeneration == generation;
}

MeetingMicrophoneRouteHost::SegmentTimes MeetingMicrophoneStreamCapture::segmentTimes() const {
    // Both times are read under one lock, so they belong together.
    std::lock_guard lock(m_lock);
    return {m_segmentStartUptime, m_lastBufferUptime};
}

bool MeetingMicrophoneStreamCapture::engineRunning() const {
    std::shared_ptr<Engine> engine;
    {
        std::lock_guard lock(m_lock);
        // The copied pointer keeps the engine alive while its stream is asked outside the lock,
        // even if a teardown drops m_engine meanwhile.
        engine = m_engine;
    }
    return engine && engine->stream->isRunning();
}

void MeetingMicrophoneStreamCapture::beginEpisode(MeetingMicrophoneRestartReason reason, qint64 generation) {
    // Posted, so that an episode never runs inside the device event or timer
    // tick that raised it.
    const std::stop_token stop = m_episodeStop.get_token();
    // The stop token is taken when the episode is raised, not when it runs, so a stop requested in
    // between is still seen. Qt drops the queued call if the context object is destroyed first.
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, reason, generation, stop] {
            // Detached: it ends by itself, at the latest when a stop makes its
            // generation stale.
            runEpisode(reason, generation, stop);
        },
        Qt::QueuedConnection);
}

// The arguments are taken by value because the coroutine outlives the call that starts it;
// references would dangle after the first suspension.
QCoro::Task<> MeetingMicrophoneStreamCapture::runEpisode(MeetingMicrophoneRestartReason reason, qint64 generation,
                                                         std::stop_token stop) {
    // The capture is passed twice, once as the host of the episode and once as the owner of its
    // streams. Waits run on m_timers and carry the stop token.
    QCoro::Task<> episode = runMeetingMicrophoneRecoveryEpisode(
        m_recovery, *this, *this, m_clock,
        [this, stop](std::chrono::milliseconds delay) { return sleepOnTimer(m_timers, delay, stop); }, reason,
        generation);
    co_await std::move(episode);
    {
        // The streams the episode handled are torn down or feed the track now.
        std::lock_guard lock(m_lock);
        // A newer start may own the map by now, and its streams must stay.
        if (m_startGeneration == generation)
            m_episodeEngines.clear();
    }
}

void MeetingMicrophoneStreamCapture::reportRouteRecovery(const MeetingMicrophoneRestartReceipt& receipt,
                                                         double uptime) {
    std::shared_ptr<const Handlers> handlers;
    {
        std::lock_guard lock(m_lock);
        // The handlers are copied and then called without the lock, so a callback that calls back
        // into the capture does not meet m_lock already held.
        handlers = m_handlers;
    }
    if (handlers && handlers->routeRecovery)
        handlers->routeRecovery(receipt, uptime);
}

bool MeetingMicrophoneStreamCapture::handlersPresent() const {
    std::lock_guard lock(m_lock);
    return m_handlers != nullptr;
}

// Takes the current stream out of service and closes its segment to further buffers. Returns false
// when the generation is stale, in which case the segment, writer and converter are left alone.
bool MeetingMicrophoneStreamCapture::retireOldSegment(qint64 generation) {
    std::lock_guard lock(m_lock);
    // The stream goes out of service even when the capture stopped meanwhile,
    // so that the episode can still tear it down.
    if (m_engine)
        m_episodeEngines[0] = std::exchange(m_engine, nullptr);
    if (m_startGeneration != generation)
        return false;
    // Raising the number is what shuts the old stream out: after 3 becomes 4, a buffer tagged 3
    // fails the check in segmentConverter and is dropped.
    ++m_activeSegment;
    m_writer.clearRequestedOwner();
    // segmentConverter reuses a converter on equal format alone, so without this reset the next
    // segment would continue with the old segment's normalizer.
    m_converter.reset();
    return true;
}

// Empty when no stream has been retired under handle 0, or when that stream names no device.
std::optional<AudioDeviceId> MeetingMicrophoneStreamCapture::oldStreamDevice() const {
    std::lock_guard lock(m_lock);
    const auto old = m_episodeEngines.find(0);
    return old != m_episodeEngines.end() && old->second ? old->second->stream->currentDevice() : std::nullopt;
}

double MeetingMicrophoneStreamCapture::oldStreamSampleRate() const {
    std::lock_guard lock(m_lock);
    const auto old = m_episodeEngines.find(0);
    // A rate of 0 means there is no old stream to ask; the channel count below follows the same
    // rule.
    return old != m_episodeEngines.end() && old->second ? old->second->stream->format().sampleRate : 0;
}

qint64 MeetingMicrophoneStreamCapture::oldStreamChannelCount() const {
    std::lock_guard lock(m_lock);
    const auto old = m_episodeEngines.find(0);
    return old != m_episodeEngines.end() && old->second ? old->second->stream->format().channels : 0;
}

// Tries to open a new segment on the retired stream instead of starting another one. Failures come
// back as an empty result rather than an exception, so the caller can go on to a different
// attempt.
std::optional<MeetingMicrophoneEpisodeStreams::Started>
MeetingMicrophoneStreamCapture::restartOldStream(qint64 generation) {
    std::shared_ptr<Engine> old;
    std::shared_ptr<const Handlers> handlers;
    {
        std::lock_guard lock(m_lock);
        if (const auto found = m_episodeEngines.find(0); found != m_episodeEngines.end())
            old = found->second;
        handlers = m_handlers;
    }
    // A stream that ended cannot be started again; a running one takes a new
    // tap in its source's format of now.
    if (!old || !handlers || !old->stream->isRunning())
        return std::nullopt;
    // Refreshed before the segment starts, as the source may have changed its format since the
    // stream was first tapped.
    old->tapFormat = old->stream->format();
    qint64 segment = 0;
    try {
        segment = startEngineSegment(old, generation, handlers);
    } catch (...) {
        return std::nullopt;
    }
    {
        std::lock_guard lock(m_lock);
        // The stream is now both m_engine and handle 0, so its events count again in
        // handleStreamEvent, and a teardown of handle 0 would also clear m_engine.
        m_engine = old;
    }
    Started started;
    started.stream = 0;
    started.segment = segment;
    started.adopted.currentDeviceId = old->stream->currentDevice();
    started.adopted.requestedDeviceId = old->target;
    started.adopted.sampleRate = old->tapFormat.sampleRate;
    started.adopted.channelCount = old->tapFormat.channels;
    started.effectiveCategory = checkEffectiveRoute(old->request, *old).effectiveCategory;
    started.adopted.category = started.effectiveCategory;
    return started;
}

// Prepares a stream for the target, starts a segment on it and makes it the one feeding the track.
// Unlike restartOldStream it lets failures out as exceptions, and a stale generation throws
// CancelledError before a stream is prepared.
MeetingMicrophoneEpisodeStreams::Started MeetingMicrophoneStreamCapture::startStream(
    std::optional<AudioDeviceId> target, const std::optional<QString>& intentUid,
    std::optional<AudioDeviceId> explicitDevice, bool builtInFallback, qint64 generation) {
    std::shared_ptr<const Handlers> handlers;
    {
        std::lock_guard lock(m_lock);
        if (m_startGeneration != generation)
            throw CancelledError();
        handlers = m_handlers;
    }
    PreparedEngine prepared = prepareEngine(target, intentUid, explicitDevice, builtInFallback);
    // The stream enters the map only after preparation, segment start and route check have
    // succeeded, so a throw from them leaves no handle behind.
    const qint64 segment = startEngineSegment(prepared.engine, generation, handlers);
    const MicrophoneStartResult route = checkEffectiveRoute(prepared.request, *prepared.engine);
    Started started;
    {
        std::lock_guard lock(m_lock);
        // Each new stream gets its own handle, which the episode later passes to teardown.
        started.stream = ++m_nextHandle;
        m_episodeEngines[started.stream] = prepared.engine;
        m_engine = prepared.engine;
    }
    started.segment = segment;
    started.effectiveCategory = route.effectiveCategory;
    started.adopted.currentDeviceId = prepared.engine->stream->currentDevice();
    // The attempt's own target: the source it was meant to read.
    started.adopted.requestedDeviceId = target;
    started.adopted.sampleRate = prepared.tapFormat.sampleRate;
    started.adopted.channelCount = prepared.tapFormat.channels;
    started.adopted.category = route.effectiveCategory;
    // Comes after m_engine is set, because handleStreamEvent ignores events from a stream that is
    // not m_engine.
    watchEngine(prepared.engine, generation);
    return started;
}

void MeetingMicrophoneStreamCapture::abandonSegment(qint64 segment) {
    std::lock_guard lock(m_lock);
    // If another segment has become active, the number no longer matches and that segment keeps
    // its owner and converter.
    if (m_activeSegment != segment)
        return;
    // Buffers still arriving for the abandoned segment now fail their check. The stream itself
    // goes on until it is torn down.
    ++m_activeSegment;
    m_writer.clearRequestedOwner();
    m_converter.reset();
}

MeetingMicrophoneEpisodeStreams::SegmentProgress MeetingMicrophoneStreamCapture::progress(qint64 generation,
                                                                                          qint64 segment) const {
    std::lock_guard lock(m_lock);
    SegmentProgress progress;
    // For a stale segment only this flag is meaningful; the other fields keep their defaults, so
    // callers must test it first.
    progress.current = m_startGeneration == generation && m_activeSegment == segment;
    if (!progress.current)
        return progress;
    // Started means the first buffer has a place on the timeline; placed means that buffer has
    // also been written to the file.
    progress.placementStarted = m_segmentPlacementStarted;
    progress.placed = m_segmentPlaced;
    progress.pad = m_segmentPad;
    if (m_segmentInputFormat) {
        progress.inputSampleRate = m_segmentInputFormat->sampleRate;
        // The format comes from the segment's first placed buffer, not from what the stream was
        // asked to deliver.
        progress.inputChannelCount = m_segmentInputFormat->channels;
    }
    return progress;
}

// Gives up the stream under this handle and waits for its teardown. An unknown handle counts as
// done, so a second call for the same handle returns true at once.
QCoro::Task<bool> MeetingMicrophoneStreamCapture::teardown(StreamHandle handle) {
    std::shared_ptr<Engine> engine;
    {
        std::lock_guard lock(m_lock);
        if (const auto found = m_episodeEngines.find(handle); found != m_episodeEngines.end()) {
            // Taken out of the map under the lock and before the wait, so two calls cannot tear
            // down the same stream. The lock must not be held across co_await.
            engine = std::move(found->second);
            m_episodeEngines.erase(found);
        }
        // Cleared only if it is this very stream; a replacement already feeding the track stays in
        // place.
        if (engine && m_engine == engine)
            m_engine.reset();
    }
    if (!engine)
        co_return true;
    QCoro::Task<bool> bounded = teardownEngines({engine});
    co_return co_await std::move(bounded);
}

void MeetingMicrophoneStreamCapture::watchEngine(const std::shared_ptr<Engine>& engine, qint64 generation) {
    // Weak: the stream owns its observer, and the engine owns the stream.
    std::weak_ptr<Engine> watched = engine;
    // The pointer turns null when the context object is destroyed, and events arriving later are
    // then dropped.
    QPointer<QObject> context = m_context.get();
    // Events come on any thread; they are handled on the capture's.
    engine->stream->setObserver([this, context, watched, generation](MeetingMicrophoneStreamEvent event) {
        if (!context)
            return;
        QMetaObject::invokeMethod(
            context.data(), [this, watched, event, generation] { handleStreamEvent(watched, event, generation); },
            Qt::QueuedConnection);
    });
}

// Runs some time after the event was raised, so the stream may have been retired or the capture
// restarted by now; such late events are ignored.
void MeetingMicrophoneStreamCapture::handleStreamEvent(const std::weak_ptr<Engine>& engine,
                                                       MeetingMicrophoneStreamEvent event, qint64 generation) {
    {
        // Only the stream feeding the track speaks for the route.
        const std::shared_ptr<Engine> watched = engine.lock();
        std::lock_guard lock(m_lock);
        if (!watched || m_engine != watched || m_startGeneration != generation)
            return;
    }
    switch (event) {
    case MeetingMicrophoneStreamEvent::ended:
        // An ended stream is treated as a lost device, a suspended one as a changed configuration.
        // Resuming needs no action.
        m_recovery.deviceAliveChanged(false, generation);
        break;
    case MeetingMicrophoneStreamEvent::suspended:
        m_recovery.configurationChanged(generation);
        break;
    case MeetingMicrophoneStreamEvent::resumed:
        break;
    }
}

void MeetingMicrophoneStreamCapture::handleDeviceEvent(const AudioDeviceEvent& event, qint64 generation) {
    // Outputs are not microphones: another speaker must not touch the route.
    if (event.direction != AudioDeviceDirection::input || !isCurrentGeneration(generation))
        return;
    // Decisions below use this one reading of the route, so they agree with each other within the
    // event.
    const MeetingMicrophoneRouteRecovery::State route = m_recovery.state();
    const std::optional<AudioDeviceId> current = route.effectiveDeviceId;
    switch (event.kind) {
    case AudioDeviceEventKind::defaultChanged:
        m_recovery.defaultInputChanged(generation);
        return;
    case AudioDeviceEventKind::connected:
    case AudioDeviceEventKind::added:
        m_recovery.deviceListChanged(generation);
        return;
    case AudioDeviceEventKind::removed:
    case AudioDeviceEventKind::serverGone:
        // A vanished server takes every device with it, so it counts as a loss whatever id the
        // event has. A removed device counts only if it is the one in use.
        if (route.hasEngine && (event.kind == AudioDeviceEventKind::serverGone || event.deviceId == current))
            m_recovery.deviceAliveChanged(false, generation);
        m_recovery.deviceListChanged(generation);
        return;
    case AudioDeviceEventKind::propertiesChanged: {
        // Changes on devices other than the one in use do not concern the running segment.
        if (!route.hasEngine || !current || event.deviceId != *current)
            return;
        // The device's present state is looked up here. A source that is missing or disconnected
        // by now is handled as a loss.
        const AudioDeviceSnapshot snapshot = m_devices.snapshot();
        const AudioDeviceInfo* device = snapshot.source(event.deviceId);
        if (!device || !device->isConnected) {
            m_recovery.deviceAliveChanged(false, generation);
            return;
        }
        // Compared only when the segment's value is known. A segment at 48000 Hz on a device now
        // at 44100 Hz reports a configuration change; a property change that leaves rate and
        // channels alike does nothing.
        const bool rateChanged = route.segmentSampleRate && device->sampleRate != *route.segmentSampleRate;
        const bool channelsChanged = route.segmentChannelCount && device->channelCount != *route.segmentChannelCount;
        if (rateChanged || channelsChanged)
            m_recovery.configurationChanged(generation);
        return;
    }
    }
}
