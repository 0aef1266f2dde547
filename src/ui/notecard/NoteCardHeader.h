#pragma once

#include "ui/notecard/NoteCardNotices.h"

#include <QList>
#include <QString>

#include <optional>

class NoteCardViewModel;
class VirevidState;

// The top row of a card: the working header (a stop button while the work
// can be stopped) or the card header (time stamp, button row, Retry).
enum class CardHeaderForm { working, card };

// Which buttons the header's row holds: Save and Cancel while editing, the
// import recovery row, the two buttons of a placeholder nothing works on,
// or the copy slot and the more-actions menu.
enum class CardToolbarLayout { editControls, importRecovery, stalePlaceholder, normal };

// The copy slot of the normal layout.
enum class CopySlot { none, badge, button };

struct CardToolbar {
    CardToolbarLayout layout = CardToolbarLayout::normal;
    // The row's buttons; for the normal layout the Copy Text button while
    // the slot holds it.
    QList<NoteCardButton> buttons;
    CopySlot copySlot = CopySlot::none;
    // The help text of the copied badge, while it shows.
    QString badgeHelp;
    bool showsMoreActionsMenu = false;
    QString moreActionsHelp;
};

// What the title line above the text shows.
enum class TitleHeaderKind { none, title, generating };

struct TitleHeader {
    TitleHeaderKind kind = TitleHeaderKind::none;
    // The title, or the text said while one is generated.
    QString text;
    // "sparkles" while a title is generated.
    QString symbol;
};

// All GUI thread, recomputed on every call. `state` is the app-wide state the
// card was made with.
CardHeaderForm cardHeaderForm(NoteCardViewModel& card);
// The working header's stop button; none while the work cannot be stopped.
std::optional<NoteCardButton> workingHeaderStopButton(NoteCardViewModel& card);
// The card header shows its button row while the pointer is over the card,
// while it edits and while the copied feedback lasts.
bool showsHeaderButtonRow(NoteCardViewModel& card);
// The card header's Retry at its end; none while the note cannot be retried.
std::optional<NoteCardButton> headerRetryButton(NoteCardViewModel& card);
CardToolbarLayout cardToolbarLayout(NoteCardViewModel& card, const VirevidState& state);
CardToolbar inlineEditControls(NoteCardViewModel& card, const VirevidState& state);
CopySlot cardCopySlot(NoteCardViewModel& card);
// Disabled for a note without a final transcript or with only white space.
bool isCopyButtonDisabled(NoteCardViewModel& card);

TitleHeader titleHeader(NoteCardViewModel& card);
