/*
 * Checks the frames and payloads that pass between the program and the speech runner. A frame
 * header is 12 bytes: a four-byte magic, then the kind and the payload length as little-endian
 * 32-bit words. Samples travel as raw floats and the other payloads as JSON. The tests send values
 * through a writer and its reader and expect them back equal, then give the readers malformed
 * input, for which they must return an empty optional.
 */
#include "runtimes/onnxspeech/client/SpeechRunnerProtocol.h"

#include "support/PrintTo.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds a header by hand, so that the written form is compared with something other than the code
// under test. It takes any magic and any number as the kind, and so can also make headers that
// must be refused.
QByteArray header(QByteArrayView magic, quint32 kind, quint32 length) {
    QByteArray bytes = magic.toByteArray();
    char word[4];
    qToLittleEndian(kind, word);
    bytes.append(word, 4);
    qToLittleEndian(length, word);
    bytes.append(word, 4);
    return bytes;
}

}  // namespace

// The header is read exactly as written, and anything the runner or the
// program could not follow is refused rather than read as some other frame.
TEST(SpeechRunnerProtocol, readsOnlyWellFormedFrameHeaders) {
    // After the magic come 03 00 00 00 for the kind and 00 4c 1d 00 for the length, 1920000 being
    // 0x001d4c00.
    const QByteArray written = speechRunnerFrameHeader(SpeechRunnerFrameKind::transcribe, 1920000);
    EXPECT_EQ(written, header("MSR1", 3, 1920000));
    EXPECT_EQ(speechRunnerFrameHeaderFromBytes(written),
              (SpeechRunnerFrameHeader{SpeechRunnerFrameKind::transcribe, 1920000}));
    // A payload of exactly the maximum size is still accepted; one byte more is among the refused
    // headers below.
    EXPECT_EQ(speechRunnerFrameHeaderFromBytes(header("MSR1", 18, kSpeechRunnerMaxPayloadBytes)),
              (SpeechRunnerFrameHeader{SpeechRunnerFrameKind::failed, kSpeechRunnerMaxPayloadBytes}));
    // The diarization's frames, from the load to the answer.
    for (const SpeechRunnerFrameKind kind :
         {SpeechRunnerFrameKind::loadSpeakerDiarization, SpeechRunnerFrameKind::diarize, SpeechRunnerFrameKind::audio,
          SpeechRunnerFrameKind::progress, SpeechRunnerFrameKind::diarization}) {
        // The length is not checked against the kind: 8 is accepted with each of these.
        EXPECT_EQ(speechRunnerFrameHeaderFromBytes(speechRunnerFrameHeader(kind, 8)),
                  (SpeechRunnerFrameHeader{kind, 8}));
    }

    // Each header has one fault. The kinds 7 and 15 lie between the accepted 3 and 18, so a plain
    // range check on the kind would not be enough. The last two are 11 and 13 bytes long, where a
    // header has exactly 12.
    const QByteArray refused[] = {
        header("MSR2", 3, 4),
        header("MSR1", 0, 0),
        header("MSR1", 7, 0),
        header("MSR1", 15, 0),
        header("MSR1", 21, 0),
        header("MSR1", 3, kSpeechRunnerMaxPayloadBytes + 1),
        header("MSR1", 3, 4).left(11),
        header("MSR1", 3, 4) + 'x',
    };
    for (const QByteArray& bytes : refused) {
        // Shown in hex because the headers contain zero and unprintable bytes.
        SCOPED_TRACE(bytes.toHex().toStdString());
        EXPECT_FALSE(speechRunnerFrameHeaderFromBytes(bytes).has_value());
    }
}

