/*
 * Builds the list of actions a screen reader offers on a note card, and the label it reads. The
 * list follows the card's state at the time of the call: opening, playback, sentence seeks and
 * stop come first, then one helper adds recovery, copy, translation and export, and delete closes
 * it. Conditions are tested while building, so an action that does not apply is missing rather
 * than disabled. Each action reaches the card through one wrapper, which ties it to the card's
 * life.
 */
#include "ui/notecard/NoteCardAccessibilityActions.h"

#include "state/VirevidState.h"
#include "state/TranslationFailureText.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/status/MessageTranscriptionStatus.h"
#include "library/record/MessageVideo.h"
#include "library/record/MessageStatus.h"
#include "platform/accessibility/Announcer.h"
#include "ui/design/AccessibilityLabels.h"
#include "ui/design/VoiceOverAnnouncements.h"
#include "ui/notecard/NoteCardActionTexts.h"
#include "ui/notecard/NoteCardCommand.h"
#include "ui/notecard/NoteCardControlTexts.h"
#include "ui/notecard/NoteCardMenuTexts.h"
#include "ui/notecard/NoteCardNotices.h"
#include "ui/notecard/NoteCardStatusTexts.h"
#include "ui/notecard/NoteCardViewModel.h"
#include "state/import/MediaImportState.h"
#include "state/textservices/TextServicesState.h"


using namespace Qt::Literals::StringLiterals;
using namespace NoteCardMenuTexts;

namespace {

template <typename Action>
CardAccessibilityAction onCard(QString id, QString name, NoteCardViewModel& card, Action action) {
    // The action is handed the card when it runs and should not capture it by reference itself,
    // since the list can outlive the card.
    return {std::move(id), std::move(name), whileCardLives(card, action)};
}

// The copy has started (the timed copy may still wait for its timestamps);
// the reader hears at once that it was done.
template <typename Copy>
CardAccessibilityAction copyAction(QString id, const LocalizedText& name, NoteCardViewModel& card,
                                   Announcer& announcer, Copy copy) {
    // `copy` is captured by value, since the parameter is gone once this function has returned.
    return onCard(std::move(id), name.text(), card, [&announcer, copy](NoteCardViewModel& c) {
        copy(c);
        announceForVoiceOver(announcer, NoteCardActionTexts::kCopied.text(), AnnouncementPriority::high);
    });
}

void appendRecoveryAndNoteActions(QList<CardAccessibilityAction>& actions, NoteCardViewModel& card,
                                  const VirevidState& state, Announcer& announcer) {
    // Needs a card that has a message; the pointer is not tested.
    const Message& note = *card.message();
    const QString retry = NoteCardStatusTexts::kRetry.text();
    // An action the screen reader offers must work: one whose part does not
    // exist here is left out rather than offered to do nothing.
    if (isAudioImportInterruptedOrFailed(note)) {
        if (hasRecoverableImportMedia(note) && state.mediaImport().retryAudioImport)
            actions.append(onCard(u"retry"_s, retry, card, [](NoteCardViewModel& c) { c.retryAudioImport(); }));
        // Returns even when no retry was added: a note whose audio import failed gets no copy,
        // translate or export action. The early returns also keep the id "retry" unique, as at
        // most one of the three places that use it is reached.
        return;
    }
    if (hasVideoImportProblem(note)) {
        if (canRetryVideoImport(note))
            actions.append(onCard(u"retry"_s, retry, card, [](NoteCardViewModel& c) { c.retryVideoImport(); }));
        else if (isVideoImportUnrecoverable(note) && state.mediaImport().replaceUnavailableVideo)
            actions.append(onCard(u"replace-video"_s, NoteCardActionTexts::kChooseAnotherVideo.text(), card,
                                  [](NoteCardViewModel& c) { c.chooseAnotherVideo(); }));
        return;
    }
    // A card at work gets nothing from here on; its Stop action comes from the caller.
    if (card.isCardWorking())
        return;

    const bool meeting = note.sourceType() == MessageSourceType::meeting;
    if (card.canRetryTranscription()) {
        // A meeting note's retry is the disabled Retry button's: blocked
        // while a meeting runs, or where meetings cannot be re-transcribed.
        if (!meeting || !card.isRetryButtonDisabled())
            actions.append(onCard(u"retry"_s, retry, card, [](NoteCardViewModel& c) { c.retryTranscription(); }));
    } else if (card.isStalePlaceholder() && !meeting && !state.isTranscribing()) {
        // Reached only when the card cannot retry, so "retry" and "retranscribe" are not offered
        // together. The state's own flag is tested as well, so nothing is offered while a
        // transcription is running.
        actions.append(onCard(u"retranscribe"_s, kReTranscribeHelp.text(), card,
                              [](NoteCardViewModel& c) { c.confirmReTranscription(); }));
    }

    const bool normal = resolvedTranscriptionStatus(note) == MessageTranscriptionStatus::normal;
    const bool hasAudio = card.audioFileExists();
    if (normal && hasSpeakableText(note))
        actions.append(copyAction(u"copy"_s, NoteCardActionTexts::kCopyText, card, announcer,
                                  [](NoteCardViewModel& c) { c.copyDisplayedText(); }));
    // Differs from the plain copy: it needs the audio file and a final transcript, while speakable
    // text is not asked for.
    if (normal && hasAudio && !lacksFinalTranscript(note))
        actions.append(copyAction(u"copy-timestamps"_s, NoteCardActionTexts::kCopyWithTimestamps, card, announcer,
                                  [](NoteCardViewModel& c) { c.copyWithTimestamps(); }));
    // The screen reader's Retry of a failed translation, where trying again
    // can help.
    if (const std::optional<TranslationFailureKind> failure = state.textServices().effectiveTranslationFailure(note);
        state.textServices().translateWithSavedTarget && failure && translationFailureOffersRetry(*failure))
        actions.append(onCard(u"translate"_s, NoteCardActionTexts::kTranslate.text(), card,
                              [](NoteCardViewModel& c) { c.translateNote(); }));
    if (hasAudio)
        actions.append(onCard(u"export-audio"_s, NoteCardActionTexts::kExportAudio.text(), card,
                              [](NoteCardViewModel& c) { c.exportNoteAudio(); }));
}

} // namespace

