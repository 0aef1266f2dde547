#pragma once

#include "core/Error.h"

// The start errors the recorders share, each with a short user text that
// says what went wrong. In log lines a value prints as its case name (its
// code).
class RecorderError final : public Error {
public:
    enum class Kind { couldNotStartRecording, couldNotSetGain, deviceNotAvailable };
    explicit RecorderError(Kind kind, const QString& logDetail = {});
    Kind kind() const noexcept { return m_kind; }
    bool operator==(const RecorderError& other) const noexcept { return m_kind == other.m_kind; }

    static QString caseName(Kind kind);
    // What a user reads of the kind, for any start error that means the same.
    static QString kindUserText(Kind kind);

private:
    Kind m_kind;
};
