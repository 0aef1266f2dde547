#pragma once

#include "core/OpenEditDraft.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <mutex>
#include <utility>

// Flushes of edits that are still open somewhere (an editor, a pending
// coalesced save), keyed by text. Quitting, closing a window and reads of the
// local API flush them all. Beside them it keeps a copy of each open
// editor's draft, which a forced exit, whose GUI thread may be blocked, reads
// from its own thread. GUI thread, except drafts().
class InFlightEditFlusher {
public:
    using Flush = std::function<void()>;

    static InFlightEditFlusher& shared();

    // Replaces the flush registered under the same key.
    void registerFlush(const QString& key, Flush flush);
    // Drops the flush and the draft under the key.
    void remove(const QString& key);
    bool contains(const QString& key) const { return m_flushes.contains(key); }
    qsizetype count() const { return m_flushes.size(); }
    // Takes every flush, empties the registry, then runs each one. A flush
    // that registers again while running is kept for the next round; one
    // that throws is logged and the others still run. Does nothing off the
    // GUI thread.
    void flushAll();

    // The editor's draft under its key, replacing the one kept before; an
    // editor calls this whenever its draft changes, so it only copies.
    void keepDraft(const QString& key, OpenEditDraft draft);
    void dropDraft(const QString& key);
    // An ordered exit has begun: its flush commits the drafts, but they are
    // saved only by the library's save after it, so from now on none is
    // dropped; a forced exit before that save still finds them.
    void keepDraftsUntilExit();
    // Any thread: the drafts kept, in the order their editors opened.
    QList<OpenEditDraft> drafts() const;

private:
    QHash<QString, Flush> m_flushes;
    mutable std::mutex m_draftLock;
    QList<std::pair<QString, OpenEditDraft>> m_drafts;
    bool m_keepsDraftsUntilExit = false;
};
