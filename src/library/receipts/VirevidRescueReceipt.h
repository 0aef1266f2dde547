#pragma once

#include "library/receipts/VirevidExecutionResultReceipt.h"
#include "library/receipts/VirevidWindowReceipt.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>
#include <vector>

// Whether a Virevid run tried a rescue decode with a more sensitive detector
// probe after the shipped detector heard nothing, and how it ended.
struct VirevidRescueReceipt {
    enum class Terminal {
        notNeeded,
        noCandidate,
        succeeded,
        empty,
        failed,
        cancelled,
    };

    static constexpr qint32 kProbeMinSpeechMS = 100;

    // "shipped_detector_found_speech", "250ms_zero_100ms_speech_candidate",
    // "shipped_detector_zero" or "shipped_detector_zero_probe_unavailable".
    QString reason;
    qint32 probeMinSpeechMS = kProbeMinSpeechMS;
    bool attempted = false;
    Terminal terminal = Terminal::notNeeded;

    bool operator==(const VirevidRescueReceipt&) const = default;

    // The decision as first recorded for one of the four reasons; none for
    // any other text.
    static std::optional<VirevidRescueReceipt> forReason(QStringView reason);

    // The end of an attempted rescue once the run's outcome is known.
    static Terminal terminalAfterAttempt(VirevidExecutionResultReceipt::Terminal outcome,
                                         const std::vector<VirevidWindowReceipt>& windows);

    QJsonObject toJson() const;
    // Throws StoredJsonError when a key is missing or a value has the wrong
    // type, range or an unknown raw text.
    static VirevidRescueReceipt fromJson(const QJsonObject& object);
};

QString virevidRescueTerminalRawText(VirevidRescueReceipt::Terminal terminal);
std::optional<VirevidRescueReceipt::Terminal> virevidRescueTerminalFromRaw(QStringView raw);

inline std::size_t qHash(VirevidRescueReceipt::Terminal terminal, std::size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(terminal), seed);
}
