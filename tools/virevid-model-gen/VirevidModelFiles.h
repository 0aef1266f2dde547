#pragma once

#include "ggml-model-writer/GgmlModelWriter.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Model files in the Virevid library's own ggml format, with random weights
// from a fixed seed, for the tests and benchmarks of the real runtime. Every
// tensor has the name, shape and type the library's loader expects, so the
// files load and run like real ones; the text they produce means nothing.

// The hyper-parameters at the head of a speech model file, under the names
// the library gives them.
struct VirevidSpeechModelShape {
    // 51,866 has a token for Cantonese; 51,865 is the older multilingual
    // vocabulary.
    int n_vocab = 51866;
    int n_audio_ctx = 1500;
    int n_audio_state = 64;
    int n_audio_head = 2;
    int n_audio_layer = 2;
    int n_text_ctx = 448;
    int n_text_state = 64;
    int n_text_head = 2;
    int n_text_layer = 4;
    int n_mels = 80;
    // 0: every tensor in f32; 1: the matrices in f16, as the library's own
    // files have them.
    int ftype = 1;

    // A few MB that load in tens of milliseconds and decode fast.
    static VirevidSpeechModelShape tiny() { return {}; }
    // The dimensions of the real "small" model (about 490 MB), so that a
    // benchmark costs what a real run costs.
    static VirevidSpeechModelShape small();
    // The dimensions of the real "base" model (about 150 MB).
    static VirevidSpeechModelShape base();
};

// Where the parts of a written file lie, so that a test can damage one.
using VirevidModelFileLayout = GgmlModelFileLayout;

// Written beside `path` and renamed into place, so a failed write never
// replaces an earlier file. Throws std::runtime_error when the shape is not
// one the format can hold or the file cannot be written.
VirevidModelFileLayout writeVirevidSpeechModel(const std::filesystem::path& path, const VirevidSpeechModelShape& shape,
                                               std::uint64_t seed);
// A Silero voice-activity model (v5: 512-sample windows at 16 kHz).
VirevidModelFileLayout writeVirevidVadModel(const std::filesystem::path& path, std::uint64_t seed);

// The text tokens of the generated vocabulary: the 256 single bytes first (in
// GPT-2's byte order), so that any UTF-8 text tokenizes, then filler pieces.
std::vector<std::string> virevidGeneratedTextTokens();
