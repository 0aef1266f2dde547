// Re-transcription of a stored meeting: the entry that checks the request
// and prepares the run, and the run from both tracks to the committed note.

#include "meeting/coordinator/MeetingCoordinator.h"

#include "core/LinuxFileOps.h"
#include "core/Log.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/MessageCommit.h"
#include "library/status/StatusTexts.h"
#include "library/status/TranscriptionStatusRules.h"
#include "meeting/common/MeetingLogText.h"
#include "meeting/coordinator/MeetingTrackWindowReader.h"
#include "meeting/detection/MeetingWindows.h"
#include "meeting/store/MeetingReTranscriptionLead.h"
#include "meeting/store/MeetingSegmentShifts.h"
#include "meeting/store/MeetingSessionStore.h"
#include "meeting/store/MeetingStoreFiles.h"
#include "meeting/store/MeetingStoredDates.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <exception>
#include <utility>

using namespace Qt::Literals::StringLiterals;

// Replaces the transcript of a stored meeting with a fresh one made from its audio tracks, or
// leaves the previous one in place. reTranscribeMeeting refuses unfit requests, marks the note as
// busy, fills this struct and puts a placeholder in the note; runReTranscription then transcribes
// the tracks one after the other and commits in a fixed order: manifest, Markdown copy, note,
// library, journal. The struct lives in the frame of reTranscribeMeeting and is passed by
// reference, so it has to outlast the awaited run. Failures before the note is rewritten put its
// snapshot back. Members are touched after an await only once the coordinator is known to be still
// there.
struct MeetingCoordinator::ReTranscriptionRun {
    std::shared_ptr<Message> note;
    MeetingWindowTranscriber transcriber;
    MeetingTranscript transcript;
    QString folder;
    // Taken from the manifest's system audio entry, though the file can turn out to be the
    // microphone's; primaryIsMicrophone then says so.
    QString primaryTrack;
    // Set only when the file exists, so a value here means both tracks can be read.
    std::optional<QString> microphoneTrack;
    bool primaryIsMicrophone = false;
    // Seconds of each track to read, which must be above zero for the primary track before the run
    // starts.
    double primaryReadSeconds = 0;
    double microphoneReadSeconds = 0;
    // Seconds on the session clock; at most one of the two leads is above zero.
    double microphoneLead = 0;
    double systemLead = 0;
    // The note's transcript fields before the run.
    MessagePersistedTranscriptFields snapshot;
};

