/*
 * Decides which health warning a running meeting capture shows and supplies its words.
 * findOneSidedSilence() compares the times at which both sides were last heard, while
 * applyMicrophoneRouteRecovery() turns a microphone restart's receipt into a change of the route
 * record and of the warning. Both return their result and leave showing it to the caller.
 * message() and recoveryHelpTexts() then map a warning to its text, and systemAudioWarningTexts()
 * does so for a meeting without system audio.
 */
#include "meeting/capture/MeetingCaptureHealth.h"

#include "core/LocalizedText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr const char* kHealthContext = "MeetingCapture";

constexpr LocalizedText kMicrophoneSilentText{kHealthContext, "Meeting microphone looks silent",
                                              "Meeting capture one-sided microphone warning"};
constexpr LocalizedText kSystemAudioSilentText{kHealthContext, "Meeting system audio looks silent",
                                               "Meeting capture one-sided system audio warning"};
constexpr LocalizedText kSwitchedToBuiltInText{
    kHealthContext, "meeting_microphone_switched_builtin",
    "Meeting microphone stopped responding and recording moved to the built-in microphone",
    "Your microphone stopped responding: recording goes on with the built-in microphone"};
// Also the warning of a start whose chosen microphone was replaced.
constexpr LocalizedText kSelectedMicrophoneUnavailableText{
    kHealthContext, "microphone_unavailable_warning", "Selected microphone fell back to system default",
    "The selected microphone is unavailable: recording the system default microphone"};

constexpr LocalizedText kMicrophoneRecoveryText{
    kHealthContext, "meeting_capture_microphone_recovery", "How to recover when the meeting microphone is silent",
    "Check that your microphone is connected, chosen as the input device in your sound settings and not muted. "
    "Recording goes on while you fix it."};
// The recovery texts of the system side serve both a silent and a missing
// system track: on Linux both come down to where the meeting's sound plays.
constexpr LocalizedText kSystemAudioRecoveryAppText{
    kHealthContext, "meeting_capture_system_audio_recovery_app", "How to recover when meeting system audio is silent",
    "Make sure the meeting app plays its sound through your default output device (see your sound settings) and "
    "that neither the app nor the device is muted."};
constexpr LocalizedText kSystemAudioRecoveryBrowserText{
    kHealthContext, "meeting_capture_system_audio_recovery", "How to recover when meeting system audio is silent",
    "Make sure your browser plays the meeting through your default output device (see your sound settings) and "
    "that neither the meeting tab nor the device is muted."};

constexpr LocalizedText kPermissionTitleText{kHealthContext, "meeting_system_audio_permission_title",
                                             "Meeting started without system audio",
                                             "System audio needs permission: recording the microphone only"};
constexpr LocalizedText kMicrophoneOnlyTitleText{kHealthContext, "meeting_health_mic_only",
                                                 "Meeting started without system audio",
                                                 "System audio unavailable: recording the microphone only"};
constexpr LocalizedText kPermissionRecoveryText{
    kHealthContext, "meeting_system_audio_permission_recovery",
    "How to recover when meeting system audio is unavailable",
    "The desktop's sound could not be recorded. Check that the sound server (PipeWire or PulseAudio) is running "
    "and that your output device is shown in your sound settings, then start the meeting again."};

// The limit itself still counts as recent. A time that was never set does not, so a side without
// activity cannot vouch for the other's silence.
bool wasRecently(const std::optional<double>& at, double now) {
    return at && now - *at <= kCounterpartActivitySeconds;
}

} // namespace

// Silent and interrupted share one text per side, so the message does not tell them apart; code
// that needs the difference must keep the warning value.
QString message(MeetingCaptureHealthWarning warning) {
    switch (warning) {
    case MeetingCaptureHealthWarning::microphoneSilent:
    case MeetingCaptureHealthWarning::microphoneInterrupted:
        return kMicrophoneSilentText.text();
    case MeetingCaptureHealthWarning::microphoneSwitchedToBuiltIn:
        return kSwitchedToBuiltInText.text();
    case MeetingCaptureHealthWarning::selectedMicrophoneUnavailable:
        return kSelectedMicrophoneUnavailableText.text();
    case MeetingCaptureHealthWarning::systemAudioSilent:
    case MeetingCaptureHealthWarning::systemAudioInterrupted:
        return kSystemAudioSilentText.text();
    }
    return {};
}

// No value means there is no advice to show. An interrupted microphone gets the same advice as a
// silent one, but interrupted system audio gets none although its message equals the silent one.
// The host kind matters only for silent system audio.
std::optional<QString> recoveryHelpTexts(MeetingCaptureHealthWarning warning, MeetingAudioHostKind host) {
    switch (warning) {
    case MeetingCaptureHealthWarning::microphoneSilent:
    case MeetingCaptureHealthWarning::microphoneInterrupted:
        return kMicrophoneRecoveryText.text();
    case MeetingCaptureHealthWarning::systemAudioSilent:
        return host == MeetingAudioHostKind::app ? kSystemAudioRecoveryAppText.text()
                                                 : kSystemAudioRecoveryBrowserText.text();
    case MeetingCaptureHealthWarning::microphoneSwitchedToBuiltIn:
    case MeetingCaptureHealthWarning::selectedMicrophoneUnavailable:
    case MeetingCaptureHealthWarning::systemAudioInterrupted:
        return std::nullopt;
    }
    return std::nullopt;
}

