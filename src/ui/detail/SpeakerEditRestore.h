#pragma once

#include "ui/detail/SpeakerRerunConfirmation.h"

#include <QString>
#include <QUuid>

#include <memory>

class DiarizationActivity;
class DiarizationNoteHost;
class Message;

// One undoable speaker edit as the speaker view reports it: the note's
// speaker names and corrections before and after the edit.
struct SpeakerEditUndoRecord {
    QUuid id;
    QUuid messageID;
    // "renamed", "merged" or "moved".
    QString kind;
    SpeakerRerunConfirmation::Snapshot before;
    SpeakerRerunConfirmation::Snapshot after;

    bool operator==(const SpeakerEditUndoRecord&) const = default;
};

enum class SpeakerEditRestoreOutcome { restored, stale, persistFailed };
QString speakerEditRestoreOutcomeText(SpeakerEditRestoreOutcome outcome);

// Puts a note's speaker names and corrections back as they were before an
// edit. GUI thread.
class SpeakerEditRestore {
public:
    virtual ~SpeakerEditRestore() = default;
    virtual SpeakerEditRestoreOutcome restore(const SpeakerEditUndoRecord& undo, const std::shared_ptr<Message>& note) = 0;
};

// The narrow restore the page uses until the speaker view brings its own:
// stale when the note is gone, its speakers cannot be edited now (being
// transcribed or identified), the record is another note's, or its names and
// corrections are no longer the edit's result; otherwise the earlier ones
// go back and are saved, and a failed save puts the edit's result back.
class NoteSpeakerEditRestore final : public SpeakerEditRestore {
public:
    NoteSpeakerEditRestore(DiarizationNoteHost& notes, const DiarizationActivity& diarization);
    SpeakerEditRestoreOutcome restore(const SpeakerEditUndoRecord& undo, const std::shared_ptr<Message>& note) override;

private:
    DiarizationNoteHost& m_notes;
    const DiarizationActivity& m_diarization;
};
