#pragma once

#include "core/Error.h"

#include <QString>

// The error of the whole speaker diarizer: its model loading and its model
// runs. Each carries a message; the user reads a fixed prefix and that
// message. Failures of the runtime itself keep their own type.
class Nemotron3Error final : public Error {
public:
    enum class Kind { modelLoadFailed, inferenceFailed, invalidState };

    static Nemotron3Error modelLoadFailed(const QString& message);
    static Nemotron3Error inferenceFailed(const QString& message);
    static Nemotron3Error invalidState(const QString& message);

    Kind kind() const noexcept { return m_kind; }
    const QString& message() const noexcept { return m_message; }

private:
    Nemotron3Error(Kind kind, QString code, QString userText, QString message);
    Kind m_kind;
    QString m_message;
};
