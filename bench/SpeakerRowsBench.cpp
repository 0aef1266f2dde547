// The speaker view's rebuild on the GUI thread: a three-hour note of 2,400
// timed lines, six speakers, 300 of the user's corrections and a stored
// translation, turned into blocks, rows, the rows' texts and both maps; and
// one playback step, which re-marks the playing rows and picks the row to
// follow. Reported in milliseconds per rebuild and microseconds per step.
#include "BenchSmoke.h"
#include "library/record/Message.h"
#include "speakers/alignment/TurnSpeakerAlignment.h"
#include "ui/speakerview/SpeakerTranscriptViewModel.h"

#include <QCoreApplication>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const int kLines = bench::sized(2'400, 80);
constexpr double kLineSeconds = 4.5;
constexpr int kSpeakers = 6;
constexpr int kLinesPerTurn = 7;
constexpr int kLinesPerParagraph = 12;

QString benchClock(double seconds) {
    const int whole = int(seconds);
    return u"%1:%2:%3.%4"_s.arg(whole / 3600, 2, 10, QChar(u'0'))
        .arg(whole / 60 % 60, 2, 10, QChar(u'0'))
        .arg(whole % 60, 2, 10, QChar(u'0'))
        .arg(int((seconds - whole) * 1000), 3, 10, QChar(u'0'));
}

std::shared_ptr<Message> threeHourNote(const SpeakerAlignment& alignment) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-30 10:00"_s, 1'798'624'800.0,
                                          MessageSourceType::recorded, std::nullopt);
    QStringList lines;
    QStringList paragraphs;
    QStringList translated;
    QStringList paragraph;
    QStringList translatedParagraph;
    QList<SpeakerTurn> turns;
    for (int i = 0; i < kLines; ++i) {
        const double start = i * kLineSeconds;
        const QString text = u"Point %1 of the plan is settled, and we move on."_s.arg(i);
        lines.append(u"["_s + benchClock(start) + u" --> "_s + benchClock(start + kLineSeconds) + u"]  "_s + text);
        paragraph.append(text);
        translatedParagraph.append(u"Punkt %1 des Plans steht, und wir machen weiter."_s.arg(i));
        if (paragraph.size() == kLinesPerParagraph || i + 1 == kLines) {
            paragraphs.append(paragraph.join(u' '));
            translated.append(translatedParagraph.join(u' '));
            paragraph.clear();
            translatedParagraph.clear();
        }
        if (i % kLinesPerTurn == 0) {
            const QString speaker = u"S%1"_s.arg(i / kLinesPerTurn % kSpeakers + 1);
            turns.append(SpeakerTurn{QUuid::createUuid(), speaker, start, start + kLinesPerTurn * kLineSeconds});
        }
    }
    note->setTimestampedText(lines.join(u'\n'));
    note->setText(paragraphs.join(u"\n\n"_s));
    note->setTranslatedText(translated.join(u"\n\n"_s));
    note->setSpeakerTurns(turns);
    // Every eighth piece corrected to the next speaker, 300 in all.
    const QList<DiarizationManagerAlignedSegment> pieces =
        alignment.buildSpeakerBlocks(*note->timestampedText(), turns, std::nullopt, std::nullopt, std::nullopt);
    QList<SpeakerLabelOverride> overrides;
    for (qsizetype p = 0; p < pieces.size() && overrides.size() < 300; p += 8)
        overrides.append(SpeakerLabelOverride{pieces[p].projectionKey, u"S%1"_s.arg(p % kSpeakers + 1)});
    note->setSpeakerLabelOverrides(overrides);
    return note;
}

void rebuildSpeakerRows(benchmark::State& state) {
    TurnSpeakerAlignment alignment;
    const std::shared_ptr<Message> note = threeHourNote(alignment);
    SpeakerTranscriptViewModel view({alignment}, note);
    view.setShowsTranslation(true);
    int round = 0;
    for (auto _ : state) {
        // A changed text is a new identity: the queued rebuild runs in full.
        note->setText(note->text() + (round++ % 2 ? u" "_s : u"  "_s));
        QCoreApplication::sendPostedEvents();
        benchmark::DoNotOptimize(view.rowCount());
    }
    state.counters["rows"] = double(view.rowCount());
    state.counters["translated_rows"] = double(view.translationByChunkID().size());
}
BENCHMARK(rebuildSpeakerRows)->Unit(benchmark::kMillisecond)->Iterations(bench::rounds(20));

void stepSpeakerPlayback(benchmark::State& state) {
    TurnSpeakerAlignment alignment;
    const std::shared_ptr<Message> note = threeHourNote(alignment);
    SpeakerTranscriptViewModel view({alignment}, note);
    view.appeared();
    QCoreApplication::sendPostedEvents();
    view.setPlaying(true);
    double time = 0;
    for (auto _ : state) {
        // A tenth of a second, as the page's 10-Hz position updates.
        time += 0.1;
        view.setCurrentTime(time);
        QCoreApplication::sendPostedEvents();
    }
}
BENCHMARK(stepSpeakerPlayback)->Unit(benchmark::kMicrosecond)->Iterations(bench::rounds(2'000));

} // namespace
