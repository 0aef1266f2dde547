/*
 * Puts an in-memory array and a mapped file behind one span of floats. loadMapped checks the
 * file's size before it maps anything, and samples() picks the form held, so count() and slice()
 * work alike for both.
 */
#include "recognition/virevid/VirevidAudioSamples.h"

#include "core/PosixError.h"
#include "recognition/virevid/VirevidAudioSamplesError.h"

#include <QFile>

#include <cerrno>
#include <stdexcept>
#include <sys/stat.h>

VirevidAudioSamples::VirevidAudioSamples(std::vector<float> samples) : m_storage(std::move(samples)) {
    // The size is read from the member because `samples` has already been moved from.
    const qint64 size = static_cast<qint64>(std::get<std::vector<float>>(m_storage).size());
    if (size > kMaximumCount)
        throw VirevidAudioSamplesError::tooManySamples(size);
}

VirevidAudioSamples::VirevidAudioSamples(MappedNormalizedAudioSource mapped) : m_storage(std::move(mapped)) {}

VirevidAudioSamples VirevidAudioSamples::loadMapped(const QString& path, qint64 expectedSampleCount) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        throw PosixError(errno, u"stat", path);
    const qint64 byteCount = info.st_size;
    // Must come before the division, which would drop the remainder: 4002 bytes would pass as 1000
    // samples.
    if (byteCount % 4 != 0)
        throw VirevidAudioSamplesError::notFloat32Aligned();
    const qint64 actual = byteCount / 4;
    // Compared before the limit, so tooManySamples is thrown only when the caller expected that
    // many.
    if (actual != expectedSampleCount)
        throw VirevidAudioSamplesError::sampleCountChanged(expectedSampleCount, actual);
    if (actual > kMaximumCount)
        throw VirevidAudioSamplesError::tooManySamples(actual);
    // An empty file cannot be mapped; it holds no samples either way.
    if (actual == 0)
        return VirevidAudioSamples(std::vector<float>{});
    // Opens the file again and checks the size once more, so a file changed
    // in between is refused rather than read short.
    return VirevidAudioSamples(MappedNormalizedAudioSource::map(path, actual));
}

VirevidAudioSamples::Storage VirevidAudioSamples::storage() const {
    return std::holds_alternative<std::vector<float>>(m_storage) ? Storage::array : Storage::mapped;
}

std::span<const float> VirevidAudioSamples::samples() const {
    // Built anew on each call; a stored span would still point into the old object's array after a
    // copy.
    if (const auto* array = std::get_if<std::vector<float>>(&m_storage))
        return {array->data(), array->size()};
    return std::get<MappedNormalizedAudioSource>(m_storage).samples();
}

std::vector<float> VirevidAudioSamples::slice(qint64 start, qint64 end) const {
    const std::span<const float> all = samples();
    // Together the three tests also bound `start` from above and keep `end - start` from being
    // negative. Equal bounds give an empty array, and slice(2, 5) gives samples 2, 3 and 4.
    if (start < 0 || start > end || end > static_cast<qint64>(all.size()))
        throw std::out_of_range("VirevidAudioSamples::slice: range outside the samples");
    const auto first = all.begin() + static_cast<std::ptrdiff_t>(start);
    return std::vector<float>(first, first + static_cast<std::ptrdiff_t>(end - start));
}
