#pragma once

#include "core/Error.h"

// A failure to give a note its media back: relinking a video that is not the
// note's (codes 15 to 17) or restoring a video's audio (10 to 14). The user
// text is the localised text of the error's key.
class TranscriptMediaRecoveryError final : public Error {
public:
    static constexpr auto domain = u"TranscriptMediaRecovery";

    // The key's localised text, the English default when there is none.
    TranscriptMediaRecoveryError(int code, const char* localizationKey, const char* englishDefault);

    int numericCode() const noexcept { return m_code; }
    // The domain and code a log line or a support report names.
    QString errorDomain() const override { return QStringView(domain).toString(); }
    qint64 domainCode() const override { return m_code; }

private:
    int m_code;
};
