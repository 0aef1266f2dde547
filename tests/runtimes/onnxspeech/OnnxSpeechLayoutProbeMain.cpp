// Hands the library a layout probe's config with its dump switched on:
// "recognizer VARIANT" or "diarization VARIANT". The library prints the
// config it parsed on stderr and then refuses it (no file of the probe
// exists); this program prints nothing itself.
#include "OnnxSpeechLayoutProbe.h"

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    OnnxSpeechLayoutProbe probe(std::atoi(argv[2]));
    if (std::strcmp(argv[1], "recognizer") == 0) {
        sherpa_onnx_c::OfflineRecognizerConfig config;
        probe.fill(config);
        if (const auto* recognizer = SherpaOnnxCreateOfflineRecognizer(&config))
            SherpaOnnxDestroyOfflineRecognizer(recognizer);
        return 0;
    }
    if (std::strcmp(argv[1], "diarization") == 0) {
        sherpa_onnx_c::OfflineSpeakerDiarizationConfig config;
        probe.fill(config);
        if (const auto* diarization = SherpaOnnxCreateOfflineSpeakerDiarization(&config))
            SherpaOnnxDestroyOfflineSpeakerDiarization(diarization);
        return 0;
    }
    return 2;
}
