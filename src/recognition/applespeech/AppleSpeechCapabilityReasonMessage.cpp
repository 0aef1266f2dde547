/*
 * Maps a capability reason to the sentence shown to the user, or to none where there is nothing to
 * explain. The texts are compile-time constants and the lookup is one switch without state. The
 * localised string is requested at each call, not once at start-up.
 */
#include "recognition/applespeech/AppleSpeechCapabilityReasonMessage.h"

#include "core/LocalizedText.h"

namespace {

// This text and the next three use the same keys and wording as the matching rows in
// AppleSpeechCapabilityError.cpp, so a change to one has to be made in both places.
constexpr LocalizedText kPreviewDisabled{"AppleSpeech", "apple_speech_error_preview_disabled",
                                         "Apple Speech preview disabled", "The system speech engine is switched off."};
constexpr LocalizedText kNewerSystem{"AppleSpeech", "apple_speech_error_newer_system", "Apple Speech OS requirement",
                                     "The system speech engine needs a newer system."};
constexpr LocalizedText kUnavailableDevice{"AppleSpeech", "apple_speech_error_unavailable_device",
                                           "Apple Speech device unavailable",
                                           "The system speech engine is not available on this computer."};
constexpr LocalizedText kUnavailableLanguage{"AppleSpeech", "apple_speech_error_unavailable_language",
                                             "Apple Speech locale unavailable",
                                             "The system speech engine has no model for this language."};
// Has its own key, apart from the asset_unavailable row of the error table, because it also tells
// the user how to install the model.
constexpr LocalizedText kDownloadLanguage{
    "AppleSpeech", "apple_speech_error_download_language", "Apple Speech asset missing",
    "The speech model for this language is not installed. Install its model package (for English: "
    "pocketsphinx-en-us) and try again."};
// A passing state, yet it gets a text, since the locale cannot be served until the installation
// ends.
constexpr LocalizedText kDownloading{"AppleSpeech", "apple_speech_downloading", "Apple Speech model being installed",
                                     "The speech model for this language is being installed."};
// Stands for the failed reason, which probeLocale gives when the asset status is unknown; the
// snapshot's diagnostic, not this sentence, identifies that case.
constexpr LocalizedText kTranscriptionFailed{"AppleSpeech", "apple_speech_error_transcription_failed",
                                             "Apple Speech transcription failure",
                                             "The system speech recognizer could not transcribe the audio."};

} // namespace

std::optional<QString> appleSpeechCapabilityReasonMessage(AppleSpeechCapabilityReason reason) {
    // Without a default label, a compiler that warns about unhandled enumerators can point out a
    // newly added reason.
    switch (reason) {
    case AppleSpeechCapabilityReason::checking:
    case AppleSpeechCapabilityReason::ready:
        return std::nullopt;
    case AppleSpeechCapabilityReason::rolloutDisabled:
        return kPreviewDisabled.text();
    case AppleSpeechCapabilityReason::unsupportedOS:
        return kNewerSystem.text();
    case AppleSpeechCapabilityReason::unsupportedHardware:
        return kUnavailableDevice.text();
    case AppleSpeechCapabilityReason::unsupportedLocale:
        return kUnavailableLanguage.text();
    case AppleSpeechCapabilityReason::assetRequired:
        return kDownloadLanguage.text();
    case AppleSpeechCapabilityReason::downloading:
        return kDownloading.text();
    case AppleSpeechCapabilityReason::failed:
        return kTranscriptionFailed.text();
    }
    // Reached only by a value that matches no case above; it then counts as nothing to explain.
    return std::nullopt;
}
