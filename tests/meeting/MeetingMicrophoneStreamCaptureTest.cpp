/*
 * Runs the microphone capture from start through route recovery to stop, over fake devices,
 * streams and file operations and a clock the tests advance by hand. A delivered buffer is metered
 * within the delivery call, then passes to the writer's queue, which writes a 16 kHz WAV track and
 * reports back through callbacks into a shared, locked record. Tests change the device table or
 * script a fault, advance the clock, let queued work run, and then compare receipts, log lines,
 * stream states and the file. Since the writer and stream teardown run on other threads, waits
 * spin on a condition instead of assuming that a step has finished.
 */
#include "meeting/capture/MeetingMicrophoneStreamCapture.h"

#include "audio/devices/RegistryHarness.h"
#include "core/CancelledError.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/meeting/FakeMeetingMicrophoneStreams.h"
#include "fakes/platform/FakeAudioDevices.h"
#include "fakes/meeting/FakeSystemAudioCapture.h"
#include "fakes/meeting/GrantedCaptureSurroundings.h"
#include "meeting/ScreenRecordingPermissionCache.h"
#include "meeting/capture/MeetingCaptureErrors.h"
#include "meeting/capture/MeetingCaptureService.h"
#include "meeting/capture/MeetingSystemStreamRestart.h"
#include "meeting/capture/ErrorDomainAndCode.h"
#include "meeting/store/MeetingSystemAudioFailureReceipt.h"
#include "support/FloatWavFile.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QThreadPool>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <set>

namespace micstreamcapture_test {

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using Category = MeetingMicrophoneRouteCategory;
using Reason = MeetingMicrophoneRestartReason;
using Outcome = MeetingMicrophoneRestartOutcome;
using StreamState = FakeMeetingMicrophoneStreams::State;

const QString kHeadsetUid = u"alsa_input.usb-headset"_s;
const QString kBuiltInUid = u"alsa_input.pci-builtin"_s;
const QString kDockUid = u"alsa_input.usb-dock"_s;

// What the capture handed its callbacks; the writer's queue writes some of
// it while the test reads.
struct Received {
    // Guards every field below; mutable so that the const readers can take it too.
    mutable std::mutex lock;
    int levels = 0;
    std::vector<float> levelValues;
    int sampleCalls = 0;
    qint64 sampleFrames = 0;
    std::vector<MeetingAudioTransportEvent> transport;
    std::vector<MeetingMicrophoneRestartReceipt> receipts;
    // Holds the writer's queue inside a samples call until released.
    bool holdSamples = false;
    // Set from inside the blocked callback. A test waits for this one, since holdSamples alone
    // only says that the next call will block, not that the queue already stands still.
    bool holding = false;
    std::condition_variable changed;

    int levelCount() const {
        std::lock_guard guard(lock);
        return levels;
    }
    std::vector<MeetingAudioTransportEvent> events() const {
        std::lock_guard guard(lock);
        return transport;
    }
    qint64 frames() const {
        std::lock_guard guard(lock);
        return sampleFrames;
    }
    // Clears the flag under the lock so a callback about to wait cannot miss the change, then
    // wakes it. Calling this with nothing held does no harm, which the fixture's teardown relies
    // on.
    void release() {
        {
            std::lock_guard guard(lock);
            holdSamples = false;
        }
        changed.notify_all();
    }
};

// The capture over fake devices, streams, files and time, with a headset
// (the default and the automatic choice) and a built-in microphone.
class MicStreamCaptureTest : public ::testing::Test, public RegistryHarness {
protected:
    MicStreamCaptureTest() {
        AudioDeviceInfo headset = FakeAudioDevices::input(kHeadsetUid, u"Headset"_s, kTransportUSB);
        headsetId = devices.addSource(headset);
        AudioDeviceInfo builtIn = FakeAudioDevices::input(kBuiltInUid, u"Built-in"_s, kTransportBuiltIn);
        // Rate and channel count differ from the headset's 48000 Hz mono, so a format in a log
        // line or receipt tells which source it came from.
        builtIn.sampleRate = 44100;
        builtIn.channelCount = 2;
        builtInId = devices.addSource(builtIn);
        devices.setDefaultSource(headsetId);
        settle();
        microphones = makeManager(devices);
        capture = std::make_unique<MeetingMicrophoneStreamCapture>(devices, streams, *microphones, permission, files,
                                                                   clock, clock);
        capture->onAudioLevel = [this](float level) {
            std::lock_guard guard(received.lock);
            // The count rises before the delivery call returns, while the transport event follows
            // later from the writer's queue. admitted() uses this count to know how many events to
            // wait for.
            ++received.levels;
            received.levelValues.push_back(level);
        };
        capture->onSamples = [this](const std::vector<float>& samples) {
            std::unique_lock guard(received.lock);
            ++received.sampleCalls;
            received.sampleFrames += qint64(samples.size());
            if (received.holdSamples) {
                received.holding = true;
                received.changed.notify_all();
                // Waiting gives up the mutex, so the test can still read and change the record
                // while the writer's queue is stuck in this call. The predicate keeps a spurious
                // wake-up from letting it go early.
                received.changed.wait(guard, [this] { return !received.holdSamples; });
                received.holding = false;
            }
        };
        capture->onTransportEvent = [this](const MeetingAudioTransportEvent& event) {
            std::lock_guard guard(received.lock);
            received.transport.push_back(event);
        };
        capture->onRouteRecovery = [this](const MeetingMicrophoneRestartReceipt& receipt, double) {
            std::lock_guard guard(received.lock);
            received.receipts.push_back(receipt);
        };
    }

    // The order matters: held callbacks and held stream stops are let go first, because the stop
    // below waits for both. Pool jobs are then run out, and the last settle handles what they
    // posted, all while the members they use still exist.
    ~MicStreamCaptureTest() override {
        received.release();
        streams.releaseStops();
        if (capture && capture->audioFilePath())
            stopCapture();
        settle();
        QThreadPool::globalInstance()->waitForDone();
        settle();
    }

