#include "state/library/meetingrecovery/InterruptedMeetingRecovery.h"

#include "core/LocalizedText.h"
#include "core/Log.h"
#include "core/StoredJson.h"
#include "export/MeetingTranscriptMarkdown.h"
#include "library/record/Message.h"
#include "library/record/MessageCreation.h"
#include "meeting/MeetingRecoveryNotice.h"
#include "meeting/RecoveredMeetingTranscript.h"
#include "meeting/pipeline/MeetingEchoSuppression.h"
#include "meeting/store/MeetingRecoveryRecords.h"
#include "meeting/store/MeetingSessionFinalisation.h"
#include "meeting/store/MeetingTranscriptStorage.h"
#include "platform/bookmarks/SecurityScopedBookmarks.h"
#include "state/VirevidState.h"
#include "state/VirevidStateServices.h"
#include "state/library/LibraryState.h"
#include "state/library/meetingedits/MeetingTranscriptMirror.h"
#include "state/library/meetingtexts/RecoveredMeetingMessage.h"
#include "state/library/meetingtexts/RecoveredMeetingTexts.h"
#include "state/meeting/MeetingState.h"

#include <QFileInfo>
#include <QSet>

#include <cmath>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// The two halves of the text a recovered note shows when nothing was said.
constexpr LocalizedText kRecoveredPrefix{"VirevidState", "Recovered"};
constexpr LocalizedText kNoTranscriptAvailable{"VirevidState", "No transcript available"};

// Added below the text of a recovered note whose audio runs on past it.
constexpr LocalizedText kPartialTranscript{
    "VirevidState", "recovered_meeting_partial_transcript",
    "Last line of a meeting note recovered after a crash whose transcript stops before its audio ends; %1 is "
    "where the transcript stops, %2 the length of the recording",
    "The transcript stops at %1 of %2. Choose Re-Transcribe to transcribe the whole meeting."};

QString recoveredPlaceholderText() {
    return u'(' + kRecoveredPrefix.text() + u") "_s + kNoTranscriptAvailable.text();
}

// Whole seconds, "%02d:%02d" below an hour, else "%d:%02d:%02d", as the
// meeting's lines are timed.
QString recoveredClockText(double seconds) {
    const qint64 whole = std::isfinite(seconds) && seconds > 0 ? qint64(seconds) : 0;
    if (whole < 3600)
        return QString::asprintf("%02lld:%02lld", whole / 60, whole % 60);
    return QString::asprintf("%lld:%02lld:%02lld", whole / 3600, (whole % 3600) / 60, whole % 60);
}

QString partialTranscriptNotice(const MeetingUntranscribedTail& tail) {
    return u'(' + kRecoveredPrefix.text() + u") "_s +
           kPartialTranscript.text().arg(recoveredClockText(tail.coveredSeconds), recoveredClockText(tail.trackSeconds));
}

// transcript.md of a recovered meeting, as the commit of a finished one
// writes it. A live manifest has no end yet: the recording's length ends it.
void saveRecoveredMarkdown(MeetingTranscriptStorage& store, const MeetingTranscript& transcript,
                           const QString& folder, std::optional<double> duration, const Clock& clock) {
    QDateTime end = meetingMirrorNow(clock);
    if (!transcript.endDate && duration && std::isfinite(*duration) && *duration > 0)
        end = transcript.startDate.addMSecs(qint64(*duration * 1000.0));
    saveMeetingTranscriptMarkdown(transcript, folder, end, store.files());
}

// A note made in this run whose session's journal is finalised once the
// index holding the note is saved.
struct PendingFinalization {
    QString folder;
    MeetingSessionJournal journal;
    bool hasText = false;
    std::optional<MeetingEchoSuppressionReceipt> echoSuppression;
    // Both tracks of a two-sided meeting, mixed once the journal is committed.
    std::optional<std::pair<QString, QString>> tracksToMix;
};

enum class SessionOwnership { free, ownedBySessionNote, conflictingMessageID, conflictingSessionOwner };

