/*
 * Converts an audio file into a file of raw floats in a cache folder and returns a receipt with
 * its size, durations and SHA-256. Both public entry points run their blocking half on the thread
 * pool: it sweeps old leftovers, checks duration and free space, then streams the decoded samples
 * through a PartialFile. That class writes under a temporary name and gives the file its final
 * name after the checks in finish() have passed. The normal path tries the audio-file reader and
 * falls back to the asset reader, while the first-channel path has one attempt. The id ties the
 * temporary and final names together.
 */
#include "audio/normalize/NormalizedAudioSource.h"

#include "audio/decode/AudioDecodeError.h"
#include "audio/decode/AudioFileDecoder.h"
#include "audio/normalize/HashingFileWriter.h"
#include "audio/normalize/MappedNormalizedAudioSource.h"
#include "audio/normalize/NormalizerError.h"
#include "core/Clock.h"
#include "core/DurableFile.h"
#include "core/FileOps.h"
#include "core/PosixError.h"
#include "core/ThreadPoolTask.h"
#include "platform/media/MediaDecoder.h"
#include "platform/tempdir/PrivateTemporaryFolders.h"
#include "platform/volume/VolumeCapacity.h"

#include <QFile>

#include <algorithm>
#include <span>
#include <vector>
#include <bit>
#include <cerrno>
#include <cmath>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;
using namespace audiodecode;

namespace {

// finish() divides by kTargetSampleRate unless told otherwise, so the public constant must name
// the same rate.
static_assert(NormalizedAudioSource::kSampleRate == kTargetSampleRate);

// The file holds the floats as they lie in memory.
static_assert(std::endian::native == std::endian::little, "normalised files are little-endian");

QString idText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toLower();
}

// The ".partial" file while it is written. Until it is published, leaving
// the scope (by any failure) closes it and removes both files of the id.
class PartialFile {
public:
    PartialFile(FileOps& files, const QString& folder, const QUuid& id)
        : m_files(files), m_partial(folder + u'/' + NormalizedAudioSource::partialFileName(id)),
          m_finished(folder + u'/' + NormalizedAudioSource::finishedFileName(id)) {
        // A fresh name each call; the exclusive create never follows a link
        // someone left under it.
        m_files.unlink(QFile::encodeName(m_partial).constData());
        m_fd = PrivateTemporaryFolders::createExclusive(m_files, m_partial);
        // The result of the unlink is ignored, so a name it could not free shows up here as a
        // failed create.
        if (m_fd < 0)
            throw PosixError(errno, u"open", m_partial);
        m_writer = std::make_unique<HashingFileWriter>(m_files, m_fd, m_partial);
    }

    ~PartialFile() {
        // Destroying the writer joins its thread. This must come before the close, or a block
        // still being written could go to a closed descriptor, or to another file that has since
        // been given the same number.
        m_writer.reset();
        // Once published, the finished file belongs to the holder of the receipt and must stay.
        if (m_published)
            return;
        if (m_fd >= 0)
            m_files.close(m_fd);
        removeFileQuietly(m_partial);
        removeFileQuietly(m_finished);
    }

    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    void write(std::span<const float> samples) {
        m_writer->write(samples);
        // Counts what was handed over, separately from the bytes the worker reports, so that
        // finish() can compare the two.
        m_sampleCount += static_cast<qint64>(samples.size());
    }

