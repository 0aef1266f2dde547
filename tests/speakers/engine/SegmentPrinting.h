/*
 * Lets GoogleTest print a segment readably, slot 0 as S1; its lookup needs the function in
 * Segment's own namespace.
 */
#pragma once

#include "speakers/engine/Nemotron3SpeakerDetection.h"

#include <ostream>

namespace Nemotron3SpeakerDetection {
inline void PrintTo(const Segment& segment, std::ostream* os) {
    *os << "S" << segment.slot + 1 << " [" << segment.start << ", " << segment.end << ")";
}
} // namespace Nemotron3SpeakerDetection
