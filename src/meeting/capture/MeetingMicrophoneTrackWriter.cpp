/*
 * Writes the microphone track to a float WAV file and keeps its frames at the meeting's time.
 * Callers pass owner-checked buffers and silence pads to the track writer, which turns them into
 * jobs on one serial queue; those jobs alone use the sink. The state lock guards owners and the
 * open token, while the sink, its token and the owed frame counts belong to the queue. A token
 * from open ties each job to one file, so a job admitted for an earlier file finds another token
 * installed and writes nothing. The file sink appends samples and patches the two size fields of
 * the header at checkpoints.
 */
#include "meeting/capture/MeetingMicrophoneTrackWriter.h"
#include "meeting/capture/MeetingMicrophoneLog.h"

#include "core/Clock.h"
#include "core/Error.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "core/OneShotResult.h"
#include "core/PosixError.h"
#include "core/SerialExecutor.h"

#include <QFile>
#include <QtEndian>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr quint32 kSampleRate = 16'000;
constexpr quint16 kChannels = 1;
// 4 bytes for each frame, so one second of sound takes 64,000 bytes.
constexpr quint16 kBytesPerFrame = sizeof(float) * kChannels;
// 12 bytes of RIFF and WAVE, 24 of the "fmt " chunk and 8 of the "data" chunk's head; samples
// start right after.
constexpr qint64 kHeaderBytes = 44;
constexpr qint64 kRiffSizeOffset = 4;
constexpr qint64 kDataSizeOffset = 40;
// WAVE_FORMAT_IEEE_FLOAT.
constexpr quint16 kFloatFormat = 3;

// Builds the whole header through a cursor that each put moves on, so the order of the calls is
// the file layout. checkpoint() copies the two size fields out of the result by their offsets,
// which therefore have to match this order.
std::array<char, kHeaderBytes> header(quint32 dataBytes) {
    std::array<char, kHeaderBytes> bytes{};
    char* at = bytes.data();
    const auto put = [&at](const char* text) {
        std::memcpy(at, text, 4);
        at += 4;
    };
    const auto put32 = [&at](quint32 value) {
        qToLittleEndian(value, at);
        at += 4;
    };
    const auto put16 = [&at](quint16 value) {
        qToLittleEndian(value, at);
        at += 2;
    };
    put("RIFF");
    // The RIFF size leaves out its own 8 leading bytes: 80,000 frames are 320,000 data bytes, and
    // this field holds 320,036.
    put32(dataBytes + kHeaderBytes - 8);
    put("WAVE");
    put("fmt ");
    put32(16);
    put16(kFloatFormat);
    put16(kChannels);
    put32(kSampleRate);
    put32(kSampleRate * kBytesPerFrame);
    put16(kBytesPerFrame);
    put16(32);
    put("data");
    put32(dataBytes);
    return bytes;
}

// 0, or the errno of the write that failed; interrupted writes are retried.
int writeAll(FileOps& files, int fd, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = files.write(fd, data + done, size - done);
        if (n < 0) {
            // errno means something only after a negative result, so it is read before any other
            // call can change it.
            if (errno == EINTR)
                continue;
            return errno;
        }
        // Without progress and without an errno the loop would never end, so this counts as an I/O
        // error.
        if (n == 0)
            return EIO;
        done += size_t(n);
    }
    return 0;
}

// Moves the file position and leaves it after the written bytes; checkpoint() has to put it back
// before the next append.
int writeAt(FileOps& files, int fd, qint64 offset, const char* data, size_t size) {
    if (::lseek(fd, off_t(offset), SEEK_SET) != off_t(offset))
        return errno;
    return writeAll(files, fd, data, size);
}

} // namespace

std::unique_ptr<MeetingMicrophoneFileSink> MeetingMicrophoneFileSink::create(const QString& path, FileOps& files) {
    const QByteArray native = QFile::encodeName(path);
    // The user's own recording: private, as every other file of the library.
    const int fd = files.open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // O_EXCL makes an existing file fail here, so the cleanup below can unlink only a file this
    // call has just created.
    if (fd < 0)
        throw PosixError(errno, u"open", path);
    const std::array<char, kHeaderBytes> empty = header(0);
    if (const int failed = writeAll(files, fd, empty.data(), empty.size()); failed != 0) {
        files.close(fd);
        files.unlink(native.constData());
        throw PosixError(failed, u"write", path);
    }
    return std::unique_ptr<MeetingMicrophoneFileSink>(new MeetingMicrophoneFileSink(path, files, fd));
}

