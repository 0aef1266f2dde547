// The capture manager's end of a capture and what it hands over: the stop
// with its bounded waits, the readable-track rule, the track receipts at the
// stop and every 5 seconds of capture, and the clean-up after a stop.

#include "meeting/capture/MeetingCaptureService.h"

#include "core/FileOps.h"
#include "core/Log.h"
#include "meeting/capture/MeetingCaptureErrors.h"
#include "meeting/capture/MeetingMicrophoneTrackWriter.h"
#include "meeting/capture/MeetingSystemStreamRestart.h"

#include <QPointer>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Ends a running capture in a fixed order: restart episode, microphone, system stream, then the
// gate, and only after that the final meter totals, receipts and result. While the capture runs, a
// one-second timer keeps the duration current and hands out interim receipts built by the same
// function as the final ones. Both ways out of a stop that has begun, result or missing file, pass
// through the same clean-up. The stop suspends several times, so it works on its own copies of the
// generation and gate.
constexpr QStringView kStopLogTag = u"MeetingCapture";
// A restart episode still running at the stop is abandoned and waited for this long.
constexpr double kRestartStopWaitSeconds = 5;
// How long a microphone writer still closing after the capture's own stop
// is given before its close is handed on as pending.
constexpr double kMicrophoneWriterGraceSeconds = 10;
// Width of a checkpoint bucket in captured seconds, not a timer interval; the duration timer ticks
// every second and checks whether a boundary was crossed.
constexpr double kReceiptCheckpointSeconds = 5;

QString summaryPeakText(float peak) {
    // Four decimals keep a very quiet peak apart from silence: 0.0004 would read as 0.0 with one
    // decimal.
    return QString::number(double(peak), 'f', 4);
}

} // namespace

qint64 MeetingCaptureService::logTrackFileSize(const QString& path, const QString& label) {
    struct stat info {};
    const QByteArray encoded = path.toLocal8Bit();
    // Only a regular file counts; a directory or a failed stat takes the path below. An empty file
    // also returns 0, so only the log line tells it from an unreadable one.
    if (!path.isEmpty() && m_files.stat(encoded.constData(), &info) == 0 && S_ISREG(info.st_mode)) {
        const qint64 size = qint64(info.st_size);
        logLine(kStopLogTag, label + u" file: "_s + QString::number(size) + u" bytes"_s);
        return size;
    }
    logLine(kStopLogTag, label + u" file size unavailable: "_s + path);
    return 0;
}

