#pragma once

#include "core/Error.h"

// A POSIX call that failed, by its error number. The log detail names the
// operation, the errno by name and the path in redacted form only.
class PosixError final : public Error {
public:
    PosixError(int errorNumber, QStringView operation, const QString& path);

    int errorNumber() const noexcept { return m_errorNumber; }

private:
    int m_errorNumber;
};
