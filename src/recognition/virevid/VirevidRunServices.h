#pragma once

#include "audio/normalize/NormalizedAudioSourceReceipt.h"
#include "core/Error.h"
#include "library/storage/markdown/TranscriptMarkdownRequest.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

// What a Virevid run of a note needs beside the engine object: the audio as
// samples or as a normalised copy, the speech detector's model, the finished
// cue, the note's Markdown transcript and the main-thread watchdog.
//
// Called on the GUI thread; the asynchronous operations do their work off it
// and resume their caller on it.
class VirevidRunServices {
public:
    virtual ~VirevidRunServices() = default;

    // The file's length in seconds; none when it cannot be measured. Never fails.
    virtual QCoro::Task<std::optional<double>> audioFileDuration(QString path) = 0;
    // A fresh 16 kHz mono float copy of the whole file, named after `id`,
    // which the caller removes after use. Throws the conversion's error.
    virtual QCoro::Task<NormalizedAudioSourceReceipt> prepareNormalizedAudio(QString path, QUuid id) = 0;
    // The audio-file decoder: 16 kHz mono samples of [start, end) in seconds
    // (none: from the beginning, to the end). Throws the decoder's error.
    virtual QCoro::Task<std::vector<float>> decodeAudioSamplesAsync(QString path, std::optional<double> start,
                                                                    std::optional<double> end) = 0;
    // The asset reader: every sample of the first audio track of any container.
    virtual QCoro::Task<std::vector<float>> decodeAudioWithAssetReader(QString path) = 0;
    // The Silero voice-activity model that ships with the program; none when
    // it is missing.
    virtual std::optional<QString> voiceActivityModelPath() const = 0;
    virtual void playFinishedSound() = 0;
    // Writes the note's Markdown transcript off the GUI thread; true when
    // written. Refuses what the library does not own.
    virtual QCoro::Task<bool> writeMarkdownTranscript(TranscriptMarkdownRequest request) = 0;
    // The main-thread watchdog: a heartbeat, and the bracket around the
    // final text step during which a blocked GUI thread is no stall. Any thread.
    virtual void recordMainThreadHeartbeat() = 0;
    virtual void suspendMainThreadWatchdog() = 0;
    virtual void resumeMainThreadWatchdog() = 0;
};

// No audio can be read: every preparation fails, so a note ends failed with
// its audio kept.
class NullVirevidRunServices final : public VirevidRunServices {
public:
    QCoro::Task<std::optional<double>> audioFileDuration(QString) override { co_return std::nullopt; }
    QCoro::Task<NormalizedAudioSourceReceipt> prepareNormalizedAudio(QString, QUuid) override {
        throw unavailable();
        co_return {};
    }
    QCoro::Task<std::vector<float>> decodeAudioSamplesAsync(QString, std::optional<double>,
                                                            std::optional<double>) override {
        throw unavailable();
        co_return {};
    }
    QCoro::Task<std::vector<float>> decodeAudioWithAssetReader(QString) override {
        throw unavailable();
        co_return {};
    }
    std::optional<QString> voiceActivityModelPath() const override { return std::nullopt; }
    void playFinishedSound() override {}
    QCoro::Task<bool> writeMarkdownTranscript(TranscriptMarkdownRequest) override { co_return false; }
    void recordMainThreadHeartbeat() override {}
    void suspendMainThreadWatchdog() override {}
    void resumeMainThreadWatchdog() override {}

private:
    static Error unavailable() {
        return Error(QStringLiteral("audio_unavailable"), QStringLiteral("Audio cannot be read in this build"),
                     QStringLiteral("no audio decoder wired"));
    }
};
