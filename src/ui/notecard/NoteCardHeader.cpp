/*
 * Works out what a card's top row and title line show, from the card, its note and the app-wide
 * state. Nothing is cached here, so each result holds only for the moment of the call.
 * inlineEditControls is the central step: it picks one layout through cardToolbarLayout and then
 * fills in only the parts of CardToolbar that this layout uses. Buttons carry a callback bound to
 * a method of the card, so a click goes straight to the view model.
 */
#include "ui/notecard/NoteCardHeader.h"

#include "state/VirevidState.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/status/MessageTranscriptionStatus.h"
#include "library/record/MessageVideo.h"
#include "library/record/MessageStatus.h"
#include "text/StatusPlaceholderTexts.h"
#include "ui/notecard/NoteCardActionTexts.h"
#include "ui/notecard/NoteCardCommand.h"
#include "ui/notecard/NoteCardControlTexts.h"
#include "ui/notecard/NoteCardMenuTexts.h"
#include "ui/notecard/NoteCardStatusTexts.h"
#include "ui/notecard/NoteCardViewModel.h"


using namespace Qt::Literals::StringLiterals;
using namespace NoteCardMenuTexts;

namespace {

// Builds an enabled button with no label: the help text is all the wording it has. That text is
// resolved here, once, so a button keeps it until the row is built again.
NoteCardButton iconButton(QString id, QString symbol, const LocalizedText& help, NoteCardViewModel& card,
                          void (NoteCardViewModel::*perform)()) {
    NoteCardButton button;
    button.id = std::move(id);
    button.symbol = std::move(symbol);
    button.help = help.text();
    button.perform = whileCardLives(card, perform);
    return button;
}

// A placeholder nothing works on any more, which only re-transcription or
// deletion can clear. Meeting notes are re-transcribed from their tracks and
// never get this row; "Extracting audio..." belongs to the video import.
bool showsStalePlaceholderLayout(NoteCardViewModel& card, const VirevidState& state) {
    const Message& note = *card.message();
    // The note's text itself is what marks a placeholder; no separate flag is consulted.
    const bool placeholder =
        transcribingPlaceholderTexts().contains(note.text()) || processingAudioPlaceholderTexts().contains(note.text());
    // Any running transcription, even of another note, holds this layout back, and so does a
    // possible retry, which gives the note its own Retry button.
    return placeholder && !state.isTranscribing() && note.sourceType() != MessageSourceType::meeting &&
           !card.canRetryTranscription();
}

} // namespace

CardHeaderForm cardHeaderForm(NoteCardViewModel& card) {
    return card.isCardWorking() ? CardHeaderForm::working : CardHeaderForm::card;
}

// Needs both conditions: a working card whose work cannot be stopped gets no button.
std::optional<NoteCardButton> workingHeaderStopButton(NoteCardViewModel& card) {
    if (!card.isCardWorking() || !card.canStopTranscription())
        return std::nullopt;
    return iconButton(u"stop"_s, u"stop.fill"_s, NoteCardControlTexts::kStopTranscription, card,
                      &NoteCardViewModel::stop);
}

// The copied feedback counts too, so the badge stays visible after the pointer has left the card.
bool showsHeaderButtonRow(NoteCardViewModel& card) {
    return !card.isCardWorking() && (card.isHovered() || card.isEditing() || card.isCopyIconFilled());
}

std::optional<NoteCardButton> headerRetryButton(NoteCardViewModel& card) {
    if (card.isCardWorking() || !card.canRetryTranscription())
        return std::nullopt;
    NoteCardButton button =
        iconButton(u"retry"_s, u"arrow.clockwise"_s, NoteCardStatusTexts::kRetry, card, &NoteCardViewModel::retry);
    // Replaces the general Retry text set by iconButton with the card's own explanation.
    button.help = card.retryHelpText();
    button.disabled = card.isRetryButtonDisabled();
    return button;
}

