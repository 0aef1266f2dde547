// The video page's cue list of a long video: 10,000 timed cues parsed from a
// note's timestamped text (the aim is under 200 ms), the whole list built with
// its chunks and timeline, and the cue under the playhead found on a time
// update by the timeline beside a linear scan of the same cues in the same
// run (the aim is at most 1/20 of the scan). Best of five runs; the lookups
// are checked to agree with the scan.
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "ui/video/EditableSubtitleSegment.h"
#include "ui/video/EditableSubtitleTimeline.h"
#include "ui/video/SubtitleCueListModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace {

std::string decimal(double value, int digits = 2) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
    return std::string(buffer, result.ptr);
}

// Cues of two to five seconds with small gaps, one in fifty a long cue that
// overlaps the ones after it, and one in a hundred a line of Chinese.
QString makeTimestampedText(int count) {
    QList<EditableSubtitleSegment> cues;
    cues.reserve(count);
    double start = 0;
    for (int i = 0; i < count; ++i) {
        const double length = 2.0 + (i % 4);
        const double end = start + (i % 50 == 0 ? length * 4 : length);
        const QString text = i % 100 == 0 ? u"这一段字幕是中文的，用来检验宽字符的切分是否正确。"_s
                                          : u"Cue number %1 says a sentence of ordinary length, like a speaker would."_s.arg(i);
        cues.append({QUuid::createUuid(), text, start, end});
        start += length + 0.25;
    }
    return EditableSubtitleSegment::timestampedText(cues);
}

std::optional<qsizetype> linearScan(const QList<EditableSubtitleSegment>& cues, double t) {
    std::optional<qsizetype> found;
    for (qsizetype i = 0; i < cues.size(); ++i) {
        if (cues[i].startTime <= t && t < cues[i].endTime) found = i;
    }
    return found;
}

double elapsedMs(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    QCoreApplication app(argc, argv);
    const int kCues = bench::sized(10'000, 200);
    const QString text = makeTimestampedText(kCues);

    double parseMs = 0;
    double buildMs = 0;
    QList<EditableSubtitleSegment> cues;
    for (int run = 0; run < bench::rounds(5); ++run) {
        QElapsedTimer timer;
        timer.start();
        cues = EditableSubtitleSegment::parseTimestampedSegments(text);
        const double ms = elapsedMs(timer);
        parseMs = run == 0 ? ms : std::min(parseMs, ms);

        timer.restart();
        const SubtitleCueListLoad built = buildSubtitleCueList({u"x"_s, text, 0, false}, 0);
        const double builtMs = elapsedMs(timer);
        buildMs = run == 0 ? builtMs : std::min(buildMs, builtMs);
        if (built.segments.size() != kCues) {
            std::fprintf(stderr, "built %lld cues of %d\n", static_cast<long long>(built.segments.size()), kCues);
            return 1;
        }
    }
    if (cues.size() != kCues) {
        std::fprintf(stderr, "parsed %lld cues of %d\n", static_cast<long long>(cues.size()), kCues);
        return 1;
    }

    // Time updates as a player sends them, every quarter second across the
    // whole video.
    const EditableSubtitleTimeline timeline = EditableSubtitleTimeline::build(cues);
    const double last = cues.back().endTime;
    QList<double> times;
    for (double t = -1; t < last + 1; t += 0.25) times.append(t);
    const qsizetype kScanUpdates = bench::sized<qsizetype>(2'000, 50);
    double lookupNs = 0;
    double scanNs = 0;
    long long agreeing = 0;
    for (int run = 0; run < bench::rounds(5); ++run) {
        QElapsedTimer timer;
        timer.start();
        long long found = 0;
        for (double t : times) found += timeline.segmentIndex(cues, t).value_or(-1);
        const double perLookup = double(timer.nsecsElapsed()) / double(times.size());

        // The scan over a spread sample of the same times, for its cost.
        timer.restart();
        long long scanned = 0;
        const qsizetype stride = std::max<qsizetype>(1, times.size() / kScanUpdates);
        qsizetype sampled = 0;
        for (qsizetype i = 0; i < times.size(); i += stride, ++sampled) {
            scanned += linearScan(cues, times[i]).value_or(-1);
        }
        const double perScan = double(timer.nsecsElapsed()) / double(sampled);
        lookupNs = run == 0 ? perLookup : std::min(lookupNs, perLookup);
        scanNs = run == 0 ? perScan : std::min(scanNs, perScan);
        if (found == 0 || scanned == 0) return 1;
    }
    for (double t : times) agreeing += timeline.segmentIndex(cues, t) == linearScan(cues, t) ? 1 : 0;
    if (agreeing != times.size()) {
        std::fprintf(stderr, "the timeline disagrees with the scan at %lld of %lld times\n",
                     static_cast<long long>(times.size() - agreeing), static_cast<long long>(times.size()));
        return 1;
    }

    const double ratio = lookupNs / scanNs;
    std::printf("subtitle_cue_parse cues=%d utf16=%lld parse_ms=%s build_ms=%s aim_ms=200\n", kCues,
                static_cast<long long>(text.size()), decimal(parseMs).c_str(), decimal(buildMs).c_str());
    std::printf("subtitle_cue_time_update updates=%lld lookup_ns=%s linear_scan_ns=%s ratio=%s aim_ratio=0.05\n",
                static_cast<long long>(times.size()), decimal(lookupNs, 1).c_str(), decimal(scanNs, 1).c_str(),
                decimal(ratio, 4).c_str());
    const bool parseMet = bench::reportGoal({"10,000 cues parsed", 200, "ms", bench::GoalBound::AtMost, 1}, parseMs);
    const bool lookupMet =
        bench::reportGoal({"cue lookup / linear scan", 0.05, "x", bench::GoalBound::AtMost, 4}, ratio);
    const bool met = parseMet && lookupMet;
    return bench::timedGoalHolds(met) ? 0 : 1;
}
