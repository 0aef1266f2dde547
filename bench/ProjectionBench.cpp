// The display projection of a generated three-hour transcript of 2,000 timed
// lines, computed as the app-wide state answers a view: after a one-word
// edit (about 30 ms aimed), after a word changed in every twentieth line
// (about 300 ms aimed), and from the cache (about 1 ms aimed).
#include "BenchSmoke.h"
#include "RunBenchmarks.h"
#include "state/StateHarness.h"
#include "state/VirevidState.h"
#include "state/library/LibraryState.h"
#include "library/record/Message.h"
#include "text/TimestampedTranscriptLines.h"

#include <QStringList>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Over three hours, 2,000 lines give one line every 5.4 s, and 40 lines one every 270 s.
const int kLines = bench::sized(2'000, 40);
constexpr double kHours = 3.0;

const QStringList kSentences{u"So we agreed to move the release to Thursday."_s,
                             u"The figures of the last quarter are checked again."_s,
                             u"Everyone reads the notes before the review starts."_s,
                             u"The open questions go to the tracker today."_s};

struct Transcript {
    QStringList lines;
    QString timed;
};

// The plain and the timed texts take the same sentence at each index, so they differ only in the
// time stamps until an edit is applied.
Transcript generate() {
    Transcript transcript;
    QStringList timed;
    const double step = kHours * 3600.0 / kLines;
    for (int i = 0; i < kLines; ++i) {
        const QString sentence = kSentences[i % kSentences.size()];
        const double start = i * step;
        transcript.lines.append(sentence);
        timed.append(u"[%1 --> %2] %3"_s.arg(formatLineTime(start), formatLineTime(start + step * 0.9), sentence));
    }
    transcript.timed = timed.join(u'\n') + u'\n';
    return transcript;
}

// The second word of every `every`-th line, from the middle one on when only
// one line changes.
QString edited(QStringList lines, int every) {
    const int first = every >= kLines ? kLines / 2 : 0;
    for (int i = first; i < kLines; i += every) {
        QStringList words = lines[i].split(u' ');
        // Needs at least two words in the line. The steps used here land on multiples of four, so
        // it is the first sentence that changes, from "we" to "they".
        words[1] = u"they"_s;
        lines[i] = words.join(u' ');
    }
    return lines.join(u' ');
}

struct ProjectedNote {
    StateHarness harness;
    // Declared after the harness that makes it, so it is built second and destroyed first.
    std::unique_ptr<VirevidState> state = harness.makeState();
    std::shared_ptr<Message> note = std::make_shared<Message>(QUuid::createUuid(), u"2026-01-01 10:00"_s,
                                                              1'767'261'600.0, MessageSourceType::recorded,
                                                              std::nullopt);

    explicit ProjectedNote(int every) {
        const Transcript transcript = generate();
        note->setRawText(transcript.lines.join(u' '));
        note->setRawTimestampedText(transcript.timed);
        note->setEditedText(edited(transcript.lines, every));
        state->setMessages({note});
    }
};

void projectAfterEdit(benchmark::State& bench, int every) {
    ProjectedNote subject(every);
    for (auto _ : bench) {
        // Without this, iterations after the first could be answered from the cache. The clearing
        // is part of the timed work.
        subject.state->library().projectionCache.removeAll();
        const DisplayProjection projection = subject.state->library().displayProjection(*subject.note);
        benchmark::DoNotOptimize(projection.segments.size());
        // Guards the figure: any other reliability marks the run as an error, which makes the
        // executable exit with 1.
        if (projection.reliability != DisplayProjectionReliability::approximate)
            bench.SkipWithError("the edit did not align");
    }
    bench.counters["lines"] = kLines;
}

void projectionAfterOneWordEdit(benchmark::State& bench) {
    projectAfterEdit(bench, kLines);
}
BENCHMARK(projectionAfterOneWordEdit)->Unit(benchmark::kMillisecond);
// The initialiser registers the goal before main runs. Its first string must match the benchmark's
// registered name, or an unfiltered run counts the goal as missed.
[[maybe_unused]] const bool kProjectionAfterOneWordEditGoal =
    bench::addRunGoal({"projectionAfterOneWordEdit", {"projection after a one-word edit", 30, "ms"}});

void projectionAfterAWordInEveryTwentiethLine(benchmark::State& bench) {
    projectAfterEdit(bench, 20);
}
BENCHMARK(projectionAfterAWordInEveryTwentiethLine)->Unit(benchmark::kMillisecond);
[[maybe_unused]] const bool kProjectionAfterAWordInEveryTwentiethLineGoal =
    bench::addRunGoal({"projectionAfterAWordInEveryTwentiethLine",
                       {"projection after a word changed in every twentieth line", 300, "ms"}});

void projectionFromTheCache(benchmark::State& bench) {
    ProjectedNote subject(20);
    // Fills the cache outside the timed loop; the note stays unchanged afterwards, so the loop
    // measures lookups.
    subject.state->library().displayProjection(*subject.note);
    for (auto _ : bench)
        benchmark::DoNotOptimize(subject.state->library().displayProjection(*subject.note).segments.size());
}
BENCHMARK(projectionFromTheCache)->Unit(benchmark::kMillisecond);
[[maybe_unused]] const bool kProjectionFromTheCacheGoal =
    bench::addRunGoal({"projectionFromTheCache", {"projection from the cache", 1, "ms"}});

} // namespace
