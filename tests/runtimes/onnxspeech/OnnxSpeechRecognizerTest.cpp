/*
 * Checks that creating a recognizer from an empty folder throws an OnnxSpeechError of kind
 * modelUnusable, for SenseVoice and Qwen3-ASR alike, and that the folder's path stays out of the
 * log detail.
 */
#include "runtimes/onnxspeech/OnnxSpeechRecognizer.h"

#include "runtimes/onnxspeech/OnnxSpeechError.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// A folder without the model's files is one clear failure, not a crash: the
// library checks that the files exist before it reads any.
TEST(OnnxSpeechRecognizer, refusesAFolderWithoutTheModelsFiles) {
    // The folder itself exists and stays empty, so the paths built below are well formed but name
    // nothing.
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SenseVoiceOnnxOptions senseVoice;
    senseVoice.modelFile = folder.filePath(u"model.int8.onnx"_s);
    senseVoice.tokensFile = folder.filePath(u"tokens.txt"_s);
    Qwen3AsrOnnxOptions qwen3;
    qwen3.convFrontEndFile = folder.filePath(u"conv_frontend.onnx"_s);
    qwen3.encoderFile = folder.filePath(u"encoder.onnx"_s);
    qwen3.decoderFile = folder.filePath(u"decoder.onnx"_s);
    qwen3.tokenizerFolder = folder.filePath(u"tokenizer"_s);

    // Both creators get one signature, so that the loop puts the same checks to each. They capture
    // the options by reference, which works because the options outlive the array.
    const std::function<void()> creates[] = {
        [&] { OnnxSpeechRecognizer::createSenseVoice(senseVoice); },
        [&] { OnnxSpeechRecognizer::createQwen3Asr(qwen3); },
    };
    for (const auto& create : creates) {
        try {
            create();
            ADD_FAILURE() << "a recognizer was made";
        } catch (const OnnxSpeechError& error) {
            EXPECT_EQ(error.kind(), OnnxSpeechError::Kind::modelUnusable);
            EXPECT_FALSE(error.logDetail().contains(folder.path())) << "no path in the log detail";
        }
    }
}
