/*
 * Turns the readiness enums and the counters of one recording into fixed words and a single log
 * line. The line is put together from the small text functions above it, and a value that was not
 * measured appears as "none" instead of a number.
 */
#include "audio/recorder/AUHALReadiness.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

// Here and in the next three overloads the last case leaves the switch for the final return, so a
// value outside the enum reads as that case and not as an empty text.
QString rawText(AUHALReadinessStartPath path) {
    switch (path) {
    case AUHALReadinessStartPath::unknown:
        return u"unknown"_s;
    case AUHALReadinessStartPath::coldSetup:
        return u"cold_setup"_s;
    case AUHALReadinessStartPath::sampleRateRebuild:
        return u"sample_rate_rebuild"_s;
    case AUHALReadinessStartPath::prewarmed:
        break;
    }
    return u"prewarmed"_s;
}

QString rawText(AUHALReadinessInputRoute route) {
    switch (route) {
    case AUHALReadinessInputRoute::builtIn:
        return u"built_in"_s;
    case AUHALReadinessInputRoute::bluetooth:
        return u"bluetooth"_s;
    case AUHALReadinessInputRoute::externalOrUnknown:
        break;
    }
    return u"external_or_unknown"_s;
}

QString rawText(AUHALSilenceCause cause) {
    switch (cause) {
    case AUHALSilenceCause::noFrames:
        return u"no_frames"_s;
    case AUHALSilenceCause::renderFailing:
        return u"render_failing"_s;
    case AUHALSilenceCause::exactZero:
        return u"exact_zero"_s;
    case AUHALSilenceCause::lowLevel:
        return u"low_level"_s;
    case AUHALSilenceCause::inputMuted:
        break;
    }
    return u"input_muted"_s;
}

QString rawText(AUHALRenderErrorClass errorClass) {
    switch (errorClass) {
    case AUHALRenderErrorClass::none:
        return u"none"_s;
    case AUHALRenderErrorClass::invalidElement:
        return u"invalid_element"_s;
    case AUHALRenderErrorClass::other:
        break;
    }
    return u"other"_s;
}

// Every nonzero status but the one named here is "other", positive values included.
AUHALRenderErrorClass renderErrorClass(int status) {
    if (status == 0)
        return AUHALRenderErrorClass::none;
    return status == -10877 ? AUHALRenderErrorClass::invalidElement : AUHALRenderErrorClass::other;
}

// The peak is measured against 32768, the full scale of 16-bit samples: 32768 gives "0.0", 16384
// gives "-6.0" and 1 gives "-90.3". Frames are tested first, because without them a peak of 0 only
// means that nothing was measured.
QString VoiceTypingAudioReadinessMetrics::peakDBFSText() const {
    if (framesReceived <= 0)
        return u"none"_s;
    // Reached only with frames, so "-inf" appears exactly when isExactZeroSession() is true.
    if (peakSampleMagnitude == 0)
        return u"-inf"_s;
    return QString::asprintf("%.1f", 20.0 * std::log10(double(peakSampleMagnitude) / 32768.0));
}

QString VoiceTypingAudioReadinessMetrics::logLine() const {
    // Keeps a measured 0 ms, shown as "0", apart from a moment that never came.
    const auto ms = [](const std::optional<qint64>& value) {
        return value ? QString::asprintf("%.0f", double(*value)) : u"none"_s;
    };
    const auto flag = [](bool value) { return value ? u"true"_s : u"false"_s; };
    // The first arg() call fills %1 to %9 and the second %10 to %16, so the order of the arguments
    // must follow the text. The three free-text fields go in with the last call: a percent sign in
    // one of them is then not taken for a placeholder, while the first nine values are only fixed
    // words and numbers.
    return u"[AUHALReadiness] route=%1 start_path=%2 request_to_first_frame_ms=%3 start_to_first_frame_ms=%4 "
           "request_to_first_voice_ms=%5 render_errors=%6 render_error_class=%7 last_render_status=%8 "
           "frames_received=%9 peak_dbfs=%10 exact_zero_session=%11 silence_alert=%12 mic_auth=%13 "
           "input_selection=%14 input_device=%15 input_muted=%16"_s.arg(
               rawText(actualInputRoute), rawText(startPath), ms(requestToFirstFrameMs), ms(startToFirstFrameMs),
               ms(requestToFirstVoiceMs), QString::number(renderErrorCount), rawText(renderErrorClass),
               QString::number(lastRenderStatus), QString::number(framesReceived))
        .arg(peakDBFSText(), flag(isExactZeroSession()), silenceAlertCause ? rawText(*silenceAlertCause) : u"none"_s,
             microphoneAuthorization, inputSelection, inputDeviceCategory, flag(inputMuted));
}
