#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVector>

#include <mutex>
#include <optional>

// The waveforms of the files opened most recently, in memory only, so that
// reopening a note does not read its audio again. Any thread: one lock
// serialises every lookup and store for its whole length.
class WaveformCache {
public:
    static constexpr qsizetype kMaxCacheSize = 20;

    // The instance the waveform generator uses: made on first use and never
    // released, so that a pool thread still storing at exit finds it alive.
    static WaveformCache& shared();

    // The samples stored for the key, which becomes the most recently used.
    std::optional<QVector<float>> get(const QString& key);
    // Evicts the least recently used entries while the cache is full, then
    // stores the samples and appends the key to the order of use without
    // looking for an earlier place of it: a key stored twice keeps its first
    // place too, and is evicted from there.
    void set(const QString& key, QVector<float> samples);

private:
    std::mutex m_lock;
    QHash<QString, QVector<float>> m_cache;
    // Least recently used first.
    QList<QString> m_accessOrder;
};
