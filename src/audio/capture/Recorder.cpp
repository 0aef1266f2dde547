/*
 * Records the microphone to a file, over a stream on the default input or one on an explicitly
 * selected device. Stream blocks reach a per-recording sink on the GUI thread, which batches them
 * to one serial queue where the file writers are made, written and finished. The live recording is
 * held in m_session, and whoever ends it moves it out before awaiting, so two endings can't both
 * finish it. Starts exclude one another, and stop, pause and resume wait for a start in flight.
 * Since the recorder may be destroyed during an await, coroutines test a QPointer before touching
 * members again, and stream events carry a session id so that late ones are ignored.
 */
#include "audio/capture/Recorder.h"

#include "audio/capture/AudioRecorderDelegate.h"
#include "audio/devices/AudioInputDevice.h"
#include "audio/devices/MicrophoneManager.h"
#include "audio/levels/AudioInputTapSafety.h"
#include "audio/levels/AudioLevelMonitor.h"
#include "audio/normalize/MappedNormalizedAudioSource.h"
#include "audio/permission/MicrophonePermissionCoordinator.h"
#include "audio/power/AwakeTime.h"
#include "core/CancelledError.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/OneShotResult.h"
#include "core/Redaction.h"
#include "core/SerialExecutor.h"
#include "platform/media/AudioFileWriter.h"
#include "platform/pulse/AudioDevices.h"
#include "platform/pulse/AudioInputTap.h"
#include "platform/tempdir/TemporaryFolders.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QScopeGuard>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <exception>
#include <span>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kRecordingStreamName = u"Recording";

// The form of an error that log lines print: a component error's detail
// (a RecorderError prints as its case name), never user content.
QString describe(const std::exception_ptr& failure) {
    try {
        // Rethrowing is the way to reach the object behind an exception_ptr. The Error handler
        // stands first so that its log detail is preferred to a plain what().
        std::rethrow_exception(failure);
    } catch (const Error& error) {
        return error.logDetail();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return u"unknown"_s;
    }
}

// Replaces the part after the last dot and keeps the folder: with "wav", /tmp/a.b.m4a becomes
// /tmp/a.b.wav, because completeBaseName() keeps earlier dots.
QUrl withExtension(const QUrl& url, const QString& extension) {
    const QFileInfo file(url.toLocalFile());
    return QUrl::fromLocalFile(file.path() + u'/' + file.completeBaseName() + u'.' + extension);
}

QString newUuidText() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Rounds to the nearest millisecond instead of cutting off: 0.2496 s is 249.6 ms and gives 250.
long long wholeMilliseconds(double seconds) {
    return std::llround(seconds * 1000);
}

// What the writer of one file holds on the audio queue; touched by its jobs only.
struct WriterSlot {
    // Null once the finish job has run, which destroys the writer on the queue.
    std::unique_ptr<AudioFileWriter> writer;
    // Keeps the first write failure. Once set, later batches are skipped and the file is not
    // finished through the writer.
    std::optional<QString> failure;
};

// Writes unless an earlier write failed; the failure, the first time only.
std::optional<QString> writeToSlot(WriterSlot& slot, std::span<const float> samples) {
    // An empty result means "nothing new to report", not "the file is fine": after a failure,
    // later calls also return nullopt, which keeps the owner from being told twice.
    if (slot.failure || samples.empty())
        return std::nullopt;
    try {
        // An AudioFileWriteError is stored in the slot; an exception of another type leaves this
        // function with the slot unmarked.
        slot.writer->write(samples);
        return std::nullopt;
    } catch (const AudioFileWriteError& error) {
        slot.failure = error.logDetail();
        return slot.failure;
    }
}

// Removes a file when it goes out of scope unless told to keep it.
class FileRemoval {
public:
    explicit FileRemoval(QString path) : m_path(std::move(path)) {}
    ~FileRemoval() {
        // An empty path stands for no file, so nothing is removed.
        if (!m_path.isEmpty())
            removeFileQuietly(m_path);
    }
    // A copy would remove the file when the first of the two objects went, while the other still
    // counted on it.
    FileRemoval(const FileRemoval&) = delete;
    FileRemoval& operator=(const FileRemoval&) = delete;

private:
    QString m_path;
};

} // namespace

// The path from the stream's blocks to the file, for one recording. Blocks
// arrive on the GUI thread and are handed, in order, to the audio queue; a
// block that arrives while paused or once the finish began is dropped, so
// the file's timeline is the audio it was given, without gaps. A write
// failure stops the writing; the file is then finished as it stands.
class Recorder::AudioSampleBufferDelegate final : public std::enable_shared_from_this<AudioSampleBufferDelegate> {
public:
    using FailureHandler = std::function<void(const QString& detail)>;

    // Instances must be owned by a shared_ptr, since append() and finish() call
    // shared_from_this(). The writer goes into a slot of its own that queued jobs share, so a job
    // can outlive this object without touching it.
    AudioSampleBufferDelegate(std::shared_ptr<SerialExecutor> queue, std::unique_ptr<AudioFileWriter> writer,
                              FailureHandler onFailure)
        : m_queue(std::move(queue)), m_slot(std::make_shared<WriterSlot>()), m_onFailure(std::move(onFailure)) {
        m_slot->writer = std::move(writer);
    }