    // Runs what is queued: resumed waits, posted events and, unless a job
    // is meant to hang, what the pool's jobs finished.
    static void settle(bool waitForPool = true) {
        // One pass is not enough, since a finished job can post an event whose handler queues the
        // next job. Six rounds let such chains run out without any fake time passing.
        for (int round = 0; round < 6; ++round) {
            // Waiting for the pool blocks until its last job returns, so a test that holds a
            // stream's stop has to pass false or it would hang here.
            if (waitForPool)
                QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    QString trackPath() const { return dir.file(u"mic.m4a"_s); }
    QString wavPath() const { return dir.file(u"mic.wav"_s); }

    // Takes a fresh generation immediately before starting, so an earlier stop does not cancel
    // this start. A failed start throws out of runTask.
    MicrophoneStartResult startCapture() {
        const qint64 generation = capture->nextStartGeneration();
        return runTask(capture->start(trackPath(), generation));
    }

    // The stop depends on the writer's queue and on stream teardown, so the task is polled until
    // done. A stop that never ends shows up as a failed expectation at the spin.
    MicrophoneStopOutcome stopCapture() {
        RunningTask<MicrophoneStopOutcome> stopping(capture->stop());
        EXPECT_TRUE(spinUntil([&] { return stopping.done(); }));
        return stopping.result();
    }

    // One buffer on the running stream, stamped as recorded just now; waits
    // until the writer has taken every buffer the capture admitted, written
    // or refused: each has its transport event once it went through.
    void deliverOne(float value = 0.25f) {
        // During an outage there is no running stream, and the call then delivers nothing and
        // leaves lastDeliveredEnd where it was.
        const std::shared_ptr<StreamState> stream = streams.running();
        if (!stream)
            return;
        // The length follows the stream's own rate: 4096 frames last about 85.3 ms at 48000 Hz and
        // about 92.9 ms at 44100 Hz.
        const double rate = streams.formatOf(*stream).sampleRate;
        const double duration = double(MeetingMicrophoneStreamCapture::kTapBufferFrames) / rate;
        // The stamp is the buffer's start, so one duration is taken off to make the buffer end at
        // the present fake time.
        streams.deliver(*stream, value, clock.monotonicSeconds() - duration);
        // The gap tests take this as the meeting time at which the track has to end.
        lastDeliveredEnd = clock.monotonicSeconds();
        EXPECT_TRUE(spinUntil([&] { return qint64(received.events().size()) >= admitted(); }));
    }

    // Buffers the capture metered since its start, each of which it hands
    // the writer in these tests.
    qint64 admitted() const { return received.levelCount() - levelsBeforeStart; }

    // Fake time in 10 ms steps; the running stream delivers its buffers at
    // their pace while `delivering`.
    void runFor(double seconds, bool delivering = true, float value = 0.25f) {
        // Rounding guards against a product that falls just short of a whole number: 0.29 × 100 is
        // slightly below 29 in floating point and would lose a step if truncated.
        const auto steps = std::lround(seconds * 100);
        for (long step = 0; step < steps; ++step) {
            clock.advance(10ms);
            settle();
            const std::shared_ptr<StreamState> stream = streams.running();
            // A stream without a tap or with a silent source owes nothing. Dropping the debt keeps
            // an outage from being followed by a burst of buffers for time in which nothing was
            // recorded.
            if (!delivering || !stream || !stream->hasTap() || silentSources.contains(stream->source.value_or(0))) {
                owed = 0;
                continue;
            }
            owed += 0.01;
            const double duration =
                double(MeetingMicrophoneStreamCapture::kTapBufferFrames) / streams.formatOf(*stream).sampleRate;
            // At 48000 Hz eight steps owe 0.08 s, less than a buffer's 0.0853 s. The ninth brings
            // 0.09 s, so one buffer goes out and about 0.0047 s is carried on.
            while (owed >= duration) {
                owed -= duration;
                deliverOne(value);
                settle();
            }
        }
    }

    std::vector<MeetingMicrophoneRestartReceipt> receipts() const {
        std::lock_guard guard(received.lock);
        return received.receipts;
    }

    FloatWavFile readWav() const { return readFloatWavFile(wavPath()); }

    FakeAudioDevices devices;
    std::unique_ptr<MicrophoneManager> microphones;
    FakeMeetingMicrophoneStreams streams{devices};
    FaultInjectingFileOps files;
    TempDir dir;
    Received received;
    LogCapture log;
    // Declared after the devices, streams, files and record it works with. Members are destroyed
    // in reverse order, so the capture goes before anything it or its callbacks refer to.
    std::unique_ptr<MeetingMicrophoneStreamCapture> capture;
    AudioDeviceId headsetId = 0;
    AudioDeviceId builtInId = 0;
    int levelsBeforeStart = 0;
    // Fake seconds not yet delivered as buffers, kept between runFor calls. One second at 48000 Hz
    // yields 11 buffers and leaves about 0.061 s for the next call.
    double owed = 0;
    double lastDeliveredEnd = 0;
    // Sources that deliver nothing, as an unfed pipe source.
    std::set<AudioDeviceId> silentSources;
};

TEST_F(MicStreamCaptureTest, automaticReadsTheDefaultWithoutBindingIt) {
    const MicrophoneStartResult result = startCapture();
    EXPECT_EQ(result, (MicrophoneStartResult{Category::automatic, Category::usb, false}));
    ASSERT_EQ(streams.made().size(), 1u);
    const std::shared_ptr<StreamState> stream = streams.last();
    // An unbound stream reads whatever the default is, so the source resolves to the headset
    // although nothing was bound, and the result can name usb as the effective category.
    EXPECT_FALSE(stream->bound.has_value());
    EXPECT_EQ(stream->source, headsetId);
    EXPECT_EQ(stream->bufferFrames, 4096);
    // The start was given mic.m4a, yet the track is written and reported as a WAV of the same base
    // name.
    EXPECT_EQ(capture->audioFilePath(), wavPath());
    EXPECT_TRUE(QFile::exists(wavPath()));
    EXPECT_TRUE(log.contains(u"[MicCapture] 🎯 Target device is the system default (category=usb)"_s));
    EXPECT_TRUE(log.contains(u"[MicCapture] 🎤 Device format: 48000.0Hz, 1ch"_s));
    EXPECT_TRUE(log.contains(u"[MicCapture] 🎤 Writing to: mic.wav"_s));
    EXPECT_TRUE(log.contains(u"[MicCapture] 🎤 AVAudioEngine started"_s));
    EXPECT_EQ(capture->routeState().effectiveDeviceId, headsetId);
}

TEST_F(MicStreamCaptureTest, unpluggedChoiceFallsBackToTheAutomaticDevice) {
    microphones->setSelectedDeviceId(u"alsa_input.usb-gone"_s);
    const MicrophoneStartResult result = startCapture();
    // The requested category describes the missing choice, not the device used in its place. The
    // effective category and the fallback flag tell the rest.
    EXPECT_EQ(result, (MicrophoneStartResult{Category::unavailable, Category::usb, true}));
    EXPECT_EQ(streams.last()->source, headsetId);
    EXPECT_TRUE(log.contains(
        u"[MicCapture] ⚠️ Explicitly selected microphone is unavailable; using the Automatic device"_s));
    EXPECT_TRUE(log.contains(u"[MicCapture] ⚠️ Requested route did not take effect; effective category=usb"_s));
    // The missing choice is remembered by its UID even while the headset is read, so the route
    // still knows what the user wanted.
    EXPECT_EQ(capture->routeState().explicitIntentUid, u"alsa_input.usb-gone"_s);
}

TEST_F(MicStreamCaptureTest, choiceThatIsTheDefaultIsNotBound) {
    microphones->setSelectedDeviceId(kHeadsetUid);
    const MicrophoneStartResult result = startCapture();
    // Unlike Automatic, the requested category is the chosen device's own, even though the stream
    // is opened the same way, without a binding.
    EXPECT_EQ(result, (MicrophoneStartResult{Category::usb, Category::usb, false}));
    EXPECT_FALSE(streams.last()->bound.has_value());
    EXPECT_TRUE(log.contains(u"[MicCapture] 🎯 Target device is the system default (category=usb)"_s));
    EXPECT_EQ(log.countStartingWith(u"[MicCapture] 🎤 Rebound input"_s), 0);
}

TEST_F(MicStreamCaptureTest, choiceBesideTheDefaultIsBoundAndTappedInItsOwnFormat) {
    microphones->setSelectedDeviceId(kBuiltInUid);
    const MicrophoneStartResult result = startCapture();
    EXPECT_EQ(result, (MicrophoneStartResult{Category::builtIn, Category::builtIn, false}));
    // Only a choice that differs from the default needs the stream tied to a device.
    EXPECT_EQ(streams.last()->bound, builtInId);
    EXPECT_TRUE(log.contains(u"[MicCapture] 🎯 Target device category=built_in"_s));
    // The stream delivers its source's format: device and node agree.
    EXPECT_TRUE(
        log.contains(u"[MicCapture] 🎤 Rebound input: device 44100.0Hz/2ch, node 44100.0Hz/2ch → tap node format"_s));
    EXPECT_TRUE(log.contains(u"[MicCapture] 🎤 Device format: 44100.0Hz, 2ch"_s));
}

TEST_F(MicStreamCaptureTest, refusedBindingReadsTheDefaultAndReportsTheFallback) {
    microphones->setSelectedDeviceId(kBuiltInUid);
    // The scripted status makes the fake refuse this one device. The start still succeeds: the
    // stream reads the default, and the result keeps built-in as requested next to usb as
    // effective.
    streams.bindStatus[builtInId] = 7;
    const MicrophoneStartResult result = startCapture();
    EXPECT_EQ(result, (MicrophoneStartResult{Category::builtIn, Category::usb, true}));
    EXPECT_EQ(streams.last()->source, headsetId);
    EXPECT_TRUE(log.contains(u"[MicCapture] ⚠️ Failed to route category=built_in, CoreAudio status=7"_s));
    EXPECT_TRUE(log.contains(u"[MicCapture] ⚠️ Requested route did not take effect; effective category=usb"_s));
}

// A chosen source the stream cannot read from counts as missing.
TEST_F(MicStreamCaptureTest, unusableChoiceCountsAsMissing) {
    struct Case {
        const char* name;
        std::function<void(AudioDeviceInfo&)> spoil;
    };
    const Case cases[] = {
        {"unplugged", [](AudioDeviceInfo& device) { device.isConnected = false; }},
        {"no input channels", [](AudioDeviceInfo& device) { device.channelCount = 0; }},
        {"monitor", [](AudioDeviceInfo& device) { device.isMonitor = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioDeviceInfo dock = FakeAudioDevices::input(kDockUid, u"Dock"_s, kTransportUSB);
        const AudioDeviceId dockId = devices.addSource(dock);
        // The id is known only after the source was added, and the changed description has to
        // carry it to replace that entry.
        dock.id = dockId;
        c.spoil(dock);
        devices.changeSource(dock);
        settle();
        microphones->setSelectedDeviceId(kDockUid);
        const MicrophoneStartResult result = startCapture();
        EXPECT_EQ(result.requestedCategory, Category::unavailable);
        EXPECT_TRUE(result.routeFallback);
        EXPECT_EQ(streams.last()->source, headsetId);
        // The same capture is used for each case, so it must be stopped, its file removed and the
        // dock unplugged before the next case adds the dock again.
        EXPECT_EQ(stopCapture(), MicrophoneStopOutcome::stopped);
        QFile::remove(wavPath());
        devices.removeDevice(dockId);
        settle();
    }
}

TEST_F(MicStreamCaptureTest, startAfterAStopOfItsGenerationIsCancelledAndChangesNothing) {
    // The generation is taken before the stop, as when a user stops while a start is still being
    // prepared. The stop outdates it, so the late start throws before it opens a stream or a file.
    const qint64 generation = capture->nextStartGeneration();
    EXPECT_EQ(stopCapture(), MicrophoneStopOutcome::stopped);
    EXPECT_THROW(runTask(capture->start(trackPath(), generation)), CancelledError);
    EXPECT_TRUE(streams.made().empty());
    EXPECT_FALSE(QFile::exists(wavPath()));
    EXPECT_FALSE(capture->audioFilePath().has_value());
}

TEST_F(MicStreamCaptureTest, stopWithoutStartReportsNoSamples) {
    EXPECT_EQ(stopCapture(), MicrophoneStopOutcome::stopped);
    EXPECT_TRUE(log.contains(u"[MicCapture] 🎤 Stopped (0 samples)"_s));
    // No track was opened, so there is no close to hand out, yet the stop itself still counts as a
    // success.
    EXPECT_EQ(capture->takeLastWriterClose(), nullptr);
    EXPECT_EQ(capture->writtenBufferCount(), 0);
}

// Every way a start can fail: the error, its cause, and nothing left behind.
TEST_F(MicStreamCaptureTest, failedStartsLeaveNoFileNoStreamAndNoListeners) {
    // Each script arms a single fault. The domain is matched as a part of the reported one, the
    // code is compared only where one is given, and an empty log prefix means no line is checked.
    struct Case {
        const char* name;
        std::function<void()> script;
        CaptureError::Kind kind;
        QString domain;
        std::optional<qint64> code;
        QString logPrefix;
    };
    // A null failure makes the start return without an error while the stream stays stopped, and
    // the thrown 42 carries no domain or code. In both cases the capture supplies its own cause,
    // −4 and −3. An error that comes from the stream keeps its own domain.
    const Case cases[] = {
        {"no sound server",
         [this] {
             streams.makeFailures.push_back(
                 std::make_exception_ptr(MeetingMicrophoneStreamError(1, u"Connection refused"_s)));
         },
         CaptureError::Kind::streamStartFailed, u"pulse"_s, std::nullopt, QString()},
        {"no channels",
         [this] {
             streams.forcedFormat = MeetingMicrophoneStreamFormat{48000, 0};
         },
         CaptureError::Kind::audioFileCreationFailed, u"MicrophoneCapture"_s, -1,
         u"[MicCapture] ⚠️ Invalid microphone format"_s},
        {"rate the converter cannot take",
         [this] {
             // This rate gets further than zero channels does: the device format line is already
             // logged when the conversion to 16 kHz turns out to be impossible, hence the
             // different code and prefix.
             streams.forcedFormat = MeetingMicrophoneStreamFormat{0.3, 1};
         },
         CaptureError::Kind::audioFileCreationFailed, u"MicrophoneCapture"_s, -2, u"[MicCapture] 🎤 Device format"_s},
        {"file", [this] { files.failPath(FileOps::Op::open, wavPath(), EACCES); },
         CaptureError::Kind::audioFileCreationFailed, u"posix"_s, std::nullopt,
         u"[MicCapture] ⚠️ Failed to create audio file: "_s},
        {"tap without an error", [this] { streams.tapFailures.push_back(std::make_exception_ptr(42)); },
         CaptureError::Kind::streamStartFailed, u"MicrophoneCapture"_s, -3, u"[MicCapture] ⚠️ Failed to start: "_s},
        {"tap",
         [this] { streams.tapFailures.push_back(std::make_exception_ptr(MeetingMicrophoneStreamError(3, u"busy"_s))); },
         CaptureError::Kind::streamStartFailed, u"pulse"_s, std::nullopt, u"[MicCapture] ⚠️ Failed to start: "_s},
        {"start without running", [this] { streams.startFailures.push_back(nullptr); },
         CaptureError::Kind::streamStartFailed, u"MicrophoneCapture"_s, -4, u"[MicCapture] ⚠️ Failed to start: "_s},
        {"start",
         [this] {
             streams.startFailures.push_back(std::make_exception_ptr(MeetingMicrophoneStreamError(6, u"refused"_s)));
         },
         CaptureError::Kind::streamStartFailed, u"pulse"_s, std::nullopt, u"[MicCapture] ⚠️ Failed to start: "_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // A forced format stays in place until reset, so the two format cases would otherwise
        // spoil those after them.
        streams.forcedFormat.reset();
        c.script();
        // The list of file calls grows over all cases, so the closes are counted before each start
        // and only the increase is judged.
        const auto closesBefore = [this] {
            const std::vector<FileOps::Op> calls = files.calls();
            return std::count(calls.begin(), calls.end(), FileOps::Op::close);
        }();
        const qint64 generation = capture->nextStartGeneration();
        std::exception_ptr failure;
        try {
            runTask(capture->start(trackPath(), generation));
        } catch (...) {
            failure = std::current_exception();
        }
        // Catches a start that went through despite its fault; without this the rethrow below
        // would have no exception to work on.
        ASSERT_TRUE(failure);
        try {
            std::rethrow_exception(failure);
        } catch (const CaptureError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            const ErrorDomainAndCode cause = errorDomainAndCode(error.underlyingError());
            EXPECT_TRUE(cause.domain.contains(c.domain)) << cause.domain.toStdString();
            if (c.code) {
                EXPECT_EQ(cause.code, *c.code);
            }
        } catch (...) {
            ADD_FAILURE() << "not a CaptureError";
        }
        if (!c.logPrefix.isEmpty()) {
            EXPECT_GE(log.countStartingWith(c.logPrefix), 1);
        }
        EXPECT_FALSE(QFile::exists(wavPath()));
        EXPECT_FALSE(capture->audioFilePath().has_value());
        // The route must forget the engine as well as the file, or later recovery work would act
        // on a capture that never began.
        EXPECT_FALSE(capture->routeState().hasEngine);
        for (const std::shared_ptr<StreamState>& stream : streams.made())
            EXPECT_FALSE(stream->isRunning());
        // The writer closes the file it was given (the sink's fsync and
        // close) on its own, before the 3 s its close is watched for.
        const auto closes = [this] {
            const std::vector<FileOps::Op> calls = files.calls();
            return std::count(calls.begin(), calls.end(), FileOps::Op::close);
        };
        // Only cases that got as far as this log line gave the writer a file. In the others there
        // is no close to wait for, and the spin would run into its limit.
        if (log.contains(u"[MicCapture] 🎤 Writing to: mic.wav"_s)) {
            EXPECT_TRUE(spinUntil([&] { return closes() >= closesBefore + 1; }));
        }
        // No stall timer runs for a start that failed.
        clock.advance(5s);
        settle();
        EXPECT_EQ(log.countStartingWith(u"[MicCapture] 🔁 Route problem detected"_s), 0);
    }
}

// Nobody waits for the close after a failed engine start; one that does not
// come within 3 s is only reported.
TEST_F(MicStreamCaptureTest, failedStartReportsACloseThatHangs) {
    streams.startFailures.push_back(std::make_exception_ptr(MeetingMicrophoneStreamError(6, u"refused"_s)));
    // The mutex, condition and flags are shared with the hook below, which runs on another thread,
    // so shared ownership keeps them alive for as long as either side needs them.
    auto gate = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
    auto state = std::make_shared<std::pair<bool, bool>>(false, false); // (held, released)
    // Holds the writer in the middle of its close. The first flag tells the test that the close is
    // really stuck, the second lets it go on.
    files.runAfter(FileOps::Op::fsync, [gate, state] {
        std::unique_lock guard(gate->first);
        state->first = true;
        gate->second.notify_all();
        gate->second.wait(guard, [state] { return state->second; });
    });
    const qint64 generation = capture->nextStartGeneration();
    // The start reports its failure and the file is gone although the close has not finished, so
    // neither waits for the writer.
    EXPECT_THROW(runTask(capture->start(trackPath(), generation)), CaptureError);
    EXPECT_FALSE(QFile::exists(wavPath()));
    ASSERT_TRUE(spinUntil([&] {
        std::lock_guard guard(gate->first);
        return state->first;
    }));
    // The two steps add up to exactly 3 s: nothing may be logged at 2.9 s, and the line must
    // appear at 3.0 s.
    clock.advance(2900ms);
    settle();
    EXPECT_FALSE(log.contains(u"[MicCapture] ⚠️ Failed-start mic WAV close still pending"_s));
    clock.advance(100ms);
    EXPECT_TRUE(
        spinUntil([&] { return log.contains(u"[MicCapture] ⚠️ Failed-start mic WAV close still pending"_s); }));
    {
        // The writer's thread is still blocked in the hook and must be let go before the fixture
        // is torn down.
        std::lock_guard guard(gate->first);
        state->second = true;
    }
    gate->second.notify_all();
}

// −60 dB and below is 0, 0 dB is 1; only the first channel counts.
TEST(MicStreamCaptureLevel, followsTheFirstChannelsRmsInDecibels) {
    struct Case {
        float value;
        int channels;
        std::int64_t frames;
        float expected;
    };
    // A level is 20·log10 of the RMS, mapped from −60..0 dB to 0..1 and clamped. So 0.1 is −20 dB
    // and gives 40/60, 0.001 sits right on the lower bound, and 2.0 at about +6 dB is held at 1.
    const Case cases[] = {
        {0.0f, 1, 4096, 0.0f}, {0.001f, 1, 4096, 0.0f}, {0.0005f, 1, 4096, 0.0f},     {0.1f, 1, 4096, 2.0f / 3.0f},
        {1.0f, 1, 4096, 1.0f}, {2.0f, 1, 4096, 1.0f},   {0.1f, 2, 4096, 2.0f / 3.0f}, {0.5f, 1, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " " << c.channels << "ch " << c.frames);
        // At least one frame is stored even for a count of zero, so the 0 expected there has to
        // come from the frame count and not from missing data.
        std::vector<float> samples(std::size_t(std::max<std::int64_t>(c.frames, 1) * c.channels), 0.0f);
        // Only the first channel is filled. If the silent second one were averaged in, 0.1 would
        // drop to about −23 dB and give 0.62 instead of 0.67, well outside the tolerance.
        for (std::size_t i = 0; i < samples.size(); i += std::size_t(c.channels))
            samples[i] = c.value;
        MeetingMicrophoneTapBuffer buffer;
        buffer.format = {48000, c.channels};
        buffer.frameCount = c.frames;
        buffer.samples = samples;
        EXPECT_NEAR(MeetingMicrophoneStreamCapture::inputLevel(buffer), c.expected, 1e-3);
    }
}

TEST_F(MicStreamCaptureTest, writtenBuffersReachSamplesTransportAndTheStopLog) {
    startCapture();
    for (int i = 0; i < 6; ++i) {
        clock.advance(85ms);
        deliverOne();
    }
    EXPECT_EQ(stopCapture(), MicrophoneStopOutcome::stopped);
    EXPECT_EQ(capture->writtenBufferCount(), 6);
    // The running count is logged for the first buffer and not again within these six, so the log
    // does not grow with every buffer.
    EXPECT_TRUE(log.contains(u"[MicCapture] 🎤 Samples: 1"_s));
    EXPECT_EQ(log.countStartingWith(u"[MicCapture] 🎤 Samples: "_s), 1);
    EXPECT_TRUE(log.contains(u"[MicCapture] 🎤 Stopped (6 samples)"_s));
    const std::vector<MeetingAudioTransportEvent> events = received.events();
    ASSERT_EQ(events.size(), 6u);
    qint64 normalized = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_TRUE(events[i].writerAccepted);
        // The duration is derived from the 16 kHz output, so it can differ slightly from the input
        // buffer's length while the resampling filter fills up.
        EXPECT_NEAR(events[i].sourceDurationSeconds, double(events[i].normalizedSampleCount) / 16000.0, 1e-9);
        // Starts are spaced by the buffers' own length, 4096 / 48000 or about 85.33 ms, and not by
        // the 85 ms the clock moves. The third one starts at about 0.1707 s.
        EXPECT_NEAR(events[i].sourceStartSeconds, 4096.0 * double(i) / 48000.0, 1e-6);
        normalized += events[i].normalizedSampleCount;
    }
    // 6 × 4096 frames at 48 kHz are 8192 at 16 kHz, less the filter's delay.
    EXPECT_NEAR(double(normalized), 8192.0, 64.0);
    // The live samples, the transport events and the file must agree frame for frame, or
    // transcript and track would drift apart.
    EXPECT_EQ(received.frames(), normalized);
    const FloatWavFile wav = readWav();
    // Format tag 3 marks IEEE float samples in a WAV header.
    EXPECT_EQ(wav.format, 3);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.rate, 16000u);
    EXPECT_EQ(qint64(wav.samples.size()), normalized);
    EXPECT_NEAR(wav.samples.back(), 0.25f, 1e-3);
    // Taking the close hands it over once: the second call finds nothing, so two owners cannot
    // both end up waiting on it.
    EXPECT_NE(capture->takeLastWriterClose(), nullptr);
    EXPECT_EQ(capture->takeLastWriterClose(), nullptr);
}

// A disk that refuses the track does not silence the live transcript: every
// buffer is handed on whether or not its write went through, and a run of
// refused writes is logged once, with its length when writes succeed again.
TEST_F(MicStreamCaptureTest, buffersTheDiskRefusesStillReachTheLiveTranscriptWithOneLineForTheRun) {
    startCapture();
    const auto deliverAndWait = [&] {
        clock.advance(85ms);
        deliverOne();
    };
    for (int i = 0; i < 2; ++i)
        deliverAndWait();
    constexpr int kRefused = 5;
    // Each queued failure is used up by one buffer's write, so the five buffers after the first
    // two are refused and the eighth goes through.
    for (int i = 0; i < kRefused; ++i)
        files.failNext(FileOps::Op::write, ENOSPC);
    for (int i = 0; i < kRefused; ++i)
        deliverAndWait();
    deliverAndWait();
    EXPECT_EQ(stopCapture(), MicrophoneStopOutcome::stopped);

    const std::vector<MeetingAudioTransportEvent> events = received.events();
    ASSERT_EQ(events.size(), 2u + kRefused + 1u);
    qint64 handedOn = 0;
    qint64 beforeRefused = 0;
    qint64 refusedFrames = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        // Indices 2 to 6 are the refused buffers. They still have events and sample counts and
        // differ only in writerAccepted.
        const bool refused = i >= 2 && i < 2u + kRefused;
        EXPECT_EQ(events[i].writerAccepted, !refused) << i;
        handedOn += events[i].normalizedSampleCount;
        if (refused)
            refusedFrames += events[i].normalizedSampleCount;
        else if (i < 2)
            beforeRefused += events[i].normalizedSampleCount;
    }
    EXPECT_EQ(received.frames(), handedOn);
    // The track keeps the meeting's clock: the refused buffers are silence
    // of their length, and the last one comes after them.
    const std::vector<float> track = readWav().samples;
    ASSERT_EQ(qint64(track.size()), handedOn);
    const auto refusedStart = track.begin() + std::ptrdiff_t(beforeRefused);
    // The comparison is with exactly 0.0, so every frame in the refused stretch has to be real
    // silence and not a faded or leftover signal.
    EXPECT_EQ(std::count(refusedStart, refusedStart + std::ptrdiff_t(refusedFrames), 0.0f), refusedFrames);
    EXPECT_NEAR(track.back(), 0.25f, 1e-3);
    // Only buffers that reached the file count here: two before the run and one after it. The
    // silence filled in for the others is not counted.
    EXPECT_EQ(capture->writtenBufferCount(), 3);
    EXPECT_EQ(log.countStartingWith(u"[MicCapture] ⚠️ Write error on mic WAV"_s), 1);
    EXPECT_EQ(log.count(u"[MicCapture] mic WAV written again after 5 buffers it could not write"_s), 1);
    EXPECT_TRUE(log.contains(u"[MicCapture] 🎤 Stopped (3 samples, 5 not written)"_s));
}

TEST_F(MicStreamCaptureTest, emptyAndStaleBuffersHandNothingOn) {
    startCapture();
    deliverOne();
    const std::shared_ptr<StreamState> stream = streams.running();
    // Levels are counted within the delivery call, so the comparisons below can follow it
    // directly, without a spin.
    const int levels = received.levelCount();
    // A buffer without frames is metered but gives no event and no samples.
    streams.deliver(*stream, 0.25f, clock.monotonicSeconds(), 0);
    EXPECT_EQ(received.levelCount(), levels + 1);
    // A buffer of a segment that is no longer current is not even metered.
    const MeetingMicrophoneEpisodeStreams::SegmentProgress before = capture->progress(1, 1);
    EXPECT_TRUE(before.current);
    // The stream itself keeps running and still delivers; only the capture stops regarding segment
    // 1 as current. The next buffer must therefore be turned away in the tap, before metering.
    capture->abandonSegment(1);
    EXPECT_FALSE(capture->progress(1, 1).current);
    streams.deliver(*stream, 0.25f, clock.monotonicSeconds());
    EXPECT_EQ(received.levelCount(), levels + 1);
    EXPECT_EQ(stopCapture(), MicrophoneStopOutcome::stopped);
    // Only the first buffer went all the way through; neither the empty nor the stale one left an
    // event or raised the written count.
    EXPECT_EQ(received.events().size(), 1u);
    EXPECT_EQ(capture->writtenBufferCount(), 1);
}

// The delivery thread hands buffers on; only the writer's queue touches the file.
TEST_F(MicStreamCaptureTest, tapPathLeavesFileWritesToTheWriterQueue) {
    startCapture();
    auto writers = std::make_shared<std::pair<std::mutex, std::vector<QThread*>>>();
    constexpr int kBuffers = 4;
    for (int i = 0; i < kBuffers; ++i) {
        // Armed after the start, so the hooks are used up by the buffers' writes and not by
        // anything written while the track was opened.
        files.runAfter(FileOps::Op::write, [writers] {
            std::lock_guard guard(writers->first);
            writers->second.push_back(QThread::currentThread());
        });
    }
    for (int i = 0; i < kBuffers; ++i) {
        clock.advance(85ms);
        deliverOne();
    }
    ASSERT_TRUE(spinUntil([&] {
        std::lock_guard guard(writers->first);
        return writers->second.size() == std::size_t(kBuffers);
    }));
    std::lock_guard guard(writers->first);
    // The test delivers buffers from its own thread, which thus stands in for the delivery thread.
    // A write seen on it would mean that the tap had touched the disk itself.
    for (QThread* thread : writers->second)
        EXPECT_NE(thread, QThread::currentThread());
}

TEST_F(MicStreamCaptureTest, hungTeardownEndsTheStopAfterTenSeconds) {
    startCapture();
    clock.advance(85ms);
    deliverOne();
    streams.holdStops();
    RunningTask<MicrophoneStopOutcome> stopping(capture->stop());
    // The clock may move only once the teardown is inside the held stop. Otherwise the 10 s would
    // not measure a hung teardown.
    ASSERT_TRUE(spinUntil([&] { return streams.stopsWaiting() == 1; }));
    clock.advance(9900ms);
    // The held stop occupies a pool job, so waiting for the pool here would never return.
    settle(false);
    EXPECT_FALSE(stopping.done());
    // Together with the 9.9 s before, this reaches the limit of exactly 10 s, at which the stop
    // gives up waiting and returns.
    clock.advance(100ms);
    ASSERT_TRUE(spinUntil([&] { return stopping.done(); }));
    EXPECT_EQ(stopping.result(), MicrophoneStopOutcome::engineTeardownTimedOut);
    EXPECT_TRUE(log.contains(u"[MicCapture] ⚠️ Engine teardown timed out after 10s (1 samples)"_s));
    EXPECT_FALSE(log.contains(u"[MicCapture] 🎤 Stopped (1 samples)"_s));
    // The abandoned job is still blocked in the fake. It is let go and waited for, so that it does
    // not outlive the stream it is working on.
    streams.releaseStops();
    EXPECT_TRUE(spinUntil([&] { return streams.stopsWaiting() == 0; }));
}

TEST_F(MicStreamCaptureTest, busyWriterLeavesTheCloseToTheOwner) {
    startCapture();
    {
        std::lock_guard guard(received.lock);
        // Set before the delivery, so the very first samples call blocks and the close queued by
        // the stop has to wait behind it.
        received.holdSamples = true;
    }
    clock.advance(85ms);
    // Delivered directly, because deliverOne waits for the writer's queue, which is about to stand
    // still.
    streams.deliver(*streams.running(), 0.25f, clock.monotonicSeconds());
    ASSERT_TRUE(spinUntil([&] {
        std::lock_guard guard(received.lock);
        return received.holding;
    }));
    RunningTask<MicrophoneStopOutcome> stopping(capture->stop());
    settle();
    // The stop still waits at 2.9 s and gives up at 3 s. Unlike a hung teardown, the result then
    // says that the track is not finished yet.
    clock.advance(2900ms);
    settle();
    EXPECT_FALSE(stopping.done());
    clock.advance(100ms);
    ASSERT_TRUE(spinUntil([&] { return stopping.done(); }));
    EXPECT_EQ(stopping.result(), MicrophoneStopOutcome::writerPending);
    EXPECT_TRUE(log.contains(u"[MicCapture] ⚠️ mic WAV writer still busy after 3s — track left pending (not "
                             u"finished); the queued close completes on its own"_s));
    // The owner receives the close while it is still open and can watch it complete. Nothing has
    // to be queued again: once the held call returns, the writer goes on to the close by itself.
    const std::shared_ptr<MeetingMicrophoneWriterCompletion> close = capture->takeLastWriterClose();
    ASSERT_NE(close, nullptr);
    EXPECT_FALSE(close->isClosed());
    received.release();
    EXPECT_TRUE(spinUntil([&] { return close->isClosed(); }));
    // The buffer that held up the writer was still written and counted, although the stop had
    // returned long before.
    EXPECT_EQ(capture->writtenBufferCount(), 1);
}

// The headset goes away and the built-in microphone, now the automatic
// choice, continues the same track after a silence as long as the outage.
TEST_F(MicStreamCaptureTest, vanishedSourceIsReplacedAndTheGapPadded) {
    startCapture();
    // The track's time zero for the length check at the end; the first buffer begins within a few
    // milliseconds of it.
    const double firstStart = clock.monotonicSeconds();
    runFor(1.0);
    const std::shared_ptr<StreamState> headset = streams.running();
    ASSERT_EQ(headset->source, headsetId);
    // The table changes before the stream ends, so by the time the capture looks for a replacement
    // the built-in microphone is already the default.
    devices.removeDevice(headsetId);
    devices.setDefaultSource(builtInId);
    streams.end(*headset);
    runFor(4.0);
    const std::vector<MeetingMicrophoneRestartReceipt> done = receipts();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].reason, Reason::deviceDied);
    EXPECT_EQ(done[0].outcome, Outcome::restarted);
    EXPECT_EQ(done[0].previousCategory, Category::usb);
    EXPECT_EQ(done[0].newCategory, Category::builtIn);
    EXPECT_EQ(done[0].newSampleRate, 44100.0);
    EXPECT_EQ(done[0].newChannelCount, 2);
    ASSERT_TRUE(done[0].paddedSilenceSeconds.has_value());
    // The pad is the outage itself: the time taken to notice the loss, reopen and receive a first
    // buffer. It must be neither zero nor a fixed amount, hence a range.
    EXPECT_GT(*done[0].paddedSilenceSeconds, 0.25);
    EXPECT_LT(*done[0].paddedSilenceSeconds, 0.5);
    EXPECT_EQ(done[0].padTruncated, false);
    const std::shared_ptr<StreamState> builtIn = streams.running();
    ASSERT_NE(builtIn, headset);
    EXPECT_EQ(builtIn->source, builtInId);
    // Exactly one stop: the dead stream is torn down during recovery and not again when the
    // capture ends.
    EXPECT_EQ(headset->stops, 1);
    EXPECT_EQ(capture->routeState().effectiveDeviceId, builtInId);
    EXPECT_EQ(stopCapture(), MicrophoneStopOutcome::stopped);

