#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>

#include <memory>

// The mapping of a note's edited text onto its timed lines; defined by the
// edit projection.
struct DisplayProjection;

// Per-note cache of display projections, owned by the app-wide state for the
// life of the process. An entry is valid while its key (built by the
// projection from the note's texts) still matches.
class ProjectionCache {
public:
    struct Entry {
        QString key;
        std::shared_ptr<const DisplayProjection> projection;
    };

    QHash<QUuid, Entry> store;

    // After a successful library save: keep only the notes still listed.
    void prune(const QSet<QUuid>& liveNoteIDs) {
        for (auto it = store.begin(); it != store.end();) {
            if (liveNoteIDs.contains(it.key()))
                ++it;
            else
                it = store.erase(it);
        }
    }
    void clear() { store.clear(); }
};
