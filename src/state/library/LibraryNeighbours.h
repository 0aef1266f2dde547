#pragma once

#include "meeting/store/MeetingDiscardTombstone.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

class Message;
class VirevidState;

// What the library's recovery, deletion and housekeeping ask of subsystems
// that are built later. Each interface is narrow and has a null
// implementation; the subsystem that owns it replaces the null in the
// composition root without touching the library's code.

// The meeting transcript store, the meeting capture and the meeting
// coordinator, as far as the library needs them.
class MeetingLibraryServices {
public:
    virtual ~MeetingLibraryServices() = default;
    // A meeting capture runs now.
    virtual bool isCapturing() const = 0;
    // Meeting notes whose transcript is being re-transcribed now.
    virtual QSet<QUuid> reTranscribingMessageIDs() const = 0;
    // Scans for interrupted sessions and recovers them into the note list.
    virtual void recoverInterruptedMeetingSessions(VirevidState& state) = 0;
    virtual void reattachPendingMicrophoneTracks() = 0;
    // Brings meeting notes in line with their manifests; saves itself.
    virtual void reconcileMeetingMessageMirrors(VirevidState& state) = 0;
    // A discard marker, valid or damaged, exists for the session.
    virtual bool discardMarkerState(const QUuid& sessionID) const = 0;
    virtual std::optional<MeetingSessionDeletionPlan> makeDeletionPlan(const Message& note) = 0;
    virtual bool commitDiscardMarker(const MeetingSessionDeletionPlan& plan) = 0;
    // Any thread.
    virtual bool executeDeletionPlan(const MeetingSessionDeletionPlan& plan) = 0;
    virtual QList<MeetingSessionDeletionPlan> pendingDeletionPlans() = 0;
    virtual void removeFromCache(const QUuid& sessionID) = 0;
    // Whether the meeting's committed manifest has spoken text; none when it
    // cannot be read now (missing, another session, undecodable).
    virtual std::optional<bool> manifestHasSpokenSegments(const QString& manifestPath,
                                                          const std::optional<QUuid>& sessionID) = 0;
};

// Work other subsystems run on a note, which the library stops, cancels or
// asks about before it changes or removes the note.
class NoteWorkControl {
public:
    virtual ~NoteWorkControl() = default;
    virtual void stopPlayback() = 0;
    virtual void cancelVideoImportWork(const QUuid& messageID) = 0;
    virtual void cancelActiveVideoImports() = 0;
    // Marks a video note's import interrupted and retryable; saves when asked.
    virtual void markVideoImportIncomplete(Message& note, bool save) = 0;
    virtual void endTranslationAttempt(const std::optional<QUuid>& messageID) = 0;
    virtual void cancelCurrentTranscription() = 0;
    // The note whose speaker identification runs now.
    virtual std::optional<QUuid> diarizationActiveMessageID() const = 0;
    // The status-bar menu's status text.
    virtual void updateStatusText(const QString& text) = 0;
};

// Tests derive their fakes from the null forms and script only what they need.
class NullMeetingLibraryServices : public MeetingLibraryServices {
public:
    bool isCapturing() const override { return false; }
    QSet<QUuid> reTranscribingMessageIDs() const override { return {}; }
    void recoverInterruptedMeetingSessions(VirevidState&) override {}
    void reattachPendingMicrophoneTracks() override {}
    void reconcileMeetingMessageMirrors(VirevidState&) override {}
    bool discardMarkerState(const QUuid&) const override { return false; }
    // Without the meeting store no meeting can be planned for deletion, so
    // meeting notes are refused rather than removed without their session.
    std::optional<MeetingSessionDeletionPlan> makeDeletionPlan(const Message&) override { return std::nullopt; }
    bool commitDiscardMarker(const MeetingSessionDeletionPlan&) override { return false; }
    bool executeDeletionPlan(const MeetingSessionDeletionPlan&) override { return false; }
    QList<MeetingSessionDeletionPlan> pendingDeletionPlans() override { return {}; }
    void removeFromCache(const QUuid&) override {}
    std::optional<bool> manifestHasSpokenSegments(const QString&, const std::optional<QUuid>&) override {
        return std::nullopt;
    }
};

class NullNoteWorkControl : public NoteWorkControl {
public:
    void stopPlayback() override {}
    void cancelVideoImportWork(const QUuid&) override {}
    void cancelActiveVideoImports() override {}
    void markVideoImportIncomplete(Message&, bool) override {}
    void endTranslationAttempt(const std::optional<QUuid>&) override {}
    void cancelCurrentTranscription() override {}
    std::optional<QUuid> diarizationActiveMessageID() const override { return std::nullopt; }
    void updateStatusText(const QString&) override {}
};
