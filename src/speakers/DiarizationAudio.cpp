/*
 * Turns an audio file into a file of float samples that is mapped for reading at any position, and
 * pairs it with the action that deletes it. materializeAudio counts the channels, picks a route
 * and awaits the normaliser, whose receipt names the file that openDecodedAudioSource then maps.
 * Responsibility for deleting follows the same path: a failed mapping removes the file at once,
 * and after a success the release function in DiarizationAudio does.
 */
#include "speakers/DiarizationAudio.h"

#include "audio/normalize/NormalizedAudioSource.h"
#include "core/Log.h"
#include "core/ThreadPoolTask.h"
#include "platform/media/MediaDecoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace {

// Only the normaliser's own files are ever deleted: a receipt is a value that
// could point anywhere.
bool isNormaliserFile(const QString& path) {
    // Looks only at the name of the immediate parent folder and the file name's prefix, so both
    // must match but the folder may lie anywhere.
    const QFileInfo info(path);
    return info.dir().dirName() == NormalizedAudioSource::folderName() && info.fileName().startsWith(u"normalized-"_s);
}

} // namespace

// Copies what exists and leaves the rest of the destination untouched: with 1,000 samples, a start
// of 900 and a count of 300 write 100 values. A start at or past the end writes nothing.
void DecodedAudioSampleSource::copySamples(qint64 start, qint64 count, float* destination) const {
    const qint64 total = audio.sampleCount();
    if (count < 1 || total < 1 || start >= total)
        return;
    // A negative start moves to 0 without shortening the count.
    const qint64 from = std::max<qint64>(start, 0);
    audio.copySamples(from, std::min(count, total - from), destination);
}

DiarizationAudioMaterializer::DiarizationAudioMaterializer(MediaDecoder& media, NormalizedAudioSource& normalizer)
    : m_media(media), m_normalizer(normalizer) {}

QCoro::Task<DiarizationAudio> DiarizationAudioMaterializer::materializeAudio(QString audioFilePath,
                                                                            int targetSampleRate) {
    // The task gets its own pointer and copy of the path; the decoder itself must outlive the
    // task.
    MediaDecoder* media = &m_media;
    // The reader is opened for its format alone and closed at once.
    auto probe = [media, audioFilePath] { return media->openAudioFile(audioFilePath)->format().channels; };
    const int channels = co_await runOnThreadPool(std::move(probe));
    const QString fileName = QFileInfo(audioFilePath).fileName();

    // Only this combination keeps the further channels in play; several channels at another rate
    // take the route below.
    if (channels >= 2 && targetSampleRate == kTargetSampleRate) {
        std::shared_ptr<const DecodedAudioSampleSource> source = co_await makeDecodedAudioSource(audioFilePath);
        const QString path = source->receipt.url.toLocalFile();
        // The release holds the path alone, not the source. On Linux a mapping that is still held
        // stays readable after its file is deleted.
        co_return DiarizationAudio{source, QString::number(channels) + u"-channel source: app decoder, "_s + fileName,
                                   [path] { releaseNormalizedAudioFile(path); }};
    }

    std::shared_ptr<const DecodedAudioSampleSource> source =
        co_await makeDiskBackedAudioSource(audioFilePath, targetSampleRate);
    const QString path = source->receipt.url.toLocalFile();
    const QString reader = QString::fromUtf16(kMonoReaderName) + u" reader"_s;
    // The mono reader keeps the first channel alone.
    const QString origin = channels >= 2 ? u"%1-channel source but %2 Hz requested: %3, LEFT CHANNEL ONLY"_s.arg(
                                               QString::number(channels), QString::number(targetSampleRate), reader)
                                         : u"mono source: "_s + reader;
    co_return DiarizationAudio{source, origin, [path] { releaseNormalizedAudioFile(path); }};
}

QCoro::Task<std::shared_ptr<const DecodedAudioSampleSource>>
DiarizationAudioMaterializer::makeDecodedAudioSource(QString audioFilePath) {
    // A fresh identifier per call: every run gets a file of its own, so one
    // run's release never removes another's samples.
    const NormalizedAudioSourceReceipt receipt = co_await m_normalizer.prepare(audioFilePath, QUuid::createUuid());
    // The receipt is copied into the task, and the mapping is made on the thread pool because it
    // touches the disk.
    auto open = [receipt] { return openDecodedAudioSource(receipt); };
    co_return co_await runOnThreadPool(std::move(open));
}

QCoro::Task<std::shared_ptr<const DecodedAudioSampleSource>>
DiarizationAudioMaterializer::makeDiskBackedAudioSource(QString audioFilePath, int targetSampleRate) {
    // At the target rate this is the same route as for several channels; only other rates need
    // prepareFirstChannel, which takes the rate as an argument.
    if (targetSampleRate == kTargetSampleRate)
        co_return co_await makeDecodedAudioSource(audioFilePath);
    const NormalizedAudioSourceReceipt receipt =
        co_await m_normalizer.prepareFirstChannel(audioFilePath, QUuid::createUuid(), targetSampleRate);
    auto open = [receipt] { return openDecodedAudioSource(receipt); };
    co_return co_await runOnThreadPool(std::move(open));
}

std::shared_ptr<const DecodedAudioSampleSource>
DiarizationAudioMaterializer::openDecodedAudioSource(const NormalizedAudioSourceReceipt& receipt) {
    const QString path = receipt.url.toLocalFile();
    try {
        // The mapping refuses a file that is not exactly sampleCount × 4
        // bytes with the length it found, before reading any of it.
        MappedNormalizedAudioSource mapped = MappedNormalizedAudioSource::map(path, receipt.sampleCount);
        return std::make_shared<const DecodedAudioSampleSource>(receipt, std::move(mapped));
    } catch (...) {
        // The caller has no release function yet when mapping fails, so the new file would stay on
        // disk if it were not removed here before the error goes on.
        releaseNormalizedAudioFile(path);
        throw;
    }
}

// Any other path is ignored without an error.
void releaseNormalizedAudioFile(const QString& path) {
    if (isNormaliserFile(path))
        removeFileQuietly(path);
}

void releaseDiarizationAudio(const DiarizationAudio& audio, const QString& audioFilePath) {
    // An empty release is allowed, for audio that has nothing to delete; the log line is written
    // either way.
    if (audio.release)
        audio.release();
    logLine(u"Diarization", u"released speaker-model audio for "_s + QFileInfo(audioFilePath).fileName());
}
