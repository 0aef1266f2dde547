#pragma once

// A config for the ONNX speech library with a value of its own in every
// field, and what the library's config dump (debug = 1) must then show for
// each field: the dump's path of the field ("model_config.qwen3_asr.seed")
// and its text there. Shared by the probe program, which hands the config to
// the library, and the test, which reads the dump.

#include "runtimes/onnxspeech/OnnxSpeechCApi.h"

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

class OnnxSpeechLayoutProbe {
public:
    // Flags take the bit `variant` of their own number (1, 2, 3, ...), so
    // that over the variants 0 to kFlagVariants - 1 no two flags read alike
    // and each is set in one at least.
    static constexpr int kFlagVariants = 3;

    explicit OnnxSpeechLayoutProbe(int variant) : m_variant(variant) {}

    void fill(sherpa_onnx_c::OfflineRecognizerConfig& config);
    void fill(sherpa_onnx_c::OfflineSpeakerDiarizationConfig& config);

    const std::vector<std::pair<std::string, std::string>>& expected() const { return m_expected; }

private:
    void text(const char*& field, const std::string& path);
    void number(int32_t& field, const std::string& path, int32_t value);
    void number(float& field, const std::string& path, float value);
    void flag(int32_t& field, const std::string& path);
    // Read by the library only as "print the config": always on.
    void debug(int32_t& field, const std::string& path);

    int m_variant;
    int m_flags = 0;
    std::deque<std::string> m_strings;
    std::vector<std::pair<std::string, std::string>> m_expected;
};
