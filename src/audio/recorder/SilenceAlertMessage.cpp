/*
 * Picks the sentence for a silence alert and puts the microphone's label into it. The label is
 * built first, from the name and, if the microphone was chosen in the application, a note; the
 * cause then selects the sentence around it. Without a name the cause plays no part.
 */
#include "audio/recorder/SilenceAlertMessage.h"

#include "core/LocalizedText.h"

namespace {

// Has no %1, so it can stand without a microphone name, unlike the sentences below.
constexpr LocalizedText kNoAudioDetected {"AUHALRecorder", "No audio detected — check microphone",
                                          "Silence detection toast"};
constexpr LocalizedText kSelectedInApp {
    "AUHALRecorder", "voice_typing_device_selected_in_app",
    "The microphone name (%1) followed by a note that it was chosen in the application's own microphone setting, "
    "not Automatic",
    "%1 (chosen in Murmurscribe's microphone setting)"};
constexpr LocalizedText kNoAudioFromDevice {"AUHALRecorder", "voice_typing_silence_no_audio_from_device",
                                            "The microphone (%1) delivers no audio data at all",
                                            "No audio is coming from %1. Check that it is connected and working."};
constexpr LocalizedText kAllZero {"AUHALRecorder", "voice_typing_silence_all_zero",
                                  "The microphone (%1) delivers pure digital silence, typical of blocked access",
                                  "%1 records only silence. Check that Murmurscribe may use the microphone."};
constexpr LocalizedText kVeryQuiet {"AUHALRecorder", "voice_typing_silence_very_quiet",
                                    "The microphone's (%1) signal is extremely low",
                                    "%1 is very quiet. Move closer or raise its input volume."};
constexpr LocalizedText kInputMuted {"AUHALRecorder", "voice_typing_silence_input_muted",
                                     "The input of the microphone (%1) is muted or at volume 0 in the system settings",
                                     "%1 is muted. Unmute it or raise its input volume in the sound settings."};

} // namespace

QString silenceAlertMessage(AUHALSilenceCause cause, const std::optional<QString>& microphoneName,
                            bool selectedInApp) {
    // An empty name counts as none, since it would leave a gap in the sentence.
    if (!microphoneName || microphoneName->isEmpty())
        return kNoAudioDetected.text();
    // For "Desk Mic" with lowLevel and selectedInApp set, the name first gains the note in
    // brackets, and the whole label then precedes "is very quiet".
    const QString name = selectedInApp ? kSelectedInApp.text().arg(*microphoneName) : *microphoneName;
    switch (cause) {
    // Both causes mean that no audio data arrives, so they share a sentence.
    case AUHALSilenceCause::noFrames:
    case AUHALSilenceCause::renderFailing:
        return kNoAudioFromDevice.text().arg(name);
    case AUHALSilenceCause::exactZero:
        return kAllZero.text().arg(name);
    case AUHALSilenceCause::lowLevel:
        return kVeryQuiet.text().arg(name);
    // Leaves the switch for the return below, so the function ends in a result.
    case AUHALSilenceCause::inputMuted:
        break;
    }
    return kInputMuted.text().arg(name);
}
