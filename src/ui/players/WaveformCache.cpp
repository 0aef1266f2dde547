/*
 * Keeps the samples in a hash and their keys in a separate list ordered by use, which get and set
 * update together under the lock.
 */
#include "ui/players/WaveformCache.h"

WaveformCache& WaveformCache::shared() {
    static WaveformCache* const cache = new WaveformCache;
    return *cache;
}

std::optional<QVector<float>> WaveformCache::get(const QString& key) {
    std::lock_guard lock(m_lock);
    const auto found = m_cache.constFind(key);
    if (found == m_cache.cend())
        return std::nullopt;
    QVector<float> samples = *found;
    if (const qsizetype at = m_accessOrder.indexOf(key); at >= 0) {
        m_accessOrder.removeAt(at);
        m_accessOrder.append(key);
    }
    return samples;
}

void WaveformCache::set(const QString& key, QVector<float> samples) {
    std::lock_guard lock(m_lock);
    // A listed key whose samples are already gone removes nothing, so the loop goes on to the next
    // one.
    while (m_cache.size() >= kMaxCacheSize && !m_accessOrder.isEmpty())
        m_cache.remove(m_accessOrder.takeFirst());
    m_cache.insert(key, std::move(samples));
    m_accessOrder.append(key);
}
