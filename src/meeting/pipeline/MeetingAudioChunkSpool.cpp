/*
 * Cuts each track's incoming samples into windows of fixed length, keeps every window as a
 * little-endian 16-bit PCM file or, when that cannot be written, in memory, and hands the windows
 * out in time order. Appending, resetting, taking, counting and cleaning up all post jobs to one
 * serial queue; those jobs share the State object, which has no lock of its own because they run
 * one after another. Reading or deleting a taken window bypasses the queue, since the caller then
 * holds the chunk. A process-wide set of session folders keeps the leftover sweep away from spools
 * still in use.
 */
#include "meeting/pipeline/MeetingAudioChunkSpool.h"

#include "core/FileOps.h"
#include "core/FileTree.h"
#include "core/Log.h"
#include "core/SerialExecutor.h"
#include "meeting/capture/SystemAudioCrashRecoveryWriter.h"
#include "platform/tempdir/PrivateTemporaryFolders.h"

#include <QFile>
#include <QSet>
#include <QUuid>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <numeric>
#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

QString meetingAudioStreamWord(MeetingAudioStream stream) {
    return stream == MeetingAudioStream::system ? u"system"_s : u"mic"_s;
}

namespace chunkspool {

constexpr QStringView kTag = u"ChunkedPipeline";
constexpr mode_t kFolderMode = 0700;

// Rounds to whole samples and keeps the result within 1...1e15: 0.1 s at 16000 Hz gives 1600. The
// negated comparison also catches NaN, which would pass a plain "less than 1" test. The lower
// bound matters because cut() would loop forever on a window of 0 samples.
qint64 samplesPerChunkFor(int sampleRate, double chunkIntervalSeconds) {
    const double samples = std::round(chunkIntervalSeconds * sampleRate);
    if (!(samples >= 1))
        return 1;
    return samples > 1e15 ? qint64(1e15) : qint64(samples);
}

// The second system window of 1600 samples becomes "system-1600-1600.pcm16". Start positions do
// not repeat within a stream between resets, so neither do the names.
QString fileName(MeetingAudioStream stream, qint64 startSample, qint64 sampleCount) {
    return u"%1-%2-%3.pcm16"_s.arg(meetingAudioStreamWord(stream)).arg(startSample).arg(sampleCount);
}

// The session folders of the spools alive in this process, which a sweep
// for leftovers must not touch.
struct LiveRoots {
    std::mutex lock;
    QSet<QString> roots;
};

// Allocated once and never destroyed, so a spool torn down during program exit can still lock it.
LiveRoots& liveRoots() {
    static LiveRoots* const live = new LiveRoots;
    return *live;
}

// Makes the session's folder inside the private temporary folder, which is
// checked (and made again, mode 0700) on the way. Failures are left to the
// writes that follow, which fall back to memory.
void createRoot(FileOps& files, TemporaryFolders& folders, const QString& root) {
    if (root.isEmpty())
        return;
    try {
        folders.folder(MeetingAudioChunkSpool::kFolderName.toString());
    } catch (const std::exception&) {
        return;
    }
    // The result is ignored: if the folder is missing, each window's own write reports the error.
    files.mkdir(QFile::encodeName(root).constData(), kFolderMode);
}

// 0, or the errno of the step that failed; a file left half-written is removed.
int writePcm16File(FileOps& files, const QString& path, const std::vector<float>& samples) {
    QByteArray bytes(qsizetype(samples.size()) * 2, Qt::Uninitialized);
    for (std::size_t i = 0; i < samples.size(); ++i)
        qToLittleEndian(SystemAudioCrashRecoveryWriter::pcmSample(samples[i]), bytes.data() + 2 * i);
    const int fd = PrivateTemporaryFolders::createExclusive(files, path);
    if (fd < 0)
        return errno;
    int error = 0;
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t step = files.write(fd, bytes.constData() + written, std::size_t(bytes.size() - written));
        if (step < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        // A write that makes no progress counts as an I/O error, otherwise this loop would never
        // end.
        if (step == 0) {
            error = EIO;
            break;
        }
        written += step;
    }
    // A failing close fails the file too, as some file systems report a lost write only there. An
    // earlier write error takes precedence.
    if (files.close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        files.unlink(QFile::encodeName(path).constData());
    return error;
}

} // namespace chunkspool


// Touched only from jobs on the queue, which hold it by shared pointer.
struct MeetingAudioChunkSpool::State {
    std::vector<float> systemRemainder;
    std::vector<float> microphoneRemainder;
    qint64 nextSystemSample = 0;
    qint64 nextMicrophoneSample = 0;
    std::vector<PendingMeetingAudioChunk> pending;

