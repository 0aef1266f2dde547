#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>
#include <vector>

// The fast or accurate setting the user picks beside the language.
enum class TranscriptionMode {
    fast,
    accurate,
};

QString transcriptionModeRawText(TranscriptionMode mode);
// Only the exact raw texts "fast" and "accurate".
std::optional<TranscriptionMode> transcriptionModeFromRaw(QStringView raw);
// A stored setting: anything but exactly "accurate" (absent, unknown,
// differently cased) counts as fast.
TranscriptionMode transcriptionModeFromStoredValue(QStringView stored);
// Localised text of the key "Fast" or "Accurate (1.2x slower)".
QString transcriptionModeDisplayName(TranscriptionMode mode);
// Both cases in declaration order.
const std::vector<TranscriptionMode>& allTranscriptionModes();

inline std::size_t qHash(TranscriptionMode mode, std::size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(mode), seed);
}
