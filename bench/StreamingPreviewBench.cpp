// The streaming preview of a two-hour transcription: 2,400 segments of 3 s,
// in English and in Chinese, each taken through the GUI thread's share of a
// streamed segment (measured progress, the segment stored, both preview texts
// rebuilt from every stored segment, the throttled publication into the views
// and the note). The engine is taken as running at 12 times real time, so a
// segment arrives every 0.25 s and the preview is published every 1.5 s.
// Reported per segment: the mean over the run, the mean of the last 30 (with
// about 2,400 segments stored) and the slowest one; the aim is under 5 ms.
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "state/StateHarness.h"
#include "state/VirevidState.h"
#include "state/engines/EngineRunsState.h"
#include "state/dispatch/DispatchState.h"
#include "library/record/Message.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

const qint64 kSegments = bench::sized<qint64>(2'400, 40);
// Hundredths of a second.
constexpr qint64 kSegmentLength = 300;
constexpr double kSecondsBetweenSegments = 0.25;
const int kTailSegments = bench::sized(30, 5);

std::string decimal(double value, int digits) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
    return std::string(buffer, result.ptr);
}

struct Timings {
    double meanMs = 0;
    double tailMeanMs = 0;
    double slowestMs = 0;
    qsizetype previewChars = 0;
    qsizetype timestampedChars = 0;
    int publications = 0;
};

Timings runOnce(const QStringList& sentences) {
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-03-04 05:06"_s, 1'772'600'760.0,
                                          MessageSourceType::imported, std::nullopt);
    state->setMessages({note});
    state->setCurrentTranscribingMessage(note);
    state->dispatch().startTranscriptionProgress(kSegments * kSegmentLength / 100.0 / 12);
    state->currentAudioDuration = kSegments * kSegmentLength / 100.0;
    state->engineRuns().startStreamingTranscription(note->id(), kSegments);

    std::vector<double> perSegmentMs;
    perSegmentMs.reserve(kSegments);
    Timings timings;
    QElapsedTimer timer;
    for (qint64 index = 0; index < kSegments; ++index) {
        harness.clock.advance(kSecondsBetweenSegments);
        const QString& sentence = sentences[index % sentences.size()];
        const qint64 t0 = index * kSegmentLength;
        timer.start();
        state->dispatch().applyMeasuredTranscriptionProgress(t0 + kSegmentLength);
        state->engineRuns().storeStreamingSegment(index,
                                     StreamingSegmentInfo{sentence, u" "_s + sentence, t0, t0 + kSegmentLength});
        state->engineRuns().rebuildPendingStreamingText();
        if (state->engineRuns().publishStreamingPreviewIfDue())
            ++timings.publications;
        perSegmentMs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    timings.previewChars = state->streamingAccumulatedText().size();
    timings.timestampedChars = state->streamingTimestampedText().size();
    state->engineRuns().stopStreamingTranscription();
    state->dispatch().resetTranscriptionProgress();

    double total = 0;
    for (const double ms : perSegmentMs)
        total += ms;
    double tail = 0;
    for (qint64 i = kSegments - kTailSegments; i < kSegments; ++i)
        tail += perSegmentMs[static_cast<size_t>(i)];
    timings.meanMs = total / kSegments;
    timings.tailMeanMs = tail / kTailSegments;
    timings.slowestMs = *std::max_element(perSegmentMs.begin(), perSegmentMs.end());
    return timings;
}

// Whether the segments' GUI-thread share met the aim.
bool measure(const char* name, const QStringList& sentences) {
    // The best of three runs, so that a stray pause on a shared machine does not count.
    Timings best = runOnce(sentences);
    for (int round = 1; round < bench::rounds(3); ++round) {
        const Timings next = runOnce(sentences);
        if (next.tailMeanMs < best.tailMeanMs)
            best = next;
    }
    std::printf("streaming_preview language=%s segments=%lld preview_chars=%lld timestamped_chars=%lld "
                "publications=%d mean_ms_per_segment=%s ms_per_segment_at_2400=%s slowest_ms=%s\n",
                name, static_cast<long long>(kSegments), static_cast<long long>(best.previewChars),
                static_cast<long long>(best.timestampedChars), best.publications, decimal(best.meanMs, 3).c_str(),
                decimal(best.tailMeanMs, 3).c_str(), decimal(best.slowestMs, 3).c_str());
    const bool tailMet = bench::reportGoal(
        {std::string(name) + " segment with 2,400 stored, mean of the last 30", 5, "ms", bench::GoalBound::AtMost, 3},
        best.tailMeanMs);
    const bool slowestMet = bench::reportGoal(
        {std::string(name) + " slowest segment", 5, "ms", bench::GoalBound::AtMost, 3}, best.slowestMs);
    return tailMet && slowestMet;
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    QCoreApplication app(argc, argv);
    bool met = measure("english", {u"We agreed to move the release to Thursday and to write the notes up."_s,
                                   u"The open questions go to the tracker before the review starts."_s,
                                   u"Everyone reads the figures of the last quarter again, just to be sure."_s,
                                   u"Then we talk about the hiring plan and the budget for next year."_s});
    met &= measure("chinese",
                   {u"我们同意把发布改到星期四，然后在评审之前把笔记写好。"_s, u"未解决的问题今天放到跟踪系统里。"_s,
                    u"大家再核对一遍上个季度的数字，以防万一。"_s, u"然后我们讨论招聘计划和明年的预算。"_s});
    return bench::timedGoalHolds(met) ? 0 : 1;
}
