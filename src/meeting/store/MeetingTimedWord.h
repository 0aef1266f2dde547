#pragma once

#include <QtGlobal>

#include <optional>

// The timing of one word of a meeting transcript: where it lies in the text
// (in user-perceived characters, never UTF-16 units) and, when known, when
// it was spoken, in seconds from the start of the recognised audio.
struct MeetingTimedWord {
    qsizetype charOffset = 0;
    qsizetype charCount = 0;
    std::optional<double> start;
    std::optional<double> end;
    bool operator==(const MeetingTimedWord&) const = default;
};
