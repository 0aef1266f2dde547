#pragma once

#include "library/projection/DisplayProjection.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

// What a note's projection depends on, as string hashes. The hashes are
// seeded per process: compared within one run only and never stored. Two
// texts with equal hashes count as the same text.
struct ProjectionCacheKey {
    qint64 rawTextHash = 0;
    // 0 when the note has no edit.
    qint64 editedTextHash = 0;
    // 0 when the note has no raw timed text.
    qint64 rawTimestampedTextHash = 0;
    bool isMeeting = false;

    bool operator==(const ProjectionCacheKey&) const = default;

    static ProjectionCacheKey of(const QString& rawText, const std::optional<QString>& editedText,
                                 const std::optional<QString>& rawTimestampedText, bool isMeeting);
};

// Per-note cache of display projections, owned by the app-wide state for the
// life of the process; at most one entry per note. GUI thread only.
class ProjectionCache {
public:
    struct Entry {
        ProjectionCacheKey key;
        DisplayProjection value;
    };

    QHash<QUuid, Entry> store;

    // The note's projection while its entry was computed under this key.
    std::optional<DisplayProjection> lookup(const QUuid& noteID, const ProjectionCacheKey& key) const {
        const auto found = store.constFind(noteID);
        if (found == store.cend() || !(found->key == key))
            return std::nullopt;
        return found->value;
    }
    // Replaces whatever the note had.
    void insert(const QUuid& noteID, const ProjectionCacheKey& key, const DisplayProjection& value) {
        store.insert(noteID, Entry{key, value});
    }
    // After a successful library save: keep only the notes still listed.
    void prune(const QSet<QUuid>& liveNoteIDs) {
        for (auto it = store.begin(); it != store.end();) {
            if (liveNoteIDs.contains(it.key()))
                ++it;
            else
                it = store.erase(it);
        }
    }
    void removeAll() { store.clear(); }
};
