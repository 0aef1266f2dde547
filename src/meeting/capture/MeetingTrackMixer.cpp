/*
 * Mixes a meeting's system and microphone tracks into one AAC file on a pool thread. Both tracks
 * are decoded at one common rate, the microphone is shifted by its offset, and the sum is encoded
 * chunk by chunk into a temporary file. A rename and a directory sync then publish the result. The
 * session path skips finished or running outputs and logs failures, while the direct path does
 * neither. Jobs hold references to the decoder, writers and file operations, so these have to
 * outlive every running job.
 */
#include "meeting/capture/MeetingTrackMixer.h"

#include "core/DurableFile.h"
#include "core/DurableWriteError.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "core/ThreadPoolTask.h"
#include "platform/media/AudioFileWriter.h"
#include "platform/media/MediaDecoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kMixerTag = u"MeetingAudioMixer";
constexpr qint64 kMixerReadStepFrames = 4096;
constexpr qint64 kMixerChunkFrames = 4096;
// Beyond this many frames an offset is no placement any file could hold.
constexpr double kMixerLongestOffsetFrames = 4'611'686'018'427'387'904.0; // 2^62
// The AAC encoder takes at most 6144 bits per channel and frame of 1024 samples.
constexpr int kMixerBitRatePerChannel = 64'000;

// The decoded frames of one track, taken in pieces of any size.
class MixerTrackFrames {
public:
    MixerTrackFrames(std::unique_ptr<MediaAudioReader> reader, int channels)
        : m_reader(std::move(reader)), m_channels(static_cast<size_t>(channels)) {}

    // Whether a frame is left; decodes ahead when none is held.
    bool hasMore() { return fill(); }

    // Copies up to `frames` frames into `out` (nullptr drops them); fewer
    // only at the end of the track.
    qint64 take(float* out, qint64 frames) {
        // Joins decoded blocks of any length: a request for 4,096 frames may use up one block and
        // take the rest from the next.
        qint64 taken = 0;
        while (taken < frames && fill()) {
            const qint64 held = static_cast<qint64>((m_pending.size() - m_position) / m_channels);
            const qint64 n = std::min(held, frames - taken);
            const size_t values = static_cast<size_t>(n) * m_channels;
            if (out)
                std::copy_n(m_pending.data() + m_position, values, out + static_cast<size_t>(taken) * m_channels);
            m_position += values;
            taken += n;
        }
        return taken;
    }

private:
    // Reads until the source ends, then flushes until nothing comes, and only then reports the
    // end. Skipping the flush would lose frames the reader still holds.
    bool fill() {
        // A loop, because a block may use up source frames without yielding a sample yet.
        while (m_position >= m_pending.size()) {
            if (m_done)
                return false;
            std::span<const float> got;
            if (!m_readEnded) {
                const MediaAudioReader::Block block = m_reader->read(kMixerReadStepFrames);
                // The source frames mark the end, not the samples, which may be empty in the
                // middle of a track.
                if (block.sourceFrames == 0) {
                    m_readEnded = true;
                    continue;
                }
                got = block.samples;
            } else {
                got = m_reader->flush();
                if (got.empty()) {
                    m_done = true;
                    return false;
                }
            }
            // Overwrites nothing unread: this point is reached only when all held samples are used
            // up.
            m_pending.assign(got.begin(), got.end());
            m_position = 0;
        }
        return true;
    }

    std::unique_ptr<MediaAudioReader> m_reader;
    size_t m_channels;
    std::vector<float> m_pending;
    size_t m_position = 0;
    // The source has ended but flushed samples may follow; m_done says that those are gone too.
    bool m_readEnded = false;
    bool m_done = false;
};

// A track without any audio stream takes no part in the mix; any other
// failure to open it ends the mix.
std::unique_ptr<MediaAudioReader> openMixerTrack(MediaDecoder& media, const QString& path) {
    try {
        return media.openAsset(path);
    } catch (const MediaError& error) {
        if (error.kind() == MediaError::Kind::noAudioStream)
            return nullptr;
        throw;
    }
}

