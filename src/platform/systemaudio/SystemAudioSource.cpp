/*
 * Turns a stream code into the base error's texts and keeps the code itself for callers.
 */
#include "platform/systemaudio/SystemAudioSource.h"

// The sign is dropped in the first text only: -3805 gives "sck_3805".
SystemAudioStreamError::SystemAudioStreamError(int code, const QString& detail)
    : Error(QStringLiteral("sck_%1").arg(-code), detail, QStringLiteral("sck:%1 %2").arg(code).arg(detail)),
      m_code(code), m_detail(detail) {}

QString SystemAudioStreamError::errorDomain() const {
    return domain();
}

qint64 SystemAudioStreamError::domainCode() const {
    return m_code;
}