MeetingMicrophoneFileSink::MeetingMicrophoneFileSink(QString path, FileOps& files, int fd)
    : m_path(std::move(path)), m_files(files), m_fd(fd) {}

// A destructor must not throw, so a failed last checkpoint or close is only logged. The checkpoint
// has to come first, as it needs the open descriptor.
MeetingMicrophoneFileSink::~MeetingMicrophoneFileSink() {
    const bool completed = checkpoint();
    const bool closed = m_files.close(m_fd) == 0;
    if (!completed || !closed)
        logLine(kMicCaptureLogTag, u"⚠️ mic WAV close incomplete: frames="_s + QString::number(m_frames));
}

// Appends at the current file position, which has to be the end of the last whole buffer on entry.
// Throws without counting the frames when they do not all fit or cannot all be written.
void MeetingMicrophoneFileSink::write(std::span<const float> frames) {
    if (frames.empty())
        return;
    // Derived from the count of whole buffers, not from the file: after 80,000 frames it is 44 +
    // 320,000 = 320,044.
    const qint64 dataEnd = kHeaderBytes + m_frames * kBytesPerFrame;
    // Both sizes are 32-bit fields.
    if (dataEnd + qint64(frames.size_bytes()) - 8 > qint64(std::numeric_limits<quint32>::max()))
        throw PosixError(EFBIG, u"write", m_path);
    const int failed = writeAll(m_files, m_fd, reinterpret_cast<const char*>(frames.data()), frames.size_bytes());
    if (failed != 0) {
        // A partial buffer would shift every later frame: cut it off and
        // write the next buffer where this one began.
        [[maybe_unused]] const int truncated = ::ftruncate(m_fd, off_t(dataEnd));
        ::lseek(m_fd, off_t(dataEnd), SEEK_SET);
        throw PosixError(failed, u"write", m_path);
    }
    // Counted only once the whole buffer is written, since the header sizes and the cut after a
    // failure both rely on it.
    m_frames += qint64(frames.size());
    // A failed checkpoint does not fail the write, as the samples are already in the file. The
    // mark stays where it was, so each later write tries again, but the log gets one line per
    // sink.
    if (m_frames - m_framesAtCheckpoint >= kFramesPerCheckpoint && !checkpoint() && !m_checkpointFailureLogged) {
        m_checkpointFailureLogged = true;
        logLine(kMicCaptureLogTag, u"⚠️ mic WAV checkpoint failed: frames="_s + QString::number(m_frames));
    }
}

bool MeetingMicrophoneFileSink::checkpoint() {
    const qint64 dataEnd = kHeaderBytes + m_frames * kBytesPerFrame;
    // The cast loses nothing, because write() refuses data whose sizes would pass 32 bits.
    const std::array<char, kHeaderBytes> sizes = header(quint32(m_frames * kBytesPerFrame));
    const bool written = writeAt(m_files, m_fd, kRiffSizeOffset, sizes.data() + kRiffSizeOffset, 4) == 0 &&
                         writeAt(m_files, m_fd, kDataSizeOffset, sizes.data() + kDataSizeOffset, 4) == 0;
    // Done even when a size could not be written: the next buffer is appended wherever the
    // position stands and would otherwise overwrite the header or early samples.
    const bool positioned = ::lseek(m_fd, off_t(dataEnd), SEEK_SET) == off_t(dataEnd);
    const bool synced = written && positioned && m_files.fsync(m_fd) == 0;
    if (synced)
        m_framesAtCheckpoint = m_frames;
    return synced;
}

// Shared by the jobs of one pad and touched only on the queue, so it needs no lock.
struct MeetingMicrophoneTrackWriter::PadState {
    qint64 written = 0;
    bool stopped = false;
};

// A chunk of 0 frames would keep the pad loop from advancing, hence the lower bound of 1.
MeetingMicrophoneTrackWriter::MeetingMicrophoneTrackWriter(const QString& queueLabel, qint64 padChunkFrames)
    : m_padChunkFrames(std::max<qint64>(padChunkFrames, 1)), m_queue(std::make_unique<SerialExecutor>(queueLabel)) {}

MeetingMicrophoneTrackWriter::~MeetingMicrophoneTrackWriter() {
    // Every admitted job, closes included, runs before the file goes away.
    try {
        m_queue->runAndWait([] {});
    } catch (...) {
        logLine(kMicCaptureLogTag, u"⚠️ mic WAV writer queue ended early");
    }
    m_queue.reset();
}