    // The file covers the meeting's time from the first buffer to the last.
    const FloatWavFile wav = readWav();
    const double seconds = double(wav.samples.size()) / 16000.0;
    // If the pad were missing, the file would be shorter by the whole outage, far more than the
    // 0.05 s allowed.
    EXPECT_NEAR(seconds, lastDeliveredEnd - firstStart, 0.05);
    // The last headset buffer ends at about 0.94 s and the pad lasts at least 0.25 s, so 1.05 s,
    // sample 16800, falls inside the silence. The samples at 0.5 s and near the end belong to the
    // two microphones.
    const auto padStart = std::size_t(std::lround(1.05 * 16000));
    EXPECT_EQ(wav.samples[padStart], 0.0f);
    EXPECT_NEAR(wav.samples[std::size_t(0.5 * 16000)], 0.25f, 1e-3);
    EXPECT_NEAR(wav.samples[wav.samples.size() - 100], 0.25f, 1e-3);
}

// The same outage on a full disk: the gap's silence cannot be written, but
// the live transcript still hears as much time as passed, so its clock does
// not fall behind the meeting's.
TEST_F(MicStreamCaptureTest, aGapPaddedOnAFullDiskStillReachesTheLiveTranscript) {
    startCapture();
    const double firstStart = clock.monotonicSeconds();
    runFor(1.0);
    const std::shared_ptr<StreamState> headset = streams.running();
    // Far more failures than the roughly 45 buffers of the next 4 s can use, so every write fails
    // until clearFaults, as on a disk that stays full.
    for (int i = 0; i < 1000; ++i)
        files.failNext(FileOps::Op::write, ENOSPC);
    devices.removeDevice(headsetId);
    devices.setDefaultSource(builtInId);
    streams.end(*headset);
    runFor(4.0);
    // Zero frames written shows that the pad failed at its first write, and the count of one that
    // it was not attempted over and over.
    ASSERT_EQ(log.countStartingWith(u"[MicCapture] ⚠️ Silence pad write failed after 0 frames: "_s), 1);
    files.clearFaults();
    // The new stream's first buffer never reached the track, so the episode
    // ends when its wait for it runs out, the pad unconfirmed.
    runFor(7.0);
    const std::vector<MeetingMicrophoneRestartReceipt> done = receipts();
    ASSERT_EQ(done.size(), 1u);
    // The restart counts as successful even though its pad was never confirmed, since the new
    // stream did run and deliver.
    EXPECT_EQ(done[0].outcome, Outcome::restarted);
    EXPECT_EQ(stopCapture(), MicrophoneStopOutcome::stopped);
    // Compares what reached the samples callback, not the file: the gap's silence has to be part
    // of it, or the live side would run behind by the outage.
    EXPECT_NEAR(double(received.frames()) / 16000.0, lastDeliveredEnd - firstStart, 0.05);
}

TEST_F(MicStreamCaptureTest, silentSourceIsRebuiltAsAStall) {
    startCapture();
    runFor(1.0);
    const std::shared_ptr<StreamState> first = streams.running();
    // The stream still runs but delivers nothing for 3.5 s, which is long enough to count as a
    // stall. The delivery in the next 3 s lets the rebuilt stream prove itself and ends the
    // episode.
    runFor(3.5, false);
    runFor(3.0);
    const std::vector<MeetingMicrophoneRestartReceipt> done = receipts();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].reason, Reason::stalled);
    EXPECT_EQ(done[0].outcome, Outcome::restarted);
    EXPECT_NE(streams.running(), first);
    // The default has not changed, so the rebuild opens a new stream on the same headset instead
    // of moving to another source.
    EXPECT_EQ(streams.running()->source, headsetId);
    EXPECT_TRUE(log.contains(u"[MicCapture] 🔁 Route problem detected reason=stalled episode=1"_s));
}

