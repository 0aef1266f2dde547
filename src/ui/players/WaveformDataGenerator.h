#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QVector>

class MediaDecoder;

// The bar amplitudes of the audio player's waveform: one mean absolute level
// per bar, normalised so that the loudest bar is 1. Without state; files are
// read on the global thread pool and the results kept in WaveformCache.
class WaveformDataGenerator {
public:
    WaveformDataGenerator() = delete;

    // At most `samplesCount` bars of the file, from the cache when its key is
    // there. Never fails: a file that cannot be read gives an empty list and
    // a log line, and is not cached, so that a later request tries again.
    // The caller resumes on its own thread; `decoder` must outlive the
    // request, which runs to its end even when nobody waits any more.
    static QCoro::Task<QVector<float>> generateWaveformData(MediaDecoder& decoder, QString path, int samplesCount);

    // The reading itself, blocking, on the calling thread; no cache. Throws
    // MediaError when the file cannot be opened or its audio not converted.
    static QVector<float> extractWaveformData(MediaDecoder& decoder, const QString& path, int samplesCount);

    // The path, then "_" and the file's modification time in seconds since
    // 1970 ("_1700000000.25"); the path alone when the file cannot be
    // stat'ed. A rewritten file therefore gets a new key.
    static QString cacheKey(const QString& path);
};
