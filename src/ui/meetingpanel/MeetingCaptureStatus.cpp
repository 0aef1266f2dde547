/*
 * Turns the capture manager's state and the panel's phase into what the capture status section
 * shows: a level row for each track, a status line and a health notice. Everything is computed
 * anew on each call. The phase divides the work: the notice and the settings link appear only
 * while recording, the status line only afterwards. The tests run in order of priority and the
 * first match returns, so moving one changes which problem hides another.
 */
#include "ui/meetingpanel/MeetingCaptureStatus.h"

#include "meeting/capture/MeetingCaptureHealth.h"
#include "meeting/capture/MeetingCaptureManager.h"
#include "meeting/settings/ScreenRecordingGrantRequester.h"
#include "ui/meetingpanel/MeetingCaptureStatusTexts.h"

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kCaptureStatusWarningSymbol = u"exclamationmark.triangle.fill"_s;

// Used by both the meter and the spoken value, so the two keep to one scale.
float captureStatusScaledLevel(float level) {
    return level * MeetingSourceLevelRow::kLevelScale;
}

} // namespace

// A side never captured says why; one lost on the way says that it is not
// heard, in the words of its warning.
MeetingSourceLevelRow MeetingSourceLevelRow::microphone(const MeetingCaptureManager& capture) {
    // The text doubles as the flag: the row counts as unavailable exactly when a description was
    // set, so each branch has to give a text that is not empty.
    QString description;
    if (capture.microphoneUnavailable())
        description = MeetingCaptureStatusTexts::kSystemOnly.text();
    else if (capture.microphoneLost())
        description = message(MeetingCaptureHealthWarning::microphoneInterrupted);
    return {u"mic.fill"_s, MeetingCaptureStatusTexts::kMicrophone.text(), capture.microphoneLevel(),
            !description.isEmpty(), description};
}

MeetingSourceLevelRow MeetingSourceLevelRow::systemAudio(const MeetingCaptureManager& capture) {
    QString description;
    // Never captured is tested before lost, so its reason wins if both are reported. The title is
    // the one `healthNotice` shows for the same state.
    if (capture.systemAudioUnavailable())
        description = capture.systemAudioWarningTexts().title;
    else if (capture.systemAudioLost())
        description = message(MeetingCaptureHealthWarning::systemAudioInterrupted);
    return {u"speaker.wave.2.fill"_s, MeetingCaptureStatusTexts::kSystemAudio.text(), capture.systemAudioLevel(),
            !description.isEmpty(), description};
}

QString MeetingSourceLevelRow::shownSymbol(const QString& icon, bool unavailable) {
    return unavailable ? kCaptureStatusWarningSymbol : icon;
}

double MeetingSourceLevelRow::fillWidth(float level, bool unavailable, double meterWidth) {
    // In a meter 60 wide, a level of 0.05 fills about 36, while 0.001 gives 0.72 and is raised to
    // 3. Levels above 1/12 stop at the full width.
    const float scaled = captureStatusScaledLevel(level);
    // A NaN fails this test too.
    if (unavailable || !(scaled > 0))
        return 0;
    return std::max(meterWidth * std::min(double(scaled), 1.0), kSmallestFill);
}

QString MeetingSourceLevelRow::accessibilityValue(float level, bool unavailable,
                                                  const QString& unavailableDescription) {
    if (unavailable)
        return unavailableDescription;
    // A NaN is replaced before the clamp because `std::lround` has no defined result for one. A
    // level of 0.1 scales to 1.2 and is read as 100 %.
    const float scaled = std::isnan(level) ? 0.0f : captureStatusScaledLevel(level);
    const double share = std::clamp(double(scaled), 0.0, 1.0);
    return QString::number(std::lround(share * 100)) + u" %"_s;
}

std::optional<MeetingCaptureStatusLine> MeetingCaptureStatusSection::statusLine() const {
    // "Saved" would be untrue while the meeting's files are not written.
    if (storageProblem && phase != LivePanelPhase::recording)
        return MeetingCaptureStatusLine{kCaptureStatusWarningSymbol, *storageProblem};
    const std::optional<QString> message = statusMessage(phase);
    if (!message)
        return std::nullopt;
    // Recording has already returned, having no message, so only finishing and stopped are told
    // apart here.
    return MeetingCaptureStatusLine{phase == LivePanelPhase::finishing ? u"hourglass"_s : u"stop.circle"_s,
                                    *message};
}

