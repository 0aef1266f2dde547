/*
 * Wraps the library's C interface so that its objects are owned by smart pointers and its failures
 * become OnnxSpeechError. A create call checks the library version, then builds one recognizer
 * from a config. Each decode runs a new stream through that recognizer and turns the JSON answer
 * into a plain result.
 */
#include "runtimes/onnxspeech/OnnxSpeechRecognizer.h"

#include "runtimes/onnxspeech/OnnxSpeechCApi.h"
#include "runtimes/onnxspeech/OnnxSpeechError.h"
#include "runtimes/onnxspeech/OnnxSpeechLibrary.h"
#include "runtimes/onnxspeech/OnnxSpeechRecognizerConfig.h"
#include "runtimes/onnxspeech/OnnxSpeechResultJson.h"

#include <cstring>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// These deleters hand objects back to the library's own destroy functions, also when an exception
// leaves the scope. unique_ptr skips them for null.
struct RecognizerRelease {
    void operator()(const sherpa_onnx_c::OfflineRecognizer* recognizer) const {
        SherpaOnnxDestroyOfflineRecognizer(recognizer);
    }
};
struct StreamRelease {
    void operator()(const sherpa_onnx_c::OfflineStream* stream) const { SherpaOnnxDestroyOfflineStream(stream); }
};
struct ResultJsonRelease {
    void operator()(const char* json) const { SherpaOnnxDestroyOfflineStreamResultJson(json); }
};

}  // namespace

struct OnnxSpeechRecognizer::Impl {
    std::unique_ptr<const sherpa_onnx_c::OfflineRecognizer, RecognizerRelease> recognizer;
};

OnnxSpeechRecognizer::OnnxSpeechRecognizer(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

// Defined here because destroying m_impl needs the complete Impl, which the header only declares.
OnnxSpeechRecognizer::~OnnxSpeechRecognizer() = default;

std::unique_ptr<OnnxSpeechRecognizer> OnnxSpeechRecognizer::create(const OnnxSpeechRecognizerConfig& built,
                                                                   const QString& model) {
    // Must come first: the config's struct layout fits only the pinned version.
    OnnxSpeechLibrary::load();
    auto impl = std::make_unique<Impl>();
    // The library has said why on stderr, which the helper process keeps
    // away from our logs: it names the model's paths.
    impl->recognizer.reset(SherpaOnnxCreateOfflineRecognizer(&built.config));
    if (!impl->recognizer)
        throw OnnxSpeechError::modelUnusable(u"the library refused the %1 model folder"_s.arg(model));
    return std::unique_ptr<OnnxSpeechRecognizer>(new OnnxSpeechRecognizer(std::move(impl)));
}

// The temporary config lives until create() returns, so the strings its pointers refer to last
// through the library call.
std::unique_ptr<OnnxSpeechRecognizer> OnnxSpeechRecognizer::createSenseVoice(const SenseVoiceOnnxOptions& options) {
    return create(OnnxSpeechRecognizerConfig::senseVoice(options), u"SenseVoice"_s);
}

std::unique_ptr<OnnxSpeechRecognizer> OnnxSpeechRecognizer::createQwen3Asr(const Qwen3AsrOnnxOptions& options) {
    return create(OnnxSpeechRecognizerConfig::qwen3Asr(options), u"Qwen3-ASR"_s);
}

OnnxSpeechResult OnnxSpeechRecognizer::decode(std::span<const float> samples) const {
    // Guards the cast to int32_t below, which could otherwise yield a wrong count. The limit of
    // 2147483647 samples is about 37 hours at 16 kHz.
    if (samples.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw OnnxSpeechError::inputRejected(
            u"%1 samples are more than the library takes in one decode"_s.arg(samples.size()));
    // A stream for this call alone, so no audio carries over from an earlier decode.
    const std::unique_ptr<const sherpa_onnx_c::OfflineStream, StreamRelease> stream(
        SherpaOnnxCreateOfflineStream(m_impl->recognizer.get()));
    if (!stream)
        throw OnnxSpeechError::resultUnreadable(u"the library made no stream"_s);
    SherpaOnnxAcceptWaveformOffline(stream.get(), kSampleRate, samples.data(), static_cast<int32_t>(samples.size()));
    SherpaOnnxDecodeOfflineStream(m_impl->recognizer.get(), stream.get());
    // Declared after the stream, so the JSON is released before it.
    const std::unique_ptr<const char, ResultJsonRelease> json(SherpaOnnxGetOfflineStreamResultAsJson(stream.get()));
    if (!json)
        throw OnnxSpeechError::resultUnreadable(u"the library gave no result"_s);
    return onnxSpeechResultFromJson(QByteArrayView(json.get(), std::strlen(json.get())));
}
