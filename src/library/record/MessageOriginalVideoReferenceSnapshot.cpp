/*
 * Copies a note's three original-video fields and writes them back on restore. Absent values are
 * saved and restored as absent, so a note that had no video loses the one set since.
 */
#include "library/record/MessageOriginalVideoReferenceSnapshot.h"

#include "library/record/Message.h"
#include "library/video/OriginalVideoAccess.h"

MessageOriginalVideoReferenceSnapshot MessageOriginalVideoReferenceSnapshot::take(const Message& message) {
    return {message.originalVideoURLString(), message.originalVideoBookmarkData(),
            message.originalVideoSourceIdentity()};
}

void MessageOriginalVideoReferenceSnapshot::restore(Message& message) const {
    if (OriginalVideoAccess* access = message.originalVideoAccess())
        access->forceStop();
    message.setOriginalVideoURLString(urlString);
    message.setOriginalVideoBookmarkData(bookmarkData);
    message.setOriginalVideoSourceIdentity(identity);
}
