#pragma once

#include "core/Error.h"

// The deadline of withTimeout passed before the operation finished.
class TimeoutError final : public Error {
public:
    explicit TimeoutError(double seconds);
    double seconds() const noexcept { return m_seconds; }

private:
    double m_seconds;
};
