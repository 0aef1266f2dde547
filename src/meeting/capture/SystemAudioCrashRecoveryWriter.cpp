#include "meeting/capture/SystemAudioCrashRecoveryWriter.h"

#include "core/FileOps.h"
#include "core/Log.h"
#include "core/PosixError.h"
#include "core/SerialExecutor.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kRecoveryTag = u"SystemAudioRecovery"_s;

// Writes all of `size` bytes, retrying interrupted and short writes; 0 or
// the errno of the call that failed.
int writeAllOfRecovery(FileOps& files, int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = files.write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        bytes += n;
        size -= size_t(n);
    }
    return 0;
}

int writeRecoverySizeAt(FileOps& files, int fd, off_t offset, std::uint32_t value) {
    if (::lseek(fd, offset, SEEK_SET) < 0)
        return errno;
    const quint32 little = qToLittleEndian(value);
    return writeAllOfRecovery(files, fd, &little, sizeof little);
}

} // namespace

struct SystemAudioCrashRecoveryWriter::State {
    State(FileOps& ops, QString file) : files(ops), path(std::move(file)) {}

    FileOps& files;
    QString path;
    int fd = -1;
    std::int64_t storedSampleCount = 0;
    std::int64_t lastCheckpointSampleCount = 0;
    std::vector<std::int16_t> converted;
    // Refused samples the file still lacks, and all those refused since it
    // last had none; the silence that stands in for them.
    std::int64_t owedSamples = 0;
    std::int64_t owedSinceSettled = 0;
    std::vector<std::int16_t> zeros;
    bool checkpointFailureLogged = false;

    ~State() {
        if (fd >= 0)
            files.close(std::exchange(fd, -1));
    }

    off_t dataEnd() const { return off_t(headerBytes) + off_t(storedSampleCount) * 2; }

    // Back to the end of the last whole block: a partial one would shift
    // every later sample.
    void cutBack() {
        [[maybe_unused]] const int truncated = ::ftruncate(fd, dataEnd());
        ::lseek(fd, dataEnd(), SEEK_SET);
    }

    // The copy stays open on a full disk: the refused samples are owed, and
    // the next block that the disk takes comes behind their silence, so the
    // copy keeps the meeting's clock.
    void refuse(int errorNumber, std::int64_t samples) {
        if (owedSamples == 0)
            logLine(kRecoveryTag, u"write failed at %1 samples; the copy goes on, with silence for what the disk "
                                  u"refuses: %2"_s.arg(storedSampleCount)
                                      .arg(PosixError(errorNumber, u"write", path).userText()));
        cutBack();
        owe(samples);
    }

    void owe(std::int64_t samples) {
        owedSamples += samples;
        owedSinceSettled += samples;
    }

    bool writeOwedSilence() {
        if (owedSamples == 0)
            return true;
        const auto chunk = size_t(std::min<std::int64_t>(owedSamples, checkpointInterval));
        if (zeros.size() < chunk)
            zeros.assign(chunk, 0);
        while (owedSamples > 0) {
            const std::int64_t samples = std::min<std::int64_t>(owedSamples, std::int64_t(zeros.size()));
            if (writeAllOfRecovery(files, fd, zeros.data(), size_t(samples) * sizeof(std::int16_t)) != 0) {
                cutBack();
                return false;
            }
            storedSampleCount += samples;
            owedSamples -= samples;
        }
        logLine(kRecoveryTag, u"recovery copy kept on the meeting's clock: %1 samples the disk refused written as "
                              u"silence"_s.arg(std::exchange(owedSinceSettled, 0)));
        return true;
    }

    void checkpoint() {
        if (fd < 0)
            return;
        errno = 0;
        const Checkpoint outcome = rewriteSizes(files, fd, storedSampleCount);
        if (outcome == Checkpoint::failed) {
            // The samples are in the file; the sizes are written again at
            // the next checkpoint, and the recovery repairs a stale header.
            if (!std::exchange(checkpointFailureLogged, true))
                logLine(kRecoveryTag, u"size rewrite failed at %1 samples; tried again at the next checkpoint: %2"_s
                                          .arg(storedSampleCount)
                                          .arg(PosixError(errno != 0 ? errno : EIO, u"write", path).userText()));
            ::lseek(fd, dataEnd(), SEEK_SET);
            lastCheckpointSampleCount = storedSampleCount;
            return;
        }
        if (outcome == Checkpoint::written) {
            lastCheckpointSampleCount = storedSampleCount;
            checkpointFailureLogged = false;
        }
    }