// Any failure counts as absent. For a link to a missing target, following gives false and not
// following gives true.
bool mixerEntryExists(FileOps& files, const QString& path, bool followLink) {
    struct stat info {};
    const QByteArray encoded = QFile::encodeName(path);
    return (followLink ? files.stat(encoded.constData(), &info) : files.lstat(encoded.constData(), &info)) == 0;
}

// Cleanup only: the result is ignored, so the error already on its way to the caller is kept.
void removeMixerFile(FileOps& files, const QString& path) {
    files.unlink(QFile::encodeName(path).constData());
}

// Decodes both tracks, mixes them and encodes the result into `temporary`;
// the caller removes it when this throws.
void encodeMixerOutput(MediaDecoder& media, AudioFileWriters& writers, const QString& systemPath,
               const QString& microphonePath, const QString& temporary, double offsetSeconds,
               bool& temporaryCreated) {
    std::unique_ptr<MediaAudioReader> systemReader = openMixerTrack(media, systemPath);
    std::unique_ptr<MediaAudioReader> microphoneReader = openMixerTrack(media, microphonePath);
    if (!systemReader && !microphoneReader)
        throw MeetingAudioMixerError(MeetingAudioMixerError::Kind::exportSessionUnavailable);

    // The system track sets the file's rate and channels; a microphone alone
    // keeps its own rate, in one channel.
    const MediaAudioFormat lead = (systemReader ? systemReader : microphoneReader)->format();
    const int rate = static_cast<int>(std::lround(lead.sampleRate));
    const int channels = systemReader ? lead.channels : 1;
    // Both readers get the same rate, so frame n of one can be added to frame n of the other. The
    // microphone is always read as one channel.
    if (systemReader)
        systemReader->configureInterleavedOutput(rate, channels);
    if (microphoneReader)
        microphoneReader->configureInterleavedOutput(rate, 1);

    const double scaledOffset = offsetSeconds * rate;
    // Written as a negated comparison so that NaN is refused too. The bound also keeps llround and
    // the later frame sums within 64 bits.
    if (!(std::fabs(scaledOffset) < kMixerLongestOffsetFrames))
        throw MeetingAudioMixerError(MeetingAudioMixerError::Kind::invalidMicrophoneOffset);
    // At 48,000 Hz, 0.25 s gives 12,000 frames of delay, and -0.5 s drops the first 24,000
    // microphone frames.
    const qint64 offsetFrames = std::llround(scaledOffset);
    // A positive offset delays the microphone; a negative one cuts its start.
    const qint64 microphoneStart = std::max<qint64>(offsetFrames, 0);

    std::optional<MixerTrackFrames> system;
    if (systemReader)
        system.emplace(std::move(systemReader), channels);
    std::optional<MixerTrackFrames> microphone;
    if (microphoneReader) {
        microphone.emplace(std::move(microphoneReader), 1);
        if (offsetFrames < 0)
            microphone->take(nullptr, -offsetFrames);
    }

    // 6144 bits for 1024 samples is 6 bits a sample. At 8,000 Hz the limit is 48,000 per channel;
    // at 48,000 Hz the 64,000 applies, giving 128,000 for stereo.
    const int bitRate = channels * std::min(kMixerBitRatePerChannel, 6 * rate);
    const std::unique_ptr<AudioFileWriter> writer =
        writers.create(temporary, AudioFileSpec {AudioFileFormat::m4aAac, rate, channels, bitRate});
    // Set only after the writer exists, so the caller does not remove a file this mix did not
    // create.
    temporaryCreated = true;

    const auto width = static_cast<size_t>(channels);
    std::vector<float> mixed(static_cast<size_t>(kMixerChunkFrames) * width);
    std::vector<float> voice(static_cast<size_t>(kMixerChunkFrames));
    // position counts the frames already written and is the time line on which the microphone's
    // start is placed.
    for (qint64 position = 0;;) {
        // The system track may fill only part of the chunk or none of it, and the microphone is
        // added on top, so old samples have to go.
        std::fill(mixed.begin(), mixed.end(), 0.0f);
        qint64 frames = system ? system->take(mixed.data(), kMixerChunkFrames) : 0;
        // The combined file runs to the later end of the two tracks; the
        // silence before a delayed microphone counts only when it has audio.
        if (microphone && microphone->hasMore()) {
            // The chunk ends before the microphone starts, so it is written whole, padded with
            // zeros where the system track has already ended. With a start of 12,000, this holds
            // for the chunks at 0 and 4,096.
            if (position + kMixerChunkFrames <= microphoneStart) {
                frames = kMixerChunkFrames;
            } else {
                // In the chunk at 8,192 the same microphone starts at index 3,808, and at most 288
                // frames are taken. In later chunks the index is 0.
                const qint64 at = std::max<qint64>(microphoneStart - position, 0);
                const qint64 got = microphone->take(voice.data(), kMixerChunkFrames - at);
                for (qint64 i = 0; i < got; ++i) {
                    // Each microphone frame is one value, added equally to every channel of the
                    // output frame.
                    float* frame = mixed.data() + static_cast<size_t>(at + i) * width;
                    for (size_t c = 0; c < width; ++c)
                        frame[c] += voice[static_cast<size_t>(i)];
                }
                frames = std::max(frames, at + got);
            }
        }
        // Reached only when both tracks have ended, since a microphone with audio left always
        // yields at least one frame.
        if (frames == 0)
            break;
        writer->write(std::span<const float>(mixed.data(), static_cast<size_t>(frames) * width));
        position += frames;
    }
    writer->finish();
}

