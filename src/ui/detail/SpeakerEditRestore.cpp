/*
 * Undoes one speaker edit by writing the names and overrides from before it back into the note and
 * saving. The restore first checks that the note is the right one, still known to the host, not
 * busy and still as the edit left it. A check that fails answers stale with the note untouched.
 */
#include "ui/detail/SpeakerEditRestore.h"

#include "library/record/Message.h"
#include "speakers/DiarizationActivity.h"
#include "speakers/DiarizationNoteHost.h"

using namespace Qt::Literals::StringLiterals;

namespace {

void putSpeakerEdits(Message& note, const SpeakerRerunConfirmation::Snapshot& snapshot) {
    // Empty collections are stored as absent, which snapshotOf reads back as empty, so a restored
    // note still equals its snapshot.
    note.setSpeakerNames(snapshot.names.isEmpty() ? std::nullopt
                                                  : std::optional<QMap<QString, QString>>(snapshot.names));
    note.setSpeakerLabelOverrides(snapshot.overrides.isEmpty()
                                      ? std::nullopt
                                      : std::optional<QList<SpeakerLabelOverride>>(snapshot.overrides));
}

} // namespace

QString speakerEditRestoreOutcomeText(SpeakerEditRestoreOutcome outcome) {
    switch (outcome) {
    case SpeakerEditRestoreOutcome::restored:
        return u"restored"_s;
    case SpeakerEditRestoreOutcome::stale:
        return u"stale"_s;
    case SpeakerEditRestoreOutcome::persistFailed:
        return u"persistFailed"_s;
    }
    return u"stale"_s;
}

NoteSpeakerEditRestore::NoteSpeakerEditRestore(DiarizationNoteHost& notes, const DiarizationActivity& diarization)
    : m_notes(notes), m_diarization(diarization) {}

SpeakerEditRestoreOutcome NoteSpeakerEditRestore::restore(const SpeakerEditUndoRecord& undo,
                                                          const std::shared_ptr<Message>& note) {
    if (!note || undo.messageID != note->id() || !m_notes.findMessage(note->id()))
        return SpeakerEditRestoreOutcome::stale;
    if (m_notes.isMessageBeingReTranscribed(note->id()) || m_diarization.activeMessageID() == note->id())
        return SpeakerEditRestoreOutcome::stale;
    if (SpeakerRerunConfirmation::snapshotOf(*note) != undo.after)
        return SpeakerEditRestoreOutcome::stale;
    putSpeakerEdits(*note, undo.before);
    if (m_notes.saveMessages())
        return SpeakerEditRestoreOutcome::restored;
    // Putting the edit's result back makes the note equal `after` again, so the same record can be
    // tried once more.
    putSpeakerEdits(*note, undo.after);
    return SpeakerEditRestoreOutcome::persistFailed;
}
