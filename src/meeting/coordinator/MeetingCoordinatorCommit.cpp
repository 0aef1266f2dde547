// The end of a recording completion: the segments moved onto the session
// clock, then manifest, Markdown, note, library index and journal in that
// order, each step durable before the next begins (the index's save is
// awaited, and the journal written on its answer); or the placeholder note
// of a meeting whose tracks could not be transcribed whole.

#include "meeting/coordinator/MeetingCoordinator.h"

#include "core/Error.h"
#include "core/Log.h"
#include "core/StoredJson.h"
#include "library/record/Message.h"
#include "library/record/MessageCreation.h"
#include "library/status/StatusTexts.h"
#include "meeting/capture/MeetingCaptureManager.h"
#include "meeting/common/MeetingLogText.h"
#include "meeting/coordinator/MeetingCompletionRules.h"
#include "meeting/coordinator/MeetingRecordingCompletion.h"
#include "meeting/coordinator/MeetingTrackTranscription.h"
#include "meeting/detection/MeetingWindows.h"
#include "meeting/pipeline/MeetingEchoSuppression.h"
#include "meeting/store/MeetingSegmentShifts.h"
#include "meeting/store/MeetingSessionStore.h"
#include "meeting/store/MeetingStoredDates.h"
#include "platform/bookmarks/SecurityScopedBookmarks.h"

#include <QPointer>
#include <QUrl>

#include <exception>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

using Journal = MeetingSessionJournal;

const QString kMessageIndexFailure = u"Failed to commit Message index"_s;

// What the journal keeps of a failure: the user's text of a component
// error, else the exception's own.
QString localizedDescription(const std::exception& error) {
    if (const auto* component = dynamic_cast<const Error*>(&error); component && !component->userText().isEmpty())
        return component->userText();
    return describeMeetingError(error);
}

std::unique_ptr<Message> makeMeetingNote(const QUuid& id, const QString& text, const QString& startDateText,
                                         const QString& appName, std::optional<double> createdAt,
                                         const QString& primaryFile, const Clock& clock) {
    MessageCreationParameters parameters;
    parameters.id = id;
    parameters.text = text;
    parameters.timestamp = startDateText;
    parameters.audioFileURL = QUrl::fromLocalFile(primaryFile);
    parameters.sourceType = MessageSourceType::meeting;
    parameters.originalFilename = appName + u" - "_s + startDateText;
    parameters.createdAt = createdAt;
    // A meeting note refers to no video, so no bookmark is ever made.
    static PlainPathBookmarks noBookmarks;
    return initFromAudioFile(parameters, clock, noBookmarks);
}

// Started and never awaited: its failure is logged here or nowhere.
QCoro::Task<> runMix(MeetingAudioMixer& mixer, QString folder, double microphoneOffsetSeconds) {
    try {
        QCoro::Task<> mixing = mixer.mixTracks(folder, microphoneOffsetSeconds);
        co_await std::move(mixing);
    } catch (const std::exception& error) {
        logLine(kCoordinatorTag, u"Combined audio mix failed: "_s + describeMeetingError(error));
    } catch (...) {
        logLine(kCoordinatorTag, u"Combined audio mix failed with an unknown error"_s);
    }
}

} // namespace