// An empty failure kind does not equal permissionDenied, so an unknown cause gets the general
// title and the advice for the host.
MeetingSystemAudioWarningTexts systemAudioWarningTexts(std::optional<MeetingSystemAudioFailureKind> failureKind,
                                                       MeetingAudioHostKind host) {
    if (failureKind == MeetingSystemAudioFailureKind::permissionDenied)
        return {kPermissionTitleText.text(), kPermissionRecoveryText.text()};
    return {kMicrophoneOnlyTitleText.text(), host == MeetingAudioHostKind::app
                                                 ? kSystemAudioRecoveryAppText.text()
                                                 : kSystemAudioRecoveryBrowserText.text()};
}

// microphoneSilent is left out on purpose of the route: it speaks of the sound, not the device, so
// a restart that settles the route does not clear it.
bool isMicrophoneRouteWarning(MeetingCaptureHealthWarning warning) {
    return warning == MeetingCaptureHealthWarning::microphoneInterrupted ||
           warning == MeetingCaptureHealthWarning::microphoneSwitchedToBuiltIn ||
           warning == MeetingCaptureHealthWarning::selectedMicrophoneUnavailable;
}

// Reports a side as silent only while the other was active a short time ago; when both are quiet,
// nobody may be speaking and there is no warning. The system side is tested first, so it wins if
// both tests would hold.
std::optional<OneSidedSilence> findOneSidedSilence(const OneSidedSilenceReading& reading) {
    double systemSilence = 0;
    // A restart's gap is the restarter's to report, and a recovered stream
    // counts its silence afresh.
    if (!reading.systemRestarting && reading.lastSystemAudibleAt) {
        // Silence runs from the later of the two times. Last heard at 100, recovered at 130 and
        // now 150 gives 20 seconds, not 50.
        const double heard = std::max(*reading.lastSystemAudibleAt,
                                      reading.lastSystemStreamRecoveredAt.value_or(*reading.lastSystemAudibleAt));
        // A recovery stamped after `now` would make the length negative; it is held at 0.
        systemSilence = std::max(0.0, reading.now - heard);
    }
    // A microphone that was never audible has no point to count from and stays at 0.
    const double microphoneSilence =
        reading.lastMicrophoneAudibleAt ? reading.now - *reading.lastMicrophoneAudibleAt : 0.0;
    if (!reading.systemAudioUnavailable && systemSilence >= kOneSidedSilenceSeconds &&
        wasRecently(reading.lastMicrophoneActiveAt, reading.now))
        return OneSidedSilence{MeetingCaptureHealthWarning::systemAudioSilent, systemSilence};
    if (microphoneSilence >= kOneSidedSilenceSeconds && wasRecently(reading.lastSystemActiveAt, reading.now) &&
        reading.includeMicrophone && !reading.microphoneUnavailable)
        return OneSidedSilence{MeetingCaptureHealthWarning::microphoneSilent, microphoneSilence};
    return std::nullopt;
}

// The result has three forms: empty leaves the current warning alone, a held warning replaces it,
// and a held empty value clears it. The route record is updated in place on the way.
HealthWarningChange applyMicrophoneRouteRecovery(MicrophoneRouteHealth& route,
                                                 const MeetingMicrophoneRestartReceipt& receipt,
                                                 std::optional<MeetingCaptureHealthWarning> current) {
    using Outcome = MeetingMicrophoneRestartOutcome;
    switch (receipt.outcome) {
    case Outcome::fellBackToBuiltIn:
        route.effectiveCategory = receipt.newCategory.value_or(MeetingMicrophoneRouteCategory::builtIn);
        route.routeFallback = true;
        return HealthWarningChange{MeetingCaptureHealthWarning::microphoneSwitchedToBuiltIn};
    case Outcome::restarted:
        // A restart in place keeps the same route, so neither the record nor a standing warning
        // changes.
        if (receipt.restartedInPlace == true)
            return std::nullopt;
        if (receipt.newCategory)
            route.effectiveCategory = receipt.newCategory;
        // The banner must not bring back a route warning this route has settled.
        if (route.warningBeforeSystemStreamBanner && isMicrophoneRouteWarning(*route.warningBeforeSystemStreamBanner))
            route.warningBeforeSystemStreamBanner.reset();
        // Must come before the clearing below: the restart worked, but on a device other than the
        // chosen one, so the route still needs a warning.
        if (receipt.substitutedForSelectedDevice == true) {
            route.routeFallback = true;
            return HealthWarningChange{MeetingCaptureHealthWarning::selectedMicrophoneUnavailable};
        }
        // Only a route warning is cleared. With microphoneSilent standing, the result is "no
        // change" and that warning stays. The in_place form is needed because a plain nullopt
        // would mean just that.
        if (current && isMicrophoneRouteWarning(*current))
            return HealthWarningChange(std::in_place, std::nullopt);
        return std::nullopt;
    // No new route was gained, so the record keeps its last category and only the warning changes.
    case Outcome::failed:
    case Outcome::budgetExhausted:
        return HealthWarningChange{MeetingCaptureHealthWarning::microphoneInterrupted};
    case Outcome::abandonedByStop:
        return std::nullopt;
    }
    return std::nullopt;
}

QString levelText(float level) {
    char buffer[32];
    const auto [end, failed] = std::to_chars(buffer, buffer + sizeof buffer, level);
    if (failed != std::errc())
        return QString::number(double(level));
    // to_chars writes no closing null, so the length has to come from `end`.
    QString text = QString::fromLatin1(buffer, int(end - buffer));
    // Whole numbers get a decimal part: -42 becomes "-42.0". Exponent forms such as "1e-10" stay
    // as they are, and the finite test keeps "inf" and "nan" from gaining a suffix.
    if (std::isfinite(level) && !text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}