// Returns the token at once, while the sink is installed later by a job. Jobs queued earlier for
// the previous file therefore still reach that file.
MeetingMicrophoneTrackWriter::SinkToken MeetingMicrophoneTrackWriter::open(
    std::unique_ptr<MeetingMicrophoneAudioSink> sink) {
    SinkToken token;
    {
        std::lock_guard lock(m_stateLock);
        token = SinkToken{++m_nextTokenValue};
        m_openToken = token;
    }
    // A lambda holding the unique_ptr itself could not be copied; the shared holder keeps this one
    // copyable.
    auto shared = std::make_shared<std::unique_ptr<MeetingMicrophoneAudioSink>>(std::move(sink));
    m_queue->post([this, shared, token] {
        // The assignment destroys the previous sink here on the queue, which for a file sink means
        // its last checkpoint and close.
        m_sink = std::move(*shared);
        m_sinkToken = token;
        // Owed frames are gaps in the previous file and must not appear as silence in the new one.
        m_owedFrames = 0;
        m_owedSinceSettled = 0;
    });
    return token;
}

void MeetingMicrophoneTrackWriter::requestOwner(Owner owner) {
    std::lock_guard lock(m_stateLock);
    m_requestedOwner = owner;
}

// Unlike stop(), this does not record the owner as draining.
void MeetingMicrophoneTrackWriter::clearRequestedOwner() {
    std::lock_guard lock(m_stateLock);
    m_requestedOwner.reset();
}

// Call with m_stateLock held. Generation and segment must both match: once {2, 2} is requested, a
// buffer from {2, 1} is refused.
bool MeetingMicrophoneTrackWriter::admits(const Owner& owner) const {
    return m_requestedOwner == owner && m_openToken.has_value();
}

// Admission is settled here and not looked at again when the job runs, so a buffer admitted just
// before a stop is still written. A refused buffer's completion is not called.
MeetingMicrophoneTrackWriter::Admission MeetingMicrophoneTrackWriter::enqueueWrite(
    std::vector<float> frames, Owner owner, std::function<void(WriteResult)> completion) {
    std::lock_guard lock(m_stateLock);
    if (!admits(owner))
        return {false, m_lastStoppedGeneration};
    const SinkToken token = *m_openToken;
    // Enqueued under the lock, so that two admissions keep their order.
    m_queue->post([this, token, frames = std::move(frames), completion = std::move(completion)] {
        WriteResult result = WriteResult::noOpenFile;
        if (m_sinkToken == token && m_sink) {
            try {
                // Earlier gaps come first, so this buffer lands at its own time. With 1,600 frames
                // owed, 1,600 zeros go in before it, which is 0.1 s.
                writeOwedSilence();
                m_sink->write(frames);
                result = WriteResult::written;
            } catch (const std::exception&) {
                // Also reached when the owed silence fails: with 1,600 frames owed and another
                // 1,600 refused, the debt becomes 3,200.
                owe(qint64(frames.size()));
                result = WriteResult::writeFailed;
            }
        }
        if (completion)
            completion(result);
    });
    return {true, m_lastStoppedGeneration};
}

// Splits the pad into separate jobs, each of which checks the owner again, so a long pad can end
// early. A pad of 0 frames is admitted too and just completes with 0.
bool MeetingMicrophoneTrackWriter::enqueueSilencePad(qint64 frames, Owner owner,
                                                     std::function<void(qint64)> progress,
                                                     std::function<void(qint64)> completion) {
    const auto state = std::make_shared<PadState>();
    std::lock_guard lock(m_stateLock);
    if (!admits(owner))
        return false;
    const SinkToken token = *m_openToken;
    // With chunks of 4, a pad of 10 frames becomes jobs of 4, 4 and 2.
    for (qint64 start = 0; start < frames; start += m_padChunkFrames) {
        const qint64 chunk = std::min(m_padChunkFrames, frames - start);
        m_queue->post([this, token, owner, frames, chunk, state, progress] {
            if (state->stopped)
                return;
            // The owner may have changed since admission. isAdmitted() also accepts a draining
            // owner, which lets queued pads finish after a stop.
            if (!isAdmitted(owner) || m_sinkToken != token || !m_sink) {
                state->stopped = true;
                return;
            }
            try {
                writeOwedSilence();
                writeSilence(chunk);
            } catch (...) {
                logLine(kMicCaptureLogTag, u"⚠️ Silence pad write failed after "_s + QString::number(state->written) +
                                  u" frames: "_s + errorLogValue(std::current_exception()));
                // Set before the debt is recorded once for the whole rest, so the later chunk jobs
                // neither write nor owe again. If the second chunk of 4 in a pad of 10 fails, 4
                // are written and 6 owed.
                state->stopped = true;
                // The pad's time is the meeting's, whatever the disk says.
                owe(frames - state->written);
                return;
            }
            state->written += chunk;
            if (progress)
                progress(chunk);
        });
    }
    // Queued after all chunks, so it reports the final total, also for a pad that ended early.
    m_queue->post([state, completion = std::move(completion)] {
        if (completion)
            completion(state->written);
    });
    return true;
}

