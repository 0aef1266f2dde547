#pragma once

#include <QJsonObject>

// The voice-activity detector settings in force for a Virevid run. The
// defaults are the settings the engine ships with.
struct VirevidVADPolicyReceipt {
    float threshold = 0.6f;
    qint32 minSpeechDurationMS = 250;
    qint32 minSilenceDurationMS = 800;
    float maxSpeechDurationSeconds = 28.0f;
    qint32 speechPadMS = 300;
    double maxMergeGapSeconds = 4.0;
    double maxWindowDurationSeconds = 28.0;

    bool operator==(const VirevidVADPolicyReceipt&) const = default;

    QJsonObject toJson() const;
    // Throws StoredJsonError when a key is missing or a value has the wrong
    // type or range.
    static VirevidVADPolicyReceipt fromJson(const QJsonObject& object);
};
