#pragma once

#include "meeting/capture/MeetingMicrophoneWriterCompletion.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

class FileOps;
class SerialExecutor;
class TimerSource;

// Where the microphone track's frames go: 32-bit float, 16 kHz, mono.
class MeetingMicrophoneAudioSink {
public:
    virtual ~MeetingMicrophoneAudioSink() = default;
    // Throws PosixError when the frames could not be written.
    virtual void write(std::span<const float> frames) = 0;
};

// "mic.wav" itself. Every buffer reaches the kernel when it is written, and
// every 80,000 frames (5 s) the header's sizes are rewritten and the file is
// synced, so a kill or a power cut loses at most the last 5 s; the close
// completes the header and syncs once more. Used on the writer's queue only.
class MeetingMicrophoneFileSink final : public MeetingMicrophoneAudioSink {
public:
    static constexpr qint64 kFramesPerCheckpoint = 80'000;

    // Creates the file with an empty header; an existing file is never
    // replaced. Throws PosixError.
    static std::unique_ptr<MeetingMicrophoneFileSink> create(const QString& path, FileOps& files);
    ~MeetingMicrophoneFileSink() override;

    // A failed write leaves the file at its last whole buffer.
    void write(std::span<const float> frames) override;
    qint64 framesWritten() const { return m_frames; }

private:
    MeetingMicrophoneFileSink(QString path, FileOps& files, int fd);
    // Rewrites the header's sizes for the frames written so far and syncs.
    bool checkpoint();

    QString m_path;
    FileOps& m_files;
    int m_fd;
    qint64 m_frames = 0;
    qint64 m_framesAtCheckpoint = 0;
    bool m_checkpointFailureLogged = false;
};

// Owns the meeting's "mic.wav" while it is written: every write, silence pad
// and close runs as a job on its serial queue, in the order they were
// admitted, so the audio thread never touches the file. Admission (any
// thread) decides which buffers may still be written: only those of the
// generation and segment that own the track now and, after a stop, the pad
// chunks already queued for the stopping owner.
//
// The file keeps the meeting's clock when the disk refuses it: the frames of
// a refused buffer or pad chunk are owed, and the next write of the file
// writes them as silence first (then its own frames), so every later frame
// sits at its own time. Silence that cannot be written stays owed, and the
// buffer behind it is refused too.
class MeetingMicrophoneTrackWriter {
public:
    struct Owner {
        qint64 generation = 0;
        qint64 segment = 0;
        bool operator==(const Owner&) const = default;
    };
    // 1, 2, 3, … in the order files are opened.
    struct SinkToken {
        qint64 value = 0;
        bool operator==(const SinkToken&) const = default;
    };
    enum class WriteResult { written, writeFailed, noOpenFile };
    struct Admission {
        bool admitted = false;
        qint64 lastStoppedGeneration = 0;
    };
    using Completion = MeetingMicrophoneWriterCompletion;

    // `padChunkFrames`: the most frames one pad job writes, at least 1.
    MeetingMicrophoneTrackWriter(const QString& queueLabel, qint64 padChunkFrames);
    ~MeetingMicrophoneTrackWriter();

    // Makes the sink the open file; a sink installed before is released.
    SinkToken open(std::unique_ptr<MeetingMicrophoneAudioSink> sink);
    void requestOwner(Owner owner);
    void clearRequestedOwner();
    // `completion` runs on the queue. The refusal comes with the highest
    // stopped generation, read under the same lock.
    Admission enqueueWrite(std::vector<float> frames, Owner owner, std::function<void(WriteResult)> completion);
    // Writes `frames` zeros in chunks of at most padChunkFrames; `progress`
    // runs on the queue with each written chunk's frames, `completion` with
    // the total. A chunk that fails, or whose owner lost the track, ends the
    // pad there; the frames of a failed one and of the rest are owed.
    bool enqueueSilencePad(qint64 frames, Owner owner, std::function<void(qint64 chunkFrames)> progress,
                           std::function<void(qint64 framesWritten)> completion);
    // Ends admission for `generation`: its owner may only finish its queued pads.
    void stop(qint64 generation);
    bool isAdmitted(const Owner& owner) const;
    // No admission for the token's file from now on; the file is closed after
    // every job queued before this one.
    std::shared_ptr<Completion> close(SinkToken token);
    qint64 padChunkFrames() const { return m_padChunkFrames; }

    // True as soon as the close completes, false once `seconds` have passed
    // on `timers` without it; the close itself goes on.
    static QCoro::Task<bool> waitForClose(std::shared_ptr<Completion> completion, TimerSource& timers,
                                          double seconds);

private:
    struct PadState;

    bool admits(const Owner& owner) const;
    // On the queue only, with a sink installed; the sink's error is thrown.
    void writeSilence(qint64 frames);
    void writeOwedSilence();
    void owe(qint64 frames);

    const qint64 m_padChunkFrames;
    mutable std::mutex m_stateLock;
    std::optional<Owner> m_requestedOwner;
    std::optional<Owner> m_drainingOwner;
    qint64 m_lastStoppedGeneration = 0;
    std::optional<SinkToken> m_openToken;
    qint64 m_nextTokenValue = 0;
    // Touched only by jobs on the queue.
    std::unique_ptr<MeetingMicrophoneAudioSink> m_sink;
    std::optional<SinkToken> m_sinkToken;
    // Refused frames the open file still lacks, and all those refused since
    // it last had none.
    qint64 m_owedFrames = 0;
    qint64 m_owedSinceSettled = 0;
    std::vector<float> m_zeros;
    std::unique_ptr<SerialExecutor> m_queue;
};
