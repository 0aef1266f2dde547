// Test-only program: loads a SenseVoice folder through the speech runner,
// prints "ready" on its own line and waits to be killed, so that a test can
// see the runner end with the program that started it.
//
//   speech_runner_holder RUNNER SENSE_VOICE_FOLDER

#include "runtimes/onnxspeech/client/LocalSpeechRunner.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[2]);
    SenseVoiceOnnxOptions options;
    options.modelFile = folder + QStringLiteral("/model.int8.onnx");
    options.tokensFile = folder + QStringLiteral("/tokens.txt");
    LocalSpeechRunner runner(QString::fromLocal8Bit(argv[1]));
    try {
        const std::unique_ptr<LoadedSpeechModel> model = runner.loadSenseVoice(options);
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        for (;;)
            ::pause();
    } catch (const SpeechRunnerFailure&) {
        return 1;
    }
}
