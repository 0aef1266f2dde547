#pragma once

#include "support/FloatWavFile.h"

#include <QString>

#include <vector>

// The ONNX speech models the build generates (`onnx_speech_test_models`),
// handed to a test as the folder the build wrote them to.

// What is missing for them, for REQUIRE_NOTHING_MISSING: empty when the
// build generated them.
inline QString missingOnnxSpeechTestModels(const QString& folder) {
    return folder.isEmpty() ? QStringLiteral("python3 with onnx and numpy (python3-onnx, python3-numpy)") : QString();
}

// A generated fixture, 16 kHz mono samples; empty when it is not that.
inline std::vector<float> onnxSpeechTestFixture(const QString& folder,
                                                const QString& name = QStringLiteral("two-tones-16k.wav")) {
    FloatWavFile wav = readFloatWavFile(folder + u'/' + name);
    if (wav.rate != 16000 || wav.channels != 1)
        return {};
    return std::move(wav.samples);
}
