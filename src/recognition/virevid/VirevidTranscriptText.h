#pragma once

#include "recognition/virevid/AccumulatedSegment.h"

#include <QString>
#include <QStringView>

#include <cstddef>
#include <vector>

// The two texts read after a Virevid run: the plain transcript and the
// timestamped one, a line per segment. Both leave out segments that are
// unlikely to be speech (a no-speech probability above 0.7, an empty or
// punctuation-only text, a text that looks like a decoding loop), and write a
// text that occurs more than four times in the run only at its first place.
//
// A character is a user-perceived character and takes the class of its first
// scalar. Pure; any thread.
struct VirevidTranscriptText {
    // The texts of the written segments, concatenated untouched: the
    // library's leading spaces separate them. Not trimmed.
    static QString transcriptionText(const std::vector<AccumulatedSegment>& segments);

    // "[HH:MM:SS.mmm --> HH:MM:SS.mmm]  " and the untrimmed text of each
    // written segment, each line ended by a line feed.
    static QString timestampedTranscriptionText(const std::vector<AccumulatedSegment>& segments);

    // The indices of the segments both texts write, in order. A reader of
    // both texts computes it once and builds each text from it.
    static std::vector<std::size_t> writtenSegments(const std::vector<AccumulatedSegment>& segments);
    static QString transcriptionText(const std::vector<AccumulatedSegment>& segments,
                                     const std::vector<std::size_t>& written);
    static QString timestampedTranscriptionText(const std::vector<AccumulatedSegment>& segments,
                                                const std::vector<std::size_t>& written);

    // "%02d:%02d:%02d.%03d" of a time in 10 ms units; hours do not wrap.
    static QString timeStamp(qint64 t);

    // Whether a trimmed segment text looks like a decoding loop: one
    // character, one phrase between separators, one word three times in a
    // row, or one pair of words dominating it. Texts of 9 characters or
    // fewer are never tested.
    static bool looksLikeRepetition(QStringView trimmed);
};