TEST(SpeechRunnerProtocol, carriesOptionsResultsAndFailuresWhole) {
    SenseVoiceOnnxOptions senseVoice;
    senseVoice.modelFile = u"/models/sense voice/model.int8.onnx"_s;
    senseVoice.tokensFile = u"/models/sense voice/tokens.txt"_s;
    // The language and the text normalization differ from their defaults, "auto" and true, so a
    // field lost on the way would come back as its default and fail the test.
    senseVoice.language = u"yue"_s;
    senseVoice.inverseTextNormalization = false;
    senseVoice.threads = 3;
    const std::optional<SenseVoiceOnnxOptions> senseVoiceRead =
        senseVoiceOptionsFromPayload(senseVoiceOptionsPayload(senseVoice));
    // An ASSERT, since the lines below read through the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(senseVoiceRead.has_value());
    EXPECT_EQ(senseVoiceRead->modelFile, senseVoice.modelFile);
    EXPECT_EQ(senseVoiceRead->tokensFile, senseVoice.tokensFile);
    EXPECT_EQ(senseVoiceRead->language, senseVoice.language);
    EXPECT_FALSE(senseVoiceRead->inverseTextNormalization);
    EXPECT_EQ(senseVoiceRead->threads, 3);

    Qwen3AsrOnnxOptions qwen3;
    qwen3.convFrontEndFile = u"/q/conv_frontend.onnx"_s;
    qwen3.encoderFile = u"/q/encoder.int8.onnx"_s;
    qwen3.decoderFile = u"/q/decoder.int8.onnx"_s;
    qwen3.tokenizerFolder = u"/q/tokenizer"_s;
    qwen3.maxNewTokens = 300;
    qwen3.threads = 2;
    const std::optional<Qwen3AsrOnnxOptions> qwen3Read = qwen3AsrOptionsFromPayload(qwen3AsrOptionsPayload(qwen3));
    ASSERT_TRUE(qwen3Read.has_value());
    EXPECT_EQ(qwen3Read->convFrontEndFile, qwen3.convFrontEndFile);
    EXPECT_EQ(qwen3Read->encoderFile, qwen3.encoderFile);
    EXPECT_EQ(qwen3Read->decoderFile, qwen3.decoderFile);
    EXPECT_EQ(qwen3Read->tokenizerFolder, qwen3.tokenizerFolder);
    EXPECT_EQ(qwen3Read->maxNewTokens, 300);
    EXPECT_EQ(qwen3Read->threads, 2);

    // Times that have no short decimal form still come back to the bit.
    const OnnxSpeechResult result{u"héllo 世界"_s, {u" hé"_s, u"llo"_s, u" 世界"_s}, {0.48, 1.0 / 3.0, 1.8},
                                  u"<|zh|>"_s, u"<|HAPPY|>"_s, u"<|Speech|>"_s};
    // An optional equals a plain value only when it holds one, so a refused payload fails here
    // too. A double such as 1.0 / 3.0 can need 17 significant digits in the text to read back as
    // the same number.
    EXPECT_EQ(speechResultFromPayload(speechResultPayload(result)), result);
    // A result with nothing in it is still a result: the reader must return an empty
    // OnnxSpeechResult, not an empty optional.
    EXPECT_EQ(speechResultFromPayload(speechResultPayload({})), OnnxSpeechResult{});

    const SpeechRunnerFailedAnswer failed{u"model_unusable"_s, u"the library refused the SenseVoice model folder"_s};
    EXPECT_EQ(failedAnswerFromPayload(failedAnswerPayload(failed)), failed);
}

TEST(SpeechRunnerProtocol, refusesPayloadsOfAnotherShape) {
    EXPECT_FALSE(senseVoiceOptionsFromPayload("not json").has_value());
    EXPECT_FALSE(senseVoiceOptionsFromPayload("[]").has_value());
    EXPECT_FALSE(senseVoiceOptionsFromPayload(R"({"modelFile": 3})").has_value());
    // A thread count must be a whole number that fits an int: 1.5 has a fraction, and 1e12 is far
    // above 2147483647.
    EXPECT_FALSE(senseVoiceOptionsFromPayload(R"({"threads": 1.5})").has_value());
    EXPECT_FALSE(senseVoiceOptionsFromPayload(R"({"threads": 1e12})").has_value());
    // JSON types are not converted into each other: 1 does not stand for true, nor "128" for a
    // number.
    EXPECT_FALSE(senseVoiceOptionsFromPayload(R"({"inverseTextNormalization": 1})").has_value());
    EXPECT_FALSE(qwen3AsrOptionsFromPayload(R"({"maxNewTokens": "128"})").has_value());
    EXPECT_FALSE(speechResultFromPayload(R"({"tokens": [" a", 2]})").has_value());
    EXPECT_FALSE(speechResultFromPayload(R"({"tokenTimes": ["0.5"]})").has_value());
    EXPECT_FALSE(speechResultFromPayload(R"({"text": null})").has_value());
    // A failure must carry its code, whereas the options' fields may be left out.
    EXPECT_FALSE(failedAnswerFromPayload(R"({"detail": "no code"})").has_value());
    // A missing field is its default.
    const std::optional<SenseVoiceOnnxOptions> defaults = senseVoiceOptionsFromPayload("{}");
    ASSERT_TRUE(defaults.has_value());
    EXPECT_EQ(defaults->language, u"auto"_s);
    EXPECT_TRUE(defaults->inverseTextNormalization);
}