    std::vector<float>& remainder(MeetingAudioStream stream) {
        return stream == MeetingAudioStream::system ? systemRemainder : microphoneRemainder;
    }
    qint64& nextSample(MeetingAudioStream stream) {
        return stream == MeetingAudioStream::system ? nextSystemSample : nextMicrophoneSample;
    }

    // Turns samples into one pending window, whatever happens to the file. The samples are passed
    // to the writer by reference, so they are still whole when a failed write moves them into the
    // chunk.
    void writeChunk(FileOps& files, const QString& root, std::vector<float> samples, MeetingAudioStream stream) {
        const qint64 start = nextSample(stream);
        const auto count = qint64(samples.size());
        // Advances even if the write fails below, so that the next window's start still matches
        // its place in the track.
        nextSample(stream) += count;
        const QString name = chunkspool::fileName(stream, start, count);
        const QString path = root.isEmpty() ? QString() : root + u'/' + name;
        // Without a session folder no file is tried, and the window goes straight to memory.
        const int error = path.isEmpty() ? ENOENT : chunkspool::writePcm16File(files, path, samples);
        PendingMeetingAudioChunk chunk{stream, {start, count}, {}};
        if (error == 0) {
            chunk.storage.location = MeetingAudioChunkStorage::Pcm16File{path};
        } else {
            logLine(chunkspool::kTag, u"Could not spool "_s + name + u": "_s + qt_error_string(error));
            chunk.storage.location = MeetingAudioChunkStorage::Memory{std::move(samples)};
        }
        pending.push_back(std::move(chunk));
    }

    // Adds the samples to the stream's remainder and writes out each full window. With 1600 per
    // window, a remainder of 1000 plus 2500 new samples gives two windows and leaves 300.
    void cut(FileOps& files, const QString& root, const std::vector<float>& samples, MeetingAudioStream stream,
             qint64 samplesPerChunk) {
        std::vector<float>& rest = remainder(stream);
        rest.insert(rest.end(), samples.begin(), samples.end());
        const auto perChunk = std::size_t(samplesPerChunk);
        if (rest.size() < perChunk)
            return;
        std::size_t offset = 0;
        while (rest.size() - offset >= perChunk) {
            writeChunk(files, root, std::vector<float>(rest.begin() + std::ptrdiff_t(offset),
                                                       rest.begin() + std::ptrdiff_t(offset + perChunk)),
                       stream);
            offset += perChunk;
        }
        // Erased once after the loop, so the tail is moved down once rather than for every window.
        rest.erase(rest.begin(), rest.begin() + std::ptrdiff_t(offset));
    }

    // Writes the unfinished tail as a window shorter than the rest. The swap leaves the remainder
    // empty, so a second flush without new samples adds nothing.
    void flush(FileOps& files, const QString& root, MeetingAudioStream stream) {
        std::vector<float>& rest = remainder(stream);
        if (rest.empty())
            return;
        std::vector<float> samples;
        samples.swap(rest);
        writeChunk(files, root, std::move(samples), stream);
    }

