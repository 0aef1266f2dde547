/*
 * Records system audio into a track and a recovery copy through one delegate per set of writers. A
 * start builds the writers, then the stream; buffers then arrive on the audio queue, pass the
 * source check and the timeline, and fan out to the track, the 16 kHz conversion and the
 * callbacks. A restart joins a new stream to the same delegate, and a stop takes the members out
 * under the lock before tearing them down within a time limit. m_streamLock guards the capture's
 * members and m_sourceLock the delegate's source and timeline; where both are held, m_streamLock
 * is taken first.
 */
#include "meeting/capture/SystemAudioStreamCapture.h"

#include "core/FileOps.h"
#include "core/Log.h"
#include "core/SerialExecutor.h"
#include "core/WithTimeout.h"
#include "meeting/capture/MeetingCaptureErrors.h"
#include "meeting/capture/SystemAudioCrashRecoveryWriter.h"
#include "meeting/capture/SystemAudioSampleNormalizer.h"
#include "meeting/capture/SystemAudioStreamTimeline.h"
#include "meeting/capture/SystemAudioTrackWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <variant>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kSystemAudioTag = u"SystemAudio"_s;
constexpr std::int32_t kSystemAudioNormalizedRate = SystemAudioSampleNormalizer::outputRate;
// The longest block of zero samples a pad hands on at once: 10 s at 16 kHz.
constexpr std::int64_t kSystemAudioPadSampleBlock = 160'000;

QString systemAudioSeconds(double value) {
    return QString::number(value, 'f', 2);
}

// The writer's own setup refusals, in the capture's domain.
class SystemAudioWriterSetupError final : public Error {
public:
    // Code -2 gives "system_audio_writer_2": the sign is dropped in that text but kept in
    // domainCode and in "SystemAudioCapture code=-2".
    explicit SystemAudioWriterSetupError(int code)
        : Error(u"system_audio_writer_%1"_s.arg(-code),
                code == -2 ? u"The audio input could not be added to the writer."_s
                           : u"The audio writer could not start writing."_s,
                u"SystemAudioCapture code=%1"_s.arg(code)),
          m_code(code) {}
    QString errorDomain() const override { return u"SystemAudioCapture"_s; }
    qint64 domainCode() const override { return m_code; }

private:
    int m_code;
};

// Gives every cause the same CaptureError kind and carries the cause along, so the caller can
// still get at it.
CaptureError systemTrackCreationFailed(std::exception_ptr cause) {
    return CaptureError(CaptureError::Kind::audioFileCreationFailed, errorUserDescription(cause, {}), cause);
}

// Restart refusals give their bare code and stream errors "sck:" with their number. Any other
// error, or an empty text, falls back to errorLogValue.
QString describeSystemAudioError(const std::exception_ptr& error) {
    QString text;
    if (visitError(error, [&](const std::exception& held) {
            if (const auto* restart = dynamic_cast<const SystemAudioRestartError*>(&held))
                text = restart->code();
            else if (const auto* stream = dynamic_cast<const SystemAudioStreamError*>(&held))
                text = u"sck:%1"_s.arg(stream->code());
        })
        && !text.isEmpty())
        return text;
    return errorLogValue(error);
}

// Runs over all interleaved values, so the channels share one level: the values 0.6 and 0.8 give
// sqrt(0.5), about 0.71.
float systemAudioRmsLevel(std::span<const float> samples) {
    if (samples.empty())
        return 0;
    double sum = 0;
    for (const float value : samples)
        sum += double(value) * double(value);
    return float(std::sqrt(sum / double(samples.size())));
}

// Stops a stream, keeping it and the output it delivers to alive until its
// stop has returned, however long the caller waits for it.
QCoro::Task<> stopSystemAudioStream(std::shared_ptr<SystemAudioStream> stream, std::shared_ptr<SystemAudioCaptureDelegate>) {
    // Both pointers are parameters by value, so the coroutine frame owns them; references could
    // dangle once the caller has given up waiting.
    co_await stream->stopCapture();
}

} // namespace

// The stream output: receives every buffer on the audio queue and sends it
// to the track, the recovery copy and the owner's callbacks. It lives as
// long as one set of writers and as every stream that delivers to it.
class SystemAudioCaptureDelegate final : public SystemAudioStreamOutput {
public:
    // Copies of the owner's callbacks, taken when the writers are prepared: one set on the owner
    // later does not reach a running delegate. onStreamStopped is not among them, as the capture
    // calls it directly.
    struct Callbacks {
        std::function<void(float)> onAudioLevel;
        std::function<void(const MediaTime&)> onSessionStarted;
        std::function<void(const std::vector<float>&)> onRawSamples;
        std::function<void(const MeetingAudioTransportEvent&)> onTransportEvent;
        std::function<void(double)> onSilencePadded;
        std::function<void(const QString&)> onTimelineRejected;
    };

