// Both transcript texts of a Virevid run (the plain one and the timestamped
// one, with the filter of non-speech, loops and repeats) over one hour of
// segments, about 1,200, as a ratio to one pass that trims and joins the
// same segments, measured in the same run. The aim is a ratio under 5.
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "recognition/virevid/VirevidTranscriptText.h"

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

const int kSegments = bench::sized(1'200, 12);
const int kRounds = bench::rounds(41);

// Sentences as the library writes them, with a leading space; now and then
// a loop, a bare mark, a near-silent segment and a phrase said five times.
std::vector<AccumulatedSegment> hourOfSegments() {
    const QStringList sentences {
        u" So we agreed to move the release to Thursday, after the review."_s,
        u" The figures of the last quarter have to be checked again."_s,
        u" Everyone reads the notes before the meeting starts."_s,
        u" Open questions go to the tracker today, with an owner for each."_s,
        u" I think that is the plan for now."_s,
        u" We will see how the numbers look next week and decide then."_s,
        u" 我们同意把发布改到星期四。"_s,
    };
    std::vector<AccumulatedSegment> segments;
    segments.reserve(kSegments);
    const qint64 step = 360'000 / kSegments;
    for (int i = 0; i < kSegments; ++i) {
        QString text = sentences[i % sentences.size()] + u" (%1)"_s.arg(i);
        float noSpeech = 0.05f;
        if (i % 97 == 0)
            text = u" la la la la la la la la"_s;
        else if (i % 89 == 0)
            text = u" ..."_s;
        else if (i % 83 == 0)
            noSpeech = 0.8f;
        else if (i % 200 == 0)
            text = u" Thank you."_s;
        segments.push_back({text, i * step, i * step + step - 20, noSpeech});
    }
    return segments;
}

QString trimAndJoin(const std::vector<AccumulatedSegment>& segments) {
    QStringList trimmed;
    trimmed.reserve(static_cast<qsizetype>(segments.size()));
    for (const AccumulatedSegment& segment : segments)
        trimmed.append(segment.text.trimmed());
    return trimmed.join(u' ');
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main() {
    const bench::MachineLoad load;
    const std::vector<AccumulatedSegment> segments = hourOfSegments();
    std::vector<double> baseline;
    std::vector<double> texts;
    std::vector<double> separately;
    qsizetype sink = 0;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        sink += trimAndJoin(segments).size();
        baseline.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e3);

        // As a reader of both texts after a run: the written segments once.
        timer.restart();
        const std::vector<std::size_t> written = VirevidTranscriptText::writtenSegments(segments);
        sink += VirevidTranscriptText::transcriptionText(segments, written).size();
        sink += VirevidTranscriptText::timestampedTranscriptionText(segments, written).size();
        texts.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e3);

        // Each text on its own, filtering the segments again.
        timer.restart();
        sink += VirevidTranscriptText::transcriptionText(segments).size();
        sink += VirevidTranscriptText::timestampedTranscriptionText(segments).size();
        separately.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e3);
    }
    const double base = median(baseline);
    const double both = median(texts);
    const double apart = median(separately);
    std::printf("segments=%d trim_join_us=%.1f both_texts_us=%.1f ratio=%.2f "
                "each_text_filtering_us=%.1f ratio=%.2f checksum=%lld\n",
                kSegments, base, both, both / base, apart, apart / base, static_cast<long long>(sink));
    const bool met = bench::reportGoal({"both texts / one trim and join pass, medians", 5, "x"}, both / base);
    return bench::timedGoalHolds(met) ? 0 : 1;
}
