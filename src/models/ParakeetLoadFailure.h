#pragma once

#include "core/Error.h"

// The error a failed Parakeet model load ends in. Its user text is that of
// the error that made the load fail.
class ParakeetLoadFailure final : public Error {
public:
    // `underlying` must hold an exception.
    ParakeetLoadFailure(std::exception_ptr underlying, bool isPersistent, QString reason);

    // True when another load of the same files meets the same failure: an
    // integrity refusal or a failed reinstall.
    bool isPersistent() const noexcept { return m_isPersistent; }
    const QString& reason() const noexcept { return m_reason; }

private:
    bool m_isPersistent;
    QString m_reason;
};