// Named: the library builds in unity batches, where helpers of another
// file's anonymous namespace would meet these.
namespace meeting_retranscription {

// False for an unset path, an empty one and a directory, so a caller may dereference the optional
// after a true result.
bool fileExists(const std::optional<QString>& path) {
    return path && !path->isEmpty() && QFileInfo(*path).isFile();
}

// The session folder of a meeting note: the folder of its audio file.
std::optional<QString> sessionFolderOf(const Message& note) {
    const std::optional<QUrl> audio = audioFileURL(note);
    if (!audio || audio->path().isEmpty())
        return std::nullopt;
    // An audio file at /data/m1/system.wav gives /data/m1; the file itself is not looked for here.
    return QFileInfo(audio->path()).absolutePath();
}

MessagePersistedTranscriptFields transcriptFieldsOf(const Message& note) {
    // Filled by position, so the order has to match the field order of
    // MessagePersistedTranscriptFields.
    return {note.text(),
            note.timestampedText(),
            note.rawTimestampedText(),
            note.translatedText(),
            note.transcriptionFailureDetail(),
            note.transcriptionStatus()};
}

// The note's fields as they were, in the order the views expect them back;
// the library stores the note's own fields again.
void restoreNote(Message& note, const MessagePersistedTranscriptFields& snapshot) {
    note.setText(snapshot.text);
    note.setTimestampedText(snapshot.timestampedText);
    note.setRawTimestampedText(snapshot.rawTimestampedText);
    note.setTranslatedText(snapshot.translatedText);
    note.setTranscriptionFailureDetail(snapshot.transcriptionFailureDetail);
    note.setTranscriptionStatus(snapshot.transcriptionStatus);
    // Cleared last: until every field holds its old value again, a library save still has to take
    // the override rather than a half-restored note.
    note.setPersistedTranscriptOverride(std::nullopt);
}

// The lead of each track on the session clock: how much later than the
// other it started.
std::pair<double, double> journaledLeads(const std::optional<MeetingSessionJournal>& journal) {
    // Stays zero without a journal, without a recorded lead or with a sample rate that is not
    // positive, which also keeps the division below defined.
    double difference = 0;
    if (journal && journal->timelineLead && journal->timelineLead->sampleRate > 0) {
        const MeetingSessionJournal::TimelineLead& lead = *journal->timelineLead;
        difference = static_cast<double>(lead.systemSamples - lead.microphoneSamples) / lead.sampleRate;
    }
    // The pair is microphone first, system second. With 48000 system samples, 16000 microphone
    // samples and a rate of 16000, the difference is 2.0 and the result {2.0, 0.0}; with the two
    // sample counts swapped it is {0.0, 2.0}.
    return {std::max(difference, 0.0), std::max(-difference, 0.0)};
}

// The parts of a transcript that a failed commit has to undo. A field added here must be added to
// stateOf and putBack as well, or a rollback leaves the new value in place.
struct TranscriptState {
    QList<TranscriptSegment> segments;
    std::optional<QString> summary;
    qint64 contentRevision = 0;
    std::optional<MeetingEchoSuppressionRecord> echoSuppression;
};

TranscriptState stateOf(const MeetingTranscript& transcript) {
    return {transcript.segments, transcript.summary, transcript.contentRevision, transcript.echoSuppression};
}

void putBack(MeetingTranscript& transcript, const TranscriptState& state) {
    transcript.segments = state.segments;
    transcript.summary = state.summary;
    transcript.contentRevision = state.contentRevision;
    transcript.echoSuppression = state.echoSuppression;
}

QString oneDecimal(double seconds) {
    return QString::asprintf("%.1f", seconds);
}

} // namespace meeting_retranscription

namespace rerun = meeting_retranscription;

// Has to run before any re-transcription, because runReTranscription uses the pointer without a
// null check. A supplied service is only pointed to and must outlive its use here; the fallback is
// owned by the coordinator.
void MeetingCoordinator::initReTranscription(const MeetingCoordinatorServices& services) {
    if (services.echoSuppression) {
        m_reTranscriptionEchoSuppression = services.echoSuppression;
        return;
    }
    m_reTranscriptionNullEchoSuppression = std::make_unique<NullMeetingEchoSuppression>(m_defaults, m_clock);
    m_reTranscriptionEchoSuppression = m_reTranscriptionNullEchoSuppression.get();
}