// Looks at every listed note, those in the Recycle Bin and those made
// earlier in this run included: a note the session already has is found by
// its stable id, and no second note may claim the session.
SessionOwnership ownershipOf(const MeetingSessionJournal& journal, const QList<std::shared_ptr<Message>>& notes) {
    for (const std::shared_ptr<Message>& note : notes) {
        if (note->id() != journal.messageID)
            continue;
        if (note->sourceType() == MessageSourceType::meeting && note->meetingSessionID() == journal.sessionID)
            return SessionOwnership::ownedBySessionNote;
        return SessionOwnership::conflictingMessageID;
    }
    for (const std::shared_ptr<Message>& note : notes) {
        if (note->sourceType() == MessageSourceType::meeting && note->meetingSessionID() == journal.sessionID)
            return SessionOwnership::conflictingSessionOwner;
    }
    return SessionOwnership::free;
}

// Whether the session may get a note of its own now; a clash is logged and
// the session left as it is on disk for a later run.
bool claimsNewNote(SessionOwnership ownership) {
    switch (ownership) {
    case SessionOwnership::free:
        return true;
    case SessionOwnership::ownedBySessionNote:
        return false;
    case SessionOwnership::conflictingMessageID:
        logLine(u"MeetingRecovery", u"Quarantined conflicting stable Message ID");
        return false;
    case SessionOwnership::conflictingSessionOwner:
        logLine(u"MeetingRecovery", u"Quarantined conflicting session owner");
        return false;
    }
    return false;
}

bool hasSpokenText(const std::shared_ptr<MeetingTranscript>& transcript) {
    return transcript && !transcript->spokenText().isEmpty();
}

struct RecoveredTextOfSession {
    std::optional<RecoveredMeetingTexts> texts;
    std::optional<MeetingEchoSuppressionReceipt> echoSuppression;
};

// Commits the session's transcript in its folder through the store (echo
// pass, session clock, manifest) and reads the note's texts from what was
// committed. `transcript` is changed in place.
RecoveredTextOfSession recoveredMeetingText(MeetingTranscriptStorage& store, MeetingTranscript& transcript,
                                            const QString& folder, const MeetingSessionJournal& journal,
                                            bool hasMicrophone, bool primaryIsMicrophone,
                                            MeetingEchoSuppression* echoSuppression) {
    RecoveredTextOfSession result;
    RecoveredMeetingTranscript plain = RecoveredMeetingTranscript::fromTranscript(transcript);
    const MeetingSessionRecovery commit = [&](RecoveredMeetingTranscript& recovered, const QUuid& sessionID,
                                              bool applyEchoSuppression, bool microphoneAnchor) {
        result.echoSuppression = store.recoverInterruptedSession(
            transcript, folder, sessionID, applyEchoSuppression ? echoSuppression : nullptr, microphoneAnchor);
        recovered = RecoveredMeetingTranscript::fromTranscript(transcript);
    };
    result.texts = makeRecoveredMeetingTexts(plain, journal.sessionID, hasMicrophone, primaryIsMicrophone, commit);
    return result;
}

double secondsSince1970(const QDateTime& date) {
    return double(date.toMSecsSinceEpoch()) / 1000.0;
}

std::shared_ptr<Message> makeReadableSessionNote(const RecoverableMeetingSession& session,
                                                 const std::optional<RecoveredMeetingTexts>& texts,
                                                 const std::optional<MeetingUntranscribedTail>& tail,
                                                 const Clock& clock) {
    const MeetingTranscript& transcript = *session.transcript;
    const double startedAt = secondsSince1970(transcript.startDate);
    const QString timestamp = noteTimestampText(startedAt);

    MessageCreationParameters parameters;
    parameters.id = session.journal.messageID;
    parameters.text = texts ? texts->displayText : recoveredPlaceholderText();
    // The text stands for what was heard; the notice says that it ends
    // early, where the user reads it, and how to have the rest.
    if (texts && tail)
        parameters.text += u"\n\n"_s + partialTranscriptNotice(*tail);
    parameters.timestamp = timestamp;
    parameters.audioFileURL = QUrl::fromLocalFile(session.primaryAudioURL);
    parameters.sourceType = MessageSourceType::meeting;
    parameters.originalFilename = session.journal.appName + u" - "_s + timestamp;
    parameters.createdAt = startedAt;
    std::shared_ptr<Message> note = initFromAudioFile(parameters, clock, PlainPathBookmarks::shared());

    note->setMeetingSessionID(session.journal.sessionID);
    note->setMeetingContentRevision(transcript.contentRevision);
    note->setTitle(transcript.meetingName);
    note->setCachedAudioDuration(session.duration);
    if (texts) {
        note->setTimestampedText(texts->timestampedText);
        note->setRawTimestampedText(texts->timestampedText);
        note->setTranscriptionStatus(MessageTranscriptionStatus::normal);
    } else {
        note->setTimestampedText(std::nullopt);
        note->setRawTimestampedText(std::nullopt);
        note->setTranscriptionStatus(MessageTranscriptionStatus::failed);
    }
    return note;
}

