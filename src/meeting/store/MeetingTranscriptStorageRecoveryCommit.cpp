// The last form of a recovered meeting's transcript: its microphone text
// cleaned of echo, its live times moved onto the session clock, and its
// manifest saved; all of it undone when the manifest cannot be saved.

#include "meeting/store/MeetingTranscriptStorage.h"

#include "core/FileOps.h"
#include "core/Log.h"
#include "meeting/store/MeetingEchoFilter.h"
#include "meeting/store/MeetingSegmentShifts.h"
#include "meeting/store/MeetingStoreFiles.h"

#include <QFile>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Made by the mix after a clean stop, without the lead: its microphone sits
// at 0, so times moved by the lead would no longer match what it plays.
constexpr char16_t kRecoveryCombinedMixName[] = u"combined.m4a";

bool recoveryCommitHasCombinedMix(const MeetingTranscriptStorage& store, const QString& folder) {
    const std::optional<QString> file = store.resolveSessionFile(QString::fromUtf16(kRecoveryCombinedMixName), folder);
    struct stat info {};
    return file && store.files().lstat(QFile::encodeName(*file).constData(), &info) == 0;
}

bool recoveryCommitLeadCanApply(const std::optional<MeetingSessionJournal>& journal, const QUuid& sessionID) {
    if (!journal || journal->sessionID != sessionID || !journal->timelineLead)
        return false;
    const MeetingSessionJournal::TimelineLead& lead = *journal->timelineLead;
    return !lead.appliedToManifest && lead.sampleRate >= 1 && (lead.systemSamples != 0 || lead.microphoneSamples != 0);
}

QString recoveryCommitLeadSamples(const MeetingSessionJournal::TimelineLead& lead) {
    return u"system="_s + QString::number(lead.systemSamples) + u" mic="_s + QString::number(lead.microphoneSamples) +
           u" samples"_s;
}

} // namespace

std::optional<MeetingEchoSuppressionReceipt>
MeetingTranscriptStorage::recoverInterruptedSession(MeetingTranscript& transcript, const QString& folder,
                                                    const QUuid& sessionID, MeetingEchoFilter* echoSuppression,
                                                    bool microphoneAnchor) {
    std::optional<MeetingEchoSuppressionOutcome> pass;
    if (echoSuppression)
        pass = echoSuppression->apply(transcript.segments, MeetingEchoSuppressionPass::recovery);
    const std::optional<MeetingEchoSuppressionReceipt> receipt =
        pass ? std::optional(pass->receipt) : std::nullopt;
    const bool hasRecord = pass && pass->record;

    std::optional<MeetingSessionJournal> journal;
    try {
        journal = readMeetingSessionJournal(folder, m_services.files);
    } catch (const MeetingStoreError&) {
    }
    const bool hasCombinedMix = recoveryCommitHasCombinedMix(*this, folder);

    bool shift = false;
    if (recoveryCommitLeadCanApply(journal, sessionID)) {
        MeetingSessionJournal::TimelineLead& lead = *journal->timelineLead;
        if (hasCombinedMix) {
            logLine(u"MeetingRecovery", u"combined.m4a was mixed at 0 — live times kept ("_s +
                                            recoveryCommitLeadSamples(lead) + u")"_s);
        } else {
            // On disk before the shifted manifest: a cut between the two
            // leaves a journal that says applied over live times, which loses
            // the lead but never moves the times twice.
            lead.appliedToManifest = true;
            journal->updatedAt = now();
            try {
                // Skipped for a newer generation, the times still move: the
                // newer writer's journal stands over this one.
                performIfCurrentPathGeneration(*journal, folder, nextPathGeneration(folder));
                shift = true;
            } catch (const MeetingStoreError& error) {
                logLine(u"MeetingRecovery", u"Timeline lead not applied — journal save failed: "_s + error.userText());
            }
        }
    }

    if (!hasRecord && !shift)
        return receipt;

    const QList<TranscriptSegment> previousSegments = transcript.segments;
    const std::optional<MeetingEchoSuppressionRecord> previousEchoSuppression = transcript.echoSuppression;

    QList<TranscriptSegment> segments = transcript.segments;
    if (hasRecord) {
        transcript.echoSuppression = pass->record;
        segments = std::move(pass->segments);
    }
    if (shift) {
        const MeetingSessionJournal::TimelineLead& lead = *journal->timelineLead;
        segments = shiftingSegmentsToSessionClock(segments, lead.systemSamples, lead.microphoneSamples,
                                                  lead.sampleRate, microphoneAnchor);
    }
    transcript.segments = std::move(segments);

    try {
        saveManifest(transcript, folder);
    } catch (const MeetingStoreError& error) {
        transcript.segments = previousSegments;
        transcript.echoSuppression = previousEchoSuppression;
        if (shift) {
            journal->timelineLead->appliedToManifest = false;
            journal->updatedAt = now();
            try {
                performIfCurrentPathGeneration(*journal, folder, nextPathGeneration(folder));
            } catch (const MeetingStoreError&) {
                // The journal then still says applied over live times: the
                // lead is lost, the times are never moved twice.
            }
        }
        logLine(u"MeetingRecovery",
                u"Recovered transcript not committed — manifest save failed: "_s + error.userText());
        // A receipt without its record would claim a cleaning the manifest
        // does not hold.
        return hasRecord ? std::nullopt : receipt;
    }

    if (shift)
        logLine(u"MeetingRecovery", u"Moved live times onto the session clock ("_s +
                                        recoveryCommitLeadSamples(*journal->timelineLead) + u", anchor="_s +
                                        (microphoneAnchor ? u"mic"_s : u"system"_s) + u")"_s);
    return receipt;
}
