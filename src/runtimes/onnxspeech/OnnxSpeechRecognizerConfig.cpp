#include "runtimes/onnxspeech/OnnxSpeechRecognizerConfig.h"

#include "runtimes/onnxspeech/OnnxSpeechRecognizer.h"

#include <QFile>

#include <algorithm>
#include <limits>

namespace {

int32_t atLeastOne(int value) {
    return std::max(value, 1);
}

// The prompt around a 30 s window's audio placeholders (one per 80 ms), with
// room to spare: the library's default total length.
constexpr int32_t kQwen3PromptAndWindowLength = 512;

}  // namespace

// Zero fields are the library's "not given": its own bindings pass "" and 0
// for the models a config does not use.
OnnxSpeechRecognizerConfig::OnnxSpeechRecognizerConfig() {
    config.feat_config.sample_rate = OnnxSpeechRecognizer::kSampleRate;
    config.feat_config.feature_dim = 80;
    config.model_config.num_threads = 1;
    config.model_config.provider = "cpu";
    config.lm_config.scale = 1.0f;
    config.decoding_method = "greedy_search";
    config.max_active_paths = 4;
    config.hotwords_score = 1.5f;
}

const char* OnnxSpeechRecognizerConfig::path(const QString& path) {
    return strings.emplace_back(QFile::encodeName(path)).constData();
}

const char* OnnxSpeechRecognizerConfig::text(const QString& text) {
    return strings.emplace_back(text.toUtf8()).constData();
}

OnnxSpeechRecognizerConfig OnnxSpeechRecognizerConfig::senseVoice(const SenseVoiceOnnxOptions& options) {
    OnnxSpeechRecognizerConfig built;
    sherpa_onnx_c::OfflineModelConfig& model = built.config.model_config;
    model.num_threads = atLeastOne(options.threads);
    model.tokens = built.path(options.tokensFile);
    model.sense_voice.model = built.path(options.modelFile);
    model.sense_voice.language = built.text(options.language);
    model.sense_voice.use_itn = options.inverseTextNormalization ? 1 : 0;
    return built;
}

OnnxSpeechRecognizerConfig OnnxSpeechRecognizerConfig::qwen3Asr(const Qwen3AsrOnnxOptions& options) {
    OnnxSpeechRecognizerConfig built;
    // The model's audio front end takes 128 mel bands.
    built.config.feat_config.feature_dim = 128;
    sherpa_onnx_c::OfflineModelConfig& model = built.config.model_config;
    model.num_threads = atLeastOne(options.threads);
    sherpa_onnx_c::Qwen3AsrModelConfig& qwen3 = model.qwen3_asr;
    qwen3.conv_frontend = built.path(options.convFrontEndFile);
    qwen3.encoder = built.path(options.encoderFile);
    qwen3.decoder = built.path(options.decoderFile);
    qwen3.tokenizer = built.path(options.tokenizerFolder);
    qwen3.max_new_tokens = atLeastOne(options.maxNewTokens);
    // The total length holds the prompt, the audio and every new token. The
    // library's own 512 holds the prompt and a 30 s window's audio but leaves
    // about a hundred new tokens, which would cut a long window short of the
    // engine's limit; the model's own cache length still bounds it.
    qwen3.max_total_len =
        kQwen3PromptAndWindowLength +
        std::min(qwen3.max_new_tokens, std::numeric_limits<int32_t>::max() - kQwen3PromptAndWindowLength);
    // The library's own defaults: a near-zero temperature makes the decoding
    // greedy, so the same audio gives the same text.
    qwen3.temperature = 1e-6f;
    qwen3.top_p = 0.8f;
    qwen3.seed = 42;
    return built;
}