    // Copies the block into m_pending, so the caller's buffer is not needed after the return.
    // Blocks that arrive while a batch is being written pile up and go out together: if A starts
    // the pump and B and C arrive during its write, the second batch is B followed by C.
    void append(const float* samples, int frames) {
        if (m_isFinishing || m_timelinePaused || frames <= 0)
            return;
        m_pending.insert(m_pending.end(), samples, samples + frames);
        if (!m_pumping) {
            // Set before pump() is called, because the coroutine runs at once up to its first
            // suspension. The flag keeps a second pump from running beside the first and so keeps
            // the batches in order.
            m_pumping = true;
            pump(shared_from_this());
        }
    }

    // Affects blocks yet to come; samples already in m_pending are still written.
    void beginPause() { m_timelinePaused = true; }
    void endPause() { m_timelinePaused = false; }

    // The failure of the file, if it failed at any time.
    QCoro::Task<std::optional<QString>> finish() {
        // Holds this object until the coroutine ends; the caller may drop its own reference during
        // the await.
        const std::shared_ptr<AudioSampleBufferDelegate> self = shared_from_this();
        // Set before the pending samples are taken, so that no later block can slip in behind
        // them. It also makes the pump leave its loop after the batch it is waiting for.
        m_isFinishing = true;
        // The rest goes to the same serial queue as the pump's batches, so a batch already handed
        // over is written before it. The job captures the slot and the samples, not this object.
        auto job = [slot = m_slot, rest = std::exchange(m_pending, {})]() -> std::pair<std::optional<QString>, bool> {
            // Tells a failure the pump has already reported from one that arises in this job. Just
            // the second kind is passed to the handler below.
            const bool failedBefore = slot->failure.has_value();
            if (!failedBefore) {
                writeToSlot(*slot, rest);
                // The last write may itself have failed, in which case the writer's finish() is
                // skipped.
                if (!slot->failure) {
                    try {
                        slot->writer->finish();
                    } catch (const AudioFileWriteError& error) {
                        slot->failure = error.logDetail();
                    }
                }
            }
            // Destroys the writer on the queue, after failures too, so the file has been let go by
            // the time finish() returns to its caller.
            slot->writer.reset();
            // First the failure of the file, old or new; second whether it is new and still has to
            // be reported.
            return {slot->failure, !failedBefore && slot->failure.has_value()};
        };
        std::pair<std::optional<QString>, bool> outcome;
        try {
            outcome = co_await m_queue->run(std::move(job));
        } catch (const std::exception& error) {
            // An exception out of the queue counts as a new failure, so the handler hears of it as
            // well.
            outcome = {QString::fromUtf8(error.what()), true};
        }
        // Called before the result is returned, so an owner hears of the encoding error before it
        // hears that the recording finished.
        if (outcome.second && m_onFailure)
            m_onFailure(*outcome.first);
        co_return outcome.first;
    }

private:
    // Nobody awaits this task, so nothing may escape it.
    static QCoro::Task<> pump(std::shared_ptr<AudioSampleBufferDelegate> self) {
        // The condition is tested again after each batch: samples that came during the write start
        // another round, and a finish that began meanwhile ends the loop, having taken the
        // remaining samples itself.
        while (!self->m_pending.empty() && !self->m_isFinishing) {
            // Emptying m_pending before the await lets append() go on filling it while this batch
            // is written.
            auto job = [slot = self->m_slot, batch = std::exchange(self->m_pending, {})] {
                return writeToSlot(*slot, batch);
            };
            std::optional<QString> failure;
            try {
                failure = co_await self->m_queue->run(std::move(job));
            } catch (const std::exception& error) {
                failure = QString::fromUtf8(error.what());
            }
            // writeToSlot() returns a write failure a single time, so later batches of a failed
            // file don't call the handler again.
            if (failure && self->m_onFailure)
                self->m_onFailure(*failure);
        }
        // Lets the next append() start a new pump; without this, later samples would stay in
        // m_pending until the finish.
        self->m_pumping = false;
    }

    std::shared_ptr<SerialExecutor> m_queue;
    std::shared_ptr<WriterSlot> m_slot;
    FailureHandler m_onFailure;
    // Samples accepted but not yet handed to the queue. Touched on the GUI side, while the batches
    // moved out of it belong to their jobs.
    std::vector<float> m_pending;
    bool m_pumping = false;
    bool m_isFinishing = false;
    bool m_timelinePaused = false;
};

// One recording from its start to its end. The stream is declared after the sample sink and is
// therefore destroyed before it when a session is simply dropped.
struct Recorder::Session {
    // Compared with the id captured by stream events and awaiting starts, to tell this recording
    // from one that has replaced it.
    quint64 id = 0;
    // The explicit-device path ("capture session"); otherwise the default input.
    bool explicitDevice = false;
    AudioInputTap::Input input;
    // The file actually written, which may be the WAV fallback. It is copied out of the session
    // before an await that may end it, so the file can still be removed.
    QString path;
    std::shared_ptr<AudioSampleBufferDelegate> sampleBufferDelegate;
    std::unique_ptr<AudioInputTap::Stream> stream;
    // Not owned, and set for default-input recordings. It stays null on the explicit-device path,
    // where the owner learns of a break through onCaptureSessionInterrupted.
    AudioRecorderDelegate* delegate = nullptr;
    // False while the start is still waiting for the stream. Until it is true, an ended stream is
    // settled by that wait and not by the interruption handler.
    bool observersInstalled = false;
};

