// The local timeline patch of a one-word edit on a generated three-hour
// transcript of 2,000 timed lines, with the editor's range of the word and
// without it; about 30 ms aimed for each.
#include "BenchSmoke.h"
#include "RunBenchmarks.h"
#include "library/projection/LocalTimelinePatch.h"

#include "text/TimestampedTranscriptLines.h"

#include <QStringList>

#include <benchmark/benchmark.h>

#include <random>

using namespace Qt::Literals::StringLiterals;

namespace {

const int kLines = bench::sized(2'000, 20);
constexpr double kHours = 3.0;

const QStringList kWords {u"the"_s,      u"meeting"_s, u"starts"_s,   u"at"_s,      u"nine"_s,    u"and"_s,
                          u"we"_s,       u"will"_s,    u"review"_s,   u"release"_s, u"notes"_s,   u"then"_s,
                          u"plan"_s,     u"Thursday"_s, u"caf\u00e9"_s, u"d\u00e9j\u00e0"_s, u"vu"_s, u"\u4f1a\u8bae"_s,
                          u"budget"_s,   u"numbers"_s, u"quickly"_s,  u"OK"_s,      u"agreed"_s,  u"everyone"_s};

struct Transcript {
    QString text;
    QString storedLines;
    // The word the edit replaces, in user-perceived characters of `text`.
    qsizetype wordStart = 0;
    qsizetype wordEnd = 0;
};

// Lines of six to fourteen words ending in a full stop, one line break
// between them, as the display text of a plain note reads.
Transcript generate() {
    std::mt19937 random(2'000);
    std::uniform_int_distribution<qsizetype> pick(0, kWords.size() - 1);
    std::uniform_int_distribution<int> length(6, 14);
    Transcript transcript;
    QStringList texts;
    QStringList lines;
    const double step = kHours * 3600.0 / kLines;
    for (int i = 0; i < kLines; ++i) {
        QStringList words;
        for (int k = length(random); k > 0; --k)
            words.append(kWords[pick(random)]);
        const QString text = words.join(u' ') + u'.';
        texts.append(text);
        lines.append(u"[%1 --> %2] %3"_s.arg(formatLineTime(i * step), formatLineTime(i * step + step * 0.9), text));
    }
    transcript.text = texts.join(u'\n');
    transcript.storedLines = lines.join(u'\n') + u'\n';
    // Every generated character is one user-perceived character.
    const qsizetype middle = texts.mid(0, kLines / 2).join(u'\n').size() + 1;
    transcript.wordStart = middle;
    transcript.wordEnd = transcript.text.indexOf(u' ', middle);
    return transcript;
}

void patchOneWord(benchmark::State& state, bool withRange) {
    const Transcript input = generate();
    QString edited = input.text;
    edited.replace(input.wordStart, input.wordEnd - input.wordStart, u"rescheduled"_s);
    const std::optional<CharacterRange> range =
        withRange ? std::optional(CharacterRange {input.wordStart, input.wordEnd}) : std::nullopt;
    for (auto _ : state) {
        std::optional<QString> patched = localTimelinePatch(input.text, input.storedLines, edited, range);
        if (!patched)
            state.SkipWithError("no patch");
        benchmark::DoNotOptimize(patched);
    }
    state.counters["chars"] = static_cast<double>(input.text.size());
}

void oneWordWithRange(benchmark::State& state) {
    patchOneWord(state, true);
}

void oneWordWithoutRange(benchmark::State& state) {
    patchOneWord(state, false);
}

} // namespace

BENCHMARK(oneWordWithRange)->Unit(benchmark::kMillisecond);
BENCHMARK(oneWordWithoutRange)->Unit(benchmark::kMillisecond);
[[maybe_unused]] const bool kOneWordWithRangeGoal =
    bench::addRunGoal({"oneWordWithRange", {"patch of a one-word edit with its range", 30, "ms"}});
[[maybe_unused]] const bool kOneWordWithoutRangeGoal =
    bench::addRunGoal({"oneWordWithoutRange", {"patch of a one-word edit without its range", 30, "ms"}});
