/*
 * Decides which changes of the app state are spoken. The handlers connected in observe capture the
 * values at the moment of a change and queue the announcing method, so those methods run later, in
 * the order of the changes. A transcription that ended waits once more, on a timer, before its
 * outcome is read. The batch set by announceImportStarted is shared by both paths: while it is
 * set, successful transcriptions are spoken as progress counts, and translations that start or end
 * are marked to stay silent.
 */
#include "ui/design/VoiceOverStateAnnouncer.h"

#include "state/TranslationFailureText.h"
#include "state/VirevidState.h"
#include "library/record/Message.h"
#include "library/record/MessageStatus.h"
#include "text/TextCharacters.h"
#include "ui/design/AccessibilityLabels.h"
#include "ui/design/AccessibilityTexts.h"
#include "ui/design/VoiceOverAnnouncements.h"
#include "state/recording/RecordingState.h"
#include "state/textservices/TextServicesState.h"

#include <QMetaObject>

#include <algorithm>

VoiceOverStateAnnouncer::VoiceOverStateAnnouncer(Announcer& announcer, TimerSource& timers, QObject* parent)
    : QObject(parent), m_announcer(announcer), m_timers(timers) {}

VoiceOverStateAnnouncer::~VoiceOverStateAnnouncer() = default;

// The id is kept beside the weak pointer so that two entries can still be compared after a note is
// gone.
std::optional<VoiceOverStateAnnouncer::WeakMessage>
VoiceOverStateAnnouncer::weakMessage(const std::shared_ptr<Message>& note) {
    if (!note)
        return std::nullopt;
    return WeakMessage{note->id(), note};
}

void VoiceOverStateAnnouncer::observe(VirevidState& state) {
    // The QPointer clears itself when the state is destroyed, so a later call can then bind to a
    // new one.
    if (m_virevidState)
        return;
    m_virevidState = &state;

    // Each change is handled on a later turn of the event loop, as a
    // subscription on the main run loop would be: by then the work that
    // made the change (setting the recording's source, the note's final
    // status) has finished. What a change carries is taken when it happens.

    // The recording flag as it is now is no news; only real changes are.
    m_lastIsRecording = state.isRecording();
    connect(&state, &VirevidState::isRecordingChanged, this, [this] {
        if (!m_virevidState)
            return;
        const bool isRecording = m_virevidState->isRecording();
        if (isRecording == m_lastIsRecording)
            return;
        m_lastIsRecording = isRecording;
        // The flag is captured by value: a quick start and stop gives both announcements, not the
        // final value twice.
        QMetaObject::invokeMethod(
            this, [this, isRecording] { announceRecordingStateChange(isRecording); }, Qt::QueuedConnection);
    });

    // The note transcribing now is the predecessor of the first change.
    m_lastTranscribingMessage = weakMessage(state.currentTranscribingMessage());
    connect(&state, &VirevidState::currentTranscribingMessageChanged, this, [this] {
        if (!m_virevidState)
            return;
        // Taken before the new value is stored, so changes from note A to B to none arrive as the
        // pairs (A, B) and (B, none).
        std::optional<WeakMessage> previous = std::move(m_lastTranscribingMessage);
        m_lastTranscribingMessage = weakMessage(m_virevidState->currentTranscribingMessage());
        QMetaObject::invokeMethod(
            this,
            [this, previous = std::move(previous), current = m_lastTranscribingMessage] {
                handleTranscribingMessageChange(previous, current);
            },
            Qt::QueuedConnection);
    });

    // The translation running now is delivered too: it is the attempt to track.
    m_lastPendingTranslationMessageId = state.pendingTranslationMessageId();
    const std::optional<QUuid> translatingNow = m_lastPendingTranslationMessageId;
    // If no translation is running at the first binding, the queued call finds none tracked either
    // and does nothing.
    QMetaObject::invokeMethod(
        this, [this, translatingNow] { announceTranslationReady(translatingNow); }, Qt::QueuedConnection);
    connect(&state, &VirevidState::pendingTranslationMessageIdChanged, this, [this] {
        if (!m_virevidState)
            return;
        const std::optional<QUuid> translating = m_virevidState->pendingTranslationMessageId();
        if (translating == m_lastPendingTranslationMessageId)
            return;
        m_lastPendingTranslationMessageId = translating;
        QMetaObject::invokeMethod(
            this, [this, translating] { announceTranslationReady(translating); }, Qt::QueuedConnection);
    });
}

void VoiceOverStateAnnouncer::announceImportStarted(int fileCount) {
    // A single file is not a batch: an earlier batch is dropped, the note's outcome is spoken in
    // the ordinary way, and announceImportFinished then says nothing.
    if (fileCount <= 1) {
        m_batch.reset();
        return;
    }
    m_batch = Batch{fileCount, 0};
    announce(kImportStartedAnnouncement.text(fileCount), AnnouncementPriority::high);
}

void VoiceOverStateAnnouncer::announceImportFinished() {
    if (!m_batch)
        return;
    // An outcome still waiting on its delay is spoken as an ordinary one once the batch is gone.
    m_batch.reset();
    announce(kImportFinishedAnnouncement.text(), AnnouncementPriority::high);
}

