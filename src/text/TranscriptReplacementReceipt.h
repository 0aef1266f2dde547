#pragma once

#include <QJsonObject>
#include <QList>
#include <QUuid>

// What the user's replacement rules did to a note's transcript when it was
// committed. A note on which the rules replaced nothing carries none.
struct TranscriptReplacementReceipt {
    static constexpr qint64 kSchemaVersion = 1;

    qint64 schemaVersion = kSchemaVersion;
    // Rules that replaced at least one occurrence, in the order applied, each once.
    QList<QUuid> appliedRuleIDs;
    // Occurrences replaced in the plain text, over all rules.
    qint64 replacementCount = 0;

    bool operator==(const TranscriptReplacementReceipt&) const = default;

    QJsonObject toJson() const;
    // All three keys are required; throws StoredJsonError otherwise.
    static TranscriptReplacementReceipt fromJson(const QJsonObject& object);
};
