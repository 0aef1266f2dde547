// Saving the library index of 10,000 notes: the GUI thread's part (one
// snapshot per note, from the notes' caches where they are unchanged) and the
// persistence queue's part (encode with the row cache, compare, durable
// write), for an unchanged list, one changed note and every note changed.
// Goal: a save encodes in proportion to the rows that changed, so the encode
// of a save with one note changed is a small part of encoding every row of
// the same list (timed in the same run as the reference).
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "core/Clock.h"
#include "core/LinuxFileOps.h"
#include "diagnostics/PersistenceBenchmark.h"
#include "fakes/platform/FakeBookmarks.h"
#include "fakes/platform/FakeDialogService.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "library/record/Message.h"
#include "library/record/MessageRow.h"
#include "library/storage/TranscriptStorage.h"
#include "library/storage/index/MessagePersistenceSnapshotProvider.h"
#include "library/storage/index/MessageSnapshotEncoder.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const int kNoteCount = bench::sized(10'000, 100);

enum Change { unchanged = 0, oneNote = 1, everyNote = 2 };

QList<std::shared_ptr<Message>> makeNotes() {
    QList<std::shared_ptr<Message>> notes;
    notes.reserve(kNoteCount);
    for (int i = 0; i < kNoteCount; ++i) {
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-03-04 05:06"_s, 1'772'600'760.0 + i,
                                              MessageSourceType::recorded, std::nullopt);
        const QString text = u"Note %1: we agreed to move the release to Thursday and to write the notes up "
                             "before the review, so that everyone has read them."_s.arg(i);
        note->setText(text);
        note->setRawText(text);
        note->setAudioFileURLString(u"file:///library/Audio/Recorded/%1.wav"_s.arg(i));
        note->setCachedAudioDuration(4.0 + i % 60);
        note->setTitle(u"Release planning %1"_s.arg(i));
        note->setTranscriptionStatus(MessageTranscriptionStatus::normal);
        notes.append(std::move(note));
    }
    return notes;
}

struct Library {
    QTemporaryDir home;
    FakeSettingsStore settings;
    FakeDialogService dialogs;
    FakeBookmarks bookmarks;
    PersistenceBenchmark benchmark{SystemClock::shared(), true};
    std::unique_ptr<TranscriptStorage> storage;

    Library() {
        const QString documents = home.path() + u"/Documents"_s;
        QDir().mkpath(documents + u"/Murmurscribe"_s);
        storage = std::make_unique<TranscriptStorage>(TranscriptStorageEnvironment{
            .settings = settings,
            .fileOps = LinuxFileOps::shared(),
            .dialogs = dialogs,
            .bookmarks = bookmarks,
            .clock = SystemClock::shared(),
            .benchmark = benchmark,
            .homePath = home.path(),
            .documentsPath = documents,
            .legacyContainerPath = home.path() + u"/Library/Containers/com.corvalune.Quietledger"_s,
            .temporaryPath = home.path() + u"/tmp"_s,
            .persistenceOptimizationsEnabled = true,
            .hostedByTestRunner = false,
            .flushPendingSaves = {},
        });
        storage->setLoadedIndexFolder(documents + u"/Murmurscribe"_s);
    }
};

void saveIndex(benchmark::State& state) {
    const auto change = static_cast<Change>(state.range(0));
    Library library;
    const auto notes = makeNotes();
    // A twin of the store's own snapshot cache: timing it separately gives
    // the GUI thread's part, after which the store finds every slot filled
    // and the rest of the save is the queue's.
    MessagePersistenceSnapshotProvider snapshots(false, MessagePersistenceSnapshotProvider::defaultVerifierSampleSize,
                                                 nullptr);
    if (!library.storage->saveMessages(notes, false)) {
        state.SkipWithError("the first save failed");
        return;
    }
    const Clock& clock = SystemClock::shared();
    double mainMs = 0;
    double queueMs = 0;
    double encodeMs = 0;
    qint64 round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        if (change == oneNote)
            notes[static_cast<qsizetype>(round % kNoteCount)]->setTitle(u"Edited %1"_s.arg(round));
        else if (change == everyNote)
            for (const auto& note : notes)
                note->setTitle(u"Edited %1"_s.arg(round));
        state.ResumeTiming();
        const double start = clock.monotonicSeconds();
        const double encodedBefore = library.benchmark.encodeMsTotal();
        benchmark::DoNotOptimize(snapshots.snapshots(notes, false));
        const double snapshotted = clock.monotonicSeconds();
        if (!library.storage->saveMessages(notes, false)) {
            state.SkipWithError("a save failed");
            return;
        }
        const double saved = clock.monotonicSeconds();
        mainMs += (snapshotted - start) * 1000.0;
        queueMs += (saved - snapshotted) * 1000.0;
        encodeMs += library.benchmark.encodeMsTotal() - encodedBefore;
    }
    if (change == oneNote && round > 0) {
        // The reference: every row of the same list encoded afresh.
        QList<MessageSnapshotEncoder::Snapshot> fresh;
        for (const auto& note : notes)
            fresh.append(std::make_shared<const MessagePersistenceSnapshot>(makePersistenceSnapshot(*note)));
        const double referenceStart = clock.monotonicSeconds();
        benchmark::DoNotOptimize(MessageSnapshotEncoder::encodeAll(fresh));
        const double referenceMs = (clock.monotonicSeconds() - referenceStart) * 1000.0;
        state.counters["encode_every_row_ms"] = referenceMs;
        if (!bench::timedGoalHolds(bench::reportGoal(
                {"encode of a save with one note changed / every row encoded", 0.1, "x"},
                encodeMs / static_cast<double>(round) / referenceMs)))
            state.SkipWithError("goal not met");
    }
    state.counters["encode_ms"] = benchmark::Counter(encodeMs, benchmark::Counter::kAvgIterations);
    state.counters["main_thread_ms"] = benchmark::Counter(mainMs, benchmark::Counter::kAvgIterations);
    state.counters["queue_ms"] = benchmark::Counter(queueMs, benchmark::Counter::kAvgIterations);
    state.SetLabel(change == unchanged ? "unchanged" : change == oneNote ? "one note changed" : "every note changed");
}
// A fixed count, so that the goal is judged once, on the run reported.
BENCHMARK(saveIndex)
    ->Arg(unchanged)
    ->Arg(oneNote)
    ->Arg(everyNote)
    ->Iterations(bench::rounds(40))
    ->Unit(benchmark::kMillisecond);

} // namespace