QCoro::Task<MeetingCaptureStopResult> MeetingCaptureService::stopCapture() {
    // Thrown inside a coroutine, so the caller meets the error when it awaits the task.
    if (!m_isCapturing || !m_activeCaptureGeneration || !m_activeCallbackGate)
        throw CaptureError(CaptureError::Kind::notCapturing);
    // Copied because the members may change while this coroutine is suspended; the clean-up
    // compares this generation with the current one.
    const std::optional<QUuid> generation = m_activeCaptureGeneration;
    const std::shared_ptr<MeetingCaptureCallbackGate> gate = m_activeCallbackGate;
    // Off at once, so a second stop is refused while this one still waits.
    m_isCapturing = false;
    Q_EMIT isCapturingChanged(false);
    // With the timers gone, no interim receipt or silence warning is produced during the waits
    // below.
    m_durationTimer.reset();
    m_silenceWarningTimer.reset();
    // Fixed before the waits so that they do not lengthen the recording: started at 200.0 and
    // stopped at 260.5 gives 60.5, even if the writers need several more seconds. Without a start
    // time the last ticked duration is used.
    const double duration = m_captureStartUptime
                                ? std::max(0.0, m_clock.monotonicSeconds() - *m_captureStartUptime)
                                : m_capturedDuration;
    logLine(kStopLogTag, u"Stopping...");

    // Comes before the system capture is stopped, so that a restart episode is told to end before
    // its stream is taken down.
    QCoro::Task<> restartStopped = m_streamRestart.meetingStopped(kRestartStopWaitSeconds);
    co_await std::move(restartStopped);

    // Each bound below is the waiting side's own; none of them fails the stop.
    MeetingTrackWriterState microphoneState = MeetingTrackWriterState::finished;
    // Stays true when no microphone ran, so nothing is reported as pending. It also stays true
    // after an engine teardown timeout: that track is marked interrupted but can still be handed
    // on.
    bool microphoneClosed = true;
    std::shared_ptr<MeetingMicrophoneWriterCompletion> pendingClose;
    if (m_includeMicrophone && !m_microphoneUnavailable) {
        QCoro::Task<MicrophoneStopOutcome> microphoneStop = m_microphone.stop();
        const MicrophoneStopOutcome outcome = co_await std::move(microphoneStop);
        std::shared_ptr<MeetingMicrophoneWriterCompletion> writerClose = m_microphone.takeLastWriterClose();
        switch (outcome) {
        case MicrophoneStopOutcome::stopped:
            break;
        case MicrophoneStopOutcome::engineTeardownTimedOut:
            microphoneState = MeetingTrackWriterState::interrupted;
            break;
        case MicrophoneStopOutcome::writerPending:
            // The state stays interrupted whatever the grace period brings. A close after 3
            // seconds still lets the path be handed on; no close after 10 leaves the path out and
            // passes the completion to the caller instead.
            microphoneState = MeetingTrackWriterState::interrupted;
            if (writerClose) {
                QCoro::Task<bool> grace = MeetingMicrophoneTrackWriter::waitForClose(writerClose, m_timers,
                                                                                     kMicrophoneWriterGraceSeconds);
                microphoneClosed = co_await std::move(grace);
                if (!microphoneClosed)
                    pendingClose = writerClose;
                logLine(kStopLogTag, u"⚠️ Mic WAV writer was pending at stop; closed within grace="_s +
                                  boolText(microphoneClosed) + u" — track recorded as interrupted"_s);
            }
            break;
        }
    }

    // Keeps its true value in a microphone-only recording, where there is no system track to
    // finalize; the receipt says notStarted in that case.
    bool systemTrackFinalized = true;
    if (!m_systemAudioUnavailable) {
        QCoro::Task<bool> systemStop = m_system.stop();
        systemTrackFinalized = co_await std::move(systemStop);
    }

    // From here no sample, level or transport callback of this capture counts.
    gate->close();
    // Drained after the gate has closed, so the receipts and the summary below share one final set
    // of totals.
    absorbMeterTotals();

    // In a microphone-only recording the microphone's file takes the primary place, so the
    // result's systemURL then names that file.
    const std::optional<QString> primary =
        m_systemAudioUnavailable ? m_microphone.audioFilePath() : std::optional<QString>(m_destinations.systemAudioURL);
    if (!primary || primary->isEmpty()) {
        // The pending close is dropped with the result it would have been part of.
        finishCaptureSession(gate, generation);
        throw CaptureError(CaptureError::Kind::noAudioFile);
    }

    // A microphone track is handed on as readable only when it holds
    // something and its writer has let go of the file.
    std::optional<QString> microphonePath;
    // The system side must have run, because otherwise the microphone file is already the primary
    // track and would be handed over twice. With 0 written buffers the path is left out even if a
    // file exists.
    if (!m_systemAudioUnavailable && m_includeMicrophone && !m_microphoneUnavailable &&
        m_microphone.writtenBufferCount() >= 1 && microphoneClosed)
        microphonePath = m_microphone.audioFilePath();

    // The primary path is still returned here, so a caller has to wait for
    // pendingMicrophoneWriterClose before reading it.
    if (m_systemAudioUnavailable && !microphoneClosed)
        logLine(kStopLogTag, u"⚠️ Mic-only recording's writer did not close in time — handing it back as pending (not "
                      u"readable yet)"_s);

    // The sizes serve the log only; a size of 0 does not fail the stop.
    const qint64 systemBytes = logTrackFileSize(*primary, m_systemAudioUnavailable ? u"Mic-only"_s : u"System"_s);
    const qint64 microphoneBytes = microphonePath ? logTrackFileSize(*microphonePath, u"Mic"_s) : 0;

    const MeetingTrackWriterState systemState = m_systemAudioUnavailable ? MeetingTrackWriterState::notStarted
                                                : systemTrackFinalized  ? MeetingTrackWriterState::finished
                                                                        : MeetingTrackWriterState::interrupted;
    // Overrides the finished default, which would otherwise stand because the microphone stop was
    // skipped. When no microphone was wanted, the state goes unused, as no microphone receipt is
    // built.
    if (m_microphoneUnavailable)
        microphoneState = MeetingTrackWriterState::notStarted;
    MeetingCaptureTrackReceipts receipts = makeTrackReceipts(systemState, microphoneState, duration);

    logLine(kStopLogTag, u"✅ Complete. Duration: "_s + QString::number(duration, 'f', 1) + u's' +
                      (m_systemAudioUnavailable ? u" (mic-only)"_s : QString()));
    logLine(kStopLogTag, u"Summary target="_s + m_targetApplicationName + u" bundle="_s + m_targetBundleIdentifier +
                      u" includeMic="_s + boolText(m_includeMicrophone) + u" micUnavailable="_s +
                      boolText(m_microphoneUnavailable) + u" systemPeak="_s + summaryPeakText(m_systemAudioPeak) +
                      u" micPeak="_s + summaryPeakText(m_microphonePeak) + u" systemSamples="_s +
                      QString::number(m_systemSampleCount) + u" micSamples="_s +
                      QString::number(m_microphoneSampleCount) + u" systemBytes="_s + QString::number(systemBytes) +
                      u" micBytes="_s + QString::number(microphoneBytes));

    // Runs before the session is cleaned up: capturing is already off, but the generation and the
    // captured duration are still in place.
    if (onCaptureComplete)
        onCaptureComplete(*primary, duration);

    MeetingCaptureStopResult result;
    result.systemURL = *primary;
    result.micURL = microphonePath;
    // Left unset for a microphone-only recording, which has no system file to recover.
    if (!m_systemAudioUnavailable)
        result.systemRecoveryURL = m_system.recoveryAudioFilePath();
    result.duration = duration;
    result.systemTrackFinalized = systemTrackFinalized;
    result.trackReceipts = std::move(receipts);
    result.pendingMicrophoneWriterClose = std::move(pendingClose);
    // Comes last, once the result holds its own values, because it zeroes the published duration
    // and levels.
    finishCaptureSession(gate, generation);
    co_return result;
}