    // onRawSamples is held a second time behind a shared pointer, so that it can be dropped while
    // m_callbacks stays const. Initialising it from m_callbacks relies on that member being
    // declared earlier.
    SystemAudioCaptureDelegate(std::shared_ptr<SystemAudioTrackWriter> writer,
                               std::shared_ptr<SystemAudioCrashRecoveryWriter> recovery, Callbacks callbacks,
                               Clock& clock, double padReadySeconds)
        : m_writer(std::move(writer)), m_recovery(std::move(recovery)), m_callbacks(std::move(callbacks)),
          m_rawSamples(std::make_shared<const std::function<void(const std::vector<float>&)>>(
              m_callbacks.onRawSamples)),
          m_clock(clock), m_padReadySeconds(padReadySeconds) {}

    // For 480 frames of 2 channels the buffer must hold at least 960 values; with 959 it is
    // dropped before the timeline sees it.
    void streamDidOutputAudio(SystemAudioStream& stream, const SystemAudioBuffer& buffer,
                              double arrivalUptime) override {
        // A buffer without frames, or with fewer values than it claims, is
        // not audio the capture can handle.
        if (buffer.frameCount <= 0 || buffer.channels < 1
            || std::int64_t(buffer.samples.size()) < buffer.frameCount * buffer.channels)
            return;
        handleSampleBuffer(stream, buffer, arrivalUptime);
    }

    // Keeps a stream that delivers here alive as long as this output.
    void retain(std::shared_ptr<SystemAudioStream> stream) {
        std::lock_guard guard(m_sourceLock);
        // Entries are not removed one by one, so each restart adds a stream that is held until the
        // delegate goes, even one that was refused.
        m_streams.push_back(std::move(stream));
    }

    // The first stream passes false for `newSegment` and a restarted one true. Source and segment
    // change under one lock hold, so no buffer of the new stream is judged against the old
    // segment.
    void assignSource(const std::shared_ptr<SystemAudioStream>& stream, bool newSegment) {
        std::lock_guard guard(m_sourceLock);
        m_acceptedSource = stream;
        // From here on buffers are taken only from the accepted stream, and from none once that
        // has expired. Before this is set the source is not checked.
        m_sourceAssigned = true;
        if (newSegment)
            m_timeline.beginSegment();
    }

    // Whether `stream` is the one whose buffers are taken.
    bool accepts(const SystemAudioStream* stream) const {
        // Locking the weak pointer first means that an expired source matches nothing, not even a
        // new stream at the same address.
        std::lock_guard guard(m_sourceLock);
        const std::shared_ptr<SystemAudioStream> accepted = m_acceptedSource.lock();
        return accepted && accepted.get() == stream;
    }

    // Called by stop after its wait for the teardown. A delivery that has already copied the
    // pointer still completes its call; later ones find no callback, even from a stream that goes
    // on delivering.
    void clearRawSamples() {
        std::lock_guard guard(m_callbackLock);
        m_rawSamples.reset();
    }

private:
    // Decides under m_sourceLock but writes and calls back after releasing it, so a slow writer
    // does not hold up a change of source. A decision that is neither Append nor Reject drops the
    // buffer without a word.
    void handleSampleBuffer(SystemAudioStream& stream, const SystemAudioBuffer& buffer, double arrival) {
        const MediaTime pts = buffer.presentationTime;
        const double rate = buffer.sampleRate > 0 && std::isfinite(buffer.sampleRate) ? buffer.sampleRate : 0;
        MediaTime duration = buffer.duration;
        // A missing or non-positive duration is worked out from the frame count: 480 frames at
        // 48000 Hz give 480/48000, or 0.01 s. Without a usable rate it is invalid, and the
        // timeline gets it like that.
        if (!(duration.isNumeric() && duration.value > 0)) {
            duration = rate > 0 ? MediaTime::make(buffer.frameCount, std::int32_t(std::lround(rate)))
                                : MediaTime::invalidTime();
        }

        SystemAudioStreamTimeline::Decision decision;
        {
            // The source check and the decision share one lock hold, so assignSource cannot switch
            // streams between them.
            std::lock_guard guard(m_sourceLock);
            if (m_sourceAssigned) {
                const std::shared_ptr<SystemAudioStream> accepted = m_acceptedSource.lock();
                if (!accepted || accepted.get() != &stream)
                    return;
            }
            decision = m_timeline.decide(pts, duration, kSystemAudioNormalizedRate, arrival, rate);
        }

        if (const auto* append = std::get_if<SystemAudioStreamTimeline::Append>(&decision)) {
            // The pad goes in before the buffer that called for it, so the silence comes first in
            // the track. If it fails, the segment is rejected and this buffer is dropped, as audio
            // after an incomplete gap would sit at the wrong time.
            if (append->pad && !writeSilencePad(*append->pad, buffer)) {
                {
                    std::lock_guard guard(m_sourceLock);
                    m_timeline.rejectSegment();
                }
                logLine(kSystemAudioTag, u"⚠️ Could not write the %1 s restart gap — refusing the restarted stream"_s.arg(
                                  systemAudioSeconds(append->pad->seconds)));
                if (m_callbacks.onTimelineRejected)
                    m_callbacks.onTimelineRejected(u"pad_write_failed"_s);
                return;
            }
            accept(buffer, pts, rate);
        } else if (const auto* reject = std::get_if<SystemAudioStreamTimeline::Reject>(&decision)) {
            logLine(kSystemAudioTag, u"⚠️ Restarted stream refused: "_s + reject->message);
            if (m_callbacks.onTimelineRejected)
                m_callbacks.onTimelineRejected(u"timeline"_s);
        }
    }

