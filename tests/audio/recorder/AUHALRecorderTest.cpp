// The recorder's lifecycle over the fake sound layer: prewarm, start paths,
// retries, stop, pause and the tail grace.

#include "audio/RecorderError.h"
#include "audio/RecordingTemporaryFiles.h"
#include "audio/recorder/AUHALStartError.h"
#include "audio/recorder/RecorderRig.h"
#include "core/CancelledError.h"
#include "core/LinuxFileOps.h"
#include "platform/tempdir/PrivateTemporaryFolders.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <stop_token>


using namespace Qt::Literals::StringLiterals;

namespace {

// Takes the recorder through prewarm, start, pause and stop on fake devices, streams and files,
// including starts that fail, are cancelled or are overtaken by a stop. The rig's clock moves as
// it steps or completes a task, so waits are measured as differences on that clock. How a start
// got its stream is read from two sides: the number of streams opened and the start_path in the
// log. After a failure the tests look for leftovers, such as open files, streams, sleep holds and
// listeners.
bool startsWith(const QStringList& lines, const QString& prefix) {
    return std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.startsWith(prefix); });
}

// The second condition picks the recording's summary and passes over the shorter lines about a
// slow or missing first frame, which begin alike. The result is empty if there is none, so a
// contains check on it fails.
QString readinessLine(const LogCapture& log) {
    for (const QString& line : log.lines()) {
        if (line.startsWith(u"[AUHALReadiness] route="_s) && line.contains(u"request_to_first_frame_ms="_s))
            return line;
    }
    return {};
}

} // namespace

TEST(AUHALRecorder, aStartAfterAPrewarmOnlyStartsThePreparedStream) {
    RecorderRig rig;
    rig.addDevice(u"usb-mic"_s, kTransportUSB);
    LogCapture log;
    rig.complete(rig.recorder->prewarm());
    ASSERT_EQ(rig.streams.opened.size(), 1u);
    // A prewarm opens the stream but leaves it stopped.
    EXPECT_FALSE(rig.streams.current()->running);
    rig.start();
    rig.run(0.5);
    rig.stop();
    // The list keeps every stream opened so far, so a size of 1 shows that the start did not open
    // its own.
    EXPECT_EQ(rig.streams.opened.size(), 1u);
    EXPECT_TRUE(readinessLine(log).contains(u"start_path=prewarmed"_s)) << readinessLine(log).toStdString();
    // The stopped stream stays for the next start.
    ASSERT_NE(rig.streams.current(), nullptr);
    EXPECT_FALSE(rig.streams.current()->running);
}

// What recording control reads of the recording in progress, on the actor.
TEST(AUHALRecorder, itsRunningStateNamesTheFileAndDeviceOnlyWhileItRecords) {
    RecorderRig rig;
    const AudioDeviceId id = rig.addDevice(u"usb-mic"_s, kTransportUSB);
    // Before any recording the state equals a default one.
    EXPECT_EQ(rig.complete(rig.recorder->runningState()), AUHALRecorderControl::RunningState {});
    rig.start(u"/private/running.wav"_s);
    const AUHALRecorderControl::RunningState running = rig.complete(rig.recorder->runningState());
    EXPECT_EQ(running.activeRecordingURL, u"/private/running.wav"_s);
    EXPECT_TRUE(running.isAudioUnitRunning);
    EXPECT_EQ(running.currentDeviceID, id);
    rig.stop();
    const AUHALRecorderControl::RunningState stopped = rig.complete(rig.recorder->runningState());
    // The stopped stream may stay prepared, so the file and the running flag are what tell that no
    // recording is in progress.
    EXPECT_FALSE(stopped.activeRecordingURL);
    EXPECT_FALSE(stopped.isAudioUnitRunning);
}