    void write(std::span<const float> samples) {
        if (fd < 0)
            return;
        if (!writeOwedSilence()) {
            owe(std::int64_t(samples.size()));
            return;
        }
        converted.resize(samples.size());
        for (size_t i = 0; i < samples.size(); ++i)
            converted[i] = qToLittleEndian(pcmSample(samples[i]));
        if (const int error = writeAllOfRecovery(files, fd, converted.data(), converted.size() * sizeof(std::int16_t))) {
            refuse(error, std::int64_t(samples.size()));
            return;
        }
        storedSampleCount += std::int64_t(samples.size());
        if (storedSampleCount - lastCheckpointSampleCount >= checkpointInterval)
            checkpoint();
    }
};

SystemAudioCrashRecoveryWriter::SystemAudioCrashRecoveryWriter(const QString& path, FileOps& files)
    : m_path(path), m_state(std::make_shared<State>(files, path)),
      m_queue(std::make_unique<SerialExecutor>(u"com.murmurscribe.meeting.system-recovery"_s)) {
    const QByteArray encoded = QFile::encodeName(path);
    // O_EXCL: an existing copy, or a link planted in its place, is never
    // written through.
    const int fd = files.open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw PosixError(errno, u"create", path);
    const QByteArray header = wavHeader(0);
    if (const int error = writeAllOfRecovery(files, fd, header.constData(), size_t(header.size()))) {
        files.close(fd);
        // Only what this call created goes; a half header would block the
        // next start as an existing copy.
        files.unlink(encoded.constData());
        throw PosixError(error, u"write", path);
    }
    m_state->fd = fd;
}

SystemAudioCrashRecoveryWriter::~SystemAudioCrashRecoveryWriter() {
    // A copy let go without finish() (the program's objects going while a
    // meeting still records) keeps what it was handed: the blocks still
    // queued are written and the sizes set. A crash runs no destructor; the
    // checkpoints are for that.
    try {
        finish();
    } catch (...) {
        logLine(u"SystemAudio", u"recovery copy could not be finished at teardown"_s);
    }
}

void SystemAudioCrashRecoveryWriter::append(std::span<const float> samples) {
    if (samples.empty())
        return;
    m_queue->post([weak = std::weak_ptr<State>(m_state), block = std::vector<float>(samples.begin(), samples.end())] {
        if (const std::shared_ptr<State> state = weak.lock())
            state->write(block);
    });
}

bool SystemAudioCrashRecoveryWriter::finish() {
    bool stored = false;
    m_queue->runAndWait([state = m_state, &stored] {
        if (state->fd >= 0) {
            state->checkpoint();
            if (state->fd >= 0)
                state->files.close(std::exchange(state->fd, -1));
        }
        stored = state->storedSampleCount > 0;
    });
    return stored;
}

std::int64_t SystemAudioCrashRecoveryWriter::storedSampleCount() {
    std::int64_t count = 0;
    m_queue->runAndWait([state = m_state, &count] { count = state->storedSampleCount; });
    return count;
}

QByteArray SystemAudioCrashRecoveryWriter::wavHeader(std::uint32_t dataSize) {
    QByteArray header(headerBytes, '\0');
    char* at = header.data();
    const auto put32 = [&](int offset, std::uint32_t value) { qToLittleEndian<quint32>(value, at + offset); };
    const auto put16 = [&](int offset, std::uint16_t value) { qToLittleEndian<quint16>(value, at + offset); };
    std::memcpy(at, "RIFF", 4);
    put32(4, dataSize + 36);
    std::memcpy(at + 8, "WAVE", 4);
    std::memcpy(at + 12, "fmt ", 4);
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, std::uint32_t(sampleRate));
    put32(28, std::uint32_t(sampleRate * 2));
    put16(32, 2);
    put16(34, 16);
    std::memcpy(at + 36, "data", 4);
    put32(40, dataSize);
    return header;
}

std::int16_t SystemAudioCrashRecoveryWriter::pcmSample(float sample) {
    if (!std::isfinite(sample))
        return 0;
    if (sample >= 1.0f)
        return 32767;
    // std::lround rounds halves away from zero.
    return std::int16_t(std::lround(double(std::max(sample, -1.0f)) * 32767.0));
}

SystemAudioCrashRecoveryWriter::Checkpoint SystemAudioCrashRecoveryWriter::rewriteSizes(FileOps& files, int fd,
                                                                                        std::int64_t storedSamples) {
    const std::uint64_t dataSize = std::uint64_t(storedSamples) * 2;
    if (dataSize > largestDataSize)
        return Checkpoint::beyondLimit;
    if (const int error = writeRecoverySizeAt(files, fd, 4, std::uint32_t(dataSize + 36))) {
        errno = error;
        return Checkpoint::failed;
    }
    if (const int error = writeRecoverySizeAt(files, fd, 40, std::uint32_t(dataSize))) {
        errno = error;
        return Checkpoint::failed;
    }
    if (::lseek(fd, 0, SEEK_END) < 0)
        return Checkpoint::failed;
    if (files.fsync(fd) != 0)
        return Checkpoint::failed;
    return Checkpoint::written;
}
