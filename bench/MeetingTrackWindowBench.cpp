// A finished three-hour meeting track (by default: 48 kHz stereo AAC in an
// m4a, as the system capture leaves it, made by ffmpeg) read window by
// window, 30 s at a time, into 16 kHz mono float samples the way the
// completion reads it, beside one `ffmpeg -i … -ac 1 -ar 16000 -f f32le`
// into /dev/null in the same run, round by round.
// Prints the best wall time of each and their ratio (the aim: at most 1.3),
// and how far the reading grew the anonymous resident memory ("RssAnon",
// sampled after every window, while the window's samples are held) above
// its value before the reader opened (the goal: at most 32 MB).
// Arguments: the track's length in seconds (10800), the rounds (2).

#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "meeting/coordinator/MeetingTrackWindowReader.h"
#include "platform/media/FfmpegMediaDecoder.h"

#include "ProcessProbes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace {

using bench::runFfmpeg;
using bench::statusKilobytes;

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : bench::sized(10800, 60);
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : bench::rounds(2);

    QTemporaryDir folder;
    const QString track = folder.filePath(u"system.m4a"_s);
    std::printf("making a %d s track...\n", seconds);
    std::fflush(stdout);
    if (!runFfmpeg({u"-f"_s, u"lavfi"_s, u"-i"_s,
                    u"sine=frequency=440:sample_rate=48000:duration=%1,aformat=channel_layouts=stereo"_s.arg(seconds),
                    u"-c:a"_s, u"aac"_s, u"-b:a"_s, u"128k"_s, track})) {
        std::fprintf(stderr, "ffmpeg could not make the track\n");
        return 1;
    }

    double bestOurs = 1e18;
    double bestReference = 1e18;
    qint64 worstGrowthKb = 0;
    // Round 0 loads the libraries and warms the page cache; it is not counted.
    for (int round = 0; round <= rounds; ++round) {
        const qint64 startKb = statusKilobytes("RssAnon:");
        qint64 peakKb = startKb;
        QElapsedTimer timer;
        timer.start();
        auto reader = MeetingTrackWindowReader::open(FfmpegMediaDecoder::shared(), track);
        if (!reader) {
            std::fprintf(stderr, "the track did not open\n");
            return 1;
        }
        const double end = reader->trackSeconds();
        qint64 samples = 0;
        double sum = 0;
        for (double position = 0; position < end; position += MeetingTrackWindowReader::kWindowSeconds) {
            const auto window =
                reader->readWindowBlocking(position, std::min(end - position, MeetingTrackWindowReader::kWindowSeconds));
            if (!window) {
                std::fprintf(stderr, "the window at %.0f s failed\n", position);
                return 1;
            }
            if (window->empty())
                break;
            samples += qint64(window->size());
            sum += double(window->front());
            peakKb = std::max(peakKb, statusKilobytes("RssAnon:"));
        }
        reader.reset();
        const double ours = double(timer.nsecsElapsed()) / 1e9;

        timer.restart();
        if (!runFfmpeg({u"-i"_s, track, u"-ac"_s, u"1"_s, u"-ar"_s, u"16000"_s, u"-f"_s, u"f32le"_s, u"/dev/null"_s})) {
            std::fprintf(stderr, "ffmpeg could not decode the track\n");
            return 1;
        }
        const double reference = double(timer.nsecsElapsed()) / 1e9;
        if (round == 0)
            continue;
        const qint64 growthKb = peakKb - startKb;
        worstGrowthKb = std::max(worstGrowthKb, growthKb);
        std::printf("round %d: windows %.2f s (%lld samples, check %.3f), ffmpeg %.2f s, ratio %.3f, "
                    "RssAnon +%.1f MB\n",
                    round, ours, static_cast<long long>(samples), sum, reference, ours / reference,
                    double(growthKb) / 1024.0);
        std::fflush(stdout);
        bestOurs = std::min(bestOurs, ours);
        bestReference = std::min(bestReference, reference);
    }
    const double ratio = bestOurs / bestReference;
    const double growthMB = double(worstGrowthKb) / 1024.0;
    std::printf("best: windows %.2f s, ffmpeg %.2f s\n", bestOurs, bestReference);
    const bool ratioMet =
        bench::reportGoal({"track read by windows / ffmpeg", 1.3, "x", bench::GoalBound::AtMost, 3}, ratio);
    const bool memoryMet = bench::reportGoal({"RssAnon growth", 32, "MB", bench::GoalBound::AtMost, 1}, growthMB);
    return memoryMet && bench::timedGoalHolds(ratioMet) ? 0 : 1;
}
