#pragma once

#include "core/LocalizedText.h"

// The texts of the live meeting panel's phase.
namespace LivePanelTexts {

// While the stop transaction finishes the remaining audio; the key is its
// own English text.
inline constexpr LocalizedText kProcessingAudio{"LivePanel", "Processing audio...", ""};
// Once the meeting has ended and nothing more will be added.
inline constexpr LocalizedText kRecordingStopped{"LivePanel", "a11y_recording_stopped", "Recording stopped",
                                                 "Recording stopped"};

} // namespace LivePanelTexts