// The outcome of making a writer, carried as a value so that callers can try a fallback format.
// The exception is kept beside its text so it can be rethrown unchanged.
struct Recorder::WriterAttempt {
    std::unique_ptr<AudioFileWriter> writer;
    std::exception_ptr failure;
    QString error;
    // The encoder refused the format (the platform's "writer input").
    bool encoderRefused = false;
};

namespace {

// What a failed writer start reports: an encoder that refused the format
// fails the start as such, a writer that could not be made at all with its
// own error.
template <typename Attempt>
QString startFailureText(const Attempt& attempt) {
    return attempt.encoderRefused ? RecorderError::caseName(RecorderError::Kind::couldNotStartRecording)
                                  : attempt.error;
}

} // namespace

Recorder::Recorder(Services services)
    : m_permission(services.permission), m_microphones(services.microphones), m_levelMonitor(services.levelMonitor),
      m_devices(services.devices), m_tap(services.tap), m_writers(services.writers),
      m_temporaryFolders(services.temporaryFolders), m_clock(services.clock), m_timers(services.timers),
      m_audioQueue(std::make_shared<SerialExecutor>(u"com.murmurscribe.recorder.audio"_s)) {}

Recorder::~Recorder() {
    // Streams first, so no block arrives for a writer that is going.
    m_session.reset();
    // Whoever waits for a start learns that the recorder went.
    endStartInFlight();
}

// Returns once no start is running, and throws CancelledError if the recorder is gone, so a caller
// may use members right after awaiting it.
QCoro::Task<> Recorder::waitForStartInFlight() {
    QPointer<Recorder> self(this);
    // A loop, because one ended start wakes all its waiters. If two starts were waiting, the first
    // to resume sets the flag again and the second has to wait for another round.
    while (self && m_startInFlight) {
        auto ended = std::make_shared<OneShotResult<void>>();
        m_startWaiters.push_back(ended);
        QObject anchor;
        co_await ended->wait(anchor);
    }
    if (!self)
        throw CancelledError();
}

// The flag is cleared before the waiters are resolved, since a resumed one tests it again. The
// list is swapped out first, so a waiter that re-enters it does not change the vector being
// walked.
void Recorder::endStartInFlight() {
    m_startInFlight = false;
    for (const std::shared_ptr<OneShotResult<void>>& waiter : std::exchange(m_startWaiters, {}))
        waiter->resolve();
}

bool Recorder::isUsingCaptureSession() const {
    return m_session && m_session->explicitDevice;
}

// Gives nullopt when there is no default input (id 0) or its rate is not above zero; the callers
// then use kFallbackSampleRate.
std::optional<double> Recorder::defaultInputSampleRate() const {
    const AudioDeviceSnapshot snapshot = m_devices.snapshot();
    const AudioDeviceId id = snapshot.defaultInputId();
    if (id == 0) {
        logLine(u"Recorder: Could not get default input device");
        return std::nullopt;
    }
    const AudioDeviceInfo* device = snapshot.source(id);
    if (device && device->sampleRate > 0) {
        logLine(u"Recorder: Default input device sample rate: "_s + doubleDescription(device->sampleRate) + u" Hz"_s);
        return device->sampleRate;
    }
    logLine(u"Recorder: Could not get sample rate for device %1"_s.arg(id));
    return std::nullopt;
}

// Looks for the device by uid first and then by name, ignoring case. Entries without a positive
// rate are passed over in both rounds, so a uid match that reports 0 Hz can still get its rate
// from a namesake.
std::optional<double> Recorder::nativeSampleRate(const AudioDeviceInfo& device) const {
    const AudioDeviceSnapshot snapshot = m_devices.snapshot();
    if (!snapshot.reachable) {
        logLine(u"Recorder: Could not get audio devices list");
        return std::nullopt;
    }
    std::vector<AudioDeviceInfo> all = snapshot.sources;
    // Sources stand before sinks, so when an input and an output share a name, the input's rate is
    // found first.
    all.insert(all.end(), snapshot.sinks.begin(), snapshot.sinks.end());
    for (const AudioDeviceInfo& candidate : all) {
        if (candidate.uid == device.uid && candidate.sampleRate > 0)
            return candidate.sampleRate;
    }
    const QString wanted = device.name.toLower();
    for (const AudioDeviceInfo& candidate : all) {
        if (candidate.name.toLower() == wanted && candidate.sampleRate > 0) {
            logLine(u"Recorder: Found device by name match: '%1'"_s.arg(redactedPathsInText(candidate.name)));
            return candidate.sampleRate;
        }
    }
    logLine(u"Recorder: Could not find AudioDeviceID for '%1' (UID: %2)"_s.arg(redactedPathsInText(device.name),
                                                                                redactedPathsInText(device.uid)));
    return std::nullopt;
}

// Picks the rate for both the stream and the file of an explicit device. A fractional rate is cut
// off, not rounded: 44099.9 would give 44099.
int Recorder::configureAudioOutput(const AudioDeviceInfo& device) const {
    int rate = int(kFallbackSampleRate);
    if (const std::optional<double> native = nativeSampleRate(device)) {
        rate = int(*native);
        logLine(u"Recorder: 🎤 Device '%1' native sample rate: %2 Hz"_s.arg(redactedPathsInText(device.name)).arg(rate));
    } else {
        logLine(u"Recorder: ⚠️ Could not query native sample rate, using 48kHz fallback");
    }
    logLine(u"Recorder: ✅ Audio output configured: %1 Hz mono 16-bit PCM"_s.arg(rate));
    return rate;
}

