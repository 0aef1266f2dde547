// The reference of the SenseVoice runner benchmark: the ONNX speech library
// called in this process, straight through its C API, with the config the
// speech runner makes for the same options. It loads one SenseVoice model
// file and decodes the same raw 16 kHz float audio, cut into the same
// chunks, one stream per chunk as the runner decodes a transcription, and
// prints how long the load and the decodes took and its own peak memory:
//
//   sensevoice_in_process_decode MODEL TOKENS THREADS AUDIO.f32 CHUNKS
//
// CHUNKS holds one "start end" pair of sample indices a line. Nothing of
// the result is read but its size, so the figure is the library's own work.
#include "BenchTimings.h"
#include "InProcessReference.h"
#include "runtimes/onnxspeech/OnnxSpeechCApi.h"
#include "runtimes/onnxspeech/OnnxSpeechLibrary.h"
#include "runtimes/onnxspeech/OnnxSpeechModelOptions.h"
#include "runtimes/onnxspeech/OnnxSpeechRecognizerConfig.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

bool readChunks(const char* path, size_t sampleCount, std::vector<std::pair<long long, long long>>& chunks) {
    std::FILE* file = std::fopen(path, "r");
    if (!file)
        return false;
    long long start = 0;
    long long end = 0;
    bool fits = true;
    while (std::fscanf(file, "%lld %lld", &start, &end) == 2) {
        fits = fits && 0 <= start && start < end && end <= (long long)sampleCount;
        chunks.emplace_back(start, end);
    }
    std::fclose(file);
    return fits && !chunks.empty();
}

int run(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s MODEL TOKENS THREADS AUDIO.f32 CHUNKS\n", argv[0]);
        return 2;
    }
    std::vector<float> samples;
    std::vector<std::pair<long long, long long>> chunks;
    if (!bench::readRawSamples(argv[4], samples) || !readChunks(argv[5], samples.size(), chunks)) {
        std::fprintf(stderr, "%s: the audio or its chunks cannot be read\n", argv[0]);
        return 2;
    }
    SenseVoiceOnnxOptions options;
    options.modelFile = QString::fromLocal8Bit(argv[1]);
    options.tokensFile = QString::fromLocal8Bit(argv[2]);
    options.threads = std::atoi(argv[3]);

    const bench::ReferenceClock::time_point loading = bench::ReferenceClock::now();
    OnnxSpeechLibrary::load();
    const OnnxSpeechRecognizerConfig config = OnnxSpeechRecognizerConfig::senseVoice(options);
    const sherpa_onnx_c::OfflineRecognizer* recognizer = SherpaOnnxCreateOfflineRecognizer(&config.config);
    const double loadSeconds = bench::secondsSince(loading);
    if (!recognizer) {
        std::fprintf(stderr, "%s: the library refused the model\n", argv[0]);
        return 1;
    }

    long long resultBytes = 0;
    const bench::ReferenceClock::time_point decoding = bench::ReferenceClock::now();
    for (const auto& [start, end] : chunks) {
        const sherpa_onnx_c::OfflineStream* stream = SherpaOnnxCreateOfflineStream(recognizer);
        SherpaOnnxAcceptWaveformOffline(stream, 16000, samples.data() + start, int32_t(end - start));
        SherpaOnnxDecodeOfflineStream(recognizer, stream);
        const char* json = SherpaOnnxGetOfflineStreamResultAsJson(stream);
        resultBytes += json ? (long long)std::strlen(json) : 0;
        SherpaOnnxDestroyOfflineStreamResultJson(json);
        SherpaOnnxDestroyOfflineStream(stream);
    }
    const double decodeSeconds = bench::secondsSince(decoding);
    SherpaOnnxDestroyOfflineRecognizer(recognizer);

    std::printf("load_seconds=%.6f decode_seconds=%.6f chunks=%zu result_bytes=%lld peak_resident_bytes=%lld\n",
                loadSeconds, decodeSeconds, chunks.size(), resultBytes,
                static_cast<long long>(bench::peakResidentBytes()));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return bench::referenceMain(argc, argv, run);
}