    void accept(const SystemAudioBuffer& buffer, const MediaTime& pts, double rate) {
        // The first accepted buffer's time opens the track's session, which has to happen before
        // the first append. A restart keeps this delegate and so the flag, and the session is not
        // opened twice.
        if (!m_sessionStarted) {
            m_writer->startSession(pts);
            m_sessionStarted = true;
            logLine(kSystemAudioTag, u"Session started at %1s"_s.arg(systemAudioSeconds(pts.seconds())));
            if (m_callbacks.onSessionStarted)
                m_callbacks.onSessionStarted(pts);
        }
        if (m_callbacks.onAudioLevel)
            m_callbacks.onAudioLevel(systemAudioRmsLevel(buffer.samples));

        // A writer that is not ready, or that refuses, loses this buffer for the track alone: the
        // recovery copy and the callbacks still get it, and the transport event reports false.
        bool writerAccepted = false;
        if (m_writer->isReadyForMoreMediaData()
            && m_writer->append(buffer.samples, buffer.frameCount, buffer.channels, buffer.sampleRate)) {
            ++m_audioSampleCount;
            if (m_audioSampleCount == 1 || m_audioSampleCount % 1000 == 0)
                logLine(kSystemAudioTag, u"🎵 Samples: %1 (t=%2s)"_s.arg(m_audioSampleCount).arg(systemAudioSeconds(pts.seconds())));
            writerAccepted = true;
        }

        // The reference points into the normalizer's own buffer, so the samples must be used
        // before the next conversion.
        const std::vector<float>& samples = normalize(buffer);
        if (!samples.empty())
            deliverSamples(samples);

        // The buffer's own duration comes first. Failing that, 160 converted samples count as 160
        // / 16000 = 0.01 s, and without samples the frame count over the rate is used.
        double durationSeconds = buffer.duration.isNumeric() ? buffer.duration.seconds() : 0.0;
        if (!(durationSeconds > 0) || !std::isfinite(durationSeconds)) {
            if (!samples.empty())
                durationSeconds = double(samples.size()) / kSystemAudioNormalizedRate;
            else if (rate > 0)
                durationSeconds = double(buffer.frameCount) / rate;
            else
                durationSeconds = 0;
        }
        // NAN marks a time that is not numeric; it fails the isfinite test, so no transport event
        // is sent for such a buffer.
        const double start = pts.isNumeric() ? pts.seconds() : NAN;
        if (std::isfinite(start) && m_callbacks.onTransportEvent) {
            m_callbacks.onTransportEvent(MeetingAudioTransportEvent {start, durationSeconds, qint64(samples.size()),
                                                                     writerAccepted, m_clock.monotonicSeconds()});
        }
    }

    // A resampler error becomes an empty result, so the track goes on without 16 kHz samples. Only
    // the first failure is logged. The empty vector is static because a reference to it is
    // returned.
    const std::vector<float>& normalize(const SystemAudioBuffer& buffer) {
        try {
            return m_normalizer.convert(buffer.samples, buffer.frameCount, buffer.channels, buffer.sampleRate);
        } catch (const MonoResamplerError& error) {
            if (!m_normalizerFailed)
                logLine(kSystemAudioTag, u"⚠️ 16 kHz conversion failed: "_s + error.logDetail());
            m_normalizerFailed = true;
            static const std::vector<float> none;
            return none;
        }
    }

