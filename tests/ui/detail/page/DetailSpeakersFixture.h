/*
 * Puts a page's real speaker part on top of a diarization manager and the harness's app state, so
 * tests exercise the same path from note to rows as the page does. The fixture installs a factory
 * hook that builds the speaker part from services gathered at that moment, and the manager reads
 * notes through a host that forwards to the state. Anything the factory reads directly, such as
 * the runtime or the speaker view flag, therefore has to be set before the page is made.
 * Afterwards tests pump queued work by hand with runTurns.
 */
#pragma once

#include "DetailPageFixture.h"
#include "../../../speakers/manager/DiarizationManagerFixture.h"
#include "library/record/SystemMediaFileChecks.h"
#include "meeting/store/MeetingTranscript.h"
#include "runtimes/speakermodel/SpeakerModelRuntime.h"
#include "speakers/DiarizationNoteHost.h"
#include "speakers/store/SpeakerModelInstallation.h"
#include "state/VirevidState.h"
#include "state/dispatch/DispatchState.h"
#include "state/library/LibraryState.h"
#include "ui/detail/DetailPageSpeakers.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>

#include <memory>

// The page's notes as speaker identification reads them: the app-wide
// state's list, saves and projection, its dispatch's timestamp recovery
// (or the test's own), and meeting transcripts the test gives. Counts the
// recoveries asked for.
class StatePageNotes final : public DiarizationNoteHost {
public:
    explicit StatePageNotes(VirevidState& state) : m_state(state) {}

    // A deleted note counts as not found even while the state still lists it, so callers get null
    // for it as for an unknown id.
    std::shared_ptr<Message> findMessage(const QUuid& id) const override {
        for (const std::shared_ptr<Message>& note : m_state.messages()) {
            if (note->id() == id && !note->isDeleted())
                return note;
        }
        return nullptr;
    }
    QCoro::Task<bool> saveMessagesAwaited() override { return m_state.library().saveMessagesInBackground(); }
    bool isTranscribing() const override { return m_state.currentTranscribingMessage() != nullptr; }
    bool isRecording() const override { return m_state.isRecording(); }
    bool isMessageBeingReTranscribed(const QUuid& id) const override {
        return m_state.dispatch().isMessageBeingReTranscribed(id);
    }
    QCoro::Task<std::optional<QString>> recoverTimestamps(std::shared_ptr<Message> note) override {
        // Counted at the call itself, before any task is awaited, and for the test's own recovery
        // as well as the state's.
        ++recoveries;
        if (recovery)
            return recovery(std::move(note));
        return m_state.dispatch().recoverTimestamps(std::move(note));
    }
    DisplayProjection displayProjection(const Message& note) override {
        return m_state.library().displayProjection(note);
    }
    void applyDisplayProjection(Message& note) override { m_state.library().applyDisplayProjection(note); }
    std::optional<QList<MeetingSpeakerSourceSegment>> meetingTranscript(const QUuid& sessionID) override {
        // An unknown session gives nullopt, while a session stored with an empty list gives that
        // empty list; constFind keeps the lookup from adding an entry.
        const auto found = meetings.constFind(sessionID);
        return found == meetings.cend() ? std::nullopt : std::optional(*found);
    }

    std::function<QCoro::Task<std::optional<QString>>(std::shared_ptr<Message>)> recovery;
    QHash<QUuid, QList<MeetingSpeakerSourceSegment>> meetings;
    int recoveries = 0;

private:
    VirevidState& m_state;
};

class ScriptedSpeakerModelInstallation final : public SpeakerModelInstallation {
public:
    bool isInstalled() const override { return installed; }
    bool installed = false;
};

// A note's page with its real speaker part over a real diarization manager:
// the unavailable runtime of this build until a test installs another.
struct DetailSpeakersFixture : DetailPageFixture {
    DetailSpeakersFixture() {
        // Fills parts before any page is made, since speakerServices dereferences it.
        useRuntime(unavailable, std::nullopt);
        // The speaker edits await their saves; here they answer at once
        // unless a test holds them.
        harness.messageIndex.backgroundSaveResult = true;
        makeSpeakers = [this](std::shared_ptr<Message> note) -> std::unique_ptr<DetailSpeakers> {
            auto made = std::make_unique<DetailPageSpeakers>(speakerServices(), std::move(note));
            // Noted before ownership passes to the caller; a later page overwrites it.
            speakerPart = made.get();
            return made;
        };
    }

    void useRuntime(SpeakerModelRuntime& runtime, std::optional<Nemotron3ModelSpec> spec,
                    ResumableTransferOptions options = {}) {
        // Replaces the whole manager and destroys the previous one, which a speaker part made
        // earlier was given, so call this before making the page.
        parts = std::make_unique<DiarizationManagerParts>(runtime, std::move(spec), std::move(options));
    }

    DetailPageSpeakers::Services speakerServices() {
        return DetailPageSpeakers::Services{
            .state = *state,
            .diarization = parts->manager,
            .notes = notesHost,
            .speakerModel = installation,
            .dialogs = dialogs,
            .timers = harness.clock,
            .announcer = &announcer,
            .media = MediaAvailabilityContext{NoteMediaReferences::standard(), &fileChecks, QDir::homePath()},
            .meetingSegments = [this](const QUuid& id) -> std::optional<QList<TranscriptSegment>> {
                // Looked up on each call, so segments a test adds after the page is made are still
                // found. This table is separate from the meetings of notesHost.
                const auto found = meetingSegments.constFind(id);
                return found == meetingSegments.cend() ? std::nullopt : std::optional(*found);
            },
            .showsSpeakerView = showsSpeakerView,
        };
    }

    // The page over its speaker part; both stay reachable.
    DetailedTranscriptionViewModel& speakerPage(const std::shared_ptr<Message>& note) {
        DetailedTranscriptionViewModel& made = page(note);
        return made;
    }

    // What waits for a later turn: alerts, follow-ups, queued calls.
    void runTurns() {
        // Delivering one event can queue another, hence several rounds; advancing by zero adds no
        // time. A chain longer than five rounds needs another call.
        for (int turn = 0; turn < 5; ++turn) {
            harness.clock.advance(std::chrono::milliseconds(0));
            QCoreApplication::sendPostedEvents();
        }
    }

    // Declared before parts, so it is destroyed after the manager built on it.
    UnavailableSpeakerModelRuntime unavailable;
    std::unique_ptr<DiarizationManagerParts> parts;
    StatePageNotes notesHost{*state};
    ScriptedSpeakerModelInstallation installation;
    SystemMediaFileChecks fileChecks;
    QHash<QUuid, QList<TranscriptSegment>> meetingSegments;
    bool showsSpeakerView = false;
    // Not owned, and null until the factory has run; it dangles once the speaker part is
    // destroyed.
    DetailPageSpeakers* speakerPart = nullptr;
};
