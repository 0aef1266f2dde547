#pragma once

#include "library/record/Message.h"
#include "speakers/DiarizationNoteHost.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <functional>

// The application state as speaker identification sees it, scripted by the
// test: notes in memory by id (a recycled one is not found), a save whose
// answer the test chooses, busy flags, a recovery that answers a given text,
// a fixed display projection and meeting transcripts by session. Counts
// what it was asked.
class FakeDiarizationNoteHost final : public DiarizationNoteHost {
public:
    QHash<QUuid, std::shared_ptr<Message>> notes;
    QSet<QUuid> recycled;

    bool saveSucceeds = true;
    int saveCount = 0;
    // Runs inside each save before it answers, to see the note as saved.
    std::function<void()> duringSave;

    bool transcribing = false;
    bool recording = false;
    QSet<QUuid> reTranscribing;

    std::optional<QString> recoveredText;
    // Runs inside each recovery before it answers (a note recycled
    // meanwhile, a field written by other work).
    std::function<void(Message&)> duringRecovery;
    QList<QUuid> recoveriesAskedFor;

    DisplayProjection projection;
    int projectionCount = 0;
    int applyProjectionCount = 0;

    QHash<QUuid, QList<MeetingSpeakerSourceSegment>> meetingTranscripts;

    std::shared_ptr<Message> add(std::shared_ptr<Message> note) {
        notes.insert(note->id(), note);
        return note;
    }

    std::shared_ptr<Message> findMessage(const QUuid& id) const override {
        if (recycled.contains(id))
            return nullptr;
        return notes.value(id);
    }

    bool saveMessages() override {
        ++saveCount;
        if (duringSave)
            duringSave();
        return saveSucceeds;
    }

    bool isTranscribing() const override { return transcribing; }
    bool isRecording() const override { return recording; }
    bool isMessageBeingReTranscribed(const QUuid& messageID) const override {
        return reTranscribing.contains(messageID);
    }

    QCoro::Task<std::optional<QString>> recoverTimestamps(std::shared_ptr<Message> note) override {
        recoveriesAskedFor.append(note->id());
        if (duringRecovery)
            duringRecovery(*note);
        co_return recoveredText;
    }

    DisplayProjection displayProjection(const Message&) override {
        ++projectionCount;
        return projection;
    }

    void applyDisplayProjection(Message&) override { ++applyProjectionCount; }

    std::optional<QList<MeetingSpeakerSourceSegment>> meetingTranscript(const QUuid& sessionID) override {
        const auto found = meetingTranscripts.constFind(sessionID);
        if (found == meetingTranscripts.cend())
            return std::nullopt;
        return *found;
    }
};
