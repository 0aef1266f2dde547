#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>

// Where an audio import transaction stands. The order is meaningful: the
// first five stages are in flight, the rest are ends.
enum class AudioImportStage {
    downloading,
    staging,
    staged,
    waitingForModel,
    transcribing,
    completed,
    noSpeech,
    recoverableInterrupted,
    failed,
    cancelled,
};

QString audioImportStageRawText(AudioImportStage stage);
std::optional<AudioImportStage> audioImportStageFromRaw(QStringView raw);

// `completed` and `noSpeech` only.
bool audioImportStageIsSuccessfulTerminal(AudioImportStage stage);
// `downloading` up to `transcribing`.
bool audioImportStageIsInFlight(AudioImportStage stage);

inline std::size_t qHash(AudioImportStage stage, std::size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(stage), seed);
}