TEST(SpeechRunnerProtocol, carriesSamplesAsLittleEndianFloats) {
    // The smallest denormal comes back only if the bits are kept; flushed to zero, it would no
    // longer be equal.
    const std::vector<float> samples{0.0f, -1.0f, 0.25f, std::numeric_limits<float>::denorm_min(), 1.0f};
    const QByteArray payload = samplesPayload(samples);
    ASSERT_EQ(payload.size(), qsizetype(samples.size() * 4));
    // Bytes 4 to 7 are the second sample, -1.0f. Its bits are 0xbf800000, which in little-endian
    // order read 00 00 80 bf.
    EXPECT_EQ(payload.mid(4, 4), QByteArray::fromHex("000080bf"));
    EXPECT_EQ(samplesFromPayload(payload), samples);
    // An empty payload is valid and means no samples, unlike one of a wrong length.
    EXPECT_EQ(samplesFromPayload(QByteArray()), std::vector<float>{});
    // Seven bytes are one whole float and three bytes over; the length has to be a multiple of
    // four.
    EXPECT_FALSE(samplesFromPayload(payload.left(7)).has_value());
}

// Every float of the options and the segments comes back to the bit, though
// JSON holds doubles; a clustering without a requested one stays without.
TEST(SpeechRunnerProtocol, carriesTheDiarizationsOptionsRequestsAndAnswersWhole) {
    SpeakerDiarizationLoadOptions options;
    options.segmentationModel = u"/models/speakers é/segmentation/model.onnx"_s;
    options.embeddingModel = u"/models/speakers é/embedding/3dspeaker.onnx"_s;
    options.threads = 3;
    // A float widens to a double without loss, so narrowing the number that was read gives the
    // same float, provided the text kept the double exactly.
    options.windowShiftRatio = 0.1f;
    options.minDurationOn = 0.2f;
    options.minDurationOff = 1.0f / 3.0f;
    options.clusteringThreshold = 0.55f;
    EXPECT_EQ(speakerDiarizationOptionsFromPayload(speakerDiarizationOptionsPayload(options)), options);
    EXPECT_EQ(speakerDiarizationOptionsFromPayload("{}"), SpeakerDiarizationLoadOptions{});

    // A request without a cluster count must come back without one, not as some number. The last
    // sample count, 1099511627776, does not fit 32 bits but is exact as a JSON double, which holds
    // whole numbers up to 2^53.
    const SpeakerDiarizationRequest requests[] = {
        {0, std::nullopt}, {16000, 1}, {qint64(7200) * 16000, 8}, {std::numeric_limits<int32_t>::max(), std::nullopt},
        // Larger than the library takes: the runner refuses it, the protocol carries it.
        {qint64(1) << 40, 2}};
    for (const SpeakerDiarizationRequest& request : requests)
        EXPECT_EQ(speakerDiarizationRequestFromPayload(speakerDiarizationRequestPayload(request)), request);

    // Both ends of the range, 0 and 1, are valid progress.
    for (const double fraction : {0.0, 1.0 / 3.0, 0.5, 1.0})
        EXPECT_EQ(progressFromPayload(progressPayload(fraction)), fraction);

    SpeakerDiarizationAnswer answer;
    // Speaker 0 has two of the four segments, so the speaker count is 3. The requested clustering
    // is still unset here, which makes the first round trip cover an answer without one.
    answer.automatic = {{{0.031f, 6.0216f, 0}, {7.0f, 13.0247f, 1}, {14.0035f, 20.0278f, 2}, {20.9897f, 25.0f, 0}},
                        3};
    EXPECT_EQ(speakerDiarizationAnswerFromPayload(speakerDiarizationAnswerPayload(answer)), answer);
    // The only speaker has the number 5 beside a count of 1: the protocol does not tie speaker
    // numbers to the count.
    answer.requested = SpeakerDiarizationClustering{{{0.031f, 25.0f, 5}}, 1};
    EXPECT_EQ(speakerDiarizationAnswerFromPayload(speakerDiarizationAnswerPayload(answer)), answer);
    // Even a default answer has to write its automatic part, because the reader refuses "{}", as
    // the next test shows.
    EXPECT_EQ(speakerDiarizationAnswerFromPayload(speakerDiarizationAnswerPayload({})), SpeakerDiarizationAnswer{});
}