// Gives true only when the new transcript was committed, and false both for a refusal and for a
// run that kept the previous text. The arguments are taken by value so that they survive the
// suspension.
QCoro::Task<bool> MeetingCoordinator::reTranscribeMeeting(std::shared_ptr<Message> note,
                                                          std::optional<MeetingWindowTranscriber> transcriber) {
    if (!note || note->sourceType() != MessageSourceType::meeting || !note->hasMeetingSession())
        co_return false;
    const std::optional<QString> folder = rerun::sessionFolderOf(*note);
    // The run rewrites the manifest, so a folder without one is turned down before anything is
    // marked or changed.
    if (!folder || !QFileInfo(QDir(*folder).filePath(QString::fromUtf16(kMeetingManifestFileName))).isFile())
        co_return false;
    // This check also covers the later uses of m_appState in this method, which do not test it
    // again.
    if (!m_appState || !m_appState->isAvailable() || !m_appState->hasActiveMessage(note->id())) {
        logLine(kCoordinatorTag, u"Re-transcribe rejected: message inactive or no state"_s);
        co_return false;
    }
    if (isMeetingLifecycleActive()) {
        logLine(kCoordinatorTag, u"Re-transcribe rejected: meeting lifecycle active"_s);
        co_return false;
    }
    const QUuid noteID = note->id();
    if (m_reTranscribingMessageIDs.contains(noteID))
        co_return false;
    // Nothing suspends between the check above and this insert, so two calls for one note on the
    // same thread cannot both get through. Each way out from here has to remove the ID again, or
    // the note would be refused from then on.
    m_reTranscribingMessageIDs.insert(noteID);
    publishMeetingLifecycle();
    // Undoes the busy mark only. It fits the exits before the note is changed, since it does not
    // restore any field.
    const auto refuse = [&](const QString& line) {
        logLine(kCoordinatorTag, line);
        m_reTranscribingMessageIDs.remove(noteID);
        publishMeetingLifecycle();
        return false;
    };

    ReTranscriptionRun run;
    run.note = note;
    run.folder = *folder;
    try {
        run.transcript = m_store.loadManifest(run.folder, *note->meetingSessionID());
    } catch (const std::exception& error) {
        co_return refuse(u"Re-transcribe: manifest load failed: "_s + describeMeetingError(error));
    }
    if (!rerun::fileExists(run.transcript.systemAudioURL))
        co_return refuse(u"Re-transcribe: primary audio track missing"_s);
    run.primaryTrack = *run.transcript.systemAudioURL;
    if (rerun::fileExists(run.transcript.micAudioURL))
        run.microphoneTrack = run.transcript.micAudioURL;

    std::optional<MeetingSessionJournal> journal;
    try {
        journal = readMeetingSessionJournal(run.folder, LinuxFileOps::shared());
    } catch (const std::exception&) {
        // A meeting from before the journal, or one whose journal is damaged,
        // is read without leads.
    }

    // Only a lone track can be the microphone's. The name is compared without its last suffix and
    // in lower case, so Mic.wav matches while mic.part.wav does not.
    run.primaryIsMicrophone =
        !run.microphoneTrack && QFileInfo(run.primaryTrack).completeBaseName().toLower() == u"mic"_s;
    if (run.primaryIsMicrophone) {
        const QString refusal = u"Re-transcribe: only the microphone track is available and "_s;
        // The new segments replace the old ones entirely, and a lone microphone track yields only
        // segments labelled as me. Any stored speech of another speaker would therefore be lost.
        const bool holdsOtherSide = std::any_of(run.transcript.segments.begin(), run.transcript.segments.end(),
                                                [](const TranscriptSegment& segment) { return !segment.speaker.isMe(); });
        if (holdsOtherSide)
            co_return refuse(refusal + u"the transcript holds the other side's speech — keeping previous transcript"_s);
        // Even when the transcript holds no remote speech, a journal that calls the system track
        // valid shows there was another side to transcribe.
        if (journal && journal->systemTrack.state == MeetingSessionJournal::TrackState::valid)
            co_return refuse(refusal + u"the journal's valid system track is missing — keeping previous transcript"_s);
    } else if (!run.microphoneTrack && (run.transcript.hasMicTrack || run.transcript.micAudioURL)) {
        // The manifest promises a microphone track that is not on disk; going on with the system
        // track alone would drop the user's own speech from the transcript.
        co_return refuse(u"Re-transcribe: manifest mic track is missing — keeping previous transcript"_s);
    }

    // Milliseconds to seconds: 90500 ms between start and end give 90.5. A missing end date gives
    // 0, and an end before the start a negative span; both lead to the measured durations below.
    const double span = run.transcript.endDate
                            ? static_cast<double>(run.transcript.startDate.msecsTo(*run.transcript.endDate)) / 1000.0
                            : 0.0;
    if (span > 0) {
        run.primaryReadSeconds = span;
        run.microphoneReadSeconds = span;
    } else {
        MediaDecoder& media = *m_trackMedia;
        // An unreadable duration becomes 0, which the check further down refuses.
        run.primaryReadSeconds = meetingTrackDuration(media, run.primaryTrack).value_or(0);
        run.microphoneReadSeconds = run.primaryReadSeconds;
        if (run.microphoneTrack) {
            // The microphone file may run longer than the system one, so its length is worked out
            // separately instead of cutting it at the primary track's end.
            run.microphoneReadSeconds = microphoneReadDuration(
                run.primaryReadSeconds, meetingTrackDuration(media, *run.microphoneTrack), journal);
            if (run.microphoneReadSeconds > run.primaryReadSeconds)
                logLine(kCoordinatorTag, u"Re-transcribe: no end time — system track "_s +
                                             rerun::oneDecimal(run.primaryReadSeconds) + u"s, microphone read to "_s +
                                             rerun::oneDecimal(run.microphoneReadSeconds) + u"s"_s);
        }
    }
    // Written as a negated comparison so that a NaN is refused along with zero and negative
    // values.
    if (!(run.primaryReadSeconds > 0))
        co_return refuse(u"Re-transcribe: cannot determine duration"_s);

    // A library save while the run shows its placeholder keeps what the
    // note held, so a quit or a crash meanwhile loses neither the text nor
    // its translation.
    run.snapshot = rerun::transcriptFieldsOf(*note);
    note->setPersistedTranscriptOverride(run.snapshot);
    // From this point the visible text is a placeholder, so a failing run has to go through
    // restoreNote; refuse would leave the placeholder standing.
    note->setText(StatusTexts::kTranscribing.text());
    note->setTranslatedText(std::nullopt);
    note->setTranscriptionFailureDetail(std::nullopt);
    note->setTranscriptionStatus(MessageTranscriptionStatus::normal);
    m_appState->setMeetingReTranscriptionBudgetToken(QUuid::createUuid());
    std::tie(run.microphoneLead, run.systemLead) = rerun::journaledLeads(journal);

    // An optional that holds an empty callable counts as no transcriber given.
    if (transcriber && *transcriber) {
        run.transcriber = std::move(*transcriber);
    } else {
        // The app state outlives the coordinator and any task it started.
        MeetingAppState* state = m_appState;
        run.transcriber = [state](std::vector<float> samples) {
            return state->transcribeMeetingChunkGated(std::move(samples));
        };
    }

    QPointer<MeetingCoordinator> self(this);
    // Copied before the await, because m_appState cannot be read through a coordinator that has
    // gone by the time the token is cleared.
    MeetingAppState* state = m_appState;
    QCoro::Task<bool> running = runReTranscription(run);
    const bool committed = co_await std::move(running);
    // Cleared whether or not the run committed, and also when the coordinator is gone.
    state->setMeetingReTranscriptionBudgetToken(std::nullopt);
    if (self) {
        m_reTranscribingMessageIDs.remove(noteID);
        publishMeetingLifecycle();
    }
    co_return committed;
}

