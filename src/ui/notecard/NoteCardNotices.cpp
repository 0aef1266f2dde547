/*
 * Works out what a note card tells the user about its note: the one situation it is in, the texts
 * and buttons of its notices, and the value a screen reader speaks. cardNoticeKind makes the
 * choice, and the status name and the spoken value switch on its result, while the import notices
 * test the note themselves in the same order, audio before video. Buttons come from one helper and
 * carry their action as a call bound to the card. Nothing is kept between calls, and a card whose
 * message is read here must have one, since the pointer is dereferenced directly.
 */
#include "ui/notecard/NoteCardNotices.h"

#include "state/TranslationFailureText.h"
#include "state/VirevidState.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/status/MessageTranscriptionStatus.h"
#include "library/record/MessageVideo.h"
#include "library/status/FailureDetailSanitizer.h"
#include "library/record/MessageStatus.h"
#include "ui/design/AccessibilityLabels.h"
#include "ui/design/RestartAppTexts.h"
#include "ui/notecard/NoteCardActionTexts.h"
#include "ui/notecard/NoteCardCommand.h"
#include "ui/notecard/NoteCardMenuTexts.h"
#include "ui/notecard/NoteCardStatusTexts.h"
#include "ui/detail/paragraphs/TranscriptParagraphSplit.h"
#include "ui/notecard/NoteCardViewModel.h"
#include "state/import/MediaImportState.h"
#include "state/textservices/TextServicesState.h"


using namespace Qt::Literals::StringLiterals;
using namespace NoteCardMenuTexts;

namespace {

// Bounds the streamed, stored and displayed transcript texts that go into the spoken value, so a
// long note does not become an endless utterance.
constexpr int kPreviewLimit = 1000;

QString preview(const QString& text) {
    return truncatedPreviewText(text, kPreviewLimit);
}

// Asks for the resolved status, and matches only a failure: a note with another abnormal status,
// such as one without speech, is not failed here.
bool isFailed(const Message& note) {
    return resolvedTranscriptionStatus(note) == MessageTranscriptionStatus::failed;
}

std::function<void()> onCard(NoteCardViewModel& card, void (NoteCardViewModel::*action)()) {
    return whileCardLives(card, action);
}

// An unavailable button stays visible but disabled. `unavailableHelp` is read only in that case,
// so an available button leaves here with an empty help text, which importRecoveryActionRow relies
// on to tell the two apart.
NoteCardButton recoveryButton(QString id, QString symbol, const LocalizedText& label, bool available,
                              const LocalizedText* unavailableHelp, std::function<void()> perform) {
    NoteCardButton button;
    button.id = std::move(id);
    button.symbol = std::move(symbol);
    button.label = label.text();
    button.disabled = !available;
    if (!available && unavailableHelp)
        button.help = unavailableHelp->text();
    button.perform = std::move(perform);
    return button;
}

// Passes no help text because the button is built as available; only the destructive mark has to
// be added afterwards.
NoteCardButton deleteButton(NoteCardViewModel& card) {
    NoteCardButton button = recoveryButton(u"delete"_s, u"trash"_s, NoteCardActionTexts::kDelete, true, nullptr,
                                           onCard(card, &NoteCardViewModel::confirmDelete));
    button.destructive = true;
    return button;
}

ImportRecoveryNotice recoveryNotice(NoteCardViewModel& card, const VirevidState& state, QString icon, QString title,
                                    QString detail) {
    return {std::move(icon), std::move(title), std::move(detail), importRecoveryButtons(card, state)};
}

} // namespace

// The tests run from strongest to weakest and the first match wins, so moving one changes what the
// card shows. A note with both an audio and a video import problem counts as an audio problem;
// importRecoveryButtons and videoImportRecoveryNotice keep the same order and must change together
// with this one.
CardNoticeKind cardNoticeKind(NoteCardViewModel& card) {
    const Message& note = *card.message();
    if (isAudioImportInterruptedOrFailed(note))
        return CardNoticeKind::audioImportProblem;
    if (hasVideoImportProblem(note))
        return CardNoticeKind::videoImportProblem;
    const MessageTranscriptionStatus status = resolvedTranscriptionStatus(note);
    // Audible playback of a finished text keeps the card ready even while the card is working, so
    // the transcript stays in view. Pausing ends the exception: a working card that is paused
    // falls through to `working` below.
    if (card.isPlaying() && !card.isAudioPaused() && card.audioFileExists() && !note.text().isEmpty() &&
        status == MessageTranscriptionStatus::normal && !card.isStalePlaceholder())
        return CardNoticeKind::ready;
    if (card.isCardWorking())
        return CardNoticeKind::working;
    // Tested after the work check, so a failed note that is being transcribed again shows as
    // working and not as failed.
    if (status != MessageTranscriptionStatus::normal)
        return CardNoticeKind::failedOrNoSpeech;
    // Reached only with a normal status, as the line above has taken the others.
    if (card.isStalePlaceholder())
        return CardNoticeKind::interrupted;
    if (note.isPolishing())
        return CardNoticeKind::polishing;
    return CardNoticeKind::ready;
}

