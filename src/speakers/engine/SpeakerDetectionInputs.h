#pragma once

#include <QtGlobal>

#include <span>
#include <vector>

// The two things the activity pass reads from: the audio of a note and the
// streaming diarizer. Kept to what the pass calls, so the pass can be driven
// by the real diarizer and source as well as by scripted ones in tests.

// A 16 kHz mono sample source of known length.
class SpeakerDetectionSampleSource {
public:
    virtual ~SpeakerDetectionSampleSource() = default;
    virtual qint64 sampleCount() const = 0;
    // Fills destination[0, count) with samples [start, start + count); throws
    // when the samples cannot be read.
    virtual void copySamples(qint64 start, qint64 count, float* destination) const = 0;
};

// The rows of speaker probabilities one processed chunk gives: frameCount
// rows of numSpeakers values, row after row.
struct SpeakerActivityChunk {
    std::vector<float> probabilities;
    qint64 frameCount = 0;
    qint64 numSpeakers = 0;
};

// The streaming diarizer as the activity pass uses it. Its failures are
// exceptions, which reach the pass's caller unchanged.
class SpeakerDetectionDiarizer {
public:
    virtual ~SpeakerDetectionDiarizer() = default;
    // Starts a fresh stream: empty front end, not finished, nothing streamed.
    virtual void reset() = 0;
    virtual void appendAudio(std::span<const float> samples) = 0;
    // The chunks that the audio appended so far completes, not the final ones.
    virtual std::vector<SpeakerActivityChunk> processAvailable() = 0;
    // Ends the stream and gives its remaining chunks; nothing when it has
    // already ended.
    virtual std::vector<SpeakerActivityChunk> finish() = 0;
    // Slots per row, the configuration's speaker count.
    virtual qint64 numSpeakers() const = 0;
};
