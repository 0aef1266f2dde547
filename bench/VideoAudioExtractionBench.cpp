// Two steps of a long video's import (twenty minutes by default: a small test
// picture at 2 frames a second over 48 kHz stereo AAC, made by ffmpeg), each
// beside ffmpeg doing the same work in the same run, round by round:
// - the audio extraction, beside `ffmpeg -i … -vn -c:a aac -b:a 128k`, the
//   same encoder at the same settings;
// - the video's audio as the 16 kHz mono float samples the engines read (the
//   program's decoder), beside `ffmpeg -i … -vn -ac 1 -ar 16000 -f f32le`
//   into /dev/null.
// Prints the best wall time of each, their ratio (the goal: at most 1.2) and
// how far the step grew the resident size (the goal: under 100 MiB; for the
// samples also beyond the samples' own bytes, which the decoder hands over
// whole). A first untimed round of each step reads a ten-second clip, so that
// the libraries are loaded before the timed rounds without the cost of a
// whole extra pass over the long video. Arguments: the video's length in
// seconds (1200), the rounds (2). An hour's figures are in docs/design/import.md.

#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "audio/decode/AudioFileDecoder.h"
#include "core/LinuxFileOps.h"
#include "import/AudioExtraction.h"
#include "platform/media/FfmpegAudioFileWriters.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/media/FfmpegVideoMedia.h"

#include "ProcessProbes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

using bench::runFfmpeg;
using bench::statusKilobytes;