// Makes the writer on the audio queue, behind any writes still pending there. An
// AudioFileWriteError comes back inside the attempt; other exceptions are not turned into one.
QCoro::Task<Recorder::WriterAttempt> Recorder::tryCreateWriter(QString path, AudioFileSpec spec) {
    auto job = [&writers = m_writers, path, spec] {
        WriterAttempt attempt;
        try {
            attempt.writer = writers.create(path, spec);
        } catch (const AudioFileWriteError& error) {
            attempt.failure = std::current_exception();
            attempt.error = error.logDetail();
            attempt.encoderRefused = error.kind() == AudioFileWriteError::Kind::encoder;
        }
        return attempt;
    };
    // A local reference keeps the queue alive through the await, even if the recorder goes
    // meanwhile.
    const std::shared_ptr<SerialExecutor> queue = m_audioQueue;
    co_return co_await queue->run(std::move(job));
}

// The session must already have its sample sink: the consumer captures it here, and one set later
// would get no audio. On refusal the session's stream stays null and the caller cleans up.
bool Recorder::openStream(Session& session, AudioInputTap::Events events) {
    AudioInputTap::Options options;
    options.blockFrames = kBlockFrames;
    options.ringBlocks = kRingBlocks;
    options.streamName = kRecordingStreamName.toString();
    // Weak, so the stream does not prolong the sink's life; a block that arrives after the sink
    // has gone is dropped.
    const std::weak_ptr<AudioSampleBufferDelegate> sink = session.sampleBufferDelegate;
    auto consumer = [sink](const float* samples, int frames) {
        if (const auto delegate = sink.lock())
            delegate->append(samples, frames);
    };
    try {
        session.stream = m_tap.open(session.input, options, std::move(consumer), std::move(events));
        return true;
    } catch (const AudioInputTapError& error) {
        logLine(u"Recorder", u"record stream refused device=%1 detail=%2"_s.arg(session.input.serverName,
                                                                                error.logDetail()));
        return false;
    }
}

// Makes a session with a fresh id, the first being 1, but does not install it. The default-input
// path puts it in m_session after its stream opened, the explicit path at once.
std::unique_ptr<Recorder::Session> Recorder::newSession(bool explicitDevice, AudioInputTap::Input input) {
    auto session = std::make_unique<Session>();
    session->id = ++m_sessionCount;
    session->explicitDevice = explicitDevice;
    session->input = std::move(input);
    return session;
}

// Builds the callbacks of one stream. A null "started" means that nobody waits for the start, as
// on the default input; then just the end is reported.
AudioInputTap::Events Recorder::streamEvents(quint64 sessionId, std::shared_ptr<OneShotResult<bool>> started) {
    QPointer<Recorder> self(this);
    AudioInputTap::Events events;
    if (started)
        events.started = [started] { started->resolve(true); };
    // The waiting start is settled before the recorder is told. The recorder is held by a QPointer
    // because the stream's event may come after it has gone.
    events.ended = [self, sessionId, started](const QString& detail) {
        if (started)
            started->resolve(false);
        if (self)
            self->onStreamEnded(sessionId, detail);
    };
    return events;
}

void Recorder::onStreamEnded(quint64 sessionId, const QString& detail) {
    // An event of a recording that has been stopped or replaced must not end the current one.
    if (!m_session || m_session->id != sessionId)
        return;
    QPointer<Recorder> self(this);
    if (m_session->explicitDevice) {
        // During the start the start wait settles it.
        if (!m_session->observersInstalled)
            return;
        logLine(u"Recorder: Capture session runtime error: "_s + (detail.isEmpty() ? u"unknown"_s : detail));
        // Later, in a task of its own: the stream is still delivering this event.
        QMetaObject::invokeMethod(
            this, [self] { handleCaptureSessionFailure(self); }, Qt::QueuedConnection);
        return;
    }
    // Posted for the same reason as above. The id travels along because another recording may have
    // begun by the time the call runs.
    QMetaObject::invokeMethod(
        this, [self, sessionId, detail] { handleDefaultInputEnd(self, sessionId, detail); }, Qt::QueuedConnection);
}

