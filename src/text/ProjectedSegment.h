#pragma once

#include "text/CharacterRange.h"

#include <optional>

namespace TextAlignment {

// A timed segment placed in a display text: where its text lies there, if it
// could be placed, and its times in seconds.
struct ProjectedSegment {
    std::optional<CharacterRange> displayRange;
    double startTime = 0;
    double endTime = 0;

    bool operator==(const ProjectedSegment&) const = default;
};

} // namespace TextAlignment
