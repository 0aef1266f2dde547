// The note list's caches over 10,000 notes: one refresh (counts and visible
// ids in one pass) and the filtered list of every history filter, reported
// per refresh; and the home list taking a published list of 300,000 notes
// (its rows, their index and the search's mapping), the GUI thread's work
// when a large library is handed over to the open window.
// Goals: both are GUI-thread work that must not freeze the window (no block
// over 100 ms): the hand-over of 300,000 notes within 100 ms, and a refresh
// of 10,000 within a thirtieth of that, as 300,000 notes would take it.
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "state/StateHarness.h"
#include "state/VirevidState.h"
#include "library/record/Message.h"
#include "ui/mainwindow/HomeMessageListModel.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Judges a goal on the mean of a run's iterations, once: the registrations
// take fixed counts.
void judge(benchmark::State& bench, const bench::Goal& goal, double totalMs) {
    if (bench.iterations() > 0 &&
        !bench::timedGoalHolds(bench::reportGoal(goal, totalMs / static_cast<double>(bench.iterations()))))
        bench.SkipWithError("goal not met");
}

const int kNoteCount = bench::sized(10'000, 100);
const int kHandOverNoteCount = bench::sized(300'000, 100);

QList<std::shared_ptr<Message>> makeNotes(int count = kNoteCount) {
    constexpr MessageSourceType sources[] = {MessageSourceType::fnQuick, MessageSourceType::recorded,
                                             MessageSourceType::imported, MessageSourceType::meeting};
    QList<std::shared_ptr<Message>> notes;
    notes.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Creation times out of order and partly equal, as a merged library has them.
        const double createdAt = 1'772'600'000.0 + (i * 7919) % 5000;
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-03-04 05:06"_s, createdAt, sources[i % 4],
                                              std::nullopt);
        note->setIsDeleted(i % 10 == 0);
        if (i % 8 == 2)
            note->setOriginalVideoURLString(u"/Videos/%1.mp4"_s.arg(i));
        notes.append(std::move(note));
    }
    return notes;
}

struct StateUnderTest {
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();

    explicit StateUnderTest(int count = kNoteCount) {
        state->setMessages(makeNotes(count));
        state->refreshMessageIndexCaches();
    }
};

void refreshAndFilterEveryFilter(benchmark::State& bench) {
    StateUnderTest subject;
    VirevidState& state = *subject.state;
    for (auto _ : bench) {
        state.refreshMessageIndexCaches();
        for (const MessageFilterOption filter : allMessageFilterOptions()) {
            state.setSelectedFilter(filter);
            benchmark::DoNotOptimize(state.filteredMessages().size());
        }
    }
    bench.counters["notes"] = kNoteCount;
}
BENCHMARK(refreshAndFilterEveryFilter)->Unit(benchmark::kMillisecond);

void refreshCountsOnly(benchmark::State& bench) {
    StateUnderTest subject;
    VirevidState& state = *subject.state;
    double totalMs = 0;
    for (auto _ : bench) {
        const Clock::time_point start = Clock::now();
        state.refreshMessageIndexCaches();
        benchmark::DoNotOptimize(state.cachedMessageCounts.value(MessageFilterOption::all));
        totalMs += msSince(start);
    }
    bench.counters["notes"] = kNoteCount;
    judge(bench, {"refresh of the list's caches over 10,000 notes", 100.0 / 30.0, "ms"}, totalMs);
}
BENCHMARK(refreshCountsOnly)->Iterations(bench::rounds(200))->Unit(benchmark::kMicrosecond);

void storageCategoryCounts(benchmark::State& bench) {
    StateUnderTest subject;
    const VirevidState& state = *subject.state;
    for (auto _ : bench) {
        for (const ManagedAudioStorageCategory category : allManagedAudioStorageCategories())
            benchmark::DoNotOptimize(state.messageCount(category));
    }
    bench.counters["notes"] = kNoteCount;
}
BENCHMARK(storageCategoryCounts)->Unit(benchmark::kMicrosecond);

void homeListHandOver(benchmark::State& bench) {
    StateUnderTest subject(kHandOverNoteCount);
    double totalMs = 0;
    for (auto _ : bench) {
        const Clock::time_point start = Clock::now();
        auto rows = std::make_unique<HomeMessageListModel>(*subject.state);
        auto search = std::make_unique<HomeSearchFilterModel>(*rows);
        benchmark::DoNotOptimize(search->rowCount());
        totalMs += msSince(start);
        bench.PauseTiming();
        search.reset();
        rows.reset();
        bench.ResumeTiming();
    }
    bench.counters["notes"] = kHandOverNoteCount;
    judge(bench, {"home list's hand-over of 300,000 notes (GUI thread)", 100, "ms", bench::GoalBound::AtMost, 1},
          totalMs);
}
BENCHMARK(homeListHandOver)->Iterations(bench::rounds(10))->Unit(benchmark::kMillisecond);

} // namespace
