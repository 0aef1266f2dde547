/*
 * Turns a recorder state into what the panel says about it: a localized text, a symbol with its
 * colour role, a duration and a progress fraction. hudStateText and hudStateSymbol each switch
 * over the state's kind, so a new kind needs a place in both. The one piece of shared state is the
 * replaceable source of the text for a recording that was not saved. The duration and progress
 * functions work on their arguments alone and accept negative and NaN input.
 */
#include "ui/hud/FloatingRecorderTexts.h"

#include "core/LocalizedText.h"
#include "library/storage/location/LibraryUserTexts.h"

#include <QOperatingSystemVersion>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr const char* kContext = "FloatingRecorder";

constexpr LocalizedText kNoSpeechText{kContext, "No speech detected"};
constexpr LocalizedText kPasteFailedText{kContext, "Text copied, paste failed", "Voice typing paste failure HUD"};
constexpr LocalizedText kFailedAudioSavedText{kContext, "voice_typing_failed_audio_saved",
                                              "Voice Typing failure with retained audio",
                                              "Voice typing failed \u2014 audio saved"};
constexpr LocalizedText kRecordingStartFailedText{
    kContext, "voice_typing_recording_start_failed",
    "HUD: Voice Typing could not start recording from the microphone", "Could not start recording"};
constexpr LocalizedText kSystemSpeechFallbackText{
    kContext, "apple_speech_fallback_parakeet",
    "HUD/status: Apple Speech is not ready, this recording is transcribed with Parakeet instead",
    "System speech not ready \u2014 transcribing with Parakeet"};
constexpr LocalizedText kBusyText{kContext, "Busy"};
constexpr LocalizedText kMicrophoneRequiredText{kContext, "Microphone required"};
// The desktop does not let the program watch the trigger key or type.
constexpr LocalizedText kAccessibilityRequiredText{kContext, "Accessibility required",
                                                   "Shown when the desktop gives no keyboard access",
                                                   "Keyboard access unavailable"};

// The setter and hudStateText share this one function object, which is made on first use and
// starts out empty.
std::function<QString()>& recordingNotSavedTextSource() {
    static std::function<QString()> source;
    return source;
}

} // namespace

// Replaces the earlier source; an empty function brings back the built-in text.
void setHudRecordingNotSavedTextSource(std::function<QString()> source) {
    recordingNotSavedTextSource() = std::move(source);
}

std::optional<QString> hudStateText(const FloatingRecorderState& state) {
    using Kind = FloatingRecorderState::Kind;
    switch (state.kind) {
    case Kind::modelLoading:
        // A state without a phase reads as plain loading.
        return modelLoadDiagnosticPhaseLoadingText(state.modelLoadPhase.value_or(ModelLoadDiagnosticPhase::loading));
    case Kind::recording:
    case Kind::transcribing:
    case Kind::done: return std::nullopt;
    case Kind::noSpeech: return kNoSpeechText.text();
    case Kind::pasteFailed: return kPasteFailedText.text();
    case Kind::failedAudioSaved: return kFailedAudioSavedText.text();
    case Kind::recordingNotSaved: {
        // The source is asked on each call, so its text may differ from one call to the next.
        const auto& source = recordingNotSavedTextSource();
        return source ? source() : kRecordingSaveFailed.text();
    }
    case Kind::recordingStartFailed: return kRecordingStartFailedText.text();
    case Kind::appleSpeechFallback: return kSystemSpeechFallbackText.text();
    case Kind::busy: return kBusyText.text();
    case Kind::microphoneRequired: return kMicrophoneRequiredText.text();
    // Linux has one name for the permission, so the later system's wording
    // never applies.
    case Kind::accessibilityRequired: return kAccessibilityRequiredText.text();
    }
    // Reached only by a value outside the listed kinds. Without a default case, the compiler can
    // warn when a new kind is not handled.
    return std::nullopt;
}

// Having a text does not imply having a symbol: modelLoading and appleSpeechFallback have a text
// in hudStateText but none here.
std::optional<HudStateSymbol> hudStateSymbol(const FloatingRecorderState& state) {
    using Kind = FloatingRecorderState::Kind;
    switch (state.kind) {
    case Kind::noSpeech: return HudStateSymbol{u"mic.slash"_s, HudColorRole::warning};
    case Kind::pasteFailed: return HudStateSymbol{u"doc.on.clipboard"_s, HudColorRole::warning};
    case Kind::failedAudioSaved: return HudStateSymbol{u"waveform.badge.exclamationmark"_s, HudColorRole::warning};
    case Kind::recordingNotSaved:
        return HudStateSymbol{u"externaldrive.badge.exclamationmark"_s, HudColorRole::error};
    case Kind::recordingStartFailed: return HudStateSymbol{u"mic.badge.xmark"_s, HudColorRole::error};
    case Kind::busy: return HudStateSymbol{u"hourglass"_s, HudColorRole::secondaryText};
    case Kind::microphoneRequired: return HudStateSymbol{u"mic.slash"_s, HudColorRole::error};
    case Kind::accessibilityRequired: return HudStateSymbol{u"hand.raised.slash"_s, HudColorRole::warning};
    case Kind::modelLoading:
    case Kind::recording:
    case Kind::transcribing:
    case Kind::done:
    case Kind::appleSpeechFallback: return std::nullopt;
    }
    return std::nullopt;
}

QString hudDurationText(double seconds) {
    // Wall-clock elapsed time goes negative when the clock is set back; a
    // negative count would print as "-1:-5".
    if (!(seconds > 0))
        return u"0:00"_s;
    // Converting a double too large for long long is undefined, so the value is capped first,
    // infinity included. The fraction is dropped: 59.9 shows as "0:59".
    const auto whole = static_cast<long long>(std::min(seconds, 1e15));
    // Seconds are padded to two digits and minutes do not roll over into hours: 125.7 gives "2:05"
    // and 3725 gives "62:05".
    return u"%1:%2"_s.arg(whole / 60).arg(whole % 60, 2, 10, QChar(u'0'));
}

// The fraction rises quickly from 0.08 and slows down towards 0.9 at the estimate, then creeps
// towards 0.965. It does not reach 1 however long the wait, so elapsed time alone never shows the
// work as finished.
double estimatedProgressFraction(double elapsed, double estimatedDuration) {
    // NaN is replaced before the comparison because std::max would return it here. The floor of
    // 0.6 also keeps the division below away from zero.
    const double estimate = std::max(std::isnan(estimatedDuration) ? 0.0 : estimatedDuration, 0.6);
    const double t = std::isnan(elapsed) ? 0.0 : std::max(elapsed, 0.0);
    if (t <= estimate) {
        const double g = std::clamp(t / estimate, 0.0, 1.0);
        const double rest = 1.0 - g;
        // Halfway through the estimate `rest` is 0.5, so the result is 0.08 + 0.82 * 0.875 =
        // 0.7975. The min keeps rounding from passing 0.9, where the next stage begins.
        return std::min(0.08 + 0.82 * (1.0 - rest * rest * rest), 0.9);
    }
    const double past = t - estimate;
    // Infinity divided by infinity would be NaN, so the limit is returned directly.
    if (std::isinf(past))
        return 0.965;
    // Starts at 0.9, so there is no jump at the estimate. Four seconds past it, half of the
    // remaining 0.065 is used: 0.9325.
    return std::min(0.9 + 0.065 * past / (past + 4.0), 0.965);
}