// Takes the session down after a stop, with or without a result. Peaks, sample counts, transport
// accumulators and restart receipts are not touched here, so they can still be read afterwards.
void MeetingCaptureService::finishCaptureSession(const std::shared_ptr<MeetingCaptureCallbackGate>& gate,
                                                 const std::optional<QUuid>& generation) {
    gate->close();
    // A stop that ends late leaves a newer capture's generation and gate alone.
    if (m_activeCaptureGeneration == generation) {
        m_activeCaptureGeneration.reset();
        m_activeCallbackGate.reset();
    }
    detachCaptureCallbacks();
    // Set before the signal, so a listener that asks for the duration gets 0 as well.
    m_capturedDuration = 0;
    Q_EMIT capturedDurationChanged(0);
    m_captureStartUptime.reset();
    publishSystemLevel(0);
    publishMicrophoneLevel(0);
    m_systemMeter->deactivate();
    m_microphoneMeter->deactivate();
    // Set directly: the owner is not told of a warning that ends with the capture.
    clearShownHealth();
}

void MeetingCaptureService::startDurationTimer() {
    const QPointer<MeetingCaptureService> self(this);
    // Assigning the new timer releases any earlier one, so only one keeps ticking.
    m_durationTimer = m_timers.repeating(std::chrono::seconds(1), this, [self] {
        if (!self || !self->m_captureStartUptime)
            return;
        // Worked out afresh from the start time on each tick, so late or missed ticks do not add
        // up to a drift.
        self->m_capturedDuration = std::max(0.0, self->m_clock.monotonicSeconds() - *self->m_captureStartUptime);
        Q_EMIT self->capturedDurationChanged(self->m_capturedDuration);
        // Drained before the checkpoint so that its receipts carry the peaks up to this tick.
        self->absorbMeterTotals();
        // One checkpoint per tick, even when a late tick crosses two boundaries.
        const int bucket = int(std::trunc(self->m_capturedDuration / kReceiptCheckpointSeconds));
        // Ticks within a bucket stop here: after the checkpoint at 5 seconds, those at 6 to 9 are
        // still in bucket 1.
        if (self->m_lastReceiptCheckpointBucket >= bucket)
            return;
        // Recorded even when nobody listens, so a handler set midway waits for the next boundary
        // instead of getting a belated checkpoint.
        self->m_lastReceiptCheckpointBucket = bucket;
        if (!self->onCaptureReceiptCheckpoint)
            return;
        // During a capture a side is either still being written or never ran; finished and
        // interrupted are decided by the stop.
        const auto writing = [](bool unavailable) {
            return unavailable ? MeetingTrackWriterState::notStarted : MeetingTrackWriterState::writing;
        };
        const MeetingCaptureTrackReceipts receipts =
            self->makeTrackReceipts(writing(self->m_systemAudioUnavailable), writing(self->m_microphoneUnavailable),
                                    self->m_capturedDuration);
        self->onCaptureReceiptCheckpoint(receipts);
    });
}

