#pragma once

#include <QSet>
#include <QUuid>

// What a permanent deletion did with each note it was given.
struct PermanentDeletionReport {
    // Removed from the index.
    QSet<QUuid> deletedIDs;
    // Committed by a marker on disk, but a file, folder or marker is still
    // there, or the index could not be saved; the replay finishes them.
    QSet<QUuid> cleanupPendingIDs;
    // Nothing was changed for these.
    QSet<QUuid> refusedIDs;
    bool operator==(const PermanentDeletionReport&) const = default;
};