// The order of the tests is the priority. A note with a failed import that is being edited gets
// Save and Cancel, not the recovery row, because editing is tested first.
CardToolbarLayout cardToolbarLayout(NoteCardViewModel& card, const VirevidState& state) {
    const Message& note = *card.message();
    if (card.isEditing())
        return CardToolbarLayout::editControls;
    if (isAudioImportInterruptedOrFailed(note) || hasVideoImportProblem(note))
        return CardToolbarLayout::importRecovery;
    if (showsStalePlaceholderLayout(card, state))
        return CardToolbarLayout::stalePlaceholder;
    return CardToolbarLayout::normal;
}

// Only a note whose resolved status is normal has a copy slot. The badge takes the button's place
// while the copied feedback lasts, so the two never show together.
CopySlot cardCopySlot(NoteCardViewModel& card) {
    if (resolvedTranscriptionStatus(*card.message()) != MessageTranscriptionStatus::normal)
        return CopySlot::none;
    return card.isCopyIconFilled() ? CopySlot::badge : CopySlot::button;
}

// Trimmed before the test, so a text of three spaces counts as empty.
bool isCopyButtonDisabled(NoteCardViewModel& card) {
    const Message& note = *card.message();
    return lacksFinalTranscript(note) || note.text().trimmed().isEmpty();
}

CardToolbar inlineEditControls(NoteCardViewModel& card, const VirevidState& state) {
    CardToolbar toolbar;
    toolbar.layout = cardToolbarLayout(card, state);
    switch (toolbar.layout) {
    case CardToolbarLayout::editControls:
        // Save comes before Cancel; the row keeps the order of this list.
        toolbar.buttons = {iconButton(u"save"_s, u"checkmark"_s, kSaveEdits, card, &NoteCardViewModel::saveInlineEdit),
                           iconButton(u"cancel"_s, u"xmark"_s, kCancelEdits, card,
                                      &NoteCardViewModel::cancelInlineEdit)};
        break;
    case CardToolbarLayout::importRecovery:
        toolbar.buttons = importRecoveryActionRow(card, state);
        break;
    case CardToolbarLayout::stalePlaceholder: {
        NoteCardButton remove =
            iconButton(u"delete"_s, u"trash"_s, kDeleteHelp, card, &NoteCardViewModel::confirmDelete);
        // Marked on its own because iconButton leaves the flag at its default; only the delete
        // button of this pair is destructive.
        remove.destructive = true;
        toolbar.buttons = {iconButton(u"retranscribe"_s, u"arrow.clockwise"_s, kReTranscribeHelp, card,
                                      &NoteCardViewModel::confirmReTranscription),
                           std::move(remove)};
        break;
    }
    // The one layout with a menu. The menu shows even when the copy slot is none, for example for
    // a note whose status is not normal.
    case CardToolbarLayout::normal:
        toolbar.copySlot = cardCopySlot(card);
        if (toolbar.copySlot == CopySlot::button) {
            NoteCardButton copy = iconButton(u"copy"_s, u"clipboard"_s, NoteCardActionTexts::kCopyText, card,
                                             &NoteCardViewModel::copyDisplayedText);
            copy.disabled = isCopyButtonDisabled(card);
            toolbar.buttons = {std::move(copy)};
        } else if (toolbar.copySlot == CopySlot::badge) {
            toolbar.badgeHelp = NoteCardActionTexts::kCopied.text();
        }
        toolbar.showsMoreActionsMenu = true;
        toolbar.moreActionsHelp = kMoreActions.text();
        break;
    }
    return toolbar;
}

// A working or editing card has no title line at all, even when the note has a title.
TitleHeader titleHeader(NoteCardViewModel& card) {
    const Message& note = *card.message();
    if (card.isCardWorking() || card.isEditing())
        return {};
    // An empty title counts as no title, so such a note can still show the generating text. A real
    // title wins over that text while a new one is generated.
    if (note.title() && !note.title()->isEmpty())
        return {TitleHeaderKind::title, *note.title(), QString()};
    if (note.isGeneratingTitle())
        return {TitleHeaderKind::generating, kTitleGenerating.text(), u"sparkles"_s};
    return {};
}
