/*
 * Turns the failure kind into an Error code and keeps it for kind().
 */
#include "platform/pulse/AudioInputTap.h"

using namespace Qt::Literals::StringLiterals;

AudioInputTapError::AudioInputTapError(Kind kind, const QString& detail)
    : Error(kind == Kind::createFailed ? u"tap_create_failed"_s : u"tap_start_failed"_s, QString(), detail),
      m_kind(kind) {}