TEST_F(MicStreamCaptureTest, newDefaultUnderAutomaticMovesTheTrack) {
    startCapture();
    runFor(1.0);
    const AudioDeviceId dock = devices.addSource(FakeAudioDevices::input(kDockUid, u"Dock"_s, kTransportUSB));
    // The headset is neither unplugged nor silent; the changed default alone makes an automatic
    // capture move.
    devices.setDefaultSource(dock);
    runFor(4.0);
    const std::vector<MeetingMicrophoneRestartReceipt> done = receipts();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].reason, Reason::defaultInputChanged);
    EXPECT_EQ(done[0].outcome, Outcome::restarted);
    EXPECT_EQ(streams.running()->source, dock);
    EXPECT_EQ(capture->routeState().effectiveDeviceId, dock);
}

// Another output is not the microphone's business.
TEST_F(MicStreamCaptureTest, newDefaultOutputLeavesTheRouteAlone) {
    startCapture();
    runFor(1.0);
    // The input helper serves here as a plain device description; adding it as a sink is what
    // makes it an output.
    AudioDeviceInfo speakers = FakeAudioDevices::input(u"alsa_output.usb-speakers"_s, u"Speakers"_s, kTransportUSB);
    devices.setDefaultSink(devices.addSink(speakers));
    runFor(2.0);
    EXPECT_TRUE(receipts().empty());
    EXPECT_EQ(streams.made().size(), 1u);
    EXPECT_EQ(log.countStartingWith(u"[MicCapture] 🔁 Route problem detected"_s), 0);
}

