#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

struct MeetingSessionJournal;

// Why a meeting has no system audio, as the capture manager records it.
struct MeetingSystemAudioFailureReceipt {
    enum class Kind { permissionDenied, userDeclined, sckError, other };
    enum class Stage { cachedDenial, shareableContent, streamStart, streamStopped, unknown };

    Kind kind = Kind::other;
    Stage stage = Stage::unknown;
    // errorDomainCategory's word.
    std::optional<QString> errorDomain;
    std::optional<qint64> errorCode;
    std::optional<bool> preflightGranted;
    bool operator==(const MeetingSystemAudioFailureReceipt&) const = default;

    // "kind" and "stage" always, the others only when present, in that order.
    QJsonObject toJson() const;
    // An unknown kind reads as other, an unknown stage as unknown; a missing
    // "kind" or "stage" is no receipt.
    static std::optional<MeetingSystemAudioFailureReceipt> fromJson(const QJsonObject& object);
};

QString rawText(MeetingSystemAudioFailureReceipt::Kind kind);
QString rawText(MeetingSystemAudioFailureReceipt::Stage stage);

// Why a finished meeting lacks the other side, for its note's notice.
enum class MeetingMissingOtherSideAudio { permission, unavailable, neverAudible };

namespace MeetingMissingOtherSideAudioRules {
// None for a meeting still under way, without a requested system capture
// whose audibility is known, or whose other side is simply quiet.
std::optional<MeetingMissingOtherSideAudio> classify(const MeetingSessionJournal& journal, bool preflightGrantedNow);
} // namespace MeetingMissingOtherSideAudioRules
