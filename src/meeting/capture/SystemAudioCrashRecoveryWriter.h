#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <span>

class FileOps;
class SerialExecutor;

// The crash-safe copy of a meeting's system audio ("system-recovery.wav"):
// 16 kHz mono 16-bit PCM whose header sizes are rewritten and whose data is
// synchronised every 80000 samples, so that a killed program loses at most
// the last five seconds. Blocks are handed in from the capture's audio queue
// and written, in order, on the copy's own queue. A full disk does not end
// the copy: the blocks it refuses are written as silence of their length
// in front of the next block it takes, so the copy keeps the meeting's
// clock; a failed size rewrite is tried again at the next checkpoint.
class SystemAudioCrashRecoveryWriter {
public:
    static constexpr int sampleRate = 16'000;
    static constexpr std::int64_t checkpointInterval = 80'000;
    static constexpr int headerBytes = 44;
    // The largest data size whose RIFF size (data + 36) fits in 32 bits.
    static constexpr std::uint64_t largestDataSize = 4'294'967'259ULL;

    // Creates the file with an empty header and opens it; throws PosixError
    // (EEXIST when a file is already there, which is left untouched).
    SystemAudioCrashRecoveryWriter(const QString& path, FileOps& files);
    // Finishes the copy when finish() was not called.
    ~SystemAudioCrashRecoveryWriter();
    SystemAudioCrashRecoveryWriter(const SystemAudioCrashRecoveryWriter&) = delete;
    SystemAudioCrashRecoveryWriter& operator=(const SystemAudioCrashRecoveryWriter&) = delete;

    const QString& path() const { return m_path; }

    // Returns at once; the write runs later on the copy's queue. An empty
    // block queues nothing.
    void append(std::span<const float> samples);
    // Waits for every block queued before it, writes the sizes, synchronises
    // and closes. True when at least one sample was stored.
    bool finish();
    // Samples written so far, the silence for refused blocks included;
    // waits for the blocks queued before it.
    std::int64_t storedSampleCount();

    // The 44-byte header for `dataSize` bytes of samples (at most
    // largestDataSize).
    static QByteArray wavHeader(std::uint32_t dataSize);
    // A float sample as the file stores it: non-finite 0, at or above 1
    // 32767, else max(x, -1) × 32767 rounded half away from zero.
    static std::int16_t pcmSample(float sample);

    // Rewrites both size fields of the open file `fd` for `storedSamples`
    // samples, returns to its end and synchronises. Does nothing and answers
    // `beyondLimit` when the size no longer fits the header.
    enum class Checkpoint { written, beyondLimit, failed };
    static Checkpoint rewriteSizes(FileOps& files, int fd, std::int64_t storedSamples);

private:
    struct State;
    QString m_path;
    std::shared_ptr<State> m_state;
    // Declared last so that it goes first, after the destructor has written
    // what was queued: no job outlives the state it writes into.
    std::unique_ptr<SerialExecutor> m_queue;
};