// Blocks until the mix is done and throws on failure. The output name appears only through the
// rename, so a half-encoded file does not show up under it.
void mixTracksBlocking(MediaDecoder& media, AudioFileWriters& writers, FileOps& files, const QString& systemPath,
                 const QString& microphonePath, const QString& outputPath, double offsetSeconds) {
    // Checked before the first unlink, so a bad offset leaves the files as they are.
    if (!std::isfinite(offsetSeconds))
        throw MeetingAudioMixerError(MeetingAudioMixerError::Kind::invalidMicrophoneOffset);
    const QString temporary = MeetingTrackMixer::temporaryPathFor(outputPath);
    // Left by a mix that was killed; the writer creates its file only anew.
    if (files.unlink(QFile::encodeName(temporary).constData()) != 0 && errno != ENOENT)
        throw DurableWriteError(DurableWriteError::Kind::createTemporary, errno, temporary);

    // The two flags tell the handler which file is this mix's own: none before creation, the
    // temporary until the rename, the output after it.
    bool temporaryCreated = false;
    bool renamed = false;
    try {
        encodeMixerOutput(media, writers, systemPath, microphonePath, temporary, offsetSeconds, temporaryCreated);
        if (files.rename(QFile::encodeName(temporary).constData(), QFile::encodeName(outputPath).constData()) != 0)
            throw DurableWriteError(DurableWriteError::Kind::rename, errno, outputPath);
        renamed = true;
        // The rename itself is durable only once the directory is synced.
        fsyncDirectory(QFileInfo(outputPath).absolutePath(), files);
    } catch (...) {
        if (temporaryCreated && !renamed)
            removeMixerFile(files, temporary);
        // Not known to survive a power loss: a later mix makes it again.
        if (renamed)
            removeMixerFile(files, outputPath);
        throw;
    }
    logLine(kMixerTag, u"✅ Mixed to "_s + QFileInfo(outputPath).fileName() + u" (mic offset "_s
                      + QString::number(offsetSeconds, 'f', 3) + u" s)"_s);
}

} // namespace

MeetingAudioMixerError::MeetingAudioMixerError(Kind kind)
    : Error(kind == Kind::exportSessionUnavailable ? u"meeting_mix_no_export_session"_s
                                                   : u"meeting_mix_invalid_offset"_s,
            kind == Kind::exportSessionUnavailable ? u"Cannot create export session"_s
                                                   : u"Invalid microphone offset"_s,
            kind == Kind::exportSessionUnavailable ? u"Cannot create export session"_s
                                                   : u"Invalid microphone offset"_s),
      m_kind(kind) {}

QString MeetingAudioMixerError::errorDomain() const {
    return u"MeetingAudioMixer"_s;
}

