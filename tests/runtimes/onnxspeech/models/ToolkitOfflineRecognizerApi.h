#pragma once

// The few parts of the speech toolkit's C API (sherpa-onnx 1.13.8, which ships
// no header) that the test models' probe calls: the offline recognizer with
// its SenseVoice and Qwen3-ASR configs. Test-only and private to the probe;
// the program's own declarations live with its runtime. The layout is
// x86-64's, in the field order of the same version's WebAssembly glue; the
// configs this probe does not fill are there only to keep the offsets.

#include <cstddef>
#include <cstdint>

extern "C" {

using ToolkitText = const char*;

struct ToolkitSenseVoiceConfig {
    ToolkitText model;
    ToolkitText language;
    int32_t useInverseTextNormalization;
};

struct ToolkitQwen3AsrConfig {
    ToolkitText convFrontend;
    ToolkitText encoder;
    ToolkitText decoder;
    ToolkitText tokenizer;
    int32_t maxTotalLength;
    int32_t maxNewTokens;
    float temperature;
    float topP;
    int32_t seed;
    ToolkitText hotwords;
};

struct ToolkitOfflineModelConfig {
    ToolkitText transducer[3];
    ToolkitText paraformer;
    ToolkitText nemoCtc;
    struct {
        ToolkitText files[4];
        int32_t flags[3];
    } whisper;
    ToolkitText tdnn;
    ToolkitText tokens;
    int32_t numThreads;
    int32_t debug;
    ToolkitText provider;
    ToolkitText modelType;
    ToolkitText modelingUnit;
    ToolkitText bpeVocab;
    ToolkitText telespeechCtc;
    ToolkitSenseVoiceConfig senseVoice;
    ToolkitText moonshine[5];
    ToolkitText fireRedAsr[2];
    ToolkitText dolphin;
    ToolkitText zipformerCtc;
    struct {
        ToolkitText files[4];
        int32_t usePunctuation;
    } canary;
    ToolkitText wenetCtc;
    ToolkitText omnilingual;
    ToolkitText medAsr;
    struct {
        ToolkitText files[6];
        int32_t maxNewTokens;
        float temperature;
        float topP;
        int32_t seed;
        ToolkitText language;
        int32_t inverseTextNormalization;
        ToolkitText hotwords;
    } funAsrNano;
    ToolkitText fireRedAsrCtc;
    ToolkitQwen3AsrConfig qwen3Asr;
    struct {
        ToolkitText files[3];
        int32_t flags[2];
    } cohereTranscribe;
};

struct ToolkitOfflineRecognizerConfig {
    struct {
        int32_t sampleRate;
        int32_t featureDim;
    } features;
    ToolkitOfflineModelConfig model;
    struct {
        ToolkitText model;
        float scale;
    } languageModel;
    ToolkitText decodingMethod;
    int32_t maxActivePaths;
    ToolkitText hotwordsFile;
    float hotwordsScore;
    ToolkitText ruleFsts;
    ToolkitText ruleFars;
    float blankPenalty;
    struct {
        ToolkitText files[3];
    } homophoneReplacer;
};

struct ToolkitOfflineRecognizer;
struct ToolkitOfflineStream;

const char* SherpaOnnxGetVersionStr();
const ToolkitOfflineRecognizer* SherpaOnnxCreateOfflineRecognizer(const ToolkitOfflineRecognizerConfig* config);
void SherpaOnnxDestroyOfflineRecognizer(const ToolkitOfflineRecognizer* recognizer);
const ToolkitOfflineStream* SherpaOnnxCreateOfflineStream(const ToolkitOfflineRecognizer* recognizer);
void SherpaOnnxDestroyOfflineStream(const ToolkitOfflineStream* stream);
void SherpaOnnxAcceptWaveformOffline(const ToolkitOfflineStream* stream, int32_t sampleRate, const float* samples,
                                     int32_t count);
void SherpaOnnxDecodeOfflineStream(const ToolkitOfflineRecognizer* recognizer, const ToolkitOfflineStream* stream);
const char* SherpaOnnxGetOfflineStreamResultAsJson(const ToolkitOfflineStream* stream);
void SherpaOnnxDestroyOfflineStreamResultJson(const char* json);
}

// The sizes the library's x86-64 build reads.
static_assert(sizeof(ToolkitOfflineModelConfig) == 504);
static_assert(sizeof(ToolkitOfflineRecognizerConfig) == 608);
static_assert(offsetof(ToolkitOfflineModelConfig, senseVoice) == 152);
static_assert(offsetof(ToolkitOfflineModelConfig, qwen3Asr) == 408);
