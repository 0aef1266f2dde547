// Writing and reading the library index: 10,000 note rows encoded into one
// "messages.json" text and decoded back into notes, reported in rows per second,
// each beside the plain JSON work on the same rows in the same run: the rows'
// text written from their JSON objects, and parsed into them. The notes' own
// steps (the snapshot, the record) should cost at most half of that again.
// Both go the store's own way on one thread: the encode through the store's
// encoder (its slices on the pool held to the calling thread, as the
// references use one), the decode through the load's reading of each row's
// text. Both sides are single-threaded work, so the goals are judged on CPU
// time, which the machine's load does not swing.
#include "BenchSmoke.h"
#include "RunBenchmarks.h"
#include "core/Clock.h"
#include "library/record/Message.h"
#include "library/record/MessageRow.h"
#include "library/storage/index/MessageSnapshotEncoder.h"
#include "library/storage/load/MessageIndexLoad.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <memory>
#include <variant>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

const int kRowCount = bench::sized(10'000, 100);

std::vector<std::shared_ptr<Message>> makeNotes() {
    std::vector<std::shared_ptr<Message>> notes;
    notes.reserve(kRowCount);
    for (int i = 0; i < kRowCount; ++i) {
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-03-04 05:06"_s, 1'772'600'760.0 + i,
                                              i % 2 ? MessageSourceType::recorded : MessageSourceType::imported,
                                              i % 2 ? std::nullopt : std::optional<QString>(u"call.m4a"_s));
        const QString text = u"Note %1: we agreed to move the release to Thursday and to write the notes up "
                             "before the review, so that everyone has read them."_s.arg(i);
        note->setText(text);
        note->setRawText(text);
        note->setTimestampedText(u"[00:00.000 --> 00:04.000] "_s + text);
        note->setAudioFileURLString(u"file:///library/audio/%1.wav"_s.arg(i));
        note->setCachedAudioDuration(4.0 + i % 60);
        note->setTitle(u"Release planning %1"_s.arg(i));
        note->setAsrRouteReceipt(
            ASRRouteReceipt::atDispatch(1'772'600'700.0, u"parakeet"_s, u"tdt-0.6b"_s, u"en"_s, u"en"_s, true));
        note->setSpeakerTurns(QList<SpeakerTurn>{{QUuid::createUuid(), u"S1"_s, 0.0, 2.0},
                                                 {QUuid::createUuid(), u"S2"_s, 2.0, 4.0}});
        notes.push_back(std::move(note));
    }
    return notes;
}

QByteArray encode(const std::vector<std::shared_ptr<Message>>& notes) {
    QList<MessageSnapshotEncoder::Snapshot> snapshots;
    snapshots.reserve(static_cast<qsizetype>(notes.size()));
    for (const auto& note : notes)
        snapshots.append(std::make_shared<const MessagePersistenceSnapshot>(makePersistenceSnapshot(*note)));
    MessageSnapshotEncoder::Encoded encoded = MessageSnapshotEncoder::encodeAll(snapshots);
    if (!std::holds_alternative<QByteArray>(encoded))
        qFatal("the bench's notes did not encode");
    return std::get<QByteArray>(std::move(encoded));
}

// The global pool held to one thread while it lives.
class OneThreadPool {
public:
    OneThreadPool() : m_threads(QThreadPool::globalInstance()->maxThreadCount()) {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
    }
    ~OneThreadPool() { QThreadPool::globalInstance()->setMaxThreadCount(m_threads); }

private:
    int m_threads;
};

void reportRows(benchmark::State& state) {
    state.counters["rows_per_second"] =
        benchmark::Counter(static_cast<double>(kRowCount), benchmark::Counter::kIsIterationInvariantRate);
}

void encodeNoteRows(benchmark::State& state) {
    const auto notes = makeNotes();
    const OneThreadPool oneThread;
    for (auto _ : state)
        benchmark::DoNotOptimize(encode(notes));
    reportRows(state);
}
BENCHMARK(encodeNoteRows)->Unit(benchmark::kMillisecond);

void writeRowObjects(benchmark::State& state) {
    const QJsonArray rows = QJsonDocument::fromJson(encode(makeNotes())).array();
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument(rows).toJson(QJsonDocument::Compact));
    reportRows(state);
}
BENCHMARK(writeRowObjects)->Unit(benchmark::kMillisecond);
[[maybe_unused]] const bool kEncodeGoal =
    bench::addRunGoal({.benchmark = "encodeNoteRows",
                       .goal = {"rows encoded / their JSON objects written", 1.5, "x"},
                       .reference = "writeRowObjects",
                       .clock = bench::RunClock::cpu});

void decodeNoteRows(benchmark::State& state) {
    const QByteArray index = encode(makeNotes());
    for (auto _ : state) {
        const std::optional<QList<RowByteRange>> ranges = splitTopLevelRows(index);
        const SalvagedMessageRows rows = salvageRowRanges(index, *ranges, SystemClock::shared());
        if (rows.notes.size() != kRowCount) {
            state.SkipWithError("rows did not decode");
            return;
        }
        benchmark::DoNotOptimize(rows.notes.data());
    }
    reportRows(state);
}
BENCHMARK(decodeNoteRows)->Unit(benchmark::kMillisecond);

void parseRowObjects(benchmark::State& state) {
    const QByteArray index = encode(makeNotes());
    for (auto _ : state) {
        const QJsonArray rows = QJsonDocument::fromJson(index).array();
        qsizetype fields = 0;
        for (const QJsonValue& row : rows)
            fields += row.toObject().size();
        benchmark::DoNotOptimize(fields);
    }
    reportRows(state);
}
BENCHMARK(parseRowObjects)->Unit(benchmark::kMillisecond);
[[maybe_unused]] const bool kDecodeGoal =
    bench::addRunGoal({.benchmark = "decodeNoteRows",
                       .goal = {"rows decoded / the same text parsed", 1.5, "x"},
                       .reference = "parseRowObjects",
                       .clock = bench::RunClock::cpu});

} // namespace
