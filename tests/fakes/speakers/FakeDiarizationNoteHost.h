#pragma once

#include "core/OneShotResult.h"
#include "library/record/Message.h"
#include "speakers/DiarizationNoteHost.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The application state as speaker identification sees it, scripted by the
// test: notes in memory by id (a recycled or deleted one is not found),
// saves whose answers the test chooses (and, when it asks, holds until it
// releases them), busy flags, a recovery that answers a given text,
// a fixed display projection and meeting transcripts by session. Counts
// what it was asked.
class FakeDiarizationNoteHost final : public DiarizationNoteHost {
public:
    QHash<QUuid, std::shared_ptr<Message>> notes;
    QSet<QUuid> recycled;

    // The answers of the next saves in order; once they are used up, every
    // save answers `saveSucceeds`.
    std::deque<bool> saveResults;
    bool saveSucceeds = true;
    int saveCount = 0;
    int awaitedSaveCount = 0;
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
    // What applying the projection does to the note; nothing when unset.
    std::function<void(Message&)> onApplyProjection;

    QHash<QUuid, QList<MeetingSpeakerSourceSegment>> meetingTranscripts;

    std::shared_ptr<Message> add(std::shared_ptr<Message> note) {
        notes.insert(note->id(), note);
        return note;
    }

    std::shared_ptr<Message> findMessage(const QUuid& id) const override {
        if (recycled.contains(id))
            return nullptr;
        std::shared_ptr<Message> note = notes.value(id);
        return note && !note->isDeleted() ? note : nullptr;
    }

    // The next save's answer, counted as one.
    bool saveMessages() {
        ++saveCount;
        if (duringSave)
            duringSave();
        if (saveResults.empty())
            return saveSucceeds;
        const bool saved = saveResults.front();
        saveResults.pop_front();
        return saved;
    }

    // Takes its answer when it is called (the notes as they are then) and
    // answers at once, or, while `holdAwaitedSaves` is set, only once the
    // test releases it: a write still in flight while the test acts.
    QCoro::Task<bool> saveMessagesAwaited() override {
        ++awaitedSaveCount;
        const bool saved = saveMessages();
        if (holdAwaitedSaves) {
            auto held = std::make_shared<OneShotResult<void>>();
            m_heldSaves.push_back(held);
            QObject anchor;
            co_await held->wait(anchor);
        }
        co_return saved;
    }
    bool holdAwaitedSaves = false;
    int heldSaveCount() const { return static_cast<int>(m_heldSaves.size()); }
    // The held saves answer on the next turns of the event loop.
    void releaseHeldSaves() {
        for (const std::shared_ptr<OneShotResult<void>>& held : std::exchange(m_heldSaves, {}))
            held->resolve();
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

    void applyDisplayProjection(Message& note) override {
        ++applyProjectionCount;
        if (onApplyProjection)
            onApplyProjection(note);
    }

    std::optional<QList<MeetingSpeakerSourceSegment>> meetingTranscript(const QUuid& sessionID) override {
        const auto found = meetingTranscripts.constFind(sessionID);
        if (found == meetingTranscripts.cend())
            return std::nullopt;
        return *found;
    }

private:
    std::vector<std::shared_ptr<OneShotResult<void>>> m_heldSaves;
};
