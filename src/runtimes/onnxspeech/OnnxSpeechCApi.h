#pragma once

// The part of the ONNX speech toolkit's C API (sherpa-onnx 1.13.8,
// libsherpa-onnx-c-api.so) that the offline recognizer and the offline
// speaker diarization need. The toolkit ships no header: the structs below
// follow the field order of the same version's WebAssembly glue, which fills
// them slot by slot for 32-bit pointers; here they take the x86-64 layout the
// C compiler gives that order. The library reads every struct by offset, so a
// field may never be moved, dropped or added: the static_asserts hold the
// layout the library was checked against, field by field, with its own
// config dump.
//
// Only src/runtimes/onnxspeech/ includes this file, and the benchmarks'
// programs that call the library in-process to compare the runner with. A
// const char* field the library reads must point to a NUL-terminated string
// for the whole create call; null and "" both mean "not given" to the
// library.

#include <cstddef>
#include <cstdint>

namespace sherpa_onnx_c {

// --- models of the offline recognizer, in the order the model config holds them

struct TransducerModelConfig {
    const char* encoder;
    const char* decoder;
    const char* joiner;
};

// The models given by one file: Paraformer, NeMo CTC, TDNN, Dolphin,
// Zipformer CTC, WeNet CTC, Omnilingual, MedASR and FireRedASR CTC.
struct SingleFileModelConfig {
    const char* model;
};

struct WhisperModelConfig {
    const char* encoder;
    const char* decoder;
    const char* language;
    const char* task;
    int32_t tail_paddings;
    int32_t enable_token_timestamps;
    int32_t enable_segment_timestamps;
};

struct SenseVoiceModelConfig {
    const char* model;
    // A language code the model knows ("en", "zh", ...) or "auto".
    const char* language;
    // Inverse text normalisation: 1 writes numbers and punctuation.
    int32_t use_itn;
};

struct MoonshineModelConfig {
    const char* preprocessor;
    const char* encoder;
    const char* uncached_decoder;
    const char* cached_decoder;
    const char* merged_decoder;
};

struct FireRedAsrModelConfig {
    const char* encoder;
    const char* decoder;
};

struct CanaryModelConfig {
    const char* encoder;
    const char* decoder;
    const char* src_lang;
    const char* tgt_lang;
    int32_t use_pnc;
};

struct FunAsrNanoModelConfig {
    const char* encoder_adaptor;
    const char* llm;
    const char* embedding;
    const char* tokenizer;
    const char* system_prompt;
    const char* user_prompt;
    int32_t max_new_tokens;
    float temperature;
    float top_p;
    int32_t seed;
    const char* language;
    int32_t itn;
    const char* hotwords;
};

struct Qwen3AsrModelConfig {
    // The convolutional front end, the audio encoder and the KV-cache text
    // decoder, three ONNX graphs.
    const char* conv_frontend;
    const char* encoder;
    const char* decoder;
    // The folder of the tokenizer's vocabulary and merges.
    const char* tokenizer;
    int32_t max_total_len;
    int32_t max_new_tokens;
    float temperature;
    float top_p;
    int32_t seed;
    const char* hotwords;
};

struct CohereTranscribeModelConfig {
    const char* encoder;
    const char* decoder;
    const char* language;
    int32_t use_punct;
    int32_t use_itn;
};

// Exactly one model group is filled; the library takes the first it finds.
struct OfflineModelConfig {
    TransducerModelConfig transducer;
    SingleFileModelConfig paraformer;
    SingleFileModelConfig nemo_ctc;
    WhisperModelConfig whisper;
    SingleFileModelConfig tdnn;
    const char* tokens;
    int32_t num_threads;
    // 1 prints the parsed config and the model's metadata on stderr.
    int32_t debug;
    const char* provider;
    const char* model_type;
    const char* modeling_unit;
    const char* bpe_vocab;
    const char* telespeech_ctc;
    SenseVoiceModelConfig sense_voice;
    MoonshineModelConfig moonshine;
    FireRedAsrModelConfig fire_red_asr;
    SingleFileModelConfig dolphin;
    SingleFileModelConfig zipformer_ctc;
    CanaryModelConfig canary;
    SingleFileModelConfig wenet_ctc;
    SingleFileModelConfig omnilingual;
    SingleFileModelConfig medasr;
    FunAsrNanoModelConfig funasr_nano;
    SingleFileModelConfig fire_red_asr_ctc;
    Qwen3AsrModelConfig qwen3_asr;
    CohereTranscribeModelConfig cohere_transcribe;
};

// --- the recognizer around the model

struct FeatureConfig {
    int32_t sample_rate;
    int32_t feature_dim;
};

struct LanguageModelConfig {
    const char* model;
    float scale;
};

struct HomophoneReplacerConfig {
    const char* dict_dir;
    const char* lexicon;
    const char* rule_fsts;
};

struct OfflineRecognizerConfig {
    FeatureConfig feat_config;
    OfflineModelConfig model_config;
    LanguageModelConfig lm_config;
    const char* decoding_method;
    int32_t max_active_paths;
    const char* hotwords_file;
    float hotwords_score;
    const char* rule_fsts;
    const char* rule_fars;
    float blank_penalty;
    HomophoneReplacerConfig hr;
};

// --- offline speaker diarization

struct PyannoteSegmentationModelConfig {
    const char* model;
    float window_shift_ratio;
};

struct SpeakerSegmentationModelConfig {
    PyannoteSegmentationModelConfig pyannote;
    int32_t num_threads;
    int32_t debug;
    const char* provider;
};

struct SpeakerEmbeddingExtractorConfig {
    const char* model;
    int32_t num_threads;
    int32_t debug;
    const char* provider;
};

struct FastClusteringConfig {
    // -1 lets the threshold decide how many speakers there are.
    int32_t num_clusters;
    float threshold;
    int32_t compute_confidence;
};

struct OfflineSpeakerDiarizationConfig {
    SpeakerSegmentationModelConfig segmentation;
    SpeakerEmbeddingExtractorConfig embedding;
    FastClusteringConfig clustering;
    float min_duration_on;
    float min_duration_off;
};

// One speaker turn, in seconds.
struct OfflineSpeakerDiarizationSegment {
    float start;
    float end;
    int32_t speaker;
    float confidence;
};

// Handles the library owns; only ever used through pointers.
struct OfflineRecognizer;
struct OfflineStream;
struct OfflineSpeakerDiarization;
struct OfflineSpeakerDiarizationResult;
struct SpeakerEmbeddingExtractor;
struct OnlineStream;

// Called as the diarization computes its embeddings: how many of them are
// done and how many there are. Its answer is not read.
using OfflineSpeakerDiarizationProgressCallback = int32_t (*)(int32_t processed, int32_t total, void* arg);

// The x86-64 layout of the order above (the 32-bit glue gives 280 bytes for
// the model config and 336 for the recognizer config).
static_assert(sizeof(void*) == 8, "declared for x86-64");
static_assert(sizeof(WhisperModelConfig) == 48);
static_assert(sizeof(SenseVoiceModelConfig) == 24);
static_assert(sizeof(FunAsrNanoModelConfig) == 88);
static_assert(sizeof(Qwen3AsrModelConfig) == 64);
static_assert(offsetof(Qwen3AsrModelConfig, hotwords) == 56);
static_assert(offsetof(OfflineModelConfig, tokens) == 96);
static_assert(offsetof(OfflineModelConfig, num_threads) == 104);
static_assert(offsetof(OfflineModelConfig, sense_voice) == 152);
static_assert(offsetof(OfflineModelConfig, funasr_nano) == 312);
static_assert(offsetof(OfflineModelConfig, qwen3_asr) == 408);
static_assert(sizeof(OfflineModelConfig) == 504);
static_assert(offsetof(OfflineRecognizerConfig, model_config) == 8);
static_assert(offsetof(OfflineRecognizerConfig, decoding_method) == 528);
static_assert(offsetof(OfflineRecognizerConfig, hr) == 584);
static_assert(sizeof(OfflineRecognizerConfig) == 608);
static_assert(sizeof(OfflineSpeakerDiarizationConfig) == 80);
static_assert(sizeof(OfflineSpeakerDiarizationSegment) == 16);

}  // namespace sherpa_onnx_c

