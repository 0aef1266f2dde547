#pragma once

#include "state/engines/EngineRunsState.h"
#include "audio/normalize/NormalizedAudioSourceReceipt.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

// What a local engine's run holds of the note's audio: the disk-backed copy
// of long or unmeasurable audio, or else every sample in memory; never both.
struct EngineRunsState::EngineRunAudio {
    static constexpr double sampleRate = 16'000.0;

    std::optional<NormalizedAudioSourceReceipt> normalized;
    std::shared_ptr<std::vector<float>> samples = std::make_shared<std::vector<float>>();
    // "av_audio_file" or "av_asset_reader"; a copy's own decoder decides.
    QString decoder;
    // What the file announced before it was read; none when unknown.
    std::optional<double> probedDuration;

    qint64 sampleCount() const {
        return normalized ? normalized->sampleCount : static_cast<qint64>(samples->size());
    }
    // A copy's decoded length, else the samples at 16 kHz.
    double duration() const {
        return normalized ? normalized->decodedDuration : static_cast<double>(samples->size()) / sampleRate;
    }
};

// What the audio checks of a run say and refuse; the defaults are Parakeet's.
struct EngineRunsState::EngineRunAudioRules {
    // "Successfully prepared N audio samples".
    bool logPrepared = true;
    // Follows the tag when there is no sample.
    QString emptyAudioLine = QStringLiteral(" Invalid or empty audio sample count");
    // The status bar says "Invalid audio file" when there is no sample.
    bool emptyAudioStatus = true;
    // Fewer samples are too short; the seconds are the shortest length as
    // the log line and the note's outcome give it.
    qint64 shortestSampleCount = 4'800;
    double shortestSeconds = 0.3;
};
