#pragma once

#include "library/receipts/AudioImportDurationAssessment.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// The library-owned copy of an imported file, and what decoding it found.
// Times are seconds since 1970.
struct OwnedAudioImportReceipt {
    QString filename;
    quint64 byteCount = 0;
    // Lower-case hexadecimal.
    QString sha256;
    double stagedAt = 0;
    std::optional<QString> sourceFileExtension;
    std::optional<double> sourceDurationSeconds;
    std::optional<double> decodedDurationSeconds;
    // "av_audio_file", "av_asset_reader", "apple_speechanalyzer_av_audio_file",
    // "apple_speechanalyzer_live_16khz_float32" or "auhal_live_16khz_float32".
    std::optional<QString> decoder;
    std::optional<AudioImportDurationAssessment> durationAssessment;

    bool operator==(const OwnedAudioImportReceipt&) const = default;

    QJsonObject toJson() const;
    // Throws StoredJsonError when a required key is missing or a value has
    // the wrong type.
    static OwnedAudioImportReceipt fromJson(const QJsonObject& object);
};