extern "C" {

// "1.13.8" for the pinned package; a static string.
const char* SherpaOnnxGetVersionStr(void);

// Null when the config names a file that is missing (with a line on stderr).
// A file the library cannot parse throws a C++ exception through this call,
// and a model without the metadata its loader needs ends the process; the
// caller runs it in a process it can lose.
const sherpa_onnx_c::OfflineRecognizer* SherpaOnnxCreateOfflineRecognizer(
    const sherpa_onnx_c::OfflineRecognizerConfig* config);
void SherpaOnnxDestroyOfflineRecognizer(const sherpa_onnx_c::OfflineRecognizer* recognizer);

const sherpa_onnx_c::OfflineStream* SherpaOnnxCreateOfflineStream(const sherpa_onnx_c::OfflineRecognizer* recognizer);
void SherpaOnnxDestroyOfflineStream(const sherpa_onnx_c::OfflineStream* stream);
// Mono samples in [-1, 1]; the library resamples another rate to the
// feature config's.
void SherpaOnnxAcceptWaveformOffline(const sherpa_onnx_c::OfflineStream* stream, int32_t sample_rate,
                                     const float* samples, int32_t count);
void SherpaOnnxDecodeOfflineStream(const sherpa_onnx_c::OfflineRecognizer* recognizer,
                                   const sherpa_onnx_c::OfflineStream* stream);
// The decoded result as a UTF-8 JSON object, to be given back to the
// function below.
const char* SherpaOnnxGetOfflineStreamResultAsJson(const sherpa_onnx_c::OfflineStream* stream);
void SherpaOnnxDestroyOfflineStreamResultJson(const char* json);

const sherpa_onnx_c::OfflineSpeakerDiarization* SherpaOnnxCreateOfflineSpeakerDiarization(
    const sherpa_onnx_c::OfflineSpeakerDiarizationConfig* config);
void SherpaOnnxDestroyOfflineSpeakerDiarization(const sherpa_onnx_c::OfflineSpeakerDiarization* diarization);
int32_t SherpaOnnxOfflineSpeakerDiarizationGetSampleRate(const sherpa_onnx_c::OfflineSpeakerDiarization* diarization);
const sherpa_onnx_c::OfflineSpeakerDiarizationResult* SherpaOnnxOfflineSpeakerDiarizationProcess(
    const sherpa_onnx_c::OfflineSpeakerDiarization* diarization, const float* samples, int32_t count);
int32_t SherpaOnnxOfflineSpeakerDiarizationResultGetNumSpeakers(
    const sherpa_onnx_c::OfflineSpeakerDiarizationResult* result);
int32_t SherpaOnnxOfflineSpeakerDiarizationResultGetNumSegments(
    const sherpa_onnx_c::OfflineSpeakerDiarizationResult* result);
// An array of GetNumSegments turns, to be given back to DestroySegment.
const sherpa_onnx_c::OfflineSpeakerDiarizationSegment* SherpaOnnxOfflineSpeakerDiarizationResultSortByStartTime(
    const sherpa_onnx_c::OfflineSpeakerDiarizationResult* result);
void SherpaOnnxOfflineSpeakerDiarizationDestroySegment(const sherpa_onnx_c::OfflineSpeakerDiarizationSegment* segments);
void SherpaOnnxOfflineSpeakerDiarizationDestroyResult(const sherpa_onnx_c::OfflineSpeakerDiarizationResult* result);
// As Process, calling `callback` with `arg` on the calling thread as the
// embeddings are computed (not while the segmentation model runs).
const sherpa_onnx_c::OfflineSpeakerDiarizationResult* SherpaOnnxOfflineSpeakerDiarizationProcessWithCallback(
    const sherpa_onnx_c::OfflineSpeakerDiarization* diarization, const float* samples, int32_t count,
    sherpa_onnx_c::OfflineSpeakerDiarizationProgressCallback callback, void* arg);
// Only the clustering of `config` is read: the models and the minimum
// durations are fixed when the diarization is created.
void SherpaOnnxOfflineSpeakerDiarizationSetConfig(const sherpa_onnx_c::OfflineSpeakerDiarization* diarization,
                                                  const sherpa_onnx_c::OfflineSpeakerDiarizationConfig* config);

// The speaker-embedding model on its own. Like the diarization's create, a
// file the library cannot parse throws through the create call; a model
// without its `framework` metadata is created and crashes the process at its
// first stream.
const sherpa_onnx_c::SpeakerEmbeddingExtractor* SherpaOnnxCreateSpeakerEmbeddingExtractor(
    const sherpa_onnx_c::SpeakerEmbeddingExtractorConfig* config);
void SherpaOnnxDestroySpeakerEmbeddingExtractor(const sherpa_onnx_c::SpeakerEmbeddingExtractor* extractor);
int32_t SherpaOnnxSpeakerEmbeddingExtractorDim(const sherpa_onnx_c::SpeakerEmbeddingExtractor* extractor);
const sherpa_onnx_c::OnlineStream* SherpaOnnxSpeakerEmbeddingExtractorCreateStream(
    const sherpa_onnx_c::SpeakerEmbeddingExtractor* extractor);
// 1 when the stream holds enough audio for an embedding.
int32_t SherpaOnnxSpeakerEmbeddingExtractorIsReady(const sherpa_onnx_c::SpeakerEmbeddingExtractor* extractor,
                                                   const sherpa_onnx_c::OnlineStream* stream);
// Dim floats, to be given back to DestroyEmbedding.
const float* SherpaOnnxSpeakerEmbeddingExtractorComputeEmbedding(
    const sherpa_onnx_c::SpeakerEmbeddingExtractor* extractor, const sherpa_onnx_c::OnlineStream* stream);
void SherpaOnnxSpeakerEmbeddingExtractorDestroyEmbedding(const float* embedding);
void SherpaOnnxOnlineStreamAcceptWaveform(const sherpa_onnx_c::OnlineStream* stream, int32_t sample_rate,
                                          const float* samples, int32_t count);
void SherpaOnnxOnlineStreamInputFinished(const sherpa_onnx_c::OnlineStream* stream);
void SherpaOnnxDestroyOnlineStream(const sherpa_onnx_c::OnlineStream* stream);

}  // extern "C"
