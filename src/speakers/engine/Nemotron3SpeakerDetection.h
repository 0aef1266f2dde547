#pragma once

#include "speakers/engine/SpeakerDetectionInputs.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <stop_token>
#include <utility>
#include <vector>

// A raw segment as the diarizer cuts it, in single precision.
struct Nemotron3Segment {
    qint64 speakerIndex = 0;
    float startSeconds = 0;
    float endSeconds = 0;

    bool operator==(const Nemotron3Segment&) const = default;
};

// Around the streaming diarizer: feeding a whole recording through it,
// cutting its activity into speaker segments and meeting a requested number
// of speakers. All but collectActivity are pure.
namespace Nemotron3SpeakerDetection {

// Activity of a whole recording: frameCount rows of 10 ms, numSpeakers
// probabilities per row, row after row.
struct Activity {
    std::vector<float> values;
    qint64 frameCount = 0;
    qint64 numSpeakers = 0;
};

// A segment handed on; times are the single-precision cut widened.
struct Segment {
    double start = 0;
    double end = 0;
    qint64 slot = 0;

    bool operator==(const Segment&) const = default;
};

// Recorded in the run receipt by index, see outcomeText.
enum class CountOutcome { automatic = 0, unchanged = 1, revealed = 2, merged = 3 };

// "auto", "unchanged", "revealed" or "merged".
QString outcomeText(CountOutcome outcome);

struct CountResolution {
    std::vector<Segment> segments;
    QString note;
    CountOutcome outcome = CountOutcome::automatic;
};

inline constexpr qint64 feedBlockSamples = 480'000;
inline constexpr qint64 speakerCountLimit = 8;

// The [start, end) sample ranges the pass feeds, 30 s each, the last one
// ending at total.
std::vector<std::pair<qint64, qint64>> feedBlocks(qint64 total);

// Streams the whole source through the diarizer, reporting (range end) ÷
// total after every block. Throws what the source or the diarizer throws,
// and CancelledError when `stop` is requested before a block.
Activity collectActivity(SpeakerDetectionDiarizer& diarizer, const SpeakerDetectionSampleSource& source,
                         const std::function<void(double)>& progress = {}, std::stop_token stop = {});

// The cut at 0.5: runs of at least 0.2 s per slot, sorted by start.
std::vector<Segment> segments(const Activity& activity);

// Meets `requested` speakers by merging surplus slots or reading missing
// ones at a lower threshold; `automatic` keeps the cut as it is.
CountResolution resolveSpeakerCount(const Activity& activity, qint64 requested, bool automatic);

} // namespace Nemotron3SpeakerDetection
