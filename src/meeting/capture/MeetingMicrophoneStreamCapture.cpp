/*
 * Records a microphone into a WAV file, from the choice of device to the closed file. start()
 * resolves the wanted device, prepares a stream for it, opens the file, attaches the stream as a
 * segment, and then arms the route recovery and the device listener; stop() takes these down again
 * and closes the file last. A generation number ties callbacks, writer and file to one start:
 * raising it under m_lock makes a start still under way give up at its next check. Calls into the
 * recovery are made without m_lock, because the route lock comes first in the lock order.
 */
#include "meeting/capture/MeetingMicrophoneStreamCapture.h"
#include "meeting/capture/MeetingMicrophoneStreamCapturePrivate.h"

#include "audio/devices/AudioInputDevice.h"
#include "audio/devices/MicrophoneManager.h"
#include "audio/permission/MicrophonePermissionCoordinator.h"
#include "core/CancelledError.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "core/OneShotResult.h"
#include "core/ThreadPoolTask.h"
#include "core/WithTimeout.h"
#include "meeting/capture/MeetingCaptureErrors.h"
#include "meeting/capture/MeetingMicrophoneLog.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <utility>

using namespace Qt::Literals::StringLiterals;
using MicRouteCategory = MeetingMicrophoneRouteCategory;

MeetingMicrophoneCaptureError::MeetingMicrophoneCaptureError(qint64 code, const QString& description)
    : Error(u"microphone_capture"_s, description, description), m_code(code) {}

QString MeetingMicrophoneCaptureError::errorDomain() const {
    return u"MicrophoneCapture"_s;
}

// Finds out by converting one silent frame for real, so whatever the converter throws for an
// unsupported rate or channel count becomes a plain false.
bool meetingmiccapture::canConvert(const MeetingMicrophoneStreamFormat& format) {
    // Written as a negated comparison so that a NaN rate is refused too; `sampleRate <= 0` would
    // let it through.
    if (!(format.sampleRate > 0) || format.channels <= 0)
        return false;
    try {
        // One frame holds one sample per channel, so a stereo format is probed with two zeros.
        const std::vector<float> silence(std::size_t(format.channels), 0.0f);
        SystemAudioSampleNormalizer().convert(silence, 1, format.channels, format.sampleRate);
        return true;
    } catch (...) {
        return false;
    }
}

// Fixed notation with one decimal: 44100 becomes "44100.0", not an exponent form.
QString meetingmiccapture::rateText(double rate) {
    return QString::number(rate, 'f', 1);
}

namespace {

// A monitor source counts as no input here, so routeCategory() answers unknown for it just as for
// an id that is not in the snapshot.
const AudioDeviceInfo* micCaptureInputSource(const AudioDeviceSnapshot& snapshot, AudioDeviceId id) {
    const AudioDeviceInfo* device = snapshot.source(id);
    return device && !device->isMonitor ? device : nullptr;
}

// Present, plugged in and with input channels.
bool micCaptureUsableInput(const AudioDeviceInfo* device) {
    return device && !device->isMonitor && device->channelCount > 0 && device->isConnected;
}

// Wrapped as an exception_ptr so that the capture's own errors can be the cause inside a
// CaptureError, the same way as caught ones.
std::exception_ptr micCaptureOwnError(qint64 code, const QString& description) {
    return std::make_exception_ptr(MeetingMicrophoneCaptureError(code, description));
}

// An exception that carries no error of its own is replaced by the
// capture's code for the step that failed.
bool micCaptureReadable(const std::exception_ptr& error) {
    return visitError(error, [](const std::exception&) {});
}

CaptureError micCaptureError(CaptureError::Kind kind, const std::exception_ptr& cause) {
    return CaptureError(kind, errorUserDescription(cause, u"unknown"_s), cause);
}

// The close after a failed start is nobody's to wait for; it only reports a
// close that does not come.
QCoro::Task<> micCaptureWatchFailedStartClose(std::shared_ptr<MeetingMicrophoneWriterCompletion> completion,
                                              TimerSource& timers) {
    // The completion is a by-value parameter, so the coroutine frame owns it after
    // abandonFailedStart() has returned. The timers are held by reference and must outlive the
    // wait.
    QCoro::Task<bool> wait = MeetingMicrophoneTrackWriter::waitForClose(
        std::move(completion), timers, MeetingMicrophoneStreamCapture::kWriterCloseSeconds);
    if (!co_await std::move(wait))
        logLine(kMicCaptureLogTag, u"⚠️ Failed-start mic WAV close still pending");
}

} // namespace

