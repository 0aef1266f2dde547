#pragma once

#include "ggml-model-writer/GgmlModelWriter.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Parakeet TDT model files in the format of the whisper.cpp tree's Parakeet
// library, with random weights from a fixed seed, for the tests and
// benchmarks of the real runtime. Every tensor has the name, shape and type
// the library's loader expects, so the files load and run like real ones;
// the tokens they produce mean nothing.

// The hyper-parameters at the head of the file, under the library's names,
// in the order the loader reads them, and the parts that follow them.
struct ParakeetModelShape {
    int n_vocab = 64;
    // Mel frames the encoder's graph is first sized for; a 15 s window has 1,501.
    int n_audio_ctx = 2000;
    int n_audio_state = 32;
    int n_audio_head = 2;
    int n_audio_layer = 1;
    int n_mels = 16;
    // 0: every tensor in f32; 1: the matrices in f16, as the converter
    // writes them; 7: the matrices in q8_0, as the quantiser writes them.
    int ftype = 1;
    int n_fft = 64;
    int subsampling_factor = 8;
    int n_subsampling_channels = 16;
    int n_conv_kernel = 3;
    int n_pred_dim = 32;
    int n_pred_layers = 2;
    std::vector<std::uint32_t> tdt_durations{0, 1, 2, 3, 4};
    int n_max_tokens = 5;
    // The analysis window's length in samples, at most n_fft.
    int n_window = 40;

    // Some hundred KB that load in milliseconds and decode a 15 s window in
    // a fraction of a second on one thread.
    static ParakeetModelShape tiny() { return {}; }
    // The dimensions of the real parakeet-tdt-0.6b-v3 (about 1.2 GB in f16),
    // so that a benchmark costs what a real run costs.
    static ParakeetModelShape tdt06bV3();
};

using ParakeetModelFileLayout = GgmlModelFileLayout;

// Written beside `path` and renamed into place, so a failed write never
// replaces an earlier file. Throws std::runtime_error when the shape is not
// one the format can hold or the file cannot be written.
ParakeetModelFileLayout writeParakeetModel(const std::filesystem::path& path, const ParakeetModelShape& shape,
                                           std::uint64_t seed);

// The generated vocabulary of `size` pieces: "<unk>" first, then word starts
// ("▁" and letters), word continuations (letters) and punctuation.
std::vector<std::string> parakeetGeneratedVocabulary(int size);
