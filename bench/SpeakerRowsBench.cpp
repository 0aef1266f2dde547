// The speaker view's rebuild on the GUI thread: a three-hour note of 2,400
// timed lines, six speakers, 300 of the user's corrections and a stored
// translation, turned into blocks, rows, the rows' texts and both maps; and
// one playback step, which re-marks the playing rows and picks the row to
// follow. Reported in milliseconds per rebuild and microseconds per step.
#include "SpeakerRowsNote.h"

#include "library/record/Message.h"
#include "speakers/alignment/TurnSpeakerAlignment.h"
#include "ui/speakerview/SpeakerTranscriptViewModel.h"

#include <QCoreApplication>
#include <QUuid>

#include "RunBenchmarks.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

void rebuildSpeakerRows(benchmark::State& state) {
    TurnSpeakerAlignment alignment;
    const std::shared_ptr<Message> note = bench::threeHourSpeakerNote(alignment);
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
// The rebuild follows every change of the note on the GUI thread: within a keystroke's 50 ms.
[[maybe_unused]] const bool kRebuildSpeakerRowsGoal =
    bench::addRunGoal({"rebuildSpeakerRows", {"speaker rows rebuilt after a change of the note", 50, "ms"}});

void stepSpeakerPlayback(benchmark::State& state) {
    TurnSpeakerAlignment alignment;
    const std::shared_ptr<Message> note = bench::threeHourSpeakerNote(alignment);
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
// A playback tick's own step, as the note page's highlight step is held to.
[[maybe_unused]] const bool kStepSpeakerPlaybackGoal =
    bench::addRunGoal({"stepSpeakerPlayback", {"one playback step of the speaker rows", 0.5, "ms"}});

} // namespace
