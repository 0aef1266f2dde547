#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>

// How the decoded duration of an imported file compares with the duration
// the media framework reported for the source.
enum class AudioImportDurationAssessment {
    complete,
    unavailable,
    suspiciousShortfall,
};

QString audioImportDurationAssessmentRawText(AudioImportDurationAssessment assessment);
std::optional<AudioImportDurationAssessment> audioImportDurationAssessmentFromRaw(QStringView raw);

// Allows 0.5 % of the source, but at least 2 s and at most 5 s, before a
// shorter decode counts as truncated.
AudioImportDurationAssessment assessImportDuration(std::optional<double> sourceDurationSeconds,
                                                   double decodedDurationSeconds);

inline std::size_t qHash(AudioImportDurationAssessment assessment, std::size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(assessment), seed);
}