    // Serves real buffers and silence pads alike, so the recovery copy and the raw sample callback
    // are handed the same sequence.
    void deliverSamples(const std::vector<float>& samples) {
        m_recovery->append(samples);
        std::shared_ptr<const std::function<void(const std::vector<float>&)>> rawSamples;
        {
            // Only the pointer is copied under the lock. The callback runs outside it, so
            // clearRawSamples need not wait for it, and the copy keeps the function alive until it
            // returns.
            std::lock_guard guard(m_callbackLock);
            rawSamples = m_rawSamples;
        }
        if (rawSamples && *rawSamples)
            (*rawSamples)(samples);
    }

    // Writes the gap to the track in source frames, then to the recovery copy and the raw sample
    // callback in 16 kHz samples. A failure in the track returns before the others get anything,
    // but chunks already appended stay in the track. `format` is the buffer that follows the gap
    // and sets rate and channels.
    bool writeSilencePad(const SystemAudioStreamTimeline::Pad& pad, const SystemAudioBuffer& format) {
        const double rate = format.sampleRate;
        if (!(rate > 0) || !std::isfinite(rate) || format.channels < 1)
            return false;
        // Ten seconds of frames at a time limits the size of m_silence: a 25 s gap at 48000 Hz is
        // 1200000 frames, written as 480000, 480000 and 240000.
        const auto chunk = std::int64_t(std::llround(rate * 10));
        const auto timeout = std::chrono::duration<double>(m_padReadySeconds);
        std::int64_t appended = 0;
        while (appended < pad.sourceFrames) {
            const std::int64_t frames = std::min(pad.sourceFrames - appended, chunk);
            m_silence.assign(std::size_t(frames) * std::size_t(format.channels), 0.0f);
            // Unlike a live buffer, a pad waits for a writer that is not ready. The timeout
            // applies to each chunk anew, and the audio queue is blocked meanwhile.
            if (!m_writer->waitUntilReady(timeout)
                || !m_writer->append(m_silence, frames, format.channels, format.sampleRate, true)) {
                if (appended > 0)
                    logLine(kSystemAudioTag, u"⚠️ Restart gap only partly written (%1/%2 frames)"_s.arg(appended)
                                      .arg(pad.sourceFrames));
                return false;
            }
            appended += frames;
        }
        if (pad.normalizedSamples >= 1) {
            // 400000 samples go out as blocks of 160000, 160000 and 80000.
            for (std::int64_t sent = 0; sent < pad.normalizedSamples;) {
                const std::int64_t block = std::min(pad.normalizedSamples - sent, kSystemAudioPadSampleBlock);
                m_zeroSamples.assign(std::size_t(block), 0.0f);
                deliverSamples(m_zeroSamples);
                sent += block;
            }
        }
        // The result is ignored because the pad is already written. The wait gives the writer time
        // to become ready for the buffer that follows, which accept would otherwise skip for the
        // track.
        m_writer->waitUntilReady(timeout);
        logLine(kSystemAudioTag, u"🔁 Filled the %1 s restart gap with silence (%2 frames, %3 samples @16k)"_s
                          .arg(systemAudioSeconds(pad.seconds))
                          .arg(pad.sourceFrames)
                          .arg(pad.normalizedSamples));
        if (m_callbacks.onSilencePadded)
            m_callbacks.onSilencePadded(pad.seconds);
        return true;
    }

    const std::shared_ptr<SystemAudioTrackWriter> m_writer;
    const std::shared_ptr<SystemAudioCrashRecoveryWriter> m_recovery;
    const Callbacks m_callbacks;
    // Guards m_rawSamples alone, which stop clears while the audio queue may still be delivering.
    std::mutex m_callbackLock;
    std::shared_ptr<const std::function<void(const std::vector<float>&)>> m_rawSamples;
    Clock& m_clock;
    const double m_padReadySeconds;

    // Touched only on the audio queue.
    bool m_sessionStarted = false;
    // Counts the buffers the track accepted, not single audio samples; pads are not included.
    long long m_audioSampleCount = 0;
    bool m_normalizerFailed = false;
    SystemAudioSampleNormalizer m_normalizer;
    std::vector<float> m_silence;
    std::vector<float> m_zeroSamples;

    // Guards the members declared below it: the audio queue reads them for each buffer while start
    // and restart change them. It is mutable so that the const accepts can lock it.
    mutable std::mutex m_sourceLock;
    std::weak_ptr<SystemAudioStream> m_acceptedSource;
    bool m_sourceAssigned = false;
    SystemAudioStreamTimeline m_timeline;
    // Last, so that the streams go before anything they deliver into.
    std::vector<std::shared_ptr<SystemAudioStream>> m_streams;
};