// Held through a shared_ptr by the mixer and by each session job, so a job that outlives the mixer
// can still lock and clear its entry.
struct MeetingTrackMixer::Shared {
    std::mutex lock;
    // The outputs whose mix is running.
    std::set<QString> running;
};

MeetingTrackMixer::MeetingTrackMixer(MediaDecoder& media, AudioFileWriters& writers, FileOps& files)
    : m_media(media), m_writers(writers), m_files(files), m_shared(std::make_shared<Shared>()) {}

MeetingTrackMixer::~MeetingTrackMixer() = default;

// Turns "combined.m4a" into "combined.partial.m4a". Staying in the same folder keeps the rename
// within one file system, where it replaces the name in one step.
QString MeetingTrackMixer::temporaryPathFor(const QString& outputPath) {
    const QFileInfo output(outputPath);
    return output.dir().filePath(output.completeBaseName() + u".partial."_s + output.suffix());
}

QCoro::Task<> MeetingTrackMixer::mixTracks(const QString& sessionFolder, double microphoneOffsetSeconds) {
    const QDir folder(sessionFolder);
    QString microphone = folder.filePath(u"mic.m4a"_s);
    // Falls back to the WAV name without checking it; if that is missing too, the job finds no
    // microphone and does nothing.
    if (!mixerEntryExists(m_files, microphone, true))
        microphone = folder.filePath(u"mic.wav"_s);
    QCoro::Task<> mixing =
        mixSessionTracks(sessionFolder, folder.filePath(u"system.m4a"_s), microphone, microphoneOffsetSeconds);
    co_await std::move(mixing);
}

// Takes its strings by value, because a coroutine's reference parameters could dangle once it is
// suspended. Failures are logged and not passed on, so a caller that needs the outcome has to look
// for the output.
QCoro::Task<> MeetingTrackMixer::mixSessionTracks(QString sessionFolder, QString systemPath, QString microphonePath,
                                                  double microphoneOffsetSeconds) {
    // Captures the objects behind the references and not the mixer itself, so the job does not
    // depend on the mixer's lifetime.
    auto job = [&media = m_media, &writers = m_writers, &files = m_files, shared = m_shared,
                output = QDir(sessionFolder).filePath(u"combined.m4a"_s), system = systemPath,
                microphone = microphonePath, offset = microphoneOffsetSeconds] {
        // Any entry by that name counts as mixed: the rename is its only maker.
        if (!mixerEntryExists(files, system, true) || !mixerEntryExists(files, microphone, true) ||
            mixerEntryExists(files, output, false))
            return;
        {
            // Held just for the insert and not during the mix, so mixes of other outputs can run
            // at the same time.
            const std::lock_guard hold(shared->lock);
            // Two runs would share the temporary file.
            if (!shared->running.insert(output).second)
                return;
        }
        // Catching here ensures that the erase below runs; a name left in the set would block
        // every later session mix of that output.
        try {
            mixTracksBlocking(media, writers, files, system, microphone, output, offset);
        } catch (...) {
            logLine(kMixerTag, u"Failed to mix: "_s + errorLogValue(std::current_exception()));
        }
        const std::lock_guard hold(shared->lock);
        shared->running.erase(output);
    };
    // The job handles mixing errors itself; this covers failures around it, such as in starting
    // it.
    try {
        QCoro::Task<> running = runOnThreadPool(std::move(job));
        co_await std::move(running);
    } catch (...) {
        logLine(kMixerTag, u"Failed to mix: "_s + errorLogValue(std::current_exception()));
    }
}

// Catches nothing and replaces an existing output. It does not use the running set, so mixes to
// the same output must not overlap: they would share one temporary file.
QCoro::Task<> MeetingTrackMixer::mix(QString systemPath, QString microphonePath, QString outputPath,
                                     double microphoneOffsetSeconds) {
    auto job = [&media = m_media, &writers = m_writers, &files = m_files, systemPath, microphonePath, outputPath,
                offset = microphoneOffsetSeconds] {
        mixTracksBlocking(media, writers, files, systemPath, microphonePath, outputPath, offset);
    };
    QCoro::Task<> running = runOnThreadPool(std::move(job));
    co_await std::move(running);
}
