#pragma once

#include <QHash>
#include <QString>

#include <functional>

// Flushes of edits that are still open somewhere (an editor, a pending
// coalesced save), keyed by text. Quitting, closing a window and reads of the
// local API flush them all. GUI thread only.
class InFlightEditFlusher {
public:
    using Flush = std::function<void()>;

    static InFlightEditFlusher& shared();

    // Replaces the flush registered under the same key.
    void registerFlush(const QString& key, Flush flush);
    void remove(const QString& key);
    bool contains(const QString& key) const { return m_flushes.contains(key); }
    qsizetype count() const { return m_flushes.size(); }
    // Takes every flush, empties the registry, then runs each one. A flush
    // that registers again while running is kept for the next round; one
    // that throws is logged and the others still run. Does nothing off the
    // GUI thread.
    void flushAll();

private:
    QHash<QString, Flush> m_flushes;
};
