#pragma once

#include <string>
#include <string_view>
#include <vector>

// The three cue sounds, made from tones at build time and shipped as WAV
// files (48 kHz, mono, 16-bit). No Qt here: the build runs it as a tool.
namespace cuesounds {

inline constexpr int kSampleRate = 48'000;

struct Cue {
    // The file name without its ".wav".
    std::string_view name;
    std::vector<float> (*synthesize)();
};

// "record-start" (two rising notes), "record-end" (the same falling) and
// "finished-effect" (a soft two-note chime).
const std::vector<Cue>& cues();

// A canonical PCM WAV file of the samples, clipped to full scale.
std::string wavFile(const std::vector<float>& samples, int sampleRate = kSampleRate);

} // namespace cuesounds
