// Readiness, silence alerts, the Bluetooth fallback, live samples and write
// failures, over the fake sound layer.

#include "audio/recorder/RecorderRig.h"
#include "audio/recorder/SilenceAlertMessage.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace Qt::Literals::StringLiterals;

namespace {

// Runs the recorder on a fake clock with fake streams and checks what it reports when input is
// silent, missing, late or cannot be written. A test adds devices to a RecorderRig, picks a
// signal, moves time with run or step, and lets the recorder's callbacks fill local variables that
// it then checks. A null signal brings no frames at all, while constant(0) brings frames that hold
// zeros, and the alert cause rests on that difference. The last tests need no rig: they check the
// text made from the metrics and from the silence causes.
struct Alert {
    AUHALSilenceCause cause;
    AudioDeviceId device;
    bool voice;
};

// The callback holds this object's address, so the log must stay in place and outlive the last
// alert. Tests declare it after the rig and stop the recorder before it leaves scope.
struct AlertLog {
    explicit AlertLog(AUHALRecorder& recorder) {
        recorder.setOnSilenceDetected(
            [this](AUHALSilenceCause cause, AudioDeviceId device, bool voice) { alerts.push_back({cause, device, voice}); });
    }
    // In order of arrival, so the size shows repeats and the index tells which silent stretch an
    // entry belongs to.
    std::vector<Alert> alerts;
};

} // namespace

// Each case is one stretch of unchanging input lasting 3 s, which is 60 drains. The alert must
// come once, name this device and cause, and show up once more in the summary that the stop
// writes.
TEST(AUHALRecorderSilence, namesTheCauseOfOneSilentStretch) {
    struct Case {
        const char* name;
        RecorderRig::Signal signal;
        bool muted;
        int renderFailures;
        // Empty when no alert may be raised.
        std::optional<AUHALSilenceCause> cause;
    };
    // The cases overlap so that they fix which cause wins. A muted device also delivers zeros, yet
    // reports inputMuted rather than exactZero; a failing one also delivers no frames, yet reports
    // renderFailing rather than noFrames. A level of 3 is not zero, so it counts as lowLevel.
    const Case cases[] = {
        {"zeros", RecorderRig::constant(0), false, 0, AUHALSilenceCause::exactZero},
        {"faint", RecorderRig::constant(3), false, 0, AUHALSilenceCause::lowLevel},
        {"muted", RecorderRig::constant(0), true, 0, AUHALSilenceCause::inputMuted},
        {"nothing", nullptr, false, 0, AUHALSilenceCause::noFrames},
        {"failing", nullptr, false, 3, AUHALSilenceCause::renderFailing},
        {"voice", RecorderRig::sine(0.2), false, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecorderRig rig;
        const AudioDeviceId id = rig.addDevice(u"usb-mic"_s, kTransportUSB);
        rig.devices.setMuted(id, c.muted);
        rig.signal = c.signal;
        AlertLog alerts(*rig.recorder);
        // The start is left pending here, so the render failures can be put on its stream before
        // it completes.
        auto task = rig.recorder->startRecording(u"/private/s.wav"_s, false, std::nullopt);
        // The stream has to exist before failRender, because the result of current() is
        // dereferenced.
        rig.step();
        for (int i = 0; i < c.renderFailures; ++i)
            rig.streams.current()->failRender(-10877);
        rig.complete(std::move(task));
        // 30 drains of 50 ms arm the alert; the second half of the run must not repeat it.
        rig.run(3.0);
        // Capturing begins only now, so the count below covers just what the stop writes.
        LogCapture log;
        rig.stop();
        // The voice case has no alert to index, so it ends here.
        if (!c.cause) {
            EXPECT_TRUE(alerts.alerts.empty());
            continue;
        }
        ASSERT_EQ(alerts.alerts.size(), 1u);
        EXPECT_EQ(alerts.alerts[0].cause, *c.cause);
        EXPECT_EQ(alerts.alerts[0].device, id);
        // No voice came before the silence in any of these cases.
        EXPECT_FALSE(alerts.alerts[0].voice);
        EXPECT_EQ(log.lines().filter(u"silence_alert="_s + rawText(*c.cause)).size(), 1)
            << log.lines().join(u'\n').toStdString();
    }
}

// Voice arms the alert again, and the flag passed with each alert says whether voice had been
// heard earlier in the recording: false for the first stretch, true for the second.
TEST(AUHALRecorderSilence, eachSilentStretchAfterVoiceRaisesItsOwnAlert) {
    RecorderRig rig;
    rig.addDevice(u"usb-mic"_s, kTransportUSB);
    AlertLog alerts(*rig.recorder);
    rig.signal = RecorderRig::constant(0);
    rig.start();
    rig.run(3.0);
    rig.signal = RecorderRig::sine(0.2);
    rig.run(0.5);
    rig.signal = RecorderRig::constant(0);
    // 1.6 s is 32 drains, just past the 30 that an alert needs. The count must therefore start
    // afresh after the voice.
    rig.run(1.6);
    rig.stop();
    ASSERT_EQ(alerts.alerts.size(), 2u);
    EXPECT_FALSE(alerts.alerts[0].voice);
    EXPECT_TRUE(alerts.alerts[1].voice);
}

// Frames of silence and drains without frames count together; the cause
// follows whichever brought most of them.
TEST(AUHALRecorderSilence, mixedSilentDrainsClassifyByWhatMostOfThemBrought) {
    struct Case {
        double framesSeconds;
        double emptySeconds;
        AUHALSilenceCause cause;
    };
    // At 50 ms a drain, 1.0 s and 0.5 s are 20 drains of zeros and 10 empty ones, so zeros win.
    // 0.7 s and 0.8 s are 14 and 16, so the missing frames win.
    const Case cases[] = {{1.0, 0.5, AUHALSilenceCause::exactZero}, {0.7, 0.8, AUHALSilenceCause::noFrames}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.framesSeconds);
        RecorderRig rig;
        rig.addDevice(u"usb-mic"_s, kTransportUSB);
        AlertLog alerts(*rig.recorder);
        rig.signal = RecorderRig::constant(0);
        rig.start();
        rig.run(c.framesSeconds);
        rig.signal = nullptr;
        // The extra 0.05 s is one more drain, which takes the total to 31 without changing the
        // majority: 20 against 11, and 14 against 17.
        rig.run(c.emptySeconds + 0.05);
        rig.stop();
        ASSERT_EQ(alerts.alerts.size(), 1u);
        EXPECT_EQ(alerts.alerts[0].cause, c.cause);
    }
}

