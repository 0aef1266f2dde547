// Runs a system capture over the fake source into the folder given, feeding
// a 440 Hz tone in 10 ms buffers until it is killed: "fed <seconds>" after
// every half second of audio handed to the capture. The feed never runs
// more than a second ahead of what reached the recovery copy's file, as a
// capture in real time never does.
#include "core/LinuxFileOps.h"
#include "fakes/meeting/FakeSystemAudioSource.h"
#include "meeting/capture/SystemAudioStreamCapture.h"
#include "platform/media/FfmpegAudioFileWriters.h"
#include "support/ChildOutput.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const QDir folder(QFile::decodeName(argv[1]));
    FakeSystemAudioSource source;
    FfmpegAudioFileWriters writers(LinuxFileOps::shared());
    SystemAudioStreamCapture capture(source, writers, LinuxFileOps::shared(), u"com.murmurscribe.Murmurscribe"_s);
    runTask(capture.start(folder.filePath(u"system.m4a"_s)));
    const std::shared_ptr<FakeSystemAudioStream> stream = source.latest();
    const QString recovery = folder.filePath(u"system-recovery.wav"_s);

    constexpr int kFrames = 480;
    std::vector<float> samples(kFrames * 2);
    for (std::int64_t slice = 0;; ++slice) {
        for (int i = 0; i < kFrames; ++i) {
            const double t = double(slice * kFrames + i) / 48'000;
            samples[std::size_t(2 * i)] = samples[std::size_t(2 * i + 1)] =
                float(0.3 * std::sin(2 * std::numbers::pi * 440 * t));
        }
        SystemAudioBuffer buffer;
        buffer.presentationTime = MediaTime::make(slice * kFrames, 48'000);
        buffer.duration = MediaTime::make(kFrames, 48'000);
        buffer.sampleRate = 48'000;
        buffer.channels = 2;
        buffer.frameCount = kFrames;
        buffer.samples = samples;
        stream->push(buffer, 100.0 + double(slice + 1) / 100);
        if ((slice + 1) % 50 == 0) {
            const double fed = double(slice + 1) / 100;
            const qint64 behind = 44 + qint64(2 * 16'000 * (fed - 1.0));
            while (QFileInfo(recovery).size() < behind)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            printChildLine(u"fed %1"_s.arg(fed, 0, 'f', 2));
        }
    }
}