// The context object is created here, so the constructing thread becomes the one targetSnapshot()
// hops to. The ledger starts out non-null because writtenBufferCount() locks it without a check,
// even before the first start.
MeetingMicrophoneStreamCapture::MeetingMicrophoneStreamCapture(AudioDevices& devices, MeetingMicrophoneStreams& streams,
                                                               MicrophoneManager& microphones,
                                                               MicrophonePermissionCoordinator& permission,
                                                               FileOps& files, const Clock& clock, TimerSource& timers)
    : m_devices(devices), m_streams(streams), m_microphones(microphones), m_permission(permission), m_files(files),
      m_clock(clock), m_timers(timers), m_context(std::make_unique<QObject>()), m_ledger(std::make_shared<Ledger>()),
      m_writer(u"com.murmurscribe.meeting-mic.writer"_s, kPadChunkFrames), m_recovery(*this, clock, timers) {}

// Closes the sources of callbacks first, then raises the generation and takes the engines out
// under the lock. The taps are removed after the lock is released, so no stream is called with
// m_lock held.
MeetingMicrophoneStreamCapture::~MeetingMicrophoneStreamCapture() {
    removeDeviceListener();
    m_recovery.removeRouteListeners();
    m_episodeStop.request_stop();
    std::vector<std::shared_ptr<Engine>> engines;
    {
        std::lock_guard lock(m_lock);
        ++m_startGeneration;
        engines = takeEnginesLocked();
    }
    // No tap may reach a capture that is gone.
    for (const std::shared_ptr<Engine>& engine : engines) {
        if (engine && engine->stream)
            engine->stream->removeTap();
    }
}

std::vector<std::shared_ptr<MeetingMicrophoneStreamCapture::Engine>>
MeetingMicrophoneStreamCapture::takeEnginesLocked() {
    std::vector<std::shared_ptr<Engine>> engines;
    if (m_engine)
        engines.push_back(std::exchange(m_engine, nullptr));
    // The same engine can be both the running one and an episode's. With A running and episode
    // entries A and B the result is A, B, so a teardown does not stop A twice.
    for (auto& [handle, engine] : m_episodeEngines) {
        if (engine && std::find(engines.begin(), engines.end(), engine) == engines.end())
            engines.push_back(engine);
    }
    m_episodeEngines.clear();
    return engines;
}

// Answers at once when access is already granted; otherwise it asks and suspends until the
// callback delivers the answer.
QCoro::Task<bool> MeetingMicrophoneStreamCapture::requestAuthorizationIfNeeded() {
    if (m_permission.authorizationStatus() == MicrophoneAuthorizationStatus::authorized)
        co_return true;
    // Shared with the callback, so the answer still has somewhere to go if it comes after this
    // coroutine is gone.
    auto answer = std::make_shared<OneShotResult<bool>>();
    m_permission.requestAccess([answer](bool granted) { answer->resolve(granted); });
    QObject anchor;
    co_return co_await answer->wait(anchor);
}

bool MeetingMicrophoneStreamCapture::isAuthorized() const {
    return m_permission.isAuthorized();
}

// Taking a number already cancels an older start: start() and startEngineSegment() compare theirs
// with this counter and throw CancelledError on a mismatch.
qint64 MeetingMicrophoneStreamCapture::nextStartGeneration() {
    std::lock_guard lock(m_lock);
    return ++m_startGeneration;
}

