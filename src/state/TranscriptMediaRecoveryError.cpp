/*
 * Builds the error from its key, the localised user text and a log detail; code 15, for example,
 * gives "TranscriptMediaRecovery code=15".
 */
#include "state/TranscriptMediaRecoveryError.h"

#include "core/LocalizedText.h"

using namespace Qt::Literals::StringLiterals;

TranscriptMediaRecoveryError::TranscriptMediaRecoveryError(int code, const char* localizationKey,
                                                           const char* englishDefault)
    : Error(QString::fromUtf8(localizationKey),
            LocalizedText{"TranscriptMediaRecovery", localizationKey, "Transcript media recovery error", englishDefault}
                .text(),
            u"%1 code=%2"_s.arg(QStringView(domain)).arg(code)),
      m_code(code) {}