void VoiceOverStateAnnouncer::announceRecordingStateChange(bool isRecording) {
    // Dictations recorded while the trigger key is held are not announced.
    if (m_virevidState && m_virevidState->recording().currentRecordingSourceType == MessageSourceType::fnQuick)
        return;
    announce(isRecording ? kRecordingStartedAnnouncement.text() : kRecordingStoppedAnnouncement.text(),
             AnnouncementPriority::high);
}

void VoiceOverStateAnnouncer::handleTranscribingMessageChange(const std::optional<WeakMessage>& previous,
                                                              const std::optional<WeakMessage>& current) {
    // Without a predecessor a transcription has only started; the outcome belongs to the note that
    // stopped being current.
    if (!previous)
        return;
    // A repeated notification for the same note does not mean that it ended.
    if (current && current->id == previous->id)
        return;
    // The timer's closure holds this strong reference, so the note lives through the delay. If it
    // is gone already, the null pointer makes the outcome silent.
    std::shared_ptr<Message> note = previous->message.lock();
    m_outcomeTimers.start(m_timers, kTranscriptionOutcomeDelay, this,
                          [this, note] { announceTranscriptionOutcome(note); });
}

void VoiceOverStateAnnouncer::announceTranscriptionOutcome(const std::shared_ptr<Message>& note) {
    // A note sent to the Recycle Bin meanwhile is no longer news.
    if (!note || note->isDeleted())
        return;
    const MessageTranscriptionStatus status = resolvedTranscriptionStatus(*note);
    // A dictation of this kind is silent only when it succeeds; its failure or lack of speech is
    // still spoken. Returning here also leaves it out of the batch count.
    if (note->sourceType() == MessageSourceType::fnQuick && status == MessageTranscriptionStatus::normal)
        return;
    std::optional<QString> text =
        transcriptionOutcomeText(status, resolvedTranscriptionFailureDetail(*note), hasSpeakableText(*note));
    if (m_batch) {
        // Failed and speechless notes count too: if the first of three fails, the second, a
        // success, is spoken as 2 of 3. Any transcription that ends meanwhile counts, so the cap
        // keeps the number within the batch.
        m_batch->done = std::min(m_batch->done + 1, m_batch->total);
        // Replaces the ordinary text, even with none: in a batch of six, successes are silent
        // while failures keep their own text.
        if (status == MessageTranscriptionStatus::normal)
            text = importProgressText(m_batch->done, m_batch->total);
    }
    if (text)
        announce(*text, AnnouncementPriority::high);
}

// The end of an attempt is inferred from the id changing, so one call may both close the tracked
// attempt and open the next.
void VoiceOverStateAnnouncer::announceTranslationReady(const std::optional<QUuid>& translatingMessageId) {
    if (!m_virevidState)
        return;
    const bool batchIsSet = m_batch.has_value();
    std::optional<Attempt>& running = m_translationAttempts.running;
    const std::optional<QUuid> trackedId = running ? std::optional<QUuid>(running->id) : std::nullopt;
    if (translatingMessageId == trackedId)
        return;

    // A copy, because running is a reference to the tracker's member and is overwritten below.
    std::optional<Attempt> ended = running;
    // Catches an attempt that began before the import but ended during it.
    if (batchIsSet && ended)
        ended->inImportBatch = true;
    if (translatingMessageId) {
        const std::shared_ptr<Message> translated = findMessage(*translatingMessageId);
        // The text is remembered now so that the end of the attempt can tell a new translation
        // from an old one.
        running = Attempt{*translatingMessageId, translated ? translated->translatedText() : std::nullopt, batchIsSet};
    } else {
        running.reset();
    }
    if (!ended)
        return;

    const std::shared_ptr<Message> note = findMessage(ended->id);
    if (!note || note->isDeleted())
        return;
    // Tested only after the tracker has moved on, so a batch silences the outcome without losing
    // track of the running attempt.
    if (ended->inImportBatch)
        return;
    // Failure is checked before the text, since the note may still hold an earlier translation.
    if (const std::optional<TranslationFailureKind> failure = m_virevidState->textServices().effectiveTranslationFailure(*note)) {
        announce(translationFailureKindMessage(*failure), AnnouncementPriority::medium);
        return;
    }
    // An attempt that left the translation as it was is not announced.
    const std::optional<QString>& now = note->translatedText();
    // From none to "Hallo" is spoken; a repeat that yields "Hallo" again, or a blank result, is
    // not.
    if (now && !trimmedWhitespace(*now).isEmpty() && (!ended->before || *now != *ended->before))
        announce(kTranslationReadyAnnouncement.text(), AnnouncementPriority::medium);
}

std::shared_ptr<Message> VoiceOverStateAnnouncer::findMessage(const QUuid& id) const {
    if (!m_virevidState)
        return nullptr;
    const QList<std::shared_ptr<Message>>& notes = m_virevidState->messages();
    const auto found = std::find_if(notes.cbegin(), notes.cend(),
                                    [&](const std::shared_ptr<Message>& note) { return note->id() == id; });
    return found == notes.cend() ? nullptr : *found;
}

void VoiceOverStateAnnouncer::announce(const QString& text, AnnouncementPriority priority) {
    announceForVoiceOver(m_announcer, text, priority);
}
