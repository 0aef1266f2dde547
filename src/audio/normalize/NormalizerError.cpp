/*
 * Turns a failure number into a complete error: the constructor derives the code and the detail
 * text from the number and takes the user's sentence from describe, so whoever throws passes the
 * number alone.
 */
#include "audio/normalize/NormalizerError.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

namespace {

QString describe(NormalizerError::Code code) {
    using Code = NormalizerError::Code;
    const char* text = "";
    switch (code) {
    case Code::targetFormatUnavailable: text = "Failed to create 16 kHz mono format"; break;
    case Code::sourceBufferUnavailable: text = "Failed to allocate source audio buffer"; break;
    case Code::converterUnavailable: text = "Failed to create audio converter"; break;
    case Code::outputBufferUnavailable: text = "Failed to allocate normalized audio buffer"; break;
    case Code::notFloatMono: text = "Normalized audio is not Float32 mono"; break;
    case Code::conversionFailed: text = "Audio conversion failed"; break;
    case Code::flushFailed: text = "Audio converter flush failed"; break;
    case Code::noAudioTrack: text = "No audio track found"; break;
    case Code::cannotConfigureReader: text = "Cannot configure the fallback audio reader"; break;
    case Code::readerDidNotStart: text = "Fallback audio reader did not start"; break;
    case Code::readerStoppedEarly: text = "Fallback audio reader stopped before completion"; break;
    }
    // The lookup runs while the error is being built, with the translators installed at that
    // moment.
    return QCoreApplication::translate("NormalizerError", text);
}

} // namespace

// For example, flushFailed gives "NormalizedAudioSource#7" and "domain=NormalizedAudioSource
// code=7"; renumbering the enum changes both texts.
NormalizerError::NormalizerError(Code code)
    : Error(u"NormalizedAudioSource#"_s + QString::number(static_cast<int>(code)), describe(code),
            u"domain=NormalizedAudioSource code=%1"_s.arg(static_cast<int>(code))),
      m_number(code) {}
