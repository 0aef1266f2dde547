/*
 * Supplies a SpeechRunner that reports no availability and throws a failure of kind unavailable
 * from either load, so callers meet a missing helper as the same SpeechRunnerFailure they already
 * handle.
 */
#include "runtimes/onnxspeech/SpeechRunnerFactory.h"

#include "runtimes/onnxspeech/SpeechRunner.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

namespace {

// Stands in until the build carries the helper program: nothing loads.
class UnavailableSpeechRunner final : public SpeechRunner {
public:
    bool isAvailable() const override { return false; }
    std::unique_ptr<LoadedSpeechModel> loadSenseVoice(const SenseVoiceOnnxOptions&) override { throw unavailable(); }
    std::unique_ptr<LoadedSpeechModel> loadQwen3Asr(const Qwen3AsrOnnxOptions&) override { throw unavailable(); }

private:
    // Built afresh for each throw: the user text is translated at that moment, while the code and
    // the log detail stay untranslated.
    static SpeechRunnerFailure unavailable() {
        return SpeechRunnerFailure(
            SpeechRunnerFailure::Kind::unavailable, u"speech_runner_unavailable"_s,
            QCoreApplication::translate("SpeechRunner", "The speech runner is not available in this build."),
            u"this build has no speech runner"_s);
    }
};

} // namespace

std::unique_ptr<SpeechRunner> makeSpeechRunner() {
    return std::make_unique<UnavailableSpeechRunner>();
}
