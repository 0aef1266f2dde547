/*
 * Gives read access to a file of raw floats through a private, read-only mapping. map() compares
 * the byte size with the expected sample count before it maps anything. Copies of the object share
 * the mapping, and the last one to go unmaps it. The range readers clip a request to the samples
 * that exist before they touch the memory.
 */
#include "audio/normalize/MappedNormalizedAudioSource.h"

#include "audio/decode/AudioDecodeError.h"
#include "audio/normalize/NormalizedAudioSourceReceipt.h"
#include "core/PosixError.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

struct MappedNormalizedAudioSource::Mapping {
    void* address = nullptr;
    size_t size = 0;
    ~Mapping() {
        // The address stays null until mmap has succeeded, so a failed attempt unmaps nothing.
        if (address)
            ::munmap(address, size);
    }
};

MappedNormalizedAudioSource::MappedNormalizedAudioSource(qint64 sampleCount, std::shared_ptr<const Mapping> mapping)
    : m_sampleCount(sampleCount), m_mapping(std::move(mapping)) {}

MappedNormalizedAudioSource MappedNormalizedAudioSource::map(const QString& path, qint64 sampleCount) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw PosixError(errno, u"open", path);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // Saved first, because close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        throw PosixError(error, u"fstat", path);
    }
    const qint64 size = info.st_size;
    // 16000 samples need exactly 64000 bytes. Refusing counts below 1 also keeps a zero length
    // away from mmap, which rejects it.
    if (sampleCount < 1 || size != sampleCount * 4) {
        ::close(fd);
        throw NormalizedAudioSourceError::invalidPayloadSize(size);
    }
    auto mapping = std::make_shared<Mapping>();
    void* address = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
    // The mapping outlives its descriptor, so the file can be closed at once on success and
    // failure alike.
    const int error = errno;
    ::close(fd);
    if (address == MAP_FAILED)
        throw PosixError(error, u"mmap", path);
    mapping->address = address;
    mapping->size = static_cast<size_t>(size);
    return MappedNormalizedAudioSource(sampleCount, std::move(mapping));
}

MappedNormalizedAudioSource MappedNormalizedAudioSource::map(const NormalizedAudioSourceReceipt& receipt) {
    return map(receipt.url.toLocalFile(), receipt.sampleCount);
}

std::span<const float> MappedNormalizedAudioSource::samples() const {
    if (!m_mapping)
        return {};
    return {static_cast<const float*>(m_mapping->address), static_cast<size_t>(m_sampleCount)};
}

void MappedNormalizedAudioSource::copySamples(qint64 start, qint64 count, float* destination) const {
    if (count < 1 || m_sampleCount < 1)
        return;
    // With 100 samples, start -10 and count 30, copying begins at sample 0 and at destination 10;
    // the length is min(100, 20), so positions 10 to 29 are filled. A start past the end makes the
    // length 0 or less.
    const qint64 sourceStart = std::max<qint64>(start, 0);
    const qint64 destinationOffset = std::max<qint64>(-start, 0);
    const qint64 length = std::min(std::max<qint64>(m_sampleCount - sourceStart, 0), count - destinationOffset);
    if (length < 1)
        return;
    std::memcpy(destination + destinationOffset, samples().data() + sourceStart,
                static_cast<size_t>(length) * sizeof(float));
}

std::vector<float> MappedNormalizedAudioSource::samples(qint64 start, qint64 end) const {
    // With 100 samples, (-5, 10) becomes 0 to 10, and (150, 200) becomes 100 to 100, which is
    // empty.
    const qint64 from = std::max<qint64>(std::min(start, m_sampleCount), 0);
    const qint64 to = std::min(end, m_sampleCount);
    const qint64 count = std::max<qint64>(to - from, 0);
    if (count == 0)
        return {};
    std::vector<float> window(static_cast<size_t>(count), 0.0f);
    copySamples(from, count, window.data());
    return window;
}

void removeFileQuietly(const QString& path) {
    ::unlink(QFile::encodeName(path).constData());
}
