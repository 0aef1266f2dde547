// The recorder against a private PulseAudio daemon: a sine source, a null
// source, a muted source and a source that is unloaded while it records;
// the read callback's allocations; a recording process that is killed.

#include "audio/decode/AudioFileDecoder.h"
#include "audio/recorder/PulseRecorderRig.h"
#include "core/LinuxFileOps.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "support/PulseClientThreadAllocations.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/PrivatePulseAudio.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <numeric>

#include <signal.h>
#include <sys/prctl.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Observed {
    explicit Observed(AUHALRecorder& recorder) {
        recorder.setOnAudioLevel([this](float) { ++drains; });
        recorder.setOnSilenceDetected([this](AUHALSilenceCause cause, AudioDeviceId, bool) {
            std::lock_guard guard(lock);
            alerts.push_back(cause);
        });
        recorder.setOnDeviceInterrupted([this] { ++interrupted; });
    }
    QCoro::Task<> listen(AUHALRecorder& recorder) {
        return recorder.setOnStreamingSamples([this](const std::vector<float>& block) {
            std::lock_guard guard(lock);
            blocks.push_back(block.size());
            live.insert(live.end(), block.begin(), block.end());
        });
    }
    std::vector<AUHALSilenceCause> alertsSoFar() {
        std::lock_guard guard(lock);
        return alerts;
    }

    std::atomic<int> drains = 0;
    std::atomic<int> interrupted = 0;
    std::mutex lock;
    std::vector<AUHALSilenceCause> alerts;
    std::vector<std::size_t> blocks;
    std::vector<float> live;
};

double rms(const std::vector<float>& samples, std::size_t from) {
    double sum = 0;
    for (std::size_t i = from; i < samples.size(); ++i)
        sum += double(samples[i]) * samples[i];
    return samples.size() > from ? std::sqrt(sum / double(samples.size() - from)) : 0;
}

std::vector<float> decode(const QString& path) {
    LinuxFileOps files;
    AudioFileDecoder decoder(FfmpegMediaDecoder::shared(), files);
    return decoder.decodeAudioFile(path);
}

class AUHALRecorderOnPulse : public ::testing::Test {
protected:
    PrivatePulseAudio daemon {{u"module-sine-source source_name=sine rate=48000 frequency=440"_s,
                               u"module-null-source source_name=quiet"_s}};
    TempDir folder;
};

} // namespace

