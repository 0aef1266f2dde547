// The note card's mapping of a timed transcript onto its displayed text: a
// generated three-hour note of 2,000 timed lines (about 100,000 characters).
// Once with a displayed text made of the lines themselves (each line found
// in the normal forms), once with a text edited so that most lines are found
// only by their leading words or by a word window, and some not at all. The
// aim is 100 ms per parse.
#include "BenchSmoke.h"
#include "RunBenchmarks.h"
#include "text/TimestampedTranscriptLines.h"
#include "ui/notecard/NoteCardTimestamps.h"

#include <QStringList>

#include <benchmark/benchmark.h>

#include <random>

using namespace Qt::Literals::StringLiterals;

namespace {

const int kLines = bench::sized(2'000, 20);
const double kSecondsPerLine = 3.0 * 3600.0 / kLines;

const QStringList kWords{u"the"_s,      u"meeting"_s, u"starts"_s,  u"at"_s,      u"nine"_s,    u"and"_s,
                         u"we"_s,       u"will"_s,    u"review"_s,  u"release"_s, u"notes"_s,   u"then"_s,
                         u"plan"_s,     u"Thursday"_s, u"café"_s,   u"budget"_s,  u"numbers"_s, u"quickly"_s,
                         u"agreed"_s,   u"everyone"_s, u"figures"_s, u"quarter"_s, u"tracker"_s, u"questions"_s,
                         u"customers"_s, u"shipping"_s, u"Berlin"_s, u"design"_s,  u"risk"_s,    u"later"_s};

struct Note {
    QString timestamped;
    QString displayed;
};

enum class Edit { none, lateWord, earlyWord, removed };

// A line of 6 to 10 words; the edits of the displayed text are chosen so
// that the normal forms no longer match.
Note generate(bool edited) {
    std::mt19937 random(2'000);
    std::uniform_int_distribution<qsizetype> word(0, kWords.size() - 1);
    std::uniform_int_distribution<int> length(6, 10);
    QStringList timed;
    QString displayed;
    for (int i = 0; i < kLines; ++i) {
        QStringList words;
        for (int n = length(random); n > 0; --n)
            words.append(kWords[word(random)]);
        const double start = i * kSecondsPerLine;
        timed.append(u"[%1 --> %2] %3."_s.arg(formatLineTime(start), formatLineTime(start + kSecondsPerLine * 0.9),
                                              words.join(u' ')));
        Edit edit = Edit::none;
        if (edited) {
            const Edit edits[] = {Edit::none, Edit::lateWord, Edit::lateWord, Edit::earlyWord,
                                  Edit::earlyWord, Edit::earlyWord, Edit::lateWord, Edit::earlyWord,
                                  Edit::lateWord, Edit::removed};
            edit = edits[i % 10];
        }
        switch (edit) {
        case Edit::none:
            break;
        case Edit::lateWord:
            words.last() = u"changed"_s;
            break;
        case Edit::earlyWord:
            words[1] = u"altered"_s;
            break;
        case Edit::removed:
            continue;
        }
        if (!displayed.isEmpty())
            displayed += i % 20 == 0 ? u"\n\n"_s : u" "_s;
        displayed += words.join(u' ') + u'.';
    }
    return {timed.join(u'\n') + u'\n', displayed};
}

void parseWith(benchmark::State& state, bool edited) {
    const Note note = generate(edited);
    qsizetype found = 0;
    for (auto _ : state) {
        QList<TimestampRangeEntry> entries;
        parseTimestampRanges(note.timestamped, note.displayed, entries);
        found = entries.size();
        benchmark::DoNotOptimize(entries);
    }
    state.counters["lines"] = kLines;
    state.counters["found"] = static_cast<double>(found);
    state.counters["chars"] = static_cast<double>(note.displayed.size());
}

void linesFoundExactly(benchmark::State& state) {
    parseWith(state, false);
}

void linesFoundByFallbacks(benchmark::State& state) {
    parseWith(state, true);
}

} // namespace

BENCHMARK(linesFoundExactly)->Unit(benchmark::kMillisecond);
BENCHMARK(linesFoundByFallbacks)->Unit(benchmark::kMillisecond);
[[maybe_unused]] const bool kLinesFoundExactlyGoal =
    bench::addRunGoal({"linesFoundExactly", {"three-hour note's lines mapped, found exactly", 100, "ms"}});
[[maybe_unused]] const bool kLinesFoundByFallbacksGoal =
    bench::addRunGoal({"linesFoundByFallbacks", {"three-hour note's lines mapped, found by the fallbacks", 100, "ms"}});
