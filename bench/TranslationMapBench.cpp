// The translation under each paragraph of a three-hour note's page: 2,000
// timed lines in 250 text paragraphs of the note's text and 400 page
// paragraphs, so every page paragraph is placed in the text and the text
// paragraphs' translations are shared by sentences. The page works this out
// on the GUI thread after every change of its paragraph list.
#include "BenchSmoke.h"
#include "RunBenchmarks.h"
#include "ui/detail/paragraphs/ParagraphTranslationMap.h"

#include <QStringList>

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const int kLines = bench::sized(2'000, 40);
constexpr int kLinesPerTextParagraph = 8;
constexpr int kLinesPerPageParagraph = 5;

QString spokenLine(int index) {
    return u"Line %1 of the meeting, where we review the release notes and the plan for Thursday."_s.arg(index);
}

QString translatedLine(int index) {
    return u"Zeile %1 der Besprechung, in der wir die Notizen und den Plan für Donnerstag lesen."_s.arg(index);
}

struct Note {
    QString text;
    QString translation;
    QList<ParagraphTranslationUnit> paragraphs;
};

Note threeHourNote() {
    Note note;
    QStringList textParagraphs;
    QStringList translatedParagraphs;
    for (int first = 0; first < kLines; first += kLinesPerTextParagraph) {
        QStringList lines;
        QStringList translated;
        for (int i = first; i < std::min(kLines, first + kLinesPerTextParagraph); ++i) {
            lines.append(spokenLine(i));
            translated.append(translatedLine(i));
        }
        textParagraphs.append(lines.join(u' '));
        translatedParagraphs.append(translated.join(u' '));
    }
    note.text = textParagraphs.join(u"\n\n"_s);
    note.translation = translatedParagraphs.join(u"\n\n"_s);
    for (int first = 0; first < kLines; first += kLinesPerPageParagraph) {
        QStringList segments;
        for (int i = first; i < std::min(kLines, first + kLinesPerPageParagraph); ++i)
            segments.append(spokenLine(i));
        note.paragraphs.append({int(note.paragraphs.size()), segments.join(u' '), segments});
    }
    return note;
}

void alignThreeHourNote(benchmark::State& state) {
    const Note note = threeHourNote();
    qsizetype entries = 0;
    for (auto _ : state) {
        const QHash<int, QString> map = alignTranslationToParagraphs(note.translation, note.text, note.paragraphs);
        entries = map.size();
        benchmark::DoNotOptimize(map);
    }
    // Every page paragraph holds whole sentences of the translation.
    if (entries != note.paragraphs.size())
        state.SkipWithError("a page paragraph got no translation");
    state.counters["paragraphs"] = double(note.paragraphs.size());
}

} // namespace

BENCHMARK(alignThreeHourNote)->Unit(benchmark::kMillisecond);
// Worked out on the GUI thread after every change of the page's paragraphs: one frame.
[[maybe_unused]] const bool kAlignThreeHourNoteGoal =
    bench::addRunGoal({"alignThreeHourNote", {"translations placed under a three-hour page", 16, "ms"}});
