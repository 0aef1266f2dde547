// The audio player's waveform data, read from the file as a note's page asks
// for it (120 bars), beside ffmpeg decoding the same file to nothing
// (`ffmpeg -i … -f null -`) in the same run:
// - a 30-minute M4A (44.1 kHz stereo AAC, made by ffmpeg), read whole: the
//   goal is at most 1.25 × ffmpeg's time;
// - a 3-hour M4A (the same audio six times, copied), sampled in windows: the
//   goal is at most 0.05 × ffmpeg's time for the 30-minute file.
// Best wall times of the rounds, each of ours beside one of ffmpeg's, so
// that neither side is favoured by the page cache. Arguments: the rounds (3).
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "ProcessProbes.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "ui/players/WaveformDataGenerator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kBars = 120;

double secondsOf(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// The bars of the file, or none when it could not be read.
QVector<float> barsOf(const QString& path) {
    try {
        return WaveformDataGenerator::extractWaveformData(FfmpegMediaDecoder::shared(), path, kBars);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "the waveform could not be read: %s\n", error.what());
        return {};
    }
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : bench::rounds(3);
    const int seconds = bench::sized(1800, 20);

    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    const QString halfHour = folder.filePath(u"half-hour.m4a"_s);
    const QString threeHours = folder.filePath(u"three-hours.m4a"_s);
    std::printf("making a %d s M4A and one six times as long...\n", seconds);
    std::fflush(stdout);
    // A tone under noise, so that no side can take a shortcut on silence.
    if (!bench::runFfmpeg({u"-f"_s, u"lavfi"_s, u"-i"_s,
                           u"sine=frequency=440:sample_rate=44100:duration=%1"_s.arg(seconds), u"-f"_s, u"lavfi"_s,
                           u"-i"_s, u"anoisesrc=sample_rate=44100:amplitude=0.1:duration=%1"_s.arg(seconds),
                           u"-filter_complex"_s, u"amix=inputs=2,aformat=channel_layouts=stereo"_s, u"-c:a"_s,
                           u"aac"_s, u"-b:a"_s, u"128k"_s, halfHour})
        || !bench::runFfmpeg({u"-stream_loop"_s, u"5"_s, u"-i"_s, halfHour, u"-c"_s, u"copy"_s, threeHours})) {
        std::fprintf(stderr, "ffmpeg could not make the files\n");
        return 1;
    }

    double bestFfmpeg = 1e18;
    double bestWhole = 1e18;
    double bestSparse = 1e18;
    // One round first, untimed, so that the libraries are loaded and the
    // files are in the page cache.
    for (int round = 0; round <= rounds; ++round) {
        bool decoded = false;
        const double ffmpeg =
            secondsOf([&] { decoded = bench::runFfmpeg({u"-i"_s, halfHour, u"-f"_s, u"null"_s, u"-"_s}); });
        QVector<float> whole;
        const double wholeSeconds = secondsOf([&] { whole = barsOf(halfHour); });
        QVector<float> sparse;
        const double sparseSeconds = secondsOf([&] { sparse = barsOf(threeHours); });
        if (!decoded || whole.size() != kBars || sparse.size() != kBars) {
            std::fprintf(stderr, "a read failed: ffmpeg %s, %lld and %lld bars\n", decoded ? "decoded" : "failed",
                         static_cast<long long>(whole.size()), static_cast<long long>(sparse.size()));
            return 1;
        }
        if (round == 0)
            continue;
        std::printf("round %d: ffmpeg %.3f s, whole read %.3f s (ratio %.3f), sparse read %.4f s (ratio %.4f)\n",
                    round, ffmpeg, wholeSeconds, wholeSeconds / ffmpeg, sparseSeconds, sparseSeconds / ffmpeg);
        bestFfmpeg = std::min(bestFfmpeg, ffmpeg);
        bestWhole = std::min(bestWhole, wholeSeconds);
        bestSparse = std::min(bestSparse, sparseSeconds);
    }
    const double wholeRatio = bestWhole / bestFfmpeg;
    const double sparseRatio = bestSparse / bestFfmpeg;
    std::printf("best: ffmpeg -f null %.3f s for %d s of audio\n", bestFfmpeg, seconds);
    std::printf("whole read of the %d s file: %.3f s; sparse read of the %d s file: %.4f s\n", seconds, bestWhole,
                seconds * 6, bestSparse);
    const bool wholeMet =
        bench::reportGoal({"whole read / ffmpeg of the same file", 1.25, "x", bench::GoalBound::AtMost, 3}, wholeRatio);
    const bool sparseMet = bench::reportGoal(
        {"sparse read of six times the length / ffmpeg of the one", 0.05, "x", bench::GoalBound::AtMost, 4},
        sparseRatio);
    return bench::timedGoalHolds(wholeMet && sparseMet) ? 0 : 1;
}
