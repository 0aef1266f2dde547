/*
 * Drives the system audio capture through whole meetings with a scripted source, recording track
 * writers and a fake clock, and ends with one run through the real encoder. Buffers pushed into a
 * fake stream pass through the capture to the track writer, to the 16 kHz recovery copy and to the
 * owner's callbacks, which the fixture gathers in one locked record. A test runs start, play, a
 * reported stream end, restart and stop in that order, then compares the track, the copy on disk
 * and the record. Restart is legal only after the current stream has ended and before stop.
 * Timeouts in the fixture's tests pass only when the test advances the clock.
 */
#include "meeting/capture/SystemAudioStreamCapture.h"

#include "core/LinuxFileOps.h"
#include "core/PosixError.h"
#include "fakes/core/FakeClock.h"
#include "fakes/meeting/FakeSystemAudioSource.h"
#include "library/media/MediaFileProbe.h"
#include "library/media/MeetingTrackInspection.h"
#include "meeting/capture/MeetingCaptureErrors.h"
#include "platform/media/AudioFileWriter.h"
#include "platform/media/FfmpegAudioFileWriters.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <numbers>
#include <numeric>
#include <optional>
#include <stop_token>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double kCaptureRate = 48'000;
// 480 frames at 48000 a second make one 10 ms buffer, the unit in which play feeds streams and in
// which the tests count writes and events.
constexpr std::int64_t kCaptureSlice = 480;
const QString kCaptureOwnIdentifier = u"com.murmurscribe.Murmurscribe"_s;

// Track writers that keep the size of every write. A write can be scripted
// to fail, after storing its samples or before. Their records outlive the
// factory, since a timed-out teardown may still finish a track later.
class RecordingTrackWriters final : public AudioFileWriters {
public:
    // Held by shared pointer from both the writer and the factory, so a test can still read it
    // after the capture has let its writer go.
    struct Track {
        mutable std::mutex lock;
        QString path;
        AudioFileSpec spec;
        std::vector<std::int64_t> writes;
        std::int64_t frames = 0;
        bool finished = false;
        std::optional<std::size_t> failAtWrite;
        bool storeFailingWrite = false;
    };

    // Stays in force for every create until it is reset, unlike the write failure below, which
    // serves one track.
    std::optional<AudioFileWriteError::Kind> refusal;

    // The next track's script.
    void failAtWrite(std::size_t index, bool stored) {
        // The index counts stored writes from 0, so 100 lets a hundred writes through and fails
        // the one after them.
        std::lock_guard guard(m_lock);
        m_failAt = index;
        m_storeFailing = stored;
    }
    std::shared_ptr<Track> track(std::size_t index = 0) const {
        std::lock_guard guard(m_lock);
        // Null when no such track was made, for instance after a refused create.
        return index < m_tracks.size() ? m_tracks[index] : nullptr;
    }

    std::unique_ptr<AudioFileWriter> create(const QString& path, const AudioFileSpec& spec) override {
        if (refusal)
            throw AudioFileWriteError(*refusal, u"scripted refusal"_s);
        // Exclusive creation: a track file left at the path makes this throw. The file itself
        // stays empty, since the samples are only counted.
        QFile file(path);
        if (!file.open(QIODevice::NewOnly | QIODevice::WriteOnly))
            throw AudioFileWriteError(AudioFileWriteError::Kind::file, u"step=create errno=EEXIST"_s);
        auto track = std::make_shared<Track>();
        track->path = path;
        track->spec = spec;
        std::lock_guard guard(m_lock);
        // Taking the index out leaves the following track without a script. The stored flag may
        // stay, as it is looked at only when an index is set.
        track->failAtWrite = std::exchange(m_failAt, std::nullopt);
        track->storeFailingWrite = m_storeFailing;
        m_tracks.push_back(track);
        return std::make_unique<Writer>(track);
    }

private:
    class Writer final : public AudioFileWriter {
    public:
        explicit Writer(std::shared_ptr<Track> track) : m_track(std::move(track)) {}
        void write(std::span<const float> samples) override {
            std::lock_guard guard(m_track->lock);
            // Samples are interleaved, so 960 of them in stereo are 480 frames.
            const auto frames = std::int64_t(samples.size()) / m_track->spec.channels;
            // Compared with the number of writes stored so far. A failure that stores nothing
            // leaves that number unchanged, so every later write fails too; one that stores its
            // samples moves past the index and fails just once.
            const bool failing = m_track->failAtWrite && *m_track->failAtWrite == m_track->writes.size();
            if (!failing || m_track->storeFailingWrite) {
                m_track->writes.push_back(frames);
                m_track->frames += frames;
            }
            // Thrown after the bookkeeping, so a stored but failed write looks like samples that
            // reached the file before the error did.
            if (failing)
                throw AudioFileWriteError(AudioFileWriteError::Kind::file, u"step=write errno=ENOSPC"_s);
        }
        void finish() override {
            std::lock_guard guard(m_track->lock);
            m_track->finished = true;
        }
        qint64 framesWritten() const override {
            std::lock_guard guard(m_track->lock);
            return m_track->frames;
        }

    private:
        std::shared_ptr<Track> m_track;
    };

    mutable std::mutex m_lock;
    std::vector<std::shared_ptr<Track>> m_tracks;
    std::optional<std::size_t> m_failAt;
    bool m_storeFailing = false;
};

// What the capture told its owner, from the audio queue.
struct ObservedCapture {
    mutable std::mutex lock;
    std::vector<float> levels;
    std::vector<MediaTime> sessions;
    std::vector<std::size_t> sampleBlocks;
    std::vector<MeetingAudioTransportEvent> transport;
    std::vector<std::exception_ptr> stops;
    std::vector<double> pads;
    std::vector<QString> rejections;

    // Runs f under the lock and returns its result by value, so what a test gets is a copy that
    // later callbacks cannot change.
    template <typename F>
    auto read(F f) const {
        std::lock_guard guard(lock);
        return f(*this);
    }
    // Adds up the samples at 16 kHz handed to the owner, including the blocks of silence that fill
    // a restart gap.
    std::int64_t sampleCount() const {
        return read([](const ObservedCapture& o) {
            return std::accumulate(o.sampleBlocks.begin(), o.sampleBlocks.end(), std::int64_t(0),
                                   [](std::int64_t sum, std::size_t n) { return sum + std::int64_t(n); });
        });
    }
};

