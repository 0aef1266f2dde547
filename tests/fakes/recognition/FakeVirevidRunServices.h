#pragma once

#include "audio/decode/AudioFileDecoder.h"
#include "audio/normalize/NormalizedAudioSource.h"
#include "core/ThreadPoolTask.h"
#include "library/storage/markdown/TranscriptMarkdownRequest.h"
#include "recognition/virevid/VirevidRunServices.h"

#include <QList>

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <utility>

// A Virevid run's services for tests: the real decoders and normaliser over
// the media layer the test hands in (so files made at test time decode as
// they would in the program), with scriptable faults, a scriptable duration
// probe, a speech detector model path the test chooses, and counters for the
// cue, the Markdown requests and the main-thread watchdog.
class FakeVirevidRunServices final : public VirevidRunServices {
public:
    // The readers; without them every preparation fails.
    AudioFileDecoder* decoder = nullptr;
    NormalizedAudioSource* normalizer = nullptr;

    // Scripts. A probe answer replaces the real probe (an inner none: the
    // length cannot be measured).
    std::optional<std::optional<double>> probeAnswer;
    std::exception_ptr normalizeFailure;
    std::exception_ptr decodeFailure;
    std::exception_ptr assetReaderFailure;
    std::optional<QString> vadModelPath;
    // Runs once the copy is written, before it is handed back (a test
    // recycles the note there).
    std::function<void(const NormalizedAudioSourceReceipt&)> afterNormalize;
    std::function<void()> afterDecode;
    // Writes the Markdown for real when given.
    std::function<bool(const TranscriptMarkdownRequest&)> markdownWriter;

    QCoro::Task<std::optional<double>> audioFileDuration(QString path) override;
    QCoro::Task<NormalizedAudioSourceReceipt> prepareNormalizedAudio(QString path, QUuid id) override;
    QCoro::Task<std::vector<float>> decodeAudioSamplesAsync(QString path, std::optional<double>,
                                                            std::optional<double>) override;
    QCoro::Task<std::vector<float>> decodeAudioWithAssetReader(QString path) override;
    std::optional<QString> voiceActivityModelPath() const override { return vadModelPath; }
    void playFinishedSound() override { ++finishedSounds; }
    QCoro::Task<bool> writeMarkdownTranscript(TranscriptMarkdownRequest request) override;
    void recordMainThreadHeartbeat() override { ++heartbeats; }
    void suspendMainThreadWatchdog() override {
        ++suspensions;
        suspended = true;
    }
    void resumeMainThreadWatchdog() override {
        ++resumptions;
        suspended = false;
    }

    int probes = 0;
    int normalizations = 0;
    int memoryDecodes = 0;
    int assetReads = 0;
    int finishedSounds = 0;
    QList<TranscriptMarkdownRequest> markdownRequests;
    std::atomic<int> heartbeats = 0;
    std::atomic<int> suspensions = 0;
    std::atomic<int> resumptions = 0;
    std::atomic<bool> suspended = false;
};
