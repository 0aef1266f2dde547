#pragma once

#include "audio/decode/AudioFileDecoder.h"
#include "audio/normalize/NormalizedAudioSource.h"
#include "platform/resources/ResourceLocator.h"
#include "recognition/virevid/VirevidRunServices.h"

class Clock;
class FileOps;
class MainThreadWatchdog;
class MediaDecoder;
class ModelStore;
class SoundManager;
class TemporaryFolders;
class TranscriptStorage;
class VolumeCapacity;

// The Virevid run's services over the program's own: the FFmpeg decoders and
// the normaliser, the Silero model (from the models store, else from the
// program's resources), the cue player, the library's Markdown writer and the
// main-thread watchdog. GUI thread; the decoding and the Markdown file run on
// the thread pool.
class ApplicationVirevidRunServices final : public VirevidRunServices {
public:
    struct Services {
        MediaDecoder& media;
        FileOps& files;
        TemporaryFolders& temporaryFolders;
        VolumeCapacity& capacity;
        const Clock& clock;
        TranscriptStorage& storage;
        // None where the program has no cue sounds.
        SoundManager* sounds;
        MainThreadWatchdog& watchdog;
        // The speech models' folder, where a user puts the Silero model.
        const ModelStore& models;
        ResourceLocator resources;
    };

    // The speech detector's file in the models store.
    static constexpr auto kVoiceActivityModelFile = u"ggml-silero-v6.2.0.bin";
    // The same file as a resource of the program, which a packaged build may
    // carry.
    static constexpr auto kVoiceActivityModel = u"models/ggml-silero-v6.2.0.bin";

    explicit ApplicationVirevidRunServices(Services services);

    QCoro::Task<std::optional<double>> audioFileDuration(QString path) override;
    QCoro::Task<NormalizedAudioSourceReceipt> prepareNormalizedAudio(QString path, QUuid id) override;
    QCoro::Task<std::vector<float>> decodeAudioSamplesAsync(QString path, std::optional<double> start,
                                                            std::optional<double> end) override;
    QCoro::Task<std::vector<float>> decodeAudioWithAssetReader(QString path) override;
    std::optional<QString> voiceActivityModelPath() const override;
    void playFinishedSound() override;
    QCoro::Task<bool> writeMarkdownTranscript(TranscriptMarkdownRequest request) override;
    void recordMainThreadHeartbeat() override;
    void suspendMainThreadWatchdog() override;
    void resumeMainThreadWatchdog() override;

private:
    Services m_services;
    AudioFileDecoder m_decoder;
    NormalizedAudioSource m_normalizer;
};