// Gives 0 when no stream error is found, so a test that expects a negative code also fails on an
// error of another type.
int capturedStreamCode(const std::exception_ptr& error) {
    int code = 0;
    visitError(error, [&](const std::exception& held) {
        if (const auto* stream = dynamic_cast<const SystemAudioStreamError*>(&held))
            code = stream->code();
    });
    return code;
}

// Empty both for no error and for an error of another type, so comparing with a kind also proves
// that the restart failed.
std::optional<SystemAudioRestartError::Kind> capturedRestartKind(const std::exception_ptr& error) {
    std::optional<SystemAudioRestartError::Kind> kind;
    visitError(error, [&](const std::exception& held) {
        if (const auto* restart = dynamic_cast<const SystemAudioRestartError*>(&held))
            kind = restart->kind();
    });
    return kind;
}

// Turns a task without a value into one with a result, to fit RunningTask<int>. An exception in
// the inner task passes through the co_await and comes out of result().
QCoro::Task<int> settledRestart(QCoro::Task<> task) {
    co_await std::move(task);
    co_return 0;
}

// Null means the task finished without throwing.
std::exception_ptr captureErrorOf(QCoro::Task<> task) {
    try {
        runTask(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// An unreadable file or a short header gives the highest 32-bit value instead of 0, because 0 is a
// real answer for a copy that has only its header.
quint32 recoveryCopyDataSize(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0xffffffffu;
    const QByteArray header = file.read(44);
    return header.size() == 44 ? qFromLittleEndian<quint32>(header.constData() + 40) : 0xffffffffu;
}

// The cases of a table script the fixture itself.
class SystemAudioStreamCaptureTest : public ::testing::Test {
public:
    SystemAudioStreamCaptureTest() {
        // The callbacks are in place before any start, so the first event of a session is not
        // missed, and each of them appends under the record's lock.
        capture.onAudioLevel = [this](float level) { record([&](ObservedCapture& o) { o.levels.push_back(level); }); };
        capture.onSessionStarted = [this](const MediaTime& at) { record([&](ObservedCapture& o) { o.sessions.push_back(at); }); };
        capture.onRawSamples = [this](const std::vector<float>& samples) {
            record([&](ObservedCapture& o) { o.sampleBlocks.push_back(samples.size()); });
        };
        capture.onTransportEvent = [this](const MeetingAudioTransportEvent& event) {
            record([&](ObservedCapture& o) { o.transport.push_back(event); });
        };
        capture.onStreamStopped = [this](std::exception_ptr error) { record([&](ObservedCapture& o) { o.stops.push_back(error); }); };
        capture.onSilencePadded = [this](double seconds) { record([&](ObservedCapture& o) { o.pads.push_back(seconds); }); };
        capture.onTimelineRejected = [this](const QString& reason) {
            record([&](ObservedCapture& o) { o.rejections.push_back(reason); });
        };
    }

    // The writing counterpart of ObservedCapture::read. It must not be called from inside a read,
    // since the mutex is not recursive.
    template <typename F>
    void record(F f) {
        std::lock_guard guard(seen.lock);
        f(seen);
    }

    void start() { runTask(capture.start(trackPath)); }

    // `seconds` of 10 ms buffers from `stream`, from `pts` on, arriving as
    // they would in real time; the next buffer's stamp.
    double play(FakeSystemAudioStream& stream, double pts, double seconds, float value = 0.25f) {
        // Whole buffers only, rounded to the nearest: 0.5 s is 0.5 × 48000 / 480 = 50 buffers.
        const auto slices = std::int64_t(std::llround(seconds * kCaptureRate / double(kCaptureSlice)));
        // Stamps are counted in whole frames and turned into seconds only at the end, so long runs
        // do not gather rounding errors.
        auto frame = std::int64_t(std::llround(pts * kCaptureRate));
        // A buffer arrives when its last frame has been played: the one stamped 0 arrives at 500 +
        // 480 / 48000 = 500.01.
        for (std::int64_t i = 0; i < slices; ++i, frame += kCaptureSlice)
            stream.pushConstant(MediaTime::make(frame, 48'000), kCaptureSlice, kCaptureRate, 2, value,
                                arrivalBase + double(frame + kCaptureSlice) / kCaptureRate);
        // Passing this to the next play continues without a gap; adding seconds to it makes a gap
        // of that length.
        return double(frame) / kCaptureRate;
    }

    QCoro::Task<> restart(std::stop_token cancel = {}) { return capture.restartStream(cancel); }

    TempDir folder;
    const QString trackPath = folder.file(u"system.m4a"_s);
    const QString recoveryPath = folder.file(u"system-recovery.wav"_s);
    // The source, the writers and the clock are declared before the capture because it is built
    // with them. Members are destroyed in reverse order, so they are still alive when the capture
    // goes.
    FakeSystemAudioSource source;
    RecordingTrackWriters writers;
    FakeClock clock;
    // Arrival stamps run with the stream's own: a restart's gap is real time.
    double arrivalBase = 500;
    // Pads never give up for want of room, however slow the machine.
    SystemAudioStreamCapture capture {source, writers, LinuxFileOps::shared(), kCaptureOwnIdentifier, clock, clock,
                                      SystemAudioStreamCapture::Timing {600, 10, 5}};
    ObservedCapture seen;
};

} // namespace

TEST_F(SystemAudioStreamCaptureTest, streamsFollowTheFirstOutputAndLeaveOutTheProgramsOwnSound) {
    source.content.displays = {u"speakers"_s, u"headset"_s};
    // The program's identifier appears twice with another application in between, so an exclusion
    // that stopped at the first match would miss 13.
    source.content.applications = {{kCaptureOwnIdentifier, 11}, {u"org.mozilla.firefox"_s, 12}, {kCaptureOwnIdentifier, 13}};
    start();
    const SystemAudioStreamSetup setup = source.latest()->setup();
    // The first display in the list is the one followed, even when there are others.
    EXPECT_EQ(setup.display, u"speakers"_s);
    const QList<SystemAudioApplication> own = {{kCaptureOwnIdentifier, 11}, {kCaptureOwnIdentifier, 13}};
    EXPECT_EQ(setup.excludedApplications, own);
    EXPECT_EQ(setup.sampleRate, 48'000);
    EXPECT_EQ(setup.channels, 2);
    EXPECT_TRUE(setup.excludesCurrentProcessAudio);
    EXPECT_TRUE(SystemAudioStreamCapture::makeStreamSetup(source.content, QString()).excludedApplications.isEmpty());
    EXPECT_EQ(source.latest()->startCalls(), 1);
    EXPECT_TRUE(source.latest()->hasOutput());
    EXPECT_EQ(writers.track()->spec, (AudioFileSpec {AudioFileFormat::m4aAac, 48'000, 2, 192'000}));
    // The copy lies next to the track under a fixed name, which is why two meetings cannot share a
    // folder.
    EXPECT_EQ(capture.recoveryAudioFilePath(), recoveryPath);
    EXPECT_TRUE(runTask(capture.stop()));
}

TEST_F(SystemAudioStreamCaptureTest, startFailuresReachTheOwnerAsTheyCame) {
    struct Case {
        const char* name;
        std::function<void(SystemAudioStreamCaptureTest&)> script;
        std::function<void(const std::exception_ptr&)> check;
        // Whether the recovery copy already exists when start fails. The cases show the order
        // inside start: look up the outputs, create the copy, create the track, start the stream.
        bool filesMade;
    };
    // Builds a check that passes only for a CaptureError of the given kind; on a mismatch the
    // error's log text is printed.
    const auto captureKind = [](CaptureError::Kind kind) {
        return [kind](const std::exception_ptr& error) {
            bool matched = false;
            visitError(error, [&](const std::exception& held) {
                const auto* capture = dynamic_cast<const CaptureError*>(&held);
                matched = capture && capture->kind() == kind;
            });
            EXPECT_TRUE(matched) << errorLogValue(error).toStdString();
        };
    };
    // A missing output and a refused encoder become CaptureErrors, while errors from the server,
    // the file or the stream's start keep their own type and code.
    const Case cases[] = {
        {"no output", [](auto& t) { t.source.content.displays.clear(); },
         captureKind(CaptureError::Kind::noDisplayAvailable), false},
        {"no server",
         [](auto& t) { t.source.contentError = std::make_exception_ptr(SystemAudioStreamError(-3811, u"down"_s)); },
         [](const std::exception_ptr& e) { EXPECT_EQ(capturedStreamCode(e), -3811); }, false},
        {"encoder refuses the format", [](auto& t) { t.writers.refusal = AudioFileWriteError::Kind::encoder; },
         captureKind(CaptureError::Kind::audioFileCreationFailed), true},
        {"track file cannot be made", [](auto& t) { t.writers.refusal = AudioFileWriteError::Kind::file; },
         [](const std::exception_ptr& e) {
             bool isFileError = false;
             visitError(e, [&](const std::exception& held) {
                 isFileError = dynamic_cast<const AudioFileWriteError*>(&held) != nullptr;
             });
             EXPECT_TRUE(isFileError);
         },
         true},
        {"stream start refused",
         [](auto& t) {
             t.source.onMakeStream = [](FakeSystemAudioStream& stream) {
                 stream.startError = std::make_exception_ptr(SystemAudioStreamError(-3801, u"denied"_s));
             };
         },
         [](const std::exception_ptr& e) { EXPECT_EQ(capturedStreamCode(e), -3801); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SystemAudioStreamCaptureTest& t = *this;
        // The cases share one fixture and one capture, so every script is undone before the next
        // case sets its own.
        source.contentError = nullptr;
        source.onMakeStream = {};
        source.content.displays = {u"speakers"_s};
        writers.refusal.reset();
        c.script(t);
        const std::exception_ptr error = captureErrorOf(capture.start(trackPath));
        ASSERT_TRUE(error);
        c.check(error);
        EXPECT_EQ(QFile::exists(recoveryPath), c.filesMade);
        // The owner cleans up after a failed start.
        runTask(capture.stop());
        // Here the copy was made by this very start, so the discard may delete it. Without that,
        // the next case would fail on an existing copy before reaching its own error.
        capture.discardRecoveryFile();
        QFile::remove(trackPath);
        EXPECT_FALSE(QFile::exists(recoveryPath));
        EXPECT_EQ(capture.recoveryAudioFilePath(), std::nullopt);
    }
}

// A copy left by an earlier meeting blocks the start, and the owner's
// discard after that failure must not delete it.
TEST_F(SystemAudioStreamCaptureTest, anExistingRecoveryCopyFailsTheStartAndSurvivesTheDiscard) {
    // A complete first meeting leaves its copy behind on purpose.
    start();
    EXPECT_TRUE(runTask(capture.stop()));
    // With the track gone, the leftover copy is the only thing that can still block the second
    // start.
    QFile::remove(trackPath);
    const std::exception_ptr error = captureErrorOf(capture.start(trackPath));
    bool exists = false;
    visitError(error, [&](const std::exception& held) {
        const auto* posix = dynamic_cast<const PosixError*>(&held);
        exists = posix && posix->errorNumber() == EEXIST;
    });
    EXPECT_TRUE(exists);
    runTask(capture.stop());
    // The capture must delete only a copy that it created itself. The failed start created none,
    // so the earlier meeting's file has to stay.
    capture.discardRecoveryFile();
    EXPECT_TRUE(QFile::exists(recoveryPath));
}

TEST_F(SystemAudioStreamCaptureTest, acceptedBuffersReachTheTrackTheCopyAndTheOwner) {
    LogCapture log;
    start();
    FakeSystemAudioStream& stream = *source.latest();
    // One second from 1.0 s on is 100 buffers, and starting away from zero shows that stamps are
    // passed on rather than counted from the start.
    play(stream, 1.0, 1.0, 0.5f);
    const std::vector<MeetingAudioTransportEvent> transport = seen.read([](const ObservedCapture& o) { return o.transport; });
    ASSERT_EQ(transport.size(), 100u);
    std::int64_t normalized = 0;
    for (std::size_t i = 0; i < transport.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(transport[i].sourceStartSeconds, 1.0 + double(i) * 0.01);
        EXPECT_DOUBLE_EQ(transport[i].sourceDurationSeconds, 0.01);
        EXPECT_TRUE(transport[i].writerAccepted);
        // The fake clock is not advanced here, so all callbacks carry the same uptime.
        EXPECT_DOUBLE_EQ(transport[i].callbackUptime, clock.monotonicSeconds());
        normalized += transport[i].normalizedSampleCount;
    }
    // A little under 16000 is normal, as the resampling filter still holds the last few
    // milliseconds back.
    EXPECT_NEAR(double(normalized), 16'000, 40);
    EXPECT_EQ(seen.sampleCount(), normalized);
    // The session starts at the stamp of the first accepted buffer: 48000 / 48000 = 1 s.
    EXPECT_EQ(seen.read([](const ObservedCapture& o) { return o.sessions; }), std::vector<MediaTime> {MediaTime::make(48'000, 48'000)});
    EXPECT_TRUE(log.contains(u"[SystemAudio] Session started at 1.00s"_s));
    EXPECT_TRUE(log.contains(u"[SystemAudio] 🎵 Samples: 1 (t=1.00s)"_s));
    const std::vector<float> levels = seen.read([](const ObservedCapture& o) { return o.levels; });
    ASSERT_EQ(levels.size(), 100u);
    EXPECT_FLOAT_EQ(levels.front(), 0.5f);

    EXPECT_TRUE(runTask(capture.stop()));
    EXPECT_TRUE(writers.track()->finished);
    EXPECT_EQ(writers.track()->frames, 48'000);
    // Two bytes a sample, and the file length below must agree, so the copy holds neither more nor
    // less than the owner was given.
    EXPECT_EQ(recoveryCopyDataSize(recoveryPath), quint32(2 * normalized));
    EXPECT_EQ(QFile(recoveryPath).size(), 44 + 2 * normalized);
}

// Before a restart is adopted the old stream is still the accepted one; once
// it is, the old stream's late buffers go nowhere.
TEST_F(SystemAudioStreamCaptureTest, onlyTheAcceptedStreamsBuffersAreTaken) {
    LogCapture log;
    start();
    const std::shared_ptr<FakeSystemAudioStream> first = source.latest();
    // The first stream ends at 0.5 s, and the second one is later played from that same stamp, so
    // no gap has to be filled.
    double next = play(*first, 0, 0.5);
    first->reportStop(SystemAudioStreamError::connectionLost);
    ASSERT_EQ(seen.read([](const ObservedCapture& o) { return o.stops.size(); }), 1u);
    EXPECT_EQ(capturedStreamCode(seen.read([](const ObservedCapture& o) { return o.stops.front(); })), -3805);

    // A start that hangs keeps open the moment in which the new stream exists and delivers but has
    // not been adopted.
    source.onMakeStream = [](FakeSystemAudioStream& stream) { stream.startHangs = true; };
    RunningTask<int> restarting(settledRestart(restart()));
    // Waiting for the start call makes sure that the buffers below really fall into that moment.
    ASSERT_TRUE(spinUntil([&] { return source.streams().size() == 2 && source.latest()->startCalls() == 1; }));
    const std::shared_ptr<FakeSystemAudioStream> second = source.latest();
    const std::size_t before = seen.read([](const ObservedCapture& o) { return o.transport.size(); });
    // These come from a stream that is not yet accepted and must be dropped, otherwise the same
    // stamps would be written twice further down.
    play(*second, next, 0.1);
    EXPECT_EQ(seen.read([](const ObservedCapture& o) { return o.transport.size(); }), before);

    second->releaseStart();
    ASSERT_TRUE(spinUntil([&] { return restarting.done(); }));
    restarting.result();
    EXPECT_TRUE(log.contains(u"[SystemAudio] 🔁 Stream restarted into the same track"_s));
    // The roles are now swapped: the old stream is the one whose buffers are ignored.
    play(*first, next, 0.1);
    EXPECT_EQ(seen.read([](const ObservedCapture& o) { return o.transport.size(); }), before);
    play(*second, next, 0.1);
    EXPECT_EQ(seen.read([](const ObservedCapture& o) { return o.transport.size(); }), before + 10);
    EXPECT_TRUE(runTask(capture.stop()));
    // 0.5 s from the first stream and 0.1 s from the second make 28800 frames; both dropped
    // stretches leave nothing in the track.
    EXPECT_EQ(writers.track()->frames, 48'000 * 6 / 10);
}

TEST_F(SystemAudioStreamCaptureTest, aBufferWithoutDurationIsTimedByItsSamples) {
    start();
    FakeSystemAudioStream& stream = *source.latest();
    play(stream, 0, 0.2);
    // An invalid duration and a duration of zero are treated alike.
    for (const MediaTime& duration : {MediaTime::invalidTime(), MediaTime::make(0, 48'000)}) {
        stream.pushConstant(MediaTime::make(9'600, 48'000), kCaptureSlice, kCaptureRate, 2, 0.1f, arrivalBase + 0.21, duration);
        const MeetingAudioTransportEvent event = seen.read([](const ObservedCapture& o) { return o.transport.back(); });
        ASSERT_GT(event.normalizedSampleCount, 0);
        // The length comes from the samples at 16 kHz, so 160 of them would count as 0.01 s. The
        // count varies with what the filter holds back, hence the check against the event's own
        // number.
        EXPECT_DOUBLE_EQ(event.sourceDurationSeconds, double(event.normalizedSampleCount) / 16'000);
    }
    runTask(capture.stop());
}

TEST_F(SystemAudioStreamCaptureTest, invalidBuffersAreIgnored) {
    start();
    FakeSystemAudioStream& stream = *source.latest();
    const std::vector<float> values(960, 0.5f);
    // In order: no frames, no channels, and 100 values where 480 × 2 = 960 are announced. Reading
    // the last one by its frame count would run past its data.
    const SystemAudioBuffer invalid[] = {
        {MediaTime::make(0, 48'000), MediaTime::make(480, 48'000), kCaptureRate, 2, 0, {}},
        {MediaTime::make(0, 48'000), MediaTime::make(480, 48'000), kCaptureRate, 0, 480, values},
        {MediaTime::make(0, 48'000), MediaTime::make(480, 48'000), kCaptureRate, 2, 480,
         std::span<const float>(values).first(100)},
    };
    for (const SystemAudioBuffer& buffer : invalid)
        stream.push(buffer, arrivalBase);
    // A refused buffer must not start the session either, or the track would begin at a stamp for
    // which it has no sound.
    EXPECT_TRUE(seen.read([](const ObservedCapture& o) { return o.transport.empty() && o.sessions.empty(); }));
    // The first valid buffer still starts the session at its own time.
    stream.pushConstant(MediaTime::make(4'800, 48'000), kCaptureSlice, kCaptureRate, 2, 0.5f, arrivalBase + 0.11);
    EXPECT_EQ(seen.read([](const ObservedCapture& o) { return o.sessions; }),
              std::vector<MediaTime> {MediaTime::make(4'800, 48'000)});
    EXPECT_TRUE(runTask(capture.stop()));
}

// 44.1 kHz reaches the copy and the owner at 16 kHz, by count; the AAC
// track takes only its own rate and counts the buffers as not taken.
TEST_F(SystemAudioStreamCaptureTest, otherRatesReachTheCopyAtSixteenKilohertz) {
    start();
    FakeSystemAudioStream& stream = *source.latest();
    for (int i = 0; i < 100; ++i)
        stream.pushConstant(MediaTime::make(i * 441, 44'100), 441, 44'100, 2, 0.2f, arrivalBase + i * 0.01);
    const std::vector<MeetingAudioTransportEvent> transport = seen.read([](const ObservedCapture& o) { return o.transport; });
    ASSERT_EQ(transport.size(), 100u);
    // The refusal by the track is visible only in this flag; the samples still go to the copy and
    // the owner.
    EXPECT_FALSE(transport.back().writerAccepted);
    EXPECT_NEAR(double(seen.sampleCount()), 16'000, 40);
    runTask(capture.stop());
}

// A restarted stream 25 s after the old one ended: the gap becomes silence
// in 10-second chunks on the track, and 10-second blocks at 16 kHz.
TEST_F(SystemAudioStreamCaptureTest, aRestartGapIsFilledWithSilenceInTenSecondChunks) {
    LogCapture log;
    start();
    const std::shared_ptr<FakeSystemAudioStream> first = source.latest();
    // The first stream covers 0 to 1 s and the next buffer is stamped 26 s, which leaves 25 s to
    // fill.
    const double end = play(*first, 0, 1.0);
    first->reportStop(SystemAudioStreamError::connectionLost);
    runTask(restart());
    const std::size_t blocksBefore = seen.read([](const ObservedCapture& o) { return o.sampleBlocks.size(); });
    // One buffer is enough: the gap is measured when the restarted stream's first buffer arrives
    // and is filled before that buffer is written.
    play(*source.latest(), end + 25, 0.01);

    const std::vector<std::size_t> blocks = seen.read([](const ObservedCapture& o) { return o.sampleBlocks; });
    // Three blocks of silence and at least one block from the new buffer.
    ASSERT_GE(blocks.size(), blocksBefore + 4);
    // 25 s as 10 + 10 + 5 seconds at 16000 a second. Filling in chunks keeps a long gap from
    // needing one buffer of its full length.
    EXPECT_EQ(std::vector<std::size_t>(blocks.begin() + std::ptrdiff_t(blocksBefore),
                                       blocks.begin() + std::ptrdiff_t(blocksBefore) + 3),
              (std::vector<std::size_t> {160'000, 160'000, 80'000}));
    EXPECT_EQ(seen.read([](const ObservedCapture& o) { return o.pads; }), std::vector<double> {25.0});
    EXPECT_TRUE(log.contains(
        u"[SystemAudio] 🔁 Filled the 25.00 s restart gap with silence (1200000 frames, 400000 samples @16k)"_s));
    EXPECT_TRUE(runTask(capture.stop()));
    const std::shared_ptr<RecordingTrackWriters::Track> track = writers.track();
    // The first second's 100 buffers, the pad's three chunks, the new buffer.
    ASSERT_EQ(track->writes.size(), 104u);
    // The same 10 + 10 + 5 seconds at 48000 a second, then the new buffer, so the silence lies in
    // front of the sound.
    EXPECT_EQ(std::vector<std::int64_t>(track->writes.begin() + 100, track->writes.end()),
              (std::vector<std::int64_t> {480'000, 480'000, 240'000, kCaptureSlice}));
    EXPECT_EQ(track->frames, 48'000 + 1'200'000 + kCaptureSlice);
}

TEST_F(SystemAudioStreamCaptureTest, aPadThatFailsAfterItsFirstChunkKeepsItAndRefusesTheStream) {
    LogCapture log;
    // 100 buffers, then the pad's first chunk is stored and the writer fails.
    writers.failAtWrite(100, true);
    start();
    const std::shared_ptr<FakeSystemAudioStream> first = source.latest();
    const double end = play(*first, 0, 1.0);
    first->reportStop(SystemAudioStreamError::connectionLost);
    runTask(restart());
    const std::size_t before = seen.read([](const ObservedCapture& o) { return o.transport.size(); });
    // The same 25 s gap as in the test above, of which only the first 480000 of 1200000 frames get
    // written.
    const double next = play(*source.latest(), end + 25, 0.01);
    EXPECT_TRUE(log.contains(u"[SystemAudio] ⚠️ Restart gap only partly written (480000/1200000 frames)"_s));
    EXPECT_TRUE(log.contains(u"[SystemAudio] ⚠️ Could not write the 25.00 s restart gap — refusing the restarted stream"_s));
    // The stream is refused because its sound would otherwise follow a gap of the wrong length and
    // sit too early in the track.
    EXPECT_EQ(seen.read([](const ObservedCapture& o) { return o.rejections; }), std::vector<QString> {u"pad_write_failed"_s});
    // The rest of the refused stream goes nowhere.
    play(*source.latest(), next, 0.1);
    EXPECT_EQ(seen.read([](const ObservedCapture& o) { return o.transport.size(); }), before);
    // The owner hears of the failure as a rejection, and a gap filled only in part is not reported
    // as a pad.
    EXPECT_TRUE(seen.read([](const ObservedCapture& o) { return o.pads.empty(); }));
    EXPECT_FALSE(runTask(capture.stop()));
    // 48000 frames of sound and one 480000-frame chunk of silence.
    EXPECT_EQ(writers.track()->frames, 48'000 + 480'000);
}

TEST_F(SystemAudioStreamCaptureTest, aRestartWhoseStampsDoNotLineUpIsRefused) {
    LogCapture log;
    start();
    const std::shared_ptr<FakeSystemAudioStream> first = source.latest();
    // The track has reached 101 s on the stream's clock when this stream ends.
    play(*first, 100, 1.0);
    first->reportStop(SystemAudioStreamError::connectionLost);
    runTask(restart());
    // A stream whose clock started anew at 0.
    play(*source.latest(), 0, 0.1);
    // Stamp 0 lies before the end of the track, so there is no gap that silence could fill.
    EXPECT_EQ(seen.read([](const ObservedCapture& o) { return o.rejections; }), std::vector<QString> {u"timeline"_s});
    // Ten buffers were played, but the refusal is logged and reported once, and the rest are
    // dropped without a word.
    EXPECT_EQ(log.countStartingWith(u"[SystemAudio] ⚠️ Restarted stream refused: "_s), 1);
    EXPECT_EQ(seen.read([](const ObservedCapture& o) { return o.transport.size(); }), 100u);
    runTask(capture.stop());
}

TEST_F(SystemAudioStreamCaptureTest, stoppingWhenTheStreamsStopFailsLeavesTheTrackUnfinishedButClosesTheCopy) {
    source.onMakeStream = [](FakeSystemAudioStream& stream) {
        stream.stopError = std::make_exception_ptr(SystemAudioStreamError(-3811, u"stuck"_s));
    };
    start();
    play(*source.latest(), 0, 5.0);
    EXPECT_FALSE(runTask(capture.stop()));
    // The stream never confirmed its stop, so the track is left unfinished and stop answers false.
    EXPECT_FALSE(writers.track()->finished);
    // The copy is closed on its own path, independent of the stream's stop, so its header covers
    // every sample handed to the owner.
    EXPECT_EQ(recoveryCopyDataSize(recoveryPath), quint32(2 * seen.sampleCount()));
    // The path is kept after a failed stop, so the owner can still find the copy.
    EXPECT_EQ(capture.recoveryAudioFilePath(), recoveryPath);
}

TEST_F(SystemAudioStreamCaptureTest, aTeardownThatOutlastsTenSecondsReturnsFalseAndStillClosesTheCopy) {
    LogCapture log;
    source.onMakeStream = [](FakeSystemAudioStream& stream) { stream.stopHangs = true; };
    start();
    const std::shared_ptr<FakeSystemAudioStream> stream = source.latest();
    play(*stream, 0, 1.0);
    // Held as a running task, so the test can move the clock while the stop is still waiting.
    RunningTask<bool> stopping(capture.stop());
    // Waits until the teardown is stuck in the stream's stop before any time passes.
    ASSERT_TRUE(spinUntil([&] { return stream->stopCalls() == 1; }));
    clock.advance(9.9);
    // Gives a timeout that fires too early the chance to run, so the check below means something.
    QCoreApplication::processEvents();
    EXPECT_FALSE(stopping.done());
    // 9.9 + 0.1 reaches the ten-second limit.
    clock.advance(0.1);
    ASSERT_TRUE(spinUntil([&] { return stopping.done(); }));
    EXPECT_FALSE(stopping.result());
    EXPECT_TRUE(log.contains(u"[SystemAudio] ⚠️ Ordered teardown timed out — file may be incomplete"_s));
    // Checked before the stream's stop is released: closing the copy must not wait for a stream
    // that hangs.
    EXPECT_EQ(recoveryCopyDataSize(recoveryPath), quint32(2 * seen.sampleCount()));
    // The stream's late stop still finishes the track in the background.
    stream->releaseStop();
    EXPECT_TRUE(spinUntil([&] {
        std::lock_guard guard(writers.track()->lock);
        return writers.track()->finished;
    }));
}

TEST_F(SystemAudioStreamCaptureTest, restartsAreRefusedOutsideALostStream) {
    using Kind = SystemAudioRestartError::Kind;
    // Before any start there is no track to go on with.
    EXPECT_EQ(capturedRestartKind(captureErrorOf(restart())), Kind::notRunning);
    start();
    // Two live streams would compete for one track, so a restart has to wait for the current one
    // to end.
    EXPECT_EQ(capturedRestartKind(captureErrorOf(restart())), Kind::streamStillRunning);
    source.latest()->reportStop(SystemAudioStreamError::noOutputLeft);
    std::stop_source cancelled;
    // Cancelled before the call, so the restart is abandoned without making a stream.
    cancelled.request_stop();
    EXPECT_EQ(capturedRestartKind(captureErrorOf(restart(cancelled.get_token()))), Kind::abandoned);
    EXPECT_TRUE(runTask(capture.stop()));
    // Different from notRunning above: this capture did run and was then stopped.
    EXPECT_EQ(capturedRestartKind(captureErrorOf(restart())), Kind::stopped);
    // Not one of the four refusals made a new stream; the only one is from start.
    EXPECT_EQ(source.streams().size(), 1u);
}

TEST_F(SystemAudioStreamCaptureTest, aTrackWhoseWriterFailedCannotBeRestartedInto) {
    // The very first write fails and stores nothing, so the track stays empty.
    writers.failAtWrite(0, false);
    start();
    const std::shared_ptr<FakeSystemAudioStream> stream = source.latest();
    double next = 0;
    // The failure lands on the writer's own thread; from then on no buffer is taken.
    ASSERT_TRUE(spinUntil([&] {
        // A new buffer on each try, stamped right after the last one, because the failure shows
        // only in a later buffer's writerAccepted.
        next = play(*stream, next, 0.01);
        return !seen.read([](const ObservedCapture& o) { return o.transport.back().writerAccepted; });
    }));
    // The owner keeps receiving samples even though the track no longer takes any.
    EXPECT_GT(seen.sampleCount(), 0);
    stream->reportStop(SystemAudioStreamError::connectionLost);
    // A capture whose writer has failed counts as not running for a restart, although its start
    // succeeded.
    EXPECT_EQ(capturedRestartKind(captureErrorOf(restart())), SystemAudioRestartError::Kind::notRunning);
    EXPECT_FALSE(runTask(capture.stop()));
}

// A restarted stream that ends while its start runs is refused once the
// start returns, and is stopped; a start that fails gives its error.
TEST_F(SystemAudioStreamCaptureTest, restartedStreamsThatEndOrFailWhileStartingAreRefused) {
    struct Case {
        const char* name;
        std::function<void(FakeSystemAudioStream&)> script;
        int thrownCode;
        // How often the refused stream is stopped: once when its start succeeded and it is
        // therefore running, not at all when the start itself failed.
        int streamStops;
    };
    // The last case decides which error wins: the code with which the stream ended, -3815, goes
    // before the start's own -3805.
    const Case cases[] = {
        {"ends while starting", [](FakeSystemAudioStream& s) { s.duringStart = [](auto& self) { self.reportStop(-3811); }; },
         -3811, 1},
        {"start fails", [](FakeSystemAudioStream& s) { s.startError = std::make_exception_ptr(SystemAudioStreamError(-3805, u"gone"_s)); },
         -3805, 0},
        {"ends, then the start fails",
         [](FakeSystemAudioStream& s) {
             s.duringStart = [](auto& self) { self.reportStop(-3815); };
             s.startError = std::make_exception_ptr(SystemAudioStreamError(-3805, u"gone"_s));
         },
         -3815, 0},
    };
    start();
    // The stream is lost just once for all cases, so every case also checks that a failed restart
    // leaves the capture ready for another try.
    source.latest()->reportStop(SystemAudioStreamError::connectionLost);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        source.onMakeStream = c.script;
        const std::exception_ptr error = captureErrorOf(restart());
        EXPECT_EQ(capturedStreamCode(error), c.thrownCode);
        EXPECT_EQ(source.latest()->stopCalls(), c.streamStops);
        // Logged when the stream reported its end during the start. Only the middle case, the one
        // that throws -3805, has no such report.
        EXPECT_EQ(log.count(u"[SystemAudio] ⚠️ Restarted stream stopped while starting — the restart will refuse it"_s),
                  c.thrownCode == -3805 ? 0 : 1);
        EXPECT_EQ(log.countStartingWith(u"[SystemAudio] ⚠️ Restarted stream refused after start ("_s), c.streamStops);
    }
    // Only the first stream's end reached the owner.
    EXPECT_EQ(seen.read([](const ObservedCapture& o) { return o.stops.size(); }), 1u);
    source.onMakeStream = {};
    // After three refused attempts a good stream is still adopted, and the check that follows
    // confirms it is the running one.
    runTask(restart());
    EXPECT_EQ(capturedRestartKind(captureErrorOf(restart())), SystemAudioRestartError::Kind::streamStillRunning);
    EXPECT_TRUE(runTask(capture.stop()));
}

// The refused stream's stop is bounded: a stop that never returns keeps
// the restart no longer than five seconds.
TEST_F(SystemAudioStreamCaptureTest, aRefusedStreamWhoseStopHangsEndsTheRestartAfterFiveSeconds) {
    start();
    source.latest()->reportStop(SystemAudioStreamError::connectionLost);
    source.onMakeStream = [](FakeSystemAudioStream& stream) {
        stream.stopHangs = true;
        // The stream ends during its start, so the restart refuses it and has to stop it, and that
        // stop then hangs.
        stream.duringStart = [](FakeSystemAudioStream& self) { self.reportStop(-3811); };
    };
    RunningTask<int> restarting(settledRestart(restart()));
    // The stop has been called, so the five seconds are what the restart is waiting for when the
    // clock moves.
    ASSERT_TRUE(spinUntil([&] { return source.streams().size() == 2 && source.latest()->stopCalls() == 1; }));
    const std::shared_ptr<FakeSystemAudioStream> refused = source.latest();
    clock.advance(4.9);
    QCoreApplication::processEvents();
    EXPECT_FALSE(restarting.done());
    // 4.9 + 0.1 reaches the limit of five seconds.
    clock.advance(0.1);
    ASSERT_TRUE(spinUntil([&] { return restarting.done(); }));
    // The error is the code with which the stream ended; running out of time on its stop does not
    // replace it.
    try {
        restarting.result();
        ADD_FAILURE() << "the refused stream was adopted";
    } catch (const SystemAudioStreamError& error) {
        EXPECT_EQ(error.code(), -3811);
    }
    // Lets the hanging stop finish before the capture itself is stopped.
    refused->releaseStop();
    source.onMakeStream = {};
    EXPECT_TRUE(runTask(capture.stop()));
}

// An abandoned attempt whose stream reports that the user stopped or
// declined the capture ends the meeting's capture; other codes do not.
TEST_F(SystemAudioStreamCaptureTest, anAbandonedRestartThatTheUserStoppedEndsTheCapture) {
    struct Case { int code; bool endsCapture; };
    const Case cases[] = {{-3817, true}, {-3801, true}, {-3805, false}};
    start();
    source.latest()->reportStop(SystemAudioStreamError::connectionLost);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        LogCapture log;
        std::stop_source attempt;
        // Made anew in each round, because the script refers to this round's stop source and code.
        source.onMakeStream = [&](FakeSystemAudioStream& s) {
            s.duringStart = [&, code = c.code](FakeSystemAudioStream& self) {
                // The end is reported before the attempt is cancelled, so when the start returns
                // both facts are known and the capture has to weigh the code of an abandoned
                // attempt.
                self.reportStop(code);
                attempt.request_stop();
            };
        };
        const std::size_t stopsBefore = seen.read([](const ObservedCapture& o) { return o.stops.size(); });
        // The caller of the restart sees the same error in all three cases; whether the meeting's
        // capture ends is told only through onStreamStopped.
        EXPECT_EQ(capturedRestartKind(captureErrorOf(restart(attempt.get_token()))), SystemAudioRestartError::Kind::abandoned);
        const std::vector<std::exception_ptr> stops = seen.read([](const ObservedCapture& o) { return o.stops; });
        // One more end for -3817 and -3801, none for -3805, which leaves the way open for another
        // restart.
        ASSERT_EQ(stops.size(), stopsBefore + (c.endsCapture ? 1 : 0));
        if (c.endsCapture) {
            EXPECT_EQ(capturedStreamCode(stops.back()), c.code);
            EXPECT_TRUE(log.contains(u"[SystemAudio] ⚠️ An abandoned restart's stream reported sck:%1 while starting — "
                                     "ending the capture"_s.arg(c.code)));
        }
        // The start itself succeeded, so the abandoned stream is running and must be stopped.
        EXPECT_EQ(source.latest()->stopCalls(), 1);
    }
    runTask(capture.stop());
}

TEST_F(SystemAudioStreamCaptureTest, aStreamEndReachesTheOwnerOnlyForTheCurrentStream) {
    start();
    const std::shared_ptr<FakeSystemAudioStream> first = source.latest();
    first->reportStop(SystemAudioStreamError::stoppedByServer);
    // After its first report the stream is no longer the current one, so this second end is
    // dropped.
    first->reportStop(SystemAudioStreamError::connectionLost);
    const std::vector<std::exception_ptr> stops = seen.read([](const ObservedCapture& o) { return o.stops; });
    ASSERT_EQ(stops.size(), 1u);
    // The code of the first report, which shows that the later one did not take its place.
    EXPECT_EQ(capturedStreamCode(stops.front()), -3817);
    // The track stays open for a restart.
    EXPECT_EQ(writers.track()->finished, false);
    runTask(restart());
    // The end of a stream alone does not finish the track; that happens here, after the restart.
    EXPECT_TRUE(runTask(capture.stop()));
    EXPECT_TRUE(writers.track()->finished);
}

TEST_F(SystemAudioStreamCaptureTest, discardingDeletesTheCopyAndForgetsIt) {
    start();
    play(*source.latest(), 0, 0.5);
    EXPECT_TRUE(runTask(capture.stop()));
    ASSERT_TRUE(QFile::exists(recoveryPath));
    capture.discardRecoveryFile();
    EXPECT_FALSE(QFile::exists(recoveryPath));
    // Forgetting the path matters as much as deleting the file, or the owner would be pointed to a
    // copy that is gone.
    EXPECT_EQ(capture.recoveryAudioFilePath(), std::nullopt);
    // One capture serves the next meeting.
    const QString nextTrack = folder.file(u"next/system.m4a"_s);
    ASSERT_TRUE(QDir().mkpath(folder.file(u"next"_s)));
    runTask(capture.start(nextTrack));
    // The path follows the new track's folder, so nothing of the first meeting is carried over.
    EXPECT_EQ(capture.recoveryAudioFilePath(), folder.file(u"next/system-recovery.wav"_s));
    EXPECT_TRUE(runTask(capture.stop()));
}

// The real encoder: the played tone lands in "system.m4a" at 48 kHz stereo,
// every buffer the writer took and none it skipped (fed far faster than real
// time, its queue fills), and all of it in the recovery copy at 16 kHz at
// its level.
TEST(SystemAudioStreamCaptureFiles, thePlayedSoundIsInTheTrackAndInTheCopy) {
    TempDir folder;
    FakeSystemAudioSource source;
    FfmpegAudioFileWriters writers(LinuxFileOps::shared());
    // Without a clock or timing from the test, so the capture runs on its own defaults.
    SystemAudioStreamCapture capture(source, writers, LinuxFileOps::shared(), kCaptureOwnIdentifier);
    // Atomic because the callback runs on the audio queue and not on the test's thread.
    std::atomic<int> taken = 0;
    capture.onTransportEvent = [&](const MeetingAudioTransportEvent& event) { taken += event.writerAccepted ? 1 : 0; };
    runTask(capture.start(folder.file(u"system.m4a"_s)));
    FakeSystemAudioStream& stream = *source.latest();
    std::vector<float> samples(std::size_t(kCaptureSlice) * 2);
    // 300 buffers of 10 ms are 3 s of sound, and both channels carry the same tone, so their mean
    // keeps its level.
    for (std::int64_t slice = 0; slice < 300; ++slice) {
        for (std::int64_t i = 0; i < kCaptureSlice; ++i)
            samples[std::size_t(2 * i)] = samples[std::size_t(2 * i + 1)] =
                float(0.4 * std::sin(2 * std::numbers::pi * 440 * double(slice * kCaptureSlice + i) / kCaptureRate));
        SystemAudioBuffer buffer {MediaTime::make(slice * kCaptureSlice, 48'000), MediaTime::make(kCaptureSlice, 48'000), kCaptureRate, 2,
                                  kCaptureSlice, samples};
        stream.push(buffer, 10.0 + double(slice) / 100);
    }
    ASSERT_TRUE(runTask(capture.stop()));

    const std::optional<MeetingTrackInfo> track = inspectMeetingTrackFile(
        folder.file(u"system.m4a"_s), false, LinuxFileOps::shared(), MediaFileProbe::shared());
    ASSERT_TRUE(track.has_value());
    EXPECT_EQ(track->sampleRate, 48'000);
    // At least a second must have been taken, or the comparison of durations below would prove
    // little.
    ASSERT_GT(taken.load(), 100);
    // Measured against the buffers the writer accepted and not against the 3 s played, since a
    // full queue may turn some away: 250 accepted buffers should give 2.5 s.
    EXPECT_NEAR(track->duration, taken.load() * 0.01, 0.03);

    QFile copy(folder.file(u"system-recovery.wav"_s));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    const QByteArray bytes = copy.readAll();
    ASSERT_GT(bytes.size(), 44 + 2 * 47'000);
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 40), quint32(bytes.size() - 44));
    // 3 s at 16000 a second are 48000 samples. The copy has to hold all of them, apart from the
    // few the filter keeps, whatever the track's queue turned away.
    EXPECT_NEAR(double(bytes.size() - 44) / 2, 48'000, 40);
    double sum = 0;
    // Leaves out the first 1600 samples, 0.1 s, in which the filter is still settling. The size
    // check above keeps this count positive.
    const qsizetype count = (bytes.size() - 44) / 2 - 1600;
    for (qsizetype i = 0; i < count; ++i) {
        const double value = qFromLittleEndian<qint16>(bytes.constData() + 44 + 2 * (1600 + i)) / 32767.0;
        sum += value * value;
    }
    // The effective level of a sine is its amplitude divided by √2, here about 0.283. A sum of
    // both channels instead of their mean would give twice that.
    EXPECT_NEAR(std::sqrt(sum / double(count)), 0.4 / std::sqrt(2.0), 0.01);
}
