#pragma once

#include "core/Error.h"

#include <QString>

#include <optional>

// A failed operation of the capability service. The user text is the
// localised text of the kind alone; the payload (a locale identifier or a
// failure detail) rides in the log detail only.
class AppleSpeechCapabilityError final : public Error {
public:
    enum class Kind {
        // Payload: the requested locale identifier.
        unsupportedLocale,
        // Payload: the requested locale identifier.
        assetUnavailable,
        // Payload: the underlying failure's description, or a reservation
        // failure text.
        installationFailed,
        rolloutDisabled,
        unsupportedOS,
        unsupportedHardware,
        reservationLimit,
        installationCancelled,
    };

    explicit AppleSpeechCapabilityError(Kind kind, std::optional<QString> payload = std::nullopt);

    Kind kind() const noexcept { return m_kind; }
    const std::optional<QString>& payload() const noexcept { return m_payload; }
    bool operator==(const AppleSpeechCapabilityError& other) const {
        return m_kind == other.m_kind && m_payload == other.m_payload;
    }

private:
    Kind m_kind;
    std::optional<QString> m_payload;
};