    // Leaves the next sample positions alone; reset() sets those to 0 itself. Shrinking asks for
    // the remainders' memory back, which clear() alone keeps.
    void forgetAll() {
        systemRemainder.clear();
        systemRemainder.shrink_to_fit();
        microphoneRemainder.clear();
        microphoneRemainder.shrink_to_fit();
        pending.clear();
    }
};

MeetingAudioChunkSpool::MeetingAudioChunkSpool(FileOps& files, TemporaryFolders& folders, int sampleRate,
                                               double chunkIntervalSeconds)
    : m_files(files),
      m_folders(folders),
      m_sampleRate(std::max(sampleRate, 1)),
      m_samplesPerChunk(chunkspool::samplesPerChunkFor(std::max(sampleRate, 1), chunkIntervalSeconds)),
      m_rootDirectory([&folders] {
          // If the private folder cannot be had, the root stays empty and every window of this
          // spool is kept in memory.
          try {
              return folders.folder(kFolderName.toString()) + u'/' +
                     QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
          } catch (const std::exception&) {
              return QString();
          }
      }()),
      m_state(std::make_shared<State>()),
      m_queue(std::make_unique<SerialExecutor>(u"murmurscribe.meeting-chunk-spool"_s)) {
    // Registered before the folder is made, so a sweep that finds the folder on disk also finds it
    // in the set.
    if (!m_rootDirectory.isEmpty()) {
        std::lock_guard lock(chunkspool::liveRoots().lock);
        chunkspool::liveRoots().roots.insert(m_rootDirectory);
    }
    // Nothing else sees the spool yet, so the first reset runs right here.
    chunkspool::createRoot(m_files, m_folders, m_rootDirectory);
}

// The session folder is not deleted here. If cleanup() did not run, it stays on disk for
// removeLeftoverFolders().
MeetingAudioChunkSpool::~MeetingAudioChunkSpool() {
    // The queue goes first: no job of this spool writes after it is let go.
    m_queue.reset();
    std::lock_guard lock(chunkspool::liveRoots().lock);
    chunkspool::liveRoots().roots.remove(m_rootDirectory);
}

int MeetingAudioChunkSpool::removeLeftoverFolders(FileOps& files, TemporaryFolders& folders) {
    QString parent;
    try {
        parent = folders.folder(kFolderName.toString());
    } catch (const std::exception&) {
        return 0;
    }
    const std::optional<std::vector<QByteArray>> names = listFolderNames(files, parent);
    if (!names)
        return 0;
    int removed = 0;
    for (const QByteArray& name : *names) {
        const QString path = parent + u'/' + QFile::decodeName(name);
        {
            // Held for the lookup alone, not while a tree is being deleted, so spools starting or
            // ending elsewhere do not wait for the disk.
            std::lock_guard lock(chunkspool::liveRoots().lock);
            if (chunkspool::liveRoots().roots.contains(path))
                continue;
        }
        if (removeFileTree(files, path) == 0)
            ++removed;
    }
    return removed;
}

// Copies the samples into a job, so the caller waits for neither conversion nor disk.
void MeetingAudioChunkSpool::append(const std::vector<float>& samples, MeetingAudioStream stream) {
    if (samples.empty())
        return;
    // Counting and posting happen under one lock. Otherwise a reset could slip in between and
    // report samples as received before it, while their job ran after it and put them in the new
    // timeline too.
    std::lock_guard lock(m_feedLock);
    (stream == MeetingAudioStream::system ? m_receivedSystem : m_receivedMicrophone) += qint64(samples.size());
    m_queue->post([state = m_state, &files = m_files, root = m_rootDirectory, samples, stream,
                   perChunk = m_samplesPerChunk] { state->cut(files, root, samples, stream, perChunk); });
}

// Returns at once with the samples each stream received since the previous reset, while the
// deletion waits its turn in the queue. If 4000 system samples came first, the answer is 4000 and
// the next system sample appended is number 0.
QHash<MeetingAudioStream, qint64> MeetingAudioChunkSpool::reset() {
    std::lock_guard lock(m_feedLock);
    const QHash<MeetingAudioStream, qint64> received{{MeetingAudioStream::system, m_receivedSystem},
                                                     {MeetingAudioStream::microphone, m_receivedMicrophone}};
    m_receivedSystem = 0;
    m_receivedMicrophone = 0;
    // Jobs already queued run before this one, so whatever they spooled is discarded with the
    // rest.
    m_queue->post([state = m_state, &files = m_files, &folders = m_folders, root = m_rootDirectory] {
        if (!root.isEmpty())
            removeFileTree(files, root);
        chunkspool::createRoot(files, folders, root);
        state->forgetAll();
        state->nextSystemSample = 0;
        state->nextMicrophoneSample = 0;
    });
    return received;
}

// Moves up to `limit` windows out of the pending list, so each is handed out once and its file
// becomes the caller's to read or delete. Flushing first turns both tails into windows that
// compete in the same order.
QCoro::Task<std::vector<PendingMeetingAudioChunk>> MeetingAudioChunkSpool::takePendingChunks(bool flushRemainders,
                                                                                            int limit) {
    auto job = [state = m_state, &files = m_files, root = m_rootDirectory, flushRemainders, limit] {
        if (flushRemainders) {
            state->flush(files, root, MeetingAudioStream::system);
            state->flush(files, root, MeetingAudioStream::microphone);
        }
        // The order is sorted, not the chunks: GCC 12 takes the in-place
        // merge's moves of a chunk's storage for reads of uninitialised
        // memory and fails the optimised build.
        std::vector<std::size_t> order(state->pending.size());
        std::iota(order.begin(), order.end(), std::size_t(0));
        // Earlier starts come first, and system precedes microphone at equal starts: system 0,
        // system 1600, microphone 0 becomes system 0, microphone 0, system 1600.
        std::stable_sort(order.begin(), order.end(), [&pending = state->pending](std::size_t i, std::size_t j) {
            const PendingMeetingAudioChunk& a = pending[i];
            const PendingMeetingAudioChunk& b = pending[j];
            if (a.window.startSample != b.window.startSample)
                return a.window.startSample < b.window.startSample;
            return a.stream == MeetingAudioStream::system && b.stream != MeetingAudioStream::system;
        });
        std::vector<PendingMeetingAudioChunk> sorted;
        sorted.reserve(order.size());
        for (const std::size_t i : order)
            sorted.push_back(std::move(state->pending[i]));
        state->pending = std::move(sorted);
        // A limit of 0 or less still takes one window.
        const std::size_t count = std::min(state->pending.size(), std::size_t(std::max(limit, 1)));
        std::vector<PendingMeetingAudioChunk> taken(std::make_move_iterator(state->pending.begin()),
                                                    std::make_move_iterator(state->pending.begin() +
                                                                            std::ptrdiff_t(count)));
        state->pending.erase(state->pending.begin(), state->pending.begin() + std::ptrdiff_t(count));
        return taken;
    };
    co_return co_await m_queue->run(std::move(job));
}

// Counts finished windows, not the samples waiting in the remainders. Being a queued job, it sees
// every append posted before it.
QCoro::Task<int> MeetingAudioChunkSpool::pendingCount() const {
    auto job = [state = m_state] { return int(state->pending.size()); };
    co_return co_await m_queue->run(std::move(job));
}

// Unlike reset(), does not make the folder again and leaves the received counts and sample
// positions as they are.
QCoro::Task<> MeetingAudioChunkSpool::cleanup() {
    auto job = [state = m_state, &files = m_files, root = m_rootDirectory] {
        if (!root.isEmpty())
            removeFileTree(files, root);
        state->forgetAll();
    };
    co_await m_queue->run(std::move(job));
}

// A spooled file can be loaded once, because it is deleted whether or not the read worked; a
// second call returns nothing. A window in memory is copied and can be read again.
std::optional<std::vector<float>> MeetingAudioChunkSpool::loadSamples(const PendingMeetingAudioChunk& chunk) const {
    if (const auto* memory = std::get_if<MeetingAudioChunkStorage::Memory>(&chunk.storage.location))
        return memory->samples;
    const auto& file = std::get<MeetingAudioChunkStorage::Pcm16File>(chunk.storage.location);
    const QByteArray path = QFile::encodeName(file.path);
    QByteArray bytes;
    bool read = false;
    // O_NOFOLLOW makes the open fail if the name is a symbolic link.
    const int fd = m_files.open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd >= 0) {
        read = readToEnd(m_files, fd, bytes) == 0;
        m_files.close(fd);
    }
    m_files.unlink(path.constData());
    // A file of the wrong length is rejected whole: 1600 samples must be exactly 3200 bytes.
    if (!read || chunk.window.sampleCount < 0 || bytes.size() != 2 * chunk.window.sampleCount)
        return std::nullopt;
    std::vector<float> samples(std::size_t(chunk.window.sampleCount));
    // 32767 maps to 1.0, and -32768 would land just below -1.0.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(qFromLittleEndian<qint16>(bytes.constData() + 2 * i)) / 32767.0f;
    return samples;
}

// For a window that is dropped unread. One held in memory has no file and goes away with its
// chunk.
void MeetingAudioChunkSpool::deleteSpoolFile(const PendingMeetingAudioChunk& chunk) const {
    if (const auto* file = std::get_if<MeetingAudioChunkStorage::Pcm16File>(&chunk.storage.location))
        m_files.unlink(QFile::encodeName(file->path).constData());
}