// Expects a number from nextStartGeneration() that is still current. The steps that can fail
// without leaving a file behind come first; from the creation of the sink on, the failure paths
// below also remove the file.
QCoro::Task<MicrophoneStartResult> MeetingMicrophoneStreamCapture::start(const QString& trackPath, qint64 generation) {
    auto handlers = std::make_shared<Handlers>();
    {
        std::lock_guard lock(m_lock);
        if (m_startGeneration != generation)
            throw CancelledError();
        // A new ledger instead of zeroed counters: a stop() still waiting for its teardown keeps
        // the previous one and reports that capture's own counts.
        auto ledger = std::make_shared<Ledger>();
        ledger->generation = generation;
        ledger->transport = onTransportEvent;
        m_ledger = std::move(ledger);
        m_converter.reset();
        m_writerOpen = false;
        m_writer.clearRequestedOwner();
        m_timeline.reset();
        m_lastBufferUptime.reset();
        m_segmentPad.reset();
        m_segmentInputFormat.reset();
        m_segmentPlacementStarted = false;
        m_segmentPlaced = false;
        m_converterFailureLogged = false;
        m_audioFilePath.reset();
    }
    // Copies the callbacks once for this capture. The object is filled before it is published in
    // m_handlers, and is const from there on, so other threads can read it without a lock.
    handlers->audioLevel = onAudioLevel;
    handlers->samples = onSamples;
    handlers->transport = onTransportEvent;
    handlers->routeRecovery = onRouteRecovery;

    // A new start carries no earlier intent, so the selection made now decides alone.
    const MeetingMicrophoneRouteTargetSnapshot snapshot = readTargetSnapshot(std::nullopt);
    {
        std::lock_guard lock(m_lock);
        m_handlers = handlers;
    }
    m_recovery.resetForStart(snapshot.explicitIntentUid);

    const QFileInfo given(trackPath);
    // completeBaseName() drops just the last suffix: "/tmp/talk.1.m4a" becomes "/tmp/talk.1.wav".
    const QString wavPath = given.path() + u'/' + given.completeBaseName() + u".wav"_s;

    PreparedEngine prepared =
        prepareEngine(snapshot.resolvedDeviceId, snapshot.explicitIntentUid, snapshot.explicitDeviceId, false);
    // The converter the segments will use must exist for this format before
    // any file does.
    if (!meetingmiccapture::canConvert({prepared.tapFormat.sampleRate, 1})) {
        throw micCaptureError(
            CaptureError::Kind::audioFileCreationFailed,
            micCaptureOwnError(meetingmiccapture::kConverterCode, u"Cannot create microphone converter"_s));
    }

    std::unique_ptr<MeetingMicrophoneFileSink> sink;
    try {
        sink = MeetingMicrophoneFileSink::create(wavPath, m_files);
    } catch (...) {
        const std::exception_ptr cause = std::current_exception();
        logLine(kMicCaptureLogTag,
                u"⚠️ Failed to create audio file: "_s + errorUserDescription(cause, u"unknown"_s));
        throw micCaptureError(CaptureError::Kind::audioFileCreationFailed, cause);
    }
    logLine(kMicCaptureLogTag, u"🎤 Writing to: "_s + QFileInfo(wavPath).fileName());
    // Encoded once, so both failure paths below unlink the very name the file was created under.
    const QByteArray nativePath = QFile::encodeName(wavPath);
    {
        std::unique_lock lock(m_lock);
        // The file was created without the lock, so a stop or a newer start may have moved the
        // generation meanwhile. The sink is destroyed before the name is unlinked, and the disk
        // work happens after the unlock.
        if (m_startGeneration != generation) {
            lock.unlock();
            sink.reset();
            m_files.unlink(nativePath.constData());
            throw CancelledError();
        }
        m_audioFilePath = wavPath;
        // The writer owns the sink from here on, and the token is what closes it again. The token
        // and m_writerOpen change under one lock, since startEngineSegment() refuses to run
        // without an open writer.
        m_writerToken = m_writer.open(std::move(sink));
        m_writerOpen = true;
    }

    try {
        startEngineSegment(prepared.engine, generation, handlers);
    } catch (...) {
        const std::exception_ptr cause = std::current_exception();
        logLine(kMicCaptureLogTag, u"⚠️ Failed to start: "_s + errorUserDescription(cause, u"unknown"_s));
        // The close is queued first and the file unlinked right after. POSIX allows that order:
        // the name disappears at once, and the data goes when the last descriptor is closed.
        abandonFailedStart();
        {
            std::lock_guard lock(m_lock);
            m_audioFilePath.reset();
        }
        m_files.unlink(nativePath.constData());
        throw micCaptureError(CaptureError::Kind::streamStartFailed, cause);
    }

    // Checked after the stream has started, as the device it really runs on may differ from the
    // one that was asked for.
    const MicrophoneStartResult result = checkEffectiveRoute(prepared.request, *prepared.engine);
    {
        std::lock_guard lock(m_lock);
        // Published after a successful start, so a failed one leaves no engine for stop() to tear
        // down.
        m_engine = prepared.engine;
        m_episodeEngines.clear();
    }
    MeetingMicrophoneRouteRecovery::AdoptedEngine adopted;
    adopted.currentDeviceId = prepared.engine->stream->currentDevice();
    adopted.requestedDeviceId = prepared.engine->target;
    adopted.sampleRate = prepared.tapFormat.sampleRate;
    adopted.channelCount = prepared.tapFormat.channels;
    adopted.category = result.effectiveCategory;
    m_recovery.adoptEngine(adopted, generation);
    m_recovery.installRouteListeners(generation);
    // Drops the listener of an earlier start, so that one device event is not handled twice. The
    // new listener carries its generation, by which a late event can be told from a current one.
    removeDeviceListener();
    m_deviceListenerToken = m_devices.addListener(
        [this, generation](const AudioDeviceEvent& event) { handleDeviceEvent(event, generation); });
    watchEngine(prepared.engine, generation);
    logLine(kMicCaptureLogTag, u"🎤 AVAudioEngine started");
    co_return result;
}

