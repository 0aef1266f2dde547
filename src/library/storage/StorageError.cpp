/*
 * Builds the store's errors through named factories, each fixing the kind, the code and the text;
 * only a write error carries the failure behind it.
 */
#include "library/storage/StorageError.h"

using namespace Qt::Literals::StringLiterals;

StorageError::StorageError(Kind kind, QString code, QString text, std::optional<StorageFailure> failure)
    : Error(std::move(code), text, text), m_kind(kind), m_failure(std::move(failure)) {}

StorageError StorageError::directoryNotAvailable() {
    return StorageError(Kind::directoryNotAvailable, u"directory_not_available"_s,
                        u"Storage directory is not available"_s, std::nullopt);
}

StorageError StorageError::writeError(StorageFailure failure) {
    // Copies the description before the next statement moves the failure away.
    QString text = u"Failed to write file: "_s + failure.description;
    return StorageError(Kind::writeError, u"write_error"_s, std::move(text), std::move(failure));
}
