/*
 * Turns error numbers, failed durable writes and JSON errors into one value that can be logged in
 * short form or tested for its cause. A failed write step is described in its own domain and
 * linked to a posix failure holding the error number. The permission and disk-space tests follow
 * such links, so a caller can pass the outer failure as it is.
 */
#include "library/storage/StorageFailure.h"

#include "core/DurableWriteError.h"
#include "core/ErrnoName.h"

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace {

QString durableStepName(DurableWriteError::Kind kind) {
    using Kind = DurableWriteError::Kind;
    switch (kind) {
    case Kind::inspectTarget:
        return u"inspect_target"_s;
    case Kind::createTemporary:
        return u"create_temporary"_s;
    case Kind::setMode:
        return u"set_mode"_s;
    case Kind::write:
        return u"write"_s;
    case Kind::syncFile:
        return u"sync_file"_s;
    case Kind::closeFile:
        return u"close_file"_s;
    case Kind::rename:
        return u"rename"_s;
    case Kind::syncFolder:
        return u"sync_folder"_s;
    }
    // Reached only by a value outside the listed kinds, so the code is never empty.
    return u"unknown"_s;
}

} // namespace

StorageFailure StorageFailure::posix(int errorNumber, QString description) {
    StorageFailure failure;
    failure.domain = u"posix"_s;
    failure.code = errnoName(errorNumber);
    failure.errorNumber = errorNumber;
    // The code must be set by now, since it stands in for an empty description.
    failure.description = description.isEmpty() ? failure.code : std::move(description);
    return failure;
}

StorageFailure StorageFailure::fromDurableWriteError(const DurableWriteError& error) {
    StorageFailure failure;
    failure.domain = u"file"_s;
    failure.code = durableStepName(error.kind());
    failure.errorNumber = error.errorNumber();
    failure.description = error.logDetail();
    // A step that failed without an error number gets no link. With ENOSPC in the write step, the
    // summary reads "file#write<posix#ENOSPC".
    if (error.errorNumber() != 0)
        failure.underlying = std::make_shared<const StorageFailure>(posix(error.errorNumber()));
    return failure;
}

StorageFailure StorageFailure::json(QString code, QString description) {
    StorageFailure failure;
    failure.domain = u"json"_s;
    failure.code = std::move(code);
    failure.description = description.isEmpty() ? failure.code : std::move(description);
    return failure;
}

QString StorageFailure::summary() const {
    QString text = domain + u'#' + code;
    // Only the first link is printed, however long the chain is.
    if (underlying)
        text += u'<' + underlying->domain + u'#' + underlying->code;
    return text;
}

bool isPermissionDeniedError(const StorageFailure& failure) {
    for (const StorageFailure* current = &failure; current; current = current->underlying.get()) {
        // The domain must match too: a "file" failure with EACCES counts through its linked posix
        // failure, not through its own number.
        if (current->domain == u"posix" && (current->errorNumber == EPERM || current->errorNumber == EACCES))
            return true;
    }
    return false;
}

bool isOutOfSpaceError(const StorageFailure& failure) {
    for (const StorageFailure* current = &failure; current; current = current->underlying.get()) {
        if (current->domain == u"posix" && (current->errorNumber == ENOSPC || current->errorNumber == EDQUOT))
            return true;
    }
    return false;
}

std::optional<StorageFailure> permissionErrorForErrno(int errorNumber) {
    if (errorNumber != EPERM && errorNumber != EACCES)
        return std::nullopt;
    return StorageFailure::posix(errorNumber);
}
