#pragma once

#include "ui/notecard/NoteCardViewModel.h"

#include <QPointer>

#include <functional>

// What a button, a menu entry or a screen-reader action of the card runs:
// `action` (a member of the card, or a callable taking it) while the card
// lives, nothing once it has gone.
template <typename Action>
std::function<void()> whileCardLives(NoteCardViewModel& card, Action action) {
    return [card = QPointer<NoteCardViewModel>(&card), action] {
        if (card)
            std::invoke(action, *card);
    };
}