// A suspended source that comes back in the same format keeps its stream: a
// new tap starts the next segment in place.
TEST_F(MicStreamCaptureTest, suspendedSourceRestartsInPlace) {
    startCapture();
    runFor(1.0);
    const std::shared_ptr<StreamState> headset = streams.running();
    streams.suspend(*headset);
    runFor(3.0);
    const std::vector<MeetingMicrophoneRestartReceipt> done = receipts();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].reason, Reason::configurationChange);
    EXPECT_EQ(done[0].outcome, Outcome::restarted);
    // Needs the source to return in the same format, because the existing stream and its converter
    // are then still right for it.
    EXPECT_EQ(done[0].restartedInPlace, true);
    EXPECT_EQ(done[0].attempts, 1);
    EXPECT_EQ(streams.made().size(), 1u);
    // One tap from the start and one for the new segment, on the only stream ever made. That
    // stream is first stopped when the capture itself stops.
    EXPECT_EQ(headset->tapInstalls, 2);
    EXPECT_EQ(headset->stops, 0);
    EXPECT_TRUE(capture->routeState().hasEngine);
    EXPECT_EQ(stopCapture(), MicrophoneStopOutcome::stopped);
    EXPECT_EQ(headset->stops, 1);
}

// A new rate in the device table cannot be taken in place: a new stream
// reads the source in its new format.
TEST_F(MicStreamCaptureTest, changedRateRebuildsTheStream) {
    startCapture();
    runFor(1.0);
    const std::shared_ptr<StreamState> first = streams.running();
    // Starts from the table's current entry, so the rate is the only thing that changes.
    AudioDeviceInfo headset = *devices.snapshot().source(headsetId);
    headset.sampleRate = 32000;
    devices.changeSource(headset);
    runFor(3.0);
    const std::vector<MeetingMicrophoneRestartReceipt> done = receipts();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].reason, Reason::configurationChange);
    EXPECT_EQ(done[0].outcome, Outcome::restarted);
    // Compared with true and not expected to be false, so a receipt that leaves the field empty
    // passes as well.
    EXPECT_NE(done[0].restartedInPlace, true);
    EXPECT_EQ(done[0].previousSampleRate, 48000.0);
    EXPECT_EQ(done[0].newSampleRate, 32000.0);
    EXPECT_NE(streams.running(), first);
    EXPECT_EQ(first->stops, 1);
}

