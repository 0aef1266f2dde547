/*
 * Builds the errors that the ONNX speaker model store throws when it refuses a file or a folder.
 * Each named constructor chooses a kind, puts a fixed snake_case word in front of the variable
 * part to form the log code, and passes through the one private constructor. That constructor
 * gives the base class the same error code and user text every time, so only the kind, subject,
 * issue and log code tell refusals apart.
 */
#include "speakers/store/OnnxSpeakerModelError.h"

#include "core/LocalizedText.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The download's own verification text and key, so that one translation
// serves every model.
constexpr LocalizedText kOnnxSpeakerVerificationFailedText{
    "ResumableModelDownload", "llm.error.verification_failed", "Localized model verification failure",
    "The model on the server has changed. Try the download again."};

} // namespace

OnnxSpeakerModelError::OnnxSpeakerModelError(Kind kind, QString logCode, QString subject,
                                             std::optional<ParakeetIntegrityIssue> issue)
    : Error(u"verification_failed"_s, kOnnxSpeakerVerificationFailedText.text(), std::move(logCode)), m_kind(kind),
      m_subject(std::move(subject)), m_issue(std::move(issue)) {
    // The base class gets the kind as its position in the enum, so reordering Kind changes the
    // number a refusal carries.
    setKindIndex(static_cast<int>(kind));
}

OnnxSpeakerModelError OnnxSpeakerModelError::publishedDigestRefused(const QString& reason) {
    return OnnxSpeakerModelError(Kind::publishedDigestRefused, u"published_digest_refused "_s + reason, reason,
                                 std::nullopt);
}

OnnxSpeakerModelError OnnxSpeakerModelError::fileSizeMismatch(const QString& path) {
    return OnnxSpeakerModelError(Kind::fileSizeMismatch, u"file_size_mismatch "_s + path, path, std::nullopt);
}

OnnxSpeakerModelError OnnxSpeakerModelError::fileChecksumMismatch(const QString& path) {
    return OnnxSpeakerModelError(Kind::fileChecksumMismatch, u"file_sha256_mismatch "_s + path, path, std::nullopt);
}

OnnxSpeakerModelError OnnxSpeakerModelError::installedTreeInvalid() {
    return OnnxSpeakerModelError(Kind::installedTreeInvalid, u"file_set_mismatch"_s, QString(), std::nullopt);
}

OnnxSpeakerModelError OnnxSpeakerModelError::integrityRefused(const ParakeetIntegrityIssue& issue) {
    return OnnxSpeakerModelError(Kind::integrityRefused, u"integrity_refused "_s + issue.logFields(), QString(), issue);
}

// The log code is left out because the named constructors derive it from these three values.
bool OnnxSpeakerModelError::operator==(const OnnxSpeakerModelError& other) const {
    return m_kind == other.m_kind && m_subject == other.m_subject && m_issue == other.m_issue;
}
