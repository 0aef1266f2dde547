/*
 * Maps the speaker capability, the diarization manager's state and the page's state to the
 * button's label and the popover's content, keeping nothing between calls. The button's side
 * builds up from labelKind and progressText to percentText, and accessibilityValue joins the last
 * two into one string. The popover's side is two separate decisions, popoverMessage and
 * popoverAction, which both settle missing audio before looking at errors or failures. A change to
 * the order of cases in one of them needs checking against the other, or the explanation and its
 * button drift apart.
 */
#include "ui/detail/DetailSpeakerPresentation.h"

#include "ui/detail/DetailSpeakerTexts.h"
#include "ui/detail/DetailTextHelpers.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace DetailSpeakerPresentation {

namespace {

constexpr double kLabelTextWidth = 560;
constexpr double kLabelTextWidthSearching = 750;
constexpr double kLabelTextBulkEditExtra = 60;
constexpr double kBytesPerMB = 1'000'000;

// The phase is tested along with the kind because progressText dereferences it on the strength of
// this answer. A busy state without a phase counts as not busy and gets the plain symbol.
bool isBusy(const SpeakerLabelCapabilityState& capability) {
    return capability.kind == SpeakerLabelCapabilityState::Kind::busy && capability.busyPhase.has_value();
}

bool audioAvailable(const SpeakerLabelCapability& capability) {
    return capability.media.audio.kind == TranscriptAudioAvailability::Kind::available;
}

QString removalText(TranscriptAudioRemovalReason reason) {
    using namespace DetailSpeakerTexts;
    switch (reason) {
    case TranscriptAudioRemovalReason::removedByUser:
        return kAudioRemovedByUser.text();
    case TranscriptAudioRemovalReason::automaticRetention:
        return kAudioRemovedAutomatically.text();
    case TranscriptAudioRemovalReason::legacyPrivacyPreference:
        return kAudioLegacyPrivacy.text();
    case TranscriptAudioRemovalReason::voiceTypingCompleted:
        return kAudioVoiceTypingCompleted.text();
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return kAudioRemovedByUser.text();
}

} // namespace

std::optional<double> managerProgress(const DiarizationManagerState& state) {
    if (state.kind == DiarizationManagerState::Kind::downloadingModels ||
        state.kind == DiarizationManagerState::Kind::diarizing)
        return state.progress;
    return std::nullopt;
}

// Restoring comes before busy, in agreement with progressText, which gives no phrase while media
// is restored. The phase is not looked at, so a busy phase without a phrase still gets the
// progress label.
LabelKind labelKind(const SpeakerLabelCapabilityState& capability, const PageState& page) {
    if (page.isRestoringSpeakerMedia)
        return LabelKind::ring;
    if (isBusy(capability))
        return LabelKind::progressLabel;
    return LabelKind::symbol;
}

// The filled symbol needs both a completed run and the speaker view showing; completed labels
// behind the plain transcript keep the outline.
QString labelSymbol(const SpeakerLabelCapabilityState& capability) {
    if (capability.kind == SpeakerLabelCapabilityState::Kind::completed && capability.showingSpeakerView)
        return u"person.2.fill"_s;
    return u"person.2"_s;
}

// The extras add up: searching in bulk edit mode needs 750 + 60 = 810, so a page 810 wide shows
// the phrase and one 809 wide does not.
bool progressLabelAllowsText(const PageState& page) {
    const double needed = (page.isSearching ? kLabelTextWidthSearching : kLabelTextWidth) +
                          (page.isBulkEditMode ? kLabelTextBulkEditExtra : 0);
    return page.pageWidth >= needed;
}

std::optional<SpeakerProgressText> progressTextForPhase(const SpeakerLabelBusyPhase& phase) {
    switch (phase.kind) {
    case SpeakerLabelBusyPhase::Kind::downloadingModels: {
        // Without a known size there are no megabytes to tell, so the phrase leaves them out.
        if (phase.totalBytes < 1)
            return SpeakerProgressText::downloadingUnknownSize();
        const double total = static_cast<double>(phase.totalBytes);
        // std::round rounds halves away from zero, as the megabytes must.
        const double progress = std::isnan(phase.progress) ? 0.0 : std::clamp(phase.progress, 0.0, 1.0);
        // NaN was replaced by 0 first because std::clamp would let it through, and converting it
        // to int is undefined. For a total of 2,600,000 bytes at 0.5, 1,300,000 are received: the
        // total rounds from 2.6 to 3 MB and the received part from 1.3 to 1, giving 1 of 3.
        const double receivedBytes = std::max(0.0, std::round(progress * total));
        const int totalMB = static_cast<int>(std::round(total / kBytesPerMB));
        const int receivedMB = static_cast<int>(std::round(receivedBytes / kBytesPerMB));
        return SpeakerProgressText::downloading(std::min(receivedMB, totalMB), totalMB);
    }
    case SpeakerLabelBusyPhase::Kind::identifying:
        return SpeakerProgressText::detecting();
    case SpeakerLabelBusyPhase::Kind::extractingModels:
        // Extraction and the checking of files share one phase kind; the flag alone tells their
        // phrases apart.
        return phase.verifiesFiles ? SpeakerProgressText::verifying() : SpeakerProgressText::extracting();
    case SpeakerLabelBusyPhase::Kind::preparingModels:
        return SpeakerProgressText::preparing();
    case SpeakerLabelBusyPhase::Kind::waitingForTranscription:
    case SpeakerLabelBusyPhase::Kind::rebuildingTimestamps:
        break;
    }
    return std::nullopt;
}

std::optional<SpeakerProgressText> progressText(const SpeakerLabelCapabilityState& capability, const PageState& page) {
    if (page.isRestoringSpeakerMedia || !isBusy(capability))
        return std::nullopt;
    return progressTextForPhase(*capability.busyPhase);
}

// The phrase is read only for its kind. An absent phrase, as while restoring, does not hold the
// percentage back; a downloading phrase does, even one of unknown size if it has that same kind.
std::optional<QString> percentText(const DiarizationManagerState& manager,
                                   const std::optional<SpeakerProgressText>& text) {
    const std::optional<double> progress = managerProgress(manager);
    if (!progress)
        return std::nullopt;
    if (text && text->kind() == SpeakerProgressText::Kind::downloading)
        return std::nullopt;
    return formatSpeakerPercent(*progress);
}

// While restoring there is no phrase, so the value is the percentage alone, or empty when the
// manager reports no progress. Leaving out absent parts before joining keeps a stray comma from
// being read aloud.
QString accessibilityValue(const SpeakerLabelCapabilityState& capability, const DiarizationManagerState& manager,
                           const PageState& page) {
    if (!page.isRestoringSpeakerMedia && !isBusy(capability))
        return {};
    const std::optional<SpeakerProgressText> text = progressText(capability, page);
    QStringList parts;
    if (text)
        parts.append(collapseEllipsisRuns(text->localizedText()));
    if (const std::optional<QString> percent = percentText(manager, text))
        parts.append(*percent);
    return parts.join(u", "_s);
}

// The first matching case wins: missing audio, then the page's error, then the capability's own
// state. An error message therefore shows only while the audio is available.
QString popoverMessage(const SpeakerLabelCapability& capability, bool isVideoSource, const PageState& page) {
    using namespace DetailSpeakerTexts;
    const TranscriptAudioAvailability& audio = capability.media.audio;
    if (!audioAvailable(capability)) {
        // For a video the reason the audio is gone does not matter, only whether the video can
        // still be reached.
        if (isVideoSource) {
            if (capability.media.videoSource.kind == TranscriptVideoSourceAvailability::Kind::unavailable)
                return kVideoAudioAndSourceMissing.text();
            return kVideoAudioMissing.text();
        }
        switch (audio.kind) {
        case TranscriptAudioAvailability::Kind::missing:
            return kAudioFileMissing.text();
        case TranscriptAudioAvailability::Kind::notAttached:
            return kAudioNotRetained.text();
        case TranscriptAudioAvailability::Kind::removed:
            // A removal that carries no reason reads as removed by the user.
            return removalText(audio.reason.value_or(TranscriptAudioRemovalReason::removedByUser));
        // Ruled out by the check above; listed so that the switch names each kind.
        case TranscriptAudioAvailability::Kind::available:
            break;
        }
    }
    if (page.speakerActionErrorMessage)
        return *page.speakerActionErrorMessage;
    if (capability.state.kind == SpeakerLabelCapabilityState::Kind::sourceUnavailable)
        return kVideoSourceUnavailable.text();
    if (capability.state.kind == SpeakerLabelCapabilityState::Kind::failed)
        return capability.state.message;
    return kPreparesAutomatically.text();
}

// Missing audio leads to getting it back, available audio at most to a retry. Progress is offered
// only while audio is missing, so restoring does not replace the retry of a note that has its
// audio.
PopoverAction popoverAction(const SpeakerLabelCapability& capability, bool isVideoSource, bool isMeeting,
                            const PageState& page) {
    if (!audioAvailable(capability)) {
        if (page.isRestoringSpeakerMedia)
            return PopoverAction::progress;
        if (isVideoSource) {
            // An error message moves a video note from restoring to locating, so a failed attempt
            // is followed by the choice of a file even if the source is not marked unavailable.
            if (page.speakerActionErrorMessage ||
                capability.media.videoSource.kind == TranscriptVideoSourceAvailability::Kind::unavailable)
                return PopoverAction::locateVideo;
            return PopoverAction::restoreVideoAudio;
        }
        // Tested after the video case, so a meeting that is also a video source still gets the
        // video actions.
        if (isMeeting)
            return PopoverAction::none;
        return PopoverAction::locateAudio;
    }
    // An unavailable video source with audio at hand is no failure: without an error message it
    // falls through to no action.
    if ((capability.state.kind == SpeakerLabelCapabilityState::Kind::failed || page.speakerActionErrorMessage) &&
        page.speakerModelRuns)
        return PopoverAction::retry;
    return PopoverAction::none;
}

QString popoverActionTitle(PopoverAction action) {
    using namespace DetailSpeakerTexts;
    switch (action) {
    case PopoverAction::locateVideo:
        return kLocateVideo.text();
    case PopoverAction::restoreVideoAudio:
        return kRestoreVideoAudio.text();
    case PopoverAction::locateAudio:
        return kLocateAudio.text();
    case PopoverAction::retry:
        return kRetry.text();
    case PopoverAction::none:
    case PopoverAction::progress:
        break;
    }
    return {};
}

} // namespace DetailSpeakerPresentation
