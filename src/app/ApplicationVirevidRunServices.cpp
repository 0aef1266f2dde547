/*
 * Serves a Virevid run by passing its calls on to the services held in `m_services`, or to the
 * decoder and the normaliser built over them. The sliced decoding and the Markdown writing are
 * packed into jobs for the thread pool, and the awaiting coroutine gets the job's result. Those
 * jobs keep raw pointers to the decoder and the storage, so both must outlive a job that is still
 * running.
 */
#include "app/ApplicationVirevidRunServices.h"

#include "app/watchdog/MainThreadWatchdog.h"
#include "audio/cues/SoundManager.h"
#include "core/FileOps.h"
#include "core/ThreadPoolTask.h"
#include "library/storage/markdown/TranscriptMarkdownRequest.h"
#include "models/ModelStore.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cmath>

#include <sys/stat.h>

namespace {

// The samples of [start, end) seconds, clamped to what was decoded.
std::vector<float> sliceSeconds(std::vector<float> samples, std::optional<double> start, std::optional<double> end) {
    // Without bounds the whole recording is handed back, with no second buffer made.
    if (!start && !end)
        return samples;
    const auto total = static_cast<qint64>(samples.size());
    const auto at = [total](double seconds) {
        // The index is tested before the cast, since turning NaN or infinity into an integer is
        // undefined; such a time counts as sample 0.
        const double index = std::floor(seconds * audiodecode::kTargetSampleRate);
        return std::clamp<qint64>(std::isfinite(index) ? static_cast<qint64>(index) : 0, 0, total);
    };
    const qint64 first = start ? at(*start) : 0;
    // An end before the start is raised to it: start 5 s and end 3 s give an empty vector, never a
    // reversed range.
    const qint64 last = end ? std::max(first, at(*end)) : total;
    return std::vector<float>(samples.begin() + first, samples.begin() + last);
}

} // namespace

// `services` is moved from first, so the decoder and the normaliser must be built from
// `m_services`. This works because the header declares `m_services` before them.
ApplicationVirevidRunServices::ApplicationVirevidRunServices(Services services)
    : m_services(std::move(services)), m_decoder(m_services.media, m_services.files),
      m_normalizer(m_services.media, m_services.files, m_services.temporaryFolders, m_services.capacity,
                   m_services.clock) {}

QCoro::Task<std::optional<double>> ApplicationVirevidRunServices::audioFileDuration(QString path) {
    co_return co_await m_decoder.probeAudioDuration(path);
}

QCoro::Task<NormalizedAudioSourceReceipt> ApplicationVirevidRunServices::prepareNormalizedAudio(QString path,
                                                                                              QUuid id) {
    co_return co_await m_normalizer.prepare(path, id);
}

QCoro::Task<std::vector<float>> ApplicationVirevidRunServices::decodeAudioSamplesAsync(QString path,
                                                                                      std::optional<double> start,
                                                                                      std::optional<double> end) {
    AudioFileDecoder* decoder = &m_decoder;
    // The job owns copies of the path and bounds, as it runs on another thread. The file is
    // decoded in full and cut afterwards, so a short slice still needs memory for all the samples.
    auto job = [decoder, path, start, end] { return sliceSeconds(decoder->decodeAudioFile(path), start, end); };
    co_return co_await runOnThreadPool(std::move(job));
}

QCoro::Task<std::vector<float>> ApplicationVirevidRunServices::decodeAudioWithAssetReader(QString path) {
    co_return co_await m_decoder.decodeAudioFileWithAssetReader(path);
}

std::optional<QString> ApplicationVirevidRunServices::voiceActivityModelPath() const {
    // Nothing ships the model, so the store comes first; a folder or a
    // dangling link under the name is no model.
    const QString stored =
        m_services.models.speechModelsPath() + u'/' + QString::fromUtf16(kVoiceActivityModelFile);
    struct stat info {};
    // Checked anew at each call, so a model put into the folder while the program runs is found
    // the next time.
    if (m_services.files.stat(QFile::encodeName(stored).constData(), &info) == 0 && S_ISREG(info.st_mode))
        return stored;
    const QString bundled = m_services.resources.locate(QString::fromUtf16(kVoiceActivityModel));
    if (bundled.isEmpty())
        return std::nullopt;
    return bundled;
}

void ApplicationVirevidRunServices::playFinishedSound() {
    if (m_services.sounds)
        m_services.sounds->playFinishedSound();
}

QCoro::Task<bool> ApplicationVirevidRunServices::writeMarkdownTranscript(TranscriptMarkdownRequest request) {
    TranscriptStorage* storage = &m_services.storage;
    // The request is copied into the job, while the storage is only pointed to.
    auto job = [storage, request] { return ::writeTranscriptMarkdown(*storage, request); };
    co_return co_await runOnThreadPool(std::move(job));
}

void ApplicationVirevidRunServices::recordMainThreadHeartbeat() {
    m_services.watchdog.recordHeartbeat();
}

void ApplicationVirevidRunServices::suspendMainThreadWatchdog() {
    m_services.watchdog.suspend();
}

void ApplicationVirevidRunServices::resumeMainThreadWatchdog() {
    m_services.watchdog.resume();
}