QList<CardAccessibilityAction> cardAccessibilityActions(NoteCardViewModel& card, const VirevidState& state,
                                                        Announcer& announcer) {
    QList<CardAccessibilityAction> actions;
    if (card.isEditing())
        return actions;
    const Message& note = *card.message();
    // Blocks the open action even if the card has final text; the helper below tests the same two
    // conditions before its own actions.
    const bool importProblem = isAudioImportInterruptedOrFailed(note) || hasVideoImportProblem(note);

    if (card.hasFinalText() && !card.isCardWorking() && !importProblem)
        actions.append(onCard(u"open"_s, NoteCardControlTexts::kViewFullTranscript.text(), card,
                              [](NoteCardViewModel& c) { c.openDetail(); }));
    if (card.audioFileExists() && !card.isLoadingAudio()) {
        // A paused card can still count as playing, so both flags are needed to name the action:
        // playing and paused together give the Play name.
        const bool playing = card.isPlaying() && !card.isAudioPaused();
        actions.append(onCard(u"play"_s, (playing ? kPausePlayback : kPlayPlayback).text(), card,
                              [](NoteCardViewModel& c) { c.togglePlayback(); }));
    }
    const QList<SentencePlaybackAction> sentences = card.sentencePlaybackActions();
    for (const SentencePlaybackAction& sentence : sentences) {
        const double start = sentence.startTime;
        // The position keeps the ids apart, so position 3 gives "seek-3". The start time is copied
        // because the sentence list is local to this call.
        actions.append(onCard(u"seek-%1"_s.arg(sentence.position), sentence.name, card,
                              [start](NoteCardViewModel& c) { c.playFromTimestamp(start); }));
    }
    if (card.isCardWorking() && card.canStopTranscription())
        actions.append(onCard(u"stop"_s, NoteCardControlTexts::kStopTranscription.text(), card,
                              [](NoteCardViewModel& c) { c.stop(); }));
    appendRecoveryAndNoteActions(actions, card, state, announcer);
    // Added without a condition, so the list of a card that is not editing is not empty.
    actions.append(onCard(u"delete"_s, NoteCardActionTexts::kDelete.text(), card,
                          [](NoteCardViewModel& c) { c.confirmDelete(); }));
    return actions;
}

QString cardAccessibilityLabel(NoteCardViewModel& card) {
    if (card.isEditing())
        return NoteCardActionTexts::kEditTranscription.text();
    const Message& note = *card.message();
    // A working card is labelled without its title, even if the note has one; the status name is
    // passed either way.
    const std::optional<QString> title = card.isCardWorking() ? std::nullopt : note.title();
    std::optional<double> duration;
    // Without the file the duration stays absent, even if the note has one cached. With it, the
    // cached duration is preferred to the card's own.
    if (card.audioFileExists())
        duration = note.cachedAudioDuration().value_or(card.audioDuration());
    return noteAccessibilityLabel(title, cardStatusName(card), note.timestamp(), duration);
}
