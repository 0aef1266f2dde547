/*
 * Declares the reasons for a removed audio file, their conversion to and from raw text, and a hash
 * for use as a key.
 */
#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// Why a note's audio file is gone.
enum class TranscriptAudioRemovalReason {
    removedByUser,
    automaticRetention,
    legacyPrivacyPreference,
    voiceTypingCompleted,
};

QString transcriptAudioRemovalReasonRawText(TranscriptAudioRemovalReason value);
std::optional<TranscriptAudioRemovalReason> transcriptAudioRemovalReasonFromRaw(QStringView raw);
// In declaration order.
const std::vector<TranscriptAudioRemovalReason>& allTranscriptAudioRemovalReasons();

inline size_t qHash(TranscriptAudioRemovalReason value, size_t seed = 0) noexcept {
    // The cast to int selects Qt's integer overload; passing the enum itself would call this
    // function again without end.
    return ::qHash(static_cast<int>(value), seed);
}