std::optional<MeetingCaptureHealthNotice> MeetingCaptureStatusSection::healthNotice() const {
    if (phase != LivePanelPhase::recording)
        return std::nullopt;
    // Hides every notice below, the capture's own warnings included, and offers no recovery text.
    if (storageProblem)
        return MeetingCaptureHealthNotice{kCaptureStatusWarningSymbol, *storageProblem, std::nullopt};
    if (const std::optional<MeetingCaptureHealthWarning> warning = captureManager.healthWarning()) {
        MeetingCaptureHealthNotice notice{kCaptureStatusWarningSymbol, message(*warning),
                                          captureManager.recoveryHelpTexts(*warning)};
        // The one warning names one side; the other side lost as well (a
        // sound server that went away takes both) is named under it.
        const bool systemWarning = *warning == MeetingCaptureHealthWarning::systemAudioSilent ||
                                   *warning == MeetingCaptureHealthWarning::systemAudioInterrupted;
        // Stays empty while the other side is not lost. Any warning but the two system kinds
        // counts as the microphone's, so a new system-side kind has to join the test above, or the
        // system side could be named twice.
        std::optional<MeetingCaptureHealthWarning> alsoLost;
        if (systemWarning && captureManager.microphoneLost())
            alsoLost = MeetingCaptureHealthWarning::microphoneInterrupted;
        else if (!systemWarning && captureManager.systemAudioLost())
            alsoLost = MeetingCaptureHealthWarning::systemAudioInterrupted;
        if (alsoLost) {
            const QString other = message(*alsoLost);
            // The system side's line goes on top whichever side raised the warning. The recovery
            // stays that of the warning itself; the other side's is fetched only when it has none.
            notice.title = systemWarning ? notice.title + u'\n' + other : other + u'\n' + notice.title;
            if (!notice.recovery)
                notice.recovery = captureManager.recoveryHelpTexts(*alsoLost);
        }
        return notice;
    }
    // Reached only when the manager reports no health warning. With both sides missing, this
    // notice hides the microphone's.
    if (captureManager.systemAudioUnavailable()) {
        const MeetingSystemAudioWarningTexts texts = captureManager.systemAudioWarningTexts();
        return MeetingCaptureHealthNotice{kCaptureStatusWarningSymbol, texts.title, texts.detail};
    }
    if (captureManager.microphoneUnavailable())
        return MeetingCaptureHealthNotice{kCaptureStatusWarningSymbol, MeetingCaptureStatusTexts::kSystemOnly.text(),
                                          MeetingCaptureStatusTexts::kMicrophoneRecovery.text()};
    // Both missing sides have returned above, so silence is reported only when neither track is
    // marked unavailable.
    if (isSilent)
        return MeetingCaptureHealthNotice{u"waveform.slash"_s, MeetingCaptureStatusTexts::kSilent.text(),
                                          MeetingCaptureStatusTexts::kAllAudioRecovery.text()};
    if (transcriptLag >= kCatchingUpLagSeconds) {
        // The lower limit is already passed here: a lag of 60 seconds reads as catching up, 90 as
        // delayed.
        const LocalizedText& title = transcriptLag >= kDelayedLagSeconds ? MeetingCaptureStatusTexts::kDelayed
                                                                         : MeetingCaptureStatusTexts::kCatchingUp;
        return MeetingCaptureHealthNotice{u"clock.arrow.circlepath"_s, title.text(), std::nullopt};
    }
    return std::nullopt;
}

bool MeetingCaptureStatusSection::showsOpenSettings() const {
    // Repeats the order of `healthNotice`, so the link appears only beside the notice of missing
    // system audio. A notice placed ahead of that one needs its test here too.
    return phase == LivePanelPhase::recording && !storageProblem && !captureManager.healthWarning() &&
           captureManager.systemAudioUnavailable() &&
           captureManager.systemAudioFailureKind() == MeetingSystemAudioFailureKind::permissionDenied;
}

void MeetingCaptureStatusSection::openSettings(ScreenRecordingGrantRequester& settings) {
    settings.requestScreenRecordingGrant(ScreenRecordingGrantEntry::livePanelOpenSettings, {});
}
