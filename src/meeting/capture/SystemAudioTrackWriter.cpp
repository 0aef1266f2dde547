/*
 * Hands interleaved float audio from the caller's thread to an encoder that runs on a serial
 * queue. append checks and counts a buffer, copies it and posts a job; the job writes it to the
 * file and takes the count back, which wakes waitUntilReady. Both sides meet in one Shared block
 * whose mutex guards the status and the counts, while the file is left to the queue. startWriting
 * has to come before the first append, and finishWriting posts the closing job behind the buffers
 * already queued.
 */
#include "meeting/capture/SystemAudioTrackWriter.h"

#include "core/SerialExecutor.h"

#include <condition_variable>
#include <mutex>
#include <vector>

using namespace Qt::Literals::StringLiterals;

struct SystemAudioTrackWriter::Shared {
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    Status status = Status::unknown;
    bool markedFinished = false;
    // Frames accepted by append and not yet through write, including the buffer being encoded
    // right now.
    std::int64_t pendingFrames = 0;
    // The part of pendingFrames that is restart silence.
    std::int64_t pendingPadFrames = 0;
    std::optional<MediaTime> sessionStart;
    std::exception_ptr error;
    // Only touched on the writer's own queue once writing has started.
    std::unique_ptr<AudioFileWriter> file;

    // Only a writer that is still writing can fail, so the first error is kept and a completed
    // track is never turned into a failed one.
    void failWith(std::exception_ptr failure) {
        std::lock_guard guard(lock);
        if (status == Status::writing) {
            status = Status::failed;
            error = std::move(failure);
        }
    }

    // Live sound is held to the bound apart from the silence queued before
    // it: a long restart gap must not crowd out the new stream's first
    // burst. The pads themselves wait for room below the bound.
    std::int64_t livePendingFrames() const { return pendingFrames - pendingPadFrames; }

    void write(const std::vector<float>& samples, std::int64_t frames, bool silencePad) {
        bool writing = false;
        {
            // The lock is held just to read the status. Encoding under it would make append and
            // the readiness checks wait for the disk.
            std::lock_guard guard(lock);
            writing = status == Status::writing;
        }
        if (writing) {
            try {
                file->write(samples);
            } catch (...) {
                failWith(std::current_exception());
            }
        }
        {
            std::lock_guard guard(lock);
            // The frames are taken back even when the write failed or was skipped; otherwise the
            // counts would never return to zero after a failure.
            pendingFrames -= frames;
            if (silencePad)
                pendingPadFrames -= frames;
        }
        changed.notify_all();
    }
};

AudioFileSpec SystemAudioTrackWriter::fileSpec() {
    return AudioFileSpec {AudioFileFormat::m4aAac, sampleRate, channels, bitRate};
}

SystemAudioTrackWriter::SystemAudioTrackWriter(AudioFileWriters& writers, const QString& path)
    : m_shared(std::make_shared<Shared>()),
      m_queue(std::make_unique<SerialExecutor>(u"com.murmurscribe.meeting.system-track"_s)) {
    m_shared->file = writers.create(path, fileSpec());
}

SystemAudioTrackWriter::~SystemAudioTrackWriter() = default;

bool SystemAudioTrackWriter::startWriting() {
    std::lock_guard guard(m_shared->lock);
    if (m_shared->status != Status::unknown)
        return false;
    m_shared->status = Status::writing;
    return true;
}

void SystemAudioTrackWriter::startSession(const MediaTime& presentationTime) {
    std::lock_guard guard(m_shared->lock);
    // The first start time stays; later calls change nothing.
    if (!m_shared->sessionStart)
        m_shared->sessionStart = presentationTime;
}

std::optional<MediaTime> SystemAudioTrackWriter::sessionStart() const {
    std::lock_guard guard(m_shared->lock);
    return m_shared->sessionStart;
}

bool SystemAudioTrackWriter::isReadyForMoreMediaData() const {
    std::lock_guard guard(m_shared->lock);
    return m_shared->status == Status::writing && !m_shared->markedFinished
        && m_shared->livePendingFrames() < queueCapacityFrames;
}

bool SystemAudioTrackWriter::waitUntilReady(std::chrono::duration<double> timeout) const {
    std::unique_lock guard(m_shared->lock);
    const auto deadline = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout);
    // Failure and markAsFinished also end the wait, so a waiter does not sit out the time-out for
    // room that is of no more use. The checks after it turn those two cases into false.
    return m_shared->changed.wait_until(guard, deadline, [this] {
        return m_shared->status != Status::writing || m_shared->markedFinished
            || m_shared->pendingFrames < queueCapacityFrames;
    }) && m_shared->status == Status::writing && !m_shared->markedFinished;
}

bool SystemAudioTrackWriter::append(std::span<const float> interleaved, std::int64_t frames, int bufferChannels,
                                    double bufferRate, bool silencePad) {
    // A buffer may be longer than its frame count says but not shorter: 480 frames need at least
    // 960 floats.
    if (frames <= 0 || bufferChannels != channels || bufferRate != double(sampleRate)
        || std::int64_t(interleaved.size()) < frames * channels)
        return false;
    {
        std::lock_guard guard(m_shared->lock);
        // The bound is compared with what is held before this buffer, so one buffer may overshoot
        // it. With 383,999 frames pending, a pad of 480,000 is still taken; the next pad is then
        // refused, while live sound, which leaves the pad out of its count, still gets in.
        const std::int64_t held = silencePad ? m_shared->pendingFrames : m_shared->livePendingFrames();
        if (m_shared->status != Status::writing || m_shared->markedFinished || held >= queueCapacityFrames)
            return false;
        // Counted before the job is posted, so that write can never subtract frames that were not
        // yet added.
        m_shared->pendingFrames += frames;
        if (silencePad)
            m_shared->pendingPadFrames += frames;
    }
    std::vector<float> copy(interleaved.begin(), interleaved.begin() + frames * channels);
    m_queue->post([shared = m_shared, samples = std::move(copy), frames, silencePad] {
        shared->write(samples, frames, silencePad);
    });
    return true;
}

void SystemAudioTrackWriter::markAsFinished() {
    {
        std::lock_guard guard(m_shared->lock);
        // The status stays writing, so buffers already queued are still encoded; only new ones are
        // refused.
        m_shared->markedFinished = true;
    }
    m_shared->changed.notify_all();
}

QCoro::Task<bool> SystemAudioTrackWriter::finishWriting() {
    const std::shared_ptr<Shared> shared = m_shared;
    markAsFinished();
    // The job and its task are named: GCC 12 destroys a capturing lambda
    // inside a co_await expression twice.
    auto job = [shared] {
        {
            std::lock_guard guard(shared->lock);
            // A repeated call gets the same true without closing the file a second time. A writer
            // that failed or was never started answers false, and its file is not finished here.
            if (shared->status == Status::completed)
                return true;
            if (shared->status != Status::writing)
                return false;
        }
        try {
            shared->file->finish();
        } catch (...) {
            shared->failWith(std::current_exception());
            return false;
        }
        {
            std::lock_guard guard(shared->lock);
            shared->status = Status::completed;
        }
        shared->changed.notify_all();
        return true;
    };
    QCoro::Task<bool> finishing = m_queue->run(std::move(job));
    co_return co_await std::move(finishing);
}

SystemAudioTrackWriter::Status SystemAudioTrackWriter::status() const {
    std::lock_guard guard(m_shared->lock);
    return m_shared->status;
}

std::exception_ptr SystemAudioTrackWriter::error() const {
    std::lock_guard guard(m_shared->lock);
    return m_shared->error;
}
