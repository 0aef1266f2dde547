#pragma once

#include "speakers/DiarizationManagerState.h"
#include "speakers/SpeakerLabelCapability.h"
#include "ui/detail/SpeakerProgressText.h"

#include <QString>

#include <optional>

// What the detail page's speaker button and its popover show, worked out
// from the capability, the diarization manager's state and the page's
// state. Pure; any thread.
namespace DetailSpeakerPresentation {

// The page's state that the button and popover read.
struct PageState {
    bool isRestoringSpeakerMedia = false;
    bool isSearching = false;
    bool isBulkEditMode = false;
    double pageWidth = 0;
    std::optional<QString> speakerActionErrorMessage;
    // The speaker model can run in this program at all; when it cannot, a
    // failure offers no retry, which could only fail the same way.
    bool speakerModelRuns = true;
};

// What stands in the toolbar button.
enum class LabelKind {
    // A symbol ("person.2" or "person.2.fill").
    symbol,
    // The phase's phrase and the progress ring.
    progressLabel,
    // The progress ring alone, with its percentage.
    ring,
};

// The manager's progress while it downloads or identifies, whatever note
// it works on; none otherwise.
std::optional<double> managerProgress(const DiarizationManagerState& state);

LabelKind labelKind(const SpeakerLabelCapabilityState& capability, const PageState& page);
// The symbol of a symbol label.
QString labelSymbol(const SpeakerLabelCapabilityState& capability);
// Whether the progress label has room for its phrase: 560 points, 750 with
// the search open, 60 more in whole-transcript edit mode.
bool progressLabelAllowsText(const PageState& page);

// The phrase of a busy phase; none for waiting and timestamp rebuilding.
std::optional<SpeakerProgressText> progressTextForPhase(const SpeakerLabelBusyPhase& phase);
// None while restoring media or when the capability is not busy.
std::optional<SpeakerProgressText> progressText(const SpeakerLabelCapabilityState& capability, const PageState& page);
// The percentage while the manager downloads or identifies, unless the
// phrase already tells a download's megabytes.
std::optional<QString> percentText(const DiarizationManagerState& manager,
                                   const std::optional<SpeakerProgressText>& text);
// The button's accessibility value: the phrase and the percentage, while
// restoring or busy; empty otherwise.
QString accessibilityValue(const SpeakerLabelCapabilityState& capability, const DiarizationManagerState& manager,
                           const PageState& page);

// The popover's explanation.
QString popoverMessage(const SpeakerLabelCapability& capability, bool isVideoSource, const PageState& page);

// The popover's action row.
enum class PopoverAction { none, progress, locateVideo, restoreVideoAudio, locateAudio, retry };
PopoverAction popoverAction(const SpeakerLabelCapability& capability, bool isVideoSource, bool isMeeting,
                            const PageState& page);
// The title of the row's button; empty for none and progress.
QString popoverActionTitle(PopoverAction action);

} // namespace DetailSpeakerPresentation
