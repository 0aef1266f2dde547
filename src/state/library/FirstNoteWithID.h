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

// A listed note that `match` takes, looked for from both ends of the list
// inwards: the notes made since the library was read lie at its back (and a
// library read newest first has its newest at the front), and a look from the
// front alone reads every note of a few hundred thousand, each in memory of
// its own, for a note just made. Null when none matches; with two that match,
// whichever lies nearer an end.
template <typename Match>
std::shared_ptr<Message> listedNoteFromEitherEnd(const QList<std::shared_ptr<Message>>& notes, Match&& match) {
    qsizetype front = 0;
    qsizetype back = notes.size() - 1;
    while (front <= back) {
        if (match(*notes[front]))
            return notes[front];
        if (back != front && match(*notes[back]))
            return notes[back];
        ++front;
        --back;
    }
    return nullptr;
}

// A listed note with the id that is not in the Recycle Bin; null when none
// has it. Ids are unique but for an index written by something else, where
// any of the live notes with the id may be given.
inline std::shared_ptr<Message> liveMessageWithID(const QList<std::shared_ptr<Message>>& notes, const QUuid& id) {
    return listedNoteFromEitherEnd(notes, [&id](const Message& note) { return note.id() == id && !note.isDeleted(); });
}
