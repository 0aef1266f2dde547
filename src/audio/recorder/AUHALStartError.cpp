#include "audio/recorder/AUHALStartError.h"

#include "audio/RecorderError.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QString codeOf(AUHALStartError::Kind kind, int status) {
    switch (kind) {
    case AUHALStartError::Kind::audioUnitStart:
        return u"audio_unit_start:"_s + QString::number(status);
    case AUHALStartError::Kind::microphonePermission:
        return u"mic_permission"_s;
    case AUHALStartError::Kind::deviceUnavailable:
        break;
    }
    return u"device_unavailable"_s;
}

} // namespace

AUHALStartError::AUHALStartError(Kind kind, int status)
    : Error(codeOf(kind, status), QString(), u"AUHALStartError "_s + codeOf(kind, status)), m_kind(kind),
      m_status(status) {}

AUHALStartError AUHALStartError::audioUnitStart(int status) { return {Kind::audioUnitStart, status}; }
AUHALStartError AUHALStartError::microphonePermission() { return {Kind::microphonePermission, 0}; }
AUHALStartError AUHALStartError::deviceUnavailable() { return {Kind::deviceUnavailable, 0}; }

QString AUHALStartError::diagnosticCode(const std::exception& error) {
    if (const auto* start = dynamic_cast<const AUHALStartError*>(&error))
        return start->code();
    if (const auto* recorder = dynamic_cast<const RecorderError*>(&error);
        recorder && recorder->kind() == RecorderError::Kind::deviceNotAvailable)
        return u"device_unavailable"_s;
    return u"recording_start"_s;
}

QString AUHALStartError::diagnosticCode(std::exception_ptr error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return diagnosticCode(caught);
    } catch (...) {
    }
    return u"recording_start"_s;
}