// Both callers pass at most m_padChunkFrames, which bounds the size of the shared buffer.
void MeetingMicrophoneTrackWriter::writeSilence(qint64 frames) {
    // One buffer of zeros serves every silence the file is given.
    if (qint64(m_zeros.size()) < frames)
        m_zeros.resize(size_t(frames), 0.0f);
    m_sink->write(std::span<const float>(m_zeros.data(), size_t(frames)));
}

void MeetingMicrophoneTrackWriter::writeOwedSilence() {
    if (m_owedFrames == 0)
        return;
    while (m_owedFrames > 0) {
        const qint64 chunk = std::min(m_owedFrames, m_padChunkFrames);
        writeSilence(chunk);
        // Lowered only after the chunk is written: if a later chunk throws, just the unwritten
        // rest stays owed.
        m_owedFrames -= chunk;
    }
    logLine(kMicCaptureLogTag, u"mic WAV kept on the meeting's clock: %1 frames the disk refused written as silence"_s
                                   .arg(std::exchange(m_owedSinceSettled, 0)));
}

// Two counts, because m_owedFrames shrinks while silence is written and the log needs the total
// since the last settlement.
void MeetingMicrophoneTrackWriter::owe(qint64 frames) {
    m_owedFrames += frames;
    m_owedSinceSettled += frames;
}

void MeetingMicrophoneTrackWriter::stop(qint64 generation) {
    std::lock_guard lock(m_stateLock);
    // A late stop of an older generation must not lower the highest one reported.
    m_lastStoppedGeneration = std::max(m_lastStoppedGeneration, generation);
    // A stop for generation 3 leaves an owner of generation 4 in place.
    if (m_requestedOwner && m_requestedOwner->generation <= generation) {
        m_drainingOwner = m_requestedOwner;
        m_requestedOwner.reset();
    }
}

// Takes m_stateLock itself, so it must not be called with that lock held; admits() is the check
// for that case.
bool MeetingMicrophoneTrackWriter::isAdmitted(const Owner& owner) const {
    std::lock_guard lock(m_stateLock);
    return m_requestedOwner == owner || m_drainingOwner == owner;
}

std::shared_ptr<MeetingMicrophoneTrackWriter::Completion> MeetingMicrophoneTrackWriter::close(SinkToken token) {
    auto completion = std::make_shared<Completion>();
    std::lock_guard lock(m_stateLock);
    // An older token leaves the admission of a newer file untouched.
    if (m_openToken == token)
        m_openToken.reset();
    m_queue->post([this, token, completion] {
        // If a newer sink is installed, open() has already released this token's file, and only
        // the completion is left to signal.
        if (m_sinkToken == token) {
            m_sink.reset();
            m_sinkToken.reset();
            m_owedFrames = 0;
            m_owedSinceSettled = 0;
        }
        // Comes after the sink is destroyed, so waiters run once the file is closed.
        completion->markClosed();
    });
    return completion;
}

QCoro::Task<bool> MeetingMicrophoneTrackWriter::waitForClose(std::shared_ptr<Completion> completion,
                                                             TimerSource& timers, double seconds) {
    auto result = std::make_shared<OneShotResult<bool>>();
    // The waiter shares ownership of the result, so a close after the deadline still finds it
    // alive.
    if (!completion->addWaiter([result] { result->resolve(true); }))
        co_return true;
    QObject anchor;
    // NaN and infinity become no wait at all, and the clamp keeps the conversion in range.
    // Rounding up turns 0.0004 s into 1 ms, not 0.
    const auto delay = std::chrono::ceil<std::chrono::milliseconds>(
        std::chrono::duration<double>(std::isfinite(seconds) ? std::clamp(seconds, 0.0, 1e9) : 0.0));
    const auto onDeadline = [result] { result->resolve(false); };
    const std::unique_ptr<TimerSource::Timer> deadline = timers.singleShot(delay, &anchor, onDeadline);
    co_return co_await result->wait(anchor);
}
