/*
 * Builds the in-memory note for a meeting session without readable audio, in one of two shapes.
 * Identity, date, title and session link are filled in the same way for both; then recovered text
 * yields a note with its timed lines, and its absence yields a failed note with an error text.
 * Nothing is saved here: the caller receives sole ownership of the note and has to add it to the
 * list and save it.
 */
#include "state/library/meetingtexts/RecoveredMeetingMessage.h"

#include "library/record/Message.h"
#include "library/record/MessageCreation.h"
#include "library/storage/location/LibraryUserTexts.h"

using namespace Qt::Literals::StringLiterals;

std::unique_ptr<Message> makeRecoveredMeetingMessage(const UnreadableMeetingSessionFacts& session,
                                                     const std::optional<QString>& recoveredText,
                                                     const std::optional<QString>& recoveredTimestampedText,
                                                     const Clock& clock, const SecurityScopedBookmarks& bookmarks) {
    // The transcript's start wins over the journal's creation time, and the one value chosen feeds
    // the timestamp, the file name and createdAt, so the three agree.
    const double sessionDate = session.transcript ? session.transcript->startDate : session.createdAt;
    const QString timestamp = noteTimestampText(sessionDate);

    MessageCreationParameters parameters;
    parameters.id = session.messageID;
    parameters.text = recoveredText.value_or(QString());
    parameters.timestamp = timestamp;
    parameters.sourceType = MessageSourceType::meeting;
    parameters.originalFilename = session.appName + u" - "_s + timestamp;
    parameters.createdAt = sessionDate;
    std::unique_ptr<Message> note = initFromAudioFile(parameters, clock, bookmarks);

    note->setMeetingSessionID(session.sessionID);
    if (session.transcript) {
        note->setMeetingContentRevision(session.transcript->contentRevision);
        note->setTitle(session.transcript->meetingName);
    }
    // Presence decides, not content. The status is not touched on this path and stays as
    // initFromAudioFile left it.
    if (recoveredText) {
        note->setTimestampedText(recoveredTimestampedText);
        note->setRawTimestampedText(recoveredTimestampedText);
        return note;
    }

    const QString message = kRecordingSaveFailed.text();
    // The prefix belongs to the visible text only; the failure detail below takes the bare
    // message.
    const QString failure = u"Error: "_s + message;
    note->setText(failure);
    note->setRawText(failure);
    note->setTimestampedText(std::nullopt);
    note->setRawTimestampedText(std::nullopt);
    note->setEditedText(std::nullopt);
    note->setTranscriptReplacementReceipt(std::nullopt);
    note->setHasSubtitleEditorEdits(false);
    note->setTranscriptionFailureDetail(message);
    note->setTranscriptionStatus(MessageTranscriptionStatus::failed);
    note->setTransientRetryNotice(std::nullopt);
    return note;
}