// Invalidates the capture first, then silences the listeners, then stops the streams and closes
// the file. Both waits have a time limit, so a hung stream or disk delays the outcome but does not
// block it for good.
QCoro::Task<MicrophoneStopOutcome> MeetingMicrophoneStreamCapture::stop() {
    std::shared_ptr<Ledger> ledger;
    {
        std::lock_guard lock(m_lock);
        // The old value is kept for the writer while the counter moves on: with generation 5
        // running, the writer is stopped for 5 and the counter stands at 6. The ledger is taken
        // under the same lock because a new start may replace m_ledger during the waits below.
        const qint64 generation = m_startGeneration++;
        m_writer.stop(generation);
        ledger = m_ledger;
    }
    m_recovery.removeRouteListeners();
    removeDeviceListener();
    std::vector<std::shared_ptr<Engine>> engines;
    {
        std::lock_guard lock(m_lock);
        engines = takeEnginesLocked();
    }
    m_episodeStop.request_stop();
    // A stop request cannot be taken back, so the next episode needs a fresh source; with the old
    // one it would begin already stopped.
    m_episodeStop = std::stop_source();

    const auto written = [&ledger] {
        std::lock_guard lock(ledger->lock);
        return ledger->written;
    };
    // Stays true when there is no engine, as nothing could time out then.
    bool tornDown = true;
    if (!engines.empty()) {
        QCoro::Task<bool> teardownTask = teardownEngines(std::move(engines));
        tornDown = co_await std::move(teardownTask);
        if (!tornDown)
            logLine(kMicCaptureLogTag,
                    u"⚠️ Engine teardown timed out after %1s (%2 samples)"_s.arg(int(kEngineTeardownSeconds))
                        .arg(written()));
    }
    // Closed after the teardown, and also when that timed out, so that a hung stream does not keep
    // the file open.
    QCoro::Task<bool> closing = closeWriter();
    const bool closed = co_await std::move(closing);
    if (!closed) {
        logLine(kMicCaptureLogTag,
                u"⚠️ mic WAV writer still busy after %1s — track left pending (not finished); the queued close "
                u"completes on its own"_s.arg(int(kWriterCloseSeconds)));
        // Outranks a teardown timeout: when both happen the caller hears of the pending writer,
        // since that is what decides whether the file is finished.
        co_return MicrophoneStopOutcome::writerPending;
    }
    if (!tornDown)
        co_return MicrophoneStopOutcome::engineTeardownTimedOut;
    qint64 refused = 0;
    {
        std::lock_guard lock(ledger->lock);
        refused = ledger->failed;
    }
    if (refused > 0)
        logLine(kMicCaptureLogTag, u"🎤 Stopped (%1 samples, %2 not written)"_s.arg(written()).arg(refused));
    else
        logLine(kMicCaptureLogTag, u"🎤 Stopped (%1 samples)"_s.arg(written()));
    co_return MicrophoneStopOutcome::stopped;
}

