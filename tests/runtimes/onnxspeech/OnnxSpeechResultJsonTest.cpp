/*
 * Checks how the JSON the ONNX speech library writes is read into an OnnxSpeechResult. Well-formed
 * text must give an equal struct, and text of another shape must throw with kind resultUnreadable
 * instead of giving a partly filled result.
 */
#include "runtimes/onnxspeech/OnnxSpeechResultJson.h"

#include "runtimes/onnxspeech/OnnxSpeechError.h"
#include "runtimes/onnxspeech/OnnxSpeechRecognizer.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// As the library writes it for a SenseVoice and a Qwen3-ASR model.
TEST(OnnxSpeechResultJson, readsTheLibrarysResults) {
    const OnnxSpeechResult senseVoice = onnxSpeechResultFromJson(
        R"({"lang": "<|en|>", "emotion": "<|NEUTRAL|>", "event": "<|Speech|>", "text": "hello world", )"
        R"("timestamps": [0.48, 1.80], "durations": [], "tokens":[" hello", " world"], "ys_log_probs": [], )"
        R"("words": []})");
    // "timestamps" ends up in tokenTimes and "lang" in language; the tokens keep their leading
    // spaces and the tags their <| and |>.
    OnnxSpeechResult expected;
    expected.text = u"hello world"_s;
    expected.tokens = {u" hello"_s, u" world"_s};
    expected.tokenTimes = {0.48, 1.80};
    expected.language = u"<|en|>"_s;
    expected.emotion = u"<|NEUTRAL|>"_s;
    expected.event = u"<|Speech|>"_s;
    EXPECT_EQ(senseVoice, expected);

    const OnnxSpeechResult qwen3 = onnxSpeechResultFromJson(
        R"({"lang": "", "emotion": "", "event": "", "text": "<asr_text>h\u00e9", "timestamps": [], )"
        R"("durations": [], "tokens":["<asr_text>", "h", "\u00e9"], "ys_log_probs": [], "words": []})");
    OnnxSpeechResult expectedQwen3;
    expectedQwen3.text = u"<asr_text>h\u00e9"_s;
    expectedQwen3.tokens = {u"<asr_text>"_s, u"h"_s, u"\u00e9"_s};
    EXPECT_EQ(qwen3, expectedQwen3);

    // No field is required: an empty object reads as a default result.
    EXPECT_EQ(onnxSpeechResultFromJson("{}"), OnnxSpeechResult{});
}

TEST(OnnxSpeechResultJson, refusesWhatItCannotRead) {
    // Beside text that is no JSON object, these hold values of the wrong type, two tokens with a
    // single time, which could not be matched up, and an object that lacks its closing brace.
    const char* cases[] = {
        "",
        "not json",
        "[]",
        R"({"text": 1})",
        R"({"lang": ["en"]})",
        R"({"tokens": "a"})",
        R"({"tokens": [1]})",
        R"({"tokens": ["a"], "timestamps": ["0.5"]})",
        R"({"tokens": ["a", "b"], "timestamps": [0.5]})",
        R"({"text": "a")",
    };
    for (const char* json : cases) {
        SCOPED_TRACE(json);
        try {
            onnxSpeechResultFromJson(json);
            ADD_FAILURE() << "the result was read";
        } catch (const OnnxSpeechError& error) {
            EXPECT_EQ(error.kind(), OnnxSpeechError::Kind::resultUnreadable);
        }
    }
}
