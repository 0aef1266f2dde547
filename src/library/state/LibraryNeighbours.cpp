/*
 * Returns the note's own text unchanged as its display text.
 */
#include "library/state/LibraryNeighbours.h"

#include "library/record/Message.h"

QString NullNoteWorkControl::displayProjectionText(const Message& note) {
    return note.text();
}