TEST_F(MicStreamCaptureTest, accessIsAskedOnlyWhenNotYetGranted) {
    EXPECT_TRUE(runTask(capture->requestAuthorizationIfNeeded()));
    // Access is already granted in this setup, so the first request answers true without prompting
    // the user.
    EXPECT_EQ(authorization.prompts(), 0);
    authorization.setStatus(MicrophoneAuthorizationStatus::notDetermined);
    EXPECT_FALSE(capture->isAuthorized());
    RunningTask<bool> asking(capture->requestAuthorizationIfNeeded());
    ASSERT_TRUE(spinUntil([&] { return authorization.prompts() == 1; }));
    // The request has to stay open until the user answers; finishing early would pass off an
    // undecided prompt as a decision.
    EXPECT_FALSE(asking.done());
    authorization.answer(true);
    ASSERT_TRUE(spinUntil([&] { return asking.done(); }));
    EXPECT_TRUE(asking.result());
}

// The user's microphone goes away: the automatic one stands in, and the
// chosen one takes over again when it is back, although the device list
// has meanwhile reset the selection to Automatic.
TEST_F(MicStreamCaptureTest, chosenSourceGoneAndBackIsFollowed) {
    AudioDeviceId dockId = devices.addSource(FakeAudioDevices::input(kDockUid, u"Dock"_s, kTransportUSB));
    settle();
    microphones->setSelectedDeviceId(kDockUid);
    EXPECT_EQ(startCapture(), (MicrophoneStartResult{Category::usb, Category::usb, false}));
    runFor(1.0);
    const std::shared_ptr<StreamState> dock = streams.running();
    // The dock is not the default, so it is bound. The later return must bind it again and not
    // just follow the default.
    ASSERT_EQ(dock->bound, dockId);
    devices.removeDevice(dockId);
    streams.end(*dock);
    runFor(4.0);
    std::vector<MeetingMicrophoneRestartReceipt> done = receipts();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].reason, Reason::deviceDied);
    EXPECT_EQ(done[0].outcome, Outcome::restarted);
    EXPECT_EQ(done[0].substitutedForSelectedDevice, true);
    EXPECT_EQ(streams.running()->source, headsetId);
    // The capture keeps its own record of the choice. The manager's selection may have fallen back
    // to Automatic by now, so it could not tell which device to return to.
    EXPECT_EQ(capture->routeState().explicitIntentUid, kDockUid);

    // The same UID gets its old id back, so the checks below can compare with dockId.
    EXPECT_EQ(devices.addSource(FakeAudioDevices::input(kDockUid, u"Dock"_s, kTransportUSB)), dockId);
    runFor(4.0);
    done = receipts();
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[1].reason, Reason::selectedDeviceReturned);
    EXPECT_EQ(done[1].outcome, Outcome::restarted);
    EXPECT_NE(done[1].substitutedForSelectedDevice, true);
    EXPECT_EQ(streams.running()->bound, dockId);
    EXPECT_EQ(capture->routeState().effectiveDeviceId, dockId);
}

