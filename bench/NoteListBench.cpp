// The note list's caches over 10,000 notes: one refresh (counts and visible
// ids in one pass) and the filtered list of every history filter, reported
// per refresh; and the home list taking a published list of 300,000 notes
// (its rows, their index and the search's mapping), the GUI thread's work
// when a large library is handed over to the open window.
#include "BenchSmoke.h"
#include "state/StateHarness.h"
#include "state/VirevidState.h"
#include "library/record/Message.h"
#include "ui/mainwindow/HomeMessageListModel.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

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
    for (auto _ : bench) {
        state.refreshMessageIndexCaches();
        benchmark::DoNotOptimize(state.cachedMessageCounts.value(MessageFilterOption::all));
    }
    bench.counters["notes"] = kNoteCount;
}
BENCHMARK(refreshCountsOnly)->Unit(benchmark::kMicrosecond);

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
    for (auto _ : bench) {
        auto rows = std::make_unique<HomeMessageListModel>(*subject.state);
        auto search = std::make_unique<HomeSearchFilterModel>(*rows);
        benchmark::DoNotOptimize(search->rowCount());
        bench.PauseTiming();
        search.reset();
        rows.reset();
        bench.ResumeTiming();
    }
    bench.counters["notes"] = kHandOverNoteCount;
}
BENCHMARK(homeListHandOver)->Unit(benchmark::kMillisecond);

} // namespace
