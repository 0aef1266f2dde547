#pragma once

#include "core/Error.h"

#include <QStringView>

// The domain of errors that are a POSIX error number; their code is the errno.
inline constexpr QStringView kPosixErrorDomain = u"posix";

// A POSIX call that failed, by its error number. The log detail names the
// operation, the errno by name and the path in redacted form only.
class PosixError final : public Error {
public:
    PosixError(int errorNumber, QStringView operation, const QString& path);

    int errorNumber() const noexcept { return m_errorNumber; }
    QString errorDomain() const override { return kPosixErrorDomain.toString(); }
    qint64 domainCode() const override { return m_errorNumber; }

private:
    int m_errorNumber;
};
