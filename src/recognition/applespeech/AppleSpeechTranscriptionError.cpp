/*
 * Turns the failures of a system speech transcription into one error value with a user text, a
 * stable code and a log detail. The named factories pass a kind, and for some a payload, to the
 * private constructor, which looks up code and text by kind and hands them to the base Error.
 * Foreign exceptions enter through mapped(), which rethrows the stored exception to learn its type
 * and takes the payload from describe(). A new kind needs a case in both textOf() and codeOf(), or
 * it ends in their fallbacks.
 */
#include "recognition/applespeech/AppleSpeechTranscriptionError.h"

#include "core/CancelledError.h"
#include "core/LocalizedText.h"
#include "core/Redaction.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Shared by the texts below as their translation context, so changing it would detach them from
// translations filed under it.
constexpr const char* kContext = "AppleSpeechTranscriptionError";

constexpr LocalizedText kUnavailableLanguage{kContext, "apple_speech_error_unavailable_language",
                                             "Apple Speech locale unavailable",
                                             "The system speech recognizer does not support this language."};
constexpr LocalizedText kDownloadLanguage{
    kContext, "apple_speech_error_download_language", "Apple Speech asset missing",
    "The speech model for this language is not installed. Install its model package (for English: "
    "pocketsphinx-en-us) and try again."};
constexpr LocalizedText kAudioOpen{kContext, "apple_speech_error_audio_open", "Apple Speech audio open failure",
                                   "The audio could not be opened for speech recognition."};
constexpr LocalizedText kTranscriptionFailed{kContext, "apple_speech_error_transcription_failed",
                                             "Apple Speech transcription failure",
                                             "The system speech recognizer could not transcribe the audio."};
constexpr LocalizedText kNewerSystem{kContext, "apple_speech_error_newer_system", "Apple Speech OS requirement",
                                     "The system speech recognizer is not available on this system."};
constexpr LocalizedText kUnavailableDevice{kContext, "apple_speech_error_unavailable_device",
                                           "Apple Speech device unavailable",
                                           "The system speech recognizer is not available on this computer."};
constexpr LocalizedText kInterrupted{kContext, "apple_speech_error_interrupted", "Apple Speech interrupted",
                                     "Speech recognition was interrupted."};
constexpr LocalizedText kNoText{kContext, "apple_speech_error_no_text", "Apple Speech no final text",
                                "No speech was recognized."};

// The reference stays valid for the whole run because it points at the namespace constants above.
// Two kinds, cancelled and staleSession, share one text, so the user can't tell them apart; their
// codes still differ.
const LocalizedText& textOf(AppleSpeechTranscriptionError::Kind kind) {
    using Kind = AppleSpeechTranscriptionError::Kind;
    switch (kind) {
    case Kind::unsupportedLocale: return kUnavailableLanguage;
    case Kind::assetNotInstalled: return kDownloadLanguage;
    case Kind::audioOpenFailed: return kAudioOpen;
    case Kind::transcriptionFailed: return kTranscriptionFailed;
    case Kind::unsupportedOS: return kNewerSystem;
    case Kind::unavailable: return kUnavailableDevice;
    case Kind::cancelled:
    case Kind::staleSession: return kInterrupted;
    case Kind::noFinalResult: return kNoText;
    }
    // Reached only by a value outside the enumerators, which then reads as a general failure. The
    // switch has no default, so compilers can warn when a new kind lacks a case.
    return kTranscriptionFailed;
}

// The code opens the log detail: audioOpenFailed with the payload "no data" gives
// "audio_open_failed: no data", and with an empty payload just "audio_open_failed".
QString codeOf(AppleSpeechTranscriptionError::Kind kind) {
    using Kind = AppleSpeechTranscriptionError::Kind;
    switch (kind) {
    case Kind::unsupportedLocale: return u"unsupported_locale"_s;
    case Kind::assetNotInstalled: return u"asset_not_installed"_s;
    case Kind::audioOpenFailed: return u"audio_open_failed"_s;
    case Kind::transcriptionFailed: return u"transcription_failed"_s;
    case Kind::unsupportedOS: return u"unsupported_os"_s;
    case Kind::unavailable: return u"unavailable"_s;
    case Kind::cancelled: return u"cancelled"_s;
    case Kind::staleSession: return u"stale_session"_s;
    case Kind::noFinalResult: return u"no_final_result"_s;
    }
    return {};
}

} // namespace

// System error descriptions may quote a path; the log detail carries them
// redacted.
AppleSpeechTranscriptionError::AppleSpeechTranscriptionError(Kind kind, QString payload)
    : Error(codeOf(kind), textOf(kind).text(),
            payload.isEmpty() ? codeOf(kind) : codeOf(kind) + u": "_s + redactedPathsInText(payload)),
      m_kind(kind), m_payload(std::move(payload)) {
    // The base was built before m_payload took the string by move, so the detail above still read
    // the full payload. The index is the enumerator's position, unsupportedLocale 0 up to
    // noFinalResult 8, so reordering Kind changes these numbers.
    setKindIndex(static_cast<int>(kind));
}

AppleSpeechTranscriptionError AppleSpeechTranscriptionError::unsupportedLocale(const QString& requestedIdentifier) {
    // The braces call the private constructor, which must stay non-explicit for this form to
    // compile in the factories.
    return {Kind::unsupportedLocale, requestedIdentifier};
}
AppleSpeechTranscriptionError AppleSpeechTranscriptionError::assetNotInstalled(const QString& localeIdentifier) {
    return {Kind::assetNotInstalled, localeIdentifier};
}
AppleSpeechTranscriptionError AppleSpeechTranscriptionError::audioOpenFailed(const QString& detail) {
    return {Kind::audioOpenFailed, detail};
}
AppleSpeechTranscriptionError AppleSpeechTranscriptionError::transcriptionFailed(const QString& detail) {
    return {Kind::transcriptionFailed, detail};
}
// The kinds from here on carry an empty payload, so their log detail is the code alone.
AppleSpeechTranscriptionError AppleSpeechTranscriptionError::unsupportedOS() { return {Kind::unsupportedOS, {}}; }
AppleSpeechTranscriptionError AppleSpeechTranscriptionError::unavailable() { return {Kind::unavailable, {}}; }
AppleSpeechTranscriptionError AppleSpeechTranscriptionError::cancelled() { return {Kind::cancelled, {}}; }
AppleSpeechTranscriptionError AppleSpeechTranscriptionError::staleSession() { return {Kind::staleSession, {}}; }
AppleSpeechTranscriptionError AppleSpeechTranscriptionError::noFinalResult() { return {Kind::noFinalResult, {}}; }

// The pointer must hold an exception, since rethrowing a null one is undefined. Rethrowing is how
// the code learns the type, and the handlers are tried from top to bottom, so the catch-all has to
// stay last.
AppleSpeechTranscriptionError AppleSpeechTranscriptionError::mapped(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AppleSpeechTranscriptionError& known) {
        // Returns a copy with kind and payload kept, so mapping an error a second time changes
        // nothing.
        return known;
    } catch (const CancelledError&) {
        return cancelled();
    } catch (...) {
        // The same pointer is rethrown inside describe(), which is allowed because it still owns
        // the exception.
        return transcriptionFailed(describe(error));
    }
}

// Needs a non-null pointer, as mapped() does. Our own Error is tried before std::exception, so its
// user text wins over what() for an object that matches both.
QString AppleSpeechTranscriptionError::describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& known) {
        return known.userText();
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        // Covers thrown values of other types, such as an int, which offer no message to read. It
        // is fixed English because it serves as a payload.
        return u"unknown error"_s;
    }
}
