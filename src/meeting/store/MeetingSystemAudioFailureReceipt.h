#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringView>

#include <optional>

// Why and where a meeting's system audio failed, stored with the system
// track's capture receipt.
struct MeetingSystemAudioFailureReceipt {
    enum class Kind { permissionDenied, userDeclined, sckError, other };
    enum class Stage { cachedDenial, shareableContent, streamStart, streamStopped, unknown };

    Kind kind = Kind::other;
    Stage stage = Stage::unknown;
    // The short category word of the error's domain (errorDomainCategory).
    std::optional<QString> errorDomain;
    std::optional<qint64> errorCode;
    std::optional<bool> preflightGranted;
    bool operator==(const MeetingSystemAudioFailureReceipt&) const = default;

    QJsonObject toJson() const;
    // A kind or stage this version does not know reads as other or unknown;
    // a missing "kind" or "stage" throws StoredJsonError.
    static MeetingSystemAudioFailureReceipt fromJson(const QJsonObject& object);
};
QString rawText(MeetingSystemAudioFailureReceipt::Kind kind);
QString rawText(MeetingSystemAudioFailureReceipt::Stage stage);