SystemAudioStreamCapture::SystemAudioStreamCapture(SystemAudioSource& source, AudioFileWriters& writers,
                                                   FileOps& files, QString ownApplicationIdentifier, Clock& clock,
                                                   TimerSource& timers, Timing timing)
    : m_source(source), m_writers(writers), m_files(files), m_ownIdentifier(std::move(ownApplicationIdentifier)),
      m_clock(clock), m_timers(timers), m_timing(timing) {}

SystemAudioStreamCapture::~SystemAudioStreamCapture() {
    // A stream still running when the program ends delivers onto the audio
    // queue into the delegate and both writers: it is shut down first, while
    // they are all there. Its end drains the jobs it queued.
    std::vector<std::shared_ptr<SystemAudioStream>> streams;
    {
        std::lock_guard guard(m_streamLock);
        if (m_stream)
            streams.push_back(std::move(m_stream));
        for (auto& [key, pending] : m_pendingStarts) {
            if (pending.stream)
                streams.push_back(std::move(pending.stream));
        }
    }
    streams.clear();
}

// Used by start and restart alike, so a restarted stream asks for the same rate and channels as
// the track. It takes the first display and throws when there is none. Every application with the
// own identifier is excluded; an empty identifier excludes none by name.
SystemAudioStreamSetup SystemAudioStreamCapture::makeStreamSetup(const SystemAudioShareableContent& content,
                                                                 const QString& ownApplicationIdentifier) {
    if (content.displays.isEmpty())
        throw CaptureError(CaptureError::Kind::noDisplayAvailable);
    SystemAudioStreamSetup setup;
    setup.display = content.displays.first();
    if (!ownApplicationIdentifier.isEmpty()) {
        for (const SystemAudioApplication& application : content.applications)
            if (application.bundleIdentifier == ownApplicationIdentifier)
                setup.excludedApplications.append(application);
    }
    setup.sampleRate = SystemAudioTrackWriter::sampleRate;
    setup.channels = SystemAudioTrackWriter::channels;
    setup.excludesCurrentProcessAudio = true;
    return setup;
}

// Created on first use and then kept: stop copies the pointer without clearing it, so later
// meetings deliver on the same queue.
std::shared_ptr<SerialExecutor> SystemAudioStreamCapture::audioQueue() {
    std::lock_guard guard(m_streamLock);
    if (!m_audioQueue)
        m_audioQueue = std::make_shared<SerialExecutor>(u"com.murmurscribe.audioCaptureQueue"_s);
    return m_audioQueue;
}

void SystemAudioStreamCapture::prepareWriters(const QString& systemTrackPath) {
    {
        std::lock_guard guard(m_streamLock);
        // Lifts the refusal that an earlier stop left behind for restarts.
        m_stopping = false;
        m_pendingStarts.clear();
        m_audioFilePath = systemTrackPath;
        // An earlier meeting's copy must never be taken for this one's: a
        // discard after a failed creation would delete it.
        m_recoveryAudioFilePath.reset();
    }
    // The copy sits beside the track: "m/system.m4a" gives "m/system-recovery.wav".
    const QString recoveryPath = QFileInfo(systemTrackPath).dir().filePath(u"system-recovery.wav"_s);
    auto recovery = std::make_shared<SystemAudioCrashRecoveryWriter>(recoveryPath, m_files);
    {
        // Stored before the track is created: if that throws, stop can still close the copy and
        // discardRecoveryFile can delete it. If creating the copy itself throws, no path is
        // recorded, and a file that was already there is left alone.
        std::lock_guard guard(m_streamLock);
        m_recoveryWriter = recovery;
        m_recoveryAudioFilePath = recoveryPath;
    }

    std::shared_ptr<SystemAudioTrackWriter> writer;
    try {
        writer = std::make_shared<SystemAudioTrackWriter>(m_writers, systemTrackPath);
    } catch (const AudioFileWriteError& error) {
        // The encoder refusing the track's format is the input that the
        // writer cannot take; the file's own failures pass on as they came.
        if (error.kind() != AudioFileWriteError::Kind::encoder)
            throw;
        throw systemTrackCreationFailed(std::make_exception_ptr(SystemAudioWriterSetupError(-2)));
    }

    // The fields are filled by position, so this list must follow the order in the struct.
    SystemAudioCaptureDelegate::Callbacks callbacks {onAudioLevel,    onSessionStarted, onRawSamples,
                                                     onTransportEvent, onSilencePadded, onTimelineRejected};
    auto delegate = std::make_shared<SystemAudioCaptureDelegate>(writer, recovery, std::move(callbacks), m_clock,
                                                                 m_timing.padReadySeconds);
    std::lock_guard guard(m_streamLock);
    m_writer = std::move(writer);
    m_delegate = std::move(delegate);
}