TEST(AUHALRecorderSilence, readinessLineNamesASlowOrMissingFirstFrame) {
    struct Case {
        quint32 transport;
        // Seconds from the start request. With 5.0 no frame comes inside the waiting window, since
        // the loop below gives up after 2 s.
        double firstFrameAfter;
        // Empty: no line.
        QString prefix;
        // The number expected at the end of the line: the measured delay, or the length of the
        // window that passed without frames.
        double milliseconds;
    };
    // On the built-in route a frame after 80 ms is not worth a line, but one after 120 ms is. The
    // window without frames is longer for Bluetooth, 1500 ms against 350 ms.
    const Case cases[] = {
        {kTransportBuiltIn, 0.08, QString(), 0},
        {kTransportBuiltIn, 0.12, u"[AUHALReadiness] route=built_in start_path=cold_setup ready_ms="_s, 120},
        {kTransportBluetooth, 5.0, u"[AUHALReadiness] route=bluetooth start_path=cold_setup no_frames_within_ms="_s,
         1500},
        {kTransportBuiltIn, 5.0, u"[AUHALReadiness] route=built_in start_path=cold_setup no_frames_within_ms="_s, 350},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstFrameAfter);
        RecorderRig rig;
        rig.addDevice(u"mic"_s, c.transport);
        const RecorderRig::Signal tone = RecorderRig::sine(0.2);
        rig.signal = nullptr;
        LogCapture log;
        // Taken before the request, so that the delay covers the whole start.
        const double opened = rig.clock.monotonicSeconds();
        auto task = rig.recorder->startRecording(u"/private/r.wav"_s, false, std::nullopt);
        // Nothing at all arrives before the first frame.
        while (rig.clock.monotonicSeconds() - opened < c.firstFrameAfter - 0.015 && rig.clock.monotonicSeconds() - opened < 2)
            rig.step();
        // The loop ends up to 15 ms ahead of the wanted moment, for example at 105 ms for a first
        // frame near 120 ms, because the signal only takes effect in a later step.
        rig.signal = tone;
        rig.complete(std::move(task));
        // Read before the stop, whose summary line begins with the same text and would be counted
        // too.
        const QStringList lines = log.lines().filter(u"[AUHALReadiness] route="_s);
        if (c.prefix.isEmpty()) {
            EXPECT_TRUE(lines.isEmpty()) << lines.join(u'\n').toStdString();
        } else {
            ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
            ASSERT_TRUE(lines[0].startsWith(c.prefix)) << lines[0].toStdString();
            EXPECT_NEAR(lines[0].mid(c.prefix.size()).toDouble(), c.milliseconds, 11);
        }
        rig.stop();
    }
}