    // The order matters: drain the writer, flush to storage, close, check, and rename last. A file
    // that fails a check never gets the final name, and its data has been synced before that name
    // appears. A throw at any step leaves the cleanup to the destructor.
    NormalizedAudioSourceReceipt finish(double expectedSeconds, quint64 sourceByteCount,
                                        NormalizedAudioSourceReceipt::Decoder decoder,
                                        int sampleRate = kTargetSampleRate) {
        // Must come before the byte count and digest are read, since the worker updates both
        // without a lock.
        m_writer->finish();
        const quint64 bytesWritten = m_writer->bytesWritten();
        if (m_files.fsync(m_fd) != 0)
            throw PosixError(errno, u"fsync", m_partial);
        // The member gives up the descriptor before the close, so the destructor does not close
        // the same number again when close() reports an error.
        const int fd = std::exchange(m_fd, -1);
        if (m_files.close(fd) != 0)
            throw PosixError(errno, u"close", m_partial);
        const QString digest = QString::fromLatin1(m_writer->sha256Hex());
        if (m_sampleCount < 1)
            throw NormalizedAudioSourceError::emptyOutput();
        if (bytesWritten != static_cast<quint64>(m_sampleCount) * 4)
            throw NormalizedAudioSourceError::invalidPayloadSize(static_cast<qint64>(bytesWritten));
        // The output rate counts here, not the source's: 480000 samples at 16000 Hz are 30
        // seconds. A caller that wrote at another rate must pass it, or the completeness check
        // compares the wrong length.
        const double decodedSeconds = static_cast<double>(m_sampleCount) / sampleRate;
        if (!isDecodeComplete(expectedSeconds, decodedSeconds))
            throw NormalizedAudioSourceError::incompleteDecode(expectedSeconds, decodedSeconds);
        // One atomic step publishes the complete file, and never over another.
        renameNoReplace(m_partial, m_finished, m_files);
        // Set after the rename has succeeded; if the rename throws, the destructor still cleans
        // up.
        m_published = true;
        return NormalizedAudioSourceReceipt{
            .url = QUrl::fromLocalFile(m_finished),
            .sampleCount = m_sampleCount,
            .expectedDuration = expectedSeconds,
            .decodedDuration = decodedSeconds,
            .sourceByteCount = sourceByteCount,
            .normalizedByteCount = bytesWritten,
            .sha256 = digest,
            .decoder = decoder,
        };
    }

private:
    FileOps& m_files;
    QString m_partial;
    QString m_finished;
    // -1 while no descriptor is owned.
    int m_fd = -1;
    bool m_published = false;
    // Held by pointer so that the destructor can end it before it closes m_fd.
    std::unique_ptr<HashingFileWriter> m_writer;
    qint64 m_sampleCount = 0;
};

} // namespace

NormalizedAudioSource::NormalizedAudioSource(MediaDecoder& media, FileOps& files, TemporaryFolders& folders,
                                             VolumeCapacity& capacity, const Clock& clock)
    : m_media(media), m_files(files), m_folders(folders), m_capacity(capacity), m_clock(clock) {}

QString NormalizedAudioSource::partialFileName(const QUuid& id) {
    // sweepStaleFiles finds leftovers by this prefix, so the two have to change together.
    return u"normalized-"_s + idText(id) + u".partial"_s;
}

QString NormalizedAudioSource::finishedFileName(const QUuid& id) {
    return u"normalized-"_s + idText(id) + u".f32"_s;
}

// The path and id are taken by value, so the coroutine has its own copies after the caller's are
// gone. The job captures `this`, so the object must outlive the task.
QCoro::Task<NormalizedAudioSourceReceipt> NormalizedAudioSource::prepare(QString sourcePath, QUuid id) {
    // Named first: GCC 12 destroys a capturing lambda inside a co_await expression twice.
    auto job = [this, sourcePath, id] { return prepareBlocking(sourcePath, id); };
    co_return co_await runOnThreadPool(std::move(job));
}

QCoro::Task<NormalizedAudioSourceReceipt> NormalizedAudioSource::prepareFirstChannel(QString sourcePath, QUuid id,
                                                                                   int sampleRate) {
    auto job = [this, sourcePath, id, sampleRate] { return prepareFirstChannelBlocking(sourcePath, id, sampleRate); };
    co_return co_await runOnThreadPool(std::move(job));
}

