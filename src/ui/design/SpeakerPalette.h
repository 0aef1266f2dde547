#pragma once

#include "ui/design/DesignColors.h"

#include <array>
#include <span>

struct SpeakerTurn;

// The ten speaker colours and how speakers are given one.
inline constexpr int kSpeakerPaletteSize = 10;
inline constexpr std::array<int, kSpeakerPaletteSize> kSpeakerPaletteOrder{9, 6, 2, 0, 4, 3, 7, 8, 1, 5};
// Never handed out by the hashed lookup: the local speaker is drawn in the
// accent, and these two sit too close to it.
inline constexpr std::array<int, 2> kReservedSpeakerPaletteIndices{0, 4};

// Entry 0...9 of the palette; other indices wrap.
const AdaptiveColor& speakerPaletteColor(int index);
// The number modulo 10 taken non-negative; through the shuffled order when
// asked.
int speakerPaletteIndex(int number, bool shuffled);
// The key modulo 8 (non-negative) into the order without the reserved
// entries.
const AdaptiveColor& speakerColorForKey(int key);
// The palette index speakerColorForKey uses.
int speakerPaletteIndexForKey(int key);
// Whether a meeting's turns include the local microphone speaker ("__mq_me").
bool containsLocalSpeaker(std::span<const SpeakerTurn> turns);
