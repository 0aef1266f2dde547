#pragma once

#include "core/Error.h"
#include "models/parakeet/ParakeetModelIntegrity.h"

#include <QString>

#include <optional>

// Why the speaker model store refused an archive or an unpacked tree. Every
// case shows the user the same model-verification text.
class Nemotron3ModelError final : public Error {
public:
    enum class Kind { unpackFailed, integrityRefused, archiveSizeMismatch, archiveChecksumMismatch,
                      installedTreeInvalid };

    static Nemotron3ModelError unpackFailed(qint32 status);
    static Nemotron3ModelError integrityRefused(const ParakeetIntegrityIssue& issue);
    static Nemotron3ModelError archiveSizeMismatch();
    static Nemotron3ModelError archiveChecksumMismatch();
    static Nemotron3ModelError installedTreeInvalid();

    Kind kind() const noexcept { return m_kind; }
    // The unpacker's exit status of unpackFailed; 0 otherwise.
    qint32 status() const noexcept { return m_status; }
    // The first failed file of integrityRefused.
    const std::optional<ParakeetIntegrityIssue>& issue() const noexcept { return m_issue; }

    // "unpack_failed status=<n>", "integrity_refused <issue's log fields>",
    // "archive_size_mismatch", "archive_sha256_mismatch", "file_set_mismatch".
    const QString& logCode() const noexcept { return logDetail(); }

    // Same case and same payload.
    bool operator==(const Nemotron3ModelError& other) const;

private:
    Nemotron3ModelError(Kind kind, QString logCode, qint32 status, std::optional<ParakeetIntegrityIssue> issue);

    Kind m_kind;
    qint32 m_status;
    std::optional<ParakeetIntegrityIssue> m_issue;
};
