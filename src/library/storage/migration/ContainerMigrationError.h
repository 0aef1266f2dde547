#pragma once

#include "core/Error.h"
#include "library/storage/StorageFailure.h"

// Why a note's media could not be brought into the library: its audio is not
// where the note says, the copy is not where it should be afterwards, or a
// file-system step failed. Log lines use the failure's summary.
class ContainerMigrationError final : public Error {
public:
    enum class Kind { missingAudio, copiedAudioMissing, fileSystem };

    static ContainerMigrationError missingAudio();
    static ContainerMigrationError copiedAudioMissing();
    static ContainerMigrationError fileSystem(StorageFailure failure);

    Kind kind() const noexcept { return m_kind; }
    const StorageFailure& failure() const noexcept { return m_failure; }

private:
    ContainerMigrationError(Kind kind, StorageFailure failure);
    Kind m_kind;
    StorageFailure m_failure;
};
