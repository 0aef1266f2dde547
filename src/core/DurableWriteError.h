#pragma once

#include "core/Error.h"

// A durable write or no-replace rename that did not complete. The log detail
// names the step, the errno by name and the path in redacted form only.
class DurableWriteError final : public Error {
public:
    enum class Kind { inspectTarget, createTemporary, setMode, write, syncFile, closeFile, rename, syncFolder };

    DurableWriteError(Kind kind, int errorNumber, const QString& path);

    Kind kind() const noexcept { return m_kind; }
    int errorNumber() const noexcept { return m_errorNumber; }
    // "ENOSPC"
    QString errorName() const;

private:
    Kind m_kind;
    int m_errorNumber;
};