// The import and failure cases reuse the titles of the visible notices, so what is heard matches
// what is seen.
std::optional<QString> cardStatusName(NoteCardViewModel& card) {
    const Message& note = *card.message();
    switch (cardNoticeKind(card)) {
    case CardNoticeKind::audioImportProblem:
        return audioImportTitle(note);
    case CardNoticeKind::videoImportProblem:
        return videoImportTitle(note);
    case CardNoticeKind::working:
        return kNoteTranscribing.text();
    case CardNoticeKind::failedOrNoSpeech:
        return card.statusHeadline();
    case CardNoticeKind::interrupted:
        return kTranscriptionError.text();
    case CardNoticeKind::polishing:
        return kPolishProcessing.text();
    case CardNoticeKind::ready:
        break;
    }
    return std::nullopt;
}

QString cardAccessibilityValue(NoteCardViewModel& card, const VirevidState& state) {
    const Message& note = *card.message();
    QStringList parts;
    // Drops absent and empty parts, so the joined value has no blank lines and the cases below can
    // pass optional texts without checking them.
    const auto add = [&parts](const std::optional<QString>& part) {
        if (part && !part->isEmpty())
            parts.append(*part);
    };
    switch (cardNoticeKind(card)) {
    case CardNoticeKind::audioImportProblem:
        add(audioImportDetail(note));
        break;
    case CardNoticeKind::videoImportProblem:
        add(videoImportDetail(note));
        break;
    case CardNoticeKind::working:
        // The live text belongs to the app-wide state, not to the card, so the id must match;
        // otherwise a second working card would speak another note's words. A finished stream
        // falls back to the note's own text once that is final, and a working card with neither
        // adds nothing.
        if (state.isStreamingTranscription() && state.streamingMessageId() == note.id())
            add(preview(state.streamingAccumulatedText()));
        else if (card.observed().isCompletedStreamingPreview && !lacksFinalTranscript(note))
            add(preview(note.text()));
        break;
    case CardNoticeKind::failedOrNoSpeech:
        add(card.statusFailureDetail());
        add(note.transientRetryNotice());
        break;
    case CardNoticeKind::interrupted:
        add(note.transientRetryNotice());
        break;
    case CardNoticeKind::polishing:
        add(preview(note.text()));
        break;
    case CardNoticeKind::ready: {
        add(preview(card.displayedText()));
        add(card.statusRetryNotice());
        // A ready card can still be working, because playback outranks work in cardNoticeKind. The
        // translation and its failure are held back then, and only the transcript and the retry
        // notice are spoken.
        const bool working = card.isCardWorking();
        if (!working && !card.prefersDetailPage() && note.translatedText() && !note.translatedText()->isEmpty())
            add(splitTranscriptParagraphs(note.translatedText()).join(u'\n'));
        if (!working) {
            if (const std::optional<TranslationFailureKind> failure = state.textServices().effectiveTranslationFailure(note))
                add(translationFailureKindMessage(*failure));
        }
        break;
    }
    }
    return parts.join(u'\n');
}

QString audioImportTitle(const Message& note) {
    return hasRecoverableImportMedia(note) ? kAudioImportIncompleteTitle.text() : kAudioImportFailedTitle.text();
}

// Tries three sources in turn. The failure detail counts only while the status is failed, and the
// receipt's error only if sanitizing leaves something to show. For example, an interrupted import
// whose error is rejected by the sanitizer ends at the guidance text, chosen by whether its media
// can be recovered.
QString audioImportDetail(const Message& note) {
    if (isFailed(note)) {
        if (const std::optional<QString> detail = resolvedTranscriptionFailureDetail(note))
            return *detail;
    }
    const std::optional<AudioImportTransactionReceipt>& receipt = note.audioImportTransaction();
    if (receipt && receipt->errorDescription) {
        if (const std::optional<QString> detail = sanitizedFailureDetail(*receipt->errorDescription))
            return *detail;
    }
    return hasRecoverableImportMedia(note) ? kAudioImportIncompleteDetail.text() : kAudioImportMediaUnavailable.text();
}

// Only the explicit failed state is called a failure; any other recovery state of a problem import
// reads as incomplete.
QString videoImportTitle(const Message& note) {
    return note.videoImportRecoveryState() == VideoImportRecoveryState::failed
               ? NoteCardActionTexts::kVideoImportFailedTitle.text()
               : kVideoImportIncompleteTitle.text();
}

QString videoImportDetail(const Message& note) {
    // Trimming makes a message of nothing but whitespace count as absent, so the guidance appears
    // instead of a blank detail.
    const QString message = note.videoImportErrorMessage().value_or(QString()).trimmed();
    if (!message.isEmpty())
        return message;
    return canRetryVideoImport(note) ? kVideoImportIncompleteDetail.text() : kVideoImportSourceUnavailable.text();
}

