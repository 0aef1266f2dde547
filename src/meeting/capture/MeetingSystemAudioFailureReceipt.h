#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringView>

#include <exception>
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

// The category word of an error domain as failure receipts store it: "sck",
// "avfoundation", "cocoa", "osstatus", "posix", "app" for the program's own
// errors, "other" for the rest.
QString errorDomainCategory(QStringView domain);

// The domain and code a failure is classified by: an `Error`'s own, else the
// exception's type name with code 0 ("unknown" when nothing is held).
struct ErrorDomainAndCode {
    QString domain;
    qint64 code = 0;
};
ErrorDomainAndCode errorDomainAndCode(const std::exception_ptr& error);
