/*
 * Holds at most one undo record and sends each way it can end (time run out, host's dismissal,
 * Undo pressed) through setUndo, which alone changes it and emits undoChanged. The property
 * getters read that record directly, so they are right as soon as the signal arrives. The timer is
 * tied to a record by id, not merely to the toast.
 */
#include "ui/speakerview/SpeakerUndoToastModifier.h"

#include "platform/accessibility/Announcer.h"
#include "ui/design/VoiceOverAnnouncements.h"
#include "ui/speakerview/SpeakerUndoTexts.h"

SpeakerUndoToastModifier::SpeakerUndoToastModifier(TimerSource& timers, Announcer* announcer,
                                                   std::function<void(const SpeakerEditUndo&)> onUndo,
                                                   QObject* parent)
    : QObject(parent), m_timers(timers), m_announcer(announcer), m_onUndo(std::move(onUndo)) {}

SpeakerUndoToastModifier::~SpeakerUndoToastModifier() = default;

void SpeakerUndoToastModifier::setUndo(std::optional<SpeakerEditUndo> undo) {
    const bool newRecord = undo && (!m_undo || m_undo->id != undo->id);
    if (undo == m_undo)
        return;
    m_undo = std::move(undo);
    Q_EMIT undoChanged();
    // The same id with other content refreshes the views, but is not spoken again and keeps its
    // running time.
    if (!newRecord)
        return;
    if (m_announcer)
        announceForVoiceOver(*m_announcer, m_undo->announcement(), AnnouncementPriority::high);
    const bool reader = m_announcer && m_announcer->isScreenReaderRunning();
    const QUuid id = m_undo->id;
    m_expiry = m_timers.singleShot(reader ? kShownForScreenReader : kShownFor, this, [this, id] { expire(id); });
}

// Clearing a record leaves its timer running, so this can fire when nothing is held; the id check
// then does nothing.
void SpeakerUndoToastModifier::expire(const QUuid& id) {
    if (m_undo && m_undo->id == id)
        setUndo(std::nullopt);
}

void SpeakerUndoToastModifier::setDismissWhen(bool dismiss) {
    if (dismiss == m_dismissWhen)
        return;
    m_dismissWhen = dismiss;
    if (dismiss)
        setUndo(std::nullopt);
}

QString SpeakerUndoToastModifier::recordId() const {
    return m_undo ? m_undo->id.toString(QUuid::WithoutBraces) : QString();
}

QString SpeakerUndoToastModifier::message() const {
    return m_undo ? m_undo->toastMessage() : QString();
}

QString SpeakerUndoToastModifier::actionTitle() const {
    return SpeakerUndoTexts::kUndo.text();
}

void SpeakerUndoToastModifier::triggerUndo() {
    if (!m_undo)
        return;
    // Copied because setUndo empties m_undo. With the clearing done first, a new record set from
    // inside m_onUndo is not wiped afterwards.
    const SpeakerEditUndo shownRecord = *m_undo;
    setUndo(std::nullopt);
    if (m_onUndo)
        m_onUndo(shownRecord);
}
