// The playing band's pieces over a wrapped paragraph of 1,000 characters,
// computed from its laid-out document as the transcript view does on every
// relayout (aimed under 1 ms): the whole paragraph playing, so every line
// gives a piece, and one sentence of it.
#include "RunBenchmarks.h"
#include "ui/design/PlaybackBand.h"

#include <QFont>
#include <QGuiApplication>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype kLength = 1'000;
constexpr double kLineGap = 7;

QString paragraph() {
    const QString sentence = u"The release notes were reviewed line by line, and the budget came last. "_s;
    QString text;
    while (text.size() < kLength)
        text += sentence;
    text.truncate(kLength);
    return text;
}

// Laid out as a note card lays out its transcript.
void layOut(QTextDocument& document) {
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(14);
    document.setDefaultFont(font);
    document.setPlainText(paragraph());
    document.setTextWidth(360);
    QTextBlockFormat gap;
    gap.setLineHeight(kLineGap, QTextBlockFormat::LineDistanceHeight);
    QTextCursor cursor(&document);
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(gap);
}

void bandOver(benchmark::State& state, CodeUnitRange range) {
    QTextDocument document;
    layOut(document);
    markPlaybackBand(document, range, Qt::black, false);
    document.size();
    qsizetype pieces = 0;
    for (auto _ : state) {
        const QList<QRectF> rects = playbackBandRects(document, kLineGap);
        pieces = rects.size();
        benchmark::DoNotOptimize(rects);
    }
    if (pieces == 0)
        state.SkipWithError("no band");
    state.counters["pieces"] = static_cast<double>(pieces);
}

void wholeParagraph(benchmark::State& state) {
    bandOver(state, {0, kLength});
}

void oneSentence(benchmark::State& state) {
    bandOver(state, {432, 504});
}

} // namespace

BENCHMARK(wholeParagraph)->Unit(benchmark::kMicrosecond);
BENCHMARK(oneSentence)->Unit(benchmark::kMicrosecond);
[[maybe_unused]] const bool kWholeParagraphGoal =
    bench::addRunGoal({"wholeParagraph", {"band over a whole playing paragraph", 1, "ms"}});
[[maybe_unused]] const bool kOneSentenceGoal =
    bench::addRunGoal({"oneSentence", {"band over one playing sentence", 1, "ms"}});

// Text layout needs fonts, so this benchmark runs in a GUI application on
// the offscreen platform rather than in the shared Qt benchmark main.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return runBenchmarks<QGuiApplication>(argc, argv);
}
