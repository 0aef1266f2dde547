// The start-up reconciliation of meeting notes with their manifests over a
// library of 1,000 one-hour meetings (600 segments each, two tracks, with
// sentence times), every note level with its manifest, as after any normal
// quit. Each run must cost one header peek per meeting and no full load.
// Prints the best of five runs (the aim: at most 500 ms), the manifests'
// size, and the peeks and full loads of one run, counted at the file layer
// and by the store's cache; exits 1 when a run read more than headers.
// Arguments: the number of meetings (1000), the segments per meeting (600).

#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "BenchTimings.h"
#include "MeetingBenchSegments.h"
#include "state/StateHarness.h"
#include "state/VirevidState.h"

#include "core/LinuxFileOps.h"
#include "diagnostics/PersistenceBenchmark.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "library/record/Message.h"
#include "library/status/FileExistenceCache.h"
#include "meeting/store/MeetingStoreFiles.h"
#include "meeting/store/MeetingTranscriptData.h"
#include "meeting/store/MeetingTranscriptStorage.h"
#include "state/library/meetingedits/MeetingMirrorReconciliation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace {

// Writes one manifest per generated meeting into a temporary folder and pairs it with a note that
// holds the same session ID and content revision. The notes then go into a harness-made state, the
// manifests are reached through a store whose file operations are recorded, and
// reconcileMeetingMessageMirrors is timed between the two. The same state and store serve all the
// runs, so a transcript that one run cached would still show in the check after the last.
constexpr double kMeetingSeconds = 3600.0;

// The seed sets the meetings apart: the revision cycles through 1 to 4 (seed 5 gives 1 + 5 % 4 =
// 2) and each start lies one day before the previous seed's. The session ID is random, so a caller
// that needs it again must take it from the returned transcript.
MeetingTranscript oneHourMeeting(int segments, int seed) {
    MeetingTranscript transcript;
    transcript.sessionID = QUuid::createUuid();
    transcript.contentRevision = 1 + seed % 4;
    transcript.meetingName = u"Weekly review %1"_s.arg(seed);
    transcript.startDate = QDateTime::fromSecsSinceEpoch(1'798'534'800 - qint64(seed) * 86'400, Qt::UTC);
    transcript.endDate = transcript.startDate.addSecs(qint64(kMeetingSeconds));
    transcript.hasMicTrack = true;
    transcript.segments = benchMeetingSegments(kMeetingSeconds, segments, seed);
    return transcript;
}

// Counts the opens recorded since the object was made, not those of one run; a caller takes the
// count before and after and subtracts.
int opensOf(const FaultInjectingFileOps& files) {
    const std::vector<FileOps::Op> calls = files.calls();
    return int(std::count(calls.begin(), calls.end(), FileOps::Op::open));
}

