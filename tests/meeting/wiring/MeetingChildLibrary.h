#pragma once

#include "diagnostics/PersistenceBenchmark.h"
#include "fakes/platform/FakeBookmarks.h"
#include "fakes/platform/FakeDialogService.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "library/storage/TranscriptStorage.h"
#include "meeting/detection/MeetingWindows.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class FileOps;

// Writes `line` and its newline to standard output in one write(2), so that
// a kill never cuts a line the parent test reads; ends the child when the
// write falls short.
void say(const QByteArray& line);

// The note library a meeting child keeps in its home folder, over the real
// store and the given file layer, with fakes for what the store asks of the
// desktop.
class MeetingChildLibrary {
public:
    MeetingChildLibrary(const QString& home, FileOps& ops);

    TranscriptStorage& storage() { return m_storage; }
    // The user defaults the store reads, which a child may share.
    FakeSettingsStore& settings() { return m_settings; }

private:
    FakeSettingsStore m_settings;
    FakeDialogService m_dialogs;
    FakeBookmarks m_bookmarks;
    PersistenceBenchmark m_benchmark;
    TranscriptStorage m_storage;
};

// The child's note list as the coordinator sees it, with nothing else
// recording, no cues and no model switch. How the list is saved and how a
// window is transcribed is each child's own.
class MeetingChildAppState : public MeetingAppState {
public:
    MeetingChildAppState(TranscriptStorage& library, QList<std::shared_ptr<Message>>& notes)
        : m_library(library), m_notes(notes) {}

    bool isAvailable() const override { return true; }
    bool isRecording() const override { return false; }
    bool isSoundEffectsEnabled() const override { return false; }
    qint64 pendingModelSwitchCount() const override { return 0; }
    std::shared_ptr<Message> message(const QUuid& id) const override;
    bool hasActiveMessage(const QUuid& id) const override;
    bool appendMessage(std::shared_ptr<Message> note) override;
    void generateAutoTitleIfEnabled(const QUuid&) override {}
    void setMeetingReTranscriptionBudgetToken(std::optional<QUuid>) override {}

protected:
    TranscriptStorage& m_library;
    QList<std::shared_ptr<Message>>& m_notes;
};