// Follows one fallback through: the switch after 8 s of silence, the file that carries on, and the
// cooldown that the silent headset gets.
TEST(AUHALRecorderSilence, aSilentBluetoothHeadsetGivesWayToAnotherInputAfterEightSeconds) {
    RecorderRig rig;
    const AudioDeviceId wired = rig.addDevice(u"usb-mic"_s, kTransportUSB, 16000, false);
    const AudioDeviceId headset = rig.addDevice(u"headset"_s, kTransportBluetooth, 16000);
    rig.settings.setValue(u"selectedMicrophoneId"_s, u"headset"_s);
    rig.microphones->setSelectedDeviceId(u"headset"_s);
    QStringList switched;
    double switchedAt = 0;
    rig.recorder->setOnDeviceSwitched([&](const QString& name) {
        switched.append(name);
        // The cooldown is measured from the switch and not from the stop, so the moment is kept
        // for the end of the test.
        switchedAt = rig.clock.monotonicSeconds();
    });
    rig.signal = RecorderRig::constant(0);
    LogCapture log;
    rig.start();
    // Just short of the 8 s limit; the next 0.2 s crosses it at 8.1 s.
    rig.run(7.9);
    EXPECT_TRUE(switched.isEmpty());
    rig.run(0.2);
    EXPECT_EQ(switched, QStringList {u"usb-mic Microphone"_s});
    EXPECT_TRUE(log.contains(u"AUHALRecorder: 8s silent input on headset Microphone with no voice detected — switching "
                             "to usb-mic Microphone"_s));
    // Guards the dereference in the next line.
    ASSERT_NE(rig.streams.current(), nullptr);
    EXPECT_EQ(rig.streams.current()->device.id, wired);
    EXPECT_TRUE(rig.microphones->isInSilentInputCooldown(headset, std::nullopt));
    // Voice on the new input, so nothing gives cause for a second switch.
    rig.signal = RecorderRig::sine(0.2);
    rig.run(0.5);
    rig.stop();
    // The file followed the switch; the switched stream is not kept.
    EXPECT_EQ(rig.files.last().clientRates, (std::vector<double> {16000, 16000}));
    EXPECT_EQ(rig.streams.openStreams(), 0);
    EXPECT_EQ(switched.size(), 1);
    // The headset stays skipped by the automatic choice for its cooldown.
    rig.clock.advance(switchedAt + 59.9 - rig.clock.monotonicSeconds());
    EXPECT_TRUE(rig.microphones->isInSilentInputCooldown(headset, std::nullopt));
    // Moves from 59.9 s to 60.1 s after the switch, so the cooldown has to end between the two.
    rig.clock.advance(0.2);
    EXPECT_FALSE(rig.microphones->isInSilentInputCooldown(headset, std::nullopt));
}