// Delete closes the list for either kind of problem and may be its only entry: an audio import
// without recoverable media, or a video that can neither be retried nor counts as unrecoverable,
// yields just that one. An audio import with media but no retry handler set yields a disabled
// Retry with its help text, then Delete.
QList<NoteCardButton> importRecoveryButtons(NoteCardViewModel& card, const VirevidState& state) {
    const Message& note = *card.message();
    QList<NoteCardButton> buttons;
    if (isAudioImportInterruptedOrFailed(note)) {
        if (hasRecoverableImportMedia(note))
            buttons.append(recoveryButton(u"retry"_s, u"arrow.clockwise"_s, NoteCardStatusTexts::kRetry,
                                          static_cast<bool>(state.mediaImport().retryAudioImport), &kRetryImportUnavailable,
                                          onCard(card, &NoteCardViewModel::retryAudioImport)));
    } else if (hasVideoImportProblem(note)) {
        if (canRetryVideoImport(note))
            buttons.append(recoveryButton(u"retry"_s, u"arrow.clockwise"_s, NoteCardStatusTexts::kRetry, true,
                                          nullptr, onCard(card, &NoteCardViewModel::retryVideoImport)));
        else if (isVideoImportUnrecoverable(note))
            buttons.append(recoveryButton(u"replace-video"_s, u"folder"_s, NoteCardActionTexts::kChooseAnotherVideo,
                                          static_cast<bool>(state.mediaImport().replaceUnavailableVideo),
                                          &kChooseAnotherVideoUnavailable,
                                          onCard(card, &NoteCardViewModel::chooseAnotherVideo)));
    } else {
        // Returns before Delete is appended, so a note without an import problem gets no button at
        // all.
        return buttons;
    }
    buttons.append(deleteButton(card));
    return buttons;
}

std::optional<ImportRecoveryNotice> audioImportRecoveryNotice(NoteCardViewModel& card, const VirevidState& state) {
    const Message& note = *card.message();
    if (!isAudioImportInterruptedOrFailed(note))
        return std::nullopt;
    return recoveryNotice(card, state,
                          hasRecoverableImportMedia(note) ? u"exclamationmark.triangle.fill"_s
                                                          : u"waveform.badge.exclamationmark"_s,
                          audioImportTitle(note), audioImportDetail(note));
}

std::optional<ImportRecoveryNotice> videoImportRecoveryNotice(NoteCardViewModel& card, const VirevidState& state) {
    const Message& note = *card.message();
    // Gives way to an audio problem, so at most one of the two import notices exists for a note.
    if (isAudioImportInterruptedOrFailed(note) || !hasVideoImportProblem(note))
        return std::nullopt;
    return recoveryNotice(card, state, canRetryVideoImport(note) ? u"exclamationmark.triangle.fill"_s : u"film"_s,
                          videoImportTitle(note), videoImportDetail(note));
}

// Starts from the notice's own buttons, so ids, order and actions are the same in both places.
QList<NoteCardButton> importRecoveryActionRow(NoteCardViewModel& card, const VirevidState& state) {
    QList<NoteCardButton> row = importRecoveryButtons(card, state);
    for (NoteCardButton& button : row) {
        // The label must be copied before it is cleared, or the icon would have no name left. An
        // enabled Retry gets "Retry" as its help, while a disabled one keeps the text that
        // explains why.
        if (button.help.isEmpty())
            button.help = button.label;
        button.label.clear();
    }
    return row;
}

TranscriptionErrorNotice transcriptionErrorNotice(const Message& note) {
    return {kTranscriptionError.text(), note.transientRetryNotice()};
}

PolishingNotice polishingNotice(const Message& note) {
    return {u"sparkles"_s, kPolishProcessing.text(), note.text()};
}

// The offer is withdrawn while the user edits, records or transcribes, or while a meeting blocks
// switching models.
bool showsAppleSpeechRestartButton(NoteCardViewModel& card) {
    const MessageBubbleObservedState& observed = card.observed();
    return !card.isEditing() && observed.offersAppleSpeechRestart && !observed.isRecording &&
           !observed.isTranscribing && !observed.meetingBlocksModelSwitching;
}

// Two conditions act differently: the rule above decides whether the button exists, while an unset
// `relaunchApp` leaves it in place but disabled, with a help text.
std::optional<NoteCardButton> appleSpeechRestartButton(NoteCardViewModel& card, const VirevidState& state) {
    if (!showsAppleSpeechRestartButton(card))
        return std::nullopt;
    return recoveryButton(u"restart"_s, u"arrow.clockwise"_s, RestartAppTexts::kRestartApp,
                          static_cast<bool>(state.relaunchApp), &kRestartUnavailable,
                          onCard(card, &NoteCardViewModel::requestAppRestart));
}
