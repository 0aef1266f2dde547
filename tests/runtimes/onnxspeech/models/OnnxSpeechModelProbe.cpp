// Test-only program: loads one ONNX speech model folder in the real speech
// toolkit, feeds it a 16 kHz mono float WAV file and prints the toolkit's
// JSON result as one line on standard output.
//
//   onnx-speech-model-probe sense-voice FOLDER MODEL_FILE LANGUAGE WAV
//   onnx-speech-model-probe qwen3-asr FOLDER WAV
//
// Exit status: 0 with the result printed; 1 for bad arguments or an
// unreadable WAV file; 2 when the toolkit refused to make the recognizer; 3
// when it threw (the line then starts with "exception: "). Whatever else the
// toolkit does to a bad model (exit(255), a crash) reaches the caller as it
// happened. The toolkit's own log goes to standard error.

#include "support/FloatWavFile.h"
#include "ToolkitOfflineRecognizerApi.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

constexpr int kSampleRate = 16000;
// The Qwen3-ASR decoder's cache length and the answer's token budget; both
// well above what the test models need.
constexpr int32_t kQwen3MaxTotalLength = 512;
constexpr int32_t kQwen3MaxNewTokens = 64;

void printLine(const std::string& line) {
    std::fputs((line + '\n').c_str(), stdout);
    std::fflush(stdout);
}

int usage() {
    std::fputs("usage: onnx-speech-model-probe sense-voice FOLDER MODEL_FILE LANGUAGE WAV\n"
               "       onnx-speech-model-probe qwen3-asr FOLDER WAV\n",
               stderr);
    return 1;
}

ToolkitOfflineRecognizerConfig baseConfig(int32_t featureDim) {
    ToolkitOfflineRecognizerConfig config;
    std::memset(&config, 0, sizeof config);
    config.features.sampleRate = kSampleRate;
    config.features.featureDim = featureDim;
    config.model.numThreads = 1;
    config.model.provider = "cpu";
    config.model.tokens = "";
    config.decodingMethod = "greedy_search";
    config.languageModel.scale = 1.0f;
    return config;
}

int recognize(const ToolkitOfflineRecognizerConfig& config, const std::string& wavPath) {
    const FloatWavFile wav = readFloatWavFile(QString::fromStdString(wavPath));
    if (wav.format != 3 || wav.channels != 1 || wav.rate != kSampleRate || wav.samples.empty()) {
        std::fprintf(stderr, "not a 16 kHz mono float WAV file: %s\n", wavPath.c_str());
        return 1;
    }
    try {
        const ToolkitOfflineRecognizer* recognizer = SherpaOnnxCreateOfflineRecognizer(&config);
        if (!recognizer) {
            printLine("no recognizer");
            return 2;
        }
        const ToolkitOfflineStream* stream = SherpaOnnxCreateOfflineStream(recognizer);
        SherpaOnnxAcceptWaveformOffline(stream, kSampleRate, wav.samples.data(),
                                        static_cast<int32_t>(wav.samples.size()));
        SherpaOnnxDecodeOfflineStream(recognizer, stream);
        const char* json = SherpaOnnxGetOfflineStreamResultAsJson(stream);
        printLine(json);
        SherpaOnnxDestroyOfflineStreamResultJson(json);
        SherpaOnnxDestroyOfflineStream(stream);
        SherpaOnnxDestroyOfflineRecognizer(recognizer);
        return 0;
    } catch (const std::exception& error) {
        // ONNX Runtime's own exception type, thrown through the C functions;
        // a C++ caller can catch it, a C caller aborts.
        printLine(std::string("exception: ") + error.what());
        return 3;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usage();
    const std::string engine = argv[1];
    if (engine == "sense-voice" && argc == 6) {
        const std::string folder = argv[2];
        const std::string model = folder + '/' + argv[3];
        const std::string tokens = folder + "/tokens.txt";
        ToolkitOfflineRecognizerConfig config = baseConfig(80);
        config.model.tokens = tokens.c_str();
        config.model.senseVoice.model = model.c_str();
        config.model.senseVoice.language = argv[4];
        config.model.senseVoice.useInverseTextNormalization = 1;
        return recognize(config, argv[5]);
    }
    if (engine == "qwen3-asr" && argc == 4) {
        const std::string folder = argv[2];
        const std::string convFrontend = folder + "/conv_frontend.onnx";
        const std::string encoder = folder + "/encoder.int8.onnx";
        const std::string decoder = folder + "/decoder.int8.onnx";
        const std::string tokenizer = folder + "/tokenizer";
        ToolkitOfflineRecognizerConfig config = baseConfig(128);
        config.model.qwen3Asr.convFrontend = convFrontend.c_str();
        config.model.qwen3Asr.encoder = encoder.c_str();
        config.model.qwen3Asr.decoder = decoder.c_str();
        config.model.qwen3Asr.tokenizer = tokenizer.c_str();
        config.model.qwen3Asr.maxTotalLength = kQwen3MaxTotalLength;
        config.model.qwen3Asr.maxNewTokens = kQwen3MaxNewTokens;
        // Greedy in effect: the decoder's answer never depends on the draw.
        config.model.qwen3Asr.temperature = 1e-6f;
        config.model.qwen3Asr.topP = 0.8f;
        config.model.qwen3Asr.seed = 42;
        config.model.qwen3Asr.hotwords = "";
        return recognize(config, argv[3]);
    }
    return usage();
}