// No second reader is tried here: what the audio-file reader throws goes to the caller.
NormalizedAudioSourceReceipt NormalizedAudioSource::prepareFirstChannelBlocking(const QString& sourcePath,
                                                                              const QUuid& id, int sampleRate) {
    // Checked first because the rate sizes the payload and later divides the sample count.
    if (sampleRate <= 0)
        throw NormalizedAudioSourceError::invalidDuration();
    const QString folder = cacheDirectory();
    sweepStaleFiles(folder);
    const quint64 sourceBytes = sourceByteCount(sourcePath);
    const std::unique_ptr<MediaAudioReader> reader = m_media.openAudioFile(sourcePath);
    const MediaAudioFormat format = reader->format();
    // The negated comparison also refuses NaN, which `sampleRate <= 0` would let through.
    if (!(format.sampleRate > 0) || format.frameCount <= 0)
        throw NormalizedAudioSourceError::invalidDuration();
    const double expected = static_cast<double>(format.frameCount) / format.sampleRate;
    // Done before the PartialFile exists, so a refused source creates no file in the folder.
    checkCapacity(folder, expected, sampleRate);

    PartialFile out(m_files, folder, id);
    // A reported count of 0 becomes 1; the loop below advances by this number and would never end
    // with 0.
    const int channels = std::max(format.channels, 1);
    // Every channel kept as it is, so that the first one can be taken out
    // unmixed.
    reader->configureInterleavedOutput(sampleRate, channels);
    // A step is 30 seconds of source audio, 1323000 frames at 44100 Hz. The bounds keep it within
    // 32 bits and at 1 or more, even for a rate of 0.01 Hz, where 30 seconds give 0.3 frames.
    const auto step = static_cast<qint64>(std::max(std::min(format.sampleRate * 30, 4'294'967'295.0), 1.0));
    std::vector<float> first;
    reader->readToEnd(step, [&](std::span<const float> frames) {
        first.clear();
        // Interleaved stereo arrives as L0 R0 L1 R1, and taking every second value leaves L0 L1.
        // The buffer is declared outside the callback so its capacity is reused.
        for (std::size_t at = 0; at < frames.size(); at += static_cast<std::size_t>(channels))
            first.push_back(frames[at]);
        out.write(first);
    });
    return out.finish(expected, sourceBytes, NormalizedAudioSourceReceipt::Decoder::avAudioFile, sampleRate);
}

NormalizedAudioSourceReceipt NormalizedAudioSource::prepareBlocking(const QString& sourcePath, const QUuid& id) {
    const QString folder = cacheDirectory();
    sweepStaleFiles(folder);
    try {
        return normalizeWithAudioFile(sourcePath, folder, id);
    } catch (const std::exception&) {
        // Whatever the primary's failure (ours, or the standard library's:
        // memory, a thread), the asset reader decides.
    }
    // The second attempt uses the same id and so the same two names, which have to be free again.
    removeArtifacts(folder, id);
    return normalizeWithAssetReader(sourcePath, folder, id);
}

QString NormalizedAudioSource::cacheDirectory() {
    return m_folders.folder(folderName());
}

// Removes old files left by earlier runs. This is housekeeping: a failed system call ends the
// sweep or skips an entry without an error, and the normalisation goes on.
void NormalizedAudioSource::sweepStaleFiles(const QString& folder) {
    const QByteArray encoded = QFile::encodeName(folder);
    struct stat checked {};
    if (m_files.lstat(encoded.constData(), &checked) != 0 || !S_ISDIR(checked.st_mode))
        return;
    const int fd = m_files.open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0)
        return;
    struct stat opened {};
    // The folder was looked at by name and then opened by name, and could have been swapped in
    // between. Equal device and inode numbers show that the open descriptor is the directory that
    // was checked.
    if (::fstat(fd, &opened) != 0 || opened.st_dev != checked.st_dev || opened.st_ino != checked.st_ino) {
        m_files.close(fd);
        return;
    }
    // The listing works on its own descriptor; removals go by name inside the
    // folder that was checked, so a link can never lead them elsewhere.
    const int listingFd = ::dup(fd);
    // fdopendir takes over the descriptor it is given and closedir closes it, hence the duplicate:
    // fd stays usable for fstatat and unlinkat. If fdopendir fails, the duplicate is still ours to
    // close.
    DIR* listing = listingFd >= 0 ? ::fdopendir(listingFd) : nullptr;
    if (!listing) {
        if (listingFd >= 0)
            ::close(listingFd);
        m_files.close(fd);
        return;
    }
    const double cutoff = m_clock.nowSeconds() - kStaleAfterSeconds;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith("normalized-") && !name.startsWith(".normalized-"))
            continue;
        struct stat info {};
        // A link is examined as itself and not followed, so links and directories are skipped
        // whatever they are called.
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        const double modified = static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9;
        // Age is the time since the last modification, so a file that another run is still writing
        // keeps looking fresh.
        if (modified < cutoff)
            m_files.unlinkat(fd, entry->d_name, 0);
    }
    ::closedir(listing);
    m_files.close(fd);
}