QCoro::Task<> SystemAudioStreamCapture::start(const QString& systemTrackPath) {
    // Asked for before anything is created, so a failure here, or a missing display, leaves no
    // files of this meeting.
    const SystemAudioShareableContent content = co_await m_source.shareableContent();
    const SystemAudioStreamSetup setup = makeStreamSetup(content, m_ownIdentifier);
    prepareWriters(systemTrackPath);

    std::shared_ptr<SystemAudioCaptureDelegate> delegate;
    std::shared_ptr<SystemAudioTrackWriter> writer;
    {
        std::lock_guard guard(m_streamLock);
        delegate = m_delegate;
        writer = m_writer;
    }
    const std::shared_ptr<SystemAudioStream> stream = m_source.makeStream(setup, *this);
    delegate->retain(stream);
    {
        std::lock_guard guard(m_streamLock);
        m_stream = stream;
    }
    // Set before the output is attached, so that the source check is in force for the first
    // buffer.
    delegate->assignSource(stream, false);
    const std::shared_ptr<SerialExecutor> queue = audioQueue();
    stream->addAudioOutput(*delegate, *queue);

    // The track must be writing before the stream delivers. A throw here or from startCapture
    // leaves stream, writers and delegate in the members, where stop finds them.
    if (!writer->startWriting()) {
        const std::exception_ptr cause = writer->error();
        throw systemTrackCreationFailed(cause ? cause : std::make_exception_ptr(SystemAudioWriterSetupError(-3)));
    }
    co_await stream->startCapture();
}

namespace {

// The ordered teardown: the stream first, so that no buffer follows, then
// the track. False when the stream's stop failed (the track is left
// unfinished) or the track did not complete.
QCoro::Task<bool> tearDownSystemAudio(std::shared_ptr<SystemAudioStream> stream, std::shared_ptr<SystemAudioTrackWriter> writer,
                           std::shared_ptr<SystemAudioCaptureDelegate> delegate,
                           std::shared_ptr<SerialExecutor> queue) {
    // Every task is named before it is awaited: GCC 12 destroys a temporary
    // with a destructor inside a co_await expression twice.
    if (stream) {
        try {
            QCoro::Task<> stopping = stopSystemAudioStream(stream, delegate);
            co_await std::move(stopping);
        } catch (...) {
            co_return false;
        }
    }
    // Buffers the stream queued before its stop still run; they must find
    // their output alive.
    if (queue) {
        // The queue runs its jobs in order, so this empty one completes only after the buffers
        // queued before it.
        QCoro::Task<> drained = queue->run([] {});
        co_await std::move(drained);
    }
    // A stop with nothing prepared, such as a second one in a row, ends here and answers true.
    if (!writer)
        co_return true;
    switch (writer->status()) {
    case SystemAudioTrackWriter::Status::writing:
        writer->markAsFinished();
        {
            QCoro::Task<bool> finishing = writer->finishWriting();
            co_return co_await std::move(finishing);
        }
    case SystemAudioTrackWriter::Status::completed:
        co_return true;
    default:
        co_return false;
    }
}

} // namespace

// Moves the stream, the writers and the delegate into locals under one lock hold, then awaits
// without the lock, so a second stop finds nothing left to tear down. The recovery copy is
// finished after the teardown, so that buffers still in the queue reach it.
QCoro::Task<bool> SystemAudioStreamCapture::stop() {
    std::shared_ptr<SystemAudioStream> stream;
    std::shared_ptr<SystemAudioTrackWriter> writer;
    std::shared_ptr<SystemAudioCrashRecoveryWriter> recovery;
    std::shared_ptr<SystemAudioCaptureDelegate> delegate;
    std::shared_ptr<SerialExecutor> queue;
    {
        std::lock_guard guard(m_streamLock);
        // A restart that is still awaiting its stream sees this at its next lock hold and refuses
        // with `stopped`.
        m_stopping = true;
        stream = std::move(m_stream);
        writer = std::move(m_writer);
        recovery = std::move(m_recoveryWriter);
        delegate = std::move(m_delegate);
        queue = m_audioQueue;
        m_stream.reset();
        m_writer.reset();
        m_recoveryWriter.reset();
        m_delegate.reset();
    }
    QCoro::Task<bool> teardown = tearDownSystemAudio(stream, writer, delegate, queue);
    // An empty optional means the time ran out; otherwise it holds the teardown's own answer.
    QCoro::Task<std::optional<bool>> bounded =
        withTimeoutOrNone(m_timers, m_timing.teardownSeconds, std::move(teardown));
    const std::optional<bool> completed = co_await std::move(bounded);
    if (delegate) {
        delegate->clearRawSamples();
        // A stream whose stop failed or did not return may still deliver:
        // its output, and the streams it holds, stay for the capture's life.
        if (!completed || !*completed) {
            std::lock_guard guard(m_streamLock);
            m_retiredOutputs.push_back(delegate);
        }
    }
    // Blocks until the queued samples are written and the file is closed. Samples a retired output
    // still appends after that are dropped by the closed writer.
    if (recovery)
        recovery->finish();
    if (!completed) {
        logLine(kSystemAudioTag, u"⚠️ Ordered teardown timed out — file may be incomplete"_s);
        co_return false;
    }
    co_return *completed;
}