// Answers true when the file closed in time or there was none to close. Taking the token out makes
// a second call return true at once instead of closing twice.
QCoro::Task<bool> MeetingMicrophoneStreamCapture::closeWriter() {
    std::optional<MeetingMicrophoneTrackWriter::SinkToken> token;
    {
        std::lock_guard lock(m_lock);
        m_converter.reset();
        // From here on startEngineSegment() throws CancelledError, so no new segment can begin on
        // a file that is being closed.
        m_writerOpen = false;
        token = std::exchange(m_writerToken, std::nullopt);
    }
    if (!token)
        co_return true;
    std::shared_ptr<MeetingMicrophoneWriterCompletion> completion = m_writer.close(*token);
    {
        // Stored before the wait, so that a caller told writerPending can still fetch the
        // completion and follow the late close.
        std::lock_guard lock(m_lock);
        m_lastWriterClose = completion;
    }
    QCoro::Task<bool> wait = MeetingMicrophoneTrackWriter::waitForClose(completion, m_timers, kWriterCloseSeconds);
    co_return co_await std::move(wait);
}

// Does what closeWriter() does without making the caller wait. The completion goes to the watcher
// and not to m_lastWriterClose, because the file of a failed start is deleted anyway.
void MeetingMicrophoneStreamCapture::abandonFailedStart() {
    std::optional<MeetingMicrophoneTrackWriter::SinkToken> token;
    {
        std::lock_guard lock(m_lock);
        m_converter.reset();
        m_writerOpen = false;
        m_writer.clearRequestedOwner();
        token = std::exchange(m_writerToken, std::nullopt);
    }
    if (!token)
        return;
    // Detached: it ends by itself when the close comes or the wait runs out.
    micCaptureWatchFailedStartClose(m_writer.close(*token), m_timers);
}

std::optional<QString> MeetingMicrophoneStreamCapture::audioFilePath() const {
    std::lock_guard lock(m_lock);
    return m_audioFilePath;
}

// Hands the completion over once; a second call gets null until another close is made.
std::shared_ptr<MeetingMicrophoneWriterCompletion> MeetingMicrophoneStreamCapture::takeLastWriterClose() {
    std::lock_guard lock(m_lock);
    return std::exchange(m_lastWriterClose, nullptr);
}

// Takes the two locks one after the other, never nested. The count stays readable after a stop,
// until the next start replaces the ledger.
qint64 MeetingMicrophoneStreamCapture::writtenBufferCount() const {
    std::shared_ptr<Ledger> ledger;
    {
        std::lock_guard lock(m_lock);
        ledger = m_ledger;
    }
    std::lock_guard lock(ledger->lock);
    return ledger->written;
}