// The stream is at the device's rate; a device that now runs at another rate
// (more than 1 Hz away) needs a new stream.
TEST(AUHALRecorder, rebuildsThePreparedStreamOnlyWhenTheDeviceRateMoved) {
    struct Case {
        double newRate;
        QString path;
        size_t opens;
    };
    const Case cases[] = {
        {44100, u"sample_rate_rebuild"_s, 2},
        {48001, u"prewarmed"_s, 1},
        {48002, u"sample_rate_rebuild"_s, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newRate);
        RecorderRig rig;
        const AudioDeviceId id = rig.addDevice(u"usb-mic"_s, kTransportUSB, 48000);
        rig.complete(rig.recorder->prewarm());
        // Changes the rate alone and keeps the same device id, so nothing but the rate can force a
        // new stream.
        AudioDeviceInfo changed = *rig.devices.snapshot().source(id);
        changed.sampleRate = c.newRate;
        rig.devices.changeSource(changed);
        LogCapture log;
        rig.start();
        rig.run(0.2);
        rig.stop();
        EXPECT_EQ(rig.streams.opened.size(), c.opens);
        // A device at 48001 Hz keeps its 48000 Hz stream, the difference being exactly 1 Hz.
        EXPECT_EQ(rig.streams.opened.back().sampleRate, c.newRate == 48001 ? 48000 : c.newRate);
        EXPECT_TRUE(readinessLine(log).contains(u"start_path="_s + c.path)) << readinessLine(log).toStdString();
        // The file has to be told the stream's rate and not the device's, or the kept stream's
        // samples would be read at the wrong rate.
        EXPECT_EQ(rig.files.last().clientRates.front(), rig.streams.opened.back().sampleRate);
    }
}

// The prewarm ran without the built-in preference, so the first start has to resolve the device
// again. The USB microphone is the only one and is chosen anyway, so its stream is reused. The
// second start has the same preference as the first and takes the fast path.
TEST(AUHALRecorder, aChangedSelectionOrPreferenceResolvesAgainButKeepsTheSameDevicesStream) {
    RecorderRig rig;
    rig.addDevice(u"usb-mic"_s, kTransportUSB);
    rig.complete(rig.recorder->prewarm());
    rig.hooks.origin = rig.clock.monotonicSeconds();
    LogCapture log;
    rig.start(u"/private/a.wav"_s, /*preferBuiltIn=*/true);
    rig.stop();
    EXPECT_TRUE(startsWith(log.lines(), u"[FnLatency] "_s));
    EXPECT_TRUE(log.lines().filter(u"AUHAL: device resolved (id="_s).size() == 1);
    EXPECT_TRUE(log.lines().filter(u"AUHAL: reused prewarmed AudioUnit"_s).size() == 1);
    EXPECT_EQ(rig.streams.opened.size(), 1u);
    log.clear();
    rig.start(u"/private/b.wav"_s, /*preferBuiltIn=*/true);
    rig.stop();
    EXPECT_TRUE(log.lines().filter(u"AUHAL: device fast path (prewarmed id="_s).size() == 1);
}

TEST(AUHALRecorder, refusesWithoutAccessOrDevice) {
    {
        RecorderRig rig;
        rig.addDevice(u"usb-mic"_s, kTransportUSB);
        rig.authorization.setStatus(MicrophoneAuthorizationStatus::denied);
        try {
            rig.start();
            FAIL() << "started without access";
        } catch (const AUHALStartError& error) {
            EXPECT_EQ(error, AUHALStartError::microphonePermission());
        }
        // Access is checked before anything is opened.
        EXPECT_EQ(rig.streams.opened.size(), 0u);
    }
    {
        RecorderRig rig;
        try {
            rig.start();
            FAIL() << "started without a device";
        } catch (const AUHALStartError& error) {
            EXPECT_EQ(error, AUHALStartError::deviceUnavailable());
        }
    }
    {
        RecorderRig rig;
        rig.addDevice(u"usb-mic"_s, kTransportUSB);
        // Creating the file fails after the stream has been set up.
        rig.files.createFailure = ENOSPC;
        EXPECT_THROW(rig.start(), RecorderError);
        // The stream that was set up stays for a later start.
        EXPECT_EQ(rig.streams.openStreams(), 1);
        // A start that throws must not keep the machine awake.
        EXPECT_EQ(rig.sleep.activeHolds(), 0);
    }
}

