/*
 * Computes each cue as float samples from decaying sine notes and packs samples into a 16-bit mono
 * WAV image in memory. The cue functions append or mix notes, then scale the result to a common
 * peak, so a note's own level matters only relative to the others in its cue. cues() pairs each
 * file name with its function, and the caller passes that function's result to wavFile().
 */
#include "audio/cues/CueSoundSynthesis.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace cuesounds {

namespace {

// Peak of a finished cue relative to full scale; after rounding in wavFile() it is sample value
// 26,214.
constexpr double kPeak = 0.8;
constexpr double kAttackSeconds = 0.006;
// Every note begins and ends with a smooth (raised-cosine) ramp: a straight
// ramp or a cut is heard as a click.
constexpr double kReleaseSeconds = 0.012;

struct Note {
    double frequency;
    double seconds;
    double decaySeconds;
    // Of the octave-and-a-fifth overtone that softens a plain sine.
    double overtone;
};

// Rises from 0 at zero seconds through 0.5 at half of `length` to 1. Negative times count as zero,
// which matters when rounding puts a frame past the note's end.
double ramp(double seconds, double length) {
    if (seconds >= length)
        return 1.0;
    return 0.5 - 0.5 * std::cos(std::numbers::pi * std::max(seconds, 0.0) / length);
}

// Appends after what is already in `out`, so successive calls play in sequence: notes of 0.07 s
// and 0.11 s give 3,360 + 5,280 = 8,640 frames.
void appendNote(std::vector<float>& out, const Note& note) {
    const int frames = int(std::lround(note.seconds * kSampleRate));
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / kSampleRate;
        const double left = note.seconds - t;
        const double envelope =
            ramp(t, kAttackSeconds) * ramp(left, kReleaseSeconds) * std::exp(-t / note.decaySeconds);
        const double phase = 2 * std::numbers::pi * note.frequency * t;
        // Three times the frequency is the overtone an octave and a fifth up. The sum may exceed 1
        // here, as normalized() scales it later.
        out.push_back(float(envelope * (std::sin(phase) + note.overtone * std::sin(3 * phase))));
    }
}

std::vector<float> normalized(std::vector<float> samples) {
    float loudest = 0;
    for (const float sample : samples)
        loudest = std::max(loudest, std::abs(sample));
    // Silent or empty input is returned unchanged, which avoids a division by zero.
    if (loudest > 0) {
        for (float& sample : samples)
            sample = float(sample * kPeak / loudest);
    }
    return samples;
}

std::vector<float> notes(std::initializer_list<Note> list) {
    std::vector<float> out;
    for (const Note& note : list)
        appendNote(out, note);
    return normalized(std::move(out));
}

std::vector<float> recordStart() {
    return notes({{880.0, 0.07, 0.08, 0.08}, {1318.5, 0.11, 0.07, 0.08}});
}

std::vector<float> recordEnd() {
    return notes({{1318.5, 0.07, 0.08, 0.08}, {880.0, 0.11, 0.07, 0.08}});
}

std::vector<float> finishedEffect() {
    std::vector<float> low;
    std::vector<float> high;
    appendNote(low, {1046.5, 0.45, 0.16, 0.05});
    appendNote(high, {1568.0, 0.45, 0.12, 0.05});
    // The upper note enters a moment later, as a struck pair of bells would.
    const size_t delay = size_t(0.06 * kSampleRate);
    // Mixing starts 2,880 frames in. Normalizing has to wait until after the sum, since adding the
    // upper note changes the peak.
    for (size_t i = 0; i + delay < low.size(); ++i)
        low[i + delay] += 0.6f * high[i];
    return normalized(std::move(low));
}

// Lowest byte first, as WAV requires: 48,000 is 0xBB80 and goes out in four bytes as 80 BB 00 00.
void appendLE(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(char((value >> (8 * i)) & 0xff));
}

} // namespace

const std::vector<Cue>& cues() {
    static const std::vector<Cue> list {
        {"record-start", &recordStart},
        {"record-end", &recordEnd},
        {"finished-effect", &finishedEffect},
    };
    return list;
}

std::string wavFile(const std::vector<float>& samples, int sampleRate) {
    const std::uint32_t dataBytes = std::uint32_t(samples.size() * 2);
    std::string out;
    out.append("RIFF");
    // The RIFF size leaves out its own first 8 bytes, so it is the 44-byte header minus 8, plus
    // the data. For 8,640 samples: 17,280 data bytes, size 17,316.
    appendLE(out, 36 + dataBytes, 4);
    out.append("WAVEfmt ");
    appendLE(out, 16, 4);
    appendLE(out, 1, 2);
    appendLE(out, 1, 2);
    appendLE(out, std::uint32_t(sampleRate), 4);
    appendLE(out, std::uint32_t(sampleRate * 2), 4);
    appendLE(out, 2, 2);
    appendLE(out, 16, 2);
    out.append("data");
    appendLE(out, dataBytes, 4);
    for (const float sample : samples) {
        // Scaling by 32,767 on both sides keeps the range symmetric; -1.0 becomes -32,767.
        const long value = std::lround(std::clamp(double(sample), -1.0, 1.0) * 32767);
        appendLE(out, std::uint32_t(std::uint16_t(std::int16_t(value))), 2);
    }
    return out;
}

} // namespace cuesounds