// Makes a stream, binds it if needed and reads its format, but does not start it. No field of the
// capture changes, so a throw leaves nothing to undo.
MeetingMicrophoneStreamCapture::PreparedEngine
MeetingMicrophoneStreamCapture::prepareEngine(std::optional<AudioDeviceId> target,
                                              const std::optional<QString>& intentUid,
                                              std::optional<AudioDeviceId> explicitDevice, bool builtInFallback) {
    PreparedEngine prepared;
    prepared.engine = std::make_shared<Engine>();
    prepared.engine->target = target;
    try {
        prepared.engine->stream = m_streams.makeStream();
    } catch (...) {
        throw micCaptureError(CaptureError::Kind::streamStartFailed, std::current_exception());
    }
    if (!prepared.engine->stream)
        throw micCaptureError(CaptureError::Kind::streamStartFailed,
                              micCaptureOwnError(meetingmiccapture::kStartCode, u"No microphone stream"_s));
    MeetingMicrophoneStream& stream = *prepared.engine->stream;

    MeetingMicrophoneRouteRequest& request = prepared.request;
    // No intent means automatic. An intent whose device is not usable becomes unavailable, which
    // keeps it apart from a user who chose nothing.
    if (!intentUid)
        request.requestedCategory = MicRouteCategory::automatic;
    else if (explicitDevice)
        request.requestedCategory = routeCategory(*explicitDevice);
    else
        request.requestedCategory = MicRouteCategory::unavailable;
    request.requestedDeviceId = explicitDevice;
    request.explicitSelection = intentUid.has_value();
    request.defaultDeviceId = systemDefaultInputDevice();

    if (target) {
        const QString category = rawText(routeCategory(*target));
        // Binds when the target is not the default or the default is unknown. With default 7,
        // target 7 needs no bind, while target 9 is bound and marked as overridden.
        if (!request.defaultDeviceId || *request.defaultDeviceId != *target) {
            // A refused bind does not fail the start: the stream goes on with the route it has,
            // and checkEffectiveRoute() compares that with an explicit choice.
            const int status = stream.bind(*target);
            if (status != 0) {
                logLine(kMicCaptureLogTag,
                        u"⚠️ Failed to route category=%1, CoreAudio status=%2"_s.arg(category).arg(status));
            } else {
                logLine(kMicCaptureLogTag, u"🎯 Target device category="_s + category +
                                               (builtInFallback ? u" (built-in fallback)"_s : QString()));
                request.deviceOverridden = true;
            }
        } else {
            logLine(kMicCaptureLogTag, u"🎯 Target device is the system default (category=%1)"_s.arg(category));
        }
    }
    if (intentUid && !explicitDevice && !builtInFallback)
        logLine(kMicCaptureLogTag, u"⚠️ Explicitly selected microphone is unavailable; using the Automatic device");

    // A record stream delivers in its source's own format, so the format the
    // stream hands on and the device's are one and the same.
    const MeetingMicrophoneStreamFormat nodeFormat = stream.format();
    if (request.deviceOverridden) {
        const QString rate = meetingmiccapture::rateText(nodeFormat.sampleRate);
        logLine(kMicCaptureLogTag, u"🎤 Rebound input: device %1Hz/%2ch, node %1Hz/%2ch → tap node format"_s
                                       .arg(rate)
                                       .arg(nodeFormat.channels));
    }
    // Read after the bind, since another source may run at another rate or channel count.
    prepared.tapFormat = nodeFormat;
    prepared.engine->tapFormat = nodeFormat;
    prepared.engine->request = request;
    if (nodeFormat.channels <= 0 || !(nodeFormat.sampleRate > 0)) {
        logLine(kMicCaptureLogTag, u"⚠️ Invalid microphone format");
        throw micCaptureError(
            CaptureError::Kind::audioFileCreationFailed,
            micCaptureOwnError(meetingmiccapture::kInvalidFormatCode, u"Invalid microphone format"_s));
    }
    logLine(kMicCaptureLogTag, u"🎤 Device format: %1Hz, %2ch"_s.arg(meetingmiccapture::rateText(nodeFormat.sampleRate))
                                   .arg(nodeFormat.channels));
    return prepared;
}

// Registers a new segment under the lock, then installs the tap and starts the stream outside it.
// On failure the segment is abandoned before the error goes on to the caller.
qint64 MeetingMicrophoneStreamCapture::startEngineSegment(const std::shared_ptr<Engine>& engine, qint64 generation,
                                                          const std::shared_ptr<const Handlers>& handlers) {
    qint64 segment = 0;
    {
        std::lock_guard lock(m_lock);
        if (m_startGeneration != generation || !m_writerOpen)
            throw CancelledError();
        // start() does not reset this counter, so numbers keep rising across captures and a late
        // buffer of an old segment does not match the new one.
        segment = ++m_activeSegment;
        // Owner, timeline and flags are set before the tap exists, so the first buffer already
        // finds them in place.
        m_writer.requestOwner({generation, segment});
        m_converter.reset();
        // One clock reading serves both the timeline and the segment's start time, so the two
        // cannot drift apart.
        const double now = m_clock.monotonicSeconds();
        m_timeline.beginSegment(now);
        m_segmentStartUptime = now;
        m_segmentPlacementStarted = false;
        m_segmentPlaced = false;
        m_segmentPad.reset();
        m_segmentInputFormat.reset();
    }
    MeetingMicrophoneStream& stream = *engine->stream;
    try {
        // A stream put back into service may still have its former tap, whose callback carries the
        // old segment number.
        stream.removeTap();
        // The callback holds a plain `this`, which is why the destructor removes the taps. The
        // handlers are shared instead and live as long as the tap does.
        stream.installTap(kTapBufferFrames,
                          [this, generation, segment, handlers](const MeetingMicrophoneTapBuffer& buffer) {
                              handleTapBuffer(buffer, generation, segment, handlers);
                          });
    } catch (...) {
        const std::exception_ptr cause = std::current_exception();
        abandonSegment(segment);
        std::rethrow_exception(micCaptureReadable(cause) ? cause
                                                         : micCaptureOwnError(meetingmiccapture::kTapCode,
                                                                              u"Cannot install the microphone tap"_s));
    }
    // A stream that is already running needs just the new tap.
    if (stream.isRunning())
        return segment;
    try {
        stream.start();
    } catch (...) {
        const std::exception_ptr cause = std::current_exception();
        // An error from removing the tap must not replace the one that explains why the start
        // failed.
        try {
            stream.removeTap();
        } catch (...) {
        }
        abandonSegment(segment);
        std::rethrow_exception(micCaptureReadable(cause) ? cause
                                                         : micCaptureOwnError(meetingmiccapture::kStartCode,
                                                                              u"Cannot start the microphone stream"_s));
    }
    // start() can return without an exception and still leave the stream idle; such a segment
    // would get no buffers.
    if (!stream.isRunning()) {
        stream.removeTap();
        abandonSegment(segment);
        throw MeetingMicrophoneCaptureError(meetingmiccapture::kStartCode, u"The microphone stream did not start"_s);
    }
    return segment;
}