// Returns the first summary line that carries the peek count, or a placeholder, so that the caller
// always has something to print.
QString peekSummary(const PersistenceBenchmark& benchmark) {
    for (const QString& line : benchmark.summaryLines()) {
        if (line.contains(u"manifest_header_peeks="_s))
            return line;
    }
    return u"(no meeting counts in the summary)"_s;
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    QCoreApplication app(argc, argv);
    // Moves Qt's standard locations to its test folders, so that nothing here reads or writes the
    // user's own data. It has to come before the state is made.
    QStandardPaths::setTestModeEnabled(true);
    // Text that is not a number becomes 0 in atoi and so ends in the usage message below.
    const int meetings = argc > 1 ? std::atoi(argv[1]) : bench::sized(1000, 5);
    const int segments = argc > 2 ? std::atoi(argv[2]) : bench::sized(600, 20);
    if (meetings < 1 || segments < 1) {
        std::fprintf(stderr, "usage: %s [meetings] [segments]\n", argv[0]);
        return 2;
    }

    QTemporaryDir root;
    if (!root.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString meetingsFolder = root.path() + u"/Audio/Meetings"_s;
    std::printf("writing %d manifests of %d segments...\n", meetings, segments);
    QList<std::shared_ptr<Message>> notes;
    qint64 manifestBytes = 0;
    for (int i = 0; i < meetings; ++i) {
        const MeetingTranscript transcript = oneHourMeeting(segments, i);
        // The day stays within 1 to 28 and repeats, while the index keeps each folder unique:
        // meeting 30 goes to 2026-12-3/review-30.
        const QString folder = meetingsFolder + u"/2026-12-%1/review-%2"_s.arg(1 + i % 28).arg(i);
        QDir().mkpath(folder);
        const QByteArray bytes = encodedMeetingManifest(MeetingTranscriptData::fromTranscript(transcript));
        QFile file(folder + u"/manifest.json"_s);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "could not write a manifest\n");
            return 1;
        }
        manifestBytes += bytes.size();
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-29 09:00"_s, 1'798'534'800.0 - i,
                                              MessageSourceType::meeting, std::nullopt);
        note->setAudioFileURLString(QUrl::fromLocalFile(folder + u"/combined.m4a"_s).toString(QUrl::FullyEncoded));
        // The ID and revision are copied from the transcript just written; this is what makes the
        // note level with its manifest.
        note->setMeetingSessionID(transcript.sessionID);
        note->setMeetingContentRevision(transcript.contentRevision);
        notes.append(std::move(note));
    }
    clearFileExistsCache();
    std::printf("manifests: %.1f MB in all, %.0f KB each\n", double(manifestBytes) / 1e6,
                double(manifestBytes) / meetings / 1e3);

    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    setLibrary(*state, notes);
    // The manifests were written through QFile, so their opens are not in this object's count.
    FaultInjectingFileOps files;
    PersistenceBenchmark counts(harness.clock, true);
    // The store works on files and counts, and its two callbacks capture local variables by
    // reference, so all of these are declared before it.
    MeetingTranscriptStorage store(MeetingTranscriptStorage::Services{
        .meetingAudioFolder = [&meetingsFolder]() -> std::optional<QString> { return meetingsFolder; },
        .libraryFolder = [&root]() -> std::optional<QString> { return root.path(); },
        .files = files,
        .benchmark = &counts,
    });

    // Both start where no correct run would leave them: with 1,000 meetings the least count starts
    // at 10,000, so it still fails the check if no run lowers it.
    int worstOpens = 0;
    int bestOpens = meetings * 10;
    const double best = bench::bestOf([&] {
        const int before = opensOf(files);
        reconcileMeetingMessageMirrors(*state, store);
        const int opens = opensOf(files) - before;
        worstOpens = std::max(worstOpens, opens);
        bestOpens = std::min(bestOpens, opens);
    });
    // The highest and the lowest count must both equal the number of meetings, which pins every
    // run to exactly one open per meeting. A single run with 999 opens for 1,000 meetings fails as
    // well.
    const bool headersOnly = worstOpens == meetings && bestOpens == meetings && store.cachedTranscripts().isEmpty();

    std::printf("reconciliation of %d current meetings: best %.1f ms\n", meetings, best * 1e3);
    const bool met = bench::reportGoal(
        {"reconciliation of the meetings, best of five", 500, "ms", bench::GoalBound::AtMost, 1}, best * 1e3);
    std::printf("per run: %d manifest opens (one header peek per meeting expected: %d), %lld full loads cached\n",
                worstOpens, meetings, qlonglong(store.cachedTranscripts().size()));
    std::printf("store counts over five runs: %s\n", qPrintable(peekSummary(counts)));
    if (!headersOnly) {
        std::fprintf(stderr, "a run read more than one header per meeting\n");
        return 1;
    }
    // The header check has already returned 1 by itself if it failed; only the time goal passes
    // through timedGoalHolds.
    return bench::timedGoalHolds(met) ? 0 : 1;
}
