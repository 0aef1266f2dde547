/*
 * Carries the sound server's status twice: written into the "pulse:" text beside the detail, and
 * as the number that domainCode returns.
 */
#include "platform/meetingmic/MeetingMicrophoneStream.h"

MeetingMicrophoneStreamError::MeetingMicrophoneStreamError(int status, const QString& detail)
    : Error(QStringLiteral("microphone_stream_failed"), detail,
            QStringLiteral("pulse:%1 %2").arg(status).arg(detail)),
      m_status(status) {}

QString MeetingMicrophoneStreamError::errorDomain() const {
    return QStringLiteral("pulse");
}

qint64 MeetingMicrophoneStreamError::domainCode() const {
    return m_status;
}