MicrophoneStartResult MeetingMicrophoneStreamCapture::checkEffectiveRoute(const MeetingMicrophoneRouteRequest& request,
                                                                          const Engine& engine) const {
    // A missing device or id 0 means the stream names no source of its own, so the server's
    // default stands in for it.
    std::optional<AudioDeviceId> effective = engine.stream->currentDevice();
    if (!effective || *effective == 0)
        effective = request.defaultDeviceId;
    MicrophoneStartResult result;
    result.requestedCategory = request.requestedCategory;
    result.effectiveCategory = effective ? routeCategory(*effective) : MicRouteCategory::unknown;
    if (request.explicitSelection) {
        // With 9 requested and 7 effective this is a fallback, and so is an explicit choice that
        // had no usable device at all. Automatic selection skips this test, as no particular
        // device was promised.
        result.routeFallback = !request.requestedDeviceId || !effective || *effective != *request.requestedDeviceId;
        if (result.routeFallback)
            logLine(kMicCaptureLogTag, u"⚠️ Requested route did not take effect; effective category="_s +
                                           rawText(result.effectiveCategory));
    }
    return result;
}

MeetingMicrophoneRouteTargetSnapshot
MeetingMicrophoneStreamCapture::targetSnapshot(const std::optional<QString>& carriedIntentUid) {
    // Checked first because a blocking queued call to one's own thread would deadlock.
    if (QThread::currentThread() == m_context->thread())
        return readTargetSnapshot(carriedIntentUid);
    // The user's choice belongs to the capture's (GUI) thread.
    MeetingMicrophoneRouteTargetSnapshot snapshot;
    // The lambda may use locals by reference, since the caller blocks until it has run. That needs
    // a running event loop on the capture's thread, and the caller must not hold a lock that
    // thread may be waiting for.
    QMetaObject::invokeMethod(
        m_context.get(), [&] { snapshot = readTargetSnapshot(carriedIntentUid); }, Qt::BlockingQueuedConnection);
    return snapshot;
}

MeetingMicrophoneRouteTargetSnapshot
MeetingMicrophoneStreamCapture::readTargetSnapshot(const std::optional<QString>& carriedIntentUid) {
    const QString selection = m_microphones.selectedDeviceId();
    // An empty selection and the automatic id both count as no explicit choice.
    const std::optional<QString> explicitSelection =
        selection.isEmpty() || selection == QStringView(AudioInputDevice::kAutomaticId) ? std::nullopt
                                                                                        : std::optional(selection);
    const MicrophoneManager::SilentInputCooldownSnapshot cooldown = m_microphones.silentInputCooldownSnapshot();

    MeetingMicrophoneRouteTargetSnapshot snapshot;
    // The present selection beats the carried one, which fills in just when the user is on
    // automatic.
    snapshot.explicitIntentUid = explicitSelection ? explicitSelection : carriedIntentUid;
    if (snapshot.explicitIntentUid) {
        const AudioDeviceSnapshot devices = m_devices.snapshot();
        for (const AudioDeviceInfo& device : devices.sources) {
            if (device.uid != *snapshot.explicitIntentUid)
                continue;
            if (micCaptureUsableInput(&device))
                snapshot.explicitDeviceId = device.id;
            // The uid's first match settles it: if that source is unusable, explicitDeviceId stays
            // empty and the automatic device steps in below.
            break;
        }
    }
    const AudioDeviceId automatic = m_microphones.automaticInputDeviceID(false, cooldown);
    if (automatic != 0)
        snapshot.automaticDeviceId = automatic;
    if (!snapshot.explicitIntentUid) {
        snapshot.resolvedDeviceId = snapshot.automaticDeviceId;
    } else if (snapshot.explicitDeviceId) {
        snapshot.resolvedDeviceId = snapshot.explicitDeviceId;
    } else {
        // With the chosen microphone unplugged and automatic device 4, the result is 4 with
        // `substituted` set. The flag is also set when there is no automatic device, and then no
        // device is resolved.
        snapshot.resolvedDeviceId = snapshot.automaticDeviceId;
        snapshot.substituted = true;
    }
    return snapshot;
}

