#pragma once

#include "core/LocalizedText.h"

// The texts that stand for a speaker in every view, copy and export of a
// note's speakers.
inline constexpr LocalizedText kSpeakerMeLabel{"DiarizationManager", "speaker_me",
                                               "Meeting speaker label for local user", "Me"};
inline constexpr LocalizedText kSpeakerOthersLabel{
    "DiarizationManager", "speaker_others", "Meeting speaker label for uncertain remote participants", "Others"};
// Takes the speaker's number as "%1".
inline constexpr LocalizedText kSpeakerNumberedLabel{"DiarizationManager", "speaker_n_label", "Speaker %d",
                                                     "Speaker %1"};
inline constexpr LocalizedText kSpeakerUnknownLabel{"DiarizationManager", "speaker_unknown", "Unknown speaker",
                                                    "Unknown speaker"};
