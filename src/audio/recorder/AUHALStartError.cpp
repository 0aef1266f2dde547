/*
 * Builds the recorder's own start errors and reduces a start failure of whatever type to a short
 * diagnostic code. The three factories go through the private constructor, which hands the Error
 * base a code, a text for the user and a third string made of the class name and the code. The two
 * diagnosticCode overloads work as a pair: the exception_ptr one rethrows to reach the object, the
 * reference one sorts it by its dynamic type.
 */
#include "audio/recorder/AUHALStartError.h"

#include "audio/RecorderError.h"
#include "core/LocalizedText.h"

using namespace Qt::Literals::StringLiterals;

namespace {

QString codeOf(AUHALStartError::Kind kind, int status) {
    switch (kind) {
    case AUHALStartError::Kind::audioUnitStart:
        // A status of -5 gives "audio_unit_start:-5"; the other kinds ignore the status.
        return u"audio_unit_start:"_s + QString::number(status);
    case AUHALStartError::Kind::microphonePermission:
        return u"mic_permission"_s;
    case AUHALStartError::Kind::deviceUnavailable:
        break;
    }
    return u"device_unavailable"_s;
}

constexpr LocalizedText kStreamWouldNotStart{"AUHALStartError", "recorder_error_stream_would_not_start",
                                             "Why a recording did not start: the sound server would not start "
                                             "the input stream; %1 is its error number",
                                             "The microphone's stream would not start (error %1)."};
constexpr LocalizedText kNoMicrophoneAccess{"AUHALStartError", "recorder_error_microphone_permission",
                                            "Why a recording did not start: microphone access is not allowed",
                                            "Microphone access is not allowed."};

QString userTextOf(AUHALStartError::Kind kind, int status) {
    switch (kind) {
    case AUHALStartError::Kind::audioUnitStart:
        return kStreamWouldNotStart.text().arg(status);
    case AUHALStartError::Kind::microphonePermission:
        return kNoMicrophoneAccess.text();
    case AUHALStartError::Kind::deviceUnavailable:
        break;
    }
    // Borrows RecorderError's sentence, so a missing device reads the same to the user from either
    // class.
    return RecorderError::kindUserText(RecorderError::Kind::deviceNotAvailable);
}

} // namespace

AUHALStartError::AUHALStartError(Kind kind, int status)
    : Error(codeOf(kind, status), userTextOf(kind, status), u"AUHALStartError "_s + codeOf(kind, status)),
      m_kind(kind), m_status(status) {}

AUHALStartError AUHALStartError::audioUnitStart(int status) { return {Kind::audioUnitStart, status}; }
// The 0 is a filler: operator== compares the status for audioUnitStart alone.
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
        // std::rethrow_exception must not be given a null pointer; skipping it leads to the
        // fallback code at the end.
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        // Caught by reference, the object keeps its dynamic type, which the casts in the other
        // overload depend on.
        return diagnosticCode(caught);
    } catch (...) {
    }
    return u"recording_start"_s;
}
