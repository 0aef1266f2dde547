#pragma once

#include "library/projection/DisplayProjection.h"
#include "speakers/alignment/MeetingSpeakerRebuild.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

class Message;

// What speaker identification, its timestamp preparation and the speaker
// edits need of the application state. The manager sits below the state, so
// the composition root hands it this view of the library, the dispatch and
// the meeting store. GUI thread.
class DiarizationNoteHost {
public:
    virtual ~DiarizationNoteHost() = default;

    // The note while it is listed and not in the Recycle Bin; null otherwise.
    virtual std::shared_ptr<Message> findMessage(const QUuid& id) const = 0;
    // Writes the library without blocking the GUI thread: the notes are
    // taken as they are when it is called, and the answer (false when the
    // index could not be written) comes once the index has answered.
    virtual QCoro::Task<bool> saveMessagesAwaited() = 0;

    // A transcription of any note runs now.
    virtual bool isTranscribing() const = 0;
    virtual bool isRecording() const = 0;
    virtual bool isMessageBeingReTranscribed(const QUuid& messageID) const = 0;

    // The note's timed lines from its audio again, under the transcription
    // gate; none on every failure. The note is not changed.
    virtual QCoro::Task<std::optional<QString>> recoverTimestamps(std::shared_ptr<Message> note) = 0;
    // Which text the note shows and where its timed lines lie in it.
    virtual DisplayProjection displayProjection(const Message& note) = 0;
    // Refreshes the note's display text and timed lines from its raw timed text.
    virtual void applyDisplayProjection(Message& note) = 0;

    // The meeting's committed transcript as the speaker rebuild reads it;
    // none when the meeting store has no transcript for the session.
    virtual std::optional<QList<MeetingSpeakerSourceSegment>> meetingTranscript(const QUuid& sessionID) = 0;
};