TEST_F(AUHALRecorderOnPulse, aSineSourceGivesAWavFileOfItsLengthAndLevel) {
    PulseRecorderRig rig(daemon.server());
    daemon.pactl({u"set-default-source"_s, u"sine"_s});
    ASSERT_TRUE(rig.useDefault(u"sine"_s));
    Observed seen(*rig.recorder);
    runTask(seen.listen(*rig.recorder));
    const QString path = folder.file(u"sine.wav"_s);
    const QUuid session = QUuid::createUuid();
    runTask(rig.recorder->startRecording(path, false, session));
    ASSERT_TRUE(spinUntil([&] { return seen.drains >= 30; }));
    runTask(rig.recorder->stopRecording());

    const std::vector<float> recorded = decode(path);
    ASSERT_EQ(rig.hooks.records.size(), 1u);
    const qint64 frames = rig.hooks.records[0].second.framesReceived;
    std::lock_guard guard(seen.lock);
    // The file holds what was drained, converted to 16 kHz, give or take the
    // converter's edges; the live samples are the same audio.
    EXPECT_NEAR(double(recorded.size()), double(frames) / 3.0, 64);
    EXPECT_NEAR(double(seen.live.size()), double(recorded.size()), 64);
    EXPECT_GT(recorded.size(), 16'000u * 1.4);
    const double fileLevel = rms(recorded, 800);
    EXPECT_GT(fileLevel, 0.05);
    EXPECT_NEAR(rms(seen.live, 800), fileLevel, fileLevel * 0.02);
}

TEST_F(AUHALRecorderOnPulse, unloadingTheSourceMidRecordingInterruptsItAndKeepsTheAudioSoFar) {
    PulseRecorderRig rig(daemon.server());
    const QString module = daemon.loadModule(u"module-sine-source"_s, {u"source_name=going"_s, u"rate=44100"_s});
    daemon.pactl({u"set-default-source"_s, u"going"_s});
    ASSERT_TRUE(rig.useDefault(u"going"_s));
    Observed seen(*rig.recorder);
    LogCapture log;
    const QString path = folder.file(u"going.wav"_s);
    runTask(rig.recorder->startRecording(path, false, std::nullopt));
    ASSERT_TRUE(spinUntil([&] { return seen.drains >= 12; }));
    daemon.unloadModule(module);
    ASSERT_TRUE(spinUntil([&] { return seen.interrupted == 1; }));
    EXPECT_EQ(log.countStartingWith(u"AUHALRecorder: Device "_s), 1);
    const std::vector<float> recorded = decode(path);
    EXPECT_GT(recorded.size(), 16'000u * 0.5);
    EXPECT_GT(rms(recorded, 800), 0.05);
    // The stop that follows has nothing left to do.
    runTask(rig.recorder->stopRecording());
    EXPECT_EQ(seen.interrupted, 1);
}

TEST_F(AUHALRecorderOnPulse, aNullOrMutedSourceRaisesTheSilenceAlertOfItsCause) {
    struct Case {
        QString source;
        bool mute;
        AUHALSilenceCause cause;
    };
    // The null source delivers its frames steadily (the sine source renders
    // two seconds at a time), so its live blocks show the 50 ms drains.
    const Case cases[] = {{u"quiet"_s, false, AUHALSilenceCause::exactZero},
                          {u"quiet"_s, true, AUHALSilenceCause::inputMuted}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        PulseRecorderRig rig(daemon.server());
        daemon.pactl({u"set-default-source"_s, c.source});
        daemon.pactl({u"set-source-mute"_s, c.source, c.mute ? u"1"_s : u"0"_s});
        ASSERT_TRUE(rig.useDefault(c.source));
        ASSERT_TRUE(spinUntil([&] {
            const auto device = rig.devices.snapshot().source(rig.devices.snapshot().defaultSourceId);
            return device && device->muted == c.mute;
        }));
        Observed seen(*rig.recorder);
        runTask(seen.listen(*rig.recorder));
        runTask(rig.recorder->startRecording(folder.file(c.source + u".wav"_s), false, std::nullopt));
        ASSERT_TRUE(spinUntil([&] { return !seen.alertsSoFar().empty(); }));
        runTask(rig.recorder->stopRecording());
        EXPECT_EQ(seen.alertsSoFar(), std::vector<AUHALSilenceCause> {c.cause});
        std::lock_guard guard(seen.lock);
        std::vector<std::size_t> sorted = seen.blocks;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_GT(sorted.size(), 20u);
        EXPECT_NEAR(double(sorted[sorted.size() / 2]), 800, 160);
    }
}

// The read callback copies into the ring and nothing else: no allocation on
// the client thread while a recording runs steadily.
TEST_F(AUHALRecorderOnPulse, theReadCallbackDoesNotAllocate) {
    PulseRecorderRig rig(daemon.server());
    // The device table's own updates allocate on that thread: the counter sees it.
    g_clientThreadAllocations = 0;
    g_countAllocations = true;
    daemon.pactl({u"set-default-source"_s, u"quiet"_s});
    ASSERT_TRUE(rig.useDefault(u"quiet"_s));
    daemon.pactl({u"set-default-source"_s, u"sine"_s});
    ASSERT_TRUE(rig.useDefault(u"sine"_s));
    g_countAllocations = false;
    ASSERT_GT(g_clientThreadAllocations.load(), 0);
    Observed seen(*rig.recorder);
    runTask(rig.recorder->startRecording(folder.file(u"quiet.wav"_s), false, std::nullopt));
    ASSERT_TRUE(spinUntil([&] { return seen.drains >= 4; }));
    g_clientThreadAllocations = 0;
    g_countAllocations = true;
    const int start = seen.drains;
    ASSERT_TRUE(spinUntil([&] { return seen.drains >= start + 20; }));
    g_countAllocations = false;
    runTask(rig.recorder->stopRecording());
    EXPECT_EQ(g_clientThreadAllocations.load(), 0);
}

// A recording process killed mid-recording leaves a file that reads up to
// the last block that reached the kernel.
TEST_F(AUHALRecorderOnPulse, aKilledRecordingReadsUpToItsLastWrittenBlock) {
    daemon.pactl({u"set-default-source"_s, u"sine"_s});
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const QString path = folder.file(u"killed-%1.wav"_s.arg(round));
        QProcess child;
        child.start(QStringLiteral(RECORDER_KILL_CHILD), {daemon.server(), path});
        ASSERT_TRUE(child.waitForStarted(5000));
        ASSERT_TRUE(child.waitForReadyRead(15000)) << child.readAllStandardError().toStdString();
        // Half a second and a little more each round, so the kill lands at
        // different points of the drain cycle.
        const qint64 wanted = 44 + 16'000 * (1 + round * 0.37);
        ASSERT_TRUE(spinUntil([&] { return QFileInfo(path).size() >= wanted; }, std::chrono::seconds(15)));
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(5000));
        const qint64 size = QFileInfo(path).size();
        const std::vector<float> recorded = decode(path);
        EXPECT_EQ(qint64(recorded.size()), (size - 44) / 2);
        EXPECT_GT(rms(recorded, 800), 0.05);
    }
}