// Rebuilds that get nothing end on the built-in microphone.
TEST_F(MicStreamCaptureTest, silentRebuildsFallBackToTheBuiltInMicrophone) {
    startCapture();
    runFor(1.0);
    // From here on any stream on the headset runs but delivers nothing, so each rebuild on it
    // looks like a fresh stall.
    silentSources.insert(headsetId);
    runFor(20.0);
    const std::vector<MeetingMicrophoneRestartReceipt> done = receipts();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].reason, Reason::stalled);
    EXPECT_EQ(done[0].outcome, Outcome::fellBackToBuiltIn);
    // Three attempts on the headset bring nothing, and the fourth is the built-in microphone. All
    // of them belong to one episode and so share one receipt.
    EXPECT_EQ(done[0].attempts, 4);
    EXPECT_EQ(done[0].newCategory, Category::builtIn);
    // The headset is still the default, so the fallback has to be bound explicitly; an unbound
    // stream would read the silent source again.
    EXPECT_EQ(streams.running()->bound, builtInId);
    EXPECT_TRUE(log.contains(u"[MicCapture] 🎯 Target device category=built_in (built-in fallback)"_s));
    // Every stream that delivered nothing was torn down.
    for (const std::shared_ptr<StreamState>& stream : streams.made()) {
        if (stream != streams.running()) {
            EXPECT_FALSE(stream->isRunning());
        }
    }
}

