/*
 * Gives library tests an app state that runs over a real transcript store in a fixture home
 * folder, beside fakes for note work and meetings. A test builds notes, publishes them to the list
 * and the index, hands the bundle from `context()` to the code under test, then compares the ids
 * in memory with the rows on disk. Both fakes log calls as text in `calls`, so a test can check
 * what was called, in what order and with which id. Failures are set up beforehand: flags on the
 * meeting fake refuse a commit or an execution, and queued rename errors make an index save fail.
 */
#pragma once

#include "state/StateHarness.h"
#include "state/VirevidState.h"
#include "fakes/library/TranscriptStorageFixture.h"
#include "library/record/Message.h"
#include "library/record/MessageRow.h"
#include "state/library/LibraryContext.h"
#include "state/library/LibraryNeighbours.h"
#include "support/WavWriter.h"
#include "state/library/LibraryState.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// The work other subsystems run on notes, as far as the library stops or asks
// about it. Records every call; stopping playback clears the state's playing
// note and marking a video import incomplete changes the note as the import
// subsystem does.
class FakeNoteWork final : public NoteWorkControl {
public:
    // Borrowed, not owned. While it is null, `stopPlayback` only logs the call.
    VirevidState* state = nullptr;
    QStringList calls;
    std::optional<QUuid> diarizing;

    void stopPlayback() override {
        calls << QStringLiteral("stopPlayback");
        if (state)
            state->setCurrentlyPlayingMessageID(std::nullopt);
    }
    void cancelVideoImportWork(const QUuid& id) override {
        calls << QStringLiteral("cancelVideoImportWork ") + id.toString(QUuid::WithoutBraces);
    }
    void cancelActiveVideoImports() override { calls << QStringLiteral("cancelActiveVideoImports"); }
    void markVideoImportIncomplete(Message& note, bool save) override {
        // `save` is only logged. The note changes in memory and nothing is written to disk here.
        calls << QStringLiteral("markVideoImportIncomplete save=") + (save ? QStringLiteral("true") : QStringLiteral("false"));
        note.setVideoImportRecoveryState(VideoImportRecoveryState::retryAvailable);
        note.setText(QStringLiteral("Video import incomplete"));
        note.setTranscriptionStatus(MessageTranscriptionStatus::failed);
    }
    void endTranslationAttempt(const std::optional<QUuid>& id) override {
        calls << QStringLiteral("endTranslationAttempt ") + (id ? id->toString(QUuid::WithoutBraces) : QStringLiteral("none"));
    }
    void cancelCurrentTranscription() override { calls << QStringLiteral("cancelCurrentTranscription"); }
    std::optional<QUuid> diarizationActiveMessageID() const override { return diarizing; }
    void updateStatusText(const QString&) override {}
};

// The meeting store as far as deletions use it: discard markers are plans
// kept in `onDisk` (and the session in `discardMarkers`) until a plan is
// executed.
class FakeMeetingStore final : public NullMeetingLibraryServices {
public:
    QSet<QUuid> reTranscribing;
    QSet<QUuid> discardMarkers;
    QList<MeetingSessionDeletionPlan> onDisk;
    bool commitSucceeds = true;
    bool executeSucceeds = true;
    QStringList calls;

    QSet<QUuid> reTranscribingMessageIDs() const override { return reTranscribing; }
    bool discardMarkerState(const QUuid& sessionID) const override { return discardMarkers.contains(sessionID); }
    std::optional<MeetingSessionDeletionPlan> makeDeletionPlan(const Message& note) override {
        // A note without a meeting session has no plan, so its deletion leaves nothing to commit
        // or execute.
        if (!note.meetingSessionID())
            return std::nullopt;
        return planFor(note.id(), *note.meetingSessionID());
    }
    bool commitDiscardMarker(const MeetingSessionDeletionPlan& plan) override {
        // Logged before the flag is checked, so a refused commit still shows in `calls` while
        // `onDisk` and `discardMarkers` stay as they were.
        calls << QStringLiteral("commit ") + plan.sessionID.toString(QUuid::WithoutBraces);
        if (!commitSucceeds)
            return false;
        // Committing the same plan twice lists it twice but marks its session once; `removeAll` on
        // execution clears both entries.
        onDisk.append(plan);
        discardMarkers.insert(plan.sessionID);
        return true;
    }
    bool executeDeletionPlan(const MeetingSessionDeletionPlan& plan) override {
        calls << QStringLiteral("execute ") + plan.sessionID.toString(QUuid::WithoutBraces);
        // A failed execution keeps the plan and its marker, so `pendingDeletionPlans` still
        // reports it for another attempt.
        if (!executeSucceeds)
            return false;
        onDisk.removeAll(plan);
        discardMarkers.remove(plan.sessionID);
        return true;
    }
    QList<MeetingSessionDeletionPlan> pendingDeletionPlans() override { return onDisk; }
    void removeFromCache(const QUuid& sessionID) override {
        calls << QStringLiteral("uncache ") + sessionID.toString(QUuid::WithoutBraces);
    }

    // The result depends only on the two ids, so a test can build the expected plan itself.
    // Session S gives the folder /meetings/S and the tombstone /meetings/.discard/S.json; these
    // are plain strings, and the fake creates no files for them.
    static MeetingSessionDeletionPlan planFor(const QUuid& messageID, const QUuid& sessionID) {
        const QString session = sessionID.toString(QUuid::WithoutBraces);
        return MeetingSessionDeletionPlan{
            .folderURL = QStringLiteral("/meetings/") + session,
            .tombstoneURL = QStringLiteral("/meetings/.discard/") + session + QStringLiteral(".json"),
            .folderRelativePath = session,
            .sessionID = sessionID,
            .messageID = messageID,
        };
    }
};