// Static, with the recorder passed as a QPointer, so the task can outlive the recorder. A stop
// that came first leaves no capture session, and then the handler is not called.
QCoro::Task<> Recorder::handleCaptureSessionFailure(QPointer<Recorder> self) {
    if (!self || !self->isUsingCaptureSession())
        co_return;
    try {
        co_await self->cleanupCaptureSession();
    } catch (const std::exception& error) {
        // A failed tear-down is logged and swallowed, so the owner still hears of the
        // interruption.
        logLine(u"Recorder", u"tear-down failed: "_s + QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return;
    // Taken out before the call, so it fires once per assignment; the handler itself may install a
    // new one without that being wiped.
    if (const std::function<void()> handler = std::exchange(self->onCaptureSessionInterrupted, {}))
        handler();
}

QCoro::Task<> Recorder::handleDefaultInputEnd(QPointer<Recorder> self, quint64 sessionId, QString detail) {
    if (!self || !self->m_session || self->m_session->id != sessionId)
        co_return;
    logLine(u"Recorder: Default input recording ended: "_s + (detail.isEmpty() ? u"unknown"_s : detail));
    try {
        // False marks an end the owner did not ask for, so the delegate is told "not successfully"
        // even if the file was finished well.
        co_await self->finishDefaultInputRecording(false);
    } catch (const std::exception& error) {
        logLine(u"Recorder", u"finish failed: "_s + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<std::optional<QString>> Recorder::endSession(std::unique_ptr<Session> session) {
    // The stream goes before the file is finished, so no block arrives behind the last samples.
    session->stream.reset();
    if (!session->sampleBufferDelegate)
        co_return std::nullopt;
    const std::shared_ptr<AudioSampleBufferDelegate> delegate = session->sampleBufferDelegate;
    co_return co_await delegate->finish();
}

// Ends a default-input recording and tells its delegate. With no such recording it does nothing,
// so a stop without a start passes quietly.
QCoro::Task<> Recorder::finishDefaultInputRecording(bool stoppedByOwner) {
    if (!m_session || m_session->explicitDevice)
        co_return;
    // Moved out before the await: if the input goes away while a stop is finishing the file, the
    // second call finds no session and the delegate is told once.
    std::unique_ptr<Session> session = std::move(m_session);
    m_activeRecordingURL.reset();
    AudioRecorderDelegate* const delegate = session->delegate;
    QPointer<Recorder> self(this);
    const std::optional<QString> failure = co_await endSession(std::move(session));
    if (!self || !delegate)
        co_return;
    // Success takes both a stop by the owner and a file without failure: a stop after a full-disk
    // write error still reports false.
    delegate->audioRecorderDidFinishRecording(stoppedByOwner && !failure);
}

QCoro::Task<> Recorder::endEarlierRecording() {
    if (m_session && !m_session->explicitDevice) {
        // Replaced without a stop, as a system recorder that is let go: its file is finished.
        std::unique_ptr<Session> earlier = std::move(m_session);
        m_activeRecordingURL.reset();
        // The earlier delegate gets no finished call here, though a new write failure during the
        // finish still reaches its error handler.
        co_await endSession(std::move(earlier));
    }
}

QCoro::Task<> Recorder::startRecording(QUrl toOutputFile, AudioRecorderDelegate& delegate, RecorderFormat format,
                                       std::stop_token stop) {
    // Checked before waiting, so an unauthorized call fails at once and does not hold up other
    // starts.
    if (!m_permission.isAuthorized()) {
        logLine(u"Recorder: Refusing to open microphone without current TCC authorization");
        throw RecorderError(RecorderError::Kind::couldNotStartRecording);
    }
    // One start at a time, and what comes meanwhile waits for it; the rate
    // and the selection are read once the earlier start has ended.
    QPointer<Recorder> self(this);
    // Nothing suspends between the end of this wait and the setting of the flag, so two starts
    // can't both pass.
    co_await waitForStartInFlight();
    m_startInFlight = true;
    // Runs on return and on exceptions alike; otherwise a failed start would leave later starts,
    // stops and pauses waiting.
    const auto ended = qScopeGuard([self] {
        if (self)
            self->endStartInFlight();
    });
    // The default-input settings' rate, read at every start.
    const double defaultRate = defaultInputSampleRate().value_or(kFallbackSampleRate);

    const std::optional<AudioDeviceInfo> device = m_microphones.captureDeviceForSelection();
    // No device is fine under the automatic choice, where the default input is used. With a
    // specific microphone selected it is an error, so the recording does not silently switch to
    // another input.
    if (m_microphones.selectedDeviceId() != AudioInputDevice::kAutomaticId && !device) {
        logLine(u"Recorder: Explicitly selected microphone is unavailable");
        throw RecorderError(RecorderError::Kind::deviceNotAvailable);
    }
    if (device) {
        std::exception_ptr failure;
        try {
            // The delegate is not passed on: this path reports a later break through
            // onCaptureSessionInterrupted instead.
            co_await startRecordingWithCaptureSession(toOutputFile, *device, format, stop);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            logLine(u"Recorder: Explicit microphone failed: "_s + describe(failure));
            // Rethrown as it was, so the caller sees the original error type and not a general
            // start failure.
            std::rethrow_exception(failure);
        }
        co_return;
    }
    co_await startDefaultInputRecording(toOutputFile, &delegate, format, defaultRate);
}

// One attempt on the default input with a writer already made. False means that no session was
// installed and that the file begun for the attempt was removed, so the caller may go on to a
// fallback.
QCoro::Task<bool> Recorder::tryDefaultInputRecording(QUrl file, AudioRecorderDelegate* delegate, AudioFileSpec spec,
                                                     WriterAttempt attempt) {
    const std::optional<AudioInputTap::Input> input = m_tap.defaultInput();
    if (!attempt.writer)
        co_return false;
    if (!input) {
        // The writer lets go of the file before it is removed.
        attempt.writer.reset();
        removeFileQuietly(file.toLocalFile());
        co_return false;
    }
    AudioInputTap::Input streamInput = *input;
    // The stream is asked for the file's own rate and channel count, so its samples fit the writer
    // without conversion here.
    streamInput.sampleRate = spec.sampleRate;
    streamInput.channelCount = spec.channels;
    std::unique_ptr<Session> session = newSession(false, streamInput);
    session->path = file.toLocalFile();
    session->delegate = delegate;
    QPointer<Recorder> self(this);
    // A write failure is forwarded while the recorder lives; after that the delegate may be gone
    // too and is left alone.
    session->sampleBufferDelegate = std::make_shared<AudioSampleBufferDelegate>(
        m_audioQueue, std::move(attempt.writer), [self, delegate](const QString& detail) {
            if (self && delegate)
                delegate->audioRecorderEncodeErrorDidOccur(detail);
        });
    if (!openStream(*session, streamEvents(session->id, nullptr))) {
        // What the failed attempt began is gone with it.
        const QString path = session->path;
        co_await endSession(std::move(session));
        removeFileQuietly(path);
        co_return false;
    }
    // Installed once the stream is open, so a refused attempt leaves the recorder without a
    // half-made session.
    m_session = std::move(session);
    m_activeRecordingURL = file;
    m_levelMonitor.setHasPermission(true);
    co_return true;
}

QCoro::Task<> Recorder::startDefaultInputRecording(QUrl toOutputFile, AudioRecorderDelegate* delegate,
                                                   RecorderFormat format, double sampleRate) {
    QPointer<Recorder> self(this);
    co_await endEarlierRecording();
    if (!self)
        throw CancelledError();
    const bool aac = format == RecorderFormat::aac;
    // Cut to whole hertz, as the file spec takes an int.
    const int rate = int(sampleRate);
    const AudioFileSpec spec {aac ? AudioFileFormat::m4aAac : AudioFileFormat::wavPcm16, rate, 1, aac ? kAACBitRate : 0};

    WriterAttempt attempt = co_await tryCreateWriter(toOutputFile.toLocalFile(), spec);
    if (!self)
        throw CancelledError();
    // Worked out before the attempt is moved into the call below. If a writer exists, a later
    // failure must come from the input, so the general start error is named.
    const QString error = attempt.writer ? RecorderError::caseName(RecorderError::Kind::couldNotStartRecording) : attempt.error;
    if (co_await tryDefaultInputRecording(toOutputFile, delegate, spec, std::move(attempt)))
        co_return;
    if (!self)
        throw CancelledError();
    // WAV is already the fallback format, so there is nothing left to try.
    if (!aac) {
        logLine(u"Recorder: LPCM recording failed: "_s + error);
        throw RecorderError(RecorderError::Kind::couldNotStartRecording);
    }

    const QUrl fallback = withExtension(toOutputFile, u"wav"_s);
    logLine(u"Recorder: AAC failed (%1), falling back to LPCM → %2"_s.arg(error, fallback.fileName()));
    const AudioFileSpec pcm {AudioFileFormat::wavPcm16, rate, 1, 0};
    WriterAttempt fallbackAttempt = co_await tryCreateWriter(fallback.toLocalFile(), pcm);
    if (!self)
        throw CancelledError();
    if (!fallbackAttempt.writer)
        std::rethrow_exception(fallbackAttempt.failure);
    if (co_await tryDefaultInputRecording(fallback, delegate, pcm, std::move(fallbackAttempt)))
        co_return;
    logLine(u"Recorder: LPCM fallback also failed");
    throw RecorderError(RecorderError::Kind::couldNotStartRecording);
}

// Starts on the chosen device: ends earlier recordings, lets the device settle, checks that it is
// still there, makes the writer, then waits for the stream to run. The session is installed before
// the writer exists, so a tear-down during a later await can be noticed.
QCoro::Task<> Recorder::startRecordingWithCaptureSession(QUrl toOutputFile, AudioDeviceInfo device,
                                                         RecorderFormat format, std::stop_token stop) {
    QPointer<Recorder> self(this);
    // If this closes a session it also renews m_lastSessionCleanupTime, so the delay below counts
    // from that closing.
    co_await cleanupCaptureSession();
    if (!self)
        throw CancelledError();
    co_await endEarlierRecording();
    if (!self)
        throw CancelledError();

    if (m_lastSessionCleanupTime) {
        // A clock that went backwards counts as no time passed.
        const double elapsed = std::max(0.0, m_clock.monotonicSeconds() - *m_lastSessionCleanupTime);
        if (elapsed < kAudioSubsystemReleaseDelay) {
            // Waits for what is left of the delay. If the delay were 0.25 s and 0.1 s had passed,
            // the wait would be 0.15 s, logged as 150 ms with 100 ms elapsed.
            const double wait = kAudioSubsystemReleaseDelay - elapsed;
            co_await sleepOnSuspendingClock(AwakeClock {m_clock, m_timers}, wait, stop);
            if (!self)
                throw CancelledError();
            logLine(u"Recorder: Waited %1ms for audio subsystem (elapsed: %2ms)"_s.arg(wholeMilliseconds(wait))
                        .arg(wholeMilliseconds(elapsed)));
        }
    }

    // The device may have gone since it was chosen.
    const AudioDeviceSnapshot snapshot = m_devices.snapshot();
    const AudioDeviceInfo* present = snapshot.source(device.id);
    // A monitor source carries what an output plays, not a microphone, so it is refused like a
    // missing device.
    if (!present || present->isMonitor || !present->isConnected) {
        logLine(u"Recorder: Failed to create audio input: "_s + RecorderError::caseName(RecorderError::Kind::deviceNotAvailable));
        throw RecorderError(RecorderError::Kind::deviceNotAvailable);
    }
    const int rate = configureAudioOutput(*present);
    const bool aac = format == RecorderFormat::aac;
    logLine(u"Recorder: 🎤 Device '%1' → %2 %3 Hz"_s.arg(redactedPathsInText(present->name), aac ? u"AAC"_s : u"LPCM"_s)
                .arg(rate));
    m_session = newSession(true, {present->id, present->serverName, present->name, double(rate), 1});
    const quint64 sessionId = m_session->id;
    // To be asked after each await from here on. It tests the QPointer before reading members
    // through "this", which would be invalid if the recorder had gone.
    const auto stillOurs = [this, self, sessionId] { return self && m_session && m_session->id == sessionId; };

    // The format asked for; AAC falls back to WAV beside the asked-for file.
    QUrl file = toOutputFile;
    std::unique_ptr<AudioFileWriter> writer;
    if (aac) {
        WriterAttempt attempt = co_await tryCreateWriter(file.toLocalFile(), {AudioFileFormat::m4aAac, rate, 1, kAACBitRate});
        if (!stillOurs()) {
            attempt.writer.reset();
            // No failure means the writer had been made and its file begun, so that file is
            // removed; the writer was released just above.
            if (attempt.failure == nullptr)
                removeFileQuietly(file.toLocalFile());
            throw RecorderError(RecorderError::Kind::couldNotStartRecording);
        }
        if (attempt.writer) {
            writer = std::move(attempt.writer);
        } else {
            if (attempt.encoderRefused)
                logLine(u"Recorder: ❌ Failed to create AAC writer input: "_s + attempt.error);
            logLine(u"Recorder: CaptureSession AAC failed (%1), falling back to LPCM/WAV"_s.arg(startFailureText(attempt)));
            file = withExtension(toOutputFile, u"wav"_s);
        }
    }
    // Reached for a WAV request and for AAC that could not be started; in the second case the file
    // name already ends in .wav.
    if (!writer) {
        WriterAttempt attempt = co_await tryCreateWriter(file.toLocalFile(), {AudioFileFormat::wavPcm16, rate, 1, 0});
        if (!stillOurs()) {
            attempt.writer.reset();
            if (attempt.failure == nullptr)
                removeFileQuietly(file.toLocalFile());
            throw RecorderError(RecorderError::Kind::couldNotStartRecording);
        }
        if (!attempt.writer) {
            if (attempt.encoderRefused)
                logLine(u"Recorder: ❌ Failed to create LPCM writer input: "_s + attempt.error);
            logLine((aac ? u"Recorder: CaptureSession LPCM fallback also failed: "_s
                         : u"Recorder: CaptureSession LPCM failed: "_s)
                    + startFailureText(attempt));
            // Takes the installed session away again. It has no sink yet, so there is no file to
            // finish.
            co_await cleanupCaptureSession();
            throw RecorderError(RecorderError::Kind::couldNotStartRecording);
        }
        writer = std::move(attempt.writer);
    }

    m_session->path = file.toLocalFile();
    // No failure handler is given: a write failure on this path is kept in the slot and logged
    // when the session is cleaned up.
    m_session->sampleBufferDelegate = std::make_shared<AudioSampleBufferDelegate>(m_audioQueue, std::move(writer),
                                                                                  nullptr);
    m_activeRecordingURL = file;
    // Copied because the session may be torn down during the wait.
    const QString path = m_session->path;
    const bool running = co_await startSessionAndWait(sessionId);
    if (!stillOurs()) {
        // Torn down during the wait: the start did not happen, nor does its file.
        removeFileQuietly(path);
        throw RecorderError(RecorderError::Kind::couldNotStartRecording);
    }
    if (running) {
        m_levelMonitor.setHasPermission(true);
        // After this, an ended stream counts as an interruption and no longer as a failed start.
        installCaptureSessionObservers(*m_session);
        co_return;
    }
    // Finishes and closes the file first; it is removed afterwards, as a start that failed leaves
    // no recording.
    co_await cleanupCaptureSession();
    removeFileQuietly(path);
    throw RecorderError(RecorderError::Kind::deviceNotAvailable);
}

// Settled by whichever comes first: the stream reports its start (true), it ends (false), or the
// deadline passes and the answer is whether it is running then. A refused open gives false without
// waiting.
QCoro::Task<bool> Recorder::startSessionAndWait(quint64 sessionId) {
    auto started = std::make_shared<OneShotResult<bool>>();
    QObject anchor;
    if (!openStream(*m_session, streamEvents(sessionId, started)))
        co_return false;
    QPointer<Recorder> self(this);
    // A stream that never reports its start but runs by then counts as started.
    const auto onDeadline = [started, self, sessionId] {
        // The session is looked up again by id, since it may have been torn down or replaced
        // before the deadline.
        started->resolve(self && self->m_session && self->m_session->id == sessionId && self->m_session->stream
                         && self->m_session->stream->isRunning());
    };
    // Held in a local so that the timer lives as long as the wait.
    const std::unique_ptr<TimerSource::Timer> deadline = m_timers.singleShot(kSessionStartWait, &anchor, onDeadline);
    co_return co_await started->wait(anchor);
}

void Recorder::installCaptureSessionObservers(Session& session) {
    session.observersInstalled = true;
}

// Closes the device first and finishes the file after it. Without an explicit-device session it
// returns at once and leaves the cleanup time as it was.
QCoro::Task<> Recorder::cleanupCaptureSession() {
    if (!isUsingCaptureSession())
        co_return;
    std::unique_ptr<Session> session = std::move(m_session);
    m_activeRecordingURL.reset();
    session->stream.reset();
    // Noted before the file is finished, so the release delay of the next start runs from the
    // closing of the stream and not from the end of a slow write.
    m_lastSessionCleanupTime = m_clock.monotonicSeconds();
    logLine(u"Recorder: Stopped capture session and removed all inputs/outputs");
    if (!session->sampleBufferDelegate)
        co_return;
    const std::optional<QString> failure = co_await endSession(std::move(session));
    if (failure)
        logLine(u"Recorder: Asset writer failed with error: "_s + *failure);
    else
        logLine(u"Recorder: Finished writing audio file");
}

QCoro::Task<> Recorder::stopRecording() {
    // A stop during a start waits for it and then ends the recording it produced; returning early
    // would leave that recording running.
    co_await waitForStartInFlight();
    if (isUsingCaptureSession()) {
        co_await cleanupCaptureSession();
        co_return;
    }
    QPointer<Recorder> self(this);
    co_await finishDefaultInputRecording(true);
    if (self)
        m_activeRecordingURL.reset();
}

QCoro::Task<> Recorder::pauseRecording() {
    co_await waitForStartInFlight();
    if (m_session) {
        // The sink stops accepting before the stream is corked, so blocks still delivered around
        // the corking stay out of the file. Without a session, pausing does nothing.
        if (m_session->sampleBufferDelegate)
            m_session->sampleBufferDelegate->beginPause();
        if (m_session->stream)
            m_session->stream->setCorked(true);
    }
    co_return;
}

QCoro::Task<> Recorder::resumeRecording() {
    co_await waitForStartInFlight();
    if (m_session) {
        // The reverse order of the pause: the stream flows again, then the sink accepts. Audio
        // from the pause is not filled in, so the file continues right after the last sample
        // before it.
        if (m_session->stream)
            m_session->stream->setCorked(false);
        if (m_session->sampleBufferDelegate)
            m_session->sampleBufferDelegate->endPause();
    }
    co_return;
}

// Makes a throw-away writer and opens the default input for a moment, so both have been exercised
// before a real recording. Failures are logged or passed over, and m_session is not touched.
QCoro::Task<> Recorder::prewarm() {
    if (!m_permission.isAuthorized()) {
        logLine(u"Recorder: Skipping prewarm - microphone permission not yet granted");
        co_return;
    }
    const double rate = defaultInputSampleRate().value_or(kFallbackSampleRate);
    logLine(u"Recorder: Prewarm using device sample rate: "_s + doubleDescription(rate) + u" Hz"_s);

    QString path;
    QString folderFailure;
    try {
        path = m_temporaryFolders.folder(kTemporaryFolderName.toString()) + u"/prewarm_"_s + newUuidText()
               + u".wav"_s;
    } catch (const TemporaryFolderError& error) {
        folderFailure = error.logDetail();
    }
    if (path.isEmpty()) {
        logLine(u"Recorder: Pre-warm failed: "_s + folderFailure);
        co_return;
    }
    // Whatever happens below, the throw-away file goes.
    const FileRemoval removal(path);
    QPointer<Recorder> self(this);
    // Declared after the removal guard and so destroyed before it: on an early return the writer
    // is gone by the time the file is removed.
    WriterAttempt attempt = co_await tryCreateWriter(path, {AudioFileFormat::wavPcm16, int(rate), 1, 0});
    if (!self)
        co_return;
    if (!attempt.writer) {
        logLine(u"Recorder: Pre-warm failed: "_s + attempt.error);
        co_return;
    }
    // Opening a stream wakes the input; nothing is recorded.
    std::optional<AudioInputTap::Input> input = m_tap.defaultInput();
    std::unique_ptr<AudioInputTap::Stream> stream;
    if (input) {
        input->sampleRate = rate;
        input->channelCount = 1;
        AudioInputTap::Options options;
        options.blockFrames = kBlockFrames;
        options.streamName = kRecordingStreamName.toString();
        try {
            // The consumer discards its samples and no events are set, since the stream is closed
            // again within this call.
            stream = m_tap.open(*input, options, [](const float*, int) {}, {});
        } catch (const AudioInputTapError&) {
        }
    }
    if (!stream)
        co_return;
    logLine(u"Recorder: Pre-warmed audio hardware at "_s + doubleDescription(rate) + u" Hz successfully"_s);
    // Input first, then the writer, then its file; the guard repeats the removal when the scope
    // ends.
    stream.reset();
    attempt.writer.reset();
    removeFileQuietly(path);
    logLine(u"Recorder: Pre-warmed and released (hardware ready)");
}

// A fresh name per call, such as recording_<UUID>.m4a for AAC or .wav otherwise. The file is not
// created here, and a TemporaryFolderError from the folder lookup goes on to the caller.
QUrl newTemporaryRecordingURL(TemporaryFolders& folders, RecorderFormat format) {
    const QString folder = folders.folder(Recorder::kTemporaryFolderName.toString());
    return QUrl::fromLocalFile(folder + u"/recording_"_s + newUuidText()
                               + (format == RecorderFormat::aac ? u".m4a"_s : u".wav"_s));
}