// Without a built-in microphone the episode gives up; a new source after
// that is tried at once.
TEST_F(MicStreamCaptureTest, givenUpRouteComesBackWithANewSource) {
    // Removed before the start, so the three failed attempts have no last resort to turn to and
    // the episode ends as failed.
    devices.removeDevice(builtInId);
    settle();
    startCapture();
    runFor(1.0);
    silentSources.insert(headsetId);
    runFor(16.0);
    std::vector<MeetingMicrophoneRestartReceipt> done = receipts();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].outcome, Outcome::failed);
    // The capture itself stays started after giving up; the flag marks that it waits for the
    // device table to change instead of trying further.
    EXPECT_TRUE(capture->routeState().hasGivenUp);
    EXPECT_TRUE(log.contains(u"[MicCapture] ⚠️ Route recovery gave up reason=stalled cause=built_in_unavailable "
                             u"attempts=3"_s));

    // The headset is still plugged in and silent. Only the new source and default give the route a
    // reason to try again, and a successful restart clears the flag.
    const AudioDeviceId dockId = devices.addSource(FakeAudioDevices::input(kDockUid, u"Dock"_s, kTransportUSB));
    devices.setDefaultSource(dockId);
    runFor(4.0);
    done = receipts();
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[1].reason, Reason::topologyChangedAfterFailure);
    EXPECT_EQ(done[1].outcome, Outcome::restarted);
    EXPECT_EQ(streams.running()->source, dockId);
    EXPECT_FALSE(capture->routeState().hasGivenUp);
}

// A restarter that is never needed: the system side here does not fail.
class IdleStreamRestart final : public MeetingSystemStreamRestart {
public:
    void reset() override {}
    bool handleStreamStop(std::exception_ptr) override { return false; }
    void noteSilencePadded(double) override {}
    void timelineRejected(const QString&) override {}
    bool isRestarting() const override { return false; }
    // Returns at once, so the manager's stop does not wait on this side.
    QCoro::Task<> meetingStopped(double) override { co_return; }
    std::optional<MeetingSystemStreamInterruptionReceipt> receipt() const override { return std::nullopt; }
};

// The capture manager starts and stops this capture as its near side and
// hands back its track, route and buffers.
TEST_F(MicStreamCaptureTest, managerGetsTheTrackAndItsRouteFromTheCapture) {
    FakeSystemAudioCapture system;
    OneMeetingAppContent content;
    GrantedScreenCaptureAccess screenAccess;
    ScreenRecordingPermissionCache cache;
    IdleStreamRestart restart;
    MeetingCaptureService manager{{system, *capture, content, screenAccess, cache, restart, files, clock, clock}};
    // The track's folder has to exist before the start, since the destinations below point into
    // it.
    ASSERT_TRUE(QDir().mkpath(dir.file(u"session"_s)));
    const MeetingTrackDestinations destinations{dir.file(u"session/system.m4a"_s), dir.file(u"session/mic.wav"_s)};
    runTask(manager.startCapture(u"us.zoom.xos"_s, true, MeetingAudioHostKind::app, destinations));
    ASSERT_TRUE(manager.isCapturing());
    runFor(1.0);
    RunningTask<MeetingCaptureStopResult> stopping(manager.stopCapture());
    // The clock is advanced within the spin because steps of the manager's stop may wait on fake
    // time, which would otherwise stand still.
    ASSERT_TRUE(spinUntil([&] {
        clock.advance(10ms);
        return stopping.done();
    }));
    const MeetingCaptureStopResult result = stopping.result();
    EXPECT_EQ(result.micURL, dir.file(u"session/mic.wav"_s));
    ASSERT_TRUE(result.trackReceipts.microphone.has_value());
    // Requested and effective category stay apart in the receipt: the user asked for Automatic,
    // and the headset is what it resolved to.
    EXPECT_EQ(result.trackReceipts.microphone->requestedSourceCategory, MeetingMicrophoneRouteCategory::automatic);
    EXPECT_EQ(result.trackReceipts.microphone->effectiveSourceCategory, MeetingMicrophoneRouteCategory::usb);
    EXPECT_GT(capture->writtenBufferCount(), 0);
    // The number of buffers depends on the pace of the run, so the expected line is built from the
    // count the capture reports.
    EXPECT_TRUE(log.contains(u"[MicCapture] 🎤 Stopped (%1 samples)"_s.arg(capture->writtenBufferCount())));
}

} // namespace micstreamcapture_test
