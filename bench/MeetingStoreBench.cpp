// Saving and loading the manifest of a three-hour meeting (4,000 segments,
// each with its sentence timing) through the meeting store, in a folder on
// the build tree's disk rather than in a memory file system: the save's
// durable write includes its two fsyncs. Goals: save at most 100 ms, load at
// most 50 ms.
#include "BenchSmoke.h"
#include "RunBenchmarks.h"
#include "core/LinuxFileOps.h"
#include "fakes/meeting/MeetingStoreOverFolder.h"
#include "meeting/store/MeetingTranscriptData.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const int kSegmentCount = bench::sized(4'000, 40);
constexpr double kMeetingSeconds = 3 * 3600.0;

MeetingTranscript threeHourTranscript() {
    MeetingTranscript transcript;
    transcript.sessionID = QUuid::createUuid();
    transcript.meetingName = u"Quarterly planning"_s;
    transcript.appName = u"Zoom"_s;
    transcript.startDate = QDateTime::fromSecsSinceEpoch(1'798'534'800, Qt::UTC);
    transcript.endDate = transcript.startDate.addSecs(qint64(kMeetingSeconds));
    transcript.hasMicTrack = true;
    const double step = kMeetingSeconds / kSegmentCount;
    transcript.segments.reserve(kSegmentCount);
    for (int i = 0; i < kSegmentCount; ++i) {
        const double start = i * step;
        const QString first = u"We went through item %1 of the plan and agreed on the owner."_s.arg(i);
        const QString second = u"The review moves to Thursday, after the numbers are in."_s;
        TranscriptSegment segment{QUuid::createUuid(), i % 2 ? SpeakerLabel::me() : SpeakerLabel::remote(), start,
                                  start + step * 0.9, first + u' ' + second, std::nullopt};
        segment.sentences = QList<MeetingTimedSentence>{{first, start, start + step * 0.45},
                                                        {second, start + step * 0.45, start + step * 0.9}};
        transcript.segments.append(std::move(segment));
    }
    return transcript;
}

// Beside the executable, in the build tree: on disk, never in /tmp.
QString diskFolderTemplate() {
    return QCoreApplication::applicationDirPath() + u"/meeting-store-bench-XXXXXX"_s;
}

void saveThreeHourManifest(benchmark::State& state) {
    QTemporaryDir root(diskFolderTemplate());
    MeetingTranscriptStorage store(meetingStoreOverFolder(root.path(), LinuxFileOps::shared()));
    const QString folder = root.filePath(u"2026-12-29/quarterly-planning"_s);
    const MeetingTranscript transcript = threeHourTranscript();
    store.saveManifest(transcript, folder);
    for (auto _ : state)
        store.saveManifest(transcript, folder);
    state.counters["manifest_bytes"] = double(QFileInfo(folder + u"/manifest.json"_s).size());
}
BENCHMARK(saveThreeHourManifest)->Unit(benchmark::kMillisecond);
[[maybe_unused]] const bool kSaveGoal =
    bench::addRunGoal({"saveThreeHourManifest", {"three-hour manifest saved", 100, "ms"}});

void loadThreeHourManifest(benchmark::State& state) {
    QTemporaryDir root(diskFolderTemplate());
    MeetingTranscriptStorage store(meetingStoreOverFolder(root.path(), LinuxFileOps::shared()));
    const QString folder = root.filePath(u"2026-12-29/quarterly-planning"_s);
    const MeetingTranscript transcript = threeHourTranscript();
    store.saveManifest(transcript, folder);
    for (auto _ : state) {
        const MeetingTranscript loaded = store.loadManifest(folder, transcript.sessionID);
        if (loaded.segments.size() != kSegmentCount) {
            state.SkipWithError("the manifest did not load whole");
            return;
        }
        // Sentence timing that was dropped on the way would make both runs
        // cheaper than a real meeting's. Times come back in whole
        // milliseconds, so only the texts are compared.
        const auto sentenceTexts = [](const TranscriptSegment& segment) {
            QStringList texts;
            for (const MeetingTimedSentence& sentence : segment.sentences.value_or(QList<MeetingTimedSentence>()))
                texts.append(sentence.text);
            return texts;
        };
        if (sentenceTexts(loaded.segments.constLast()).size() != 2 ||
            sentenceTexts(loaded.segments.constLast()) != sentenceTexts(transcript.segments.constLast())) {
            state.SkipWithError("the sentence timing did not round-trip");
            return;
        }
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(loadThreeHourManifest)->Unit(benchmark::kMillisecond);
[[maybe_unused]] const bool kLoadGoal =
    bench::addRunGoal({"loadThreeHourManifest", {"three-hour manifest loaded", 50, "ms"}});

} // namespace
