#pragma once

#include "core/MediaTime.h"
#include "platform/media/AudioFileWriter.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>

class SerialExecutor;

// The system track ("system.m4a", AAC at 48 kHz, 2 channels, 192 kbit/s)
// encoded on a thread of its own behind a bounded queue, so that the audio
// queue never waits for the encoder or the disk: while the queue holds
// `queueCapacityFrames` or more, the writer is not ready and a buffer is
// skipped. Its states are those of a media writer: created, writing (after
// startWriting), then completed or failed. Appends come from one thread at a
// time; finishWriting is awaited on a thread with an event loop.
class SystemAudioTrackWriter {
public:
    enum class Status { unknown, writing, completed, failed };

    static constexpr int sampleRate = 48'000;
    static constexpr int channels = 2;
    static constexpr int bitRate = 192'000;
    // Eight seconds of live audio. The sound server hands an idle output's
    // sound over in blocks of up to two seconds at once, and a restart's
    // silence pad goes in front of the new stream's first block: a queue no
    // longer than one block, counting the pad, skipped part of it. A silence
    // pad's ten-second chunk is taken whole whenever the queue is below this.
    static constexpr std::int64_t queueCapacityFrames = 8 * sampleRate;

    static AudioFileSpec fileSpec();

    // Creates the file; throws AudioFileWriteError.
    SystemAudioTrackWriter(AudioFileWriters& writers, const QString& path);
    ~SystemAudioTrackWriter();
    SystemAudioTrackWriter(const SystemAudioTrackWriter&) = delete;
    SystemAudioTrackWriter& operator=(const SystemAudioTrackWriter&) = delete;

    // False unless the writer was just created.
    bool startWriting();
    void startSession(const MediaTime& presentationTime);
    std::optional<MediaTime> sessionStart() const;

    bool isReadyForMoreMediaData() const;
    // Waits up to `timeout` for the whole queue, silence included, to be
    // below the bound, as a silence pad must; false at once when the writer
    // is no longer writing.
    bool waitUntilReady(std::chrono::duration<double> timeout) const;
    // Queues `frames` interleaved frames of the track's format; false when
    // the writer is not writing, not ready, or the buffer is of another
    // format. The samples are copied. Live sound is bounded apart from the
    // silence pads queued before it; a pad by the whole queue.
    bool append(std::span<const float> interleaved, std::int64_t frames, int bufferChannels, double bufferRate,
                bool silencePad = false);
    // No append is taken after this.
    void markAsFinished();
    // Waits for the queued buffers, then closes the file: true when the
    // track was completed.
    QCoro::Task<bool> finishWriting();

    Status status() const;
    // The failure that ended writing, if any.
    std::exception_ptr error() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    // Declared last so that it goes first: queued buffers are dropped and the
    // running one ends before the shared state can go.
    std::unique_ptr<SerialExecutor> m_queue;
};