// Resets the peak resident size, so that VmHWM measures from here on.
void resetPeak() {
    QFile clear(u"/proc/self/clear_refs"_s);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : bench::sized(1200, 10);
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : bench::rounds(2);

    QTemporaryDir folder;
    const QString video = folder.filePath(u"long.mp4"_s);
    const QString warmUp = folder.filePath(u"warm-up.mp4"_s);
    std::printf("making a %d s video...\n", seconds);
    std::fflush(stdout);
    for (const auto& [file, length] : {std::pair{video, seconds}, std::pair{warmUp, 10}}) {
        if (!runFfmpeg(
                {u"-f"_s, u"lavfi"_s, u"-i"_s, u"testsrc=size=160x90:rate=2:duration=%1"_s.arg(length), u"-f"_s,
                 u"lavfi"_s, u"-i"_s,
                 u"sine=frequency=440:sample_rate=48000:duration=%1,aformat=channel_layouts=stereo"_s.arg(length),
                 u"-c:v"_s, u"mpeg4"_s, u"-c:a"_s, u"aac"_s, u"-b:a"_s, u"128k"_s, u"-shortest"_s, file})) {
            std::fprintf(stderr, "ffmpeg could not make the video\n");
            return 1;
        }
    }

    LinuxFileOps files;
    FfmpegAudioFileWriters writers(files);
    const QString library = folder.filePath(u"library"_s);
    QDir().mkpath(library);
    const AudioExtractionServices services{FfmpegVideoMedia::shared(), writers, files, [&] { return library; },
                                           [](const QString&) { return false; }};
    const QUuid note = QUuid::createUuid();

    // One extraction of the clip first, untimed, so that the libraries are loaded.
    double bestOurs = 1e18;
    double bestReference = 1e18;
    qint64 growth = 0;
    for (int round = 0; round <= rounds; ++round) {
        const QString& input = round == 0 ? warmUp : video;
        const qint64 before = statusKilobytes("VmRSS:");
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        QEventLoop loop;
        bool succeeded = false;
        const auto operation =
            VideoUtils::extractAudio(services, QUrl::fromLocalFile(input), note, [&](AudioExtractionResult result) {
                succeeded = result.audioFile.has_value();
                loop.quit();
            });
        loop.exec();
        const double ours = double(timer.nsecsElapsed()) / 1e9;
        // The first round reads the clip and maps the libraries; it is not counted.
        if (round > 0)
            growth = std::max(growth, (statusKilobytes("VmHWM:") - before) * 1024);
        if (!succeeded) {
            std::fprintf(stderr, "the extraction failed\n");
            return 1;
        }
        QFile::remove(QDir(library).filePath(VideoUtils::extractedAudioFileName(note)));

        timer.restart();
        if (!runFfmpeg({u"-i"_s, input, u"-vn"_s, u"-c:a"_s, u"aac"_s, u"-b:a"_s, u"128k"_s,
                        folder.filePath(u"reference.m4a"_s)})) {
            std::fprintf(stderr, "ffmpeg could not extract the audio\n");
            return 1;
        }
        const double reference = double(timer.nsecsElapsed()) / 1e9;
        if (round == 0)
            continue;
        std::printf("round %d: extraction %.2f s, ffmpeg %.2f s, ratio %.3f\n", round, ours, reference,
                    ours / reference);
        bestOurs = std::min(bestOurs, ours);
        bestReference = std::min(bestReference, reference);
    }
    const double ratio = bestOurs / bestReference;
    const double growthMiB = double(growth) / (1024.0 * 1024.0);
    std::printf("best: extraction %.2f s, ffmpeg %.2f s\n", bestOurs, bestReference);
    bool met = bench::timedGoalHolds(
        bench::reportGoal({"extraction / ffmpeg's", 1.2, "x", bench::GoalBound::AtMost, 3}, ratio));
    met &= bench::reportGoal({"extraction's resident growth", 100, "MiB", bench::GoalBound::AtMost, 1}, growthMiB);

    // The second step: the samples the engines read, from the video itself.
    AudioFileDecoder decoder(FfmpegMediaDecoder::shared(), files);
    double bestDecode = 1e18;
    double bestResample = 1e18;
    qint64 decodeGrowth = 0;
    qint64 sampleBytes = 0;
    for (int round = 0; round <= rounds; ++round) {
        const QString& input = round == 0 ? warmUp : video;
        const qint64 before = statusKilobytes("VmRSS:");
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        qint64 samples = 0;
        try {
            samples = qint64(decoder.decodeAudioFileWithAssetReaderBlocking(input).size());
        } catch (const std::exception& error) {
            std::fprintf(stderr, "the decode failed: %s\n", error.what());
            return 1;
        }
        const double ours = double(timer.nsecsElapsed()) / 1e9;
        if (round > 0) {
            decodeGrowth = std::max(decodeGrowth, (statusKilobytes("VmHWM:") - before) * 1024);
            sampleBytes = samples * qint64(sizeof(float));
        }

        timer.restart();
        if (!runFfmpeg({u"-i"_s, input, u"-vn"_s, u"-ac"_s, u"1"_s, u"-ar"_s, u"16000"_s, u"-f"_s, u"f32le"_s,
                        u"/dev/null"_s})) {
            std::fprintf(stderr, "ffmpeg could not decode the audio\n");
            return 1;
        }
        const double reference = double(timer.nsecsElapsed()) / 1e9;
        if (round == 0)
            continue;
        std::printf("round %d: samples %.2f s (%lld), ffmpeg %.2f s, ratio %.3f\n", round, ours,
                    static_cast<long long>(samples), reference, ours / reference);
        bestDecode = std::min(bestDecode, ours);
        bestResample = std::min(bestResample, reference);
    }
    const double decodeRatio = bestDecode / bestResample;
    const double decodeGrowthMiB = double(decodeGrowth) / (1024.0 * 1024.0);
    const double overheadMiB = double(decodeGrowth - sampleBytes) / (1024.0 * 1024.0);
    std::printf("best: samples %.2f s, ffmpeg %.2f s\n", bestDecode, bestResample);
    std::printf("resident growth %.1f MiB, of which the samples %.1f MiB, beyond them %.1f MiB\n", decodeGrowthMiB,
                double(sampleBytes) / (1024.0 * 1024.0), overheadMiB);
    met &= bench::timedGoalHolds(
        bench::reportGoal({"samples / ffmpeg's", 1.2, "x", bench::GoalBound::AtMost, 3}, decodeRatio));
    // The samples themselves grow with the video; what the decoder holds
    // beyond them must not.
    met &= bench::reportGoal({"samples' resident growth beyond the samples", 100, "MiB", bench::GoalBound::AtMost, 1},
                             overheadMiB);
    return met ? 0 : 1;
}
