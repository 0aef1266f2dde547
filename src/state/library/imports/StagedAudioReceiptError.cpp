/*
 * Builds the two kinds of staged-audio fingerprint failure through named factories and reports a
 * domain to match: the wrapped file failure's own, or the import's constant.
 */
#include "state/library/imports/StagedAudioReceiptError.h"

using namespace Qt::Literals::StringLiterals;

StagedAudioReceiptError::StagedAudioReceiptError(Kind kind, QString code, QString text, int errorCode,
                                                 std::optional<StorageFailure> failure)
    : Error(std::move(code), text, text), m_kind(kind), m_errorCode(errorCode), m_failure(std::move(failure)) {}

StagedAudioReceiptError StagedAudioReceiptError::notRegularFile() {
    return StagedAudioReceiptError(Kind::notRegularFile, u"staged_audio_not_regular_file"_s,
                                   u"The staged audio is not a readable regular file"_s, kNotRegularFileCode,
                                   std::nullopt);
}

StagedAudioReceiptError StagedAudioReceiptError::fileError(StorageFailure failure) {
    // Text and number are copied out before the call because failure is moved into its last
    // argument; arguments are evaluated in no fixed order, so reading them there could find an
    // emptied string.
    const QString text = failure.description;
    const int errorCode = failure.errorNumber;
    return StagedAudioReceiptError(Kind::fileError, u"staged_audio_file_error"_s, text, errorCode,
                                   std::move(failure));
}

QString StagedAudioReceiptError::domain() const {
    if (m_failure)
        return m_failure->domain;
    return QStringView(kDomain).toString();
}
