/*
 * Filters the library's messages down to those not deleted, either as a list sorted newest first
 * or as a bare count; both apply the same isDeleted test, so the count matches the list's length.
 */
#include "state/localapi/LocalApiHistoryNotes.h"

#include "library/record/Message.h"
#include "state/VirevidState.h"

#include <algorithm>

QList<std::shared_ptr<Message>> localApiHistoryNotes(const VirevidState& state) {
    QList<std::shared_ptr<Message>> notes;
    for (const std::shared_ptr<Message>& message : state.messages()) {
        if (!message->isDeleted())
            notes.append(message);
    }
    std::stable_sort(notes.begin(), notes.end(), [](const auto& a, const auto& b) {
        return a->createdAt() > b->createdAt();
    });
    return notes;
}

qsizetype localApiHistoryNoteCount(const VirevidState& state) {
    const auto& messages = state.messages();
    return std::count_if(messages.begin(), messages.end(), [](const auto& message) { return !message->isDeleted(); });
}
