#pragma once

#include "core/Error.h"

#include <QString>

// The failure an action raises itself, as its caller shows it: one
// sentence, already in the user's language. Failures of others pass through
// as they are.
class RecordingIntentError final : public Error {
public:
    explicit RecordingIntentError(QString message);

    const QString& message() const noexcept { return userText(); }
};
