/*
 * Checks how the options of a SenseVoice or Qwen3-ASR model become the C config struct of the ONNX
 * speech library. Each test fills an options struct, builds an OnnxSpeechRecognizerConfig from it
 * and reads the C fields back: those that must be set, and those of other models that must stay
 * null. The numbers that get clamped are then tried at their edges.
 */
#include "runtimes/onnxspeech/OnnxSpeechRecognizerConfig.h"

#include "runtimes/onnxspeech/OnnxSpeechRecognizer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// Comparing a char pointer with a literal in EXPECT_EQ would compare addresses, and a std::string
// made from null is undefined. So the field is copied into a string, and null gets a text of its
// own.
std::string shown(const char* field) {
    return field ? std::string(field) : std::string("(null)");
}

}  // namespace

TEST(OnnxSpeechRecognizerConfig, putsASenseVoiceFolderInTheSenseVoiceModel) {
    SenseVoiceOnnxOptions options;
    options.modelFile = u"/models/sense voice/model.int8.onnx"_s;
    options.tokensFile = u"/models/sense voice/tokens.txt"_s;
    options.language = u"ja"_s;
    options.inverseTextNormalization = false;
    options.threads = 3;
    OnnxSpeechRecognizerConfig built = OnnxSpeechRecognizerConfig::senseVoice(options);
    // The strings it points to move with it.
    const OnnxSpeechRecognizerConfig moved = std::move(built);
    const sherpa_onnx_c::OfflineRecognizerConfig& c = moved.config;

    EXPECT_EQ(shown(c.model_config.sense_voice.model), "/models/sense voice/model.int8.onnx");
    EXPECT_EQ(shown(c.model_config.sense_voice.language), "ja");
    EXPECT_EQ(c.model_config.sense_voice.use_itn, 0);
    EXPECT_EQ(shown(c.model_config.tokens), "/models/sense voice/tokens.txt");
    EXPECT_EQ(c.model_config.num_threads, 3);
    EXPECT_EQ(c.model_config.debug, 0);
    EXPECT_EQ(c.feat_config.sample_rate, 16000);
    EXPECT_EQ(c.feat_config.feature_dim, 80);
    EXPECT_EQ(shown(c.model_config.provider), "cpu");
    EXPECT_EQ(shown(c.decoding_method), "greedy_search");
    // No other model is named, or the library would load that one.
    EXPECT_EQ(c.model_config.qwen3_asr.encoder, nullptr);
    EXPECT_EQ(c.model_config.transducer.encoder, nullptr);

    options.inverseTextNormalization = true;
    // Zero threads are raised to one, while the 3 above went through unchanged.
    options.threads = 0;
    const OnnxSpeechRecognizerConfig defaults = OnnxSpeechRecognizerConfig::senseVoice(options);
    EXPECT_EQ(defaults.config.model_config.sense_voice.use_itn, 1);
    EXPECT_EQ(defaults.config.model_config.num_threads, 1);
    // The QByteArray from toUtf8() lives until the end of this full expression, so the pointer is
    // still valid while shown() copies the text.
    EXPECT_EQ(shown(SenseVoiceOnnxOptions{}.language.toUtf8().constData()), "auto");
}

TEST(OnnxSpeechRecognizerConfig, putsAQwen3AsrFolderInTheQwen3AsrModel) {
    Qwen3AsrOnnxOptions options;
    options.convFrontEndFile = u"/m/conv_frontend.onnx"_s;
    options.encoderFile = u"/m/encoder.onnx"_s;
    options.decoderFile = u"/m/decoder.onnx"_s;
    options.tokenizerFolder = u"/m/tokenizer"_s;
    options.maxNewTokens = 448;
    options.threads = 2;
    const OnnxSpeechRecognizerConfig built = OnnxSpeechRecognizerConfig::qwen3Asr(options);
    const sherpa_onnx_c::OfflineRecognizerConfig& c = built.config;

    EXPECT_EQ(shown(c.model_config.qwen3_asr.conv_frontend), "/m/conv_frontend.onnx");
    EXPECT_EQ(shown(c.model_config.qwen3_asr.encoder), "/m/encoder.onnx");
    EXPECT_EQ(shown(c.model_config.qwen3_asr.decoder), "/m/decoder.onnx");
    EXPECT_EQ(shown(c.model_config.qwen3_asr.tokenizer), "/m/tokenizer");
    EXPECT_EQ(c.model_config.qwen3_asr.max_new_tokens, 448);
    // Room for the prompt, a 30 s window's audio and every new token.
    EXPECT_EQ(c.model_config.qwen3_asr.max_total_len, 512 + 448);
    EXPECT_EQ(c.model_config.num_threads, 2);
    // The feature size depends on the model: 128 here, 80 for SenseVoice.
    EXPECT_EQ(c.feat_config.feature_dim, 128);
    // Qwen3-ASR brings a tokenizer folder instead of a tokens file, so this field stays null along
    // with the SenseVoice model.
    EXPECT_EQ(c.model_config.tokens, nullptr);
    EXPECT_EQ(c.model_config.sense_voice.model, nullptr);

    // At least one new token is counted in the total: 0 gives 513, as 448 gave 960 above.
    options.maxNewTokens = 0;
    EXPECT_EQ(OnnxSpeechRecognizerConfig::qwen3Asr(options).config.model_config.qwen3_asr.max_total_len, 512 + 1);
    // Adding 512 to the largest int would overflow 32 bits, so the total has to stop at the
    // int32_t maximum rather than wrap to a negative length.
    options.maxNewTokens = std::numeric_limits<int>::max();
    EXPECT_EQ(OnnxSpeechRecognizerConfig::qwen3Asr(options).config.model_config.qwen3_asr.max_total_len,
              std::numeric_limits<int32_t>::max());
}