void NormalizedAudioSource::checkCapacity(const QString& folder, double expectedSeconds, int sampleRate) {
    // Infinity and NaN must be stopped before the cast below, which is undefined for them.
    if (!std::isfinite(expectedSeconds) || expectedSeconds <= 0)
        throw NormalizedAudioSourceError::invalidDuration();
    if (expectedSeconds > kMaximumSeconds)
        throw AudioDecodeError::tooLong(std::nullopt);
    // Four bytes per sample: 60 seconds at 16000 Hz need 3840000 bytes, plus the margin.
    const auto payload = static_cast<qint64>(std::ceil(expectedSeconds * sampleRate * 4));
    const qint64 required = payload + kSpaceMarginBytes;
    const std::optional<qint64> available = m_capacity.availableBytes(folder);
    // When the free space is unknown the run goes ahead, and a full disk then shows up as a write
    // error.
    if (available && *available < required)
        throw NormalizedAudioSourceError::insufficientDiskSpace(required, *available);
}

quint64 NormalizedAudioSource::sourceByteCount(const QString& sourcePath) {
    struct stat info {};
    if (m_files.stat(QFile::encodeName(sourcePath).constData(), &info) != 0)
        throw PosixError(errno, u"stat", sourcePath);
    return info.st_size > 0 ? static_cast<quint64>(info.st_size) : 0;
}

NormalizedAudioSourceReceipt NormalizedAudioSource::normalizeWithAudioFile(const QString& sourcePath,
                                                                           const QString& folder, const QUuid& id) {
    const quint64 sourceBytes = sourceByteCount(sourcePath);
    const std::unique_ptr<MediaAudioReader> reader = m_media.openAudioFile(sourcePath);
    const MediaAudioFormat format = reader->format();
    if (!(format.sampleRate > 0) || format.frameCount <= 0)
        throw NormalizedAudioSourceError::invalidDuration();
    const double expected = static_cast<double>(format.frameCount) / format.sampleRate;
    checkCapacity(folder, expected);

    PartialFile out(m_files, folder, id);
    // 30 s of source audio per step.
    const auto step = static_cast<qint64>(std::max(std::min(format.sampleRate * 30, 4'294'967'295.0), 1.0));
    // The converter's own error passes as it is.
    if (const std::optional<MonoMix> mix = converterMix(format, Reader::audioFile))
        reader->configureOutput(*mix);
    // write() blocks while the writer is behind, which slows the decoding to the pace of the disk
    // and bounds the samples held in memory.
    reader->readToEnd(step, [&out](std::span<const float> samples) { out.write(samples); });
    return out.finish(expected, sourceBytes, NormalizedAudioSourceReceipt::Decoder::avAudioFile);
}

NormalizedAudioSourceReceipt NormalizedAudioSource::normalizeWithAssetReader(const QString& sourcePath,
                                                                             const QString& folder, const QUuid& id) {
    const quint64 sourceBytes = sourceByteCount(sourcePath);
    std::unique_ptr<MediaAudioReader> reader;
    try {
        reader = m_media.openAsset(sourcePath);
    } catch (const MediaError& error) {
        // A source without audio gets its own code; other media errors pass unchanged.
        if (error.kind() == MediaError::Kind::noAudioStream)
            throw NormalizerError(NormalizerError::Code::noAudioTrack);
        throw;
    }
    // This length comes from the container and not from a frame count. A container that reports 0
    // is refused by checkCapacity as an invalid duration.
    const double expected = reader->containerDuration();
    checkCapacity(folder, expected);
    if (const std::optional<MonoMix> mix = converterMix(reader->format(), Reader::asset)) {
        // Here a converter failure is translated, while normalizeWithAudioFile lets it through,
        // where it leads to this fallback.
        try {
            reader->configureOutput(*mix);
        } catch (const MediaError&) {
            throw NormalizerError(NormalizerError::Code::cannotConfigureReader);
        }
    }
    PartialFile out(m_files, folder, id);
    // The asset reader hands out what it decodes as it comes; a step of 30 s
    // at 48 kHz keeps its buffers as small as the audio-file reader's.
    reader->readToEnd(1'440'000, [&out](std::span<const float> samples) { out.write(samples); });
    return out.finish(expected, sourceBytes, NormalizedAudioSourceReceipt::Decoder::avAssetReader);
}

void NormalizedAudioSource::removeArtifacts(const QString& folder, const QUuid& id) {
    // Either file may be absent, as a failed removal is ignored.
    removeFileQuietly(folder + u'/' + partialFileName(id));
    removeFileQuietly(folder + u'/' + finishedFileName(id));
}
