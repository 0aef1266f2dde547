// Aligning an edited transcript of 100,000 characters with its raw text: one
// local edit (a trimmed middle of a few characters, about 20 ms aimed) and
// edits scattered over the whole text (the word fallback, about 250 ms aimed).
#include "BenchSmoke.h"
#include "RunBenchmarks.h"
#include "text/TextAlignment.h"

#include <QStringList>

#include <benchmark/benchmark.h>

#include <random>

using namespace Qt::Literals::StringLiterals;

namespace {

const qsizetype kLength = bench::sized<qsizetype>(100'000, 2'000);

// Every character here is one UTF-16 unit, so cutting the transcript at a fixed length cannot
// split a surrogate pair; an emoji would end that.
const QStringList kWords {u"the"_s,     u"meeting"_s, u"starts"_s,  u"at"_s,      u"nine"_s,     u"and"_s,
                          u"we"_s,      u"will"_s,    u"review"_s,  u"release"_s, u"notes,"_s,   u"then"_s,
                          u"plan"_s,    u"Thursday"_s, u"café"_s,   u"déjà"_s,    u"vu."_s,      u"会议"_s,
                          u"budget"_s,  u"numbers"_s, u"quickly!"_s, u"OK?"_s,    u"agreed"_s,   u"everyone"_s};

QString transcript(std::mt19937& random) {
    std::uniform_int_distribution<qsizetype> pick(0, kWords.size() - 1);
    QString text;
    // Overshoots by up to a word and its space; the truncation then gives exactly kLength, perhaps
    // ending inside a word.
    while (text.size() < kLength)
        text += kWords[pick(random)] + u' ';
    text.truncate(kLength);
    return text;
}

// Replaces `edits` words at places spread evenly over the text.
QString edited(QString text, int edits) {
    const qsizetype step = text.size() / (edits + 1);
    // Back to front, since a replacement shifts only the text after it: the positions i * step
    // still to come stay valid. With 100,000 characters and 200 edits, step is 497 and the first
    // place is 99,400.
    for (int i = edits; i >= 1; --i) {
        const qsizetype at = text.indexOf(u' ', i * step) + 1;
        const qsizetype end = text.indexOf(u' ', at);
        // A failed search gives -1, so at becomes 0 or end falls below at, and that edit is
        // skipped.
        if (at > 0 && end > at)
            text.replace(at, end - at, u"edited"_s);
    }
    return text;
}

void alignWith(benchmark::State& state, int edits) {
    // The fixed seed gives both benchmarks the same raw text, so they differ only in the edits.
    std::mt19937 random(100'000);
    const QString raw = transcript(random);
    const QString display = edited(raw, edits);
    for (auto _ : state) {
        auto maps = TextAlignment::alignText(raw, display, true);
        if (!maps)
            state.SkipWithError("no maps");
        benchmark::DoNotOptimize(maps);
    }
    // Counts raw characters, making the reported rate characters aligned per second.
    state.SetItemsProcessed(state.iterations() * kLength);
}

void localEdit(benchmark::State& state) {
    alignWith(state, 1);
}

void scatteredEdits(benchmark::State& state) {
    alignWith(state, bench::sized(200, 10));
}

} // namespace

BENCHMARK(localEdit)->Unit(benchmark::kMillisecond);
BENCHMARK(scatteredEdits)->Unit(benchmark::kMillisecond);
// The constant exists for its initialiser, which registers the goal before main runs.
[[maybe_unused]] const bool kLocalEditGoal =
    bench::addRunGoal({"localEdit", {"100,000 characters aligned after one local edit", 20, "ms"}});
[[maybe_unused]] const bool kScatteredEditsGoal =
    bench::addRunGoal({"scatteredEdits", {"100,000 characters aligned after edits all over it", 250, "ms"}});
