/*
 * Works out what the recording indicator shows, keeping no state of its own: the elapsed time, the
 * notice and the resized frame. The notice comes from the capture's current state, with the
 * coordinator's text as replacement title or last resort.
 */
#include "ui/meetingwindows/MeetingRecordingIndicatorRules.h"

#include "core/LocalizedText.h"
#include "meeting/capture/MeetingCaptureHealth.h"
#include "meeting/capture/MeetingCaptureManager.h"
#include "meeting/coordinator/MeetingWindowPlacement.h"

#include <cmath>

namespace {

constexpr LocalizedText kSystemOnlyTitle{"MeetingRecordingIndicator", "meeting_health_system_only",
                                         "Indicator warning when the meeting records without the microphone",
                                         "Recording system audio only"};

} // namespace

QString meetingRecordingDurationText(double seconds) {
    // Checks for finite first, since casting NaN or infinity to an integer is undefined. Fractions
    // are dropped: 3725.9 becomes 3725 and prints 62:05.
    const long long whole = std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(seconds) : 0;
    return QString::asprintf("%02lld:%02lld", whole / 60, whole % 60);
}

MeetingRecordingIndicatorWarningTexts meetingRecordingIndicatorWarningTexts(const MeetingCaptureManager* capture,
                                                                            const std::optional<QString>& warning) {
    if (capture) {
        // Comes first, so a health warning hides the unavailable cases below.
        if (const std::optional<MeetingCaptureHealthWarning> health = capture->healthWarning())
            return {message(*health), capture->recoveryHelpTexts(*health)};
        if (capture->systemAudioUnavailable()) {
            const MeetingSystemAudioWarningTexts texts = capture->systemAudioWarningTexts();
            // The coordinator's text replaces the title alone; the detail stays the capture's.
            return {warning.value_or(texts.title), texts.detail};
        }
        if (capture->microphoneUnavailable()) {
            // The microphone's recovery help is the one a silent microphone
            // gets: on Linux both come down to the same input device.
            return {warning.value_or(kSystemOnlyTitle.text()),
                    capture->recoveryHelpTexts(MeetingCaptureHealthWarning::microphoneSilent)};
        }
    }
    // Also reached with a capture that reports no trouble; without a coordinator text both fields
    // are empty.
    return {warning, std::nullopt};
}

QRect recordingIndicatorResizedFrame(const std::optional<QRect>& visible, const QRect& current, QSize size) {
    // The helper takes the visible area last, not first.
    return frameKeepingTopCenter(current, size, visible);
}