// The app-wide state over a real library store in a fixture home folder,
// with the index loaded (so saves pass the store's barrier); the other
// services are fakes.
class LibraryStateTest : public ::testing::Test {
protected:
    LibraryStateTest() {
        QDir().mkpath(library());
        storage->loadMessages();
        work.state = state.get();
    }
    ~LibraryStateTest() override {
        // The state goes first because it was built on `*storage`, and because `work` and
        // `meetings`, declared after it, would otherwise be destroyed before it. Waiting
        // afterwards lets saves it had queued finish while the store and the fixture still exist.
        state.reset();
        storage->waitForPendingSaves();
    }

    VirevidStateServices services() {
        return harness.servicesWith(fixture.settings, fixture.clock, harness.library, *storage);
    }

    LibraryContext context() { return LibraryContext{*state, *storage, meetings, work, fixture.clock, fixture.clock}; }

    QString library() const { return fixture.defaultLibrary(); }
    QString indexPath() const { return library() + QStringLiteral("/messages.json"); }
    QString markerFolder() const { return library() + QStringLiteral("/.pending-media-deletions"); }
    QString markerPath(const QUuid& id) const {
        return markerFolder() + u'/' + id.toString(QUuid::WithoutBraces).toLower() + QStringLiteral(".json");
    }
    QString audioFolder(MessageSourceType source) const {
        return library() + QStringLiteral("/Audio/") + TranscriptStorage::audioSubfolder(source);
    }

    // A WAV file in the audio folder of the source.
    QString writeAudio(MessageSourceType source, const QString& name) {
        QDir().mkpath(audioFolder(source));
        const QString path = audioFolder(source) + u'/' + name;
        WavWriter().write(path, 160);
        return path;
    }

    static std::shared_ptr<Message> makeNote(MessageSourceType source = MessageSourceType::recorded,
                                             const QString& text = QStringLiteral("first words")) {
        // Text and number name the same moment in UTC: midnight on 2026-01-01 is 1'767'225'600,
        // and ten hours add 36'000.
        auto note = std::make_shared<Message>(QUuid::createUuid(), QStringLiteral("2026-01-01 10:00"), 1'767'261'600.0,
                                              source, std::nullopt);
        note->setText(text);
        note->setRawText(text);
        return note;
    }
    static std::shared_ptr<Message> makeDeletedNote(MessageSourceType source, std::optional<double> deletedAt) {
        std::shared_ptr<Message> note = makeNote(source);
        note->setIsDeleted(true);
        note->setDeletedAt(deletedAt);
        return note;
    }

    // The notes become the state's list and the index on disk.
    void publish(const QList<std::shared_ptr<Message>>& notes) {
        // The caches are refreshed after the list is replaced, since they describe the list. A
        // failed assertion ends only this function; a caller that must stop as well wraps the call
        // in `ASSERT_NO_FATAL_FAILURE`.
        state->setMessages(notes);
        state->refreshMessageIndexCaches();
        ASSERT_TRUE(state->library().saveMessages());
    }

    QByteArray indexBytes() const {
        QFile file(indexPath());
        // A missing or unreadable index gives empty bytes, which the row helpers below turn into
        // no rows, just like an index holding an empty array. Compare the bytes to tell the two
        // apart.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Keyed by id, so list order is lost and the last of two rows with one id wins. Use
    // `idsOnDisk` to check order or duplicates.
    QHash<QUuid, QJsonObject> rowsOnDisk() const {
        QHash<QUuid, QJsonObject> rows;
        for (const QJsonValue& row : QJsonDocument::fromJson(indexBytes()).array()) {
            const QJsonObject object = row.toObject();
            rows.insert(QUuid::fromString(object.value(QStringLiteral("id")).toString()), object);
        }
        return rows;
    }
    QList<QUuid> idsOnDisk() const {
        QList<QUuid> ids;
        for (const QJsonValue& row : QJsonDocument::fromJson(indexBytes()).array())
            ids.append(QUuid::fromString(row.toObject().value(QStringLiteral("id")).toString()));
        return ids;
    }
    QList<QUuid> idsInMemory() const {
        QList<QUuid> ids;
        for (const std::shared_ptr<Message>& note : state->messages())
            ids.append(note->id());
        return ids;
    }
    // Counts every rename, marker writes and the save in `publish` included, so compare against a
    // count taken just before the step under test.
    int indexWrites() const { return fixture.fileOps.count(FileOps::Op::rename); }

    // The next index save fails: its durable write and the atomic fallback
    // both fail to move their file into place. `renamesBefore` other renames
    // (marker writes) go through first.
    void failNextIndexSave(int renamesBefore = 0) {
        // With `renamesBefore` = 1, the first rename succeeds and the next two fail with EIO. A
        // single failure would not be enough, as the fallback would still save the index.
        fixture.fileOps.failNext(FileOps::Op::rename, EIO, renamesBefore);
        fixture.fileOps.failNext(FileOps::Op::rename, EIO);
    }

    // Declaration order matters: `storage` is made from `fixture`, and `services()` reads
    // `fixture`, `harness` and `storage` while `state` is being initialised.
    TranscriptStorageFixture fixture;
    StateHarness harness;
    std::unique_ptr<TranscriptStorage> storage = fixture.makeStorage();
    std::unique_ptr<VirevidState> state = std::make_unique<VirevidState>(services(), true);
    FakeNoteWork work;
    FakeMeetingStore meetings;
};