// The writer is closed before its file is deleted. This also works after stop, which takes the
// writer but leaves the path. A second call finds neither and does nothing.
void SystemAudioStreamCapture::discardRecoveryFile() {
    std::shared_ptr<SystemAudioCrashRecoveryWriter> recovery;
    std::optional<QString> path;
    {
        std::lock_guard guard(m_streamLock);
        recovery = std::move(m_recoveryWriter);
        m_recoveryWriter.reset();
        path = std::exchange(m_recoveryAudioFilePath, std::nullopt);
    }
    if (recovery)
        recovery->finish();
    recovery.reset();
    if (path)
        m_files.unlink(QFile::encodeName(*path).constData());
}

std::optional<QString> SystemAudioStreamCapture::recoveryAudioFilePath() const {
    std::lock_guard guard(m_streamLock);
    return m_recoveryAudioFilePath;
}

// Three cases: a stream still starting in a restart has its error recorded for restartStream to
// act on; the current stream is let go and the owner told; any other, such as one that stop has
// already taken, is only logged.
void SystemAudioStreamCapture::streamDidStop(SystemAudioStream& stream, std::exception_ptr error) {
    logLine(kSystemAudioTag, u"⚠️ Stream stopped on its own: "_s + errorUserDescription(error, describeSystemAudioError(error)));
    bool current = false;
    {
        std::lock_guard guard(m_streamLock);
        if (const auto pending = m_pendingStarts.find(&stream); pending != m_pendingStarts.end()) {
            if (!pending->second.stopError)
                pending->second.stopError = error;
            logLine(kSystemAudioTag, u"⚠️ Restarted stream stopped while starting — the restart will refuse it"_s);
            return;
        }
        if (m_stream.get() == &stream) {
            // The output keeps the stream alive: this call runs inside it.
            m_stream.reset();
            current = true;
        }
    }
    // Called without the lock, because the owner may call back into this object. m_stream is
    // already empty by then, so a restart begun from the callback is not refused as still running.
    if (current && onStreamStopped)
        onStreamStopped(error);
}

// Reports a stop that streamDidStop only recorded because the stream was still starting. Once the
// restart is abandoned, its error would otherwise not reach onStreamStopped. Only stoppedByServer
// and accessDenied end the capture this way; other errors are left to the restart's caller.
void SystemAudioStreamCapture::runAbandonedStopCheck(bool abandoned, const std::exception_ptr& stopError) {
    if (!abandoned || !stopError)
        return;
    int code = 0;
    visitError(stopError, [&](const std::exception& held) {
        if (const auto* streamError = dynamic_cast<const SystemAudioStreamError*>(&held))
            code = streamError->code();
    });
    if (code != SystemAudioStreamError::stoppedByServer && code != SystemAudioStreamError::accessDenied)
        return;
    logLine(kSystemAudioTag, u"⚠️ An abandoned restart's stream reported sck:%1 while starting — ending the capture"_s.arg(code));
    if (onStreamStopped)
        onStreamStopped(stopError);
}

