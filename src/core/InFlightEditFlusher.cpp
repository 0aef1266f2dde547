/*
 * Keeps two keyed stores: flush callbacks, which have no lock and belong to the GUI thread, and
 * drafts, which a mutex guards so that another thread can copy them. flushAll empties the first
 * and leaves the second alone; remove clears a key from both, until keepDraftsUntilExit makes the
 * drafts stay.
 */
#include "core/InFlightEditFlusher.h"

#include "core/Log.h"

#include <QCoreApplication>
#include <QThread>

#include <exception>

using namespace Qt::Literals::StringLiterals;

InFlightEditFlusher& InFlightEditFlusher::shared() {
    static InFlightEditFlusher flusher;
    return flusher;
}

void InFlightEditFlusher::registerFlush(const QString& key, Flush flush) {
    m_flushes.insert(key, std::move(flush));
}

void InFlightEditFlusher::remove(const QString& key) {
    m_flushes.remove(key);
    dropDraft(key);
}

void InFlightEditFlusher::keepDraft(const QString& key, OpenEditDraft draft) {
    std::lock_guard lock(m_draftLock);
    // A list searched by key, not a hash, keeps the drafts in opening order; a changed draft is
    // replaced in place and holds its position.
    for (auto& [kept, keptDraft] : m_drafts) {
        if (kept == key) {
            keptDraft = std::move(draft);
            return;
        }
    }
    m_drafts.append({key, std::move(draft)});
}

void InFlightEditFlusher::dropDraft(const QString& key) {
    std::lock_guard lock(m_draftLock);
    if (!m_keepsDraftsUntilExit)
        m_drafts.removeIf([&key](const std::pair<QString, OpenEditDraft>& kept) { return kept.first == key; });
}

void InFlightEditFlusher::keepDraftsUntilExit() {
    std::lock_guard lock(m_draftLock);
    m_keepsDraftsUntilExit = true;
}

QList<OpenEditDraft> InFlightEditFlusher::drafts() const {
    std::lock_guard lock(m_draftLock);
    QList<OpenEditDraft> drafts;
    drafts.reserve(m_drafts.size());
    for (const auto& [key, draft] : m_drafts)
        drafts.append(draft);
    return drafts;
}

void InFlightEditFlusher::flushAll() {
    const QCoreApplication* app = QCoreApplication::instance();
    // With no application object there is no GUI thread to compare with, so the flushes run on the
    // calling thread.
    if (app && QThread::currentThread() != app->thread())
        return;
    QHash<QString, Flush> taken;
    // A flush may register or remove keys while it runs. That changes m_flushes, not the hash
    // being walked, so removing a key now no longer stops its taken flush.
    taken.swap(m_flushes);
    // One edit that fails to save must not cost the others theirs: every
    // flush runs, and a failure is logged and goes no further (a quit or a
    // window close is what runs these).
    for (auto it = taken.begin(); it != taken.end(); ++it) {
        // Calling an empty std::function would throw.
        if (!it.value())
            continue;
        try {
            it.value()();
        } catch (const std::exception& error) {
            logLine(u"InFlightEditFlusher"_s,
                    u"flush failed key=%1 error=%2"_s.arg(it.key(), QString::fromUtf8(error.what())));
        } catch (...) {
            logLine(u"InFlightEditFlusher"_s, u"flush failed key=%1"_s.arg(it.key()));
        }
    }
}
