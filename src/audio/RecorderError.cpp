#include "audio/RecorderError.h"

#include "core/LocalizedText.h"

using namespace Qt::Literals::StringLiterals;

QString RecorderError::caseName(Kind kind) {
    switch (kind) {
    case Kind::couldNotStartRecording:
        return u"couldNotStartRecording"_s;
    case Kind::couldNotSetGain:
        return u"couldNotSetGain"_s;
    case Kind::deviceNotAvailable:
        break;
    }
    return u"deviceNotAvailable"_s;
}

namespace {

constexpr LocalizedText kCouldNotStart{"RecorderError", "recorder_error_could_not_start",
                                       "Why a recording did not start: the input would not record",
                                       "The microphone could not be started."};
constexpr LocalizedText kCouldNotSetGain{"RecorderError", "recorder_error_could_not_set_gain",
                                         "Why a recording did not start: the input level could not be set",
                                         "The microphone's input level could not be set."};
constexpr LocalizedText kDeviceNotAvailable{"RecorderError", "recorder_error_device_not_available",
                                            "Why a recording did not start: there is no input device",
                                            "No microphone is available."};

} // namespace

QString RecorderError::kindUserText(Kind kind) {
    switch (kind) {
    case Kind::couldNotStartRecording:
        return kCouldNotStart.text();
    case Kind::couldNotSetGain:
        return kCouldNotSetGain.text();
    case Kind::deviceNotAvailable:
        break;
    }
    return kDeviceNotAvailable.text();
}

RecorderError::RecorderError(Kind kind, const QString& logDetail)
    : Error(caseName(kind), kindUserText(kind), logDetail.isEmpty() ? caseName(kind) : logDetail), m_kind(kind) {}