TEST(SpeechRunnerProtocol, refusesDiarizationPayloadsOfAnotherShape) {
    // The clustering threshold reads as the double nearest to 0.1, while the nearest float is
    // about 0.10000000149, so narrowing would change the value unnoticed. 1e300 is beyond the
    // largest float, about 3.4e38.
    const char* const options[] = {
        R"({"threads": "2"})",
        R"({"minDurationOn": "0.2"})",
        // No float is this double.
        R"({"clusteringThreshold": 0.1000000000000000055511151231257827})",
        R"({"windowShiftRatio": 1e300})",
    };
    for (const char* payload : options) {
        SCOPED_TRACE(payload);
        EXPECT_FALSE(speakerDiarizationOptionsFromPayload(payload).has_value());
    }
    // A sample count is a whole number from zero up, and 1e20 is more than a signed 64-bit number
    // holds. A cluster count must be at least 1 when it is given; having none is expressed by
    // leaving the field out, not by 0 or a negative number.
    const char* const requests[] = {
        R"({"sampleCount": -1})", R"({"sampleCount": 1.5})", R"({"sampleCount": 1e20})",
        R"({"sampleCount": 10, "clusterCount": 0})", R"({"sampleCount": 10, "clusterCount": -2})",
        R"({"sampleCount": 10, "clusterCount": "3"})", "not json",
    };
    for (const char* payload : requests) {
        SCOPED_TRACE(payload);
        EXPECT_FALSE(speakerDiarizationRequestFromPayload(payload).has_value());
    }
    // The fraction has no default, so "{}" is refused here although the options accept it.
    for (const char* payload : {R"({"fraction": -0.1})", R"({"fraction": 1.5})", R"({"fraction": "0.5"})", "{}"}) {
        SCOPED_TRACE(payload);
        EXPECT_FALSE(progressFromPayload(payload).has_value());
    }
    // The automatic part needs both its speaker count and its segments. A segment is exactly three
    // numbers, the last a whole speaker number from zero up: [0, 1] is too short, [0, 1, 0, 1] too
    // long, and [0, 1, 0.5] names no speaker. The requested part may be left out, but when present
    // it must be complete, so null is refused as well.
    const char* const answers[] = {
        "{}",
        R"({"automatic": {"numSpeakers": 1}})",
        R"({"automatic": {"numSpeakers": 1.5, "segments": []}})",
        R"({"automatic": {"numSpeakers": 1, "segments": [[0, 1]]}})",
        R"({"automatic": {"numSpeakers": 1, "segments": [[0, 1, -1]]}})",
        R"({"automatic": {"numSpeakers": 1, "segments": [[0, 1, 0.5]]}})",
        R"({"automatic": {"numSpeakers": 1, "segments": [["0", 1, 0]]}})",
        R"({"automatic": {"numSpeakers": 1, "segments": [[0, 1, 0, 1]]}})",
        R"({"automatic": {"numSpeakers": 1, "segments": []}, "requested": null})",
        R"({"automatic": {"numSpeakers": 1, "segments": []}, "requested": {"numSpeakers": 1}})",
    };
    for (const char* payload : answers) {
        SCOPED_TRACE(payload);
        EXPECT_FALSE(speakerDiarizationAnswerFromPayload(payload).has_value());
    }
}