// Each case removes one condition of the fallback and keeps the input silent for longer than 8 s.
// The first two have a non-Bluetooth input to go to, so only the earlier voice or the wired
// transport can hold the recorder back.
TEST(AUHALRecorderSilence, theFallbackNeverMovesAwayFromVoiceOrAWiredMicrophoneOrToAnotherHeadset) {
    struct Case {
        const char* name;
        quint32 recordingTransport;
        quint32 otherTransport;
        bool voiceFirst;
        // The line belongs to a switch that was due but found no suitable input, so the other two
        // cases must not write it.
        bool stayingPutLine;
    };
    const Case cases[] = {
        {"voice before", kTransportBluetooth, kTransportUSB, true, false},
        {"usb", kTransportUSB, kTransportBuiltIn, false, false},
        {"only headsets", kTransportBluetooth, kTransportBluetoothLE, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecorderRig rig;
        rig.addDevice(u"other"_s, c.otherTransport, 48000, false);
        const AudioDeviceId recording = rig.addDevice(u"recording"_s, c.recordingTransport);
        rig.microphones->setSelectedDeviceId(u"recording"_s);
        bool switched = false;
        rig.recorder->setOnDeviceSwitched([&](const QString&) { switched = true; });
        rig.signal = c.voiceFirst ? RecorderRig::sine(0.2) : RecorderRig::constant(0);
        LogCapture log;
        rig.start();
        rig.run(0.3);
        rig.signal = RecorderRig::constant(0);
        // Longer than the 8 s limit, counted from the end of any voice.
        rig.run(9.0);
        EXPECT_FALSE(switched);
        EXPECT_EQ(rig.streams.current()->device.id, recording);
        EXPECT_EQ(log.contains(u"AUHALRecorder: Silent-input fallback — no non-Bluetooth input available, staying put"_s),
                  c.stayingPutLine);
        // A device that the recorder stayed on must remain open to the automatic choice.
        EXPECT_FALSE(rig.microphones->isInSilentInputCooldown(recording, std::nullopt));
        rig.stop();
    }
}

// A single failed start is enough to end the recording on this path, whereas a normal start tries
// again.
TEST(AUHALRecorderSilence, aFallbackWhoseNewStreamWillNotStartInterruptsTheRecordingOnce) {
    RecorderRig rig;
    rig.addDevice(u"usb-mic"_s, kTransportUSB, 48000, false);
    rig.addDevice(u"headset"_s, kTransportBluetooth);
    rig.microphones->setSelectedDeviceId(u"headset"_s);
    int interrupted = 0;
    rig.recorder->setOnDeviceInterrupted([&] { ++interrupted; });
    rig.signal = RecorderRig::constant(0);
    rig.start();
    rig.run(7.5);
    // Set after the first start and before the 8 s limit, so the failure hits the stream that the
    // fallback opens and not the recording's own.
    rig.streams.failNextStarts(1, -9);
    rig.run(1.0);
    EXPECT_EQ(interrupted, 1);
    // An interruption cleans up as a stop does: the file is closed, no stream stays open and the
    // sleep hold is released.
    EXPECT_TRUE(rig.files.last().closed);
    EXPECT_EQ(rig.streams.openStreams(), 0);
    EXPECT_EQ(rig.sleep.activeHolds(), 0);
    // Stopping a recording that was already interrupted must not report it again.
    rig.stop();
    EXPECT_EQ(interrupted, 1);
}

TEST(AUHALRecorderSilence, liveSamplesArriveIn50MillisecondBlocksAt16kHzAndAllBeforeTheStopReturns) {
    RecorderRig rig;
    rig.addDevice(u"usb-mic"_s, kTransportUSB, 48000);
    // The consumer can run on another thread than the test, so both sides take the lock around
    // blocks.
    std::mutex lock;
    std::vector<std::size_t> blocks;
    rig.complete(rig.recorder->setOnStreamingSamples([&](const std::vector<float>& samples) {
        std::lock_guard guard(lock);
        blocks.push_back(samples.size());
    }));
    rig.start();
    rig.run(1.0);
    rig.stop();
    // Nothing waits between the stop and this count, so a block delivered late would be missing.
    // One block is 800 samples, far more than the tolerance of 64.
    std::lock_guard guard(lock);
    // One second holds 20 blocks of 50 ms; one may be lacking.
    ASSERT_GE(blocks.size(), 19u);
    const std::size_t total = std::accumulate(blocks.begin(), blocks.end(), std::size_t(0));
    // One second at 48 kHz is 16000 samples at 16 kHz, give or take the filter's delay.
    EXPECT_NEAR(double(total), double(rig.delivered) / 3.0, 64);
    // The median is checked, 16000 × 0.05 = 800, so a short block at either end of the recording
    // does no harm.
    std::vector<std::size_t> sorted = blocks;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_NEAR(double(sorted[sorted.size() / 2]), 800, 40);
}

// Once the removal has completed the consumer is not called again, which lets its owner free what
// it captured.
TEST(AUHALRecorderSilence, removingTheLiveConsumerWaitsForTheBlocksAlreadyQueued) {
    RecorderRig rig;
    rig.addDevice(u"usb-mic"_s, kTransportUSB, 16000);
    // Shared between the consumer and the test without a lock, hence atomic.
    std::atomic<int> delivered = 0;
    std::atomic<bool> release = false;
    // Holds up its first block until release is set, so blocks are still outstanding when the
    // removal begins.
    rig.complete(rig.recorder->setOnStreamingSamples([&](const std::vector<float>&) {
        while (!release)
            std::this_thread::yield();
        ++delivered;
    }));
    rig.start();
    rig.step(50);
    auto removing = rig.recorder->setOnStreamingSamples(nullptr);
    // Drains go on while the removal waits for the slow consumer.
    rig.run(0.3);
    // Has to come before completing the removal, which waits for the consumer that is spinning on
    // this flag.
    release = true;
    rig.complete(std::move(removing));
    // Read after the removal completed, so it includes the queued blocks and must not grow in the
    // further 0.5 s.
    const int afterRemoval = delivered;
    EXPECT_GE(afterRemoval, 1);
    rig.run(0.5);
    rig.stop();
    EXPECT_EQ(delivered, afterRemoval);
    // Without a consumer, removing again returns at once.
    rig.complete(rig.recorder->setOnStreamingSamples(nullptr));
}

TEST(AUHALRecorderSilence, threeFailedWritesInARowInterruptOnceAndASuccessInBetweenResetsTheCount) {
    struct Case {
        // One result for each write in turn; 0 is a success.
        std::vector<int> statuses;
        int interruptions;
    };
    // In the first case the third 5 interrupts, and the rest must not do so again. In the second
    // no more than two failures stand together, because each 0 sets the count back.
    const Case cases[] = {
        {{5, 5, 5, 5, 5}, 1},
        {{5, 5, 0, 5, 5, 0, 5, 5}, 0},
    };
    for (const Case& c : cases) {
        RecorderRig rig;
        rig.addDevice(u"usb-mic"_s, kTransportUSB);
        int interrupted = 0;
        rig.recorder->setOnDeviceInterrupted([&] { ++interrupted; });
        rig.start();
        for (const int status : c.statuses)
            rig.files.failWrites(1, status);
        LogCapture log;
        // 20 drains, more than the eight results queued at most.
        rig.run(1.0);
        EXPECT_EQ(interrupted, c.interruptions);
        if (c.interruptions > 0) {
            EXPECT_EQ(log.count(u"AUHALRecorder: ExtAudioFileWrite kept failing (status 5) — stopping capture and saving "
                                "the audio written so far"_s),
                      1);
            EXPECT_TRUE(rig.files.last().closed);
            EXPECT_EQ(rig.streams.openStreams(), 0);
            EXPECT_EQ(rig.sleep.activeHolds(), 0);
            // The next recording starts from nothing.
            log.clear();
            rig.start(u"/private/next.wav"_s);
            rig.stop();
            // The interruption dropped the stream, so this start cannot reuse one.
            EXPECT_EQ(log.lines().filter(u"start_path=cold_setup"_s).size(), 1);
        } else {
            rig.stop();
        }
    }
}

// Half a second is too short for a silence alert, so the exact-zero finding comes from the
// recording as a whole when it stops.
TEST(AUHALRecorderSilence, aRecordingOfZerosDropsItsStreamAndTellsVoiceTyping) {
    RecorderRig rig;
    rig.addDevice(u"usb-mic"_s, kTransportUSB);
    rig.signal = RecorderRig::constant(0);
    // Passed to the start and expected back with the metrics, which is how a listener matches them
    // to its session.
    const QUuid session = QUuid::createUuid();
    rig.start(u"/private/zero.wav"_s, false, session);
    rig.run(0.5);
    LogCapture log;
    rig.stop();
    EXPECT_TRUE(log.contains(u"AUHALRecorder: exact-zero session → discarded the AudioUnit; next start builds a fresh "
                             "unit (no prewarmed reuse)"_s));
    EXPECT_EQ(rig.streams.openStreams(), 0);
    ASSERT_EQ(rig.hooks.records.size(), 1u);
    EXPECT_EQ(rig.hooks.records[0].first, session);
    const VoiceTypingAudioReadinessMetrics& metrics = rig.hooks.records[0].second;
    EXPECT_TRUE(metrics.isExactZeroSession());
    EXPECT_EQ(metrics.peakDBFSText(), u"-inf"_s);
    EXPECT_EQ(metrics.inputSelection, u"automatic"_s);
    EXPECT_EQ(metrics.inputDeviceCategory, u"usb"_s);
    EXPECT_EQ(metrics.microphoneAuthorization, u"authorized"_s);
    EXPECT_EQ(metrics.startPath, AUHALReadinessStartPath::coldSetup);
    // Frames of zeros still count as first frames, but not as voice, so only the first of these
    // two times is set.
    ASSERT_TRUE(metrics.startToFirstFrameMs.has_value());
    EXPECT_FALSE(metrics.requestToFirstVoiceMs.has_value());
}

TEST(VoiceTypingAudioReadinessMetrics, peakTextAndLine) {
    struct Case {
        qint64 frames;
        int peak;
        QString text;
    };
    // The text is 20 × log10(peak / 32768) with one decimal: 16384 gives -6.0 and 1 gives -90.3.
    // 32767 lies just below full scale and keeps its minus sign. A peak of 0 is -inf if frames
    // arrived and none if there were no frames.
    const Case cases[] = {{10, 16384, u"-6.0"_s}, {10, 1, u"-90.3"_s}, {10, 32767, u"-0.0"_s},
                          {0, 0, u"none"_s},      {10, 0, u"-inf"_s}};
    for (const Case& c : cases) {
        VoiceTypingAudioReadinessMetrics metrics;
        metrics.framesReceived = c.frames;
        metrics.peakSampleMagnitude = c.peak;
        EXPECT_EQ(metrics.peakDBFSText(), c.text);
    }
    VoiceTypingAudioReadinessMetrics metrics;
    metrics.microphoneAuthorization = u"denied"_s;
    metrics.inputSelection = u"manual"_s;
    metrics.inputDeviceCategory = u"unknown"_s;
    metrics.lastRenderStatus = -10877;
    metrics.renderErrorClass = renderErrorClass(-10877);
    // Pins names, order and wording of the whole line. Times that were never measured print as
    // none, and so does the peak without frames.
    EXPECT_EQ(metrics.logLine(),
              u"[AUHALReadiness] route=external_or_unknown start_path=unknown request_to_first_frame_ms=none "
              "start_to_first_frame_ms=none request_to_first_voice_ms=none render_errors=0 "
              "render_error_class=invalid_element last_render_status=-10877 frames_received=0 peak_dbfs=none "
              "exact_zero_session=false silence_alert=none mic_auth=denied input_selection=manual input_device=unknown "
              "input_muted=false"_s);
}

// Without a usable name the general text is used, and an empty name counts as none. With a name,
// the cause and the last argument both change the wording, except that noFrames and renderFailing
// share one text.
TEST(AUHALRecorder, silenceToastNamesTheMicrophoneAndWhereItWasChosen) {
    EXPECT_EQ(silenceAlertMessage(AUHALSilenceCause::exactZero, std::nullopt, true),
              u"No audio detected — check microphone"_s);
    EXPECT_EQ(silenceAlertMessage(AUHALSilenceCause::exactZero, u""_s, false),
              u"No audio detected — check microphone"_s);
    const QString muted = silenceAlertMessage(AUHALSilenceCause::inputMuted, u"Desk Mic"_s, false);
    EXPECT_TRUE(muted.contains(u"Desk Mic"_s));
    EXPECT_NE(muted, silenceAlertMessage(AUHALSilenceCause::lowLevel, u"Desk Mic"_s, false));
    EXPECT_EQ(silenceAlertMessage(AUHALSilenceCause::noFrames, u"Desk Mic"_s, false),
              silenceAlertMessage(AUHALSilenceCause::renderFailing, u"Desk Mic"_s, false));
    const QString chosen = silenceAlertMessage(AUHALSilenceCause::lowLevel, u"Desk Mic"_s, true);
    EXPECT_TRUE(chosen.contains(u"Desk Mic"_s));
    EXPECT_NE(chosen, silenceAlertMessage(AUHALSilenceCause::lowLevel, u"Desk Mic"_s, false));
}
