/*
 * Maps each playback speed to its float rate and back, with the reverse lookup searching the
 * shared list of speeds.
 */
#include "state/PlaybackSpeed.h"

float playbackSpeedRawValue(PlaybackSpeed speed) {
    switch (speed) {
    case PlaybackSpeed::x0_5: return 0.5f;
    case PlaybackSpeed::x0_75: return 0.75f;
    case PlaybackSpeed::x1_0: return 1.0f;
    case PlaybackSpeed::x1_25: return 1.25f;
    case PlaybackSpeed::x1_5: return 1.5f;
    case PlaybackSpeed::x2_0: return 2.0f;
    }
    // Reached only by a value cast from outside the enumerators, which then plays at normal rate.
    return 1.0f;
}

std::optional<PlaybackSpeed> playbackSpeedFromRaw(float raw) {
    for (const PlaybackSpeed speed : allPlaybackSpeeds()) {
        // The rates are exact binary fractions, so equality is the intended test.
        if (raw == playbackSpeedRawValue(speed))
            return speed;
    }
    return std::nullopt;
}

const std::vector<PlaybackSpeed>& allPlaybackSpeeds() {
    // Built once, on first use. A speed left out here would still have a rate but would never
    // decode from it.
    static const std::vector<PlaybackSpeed> speeds{PlaybackSpeed::x0_5,  PlaybackSpeed::x0_75, PlaybackSpeed::x1_0,
                                                   PlaybackSpeed::x1_25, PlaybackSpeed::x1_5,  PlaybackSpeed::x2_0};
    return speeds;
}
