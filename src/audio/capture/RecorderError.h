#pragma once

#include "core/Error.h"

#include <QString>

// Why the capture-session recorder could not start. No user text: the
// caller words the alert. In log lines a value prints as its case name.
class RecorderError final : public Error {
public:
    enum class Kind { couldNotStartRecording, couldNotSetGain, deviceNotAvailable };

    explicit RecorderError(Kind kind);
    Kind kind() const noexcept { return m_kind; }
    bool operator==(const RecorderError& other) const noexcept { return m_kind == other.m_kind; }

private:
    Kind m_kind;
};

// "couldNotStartRecording", "couldNotSetGain", "deviceNotAvailable".
QString rawText(RecorderError::Kind kind);