UnreadableMeetingSessionFacts unreadableSessionFacts(const UnreadableMeetingSession& session) {
    UnreadableMeetingSessionFacts facts;
    facts.sessionID = session.journal.sessionID;
    facts.messageID = session.journal.messageID;
    facts.createdAt = secondsSince1970(session.journal.createdAt);
    facts.appName = session.journal.appName;
    if (session.transcript)
        facts.transcript = UnreadableMeetingSessionFacts::Transcript{secondsSince1970(session.transcript->startDate),
                                                                     session.transcript->contentRevision,
                                                                     session.transcript->meetingName};
    return facts;
}

// Marks the session committed; once that is on disk, a two-sided one is
// mixed as a finished meeting's is. A session still interrupted on disk
// never holds a combined file, whose presence would keep its live times off
// the session clock at the next recovery.
void finalizeSession(MeetingTranscriptStorage& store, const PendingFinalization& pending, const QDateTime& now,
                     const InterruptedMeetingRecoveryMedia& media) {
    if (!finalizeRecoveredSessionJournal(store, store.files(), pending.folder, pending.journal, pending.hasText,
                                         pending.echoSuppression, now))
        return;
    if (pending.tracksToMix && media.mixTracks)
        media.mixTracks(pending.folder, pending.tracksToMix->first, pending.tracksToMix->second,
                        recoveredMeetingMicrophoneOffsetSeconds(pending.journal));
}

std::optional<std::pair<QString, QString>> tracksToMixOf(const RecoverableMeetingSession& session) {
    if (!session.microphoneAudioURL)
        return std::nullopt;
    return std::pair(session.primaryAudioURL, *session.microphoneAudioURL);
}

} // namespace