// Reads one track from its beginning, with no deadline and no stop token, so only the lifecycle
// check passed here can ask it to end early. The parameters stay in this coroutine's frame until
// the awaited work is done.
QCoro::Task<MeetingTrackTranscriptionResult>
MeetingCoordinator::transcribeStoredTrack(QString path, SpeakerLabel speaker, double expectedSeconds,
                                          double leadSeconds, MeetingWindowTranscriber transcriber) {
    QPointer<MeetingCoordinator> self(this);
    const MeetingTrackTranscriptionParameters parameters{
        .transcriber = std::move(transcriber),
        .speaker = std::move(speaker),
        .expectedSeconds = expectedSeconds,
        .startSeconds = 0,
        .leadSeconds = leadSeconds,
        .ignoreLifecycle = false,
        .deadline = std::nullopt,
        // A coordinator that went away takes the meeting lifecycle with it.
        .lifecycleBusy = [self] { return !self || self->isSessionBusy(); },
        .clock = m_clock,
        .stopToken = std::nullopt};
    QCoro::Task<MeetingTrackTranscriptionResult> running = transcribeTrackFile(std::move(path), parameters);
    co_return co_await std::move(running);
}

// Returns true once the manifest, the Markdown copy and the note carry the new transcript; a
// failed library save or journal update afterwards does not turn that into false.
QCoro::Task<bool> MeetingCoordinator::runReTranscription(ReTranscriptionRun& run) {
    QPointer<MeetingCoordinator> self(this);
    // An empty line skips the log, for exits whose cause is already logged or where the
    // coordinator is gone. In that case only run is touched, which still exists then.
    const auto keepPrevious = [&](const QString& line) {
        if (!line.isEmpty())
            logLine(kCoordinatorTag, line);
        rerun::restoreNote(*run.note, run.snapshot);
        return false;
    };

    const SpeakerLabel primarySpeaker = run.primaryIsMicrophone ? SpeakerLabel::me() : SpeakerLabel::remote();
    // The lead has to follow the speaker: a lone microphone track stored as the primary one takes
    // the microphone's lead.
    const double primaryLead = run.primaryIsMicrophone ? run.microphoneLead : run.systemLead;
    QCoro::Task<MeetingTrackTranscriptionResult> primaryRun =
        transcribeStoredTrack(run.primaryTrack, primarySpeaker, run.primaryReadSeconds, primaryLead, run.transcriber);
    MeetingTrackTranscriptionResult result = co_await std::move(primaryRun);
    if (!self)
        co_return keepPrevious({});
    // An incomplete primary track already decides the outcome, so the microphone is not
    // transcribed in vain. The transcriber is passed as a copy both times, which keeps it usable
    // for this second track.
    if (result.complete && run.microphoneTrack) {
        QCoro::Task<MeetingTrackTranscriptionResult> microphoneRun =
            transcribeStoredTrack(*run.microphoneTrack, SpeakerLabel::me(), run.microphoneReadSeconds,
                                  run.microphoneLead, run.transcriber);
        MeetingTrackTranscriptionResult microphone = co_await std::move(microphoneRun);
        if (!self)
            co_return keepPrevious({});
        // Each side in its own order; the note's views sort by time.
        result.segments.append(microphone.segments);
        // A plain assignment is enough, as the primary result is known to be complete inside this
        // branch.
        result.complete = microphone.complete;
    }
    // An empty result counts as a failure too, so a run that heard nothing cannot wipe an existing
    // transcript.
    if (!result.complete || result.segments.isEmpty())
        co_return keepPrevious(u"Re-transcribe incomplete or empty — keeping previous transcript"_s);

    // The checks made at the entry may have gone stale during the awaits: the note can have been
    // removed or a session begun. There is no suspension between here and the changes to the note.
    if (!m_appState || !m_appState->hasActiveMessage(run.note->id()) || isSessionBusy())
        co_return keepPrevious(u"Re-transcribe lost write-back authority — keeping previous transcript"_s);

    const bool microphonePresent = run.microphoneTrack.has_value();
    // One timestamp serves both the timeline step and the Markdown writer.
    const QDateTime now = meetingDateAt(m_clock.nowSeconds());
    const double offset =
        applyTimelineLeadForReTranscription(m_store, LinuxFileOps::shared(), run.folder, microphonePresent, now);
    QList<TranscriptSegment> segments = shiftingTranscriptSegments(result.segments, offset);

    std::optional<MeetingEchoSuppressionReceipt> receipt;
    std::optional<MeetingEchoSuppressionRecord> record;
    // Echo needs a microphone track beside the system one. Without it the receipt and record stay
    // empty, so the transcript's old suppression record is cleared below and the journal is left
    // alone.
    if (microphonePresent) {
        MeetingEchoSuppressionOutcome suppressed =
            m_reTranscriptionEchoSuppression->apply(segments, MeetingEchoSuppressionPass::reTranscribe);
        segments = std::move(suppressed.segments);
        receipt = suppressed.receipt;
        record = std::move(suppressed.record);
    }

    MeetingTranscript& transcript = run.transcript;
    // Has to be taken before replaceSegments, since both rollbacks below rely on the old values.
    const rerun::TranscriptState saved = rerun::stateOf(transcript);
    transcript.replaceSegments(std::move(segments));
    transcript.echoSuppression = record;
    try {
        m_store.saveManifest(transcript, run.folder);
    } catch (const std::exception& error) {
        // Puts back the transcript in memory; keepPrevious then restores the note.
        rerun::putBack(transcript, saved);
        co_return keepPrevious(u"Re-transcribe: manifest save failed — keeping previous transcript: "_s +
                               describeMeetingError(error));
    }

    // Without a writer set, this step is skipped and counts as success.
    if (m_saveTranscriptMarkdown && !m_saveTranscriptMarkdown(transcript, run.folder, now)) {
        // The writer logged why; the manifest goes back to what matches the
        // Markdown copy and the note.
        rerun::putBack(transcript, saved);
        try {
            m_store.saveManifest(transcript, run.folder);
        } catch (const std::exception& error) {
            // A failed rollback is only logged, and the note gets its previous text back either
            // way.
            logLine(kCoordinatorTag, u"Re-transcribe rollback save failed: "_s + describeMeetingError(error));
        }
        co_return keepPrevious({});
    }

    const MeetingNoteText texts = meetingNoteText(transcript, microphonePresent);
    Message& note = *run.note;
    // From here the note's own fields are what the library stores.
    note.setPersistedTranscriptOverride(std::nullopt);
    // The rule list is empty, so this commit is given no vocabulary replacements to apply.
    MessageCommit(m_clock, TranscriptionStatusRules::shared(), {})
        .applyTranscriptionResult(note, texts.text, texts.timestampedText, QList<VocabularyReplacementRule>{});
    note.resetMeetingSpeakerAttribution();
    // The translation belonged to the replaced text. The snapshot's copy is not brought back after
    // a commit.
    note.setTranslatedText(std::nullopt);
    // Ties the note to the revision just written to the manifest.
    note.setMeetingContentRevision(transcript.contentRevision);

    // Still re-transcribing until the index answers, so a second run of the
    // note is refused meanwhile.
    QCoro::Task<bool> saving = m_appState->saveMessagesAwaited();
    const bool indexed = co_await std::move(saving);
    // Not rolled back: the manifest already holds the new transcript, so the run still counts as
    // committed.
    if (!indexed)
        logLine(kCoordinatorTag, u"Re-transcribe manifest committed; Message mirror persistence deferred"_s);
    // The commit stands without the coordinator, but the journal update below needs its store and
    // clock.
    if (!self)
        co_return true;

    if (receipt) {
        std::optional<MeetingSessionJournal> journal;
        try {
            // Read afresh, because the journal loaded at the entry predates the awaits and is not
            // carried in run. If it cannot be read, the receipt is dropped without affecting the
            // result.
            journal = readMeetingSessionJournal(run.folder, LinuxFileOps::shared());
        } catch (const std::exception&) {
        }
        if (journal) {
            journal->echoSuppression = receipt;
            journal->updatedAt = meetingDateAt(m_clock.nowSeconds());
            try {
                m_store.performIfCurrentPathGeneration(*journal, run.folder, m_store.nextPathGeneration(run.folder));
            } catch (const std::exception& error) {
                logLine(kCoordinatorTag,
                        u"Re-transcribe: echo suppression receipt not journaled: "_s + describeMeetingError(error));
            }
        }
    }

    logLine(kCoordinatorTag, u"Re-transcribe complete: "_s + QString::number(transcript.segments.size()) +
                                 u" segments, revision "_s + QString::number(transcript.contentRevision));
    co_return true;
}