// Builds a snapshot from the members without changing them, for both the checkpoints and the stop.
// The writer states and the duration come from the caller, because only it knows how far the
// writers have got.
MeetingCaptureTrackReceipts MeetingCaptureService::makeTrackReceipts(MeetingTrackWriterState systemWriterState,
                                                                     MeetingTrackWriterState microphoneWriterState,
                                                                     double sessionDuration) const {
    // Turns a monotonic time into seconds since the transport epoch: epoch 50.0 and uptime 62.5
    // give 12.5. A missing time stays missing, which keeps "never heard" apart from "heard at 0".
    const auto offset = [this](const std::optional<double>& uptime) -> std::optional<double> {
        if (!uptime)
            return std::nullopt;
        return std::max(0.0, *uptime - m_transportEpochUptime);
    };
    MeetingCaptureTrackReceipts receipts;
    MeetingTrackCaptureReceipt& system = receipts.system;
    // The system side counts as requested even when it could not run; coverage and writer state
    // tell that it is unavailable.
    system.requested = true;
    // The bundle identifier stands in when no application name is known.
    system.sourceDisplayName = m_targetApplicationName.isEmpty() ? m_targetBundleIdentifier : m_targetApplicationName;
    system.transport = m_systemTransport->snapshot(true, sessionDuration);
    system.acoustic = {m_systemAudioPeak, offset(m_lastSystemAudibleUptime), offset(m_lastSystemActiveUptime)};
    system.captureWriterState = systemWriterState;
    // Pending means that this function does not judge the coverage; it only rules out a side that
    // never ran.
    system.coverage = m_systemAudioUnavailable ? MeetingTrackCoverage::unavailable : MeetingTrackCoverage::pending;
    system.systemFailure = m_systemFailureReceipt;
    // Read from the snapshot just taken rather than from the live accumulator, so the flag and the
    // buffer count in one receipt agree.
    system.firstFrameReceived = system.transport.callbackBufferCount > 0;
    system.everAudible = m_lastSystemAudibleUptime.has_value();
    system.systemStreamInterruptions = m_streamRestart.receipt();
    // A microphone that was wanted but could not run still gets a receipt, marked unavailable. The
    // receipt is left out only when none was wanted.
    if (m_includeMicrophone) {
        MeetingTrackCaptureReceipt microphone;
        microphone.requested = true;
        microphone.requestedSourceCategory = m_microphoneRequestedRouteCategory;
        microphone.effectiveSourceCategory = m_microphoneEffectiveRouteCategory;
        microphone.routeFallback = m_microphoneRouteFallback;
        // The field is filled only when there were recoveries, so a track without any keeps the
        // field's default.
        if (!m_microphoneRestartReceipts.empty())
            microphone.microphoneRestarts = QList<MeetingMicrophoneRestartReceipt>(
                m_microphoneRestartReceipts.cbegin(), m_microphoneRestartReceipts.cend());
        microphone.transport = m_microphoneTransport->snapshot(true, sessionDuration);
        microphone.acoustic = {m_microphonePeak, offset(m_lastMicrophoneAudibleUptime),
                               offset(m_lastMicrophoneActiveUptime)};
        microphone.captureWriterState = microphoneWriterState;
        microphone.coverage =
            m_microphoneUnavailable ? MeetingTrackCoverage::unavailable : MeetingTrackCoverage::pending;
        microphone.firstFrameReceived = microphone.transport.callbackBufferCount > 0;
        microphone.everAudible = m_lastMicrophoneAudibleUptime.has_value();
        receipts.microphone = microphone;
    }
    return receipts;
}