TEST(AUHALStartError, diagnosticCodesNameEveryStartFailure) {
    struct Case {
        // Held as exception_ptr because the cases throw unrelated types.
        std::exception_ptr error;
        QString code;
    };
    // A missing device has one code whichever error type reports it. Errors without a code of
    // their own fall back to recording_start.
    const Case cases[] = {
        {std::make_exception_ptr(AUHALStartError::microphonePermission()), u"mic_permission"_s},
        {std::make_exception_ptr(AUHALStartError::deviceUnavailable()), u"device_unavailable"_s},
        {std::make_exception_ptr(AUHALStartError::audioUnitStart(-50)), u"audio_unit_start:-50"_s},
        {std::make_exception_ptr(RecorderError(RecorderError::Kind::deviceNotAvailable)), u"device_unavailable"_s},
        {std::make_exception_ptr(RecorderError(RecorderError::Kind::couldNotSetGain)), u"recording_start"_s},
        {std::make_exception_ptr(CancelledError()), u"recording_start"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AUHALStartError::diagnosticCode(c.error), c.code);
    // The status takes part in the comparison, so tests can tell which failure came through.
    EXPECT_NE(AUHALStartError::audioUnitStart(-50), AUHALStartError::audioUnitStart(-51));
}

TEST(AUHALRecorder, retriesAStreamThatWillNotStartThreeTimesThenGivesUpCleanly) {
    RecorderRig rig;
    rig.addDevice(u"usb-mic"_s, kTransportUSB);
    // Two failures leave the third try to succeed.
    rig.streams.failNextStarts(2, -3);
    LogCapture log;
    const double before = rig.clock.monotonicSeconds();
    rig.start();
    // The two waits between the three tries add up to about a second.
    EXPECT_NEAR(rig.clock.monotonicSeconds() - before, 1.0, 0.1);
    EXPECT_EQ(log.count(u"AUHALRecorder: AudioOutputUnitStart failed (-3), retry 2/3..."_s), 1);
    EXPECT_TRUE(rig.streams.current()->running);
    rig.stop();

    // More failures than one start has tries, so this one has to give up and pass on the status.
    rig.streams.failNextStarts(4, -7);
    try {
        rig.start(u"/private/second.wav"_s);
        FAIL() << "started a stream that never ran";
    } catch (const AUHALStartError& error) {
        EXPECT_EQ(error, AUHALStartError::audioUnitStart(-7));
    }
    // Unlike a normal stop, giving up also drops the stream.
    EXPECT_EQ(rig.streams.openStreams(), 0);
    EXPECT_TRUE(rig.files.last().closed);
    EXPECT_EQ(rig.sleep.activeHolds(), 0);
    EXPECT_EQ(rig.sleep.listeners(), 0);
}

// A start cancelled while it waits to retry must not leave its file open, its
// drain timer running and its listeners installed: every later prewarm would
// think a start is still in progress.
TEST(AUHALRecorder, aStartCancelledDuringItsRetriesCleansUp) {
    RecorderRig rig;
    rig.addDevice(u"usb-mic"_s, kTransportUSB);
    // More failures than the start can use up, so it cannot succeed before the cancel.
    rig.streams.failNextStarts(10, -3);
    int drains = 0;
    // The level is reported at every drain, so counting the calls shows whether the drain timer is
    // running.
    rig.recorder->setOnAudioLevel([&](float) { ++drains; });
    std::stop_source stop;
    auto task = rig.recorder->startRecording(u"/private/cancelled.wav"_s, false, std::nullopt, stop.get_token());
    rig.step(100);
    // Drains already run while the start is still retrying, so the cancel has a timer to take
    // down.
    ASSERT_GT(drains, 0);
    stop.request_stop();
    EXPECT_THROW(rig.complete(std::move(task)), CancelledError);
    EXPECT_TRUE(rig.files.last().closed);
    const int drainsAtCancel = drains;
    rig.run(0.5);
    // A timer left running would add about ten drains in this half second.
    EXPECT_EQ(drains, drainsAtCancel);
    EXPECT_EQ(rig.sleep.listeners(), 0);
    EXPECT_EQ(rig.sleep.activeHolds(), 0);

    LogCapture log;
    // The prewarm is skipped while a start is in progress, so its success shows that the cancelled
    // start cleared its state.
    rig.complete(rig.recorder->prewarm());
    EXPECT_FALSE(log.contains(u"AUHALRecorder: Skipping prewarm — a recording start is in progress"_s));
    EXPECT_TRUE(log.contains(u"AUHALRecorder: Prewarmed for device 1 ✅"_s)) << log.lines().join(u'\n').toStdString();
}

// With two failures the third try would have succeeded, so the error can only come from the stop.
TEST(AUHALRecorder, aStopDuringTheStartRetryMakesTheStartFail) {
    RecorderRig rig;
    rig.addDevice(u"usb-mic"_s, kTransportUSB);
    rig.streams.failNextStarts(2, -3);
    auto task = rig.recorder->startRecording(u"/private/raced.wav"_s, false, std::nullopt);
    // Requested while the start is pending and completed first, so the start finds its stream gone
    // when it goes on.
    auto stopping = rig.recorder->stopRecording();
    rig.complete(std::move(stopping));
    LogCapture log;
    EXPECT_THROW(rig.complete(std::move(task)), RecorderError);
    EXPECT_TRUE(log.contains(u"AUHALRecorder: AudioUnit was disposed during the start retry — aborting start"_s));
    EXPECT_TRUE(rig.files.last().closed);
    EXPECT_EQ(rig.sleep.activeHolds(), 0);
}

TEST(AUHALRecorder, recordsWhatTheDeviceDeliversAndReportsItsLevelEveryDrain) {
    RecorderRig rig;
    rig.addDevice(u"usb-mic"_s, kTransportUSB);
    std::vector<float> levels;
    rig.recorder->setOnAudioLevel([&](float level) { levels.push_back(level); });
    rig.start();
    // Drops the levels reported during the start, which would spoil the exact count below.
    levels.clear();
    rig.run(1.0);
    // One second of drains every 50 ms.
    EXPECT_EQ(levels.size(), 20u);
    rig.stop();
    const FakeRecordingFiles::File& file = rig.files.last();
    EXPECT_TRUE(file.closed);
    // Equality means that no sample is lost or written twice, including those that arrive during
    // the tail of the stop.
    EXPECT_EQ(file.samples.size(), rig.delivered);
    ASSERT_FALSE(levels.empty());
    // A sine of amplitude 0.3 has an rms of 0.212: (25 × 0.212)^0.7 passes 1.
    EXPECT_EQ(levels.back(), 1.0f);
    EXPECT_EQ(rig.sleep.activeHolds(), 0);
}

// The curve is (25 × rms)^0.7, limited to 1: 0.01 gives 0.25^0.7 = 0.379, and 0.04 reaches exactly
// 1.
TEST(AUHALRecorder, levelFollowsTheMeterCurve) {
    struct Case {
        double rms;
        float level;
    };
    // A square wave's rms is its amplitude.
    const Case cases[] = {{0.01, 0.379f}, {0.04, 1.0f}, {0.0, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rms);
        RecorderRig rig;
        rig.addDevice(u"usb-mic"_s, kTransportUSB);
        // The sign flips with each sample, so the amplitude is also the rms. For 0.01 the samples
        // are 328 and -328.
        rig.signal = [&](std::size_t index, double) {
            const qint16 v = qint16(std::lround(c.rms * 32768));
            return index % 2 ? v : qint16(-v);
        };
        // Outside the meter's range, so the zero case fails if the callback never ran.
        float last = -1;
        rig.recorder->setOnAudioLevel([&](float level) { last = level; });
        rig.start();
        rig.run(0.2);
        EXPECT_NEAR(last, c.level, 0.005);
        rig.stop();
    }
}

TEST(AUHALRecorder, whilePausedNothingIsRecordedAndNothingCountsAsSilence) {
    RecorderRig rig;
    rig.addDevice(u"usb-mic"_s, kTransportUSB);
    std::vector<AUHALSilenceCause> alerts;
    rig.recorder->setOnSilenceDetected([&](AUHALSilenceCause cause, AudioDeviceId, bool) { alerts.push_back(cause); });
    rig.start();
    rig.run(0.5);
    rig.complete(rig.recorder->pauseRecording());
    // What was captured before the pause is still written.
    rig.run(0.1);
    // Counted only after the 0.1 s in which the frames captured before the pause are written.
    const std::size_t before = rig.files.last().samples.size();
    // Twice the 1.5 s of silence that would raise an alert outside a pause.
    rig.run(3.0);
    EXPECT_EQ(rig.files.last().samples.size(), before);
    EXPECT_TRUE(alerts.empty());
    rig.complete(rig.recorder->resumeRecording());
    rig.run(0.5);
    rig.stop();
    EXPECT_GT(rig.files.last().samples.size(), before);
}

TEST(AUHALRecorder, theStopWaitsATailGraceFromTheStreamsLatency) {
    struct Case {
        std::optional<double> latencyFrames;
        std::optional<double> bufferFrames;
        double rate;
        double grace;
    };
    // The grace stays between 0.05 s and 0.5 s. 512 frames at 48 kHz are only 0.011 s and are
    // raised to 0.05, as are unknown latencies. 4800 + 480 frames are 0.11 s, and the expected
    // grace lies 0.02 s above that. 4096 frames at 8 kHz are 0.512 s and are cut to 0.5.
    const Case cases[] = {
        {std::nullopt, std::nullopt, 48000, 0.05},
        {0.0, 512, 48000, 0.05},
        {4800, 480, 48000, 0.13},
        {0.0, 4096, 8000, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grace);
        RecorderRig rig;
        rig.addDevice(u"mic"_s, kTransportUSB, c.rate);
        rig.streams.latency = {c.latencyFrames, std::nullopt, c.bufferFrames};
        rig.start();
        const double before = rig.clock.monotonicSeconds();
        rig.stop();
        EXPECT_NEAR(rig.clock.monotonicSeconds() - before, c.grace, 0.011);
    }
}

// A stop with nothing started completes without an error and writes no line at all.
TEST(AUHALRecorder, stopWithoutAStreamOnlyEndsTheSession) {
    RecorderRig rig;
    LogCapture log;
    rig.stop();
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
}

// The wait is asked for with 200 ms and 600 ms. It ends at the shorter time only if the policy is
// adaptive, a recording is running, the microphone is built in and the input has gone quiet;
// otherwise it lasts the full 600 ms, and the decision names the reason.
TEST(AUHALRecorder, theTailGraceWaitsForQuietOnlyOnABuiltInMicrophoneThatHeardVoice) {
    struct Case {
        quint32 transport;
        VoiceTypingTailPolicy policy;
        bool recording;
        // If false, the rig's own signal goes on sounding, so quiet never comes and the wait runs
        // to its end.
        bool speakThenQuiet;
        VoiceTypingTailDecision decision;
        double waited;
    };
    const Case cases[] = {
        {kTransportBuiltIn, VoiceTypingTailPolicy::fixed, true, true, VoiceTypingTailDecision::fixed, 0.6},
        {kTransportBuiltIn, VoiceTypingTailPolicy::adaptive, false, true,
         VoiceTypingTailDecision::adaptiveMaxRecorderUnavailable, 0.6},
        {kTransportUSB, VoiceTypingTailPolicy::adaptive, true, true, VoiceTypingTailDecision::adaptiveMaxExternalInput,
         0.6},
        {kTransportBuiltIn, VoiceTypingTailPolicy::adaptive, true, true, VoiceTypingTailDecision::adaptiveQuiet, 0.2},
        {kTransportBuiltIn, VoiceTypingTailPolicy::adaptive, true, false, VoiceTypingTailDecision::adaptiveMaxActivity,
         0.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawText(c.decision).toStdString());
        RecorderRig rig;
        rig.addDevice(u"mic"_s, c.transport);
        if (c.recording) {
            rig.start();
            rig.run(0.5);
            if (c.speakThenQuiet) {
                // The input is already quiet for 0.2 s when the wait begins, after half a second
                // of sound.
                rig.signal = RecorderRig::constant(0);
                rig.run(0.2);
            }
        }
        // Taken after the signal phases, so that only the grace itself is measured.
        const double before = rig.clock.monotonicSeconds();
        const VoiceTypingTailDecision decision =
            rig.complete(rig.recorder->waitForTailGrace(c.policy, 200, 600));
        EXPECT_EQ(decision, c.decision);
        EXPECT_NEAR(rig.clock.monotonicSeconds() - before, c.waited, 0.015);
    }
}

TEST(RecordingTemporaryFiles, recordingsGoToAPrivateFolderUnderFreshNames) {
    TempDir root;
    LinuxFileOps files;
    // Rooted in the test's own directory, so the real temporary folder is not touched.
    PrivateTemporaryFolders folders(files, root.file(u"tmp"_s));
    const QString first = recordingTemporaryFilePath(folders, u"prewarm_");
    const QString second = recordingTemporaryFilePath(folders, u"prewarm_");
    // Two calls with the same prefix must not share a name, or one recording would overwrite the
    // other.
    EXPECT_NE(first, second);
    const QFileInfo info(first);
    EXPECT_EQ(info.absolutePath(), root.file(u"tmp/Murmurscribe-Recordings"_s));
    EXPECT_TRUE(info.fileName().startsWith(u"prewarm_"_s));
    EXPECT_TRUE(info.fileName().endsWith(u".wav"_s));
    // This checks the folder and not the file: the group must not read it, and others must not
    // read, write or enter it.
    EXPECT_EQ(QFileInfo(info.absolutePath()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup
                                                              | QFileDevice::WriteOther | QFileDevice::ExeOther),
              0);
}