QCoro::Task<> MeetingCoordinator::finishRecordingCompletion(MeetingRecordingCompletion& completion) {
    MeetingTranscript& transcript = *completion.transcript;
    const bool anchorIsMicrophone = completion.primaryIsMicrophone();
    const bool hasMicrophone = completion.hasMicrophoneTrack();
    const bool hasLiveSegments = completion.liveSegmentCount > 0;

    if (const std::optional<Journal::TimelineLead> lead =
            meetingLeadToApply(m_activeSessionJournal ? m_activeSessionJournal->timelineLead : std::nullopt,
                               hasMicrophone, anchorIsMicrophone)) {
        if (journalTimelineLead(*lead))
            completion.appliedLead = lead;
        else
            logLine(kCoordinatorTag, u"Timeline lead not journaled — times stay on the live clock"_s);
    }
    // Read again: a lead applied by an earlier pass still places the microphone.
    completion.mixOffset =
        meetingMixOffsetSeconds(m_activeSessionJournal ? m_activeSessionJournal->timelineLead : std::nullopt);

    QList<TranscriptSegment> segments = transcript.segments;
    const std::optional<Journal::TimelineLead>& applied = completion.appliedLead;

    // Whole tracks are on their own file clocks; the microphone's joins the
    // system clock by the difference of the leads.
    if (applied && !hasLiveSegments && hasMicrophone && !anchorIsMicrophone)
        segments = shiftingTranscriptSegments(
            segments, static_cast<double>(applied->systemSamples - applied->microphoneSamples) / applied->sampleRate);

    std::optional<MeetingEchoSuppressionRecord> echoRecord;
    if (hasMicrophone && !transcript.echoSuppression) {
        MeetingEchoSuppressionOutcome suppressed =
            m_completionEchoSuppression->apply(segments, MeetingEchoSuppressionPass::stop);
        completion.echoReceipt = suppressed.receipt;
        if (suppressed.record) {
            echoRecord = suppressed.record;
            // Nothing dropped or trimmed keeps the segments as they were.
            if (suppressed.receipt.stats.droppedSegments >= 1 || suppressed.receipt.stats.trimmedSegments >= 1)
                segments = std::move(suppressed.segments);
        }
    }

    if (applied && hasLiveSegments)
        segments = shiftingSegmentsToSessionClock(segments, applied->systemSamples, applied->microphoneSamples,
                                                  applied->sampleRate, anchorIsMicrophone);
    QList<TranscriptSegment> clamped;
    clamped.reserve(segments.size());
    for (const TranscriptSegment& segment : segments)
        clamped.append(segment.normalizedSentences());

    if (echoRecord)
        transcript.echoSuppression = std::move(echoRecord);
    transcript.segments = std::move(clamped);
    publishTranscriptChange();

    if (applied)
        logLine(kCoordinatorTag, u"Session clock: system="_s + QString::number(applied->systemSamples) + u" mic="_s +
                                     QString::number(applied->microphoneSamples) + u" samples, anchor="_s +
                                     (anchorIsMicrophone ? u"mic"_s : u"system"_s) + u", live="_s +
                                     (hasLiveSegments ? u"true"_s : u"false"_s) + u", combined mic offset="_s +
                                     QString::asprintf("%.3f", completion.mixOffset) + u" s"_s);
    QCoro::Task<> committing = commitMeeting(completion);
    co_await std::move(committing);
}

