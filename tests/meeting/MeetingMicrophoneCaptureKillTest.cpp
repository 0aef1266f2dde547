// The meeting microphone's "mic.wav" when the program is killed mid-meeting:
// a child records a private PulseAudio daemon's pipe source, fed a tone at
// real pace, through the program's own capture and streams, and is killed
// with SIGKILL at moments drawn from a fixed seed. What the meeting store's
// recovery reads back of the file, once its header is repaired, must miss at
// most the last five seconds of what the child had heard.

#include "core/LinuxFileOps.h"
#include "library/media/MediaFileProbe.h"
#include "library/media/MeetingTrackInspection.h"
#include "support/ChildOutput.h"
#include "support/HangBound.h"
#include "support/PrintTo.h"
#include "support/PrivatePulseAudio.h"
#include "support/PulseClientProcess.h"
#include "support/PulsePipeSource.h"
#include "support/RequiredTools.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace miccapturekill {
namespace {

constexpr double kTrackRate = 16'000;
constexpr int kWavHeaderBytes = 44;
// The most a track may miss after a kill.
constexpr double kMostLost = 5.0;
// What the header's sizes may trail the data by: the writer's checkpoint
// cadence of 80,000 frames.
constexpr double kCheckpointSeconds = 5.0;
// The track's part of one tap buffer of the source: the most the file can
// hold beyond the child's last line, written before the kill and never told.
constexpr double kSourceRate = 48'000;
constexpr double kUntoldSeconds = 4096 / kSourceRate;

// The track seconds of a "recorded <seconds>" line of the child.
std::optional<double> recordedSeconds(const QByteArray& line) {
    if (!line.startsWith("recorded "))
        return std::nullopt;
    bool ok = false;
    const double seconds = line.mid(9).toDouble(&ok);
    return ok ? std::optional(seconds) : std::nullopt;
}

// The 32-bit float frames after the file's 44-byte header, as far as its
// data size says.
std::vector<float> wavFrames(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (bytes.size() < kWavHeaderBytes)
        return {};
    const quint32 dataBytes = qFromLittleEndian<quint32>(bytes.constData() + 40);
    const qsizetype available = std::min<qsizetype>(qsizetype(dataBytes), bytes.size() - kWavHeaderBytes);
    std::vector<float> frames(std::size_t(available) / sizeof(float));
    std::memcpy(frames.data(), bytes.constData() + kWavHeaderBytes, frames.size() * sizeof(float));
    return frames;
}

} // namespace

