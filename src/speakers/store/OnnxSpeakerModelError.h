#pragma once

#include "core/Error.h"
#include "models/parakeet/ParakeetModelIntegrity.h"

#include <QString>

#include <optional>

// Why the ONNX speaker model store refused a downloaded file or an installed
// folder. Every case shows the user the same model-verification text.
class OnnxSpeakerModelError final : public Error {
public:
    enum class Kind { publishedDigestRefused, fileSizeMismatch, fileChecksumMismatch, installedTreeInvalid,
                      integrityRefused };

    // The hub's published digest or size was missing or unusable; `reason`
    // is a short snake_case text.
    static OnnxSpeakerModelError publishedDigestRefused(const QString& reason);
    // `path` relative to the model folder.
    static OnnxSpeakerModelError fileSizeMismatch(const QString& path);
    static OnnxSpeakerModelError fileChecksumMismatch(const QString& path);
    static OnnxSpeakerModelError installedTreeInvalid();
    static OnnxSpeakerModelError integrityRefused(const ParakeetIntegrityIssue& issue);

    Kind kind() const noexcept { return m_kind; }
    // The refused file of fileSizeMismatch and fileChecksumMismatch, the
    // reason of publishedDigestRefused; empty otherwise.
    const QString& subject() const noexcept { return m_subject; }
    const std::optional<ParakeetIntegrityIssue>& issue() const noexcept { return m_issue; }

    // "published_digest_refused <reason>", "file_size_mismatch <path>",
    // "file_sha256_mismatch <path>", "file_set_mismatch",
    // "integrity_refused <issue's log fields>".
    const QString& logCode() const noexcept { return logDetail(); }

    bool operator==(const OnnxSpeakerModelError& other) const;

private:
    OnnxSpeakerModelError(Kind kind, QString logCode, QString subject, std::optional<ParakeetIntegrityIssue> issue);

    Kind m_kind;
    QString m_subject;
    std::optional<ParakeetIntegrityIssue> m_issue;
};
