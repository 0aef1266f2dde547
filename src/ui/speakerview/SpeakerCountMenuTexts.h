#pragma once

#include "core/LocalizedText.h"

// The speaker count items of a re-run and the chip bar's re-run link; the
// link's tooltip is the menus' "speaker_rerun".
namespace SpeakerCountMenuTexts {

inline constexpr const char* kContext = "SpeakerTranscriptView";

// Without a given English text, the translator comment's stands.
inline constexpr LocalizedText kCountAuto{kContext, "speaker_count_auto", "Auto-detect speaker count",
                                          "Auto-detect speaker count"};
inline constexpr LocalizedText kCountRemoteAuto{kContext, "speaker_count_remote_auto",
                                                "Auto-detect only speakers on the remote meeting track",
                                                "Auto-detect remote speakers"};
// "%1" is the count.
inline constexpr LocalizedText kCountN{kContext, "speaker_count_n", "%d speakers", "%1 speakers"};
inline constexpr LocalizedText kCountRemoteN{kContext, "speaker_count_remote_n",
                                             "Exact number of speakers on the remote meeting track",
                                             "%1 remote speakers"};
inline constexpr LocalizedText kInaccurate{
    kContext, "speaker_chip_inaccurate",
    "Short link after the speaker chips; opens the speaker-count re-run menu", "Not right?"};

} // namespace SpeakerCountMenuTexts
