/*
 * Makes the Parakeet engine's errors: each factory joins a fixed code, a translated text for the
 * user and a separate log detail, and hands them to the private constructor. Only the integrity
 * refusal also carries the issue behind it.
 */
#include "models/parakeet/ParakeetError.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

// The kind is kept twice, typed in m_kind and as a number in the base class. The number follows
// the enum's order, 0 for transcriptionFailed up to 4 for notSupported, so a kind added in the
// middle shifts those after it.
ParakeetError::ParakeetError(Kind kind, QString code, QString userText, QString logDetail,
                             std::optional<ParakeetIntegrityIssue> issue)
    : Error(std::move(code), std::move(userText), std::move(logDetail)), m_kind(kind), m_issue(std::move(issue)) {
    setKindIndex(static_cast<int>(kind));
}

// The messages may carry a toolkit's text; log lines keep to the code.
ParakeetError ParakeetError::transcriptionFailed(const QString& message) {
    return {Kind::transcriptionFailed, u"transcription_failed"_s,
            QCoreApplication::translate("ParakeetError", "Parakeet transcription failed: %1").arg(message),
            u"transcription_failed"_s};
}

ParakeetError ParakeetError::patchFailed(const QString& message) {
    return {Kind::patchFailed, u"patch_failed"_s,
            QCoreApplication::translate("ParakeetError", "Parakeet model repair failed: %1").arg(message),
            u"patch_failed"_s};
}

ParakeetError ParakeetError::modelIntegrityRefused(const ParakeetIntegrityIssue& issue) {
    const QString reason = parakeetIntegrityReasonRawText(issue.reason);
    // The two-argument arg() fills both places in one pass, so a path that itself contains "%2"
    // stays as it is.
    return {Kind::modelIntegrityRefused, u"model_integrity_refused"_s,
            QCoreApplication::translate("ParakeetError", "Parakeet model repair failed: %1 (%2)").arg(issue.path, reason),
            u"model_integrity_refused "_s + issue.logFields(), issue};
}

ParakeetError ParakeetError::modelNotLoaded() {
    return {Kind::modelNotLoaded, u"model_not_loaded"_s,
            QCoreApplication::translate("ParakeetError", "Parakeet model not loaded"), u"model_not_loaded"_s};
}

ParakeetError ParakeetError::notSupported() {
    //: Parakeet cannot run on this computer
    return {Kind::notSupported, u"parakeet_not_available"_s,
            QCoreApplication::translate("ParakeetError", "Parakeet is not available on this computer."),
            u"not_supported"_s};
}