// Checks the state, attaches a new stream, registers it as pending, starts it, and then accepts or
// refuses it. The lock is not held across an await, so a stop or a cancel can come in between;
// both are therefore checked again after the waits.
QCoro::Task<> SystemAudioStreamCapture::restartStream(std::stop_token cancel) {
    using Kind = SystemAudioRestartError::Kind;
    std::shared_ptr<SystemAudioCaptureDelegate> delegate;
    std::shared_ptr<SystemAudioTrackWriter> writer;
    std::shared_ptr<SerialExecutor> queue;
    {
        std::lock_guard guard(m_streamLock);
        if (m_stopping)
            throw SystemAudioRestartError(Kind::stopped);
        if (m_stream) {
            // A stream still present refuses the restart either way; the kind tells whether the
            // delegate is taking its buffers.
            const bool stillAccepted = m_delegate && m_delegate->accepts(m_stream.get());
            throw SystemAudioRestartError(stillAccepted ? Kind::streamStillRunning : Kind::notRunning);
        }
        if (!m_writer || !m_audioQueue || !m_delegate)
            throw SystemAudioRestartError(Kind::notRunning);
        delegate = m_delegate;
        writer = m_writer;
        queue = m_audioQueue;
    }
    // The new stream continues the same track, which is possible only while its writer is still
    // writing.
    if (writer->status() != SystemAudioTrackWriter::Status::writing)
        throw SystemAudioRestartError(Kind::notRunning);
    if (cancel.stop_requested())
        throw SystemAudioRestartError(Kind::abandoned);

    const SystemAudioShareableContent content = co_await m_source.shareableContent();
    const SystemAudioStreamSetup setup = makeStreamSetup(content, m_ownIdentifier);
    const std::shared_ptr<SystemAudioStream> stream = m_source.makeStream(setup, *this);
    delegate->retain(stream);
    // The delegate has not accepted this stream yet, so whatever it delivers is dropped until
    // assignSource below.
    stream->addAudioOutput(*delegate, *queue);
    {
        std::lock_guard guard(m_streamLock);
        if (m_stopping)
            throw SystemAudioRestartError(Kind::stopped);
        if (cancel.stop_requested())
            throw SystemAudioRestartError(Kind::abandoned);
        // Registered before the start, so that a stop reported meanwhile is recorded here. The
        // address is the key because streamDidStop is given only a reference to the stream.
        m_pendingStarts[stream.get()] = PendingStart {stream, nullptr};
    }

    std::exception_ptr startError;
    try {
        co_await stream->startCapture();
    } catch (...) {
        startError = std::current_exception();
    }

    if (startError) {
        std::exception_ptr stopError;
        bool stopping = false;
        {
            std::lock_guard guard(m_streamLock);
            // The entry can be gone, since preparing the writers for another meeting clears the
            // map.
            if (const auto pending = m_pendingStarts.find(stream.get()); pending != m_pendingStarts.end()) {
                stopError = pending->second.stopError;
                m_pendingStarts.erase(pending);
            }
            stopping = m_stopping;
        }
        runAbandonedStopCheck(cancel.stop_requested() && !stopping, stopError);
        // The error with which the stream itself stopped is preferred to the one its start threw.
        std::rethrow_exception(stopError ? stopError : startError);
    }

    std::exception_ptr refusal;
    std::exception_ptr stopError;
    {
        // The pending entry goes and the stream becomes current in one lock hold, so a stop
        // reported at any moment finds it in one place or the other.
        std::lock_guard guard(m_streamLock);
        if (const auto pending = m_pendingStarts.find(stream.get()); pending != m_pendingStarts.end()) {
            stopError = pending->second.stopError;
            m_pendingStarts.erase(pending);
        }
        // The order decides the reason given: a stop comes before a cancel, and a cancel before
        // the stream's own error. The last test catches another stream having become current
        // during the wait.
        if (m_stopping)
            refusal = std::make_exception_ptr(SystemAudioRestartError(Kind::stopped));
        else if (cancel.stop_requested())
            refusal = std::make_exception_ptr(SystemAudioRestartError(Kind::abandoned));
        else if (stopError)
            refusal = stopError;
        else if (m_stream)
            refusal = std::make_exception_ptr(SystemAudioRestartError(Kind::streamStillRunning));
        else {
            m_stream = stream;
            // Starts a new segment, so the next buffer may bring a silence pad for the gap.
            delegate->assignSource(stream, true);
        }
    }
    if (!refusal) {
        logLine(kSystemAudioTag, u"🔁 Stream restarted into the same track"_s);
        co_return;
    }

    logLine(kSystemAudioTag, u"⚠️ Restarted stream refused after start (%1) — stopping it, nothing of it was written"_s.arg(
                      describeSystemAudioError(refusal)));
    bool abandoned = false;
    // Taken from the refusal and not from the token: when a stop and a cancel both came, the
    // refusal is `stopped` and no report is made.
    visitError(refusal, [&](const std::exception& held) {
        if (const auto* restart = dynamic_cast<const SystemAudioRestartError*>(&held))
            abandoned = restart->kind() == Kind::abandoned;
    });
    runAbandonedStopCheck(abandoned, stopError);
    // The refused stream was started, so it has to be stopped. A stop that fails or takes too long
    // is ignored, so that the caller gets the refusal itself.
    try {
        QCoro::Task<> stopping = stopSystemAudioStream(stream, delegate);
        QCoro::Task<bool> bounded =
            withTimeoutOrNone(m_timers, m_timing.refusedStreamStopSeconds, std::move(stopping));
        co_await std::move(bounded);
    } catch (...) {
    }
    std::rethrow_exception(refusal);
}