TEST(MeetingMicrophoneCaptureKill, theMicrophoneTrackOfAKilledMeetingMissesAtMostFiveSeconds) {
    REQUIRE_TOOLS(u"pulseaudio"_s, u"pactl"_s);
    PrivatePulseAudio daemon {{u"module-null-sink sink_name=speakers"_s}};
    daemon.pactl({u"set-default-sink"_s, u"speakers"_s});
    // A USB headset at 48 kHz stereo, the capture converts it to the track's format.
    PulsePipeSource voice(daemon, PulsePipeSource::Options {u"headset"_s, int(kSourceRate), 2, 1.0,
                                                           {u"source_properties=device.bus=usb"_s}, true});
    daemon.pactl({u"set-default-source"_s, u"headset"_s});

    TempDir root;
    QRandomGenerator random(20261229);
    double worstLoss = -std::numeric_limits<double>::infinity();
    // One life before the first checkpoint, one about it, two past the second.
    constexpr std::pair<double, double> kLifeBands[] = {{0.5, 3.0}, {3.0, 6.0}, {6.0, 9.0}, {9.0, 12.0}};
    for (int round = 0; round < int(std::size(kLifeBands)); ++round) {
        const auto [earliest, latest] = kLifeBands[round];
        const double life = earliest + random.generateDouble() * (latest - earliest);
        SCOPED_TRACE(testing::Message() << "round " << round << ", killed after " << life << " s");
        const QString folder = root.file(u"meeting-%1"_s.arg(round));
        ASSERT_TRUE(QDir().mkpath(folder));
        // Nothing records the source between rounds, so the pipe keeps at
        // most its short backlog; everything written from here on is what
        // the child's microphone hears.
        const std::int64_t fedBefore = voice.framesWritten();
        QProcess child;
        child.setProcessEnvironment(pulseClientEnvironment(daemon));
        child.setStandardErrorFile(QProcess::nullDevice());
        child.start(QStringLiteral(MEETING_MICROPHONE_CAPTURE_CHILD), {daemon.server(), folder});
        ASSERT_TRUE(child.waitForStarted(kHangBoundMs));
        const std::unique_ptr<QProcess, void (*)(QProcess*)> reaper(&child, [](QProcess* running) {
            running->kill();
            running->waitForFinished(kHangBoundMs);
        });
        // The capture's own log lines share the output.
        ChildLines lines(child);
        double recorded = 0;
        while (recorded == 0) {
            const QByteArray line = lines.next();
            ASSERT_FALSE(line.isEmpty()) << "the capture wrote nothing";
            recorded = recordedSeconds(line).value_or(recorded);
        }
        // The kill comes at the feeder's pace, wherever the capture is in
        // its buffer, conversion and write.
        const auto heardSoFar = [&] { return double(voice.framesWritten() - fedBefore) / kSourceRate; };
        ASSERT_TRUE(spinUntil([&] { return heardSoFar() >= life || child.state() == QProcess::NotRunning; }));
        ASSERT_EQ(child.state(), QProcess::Running) << "the capture ended by itself";
        ::kill(pid_t(child.processId()), SIGKILL);
        const double heard = heardSoFar();
        ASSERT_TRUE(child.waitForFinished(kHangBoundMs));
        for (QByteArray line = lines.next(); !line.isEmpty(); line = lines.next())
            recorded = recordedSeconds(line).value_or(recorded);
        // Before the repair the header describes the data up to its last
        // checkpoint, at most five seconds before the last buffer written.
        const QString track = QDir(folder).filePath(u"mic.wav"_s);
        QFile file(track);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray header = file.read(kWavHeaderBytes);
        file.close();
        ASSERT_EQ(header.size(), kWavHeaderBytes);
        const double described = qFromLittleEndian<quint32>(header.constData() + 40) / (kTrackRate * sizeof(float));
        EXPECT_GE(described, recorded - kCheckpointSeconds - 1e-3);

        const std::optional<MeetingTrackInfo> recovered =
            inspectMeetingTrackFile(track, true, LinuxFileOps::shared(), MediaFileProbe::shared());
        ASSERT_TRUE(recovered.has_value());
        EXPECT_EQ(recovered->sampleRate, kTrackRate);
        EXPECT_LE(recovered->duration, recorded + kUntoldSeconds + 1e-3);
        const double loss = heard - recovered->duration;
        EXPECT_LE(loss, kMostLost) << "heard " << heard << " s, recovered " << recovered->duration << " s";
        worstLoss = std::max(worstLoss, loss);
        std::printf("killed after %.3f s: heard %.3f s, recovered %.3f s, header described %.3f s\n", life, heard,
                    recovered->duration, described);

        // What was recovered is the microphone's tone, frame-aligned: a
        // shifted or garbled data chunk reads as wild values, not as a tone
        // of the feeder's amplitude.
        const std::vector<float> frames = wavFrames(track);
        ASSERT_EQ(qint64(frames.size()), recovered->frameCount);
        double sum = 0;
        float peak = 0;
        bool finite = true;
        for (float value : frames) {
            finite = finite && std::isfinite(value);
            peak = std::max(peak, std::abs(value));
            sum += double(value) * value;
        }
        EXPECT_TRUE(finite);
        EXPECT_LE(peak, PulsePipeSource::kToneAmplitude * 1.2);
        EXPECT_GE(std::sqrt(sum / double(std::max<std::size_t>(frames.size(), 1))),
                  PulsePipeSource::kToneAmplitude / std::sqrt(2.0) * 0.8);
    }
    RecordProperty("worst_loss_seconds", QString::number(worstLoss, 'f', 3).toStdString());
    std::printf("meeting microphone track after SIGKILL: worst loss %.3f s of what the microphone heard\n", worstLoss);
}

} // namespace miccapturekill
