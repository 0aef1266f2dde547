#pragma once

#include <QString>

#include <memory>
#include <optional>

class DurableWriteError;

// A failed file-system operation of the library, in the short form every
// storage log line and diagnostics field uses. The domain names the layer
// ("posix" for an error number, "file" for a step of a durable or atomic
// write, "json" for encoding and decoding), the code is stable text: an errno
// name ("EACCES"), a write step ("rename") or a JSON failure ("not_finite").
struct StorageFailure {
    QString domain;
    QString code;
    // The error number behind the failure, 0 when there is none.
    int errorNumber = 0;
    // Log-safe description: no transcript text, paths only redacted.
    QString description;
    std::shared_ptr<const StorageFailure> underlying;

    static StorageFailure posix(int errorNumber, QString description = {});
    // Domain "file", code the step name, the errno as the underlying failure.
    static StorageFailure fromDurableWriteError(const DurableWriteError& error);
    static StorageFailure json(QString code, QString description = {});

    // Domain, "#", code, and "<" with the underlying domain, "#" and code.
    QString summary() const;
};

inline QString storageErrorSummary(const StorageFailure& failure) {
    return failure.summary();
}

// EPERM or EACCES, directly or anywhere in the chain of underlying failures.
bool isPermissionDeniedError(const StorageFailure& failure);

// ENOSPC or EDQUOT, directly or anywhere in the chain: the disk (or the
// user's quota on it) is full.
bool isOutOfSpaceError(const StorageFailure& failure);

// A posix failure for EPERM or EACCES; none for any other number and for 0.
std::optional<StorageFailure> permissionErrorForErrno(int errorNumber);
