#pragma once

#include "core/Error.h"
#include "library/storage/StorageFailure.h"

#include <optional>

// Why the fingerprint of a staged audio file could not be taken: the item is
// not a readable regular file (domain "Murmurscribe.AudioImport", code 4), or
// a file call failed, which is passed on as it came.
class StagedAudioReceiptError final : public Error {
public:
    enum class Kind { notRegularFile, fileError };

    static constexpr auto kDomain = u"Murmurscribe.AudioImport";
    static constexpr int kNotRegularFileCode = 4;

    // "The staged audio is not a readable regular file".
    static StagedAudioReceiptError notRegularFile();
    static StagedAudioReceiptError fileError(StorageFailure failure);

    Kind kind() const noexcept { return m_kind; }
    // The domain and code of the error as the import reports it.
    QString domain() const;
    int errorCode() const noexcept { return m_errorCode; }
    // The failed file call, for fileError.
    const std::optional<StorageFailure>& failure() const noexcept { return m_failure; }

private:
    StagedAudioReceiptError(Kind kind, QString code, QString text, int errorCode,
                            std::optional<StorageFailure> failure);
    Kind m_kind;
    int m_errorCode;
    std::optional<StorageFailure> m_failure;
};
