#pragma once

#include "library/record/Message.h"

#include <QList>
#include <QUuid>

#include <memory>

// The first listed note with the id, in the Recycle Bin or not; null when
// none has it.
inline std::shared_ptr<Message> firstNoteWithID(const QList<std::shared_ptr<Message>>& notes, const QUuid& id) {
    for (const std::shared_ptr<Message>& note : notes) {
        if (note->id() == id)
            return note;
    }
    return nullptr;
}
