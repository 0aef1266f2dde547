// The reference of the speaker diarization runner benchmark: the ONNX speech
// library called in this process, straight through its C API, with the
// config the speech runner makes for the same load options (the defaults,
// the two models and the threads given here). It reads the whole raw 16 kHz
// float recording, creates the diarization and processes the recording once,
// clustered by the threshold, and prints how long the create and the process
// took, its own peak memory, then the segments sorted by start, one
// "start end speaker" a line, the times with enough digits to read back the
// very floats:
//
//   speaker_diarization_in_process SEGMENTATION EMBEDDING THREADS AUDIO.f32
#include "BenchTimings.h"
#include "InProcessReference.h"
#include "runtimes/onnxspeech/OnnxSpeakerDiarizationConfig.h"
#include "runtimes/onnxspeech/OnnxSpeechCApi.h"
#include "runtimes/onnxspeech/OnnxSpeechLibrary.h"
#include "runtimes/onnxspeech/SpeakerDiarizationRunner.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

int run(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s SEGMENTATION EMBEDDING THREADS AUDIO.f32\n", argv[0]);
        return 2;
    }
    std::vector<float> samples;
    if (!bench::readRawSamples(argv[4], samples) || samples.size() > size_t(std::numeric_limits<int32_t>::max())) {
        std::fprintf(stderr, "%s: the recording cannot be read\n", argv[0]);
        return 2;
    }
    SpeakerDiarizationLoadOptions options;
    options.segmentationModel = QString::fromLocal8Bit(argv[1]);
    options.embeddingModel = QString::fromLocal8Bit(argv[2]);
    options.threads = std::atoi(argv[3]);

    const bench::ReferenceClock::time_point loading = bench::ReferenceClock::now();
    OnnxSpeechLibrary::load();
    const OnnxSpeakerDiarizationConfig config(options);
    const sherpa_onnx_c::OfflineSpeakerDiarization* diarization =
        SherpaOnnxCreateOfflineSpeakerDiarization(&config.config);
    const double loadSeconds = bench::secondsSince(loading);
    if (!diarization) {
        std::fprintf(stderr, "%s: the library refused the models\n", argv[0]);
        return 1;
    }

    const bench::ReferenceClock::time_point processing = bench::ReferenceClock::now();
    const sherpa_onnx_c::OfflineSpeakerDiarizationResult* result =
        SherpaOnnxOfflineSpeakerDiarizationProcess(diarization, samples.data(), int32_t(samples.size()));
    const double diarizeSeconds = bench::secondsSince(processing);
    if (!result) {
        std::fprintf(stderr, "%s: the library gave no result\n", argv[0]);
        return 1;
    }
    const int32_t count = SherpaOnnxOfflineSpeakerDiarizationResultGetNumSegments(result);
    const sherpa_onnx_c::OfflineSpeakerDiarizationSegment* segments =
        count > 0 ? SherpaOnnxOfflineSpeakerDiarizationResultSortByStartTime(result) : nullptr;
    std::printf("load_seconds=%.6f diarize_seconds=%.6f speakers=%d segments=%d peak_resident_bytes=%lld\n",
                loadSeconds, diarizeSeconds, SherpaOnnxOfflineSpeakerDiarizationResultGetNumSpeakers(result),
                count, static_cast<long long>(bench::peakResidentBytes()));
    for (int32_t i = 0; segments && i < count; ++i)
        std::printf("%.9g %.9g %d\n", double(segments[i].start), double(segments[i].end), segments[i].speaker);
    if (segments)
        SherpaOnnxOfflineSpeakerDiarizationDestroySegment(segments);
    SherpaOnnxOfflineSpeakerDiarizationDestroyResult(result);
    SherpaOnnxDestroyOfflineSpeakerDiarization(diarization);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return bench::referenceMain(argc, argv, run);
}