void recoverInterruptedMeetingSessions(VirevidState& state, MeetingTranscriptStorage& store,
                                       const InterruptedMeetingSessions& sessions,
                                       MeetingEchoSuppression* echoSuppression,
                                       const InterruptedMeetingRecoveryMedia& media) {
    if (sessions.recoverable.isEmpty() && sessions.unreadable.isEmpty())
        return;
    const Clock& clock = state.services().clock;

    // The list the checks search grows with each note made, so a second
    // session naming the same note finds the first one's.
    QList<std::shared_ptr<Message>> notes = state.messages();
    QList<PendingFinalization> readable;
    QList<PendingFinalization> unreadable;
    qint64 unreadableWithText = 0;

    // Whether a session gets a note of its own now. One whose note the saved
    // index already holds (its journal not yet finalised) only takes the
    // last step; one that clashes with another note is held back.
    const auto claimsNote = [&](const QString& folder, const MeetingSessionJournal& journal,
                                const std::shared_ptr<MeetingTranscript>& transcript,
                                std::optional<std::pair<QString, QString>> tracksToMix) {
        const SessionOwnership ownership = ownershipOf(journal, notes);
        if (ownership == SessionOwnership::ownedBySessionNote) {
            finalizeSession(store,
                            PendingFinalization{folder, journal, hasSpokenText(transcript), std::nullopt,
                                                std::move(tracksToMix)},
                            meetingMirrorNow(clock), media);
            return false;
        }
        return claimsNewNote(ownership);
    };

    for (const RecoverableMeetingSession& session : sessions.recoverable) {
        if (!claimsNote(session.folderURL, session.journal, session.transcript, tracksToMixOf(session)) ||
            !session.transcript)
            continue;
        const bool hasMicrophone = session.microphoneAudioURL.has_value();
        const bool primaryIsMicrophone =
            session.journal.microphoneTrack &&
            QFileInfo(session.primaryAudioURL).fileName() ==
                QFileInfo(session.journal.microphoneTrack->relativePath).fileName();
        const RecoveredTextOfSession recovered =
            recoveredMeetingText(store, *session.transcript, session.folderURL, session.journal, hasMicrophone,
                                 primaryIsMicrophone, echoSuppression);
        saveRecoveredMarkdown(store, *session.transcript, session.folderURL, session.duration, clock);
        notes.append(makeReadableSessionNote(session, recovered.texts,
                                             recoverableMeetingUntranscribedTail(session, primaryIsMicrophone), clock));
        readable.append(PendingFinalization{session.folderURL, session.journal, recovered.texts.has_value(),
                                            recovered.echoSuppression, tracksToMixOf(session)});
    }

    for (const UnreadableMeetingSession& session : sessions.unreadable) {
        if (!claimsNote(session.folderURL, session.journal, session.transcript, std::nullopt))
            continue;
        logLine(u"MeetingRecovery", u"No decodable audio for session "_s +
                                        StoredJson::uuidText(session.journal.sessionID) + u": "_s +
                                        session.trackReport);
        RecoveredTextOfSession recovered;
        if (session.transcript) {
            const bool dualTrack = session.isDualTrack();
            const bool primaryIsMicrophone = session.journal.microphoneTrack.has_value() && !dualTrack;
            recovered = recoveredMeetingText(store, *session.transcript, session.folderURL, session.journal,
                                             dualTrack, primaryIsMicrophone, echoSuppression);
            saveRecoveredMarkdown(store, *session.transcript, session.folderURL, std::nullopt, clock);
        }
        const std::optional<QString> text =
            recovered.texts ? std::optional<QString>(recovered.texts->displayText) : std::nullopt;
        const std::optional<QString> timestampedText =
            recovered.texts ? std::optional<QString>(recovered.texts->timestampedText) : std::nullopt;
        notes.append(makeRecoveredMeetingMessage(unreadableSessionFacts(session), text, timestampedText, clock,
                                                 PlainPathBookmarks::shared()));
        unreadable.append(PendingFinalization{session.folderURL, session.journal, recovered.texts.has_value(),
                                              recovered.echoSuppression, std::nullopt});
        if (recovered.texts)
            ++unreadableWithText;
    }

    if (readable.isEmpty() && unreadable.isEmpty())
        return;

    state.setMessages(notes);
    state.refreshMessageIndexCaches();
    if (!state.library().saveMessages()) {
        // No journal was touched, so the next load offers the same sessions
        // again and makes the same notes under the same ids.
        QSet<QUuid> created;
        for (const QList<PendingFinalization>* list : {&readable, &unreadable})
            for (const PendingFinalization& pending : *list)
                created.insert(pending.journal.messageID);
        QList<std::shared_ptr<Message>> kept = state.messages();
        kept.removeIf([&](const std::shared_ptr<Message>& note) { return created.contains(note->id()); });
        state.setMessages(kept);
        state.refreshMessageIndexCaches();
        logLine(u"MeetingRecovery", u"Deferred because messages.json could not be saved");
        return;
    }

    const QDateTime now = meetingMirrorNow(clock);
    for (const PendingFinalization& pending : readable)
        finalizeSession(store, pending, now, media);
    for (const PendingFinalization& pending : unreadable)
        finalizeSession(store, pending, now, media);
    logLine(u"MeetingRecovery", u"Restored %1 finalized session(s), %2 without decodable audio (%3 with live text)"_s
                                    .arg(readable.size())
                                    .arg(unreadable.size())
                                    .arg(unreadableWithText));
    if (!readable.isEmpty() || unreadableWithText > 0)
        state.meetings().meetingRecoveryNotice.markPending();
}