QCoro::Task<> MeetingCoordinator::commitMeeting(MeetingRecordingCompletion& completion) {
    const MeetingTranscript& transcript = *completion.transcript;
    try {
        m_store.saveManifest(transcript, completion.folder);
    } catch (const std::exception& error) {
        logLine(kCoordinatorTag, u"Failed to commit meeting manifest: "_s + describeMeetingError(error));
        journalManifestCommitFailed(completion.appliedLead, localizedDescription(error));
        // No note now; the session stays for the recovery, and its text is
        // written as soon as the disk takes it, so the note made then is whole.
        keepUnsavedSession(error);
        clearActiveSession();
        co_return;
    }
    noteSuccessfulWrite();
    if (m_saveTranscriptMarkdown)
        m_saveTranscriptMarkdown(transcript, completion.folder, meetingDateAt(m_clock.nowSeconds()));

    const bool hasMicrophone = completion.hasMicrophoneTrack();
    const MeetingNoteText content = meetingNoteText(transcript, hasMicrophone);
    const QString startDateText = meetingStartDateText(transcript.startDate);
    std::shared_ptr<Message> note = makeMeetingNote(completion.messageID, content.text, startDateText,
                                                    completion.appName, std::nullopt, completion.primaryFile, m_clock);
    note->setMeetingSessionID(transcript.sessionID);
    note->setMeetingContentRevision(transcript.contentRevision);
    note->setTitle(transcript.meetingName);
    // "No speech detected" is a meeting's text, not an outcome: without this
    // the index would store the status the text reads as.
    note->setTranscriptionStatusIsAuthoritative(true);
    if (content.timestampedText) {
        note->setTimestampedText(content.timestampedText);
        note->setRawTimestampedText(content.timestampedText);
    }
    QPointer<MeetingCoordinator> self(this);
    QCoro::Task<bool> saving = insertAndSaveMeetingNote(std::move(note));
    const bool saved = co_await std::move(saving);
    // Gone with the program: the journal still says the note is not
    // committed, so the next start's recovery settles the session.
    if (!self)
        co_return;
    if (!saved) {
        // The note is listed, and the library's next save (at the latest the
        // one at quit) or the next start's recovery keeps it; the user is
        // told that it is not on disk yet.
        logLine(kCoordinatorTag, u"Meeting note not saved in the library index yet"_s);
        m_panels.showCaptureErrorAlert(storageCommitAlertText(m_storageProblem == storageProblemText(true)), false);
    }

    const bool incomplete = completion.incomplete;
    const std::optional<MeetingEchoSuppressionReceipt> receipt = completion.echoReceipt;
    persistSessionJournal([&](Journal& journal) {
        if (receipt)
            journal.echoSuppression = receipt;
        journal.transcriptionState =
            incomplete ? Journal::TranscriptionState::failed : Journal::TranscriptionState::complete;
        if (saved) {
            journal.lifecycle = Journal::Lifecycle::messageCommitted;
            if (!incomplete)
                journal.lastError.reset();
        } else {
            journal.lifecycle = Journal::Lifecycle::needsAttention;
            journal.lastError = journal.lastError ? *journal.lastError + u"; "_s + kMessageIndexFailure
                                                  : kMessageIndexFailure;
        }
    });

    if (saved && content.hasSpeech)
        m_appState->generateAutoTitleIfEnabled(completion.messageID);
    logLine(kCoordinatorTag, u"✅ Meeting transcription complete (sessionID: "_s +
                                 StoredJson::uuidText(transcript.sessionID) + u")"_s);
    if (hasMicrophone)
        startMixing(completion.folder, completion.mixOffset);
    clearActiveSession();
}

QCoro::Task<> MeetingCoordinator::commitRecoveryPlaceholder(const MeetingRecordingCompletion& completion) {
    logLine(kCoordinatorTag,
            u"Full-audio fallback did not complete every track — committing recovery placeholder"_s);
    journalFallbackFailed();
    const MeetingTranscript& transcript = *completion.transcript;
    const QString startDateText = meetingStartDateText(transcript.startDate);
    std::shared_ptr<Message> note = makeMeetingNote(
        completion.messageID, StatusTexts::kNoTranscriptAvailable.text(), startDateText, completion.appName,
        static_cast<double>(transcript.startDate.toMSecsSinceEpoch()) / 1000.0, completion.primaryFile, m_clock);
    note->setMeetingSessionID(transcript.sessionID);
    note->setMeetingContentRevision(transcript.contentRevision);
    note->setTranscriptionStatus(MessageTranscriptionStatus::failed);
    note->setTitle(completion.appName);
    note->setCachedAudioDuration(completion.tracks.duration);
    QCoro::Task<bool> saving = insertAndSaveMeetingNote(std::move(note));
    if (!co_await std::move(saving))
        logLine(kCoordinatorTag, u"Recovery placeholder persistence deferred to startup reconciliation"_s);
}

QCoro::Task<bool> MeetingCoordinator::insertAndSaveMeetingNote(std::shared_ptr<Message> note) {
    // A note of this session listed already (recovery made it, or an earlier
    // pass) stays as it is: a second note with its id would split the session.
    if (!m_appState->message(note->id()))
        m_appState->appendMessage(std::move(note));
    QCoro::Task<bool> saving = m_appState->saveMessagesAwaited();
    co_return co_await std::move(saving);
}

void MeetingCoordinator::startMixing(const QString& folder, double microphoneOffsetSeconds) {
    if (!m_mixer)
        return;
    // Nothing waits for combined.m4a: the session is committed without it,
    // and the mixer does its file work off the GUI thread.
    [[maybe_unused]] QCoro::Task<> mixing = runMix(*m_mixer, folder, microphoneOffsetSeconds);
}
