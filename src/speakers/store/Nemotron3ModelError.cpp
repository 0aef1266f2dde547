/*
 * Builds the store's refusals: the named factories pair a kind with its log code and payload, and
 * hand both to one private constructor. To callers the cases differ by kind, status and issue,
 * since the code and the user's text are shared.
 */
#include "speakers/store/Nemotron3ModelError.h"

#include "speakers/store/SpeakerModelVerificationText.h"

using namespace Qt::Literals::StringLiterals;

// The enum's position becomes the base class's kind index, so archiveSizeMismatch is passed as 2;
// reordering Kind changes these numbers.
Nemotron3ModelError::Nemotron3ModelError(Kind kind, QString logCode, qint32 status,
                                         std::optional<ParakeetIntegrityIssue> issue)
    : Error(u"verification_failed"_s, kSpeakerModelVerificationFailedText.text(), std::move(logCode)), m_kind(kind),
      m_status(status), m_issue(std::move(issue)) {
    setKindIndex(static_cast<int>(kind));
}

// Status 9 gives the log code "unpack_failed status=9"; the number is also kept for status().
Nemotron3ModelError Nemotron3ModelError::unpackFailed(qint32 status) {
    return Nemotron3ModelError(Kind::unpackFailed, u"unpack_failed status="_s + QString::number(status), status,
                               std::nullopt);
}

Nemotron3ModelError Nemotron3ModelError::integrityRefused(const ParakeetIntegrityIssue& issue) {
    return Nemotron3ModelError(Kind::integrityRefused, u"integrity_refused "_s + issue.logFields(), 0, issue);
}

Nemotron3ModelError Nemotron3ModelError::archiveSizeMismatch() {
    return Nemotron3ModelError(Kind::archiveSizeMismatch, u"archive_size_mismatch"_s, 0, std::nullopt);
}

Nemotron3ModelError Nemotron3ModelError::archiveChecksumMismatch() {
    return Nemotron3ModelError(Kind::archiveChecksumMismatch, u"archive_sha256_mismatch"_s, 0, std::nullopt);
}

Nemotron3ModelError Nemotron3ModelError::installedTreeInvalid() {
    return Nemotron3ModelError(Kind::installedTreeInvalid, u"file_set_mismatch"_s, 0, std::nullopt);
}

// The log code is left out because the factories derive it from these three values.
bool Nemotron3ModelError::operator==(const Nemotron3ModelError& other) const {
    return m_kind == other.m_kind && m_status == other.m_status && m_issue == other.m_issue;
}
