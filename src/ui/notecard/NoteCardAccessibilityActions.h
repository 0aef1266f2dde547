#pragma once

#include <QList>
#include <QString>

#include <functional>

class Announcer;
class NoteCardViewModel;
class VirevidState;

// One custom action the screen reader offers on a card. `perform` holds the
// card weakly and acts on its live state when it runs.
struct CardAccessibilityAction {
    // Unique within one list.
    QString id;
    QString name;
    std::function<void()> perform;
};

// The card's custom actions in their order of consideration, "delete" last;
// the view hands them to the screen reader reversed. Empty while the card
// edits. The copies announce "Copied" through `announcer`, which must outlive
// the list. GUI thread; `state` is the app-wide state the card was made with.
QList<CardAccessibilityAction> cardAccessibilityActions(NoteCardViewModel& card, const VirevidState& state,
                                                        Announcer& announcer);
// What the screen reader reads for the card.
QString cardAccessibilityLabel(NoteCardViewModel& card);
