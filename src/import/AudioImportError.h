#pragma once

#include "core/Error.h"

// Failures of staging an imported file, in the "Murmurscribe.AudioImport"
// domain shared by the import layers. The description is plain English and
// not localised; it is also the user text. File-call failures of staging are
// not of this type: they are passed on as PosixError.
class AudioImportError final : public Error {
public:
    enum class Kind {
        // 1: "The import transaction already owns a completed file".
        transactionOwnsCompletedFile,
        // 2: "Could not create the import staging file".
        stagingFileNotCreated,
        // 3: "The selected audio file is empty".
        emptySource,
        // 6: "The selected file is not a regular file" (a FIFO, a device, a
        // folder or a socket, which would hang the copy or never end it).
        sourceNotRegularFile,
    };

    static constexpr auto kDomain = u"Murmurscribe.AudioImport";

    explicit AudioImportError(Kind kind);

    Kind kind() const noexcept { return m_kind; }
    QString errorDomain() const override;
    qint64 domainCode() const override;

private:
    Kind m_kind;
};
