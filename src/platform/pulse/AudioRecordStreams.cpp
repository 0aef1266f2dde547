/*
 * Picks the Error code from the failure kind and keeps the server's status unchanged, 0 included,
 * for status().
 */
#include "platform/pulse/AudioRecordStreams.h"

using namespace Qt::Literals::StringLiterals;

AudioRecordStreamError::AudioRecordStreamError(Kind kind, int status, const QString& detail)
    : Error(kind == Kind::createFailed ? u"record_stream_create_failed"_s : u"record_stream_connect_failed"_s,
            QString(), detail),
      m_kind(kind), m_status(status) {}