// The first usable built-in source in the server's order wins; an unreachable server gives no
// answer.
std::optional<AudioDeviceId> MeetingMicrophoneStreamCapture::builtInInputDevice() const {
    const AudioDeviceSnapshot devices = m_devices.snapshot();
    if (!devices.reachable)
        return std::nullopt;
    for (const AudioDeviceInfo& device : devices.sources) {
        if (device.transportType == kTransportBuiltIn && micCaptureUsableInput(&device))
            return device.id;
    }
    return std::nullopt;
}

std::optional<AudioDeviceId> MeetingMicrophoneStreamCapture::systemDefaultInputDevice() const {
    const AudioDeviceSnapshot devices = m_devices.snapshot();
    // An unreachable server and a missing default both end up as 0, so one test covers them and
    // callers see an empty optional, not an id of 0.
    const AudioDeviceId id = devices.reachable ? devices.defaultInputId() : 0;
    if (id == 0) {
        logLine(kMicCaptureLogTag,
                u"⚠️ Cannot read system default input, CoreAudio status=%1"_s.arg(devices.errorCode));
        return std::nullopt;
    }
    return id;
}

MeetingMicrophoneRouteCategory MeetingMicrophoneStreamCapture::routeCategory(AudioDeviceId id) const {
    const AudioDeviceSnapshot devices = m_devices.snapshot();
    const AudioDeviceInfo* device = micCaptureInputSource(devices, id);
    // A device that vanished since the caller got its id lands here and is reported as unknown.
    if (!device)
        return MicRouteCategory::unknown;
    switch (device->transportType) {
    case kTransportBuiltIn:
        return MicRouteCategory::builtIn;
    case kTransportBluetooth:
    case kTransportBluetoothLE:
        return MicRouteCategory::bluetooth;
    case kTransportUSB:
        return MicRouteCategory::usb;
    case kTransportFireWire:
    case kTransportPCI:
    case kTransportThunderbolt:
        return MicRouteCategory::external;
    case kTransportAggregate:
    case kTransportAutoAggregate:
    case kTransportVirtual:
        return MicRouteCategory::virtual_;
    default:
        return MicRouteCategory::unknown;
    }
}

// False means that the time ran out. An engine that throws is logged and still counts as torn
// down.
QCoro::Task<bool> MeetingMicrophoneStreamCapture::teardownEngines(std::vector<std::shared_ptr<Engine>> engines) {
    // Off this thread: a hung sound server may never answer a stop. The job
    // keeps the streams alive until it ends, however late.
    QCoro::Task<> job = runOnThreadPool([engines = std::move(engines)] {
        for (const std::shared_ptr<Engine>& engine : engines) {
            // Caught per engine, so one that fails does not leave those after it running.
            try {
                // The tap goes first, so no buffer is delivered to the capture while the stream is
                // stopping.
                engine->stream->removeTap();
                engine->stream->stop();
            } catch (...) {
                logLine(kMicCaptureLogTag,
                        u"⚠️ Engine teardown failed: "_s + errorLogValue(std::current_exception()));
            }
        }
    });
    // One limit covers the whole job: two engines share the 10 seconds instead of getting 10 each.
    QCoro::Task<bool> bounded = withTimeoutOrNone(m_timers, kEngineTeardownSeconds, std::move(job));
    co_return co_await std::move(bounded);
}

void MeetingMicrophoneStreamCapture::removeDeviceListener() {
    // 0 stands for no listener. Resetting the token in the same step makes repeated calls from
    // start(), stop() and the destructor harmless.
    if (m_deviceListenerToken != 0)
        m_devices.removeListener(std::exchange(m_deviceListenerToken, 0));
}
