/*
 * Refuses each load by throwing one shared failure with the code speech_runner_unavailable, so a
 * caller gets an exception and never a null model. The options stay unread, and since refuse()
 * does not return, the loaders need no return statement.
 */
#include "runtimes/onnxspeech/client/UnavailableSpeechRunner.h"

#include "runtimes/onnxspeech/client/SpeechRunnerFailures.h"

using namespace Qt::Literals::StringLiterals;

namespace {

[[noreturn]] void refuse() {
    throw speechRunnerFailure(SpeechRunnerFailure::Kind::unavailable, u"speech_runner_unavailable"_s,
                              u"this build has no ONNX speech library, so no speech runner"_s);
}

}  // namespace

std::unique_ptr<LoadedSpeechModel> UnavailableSpeechRunner::loadSenseVoice(const SenseVoiceOnnxOptions&) {
    refuse();
}

std::unique_ptr<LoadedSpeechModel> UnavailableSpeechRunner::loadQwen3Asr(const Qwen3AsrOnnxOptions&) {
    refuse();
}

std::unique_ptr<LoadedSpeakerDiarizationModel> UnavailableSpeakerDiarizationRunner::loadSpeakerDiarization(
    const SpeakerDiarizationLoadOptions&) {
    refuse();
}
