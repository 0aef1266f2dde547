/*
 * Maps speaker numbers and keys to a fixed palette of ten colours. Indices are wrapped into range
 * first, so negative and large ones are accepted. A key goes through the shuffled order with the
 * reserved entries taken out, and the index found there picks the colour; a plain number can still
 * reach all ten. The tables are built on first use and stay until the program ends, so the
 * returned colour references remain valid.
 */
#include "ui/design/SpeakerPalette.h"

#include "library/record/SpeakerTurn.h"

#include <algorithm>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

int wrapped(int number, int modulus) {
    // In C++ the remainder keeps the sign of the dividend, so -3 % 10 is -3; adding the modulus
    // and reducing again gives 7. The modulus must be positive.
    return (number % modulus + modulus) % modulus;
}

const std::array<AdaptiveColor, kSpeakerPaletteSize>& palette() {
    static const std::array<AdaptiveColor, kSpeakerPaletteSize> colors{{
        adaptiveColor(displayP3(0.0758, 0.5408, 0.565), displayP3(0.1331, 0.7986, 0.8333)),
        adaptiveColor(displayP3(0.7605, 0.2144, 0.3945), displayP3(0.9893, 0.4995, 0.6244)),
        adaptiveColor(displayP3(0.646, 0.3958, 0.0591), displayP3(0.9493, 0.5909, 0.1093)),
        adaptiveColor(displayP3(0.4211, 0.3559, 0.8914), displayP3(0.6, 0.5826, 0.9862)),
        adaptiveColor(displayP3(0.359, 0.5388, 0.0614), displayP3(0.5714, 0.7796, 0.3056)),
        adaptiveColor(displayP3(0.762, 0.2663, 0.0581), displayP3(0.9891, 0.5391, 0.3797)),
        adaptiveColor(displayP3(0.0675, 0.4594, 0.8732), displayP3(0.3956, 0.6559, 0.9861)),
        adaptiveColor(displayP3(0.5822, 0.2898, 0.7819), displayP3(0.8009, 0.5594, 0.9881)),
        adaptiveColor(displayP3(0.5223, 0.4757, 0.0602), displayP3(0.7721, 0.7054, 0.1108)),
        adaptiveColor(displayP3(0.697, 0.2399, 0.6004), displayP3(0.9275, 0.5083, 0.8245)),
    }};
    return colors;
}

const std::vector<int>& unreservedOrder() {
    static const std::vector<int> order = [] {
        std::vector<int> kept;
        for (int index : kSpeakerPaletteOrder) {
            if (std::find(kReservedSpeakerPaletteIndices.begin(), kReservedSpeakerPaletteIndices.end(), index) ==
                kReservedSpeakerPaletteIndices.end())
                kept.push_back(index);
        }
        // With 0 and 4 left out this is 9, 6, 2, 3, 7, 8, 1, 5.
        return kept;
    }();
    return order;
}

} // namespace

const AdaptiveColor& speakerPaletteColor(int index) {
    return palette()[static_cast<std::size_t>(wrapped(index, kSpeakerPaletteSize))];
}

int speakerPaletteIndex(int number, bool shuffled) {
    const int index = wrapped(number, kSpeakerPaletteSize);
    // Number 13 wraps to 3, which the shuffled order turns into 0.
    return shuffled ? kSpeakerPaletteOrder[static_cast<std::size_t>(index)] : index;
}

int speakerPaletteIndexForKey(int key) {
    const std::vector<int>& order = unreservedOrder();
    // The modulus is the length of the filtered list, so it follows a change of the reserved
    // entries. Key 11 wraps to 3 and gives palette index 3; key -1 wraps to 7 and gives 5.
    return order[static_cast<std::size_t>(wrapped(key, static_cast<int>(order.size())))];
}

const AdaptiveColor& speakerColorForKey(int key) {
    return speakerPaletteColor(speakerPaletteIndexForKey(key));
}

bool containsLocalSpeaker(std::span<const SpeakerTurn> turns) {
    return std::any_of(turns.begin(), turns.end(), [](const SpeakerTurn& turn) { return turn.speakerId == u"__mq_me"_s; });
}
