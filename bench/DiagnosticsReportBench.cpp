// The privacy-safe diagnostics report over a large library: 100,000 notes,
// each with a route receipt, and 500 meeting session folders with their
// journals. The time of one whole report, best of five; the goal is 1 s, and
// the program exits non-zero when the best run misses it.
#include "BenchFigures.h"
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "core/LinuxFileOps.h"
#include "diagnosticsreport/DiagnosticsReport.h"
#include "diagnosticsreport/DiagnosticsReportState.h"
#include "library/record/Message.h"
#include "meeting/store/MeetingSessionJournal.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

struct BenchState final : DiagnosticsReportState {
    std::optional<QList<std::shared_ptr<Message>>> liveNotes() const override { return notes; }
    std::optional<QStringList> systemSpeechAssetHistoryLines() const override { return QStringList{u"history"_s}; }
    QList<std::shared_ptr<Message>> notes;
};

// The factor 7919 shares no divisor with 100,000 or 500, so each note gets a time of its own: note
// 1 lands at offset 7919 and note 13 back at 2947. The product is an int, which holds for counts
// up to about 271,000.
QList<std::shared_ptr<Message>> makeNotes(int count) {
    QList<std::shared_ptr<Message>> notes;
    notes.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Receipts out of order, as edits and re-transcriptions leave them.
        const double at = 1.7e9 + static_cast<double>((i * 7919) % count) * 30.0;
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-03-01 15:05"_s, at,
                                              MessageSourceType::recorded, std::nullopt);
        note->setText(u"A transcript of a few words, as most dictations are."_s);
        note->setTranscriptionStatusIsAuthoritative(true);
        note->setCachedAudioDuration(12.5);
        // The receipt carries the same time as its note, so the receipts are out of order too.
        ASRRouteReceipt receipt;
        receipt.createdAt = at;
        receipt.backend = u"virevid"_s;
        receipt.model = u"ggml-small"_s;
        receipt.requestedLanguage = u"auto"_s;
        receipt.effectiveLanguage = u"en"_s;
        receipt.detectedLanguage = u"en"_s;
        receipt.fallbackReason = u"none"_s;
        receipt.segmentation = u"silero_vad"_s;
        receipt.inputCoverageRatio = 1.0;
        note->setAsrRouteReceipt(receipt);
        notes.append(std::move(note));
    }
    return notes;
}

// Returns one folder per session, or an empty list as soon as one journal cannot be written, which
// main recognises by the count.
QStringList makeSessionFolders(const QString& root, int count) {
    QStringList folders;
    for (int i = 0; i < count; ++i) {
        MeetingSessionJournal journal;
        journal.sessionID = QUuid::createUuid();
        // Sessions start an hour apart and last half an hour, so none overlap; the last of 500
        // starts on 22 January at 04:00. UTC keeps the spacing free of clock changes.
        journal.createdAt = QDateTime(QDate(2026, 1, 1), QTime(9, 0), QTimeZone::utc()).addSecs(3600LL * i);
        journal.updatedAt = journal.createdAt.addSecs(1800);
        journal.appName = u"Zoom"_s;
        journal.lifecycle = MeetingSessionJournal::Lifecycle::messageCommitted;
        journal.systemTrack.state = MeetingSessionJournal::TrackState::valid;
        journal.systemTrack.duration = 1800.0;
        MeetingSessionJournal::TrackRecord microphone;
        microphone.role = MeetingSessionJournal::TrackRole::microphone;
        microphone.state = MeetingSessionJournal::TrackState::valid;
        // Gives each journal 120 window entries, 60,000 over the full 500 sessions, so that the
        // journals are not trivially small.
        microphone.liveTranscriptionWindows =
            QList<MeetingSessionJournal::LiveTranscriptionWindow>(120, MeetingSessionJournal::LiveTranscriptionWindow{});
        journal.microphoneTrack = microphone;
        const QString folder = root + u"/session-"_s + QString::number(i);
        // The result needs no check of its own: without the folder, opening the file below fails.
        QDir().mkpath(folder);
        // Closed at the end of each round, which flushes the journal to disk before any report is
        // built.
        QFile file(folder + u"/session.json"_s);
        if (!file.open(QIODevice::WriteOnly) || file.write(journal.encoded()) < 0)
            return {};
        folders.append(folder);
    }
    return folders;
}

} // namespace

// Exits with 2 when the input cannot be prepared, and with 1 when the report is too short or
// misses its goal.
int main(int argc, char** argv) {
    // Made first and so destroyed last: the closing load line comes after the temporary folder is
    // removed, on the early return too.
    const bench::MachineLoad load;
    QCoreApplication app(argc, argv);
    const int noteCount = bench::sized(100'000, 500);
    const int sessionCount = bench::sized(500, 20);
    QTemporaryDir root;
    BenchState state;
    state.notes = makeNotes(noteCount);
    const QStringList folders = makeSessionFolders(root.path(), sessionCount);
    if (!root.isValid() || folders.size() != sessionCount) {
        std::fprintf(stderr, "diagnostics_report: cannot write the session folders\n");
        return 2;
    }
    // The text sources return fixed strings, while the notes, the folders and the file operations
    // are real, so the time is mostly that of the report's own work. `folders` is captured by
    // reference and must outlive the report. The initializers have to keep the order in which
    // Sources declares its members.
    const DiagnosticsReport report(DiagnosticsReport::Sources{
        .supportContext = [](const QString& entry) { return u"[Murmurscribe Support Context]\nsupport_entry="_s + entry; },
        .voiceTypingReportBody = [] { return u"Voice Typing events:\n(none)\n"_s; },
        .state = state,
        .meetingDetectionSummary = [] { return u"meeting_detection=off"_s; },
        .meetingSessionFolders = [&folders] { return folders; },
        .files = LinuxFileOps::shared(),
        .stallSummaryLines = [] { return QStringList{u"stalls"_s}; },
        .persistenceSummaryLines = [] { return QStringList{u"persistence"_s}; },
        .noSpeechText = [] { return u"No speech detected"_s; },
    });

    double bestMs = 0;
    qsizetype lines = 0;
    for (int run = 0; run < bench::rounds(5); ++run) {
        QElapsedTimer timer;
        timer.start();
        const QString text = report.build(u"diagnostics-export"_s);
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        // Counted after the clock is read, so it is not part of the figure. The last line has no
        // newline to count, hence the 1 added.
        lines = text.count(u'\n') + 1;
        // The first run sets the best time; taking the minimum with the initial 0 would leave it
        // at 0.
        bestMs = run == 0 ? ms : std::min(bestMs, ms);
    }
    // The heading, 50 receipts, the heading and 10 sessions, at the least.
    const bool complete = lines > 62;
    std::printf("diagnostics_report notes=%d sessions=%d lines=%lld total_ms=%s\n", noteCount, sessionCount,
                static_cast<long long>(lines), bench::decimal(bestMs).c_str());
    const bool met =
        bench::reportGoal({"whole diagnostics report, best of five", 1000, "ms", bench::GoalBound::AtMost, 1}, bestMs);
    // A report that is too short fails even in a smoke run, where the time is not held against it;
    // the smoke input of 500 notes and 20 sessions is still enough for the 50 receipts and 10
    // sessions expected.
    return complete && bench::timedGoalHolds(met) ? 0 : 1;
}
