#pragma once

#include "core/Error.h"
#include "library/storage/StorageFailure.h"

#include <optional>

// Failures of the library store that reach a caller.
class StorageError final : public Error {
public:
    enum class Kind { writeError, directoryNotAvailable };

    // "Storage directory is not available".
    static StorageError directoryNotAvailable();
    // "Failed to write file: " followed by the failure's description.
    static StorageError writeError(StorageFailure failure);

    Kind kind() const noexcept { return m_kind; }
    const std::optional<StorageFailure>& failure() const noexcept { return m_failure; }

private:
    StorageError(Kind kind, QString code, QString text, std::optional<StorageFailure> failure);
    Kind m_kind;
    std::optional<StorageFailure> m_failure;
};
